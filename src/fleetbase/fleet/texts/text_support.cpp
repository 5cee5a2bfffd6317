/*
 * Turns language numbers and printf-style formats into wide texts; the formatting variants all end
 * in FormatV, which tries a small stack buffer before larger heap ones.
 */
#include "fleetbase/fleet/texts/text_support.h"

#include <cwchar>

namespace fleetbase::texts {

void AppendLang(std::wstring& out, int id) {
    std::wstring word;
    if (CLanguage::GetInstance()->LookupString(id, word)) out += word;
}

std::wstring FormatV(const wchar_t* format, va_list args) {
    wchar_t small[256];
    va_list copy;
    // vswprintf uses up the va_list it is given, so each try works on its own copy.
    va_copy(copy, args);
    int n = std::vswprintf(small, sizeof small / sizeof small[0], format, copy);
    va_end(copy);
    if (n >= 0) return std::wstring(small, static_cast<size_t>(n));
    // vswprintf gives -1 when the result does not fit: grow until it does.
    for (size_t size = 1024; size <= (size_t{1} << 22); size *= 4) {
        std::wstring big(size, L'\0');
        va_copy(copy, args);
        n = std::vswprintf(big.data(), big.size(), format, copy);
        va_end(copy);
        if (n >= 0) {
            big.resize(static_cast<size_t>(n));
            return big;
        }
    }
    // Sizes run from 1024 to 4194304 characters; a text that fits none of them, or a failed
    // conversion, ends as an empty text.
    return std::wstring();
}

std::wstring Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring out = FormatV(format, args);
    va_end(args);
    return out;
}

void AppendFormat(std::wstring& out, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    out += FormatV(format, args);
    va_end(args);
}

}  // namespace fleetbase::texts
