#pragma once
// JT/T 808 terminal parameter lists as the terminal pages exchange them with the
// host: a query is a count byte and big-endian parameter ids; a set and a reply are a
// count byte and items of id (4 bytes, big-endian), value length (1 byte) and value.
// Also the text rules the pages share (numbers of edit texts, digits-only, host
// names) and the value layouts of the photo parameters. No windows here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/devcmd/config/cfg_plugin_api.h"

namespace jt808cfg {

// How a parameter's value is written.
enum class Enc { Byte, Word, Dword, String, Ansi, Raw };

// The encoding of a parameter id the pages know; false for an id they don't.
bool KnownParam(uint32_t id, Enc& enc);

// ---- writing ----

// Zeroes a buffer (length and all data bytes).
void ClearBuf(_tagMDVRParamBuf& buf);
// A query of `ids` (at most 255): count, then the ids; length 1 + 4n.
void WriteQuery(_tagMDVRParamBuf& buf, const std::vector<uint32_t>& ids);

// Writes the items of a set list after the count byte; Finish puts the count and
// the length. An item that would not fit into the 1024 bytes (or a value longer than
// 255 bytes) is refused and marks the list as overflowed.
class ListWriter {
public:
    explicit ListWriter(_tagMDVRParamBuf& buf);
    bool PutItem(uint32_t id, const uint8_t* value, size_t length);
    bool PutByte(uint32_t id, uint32_t value);
    bool PutWord(uint32_t id, uint32_t value);
    bool PutDword(uint32_t id, uint32_t value);
    // The text in the terminal's code page (GBK, the legacy code page), without a
    // terminating zero; the length is its byte count. A text holding a character the
    // code page cannot hold is refused (nothing written, `unencodable` set).
    bool PutString(uint32_t id, const std::u16string& text);
    bool PutAnsi(uint32_t id, const std::u16string& text) { return PutString(id, text); }
    void Finish();
    int count() const { return count_; }
    bool overflow() const { return overflow_; }
    bool unencodable() const { return unencodable_; }

private:
    _tagMDVRParamBuf& buf_;
    size_t pos_ = 1;
    int count_ = 0;
    bool overflow_ = false;
    bool unencodable_ = false;
};

// The bytes of a text in the terminal's code page; nullopt when a character of it has
// no form there (it would reach the terminal as something else).
std::optional<std::string> TerminalText(const std::u16string& text);

// ---- reading ----

struct ReplyItem {
    uint32_t id = 0;
    uint8_t length = 0;
    size_t offset = 0;  // of the value within the reply's data
};

enum class ReplyFault {
    None,
    BadLength,   // the reply's length lies outside 0..1024
    Truncated,   // the count names more items than the reply's bytes hold
    EmptyValue,  // a number parameter came with length 0
    BadValue,    // a number parameter with a length other than 1, 2 or 4, or a record of the wrong size
};

struct ParsedReply {
    ReplyFault fault = ReplyFault::None;
    int count = 0;  // the count byte, unsigned
    std::vector<ReplyItem> items;
};

// Walks a reply: the count byte (unsigned, 0..255), then that many items, each of
// which must lie wholly inside the reply's own length. Bytes after the last item are
// ignored. Items of known number parameters must carry 1, 2 or 4 bytes. On a fault
// `items` holds the items read before it.
ParsedReply ParseParamReply(const uint8_t* data, int32_t length);

// The text of one value: mode 0 gives lengths 1, 2 and 4 as unsigned decimal numbers
// and other lengths as in mode 1; mode 1 converts the bytes from the legacy code page,
// up to the first zero byte and never beyond `length`. Other modes: empty.
std::u16string DecodeValue(const uint8_t* data, size_t offset, size_t length, int mode);
// The unsigned big-endian number of 1, 2 or 4 bytes (0 for other lengths).
uint32_t DecodeNumber(const uint8_t* data, size_t offset, size_t length);

// ---- text rules ----

// The value an operator typed for a number parameter: the text must be decimal digits
// only (no sign, no spaces) and the number at most `max` (0xFF for a BYTE, 0xFFFF for
// a WORD, 0xFFFFFFFF for a DWORD, or a page's own bound). nullopt for an empty text
// or one that is not such a number, so that nothing is ever clamped or cut.
std::optional<uint32_t> UnsignedOfText(const std::u16string& text, uint32_t max);
inline constexpr uint32_t kByteMax = 0xFF, kWordMax = 0xFFFF, kDwordMax = 0xFFFFFFFFu;

// The integer read of a dialog item: signed, white space trimmed, all of the text must
// be the number; 0 when it is not or lies outside the int32 range.
int32_t IntegerOfText(const std::u16string& text);
bool IsAllDigits(const std::u16string& text);
bool IsDecimal(const std::u16string& text);
// True when a non-empty text is not the plain decimal form of a number in
// 0..4294967295 (leading zeros, other characters or a larger number).
bool IsBadUIntText(const std::u16string& text);
// A server address: empty, or dot-separated labels of letters, digits and hyphens with
// at least one dot; no label is empty or begins or ends with a hyphen.
bool IsAlnumText(const std::u16string& text);
bool IsLetter(char16_t c);
bool IsDigit(char16_t c);
bool IsIllegalChar(uint8_t byte);
bool IsAscii(const std::u16string& text);

// ---- value layouts ----

// A value of 0..99 as two BCD digits.
uint8_t ToBcd(int value);
// The timed or distance photo control word: bits 0-15 the channel switches and
// storage flags, bit 16 the unit, bits 17-31 the interval (0..32767).
uint32_t PhotoControl(uint16_t channelBits, int unit, int interval);
struct PhotoFields {
    uint16_t channelBits = 0;
    int unit = 0;
    int interval = 0;
};
PhotoFields SplitPhotoControl(uint32_t value);

// One photo period of the interval page.
struct PhotoPeriod {
    int startHour = 0, startMinute = 0, endHour = 0, endMinute = 0;
    int interval = 0;  // minutes; its low byte is sent
};
inline constexpr uint32_t kPhotoPeriodsParam = 0x1015;
inline constexpr size_t kPhotoPeriodsSize = 40;
std::array<uint8_t, kPhotoPeriodsSize> PhotoPeriodsValue(const std::array<PhotoPeriod, 8>& periods);
// Period `index` (0..7) of a record; a time that is not two BCD digits of a valid hour or
// minute reads as 0.
PhotoPeriod SplitPhotoPeriod(const std::array<uint8_t, kPhotoPeriodsSize>& value, size_t index);

}  // namespace jt808cfg
