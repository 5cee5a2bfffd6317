/*
 * Shows the general settings page over numbered stored items and writes the operator's edits back.
 * The constructor registers the dialog template and binds the buttons. OnInitDialog builds the
 * rows, hides those that do not apply, fills the lists and sets v7_ and ioShown_ before it calls
 * ReadValues, which relies on all of that. OnSave checks the entries first and leaves the store
 * untouched when one is refused. It then asks about a restart, writes the items, tells the host
 * what changed and hands the answer to FinishSave. Opening the page can write too: OnInitDialog
 * sets two items to 0 when their rows are not offered.
 */
#include "dlg_sys_param.h"

#include <QtGui/QPainter>

#include <climits>
#include <vector>

#include "fleetbase/common_settings.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"
#include "folder_browse_dlg.h"

namespace fdsettings {

using namespace portui;

namespace {

// Settings items of the page.
constexpr int kIniPictureFolder = 23, kIniSkin = 37, kIniAutoLogin = 43, kIniLostHours = 67, kIniSelectOnline = 71,
              kIniIdleLogout = 81, kIniIoEnable = 82, kIniIoName = 83, kIniIoShown = 84, kIniShowCity = 85,
              kIniEventMenu = 86, kIniCityShown = 87, kIniMultiScreen = 90, kIniGpsPeriod = 92, kIniExpandNode = 94;
// Serves both as the typing limit set in OnInitDialog and as the length check in OnSave, so the
// two cannot drift apart.
constexpr int kIoNameChars = 10;

// The static local runs the lambda on the first call only, so a second page object does not
// register the same template again.
void RegisterTemplate() {
    static const bool done = [] {
        using K = CtlKind;
        using P = CDlgSysParam;
        const DWORD num = ES_NUMBER;
        // Controls at 0, 0 get their position from the rows that BuildRows sets up. The four
        // buttons at height 262 belong to no row and keep the coordinates given here. A new
        // control therefore needs a row in BuildRows or a position of its own.
        RegisterDialogTemplate({P::IDD, 384, 288, "", WS_CHILD, {
            {P::IDC_AUTO_LOGIN, K::CheckBox, "", 0, 0, 230, 10},
            {P::IDC_LANG_LABEL, K::Static, "", 0, 0, 90, 10},
            {P::IDC_LANG, K::Combo, "", 0, 0, 120, 12, CBS_DROPDOWNLIST},
            {P::IDC_SKIN_LABEL, K::Static, "", 0, 0, 90, 10},
            {P::IDC_SKIN, K::Combo, "", 0, 0, 120, 12, CBS_DROPDOWNLIST},
            {P::IDC_LOGOUT_LABEL, K::Static, "", 0, 0, 90, 10},
            {P::IDC_LOGOUT, K::Combo, "", 0, 0, 120, 12, CBS_DROPDOWNLIST},
            {P::IDC_LOGOUT_UNIT, K::Static, "", 0, 0, 70, 10},
            {P::IDC_FOLDER_LABEL, K::Static, "", 0, 0, 90, 10},
            {P::IDC_FOLDER, K::Edit, "", 0, 0, 150, 12, ES_READONLY},
            {P::IDC_BROWSE, K::Button, "", 0, 0, 50, 14, BS_OWNERDRAW},
            {P::IDC_LOST_LABEL, K::Static, "", 0, 0, 90, 10},
            {P::IDC_LOST_HOURS, K::Edit, "", 0, 0, 60, 12, num},
            {P::IDC_LOST_UNIT, K::Static, "", 0, 0, 130, 10},
            {P::IDC_GPS_LABEL, K::Static, "", 0, 0, 90, 10},
            {P::IDC_GPS_PERIOD, K::Edit, "", 0, 0, 60, 12, num},
            {P::IDC_GPS_UNIT, K::Static, "", 0, 0, 130, 10},
            {P::IDC_IO_LABEL, K::Static, "", 0, 0, 90, 10},
            {P::IDC_IO_NAME, K::Edit, "", 0, 0, 60, 12},
            {P::IDC_IO_ENABLE, K::CheckBox, "", 0, 0, 120, 10},
            {P::IDC_EXPAND_NODE, K::CheckBox, "", 0, 0, 230, 10},
            {P::IDC_SELECT_ONLINE, K::CheckBox, "", 0, 0, 230, 10},
            {P::IDC_MULTI_SCREEN, K::CheckBox, "", 0, 0, 230, 10},
            {P::IDC_MULTI_SCREEN_HINT, K::Static, "", 0, 0, 220, 10},
            {P::IDC_SHOW_CITY, K::CheckBox, "", 0, 0, 230, 10},
            {P::IDC_EVENT_MENU, K::CheckBox, "", 0, 0, 230, 10},
            {P::IDC_DEVICE_LOG, K::CheckBox, "", 0, 0, 230, 10},
            {P::IDC_UNUSED, K::CheckBox, "", 0, 0, 10, 10, 0, true},
            {P::IDC_PASSWORD, K::Button, "", 20, 262, 60, 16, BS_OWNERDRAW},
            {P::IDC_FUEL, K::Button, "", 85, 262, 60, 16, BS_OWNERDRAW},
            {P::IDC_ABOUT, K::Button, QString::fromUtf8("\u5173\u4e8e"), 150, 262, 50, 16, BS_OWNERDRAW},
            {kIdSave, K::Button, "", 320, 262, 50, 16, BS_OWNERDRAW}}});
        return true;
    }();
    (void)done;
}

// Only BST_CHECKED counts as on; any other button state reads as off.
bool Checked(CDialog& d, UINT id) { return d.IsDlgButtonChecked(id) == BST_CHECKED; }
// Any non-zero stored number shows as a tick, and OnSave turns a tick into 1.
void Check(CDialog& d, UINT id, int on) { d.CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }

// The digits of an edit as a number; false when empty, not a number or too large.
bool ParseInt(const QString& text, long long& out) {
    bool ok = false;
    // Text that is not a number leaves 0 in out, so callers must look at the result before they
    // use the value.
    out = text.trimmed().toLongLong(&ok);
    // Twelve characters, a sign included, always fit a long long, so callers can compare the true
    // value with their own limits: 9999999999 passes here and is refused by the hours check in
    // OnSave. Thirteen digits fail even when they are leading zeros.
    return ok && text.trimmed().size() <= 12;
}

}  // namespace

// The comma expression registers the template before the base class receives its id; the base
// constructor runs ahead of this body, so a call placed in the body would come after it.
CDlgSysParam::CDlgSysParam(ISettingsHost& host) : CSettingsPage((RegisterTemplate(), UINT(IDD)), host) {
    MapCommand(IDC_IO_ENABLE, [this] { OnIoEnable(); });
    MapCommand(IDC_BROWSE, [this] { OnBrowse(); });
    MapCommand(kIdSave, [this] { OnSave(); });
    MapCommand(IDC_PASSWORD, [this] { SendToTopBar(kMsgChangePassword); });
    MapCommand(IDC_ABOUT, [this] { SendToTopBar(kMsgAbout); });
    MapCommand(IDC_FUEL, [this] { SendToTopBar(kMsgFuelSettings); });
}

CDlgSysParam::~CDlgSysParam() = default;

// The order of this list fixes the row indexes that OnInitDialog passes to ShowRow, counted from
// 0: 5 is the lost-device hours, 7 the input name, 12 the city switch, 13 the event menu and 14
// the device log. A row inserted in the middle shifts the later ones, and those calls must follow.
// The rows are cleared first, so a second call does not double them.
void CDlgSysParam::BuildRows() {
    rows_.Clear();
    rows_.dialog = this;
    rows_.left = 0;
    rows_.top = 25;
    AddPageRows(rows_, {
        {8, {{-1, 0}, {IDC_AUTO_LOGIN, 135}}},
        {8, {{IDC_LANG_LABEL, 0}, {IDC_LANG, 8}}},
        {8, {{IDC_SKIN_LABEL, 0}, {IDC_SKIN, 8}}},
        {8, {{IDC_LOGOUT_LABEL, 0}, {IDC_LOGOUT, 8}, {IDC_LOGOUT_UNIT, 8}}},
        {8, {{IDC_FOLDER_LABEL, 0}, {IDC_FOLDER, 8}, {IDC_BROWSE, 8}}},
        {8, {{IDC_LOST_LABEL, 0}, {IDC_LOST_HOURS, 8}, {IDC_LOST_UNIT, 8}}},
        {8, {{IDC_GPS_LABEL, 0}, {IDC_GPS_PERIOD, 8}, {IDC_GPS_UNIT, 8}}},
        {8, {{IDC_IO_LABEL, 0}, {IDC_IO_NAME, 8}, {IDC_IO_ENABLE, 8}}},
        {6, {{-1, 0}, {IDC_EXPAND_NODE, 135}}},
        {6, {{-1, 0}, {IDC_SELECT_ONLINE, 135}}},
        {6, {{-1, 0}, {IDC_MULTI_SCREEN, 135}}},
        {6, {{-1, 0}, {IDC_MULTI_SCREEN_HINT, 150}}},
        {6, {{-1, 0}, {IDC_SHOW_CITY, 135}}},
        {6, {{-1, 0}, {IDC_EVENT_MENU, 135}}},
        {6, {{-1, 0}, {IDC_DEVICE_LOG, 135}}},
    });
}

// Each entry carries its time in seconds as item data, which is the unit of the stored item: the
// 10 minute entry holds 600 and the first entry holds 0. ReadValues and OnSave work with that data
// and not with the position in the list, so entries can be added without changing what a stored
// value means.
void CDlgSysParam::FillLogoutList() {
    CComboBox* list = Combo(*this, IDC_LOGOUT);
    if (!list) return;
    list->ResetContent();
    // The data goes to the index that AddString returns, so text and value stay together wherever
    // the list puts the entry.
    list->SetItemData(list->AddString(Text(39040)), 0);
    for (int minutes : {10, 15, 30, 45, 60})
        list->SetItemData(list->AddString(TextInt(39039, minutes)), UINT_PTR(minutes * 60));
    // a stored value that is not offered leaves the list without a selection
    if (!SelectByData(*list, COMMONINI_ReadIniInt(kIniIdleLogout))) list->SetCurSel(-1);
}

// The order matters: rows must exist before ShowRow can hide them, the lists must be filled before
// ReadValues can select in them, and Relayout comes last so that it works with the final set of
// visible rows.
BOOL CDlgSysParam::OnInitDialog() {
    CSettingsPage::OnInitDialog();
    // 1. rows
    BuildRows();
    if (CWnd* hint = GetDlgItem(IDC_MULTI_SCREEN_HINT)) hint->EnableWindow(FALSE);
    // 2. save button and captions
    PrepareTextButton(save_, kIdSave, 39011);
    // Pairs of control and text number. The device-log switch is absent because its caption is
    // joined from four texts below.
    const std::pair<UINT, int> captions[] = {
        {IDC_AUTO_LOGIN, 39052}, {IDC_LANG_LABEL, 39003}, {IDC_SKIN_LABEL, 39051}, {IDC_LOGOUT_LABEL, 32003},
        {IDC_LOGOUT_UNIT, 39042}, {IDC_FOLDER_LABEL, 39009}, {IDC_LOST_LABEL, 39057}, {IDC_LOST_UNIT, 39058},
        {IDC_GPS_LABEL, 84401}, {IDC_GPS_UNIT, 84400}, {IDC_IO_LABEL, 39071}, {IDC_IO_ENABLE, 39072},
        {IDC_EXPAND_NODE, 84605}, {IDC_SELECT_ONLINE, 39069}, {IDC_MULTI_SCREEN, 39100},
        {IDC_MULTI_SCREEN_HINT, 39101}, {IDC_SHOW_CITY, 10040}, {IDC_EVENT_MENU, 10042}};
    for (const auto& [id, text] : captions) SetDlgItemText(id, Text(text));
    // The four texts go in with one arg call, which replaces the markers in a single pass; a
    // percent sign and digit inside a text is then not taken for a marker.
    SetDlgItemText(IDC_DEVICE_LOG, QStringLiteral("%1:%2-%3-%4").arg(Text(39671), Text(69311), Text(27064), Text(33023)));
    // 3. switches (their values: ReadValues)
    // 4. city
    if (COMMONINI_ReadIniInt(kIniCityShown) == 0) {
        // Row 12 holds the city switch. ReadValues leaves its box unticked under the same
        // condition, so a later save writes 0 again and the hidden switch stays off.
        rows_.ShowRow(12, SW_HIDE);
        COMMONINI_WriteIniInt(kIniShowCity, 0);
    }
    // 5. platform-link event menu: V7 servers only
    v7_ = COMMONSVRVER_IsSvrVerV7() != 0;
    // v7_ is read once here and then decides in ReadValues and OnSave whether the event-menu item
    // is touched at all.
    if (v7_) {
        if (CWnd* w = GetDlgItem(IDC_EVENT_MENU)) {
            w->ShowWindow(SW_SHOW);
            w->EnableWindow(TRUE);
        }
    } else {
        // With the row hidden, neither ReadValues nor OnSave uses the item, so its stored value
        // survives a save.
        rows_.ShowRow(13, SW_HIDE);
    }
    // 6. language and skin
    if (CComboBox* lang = Combo(*this, IDC_LANG)) COMMONLANG_InitLangCmb(*lang);
    // The two lists get their entries here; ReadValues makes the selection in each.
    if (CComboBox* skin = Combo(*this, IDC_SKIN)) COMMONUI_InitUICombx(*skin);
    // 7. device-log switch
    if (!COMMONLAYOUT_IsShowLayoutWnd(6)) rows_.ShowRow(14, SW_HIDE);
    // 8. browse button
    PrepareTextButton(browse_, IDC_BROWSE, 39010);
    // 9. editions without these rows
    if (COMMONVERSION_IsVersions(edition::kReduced) || COMMONVERSION_IsVersions(edition::kNoStatistics))
        for (int row : {5, 6, 7, 8, 9, 12, 13, 14}) rows_.ShowRow(row, SW_HIDE);
    // 11. the buttons to the top bar's dialogs
    PrepareTextButton(password_, IDC_PASSWORD, 33042);
    PrepareTextButton(fuel_, IDC_FUEL, 27086);
    PrepareTextButton(about_, IDC_ABOUT, 0);
    // This caption comes from the template and not from a numbered text, so the window's own text
    // is handed to the button.
    about_.SetText(about_.GetWindowText());
    // The three buttons open dialogs through the top bar and are shown only in the framed
    // editions.
    const int shown = COMMONVERSION_IsVersions(edition::kFramed) ? SW_SHOW : SW_HIDE;
    for (CWnd* b : std::initializer_list<CWnd*>{&password_, &fuel_, &about_}) b->ShowWindow(shown);
    // 12. idle logout
    FillLogoutList();
    // 13. input display name; a hidden row keeps the stored name, so that a save
    // finds it unchanged
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_IO_NAME))) edit->SetLimitText(kIoNameChars);
    // Ten digits are just enough for INT_MAX, 2147483647. Larger ten-digit numbers can still be
    // typed, so OnSave checks the range as well.
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_LOST_HOURS))) edit->SetLimitText(10);
    // Three digits cover the largest period of 180 seconds; 181 to 999 can be typed and are
    // refused in OnSave.
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_GPS_PERIOD))) edit->SetLimitText(3);
    ioShown_ = COMMONINI_ReadIniInt(kIniIoShown) != 0;
    // The enable item is set to 0 along with the hidden row, and ReadValues shows the box unticked
    // for the same flag. OnSave then finds box and store equal and does not write this pair.
    if (!ioShown_) {
        rows_.ShowRow(7, SW_HIDE);
        COMMONINI_WriteIniInt(kIniIoEnable, 0);
    }
    // 14. the values, then the rows
    ReadValues();
    // Done once, after the last ShowRow call, instead of after each hidden row.
    rows_.Relayout();
    return TRUE;
}

// Reads the store again on each call, so edits that were not saved are dropped. Fields in rows
// hidden for an edition are filled too, because OnSave still reads them: an empty GPS period, for
// example, would make it refuse every save.
void CDlgSysParam::ReadValues() {
    Check(*this, IDC_EXPAND_NODE, COMMONINI_ReadIniInt(kIniExpandNode));
    Check(*this, IDC_MULTI_SCREEN, COMMONINI_ReadIniInt(kIniMultiScreen));
    Check(*this, IDC_AUTO_LOGIN, COMMONINI_ReadIniInt(kIniAutoLogin));
    // Skipped when the city row is hidden, so the box stays unticked and agrees with the 0 written
    // in OnInitDialog.
    if (COMMONINI_ReadIniInt(kIniCityShown) != 0) Check(*this, IDC_SHOW_CITY, COMMONINI_ReadIniInt(kIniShowCity));
    if (v7_) Check(*this, IDC_EVENT_MENU, COMMONINI_ReadIniInt(kIniEventMenu));
    if (CComboBox* lang = Combo(*this, IDC_LANG)) {
        std::vector<std::wstring> names;
        int selected = 0;
        // Only the selected index is used here; the names are taken because the call delivers
        // both.
        COMMONLANG_GetLangNames(names, selected);
        lang->SetCurSel(selected);
        // Read back from the list, so that OnSave compares with what the list really shows.
        // Because this runs each time the values are read, the comparison starts afresh when the
        // page shows again.
        langAtOpen_ = lang->GetCurSel();
    }
    // Skins are stored from 1 and the list counts from 0: a stored 3 selects index 2, and OnSave
    // adds the 1 back. A stored 0 gives -1, which is no selection.
    if (CComboBox* skin = Combo(*this, IDC_SKIN)) skin->SetCurSel(COMMONINI_ReadIniInt(kIniSkin) - 1);
    // folder_ is the value that OnSave stores; the read-only edit merely displays it.
    folder_ = QString::fromStdWString(COMMONINI_ReadIniStr(kIniPictureFolder));
    SetDlgItemText(IDC_FOLDER, folder_);
    Check(*this, IDC_DEVICE_LOG, COMMONINI_ReadIniInt(kIniDeviceLogSwitch));
    SetDlgItemText(IDC_LOST_HOURS, QString::number(COMMONINI_ReadIniInt(kIniLostHours)));
    Check(*this, IDC_SELECT_ONLINE, COMMONINI_ReadIniInt(kIniSelectOnline));
    if (CComboBox* list = Combo(*this, IDC_LOGOUT))
        if (!SelectByData(*list, COMMONINI_ReadIniInt(kIniIdleLogout))) list->SetCurSel(-1);
    SetDlgItemText(IDC_IO_NAME, QString::fromStdWString(COMMONINI_ReadIniStr(kIniIoName)));
    // Without the input row the switch counts as off, whatever the store holds.
    const int on = ioShown_ ? COMMONINI_ReadIniInt(kIniIoEnable) : 0;
    // The same state that OnIoEnable sets. It is needed here as well, since that handler answers
    // the box's own command and not a value loaded by code.
    GetDlgItem(IDC_IO_NAME)->EnableWindow(on != 0);
    GetDlgItem(IDC_IO_LABEL)->EnableWindow(on != 0);
    Check(*this, IDC_IO_ENABLE, on);
    // The item is in milliseconds and the field in whole seconds, rounded down: 10000 shows as 10.
    // A stored 2500 shows as 2, and a save then writes 2000.
    SetDlgItemText(IDC_GPS_PERIOD, QString::number(COMMONINI_ReadIniInt(kIniGpsPeriod) / 1000));
}


// Changes only the state of the controls; nothing is stored before OnSave. The name stays in its
// field when it is disabled and is still read on a save.
void CDlgSysParam::OnIoEnable() {
    const bool on = Checked(*this, IDC_IO_ENABLE);
    GetDlgItem(IDC_IO_NAME)->EnableWindow(on);
    GetDlgItem(IDC_IO_LABEL)->EnableWindow(on);
}

// An empty path is ignored and the present folder stays. Otherwise the path is made to end in a
// slash, so D:/pictures becomes D:/pictures/ and a path that already has one is left alone. The
// choice reaches the store only through OnSave.
void CDlgSysParam::SetPictureFolder(const QString& folder) {
    if (folder.isEmpty()) return;
    folder_ = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    SetDlgItemText(IDC_FOLDER, folder_);
}

void CDlgSysParam::OnBrowse() {
    // The chooser gets the present folder and blocks until it closes; any result but IDOK leaves
    // the folder as it was.
    CFolderBrowseDlg browse(this, Text(10013), folder_);
    if (browse.DoModal() == IDOK) SetPictureFolder(browse.folder());
}

// SendMessage returns only after the top bar has handled the message, so a dialog opened there
// holds up this call. Without a top bar the button does nothing.
void CDlgSysParam::SendToTopBar(UINT message) {
    if (CWnd* top = host_.SettingsTopBar()) top->SendMessage(message, 0, 0);
}

void CDlgSysParam::OnSave() {
    // 1. the edits
    const QString ioName = GetDlgItemText(IDC_IO_NAME);
    const QString hoursText = GetDlgItemText(IDC_LOST_HOURS);
    // 2. the GPS period, 2 to 180 seconds
    long long seconds = 0;
    // An empty period is refused, while an empty hours field below counts as 0.
    if (!ParseInt(GetDlgItemText(IDC_GPS_PERIOD), seconds) || seconds < 2 || seconds > 180) {
        Tip(84402);
        if (CWnd* w = GetDlgItem(IDC_GPS_PERIOD)) w->SetFocus();
        return;
    }
    // every value inside its item's range before anything is stored; an empty hours
    // field means 0
    long long hours = 0;
    // The upper limit is tested while the number is still a long long; the later casts to int
    // therefore cannot lose digits.
    if (!hoursText.trimmed().isEmpty() && (!ParseInt(hoursText, hours) || hours < 0 || hours > INT_MAX)) {
        RangeTip(39057, 0, INT_MAX);
        if (CWnd* w = GetDlgItem(IDC_LOST_HOURS)) w->SetFocus();
        return;
    }
    // an input name stored longer than the box takes is kept whole while left alone; an
    // entry longer than that is refused, never stored cut
    if (ioName.size() > kIoNameChars && ioName != QString::fromStdWString(COMMONINI_ReadIniStr(kIniIoName))) {
        Tip(TextInt(39716, kIoNameChars));
        if (CWnd* w = GetDlgItem(IDC_IO_NAME)) w->SetFocus();
        return;
    }
    CComboBox* lang = Combo(*this, IDC_LANG);
    CComboBox* skin = Combo(*this, IDC_SKIN);
    CComboBox* logout = Combo(*this, IDC_LOGOUT);
    // -1 stands for a missing list as well as for no selection, and in both cases the language is
    // neither compared nor saved.
    const int langSel = lang ? lang->GetCurSel() : -1;
    const int skinSel = skin ? skin->GetCurSel() : -1;
    // no selection keeps what is stored
    const int idle = logout ? SelectedData(*logout, COMMONINI_ReadIniInt(kIniIdleLogout))
                            : COMMONINI_ReadIniInt(kIniIdleLogout);
    // Back to the stored count from 1: list index 2 becomes 3.
    const int skinValue = skinSel >= 0 ? skinSel + 1 : COMMONINI_ReadIniInt(kIniSkin);
    // At most 180 * 1000 = 180000, which fits an int.
    const int gpsMs = int(seconds * 1000);
    // The second list names the captions in the same order as the items, so that a refused value
    // is reported under its own label. Keep the two in step when adding an item. This is the last
    // point at which the save can stop without having written anything.
    if (!CheckRanges({{kIniLostHours, int(hours)}, {kIniIdleLogout, idle}, {kIniSkin, skinValue},
                      {kIniGpsPeriod, gpsMs}},
                     {39057, 32003, 39051, 84401}))
        return;
    // 3. a new language or skin needs a restart
    const bool restart = (langSel >= 0 && langSel != langAtOpen_) || skinValue != COMMONINI_ReadIniInt(kIniSkin);
    // restart must be worked out before the writes below, because the skin is compared with its
    // stored value. The 1 is this page's own bit.
    const int answer = host_.AskSettingChange(restart, 1);
    // 4. platform-link event menu (V7 servers)
    if (v7_) {
        const int on = Checked(*this, IDC_EVENT_MENU) ? 1 : 0;
        // The button is updated only after a real change, and after the new value is stored.
        if (on != COMMONINI_ReadIniInt(kIniEventMenu)) {
            COMMONINI_WriteIniInt(kIniEventMenu, on);
            host_.UpdatePlatformLinkButton();
        }
    }
    // 5. input display name
    const int ioOn = Checked(*this, IDC_IO_ENABLE) ? 1 : 0;
    // Switch and name are written as a pair when either differs, and the event tabs are redrawn
    // only then.
    if (ioOn != COMMONINI_ReadIniInt(kIniIoEnable) ||
        ioName != QString::fromStdWString(COMMONINI_ReadIniStr(kIniIoName))) {
        COMMONINI_WriteIniInt(kIniIoEnable, ioOn);
        COMMONINI_WriteIniStr(kIniIoName, ioName.toStdWString());
        host_.InvalidateEventTabs();
    }
    // 6. online selection, language, skin, lost hours
    COMMONINI_WriteIniInt(kIniSelectOnline, Checked(*this, IDC_SELECT_ONLINE) ? 1 : 0);
    if (langSel >= 0) COMMONLANG_SaveLang(langSel);
    // Without a selection skinValue is the stored number, so this write changes nothing.
    COMMONINI_WriteIniIntChecked(kIniSkin, skinValue);
    COMMONINI_WriteIniIntChecked(kIniLostHours, int(hours));
    // 7. the video windows
    host_.ReapplyVideoSettings();
    // 8. device-log switch
    const int log = Checked(*this, IDC_DEVICE_LOG) ? 1 : 0;
    // The record file types depend on this switch, so the host hears of it only when the value
    // differs.
    if (log != COMMONINI_ReadIniInt(kIniDeviceLogSwitch)) {
        COMMONINI_WriteIniIntChecked(kIniDeviceLogSwitch, log);
        host_.UpdateRecordFileTypes();
    }
    // The same test that hid row 14 in OnInitDialog, applied again after the host calls above.
    if (!COMMONLAYOUT_IsShowLayoutWnd(6))
        if (CWnd* w = GetDlgItem(IDC_DEVICE_LOG)) w->ShowWindow(SW_HIDE);
    // 9. the rest
    COMMONINI_WriteIniInt(kIniAutoLogin, Checked(*this, IDC_AUTO_LOGIN) ? 1 : 0);
    // Taken from folder_, which changes only through ReadValues and SetPictureFolder.
    COMMONINI_WriteIniStr(kIniPictureFolder, folder_.toStdWString());
    // Seconds from the chosen entry. When the stored time is not in the list, such as 1200,
    // nothing is selected and 1200 is written back.
    COMMONINI_WriteIniIntChecked(kIniIdleLogout, idle);
    COMMONINI_WriteIniInt(kIniShowCity, Checked(*this, IDC_SHOW_CITY) ? 1 : 0);
    COMMONINI_WriteIniInt(kIniMultiScreen, Checked(*this, IDC_MULTI_SCREEN) ? 1 : 0);
    COMMONINI_WriteIniInt(kIniExpandNode, Checked(*this, IDC_EXPAND_NODE) ? 1 : 0);
    // 10. GPS period in milliseconds
    if (gpsMs != COMMONINI_ReadIniInt(kIniGpsPeriod)) COMMONINI_WriteIniIntChecked(kIniGpsPeriod, gpsMs);
    // 11.
    FinishSave(answer);
}

}  // namespace fdsettings
