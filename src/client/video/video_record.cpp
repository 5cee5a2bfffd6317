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
    if (m_host && host != m_host) CloseAll();
    m_host = host;
}

void CVideoRecord::TellDevicePane(int devId, int mark) {
    if (m_host) m_host->UpdateDeviceAll(fleetbase::VehicleId(devId), mark);
}

bool CVideoRecord::StartRecord(int devId, int channel, int mainStream, int recordType) {
    if (IsRecording(devId, channel) || !COMMONMGRVEHI_FindDvsDeviceByID(devId)) return false;
    auto record = std::make_unique<CPVDataRecord>(m_host);
    if (!record->Open(devId, channel, mainStream, recordType)) return false;
    record->SetStartTick(port::GetTickCount64());
    m_records[GetVRKey(devId, channel, mainStream ? 1 : 0)] = std::move(record);
    TellDevicePane(devId, 1);
    return true;
}

void CVideoRecord::StopRecord(int devId, int channel) {
    StopRecordByKey(GetVRKey(devId, channel, 0), devId);
    StopRecordByKey(GetVRKey(devId, channel, 1), devId);
}

void CVideoRecord::StopRecordByKey(const std::wstring& key, int devId) {
    auto it = m_records.find(key);
    if (it == m_records.end()) return;
    std::unique_ptr<CPVDataRecord> record = std::move(it->second);
    m_records.erase(it);
    record->Close();
    record.reset();
    if (COMMONMGRVEHI_FindDvsDeviceByID(devId)) TellDevicePane(devId, 0);
}

void CVideoRecord::StopRecordOf(const CPVDataRecord* record) {
    if (!record) return;
    for (const auto& [key, r] : m_records)
        if (r.get() == record) {
            StopRecord(r->DevId(), r->Channel());
            return;
        }
}

void CVideoRecord::OnRecordFailure(port::WPARAM w, port::LPARAM l) {
    const RecordFailure f = UnpackRecordFailure(w, l);
    CPVDataRecord* r = Find(f.devId, f.channel, f.mainStream);
    if (!r || r->Serial() != f.serial) return;  // stopped already, or a newer recording
    StopRecord(f.devId, f.channel);
}

CPVDataRecord* CVideoRecord::Find(int devId, int channel, int mainStream) const {
    auto it = m_records.find(GetVRKey(devId, channel, mainStream ? 1 : 0));
    return it == m_records.end() ? nullptr : it->second.get();
}

bool CVideoRecord::IsRecording(int devId, int channel) const {
    return Find(devId, channel, 1) || Find(devId, channel, 0);
}

int CVideoRecord::IsRecordOk(int devId, int channel) const {
    CPVDataRecord* r = Find(devId, channel, 1);
    if (!r) r = Find(devId, channel, 0);
    return r && r->IsWritten() ? 1 : 0;
}

std::wstring CVideoRecord::GetRecFileName(int devId, int channel, int mainStream) const {
    CPVDataRecord* r = Find(devId, channel, mainStream);
    return r ? r->GetFileName() : std::wstring();
}

int CVideoRecord::ElapsedSeconds(int devId, int channel) const {
    CPVDataRecord* r = Find(devId, channel, 1);
    if (!r) r = Find(devId, channel, 0);
    if (!r) return -1;
    return int((port::GetTickCount64() - r->StartTick()) / 1000);
}

void CVideoRecord::CloseAll() {
    auto records = std::move(m_records);
    m_records.clear();
    for (auto& [key, r] : records) r->Close();
}
