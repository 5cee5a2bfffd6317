// Classification of the alarm subscription's records (outside input: every length
// is checked before a byte is read).
#include <cstring>

#include "sub_vehi.h"

SubAlarmRecord ClassifyAlarmRecord(const void* record, int length) {
    SubAlarmRecord out;
    if (!record || length < int(kAlarmRecordSize)) return out;
    const uint8_t* p = static_cast<const uint8_t*>(record);
    const int type = p[144] | p[145] << 8;
    const int subType = p[146] | p[147] << 8;
    const size_t len = size_t(length);
    if (type == 131) {
        // The device information block follows the alarm record; a record too short
        // to carry it is dropped rather than read past its end.
        if (len < kAlarmRecordSize + kDevInfoBlock) return out;
        out.bytes.assign(kDevInfoRecordSize, 0);
        std::memcpy(out.bytes.data(), p + kAlarmRecordSize, kDevInfoBlock);
        out.kind = kSubKindDevInfo;
    } else if (type == 132) {
        if (len < kLongAlarmSize) return out;
        out.bytes.assign(p, p + kLongAlarmSize);
        out.kind = kSubKindLongAlarm;
    } else if ((type == 113 && ((subType >= 15 && subType <= 18) || subType == 20)) || type == 116) {
        out.bytes.assign(p, p + kAlarmRecordSize);
        out.kind = kSubKindEventAlarm;
    } else {
        out.bytes.assign(p, p + kAlarmRecordSize);
        out.kind = kSubKindAlarm;
    }
    return out;
}
