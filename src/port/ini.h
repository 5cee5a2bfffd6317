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
// digits up to the first non-digit; 0 when no digit follows. A number outside the
// 32-bit range is clamped to INT32_MIN or INT32_MAX (never wraps to the other sign).
int32_t ParseProfileInt(std::string_view text);

// Texts are UTF-8 in and out (the file's encoding is converted). Section and key
// arguments are trimmed of white space; a default is returned without its trailing
// blanks.
std::string GetProfileString(std::string_view section, std::string_view key,
                             std::string_view def, const std::string& path);
// An empty value gives `def` too; a value that is not a number gives 0.
int32_t GetProfileInt(std::string_view section, std::string_view key, int32_t def,
                      const std::string& path);
// Writes a value, creating file and section as needed. nullopt deletes the key.
// Line breaks and zero characters in a value become spaces (they would start a new
// line in the file); a key with '=', a section with ']', or either with a line break
// or empty, is refused, and so is a text that is not valid UTF-8. A file in the
// legacy code page that cannot hold a text is switched to UTF-8 (never written as
// '?'). False when the file cannot be read or written.
bool WriteProfileString(std::string_view section, std::string_view key,
                        std::optional<std::string_view> value, const std::string& path);
bool WriteProfileInt(std::string_view section, std::string_view key, int32_t value,
                     const std::string& path);
// Several values, each written as WriteProfileString writes it, in one atomic replace
// of the file: one flush to the disk instead of one a value. Nothing is written, and
// the answer is false, when one of them is refused or the file cannot be written.
struct ProfileWrite {
    std::string section, key, value;
};
bool WriteProfileStrings(const std::vector<ProfileWrite>& writes, const std::string& path);
// Deletes a whole section (every section of that name).
bool DeleteProfileSection(std::string_view section, const std::string& path);
// Gives each listed section exactly the entries listed (in order), in one atomic
// replace of the file; a section listed with no entries is removed. Nothing is written
// when every section already holds those entries. An entry refused by
// WriteProfileString is left out and makes the answer false; false too when the file
// cannot be read or written (the file is then unchanged).
using ProfileEntries = std::vector<std::pair<std::string, std::string>>;
bool WriteProfileSections(const std::vector<std::pair<std::string, ProfileEntries>>& sections,
                          const std::string& path);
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
// Bumped by every profile write of this process and by FlushProfileCache: a reader
// that keeps a value of its own knows when to read the file again.
uint64_t ProfileWriteGeneration();

// An ini document in memory, for code that reads many keys or builds a file whole.
class IniDocument {
public:
    enum class Encoding { Utf8, Utf8Bom, Ansi, Utf16LE };

    // Lines that are not entries (comments, blank lines, lines without '=') are kept
    // with the entry or section header they precede, so a write leaves them in place.
    struct Entry {
        std::string key;
        std::string value;               // trimmed, one pair of enclosing quotes removed
        std::string line;                // the line as read; empty when set in memory
        std::vector<std::string> before; // other lines just above it
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::string line;
        std::vector<std::string> before;
        std::vector<std::string> after;  // lines left behind by erased entries
    };

    // The longest line read; the rest of a longer line is dropped.
    static constexpr size_t kMaxLine = 64 * 1024;
    // The largest file read; a larger one reads as missing and is refused for writes.
    static constexpr size_t kMaxFile = 32 * 1024 * 1024;

    // Parses bytes of any supported encoding; never fails (bad lines are skipped).
    static IniDocument Parse(std::string_view bytes);
    // Loads a file; nullopt when it cannot be read.
    static std::optional<IniDocument> Load(const std::string& path);

    const std::string* Find(std::string_view section, std::string_view key) const;
    const Section* FindSection(std::string_view section) const;
    // Sets a key in the first section of that name, adding section and key as needed.
    // False (nothing changed) for a name or text refused by WriteProfileString; a
    // legacy code page document that cannot hold the texts becomes UTF-8.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    bool EraseKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);
    const std::vector<Section>& Sections() const { return sections_; }

    Encoding encoding() const { return encoding_; }
    void set_encoding(Encoding e) { encoding_ = e; }
    bool utf16() const { return encoding_ == Encoding::Utf16LE; }
    void set_utf16(bool on) { encoding_ = on ? Encoding::Utf16LE : Encoding::Utf8; }
    // The file's bytes in its encoding, with its line ends (new documents: "\n").
    std::string Serialize() const;
    // Atomic replace: temp file in the same folder, fsync, rename.
    bool Save(const std::string& path) const;

private:
    std::vector<Section> sections_;
    std::vector<std::string> prologue_;  // lines before the first section
    std::vector<std::string> epilogue_;  // lines after the last entry
    Encoding encoding_ = Encoding::Utf8;
    bool crlf_ = false;
};

// Atomically replaces a file with `bytes` (temp file, fsync, rename, folder fsync).
// An existing file keeps its permission bits; a new one gets `mode`.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0600);

}  // namespace port
