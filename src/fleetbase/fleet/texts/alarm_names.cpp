// Names of numbers: platform alarm types, error codes of the platform client,
// map marker types, recording and file kinds and two two-valued states.
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/texts/text_support.h"

using fleetbase::texts::Format;
using fleetbase::texts::Lang;

namespace {

// Language text of an alarm type that names it with one word; 0 when the type
// has a composed name or none.
int AlarmTypeText(int type) {
    // Scattered types are listed one by one; the runs below the switch map by offset. The types
    // that GetAlarmType composes itself, such as 19 or 48, have no entry here and would give 0.
    switch (type) {
    case 2: return 31004;
    case 3: return 31005;
    case 4: return 31006;
    case 6: return 31008;
    case 9: return 31011;
    case 10: return 31012;
    case 11: return 31013;
    case 14: return 31023;
    case 15: return 31024;
    case 18: return 31025;
    case 27: return 31027;
    case 28: return 31028;
    case 46: return 31068;
    case 47: return 31069;
    case 49: return 31072;
    case 151: return 30048;
    case 153: return 30049;
    case 155: return 31142;
    case 157: return 31143;
    case 159: return 31144;
    case 162: return 31157;
    case 164: return 30999;
    case 166: return 31159;
    case 216: return 30051;
    case 217: return 84117;
    case 218: return 84118;
    case 219: return 84119;
    case 300: return 31148;
    case 308: return 31164;
    case 309: return 31162;
    case 310: return 31163;
    default: break;
    }
    // Each run keeps its distance to the first type: 31 gives 31031, 215 gives 84115 and 307 gives
    // 31155.
    if (type >= 29 && type <= 34) return 31029 + (type - 29);
    if (type >= 200 && type <= 215) return 84100 + (type - 200);
    if (type >= 301 && type <= 307) return 31149 + (type - 301);
    return 0;
}

// Unlike AlarmTypeText this has no "none" result: an unlisted code, such as 0, 27 or a negative
// one, gets 10534, the text of code 6.
int ErrorText(int code) {
    switch (code) {
    case 5: return 10531;
    case 6: return 10534;
    case 7: return 10530;
    case 21: return 10542;
    case 22: return 10545;
    case 23: return 10544;
    case 24: return 10554;
    case 25: return 10555;
    case 26: return 10556;
    case 28: return 39925;
    case 40: return 10573;
    case 41: return 10572;
    case 81: return 10541;
    case 82: return 10114;
    case 101: return 50007;
    case 102: return 40008;
    case 103:
    case 107:
    case 108: return 40009;
    case 104: return 40010;
    case 105: return 40013;
    case 106: return 10536;
    case 109: return 10537;
    case 110: return 31061;
    default: break;
    }
    if (code >= 1 && code <= 4) return 10526 + (code - 1);
    // Code 33, for example, gives 40002 + 4 = 40006.
    if (code >= 29 && code <= 34) return 40002 + (code - 29);
    if (code >= 35 && code <= 39) return 39926 + (code - 35);
    if (code >= 61 && code <= 64) return 10561 + (code - 61);
    return 10534;
}

}  // namespace

std::wstring GetAlarmType(int type) {
    // Two separate type ranges form one input numbering: 19 to 26 become IO_1 to IO_8 and 41 to 44
    // become IO_9 to IO_12.
    if (type >= 19 && type <= 26) return Format(L"IO_%d %ls", type - 18, Lang(19993).c_str());
    if (type >= 41 && type <= 44) return Format(L"IO_%d %ls", type - 32, Lang(19993).c_str());
    if (type == 48) return Format(L"%ls(%d)%ls", Lang(31004).c_str(), 5, Lang(64008).c_str());
    const int id = AlarmTypeText(type);
    // 0 from AlarmTypeText means no name, so unknown types share the text 27002.
    return Lang(id != 0 ? id : 27002);
}

std::wstring GETErrorString(int code) { return Lang(ErrorText(code)); }

std::wstring IDIRErrorString(int code) { return Lang(10525) + GETErrorString(code); }

std::wstring GetMarkerTypeName(int type) {
    // Types 1 to 10 map to 69419 to 69428; any other number gives an empty string rather than a
    // fallback word.
    if (type >= 1 && type <= 10) return Lang(69419 + (type - 1));
    return std::wstring();
}

// Any value but 1 counts as 0 here, whereas GetFileType, with the same two texts, returns an empty
// string for values outside 0 and 1.
std::wstring GetRecTypeStr(int type) { return Lang(type == 1 ? 27002 : 27001); }

std::wstring GetFileType(int type) {
    if (type == 0) return Lang(27001);
    if (type == 1) return Lang(27002);
    return std::wstring();
}

std::wstring GetRunDir(int flag) { return Lang(flag == 0 ? 31092 : 31093); }

std::wstring GetAutoStation(int flag) { return Lang(flag == 0 ? 31094 : 31095); }
