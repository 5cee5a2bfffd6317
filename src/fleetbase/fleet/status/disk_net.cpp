// Disk and mobile network fragments of status word 1.
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/status/status_frame.h"
#include "fleetbase/fleet/status/status_words.h"
#include "fleetbase/fleet/texts/text_support.h"

namespace fleetbase::status {

using texts::Lang;

namespace {

// Number of the setting which, when not 0, lets one good disk out of two count for both.
constexpr int kItemOneDiskEnough = 72;
constexpr int kAlarmTypeDisk1 = 39;
constexpr int kAlarmTypeDisk2 = 40;

// Types other than 2 and 3, 0 and negative ones included, share text 63033.
int DiskLabel(int diskType) { return diskType == 2 ? 63028 : diskType == 3 ? 63034 : 63033; }

// label, number, "(", word, ")"
std::wstring Bracketed(const std::wstring& label, const wchar_t* number, int word) {
    return label + number + L"(" + Lang(word) + L")";
}

}  // namespace

// Answers whether FormatDiskStatus, started with diskAlarm at 0, would add anything to the alarm
// text, without building the text. Both functions decode the same bits and apply the same one-disk
// rule, so a change in one must be made in the other.
bool DiskStatusAlarms(uint32_t status1, int diskTypeIn) {
    if ((status1 >> 31) & 1u) return false;
    // Only the low 16 bits of the type count: 65538 is taken as type 2.
    const int diskType = static_cast<int16_t>(diskTypeIn);
    // The state of disk 1 sits in bits 8 and 9, so it is 0 to 3.
    const int d1 = static_cast<int>((status1 >> 8) & 3u);
    // a fragment routed with `ok` false goes to the alarm text unless its type is shielded
    auto alarms = [](int alarmType, bool ok) { return !ok && COMMONSHIELD_FindAlarmType(alarmType) == 0; };
    // "label number text": empty only when all three are
    auto joined = [](int labelText, const wchar_t* number) {
        return *number != 0 || !Lang(labelText).empty() || !Lang(63031).empty();
    };

    // Bit 28 clear means one disk is reported. States 0 and 2 can alarm here, 1 and 3 cannot.
    if (((status1 >> 28) & 1u) == 0) {
        if (d1 == 0) return alarms(kAlarmTypeDisk1, false);  // "label(word)" is never empty
        if (d1 == 2) return alarms(kAlarmTypeDisk1, false) && joined(DiskLabel(diskType), L"");
        return false;
    }

    const int d2 = static_cast<int>((status1 >> 29) & 3u);
    bool ok1 = d1 == 1;
    bool ok2 = d2 == 1;
    const bool type2 = diskType == 2;
    const wchar_t* n1 = type2 ? L"" : L"1";
    const wchar_t* n2 = type2 ? L"" : L"2";
    // Disk type 2 follows the one-disk rule whatever the setting says, but only if its first disk
    // is good. Example for another type with the setting on: d1 = 0 and d2 = 1 make both ok, so
    // nothing alarms; with the setting off, disk 1 alarms.
    if (!(type2 && !ok1) && (COMMONINI_ReadIniInt(kItemOneDiskEnough) != 0 || type2) && (ok1 || ok2)) ok1 = ok2 = true;

    if (d1 == 0 && alarms(kAlarmTypeDisk1, ok1)) return true;
    if (d1 == 2 && alarms(kAlarmTypeDisk1, ok1) && joined(DiskLabel(diskType), n1)) return true;
    const int label2 = type2 ? 63033 : DiskLabel(diskType);
    if (d2 == 0 && alarms(kAlarmTypeDisk2, ok2)) return true;
    if (d2 == 2 && alarms(kAlarmTypeDisk2, ok2) && joined(label2, n2)) return true;
    return false;
}

// Writes the disk fragments and raises diskAlarm. It is only ever set to 1 here, never cleared, so
// a caller starts it at 0 and may pass the same variable through several calls to collect the
// result.
void FormatDiskStatus(uint32_t status1, std::wstring& statusText, std::wstring& alarmText, int diskTypeIn,
                      int& diskAlarm) {
    // With bit 31 set no disk text is written and diskAlarm keeps its value.
    if ((status1 >> 31) & 1u) return;
    const int diskType = static_cast<int16_t>(diskTypeIn);
    std::wstring label = Lang(DiskLabel(diskType));
    const int d1 = static_cast<int>((status1 >> 8) & 3u);

    if (((status1 >> 28) & 1u) == 0) {
        switch (d1) {
        case 0:
            diskAlarm = 1;
            RouteStatusItem(kAlarmTypeDisk1, statusText, alarmText, Bracketed(label, L"", 63029), false);
            break;
        case 1: JoinS(statusText, Bracketed(label, L"", 63030), kCommaSpace); break;
        case 2:
            diskAlarm = 1;
            RouteStatusItem(kAlarmTypeDisk1, statusText, alarmText, label + Lang(63031), false);
            break;
        default: break;
        }
        return;
    }

    const int d2 = static_cast<int>((status1 >> 29) & 3u);
    bool ok1 = d1 == 1;
    bool ok2 = d2 == 1;
    const bool type2 = diskType == 2;
    const wchar_t* n1 = type2 ? L"" : L"1";
    const wchar_t* n2 = type2 ? L"" : L"2";

    // A type 2 device whose first disk is not in state 1 alarms at once, and the block below,
    // which could mark both disks ok, is then skipped.
    if (type2 && !ok1) diskAlarm = 1;
    // An alarm already raised, even by an earlier call with the same variable, also skips the
    // one-disk rule, so ok1 and ok2 keep their own states.
    if (diskAlarm == 0) {
        if (COMMONINI_ReadIniInt(kItemOneDiskEnough) != 0 || type2) {
            // After this both fragments are routed as ok, even the one of the disk that is not in
            // state 1.
            if (ok1 || ok2) ok1 = ok2 = true;
        } else if (!(ok1 && ok2)) {
            diskAlarm = 1;
        }
    }

    switch (d1) {
    case 0: RouteStatusItem(kAlarmTypeDisk1, statusText, alarmText, Bracketed(label, n1, 63029), ok1); break;
    // With two disks, state 3 of disk 1 is written like state 1; state 3 of disk 2 writes nothing.
    case 1:
    case 3: JoinS(statusText, Bracketed(label, n1, 63030), kComma); break;
    default: RouteStatusItem(kAlarmTypeDisk1, statusText, alarmText, label + n1 + Lang(63031), ok1); break;
    }

    // The second disk of type 2 has its own label. This must come after the first fragment is
    // written, since both use the same variable.
    if (type2) label = Lang(63033);

    switch (d2) {
    case 0: RouteStatusItem(kAlarmTypeDisk2, statusText, alarmText, Bracketed(label, n2, 63029), ok2); break;
    case 1: JoinS(statusText, Bracketed(label, n2, 63030), kComma); break;
    case 2: RouteStatusItem(kAlarmTypeDisk2, statusText, alarmText, label + n2 + Lang(63031), ok2); break;
    default: break;
    }
}

// The three bits from bit 10 give 0 to 7, which is the size of the table, so the index needs no
// check. Values 0 and 1 share a text and differ only in the separator.
void Format3GStatus(uint32_t status1, std::wstring& statusText) {
    static constexpr int kText[8] = {63032, 63032, 63017, 63018, 63019, 63020, 63015, 63026};
    const unsigned v = (status1 >> 10) & 7u;
    JoinG(statusText, Lang(kText[v]), v == 0 ? kComma : kCommaSpace);
}

}  // namespace fleetbase::status
