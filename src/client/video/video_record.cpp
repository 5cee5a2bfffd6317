/*
 * Starts, finds and stops recordings kept in a map by vehicle, channel and stream flag. A
 * recording enters the map after it has opened and leaves it before it is closed, so lookups do
 * not return one that is half open or closing. The device pane is told after the map has changed.
 */
#include "video_record.h"

#include "video_links.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/codepage.h"
#include "port/tick.h"

CVideoRecord& CVideoRecord::Instance() {
    static CVideoRecord registry;
    return registry;
}

CVideoRecord::~CVideoRecord() { CloseAll(); }

void CVideoRecord::Link(IRecordingHost* host) {
    // The running recordings were created with the old host pointer, so they are closed before it
    // is replaced. Linking the same host again closes nothing.
    if (m_host && host != m_host) CloseAll();
    m_host = host;
}

void CVideoRecord::TellDevicePane(fleetbase::VehicleId vehicleId, int mark) {
    if (m_host) m_host->UpdateDeviceAll(vehicleId, mark);
}

bool CVideoRecord::StartRecord(fleetbase::VehicleId vehicleId, int channel, int mainStream, int recordType) {
    // A recording of either stream blocks the channel, so main and sub stream do not run together.
    if (IsRecording(vehicleId, channel) || !fleetbase::VehicleHandle(vehicleId)) return false;
    auto record = std::make_unique<CPVDataRecord>(m_host);
    if (!record->Open(vehicleId, channel, mainStream, recordType)) return false;
    record->SetStartTick(port::GetTickCount64());
    // The flag is reduced to 0 or 1 here and in Find, so a mainStream of 2 still meets the same
    // key.
    m_records[PVChannelKey{vehicleId, channel, mainStream ? 1 : 0}] = std::move(record);
    TellDevicePane(vehicleId, 1);
    return true;
}

void CVideoRecord::StopRecord(fleetbase::VehicleId vehicleId, int channel) {
    StopRecordByKey(PVChannelKey{vehicleId, channel, 0});
    StopRecordByKey(PVChannelKey{vehicleId, channel, 1});
}

void CVideoRecord::StopRecordByKey(const PVChannelKey& key) {
    auto it = m_records.find(key);
    if (it == m_records.end()) return;
    // Taken out of the map first, so IsRecording is already false while Close runs. The key is
    // read again after the erase and must not refer into the map.
    std::unique_ptr<CPVDataRecord> record = std::move(it->second);
    m_records.erase(it);
    record->Close();
    record.reset();
    if (fleetbase::VehicleHandle(key.vehicle)) TellDevicePane(key.vehicle, 0);
}

void CVideoRecord::StopRecordOf(const CPVDataRecord* record) {
    if (!record) return;
    for (const auto& [key, r] : m_records)
        if (r.get() == record) {
            // The stop erases the entry the loop stands on, so the return must follow at once. The
            // pointer passed in is compared, not dereferenced.
            StopRecord(r->Vehicle(), r->Channel());
            return;
        }
}

void CVideoRecord::OnRecordFailure(port::WPARAM w, port::LPARAM l) {
    const RecordFailure f = UnpackRecordFailure(w, l);
    CPVDataRecord* r = Find(f.vehicle, f.channel, f.mainStream);
    if (!r || r->Serial() != f.serial) return;  // stopped already, or a newer recording
    StopRecord(f.vehicle, f.channel);
}

CPVDataRecord* CVideoRecord::Find(fleetbase::VehicleId vehicleId, int channel, int mainStream) const {
    auto it = m_records.find(PVChannelKey{vehicleId, channel, mainStream ? 1 : 0});
    return it == m_records.end() ? nullptr : it->second.get();
}

bool CVideoRecord::IsRecording(fleetbase::VehicleId vehicleId, int channel) const {
    return Find(vehicleId, channel, 1) || Find(vehicleId, channel, 0);
}

int CVideoRecord::IsRecordOk(fleetbase::VehicleId vehicleId, int channel) const {
    CPVDataRecord* r = Find(vehicleId, channel, 1);
    if (!r) r = Find(vehicleId, channel, 0);
    return r && r->IsWritten() ? 1 : 0;
}

std::wstring CVideoRecord::GetRecFileName(fleetbase::VehicleId vehicleId, int channel, int mainStream) const {
    CPVDataRecord* r = Find(vehicleId, channel, mainStream);
    return r ? r->GetFileName() : std::wstring();
}

int CVideoRecord::ElapsedSeconds(fleetbase::VehicleId vehicleId, int channel) const {
    CPVDataRecord* r = Find(vehicleId, channel, 1);
    if (!r) r = Find(vehicleId, channel, 0);
    if (!r) return -1;
    // Whole seconds, rounded down: started at 5000 and asked at 7999 gives 2.
    return int((port::GetTickCount64() - r->StartTick()) / 1000);
}

void CVideoRecord::CloseAll() {
    // Moved to a local map so the registry is empty while the recordings close; the pane gets no
    // mark updates from here.
    auto records = std::move(m_records);
    m_records.clear();
    for (auto& [key, r] : records) r->Close();
}
