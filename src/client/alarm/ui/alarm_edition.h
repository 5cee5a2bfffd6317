#pragma once
// What the event pane and the alarm shield page ask of the customer edition they run
// in (handed in by the program's wiring; none: no edition). Each operation acts only
// when its edition is on and returns whether it is.
#include "fleetbase/editions.h"

class CDlgPaneEvent;
class CDlgAlarmShiledSet;

namespace fdalarm {

class IAlarmEdition {
public:
    virtual ~IAlarmEdition() = default;
    // Command 33137: the selected alarm row leaves the list and the alarm markers.
    virtual int RemoveSelectedAlarm(CDlgPaneEvent& pane) = 0;
    // Command 19982: the selected alarm row's column 4 reads text 19981.
    virtual int MarkSelectedAlarm(CDlgPaneEvent& pane) = 0;
    // The shield page's set button: the page saves its choice locally at once.
    virtual int ShowDevChnList(CDlgAlarmShiledSet& page) = 0;
};

// What the event pane's monitoring asks of the edition whose fleet carries no groups
// (edition 15), handed in by the program's wiring (none: not that edition).
class IMonitorEdition {
public:
    virtual ~IMonitorEdition() = default;
    // Nonzero in that edition: the pane's own list of the fleet's vehicles adds nothing.
    virtual int IsVersion() const = 0;
};

}  // namespace fdalarm
