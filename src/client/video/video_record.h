#pragma once
// The registry of running local recordings, one per live channel (vehicle id, channel,
// main flag). GUI thread only. The registry owns its recordings.
//
//   auto& rec = CVideoRecord::Instance();
//   if (rec.Count() >= CVideoRecord::kMaxRecords) refuse with text 39704 and 64;
//   rec.StartRecord(vehicleId, channel, 1, 0);  // main stream, operator's recording
//   rec.IsRecording(vehicleId, channel);       // tree icons, menus, titles
//   rec.StopRecord(vehicleId, channel);        // both streams
//
// The device pane forwards message 0x1406 (a session failure of a recording) to
// OnRecordFailure, which stops the recording only when it is still the one that
// failed.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "pv_data_record.h"

class CVideoRecord {
public:
    static constexpr int kMaxRecords = 64;

    static CVideoRecord& Instance();
    // The device and event panes, linked by the wiring before any recording starts;
    // unlinking (null) closes every recording first, so no recording thread reaches
    // a host that is gone. Null: recordings run and tell nobody.
    void Link(IRecordingHost* host);
    bool IsLinked() const { return m_host != nullptr; }
    CVideoRecord() = default;
    ~CVideoRecord();
    CVideoRecord(const CVideoRecord&) = delete;
    CVideoRecord& operator=(const CVideoRecord&) = delete;

    // True when a recording was started.
    bool StartRecord(fleetbase::VehicleId vehicleId, int channel, int mainStream, int recordType);
    void StopRecord(fleetbase::VehicleId vehicleId, int channel);
    void StopRecordByKey(const PVChannelKey& key);
    void StopRecordOf(const CPVDataRecord* record);
    // Message 0x1406 of the device pane.
    void OnRecordFailure(port::WPARAM w, port::LPARAM l);
    CPVDataRecord* Find(fleetbase::VehicleId vehicleId, int channel, int mainStream) const;
    bool IsRecording(fleetbase::VehicleId vehicleId, int channel) const;
    int IsRecordOk(fleetbase::VehicleId vehicleId, int channel) const;
    std::wstring GetRecFileName(fleetbase::VehicleId vehicleId, int channel, int mainStream) const;
    // Seconds since the channel's recording started (-1 when none).
    int ElapsedSeconds(fleetbase::VehicleId vehicleId, int channel) const;
    int Count() const { return int(m_records.size()); }
    void CloseAll();

private:
    void TellDevicePane(fleetbase::VehicleId vehicleId, int mark);
    std::map<PVChannelKey, std::unique_ptr<CPVDataRecord>> m_records;
    IRecordingHost* m_host = nullptr;
};
