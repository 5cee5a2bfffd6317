#pragma once
// Stand-in for the foundation's button tooltips (CTipSmart) until they land: the
// dialogs relay their messages to it; it counts them and shows nothing. The real class
// replaces this file.
#include "port/ui/portui.h"

namespace fdclient::pending {

class CTipSmart {
public:
    virtual ~CTipSmart() = default;
    void AddButtonTips(portui::CWnd* dialog) { dialog_ = dialog; }
    void AddTool(portui::CWnd*, const QString&) {}
    void RelayEvent(portui::MSG*) { ++relayed_; }
    int Relayed() const { return relayed_; }

private:
    portui::CWnd* dialog_ = nullptr;
    int relayed_ = 0;
};

}  // namespace fdclient::pending
