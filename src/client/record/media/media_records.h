#pragma once
// Records and rules of the picture and media windows, free of Qt and of the fleet
// model: the 688-byte download task kept on the platform and the paging of its list,
// the media file announced by an alarm (read from the 748-byte alarm record) with the
// download it asks for and its local name, and the file that collects a snapshot
// arriving in pieces. Everything read here comes from the platform or a device, so
// every length and offset is checked against what was received.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "port/gps_file.h"

namespace fdrecmedia {

// ---- download tasks kept on the platform ----------------------------------------

inline constexpr size_t kDloadTaskSize = 688;
inline constexpr size_t kTaskTextBytes = 255;  // a task's label and its description, each
inline constexpr int kTaskPageSize = 20;
inline constexpr int kAllChannels = 99;

struct TaskTime {
    int year = 0, month = 0, dayOfWeek = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    bool operator==(const TaskTime&) const = default;
};
// Ordering of two times (year first); <0, 0, >0.
int CompareTaskTime(const TaskTime& a, const TaskTime& b);

struct DloadTaskRecord {
    int32_t id = -1;         // -1: made here, not yet numbered by the platform
    std::string idno;        // vehicle identity, at most 63 bytes
    int32_t channel = kAllChannels;
    int32_t recordType = 1;  // 1..5
    TaskTime begin, end;
    int32_t status = 0;      // -1, 0, 1, 2
    std::string label, note; // at most 255 bytes each
    int32_t alarmMask = 0;   // only for recording types 4 and 5

    void Encode(uint8_t out[kDloadTaskSize]) const;
    // False when fewer than kDloadTaskSize bytes arrived.
    bool Decode(const uint8_t* data, size_t length);
};

// The index of the last page for `total` tasks (a total that is a multiple of the
// page size has no empty page after it).
int LastTaskPage(int total);
// "%02d-%02d-%02d %02d:%02d:%02d" of year, month, day, hour, minute, second.
std::string TaskTimeText(const TaskTime& t);
// The text number of a recording type (1..5) or a status (-1 failed, 0 not started,
// 1 downloading, 2 finished); 0 for others.
int RecordTypeTextId(int type);
int TaskStatusTextId(int status);
// The mask sent with a task: the checked alarm types only for recording types 4, 5.
int32_t TaskAlarmMask(int recordType, int32_t checked);
// The check of a new task's period against the current time: 0 accepted, else the
// text number of the refusal (27116 in the past, 27029 reversed or empty).
int CheckTaskPeriod(const TaskTime& now, const TaskTime& begin, const TaskTime& end);

// ---- media files announced by alarms ---------------------------------------------

inline constexpr size_t kAlarmRecordSize = 748;

struct MediaAlarm {
    std::string idno;     // device identity
    int year = 2000, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int32_t param1 = 0;   // passed on to the download
    int32_t mediaKind = 0;  // 1 picture, 2 and 5 files named by their path
    int32_t param3 = 0;   // passed on to the download
    uint32_t fileSize = 0;  // bytes (the peer's u32: files past 2 GiB too)
    int16_t fileType = 0;
    std::string path;     // the file's path or name on the server
    int channel = 0;      // from 0
};
// False when fewer than kAlarmRecordSize bytes are given.
bool DecodeMediaAlarm(const uint8_t* record, size_t length, MediaAlarm& out);
// "%d-%02d-%02d %02d:%02d:%02d" of the file time, year with four digits.
std::string MediaTimeText(const MediaAlarm& m);
// The request of the file's download.
_tagGPSFile MediaDownloadArg(const MediaAlarm& m);
// The local file name: "J<yyyymmdd>-<hhmmss><kind><channel+1>0.JPG" for pictures, the
// last component of the server path for kinds 2 and 5 (cleaned into one harmless
// component); empty for other kinds or a path without a usable name.
std::string MediaLocalName(const MediaAlarm& m);
// "%0.2f%%" of received x 100 / size; empty when the size is not positive.
std::string ProgressText(int64_t received, int64_t size);
// Whether a downloaded file is opened by the client's own picture viewer (1), the
// player program (2) or only shown in its folder (0), by its name's extension.
int OpenKindOfFile(std::string_view path);

// ---- a picture arriving in pieces -----------------------------------------------

// Writes pieces at their offsets into an open file; gaps before a piece are filled
// with zeros. A piece whose end passes the cap (computed in 64 bits from the peer's
// 32-bit offset) is refused whole and nothing of it is written.
class PieceFile {
public:
    static constexpr uint64_t kMaxPicture = 16u << 20;
    explicit PieceFile(uint64_t cap = kMaxPicture) : cap_(cap) {}
    ~PieceFile() { Close(); }
    PieceFile(const PieceFile&) = delete;
    PieceFile& operator=(const PieceFile&) = delete;

    // Creates or empties the file ("wb+"); false when it cannot be made.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    std::FILE* handle() const { return file_; }
    // False when the piece is refused (past the cap, a negative length, no file or a
    // failed write).
    bool WriteAt(const uint8_t* data, int length, uint32_t offset);

private:
    uint64_t cap_;
    std::FILE* file_ = nullptr;
};

}  // namespace fdrecmedia
