#pragma once
// Stand-in for the track playback pane, which the device search combo hands its
// vehicle to; the pane replaces it.
#include <QtCore/QString>

#include <functional>
#include <string>

#include "port/ui/portui.h"

namespace cwpending {

// CDlgPaneTrackNew::SetTrackVehicle on the main window's track playback pane.
void SetTrackVehicle(int vehicleId);
void SetTrackVehicleHook(std::function<void(int)> hook);

}  // namespace cwpending
