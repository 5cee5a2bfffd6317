/*
 * Puts a browse action at the right end of a line edit and turns a press into a file choice. The
 * stored filter is translated to Qt's notation, then a dialog or the installed hook yields a path.
 * A path that names an existing file becomes the edit's text, and the parent hears of it by a
 * posted message.
 */
#include "my_edit_browse_ctrl.h"

#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>

#include <QtCore/QFileInfo>

using namespace portui;

namespace {

CMyEditBrowseCtrl::FileDialog& DialogHook() {
    static CMyEditBrowseCtrl::FileDialog hook;
    return hook;
}

}  // namespace

void CEditBrowseCtrl::PreSubclassWindow() {
    CEdit::PreSubclassWindow();
    AddButton();
}

int CEditBrowseCtrl::OnCreate() {
    AddButton();
    return CEdit::OnCreate();
}

void CEditBrowseCtrl::AddButton() {
    auto* edit = qobject_cast<QLineEdit*>(widget());
    // PreSubclassWindow and OnCreate both come here, so the flag keeps a second button out. A
    // widget that is not a line edit leaves the flag unset, and a later call can still add the
    // button.
    if (!edit || hasButton_) return;
    hasButton_ = true;
    QAction* browse = edit->addAction(edit->style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browse->setToolTip(QStringLiteral("..."));
    const HWND self = GetSafeHwnd();
    QObject::connect(browse, &QAction::triggered, edit, [this, self] {
        // The handle is looked up again at each click, so OnBrowse runs only while it still
        // belongs to this object.
        if (CWnd::FromHandle(self) == this) OnBrowse();
    });
}

CMyEditBrowseCtrl::CMyEditBrowseCtrl() : filter_(QStringLiteral("All Files (*.*)|*.*||")) {}
CMyEditBrowseCtrl::~CMyEditBrowseCtrl() = default;

const QString& CMyEditBrowseCtrl::SetFileFilter(const QString& filter) {
    filter_ = filter;
    return filter_;
}

void CMyEditBrowseCtrl::SetFileDialogForTesting(FileDialog dialog) { DialogHook() = std::move(dialog); }

QString CMyEditBrowseCtrl::ToDialogFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // An empty pair is the closing "||". "All Files (*.*)|*.*||" splits into four parts, the
        // last two empty, and gives "All Files (*.*) (*)".
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");  // every file, with or without a dot
        }
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;"));
}

void CMyEditBrowseCtrl::OnBrowse() {
    const QString dialogFilter = ToDialogFilter(filter_);
    std::optional<QString> chosen;
    // Taken before the dialog runs its own event loop, in which this control may be destroyed. The
    // check afterwards must come before any member is used.
    const HWND self = GetSafeHwnd();
    if (DialogHook()) {
        chosen = DialogHook()(dialogFilter);
    } else {
        QFileDialog dlg(nullptr, QString(), QString(), dialogFilter);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) chosen = dlg.selectedFiles().front();
    }
    if (CWnd::FromHandle(self) != this) return;  // gone while the dialog ran
    // only files that exist are taken
    if (!chosen || chosen->isEmpty() || !QFileInfo(*chosen).isFile()) return;
    SetWindowText(*chosen);
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_EDITBROWSE_FILECHOSEN, 0, 0);
}
