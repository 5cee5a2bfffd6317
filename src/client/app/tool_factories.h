#pragma once
// Makes the tool windows built so far known to the main window's launchers: device
// information, the alarm picture viewer, vehicles in a fence, device fence bindings,
// the area upload and the administrative regions; and the view manager, a modal tool.
namespace fdapp {

void RegisterToolWindows();

}  // namespace fdapp
