#include "wiring.h"

#include "main_tools.h"
#include "main_window.h"
#include "session_areas.h"
#include "tool_factories.h"

namespace fdapp {

// The session's areas in the start order, each handed what it calls of the areas
// before it (the device tree reaches the talk page through the session).
SessionWiring::SessionWiring(CCorvanaDlg& frame)
    : frame_(frame),
      deviceTree_(std::make_unique<DeviceTreeArea>(frame, *this)),
      video_(std::make_unique<VideoArea>(frame)),
      maps_(std::make_unique<MapsArea>(frame, *video_, *deviceTree_)),
      alarms_(std::make_unique<AlarmsArea>(frame, *video_, *maps_)),
      mainHost_(std::make_unique<MainHostArea>(frame, *video_)),
      shell_(std::make_unique<ShellArea>(frame)) {
    FillTools(frame);
}

// Every tool window and modal tool of the session gets its maker here: the main
// window's own, the device command windows (with the device tree's links) and the
// fence windows (with the map area's).
void SessionWiring::FillTools(CCorvanaDlg& frame) {
    AddMainToolWindows(tools_, frame.GetSafeHwnd(), frame.Jt808Session());
    deviceTree_->AddTools(tools_);
    maps_->AddTools(tools_);
    if (CMainTools* tools = frame.GetMainTools()) tools->launchers().SetTools(&tools_);
}

// The links are taken back in the reverse order, each area while the ones it calls
// are still there; the launchers let go of the table first.
SessionWiring::~SessionWiring() {
    if (CMainTools* tools = frame_.GetMainTools()) tools->launchers().SetTools(nullptr);
    shell_.reset();
    mainHost_.reset();
    alarms_.reset();
    maps_.reset();
    video_.reset();
    deviceTree_.reset();
}

std::vector<std::string> SessionWiring::MissingLinks() const {
    std::vector<std::string> missing;
    auto need = [&missing](const char* name, bool set) {
        if (!set) missing.emplace_back(name);
    };
    deviceTree_->AddMissing(missing);
    video_->AddMissing(missing);
    mainHost_->AddMissing(missing);
    alarms_->AddMissing(missing);
    maps_->AddMissing(missing);
    shell_->AddMissing(missing);
    need("maps.trackVehicle", maps_->TrackVehicleLinked());
    need("video.edition", video_->EditionLinked());
    need("maps.playbackEdition", maps_->PlaybackEditionLinked());
    need("alarms.edition", alarms_->EditionLinked());
    const CMainTools* tools = frame_.GetMainTools();
    need("launchers.toolTable", tools && tools->launchers().HasTools());
    for (const std::string& window : tools_.Missing()) missing.push_back("tools." + window);
    return missing;
}

std::string SessionWiring::StartRefusal() const {
    std::string words;
    for (const std::string& link : MissingLinks()) words += (words.empty() ? "" : ", ") + link;
    return words.empty() ? words : "the session cannot start, not wired: " + words;
}

void SessionWiring::AddMissingDeviceTreeLinks(std::vector<std::string>& missing) const {
    deviceTree_->AddMissing(missing);
}
void SessionWiring::AddMissingVideoLinks(std::vector<std::string>& missing) const { video_->AddMissing(missing); }
void SessionWiring::AddMissingMainHostLinks(std::vector<std::string>& missing) const {
    mainHost_->AddMissing(missing);
}

CDlgVoIP* SessionWiring::TalkPage() const { return video_ ? video_->TalkPage() : nullptr; }

bool SessionWiring::StartDeviceCall(fleetbase::DeviceId device, int kind, int channel) {
    return video_ && video_->StartDeviceCall(device, kind, channel);
}

void SessionWiring::StopDeviceCall() {
    if (video_) video_->StopDeviceCall();
}

}  // namespace fdapp
