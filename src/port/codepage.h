#pragma once
// Text conversions between UTF-8 (narrow texts in memory), wide texts (std::wstring),
// UTF-16LE code units (records, files, the wire) and the legacy code page that stands
// for the Windows ANSI code page (a setting, CP936 by default). Conversions use iconv,
// replace what cannot be converted with '?', and never split a character when a
// result has to be cut to a size.
#include <string>
#include <string_view>

namespace port {

// The legacy code page used for "ANSI" texts (an iconv name). Default "CP936".
// A name iconv does not know is refused (false) and the current one kept.
bool SetAnsiCodePage(const std::string& iconvName);
std::string GetAnsiCodePage();

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

std::wstring AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::wstring_view wide);
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
// The exact legacy form of a UTF-8 text: false (and `ansi` untouched) when the text
// is not valid UTF-8 or holds a character the code page cannot hold.
bool Utf8ToAnsiExact(std::string_view utf8, std::string& ansi);

std::wstring Utf16ToWide(std::u16string_view utf16);
std::u16string WideToUtf16(std::wstring_view wide);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Little-endian UTF-16 bytes (no BOM) to and from wide text; an odd last byte is dropped.
std::wstring Utf16LEBytesToWide(std::string_view bytes);
std::string WideToUtf16LEBytes(std::wstring_view wide);

// A narrow text of a record: UTF-8 when `utf8` is set, else the legacy code page.
std::wstring NarrowToWide(std::string_view text, bool utf8);
std::string WideToNarrow(std::wstring_view text, bool utf8);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Cuts to at most `maxBytes` bytes without splitting a UTF-8 sequence.
std::string_view TruncateUtf8(std::string_view utf8, size_t maxBytes);
// Cuts to at most `maxBytes` bytes without splitting a character of the legacy code page
// (double-byte code pages: a lead byte 0x81-0xFE starts a two-byte character).
std::string TruncateAnsi(std::string_view ansi, size_t maxBytes);
// Cuts to at most `maxUnits` UTF-16 code units without splitting a surrogate pair.
std::u16string_view TruncateUtf16(std::u16string_view utf16, size_t maxUnits);

// Bounded copies into fixed record fields: the field is zero-filled, then filled
// with as much of the text as fits before a terminating zero, cut on a character.
// A narrow field is cut as UTF-8, or as the legacy code page when `utf8` is false.
void CopyToField(char* field, size_t fieldSize, std::string_view text, bool utf8 = true);
void CopyToField(char16_t* field, size_t fieldUnits, std::u16string_view text);
// Reads a zero-terminated text from a fixed field, never past its end.
std::string_view FieldText(const char* field, size_t fieldSize);
std::u16string_view FieldText(const char16_t* field, size_t fieldUnits);

}  // namespace port
