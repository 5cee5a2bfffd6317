#pragma once
// What the recording page's panes share: texts by number, what the fleet model says
// of a record's device and vehicle, the download folder, and handing files to the
// desktop (the local player, a file's folder, the player's web page).
#include <QtCore/QString>

#include <string>
#include <vector>

#include "rec_file.h"
#include "fleetbase/fleet/fleet_ids.h"

namespace fdrecord {

QString Tx(int id);
// The device of a record's identity: known, protocol and factory type.
DeviceTraits TraitsOf(const fleetbase::DeviceIdno& deviceIdno);
// The vehicle name of a record's device (empty when unknown).
QString VehicleNameOf(const fleetbase::DeviceIdno& deviceIdno);
// The record's channel names joined with "," (at most the vehicle's channel count;
// text 27082 for "all channels" of channel-98 devices).
QString ChannelNames(const CRecResult& r, const std::vector<int>& channels);
// The channel list of a record (RecordChannels with the record's device).
std::vector<int> ChannelsOf(const CRecResult& r);
// Text of a file location: 1 text 27003, 2 27004, 4 27078, else 27063.
QString LocationText(int location);
// Whether the device gets ";<channel>" appended to file names (protocol 6 and not of
// the protocol-6 factory kinds).
bool AppendsChannel(const fleetbase::DeviceIdno& deviceIdno);

// Setting 22 ("DOWNPATH") with a trailing '/'; empty means <data root>/download/. Empty when
// no absolute folder results (the caller downloads nothing).
std::string DownloadFolder();
// True when the download folder setting is relative (refused: the default is used).
bool DownloadFolderRefused();

// Starts the local player program with the file as its only argument; false when no
// player program was found (or it could not be started).
bool StartLocalPlayer(const std::string& file);
// Tests see the player and its argument instead of a process being started.
void SetPlayerRunnerForTesting(bool (*runner)(const std::string& program, const std::string& file));

}  // namespace fdrecord
