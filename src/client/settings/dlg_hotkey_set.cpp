/*
 * Edits the capture hot key. OnInitDialog fills the controls from the manager's live entry rather
 * than from the stored setting, while OnOK updates both. The entry is looked up by id each time
 * and may be missing; OK then still stores the setting.
 */
#include "dlg_hotkey_set.h"
#include "client/controls/fit_texts.h"

#include "hot_key.h"
#include "lang_text.h"

namespace fdclient {
namespace {

void RegisterTemplate() {
    static const bool done = [] {
        using portui::CtlKind;
        portui::RegisterDialogTemplate({CDlgHotkeySet::IDD, 287, 122, "", portui::DS_POPUP_FRAMELESS, {
            {CDlgHotkeySet::IDC_ENABLE, CtlKind::CheckBox, "", 20, 28, 200, 12},
            {CDlgHotkeySet::IDC_HOTKEY, CtlKind::HotKey, "", 20, 46, 180, 14},
            {CDlgHotkeySet::IDC_HINT, CtlKind::Static, "", 20, 66, 250, 24},
            {1, CtlKind::DefButton, "", 150, 100, 56, 16},
            {2, CtlKind::Button, "", 215, 100, 56, 16}}});
        return true;
    }();
    (void)done;
}

}  // namespace

CDlgHotkeySet::CDlgHotkeySet(portui::CWnd* parent) : fdui::CDlgPopupBase((RegisterTemplate(), IDD), parent) {
    MapCommand(IDC_ENABLE, [this] { OnEnableClicked(); });
}

CDlgHotkeySet::~CDlgHotkeySet() = default;

portui::BOOL CDlgHotkeySet::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    ok_.SubclassDlgItem(1, this);
    cancel_.SubclassDlgItem(2, this);
    hotKey_.SubclassDlgItem(IDC_HOTKEY, this);
    ok_.SetImages(nullptr, nullptr);
    cancel_.SetImages(nullptr, nullptr);
    SetWindowText(LangText(84603));
    SetDlgItemText(IDC_ENABLE, LangText(10033));
    SetDlgItemText(IDC_HINT, LangText(84704));
    ok_.SetText(LangText(10001));
    cancel_.SetText(LangText(10003));
    if (CHotKey* entry = CHotKeyManager::Get().Find(kHotKeyCapture)) {
        uint16_t key = 0, mods = 0;
        entry->GetHotKey(&key, &mods);
        hotKey_.SetHotKey(key, mods);
        CheckDlgButton(IDC_ENABLE, entry->IsEnabled() ? portui::BST_CHECKED : portui::BST_UNCHECKED);
        // A disabled hot key also locks its key field; OnEnableClicked keeps the two in step
        // afterwards.
        hotKey_.EnableWindow(entry->IsEnabled());
    }
    FitTextsInRows(*this);
    return portui::TRUE;
}

void CDlgHotkeySet::OnEnableClicked() {
    hotKey_.EnableWindow(IsDlgButtonChecked(IDC_ENABLE) == portui::BST_CHECKED);
}

// With neither key nor modifiers entered, the entry and the stored setting stay as they are,
// including the enabled state, and the dialog still closes with IDOK.
void CDlgHotkeySet::OnOK() {
    portui::UINT key = 0, mods = 0;
    hotKey_.GetHotKey(key, mods);
    if (key != 0 || mods != 0) {
        const bool enabled = IsDlgButtonChecked(IDC_ENABLE) == portui::BST_CHECKED;
        if (CHotKey* entry = CHotKeyManager::Get().Find(kHotKeyCapture)) {
            // SetGlobal comes last because it decides from the new modifiers: Alt without Ctrl
            // turns the entry system-wide despite the false. The setting stores false as well, and
            // InstallCaptureHotKey reaches the same decision again at the next start.
            entry->SetHotKey(uint16_t(key), uint16_t(mods));
            entry->SetEnabled(enabled);
            entry->SetGlobal(false);
        }
        SaveHotKeySetting(kHotKeyCapture, enabled, false, uint16_t(key), uint16_t(mods));
    }
    EndDialog(portui::IDOK);
}

}  // namespace fdclient
