#pragma once
// The fleet's records in the client's layouts, and the large replies made of them
// (the device list, the device states, the drive states), each written in one pass
// straight into the buffer that goes out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fleet.h"
#include "sim_bytes.h"

namespace fleetsim {

// Record sizes as the client expects them.
inline constexpr size_t kGroupRec = 104, kVehicleRec = 856, kRelationRec = 960, kStateRec = 104, kAppInfoRec = 324,
                        kMarkerRec = 672, kMapLineRec = 220672, kSubUserRec = 68, kDevIpRec = 68,
                        kDriveStatusRec = 1088, kAlarmRec = 748, kUserLogRec = 68, kTrackRec = 160,
                        kDloadTaskRec = 688, kOflFileRec = 256, kOflTaskRec = 100, kFenceRec = 604;

// Where a vehicle record's channel names go: at 236 (twelve 16-byte fields), but for a
// fixed recorder (type 3) from an older-generation server that sends UTF-8 texts at 232,
// the table of that kind.
struct VehicleLayout {
    bool olderUtf8 = false;  // an older-generation server with UTF-8 texts
};
// The layout of a server of generation `version` (1 older, 2 newer) whose application
// information carries `utf8Flag`.
inline VehicleLayout VehicleLayoutOf(uint16_t version, uint8_t utf8Flag) { return {version != 2 && utf8Flag != 0}; }
// The offset of a vehicle record's first channel name under `layout`.
size_t ChannelNamesAt(const Vehicle& v, VehicleLayout layout);

std::array<uint8_t, kGroupRec> EncodeGroup(const Group& g);
std::array<uint8_t, kVehicleRec> EncodeVehicle(const Vehicle& v, VehicleLayout layout = {});
std::array<uint8_t, kRelationRec> EncodeRelation(const Vehicle& v, size_t device);
std::array<uint8_t, kStateRec> EncodeState(const std::string& idno, const Device* dev);
// Device ids of the relations: vehicle id * 10 + the device's index.
inline int RelationDeviceId(const Vehicle& v, size_t device) { return v.id * 10 + int(device); }

// The same records written into `out`, whose bytes are all 0.
void WriteGroup(uint8_t* out, const Group& g);
void WriteVehicle(uint8_t* out, const Vehicle& v, VehicleLayout layout = {});
void WriteRelation(uint8_t* out, const Vehicle& v, size_t device);
// `idno`: the identity as asked, `idnoLen` bytes (at most 31 are kept). Every byte
// that a state can carry is written, 0 where there is nothing: `out` may hold an
// earlier state.
void WriteState(uint8_t* out, const char* idno, size_t idnoLen, const Device* dev);

// The whole reply (48-byte header and body) to the device list 2/32, 2/60 (groups
// and vehicles) or 2/76 (groups, vehicles and relations). With `inflateCounts` the
// group count names two groups more than the body holds. The vehicles in `layout`.
Bytes DevListReply(const Fleet& fleet, uint16_t command, bool inflateCounts, VehicleLayout layout = {});

// The whole reply to the device states 2/13 for the request `req` (count, reserved
// word, 32-byte identities), into `m`: one state per identity the request holds, then
// one status byte each (1 for an online device). `reversed`: states and status bytes
// in the reverse order. `inflateCounts`: half the states and no status bytes.
// `reuse`: `m` holds an earlier whole reply of this kind made without faults; when it
// has the same size, only the bytes that can differ are written again.
void DevStatesReply(Bytes& m, bool reuse, const Fleet& fleet, const std::vector<uint8_t>& req, bool reversed,
                    bool inflateCounts);

// The whole reply to the drive states 6/88 into `m`: a count, then one record per
// vehicle. `reuse` as above.
void DriveStatesReply(Bytes& m, bool reuse, const Fleet& fleet, bool inflateCounts);

}  // namespace fleetsim
