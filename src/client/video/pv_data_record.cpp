/*
 * Feeds the frames of a shared live session to the recordings library and tells the host how the
 * recording fares. Open creates the library handle and then subscribes to the session; Close gives
 * up the handle first and the subscription second. Frames, session status and library reports
 * arrive on other threads, so m_hRec is used only under m_lockRec and the host is reached by
 * posting. A session failure travels as plain numbers packed into two message words.
 */
#include "pv_data_record.h"

#include "client/shell/event_info.h"
#include "pv_play.h"
#include "video_links.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "port/tick.h"

namespace {
// Starts at 1, so the serial 0 of a blank RecordFailure belongs to no recording until the counter
// wraps.
std::atomic<uint32_t> g_nextSerial{1};
}

port::WPARAM PackRecordFailureW(const RecordFailure& f) { return port::WPARAM(uint32_t(f.vehicle.value)); }

// The status passes through 16 unsigned bits so that a negative value cannot spill into the
// serial: serial 5, status -2, channel 3 and main 1 give 0x00000005FFFE0007.
port::LPARAM PackRecordFailureL(const RecordFailure& f) {
    // serial (32 bits) | status (16) | channel (15) | main (1)
    const uint64_t v = (uint64_t(f.serial) << 32) | (uint64_t(uint16_t(int16_t(f.status))) << 16) |
                       (uint64_t(f.channel & 0x7FFF) << 1) | uint64_t(f.mainStream ? 1 : 0);
    return port::LPARAM(v);
}

RecordFailure UnpackRecordFailure(port::WPARAM w, port::LPARAM l) {
    const uint64_t v = uint64_t(l);
    RecordFailure f;
    f.vehicle = fleetbase::VehicleId(int32_t(uint32_t(w)));
    f.serial = uint32_t(v >> 32);
    // Going through int16_t restores the sign: 0xFFFE becomes -2 again.
    f.status = int(int16_t(uint16_t(v >> 16)));
    f.channel = int((v >> 1) & 0x7FFF);
    f.mainStream = int(v & 1);
    return f;
}

CPVDataRecord::CPVDataRecord(IRecordingHost* host) : m_host(host), m_serial(g_nextSerial.fetch_add(1)) {}

CPVDataRecord::~CPVDataRecord() { Close(); }

bool CPVDataRecord::IsOpen() {
    CAutoLock g(&m_lockRec);
    return m_hRec != 0;
}

bool CPVDataRecord::Open(fleetbase::VehicleId vehicleId, int channel, int mainStream, int recordType) {
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    if (!vehicle) return false;
    const FleetHandle device = COMMONVEHICLE_GetDevInfo(vehicle, 9);
    if (!device) return false;
    {
        CAutoLock g(&m_lockRec);
        if (m_hRec) return false;
        const std::wstring identity = COMMONDEV_GetDevStr(device, 2);
        const int physical = COMMONDEV_GetRealChn(device, channel + 1) - 1;
        RECVIEW_HANDLE h = 0;
        if (RECVIEW_OpenRecHandle(identity.c_str(), COMMONDEV_GetDevInt(device, 1), physical, recordType, &h) != 0 ||
            !h)
            return false;
        m_hRec = h;
        RECVIEW_SetRecMsgCB(h, this, &CPVDataRecord::RecMsgCB);
    }
    m_vehicleId = vehicleId;
    m_nChannel = channel;
    m_bMainStream = mainStream ? 1 : 0;
    m_nRecType = recordType;
    const int stream = mainStream ? 0 : 1;
    // The key fields are set before this call because AddProc may deliver a status at once, and
    // OnMessage reads them.
    CVideoDataRecv::Instance().AddProc(vehicleId, channel, stream, this);
    CVideoDataRecv::Instance().PlaySound(vehicleId, channel, stream);
    m_bJoined = true;
    return true;
}

void CPVDataRecord::Close() {
    bool closed = false;
    {
        CAutoLock g(&m_lockRec);
        if (m_hRec) {
            // The callback is taken off first, so the library no longer holds this object's
            // address when the handle is closed.
            RECVIEW_SetRecMsgCB(m_hRec, nullptr, nullptr);
            RECVIEW_CloseRecHandle(m_hRec);
            m_hRec = 0;
            closed = true;
        }
    }
    if (closed && m_bJoined) {
        // Done outside m_lockRec: session delivery holds its consumer lock while OnData waits for
        // m_lockRec, so nesting the two the other way round here could deadlock.
        CVideoDataRecv::Instance().RemoveProc(m_vehicleId, m_nChannel, m_bMainStream ? 0 : 1, this);
        m_bJoined = false;
    }
}

std::wstring CPVDataRecord::GetFileName() {
    CAutoLock g(&m_lockRec);
    if (!m_hRec) return {};
    wchar_t name[260] = {};
    // The last element is not offered to the library, so the zeroed array stays terminated.
    RECVIEW_GetFileName(m_hRec, name, 259);
    return name;
}

void CPVDataRecord::OnData(const void* buffer, int length, int frameType, int extra1, int extra2) {
    // The first frame pulls the session's cached header in ahead of itself; if none is cached yet,
    // the flag stays 0 and the next frame tries again.
    if (!m_bHeadDelivered && m_pRecv) {
        if (m_pRecv->WithHeader([&](const uint8_t* head, int n) {
                CAutoLock g(&m_lockRec);
                if (m_hRec) RECVIEW_InputRecData(m_hRec, head, n, 1, 0, 0);
            }))
            m_bHeadDelivered = 1;
    }
    CAutoLock g(&m_lockRec);
    if (m_hRec)
        RECVIEW_InputRecData(m_hRec, static_cast<const uint8_t*>(buffer), length, uint32_t(frameType), extra1, extra2);
}

void CPVDataRecord::OnMessage(int status) {
    if (status == 0) {
        m_bRunning = 1;
    } else {
        m_bRunning = 0;
        // For these two the failure message replaces the icon refresh; other nonzero statuses only
        // clear the running flag and refresh.
        if (status == -2 || status == -9) {
            const RecordFailure f = RecordFailure::Of(m_vehicleId, m_nChannel, m_bMainStream, status, m_serial);
            if (m_host) m_host->PostDevicePane(kMsgRecordFailure, PackRecordFailureW(f), PackRecordFailureL(f));
            return;
        }
    }
    if (m_host) m_host->PostDevicePane(kMsgDevPaneIconRefresh, port::WPARAM(m_vehicleId.value), 0);
}

void CPVDataRecord::RecMsgCB(int32_t result, int32_t, void* user) {
    if (user) static_cast<CPVDataRecord*>(user)->OnRecReport(result);
}

void CPVDataRecord::OnRecReport(int result) {
    m_bWritten = result == 0 ? 1 : 0;
    const FleetHandle vehicle = fleetbase::VehicleHandle(m_vehicleId);
    if (!vehicle) return;
    const std::wstring taken = CLanguage::GetInstance()->GetString(result == 0 ? 39751 : 39750);
    if (m_host) {
        _tagEventInfo* record = GetEventPool().Alloc();
        record->type = 104;
        record->flag = result == 0 ? 0 : 1;
        record->text = COMMONVEHICLE_GetDevStr(vehicle, 1) + L"(" + COMMONVEHICLE_GetDevStr(vehicle, 3, m_nChannel) +
                       L"):" + taken;
        record->time = EventTimeNow();
        // A record that was taken belongs to the host; a refused one goes back to the pool here.
        if (!m_host->PostEvent(record)) GetEventPool().Free(record);
        m_host->PostDevicePane(kMsgDevPaneIconRefresh, port::WPARAM(m_vehicleId.value), 0);
    }
}
