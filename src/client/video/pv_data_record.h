#pragma once
// One local recording of a live channel: a consumer of the channel's shared live
// session that hands every frame, the cached stream header first, to the recordings
// library (librecview), whose writer thread writes the file. Frame input only copies
// the frame into the library's queue, so the session's delivery is never held up by
// the disk.
#include <atomic>
#include <cstdint>
#include <string>

#include "pv_data_recv.h"
#include "foundation/mutex_lock.h"
#include "outside/recview/recview.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "port/winmsg.h"

struct _tagEventInfo;

// What a session failure posts to the device pane (message 0x1406): the recording's
// key and serial, never its address, so a report that arrives after the recording
// was stopped (or a second report of the same failure) finds nothing.
struct RecordFailure {
    fleetbase::VehicleId vehicle;  // the recording's vehicle (the message carries its number)
    static RecordFailure Of(fleetbase::VehicleId vehicleId, int channel, int mainStream, int status, uint32_t serial) {
        return {vehicleId, channel, mainStream, status, serial};
    }
    int channel = 0;
    int mainStream = 0;
    int status = 0;
    uint32_t serial = 0;
};
port::WPARAM PackRecordFailureW(const RecordFailure& f);
port::LPARAM PackRecordFailureL(const RecordFailure& f);
RecordFailure UnpackRecordFailure(port::WPARAM w, port::LPARAM l);

inline constexpr port::UINT kMsgRecordFailure = 0x1406;

// What a local recording asks of the other panes. PostDevicePane and PostEvent are
// called from the recording library's and the media library's threads: they only
// post, and stay callable until every recording has stopped (the registry closes its
// recordings before it is unlinked). UpdateDeviceAll runs on the GUI thread.
class IRecordingHost {
public:
    virtual ~IRecordingHost() = default;
    // Device pane: 0x1405 icon refresh, 0x1406 a recording's session failed (hand
    // wParam and lParam to CVideoRecord::OnRecordFailure); posted.
    virtual void PostDevicePane(port::UINT msg, port::WPARAM w, port::LPARAM l) = 0;
    // Event pane: a filled event record, posted; false when it was not taken (the
    // record stays the caller's).
    virtual bool PostEvent(_tagEventInfo* record) = 0;
    // Device pane: refresh a vehicle's entry with (1) or without (0) the recording mark.
    virtual void UpdateDeviceAll(fleetbase::VehicleId vehicle, int mark) = 0;
};

class CPVDataRecord : public CPVDataProc {
public:
    // `host` may be null (nothing is told then); when set it outlives the recording.
    explicit CPVDataRecord(IRecordingHost* host = nullptr);
    ~CPVDataRecord() override;

    // False when refused (unknown device, no video device, already open, or the
    // library refused the file).
    bool Open(fleetbase::VehicleId vehicleId, int channel, int mainStream, int recordType);
    void Close();
    std::wstring GetFileName();

    void OnMessage(int status) override;
    void OnData(const void* buffer, int length, int frameType, int extra1, int extra2) override;

    fleetbase::VehicleId Vehicle() const { return m_vehicleId; }
    int Channel() const { return m_nChannel; }
    int MainStream() const { return m_bMainStream; }
    int RecordType() const { return m_nRecType; }
    bool IsRunning() const { return m_bRunning.load() != 0; }
    bool IsWritten() const { return m_bWritten.load() != 0; }
    uint64_t StartTick() const { return m_startTick; }
    void SetStartTick(uint64_t t) { m_startTick = t; }
    uint32_t Serial() const { return m_serial; }
    bool IsOpen();

    // The recordings library's report (its writer thread).
    void OnRecReport(int result);

private:
    static void RecMsgCB(int32_t result, int32_t extra, void* user);

    CMutexLock m_lockRec;
    RECVIEW_HANDLE m_hRec = 0;
    IRecordingHost* const m_host;
    fleetbase::VehicleId m_vehicleId;
    int m_nChannel = 0;
    int m_bMainStream = 1;
    int m_nRecType = 0;
    bool m_bJoined = false;
    std::atomic<int> m_bRunning{0};
    std::atomic<int> m_bWritten{1};
    uint64_t m_startTick = 0;
    uint32_t m_serial;
};
