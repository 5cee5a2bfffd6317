#pragma once
// The offline records the platform keeps for devices that fetch their work later
// (offline file information, the server's offline file record, a device's offline
// task), their texts, and the small folder and text utilities of the offline senders.
// Free of widgets: the fuzz target builds this part alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fdofl {

// Offline file kinds.
inline constexpr int32_t kOflKindDownload = 2;  // file for offline download tasks
inline constexpr int32_t kOflKindDevConf = 3;   // device configuration file
inline constexpr int32_t kOflKindWifiArea = 4;  // Wi-Fi area file

// SYSTEMTIME: eight uint16 (year, month, day of week, day, hour, minute, second, ms).
struct OflTime {
    uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    bool operator==(const OflTime&) const = default;
};
void PutTime(uint8_t* p, const OflTime& t);
OflTime GetTime(const uint8_t* p);
// "%4d-%02d-%02d %02d:%02d:%02d"
std::string FormatTime(const OflTime& t);

// _tagOflUploadInfo: 232 bytes, little-endian.
struct _tagOflUploadInfo {
    static constexpr size_t kSize = 232;
    std::string fileName;  // narrow, system code page, 64-byte field
    int32_t fileSize = 0;
    std::string md5;       // 40-byte field
    int32_t kind = 0;
    uint8_t protocol = 0, factoryType = 0, devType = 0, devValue4 = 0;
    std::string version;   // "number,name", 116-byte field (no terminator when full)

    void Encode(uint8_t* out) const;
    static _tagOflUploadInfo Decode(const uint8_t* in);
};

// _tagOflFileInfo: 256 bytes, the server's offline file record.
struct _tagOflFileInfo {
    static constexpr size_t kSize = 256;
    int32_t fileId = 0;
    _tagOflUploadInfo info;
    OflTime stored;

    void Encode(uint8_t* out) const;
    static _tagOflFileInfo Decode(const uint8_t* in);
    // The two pieces of the version text: number (before the first ',') and name.
    std::string VersionNumber() const;
    std::string VersionName() const;
};

// _tagOflDevTask: 100 bytes, a device's offline task.
struct _tagOflDevTask {
    static constexpr size_t kSize = 100;
    int32_t taskNumber = 0;  // 0: the device has no task
    std::string idno;        // 40-byte field
    int32_t fileKind = 0;
    int32_t fileId = 0;
    OflTime setTime;

    void Encode(uint8_t* out) const;
    static _tagOflDevTask Decode(const uint8_t* in);
};

// The block of the task query: the task followed by its file (356 bytes).
inline constexpr size_t kOflTaskBlockSize = _tagOflDevTask::kSize + _tagOflFileInfo::kSize;
struct OflTaskBlock {
    _tagOflDevTask task;
    _tagOflFileInfo file;
};
// Null when the block is shorter than 356 bytes.
std::optional<OflTaskBlock> DecodeTaskBlock(const uint8_t* data, size_t length);

// The version text "v%04d.%02d.%02d.%02d.%02d.%02d" of a local time.
std::string VersionNumberOf(const OflTime& local);
OflTime LocalNow();
// The record text "number,name" cut to the 116-byte field (code page text, whole
// characters only).
std::string RecordVersionText(const std::string& number, const std::string& name);

// ---- utilities ----

// The text after the last separator ('/' or '\'); the whole path when it has none,
// or when its only separator is its first character.
std::string GetFileNameOfPath(const std::string& path);
// A new private folder (mode 0700, unpredictable name) for the sender's temporary
// files, ending with '/'; empty when none could be made.
std::string GetTempSubFolder(const std::string& name);
// A trailing separator is dropped; a relative path is taken from the program folder.
bool IsFolderExist(const std::string& path);
// Creates every missing level; false as soon as one cannot be created.
bool MakeFolderPath(const std::string& path);
std::string Int64ToText(int64_t value);
std::string IntToText(int32_t value);
// Splits at every occurrence of `separator`; the piece after the last one is always
// added (an empty text gives one empty piece). Returns the number of pieces.
int SplitText(const std::string& text, const std::string& separator, std::vector<std::string>& out);

}  // namespace fdofl
