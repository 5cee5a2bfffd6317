#include "dlg_picture_view.h"

#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtWidgets/QFileDialog>

#include <filesystem>
#include <system_error>

#include "client/controls/msg_tip.h"
#include "media_ui.h"

using namespace portui;
using fdrecmedia::Tx;

namespace fdrecord {
namespace {

void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgPictureView::IDD, 420, 320, QString(), DS_POPUP_FRAMELESS, {
            {CDlgPictureView::IDC_PICTURE, CtlKind::Custom, QString(), 6, 24, 408, 270},
            {CDlgPictureView::IDC_SAVE, CtlKind::Button, QString(), 358, 300, 56, 14}}});
        return true;
    }();
    (void)done;
}

}  // namespace

CDlgPictureView::CDlgPictureView(CWnd* parent) : CDlgPopupBase((RegisterTemplate(), IDD), parent) {
    MapCommand(IDC_SAVE, [this] { OnSave(); });
    MapMessage(kMsgDecoded, [this](WPARAM, LPARAM l) {
        OnDecoded(port::AdoptRecord<CPictureDecoder::Result>(l));
        return LRESULT(0);
    });
}

BOOL CDlgPictureView::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    picture_.SubclassDlgItem(IDC_PICTURE, this);
    save_.SubclassDlgItem(IDC_SAVE, this);
    save_.SetImages(nullptr, nullptr);
    save_.SetText(Tx(30022));
    // the button's size came with its picture: the window is laid out again
    const QRect c = GetClientRect();
    OnSize(SIZE_RESTORED, c.width(), c.height());
    return TRUE;
}

void CDlgPictureView::OnSize(UINT type, int cx, int cy) {
    CDlgPopupBase::OnSize(type, cx, cy);
    if (!picture_.GetSafeHwnd() || !save_.GetSafeHwnd()) return;
    // the button takes the size of its skin picture; without one it keeps a usable size
    QSize b = save_.GetClientRect().size();
    if (b.width() < 16 || b.height() < 8) b = QSize(80, 24);
    const int top = GetTitleHeight() + 4;
    picture_.MoveWindow(6, top, std::max(0, cx - 12), std::max(0, cy - top - b.height() - 14));
    save_.MoveWindow(std::max(0, cx - b.width() - 6), std::max(0, cy - b.height() - 6), b.width(), b.height());
}

bool CDlgPictureView::ShowPicture(const std::string& path) {
    path_.clear();
    decoder_.Cancel();
    request_ = 0;
    const QString file = QString::fromStdString(path);
    // only the file's head is read here: its format
    if (!QImageReader(file).canRead()) return false;
    path_ = path;
    SetWindowText(QFileInfo(file).fileName());
    if (GetSafeHwnd()) {
        picture_.Clear();
        request_ = decoder_.Decode(GetSafeHwnd(), kMsgDecoded, file);
    } else if (!picture_.LoadPicture(file)) {
        path_.clear();
        return false;
    }
    // it opens over the window it was asked from (a window of its own would start in
    // the screen's corner); once shown it stays where the operator put it
    if (GetSafeHwnd() && !IsWindowVisible()) CenterWindow();
    ShowWindow(SW_SHOW);
    return true;
}

void CDlgPictureView::OnDecoded(std::unique_ptr<CPictureDecoder::Result> result) {
    // an answer for a picture no longer shown is dropped
    if (!result || result->request != request_) return;
    request_ = 0;
    if (result->image.isNull()) {
        path_.clear();
        fdclient::ShowMsgTipById(40060);
        return;
    }
    picture_.SetPicture(std::move(result->image));
}

bool CDlgPictureView::SaveTo(const std::string& target) {
    if (path_.empty() || target.empty()) return false;
    std::error_code ec;
    std::filesystem::copy_file(path_, target, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

void CDlgPictureView::OnSave() {
    if (path_.empty()) return;
    const QString suggested = QFileInfo(QString::fromStdString(path_)).fileName();
    const QString target = QFileDialog::getSaveFileName(widget(), Tx(30022), suggested);
    if (target.isEmpty()) return;
    if (!SaveTo(target.toStdString())) fdclient::ShowMsgTipById(69515);
}

void CDlgPictureView::OnCancel() { ShowWindow(SW_HIDE); }

}  // namespace fdrecord
