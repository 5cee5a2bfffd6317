#pragma once
// The status strip at the bottom of the main window: how long the client has run,
// and the fleet's counts and rates. The counts are taken off the GUI thread (a
// worker walks the fleet snapshot at most every 15 s and posts the four numbers),
// so a refresh costs the strip one repaint.
#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <thread>

#include "port/ui/portui.h"

namespace fdapp {

inline constexpr portui::UINT IDD_REAL_BOTTOM = 378;
inline constexpr portui::UINT kMsgCountsReady = 0x4402;

struct FleetCounts {
    int total = 0, online = 0, lost = 0, diskAlarm = 0, kind = 0;
};

// Texts of the strip, free of windows.
QString FormatElapsed(uint32_t seconds);
QString FormatStatistics(const FleetCounts& c, bool onlineFromLost);
// Lost and online rates in per cent (single precision, as shown).
float LostRate(const FleetCounts& c);
float OnlineRate(const FleetCounts& c, bool onlineFromLost);

class CDlgRealBottom : public portui::CDialog {
public:
    explicit CDlgRealBottom(portui::CWnd* parent = nullptr);
    ~CDlgRealBottom() override;

    portui::BOOL OnInitDialog() override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnPaint(QPainter& dc) override;
    void OnDestroy() override;

    // Starts a count on the worker now (tests; the timer does it every 15 s).
    void RefreshCounts();
    const FleetCounts& counts() const { return counts_; }
    int countsReceived() const { return received_; }
    // The source of the counts (tests put a fixed one in place).
    using CountSource = FleetCounts (*)();
    static void SetCountSource(CountSource source);

private:
    void JoinWorker();
    uint32_t startTick_;
    uint32_t lastRefresh_;
    FleetCounts counts_;
    int received_ = 0;
    std::thread worker_;
    std::atomic<bool> busy_{false};
    std::shared_ptr<FleetCounts> pending_;
};

}  // namespace fdapp
