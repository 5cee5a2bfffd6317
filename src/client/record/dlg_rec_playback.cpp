#include "dlg_rec_playback.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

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

void CRecSurface::OnExpose() {
    if (CWnd* view = GetParent()) PostCoalesced(view->GetSafeHwnd(), CRecVideoView::kMsgSurfaceExposed);
}

CRecVideoView::CRecVideoView() {
    MapMessage(kMsgSurfaceExposed, [this](WPARAM, LPARAM) {
        if (CWnd* pane = GetParent(); pane && IsSurfaceShown()) pane->SendMessage(kMsgVideoExposed);
        return LRESULT(0);
    });
}
CRecVideoView::~CRecVideoView() = default;

int CRecVideoView::OnCreate() {
    // the native surface shows only once a session draws into it: before that its
    // window holds whatever the screen had there, and the view paints itself instead
    surface_ = std::make_unique<CRecSurface>();
    surface_->Create(this, QRect(0, kTitleHeight, 10, 10), 1, WS_CHILD);
    surface_->ShowWindow(SW_HIDE);
    return CWnd::OnCreate();
}

void CRecVideoView::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    Relayout();
}

void CRecVideoView::Relayout() {
    if (!surface_ || !surface_->GetSafeHwnd()) return;
    const QRect c = GetClientRect();
    surface_->MoveWindow(c.left(), c.top() + kTitleHeight, c.width(), std::max(0, c.height() - kTitleHeight));
}

void CRecVideoView::SetWindowTitle(const QString& title) {
    title_ = title;
    Invalidate(FALSE);
}

bool CRecVideoView::ShowPicture(const std::wstring& path) {
    QImage img(QString::fromStdWString(path));
    if (img.isNull()) return false;
    picture_ = img;
    pictureMode_ = true;
    if (surface_) surface_->ShowWindow(SW_HIDE);
    Invalidate();
    return true;
}

void CRecVideoView::SetIdle() {
    pictureMode_ = false;
    picture_ = QImage();
    // back to the video a session drew; nothing to show before the first one
    if (surface_) surface_->ShowWindow(played_ ? SW_SHOW : SW_HIDE);
    Invalidate();
}

// Shown by the view (its own show state: the page that holds the view may be hidden).
bool CRecVideoView::IsSurfaceShown() const { return surface_ && surface_->widget() && !surface_->widget()->isHidden(); }

void CRecVideoView::ShowBackground() {
    if (!IsSurfaceShown()) return;
    surface_->ShowWindow(SW_HIDE);
    Invalidate();
}

unsigned long CRecVideoView::VideoWindow() {
    played_ = true;
    SetIdle();
    return surface_ ? (unsigned long)(surface_->GetNativeWindowId()) : 0;
}

void CRecVideoView::OnPaint(QPainter& dc) {
    const QRect c = GetClientRect();
    dc.fillRect(c, QColor(0x20, 0x20, 0x20));
    dc.setPen(Qt::white);
    dc.drawText(QRect(c.left() + 4, c.top(), c.width() - 8, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter, title_);
    if (pictureMode_ && !picture_.isNull()) {
        const QRect area(c.left(), c.top() + kTitleHeight, c.width(), std::max(0, c.height() - kTitleHeight));
        QSize s = picture_.size().scaled(area.size(), Qt::KeepAspectRatio);
        dc.drawImage(QRect(area.left() + (area.width() - s.width()) / 2, area.top() + (area.height() - s.height()) / 2,
                           s.width(), s.height()),
                     picture_);
    }
}

CDlgRecPlayback::CDlgRecPlayback(CWnd* parent) : CDialog((RegisterTemplate(), UINT(IDD)), parent) {
    MapMessage(CRecVideoView::kMsgVideoExposed, [this](WPARAM, LPARAM) {
        OnVideoExposed();
        return LRESULT(0);
    });
}

CDlgRecPlayback::~CDlgRecPlayback() = default;

BOOL CDlgRecPlayback::OnInitDialog() {
    CDialog::OnInitDialog();
    view_ = std::make_unique<CRecVideoView>();
    view_->Create(this, QRect(0, 0, 10, 10), kViewId);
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
    if (!request.file || !bar_) return;
    playing_ = *request.file;
    const std::string idno(playing_.szVehiIDNO, strnlen(playing_.szVehiIDNO, sizeof playing_.szVehiIDNO));
    if (const FleetHandle v = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str()))
        view_->SetWindowTitle(QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1)) + " - " +
                              QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 3, request.channel)));
    PlayStart s;
    s.file = &playing_;
    s.channel = request.channel;
    s.startMs = request.start;
    const int64_t lengthMs = (int64_t(endSecond) - int64_t(playing_.nBeginSecond)) * 1000;
    s.lengthMs = int(std::clamp<int64_t>(lengthMs, 0, INT32_MAX));
    s.videoWindow = view_->VideoWindow();
    bar_->StartPlay(s);
}

void CDlgRecPlayback::StopPlay() {
    if (bar_) bar_->StopPlay();
}

void CDlgRecPlayback::ShowPicture(const std::wstring& path) {
    if (!view_) return;
    StopPlay();
    view_->ShowPicture(path);
}

void CDlgRecPlayback::OnVideoExposed() {
    if (!view_) return;
    if (!bar_ || bar_->playState() == CDlgRecPlaybackControl::kStopped) {
        view_->ShowBackground();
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

void CDlgRecPlayback::ResetDisplayRatio() { LayoutPane(); }
void CDlgRecPlayback::RelayoutPlaybackWindows() { LayoutPane(); }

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
