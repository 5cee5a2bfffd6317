/*
 * Runs the settings page for map type, speed unit, position correction, acceleration and browser
 * kind. OnInitDialog fills the lists and then lets ReadValues select the stored values; OnSave
 * checks the choices before it writes them back. Map types travel as item data, because a row's
 * index need not equal its type, whereas units and browsers are selected by index. In the web
 * portal edition the map type also dictates the correction check box. The browser choice is
 * displayed but not written by OnSave.
 */
#include "dlg_sys_map.h"

#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"

namespace fdsettings {

using namespace portui;

namespace {

// Item 42 holds the number of configured map types; items 123 and 124 are indexed from 0 and hold
// each one's caption and value.
constexpr int kIniMapType = 9, kIniGpsFix = 10, kIniSpeedUnit = 31, kIniAccelerate = 35, kIniMapTypeCount = 42,
              kIniBrowser = 70, kIniMapCaption = 123, kIniMapValue = 124;

void RegisterTemplate() {
    static const bool done = [] {
        using K = CtlKind;
        using P = CDlgSysMap;
        RegisterDialogTemplate({P::IDD, 319, 230, "", WS_CHILD, {
            {P::IDC_TYPE_LABEL, K::Static, "", 20, 30, 80, 10},
            {P::IDC_TYPE, K::Combo, "", 105, 28, 120, 12, CBS_DROPDOWNLIST},
            {P::IDC_UNIT_LABEL, K::Static, "", 20, 50, 80, 10},
            {P::IDC_UNIT, K::Combo, "", 105, 48, 120, 12, CBS_DROPDOWNLIST},
            {P::IDC_GPS_FIX, K::CheckBox, "", 105, 68, 190, 10},
            {P::IDC_GPS_FIX_HINT, K::Static, "", 105, 82, 190, 20, 0, false, true},
            {P::IDC_ACCELERATE, K::CheckBox, "", 105, 106, 190, 10, 0, true},
            {P::IDC_BROWSER_LABEL, K::Static, "", 20, 122, 80, 10, 0, true},
            {P::IDC_BROWSER, K::Combo, "", 105, 120, 120, 12, CBS_DROPDOWNLIST, true},
            {kIdSave, K::Button, "", 250, 206, 50, 16, BS_OWNERDRAW}}});
        return true;
    }();
    (void)done;
}

// The map types for which OnTypeChanged ticks position correction.
bool CorrectedType(int type) { return type == 0 || type == 3; }

}  // namespace

CDlgSysMap::CDlgSysMap(ISettingsHost& host) : CSettingsPage((RegisterTemplate(), UINT(IDD)), host) {
    MapCommand(kIdSave, [this] { OnSave(); });
    MapControl(IDC_TYPE, CBN_SELCHANGE, [this] { OnTypeChanged(); });
}

CDlgSysMap::~CDlgSysMap() = default;

// A configured list replaces the built-in one entirely. The item data carries the type: in the
// built-in list the third row has index 2 but type 3.
void CDlgSysMap::FillTypes() {
    CComboBox* list = Combo(*this, IDC_TYPE);
    if (!list) return;
    list->ResetContent();
    const int count = COMMONINI_ReadIniInt(kIniMapTypeCount);
    if (count > 0) {
        // The limit of 1000 bounds the loop when the stored count is huge. A value that is not a
        // number becomes type 0.
        for (int i = 0; i < count && i < 1000; ++i) {
            const QString caption = QString::fromStdWString(COMMONINI_ReadIniStrEx(kIniMapCaption, i));
            const int value = QString::fromStdWString(COMMONINI_ReadIniStrEx(kIniMapValue, i)).trimmed().toInt();
            list->SetItemData(list->AddString(caption), UINT_PTR(value));
        }
        return;
    }
    std::vector<std::pair<int, int>> entries = {{39506, 0}, {39507, 1}, {39521, 3}};
    // The web portal edition offers types 0, 1, 3 and 4, or 0, 1, 3, 5, 6 and 7 with the dark
    // sub-version; other editions stop at 0, 1 and 3.
    if (COMMONVERSION_IsVersions(edition::kWebPortal)) {
        if (!COMMONVERSION_IsSubVersions(edition::kSubDark)) entries.push_back({39525, 4});
        else entries.insert(entries.end(), {{39523, 5}, {39524, 6}, {39526, 7}});
    }
    for (const auto& [text, value] : entries) list->SetItemData(list->AddString(Text(text)), UINT_PTR(value));
}

BOOL CDlgSysMap::OnInitDialog() {
    CSettingsPage::OnInitDialog();
    // 1.
    PrepareTextButton(save_, kIdSave, 39011);
    const std::pair<UINT, int> captions[] = {{IDC_TYPE_LABEL, 39016}, {IDC_UNIT_LABEL, 39035}, {IDC_GPS_FIX, 39019},
                                             {IDC_ACCELERATE, 39046}, {IDC_BROWSER_LABEL, 39059},
                                             {IDC_GPS_FIX_HINT, 39952}};
    for (const auto& [id, text] : captions) SetDlgItemText(id, Text(text));
    // 2. map types; a stored type that is not offered becomes the first one at once
    FillTypes();
    if (CComboBox* types = Combo(*this, IDC_TYPE)) {
        // The replacement is written at once, so the re-read below finds a type that is on offer.
        if (!SelectByData(*types, COMMONINI_ReadIniInt(kIniMapType)) && types->GetCount() > 0) {
            types->SetCurSel(0);
            COMMONINI_WriteIniInt(kIniMapType, int(types->GetItemData(0)));
        }
        // Taken after the replacement above, so that correction alone does not look like a changed
        // type when OnSave compares.
        typeAtOpen_ = SelectedData(*types, COMMONINI_ReadIniInt(kIniMapType));
    }
    // 4. speed units, 5. browser kinds
    if (CComboBox* unit = Combo(*this, IDC_UNIT)) {
        unit->ResetContent();
        // The values equal the row indexes, which lets ReadValues pass the stored unit straight to
        // SetCurSel; keep them aligned when adding a unit.
        const std::pair<int, int> units[] = {{39033, 0}, {39034, 1}, {39055, 2}};
        for (const auto& [text, value] : units) unit->SetItemData(unit->AddString(Text(text)), UINT_PTR(value));
    }
    if (CComboBox* browser = Combo(*this, IDC_BROWSER)) {
        browser->ResetContent();
        browser->AddString(QStringLiteral("IE"));
        browser->AddString(QStringLiteral("Webkit"));
    }
    // 3.-5. the values
    ReadValues();
    // 6.
    if (COMMONVERSION_IsVersions(edition::kFixedReportServer))
        for (UINT id : {IDC_UNIT_LABEL, IDC_UNIT})
            if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    // 8. position correction only for language type 2
    const int shown = COMMONLANG_GetCurrentLangType() == 2 ? SW_SHOW : SW_HIDE;
    // Hiding does not take the check box out of use: its state is still read and written by
    // OnSave.
    for (UINT id : {IDC_GPS_FIX, IDC_GPS_FIX_HINT})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(shown);
    return TRUE;
}

void CDlgSysMap::ReadValues() {
    // the stored type (the type the program runs with stays typeAtOpen_)
    if (CComboBox* types = Combo(*this, IDC_TYPE))
        if (!SelectByData(*types, COMMONINI_ReadIniInt(kIniMapType)) && types->GetCount() > 0) types->SetCurSel(0);
    CheckDlgButton(IDC_GPS_FIX, COMMONINI_ReadIniInt(kIniGpsFix) ? BST_CHECKED : BST_UNCHECKED);
    if (CComboBox* unit = Combo(*this, IDC_UNIT)) unit->SetCurSel(COMMONINI_ReadIniInt(kIniSpeedUnit));
    // acceleration and browser kind (shown from their items, never saved)
    CheckDlgButton(IDC_ACCELERATE, COMMONINI_ReadIniInt(kIniAccelerate) ? BST_CHECKED : BST_UNCHECKED);
    if (CComboBox* browser = Combo(*this, IDC_BROWSER)) browser->SetCurSel(COMMONINI_ReadIniInt(kIniBrowser));
    // Must follow the reading of the correction item, whose tick it overrides. In the web portal
    // edition type 3 shows a tick even if 0 is stored, and type 1 clears it even if 1 is stored.
    if (COMMONVERSION_IsVersions(edition::kWebPortal)) OnTypeChanged();
}

// Other editions leave the correction check box entirely to the user. Without a selected type the
// box keeps its state.
void CDlgSysMap::OnTypeChanged() {
    if (!COMMONVERSION_IsVersions(edition::kWebPortal)) return;
    CComboBox* types = Combo(*this, IDC_TYPE);
    if (!types || types->GetCurSel() < 0) return;
    CheckDlgButton(IDC_GPS_FIX, CorrectedType(int(types->GetItemData(types->GetCurSel()))) ? BST_CHECKED : BST_UNCHECKED);
}

// Unselected lists fall back to the stored values, so saving cannot replace them with an invalid
// row. The host is asked about the change before anything is written; its answer does not stop the
// writes here and is only handed on to FinishSave at the end.
void CDlgSysMap::OnSave() {
    CComboBox* types = Combo(*this, IDC_TYPE);
    CComboBox* unit = Combo(*this, IDC_UNIT);
    // no selection keeps what is stored
    const int type = types ? SelectedData(*types, COMMONINI_ReadIniInt(kIniMapType)) : COMMONINI_ReadIniInt(kIniMapType);
    const int speed = unit ? SelectedData(*unit, COMMONINI_ReadIniInt(kIniSpeedUnit)) : COMMONINI_ReadIniInt(kIniSpeedUnit);
    // Both values are checked before the first write, so a rejected one leaves all items
    // unchanged. The text numbers are those of the two lists' labels, in the same order as the
    // values.
    if (!CheckRanges({{kIniSpeedUnit, speed}, {kIniMapType, type}}, {39035, 39016})) return;
    // 1.
    const int answer = host_.AskSettingChange(type != typeAtOpen_, 3);
    // 2. written whether the check box shows or not
    COMMONINI_WriteIniInt(kIniGpsFix, IsDlgButtonChecked(IDC_GPS_FIX) == BST_CHECKED ? 1 : 0);
    // 3.
    COMMONINI_WriteIniIntChecked(kIniSpeedUnit, speed);
    // Passes the new unit to the host directly, in addition to storing it.
    host_.SetTrackMileageUnit(speed);
    // 4.
    COMMONINI_WriteIniInt(kIniAccelerate, IsDlgButtonChecked(IDC_ACCELERATE) == BST_CHECKED ? 1 : 0);
    COMMONINI_WriteIniIntChecked(kIniMapType, type);
    // 5.
    FinishSave(answer);
}

}  // namespace fdsettings
