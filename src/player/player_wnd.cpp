/*
 * Plays one recording in a window and keeps its buttons, slider and time text in step with the
 * stream player. Open converts a recorder's file into a temporary copy if needed, then starts
 * playback and a timer that refreshes the position. The end of the file is reported on the
 * player's thread and reaches the window as a posted message, so the state flags change in the
 * window's own loop. Close undoes what Open set up and is shared by reopening, failure, window
 * destruction and the destructor.
 */
#include "player_wnd.h"

#include <QtGui/QPainter>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "player/dev_rec.h"
#include "viddecoder/rec_name.h"

using namespace portui;

namespace fdplayer {

namespace {
constexpr UINT kMsgEnded = WM_USER + 1;

// NotDevice lets Open try the original file, while Failed makes it give up.
enum class Copy { NotDevice, Done, Failed };

// A recorder's recording at `path` written as the stream player's recording file
// `out`; NotDevice when the file is not one (or cannot be read).
Copy CopyDevRecording(const std::string& path, const std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Copy::NotDevice;
    struct stat st {};
    // No frame head is shorter than 16 bytes, and an empty file could not be mapped.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 16) {
        ::close(fd);
        return Copy::NotDevice;
    }
    const size_t size = size_t(st.st_size);
    // The mapping outlives the descriptor, which can therefore be closed at once.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return Copy::NotDevice;
    const auto* data = static_cast<const uint8_t*>(map);
    Copy result = Copy::NotDevice;
    const DevRecording rec = WalkDevRecording(data, size);
    // Without a video frame the file is not taken for a recorder's recording, so an audio-only one
    // goes to the stream player unchanged.
    if (rec.videoFrames > 0) {
        result = Copy::Failed;
        STREAMPLAY_Handle w = 0;
        if (STREAMPLAY_OpenWriter(&w, out.c_str()) == 0 && w) {
            bool ok = true;
            uint64_t last = 0;
            for (const DevFrame& f : rec.frames) {
                // a frame without a stamp of its own goes with the one before it
                if (f.stamp) last = f.stamp;
                ok = STREAMPLAY_WriteFrame(w, data + f.offset, int32_t(f.length), viddec::FrameTag(f.type),
                                           uint32_t(last), uint32_t(last >> 32), 0, 0) == 0;
                if (!ok) break;
            }
            // CloseWriter stands first in the condition so that the writer is closed even after a
            // failed frame.
            if (STREAMPLAY_CloseWriter(w) == 0 && ok) result = Copy::Done;
        }
    }
    ::munmap(map, size);
    return result;
}

}  // namespace

QString TimeText(uint64_t ms) {
    // 65000 ms gives "01:05" and 3725000 ms gives "1:02:05"; the hour appears only from 3600
    // seconds on.
    const uint64_t s = ms / 1000;
    if (s >= 3600) return QString::asprintf("%llu:%02llu:%02llu", (unsigned long long)(s / 3600),
                                           (unsigned long long)(s % 3600 / 60), (unsigned long long)(s % 60));
    return QString::asprintf("%02llu:%02llu", (unsigned long long)(s / 60), (unsigned long long)(s % 60));
}

CPlayerWnd::CPlayerWnd() {
    MapCommand(IDC_PLAY, [this] { PlayPause(); });
    MapCommand(IDC_STEP, [this] { Step(); });
    MapCommand(IDC_SOUND, [this] { ToggleSound(); });
    MapMessage(kMsgEnded, [this](WPARAM, LPARAM) {
        ended_ = true;
        UpdateTime();
        UpdateButtons();
        return LRESULT(0);
    });
}

CPlayerWnd::~CPlayerWnd() { Close(); }

int CPlayerWnd::OnCreate() {
    // The sizes given here are provisional, as OnSize lays the controls out.
    video_ = std::make_unique<CVideoWnd>();
    video_->Create(this, QRect(0, 0, 10, 10), IDC_VIDEO);
    play_.Create(this, QRect(0, 0, 40, 28), IDC_PLAY);
    step_.Create(this, QRect(0, 0, 40, 28), IDC_STEP);
    sound_btn_.Create(this, QRect(0, 0, 40, 28), IDC_SOUND);
    seek_.Create(this, QRect(0, 0, 100, 28), IDC_SEEK);
    // The slider counts thousandths of the file's length; UpdateTime and OnHScroll convert with
    // the same 1000.
    seek_.SetRange(0, 1000);
    step_.SetWindowText(QStringLiteral(">|"));
    UpdateButtons();
    return CWnd::OnCreate();
}

void CPlayerWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A size message may come before OnCreate has made the children.
    if (!video_ || !video_->GetSafeHwnd()) return;
    const QRect c = GetClientRect();
    const int barTop = std::max(0, c.height() - kBarHeight);
    video_->MoveWindow(0, 0, c.width(), barTop);
    const int y = barTop + 4;
    play_.MoveWindow(4, y, 40, 28);
    step_.MoveWindow(48, y, 40, 28);
    sound_btn_.MoveWindow(92, y, 40, 28);
    // The 130 pixels left free on the right hold the time text that OnPaint draws; a client width
    // of 800 gives a slider of 534.
    seek_.MoveWindow(136, y, std::max(0, c.width() - 136 - 130), 28);
    if (handle_) STREAMPLAY_AdjustedWndRect(handle_);
}

bool CPlayerWnd::Open(const std::string& path, std::string* reason) {
    Close();
    // Failures after the handle is open leave through Close, so neither the handle nor the
    // temporary folder stays behind.
    auto fail = [&](const char* why) {
        if (reason) *reason = why;
        Close();
        return false;
    };
    if (STREAMPLAY_OpenPlayHandle(&handle_) != 0 || !handle_) return fail("the stream player could not start");
    // A recorder's recording (a downloaded file or time span) plays from a copy in the
    // stream player's format; anything else is given to the stream player as it is.
    std::string play = path;
    copy_ = std::make_unique<QTemporaryDir>();
    // Without a usable temporary folder the copy name is empty, and the original file is tried
    // directly.
    const std::string copy = copy_->isValid() ? copy_->filePath(QStringLiteral("recording")).toStdString() : std::string();
    switch (copy.empty() ? Copy::NotDevice : CopyDevRecording(path, copy)) {
    case Copy::Done: play = copy; break;
    case Copy::NotDevice: copy_.reset(); break;
    case Copy::Failed: return fail("the recording could not be prepared for playing");
    }
    if (STREAMPLAY_OpenFile(handle_, play.c_str(), 0) != 0) return fail("the file is not a recording that can be played");
    STREAMPLAY_FileInfo info{};
    if (STREAMPLAY_GetFileInfo(handle_, &info) == 0) lengthMs_ = info.word[4];
    // Set before the callback is registered, because OnEnd reads it on another thread.
    notify_ = port::HWND(m_hWnd);
    STREAMPLAY_SetEndCallBack(handle_, this, &CPlayerWnd::OnEnd);
    if (video_) STREAMPLAY_SetPlayWnd(handle_, STREAMPLAY_Window(video_->GetNativeWindowId()));
    if (STREAMPLAY_Play(handle_) != 0) return fail("the file could not be played");
    if (sound_) STREAMPLAY_PlaySound(handle_);
    paused_ = false;
    ended_ = false;
    SetTimer(kTimerPos, 250);
    UpdateButtons();
    UpdateTime();
    return true;
}

void CPlayerWnd::OnEnd(STREAMPLAY_Handle, void* user) {
    // the player's thread: only a message to the window
    port::PostMessage(static_cast<CPlayerWnd*>(user)->notify_, kMsgEnded, 0, 0);
}

void CPlayerWnd::Close() {
    if (!handle_) return;
    if (GetSafeHwnd()) KillTimer(kTimerPos);
    // Teardown runs from the callback back to the handle. The copy goes last, since the stream
    // player may have it open until CloseFile.
    STREAMPLAY_SetEndCallBack(handle_, nullptr, nullptr);
    STREAMPLAY_Stop(handle_);
    STREAMPLAY_CloseFile(handle_);
    STREAMPLAY_ClosePlayHandle(handle_);
    handle_ = 0;
    copy_.reset();
}

void CPlayerWnd::PlayPause() {
    if (!handle_) return;
    if (ended_) {
        // after the end, play starts over
        ended_ = false;
        STREAMPLAY_SetPlayTime(handle_, 0);
        STREAMPLAY_Play(handle_);
        paused_ = false;
    } else {
        paused_ = !paused_;
        STREAMPLAY_Pause(handle_, paused_ ? 1 : 0);
    }
    UpdateButtons();
}

void CPlayerWnd::Step() {
    if (!handle_) return;
    if (!paused_) {
        paused_ = true;
        STREAMPLAY_Pause(handle_, 1);
    }
    STREAMPLAY_OneByOne(handle_);
    UpdateButtons();
    UpdateTime();
}

void CPlayerWnd::ToggleSound() {
    // The choice is kept even with no file open, and Open applies it to the next one.
    sound_ = !sound_;
    if (handle_) {
        if (sound_) STREAMPLAY_PlaySound(handle_);
        else STREAMPLAY_StopSound(handle_);
    }
    UpdateButtons();
}

void CPlayerWnd::SeekTo(uint32_t ms) {
    if (!handle_) return;
    ended_ = false;
    // Positions past the end are held to the length; while the length is 0, each seek goes to the
    // start.
    STREAMPLAY_SetPlayTime(handle_, std::min(ms, lengthMs_));
    UpdateTime();
}

uint32_t CPlayerWnd::PlayTimeMs() const {
    uint32_t ms = 0;
    if (handle_) STREAMPLAY_GetPlayTime(handle_, &ms);
    return ms;
}

int CPlayerWnd::CaptureBMP(const std::string& path) const {
    // Returns 1 when no file is open, otherwise the stream player's own result.
    return handle_ ? STREAMPLAY_CaptureBMP(handle_, path.c_str()) : 1;
}

void CPlayerWnd::OnTimer(UINT_PTR id) {
    if (id == kTimerPos) UpdateTime();
}

void CPlayerWnd::UpdateTime() {
    const uint32_t ms = PlayTimeMs();
    timeText_ = TimeText(ms) + " / " + TimeText(lengthMs_);
    // While the user drags, the timer must not pull the thumb back, and a length of 0 would divide
    // by zero. The product is 64 bits wide because 32 bits would overflow after about 71 minutes;
    // 30000 of 120000 ms gives 250.
    if (!tracking_ && lengthMs_ > 0 && seek_.GetSafeHwnd())
        seek_.SetPos(int(uint64_t(std::min(ms, lengthMs_)) * 1000 / lengthMs_));
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CPlayerWnd::OnHScroll(UINT code, UINT pos, CWnd* bar) {
    if (bar && bar->GetDlgCtrlID() == IDC_SEEK) {
        // Dragging only raises the flag; the seek happens once, when a different scroll code
        // arrives. Position 250 in a 120000 ms file then seeks to 30000 ms.
        if (code == SB_THUMBTRACK) {
            tracking_ = true;
        } else {
            tracking_ = false;
            SeekTo(uint32_t(uint64_t(seek_.GetPos()) * lengthMs_ / 1000));
        }
    }
    CWnd::OnHScroll(code, pos, bar);
}

void CPlayerWnd::UpdateButtons() {
    if (!play_.GetSafeHwnd()) return;
    // The label shows what the next press does, so a file that has ended offers play even though
    // paused_ is false.
    play_.SetWindowText(paused_ || ended_ ? QStringLiteral(">") : QStringLiteral("||"));
    sound_btn_.SetWindowText(sound_ ? QStringLiteral("((o))") : QStringLiteral("(x)"));
}

void CPlayerWnd::OnPaint(QPainter& dc) {
    const QRect c = GetClientRect();
    dc.fillRect(c, QColor(0x30, 0x30, 0x30));
    dc.setPen(Qt::white);
    // The text begins 126 pixels from the right edge, 4 behind the slider's end.
    dc.drawText(QRect(c.width() - 126, c.height() - kBarHeight, 122, kBarHeight), Qt::AlignRight | Qt::AlignVCenter,
                timeText_);
}

void CPlayerWnd::OnDestroy() {
    // Runs before the base class's handling, because Close stops the timer only while the window
    // handle exists.
    Close();
    CWnd::OnDestroy();
}

}  // namespace fdplayer
