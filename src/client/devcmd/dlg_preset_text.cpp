/*
 * Edits a fixed number of short texts kept in numbered slots of the client settings. The list
 * dialog fills itself from ReadPresetSlots and keeps the slot number as the row's item data,
 * because row positions and slot numbers can differ. Adding and modifying run the one-text dialog,
 * write the accepted text to the store and touch the list after the write has succeeded. An empty
 * string marks a free slot, so deleting means writing an empty text.
 */
#include "dlg_preset_text.h"

#include "client/controls/msg_tip.h"
#include "devcmd_templates.h"
#include "devcmd_ui.h"
#include "fleetbase/common_settings.h"

namespace fddevcmd {

using namespace portui;

// Free slots are skipped but the index is kept: texts in slots 0 and 3 give two entries with slot
// 0 and slot 3. Write back by that number, not by the position in the vector.
std::vector<PresetSlot> ReadPresetSlots() {
    std::vector<PresetSlot> out;
    for (int i = 0; i < kPresetSlots; ++i) {
        const QString text = QString::fromStdWString(COMMONINI_ReadIniStrEx(kPresetIni, i));
        if (!text.isEmpty()) out.push_back({i, text});
    }
    return out;
}

// ---- one text ----

CDlgTTSText::CDlgTTSText(CWnd* parent) : fdui::CDlgPopupBase((RegisterDevcmdTemplates(), UINT(IDD)), parent) {}

BOOL CDlgTTSText::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(title_);
    ok_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    ok_.SetImages(nullptr, nullptr);
    cancel_.SetImages(nullptr, nullptr);
    ok_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    if (auto* box = static_cast<CEdit*>(GetDlgItem(IDC_TEXT))) {
        // Same limit as in OnOK, which tests the length again because SetText may bring in a
        // longer stored text.
        box->SetLimitText(255);
        box->SetWindowText(text_);
        box->SetFocus();
    }
    // FALSE tells the dialog code that the focus has been set here already.
    return FALSE;
}

void CDlgTTSText::OnOK() {
    const QString text = GetDlgItemText(IDC_TEXT);
    if (text.isEmpty()) {
        fdclient::ShowMsgTipById(39714);
        return;
    }
    // a preset is kept whole or not at all (the dialog stays for a shorter one)
    if (text.size() >= 256) return void(fdclient::ShowMsgTip(TxNumber(39716, 255)));
    // the store keeps a preset on one line: a break would come back as a space
    if (text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(u'\0')))
        return void(fdclient::ShowMsgTipById(10038));
    // Refused or cancelled input does not get this far, so text_ then stays as SetText left it.
    text_ = text;
    EndDialog(IDOK);
}

// ---- the list ----

CDlgSetQelText::CDlgSetQelText(CWnd* parent) : fdui::CDlgPopupBase((RegisterDevcmdTemplates(), UINT(IDD)), parent) {
    MapCommand(IDC_ADD, [this] { OnAdd(); });
    MapCommand(IDC_MODIFY, [this] { OnModify(); });
    MapCommand(IDC_DELETE, [this] { OnDelete(); });
    MapNotify(IDC_LIST, NM_DBLCLK, [this](NMHDR* h) {
        OnListDblClk(reinterpret_cast<NMITEMACTIVATE*>(h)->iItem);
        return LRESULT(0);
    });
}

BOOL CDlgSetQelText::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    add_.SubclassDlgItem(IDC_ADD, this);
    modify_.SubclassDlgItem(IDC_MODIFY, this);
    delete_.SubclassDlgItem(IDC_DELETE, this);
    const std::pair<fdui::CCxTextButton*, int> buttons[] = {{&add_, 10034}, {&modify_, 10035}, {&delete_, 10036}};
    for (auto [b, text] : buttons) {
        b->SetImages(nullptr, nullptr);
        b->SetText(Tx(text));
    }
    SetDlgItemText(1252, Tx(10037));
    list_.SubclassDlgItem(IDC_LIST, this);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    list_.InsertColumn(0, QString(), LVCFMT_LEFT, std::max(200, list_.GetClientRect().width()));
    for (const PresetSlot& s : ReadPresetSlots()) {
        const int row = list_.InsertItem(list_.GetItemCount(), s.text);
        list_.SetItemData(row, UINT_PTR(s.slot));
    }
    if (list_.GetItemCount() > 0) {
        list_.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        list_.SetSelectionMark(0);
    }
    return TRUE;
}

// A double-click below the last row arrives as row -1 and counts as adding.
void CDlgSetQelText::OnListDblClk(int row) {
    if (row < 0) OnAdd();
    else OnModify();
}

void CDlgSetQelText::OnAdd() {
    if (list_.GetItemCount() >= kPresetSlots) {
        fdclient::ShowMsgTipById(10037);
        return;
    }
    CDlgTTSText dlg(this);
    dlg.SetTitle(Tx(10034));
    if (dlg.DoModal() != IDOK) return;
    // The lowest free slot is taken after the input closes: with slots 0, 1 and 3 in use it is 2.
    // The row still goes to the end of the list and moves into slot order when the dialog is next
    // opened.
    int slot = -1;
    for (int i = 0; i < kPresetSlots && slot < 0; ++i)
        if (COMMONINI_ReadIniStrEx(kPresetIni, i).empty()) slot = i;
    if (slot < 0) return void(fdclient::ShowMsgTipById(10037));
    if (!COMMONINI_WriteIniStrEx(kPresetIni, slot, dlg.GetText().toStdWString()))
        return void(fdclient::ShowMsgTipById(10044));
    const int row = list_.InsertItem(list_.GetItemCount(), dlg.GetText());
    list_.SetItemData(row, UINT_PTR(slot));
    // OnModify and OnDelete take the first selected row, so an older selection must go or they
    // would act on it.
    for (int r : list_.GetSelectedRows()) list_.SetItemState(r, 0, LVIS_SELECTED);
    list_.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CDlgSetQelText::OnModify() {
    const std::vector<int> rows = list_.GetSelectedRows();
    if (rows.empty()) return;
    const int row = rows.front();
    CDlgTTSText dlg(this);
    dlg.SetTitle(Tx(10035));
    dlg.SetText(list_.GetItemText(row, 0));  // whole: a longer one is refused at OK, never kept cut
    if (dlg.DoModal() != IDOK) return;
    if (!COMMONINI_WriteIniStrEx(kPresetIni, int(list_.GetItemData(row)), dlg.GetText().toStdWString()))
        return void(fdclient::ShowMsgTipById(10044));
    list_.SetItemText(row, 0, dlg.GetText());
}

void CDlgSetQelText::OnDelete() {
    const std::vector<int> rows = list_.GetSelectedRows();
    if (rows.empty()) return;
    const int row = rows.front();
    const std::wstring text = list_.GetItemText(row, 0).toStdWString();
    const int rowSlot = int(list_.GetItemData(row));
    // Equal texts may sit in several slots, and the first match is the one emptied. With the same
    // text in slots 2 and 5, deleting the row of slot 5 empties slot 2; the row that stood for 2
    // then gets 5, so a later change writes to the slot that still holds its text.
    for (int i = 0; i < kPresetSlots; ++i)
        if (COMMONINI_ReadIniStrEx(kPresetIni, i) == text) {
            COMMONINI_WriteIniStrEx(kPresetIni, i, std::wstring());
            // the row of the emptied slot, when another, now stands for this row's slot
            if (i != rowSlot)
                for (int r = 0; r < list_.GetItemCount(); ++r)
                    if (int(list_.GetItemData(r)) == i) list_.SetItemData(r, UINT_PTR(rowSlot));
            break;
        }
    const int count = list_.GetItemCount();
    list_.DeleteItem(row);
    if (count > 1) {
        // The row that moves up is selected, or the one above when the last was deleted: of 4
        // rows, deleting row 1 selects 1 and deleting row 3 selects 2.
        const int next = row < count - 1 ? row : row - 1;
        list_.SetItemState(next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
}

}  // namespace fddevcmd
