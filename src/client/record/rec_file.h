#pragma once
// The search result record of the recordings pages (the found file, then the file
// type and location of the search that found it) and the rules read from it: the
// alarm-type filter, the channels a record covers and the local names of downloads.
// Free of Qt and of the fleet model: the caller passes what it knows of the device.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port/gps_file.h"
#include "fleetbase/fleet/fleet_ids.h"

namespace fdrecord {

inline constexpr int kFilePicture = 1, kFileRecording = 2, kFileDeviceLog = 4;
inline constexpr int kLocDevice = 1, kLocStorage = 2, kLocLocal = 3, kLocDownload = 4;

#pragma pack(push, 1)
struct CRecResult {
    _tagGPSFile file;
    int32_t fileType = 0;  // of the search: 1 pictures, 2 recordings, 4 device logs
    int32_t location = 0;  // of the search: 1 device, 2 storage server, 3 local, 4 download server

    uint32_t ChannelMask() const { return file.nValue248; }
    uint32_t AlarmBits() const { return file.nValue252; }
    int Channel() const { return int32_t(file.nValue308); }
    void SetChannel(int c) { file.nValue308 = uint32_t(c); }
    int RecordType() const { return int32_t(file.nValue316); }
    int FileLocation() const { return int32_t(file.nLocation); }
    bool NoticeFlag() const { return file.ucNameByte != 0; }
    // Date as one comparable number (yyyymmdd).
    int DateKey() const { return file.nYear * 10000 + file.nMonth * 100 + file.nDay; }
    std::string Name() const;
    fleetbase::DeviceIdno DeviceIdno() const;
    void SetName(std::string_view name);       // cut to 242 bytes
    void SetDeviceIdno(const fleetbase::DeviceIdno& idno);  // cut to 31 bytes
};
#pragma pack(pop)
static_assert(sizeof(CRecResult) == 336);

// Whether an alarm recording with `bits` passes the alarm-type filter `code`
// (0 passes everything; so does a code that has no filter bit, such as camera cover:
// the device's answer is not narrowed by a bit the records do not carry).
bool AlarmFilterPasses(int code, uint32_t bits);

// What the channel rules need of the record's device.
struct DeviceTraits {
    bool known = false;
    int protocol = 0;
    int factoryType = 0;
};

// Channels coded in a recording's file name ("H" + 8 characters + "-" ..., ending in
// ".mdv" or ".mdvx"): the bits of the byte at characters 21-22; empty for other names.
std::vector<int> FileNameChannels(std::string_view fileName);
// The channels a record covers, ascending.
std::vector<int> RecordChannels(const CRecResult& r, const DeviceTraits& device);

// "%02d:%02d:%02d" of a second of the day.
std::string TimeText(uint32_t second);
// The file list's first column: the date, then a picture's begin time or the span of
// any other file.
std::string SpanText(const CRecResult& r);
std::string SpanText(const CRecResult& r, uint32_t begin, uint32_t end);

// A size as the download list shows it ("%.3fMB"), 64 bits wide.
std::string SizeText(uint64_t bytes);
// Progress of `done` of `total` bytes ("%0.2f%%"), never below 0 nor above 100.
std::string ProgressText(uint64_t done, uint64_t total);

// The last component of a peer's file name ('\' and '/' both separate).
std::string BaseName(std::string_view name);
// The local file name of a whole-file download, always one cleaned component: a
// "picfile" picture gets its time name, a merged picture ("...meger.jpg") its name
// without the last 4 characters, "_", the source offset and ".jpg", everything else
// its base name; a name in a peer folder gets "-" and 8 hex digits of its whole peer
// path before its extension, so that two peer folders' files of one base name
// ("/ch1/0001.jpg", "/ch2/0001.jpg") never share a local file.
std::string DownloadFileName(const CRecResult& r);
// A name component without the characters that change how a name reads: C0 and C1
// controls and the bidirectional marks and overrides become '_'.
std::string CleanLocalName(std::string_view name);
// The absolute download folder of a setting (trailing '/'), "." and ".." worked out;
// `fallback` for an empty setting; nullopt for a relative one (refused).
std::optional<std::string> ResolveDownloadFolder(std::string_view setting, const std::string& fallback);

}  // namespace fdrecord
