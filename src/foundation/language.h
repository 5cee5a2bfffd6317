#pragma once
// Texts by number from the current language file: an ini file whose section
// "STRING" holds one key per text number, written as "%d" (no sign for positive
// numbers, no leading zeros), with the text as value (at most 258 characters are
// used). Files may be UTF-8, the legacy code page, or UTF-16LE with a BOM.
//
// The section is read once when the file is set and published as an immutable
// table; lookups read the current table without taking a lock, so any thread
// may ask for texts at any rate.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

class CLanguage {
public:
    static constexpr size_t kMaxTextChars = 258;

    static CLanguage* GetInstance();
    static void ReleaseInstance();

    // 1 when `path` became the current file. 0 when it already was (nothing
    // changes) or when it cannot be read (the current file and texts stay).
    int SetLangFile(const std::string& path);
    // 1 and the text in `out` when the number has a non-empty text; else 0 and
    // `out` unchanged. A number the current file does not hold at all is written to
    // the log once per file, as "language: text NNNN is missing from PATH" (a number
    // with an empty value is a deliberate blank and is not logged).
    int LookupString(int id, std::wstring& out) const;
    // The text of a number; empty when it has none.
    std::wstring GetString(int id) const;

    std::string GetLangFile() const;

    virtual ~CLanguage();

private:
    using Table = std::unordered_map<int, std::wstring>;

    CLanguage();
    CLanguage(const CLanguage&) = delete;
    CLanguage& operator=(const CLanguage&) = delete;

    // The file's texts with the numbers already reported missing from it; readers
    // take `missMu` only on a miss.
    struct Texts {
        Table table;
        std::string path;
        mutable std::mutex missMu;
        mutable std::unordered_set<int> missing;
    };

    void ReportMissing(const Texts& texts, int id) const;

    mutable std::mutex setMu_;  // serialises SetLangFile; readers never take it
    std::string path_;
    std::atomic<std::shared_ptr<const Texts>> table_;
};
