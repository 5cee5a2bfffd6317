/*
 * Walks through folders in a one-column list, with the path field as the record of the current
 * place. Open writes the cleaned path to that field and fills the list, OnPick resolves the
 * double-clicked name against it, and OnOK checks it again, since the text can be typed by hand.
 * Until OK succeeds, folder_ keeps the start folder.
 */
#include "folder_browse_dlg.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "client/controls/msg_tip.h"
#include "page_base.h"
#include "port/ui/listctrl.h"

namespace fdsettings {

using namespace portui;

namespace {

void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CFolderBrowseDlg::IDD, 260, 200, "", WS_POPUP | WS_CAPTION, {
            {CFolderBrowseDlg::IDC_PATH, CtlKind::Edit, "", 7, 7, 246, 12},
            {CFolderBrowseDlg::IDC_FOLDERS, CtlKind::List, "", 7, 24, 246, 148},
            {IDOK, CtlKind::DefButton, "", 140, 178, 54, 14},
            {IDCANCEL, CtlKind::Button, "", 199, 178, 54, 14}}});
        return true;
    }();
    (void)done;
}

// Null when the control is missing or of another type; the callers test for it.
CListCtrl* List(CWnd& dlg) { return dynamic_cast<CListCtrl*>(dlg.GetDlgItem(CFolderBrowseDlg::IDC_FOLDERS)); }

}  // namespace

CFolderBrowseDlg::CFolderBrowseDlg(CWnd* parent, const QString& title, const QString& start)
    : CDialog((RegisterTemplate(), UINT(IDD)), parent), title_(title), folder_(start) {
    MapNotify(IDC_FOLDERS, NM_DBLCLK, [this](NMHDR*) {
        OnPick();
        return LRESULT(0);
    });
}

BOOL CFolderBrowseDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(title_);
    SetDlgItemText(IDOK, Text(10001));
    SetDlgItemText(IDCANCEL, Text(10003));
    if (CListCtrl* list = List(*this)) list->InsertColumn(0, QString(), LVCFMT_LEFT, 340);
    // An empty start path, or one that is no folder, falls back to the home folder.
    if (!Open(folder_)) Open(QDir::homePath());
    return TRUE;
}

bool CFolderBrowseDlg::Open(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir()) return false;
    // Cleaning is what makes ".." go up: picked in /data/maps it gives /data/maps/.., which
    // becomes /data.
    const QString shown = QDir::cleanPath(info.absoluteFilePath());
    SetDlgItemText(IDC_PATH, shown);
    if (CListCtrl* list = List(*this)) {
        list->DeleteAllItems();
        int row = 0;
        // A root has no parent, so its list starts directly with the subfolders.
        if (!QDir(shown).isRoot()) list->InsertItem(row++, QStringLiteral(".."));
        const QStringList names = QDir(shown).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) list->InsertItem(row++, name);
    }
    return true;
}

void CFolderBrowseDlg::OnPick() {
    CListCtrl* list = List(*this);
    if (!list) return;
    const int row = list->GetSelectionMark();
    // A negative mark means no row is selected, as with a double click on empty space.
    if (row < 0) return;
    const QString name = list->GetItemText(row, 0);
    // If the folder has gone in the meantime, Open returns false and the path and list stay as
    // they were.
    Open(QDir(GetDlgItemText(IDC_PATH)).filePath(name));
}

void CFolderBrowseDlg::OnOK() {
    const QString path = GetDlgItemText(IDC_PATH).trimmed();
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        fdclient::ShowMsgTip(Text(39951), QString(), 0);
        // Leaving without the base class's OnOK keeps the dialog open for another try.
        return;
    }
    // A relative path typed by hand is resolved against the program's working directory, so
    // folder_ is absolute after OK.
    folder_ = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    CDialog::OnOK();
}

}  // namespace fdsettings
