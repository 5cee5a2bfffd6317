/*
 * Looks up a record's device and vehicle in the fleet model, settles the download folder and
 * starts the player program. Each call asks the fleet model or the settings again, so a change
 * there shows at the next call. Lookups that find nothing give an empty or default value instead
 * of an error. The one piece of state kept here is the runner that tests put in place of the real
 * process start.
 */
#include "rec_ui_util.h"

#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include "client/controls/controls_lang_text.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/log_file.h"
#include "port/codepage.h"
#include "port/paths.h"

namespace fdrecord {

namespace {
bool (*g_playerRunner)(const std::string&, const std::string&) = nullptr;

FleetHandle DeviceOf(const fleetbase::DeviceIdno& idno) { return COMMONMGRDEV_FindDvsDeviceByIDNO(idno.c_str()); }
FleetHandle VehicleOf(const fleetbase::DeviceIdno& idno) { return fleetbase::VehicleOfDevice(idno); }
}  // namespace

QString Tx(int id) { return client_controls::LangText(id); }

DeviceTraits TraitsOf(const fleetbase::DeviceIdno& idno) {
    DeviceTraits t;
    const FleetHandle dev = DeviceOf(idno);
    // An unknown device returns the traits at their defaults, with `known` not set here.
    if (!dev) return t;
    t.known = true;
    t.protocol = COMMONDEV_GetDevInt(dev, 9);
    t.factoryType = COMMONDEV_GetDevInt(dev, 10);
    return t;
}

QString VehicleNameOf(const fleetbase::DeviceIdno& idno) {
    const FleetHandle v = VehicleOf(idno);
    return v ? QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1)) : QString();
}

std::vector<int> ChannelsOf(const CRecResult& r) { return RecordChannels(r, TraitsOf(r.DeviceIdno())); }

QString ChannelNames(const CRecResult& r, const std::vector<int>& channels) {
    const FleetHandle v = VehicleOf(r.DeviceIdno());
    if (!v) return {};
    const int count = COMMONVEHICLE_GetDevInt(v, 2);
    // The single text needs a channel list that covers the vehicle. With a count of 4, a
    // channel-98 record listing 4 channels gets text 27082, while one listing 3 gets its names
    // joined.
    if (COMMONVEHICLE_GetDevInt(v, 23) && r.Channel() == 98 && int(channels.size()) >= count) return Tx(27082);
    QStringList names;
    for (int c : channels) {
        // The limit is on how many names are listed, not on the channel number: with a count of 1,
        // channels 6 and 7 give the name of 6 only.
        if (int(names.size()) >= count) break;
        names << QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 3, c));
    }
    return names.join(QLatin1Char(','));
}

QString LocationText(int location) {
    switch (location) {
    case 1: return Tx(27003);
    case 2: return Tx(27004);
    case 4: return Tx(27078);
    default: return Tx(27063);
    }
}

bool AppendsChannel(const fleetbase::DeviceIdno& idno) {
    const FleetHandle dev = DeviceOf(idno);
    // An unknown device answers false, and a nonzero value 43 overrules value 53.
    return dev && COMMONDEV_GetDevInt(dev, 53) && !COMMONDEV_GetDevInt(dev, 43);
}

std::string DownloadFolder() {
    const std::string setting = port::WideToUtf8(COMMONINI_ReadIniStr(22));
    const std::string fallback = port::GetDataRoot() + "download/";
    auto folder = ResolveDownloadFolder(setting, fallback);
    if (!folder) {
        // a relative folder would follow the working directory: the default is used
        CLogFileA::GetInstance()->WriteLog(2, "DownloadFolder: relative download folder refused: %s", setting.c_str());
        // An empty setting selects the fallback. This can still yield nothing when the data root
        // itself is not absolute.
        folder = ResolveDownloadFolder({}, fallback);
    }
    if (!folder) return {};  // no absolute folder at all: callers download nothing
    port::MakeDirs(*folder);
    return *folder;
}

bool DownloadFolderRefused() {
    const std::string setting = port::WideToUtf8(COMMONINI_ReadIniStr(22));
    // "/" stands in for the real fallback. It is absolute, so only the setting itself can cause a
    // refusal, and an empty setting does not count as one.
    return !ResolveDownloadFolder(setting, "/").has_value();
}

void SetPlayerRunnerForTesting(bool (*runner)(const std::string&, const std::string&)) { g_playerRunner = runner; }

bool StartLocalPlayer(const std::string& file) {
    if (file.empty()) return false;
    // the project's player program, beside the client
    std::string player;
    // The order of the names is the order of preference: the first one that is executable wins.
    // The name is appended directly, so the application folder has to end with a slash.
    for (const char* name : {"fleetdesk-player", "fdplayer", "recplayer"}) {
        const std::string p = port::GetAppDir() + name;
        if (::access(p.c_str(), X_OK) == 0) {
            player = p;
            break;
        }
    }
    if (player.empty()) return false;
    CLogFile::GetInstance()->WriteLog(2, L"CDlgRecSearchInfo::PlayLocalFile[%ls][%ls]", port::Utf8ToWide(player).c_str(),
                                      port::Utf8ToWide(file).c_str());
    // The test runner is asked only after the lookup, so a test also needs an executable player
    // file in the application folder.
    if (g_playerRunner) return g_playerRunner(player, file);
    // an argument vector: the path is never read as a command line
    return QProcess::startDetached(QString::fromStdString(player), {QString::fromStdString(file)});
}

}  // namespace fdrecord
