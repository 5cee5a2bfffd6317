/*
 * Shares one media session among the consumers of the same vehicle, channel and stream.
 * CVideoDataRecv finds or creates the session under its registry lock, CPVDataRecv opens and
 * closes it as consumers come and go, and the library's callbacks pass status and frames on to the
 * listed consumers. Locks nest in the order registry, consumer list, then the consumer's own, so a
 * consumer must not call the registry from OnMessage or OnData. The stream header is cached for
 * WithHeader instead of being forwarded.
 */
#include "pv_data_recv.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/log_file.h"
#include "mediasess/mediasess.h"
#include "port/tick.h"

namespace {
std::atomic<CPVDataRecv::OpenFn> g_open{&MEDIASESS_OpenRealPlay};
}  // namespace

void CPVDataRecv::SetOpenFunction(OpenFn fn) { g_open = fn ? fn : &MEDIASESS_OpenRealPlay; }

CPVDataRecv::CPVDataRecv() = default;

CPVDataRecv::~CPVDataRecv() {
    {
        CAutoLock g(&m_lockProc);
        // Emptied before Close, so a callback that arrives during the shutdown finds no consumer
        // to call.
        m_procs.clear();
    }
    Close();
}

void CPVDataRecv::AddProc(CPVDataProc* proc, fleetbase::VehicleId vehicleId, int channel, int stream) {
    // A session whose opening failed is tried again by the next consumer.
    if (m_procs.empty() || m_hRealPlay == 0) Open(vehicleId, channel, stream);
    {
        CAutoLock g(&m_lockProc);
        m_procs.push_back(proc);
    }
    // The newcomer was not yet listed when earlier statuses, or a failure of the Open above, were
    // announced, so the last one is replayed to it.
    const int last = m_nLastStatus;
    if (last != kPVStatusNone) proc->OnMessage(last);
}

bool CPVDataRecv::RemoveProc(CPVDataProc* proc) {
    bool empty;
    {
        CAutoLock g(&m_lockProc);
        auto it = std::find(m_procs.begin(), m_procs.end(), proc);
        if (it != m_procs.end()) m_procs.erase(it);
        empty = m_procs.empty();
    }
    // Closing waits until the consumer lock is released, so a callback still running can finish
    // its loop.
    if (empty) Close();
    return empty;
}

size_t CPVDataRecv::ProcCount() {
    CAutoLock g(&m_lockProc);
    return m_procs.size();
}

void CPVDataRecv::Open(fleetbase::VehicleId vehicleId, int channel, int stream) {
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    // The early exits from here on leave the last status as it was, so consumers hear nothing of
    // them.
    if (!vehicle) return;
    const FleetHandle device = COMMONVEHICLE_GetDevInfo(vehicle, 2, channel);
    if (!device) return;
    int reason = 0;
    if (!COMMONDEV_IsEnableOpenVedio(device, reason)) return;
    if (m_hRealPlay) return;
    // The lookup counts channels from 1: channel 0 asks for 1, and an answer of 5 gives physical
    // channel 4.
    const int physical = COMMONDEV_GetRealChn(device, channel + 1) - 1;
    MEDIASESS_HANDLE handle = 0;
    const int rc = g_open.load()(COMMONDEV_GetDevIDNOForChar(device), physical, stream,
                                          COMMONINI_ReadIniInt(26), 1, &handle);
    if (rc != 0 || handle == 0) {
        // Reported to the consumers; the next consumer to join tries again.
        fdlog::WriteModuleLog(1, "CPVDataRecv::Open %d-%d-%d failed %d", vehicleId.value, channel, stream, rc);
        m_nLastStatus = kPVStatusOpenFailed;
        CAutoLock g(&m_lockProc);
        for (CPVDataProc* p : m_procs) p->OnMessage(kPVStatusOpenFailed);
        return;
    }
    m_nLastStatus = kPVStatusNone;
    // Counting from the opening gives a session without any frame yet the full kPVSignalLostMs
    // before its signal counts as lost.
    m_nLastDataTick = port::GetTickCount();
    m_hRealPlay = handle;
    // Both callbacks are in place before the start, so the first status and the stream header are
    // not missed.
    MEDIASESS_SetRealMsgCallBack(handle, this, &CPVDataRecv::MsgCB);
    MEDIASESS_SetRealDataCallBack(handle, this, &CPVDataRecv::DataCB);
    MEDIASESS_StartRealPlay(handle, 0, COMMONINI_ReadIniInt(20));
}

void CPVDataRecv::Close() {
    m_nLastStatus = kPVStatusNone;
    if (!m_hRealPlay) return;
    const MEDIASESS_HANDLE handle = m_hRealPlay;
    // The callbacks come off before the session is stopped and closed; the handle is cleared last,
    // which lets Open run again.
    MEDIASESS_SetRealMsgCallBack(handle, nullptr, nullptr);
    MEDIASESS_SetRealDataCallBack(handle, nullptr, nullptr);
    MEDIASESS_StopRealPlay(handle);
    MEDIASESS_CloseRealPlay(handle);
    m_hRealPlay = 0;
}

void CPVDataRecv::PlaySound() {
    if (m_hRealPlay) MEDIASESS_PlaySound(m_hRealPlay, 1);
}

int CPVDataRecv::GetFlowRate(int& kbps) {
    kbps = 0;
    if (!m_hRealPlay) return 1;
    return MEDIASESS_GetFlowRate(m_hRealPlay, &kbps);
}

bool CPVDataRecv::IsLost() const {
    const int s = m_nLastStatus;
    // A session that has reported nothing yet is not lost; only a status other than started or
    // accepted counts.
    return s != kPVStatusNone && s != MEDIASESS_REAL_MSG_STARTED && s != MEDIASESS_REAL_MSG_ACCEPTED;
}

bool CPVDataRecv::IsSignalLost(uint32_t now) const {
    // Unsigned subtraction survives the wrap of the tick counter: last tick 0xFFFFFF00 and now
    // 0x00000F00 differ by 4096 ms, which is past the limit of 4000.
    return m_hRealPlay != 0 && now - m_nLastDataTick.load() >= kPVSignalLostMs;
}

void CPVDataRecv::MsgCB(int status, void* user) { static_cast<CPVDataRecv*>(user)->OnMsg(status); }

void CPVDataRecv::DataCB(const uint8_t* data, int length, int type, int e1, int e2, void* user) {
    static_cast<CPVDataRecv*>(user)->OnData(data, length, type, e1, e2);
}

void CPVDataRecv::OnMsg(int status) {
    m_nLastStatus = status;
    CAutoLock g(&m_lockProc);
    for (CPVDataProc* p : m_procs) p->OnMessage(status);
}

void CPVDataRecv::OnData(const uint8_t* buffer, int length, int frameType, int extra1, int extra2) {
    if (!buffer || length <= 0) return;
    m_nLastDataTick = port::GetTickCount();
    if (frameType == MEDIASESS_FRAME_HEAD) {
        CAutoLock g(&m_lockHead);
        // The buffer grows only when it must, with 32 bytes to spare: a 40-byte header allocates
        // 72, and a later 60-byte one fits in them.
        if (m_nHeadCapacity < length) {
            m_header.assign(size_t(length) + 32, 0);
            m_nHeadCapacity = length + 32;
        }
        std::memcpy(m_header.data(), buffer, size_t(length));
        m_nHeadLen = length;
        return;
    }
    CAutoLock g(&m_lockProc);
    for (CPVDataProc* p : m_procs) p->OnData(buffer, length, frameType, extra1, extra2);
}

// ---------------------------------------------------------------------------

CVideoDataRecv& CVideoDataRecv::Instance() {
    static CVideoDataRecv registry;
    return registry;
}

CVideoDataRecv::~CVideoDataRecv() { Clear(); }

void CVideoDataRecv::Clear() {
    CAutoLock g(&m_lock);
    for (auto& [key, session] : m_sessions) delete session;
    m_sessions.clear();
}

void CVideoDataRecv::AddProc(fleetbase::VehicleId vehicleId, int channel, int stream, CPVDataProc* proc) {
    CAutoLock g(&m_lock);
    const PVChannelKey key{vehicleId, channel, stream};
    auto it = m_sessions.find(key);
    CPVDataRecv* session = it == m_sessions.end() ? new CPVDataRecv : it->second;
    // Set before subscribing, since frames can arrive on a library thread as soon as the consumer
    // is listed.
    proc->m_pRecv = session;
    session->AddProc(proc, vehicleId, channel, stream);
    // Adds a new session; for a key already present, emplace changes nothing.
    m_sessions.emplace(key, session);
}

void CVideoDataRecv::RemoveProc(fleetbase::VehicleId vehicleId, int channel, int stream, CPVDataProc* proc) {
    CAutoLock g(&m_lock);
    auto it = m_sessions.find(PVChannelKey{vehicleId, channel, stream});
    if (it == m_sessions.end()) return;
    if (it->second->RemoveProc(proc)) {
        delete it->second;
        m_sessions.erase(it);
    }
}

// The lock ends with the call, so the pointer is good only as long as a consumer keeps the session
// alive.
CPVDataRecv* CVideoDataRecv::Find(fleetbase::VehicleId vehicleId, int channel, int stream) {
    CAutoLock g(&m_lock);
    auto it = m_sessions.find(PVChannelKey{vehicleId, channel, stream});
    return it == m_sessions.end() ? nullptr : it->second;
}

bool CVideoDataRecv::PlaySound(fleetbase::VehicleId vehicleId, int channel, int stream) {
    CAutoLock g(&m_lock);
    auto it = m_sessions.find(PVChannelKey{vehicleId, channel, stream});
    if (it == m_sessions.end()) return false;
    it->second->PlaySound();
    return true;
}

bool CVideoDataRecv::GetFlowRate(fleetbase::VehicleId vehicleId, int channel, int stream, int& kbps) {
    CAutoLock g(&m_lock);
    kbps = 0;
    auto it = m_sessions.find(PVChannelKey{vehicleId, channel, stream});
    if (it == m_sessions.end()) return false;
    // The result of true says only that the session exists; one that is not open leaves kbps at 0.
    it->second->GetFlowRate(kbps);
    return true;
}

size_t CVideoDataRecv::SessionCount() {
    CAutoLock g(&m_lock);
    return m_sessions.size();
}
