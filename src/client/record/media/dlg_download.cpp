/*
 * Drives one download from a small frameless window with a stop button and turns its notifications
 * into a single result. The object or file download is set before the dialog opens, or an object
 * arrives later in a message; both report to OnDownNotify, which stops the download, posts an
 * object's end and closes the dialog where it runs modally. The shared ended_ flag lets the first
 * end win and silences whatever comes after it.
 */
#include "dlg_download.h"

#include "client/controls/msg_tip.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "media_ui.h"

using namespace portui;
using fdrecmedia::Tx;

namespace fdrecord {
namespace {

void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgDownload::IDD, 180, 84, QString(), DS_POPUP_FRAMELESS, {
            {CDlgDownload::IDC_TEXT, CtlKind::Static, QString(), 10, 30, 160, 24},
            {IDCANCEL, CtlKind::Button, QString(), 62, 62, 56, 14}}});
        return true;
    }();
    (void)done;
}

}  // namespace

// The comma expression registers the template before the base class receives its id.
CDlgDownload::CDlgDownload(CWnd* parent) : CDlgPopupBase((RegisterTemplate(), IDD), parent) {
    MapMessage(fdrecmedia::kMsgRunDownObject, [this](WPARAM, LPARAM l) { return OnRunObject(l); });
    MapMessage(fdrecmedia::kMsgDownNotify, [this](WPARAM w, LPARAM l) { return OnDownNotify(w, l); });
}

CDlgDownload::~CDlgDownload() { StopAll(); }

void CDlgDownload::SetDownload(CDownFile* down, const _tagGPSFile& file, const std::string& localPath) {
    down_ = down;
    file_ = file;
    path_ = localPath;
}

BOOL CDlgDownload::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    stop_.SubclassDlgItem(IDCANCEL, this);
    stop_.SetImages(nullptr, nullptr);
    stop_.SetText(Tx(26008));
    SetDlgItemText(IDC_TEXT, Tx(24005));
    // The notify window is set before Start, so messages raised while starting already have a
    // receiver. With both kinds set, the object wins.
    if (object_) {
        object_->SetNotify(GetSafeHwnd(), fdrecmedia::kMsgDownNotify);
        SetWindowText(QString::fromStdWString(object_->GetTitle()));
    } else if (down_) {
        down_->SetNotify(GetSafeHwnd(), fdrecmedia::kMsgDownNotify);
    }
    int started = 0;
    if (object_) started = object_->Start();
    else if (down_) started = down_->Start(file_, path_);
    if (!started && (object_ || down_)) {
        fdclient::ShowMsgTipById(24004);
        if (object_) {
            // the main window frees the object once it hears of the end
            object_->Stop();
            PostEnd(1);
            if (IsRunningModal()) EndDialog(IDCANCEL);
        } else {
            // a download that never started is no success
            EndDialog(IDCANCEL);
        }
    }
    return TRUE;
}

LRESULT CDlgDownload::OnRunObject(LPARAM l) {
    object_ = reinterpret_cast<CDownObject*>(l);
    if (!object_) return 0;
    object_->SetNotify(GetSafeHwnd(), fdrecmedia::kMsgDownNotify);
    if (!object_->Start()) {
        fdclient::ShowMsgTipById(24004);
        object_->Stop();
        PostEnd(1);
    }
    return 0;
}

// Codes 1 and 3 end the download, others are ignored. Code 1 carries an error number in l, shown
// as a tip, and gives IDCANCEL; code 3 gives IDOK.
LRESULT CDlgDownload::OnDownNotify(WPARAM w, LPARAM l) {
    if (ended_ || (w != 1 && w != 3)) return 0;
    if (w == 1) fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(int(l))));
    if (object_) {
        object_->Stop();
        PostEnd(int(w));
        if (IsRunningModal()) EndDialog(w == 3 ? IDOK : IDCANCEL);
    } else if (down_) {
        down_->Stop();
        ended_ = true;
        EndDialog(w == 3 ? IDOK : IDCANCEL);
    }
    return 0;
}

// The flag is set even without an end window, so setting one later brings no belated message.
void CDlgDownload::PostEnd(int code) {
    if (ended_) return;
    ended_ = true;
    if (endWnd_) port::PostMessage(endWnd_, fdrecmedia::kMsgDownObjectEnd, WPARAM(code), 0);
}

void CDlgDownload::StopAll() {
    if (object_) object_->Stop();
    if (down_) down_->Stop();
}

void CDlgDownload::OnCancel() {
    // the operator stopped it: nothing is reported to the main window
    ended_ = true;
    // ended_ is already set here, so a notification caused by the stop is dropped in OnDownNotify.
    StopAll();
    CDlgPopupBase::OnCancel();
}

void CDlgDownload::OnDestroy() {
    StopAll();
    CDlgPopupBase::OnDestroy();
}

}  // namespace fdrecord
