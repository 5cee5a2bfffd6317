#pragma once
// The polling player: shows the channels of a channel group one after the other,
// each for setting 21 seconds, on the sub stream, skipping channels whose vehicle
// has no device online. The rotation runs on the player's own worker thread; titles
// it makes are stored and posted to the window (kMsgPollingTitle), never routed
// from the worker. Stopping waits for the worker only for a bounded time.
//
//   CPVPolling poll(owner);
//   if (poll.SetGroup(L"Depot")) ...          // copies the group's pairs, starts
//   poll.StopPolling();                        // GUI thread, bounded wait
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mgr_channel_group.h"
#include "pv_play.h"

// wParam: the player. The window applies PollingTitle() in polling mode.
inline constexpr port::UINT kMsgPollingTitle = 0x1411;

class CPVPolling : public CPVPlay {
public:
    explicit CPVPolling(IPVPlayOwner* owner);
    ~CPVPolling() override;

    int Stop() override;
    void AppendMenu(portui::CMenu& menu, int& position) override;
    int GetChannel(fleetbase::VehicleId& vehicleId, int& channel) override;
    int CaptureBMP(const std::wstring& path) override;

    int SetGroup(const std::wstring& name);
    int StartPolling();
    int StopPolling();
    bool IsGroup(const std::wstring& name) const;
    bool IsGroupEmpty() const;
    bool IsRunning() const { return m_bRunning.load(); }
    bool IsPaused() const { return m_bPaused.load(); }
    void SetPaused(bool paused) { m_bPaused = paused; }
    void FlipPaused() { m_bPaused = !m_bPaused.load(); }
    std::wstring GroupName() const;
    void AddGroupChannel(fleetbase::VehicleId vehicleId, int channel);
    void RemoveGroupChannel(int position, const std::wstring& name);
    // The polling-mode items of the window's menu.
    void AppendPollMenu(portui::CMenu& menu, int& position);
    // The last title the worker made (GUI thread applies it).
    std::wstring PollingTitle();
    // The index of the next online pair after the current one, -1 when none
    // (list lock held by the caller, or a test).
    int NextOnline();
    int CurrentPosition() const { return m_nCurrent; }

    // Milliseconds per second of setting 21 (tests shorten the dwell).
    static void SetSecondLength(int ms);
    // How long StopPolling waits for the worker on the GUI thread.
    static constexpr int kStopWaitMs = 2000;

protected:
    // Opened on the worker: the window asked for on the GUI thread when polling started.
    unsigned long PlayWnd() override { return m_nativeWnd.load(); }

private:
    void Loop();
    bool WaitStop(int ms);
    void PostTitle(const std::wstring& text);
    std::wstring ChannelTitle(fleetbase::VehicleId vehicleId, int channel, const std::wstring& prefix) const;

    mutable std::mutex m_listLock;
    std::vector<ChannelPair> m_list;
    int m_nCurrent = -1;
    int m_bAdvance = 0;
    std::atomic<fleetbase::VehicleId> m_shownVehicle{fleetbase::VehicleId()};
    std::atomic<int> m_nShownChn{0};
    std::atomic<unsigned long> m_nativeWnd{0};
    std::wstring m_group;  // GUI thread writes while stopped; the worker reads a copy

    std::thread m_thread;
    std::mutex m_stopLock;
    std::condition_variable m_stopCv;
    bool m_bStop = false;
    bool m_bFinished = true;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bPaused{false};
    int m_bNoticeShown = 0;

    std::mutex m_titleLock;
    std::wstring m_title;
};
