#include "foundation/controls/monitors.h"

namespace fdui {

using namespace portui;

int GetMonitorCount() { return GetSystemMetrics(SM_CMONITORS); }

void CMonitor::MoveWindowToRect(CWnd* wnd, const QRect& rect) {
    if (wnd && wnd->GetSafeHwnd()) wnd->MoveWindow(rect, FALSE);
}

CMonitors::CMonitors() {
    int count = GetMonitorCount();
    if (count < 0) count = 0;
    monitors_.reserve(static_cast<size_t>(count));
    // screens that appear between the count and the enumeration are left out, as
    // the array was sized by the count
    for (const MONITORINFO& info : EnumMonitors()) {
        if (static_cast<int>(monitors_.size()) >= count) break;
        auto m = std::make_unique<CMonitor>();
        m->Attach(info);
        monitors_.push_back(std::move(m));
    }
}

bool CMonitors::GetMonitor(CMonitor& out, int index) const {
    if (index < 0 || index >= GetCount()) return false;
    out = *monitors_[static_cast<size_t>(index)];
    return true;
}

}  // namespace fdui
