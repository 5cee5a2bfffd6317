#pragma once
// Downloads into one local file that report their end to a window: the base
// CDownObject and the snapshot of one device channel (CDownSnapshot), which arrives in
// pieces through a snapshot session of the media session library. The session's
// callbacks write the pieces and post the end (wParam 1 failed with an error code in
// lParam, 3 finished); Start and Stop run on the window thread, and the picture is
// complete on disk once Stop has returned.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "media_records.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "mediasess/mediasess.h"
#include "port/winmsg.h"

namespace fdrecord {

// The error code of a snapshot piece that does not fit the picture.
inline constexpr int kSnapPieceRefused = 6;

class CDownObject {
public:
    CDownObject() = default;
    virtual ~CDownObject() = default;
    CDownObject(const CDownObject&) = delete;
    CDownObject& operator=(const CDownObject&) = delete;

    virtual int Start() { return 0; }
    virtual int Stop() { return 0; }
    virtual std::wstring GetTitle() { return {}; }

    void SetPath(const std::string& path);
    std::string GetPath() const;
    // The vehicle's channel the download is for (the channel's device is looked up
    // when the download starts).
    void SetDevice(fleetbase::VehicleId vehicleId, int channel) {
        vehicleId_ = vehicleId;
        channel_ = channel;
    }
    fleetbase::VehicleId GetVehicleId() const { return vehicleId_; }
    int GetChannel() const { return channel_; }
    void SetNotify(port::HWND window, port::UINT message);

protected:
    // Posts the notify message when a window is set.
    void Notify(port::WPARAM w, port::LPARAM l);

    mutable std::mutex lock_;
    std::string path_;
    fleetbase::VehicleId vehicleId_;
    int channel_ = 0;
    port::HWND notifyWnd_ = 0;
    port::UINT notifyMsg_ = 0;
};

class CDownSnapshot : public CDownObject {
public:
    CDownSnapshot() = default;
    ~CDownSnapshot() override;

    // 1 when the session was started; the file is created (or emptied) first.
    int Start() override;
    // 1 when a session existed: it is stopped and closed, and the file closed.
    int Stop() override;
    std::wstring GetTitle() override;

    // What the session's callbacks do (public for the media thread's thunks).
    void OnPiece(const uint8_t* data, int length, int offset);
    void OnSnapMsg(int msg);

private:
    // A picture that arrived as a raw video key frame becomes a JPEG file; the path
    // then names that file.
    void FixPictureFile();

    MEDIASESS_HANDLE session_ = 0;
    fdrecmedia::PieceFile file_;
    bool failed_ = false;  // a piece was refused: the end is reported once, as a failure
    bool ended_ = false;   // the session finished: a later stop message changes nothing
};

}  // namespace fdrecord
