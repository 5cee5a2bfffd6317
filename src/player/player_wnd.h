#pragma once
// The local recording player: one recording file played through the stream player
// into a video window, with play/pause, a step of one frame while paused, sound on and
// off, and a position slider to seek; the time shown is the position in the file and
// its length. Besides the stream player's own recording files it plays recordings
// as recorders store them (downloaded files and time spans), through a copy in the
// stream player's format kept in a temporary folder while the file is open.
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>

#include "outside/streamplay/streamplay.h"
#include "port/ui/portui.h"

namespace fdplayer {

// "mm:ss" or "h:mm:ss" of a time in milliseconds.
QString TimeText(uint64_t ms);

class CPlayerWnd : public portui::CWnd {
public:
    enum : portui::UINT { IDC_PLAY = 1001, IDC_STEP = 1002, IDC_SOUND = 1003, IDC_SEEK = 1004, IDC_VIDEO = 1005 };
    static constexpr portui::UINT_PTR kTimerPos = 1;
    static constexpr int kBarHeight = 36;

    CPlayerWnd();
    ~CPlayerWnd() override;

    // Opens and starts playing the file; false (and a reason) when it cannot be played.
    bool Open(const std::string& path, std::string* reason = nullptr);
    void Close();
    void PlayPause();
    // One frame forward while paused (pauses first when playing).
    void Step();
    void ToggleSound();
    void SeekTo(uint32_t ms);

    bool isOpen() const { return handle_ != 0; }
    bool paused() const { return paused_; }
    bool soundOn() const { return sound_; }
    bool ended() const { return ended_; }
    uint32_t lengthMs() const { return lengthMs_; }
    uint32_t PlayTimeMs() const;
    const QString& timeText() const { return timeText_; }
    int CaptureBMP(const std::string& path) const;
    portui::CSliderCtrl& seekSlider() { return seek_; }

    int OnCreate() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnHScroll(portui::UINT code, portui::UINT pos, portui::CWnd* bar) override;
    void OnDestroy() override;

private:
    static void OnEnd(STREAMPLAY_Handle handle, void* user);
    void UpdateButtons();
    void UpdateTime();

    STREAMPLAY_Handle handle_ = 0;
    std::unique_ptr<QTemporaryDir> copy_;  // the converted copy of a recorder's recording
    port::HWND notify_ = 0;  // read by the end callback while a file is open
    std::unique_ptr<portui::CVideoWnd> video_;
    portui::CButton play_, step_, sound_btn_;
    portui::CSliderCtrl seek_;
    uint32_t lengthMs_ = 0;
    bool paused_ = false, sound_ = true, ended_ = false, tracking_ = false;
    QString timeText_;
};

}  // namespace fdplayer
