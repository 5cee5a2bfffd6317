#pragma once
// The alarm sound player: plays one WAV file on the sound card (ALSA) on its own
// thread and, when the file has played to its end, posts MM_MCINOTIFY (0x03B9) with
// wParam 1 (MCI_NOTIFY_SUCCESSFUL) to the window it was given; a play that failed
// (the file cannot be read, is not a PCM wave, or the sound card refused it) posts
// wParam 8 (MCI_NOTIFY_FAILURE), so that the window does not play it again at once.
// lParam carries the play's number, so a notice that arrives after a newer Play is
// recognised as stale. Stop ends the play
// without a notification. The device is $FLEETDESK_AUDIO_DEVICE or "default".
// A file that cannot be played is told to the operator once in a message tip (on the
// GUI thread); the same file failing again (the alarm's repeats, later alarms) says
// nothing more.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "wav_parse.h"
#include "port/winmsg.h"

inline constexpr port::UINT MM_MCINOTIFY = 0x03B9;
inline constexpr port::WPARAM MCI_NOTIFY_SUCCESSFUL = 1;
inline constexpr port::WPARAM MCI_NOTIFY_FAILURE = 8;

// Where the player tells the operator about a file it cannot play.
class IWavTips {
public:
    virtual ~IWavTips() = default;
    virtual void ShowMsgTip(const std::wstring& text) = 0;
};

class CPlayWav {
public:
    // The largest file played (bigger ones are refused).
    static constexpr size_t kMaxFileBytes = 32u << 20;

    CPlayWav() = default;
    ~CPlayWav();
    CPlayWav(const CPlayWav&) = delete;
    CPlayWav& operator=(const CPlayWav&) = delete;

    // The program's alarm sound player.
    static CPlayWav& Instance();

    // Stops what plays and starts `path`; the file is read on the player's thread.
    // Returns the play's number (posted as lParam of the end notice), 0 for an
    // empty path.
    uint32_t Play(const std::string& path, port::HWND notify);
    void Stop();
    bool IsPlaying() const { return playing_; }
    uint32_t CurrentPlay() const { return playId_; }

    // The main window's message tip (GUI thread; optional: without it the failure
    // is only in the log). Unlinked with nullptr before the window goes.
    void Link(IWavTips* tips) { *tips_ = tips; }
    bool IsLinked() const { return *tips_ != nullptr; }

    // Plays that ended because the file could not be read or played (counted).
    uint64_t failures() const { return failures_; }

private:
    void Run(std::string path, port::HWND notify, uint32_t id);
    void TellOnce(const std::string& path, const std::string& why);
    bool PlayPcm(const WavData& wav);

    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> playing_{false};
    std::atomic<uint32_t> playId_{0};
    std::atomic<uint64_t> failures_{0};
    std::mutex toldMu_;
    std::set<std::string> told_;  // files whose failure the operator was told
    // Read and set on the GUI thread only; a tip posted by a player that is gone
    // finds it expired.
    std::shared_ptr<IWavTips*> tips_ = std::make_shared<IWavTips*>(nullptr);
};
