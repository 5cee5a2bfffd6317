#pragma once
// The display monitors: a snapshot of the screens and one screen's rectangle and
// primary flag.
#include <QtCore/QRect>

#include <memory>
#include <vector>

#include "port/ui/portui.h"

namespace fdui {

int GetMonitorCount();

class CMonitor {
public:
    CMonitor() = default;
    virtual ~CMonitor() = default;
    CMonitor(const CMonitor&) = default;
    CMonitor& operator=(const CMonitor&) = default;

    void Attach(const portui::MONITORINFO& info) { info_ = info; attached_ = true; }
    bool IsAttached() const { return attached_; }
    // The whole screen in virtual-screen coordinates (not the work area).
    void GetMonitorRect(QRect* rect) const { if (rect) *rect = info_.rcMonitor; }
    QRect GetMonitorRect() const { return info_.rcMonitor; }
    bool IsPrimaryMonitor() const { return attached_ && info_.primary; }
    // Moves the window over exactly the rectangle, without repainting.
    static void MoveWindowToRect(portui::CWnd* wnd, const QRect& rect);

private:
    portui::MONITORINFO info_;
    bool attached_ = false;
};

class CMonitors {
public:
    CMonitors();
    virtual ~CMonitors() = default;
    int GetCount() const { return static_cast<int>(monitors_.size()); }
    // False for an index outside 0 .. count - 1 (the out object is left alone).
    bool GetMonitor(CMonitor& out, int index) const;

private:
    std::vector<std::unique_ptr<CMonitor>> monitors_;
};

}  // namespace fdui
