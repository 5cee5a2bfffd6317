#include "lang_text.h"

#include "foundation/language.h"
#include "port/codepage.h"

std::wstring LangText(int id) { return CLanguage::GetInstance()->GetString(id); }

namespace {

// Fills the first placeholder of `kind` ("%s" or "%d") with `value`.
void Fill(std::wstring& t, const wchar_t* kind, const std::wstring& value) {
    const size_t at = t.find(kind);
    if (at != std::wstring::npos) t.replace(at, 2, value);
}

}  // namespace

std::wstring LangTextInt(int id, int n) {
    std::wstring t = LangText(id);
    Fill(t, L"%d", std::to_wstring(n));
    return t;
}

std::wstring LangTextStr(int id, const std::wstring& s) {
    std::wstring t = LangText(id);
    Fill(t, L"%s", s);
    return t;
}

std::wstring LangTextStrInt(int id, const std::wstring& s, int n) {
    // The number first, so a "%d" inside the name is left alone.
    std::wstring t = LangText(id);
    Fill(t, L"%d", std::to_wstring(n));
    Fill(t, L"%s", s);
    return t;
}

std::wstring AnsiToWide(const std::string& s) { return port::AnsiToWide(s); }
