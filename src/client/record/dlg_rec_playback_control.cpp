/*
 * Runs the bar's buttons, sliders and timers against one CPlayback session, which lives from
 * OnInitDialog to OnDestroy. playState_ is the shared state: starting, pausing, stopping and the
 * session's end notice change it, and the pictures and the enabling of the controls are then
 * derived from it. The timers pull speed and positions out of the session, while slider moves go
 * back to it as seeks and volume changes. The button handlers use the session directly, so the
 * dialog must have been initialised before they are called. Layout depends on the edition and on
 * picture sizes, so it runs again after the play or sound picture changes.
 */
#include "dlg_rec_playback_control.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "client/video/pv_frame_wnd.h"
#include "foundation/controls/path_manager.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"
#include "port/codepage.h"
#include "port/paths.h"
#include "rec_ui_util.h"

using namespace portui;

namespace fdrecord {

namespace {
// The static initialiser makes the registration happen once, however many bars are constructed.
void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgRecPlaybackControl::IDD, 400, 42, QString(), WS_CHILD, {
            {CDlgRecPlaybackControl::IDC_PLAY, CtlKind::Button, QString(), 40, 20, 16, 16, BS_OWNERDRAW},
            {CDlgRecPlaybackControl::IDC_STOP, CtlKind::Button, QString(), 60, 20, 16, 16, BS_OWNERDRAW},
            {CDlgRecPlaybackControl::IDC_IFRAME, CtlKind::Button, QString(), 80, 20, 16, 16, BS_OWNERDRAW},
            {CDlgRecPlaybackControl::IDC_CAPTURE, CtlKind::Button, QString(), 100, 20, 16, 16, BS_OWNERDRAW},
            {CDlgRecPlaybackControl::IDC_SOUND, CtlKind::Button, QString(), 300, 20, 16, 16, BS_OWNERDRAW}}});
        return true;
    }();
    (void)done;
}

// A COLORREF keeps red in its low byte, the reverse of the usual RRGGBB reading: 0xD15A6F becomes
// red 0x6F, green 0x5A, blue 0xD1.
QColor Colour(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QString FormatSecondText(int s) { return QString::fromStdWString(FormatSecond(s)); }

// A button's normal and hover pictures from the skin folder.
void Skin(fdui::CCxButton& b, const char* normal, const char* over) {
    // The file names are appended without a separator, so the skin path has to end with one.
    const std::string& skin = fdui::CPathManager::Get().GetSkinPath();
    b.SetImages((skin + normal).c_str(), (skin + over).c_str());
}
}  // namespace

// P is the number of pixels per position and p0 the plain proportional position; the last two
// terms correct it for the thumb width. With a channel from 0 to 100, thumb 10 and maximum 100, x
// = 50 gives 50 + 4 - 1.25, cut to 52. At the ends the result leaves the range (x = 0 gives -2, x
// = 100 gives 108), so the caller has to clamp it. An empty channel or range gives 0 and avoids
// the division by zero.
int ClickedSliderPos(int x, int channelLeft, int channelRight, int thumbWidth, int maximum) {
    const float W = float(channelRight - channelLeft);
    if (W <= 0 || maximum <= 0) return 0;
    const float t = float(thumbWidth), M = float(maximum), fx = float(x);
    const float P = W / M;
    const float p0 = (fx - float(channelLeft) + P - 1) / P;
    const float p = p0 + 4 * t * p0 / (5 * W) - t * M * (W - fx) / (4 * W * W);
    return int(p);
}

// The comma expression registers the template before the base class constructor receives its id.
CDlgRecPlaybackControl::CDlgRecPlaybackControl(CWnd* parent) : CDialog((RegisterTemplate(), UINT(IDD)), parent) {
    MapCommand(IDC_PLAY, [this] { OnPlay(); });
    MapCommand(IDC_STOP, [this] { OnStop(); });
    MapCommand(IDC_IFRAME, [this] { OnIFrame(); });
    MapCommand(IDC_CAPTURE, [this] { OnCapture(); });
    MapCommand(IDC_SOUND, [this] { OnSound(); });
    MapMessage(WM_PLAYBACK_NOTIFY, [this](WPARAM w, LPARAM l) {
        // the end of a play that a newer one replaced is not the newer one's
        if (playback_ && uint64_t(l) == playback_->PlayToken()) OnPlaybackNotify(int(w));
        return LRESULT(0);
    });
    // Serves both slider messages, so the volume follows the thumb during a drag as well as at its
    // end. In the stopped state nothing is sent.
    auto volume = [this](WPARAM w, LPARAM l) {
        if (w == IDC_VOLUME && playState_ != kStopped && playback_) playback_->SetVolume(int(l));
        return LRESULT(0);
    };
    MapMessage(WM_SLIDER_TRACKING, volume);
    MapMessage(WM_SLIDER_CHANGED, volume);
}

CDlgRecPlaybackControl::~CDlgRecPlaybackControl() {
    if (!captureDir_.empty()) ::rmdir(captureDir_.c_str());  // only when the pictures have gone
}

// An id outside the listed ones yields the sound button.
fdui::CCxButton& CDlgRecPlaybackControl::button(UINT id) {
    switch (id) {
        case IDC_PLAY: return play_;
        case IDC_STOP: return stop_;
        case IDC_IFRAME: return iframe_btn_;
        case IDC_CAPTURE: return capture_;
        default: return sound_btn_;
    }
}

BOOL CDlgRecPlaybackControl::OnInitDialog() {
    CDialog::OnInitDialog();
    playback_ = std::make_unique<CPlayback>();
    playback_->SetNotify(m_hWnd, WM_PLAYBACK_NOTIFY);
    // The same 0 to 100 range is given to the time slider below, so positions pass between the two
    // without scaling.
    playback_->SetSliderRange(100);
    for (UINT id : {IDC_PLAY, IDC_STOP, IDC_IFRAME, IDC_CAPTURE, IDC_SOUND}) button(id).SubclassDlgItem(id, this);

    time_.Create(this, QRect(55, 4, 200, 25), IDC_TIME);
    COLORREF bk, thumb, progress, channel;
    if (COMMONVERSION_IsVersions(edition::kFramed)) {
        bk = 0xD15A6F, thumb = 0x6B5C59, progress = 0x00FAFF, channel = 0xAAA7A2;
    } else if (COMMONVERSION_IsVersions(edition::kFixedTop) && COMMONVERSION_IsSubVersions(edition::kSubDark)) {
        bk = 0x8A8A8A, thumb = 0xFFFFFF, progress = 0x2A75E1, channel = 0x8A8A8A;
    } else if (COMMONVERSION_IsVersions(edition::kFixedTop)) {
        bk = 0xCD914F, thumb = 0xFFFFFF, progress = 0xBB7528, channel = 0xCD914F;
    } else {
        bk = COMMONUI_GetUIColor(9), thumb = COMMONUI_GetUIColor(10), progress = COMMONUI_GetUIColor(11),
        channel = COMMONUI_GetUIColor(9);
    }
    time_.SetBkColor(bk);
    time_.SetThumbColor(thumb);
    time_.SetProgressColor(progress);
    time_.SetChannelColor(channel);
    time_.m_bOwnThumb = 1;
    time_.SetRange(0, 100, FALSE);
    time_.SetProgressRange(0, 100);

    volume_.Create(this, QRect(300, 34, 90, 20), IDC_VOLUME);
    if (COMMONVERSION_IsSubVersions(edition::kSubDark)) volume_.SetBitmapChannel(451, 135, true);
    else volume_.SetBitmapChannel(345, 346, true);
    volume_.SetRangeMin(0, 100);
    volume_.SetPos(30);
    volume_.m_nMarginLeft = 4;
    volume_.m_nMarginRight = 4;
    volume_.SetPageSize(10);

    Skin(stop_, "playback_stop.jpg", "playback_stop_over.jpg");
    if (COMMONVERSION_IsVersions(edition::kFramed)) {
        Skin(iframe_btn_, "playback_i_fram_small.jpg", "playback_i_fram_over_small.jpg");
        Skin(capture_, "playback_cap_small.jpg", "playback_cap_over_small.jpg");
    } else {
        Skin(iframe_btn_, "playback_i_fram.jpg", "playback_i_fram_over.jpg");
        Skin(capture_, "playback_cap.jpg", "playback_cap_over.jpg");
    }
    SetButtonWords(iframe_btn_, 27106);
    SetButtonWords(stop_, 27103);
    SetButtonWords(capture_, 39009);
    UpdatePlayButton();
    UpdateSoundButton();
    EnableControls();
    tips_.AddButtonTips(this);
    // Set after the tips are registered: from here on SetButtonWords also updates a button's tip,
    // while the calls above set just its window text.
    tipsMade_ = true;
    Layout();
    return TRUE;
}

// Returns 0 on success, 1 before the dialog is initialised, otherwise the session's own error
// code. The I-frame and sound flags survive between plays and are applied to the new one here.
int CDlgRecPlaybackControl::StartPlay(const PlayStart& s) {
    if (!playback_) return 1;
    const int r = playback_->StartPlayback(s.file, s.channel, s.startMs, s.lengthMs, iframe_, s.videoWindow);
    if (r != 0) {
        playState_ = kStopped;
        return r;
    }
    time_.SetPos(0);
    time_.SetProgressPos(0);
    if (sound_ == 1) playback_->PlaySound(1);
    // A replay comes without a file, so the begin and end times of the last record stay on
    // display.
    if (s.file) {
        beginSecond_ = int(s.file->nBeginSecond);
        endSecond_ = int(s.file->nEndSecond);
        beginText_ = FormatSecondText(beginSecond_);
        endText_ = FormatSecondText(endSecond_);
        Invalidate(FALSE);
        Invalidate(FALSE);
    }
    // The state has to change before the two calls below, because both read it; in the stopped
    // state EnableControls would disable the controls and zero the sliders.
    playState_ = kPlaying;
    UpdatePlayButton();
    EnableControls();
    for (UINT_PTR t : {kTimerFlow, kTimerPlayPos, kTimerDownPos}) SetTimer(t, 1000);
    return 0;
}

void CDlgRecPlaybackControl::KillTimers() {
    for (UINT_PTR t : {kTimerPlayPos, kTimerFlow, kTimerDownPos}) KillTimer(t);
}

// Does nothing when already stopped, so it may be called repeatedly. Unlike the natural end of a
// record, which just stops the session, this also closes it.
void CDlgRecPlaybackControl::StopPlay() {
    if (playState_ == kStopped) return;
    KillTimers();
    playback_->Stop();
    playback_->Close();
    playState_ = kStopped;
    UpdatePlayButton();
    EnableControls();
}

void CDlgRecPlaybackControl::OnStop() { StopPlay(); }

void CDlgRecPlaybackControl::OnPlay() {
    if (playState_ == kPlaying) {
        playback_->Pause(1);
        playState_ = kPaused;
    } else if (playState_ == kPaused) {
        playback_->Pause(0);
        playState_ = kPlaying;
    } else {
        // replays the last record from its start into the last window
        PlayStart s;
        // The session counts in 64 bits but the field is an int, so the length is capped at
        // INT32_MAX milliseconds, a little under 25 days.
        s.lengthMs = int(std::min<int64_t>(playback_->GetLengthMs(), INT32_MAX));
        StartPlay(s);
    }
    UpdatePlayButton();
}

// An end or a failure brings the bar to the stopped state; the end of the stream does not, since
// what has arrived is still being played.
void CDlgRecPlaybackControl::OnPlaybackNotify(int code) {
    if (code == kPbEnded || code == kPbFailed) {
        KillTimers();
        playback_->Stop();
        if (code == kPbEnded) {
            time_.SetPos(0);
            time_.SetProgressPos(0);
        }
        playState_ = kStopped;
        UpdatePlayButton();
        EnableControls();
    } else if (code == kPbStreamDone) {
        // The play position timer keeps running. The data position timer will not tick again, so
        // the filled part is set to the full range by hand.
        KillTimer(kTimerFlow);
        KillTimer(kTimerDownPos);
        flowText_.clear();
        Invalidate(FALSE);
        time_.SetProgressPos(100);
    }
}

// Speed and data position are still polled during a pause, because data can go on arriving. The
// play position is polled just while playing, and not during a drag, where it would pull the thumb
// away from the user.
void CDlgRecPlaybackControl::OnTimer(UINT_PTR id) {
    if (id == kTimerFlow && playState_ != kStopped) {
        int kbps = 0;
        playback_->GetFlowRate(kbps);
        flowText_ = QString::asprintf("%d KB/S", kbps);
        Invalidate(FALSE);
    } else if (id == kTimerPlayPos && !tracking_ && playState_ == kPlaying) {
        int pos = 0;
        std::string text;
        if (playback_->GetPlayPos(pos, text) == 0) time_.SetPos(pos);
    } else if (id == kTimerDownPos && playState_ != kStopped) {
        int pos = 0;
        if (playback_->GetDownPos(pos) == 0) time_.SetProgressPos(pos);
    }
}

void CDlgRecPlaybackControl::JumpToCursor() {
    const QPoint p = time_.ScreenToClient(GetCursorPos());
    const QRect c = time_.GetClientRect();
    if (!c.contains(p)) return;  // a key's page step: the slider's own position stands
    const QRect thumb = time_.GetThumbRect();
    // The thumb's centre cannot come nearer to an end than half its width, so the channel is inset
    // by that much on both sides: a client width of 200 and a thumb of 10 give a channel from 5 to
    // 195.
    const int t = thumb.width();
    const int pos = ClickedSliderPos(p.x(), c.left() + t / 2, c.left() + c.width() - t / 2, t, time_.GetRangeMax());
    time_.SetPos(std::clamp(pos, time_.GetRangeMin(), time_.GetRangeMax()));
}

// Handles the time slider; the volume slider reports through its own messages. While tracking_ is
// set, the position timer leaves the thumb alone, and the seek goes out when the movement ends
// rather than at each step.
void CDlgRecPlaybackControl::OnHScroll(UINT code, UINT pos, CWnd* bar) {
    if (bar && bar->GetDlgCtrlID() == IDC_TIME) {
        switch (code) {
            case SB_ENDSCROLL:
                playback_->SeekToSliderPos(time_.GetPos());
                tracking_ = 0;
                break;
            case SB_THUMBPOSITION:
                // a click on the channel: no release follows in this window layer, so the
                // thumb jumps to the click and the seek goes out at once
                JumpToCursor();
                playback_->SeekToSliderPos(time_.GetPos());
                tracking_ = 0;
                break;
            // The numbers are the standard line, page and end scroll codes, treated like a thumb
            // drag in progress.
            case 0: case 1: case 2: case 3: case SB_THUMBTRACK: case 6: case 7:
                tracking_ = 1;
                break;
            default:
                break;
        }
    }
    CDialog::OnHScroll(code, pos, bar);
}

// The flag flips just while a record is playing or paused; when stopped, a click leaves the sound
// choice as it was.
void CDlgRecPlaybackControl::OnSound() {
    if (playState_ != kStopped) {
        sound_ = sound_ ? 0 : 1;
        playback_->PlaySound(sound_);
    }
    UpdateSoundButton();
}

// Works in the stopped state too: the flag is kept and passed along by the next StartPlay.
void CDlgRecPlaybackControl::OnIFrame() {
    iframe_ = iframe_ ? 0 : 1;
    playback_->SetPlayIFrame(iframe_);
    UpdateIFrameButton();
}

// Captures the current picture into a temporary file and hands a record of it to the sink. From
// the creation of the file on, each way out that fails removes it again; a leftover would keep the
// destructor from removing the folder.
void CDlgRecPlaybackControl::OnCapture() {
    if (playState_ == kStopped) return;
    // the pictures go to a private folder under an unpredictable name
    if (captureDir_.empty()) captureDir_ = port::MakePrivateTempDir("fdcapture");
    if (captureDir_.empty()) return;
    std::string templ = captureDir_ + "NuvixbmpXXXXXX";
    // mkstemp writes the final name over the X characters, so it needs a writable, null-terminated
    // buffer. It also creates the file, which reserves the name until the capture fills it.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) return;
    ::close(fd);
    const std::string path(buf.data());
    struct stat st {};
    // The file exists already, but empty, so its presence proves nothing; a size of 0 counts as a
    // failed capture.
    if (playback_->CaptureBMP(&path) != 0 || ::stat(path.c_str(), &st) != 0 || st.st_size == 0) {
        ::unlink(path.c_str());
        return;
    }
    fleetbase::DeviceIdno idno;
    int channel = 0;
    playback_->GetFileInfo(idno, channel);
    // The record is filed under a vehicle id, so a picture whose device belongs to no known
    // vehicle is dropped.
    const FleetHandle vehicle = fleetbase::VehicleOfDevice(idno);
    if (!vehicle) {
        ::unlink(path.c_str());
        return;
    }
    auto record = std::make_unique<PVSnapshotRecord>();
    PutSnapshotRecord(*record, fleetbase::VehicleIdOf(vehicle), channel, port::Utf8ToWide(path));
    // The unique_ptr keeps ownership during the call, so a refused record is freed on return.
    if (!snapshots_ || !snapshots_->PostSnapshot(record.get())) {
        ::unlink(path.c_str());
        return;
    }
    record.release();  // the sink owns it now
}

void CDlgRecPlaybackControl::ShowSoundButton() {
    sound_btn_.ShowWindow(COMMONPRIVILEGE_IsPrivilege(622) ? SW_SHOW : SW_HIDE);
}

// Without a session both calls answer 1, the same failure value StartPlay uses.
int CDlgRecPlaybackControl::AdjustVideoRect() { return playback_ ? playback_->AdjustVideoRect() : 1; }
int CDlgRecPlaybackControl::FlashVideo() { return playback_ ? playback_->FlashVideo() : 1; }

void CDlgRecPlaybackControl::SetButtonWords(fdui::CCxButton& b, int text) {
    b.SetText(QString());
    b.SetWindowText(Tx(text));
    if (tipsMade_) tips_.AddTool(&b, Tx(text));
}

// Paused and stopped share the play picture, since a click starts the video in either case.
void CDlgRecPlaybackControl::UpdatePlayButton() {
    if (playState_ == kPlaying) {
        Skin(play_, "playback_pause.jpg", "playback_pause_over.jpg");
        SetButtonWords(play_, 27102);
    } else {
        Skin(play_, "playback_play.jpg", "playback_play_over.jpg");
        SetButtonWords(play_, 27101);
    }
    Layout();  // the new pictures may have another size
    play_.Invalidate();
}

void CDlgRecPlaybackControl::UpdateSoundButton() {
    if (sound_ == 1) {
        Skin(sound_btn_, "playback_sound_open.jpg", "playback_sound_open_over.jpg");
        SetButtonWords(sound_btn_, 16012);
    } else {
        Skin(sound_btn_, "playback_sound_close.jpg", "playback_sound_close_over.jpg");
        SetButtonWords(sound_btn_, 16011);
    }
    Layout();
    sound_btn_.Invalidate();
}

void CDlgRecPlaybackControl::UpdateIFrameButton() {
    iframe_btn_.SetChecked(iframe_ == 1);
    SetButtonWords(iframe_btn_, iframe_ == 1 ? 27110 : 27106);
    iframe_btn_.Invalidate();
}

// Play and I-frame are left enabled when stopped: one can replay the last record, the other sets
// the mode for the next play.
void CDlgRecPlaybackControl::EnableControls() {
    const BOOL on = playState_ != kStopped ? TRUE : FALSE;
    if (!on) {
        time_.SetPos(0);
        time_.SetProgressPos(0);
    }
    for (CWnd* w : {static_cast<CWnd*>(&stop_), static_cast<CWnd*>(&capture_), static_cast<CWnd*>(&sound_btn_),
                    static_cast<CWnd*>(&time_)})
        if (w->GetSafeHwnd()) w->EnableWindow(on);
}

void CDlgRecPlaybackControl::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // A window region does not grow with its window, so the rounded corners are cut anew for each
    // size.
    SetWindowRoundRgn(this, 6, 6);
    Layout();
}

void CDlgRecPlaybackControl::Layout() {
    // Sizing can happen before OnInitDialog has created the slider; there is nothing to place
    // then.
    if (!time_.GetSafeHwnd()) return;
    const QRect R = GetClientRect();
    const int L = R.left(), T = R.top(), Rt = R.left() + R.width();
    // a button keeps its picture's size; without its picture it still gets room
    auto size = [](CWnd& w) {
        const QSize s = w.GetWindowRect().size();
        return s.isEmpty() ? QSize(40, 24) : s;
    };
    const QSize playSz = size(play_);
    if (!COMMONVERSION_IsVersions(edition::kFramed)) {
        // the times at the slider's ends as wide as the window's font draws them
        const QFontMetrics fm(widget() ? widget()->font() : QFont());
        // tw is reserved on both sides of the slider. With a bar 400 wide and a text width of 54,
        // tw is 60: the slider starts at 65, is 400 - 5 - 120 = 275 wide and ends at 340, where
        // the end time begins.
        const int tw = std::max(50, fm.horizontalAdvance(QStringLiteral("00:00:00")) + 6);
        beginRect_ = QRect(L + 5, T + 4, tw - 5, 25);
        time_.MoveWindow(L + 5 + tw, T + 4, std::max(0, R.width() - 5 - 2 * tw), 25);
        endRect_ = QRect(Rt - tw, T + 4, tw, 25);
        const int y = T + 29 + (COMMONVERSION_IsVersions(edition::kFixedTop) ? 0 : 1);
        const int h = playSz.height();
        int x = L + 5 + tw;
        for (CWnd* b : {static_cast<CWnd*>(&play_), static_cast<CWnd*>(&stop_), static_cast<CWnd*>(&iframe_btn_),
                        static_cast<CWnd*>(&capture_)}) {
            const int w = size(*b).width();
            b->MoveWindow(x, y, w, h);
            x += w + 7;
        }
        // x already includes the 7 pixel gap after the last button, so the speed text starts 20
        // pixels from that button's edge.
        flowRect_ = QRect(x - 7 + 20, y, 100, h);
        QSize s = size(sound_btn_);
        int sy = y;
        if (COMMONVERSION_IsVersions(edition::kFixedTop)) {
            sy -= 2;
            s.setHeight(s.width());
        }
        sound_btn_.MoveWindow(Rt - 100, sy, s.width(), s.height());
        // The volume slider takes what is left up to 5 pixels from the right edge: with a bar 400
        // wide and a sound button of 20 it runs from 325 to 395.
        const int vx = Rt - 100 + s.width() + 5;
        volume_.MoveWindow(vx, sy, std::max(0, Rt - 5 - vx), s.height());
    } else {
        play_.MoveWindow(L + 7, T + 6, playSz.width(), playSz.height());
        const QSize stopSz = size(stop_);
        const int sx = L + 7 + playSz.width() + 7;
        stop_.MoveWindow(sx, T + 6, stopSz.width(), stopSz.height());
        const QSize ifSz = size(iframe_btn_);
        const int tx = sx + stopSz.width() + 7;
        // The slider sits above the I-frame and capture buttons and gets the height they leave.
        // With a play button 50 high and an I-frame button 20 high it is 50 - 20 - 6 = 24 high,
        // and the lower row ends 6 pixels above the play button's bottom.
        const int th = std::max(0, playSz.height() - ifSz.height() - 6);
        time_.MoveWindow(tx, T + 6, std::max(0, Rt - 110 - tx), th);
        iframe_btn_.MoveWindow(tx, T + 6 + th, ifSz.width(), ifSz.height());
        const QSize capSz = size(capture_);
        capture_.MoveWindow(tx + ifSz.width() + 7, T + 6 + th, capSz.width(), capSz.height());
        const QSize s = size(sound_btn_);
        const int top = T + 6 + playSz.height() - s.height() - 12;
        sound_btn_.MoveWindow(Rt - 103, top, s.width(), s.height());
        const int vx = Rt - 103 + s.width();
        volume_.MoveWindow(vx, top, std::max(0, Rt - 5 - vx), s.height());
        // This edition draws neither the times nor the speed, so their areas are emptied.
        beginRect_ = endRect_ = flowRect_ = QRect();
    }
}

void CDlgRecPlaybackControl::OnPaint(QPainter& dc) {
    const QRect R = GetClientRect();
    if (COMMONVERSION_IsVersions(edition::kFramed)) {
        dc.fillRect(R, Colour(0xD5D2CD));
    } else if (COMMONVERSION_IsVersions(edition::kFixedTop)) {
        if (COMMONVERSION_IsSubVersions(edition::kSubDark)) {
            dc.fillRect(R, Colour(0x4E4E4E));
        } else {
            QLinearGradient g(R.topLeft(), R.bottomLeft());
            g.setColorAt(0, Colour(0xC68646));
            g.setColorAt(1, Colour(0xA16B36));
            dc.fillRect(R, g);
        }
    } else {
        COMMONUI_DrawDlgRecPlaybackControlBK(dc, this);
    }
    if (!COMMONVERSION_IsVersions(edition::kFramed)) {
        dc.setPen(COMMONVERSION_IsVersions(edition::kFixedTop) ? QColor(Qt::white) : QColor(Qt::black));
        dc.drawText(beginRect_, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, beginText_);
        dc.drawText(endRect_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, endText_);
        dc.drawText(flowRect_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, flowText_);
    } else {
        // separators right of the play button, the stop button and the time slider
        auto sep = [&](int x, int top, int bottom) {
            const COLORREF c[3] = {0xC8C8C8, 0xB4B4B4, 0xC8C8C8};
            for (int i = 0; i < 3; ++i) {
                dc.setPen(Colour(c[i]));
                dc.drawLine(x + i, top, x + i, bottom);
            }
        };
        // GetWindowRect answers in screen coordinates, while painting needs the bar's own.
        auto rectOf = [this](CWnd& w) { return QRect(ScreenToClient(w.GetWindowRect().topLeft()), w.GetWindowRect().size()); };
        const QRect p = rectOf(play_), s = rectOf(stop_), t = rectOf(time_), i = rectOf(iframe_btn_);
        // QRect::right() is the last pixel inside, so + 1 steps out of the button and + 2 leaves a
        // margin. The three lines then fill pixels 2 to 4 of the 7 pixel gap made by Layout, which
        // centres them.
        sep(p.right() + 1 + 2, p.top(), p.bottom());
        sep(s.right() + 1 + 2, s.top(), s.bottom());
        // The I-frame button ends 6 pixels above the play button, so the added 6 brings this
        // separator down to the level of the others.
        sep(t.right() + 1 + 2, t.top(), i.bottom() + 6);
    }
}

// Once the session is gone, the stopped state makes StopPlay and OnCapture return early, and the
// notify handler ignores messages that are still queued.
void CDlgRecPlaybackControl::OnDestroy() {
    KillTimers();
    if (playback_) playback_->Close();
    playback_.reset();
    playState_ = kStopped;
    CDialog::OnDestroy();
}

BOOL CDlgRecPlaybackControl::PreTranslateMessage(MSG* msg) {
    // Return and Escape are kept from the dialog's own key handling, which would take them as OK
    // and Cancel. FALSE lets them go on to the focused window as ordinary keys.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return FALSE;
    tips_.RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
}

}  // namespace fdrecord
