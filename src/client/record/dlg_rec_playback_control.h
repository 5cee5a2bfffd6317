#pragma once
// The control bar under the playback video window: play/pause, stop, I-frame only,
// capture, sound and volume, the time slider (its filled part shows how far the data
// has arrived) with the begin and end times, and the receive speed. It owns one
// playback session and drives it from its buttons and three one-second timers.
#include <QtCore/QRect>
#include <QtCore/QString>

#include <memory>
#include <string>

#include "client/controls/bitmap_slider.h"
#include "client/controls/pro_slider_ctrl.h"
#include "foundation/controls/cx_button.h"
#include "foundation/controls/tip_smart.h"
#include "port/ui/portui.h"
#include "down_file.h"  // WM_PLAYBACK_NOTIFY

struct PVSnapshotRecord;
#include "rec_playback.h"

namespace fdrecord {



// What the pane hands to StartPlay.
struct PlayStart {
    const _tagGPSFile* file = nullptr;
    int channel = 0;
    int startMs = 0;
    int lengthMs = 0;
    unsigned long videoWindow = 0;
};

// The slider position under a click at x (the page steps of a click on the channel
// are replaced by the point under the cursor): channel from left to right, thumb
// width, range maximum; single precision as the bar has always computed it.
int ClickedSliderPos(int x, int channelLeft, int channelRight, int thumbWidth, int maximum);

class CDlgRecPlaybackControl : public portui::CDialog {
public:
    enum { IDD = 341 };
    enum : portui::UINT {
        IDC_PLAY = 1004, IDC_STOP = 1006, IDC_IFRAME = 1089, IDC_CAPTURE = 1090, IDC_SOUND = 1015,
        IDC_TIME = 1442, IDC_VOLUME = 1444
    };
    static constexpr portui::UINT_PTR kTimerFlow = 1, kTimerPlayPos = 2, kTimerDownPos = 3;
    enum PlayState { kStopped = 0, kPlaying = 1, kPaused = 2 };

    // Where a captured picture goes (the event pane's capture list, which owns the
    // record once it took it): false when it was not taken.
    class ISnapshotSink {
    public:
        virtual ~ISnapshotSink() = default;
        virtual bool PostSnapshot(PVSnapshotRecord* record) = 0;
    };
    explicit CDlgRecPlaybackControl(portui::CWnd* parent = nullptr);

    // Where captures go: required, linked by the wiring once the panes exist and
    // unlinked with nullptr before they go; unlinked, a capture is refused and its
    // file removed.
    void Link(ISnapshotSink* sink) { snapshots_ = sink; }
    bool IsLinked() const { return snapshots_ != nullptr; }
    ~CDlgRecPlaybackControl() override;

    int StartPlay(const PlayStart& start);
    void StopPlay();
    void ShowSoundButton();
    int AdjustVideoRect();
    int FlashVideo();
    // The button handlers (also reached through the buttons' clicks).
    void OnPlay();
    void OnStop();
    void OnIFrame();
    void OnCapture();
    void OnSound();
    void OnPlaybackNotify(int code);

    int playState() const { return playState_; }
    int soundFlag() const { return sound_; }
    int iframeFlag() const { return iframe_; }
    bool tracking() const { return tracking_ != 0; }
    const QString& flowText() const { return flowText_; }
    const QString& beginText() const { return beginText_; }
    const QString& endText() const { return endText_; }
    CPlayback& playback() { return *playback_; }
    CProSliderCtrl& timeSlider() { return time_; }
    CBitmapSlider& volumeSlider() { return volume_; }
    fdui::CCxButton& button(portui::UINT id);
    QRect flowRect() const { return flowRect_; }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnHScroll(portui::UINT code, portui::UINT pos, portui::CWnd* bar) override;
    void OnDestroy() override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;

private:
    void UpdatePlayButton();
    void UpdateSoundButton();
    // A picture button's words: its tip (its glyph says what it does; no caption over it).
    void SetButtonWords(fdui::CCxButton& b, int text);
    void UpdateIFrameButton();
    void EnableControls();
    void KillTimers();
    void JumpToCursor();
    void Layout();

    fdui::CCxButton capture_, sound_btn_, iframe_btn_, stop_, play_;
    CBitmapSlider volume_;
    CProSliderCtrl time_;
    std::unique_ptr<CPlayback> playback_;
    int playState_ = kStopped;
    int sound_ = 1;
    int iframe_ = 0;
    QString flowText_, beginText_ = QStringLiteral("00:00:00"), endText_ = QStringLiteral("00:00:00");
    int beginSecond_ = 0, endSecond_ = 0;
    QRect beginRect_, endRect_, flowRect_;
    int tracking_ = 0;
    fdui::CTipSmart tips_;
    bool tipsMade_ = false;
    std::string captureDir_;  // private folder of the captured pictures (made on first use)
    ISnapshotSink* snapshots_ = nullptr;
};

}  // namespace fdrecord
