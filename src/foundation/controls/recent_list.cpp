/*
 * Holds a fixed number of slots in memory and exchanges them with the profile only when ReadList
 * or WriteList is called. Add and Remove each take out one slot and put one back, so the slot
 * count stays the same.
 */
#include "foundation/controls/recent_list.h"

#include <algorithm>
#include <utility>

#include "port/profile.h"

namespace fdui {

// At least one slot is made, which Add relies on when it steps back from the end.
CRecentEntryList::CRecentEntryList(unsigned firstCommand, std::string section, std::string entryFormat, int size,
                                   int displayLength)
    : firstCommand_(firstCommand),
      section_(std::move(section)),
      format_(std::move(entryFormat)),
      size_(std::max(size, 1)),
      displayLength_(displayLength),
      entries_(static_cast<size_t>(size_)) {}

// With number 3, "File%d" gives "File3" and "%%%d" gives "%3"; a second "%d" is copied unchanged.
std::string CRecentEntryList::EntryName(const std::string& format, int number) {
    std::string out;
    bool numbered = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 'd' && !numbered) {
                out += std::to_string(number);
                numbered = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

void CRecentEntryList::Add(const QString& entry) {
    if (entry.isEmpty()) return;
    // an equal entry (letter case ignored) moves to the top; else the oldest goes
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const QString& e) { return e.compare(entry, Qt::CaseInsensitive) == 0; });
    // With slots A, B, C, adding "b" gives b, A, C, while adding D drops C and gives D, A, B.
    if (it == entries_.end()) it = entries_.end() - 1;
    entries_.erase(it);
    entries_.insert(entries_.begin(), entry);
}

void CRecentEntryList::Remove(int index) {
    if (index < 0 || index >= GetSize()) return;
    entries_.erase(entries_.begin() + index);
    entries_.emplace_back();
}

void CRecentEntryList::ReadList() {
    for (int i = 0; i < size_; ++i) {
        std::string value = port::AppProfile::GetString(section_, EntryName(format_, i + 1));
        entries_[static_cast<size_t>(i)] = QString::fromStdString(value);
    }
}

bool CRecentEntryList::WriteList() const {
    // Without this, names whose slots are now empty would keep their old values.
    port::AppProfile::DeleteSection(section_);  // may not exist yet
    bool ok = true;
    for (int i = 0; i < size_; ++i) {
        const QString& e = entries_[static_cast<size_t>(i)];
        if (e.isEmpty()) continue;
        // The write stands left of && so that it still runs after an earlier failure.
        ok = port::AppProfile::WriteString(section_, EntryName(format_, i + 1), e.toStdString()) && ok;
    }
    return ok;
}

}  // namespace fdui
