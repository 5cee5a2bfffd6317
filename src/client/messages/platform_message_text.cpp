/*
 * Turns the raw bytes of an alarm record into one readable line, chosen by sub-type. Reader
 * fetches numbers and texts at fixed offsets, small lookup functions map the numbers to language
 * ids, and the text source supplies the wording and the vehicle name. Nothing is kept between
 * calls, and the record is neither changed nor owned. Missing bytes read as zero or empty text, so
 * a short record still gives a line, with fallback texts in place of unknown values.
 */
#include "platform_message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "port/codepage.h"

namespace fdtopbar {

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t U32(size_t off) const {
        // A value that is partly outside the record reads as 0 as a whole: with 426 bytes, offset
        // 424 gives 0.
        if (!p || off + 4 > n) return 0;
        return uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 | uint32_t(p[off + 3]) << 24;
    }
    int32_t I32(size_t off) const { return int32_t(U32(off)); }
    int16_t I16(size_t off) const {
        if (!p || off + 2 > n) return 0;
        // The cast brings back the sign: bytes FF FF give -1.
        return int16_t(uint16_t(p[off] | p[off + 1] << 8));
    }
    // A narrow, zero-terminated text of at most `max` bytes.
    std::string Str(size_t off, size_t max) const {
        if (!p || off >= n) return {};
        // The limit is the smaller of the field and what is left of the record, so an unterminated
        // text ends there.
        const size_t len = std::min(max, n - off);
        const char* s = reinterpret_cast<const char*>(p + off);
        return std::string(s, strnlen(s, len));
    }
};

std::wstring Narrow(const std::string& s) { return port::Utf8ToWide(s); }

// The text at byte 164 fills at most its 256-byte field: bytes 420 on are other fields.
constexpr size_t kText164Size = 256;

// Unpacks from the low bits up: year 6, month 4, day 5, hour 5, minute 6, second 6. The year is
// printed as stored, without a century: 7512 is 24 + 5 * 64 + 7 * 1024 and gives "24-05-07
// 00:00:00". Ranges are not checked, so 0 prints as "0-00-00 00:00:00".
std::wstring Time(uint32_t packed) {
    wchar_t buf[40];
    std::swprintf(buf, 40, L"%d-%02d-%02d %02d:%02d:%02d", int(packed & 0x3F), int((packed >> 6) & 0x0F),
                  int((packed >> 10) & 0x1F), int((packed >> 15) & 0x1F), int((packed >> 20) & 0x3F),
                  int((packed >> 26) & 0x3F));
    return buf;
}

// Any other value, including the 0 of a short record, takes 84263.
int ObjectText(int v) {
    switch (v) {
    case 1: return 84265;
    case 2: return 84264;
    case 3: return 84266;
    case 4: return 84268;
    default: return 84263;
    }
}
int ValueText(int v) { return v == 1 ? 33242 : v == 2 ? 33243 : v == 3 ? 33244 : 84263; }
// Kinds 2 to 13 lie on consecutive ids, 33245 to 33256; kind 1 stands apart.
int KindText(int v) { return v == 1 ? 31013 : (v >= 2 && v <= 13) ? 33245 + (v - 2) : 84263; }

int StateText(int sub, int s) {
    static const int k22[] = {33208, 33209, 33210}, k23[] = {33213, 33214, 33215}, k24[] = {33216, 33217, 33218},
                     k25[] = {33219, 33220}, k26[] = {33221, 33222, 33223, 33224};
    // The count must match the table's length. States outside it take 33211: sub-type 25 has two
    // states, so state 2 already falls back.
    auto pick = [s](const int* t, int count) { return s >= 0 && s < count ? t[s] : 33211; };
    switch (sub) {
    case 22: return pick(k22, 3);
    case 23: return pick(k23, 3);
    case 24: return pick(k24, 3);
    case 25: return pick(k25, 2);
    case 26: return pick(k26, 4);
    default: return 33211;
    }
}

}  // namespace

// "a;b;c;d" gives "a", "b" and "c;d"; missing parts stay empty. The outputs are cleared before the
// text is read, so text must not be one of them.
void SplitThree(const std::string& text, std::string& a, std::string& b, std::string& c) {
    a.clear();
    b.clear();
    c.clear();
    const size_t first = text.find(';');
    if (first == std::string::npos) {
        a = text;
        return;
    }
    a = text.substr(0, first);
    const std::string rest = text.substr(first + 1);
    const size_t second = rest.find(';');
    if (second == std::string::npos) {
        b = rest;
        return;
    }
    b = rest.substr(0, second);
    c = rest.substr(second + 1);
}

PlatformMessageText FormatPlatformMessageText(int sub, const uint8_t* record, size_t size,
                                              const IPlatformTextSource& src) {
    PlatformMessageText out;
    const Reader r{record, size};
    auto T = [&](int id) { return src.Text(id); };
    // Looked up before the switch, so even a sub-type without a line queries the source.
    const std::wstring vehicle = src.VehicleName(fleetbase::DeviceIdno(r.Str(0, 32)));
    const std::wstring objectPair = T(33225) + L"=" + T(ObjectText(r.I32(148)));
    const std::wstring vehiclePair = T(1001) + L"=" + vehicle;
    const std::wstring text428 = Narrow(r.Str(428, 260));
    switch (sub) {
    case 22: case 23: case 24: case 25: case 26: {
        // Indexed by sub - 22, so this table and the case labels have to change together.
        static const int head[] = {33200, 33201, 33202, 33203, 33204};
        const int label = sub == 22 ? 33207 : sub == 23 ? 33212 : 33226;
        out.text = T(head[sub - 22]) + L": " + vehiclePair + L", " + objectPair + L", " + T(label) + L": " +
                   T(StateText(sub, r.I32(156)));
        break;
    }
    case 27:
        out.text = T(33205) + L": " + vehiclePair + L", " + objectPair + L", " + T(33227) + L": " + text428;
        break;
    // This line names no vehicle and no object, just the two numbers and the two texts.
    case 28:
        out.text = T(33206) + L": " + T(33228) + L"=" + std::to_wstring(r.I32(152)) + L", " + T(33229) + L"=" +
                   std::to_wstring(r.I32(156)) + L", " + T(33230) + L"=" + Narrow(r.Str(164, kText164Size)) + L", " +
                   T(33231) + L"=" + text428;
        break;
    case 29: {
        std::string a, b, c;
        SplitThree(r.Str(164, kText164Size), a, b, c);
        const int sw = r.I32(164);
        const std::wstring swText = sw == 0 ? T(33257) : sw == 1 ? T(33258) : std::wstring();
        out.text = T(33232) + L": " + vehiclePair + L", " + T(33229) + L"=" + std::to_wstring(r.I32(160)) + L", " +
                   T(33233) + L"=" + T(ValueText(r.I32(152))) + L", " + T(33234) + L"=" + swText + L", " + T(27097) +
                   L"=" + T(KindText(r.I32(156))) + L", " + T(31083) + L"=" + Time(r.U32(424)) + L", " + T(33235) +
                   L"=" + Time(r.U32(68)) + L", " + T(33236) + L"=" + Narrow(a) + L", " + T(33237) + L"=" +
                   Narrow(b) + L", " + T(33238) + L"=" + Narrow(c);
        out.flag = 1;
        break;
    }
    case 30: case 31:
        // Here the four bytes at 152 hold two 16-bit numbers, value then kind, where sub-type 29
        // reads full integers at 152 and 156. Bytes 02 00 03 00 give value 2 (33243) and kind 3
        // (33246).
        out.text = T(sub == 30 ? 33240 : 33241) + L": " + vehiclePair + L", " + objectPair + L", " + T(33233) + L"=" +
                   T(ValueText(r.I32(152) & 0xFFFF)) + L", " + T(27097) + L"=" + T(KindText(r.I16(154))) + L", " +
                   T(31083) + L"=" + Time(r.U32(424));
        // The remark is left out altogether when empty, label included.
        if (!text428.empty()) out.text += L" ," + T(33239) + L"=" + text428;
        out.flag = 1;
        break;
    // The record's own text is the whole line, with no heading or vehicle.
    case 32: out.text = Narrow(r.Str(428, 259)); break;
    default: break;
    }
    return out;
}

}  // namespace fdtopbar
