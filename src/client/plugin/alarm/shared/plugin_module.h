#pragma once
// State every alarm plug-in keeps once per loaded library: its own module handle,
// the folder of its action files and its language file; and the small text
// helpers its formatters share.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace alertplug {

class CPluginModule {
public:
    static CPluginModule& Instance();

    void SetModule(void* module) { module_ = module; }
    void* GetModule() const { return module_; }

    // Selects the language file "<plug-in folder>/language/<name>", falling back
    // to "english" when that does not exist or the name is not a plain file name.
    // 1 without a module handle or when the module's folder cannot be found.
    int SetLangPath(std::u16string_view language);

    // The action folder as given (a prefix: file names are appended as they are).
    void SetActionFolder(std::u16string_view folder);
    const std::string& GetActionFolder() const { return actionFolder_; }

    // Bumped whenever the language file changes, so cached texts can be dropped.
    unsigned LanguageGeneration() const { return languageGeneration_; }

    void Reset();

private:
    void* module_ = nullptr;
    std::string actionFolder_;
    unsigned languageGeneration_ = 0;
};

// True for a name that can stand as one folder entry: not empty, not "." or "..",
// without '/', '\\', ".." or control characters.
bool IsPlainName(std::string_view name);

// The module's language text of a number (empty when it has none).
std::wstring Lang(int id);

// printf into a wide text (wide formats: %ls for wide texts, %d, %f ...).
std::wstring WFormat(const wchar_t* format, ...);
std::wstring WFormatV(const wchar_t* format, va_list args);

// Copies a wide text into a UTF-16 field of `units` code units: at most
// units - 1 of them, never splitting a pair, then a terminator; the rest of the
// field is zeroed. Nothing happens when `units` is below 1 or the field is null.
void CopyText(char16_t* field, int units, std::wstring_view text);

// A narrow record text in the legacy code page, widened.
std::wstring AnsiText(std::string_view text);

}  // namespace alertplug
