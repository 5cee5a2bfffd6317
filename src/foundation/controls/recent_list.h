#pragma once
// A list of recently used entries, newest first, kept in one section of the per-user
// application profile as numbered entries (the entry format with 1, 2, ...). Adding an
// entry that is already there (letter case ignored) moves it to the top instead of
// repeating it; beyond the size the oldest entry goes. Entry texts are kept as given.
#include <QtCore/QString>

#include <string>
#include <vector>

namespace fdui {

class CRecentEntryList {
public:
    // `entryFormat` holds "%d" where the entry's number goes ("%%" is a plain '%').
    CRecentEntryList(unsigned firstCommand, std::string section, std::string entryFormat, int size,
                     int displayLength = 30);

    int GetSize() const { return static_cast<int>(entries_.size()); }
    int GetMaxSize() const { return size_; }
    const QString& operator[](int index) const { return entries_[static_cast<size_t>(index)]; }
    void Add(const QString& entry);
    void Remove(int index);
    // Reads the entries 1 .. size from the profile (missing ones are empty).
    void ReadList();
    // Replaces the profile section by the non-empty entries; false when it cannot be written.
    bool WriteList() const;

    // The name of entry `number` (1-based) under `format`; the format is text, never a
    // format string of the C library.
    static std::string EntryName(const std::string& format, int number);

    unsigned firstCommand() const { return firstCommand_; }
    int displayLength() const { return displayLength_; }

private:
    unsigned firstCommand_;
    std::string section_;
    std::string format_;
    int size_;
    int displayLength_;
    std::vector<QString> entries_;  // always `size_` slots, empty ones at the end
};

}  // namespace fdui
