#include "dlg_rec_playback.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cstring>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/codepage.h"
#include "rec_ui_util.h"

using namespace portui;

namespace fdrecord {

namespace {
void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgRecPlayback::IDD, 400, 300, QString(), WS_CHILD, {}});
        return true;
    }();
    (void)done;
}
}  // namespace

CDlgRecPlayback::CDlgRecPlayback(CWnd* parent) : CDialog((RegisterTemplate(), UINT(IDD)), parent) {
    MapMessage(kMsgPlaybackExposed, [this](WPARAM, LPARAM) {
        OnVideoExposed();
        return LRESULT(0);
    });
    // the view's window took a new size (a layout, its display ratio): the session fits
    // its picture to it
    MapMessage(kMsgPlaybackResized, [this](WPARAM, LPARAM) {
        if (bar_ && bar_->playState() != CDlgRecPlaybackControl::kStopped) bar_->AdjustVideoRect();
        return LRESULT(0);
    });
}

CDlgRecPlayback::~CDlgRecPlayback() = default;

void CDlgRecPlayback::SetPictureModes(const IPictureModes* modes) {
    pictureModes_ = modes;
    if (view_) view_->SetPictureModes(modes);
}

BOOL CDlgRecPlayback::OnInitDialog() {
    CDialog::OnInitDialog();
    view_ = std::make_unique<CDlgPaneView>();
    view_->SetRole(2);
    view_->SetPictureModes(pictureModes_);
    if (view_->CreatePage(this, QRect(0, 0, 10, 10), kViewId)) {
        view_->SetLayout(1);
        view_->ShowWindow(SW_SHOW);
    }
    bar_ = std::make_unique<CDlgRecPlaybackControl>(this);
    if (bar_->Create(CDlgRecPlaybackControl::IDD, this)) bar_->ShowWindow(SW_SHOW);
    LayoutPane();
    return TRUE;
}

QRect CDlgRecPlayback::UsedArea(const QRect& r) {
    const int fit = 4 * r.height() / 3;
    if (r.width() <= fit) return r;
    const int margin = (r.width() - fit) / 2;
    return QRect(r.left() + margin, r.top(), r.width() - 2 * margin, r.height());
}

void CDlgRecPlayback::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutPane();
}

void CDlgRecPlayback::LayoutPane() {
    if (!view_ || !view_->GetSafeHwnd()) return;
    const QRect R = GetClientRect();
    const QRect used = UsedArea(R);
    const int bottom = R.top() + R.height();
    view_->MoveWindow(used.left(), R.top() + 1, used.width(), std::max(0, (bottom - 65) - (R.top() + 1)));
    if (bar_ && bar_->GetSafeHwnd()) {
        bar_->MoveWindow(used.left(), bottom - 64, used.width(), 63);
        bar_->AdjustVideoRect();
    }
}

void CDlgRecPlayback::PlayRecord(const _tagPlaybackRecInfo& request, int endSecond) {
    if (!request.file || !bar_ || !view_ || !view_->GetSafeHwnd()) return;
    playing_ = *request.file;
    const std::string idno(playing_.szVehiIDNO, strnlen(playing_.szVehiIDNO, sizeof playing_.szVehiIDNO));
    if (const FleetHandle v = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str()))
        view_->SetWindowTitle(COMMONVEHICLE_GetDevStr(v, 1) + L" - " + COMMONVEHICLE_GetDevStr(v, 3, request.channel),
                              0);
    else  // a device the fleet does not know: its identity, never the title of the file before
        view_->SetWindowTitle(port::AnsiToWide(idno), 0);
    PlayStart s;
    s.file = &playing_;
    s.channel = request.channel;
    s.startMs = request.start;
    const int64_t lengthMs = (int64_t(endSecond) - int64_t(playing_.nBeginSecond)) * 1000;
    s.lengthMs = int(std::clamp<int64_t>(lengthMs, 0, INT32_MAX));
    s.videoWindow = view_->GetFirstViewWnd();
    const bool started = bar_->StartPlay(s) == 0;
    if (CPVFrameWnd* w = view_->GetFrameWnd(0)) {
        // a picture shown before ends; the native surface shows only while a session
        // draws into it (otherwise it holds whatever the screen had there)
        w->SetIdle();
        w->ShowVideoSurface(started);
    }
}

void CDlgRecPlayback::StopPlay() {
    if (bar_) bar_->StopPlay();
}

void CDlgRecPlayback::ShowPicture(const std::wstring& path) {
    if (!view_ || !view_->GetSafeHwnd()) return;
    StopPlay();
    view_->ShowPicture(path);
}

void CDlgRecPlayback::OnVideoExposed() {
    CPVFrameWnd* w = view_ ? view_->GetFrameWnd(0) : nullptr;
    if (!w) return;
    if (!bar_ || bar_->playState() == CDlgRecPlaybackControl::kStopped) {
        w->ShowVideoSurface(false);
        return;
    }
    // a paused session draws no new picture: the display library draws its last again
    // (the window's rectangle first, then the picture itself, which the OpenGL display
    // does not redraw on its own where a popup covered it)
    if (bar_->playState() == CDlgRecPlaybackControl::kPaused) {
        bar_->AdjustVideoRect();
        bar_->FlashVideo();
    }
}

void CDlgRecPlayback::ShowSoundButton() {
    if (bar_) bar_->ShowSoundButton();
}

void CDlgRecPlayback::ResetDisplayRatio() {
    if (!view_ || !view_->GetSafeHwnd()) return;
    view_->ResetDisplayRatio();
    if (bar_ && bar_->GetSafeHwnd()) bar_->AdjustVideoRect();
}

void CDlgRecPlayback::RelayoutPlaybackWindows() {
    if (!view_ || !view_->GetSafeHwnd()) return;
    view_->RelayoutWindows();
    if (bar_ && bar_->GetSafeHwnd()) bar_->AdjustVideoRect();
}

void CDlgRecPlayback::OnPaint(QPainter& dc) {
    const QRect c = GetClientRect();
    dc.fillRect(c, QColor(0xC0, 0xBF, 0xBE));
    dc.fillRect(c.adjusted(1, 1, -1, -1), Qt::white);
}

void CDlgRecPlayback::OnDestroy() {
    StopPlay();
    // an ended session draws into the video window until it is closed
    if (bar_ && bar_->GetSafeHwnd()) bar_->playback().WaitRetired();
    if (view_ && view_->GetSafeHwnd()) view_->DestroyWindow();
    if (bar_ && bar_->GetSafeHwnd()) bar_->DestroyWindow();
    bar_.reset();
    view_.reset();
    CDialog::OnDestroy();
}

}  // namespace fdrecord
