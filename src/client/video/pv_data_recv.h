#pragma once
// Shared live sessions: one media session per (vehicle id, channel, stream index),
// joined by every consumer that shows or records it. The first consumer opens the
// session, the last one to leave closes it; frames and status go to every consumer
// in subscription order under the session's consumer lock. Consumers only enqueue
// what they get there (the decoding front copies a frame into its own queue); no
// consumer decodes or draws under that lock.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/mutex_lock.h"

class CPVDataRecv;

// A live channel: the vehicle, its channel and the stream (the session's stream index,
// or a recording's main flag).
struct PVChannelKey {
    fleetbase::VehicleId vehicle;
    int channel = 0;
    int stream = 0;
    friend auto operator<=>(const PVChannelKey&, const PVChannelKey&) = default;
};

// The consumer interface.
class CPVDataProc {
public:
    CPVDataProc() = default;
    virtual ~CPVDataProc() = default;
    CPVDataProc(const CPVDataProc&) = delete;
    CPVDataProc& operator=(const CPVDataProc&) = delete;

    virtual void OnMessage(int status) { (void)status; }
    virtual void OnData(const void* buffer, int length, int frameType, int extra1, int extra2) {
        (void)buffer, (void)length, (void)frameType, (void)extra1, (void)extra2;
    }

    CPVDataRecv* m_pRecv = nullptr;  // the session subscribed to; valid while subscribed
    int m_bHeadDelivered = 0;        // the cached stream header has been fed
};

// Status numbers beyond the media library's own: the session could not be created
// (the library refused to open it). Consumers show a failure; the next join retries.
inline constexpr int kPVStatusOpenFailed = -100;
inline constexpr int kPVStatusNone = 0xFFFF;
// An open session that has delivered nothing for this long has lost its signal (a
// stalled stream whose connection stays up looks no different otherwise).
inline constexpr uint32_t kPVSignalLostMs = 4000;

// One live media session.
class CPVDataRecv {
public:
    CPVDataRecv();
    virtual ~CPVDataRecv();
    CPVDataRecv(const CPVDataRecv&) = delete;
    CPVDataRecv& operator=(const CPVDataRecv&) = delete;

    void AddProc(CPVDataProc* proc, fleetbase::VehicleId vehicleId, int channel, int stream);
    // True when the list became empty (the session was closed).
    bool RemoveProc(CPVDataProc* proc);
    void Open(fleetbase::VehicleId vehicleId, int channel, int stream);
    void Close();
    void PlaySound();
    int GetFlowRate(int& kbps);

    // Feeds the cached header to `feed` under the header lock; false when none is cached.
    template <typename F>
    bool WithHeader(F feed) {
        CAutoLock g(&m_lockHead);
        if (m_nHeadLen <= 0) return false;
        feed(m_header.data(), m_nHeadLen);
        return true;
    }

    // Library callbacks (worker threads).
    void OnMsg(int status);
    void OnData(const uint8_t* buffer, int length, int frameType, int extra1, int extra2);

    // The function that creates media sessions (MEDIASESS_OpenRealPlay unless
    // replaced; null restores it).
    using OpenFn = int (*)(const char* idno, int channel, int stream, int option, int one, uint32_t* handle);
    static void SetOpenFunction(OpenFn fn);

    bool HasProc() const { return !m_procs.empty(); }
    size_t ProcCount();
    uint32_t Handle() const { return m_hRealPlay; }
    int LastStatus() const { return m_nLastStatus; }
    // The session reported a failure last (it could not be opened, its stream or its
    // server went away): what it delivers now is nothing, whatever its last rate was.
    bool IsLost() const;
    // Open, and nothing arrived for kPVSignalLostMs since it opened or since the last
    // frame, whatever the session reports meanwhile (a reconnection brings no data).
    bool IsSignalLost(uint32_t now) const;
    int HeadCapacity() const { return m_nHeadCapacity; }

private:
    static void MsgCB(int status, void* user);
    static void DataCB(const uint8_t* data, int length, int type, int e1, int e2, void* user);

    uint32_t m_hRealPlay = 0;
    CMutexLock m_lockProc;
    std::vector<CPVDataProc*> m_procs;
    std::atomic<int> m_nLastStatus{kPVStatusNone};
    std::atomic<uint32_t> m_nLastDataTick{0};  // opening, then each frame (library threads)
    CMutexLock m_lockHead;
    std::vector<uint8_t> m_header;
    int m_nHeadCapacity = 0;
    int m_nHeadLen = 0;
};

// The process-wide registry of live sessions, keyed by live channel.
class CVideoDataRecv {
public:
    static CVideoDataRecv& Instance();
    ~CVideoDataRecv();

    void AddProc(fleetbase::VehicleId vehicleId, int channel, int stream, CPVDataProc* proc);
    void RemoveProc(fleetbase::VehicleId vehicleId, int channel, int stream, CPVDataProc* proc);
    CPVDataRecv* Find(fleetbase::VehicleId vehicleId, int channel, int stream);
    bool PlaySound(fleetbase::VehicleId vehicleId, int channel, int stream);
    bool GetFlowRate(fleetbase::VehicleId vehicleId, int channel, int stream, int& kbps);
    size_t SessionCount();
    // Closes and deletes every session (program exit, tests).
    void Clear();

private:
    CVideoDataRecv() = default;
    CMutexLock m_lock;
    std::map<PVChannelKey, CPVDataRecv*> m_sessions;
};
