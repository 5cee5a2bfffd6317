/*
 * Keeps the per-library state of an alarm plug-in and the text helpers around it. The host's
 * module handle must be set before a language is chosen, because the language folder is found from
 * the module's own location. A successful change of language file raises a counter that tells
 * holders of cached texts to drop them.
 */
#include "plugin_module.h"

#include <cwchar>
#include <vector>

#include "foundation/helpers.h"
#include "foundation/language.h"
#include "port/codepage.h"

namespace alertplug {

CPluginModule& CPluginModule::Instance() {
    static CPluginModule module;
    return module;
}

int CPluginModule::SetLangPath(std::u16string_view language) {
    if (module_ == nullptr) return 1;
    std::string folder = GetModuleDir(module_);
    if (folder.empty()) return 1;
    // "/opt/plug/" becomes "/opt/plug", so the join below gives one slash; a bare "/" is kept.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();

    const std::string name = port::Utf16ToUtf8(language);
    std::string path;
    // The name comes from the caller, so it must not lead out of the language folder.
    if (IsPlainName(name)) {
        path = folder + "/language/" + name;
        if (!IsFileExist(path)) path.clear();
    }
    if (path.empty()) path = folder + "/language/english";
    // The counter moves only when the file was taken, yet the method returns 0 either way.
    if (CLanguage::GetInstance()->SetLangFile(path) == 1) ++languageGeneration_;
    return 0;
}

void CPluginModule::SetActionFolder(std::u16string_view folder) { actionFolder_ = port::Utf16ToUtf8(folder); }

void CPluginModule::Reset() {
    module_ = nullptr;
    actionFolder_.clear();
    ++languageGeneration_;
}

bool IsPlainName(std::string_view name) {
    // Two dots are refused anywhere, so "a..b" fails while "a.b" passes.
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

std::wstring Lang(int id) { return CLanguage::GetInstance()->GetString(id); }

std::wstring WFormatV(const wchar_t* format, va_list args) {
    wchar_t small[512];
    va_list copy;
    // Each attempt consumes its list, so every one works on a copy and `args` stays fresh for the
    // next.
    va_copy(copy, args);
    int n = std::vswprintf(small, std::size(small), format, copy);
    va_end(copy);
    if (n >= 0) return std::wstring(small, static_cast<size_t>(n));
    // vswprintf gives -1 when the result does not fit: grow until it does.
    for (size_t cap = 2048; cap <= (1u << 20); cap *= 4) {
        // Sizes run 2048, 8192, 32768, 131072, 524288; a text that fits none, or a conversion
        // error, ends as an empty result.
        std::vector<wchar_t> big(cap);
        va_copy(copy, args);
        n = std::vswprintf(big.data(), cap, format, copy);
        va_end(copy);
        if (n >= 0) return std::wstring(big.data(), static_cast<size_t>(n));
    }
    return {};
}

std::wstring WFormat(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring out = WFormatV(format, args);
    va_end(args);
    return out;
}

void CopyText(char16_t* field, int units, std::wstring_view text) {
    if (field == nullptr || units < 1) return;
    port::CopyToField(field, static_cast<size_t>(units), port::WideToUtf16(text));
}

std::wstring AnsiText(std::string_view text) { return text.empty() ? std::wstring() : port::AnsiToWide(text); }

}  // namespace alertplug
