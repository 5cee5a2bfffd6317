/*
 * Builds and reads the byte lists in which parameters travel to and from the terminal, and holds
 * the text and bit-layout rules for their values. On the way out, WriteQuery fills a request with
 * ids, or a ListWriter appends id, length and value items while keeping the count byte and nLength
 * current. On the way back, ParseParamReply checks the framing and yields offsets into the
 * caller's bytes, which DecodeValue or DecodeNumber then read, so the reply buffer must outlive
 * the items. Table kKnown decides which value lengths a reply may carry. Nothing here keeps state
 * between calls except a ListWriter, whose refusal flags stay set once raised.
 */
#include "param_list.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "port/codepage.h"

namespace jt808cfg {

namespace {

struct Known {
    uint32_t id;
    Enc enc;
};

// Searched from start to end, so the order is free. The server page picks String or Dword by id on
// its own when it writes, so a changed encoding for 0x0010 to 0x0019 has to be changed there too.
constexpr Known kKnown[] = {
    {0x0001, Enc::Dword}, {0x0002, Enc::Dword}, {0x0003, Enc::Dword}, {0x0004, Enc::Dword},
    {0x0005, Enc::Dword}, {0x0006, Enc::Dword}, {0x0007, Enc::Dword},
    {0x0010, Enc::String}, {0x0011, Enc::String}, {0x0012, Enc::String}, {0x0013, Enc::String},
    {0x0014, Enc::String}, {0x0015, Enc::String}, {0x0016, Enc::String}, {0x0017, Enc::String},
    {0x0018, Enc::Dword}, {0x0019, Enc::Dword},
    {0x0020, Enc::Dword}, {0x0021, Enc::Dword}, {0x0022, Enc::Dword},
    {0x0027, Enc::Dword}, {0x0028, Enc::Dword}, {0x0029, Enc::Dword},
    {0x002C, Enc::Dword}, {0x002D, Enc::Dword}, {0x002E, Enc::Dword}, {0x002F, Enc::Dword},
    {0x0030, Enc::Dword}, {0x0031, Enc::Word},
    {0x0040, Enc::String}, {0x0041, Enc::String}, {0x0042, Enc::String}, {0x0043, Enc::String},
    {0x0044, Enc::String}, {0x0045, Enc::Dword}, {0x0046, Enc::Dword}, {0x0047, Enc::Dword},
    {0x0048, Enc::String}, {0x0049, Enc::String},
    {0x0050, Enc::Dword}, {0x0051, Enc::Dword}, {0x0052, Enc::Dword}, {0x0053, Enc::Dword},
    {0x0054, Enc::Dword}, {0x0055, Enc::Dword}, {0x0056, Enc::Dword}, {0x0057, Enc::Dword},
    {0x0058, Enc::Dword}, {0x0059, Enc::Dword}, {0x005A, Enc::Dword}, {0x005B, Enc::Word},
    {0x005C, Enc::Word}, {0x005D, Enc::Word}, {0x005E, Enc::Word},
    {0x0064, Enc::Dword}, {0x0065, Enc::Dword},
    {0x0070, Enc::Dword}, {0x0071, Enc::Dword}, {0x0072, Enc::Dword}, {0x0073, Enc::Dword},
    {0x0074, Enc::Dword},
    {0x0080, Enc::Dword}, {0x0081, Enc::Word}, {0x0082, Enc::Word}, {0x0083, Enc::Ansi}, {0x0084, Enc::Byte},
    {kPhotoPeriodsParam, Enc::Raw},
};

// Numbers get a length check in ParseParamReply because DecodeNumber answers 0 for an odd length,
// which would look like a real 0.
bool IsNumberEnc(Enc e) { return e == Enc::Byte || e == Enc::Word || e == Enc::Dword; }

// Shifts rather than a memory copy give big-endian order on any host; p must have four writable
// bytes.
void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

// On a miss enc is left untouched, so callers may read it only after a true result.
bool KnownParam(uint32_t id, Enc& enc) {
    for (const Known& k : kKnown)
        if (k.id == id) {
            enc = k.enc;
            return true;
        }
    return false;
}

// Clearing by memset requires the buffer type to stay a plain struct.
void ClearBuf(_tagMDVRParamBuf& buf) { std::memset(&buf, 0, sizeof buf); }

void WriteQuery(_tagMDVRParamBuf& buf, const std::vector<uint32_t>& ids) {
    ClearBuf(buf);
    // The count is a single byte, so ids past the 255th are left out. Two ids 0x0018 and 0x0019
    // fill bytes 1-4 and 5-8 after the count 2, and nLength becomes 9.
    const size_t n = std::min<size_t>(ids.size(), 255);
    buf.szData[0] = uint8_t(n);
    for (size_t k = 0; k < n; ++k) PutBE32(buf.szData + 1 + 4 * k, ids[k]);
    buf.nLength = int32_t(1 + 4 * n);
}

// Keeps a reference, so the buffer must outlive the writer. From here on it already holds a valid
// empty list: count 0, length 1.
ListWriter::ListWriter(_tagMDVRParamBuf& buf) : buf_(buf) {
    ClearBuf(buf_);
    buf_.nLength = 1;
}

bool ListWriter::PutItem(uint32_t id, const uint8_t* value, size_t length) {
    // Five bytes precede each value: four of id and one of length. The test comes before any
    // write, so a refused item leaves the earlier ones intact and a later, shorter one may still
    // fit; the caller learns of the gap from overflow().
    if (length > 255 || count_ >= 255 || pos_ + 5 + length > size_t(kMDVRParamMax)) {
        overflow_ = true;
        return false;
    }
    PutBE32(buf_.szData + pos_, id);
    buf_.szData[pos_ + 4] = uint8_t(length);
    if (length) std::memcpy(buf_.szData + pos_ + 5, value, length);
    pos_ += 5 + length;
    ++count_;
    // Refreshing the header after each item keeps the buffer a complete list at every moment, with
    // no closing call needed.
    Finish();
    return true;
}

// Only the low byte is kept (256 would go out as 0), so the range has to be checked beforehand,
// for example with UnsignedOfText and kByteMax. PutWord cuts to 16 bits in the same way.
bool ListWriter::PutByte(uint32_t id, uint32_t value) {
    const uint8_t b = uint8_t(value);
    return PutItem(id, &b, 1);
}

bool ListWriter::PutWord(uint32_t id, uint32_t value) {
    const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
    return PutItem(id, b, 2);
}

bool ListWriter::PutDword(uint32_t id, uint32_t value) {
    uint8_t b[4];
    PutBE32(b, value);
    return PutItem(id, b, 4);
}

std::optional<std::string> TerminalText(const std::u16string& text) {
    // half a surrogate pair is no character at all (the conversion would make it '?')
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A high half followed by a low half is one valid character; both units are stepped over.
        // Any half that reaches the next test stands alone.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;
    }
    std::string bytes;
    if (!port::Utf8ToAnsiExact(port::Utf16ToUtf8(text), bytes)) return std::nullopt;
    return bytes;
}

// Conversion comes first because the 255 limit counts encoded bytes, not characters. The two
// refusals stay distinguishable: unencodable() for a character without a form, overflow() for a
// text too long.
bool ListWriter::PutString(uint32_t id, const std::u16string& text) {
    const std::optional<std::string> bytes = TerminalText(text);
    if (!bytes) {
        unencodable_ = true;
        return false;
    }
    return PutItem(id, reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
}

void ListWriter::Finish() {
    buf_.szData[0] = uint8_t(count_);
    buf_.nLength = int32_t(pos_);
}

ParsedReply ParseParamReply(const uint8_t* data, int32_t length) {
    ParsedReply r;
    if (length < 0 || length > kMDVRParamMax || (length > 0 && !data)) {
        r.fault = ReplyFault::BadLength;
        return r;
    }
    if (length == 0) return r;  // nothing at all: no items
    const size_t end = size_t(length);
    r.count = data[0];
    size_t pos = 1;
    for (int k = 0; k < r.count; ++k) {
        // The five header bytes must be inside the reply before they are read; the value's own end
        // is tested once its length is known. For a reply 01 00000018 02 1F90, the value's offset
        // is 6, and 6 + 2 equals the end, 8, so it passes.
        if (pos + 5 > end) {
            r.fault = ReplyFault::Truncated;
            return r;
        }
        ReplyItem item;
        item.id = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 | uint32_t(data[pos + 2]) << 8 |
                  uint32_t(data[pos + 3]);
        item.length = data[pos + 4];
        item.offset = pos + 5;
        if (item.offset + item.length > end) {
            r.fault = ReplyFault::Truncated;
            return r;
        }
        Enc enc;
        // Ids missing from the table are accepted with any length, and so are texts, including
        // empty ones. A Word or Dword entry does not fix the width: 1, 2 and 4 bytes all pass.
        if (KnownParam(item.id, enc)) {
            if (IsNumberEnc(enc) && item.length == 0) {
                r.fault = ReplyFault::EmptyValue;
                return r;
            }
            if (IsNumberEnc(enc) && item.length != 1 && item.length != 2 && item.length != 4) {
                r.fault = ReplyFault::BadValue;
                return r;
            }
            if (enc == Enc::Raw && item.length != kPhotoPeriodsSize) {
                r.fault = ReplyFault::BadValue;
                return r;
            }
        }
        r.items.push_back(item);
        pos = item.offset + item.length;
    }
    return r;
}

// Does no bounds check; offset and length should come from an item ParseParamReply accepted.
uint32_t DecodeNumber(const uint8_t* data, size_t offset, size_t length) {
    const uint8_t* p = data + offset;
    switch (length) {
        case 1: return p[0];
        case 2: return uint32_t(p[0]) << 8 | p[1];
        case 4: return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        default: return 0;
    }
}

std::u16string DecodeValue(const uint8_t* data, size_t offset, size_t length, int mode) {
    // In mode 0 the bytes 1F 90 give "8080"; a length such as 3 falls through to the text
    // conversion below.
    if (mode == 0 && (length == 1 || length == 2 || length == 4)) {
        const std::string s = std::to_string(DecodeNumber(data, offset, length));
        return std::u16string(s.begin(), s.end());
    }
    if (mode != 0 && mode != 1) return {};
    size_t n = 0;
    while (n < length && data[offset + n] != 0) ++n;
    const std::string bytes(reinterpret_cast<const char*>(data + offset), n);
    return port::WideToUtf16(port::AnsiToWide(bytes));
}

// Leading zeros are accepted ("007" gives 7). With max 65535, "65536" fails at its last digit,
// when 6553 * 10 + 6 exceeds the bound.
std::optional<uint32_t> UnsignedOfText(const std::u16string& text, uint32_t max) {
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char16_t c : text) {
        if (!IsDigit(c)) return std::nullopt;
        v = v * 10 + uint64_t(c - u'0');
        if (v > max) return std::nullopt;  // also keeps v far from overflowing
    }
    return uint32_t(v);
}

int32_t IntegerOfText(const std::u16string& text) {
    size_t b = 0, e = text.size();
    while (b < e && IsSpace(text[b])) ++b;
    while (e > b && IsSpace(text[e - 1])) --e;
    size_t i = b;
    if (i < e && (text[i] == u'+' || text[i] == u'-')) ++i;
    if (i == e) return 0;
    for (size_t k = i; k < e; ++k)
        if (!IsDigit(text[k])) return 0;
    // Eleven digits at most keep the 64-bit sum from overflowing, so the int32 range can be tested
    // after the sign is applied; -2147483648 passes while 2147483648 reads as 0.
    if (e - i > 11) return 0;
    int64_t v = 0;
    for (size_t k = i; k < e; ++k) v = v * 10 + int64_t(text[k] - u'0');
    if (text[b] == u'-') v = -v;
    return v < INT32_MIN || v > INT32_MAX ? 0 : int32_t(v);
}

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// True for an empty text, so callers that need a number test for emptiness themselves.
bool IsAllDigits(const std::u16string& text) {
    for (char16_t c : text)
        if (!IsDigit(c)) return false;
    return true;
}

bool IsDecimal(const std::u16string& text) {
    if (text.empty()) return true;
    if (text.front() == u'.' || text.back() == u'.') return false;
    for (char16_t c : text)
        if (!IsDigit(c) && c != u'.') return false;
    return true;
}

bool IsBadUIntText(const std::u16string& text) {
    if (text.empty()) return false;
    // Ten digits are enough for 4294967295, and the limit keeps the sum below within 64 bits.
    if (!IsAllDigits(text) || text.size() > 10) return true;
    // A lone "0" is fine, "00" and "07" are not.
    if (text.size() > 1 && text[0] == u'0') return true;
    uint64_t v = 0;
    for (char16_t c : text) v = v * 10 + uint64_t(c - u'0');
    return v > 0xFFFFFFFFull;
}

bool IsAlnumText(const std::u16string& text) {
    if (text.empty()) return true;
    bool dot = false;
    size_t labelStart = 0;
    // Runs one step past the last character so that the final label is closed by the same branch
    // as one ending in a dot. For "a.b" labels close at i = 1 and i = 3.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'.') {
            const size_t n = i - labelStart;
            // Must precede the hyphen test, which reads the label's first and last characters and
            // needs at least one.
            if (n == 0 || n > 63) return false;
            if (text[labelStart] == u'-' || text[i - 1] == u'-') return false;
            if (i < text.size()) dot = true;
            labelStart = i + 1;
            continue;
        }
        const char16_t c = text[i];
        if (!IsLetter(c) && !IsDigit(c) && c != u'-') return false;
    }
    // A name without a dot, such as "localhost", is refused here.
    return dot && text.size() <= 253;
}

bool IsIllegalChar(uint8_t byte) {
    // As a signed value, a byte from 0x80 up is negative and matches none of the ranges.
    const int v = int(int8_t(byte));
    return (v >= 1 && v <= 15) || (v >= 17 && v <= 47) || (v >= 58 && v <= 64) || (v >= 91 && v <= 96) ||
           (v >= 123 && v <= 127);
}

// An empty text passes, which lets CEditCheck::OnPaste accept an edit that only deletes.
bool IsAscii(const std::u16string& text) {
    for (char16_t c : text)
        if (c >= 128) return false;
    return true;
}

// Out-of-range values are clamped to 0 or 99 so each digit fits its half byte: 37 becomes 3 * 16 +
// 7 = 0x37.
uint8_t ToBcd(int value) {
    if (value < 0) value = 0;
    if (value > 99) value = 99;
    return uint8_t(value / 10 * 16 + value % 10);
}

// Channel bits 3, unit 1 and interval 10 make 0x150003, which SplitPhotoControl takes apart again.
// The mask drops interval bits above 15, so 32768 would be written as 0.
uint32_t PhotoControl(uint16_t channelBits, int unit, int interval) {
    return uint32_t(channelBits) | uint32_t(unit & 1) << 16 | (uint32_t(interval) & 0x7FFF) << 17;
}

PhotoFields SplitPhotoControl(uint32_t value) {
    PhotoFields f;
    f.channelBits = uint16_t(value & 0xFFFF);
    f.unit = int((value >> 16) & 1);
    f.interval = int(value >> 17);
    return f;
}

// Five bytes per period, eight periods, 40 bytes in all. An interval over 255 loses its high bits:
// 300 is stored as 44.
std::array<uint8_t, kPhotoPeriodsSize> PhotoPeriodsValue(const std::array<PhotoPeriod, 8>& periods) {
    std::array<uint8_t, kPhotoPeriodsSize> v{};
    for (size_t i = 0; i < periods.size(); ++i) {
        const PhotoPeriod& p = periods[i];
        v[i * 5 + 0] = ToBcd(p.startHour);
        v[i * 5 + 1] = ToBcd(p.startMinute);
        v[i * 5 + 2] = ToBcd(p.endHour);
        v[i * 5 + 3] = ToBcd(p.endMinute);
        v[i * 5 + 4] = uint8_t(p.interval & 0xFF);
    }
    return v;
}

PhotoPeriod SplitPhotoPeriod(const std::array<uint8_t, kPhotoPeriodsSize>& value, size_t index) {
    // Each time byte is judged alone, so a bad hour leaves the minute as read. 0x23 gives 23,
    // while 0x24 as an hour and 0x1A both give 0.
    auto bcd = [](uint8_t b, int max) {
        const int hi = b >> 4, lo = b & 0x0F;
        const int v = hi * 10 + lo;
        return hi > 9 || lo > 9 || v > max ? 0 : v;
    };
    PhotoPeriod p;
    // An index past the last period returns all zeros instead of reading beyond the record.
    if (index >= 8) return p;
    const uint8_t* r = value.data() + index * 5;
    p.startHour = bcd(r[0], 23);
    p.startMinute = bcd(r[1], 59);
    p.endHour = bcd(r[2], 23);
    p.endMinute = bcd(r[3], 59);
    p.interval = r[4];
    return p;
}

}  // namespace jt808cfg
