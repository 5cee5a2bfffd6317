#pragma once
// Stand-ins for services that other parts of the client provide and that these
// controls call: the skin folder, the message tip, the common library's UI colours and
// the track playback pane. Each is the least that keeps the controls working; the real
// ones replace them.
#include <QtCore/QString>

#include <functional>
#include <string>

#include "port/ui/portui.h"

namespace cwpending {

// GetSkinPath: the active skin folder, ending with '/'.
std::string GetSkinPath();
// ShowMsgTip: the client's message box (style 0 OK, 1 OK and Cancel); IDOK, IDCANCEL.
int ShowMsgTip(portui::CWnd* parent, const QString& text, const QString& caption, int style);
// COMMONUI_GetUIColor: a colour of the client's colour table.
portui::COLORREF GetUIColor(int index);
// CDlgPaneTrackNew::SetTrackVehicle on the main window's track playback pane.
void SetTrackVehicle(int vehicleId);
void SetTrackVehicleHook(std::function<void(int)> hook);

}  // namespace cwpending
