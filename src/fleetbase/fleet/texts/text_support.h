#pragma once
// Shared helpers of the fleet texts: words by number from the module's language
// object and printf-style formatting of wide texts. Inside the library wide texts
// are std::wstring; a "%ls" in a format takes a wide text, "%s" never appears.
#include <cstdarg>
#include <string>

#include "foundation/language.h"

namespace fleetbase::texts {

// The word of a language text number; empty when the current file has none.
// CLanguage serves an immutable snapshot, so this takes no lock.
inline std::wstring Lang(int id) { return CLanguage::GetInstance()->GetString(id); }

// Appends the word of a number to `out` (nothing when it has none).
void AppendLang(std::wstring& out, int id);

// printf-style formatting into a new wide text (C locale numbers).
std::wstring Format(const wchar_t* format, ...);
std::wstring FormatV(const wchar_t* format, va_list args);
// The same, appended to `out`.
void AppendFormat(std::wstring& out, const wchar_t* format, ...);

}  // namespace fleetbase::texts
