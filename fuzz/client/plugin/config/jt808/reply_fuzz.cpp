// The terminal's parameter reply as the pages read it: the first four bytes give the
// reply's length field, the rest its data. Every item the walk hands out must lie
// inside both, and decoding it must stay inside it too.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/plugin/config/jt808/param_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    int32_t length = 0;
    std::memcpy(&length, data, 4);
    _tagMDVRParamBuf reply{};
    const size_t n = std::min<size_t>(size - 4, sizeof reply.szData);
    std::memcpy(reply.szData, data + 4, n);
    const jt808cfg::ParsedReply r = jt808cfg::ParseParamReply(reply.szData, length);
    for (const jt808cfg::ReplyItem& item : r.items) {
        if (item.offset + item.length > size_t(length)) std::abort();
        (void)jt808cfg::DecodeValue(reply.szData, item.offset, item.length, 0);
        (void)jt808cfg::DecodeValue(reply.szData, item.offset, item.length, 1);
        // the photo periods record as the interval page shows it
        if (item.id == jt808cfg::kPhotoPeriodsParam && item.length == jt808cfg::kPhotoPeriodsSize) {
            std::array<uint8_t, jt808cfg::kPhotoPeriodsSize> value;
            std::memcpy(value.data(), reply.szData + item.offset, value.size());
            for (size_t i = 0; i < 8; ++i) {
                const jt808cfg::PhotoPeriod p = jt808cfg::SplitPhotoPeriod(value, i);
                if (p.startHour > 23 || p.endHour > 23 || p.startMinute > 59 || p.endMinute > 59) std::abort();
            }
        }
        // an item written back as it was read is the same item
        _tagMDVRParamBuf back;
        jt808cfg::ListWriter w(back);
        if (w.PutItem(item.id, reply.szData + item.offset, item.length)) {
            const jt808cfg::ParsedReply again = jt808cfg::ParseParamReply(back.szData, back.nLength);
            if (again.items.size() != 1 || again.items[0].id != item.id || again.items[0].length != item.length ||
                std::memcmp(back.szData + again.items[0].offset, reply.szData + item.offset, item.length) != 0)
                std::abort();
        }
    }
    return 0;
}
