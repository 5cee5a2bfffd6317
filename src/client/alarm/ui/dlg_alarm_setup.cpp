/*
 * Builds and runs the window in which an operator edits, for one vehicle and one alarm type, what
 * the client does when that alarm comes. Choosing a vehicle fetches its alarm types and the first
 * type's record into working_; alarmform::Show turns that record into control values, and ReadForm
 * with alarmform::Build turns the controls back into a record. Storing, defaults, sounds and
 * questions go through IAlarmSetupServices, which by default forwards to the alarm plug-ins.
 * changed_ marks unsaved edits and decides whether the operator is asked before leaving a record,
 * while loading_ keeps filling the controls from counting as an edit. vehicle_ and currentType_
 * must be set before a record can be stored.
 */
#include "dlg_alarm_setup.h"
#include "client/controls/fit_texts.h"

#include <QtCore/QDir>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include "client/alarm/alarm_plugin_mgr.h"
#include "client/alarm/play_wav.h"
#include "client/controls/dlg_dev_combobox.h"
#include "client/controls/msg_tip.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/paths.h"

using namespace portui;

namespace {

// Check boxes of the action flags, bit by bit.
constexpr UINT kFlagBoxes[7] = {1197, 1198, 1209, 1202, 1208, 1199, 1201};
// A channel's box id is the block's first number plus the zero-based channel index, so channel
// index 3 has preview box 1413, picture box 1425 and recording box 1437. The blocks start 12
// apart, so alarmform::kChannels may not exceed 12 without the ids running into each other.
constexpr UINT kPreviewFirst = 1410, kSnapFirst = 1422, kRecordFirst = 1434;
constexpr UINT kSoundCount = 1120, kRecordSeconds = 1121, kCloseSeconds = 1122, kSnapCount = 1123,
               kSnapInterval = 1124, kEnableBox = 1200, kStreamCombo = 1117;

QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

// Registers the window's layout under IDD. The constructor calls it on each construction, before
// the base class is given that number.
bool RegisterTemplate() {
    using K = CtlKind;
    // Items with an empty caption get their text in OnInitDialog, which looks it up by control id
    // in the current language. A new label or button therefore needs an entry in the texts table
    // there as well; the range hints such as (5~1800s) are the same in all languages and stand
    // here.
    std::vector<DlgItem> items = {
        {CDlgAlarmSetup::kTree, K::Tree, QString(), 7, 40, 120, 300},
        {1033, K::Static, QString(), 136, 22, 50, 10},
        {CDlgAlarmSetup::kTypeCombo, K::Combo, QString(), 190, 20, 200, 120, CBS_DROPDOWNLIST},
        {1197, K::CheckBox, QString(), 136, 40, 120, 10},
        {1199, K::CheckBox, QString(), 136, 66, 120, 10},
        {1210, K::Static, QString(), 260, 66, 60, 10},
        {kCloseSeconds, K::Edit, QString(), 322, 64, 40, 12, ES_NUMBER},
        {1600, K::Static, QStringLiteral("(5~1800s)"), 366, 66, 50, 10},
        {1201, K::CheckBox, QString(), 136, 84, 120, 10},
        {1207, K::Static, QString(), 136, 110, 60, 10},
        {kSnapCount, K::Edit, QString(), 198, 108, 30, 12, ES_NUMBER},
        {1601, K::Static, QStringLiteral("(1~15)"), 232, 110, 40, 10},
        {1211, K::Static, QString(), 276, 110, 60, 10},
        {kSnapInterval, K::Edit, QString(), 338, 108, 30, 12, ES_NUMBER},
        {1602, K::Static, QStringLiteral("(1~30s)"), 372, 110, 40, 10},
        {1198, K::CheckBox, QString(), 136, 128, 120, 10},
        {1206, K::Static, QString(), 136, 142, 50, 10},
        {CDlgAlarmSetup::kSoundCombo, K::Combo, QString(), 190, 140, 130, 100, CBS_DROPDOWNLIST},
        {CDlgAlarmSetup::kListen, K::Button, QString(), 324, 140, 40, 14},
        {CDlgAlarmSetup::kOpenFolder, K::Button, QString(), 368, 140, 40, 14},
        {1205, K::Static, QString(), 136, 160, 50, 10},
        {kSoundCount, K::Edit, QString(), 190, 158, 30, 12, ES_NUMBER},
        {1212, K::Static, QString(), 224, 160, 80, 10},
        {1208, K::CheckBox, QString(), 136, 176, 120, 10},
        {1045, K::Static, QString(), 136, 202, 60, 10},
        {kRecordSeconds, K::Edit, QString(), 198, 200, 40, 12, ES_NUMBER},
        {1603, K::Static, QStringLiteral("(30~1800s)"), 242, 202, 50, 10},
        {1202, K::CheckBox, QString(), 136, 218, 120, 10},
        {1209, K::CheckBox, QString(), 260, 218, 140, 10},
        {1030, K::GroupBox, QString(), 136, 232, 270, 34},
        {1203, K::Static, QString(), 142, 246, 40, 10},
        {CDlgAlarmSetup::kBegin, K::DateTime, QString(), 184, 244, 60, 12},
        {1204, K::Static, QString(), 250, 246, 40, 10},
        {CDlgAlarmSetup::kEnd, K::DateTime, QString(), 292, 244, 60, 12},
        {kEnableBox, K::CheckBox, QString(), 360, 246, 40, 10, 0, true},
        {1213, K::Static, QString(), 136, 272, 50, 10, 0, true},
        {kStreamCombo, K::Combo, QString(), 190, 270, 80, 60, CBS_DROPDOWNLIST, true, true},
        {1085, K::Static, QString(), 136, 290, 270, 20},
        {CDlgAlarmSetup::kSave, K::Button, QString(), 136, 322, 60, 16},
        {CDlgAlarmSetup::kSaveCopy, K::Button, QString(), 200, 322, 80, 16},
        {CDlgAlarmSetup::kSetDefault, K::Button, QString(), 284, 322, 60, 16},
        {CDlgAlarmSetup::kLoadDefault, K::Button, QString(), 348, 322, 60, 16},
    };
    // The channel boxes are placed 45 units apart from x 136, so index 4 stands at 136 + 4 * 45 =
    // 316. Previews, pictures and recording each have their own height, above the settings they
    // belong to.
    for (int i = 0; i < alarmform::kChannels; ++i) {
        const int x = 136 + (i % 6) * 45, row = i / 6;
        items.push_back({UINT(kPreviewFirst + i), K::CheckBox, QString(), x, 52 + row * 0, 44, 10, 0, i >= 6});
        items.push_back({UINT(kSnapFirst + i), K::CheckBox, QString(), x, 96, 44, 10, 0, i >= 6});
        items.push_back({UINT(kRecordFirst + i), K::CheckBox, QString(), x, 188, 44, 10, 0, i >= 6});
    }
    RegisterDialogTemplate({CDlgAlarmSetup::IDD, 420, 345, QString(), WS_POPUP | WS_CAPTION, std::move(items)});
    return true;
}

// The const_cast lets the const ReadForm ask the dialog, whose query is not const. The state is
// reduced to 0 or 1 so that it can be used as a plain truth value.
int Checked(const CDialog* w, UINT id) { return const_cast<CDialog*>(w)->IsDlgButtonChecked(id) ? 1 : 0; }

}  // namespace

namespace {

// Forwards the window's requests to the alarm plug-in manager, the sound player, the device picker
// and the message tips. It has no state of its own, so one shared instance can serve several
// windows.
class PluginServices final : public IAlarmSetupServices {
public:
    std::vector<_tagAlarmLinkInfo> LinkInfo(fleetbase::VehicleId vehicle) override {
        std::vector<_tagAlarmLinkInfo> types;
        // The manager reports the types one at a time through a plain function pointer, so the
        // lambda may capture nothing; the result vector travels as the user pointer and is cast
        // back inside.
        CAlarmPluginMgr::Instance().GetAlarmLinkInfo(vehicle, &types, [](void* user, const _tagAlarmLinkInfo* info) {
            if (user && info) static_cast<std::vector<_tagAlarmLinkInfo>*>(user)->push_back(*info);
        });
        return types;
    }
    void GetAction(const _tagAlarmLinkInfo& key, _tagAlarmActionParam& r) override {
        CAlarmPluginMgr::Instance().GetDevAction(key.alarm, &r);
    }
    void SetAction(const _tagAlarmLinkInfo& key, int n, const _tagAlarmActionParam* r) override {
        CAlarmPluginMgr::Instance().SetDevAction(key.alarm, n, r);
    }
    void GetDefault(const _tagAlarmLinkInfo& key, _tagAlarmActionParam& r) override {
        CAlarmPluginMgr::Instance().GetDefultAction(key.alarm, &r);
    }
    void SetDefault(const _tagAlarmLinkInfo& key, const _tagAlarmActionParam& r) override {
        CAlarmPluginMgr::Instance().SetDefultAction(key.alarm, &r);
    }
    void UpdateAction(const _tagAlarmLinkInfo& key, const _tagAlarmActionParam& r) override {
        CAlarmPluginMgr::Instance().UpdateAction(key.alarm, &r);
    }
    void ReloadActions() override { CAlarmPluginMgr::Instance().ReloadAlarmAction(); }
    // the program's alarm sound player (one file at a time: a newer play replaces it)
    void PlaySound(const QString& file, int times) override {
        if (times > 0) CPlayWav::Instance().Play(file.toStdString(), port::HWND{});
    }
    // Lets the operator tick several vehicles. Closing the picker with anything but OK gives an
    // empty list, which SaveAndCopy takes as nothing to store.
    std::vector<fleetbase::VehicleId> PickDevices(portui::CWnd* parent) override {
        std::vector<fleetbase::VehicleId> chosen;
        CDlgDevList picker(parent);
        picker.m_bMultiSelect = 1;
        if (picker.DoModal() == portui::IDOK)
            chosen.assign(picker.m_lstCheckedDevs.begin(), picker.m_lstCheckedDevs.end());
        return chosen;
    }
    // The style decides which answers are offered: the callers use 1 where they test for IDOK and
    // 3 where they tell IDYES, IDCANCEL and the rest apart.
    int Ask(int textId, int style) override { return fdclient::ShowMsgTipById(textId, QString(), style); }
};

}  // namespace

// The instance is made on first use and lives until the program ends, which meets the rule that
// the services outlive the window holding a reference to them.
IAlarmSetupServices& PluginAlarmSetupServices() {
    static PluginServices services;
    return services;
}

CDlgAlarmSetup::CDlgAlarmSetup(CWnd* parent) : CDlgAlarmSetup(PluginAlarmSetupServices(), parent) {}

// The comma expression registers the template and then yields IDD, so the layout is known before
// the base constructor receives its number. The handlers mapped here capture this and look
// controls up when they run, since no control exists yet.
CDlgAlarmSetup::CDlgAlarmSetup(IAlarmSetupServices& services, CWnd* parent)
    : CDlgPopupBase((RegisterTemplate(), IDD), parent), services_(services) {
    MapCommand(kSave, [this] { Save(); });
    MapCommand(kSaveCopy, [this] { SaveAndCopy(); });
    MapCommand(kSetDefault, [this] { SetAsDefault(); });
    MapCommand(kLoadDefault, [this] { LoadDefault(); });
    MapCommand(kListen, [this] {
        // the chosen name stays inside the sound folder
        const std::string file = port::CleanPathComponent(GetDlgItemText(kSoundCombo).toStdString());
        // Empty when no sound is chosen: there is nothing to play, and the bare folder must not be
        // passed on as a file.
        if (file.empty()) return;
        std::string folder = port::WideToUtf8(COMMONCONFIG_GetAlarmWavPath());
        if (!folder.empty() && folder.back() != '/') folder += '/';
        services_.PlaySound(QString::fromStdString(folder + file), 1);
    });
    MapCommand(kOpenFolder, [] {
        const QString dir = QString::fromStdString(port::GetAppDir() + "AlarmWav");
        if (QDir(dir).exists()) QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
    });
    MapControl(kTypeCombo, CBN_SELCHANGE, [this] {
        if (auto* c = static_cast<CComboBox*>(GetDlgItem(kTypeCombo))) ChangeType(c->GetCurSel());
    });
    // The chosen name is kept apart from the combo box so that ReadSounds can select it again
    // after refilling the list.
    MapControl(kSoundCombo, CBN_SELCHANGE, [this] {
        chosenSound_ = GetDlgItemText(kSoundCombo);
        if (!loading_) changed_ = true;
    });
    // Every edit of a control marks the record changed; the check boxes also move
    // the enabled states.
    for (UINT id : kFlagBoxes)
        MapCommand(id, [this] {
            // The enabled states follow the boxes in any case, but only an edit made while
            // loading_ is off counts as unsaved.
            FollowChecks();
            if (!loading_) changed_ = true;
        });
    for (int i = 0; i < alarmform::kChannels; ++i)
        for (UINT first : {kPreviewFirst, kSnapFirst, kRecordFirst})
            MapCommand(first + UINT(i), [this] {
                if (!loading_) changed_ = true;
            });
    for (UINT id : {kSoundCount, kRecordSeconds, kCloseSeconds, kSnapCount, kSnapInterval})
        MapControl(id, EN_CHANGE, [this] {
            if (!loading_) changed_ = true;
        });
    MapNotify(kTree, NM_CLICK, [this](NMHDR*) -> LRESULT {
        // a click chooses the vehicle under the cursor once the selection moved
        PostMessage(WM_COMMAND, 0x7F01, 0);
        return 0;
    });
    // Runs after the click has been handled, so the tree's selection is already the new one. Group
    // nodes are passed over, because only a device item carries a vehicle handle as its data.
    MapCommand(0x7F01, [this] {
        const HTREEITEM item = tree_.GetSelectedItem();
        if (item && fddevtree::CDevCtrlMgr::IsDevItem(&tree_, item)) {
            const FleetHandle v = FleetHandle(tree_.GetItemData(item));
            const fleetbase::VehicleId id(COMMONVEHICLE_GetDevInt(v, 1));
            // The comparison comes first, so clicking the vehicle already shown neither asks about
            // saving nor reloads the form over the operator's edits.
            if (id != vehicle_ && !SelectVehicle(id)) {
                // refused: the tree shows the vehicle that stays chosen
                if (HTREEITEM old = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree_, vehicle_)) tree_.SelectItem(old);
            }
        }
    });
    // Selecting the item from here is not a mouse click and does not reach the tree's click
    // handler, so SelectVehicle is called directly. That also serves a vehicle the tree has no
    // item for.
    MapMessage(WM_DEVCOMBO_SELENDOK, [this](WPARAM w, LPARAM) {
        const fleetbase::VehicleId id{int32_t(w)};  // the search box's vehicle
        if (HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree_, id)) {
            tree_.SelectItem(item);
            tree_.SetFocus();
        }
        if (id != vehicle_) SelectVehicle(id);
        return LRESULT(0);
    });
}

CDlgAlarmSetup::~CDlgAlarmSetup() = default;

// The picture limit from the client's settings; zero or a negative number counts as not set and
// gives 15. A setting of 8 gives 8.
int CDlgAlarmSetup::MaxPictures() const {
    const int m = COMMONINI_ReadIniInt(95);
    return m > 0 ? m : 15;
}

// The chosen vehicle's channel count, held between 0 and alarmform::kChannels so that it can bound
// loops over the channel boxes. A vehicle that cannot be resolved has 0, which leaves the channel
// boxes unchecked and disabled.
int CDlgAlarmSetup::Channels() const {
    const FleetHandle v = fleetbase::VehicleHandle(vehicle_);
    return v ? std::clamp(COMMONVEHICLE_GetDevInt(v, 2), 0, alarmform::kChannels) : 0;
}

// The base class goes first because it creates the controls that the rest fills in. Editing stays
// off at the end until SelectVehicle has a vehicle to edit.
BOOL CDlgAlarmSetup::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetWindowText(Text(30001));
    const std::pair<UINT, int> texts[] = {
        {1033, 30002}, {1197, 30012}, {1199, 39031}, {1210, 39032}, {1201, 33031}, {1207, 84700}, {1211, 84701},
        {1198, 30013}, {1206, 30010}, {kListen, 30024}, {kOpenFolder, 39764}, {1205, 30009}, {1212, 30025},
        {1208, 30031}, {1045, 30032}, {1202, 30007}, {1209, 84706}, {1030, 30004}, {1204, 30006}, {1203, 30003},
        {kEnableBox, 30005}, {1213, 30027}, {kSave, 30022}, {kSaveCopy, 30023}, {kSetDefault, 30028},
        {kLoadDefault, 30029}, {1085, 30030}};
    for (const auto& [id, text] : texts) SetDlgItemText(id, Text(text));
    // Labels count from 1 while ids and arrays count from 0: index 0 reads as the common prefix
    // followed by 1.
    for (int i = 0; i < alarmform::kChannels; ++i)
        for (UINT first : {kPreviewFirst, kSnapFirst, kRecordFirst})
            SetDlgItemText(first + UINT(i), QStringLiteral("%1%2").arg(Text(84707)).arg(i + 1));
    for (UINT id : {kBegin, kEnd})
        if (auto* p = static_cast<CDateTimeCtrl*>(GetDlgItem(id))) p->SetFormat(QStringLiteral("HH:mm:ss"));
    CheckDlgButton(kEnableBox, 1);
    if (auto* s = static_cast<CComboBox*>(GetDlgItem(kStreamCombo))) {
        s->AddString(Text(16055));
        s->SetCurSel(0);
    }
    ReadSounds();
    // The tree object must be attached to its control before it gets images and is handed to the
    // device manager, which then fills it. OnDestroy takes it out of the manager again.
    tree_.SubclassDlgItem(kTree, this);
    COMMONDEVIMG_InitDevStateImgList(images_);
    tree_.SetImageList(&images_, TVSIL_NORMAL);
    auto& mgr = fddevtree::CDevCtrlMgr::Instance();
    mgr.AddTreeCtrl(&tree_, Text(fddevtree::kRootText), 0, 0, this);
    mgr.FillDeviceInfoEx(&tree_, Text(fddevtree::kRootText), 0, 0, 0, 1);
    if (!COMMONLAYOUT_IsShowLayoutWnd(1))
        if (CWnd* w = GetDlgItem(1202)) w->ShowWindow(SW_HIDE);
    if (COMMONSVRVER_IsSvrVerV6()) {
        CheckDlgButton(1209, 0);
        if (CWnd* w = GetDlgItem(1209)) w->ShowWindow(SW_HIDE);
    }
    // In this edition the picture settings are only hidden. ReadForm still reads these controls,
    // so their values keep travelling with the record.
    if (COMMONVERSION_IsVersions(edition::kReduced))
        for (UINT id : {1201u, 1123u, 1124u, 1207u, 1211u, 1601u, 1602u})
            if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    // The search box right above the tree.
    search_ = std::make_unique<CDlgDevCombobox>(this);
    if (search_->Create(IDD_DLG_DEV_COMBOBOX, this)) {
        // The tree's screen rectangle is turned into client coordinates, and the box gets the
        // tree's width in the 21 pixels above it: a tree starting at y 60 puts the box at y 39.
        const QRect t = tree_.GetWindowRect();
        const QRect tc(ScreenToClient(t.topLeft()), t.size());
        search_->MoveWindow(QRect(tc.left(), tc.top() - 21, tc.width(), 21));
        search_->ShowWindow(SW_SHOW);
    }
    EnableEditing(false);
    fdclient::FitTextsInRows(*this);
    return TRUE;
}

// Lists the wav files of the alarm sound folder by name and selects the earlier choice again. If
// that file is gone nothing is selected, but chosenSound_ keeps the name, so a later call finds it
// once the file is back.
void CDlgAlarmSetup::ReadSounds() {
    auto* c = static_cast<CComboBox*>(GetDlgItem(kSoundCombo));
    if (!c) return;
    loading_ = true;
    c->ResetContent();
    const QDir dir(QString::fromStdWString(COMMONCONFIG_GetAlarmWavPath()));
    for (const QString& f : dir.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name)) c->AddString(f);
    const int at = chosenSound_.isEmpty() ? -1 : c->FindStringExact(-1, chosenSound_);
    c->SetCurSel(at);
    loading_ = false;
}

// Turning editing off disables the listed controls and the channel boxes. Turning it on first
// enables the listed ones and then lets FollowChecks switch off what the check boxes do not allow.
// FollowChecks does nothing without a vehicle, so vehicle_ has to be set before calling this with
// true.
void CDlgAlarmSetup::EnableEditing(bool on) {
    for (UINT id : {UINT(kTypeCombo), kFlagBoxes[0], kFlagBoxes[1], kFlagBoxes[2], kFlagBoxes[3], kFlagBoxes[4],
                    kFlagBoxes[5], kFlagBoxes[6], kCloseSeconds, kSnapCount, kSnapInterval, UINT(kSoundCombo),
                    UINT(kListen), kSoundCount, kRecordSeconds, UINT(kBegin), UINT(kEnd), UINT(kSave),
                    UINT(kSaveCopy), UINT(kSetDefault), UINT(kLoadDefault)})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    if (!on)
        for (int i = 0; i < alarmform::kChannels; ++i)
            for (UINT first : {kPreviewFirst, kSnapFirst, kRecordFirst})
                if (CWnd* w = GetDlgItem(first + UINT(i))) w->EnableWindow(FALSE);
    if (on) FollowChecks();
}

// Derives the enabled states from the vehicle's channels and the action boxes. It changes no
// values: a disabled box keeps its check and ReadForm still reads it.
void CDlgAlarmSetup::FollowChecks() {
    if (!vehicle_.IsValid()) return;
    const int channels = Channels();
    auto enable = [this](UINT id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    };
    const bool preview = Checked(this, 1197), close = Checked(this, 1199), sound = Checked(this, 1198),
               pictures = Checked(this, 1201), record = Checked(this, 1208);
    // With 4 channels, indexes 0 to 3 follow their action's box and the higher ones stay disabled
    // whatever is checked.
    for (int i = 0; i < alarmform::kChannels; ++i) {
        const bool exists = i < channels;
        enable(kPreviewFirst + UINT(i), exists && preview);
        enable(kSnapFirst + UINT(i), exists && pictures);
        enable(kRecordFirst + UINT(i), exists && record);
    }
    // Automatic close applies to the preview, so its box needs preview checked and its seconds
    // need both. With preview off the seconds are disabled even if 1199 is still checked.
    enable(1199, preview);
    enable(kCloseSeconds, preview && close);
    enable(kSoundCombo, sound);
    enable(kListen, sound);
    enable(kSoundCount, sound);
    enable(kSnapCount, pictures);
    enable(kSnapInterval, pictures);
    enable(kRecordSeconds, record);
    const bool armed = Checked(this, kEnableBox);
    enable(kBegin, armed);
    enable(kEnd, armed);
}

// Takes the values as they stand, with the number fields still as text; converting and checking
// them is left to alarmform::Build, which reports a problem that can be shown.
alarmform::Values CDlgAlarmSetup::ReadForm() const {
    alarmform::Values v;
    // Bit n stands for kFlagBoxes[n], so the order of that array is part of the record's format.
    // Boxes 1197 and 1209 checked alone give 1 + 4 = 5. ShowForm uses the same order the other way
    // round.
    for (int bit = 0; bit < 7; ++bit)
        if (Checked(this, kFlagBoxes[bit])) v.flags |= uint8_t(1u << bit);
    for (int i = 0; i < alarmform::kChannels; ++i) {
        v.preview[size_t(i)] = Checked(this, kPreviewFirst + UINT(i));
        v.snap[size_t(i)] = Checked(this, kSnapFirst + UINT(i));
        v.record[size_t(i)] = Checked(this, kRecordFirst + UINT(i));
    }
    v.sound = GetDlgItemText(kSoundCombo);
    v.soundCount = GetDlgItemText(kSoundCount);
    v.recordSeconds = GetDlgItemText(kRecordSeconds);
    v.closeSeconds = GetDlgItemText(kCloseSeconds);
    v.snapCount = GetDlgItemText(kSnapCount);
    v.snapInterval = GetDlgItemText(kSnapInterval);
    // The time of day as seconds since midnight: 08:30:15 becomes 8 * 3600 + 30 * 60 + 15 = 30615.
    // Without the control the result is 0.
    auto seconds = [this](UINT id) {
        auto* p = static_cast<CDateTimeCtrl*>(const_cast<CDlgAlarmSetup*>(this)->GetDlgItem(id));
        const QTime t = p ? p->GetTime().time() : QTime(0, 0);
        return t.hour() * 3600 + t.minute() * 60 + t.second();
    };
    v.beginSeconds = seconds(kBegin);
    v.endSeconds = seconds(kEnd);
    v.enable = Checked(this, kEnableBox);
    return v;
}

// Fills the controls with loading_ set, so that change notices sent meanwhile do not mark the
// record as edited. FollowChecks comes last, when all the check boxes have their new state.
void CDlgAlarmSetup::ShowForm(const alarmform::Values& v) {
    loading_ = true;
    for (int bit = 0; bit < 7; ++bit) CheckDlgButton(kFlagBoxes[bit], (v.flags >> bit) & 1);
    const int channels = Channels();
    for (int i = 0; i < alarmform::kChannels; ++i) {
        // Channels the vehicle does not have are shown unchecked even if the record has them set.
        CheckDlgButton(kPreviewFirst + UINT(i), i < channels && v.preview[size_t(i)]);
        CheckDlgButton(kSnapFirst + UINT(i), i < channels && v.snap[size_t(i)]);
        CheckDlgButton(kRecordFirst + UINT(i), i < channels && v.record[size_t(i)]);
    }
    if (auto* c = static_cast<CComboBox*>(GetDlgItem(kSoundCombo))) {
        // A sound whose file is not in the list leaves the combo box without a selection, and
        // chosenSound_ is emptied to match.
        c->SetCurSel(v.sound.isEmpty() ? -1 : c->FindStringExact(-1, v.sound));
        chosenSound_ = c->GetCurSel() >= 0 ? v.sound : QString();
    }
    SetDlgItemText(kSoundCount, v.soundCount);
    SetDlgItemText(kRecordSeconds, v.recordSeconds);
    SetDlgItemText(kCloseSeconds, v.closeSeconds);
    SetDlgItemText(kSnapCount, v.snapCount);
    SetDlgItemText(kSnapInterval, v.snapInterval);
    CheckDlgButton(kEnableBox, v.enable ? 1 : 0);
    auto setTime = [this](UINT id, int s) {
        // The control wants a full date, of which only the time is read back. The clamp matters
        // because QTime wraps at midnight: 86400 would show as 00:00:00, whereas it now shows as
        // 23:59:59.
        if (auto* p = static_cast<CDateTimeCtrl*>(GetDlgItem(id)))
            p->SetTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0).addSecs(std::clamp(s, 0, 86399))));
    };
    setTime(kBegin, v.beginSeconds);
    setTime(kEnd, v.endSeconds);
    loading_ = false;
    FollowChecks();
}

void CDlgAlarmSetup::SetupChannels() { ShowForm(alarmform::Show(working_, Channels(), MaxPictures())); }

// Fills the message's placeholders: %s with the label's text, the first %d with a and a second one
// with b. A pattern "%s (%d~%d)" with 5 and 1800 ends in "(5~1800)". When both numbers are 0 the
// number placeholders are not touched.
void CDlgAlarmSetup::ShowProblem(const alarmform::Problem& p) {
    QString text = Text(p.textId);
    if (p.label) text.replace(QLatin1String("%s"), Text(p.label));
    if (p.a || p.b) {
        text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(p.a));
        if (text.contains(QLatin1String("%d"))) text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(p.b));
    }
    fdclient::ShowMsgTip(text);
    // The focus moves after the message, so the operator lands in the field to correct.
    if (p.focus)
        if (CWnd* w = GetDlgItem(p.focus)) GotoDlgCtrl(w);
}

// Builds a record from the controls, with working_ handed along as the record being edited. out is
// written only on success, so after a failure the caller's record is as it was.
bool CDlgAlarmSetup::Collect(_tagAlarmActionParam& out, bool quiet) {
    alarmform::Problem problem;
    auto built = alarmform::Build(ReadForm(), working_, Channels(), MaxPictures(), &problem);
    if (!built) {
        if (!quiet || problem.textId) ShowProblem(problem);
        return false;
    }
    out = *built;
    return true;
}

// Fetches the vehicle's alarm types and the first type's record. Names go into the combo box in
// the order of types_, so its selection index is also the index into types_, on which ChangeType
// relies. Without types currentType_ stays -1, and saving is refused.
void CDlgAlarmSetup::LoadTypes() {
    types_.clear();
    currentType_ = -1;
    auto* combo = static_cast<CComboBox*>(GetDlgItem(kTypeCombo));
    if (combo) combo->ResetContent();
    types_ = services_.LinkInfo(vehicle_);
    for (const auto& t : types_) {
        // The buffer is one fixed length with a zero forced into its last place, because fromUtf16
        // without a length reads up to the terminator, which a name filling the whole field might
        // lack.
        char16_t name[261];
        std::copy(std::begin(t.szName), std::end(t.szName), name);
        name[260] = 0;
        if (combo) combo->AddString(QString::fromUtf16(name));
    }
    // The record is cleared and given its vehicle and type before the services fill it, so nothing
    // of the previous vehicle remains if they leave fields alone.
    working_ = _tagAlarmActionParam{};
    working_.nVehiID = vehicle_.value;
    if (types_.empty()) return;
    currentType_ = 0;
    if (combo) combo->SetCurSel(0);
    working_.nAlarmType = types_[0].nType;
    services_.GetAction(types_[0], working_);
}

// True means the caller may go on. It is false only when the operator chose to save and Save
// failed, for instance because a field did not pass the check.
bool CDlgAlarmSetup::AskToSave() {
    if (!vehicle_.IsValid() || !changed_) return true;
    const int answer = services_.Ask(30020, 1);
    if (answer == IDOK) return Save();
    return true;  // Cancel: the change goes on without saving
}

// The question comes first, while vehicle_, working_ and the controls still belong to the old
// vehicle, since Save uses all three. False means the old vehicle stays chosen.
bool CDlgAlarmSetup::SelectVehicle(fleetbase::VehicleId vehicle) {
    if (!AskToSave()) return false;
    const FleetHandle v = fleetbase::VehicleHandle(vehicle);
    // A vehicle that cannot be resolved leaves the window without one and with editing off, yet it
    // counts as done and not as a refusal.
    if (!v) {
        vehicle_ = fleetbase::VehicleId{};
        EnableEditing(false);
        return true;
    }
    vehicle_ = vehicle;
    EnableEditing(true);
    LoadTypes();
    SetupChannels();
    // Cleared last, once the controls hold the new vehicle's values.
    changed_ = false;
    return true;
}

// Stores the form for the shown vehicle and type. On failure changed_ stays set, so the edits are
// still known to be unsaved, and callers use the false to stay where they are.
bool CDlgAlarmSetup::Save() {
    if (!vehicle_.IsValid() || currentType_ < 0) return false;
    _tagAlarmActionParam record;
    if (!Collect(record, false)) return false;
    record.nVehiID = vehicle_.value;
    record.nAlarmType = types_[size_t(currentType_)].nType;
    services_.SetAction(types_[size_t(currentType_)], 1, &record);
    changed_ = false;
    // Later records are built on what was just stored.
    working_ = record;
    fdclient::ShowMsgTipById(10010);
    return true;
}

// The form is checked before the picker opens, so the operator does not choose vehicles for a
// record that cannot be built. An empty choice ends it with changed_ untouched.
void CDlgAlarmSetup::SaveAndCopy() {
    if (!vehicle_.IsValid() || currentType_ < 0) return;
    _tagAlarmActionParam record;
    if (!Collect(record, false)) return;
    const std::vector<fleetbase::VehicleId> chosen = services_.PickDevices(this);
    if (chosen.empty()) return;
    // One copy per chosen vehicle, alike but for the vehicle number, handed over in a single call:
    // three vehicles make three records and a count of 3.
    std::vector<_tagAlarmActionParam> copies(chosen.size(), record);
    for (size_t i = 0; i < chosen.size(); ++i) {
        copies[i].nVehiID = chosen[i].value;
        copies[i].nAlarmType = types_[size_t(currentType_)].nType;
    }
    changed_ = false;
    working_.nVehiID = vehicle_.value;
    working_.nAlarmType = types_[size_t(currentType_)].nType;
    services_.SetAction(types_[size_t(currentType_)], int(copies.size()), copies.data());
    fdclient::ShowMsgTipById(10010);
}

// Hands the form over as the default for the alarm type. changed_ is left alone, because the
// vehicle's own settings have not been stored by this.
void CDlgAlarmSetup::SetAsDefault() {
    if (!vehicle_.IsValid() || currentType_ < 0) return;
    _tagAlarmActionParam record;
    if (!Collect(record, false)) return;
    record.nAlarmType = types_[size_t(currentType_)].nType;
    services_.SetDefault(types_[size_t(currentType_)], record);
}

// Puts the type's default into working_ and the form; the vehicle's stored settings change only
// with a later save. changed_ is put back to its earlier value, so filling the form does not count
// as an edit.
void CDlgAlarmSetup::LoadDefault() {
    if (!vehicle_.IsValid() || currentType_ < 0) return;
    EnableEditing(true);
    working_.nAlarmType = types_[size_t(currentType_)].nType;
    services_.GetDefault(types_[size_t(currentType_)], working_);
    const bool wasChanged = changed_;
    SetupChannels();
    changed_ = wasChanged;
}

// Moves the form to another type of the same vehicle. The index comes from the combo box, where -1
// means no selection; that, an index past the list and the type already shown end the call after
// the question about unsaved edits.
void CDlgAlarmSetup::ChangeType(int index) {
    if (vehicle_.IsValid() && changed_) {
        const int answer = services_.Ask(30020, 1);
        if (answer == IDOK) Save();
        else changed_ = false;
    }
    if (index == currentType_ || index < 0 || index >= int(types_.size())) return;
    // The old type's values must be handed over before GetAction overwrites working_, and
    // currentType_ has to name the old type until then. If the form cannot be built, working_ goes
    // over as it was.
    if (currentType_ >= 0) {
        _tagAlarmActionParam record = working_;
        if (Collect(record, false)) working_ = record;
        working_.nVehiID = vehicle_.value;
        working_.nAlarmType = types_[size_t(currentType_)].nType;
        services_.UpdateAction(types_[size_t(currentType_)], working_);
    }
    working_.nAlarmType = types_[size_t(index)].nType;
    services_.GetAction(types_[size_t(index)], working_);
    const bool wasChanged = changed_;
    SetupChannels();
    changed_ = wasChanged;
    currentType_ = index;
}

// Three ways out: Cancel keeps the window open, Yes closes it only if Save succeeds, so a rejected
// field can be corrected, and any other answer closes it without saving.
void CDlgAlarmSetup::OnCancel() {
    if (vehicle_.IsValid() && changed_) {
        const int answer = services_.Ask(30020, 3);
        if (answer == IDCANCEL) return;
        if (answer == IDYES && !Save()) return;
    }
    CDlgPopupBase::OnCancel();
}

// The device manager was given a pointer to tree_, so it must let go before the window and its
// members disappear. The search box may never have got a window if its creation failed, hence the
// handle check.
void CDlgAlarmSetup::OnDestroy() {
    fddevtree::CDevCtrlMgr::Instance().DelCtrl(&tree_);
    services_.ReloadActions();
    if (search_ && search_->GetSafeHwnd()) search_->DestroyWindow();
    CDlgPopupBase::OnDestroy();
}
