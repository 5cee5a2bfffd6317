/*
 * Fetches one snapshot from a device's channel into a file and posts the outcome to a window.
 * Start opens the file and then a media session, whose callbacks reach OnPiece and OnSnapMsg
 * through the two thunks; Stop closes both. lock_ guards the path, the notify target, the file and
 * the state flags, and is released before any call to the session or to Notify.
 */
#include "down_snapshot.h"

#include <cstdio>

#include "client/controls/client_helpers.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "foundation/log_file.h"

namespace fdrecord {
namespace {

void DataThunk(const uint8_t* data, int length, int offset, void* user) {
    static_cast<CDownSnapshot*>(user)->OnPiece(data, length, offset);
}
void MsgThunk(int msg, void* user) { static_cast<CDownSnapshot*>(user)->OnSnapMsg(msg); }

}  // namespace

void CDownObject::SetPath(const std::string& path) {
    std::lock_guard g(lock_);
    path_ = path;
}

std::string CDownObject::GetPath() const {
    std::lock_guard g(lock_);
    return path_;
}

void CDownObject::SetNotify(port::HWND window, port::UINT message) {
    std::lock_guard g(lock_);
    notifyWnd_ = window;
    notifyMsg_ = message;
}

// Copies the target under the lock and posts outside it; without a window nothing is sent.
void CDownObject::Notify(port::WPARAM w, port::LPARAM l) {
    port::HWND wnd;
    port::UINT msg;
    {
        std::lock_guard g(lock_);
        wnd = notifyWnd_;
        msg = notifyMsg_;
    }
    if (wnd) port::PostMessage(wnd, msg, w, l);
}

CDownSnapshot::~CDownSnapshot() { Stop(); }

// Returns 1 only when a session was started; 0 covers a running session as well as each failure.
int CDownSnapshot::Start() {
    std::string idno;
    {
        std::lock_guard g(lock_);
        if (session_) return 0;
        failed_ = false;
        ended_ = false;
        if (!file_.Open(path_)) return 0;
        const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId_);
        const FleetHandle device = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 2, channel_) : FleetHandle{};
        const char* s = device ? COMMONDEV_GetIDNOForChar(device) : nullptr;
        if (!s) return 0;  // the file stays open until Stop or the end
        idno = s;
    }
    MEDIASESS_HANDLE h = 0;
    if (MEDIASESS_SNOpenSnapshot(&h, idno.c_str(), channel_) != 0 || !h) return 0;
    {
        std::lock_guard g(lock_);
        session_ = h;
    }
    // Callbacks are set before the start, so the first piece finds its receiver.
    MEDIASESS_SNSetSnapMsgCB(h, this, &MsgThunk);
    MEDIASESS_SNSetSnapDataCB(h, this, &DataThunk);
    MEDIASESS_SNStartSnapshot(h);
    return 1;
}

int CDownSnapshot::Stop() {
    MEDIASESS_HANDLE h = 0;
    {
        std::lock_guard g(lock_);
        // Taking the handle and zeroing it in one step lets only one caller close the session.
        h = session_;
        session_ = 0;
    }
    if (!h) return 0;
    // outside the lock: the session's callbacks take it
    MEDIASESS_SNStopSnapshot(h);
    MEDIASESS_SNCloseSnapshot(h);
    std::lock_guard g(lock_);
    // The file closes after the session.
    file_.Close();
    return 1;
}

std::wstring CDownSnapshot::GetTitle() { return CLanguage::GetInstance()->GetString(24002); }

// Writes a piece at its own offset. A negative offset is read as unsigned: -2147483648 means
// 2147483648. The first refusal sets failed_, so later pieces and end messages are ignored.
void CDownSnapshot::OnPiece(const uint8_t* data, int length, int offset) {
    bool refused = false;
    {
        std::lock_guard g(lock_);
        if (failed_ || !file_.IsOpen()) return;
        // the peer's offset travels as 32 bits; the piece is checked before it is written
        if (!file_.WriteAt(data, length, uint32_t(offset))) {
            failed_ = true;
            refused = true;
        }
    }
    if (refused) {
        CLogFileA::GetInstance()->WriteLog(2, "CDownSnapshot piece refused offset[%u] len[%d]",
                                           unsigned(uint32_t(offset)), length);
        Notify(1, kSnapPieceRefused);
    }
}

void CDownSnapshot::OnSnapMsg(int msg) {
    // These messages do not end the download.
    if (msg == MEDIASESS_REAL_MSG_STARTED || msg == MEDIASESS_REAL_MSG_ACCEPTED || msg == -7) return;
    {
        std::lock_guard g(lock_);
        if (failed_ || ended_) return;  // the end was reported once already
        if (msg != MEDIASESS_REAL_MSG_FINISHED) failed_ = true;
        else ended_ = true;
    }
    if (msg == MEDIASESS_REAL_MSG_FINISHED) {
        FixPictureFile();
        Notify(3, 0);
    } else {
        Notify(1, 0);
    }
}

void CDownSnapshot::FixPictureFile() {
    std::lock_guard g(lock_);
    if (!file_.IsOpen()) return;
    // Empties the stdio buffer before the file is converted.
    std::fflush(file_.handle());
    std::string jpeg;
    // path_ changes only if the conversion gives a name of 1 to 259 bytes; otherwise it keeps the
    // downloaded file.
    if (fdclient::IFrameFileToJpeg(file_.handle(), &jpeg) && !jpeg.empty() && jpeg.size() < 260) path_ = jpeg;
}

}  // namespace fdrecord
