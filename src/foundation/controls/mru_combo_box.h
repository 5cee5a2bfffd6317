#pragma once
// CMRUComboBox: a combo box with its own closed face whose drop-down shows the entries
// used most recently, kept from one run to the next in the per-user application profile
// (one section; entries named by the entry format with 1, 2, ...). Entries are stored
// as given; the drop-down shows each once (equal texts, letter case ignored, once; an
// entry that merely begins another, 10.0.0.1 and 10.0.0.12, is shown as well).
// Saving hands the section to the lists' writer thread (mru_combo_box_writer.h): the
// window never waits for the disk, and a save that changes nothing is not handed over.
#include <QtCore/QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/controls/recent_list.h"
#include "foundation/controls/skin_combo_box.h"

namespace fdui {

class CMRUComboBox : public CSkinComboBox {
public:
    CMRUComboBox() = default;
    ~CMRUComboBox() override;

    void SetSectionName(const std::string& section);
    // Ignored without "%d".
    void SetEntryFormat(const std::string& format);
    // -1 for a count of 0 or less, or when the list cannot be rebuilt; else the previous
    // maximum when a list existed, 0 when none did.
    int SetMaxCount(int count);
    int SetAutoSave(int flag);
    int SetAutoRefresh(int flag);
    int GetMaxCount() const { return maxCount_; }

    // Rebuilds the list and reads it from the profile; 0 when the settings are not valid.
    int LoadList();
    // Hands the list over to be written to the profile; 0 without a list or valid
    // settings.
    int SaveList();
    // Puts the text first in the list (refreshing and saving when set); 0 when the list
    // cannot be built.
    int AddItem(const QString& text);
    void RemoveItem(int index);
    // Refills the drop-down from the list, newest first, keeping the edit text.
    void RefreshList();

    const CRecentEntryList* GetRecentList() const { return list_.get(); }
    bool SettingsValid() const;

private:
    bool BuildList();
    // The section's content as it goes to the profile.
    std::vector<std::pair<std::string, std::string>> Entries() const;

    std::unique_ptr<CRecentEntryList> list_;
    std::string section_;
    std::string format_;
    int maxCount_ = 10;
    int saveOnDestroy_ = 1;
    int autoSave_ = 0;
    int autoRefresh_ = 0;
    int settingsChanged_ = 0;
    // what the profile holds (or was handed over) for `savedSection_`, to skip saves
    // that change nothing
    std::string savedSection_;
    std::vector<std::pair<std::string, std::string>> saved_;
    bool savedKnown_ = false;
};

}  // namespace fdui
