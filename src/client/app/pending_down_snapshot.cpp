/*
 * Fetches a snapshot from a device channel into a local file. SetFile comes before Start, which
 * opens that path and finds the device by the stored id; the session's callbacks then write the
 * pieces and tell the notify window how it ended. mu_ guards the path, file and session shared
 * with them.
 */
#include "pending_down_snapshot.h"

#include <vector>

#include "client/controls/client_helpers.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

CDownSnapshot::~CDownSnapshot() {
    Stop();
    // Stop returns early without a session, so a file left by a Start that failed after opening it
    // is closed here.
    std::lock_guard lock(mu_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void CDownSnapshot::SetFile(const std::string& path, int devId, int channel) {
    std::lock_guard lock(mu_);
    path_ = path;
    devId_ = devId;
    channel_ = channel;
}

std::string CDownSnapshot::Path() {
    std::lock_guard lock(mu_);
    return path_;
}

int CDownSnapshot::Start() {
    std::string idno;
    {
        std::lock_guard lock(mu_);
        if (session_) return 0;
        if (file_) std::fclose(file_);
        // Readable too, because MsgCB rewinds this same handle to convert the picture.
        file_ = std::fopen(path_.c_str(), "wb+");
        if (!file_) return 0;
        const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByID(devId_);
        const FleetHandle device = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 2, channel_) : FleetHandle{};
        const char* s = device ? COMMONDEV_GetIDNOForChar(device) : nullptr;
        if (!s) return 0;
        idno = s;
    }
    MEDIASESS_HANDLE h{};
    if (MEDIASESS_SNOpenSnapshot(&h, idno.c_str(), channel_) != 0 || !h) return 0;
    {
        std::lock_guard lock(mu_);
        session_ = h;
    }
    MEDIASESS_SNSetSnapMsgCB(h, this, MsgCB);
    MEDIASESS_SNSetSnapDataCB(h, this, DataCB);
    MEDIASESS_SNStartSnapshot(h);
    return 1;
}

int CDownSnapshot::Stop() {
    MEDIASESS_HANDLE h{};
    {
        std::lock_guard lock(mu_);
        // Taken and cleared in one locked step, so a second Stop finds no session and answers 0.
        h = session_;
        session_ = {};
    }
    if (!h) return 0;
    // outside the lock: the session's callbacks take it
    MEDIASESS_SNStopSnapshot(h);
    MEDIASESS_SNCloseSnapshot(h);
    std::lock_guard lock(mu_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
    return 1;
}

void CDownSnapshot::WriteAt(const uint8_t* data, int len, int offset) {
    std::lock_guard lock(mu_);
    if (!file_ || !data || len <= 0 || offset < 0) return;
    std::fseek(file_, 0, SEEK_END);
    const long end = std::ftell(file_);
    // Pieces may come out of order: with 100 bytes on file, offset 150 first adds 50 zeros, while
    // offset 40 seeks back and overwrites.
    if (end < offset) {
        const std::vector<uint8_t> zeros(size_t(offset - end), 0);
        std::fwrite(zeros.data(), 1, zeros.size(), file_);
    } else {
        std::fseek(file_, offset, SEEK_SET);
    }
    std::fwrite(data, 1, size_t(len), file_);
}

void CDownSnapshot::DataCB(const uint8_t* data, int len, int offset, void* user) {
    static_cast<CDownSnapshot*>(user)->WriteAt(data, len, offset);
}

void CDownSnapshot::MsgCB(int msg, void* user) {
    auto* self = static_cast<CDownSnapshot*>(user);
    if (msg == 0 || msg == -5 || msg == -7) return;
    if (msg == -12) {
        std::lock_guard lock(self->mu_);
        if (self->file_) {
            std::fflush(self->file_);
            std::rewind(self->file_);
            std::string jpeg;
            // After a conversion Path() names the JPEG instead of the file set.
            if (fdclient::IFrameFileToJpeg(self->file_, &jpeg)) self->path_ = jpeg;
        }
    }
    // Posts 3 for -12 and 1 for the other codes that get here, as IDownFile numbers finished and
    // failed.
    if (self->notifyWnd_) port::PostMessage(self->notifyWnd_, self->notifyMsg_, msg == -12 ? 3 : 1, 0);
}
