#pragma once
// Ini files with the behaviour of the Windows profile functions the code relies on:
// case-insensitive section and key names, first match wins, the caller's default for
// a missing file, section or key, values trimmed of white space (and of one pair of
// enclosing quotes), integers read as the Windows reader does. Files may be UTF-8,
// the legacy code page, or UTF-16LE with a BOM; a write keeps the file's encoding
// (new files are UTF-8) and replaces the file atomically (temp file, fsync, rename).
// Parsed files are cached by path and revalidated by size and modification time, so
// repeated reads are cheap. All functions are safe on any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace port {

// Integer rule of the Windows reader: leading white space, optional sign, decimal
// digits up to the first non-digit; 0 when no digit follows.
int32_t ParseProfileInt(std::string_view text);

// Texts are UTF-8 in and out (the file's encoding is converted).
std::string GetProfileString(std::string_view section, std::string_view key,
                             std::string_view def, const std::string& path);
int32_t GetProfileInt(std::string_view section, std::string_view key, int32_t def,
                      const std::string& path);
// Writes a value, creating file and section as needed. nullopt deletes the key.
bool WriteProfileString(std::string_view section, std::string_view key,
                        std::optional<std::string_view> value, const std::string& path);
bool WriteProfileInt(std::string_view section, std::string_view key, int32_t value,
                     const std::string& path);
// Deletes a whole section.
bool DeleteProfileSection(std::string_view section, const std::string& path);
// Section names in file order (duplicates once, first spelling kept).
std::vector<std::string> GetProfileSectionNames(const std::string& path);
// The key/value pairs of a section in file order (first section of that name).
std::vector<std::pair<std::string, std::string>> GetProfileSection(std::string_view section,
                                                                    const std::string& path);

// Wide forms for callers that hold wide texts.
std::wstring GetProfileStringW(std::wstring_view section, std::wstring_view key,
                               std::wstring_view def, const std::string& path);

// Forgets cached parses (tests that rewrite files within one clock tick).
void FlushProfileCache();

// An ini document in memory, for code that reads many keys or builds a file whole.
class IniDocument {
public:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    // Parses bytes of any supported encoding; never fails (bad lines are skipped).
    static IniDocument Parse(std::string_view bytes);
    // Loads a file; nullopt when it cannot be read.
    static std::optional<IniDocument> Load(const std::string& path);

    const std::string* Find(std::string_view section, std::string_view key) const;
    const Section* FindSection(std::string_view section) const;
    void Set(std::string_view section, std::string_view key, std::string_view value);
    bool EraseKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);
    const std::vector<Section>& Sections() const { return sections_; }

    bool utf16() const { return utf16_; }
    void set_utf16(bool on) { utf16_ = on; }
    // The file's bytes in its encoding.
    std::string Serialize() const;
    // Atomic replace: temp file in the same folder, fsync, rename.
    bool Save(const std::string& path) const;

private:
    std::vector<Section> sections_;
    bool utf16_ = false;
};

// Atomically replaces a file with `bytes` (temp file, fsync, rename, folder fsync).
bool WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0600);

}  // namespace port
