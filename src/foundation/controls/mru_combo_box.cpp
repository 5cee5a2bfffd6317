/*
 * Keeps a list of recent texts behind a combo box and carries it to and from the profile.
 * BuildList makes the list object from the section, entry format and maximum, so section and
 * format have to be set before a load, add or save can succeed. LoadList takes content still
 * queued in the writer before it reads the profile, and SaveList posts to that writer whatever
 * differs from the last known content. The drop-down is a separate copy that follows the list when
 * RefreshList runs.
 */
#include "foundation/controls/mru_combo_box.h"

#include "foundation/controls/mru_combo_box_writer.h"
#include "port/profile.h"

#include <new>
#include <utility>
#include <vector>

namespace fdui {

using namespace portui;

CMRUComboBox::~CMRUComboBox() {
    if (saveOnDestroy_) SaveList();
    list_.reset();
}

bool CMRUComboBox::SettingsValid() const {
    return !section_.empty() && !format_.empty() && format_.find("%d") != std::string::npos && maxCount_ > 0;
}

void CMRUComboBox::SetSectionName(const std::string& section) {
    section_ = section;
    settingsChanged_ = 1;
}

void CMRUComboBox::SetEntryFormat(const std::string& format) {
    if (format.find("%d") == std::string::npos) return;
    format_ = format;
    settingsChanged_ = 1;
}

// The count is stored before the build, so it stays in force even when -1 comes back because
// section or format is not set yet.
int CMRUComboBox::SetMaxCount(int count) {
    if (count <= 0) return -1;
    const int previous = maxCount_;
    const bool had = list_ != nullptr;
    maxCount_ = count;
    if (!BuildList()) return -1;
    return had ? previous : 0;
}

int CMRUComboBox::SetAutoSave(int flag) { return std::exchange(autoSave_, flag); }
int CMRUComboBox::SetAutoRefresh(int flag) { return std::exchange(autoRefresh_, flag); }

bool CMRUComboBox::BuildList() {
    if (!SettingsValid()) return false;
    // Copied out before the old list is destroyed. With A, B, C (newest first) and a new maximum
    // of 2, A and B are kept; adding B and then A gives A, B again.
    std::vector<QString> kept;
    if (list_)
        for (int i = 0; i < list_->GetSize() && i < maxCount_; ++i) kept.push_back((*list_)[i]);
    list_.reset();
    try {
        list_ = std::make_unique<CRecentEntryList>(1, section_, format_, maxCount_, 30);
    } catch (const std::bad_alloc&) {
        list_.reset();
        return false;
    }
    // oldest first, so that the order stays as it was
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (!it->isEmpty()) list_->Add(*it);
    settingsChanged_ = 0;
    return true;
}

std::vector<std::pair<std::string, std::string>> CMRUComboBox::Entries() const {
    std::vector<std::pair<std::string, std::string>> out;
    // Numbers follow the position in the list: an empty second slot leaves entries 1 and 3, not 1
    // and 2.
    for (int i = 0; list_ && i < list_->GetSize(); ++i) {
        const QString& e = (*list_)[i];
        if (!e.isEmpty()) out.emplace_back(CRecentEntryList::EntryName(format_, i + 1), e.toStdString());
    }
    return out;
}

int CMRUComboBox::LoadList() {
    if (!BuildList()) return 0;
    const std::string path = port::AppProfile::Path();
    if (auto pending = CMruListWriter::Instance().Pending(path, section_)) {
        // a save on its way to the disk is the list's current state: its entries are
        // numbered newest first, and are put back oldest first
        for (auto it = pending->rbegin(); it != pending->rend(); ++it)
            list_->Add(QString::fromStdString(it->second));
    } else {
        list_->ReadList();
    }
    saved_ = Entries();
    savedSection_ = section_;
    savedKnown_ = true;
    return 1;
}

int CMRUComboBox::SaveList() {
    if (!list_ || !SettingsValid()) return 0;
    // A new section or format reaches the list object here, as their setters just raise the flag.
    if (settingsChanged_ && !BuildList()) return 0;
    auto entries = Entries();
    if (savedKnown_ && savedSection_ == section_ && entries == saved_) return 1;
    saved_ = entries;
    savedSection_ = section_;
    savedKnown_ = true;
    CMruListWriter::Instance().Post(port::AppProfile::Path(), section_, std::move(entries));
    return 1;
}

int CMRUComboBox::AddItem(const QString& text) {
    if (!list_ && !BuildList()) return 0;
    // The result tells of the list alone; a failed automatic save still returns 1.
    list_->Add(text);
    if (autoRefresh_) RefreshList();
    if (autoSave_) SaveList();
    return 1;
}

// Neither the drop-down nor the profile changes until RefreshList and SaveList are called.
void CMRUComboBox::RemoveItem(int index) {
    if (!list_ || index < 0 || index >= list_->GetSize()) return;
    list_->Remove(index);
}

void CMRUComboBox::RefreshList() {
    const QString edit = GetWindowText();
    ResetContent();
    if (list_) {
        for (int i = 0; i < list_->GetSize(); ++i) {
            const QString& entry = (*list_)[i];
            if (entry.isEmpty()) continue;
            // A path shows as its last part, so of two paths ending in the same file name the
            // newer one is shown.
            const qsizetype slash = entry.lastIndexOf(QLatin1Char('\\'));
            const QString shown = slash >= 0 ? entry.mid(slash + 1) : entry;
            // only an equal item (letter case ignored) keeps it out
            if (FindStringExact(-1, shown) == CB_ERR) AddString(shown);
        }
    }
    SetWindowText(edit);
}

}  // namespace fdui
