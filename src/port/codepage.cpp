/*
 * Converts text between UTF-8, wide strings, UTF-16 and a configurable legacy code page, and cuts
 * text to fit fixed-size fields. The UTF forms are decoded to code points and encoded again by
 * small routines here, while the legacy code page goes through iconv with wide text as the meeting
 * point, so UTF-8 reaches it in two steps. The code page name is shared between threads behind a
 * mutex and copied out for a conversion; the iconv descriptors opened for it are cached per
 * thread. Cutting UTF-8 or legacy text walks forward from its start.
 */
#include "port/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace port {
namespace {

constexpr char32_t kReplacement = U'?';

// ---- The legacy code page setting -------------------------------------------------

std::mutex g_cpMutex;
std::string g_codePage = "CP936";

// Returns a copy, so the lock is released before a conversion starts and a concurrent change
// cannot alter the name under it.
std::string CurrentCodePage() {
    std::lock_guard lock(g_cpMutex);
    return g_codePage;
}

// ---- UTF transforms (done here by hand: exact, fast, and with our replacement rule) --

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsScalar(char32_t c) { return c <= 0x10FFFF && !IsSurrogate(c); }

// Decodes one UTF-8 sequence at `s[i]`. Returns the number of bytes it takes (at
// least 1); `out` is the code point, or kInvalid when the bytes are not a
// well-formed sequence (then exactly one byte is consumed).
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Needs i < s.size(). The lead byte fixes the length and the first payload bits, and each further
// byte adds six: E4 B8 AD starts as 4, becomes 0x138, then 0x4E2D. After a failure the caller goes
// on at the next byte, so one damaged sequence can yield several kInvalid results.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    size_t len;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only encode values below 0x80, which have a
    // one-byte form.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;          // no overlong forms
        if (b0 == 0xED) hi = 0x9F;          // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;          // nothing past U+10FFFF
    } else {
        out = kInvalid;
        return 1;
    }
    // A sequence cut off by the end of the text is malformed, and this test must come before the
    // loop reads s[i + k].
    if (i + len > s.size()) {
        out = kInvalid;
        return 1;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // Only the second byte has a narrowed range; that is enough to rule out overlong forms,
        // surrogates and values above U+10FFFF.
        const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) {
            out = kInvalid;
            return 1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    out = cp;
    return len;
}

void AppendUtf8(std::string& out, char32_t c) {
    // kInvalid fails IsScalar too, so a bad value leaves as '?' and the output stays well-formed.
    if (!IsScalar(c)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Code points from 0x10000 up become a surrogate pair. For U+1F600 the offset is 0xF600; its top
// bits 0x3D give D83D and its low ten bits 0x200 give DE00.
void AppendUtf16(std::u16string& out, char32_t c) {
    if (!IsScalar(c)) c = kReplacement;
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
}

// Calls `emit(code point)` for each character of UTF-16 code units `get(i)`, i < n.
template <typename Get, typename Emit>
void DecodeUtf16(size_t n, Get get, Emit emit) {
    for (size_t i = 0; i < n; ++i) {
        const char32_t u = get(i);
        // Only a high surrogate directly followed by a low one forms a pair: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600. The bound on i + 1 keeps a high surrogate at the end
        // from reading past the text.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const char32_t v = get(i + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                emit(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        emit(IsSurrogate(u) ? kReplacement : u);
    }
}

wchar_t ToWchar(char32_t c) { return static_cast<wchar_t>(IsScalar(c) ? c : kReplacement); }

// ---- iconv for the legacy code page -----------------------------------------------

// iconv descriptors keep state and are not safe to share between threads: each
// thread keeps its own, keyed by the direction and the code page name.
class IconvCache {
public:
    ~IconvCache() {
        for (auto& e : entries_) iconv_close(e.cd);
    }
    // Null when the code page is unknown to iconv.
    iconv_t Get(const std::string& from, const std::string& to) {
        // The returned descriptor stays owned by the cache: callers must not close it, and a later
        // Get on the same thread may evict it.
        for (auto& e : entries_) {
            if (e.from == from && e.to == to) {
                // An earlier conversion may have stopped inside a shift state, which would garble
                // the next text.
                iconv(e.cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
                return e.cd;
            }
        }
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
        // The entry opened first goes first, however recently it was used. Eight entries cover
        // both directions of four code page names.
        if (entries_.size() >= 8) {  // a changed code page leaves old entries behind
            iconv_close(entries_.front().cd);
            entries_.erase(entries_.begin());
        }
        entries_.push_back({from, to, cd});
        return cd;
    }

private:
    struct Entry {
        std::string from, to;
        iconv_t cd;
    };
    std::vector<Entry> entries_;
};

IconvCache& ThreadIconv() {
    // Destroyed when its thread exits, which closes that thread's descriptors.
    thread_local IconvCache cache;
    return cache;
}

// glibc's name for the host's wchar_t (UCS-4 in host byte order on Linux).
constexpr const char* kWcharName = "WCHAR_T";

// Legacy bytes to wide text; undecodable bytes become '?', one per byte.
std::wstring LegacyToWide(std::string_view in, const std::string& cp) {
    std::wstring out;
    if (in.empty()) return out;
    iconv_t cd = ThreadIconv().Get(cp, kWcharName);
    if (!cd) {  // unknown code page: keep ASCII, mark the rest
        // The loop variable is unsigned char on purpose: as signed values, bytes from 0x80 up
        // would be negative and pass as ASCII.
        for (unsigned char c : in) out.push_back(c < 0x80 ? wchar_t(c) : L'?');
        return out;
    }
    // Sized for one wide character per input byte. If iconv still runs out of room it reports
    // E2BIG, and the loop goes on with the buffer emptied.
    std::vector<wchar_t> buf(in.size() + 1);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = reinterpret_cast<char*>(buf.data());
        size_t dstLeft = buf.size() * sizeof(wchar_t);
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        const int err = r == static_cast<size_t>(-1) ? errno : 0;
        // What was converted before an error is appended first, so the '?' lands in its right
        // place. iconv leaves src at the start of the sequence it rejected.
        out.append(buf.data(), (buf.size() * sizeof(wchar_t) - dstLeft) / sizeof(wchar_t));
        if (err == EILSEQ || err == EINVAL) {  // a bad or cut character: skip one byte
            out.push_back(L'?');
            ++src;
            --srcLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else if (err != 0 && err != E2BIG) {
            break;
        }
    }
    return out;
}

// Wide text to legacy bytes; what the code page cannot hold becomes '?' and sets
// `*lost` when given.
std::string WideToLegacy(std::wstring_view in, const std::string& cp, bool* lost = nullptr) {
    std::string out;
    if (in.empty()) return out;
    iconv_t cd = ThreadIconv().Get(kWcharName, cp);
    if (!cd) {
        for (wchar_t c : in) {
            const bool ascii = c >= 0 && c < 0x80;
            out.push_back(ascii ? char(c) : '?');
            if (!ascii && lost) *lost = true;
        }
        return out;
    }
    std::wstring clean(in);  // iconv rejects surrogates and values past U+10FFFF
    for (auto& c : clean) c = ToWchar(static_cast<char32_t>(c));
    std::vector<char> buf(clean.size() * 4 + 16);
    char* src = reinterpret_cast<char*>(clean.data());
    size_t srcLeft = clean.size() * sizeof(wchar_t);
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        const int err = r == static_cast<size_t>(-1) ? errno : 0;
        out.append(buf.data(), buf.size() - dstLeft);
        if (err == EILSEQ || err == EINVAL) {
            out.push_back('?');
            if (lost) *lost = true;
            // Skips one whole wide character, so src stays aligned to the next one; the smaller
            // bound keeps srcLeft from wrapping below zero.
            const size_t skip = srcLeft < sizeof(wchar_t) ? srcLeft : sizeof(wchar_t);
            src += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else if (err != 0 && err != E2BIG) {
            break;
        }
    }
    // Stateful encodings need their closing shift sequence.
    char* dst = buf.data();
    // With no input given, iconv writes just the bytes that bring the output back to its initial
    // state; a stateless code page has none.
    size_t dstLeft = buf.size();
    if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1))
        out.append(buf.data(), buf.size() - dstLeft);
    return out;
}

std::string UpperAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// How the legacy code page lays out a character: the length of the character that
// starts at `s[i]` (1 for single-byte code pages).
enum class Layout { Single, Utf8, Dbcs, Gb18030, ShiftJis };

Layout LayoutOf(const std::string& cp) {
    // Names are matched whole with ASCII case ignored, so "gbk" and "GBK" are the same. A name not
    // listed falls to Single, where each byte counts as a character.
    const std::string n = UpperAscii(cp);
    if (n == "UTF-8" || n == "UTF8") return Layout::Utf8;
    if (n == "GB18030") return Layout::Gb18030;
    if (n == "CP932" || n == "SHIFT_JIS" || n == "SHIFT-JIS" || n == "SJIS" || n == "MS_KANJI")
        return Layout::ShiftJis;
    if (n == "CP936" || n == "GBK" || n == "GB2312" || n == "EUC-CN" || n == "CP949" || n == "UHC" ||
        n == "EUC-KR" || n == "CP950" || n == "BIG5" || n == "BIG5-HKSCS")
        return Layout::Dbcs;
    return Layout::Single;
}

// Needs i < s.size(). For a lead byte at the end of the text the result can exceed the bytes left,
// so TruncateAnsi compares it with its limit before moving on.
size_t CharLength(std::string_view s, size_t i, Layout layout) {
    const auto b = static_cast<unsigned char>(s[i]);
    switch (layout) {
        case Layout::Single:
            return 1;
        case Layout::Utf8: {
            char32_t cp;
            return DecodeUtf8(s, i, cp);
        }
        case Layout::Dbcs:
            // The lead byte alone decides. Second bytes in GBK and Big5 can look like ASCII
            // letters, which is why a cut cannot be judged from the last byte kept.
            return b >= 0x81 && b <= 0xFE ? 2 : 1;
        case Layout::Gb18030:
            if (b < 0x81 || b > 0xFE) return 1;
            if (i + 1 < s.size()) {
                const auto b1 = static_cast<unsigned char>(s[i + 1]);
                // A digit as second byte marks the four-byte form; in two-byte characters the
                // second byte starts at 0x40.
                if (b1 >= 0x30 && b1 <= 0x39) return 4;
            }
            return 2;
        case Layout::ShiftJis:
            return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
    }
    return 1;
}

}  // namespace

bool SetAnsiCodePage(const std::string& iconvName) {
    // The trial opens only the direction from the code page to wide text. Thread caches need no
    // clearing afterwards, because their entries are keyed by name.
    iconv_t cd = iconv_open(kWcharName, iconvName.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    std::lock_guard lock(g_cpMutex);
    g_codePage = iconvName;
    return true;
}

std::string GetAnsiCodePage() { return CurrentCodePage(); }

bool Utf8ToAnsiExact(std::string_view utf8, std::string& ansi) {
    // Checked first because Utf8ToWide would turn bad bytes into '?', which then converts without
    // any sign of loss.
    if (!IsValidUtf8(utf8)) return false;
    bool lost = false;
    std::wstring wide = Utf8ToWide(utf8);
    for (wchar_t c : wide)
        if (static_cast<char32_t>(c) > 0x10FFFF || IsSurrogate(static_cast<char32_t>(c))) return false;
    std::string out = WideToLegacy(wide, CurrentCodePage(), &lost);
    if (lost) return false;
    ansi = std::move(out);
    return true;
}

// ---- UTF-8 and wide ---------------------------------------------------------------

std::wstring Utf8ToWide(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        i += DecodeUtf8(utf8, i, cp);
        out.push_back(cp == kInvalid ? L'?' : static_cast<wchar_t>(cp));
    }
    return out;
}

std::string WideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    // Each wide character is taken as one code point, so surrogate halves are not joined here;
    // each becomes '?'.
    for (wchar_t c : wide) AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

// ---- legacy code page -------------------------------------------------------------

std::wstring AnsiToWide(std::string_view ansi) { return LegacyToWide(ansi, CurrentCodePage()); }
std::string WideToAnsi(std::wstring_view wide) { return WideToLegacy(wide, CurrentCodePage()); }
std::string AnsiToUtf8(std::string_view ansi) { return WideToUtf8(AnsiToWide(ansi)); }
std::string Utf8ToAnsi(std::string_view utf8) { return WideToAnsi(Utf8ToWide(utf8)); }

// ---- UTF-16 -----------------------------------------------------------------------

std::wstring Utf16ToWide(std::u16string_view utf16) {
    std::wstring out;
    out.reserve(utf16.size());
    DecodeUtf16(utf16.size(), [&](size_t i) { return char32_t(utf16[i]); },
                [&](char32_t c) { out.push_back(static_cast<wchar_t>(c)); });
    return out;
}

std::u16string WideToUtf16(std::wstring_view wide) {
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t c : wide) AppendUtf16(out, static_cast<char32_t>(c));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        i += DecodeUtf8(utf8, i, cp);
        AppendUtf16(out, cp == kInvalid ? kReplacement : cp);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    DecodeUtf16(utf16.size(), [&](size_t i) { return char32_t(utf16[i]); },
                [&](char32_t c) { AppendUtf8(out, c); });
    return out;
}

std::wstring Utf16LEBytesToWide(std::string_view bytes) {
    std::wstring out;
    const size_t n = bytes.size() / 2;
    out.reserve(n);
    DecodeUtf16(
        n,
        [&](size_t i) {
            // Going through unsigned char keeps values from 0x80 up from being sign-extended into
            // the other half. The bytes 2D 4E give 0x4E2D.
            return char32_t(static_cast<unsigned char>(bytes[2 * i]) |
                            (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        },
        [&](char32_t c) { out.push_back(static_cast<wchar_t>(c)); });
    return out;
}

std::string WideToUtf16LEBytes(std::wstring_view wide) {
    const std::u16string units = WideToUtf16(wide);
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

std::wstring NarrowToWide(std::string_view text, bool utf8) {
    return utf8 ? Utf8ToWide(text) : AnsiToWide(text);
}

std::string WideToNarrow(std::wstring_view text, bool utf8) {
    return utf8 ? WideToUtf8(text) : WideToAnsi(text);
}

bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp;
        i += DecodeUtf8(bytes, i, cp);
        if (cp == kInvalid) return false;
    }
    return true;
}

// ---- cutting on character boundaries ----------------------------------------------

std::string_view TruncateUtf8(std::string_view utf8, size_t maxBytes) {
    if (utf8.size() <= maxBytes) return utf8;
    size_t end = 0;
    while (end < maxBytes) {
        char32_t cp;
        // Decoded against the full text, not just the part up to maxBytes, so a sequence that
        // straddles the limit shows its true length and is left out. Two three-byte characters cut
        // to 4 bytes keep 3.
        const size_t len = DecodeUtf8(utf8, end, cp);
        if (end + len > maxBytes) break;
        end += len;
    }
    return utf8.substr(0, end);
}

std::string TruncateAnsi(std::string_view ansi, size_t maxBytes) {
    if (ansi.size() <= maxBytes) return std::string(ansi);
    const Layout layout = LayoutOf(CurrentCodePage());
    size_t end = 0;
    // Walks from the front because whether a legacy byte begins a character depends on what came
    // before it. Reading at `end` is in range, since end < maxBytes < ansi.size().
    while (end < maxBytes) {
        const size_t len = CharLength(ansi, end, layout);
        if (end + len > maxBytes) break;
        end += len;
    }
    return std::string(ansi.substr(0, end));
}

std::u16string_view TruncateUtf16(std::u16string_view utf16, size_t maxUnits) {
    if (utf16.size() <= maxUnits) return utf16;
    size_t end = maxUnits;
    // A high surrogate as the last kept unit would lose its partner, so it is dropped and the
    // result is one unit shorter.
    if (end > 0 && utf16[end - 1] >= 0xD800 && utf16[end - 1] <= 0xDBFF) --end;
    return utf16.substr(0, end);
}

void CopyToField(char* field, size_t fieldSize, std::string_view text, bool utf8) {
    // A zero size has to return here, or fieldSize - 1 would wrap to a huge room.
    if (!field || fieldSize == 0) return;
    // Clearing the whole field provides the terminator and removes old bytes behind a shorter
    // text.
    std::memset(field, 0, fieldSize);
    const size_t room = fieldSize - 1;
    if (utf8) {
        const std::string_view cut = TruncateUtf8(text, room);
        std::memcpy(field, cut.data(), cut.size());
    } else {
        const std::string cut = TruncateAnsi(text, room);
        std::memcpy(field, cut.data(), cut.size());
    }
}

void CopyToField(char16_t* field, size_t fieldUnits, std::u16string_view text) {
    if (!field || fieldUnits == 0) return;
    std::memset(field, 0, fieldUnits * sizeof(char16_t));
    const std::u16string_view cut = TruncateUtf16(text, fieldUnits - 1);
    std::memcpy(field, cut.data(), cut.size() * sizeof(char16_t));
}

std::string_view FieldText(const char* field, size_t fieldSize) {
    if (!field) return {};
    // A field with no zero in it yields all fieldSize bytes. The view points into the field and is
    // valid only as long as the field is.
    return std::string_view(field, strnlen(field, fieldSize));
}

std::u16string_view FieldText(const char16_t* field, size_t fieldUnits) {
    if (!field) return {};
    size_t n = 0;
    while (n < fieldUnits && field[n] != 0) ++n;
    return std::u16string_view(field, n);
}

}  // namespace port
