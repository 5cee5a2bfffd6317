/*
 * Maps session frame types to player tags, and converts between a recording's time span, channel
 * and type and its fixed-layout file name. Writing and parsing rely on the same character
 * positions, so a change to the format string has to be matched by the offsets in the parser.
 */
#include "viddecoder/rec_name.h"

#include <cstdio>

namespace viddec {

uint32_t FrameTag(uint32_t type) {
    switch (type) {
    case 1: return 1;
    case 2: return 2;
    case 0x63643000: return 0x63643030;  // "00dc"
    case 0x63643100: return 0x63643130;  // "01dc"
    case 0x63643230: return 0x63643230;  // "02dc"
    case 0x63643939: return 0x63643930;  // "99dc" -> "09dc"
    default: return 0x63643939;          // "99dc"
    }
}

std::string MakeRecName(const SYSTEMTIME& s, const SYSTEMTIME& e, int channel, int type) {
    char buf[96];
    // Channel 0, type 0, 5 March 2024 from 08:00:00 to 08:30:00 gives
    // XXXXXXXX-240305-080000-083000-20010100.grec. The remainders keep each time field at two
    // digits.
    std::snprintf(buf, sizeof buf, "XXXXXXXX-%02d%02d%02d-%02d%02d%02d-%02d%02d%02d-200%c0%d00.grec",
                  (int(s.wYear) - 2000) % 100 < 0 ? 0 : (int(s.wYear) - 2000) % 100, s.wMonth % 100, s.wDay % 100,
                  s.wHour % 100, s.wMinute % 100, s.wSecond % 100, e.wHour % 100, e.wMinute % 100, e.wSecond % 100,
                  type == 0 ? '1' : '2', channel + 1);
    return buf;
}

namespace {

// At most two decimal digits (a width-limited read); -1 when none.
int Two(const std::string& s, size_t at) {
    // One digit followed by something else still counts: "7x" gives 7.
    int v = 0, n = 0;
    for (size_t i = at; i < at + 2 && i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++n) v = v * 10 + (s[i] - '0');
    return n ? v : -1;
}

}  // namespace

bool ParseRecName(const std::string& path, _tagRecFileInfo& info) {
    size_t cut = path.rfind('/');
    if (cut == std::string::npos) cut = path.rfind('\\');
    if (cut == std::string::npos) return false;
    const std::string name = path.substr(cut + 1);
    // The length of 43 admits one channel digit only, so the 44-character names of channels from 9
    // on are refused.
    if (name.size() != 43 || name[8] != '-' || name[15] != '-' || name[22] != '-' || name[29] != '-') return false;
    // Working on a copy keeps the caller's value for a field without digits.
    SYSTEMTIME start = info.start;
    auto field = [&](size_t at, uint16_t& out, int add) {
        const int v = Two(name, at);
        if (v >= 0) out = uint16_t(v + add);
    };
    field(9, start.wYear, 2000);
    field(11, start.wMonth, 0);
    field(13, start.wDay, 0);
    field(16, start.wHour, 0);
    field(18, start.wMinute, 0);
    field(20, start.wSecond, 0);
    // The end has the start's date and the end time written in the name.
    SYSTEMTIME end = start;
    field(23, end.wHour, 0);
    field(25, end.wMinute, 0);
    field(27, end.wSecond, 0);
    info.start = start;
    info.end = end;
    // Position 35 holds the channel counted from 1, so '1' gives channel 0.
    info.channel = name[35] - '1';
    info.alarm = (name[33] == '2' || name[33] == '3') ? 1 : 0;
    return true;
}

}  // namespace viddec
