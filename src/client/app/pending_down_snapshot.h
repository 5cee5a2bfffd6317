#pragma once
// Stand-in for the recordings subsystem's snapshot download (CDownSnapshot), not
// built yet: asks a device for one picture of a channel through a snapshot session
// of the media session library and writes it into a file; the end is posted to a
// notify window (wParam 1 failed, 3 finished). Made, started once, stopped and
// deleted by its user on the window thread; the session's callbacks write the file
// and post.
#include <cstdio>
#include <mutex>
#include <string>

#include "mediasess/mediasess.h"
#include "port/winmsg.h"

class CDownSnapshot {
public:
    CDownSnapshot() = default;
    ~CDownSnapshot();
    CDownSnapshot(const CDownSnapshot&) = delete;
    CDownSnapshot& operator=(const CDownSnapshot&) = delete;

    void SetFile(const std::string& path, int devId, int channel);
    void SetNotify(port::HWND wnd, port::UINT msg) {
        notifyWnd_ = wnd;
        notifyMsg_ = msg;
    }
    // 1 when the session started.
    int Start();
    // 1 when a session existed; the file is complete after this.
    int Stop();
    // The picture's path (a JPEG made from a key frame replaces the first path).
    std::string Path();

private:
    static void MsgCB(int msg, void* user);
    static void DataCB(const uint8_t* data, int len, int offset, void* user);
    void WriteAt(const uint8_t* data, int len, int offset);

    std::mutex mu_;
    std::string path_;
    int devId_ = 0, channel_ = 0;
    std::FILE* file_ = nullptr;
    MEDIASESS_HANDLE session_{};
    port::HWND notifyWnd_ = 0;
    port::UINT notifyMsg_ = 0;
};
