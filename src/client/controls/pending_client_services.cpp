#include "pending_client_services.h"

#include "foundation/controls/path_manager.h"

namespace cwpending {
namespace {

std::function<void(int)>& TrackHook() {
    static std::function<void(int)> hook;
    return hook;
}

}  // namespace

std::string GetSkinPath() { return fdui::CPathManager::Get().GetSkinPath(); }

int ShowMsgTip(portui::CWnd* parent, const QString& text, const QString& caption, int style) {
    return portui::MessageBox(parent, text, caption, style == 1 ? portui::MB_OKCANCEL : portui::MB_OK);
}

portui::COLORREF GetUIColor(int index) {
    // the light skin's pane colours
    switch (index) {
        case 8: return portui::RGB(255, 255, 255);
        default: return portui::RGB(240, 240, 240);
    }
}

void SetTrackVehicle(int vehicleId) {
    if (auto hook = TrackHook()) hook(vehicleId);
}

void SetTrackVehicleHook(std::function<void(int)> hook) { TrackHook() = std::move(hook); }

}  // namespace cwpending
