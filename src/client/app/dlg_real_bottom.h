#pragma once
// The status strip at the bottom of the main window: how long the client has run
// (edition 12 also the date and time), and the fleet's counts and rates. The counts
// are the fleet's one tally (fleetbase/fleet/status/fleet_tally.h), taken off the GUI
// thread: a worker counts within a second of a state change the device tree reports
// (and every 15 s besides) and posts the numbers, so a refresh costs the strip one
// repaint. A strip out of sight counts nothing; shown, it counts at once if due. While the platform's session is away the strip says so, with the time it
// went, in place of the online and lost counts (the states are unknown since then).
// The disk alarm and statistics texts are links: a click opens the vehicle statistics
// window on the matching category.
#include <QtCore/QDateTime>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "fleetbase/fleet/common_fleet.h"
#include "port/ui/portui.h"

class CDlgDevCostsTotal;

namespace fdapp {

inline constexpr portui::UINT IDD_REAL_BOTTOM = 378;
inline constexpr portui::UINT kMsgCountsReady = 0x4402;

struct FleetCounts {
    int total = 0, online = 0, lost = 0, diskAlarm = 0, kind = 0, alarm = 0;
};

// Texts of the strip, free of windows.
QString FormatElapsed(uint32_t seconds);
QString FormatStatistics(const FleetCounts& c, bool onlineFromLost);
// What the strip shows in place of the statistics while the platform's session is
// away since `since` (local time): the loss and the fleet's size.
QString FormatServerLost(const FleetCounts& c, const QDateTime& since);
// "yyyy-MM-dd  weekday  hh:mm:ss" (edition 12's clock).
QString FormatClock(const QDateTime& t);
// Every vehicle of the fleet by its identity, as the statistics window takes them.
std::map<std::string, FleetHandle> AllVehiclesByIdentity();
// Lost and online rates in per cent (single precision, as shown).
float LostRate(const FleetCounts& c);
float OnlineRate(const FleetCounts& c, bool onlineFromLost);

class CDlgRealBottom : public portui::CDialog {
public:
    explicit CDlgRealBottom(portui::CWnd* parent = nullptr);
    ~CDlgRealBottom() override;

    portui::BOOL OnInitDialog() override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnShowWindow(portui::BOOL show, portui::UINT status) override;
    void OnPaint(QPainter& dc) override;
    void OnDestroy() override;
    portui::BOOL OnSetCursor(portui::CWnd* wnd, portui::UINT hitTest, portui::UINT message) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;

    // The vehicle statistics window on category `kind` (5 disk alarms, 0 all, -1
    // none chosen) over `vehicles`, titled `title`; made on first use.
    void ShowCostsTotal(int kind, std::map<std::string, FleetHandle> vehicles, const QString& title);
    portui::CWnd* costsTotalWindow() const;
    // Where the links were last drawn (empty before the first paint). While the
    // platform's session is lost the statistics text says so and is no link.
    QRect diskAlarmRect() const { return diskRect_; }
    QRect statisticsRect() const { return statsRect_; }
    QRect elapsedRect() const { return elapsedRect_; }
    // The statistics text as last drawn (the loss while the session is away).
    const QString& statisticsText() const { return statsText_; }

    // Starts a count on the worker now (the timer does it within a second of a
    // change of the fleet's states, and every 15 s, while the strip is in sight; a
    // strip shown again counts at once when either is due); nothing while the strip
    // has no window, or while a count it asked for is still on its way.
    void RefreshCounts();
    const FleetCounts& counts() const { return counts_; }
    int countsReceived() const { return received_; }
    // The source of the counts (tests put a fixed one in place).
    using CountSource = FleetCounts (*)();
    static void SetCountSource(CountSource source);

private:
    void JoinWorker();
    // The fleet's states changed since the last count began, or 15 s went by.
    bool CountsDue() const;
    bool OnLink(QPoint p) const;
    // The statistics text is a link: counts were drawn and the session is not lost.
    bool StatisticsIsLink() const;
    uint32_t startTick_;
    uint32_t lastRefresh_;
    uint64_t countedChanges_ = ~uint64_t(0);  // the fleet's change serial the last count began at
    QString statsText_;
    FleetCounts counts_;
    int received_ = 0;
    // The thread that counts the fleet, started with the window and kept: a thread
    // started for each count maps its stack from the window's thread, which then waits
    // behind a fleet being loaded for the memory map's lock.
    struct CountThread;
    std::unique_ptr<CountThread> counter_;
    std::atomic<bool> busy_{false};
    std::shared_ptr<FleetCounts> pending_;
    QRect elapsedRect_, diskRect_, statsRect_;
    bool statsCounts_ = false;  // the statistics drawn are counts (not the loss)
    std::unique_ptr<CDlgDevCostsTotal> costs_;
};

}  // namespace fdapp
