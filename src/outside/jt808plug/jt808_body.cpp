/*
 * Builds the byte bodies of jt808 messages and gives window sizes for numbered types. Numbers are
 * written high byte first, and texts pass through Convert, which yields GBK bytes. ToGbkExact
 * refuses a text that would lose characters, while TextMessageBody accepts the loss and cuts the
 * result to kMaxTextBytes; TextFits tells a caller beforehand whether that cut will happen.
 */
#include "jt808_body.h"

#include <iconv.h>

namespace jt808 {

namespace {
void PutU16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
// High half first: 0x01020304 becomes the bytes 01 02 03 04.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    PutU16(b, uint16_t(v >> 16));
    PutU16(b, uint16_t(v));
}
}  // namespace

namespace {
// GBK bytes of a text; a character without a GBK form becomes '?' and clears `exact`.
std::string Convert(const std::u16string& text, bool* exact) {
    std::string out;
    if (exact) *exact = true;
    iconv_t cd = ::iconv_open("GBK", "UTF-16LE");
    if (cd == iconv_t(-1)) {
        // Without a converter the result is empty, which is exact only for an empty text.
        if (exact) *exact = text.empty();
        return out;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        // one character (a surrogate pair counts as one) at a time, so that a
        // character without a GBK form becomes '?' without losing the rest
        size_t n = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) ? 2 : 1;
        char in[4];
        for (size_t k = 0; k < n; ++k) {
            // The low byte is placed first by hand to match UTF-16LE, whatever the byte order of
            // the machine.
            in[2 * k] = char(text[i + k] & 0xff);
            in[2 * k + 1] = char(text[i + k] >> 8);
        }
        char buf[8];
        char* ip = in;
        char* op = buf;
        size_t il = 2 * n, ol = sizeof buf;
        if (::iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) {
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
            out.push_back('?');
            if (exact) *exact = false;
        } else {
            out.append(buf, size_t(op - buf));
        }
        i += n - 1;
    }
    ::iconv_close(cd);
    return out;
}
}  // namespace

std::string ToGbk(const std::u16string& text) { return Convert(text, nullptr); }

bool ToGbkExact(const std::u16string& text, std::string& gbk) {
    bool exact = true;
    std::string out = Convert(text, &exact);
    // A zero byte is refused too, and `gbk` is left untouched on failure.
    if (!exact || out.find('\0') != std::string::npos) return false;
    gbk = std::move(out);
    return true;
}

bool TextFits(const std::u16string& text, size_t* bytes) {
    const size_t n = ToGbk(text).size();
    if (bytes) *bytes = n;
    return n <= kMaxTextBytes;
}

std::vector<uint8_t> AlarmConfirmBody(uint16_t serial, uint32_t types) {
    std::vector<uint8_t> b;
    PutU16(b, serial);
    PutU32(b, types & kConfirmableAlarms);
    return b;
}

std::vector<uint8_t> TextMessageBody(uint8_t flag, const std::u16string& text) {
    std::vector<uint8_t> b;
    // The mask clears bits 1, 6 and 7, so 0xff is sent as 0x3d.
    b.push_back(uint8_t(flag & 0x3d));
    const std::string gbk = ToGbk(text);
    // GBK: a lead byte >= 0x81 starts a two-byte character; never cut one in half
    size_t n = 0;
    while (n < gbk.size()) {
        const size_t w = uint8_t(gbk[n]) >= 0x81 ? 2 : 1;
        // With one byte of room left, a two-byte character is left out whole. The second test
        // stops at a lead byte that has no partner.
        if (n + w > kMaxTextBytes || n + w > gbk.size()) break;
        n += w;
    }
    b.insert(b.end(), gbk.begin(), gbk.begin() + long(n));
    return b;
}

std::vector<uint8_t> VehicleControlBody(bool lockDoors) { return {uint8_t(lockDoors ? 1 : 0)}; }

// Keep this list in step with WindowHeight: a type added only here would get 460 by 140.
bool IsWindowTypeMade(int type) { return type == 11 || type == 12 || type == 19 || type == 35; }

int WindowWidth(int type) { return IsWindowTypeMade(type) ? 460 : 360; }
int WindowHeight(int type) {
    switch (type) {
        case 11:
        case 12: return 300;
        case 19: return 200;
        case 35: return 320;
        default: return 140;
    }
}

}  // namespace jt808
