/*
 * Hosts the recording page and passes work between its panes, which do not call each other but
 * send messages to the page. The constructor maps those messages: search results and time line
 * changes go to the result pane, play, stop and picture requests to the playback pane. The
 * playback pane is reached through IRecPlayback and is either one the page makes for itself or one
 * set from outside. OnInitDialog creates the panes and OnDestroy removes them, so the forwarding
 * methods test for a pane before using it.
 */
#include "dlg_rec_search.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "client/controls/dlg_loading.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"
#include "client/shell/svr_config.h"
#include "dlg_rec_playback.h"
#include "rec_ui_util.h"

using namespace portui;

namespace fdrecord {

namespace {
void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgRecSearch::IDD, 600, 400, QString(), WS_CHILD, {}});
        return true;
    }();
    (void)done;
}
}  // namespace

CDlgRecSearch::CDlgRecSearch(CWnd* parent) : CDialog((RegisterTemplate(), UINT(IDD)), parent) {
    MapMessage(kMsgSearchResult, [this](WPARAM w, LPARAM) {
        // Ownership is taken before info_ is tested, so the record is freed even when there is no
        // result pane to receive it.
        std::unique_ptr<ResultRecord> r(reinterpret_cast<ResultRecord*>(w));  // ours from the condition pane
        if (r && info_) info_->AddResult(std::move(r));
        return LRESULT(0);
    });
    MapMessage(kMsgVehicleChosen, [this](WPARAM w, LPARAM) {
        if (info_) info_->SetTimeLineVehicle(fleetbase::VehicleId(int32_t(w)));
        return LRESULT(0);
    });
    MapMessage(kMsgSearchStarts, [this](WPARAM w, LPARAM) {
        if (info_) {
            // The day is set before the old results are cleared, and both come before any result
            // of the new search is added.
            info_->SetSearchDay(GetSearchBeginStamp().date());
            info_->ClearResults(int(w));
            // the time line shows the channels of the searched vehicle
            if (condition_) info_->SetTimeLineVehicle(condition_->vehicleId());
        }
        return LRESULT(0);
    });
    MapMessage(kMsgAlarmType, [this](WPARAM w, LPARAM) {
        if (info_) info_->alarmCode_ = int(w);
        return LRESULT(0);
    });
    MapMessage(kMsgLoading, [this](WPARAM w, LPARAM) {
        if (!loading_ || !loading_->GetSafeHwnd()) return LRESULT(0);
        if (w) loading_->ShowLoading(this);
        else loading_->HideLoading();
        return LRESULT(0);
    });
    MapMessage(kMsgPlayRecord, [this](WPARAM w, LPARAM l) {
        // The request is just read, not adopted, so the sender has to keep it and its file alive
        // until the handler returns.
        const auto* req = reinterpret_cast<const _tagPlaybackRecInfo*>(w);
        if (!req || !req->file || !playback_) return LRESULT(0);
        // An l of 0 means up to the end of the file; 3600, for example, ends the play at second
        // 3600.
        const int end = l ? int(l) : int(req->file->nEndSecond);
        playback_->PlayRecord(*req, end);
        return LRESULT(0);
    });
    MapMessage(kMsgStopPlay, [this](WPARAM, LPARAM) {
        if (playback_) playback_->StopPlay();
        return LRESULT(0);
    });
    MapMessage(kMsgShowPicture, [this](WPARAM, LPARAM l) {
        // The path is adopted before playback_ is tested, so the message's record is taken over
        // even without a playback pane.
        if (auto path = port::AdoptRecord<std::wstring>(l); path && playback_) playback_->ShowPicture(*path);
        return LRESULT(0);
    });
}

CDlgRecSearch::~CDlgRecSearch() = default;

BOOL CDlgRecSearch::OnInitDialog() {
    CDialog::OnInitDialog();
    condition_ = std::make_unique<CDlgRecSearchCondition>(this);
    if (condition_->Create(CDlgRecSearchCondition::IDD, this)) condition_->ShowWindow(SW_SHOW);
    info_ = std::make_unique<CDlgRecSearchInfo>(this);
    if (info_->Create(CDlgRecSearchInfo::IDD, this)) info_->ShowWindow(SW_SHOW);
    loading_ = std::make_unique<fdclient::CDlgLoading>(this);
    if (loading_->Create(fdclient::CDlgLoading::IDD, this)) loading_->ShowWindow(SW_HIDE);
    // A pane set before initialisation is used as it is. Otherwise the page makes its own, and
    // playback_ points to it just when its window could be created.
    if (!playback_) {
        ownPlayback_ = std::make_unique<CDlgRecPlayback>(this);
        ownPlayback_->SetPictureModes(pictureModes_);
        if (ownPlayback_->Create(CDlgRecPlayback::IDD, this)) {
            ownPlayback_->ShowWindow(SW_SHOW);
            playback_ = ownPlayback_.get();
        }
    }
    strip_ = std::make_unique<CDlgBrixResAndBack>(5, this);
    if (strip_->Create(CDlgBrixResAndBack::IDD, this))
        strip_->ShowWindow(COMMONVERSION_IsVersions(edition::kFixedTop) ? SW_SHOW : SW_HIDE);
    Layout();
    return TRUE;
}

// The page does not own a pane given here, so the caller must unset it with nullptr before
// destroying it. Any pane other than the page's own, nullptr included, also destroys the page's
// own one; after nullptr the results fill the right side.
void CDlgRecSearch::SetPlaybackPane(IRecPlayback* pane) {
    if (ownPlayback_ && pane != ownPlayback_.get()) {
        if (ownPlayback_->GetSafeHwnd()) ownPlayback_->DestroyWindow();
        ownPlayback_.reset();
    }
    playback_ = pane;
    Layout();
}

// The modes are remembered as well, because they may be set before OnInitDialog creates the
// playback pane.
void CDlgRecSearch::SetPictureModes(const IPictureModes* modes) {
    pictureModes_ = modes;
    if (ownPlayback_) ownPlayback_->SetPictureModes(modes);
}

// Takes effect once OnInitDialog has made the result pane; the page itself does not remember the
// handle.
void CDlgRecSearch::SetEventPane(HWND pane) {
    if (info_) info_->SetEventPane(pane);
}

void CDlgRecSearch::SetTopTag(fdtopbar::CDlgTopTag* topTag) {
    if (strip_) strip_->SetTopTag(topTag);
}

void CDlgRecSearch::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    Layout();
}

// Places the condition pane as a left column whose width depends on the edition, then divides the
// rest: video above, results in the lower 30 percent. Called from several places, it returns early
// until the condition pane has a window.
void CDlgRecSearch::Layout() {
    const QRect c = GetClientRect();
    if (c.height() <= 0 || !condition_ || !condition_->GetSafeHwnd()) return;
    const int L = c.left(), T = c.top(), R = c.left() + c.width(), B = c.top() + c.height();
    int column = 0;
    if (COMMONVERSION_IsVersions(edition::kFramed)) {
        // A QRect built from two points includes both of them, hence the - 1: with L = 0 the pane
        // covers 5 to 299, which leaves 5 pixels before the right side starts at 305.
        condition_->MoveWindow(QRect(QPoint(L + 5, T + 5), QPoint(300 - 5 - 1, B - 5 - 1)));
        column = 305;
    } else if (COMMONVERSION_IsVersions(edition::kFixedTop)) {
        if (strip_ && strip_->GetSafeHwnd()) strip_->MoveWindow(L, T, 285, 50);
        condition_->MoveWindow(L, T + 50, 285, std::max(0, B - T - 50));
        column = 285;
        if (strip_) {
            // Read after the condition pane has been moved, so that the strip's buttons line up
            // with its new position.
            const QRect g = condition_->GetLocationRect();
            strip_->LayoutButtons(g.left(), g.width());
        }
    } else {
        // A configured width of 0 or less falls back to 245.
        const int width = COMMONINI_ReadIniInt(69) > 0 ? COMMONINI_ReadIniInt(69) : 245;
        condition_->MoveWindow(L, T, width, B - T);
        column = width;
    }
    const int x = L + column;
    // The fraction is cut off: a height of 605 gives 181 for the results and leaves 424 for the
    // video.
    const int resultHeight = int((B - T) * 0.3);
    CWnd* play = playback_ ? playback_->Window() : nullptr;
    if (info_ && info_->GetSafeHwnd()) {
        // without a playback pane the results take the whole right side
        if (play) info_->MoveWindow(x, B - resultHeight, std::max(0, R - x), resultHeight);
        else info_->MoveWindow(x, T, std::max(0, R - x), B - T);
    }
    if (play && play->GetSafeHwnd()) play->MoveWindow(x, T, std::max(0, R - x), std::max(0, B - resultHeight - T));
    if (COMMONVERSION_IsVersions(edition::kFramed)) {
        QPainterPath path;
        path.addRoundedRect(QRectF(c), 3, 3);
        SetWindowRgn(QRegion(path.toFillPolygon().toPolygon()));
    }
}

void CDlgRecSearch::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    if (show) RedrawResultList();
}

void CDlgRecSearch::OnPaint(QPainter& dc) {
    const QRect c = GetClientRect();
    if (COMMONVERSION_IsVersions(edition::kFramed)) {
        dc.fillRect(c, QColor(255, 255, 255));
        // Paints the column behind the condition pane, 300 wide as in Layout; the pane's 5 pixel
        // margin shows this colour.
        dc.fillRect(QRect(QPoint(c.left(), c.top() + 1), QPoint(300 - 1, c.bottom() - 1)), QColor(0x28, 0x15, 0x6E));
    } else {
        dc.fillRect(c, QColor(0xD2, 0xD2, 0xD2));
    }
}

void CDlgRecSearch::OnDestroy() {
    // the panes' windows go first, then their objects, in the page's order
    if (condition_ && condition_->GetSafeHwnd()) condition_->DestroyWindow();
    condition_.reset();
    if (info_ && info_->GetSafeHwnd()) info_->DestroyWindow();
    info_.reset();
    if (strip_ && strip_->GetSafeHwnd()) strip_->DestroyWindow();
    strip_.reset();
    if (loading_ && loading_->GetSafeHwnd()) loading_->DestroyWindow();
    loading_.reset();
    // Cleared before the window goes, so that nothing is forwarded to a pane being destroyed. A
    // pane set from outside is left untouched, as it belongs to its owner.
    if (ownPlayback_ && playback_ == ownPlayback_.get()) playback_ = nullptr;
    if (ownPlayback_ && ownPlayback_->GetSafeHwnd()) ownPlayback_->DestroyWindow();
    ownPlayback_.reset();
    CDialog::OnDestroy();
}

// To be called after the login, when the user's rights are known. The download server choice stays
// only if the server is enabled and the layout shows it; the file type controls are updated after
// that decision.
void CDlgRecSearch::ApplyUserRights() {
    if (info_) info_->ResumeQueue();  // downloads of the last run go on after the login
    if (playback_) playback_->ShowSoundButton();
    if (!condition_) return;
    if (!CSvrConfig::Instance().IsDownSvrEnable() || !COMMONLAYOUT_IsShowLayoutWnd(22)) condition_->HideDownloadServer();
    condition_->UpdateFileTypeControls();
}

void CDlgRecSearch::SetSearchDevice(fleetbase::VehicleId vehicleId, int channel) {
    if (condition_) condition_->SetSearchDevice(vehicleId, channel);
}

void CDlgRecSearch::ResetDisplayRatio() {
    if (playback_) playback_->ResetDisplayRatio();
}

void CDlgRecSearch::RelayoutPlaybackWindows() {
    if (playback_) playback_->RelayoutPlaybackWindows();
}

void CDlgRecSearch::RedrawResultList() {
    // The repaint is left to the result pane's timer, 100 ms later, instead of being done in the
    // middle of showing the page.
    if (info_ && info_->GetSafeHwnd()) info_->SetTimer(CDlgRecSearchInfo::kTimerRepaint, 100);
}

// Without a condition pane the result is a null QDateTime, so callers must be ready for an invalid
// date.
QDateTime CDlgRecSearch::GetSearchBeginStamp() const {
    return condition_ ? condition_->GetSearchBeginStamp() : QDateTime();
}

}  // namespace fdrecord
