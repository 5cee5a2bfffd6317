#include "wiring.h"


namespace fdapp {

void WireAll(CCorvanaDlg& frame) {
    WireDeviceTree(frame);
    WireVideo(frame);
    WireMaps(frame);
    WireAlarms(frame);
    WireMainHost(frame);
    WireShell(frame);
}

void UnwireAll() {
    UnwireShell();
    UnwireMainHost();
    UnwireAlarms();
    UnwireMaps();
    UnwireVideo();
    UnwireDeviceTree();
}

std::vector<std::string> MissingLinks() {
    std::vector<std::string> missing;
    auto need = [&missing](const char* name, bool set) {
        if (!set) missing.emplace_back(name);
    };
    AddMissingDeviceTreeLinks(missing);
    AddMissingVideoLinks(missing);
    AddMissingMainHostLinks(missing);
    AddMissingAlarmLinks(missing);
    AddMissingMapsLinks(missing);
    AddMissingShellLinks(missing);
    need("maps.trackVehicle", TrackVehicleLinked());
    need("video.edition", VideoEditionLinked());
    need("maps.playbackEdition", PlaybackEditionLinked());
    need("alarms.edition", AlarmEditionLinked());
    return missing;
}

}  // namespace fdapp
