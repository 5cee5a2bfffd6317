#include "media_records.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <tuple>
#include <vector>

#include "port/paths.h"

namespace fdrecmedia {
namespace {

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// A text field up to its first NUL, never past the field.
std::string Field(const uint8_t* p, size_t width) {
    const void* nul = std::memchr(p, 0, width);
    return std::string(reinterpret_cast<const char*>(p), nul ? static_cast<const uint8_t*>(nul) - p : width);
}
// Copies at most width - 1 bytes and leaves the rest zero.
void PutField(uint8_t* p, size_t width, std::string_view text) {
    std::memset(p, 0, width);
    std::memcpy(p, text.data(), std::min(text.size(), width - 1));
}
void PutTime(uint8_t* p, const TaskTime& t) {
    const int v[8] = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.ms};
    for (int i = 0; i < 8; ++i) Put16(p + 2 * i, uint16_t(v[i]));
}
TaskTime GetTime(const uint8_t* p) {
    TaskTime t;
    int* v[8] = {&t.year, &t.month, &t.dayOfWeek, &t.day, &t.hour, &t.minute, &t.second, &t.ms};
    for (int i = 0; i < 8; ++i) *v[i] = Get16(p + 2 * i);
    return t;
}

}  // namespace

int CompareTaskTime(const TaskTime& a, const TaskTime& b) {
    const auto ka = std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second);
    const auto kb = std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
    return ka < kb ? -1 : kb < ka ? 1 : 0;
}

void DloadTaskRecord::Encode(uint8_t out[kDloadTaskSize]) const {
    std::memset(out, 0, kDloadTaskSize);
    Put32(out, uint32_t(id));
    PutField(out + 4, 64, idno);
    Put32(out + 68, uint32_t(channel));
    Put32(out + 72, uint32_t(recordType));
    PutTime(out + 76, begin);
    PutTime(out + 92, end);
    Put32(out + 108, uint32_t(status));
    PutField(out + 112, kTaskTextBytes + 1, label);
    PutField(out + 368, kTaskTextBytes + 1, note);
    Put32(out + 624, uint32_t(alarmMask));
}

bool DloadTaskRecord::Decode(const uint8_t* data, size_t length) {
    *this = DloadTaskRecord{};
    if (!data || length < kDloadTaskSize) return false;
    id = int32_t(Get32(data));
    // zero-terminated fields: at most one byte less than the field
    idno = Field(data + 4, 63);
    channel = int32_t(Get32(data + 68));
    recordType = int32_t(Get32(data + 72));
    begin = GetTime(data + 76);
    end = GetTime(data + 92);
    status = int32_t(Get32(data + 108));
    label = Field(data + 112, 255);
    note = Field(data + 368, 255);
    alarmMask = int32_t(Get32(data + 624));
    return true;
}

int LastTaskPage(int total) { return total <= 0 ? 0 : (total - 1) / kTaskPageSize; }

std::string TaskTimeText(const TaskTime& t) {
    char s[64];
    std::snprintf(s, sizeof s, "%02d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return s;
}

int RecordTypeTextId(int type) { return type >= 1 && type <= 5 ? 82510 + type : 0; }

int TaskStatusTextId(int status) {
    // the words of the download states (82502, 82509 and 82510 carry other words)
    switch (status) {
    case -1: return 27037;  // failed
    case 0: return 82508;   // not started
    case 1: return 27036;   // downloading
    case 2: return 27038;   // finished
    default: return 0;
    }
}

int32_t TaskAlarmMask(int recordType, int32_t checked) { return recordType == 4 || recordType == 5 ? checked : 0; }

int CheckTaskPeriod(const TaskTime& now, const TaskTime& begin, const TaskTime& end) {
    if (CompareTaskTime(now, begin) > 0 && CompareTaskTime(now, end) > 0) return 27116;
    if (CompareTaskTime(begin, end) >= 0) return 27029;
    return 0;
}

bool DecodeMediaAlarm(const uint8_t* r, size_t length, MediaAlarm& out) {
    out = MediaAlarm{};
    if (!r || length < kAlarmRecordSize) return false;
    out.idno = Field(r, 32);
    const uint32_t t = Get32(r + 140);
    out.year = 2000 + int(t & 0x3F);
    out.month = int(t >> 6 & 0xF);
    out.day = int(t >> 10 & 0x1F);
    out.hour = int(t >> 15 & 0x1F);
    out.minute = int(t >> 20 & 0x3F);
    out.second = int(t >> 26 & 0x3F);
    out.param1 = int32_t(Get32(r + 148));
    out.mediaKind = int32_t(Get32(r + 152));
    out.param3 = int32_t(Get32(r + 156));
    out.fileSize = Get32(r + 160);
    out.fileType = int16_t(Get16(r + 420));
    out.path = Field(r + 428, 259);
    out.channel = int(int8_t(r[687]));
    return true;
}

std::string MediaTimeText(const MediaAlarm& m) {
    char s[64];
    std::snprintf(s, sizeof s, "%d-%02d-%02d %02d:%02d:%02d", m.year, m.month, m.day, m.hour, m.minute, m.second);
    return s;
}

_tagGPSFile MediaDownloadArg(const MediaAlarm& m) {
    _tagGPSFile f;
    std::memcpy(f.szFileName, m.path.data(), std::min(m.path.size(), sizeof f.szFileName - 1));
    f.nBaseOffset = uint32_t(m.param3);
    f.nValue252 = uint32_t(uint16_t(m.fileType));
    f.nYear = m.year;
    f.nMonth = m.month;
    f.nDay = m.day;
    // the file's time of day in seconds, as the begin and end of a whole file
    const uint32_t second = uint32_t(m.hour * 3600 + m.minute * 60 + m.second);
    f.nBeginSecond = second;
    f.nEndSecond = second;
    std::memcpy(f.szVehiIDNO, m.idno.data(), std::min(m.idno.size(), sizeof f.szVehiIDNO - 1));
    f.nFileSize = m.fileSize;
    f.nValue316 = uint32_t(m.mediaKind);
    f.nLocation = 2;
    f.nValue324 = uint32_t(m.param1);
    return f;
}

std::string MediaLocalName(const MediaAlarm& m) {
    if (m.mediaKind == 1) {
        char s[96];
        std::snprintf(s, sizeof s, "J%04d%02d%02d-%02d%02d%02d%d%d0.JPG", m.year, m.month, m.day, m.hour, m.minute,
                      m.second, m.mediaKind, m.channel + 1);
        return s;
    }
    if (m.mediaKind != 2 && m.mediaKind != 5) return {};
    // the last component of a Windows or a POSIX path
    const size_t cut = m.path.find_last_of("\\/");
    const std::string last = cut == std::string::npos ? m.path : m.path.substr(cut + 1);
    if (last.empty()) return {};
    return port::CleanPathComponent(last);
}

std::string ProgressText(int64_t received, int64_t size) {
    if (size <= 0) return {};
    char s[32];
    std::snprintf(s, sizeof s, "%0.2f%%", double(received) * 100.0 / double(size));
    return s;
}

int OpenKindOfFile(std::string_view path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return 0;
    std::string ext(path.substr(dot + 1));
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    static const char* const pictures[] = {"jpg", "jpeg", "png", "bmp"};
    static const char* const recordings[] = {"264", "h264", "265", "h265", "grec", "mp4", "avi"};
    for (const char* p : pictures)
        if (ext == p) return 1;
    for (const char* r : recordings)
        if (ext == r) return 2;
    return 0;
}

bool PieceFile::Open(const std::string& path) {
    Close();
    file_ = std::fopen(path.c_str(), "wb+");
    return file_ != nullptr;
}

void PieceFile::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool PieceFile::WriteAt(const uint8_t* data, int length, uint32_t offset) {
    if (!file_ || length < 0 || (length > 0 && !data)) return false;
    // checked before any byte is written
    if (uint64_t(offset) + uint64_t(length) > cap_) return false;
    if (std::fseek(file_, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file_);
    if (end < 0) return false;
    if (uint64_t(end) < offset) {
        static const std::vector<uint8_t> zeros(64 * 1024, 0);
        uint64_t gap = offset - uint64_t(end);
        while (gap > 0) {
            const size_t k = size_t(std::min<uint64_t>(gap, zeros.size()));
            if (std::fwrite(zeros.data(), 1, k, file_) != k) return false;
            gap -= k;
        }
    } else if (std::fseek(file_, long(offset), SEEK_SET) != 0) {
        return false;
    }
    return length == 0 || std::fwrite(data, 1, size_t(length), file_) == size_t(length);
}

}  // namespace fdrecmedia
