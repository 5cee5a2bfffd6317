#pragma once
// Cutting reply bodies of the configuration downloads and the data packets of the
// directory queries into records. Pure functions over received bytes: a record is
// handed out only when it lies wholly inside the body, so a short body or counts
// that announce more than the body holds never lead to a read past its end.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platlink {

// Record sizes of the downloads.
inline constexpr size_t kAppInfoSize = 324;
inline constexpr size_t kGroupSize = 104;
inline constexpr size_t kDevInfoSize = 856;
inline constexpr size_t kRelationSize = 960;
inline constexpr size_t kMarkerSize = 672;
inline constexpr size_t kMapLineSize = 220672;
inline constexpr size_t kSubUserSize = 68;
inline constexpr size_t kOilResistanceSize = 1064;
inline constexpr size_t kSnapshotPlanSize = 156;
inline constexpr size_t kDevIpSize = 68;
inline constexpr size_t kVehicleStateSize = 104;
inline constexpr size_t kFenceSize = 604;
inline constexpr size_t kFencePointSize = 32;
inline constexpr size_t kOflFileSize = 256;
inline constexpr size_t kOflTaskSize = 100;
inline constexpr size_t kDloadTaskSize = 688;
inline constexpr size_t kDriveStatusSize = 1088;
inline constexpr size_t kIdnoSize = 32;
// Record sizes of the directory queries: a record callback gets no length, so a
// data packet shorter than its kind's record is never handed out.
inline constexpr size_t kAlarmQueryRecordSize = 748;  // the alarm record
inline constexpr size_t kUserLogRecordSize = 68;
inline constexpr size_t kTrackRecordSize = 160;
inline constexpr size_t kFenceHitRecordSize = 60;
inline constexpr size_t kTransportRecordSize = 64;
inline constexpr size_t kUserPartSizes[6] = {4, 1028, 144, 552, 4, 28};

// Record types of the device lists (nType of the record callback).
enum DevListType : int { kDevListVehicle = 0, kDevListGroup = 1, kDevListRelation = 4 };

using RecordFn = void (*)(void* ctx, int type, const uint8_t* record);

// u32 group count, u32 vehicle count, groups from 8, then vehicles.
void CutDevListEx(const uint8_t* body, size_t length, RecordFn fn, void* ctx);
// u32 group, vehicle and relation counts, groups from 12, vehicles, relations.
void CutDevListJT808(const uint8_t* body, size_t length, RecordFn fn, void* ctx);
// u32 count at 0 and `recordSize` records from `first`; each as (type, record).
void CutCounted(const uint8_t* body, size_t length, size_t first, size_t recordSize, int type, RecordFn fn,
                void* ctx);
// u32 marker count, u32 line count, u32 (not read); markers (type 4) from 12, then lines (type 5).
void CutMapTab(const uint8_t* body, size_t length, RecordFn fn, void* ctx);
// u32 mask, then the parts present in mask-bit order; each as (part number, part).
void CutUserConfig(const uint8_t* body, size_t length, RecordFn fn, void* ctx);
// One 104-byte state per requested device, no count.
void CutDevStatus(const uint8_t* body, size_t length, size_t requested, RecordFn fn, void* ctx);
// Sub-users: u32 count, record i at 20 + 68 i.
void CutSubUsers(const uint8_t* body, size_t length, RecordFn fn, void* ctx);

// A data packet of a directory query: payload = u32 (not read), u32 inner kind, data.
struct DirData {
    uint32_t kind = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;  // bytes of data behind the 8-byte inner header
};
// nullopt when the payload is shorter than its inner header.
std::optional<DirData> ParseDirData(const uint8_t* payload, size_t length);

}  // namespace platlink
