/*
 * Converts the offline records to and from their fixed little-endian layouts and supplies the
 * version text, the local time and small folder and text helpers. Each Encode clears its whole
 * block and writes at fixed offsets that the matching Decode reads, so the two must be changed
 * together. Records nest: the file record holds the upload information, and a task block is a task
 * followed by a file record. Encode and Decode get no length, so the caller provides at least
 * kSize bytes; DecodeTaskBlock checks this for its input.
 */
#include "ofl_records.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "port/bytes.h"
#include "port/codepage.h"
#include "port/paths.h"

namespace fdofl {
namespace {

// A text field: its bytes up to the first 0, never past the field.
std::string Field(const uint8_t* p, size_t size) {
    size_t n = 0;
    while (n < size && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Copies code-page text into a field: as many whole characters as fit, the rest
// zero; with `terminated`, one byte is kept for the terminator.
void PutField(uint8_t* p, size_t size, const std::string& text, bool terminated) {
    std::memset(p, 0, size);
    const std::string cut = port::TruncateAnsi(text, terminated ? size - 1 : size);
    std::memcpy(p, cut.data(), cut.size());
}

}  // namespace

void PutTime(uint8_t* p, const OflTime& t) {
    // Entry i lands at offset 2 * i, so the day of the week sits at 4, ahead of the day at 6.
    // GetTime has to keep the same order.
    const uint16_t v[8] = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.ms};
    for (int i = 0; i < 8; ++i) port::PutU16(p + 2 * i, v[i]);
}

OflTime GetTime(const uint8_t* p) {
    OflTime t;
    uint16_t* v[8] = {&t.year, &t.month, &t.dayOfWeek, &t.day, &t.hour, &t.minute, &t.second, &t.ms};
    for (int i = 0; i < 8; ++i) *v[i] = port::GetU16(p + 2 * i);
    return t;
}

std::string FormatTime(const OflTime& t) {
    char buf[64];
    // The year is padded with spaces, not zeros, so an all-zero time gives "   0-00-00 00:00:00".
    std::snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

void _tagOflUploadInfo::Encode(uint8_t* out) const {
    std::memset(out, 0, kSize);
    PutField(out, 64, fileName, true);
    port::PutU32(out + 64, uint32_t(fileSize));
    PutField(out + 68, 40, md5, true);
    port::PutU32(out + 108, uint32_t(kind));
    out[112] = protocol;
    out[113] = factoryType;
    out[114] = devType;
    out[115] = devValue4;
    // The version may fill all 116 bytes and then has no terminator; Field stops at the field's
    // size when reading it back. The field ends at 116 + 116 = 232, the record size.
    PutField(out + 116, 116, version, false);
}

_tagOflUploadInfo _tagOflUploadInfo::Decode(const uint8_t* in) {
    _tagOflUploadInfo r;
    r.fileName = Field(in, 64);
    r.fileSize = int32_t(port::GetU32(in + 64));
    r.md5 = Field(in + 68, 40);
    r.kind = int32_t(port::GetU32(in + 108));
    r.protocol = in[112];
    r.factoryType = in[113];
    r.devType = in[114];
    r.devValue4 = in[115];
    r.version = Field(in + 116, 116);
    return r;
}

void _tagOflFileInfo::Encode(uint8_t* out) const {
    std::memset(out, 0, kSize);
    port::PutU32(out, uint32_t(fileId));
    info.Encode(out + 4);
    // The upload information ends at 4 + 232 = 236; bytes 236 to 239 stay zero, and the 16 bytes
    // of time complete the 256.
    PutTime(out + 240, stored);
}

_tagOflFileInfo _tagOflFileInfo::Decode(const uint8_t* in) {
    _tagOflFileInfo r;
    r.fileId = int32_t(port::GetU32(in));
    r.info = _tagOflUploadInfo::Decode(in + 4);
    r.stored = GetTime(in + 240);
    return r;
}

std::string _tagOflFileInfo::VersionNumber() const {
    std::vector<std::string> parts;
    SplitText(info.version, ",", parts);
    // SplitText adds at least one piece even for an empty text, so the first element exists.
    return parts[0];
}

std::string _tagOflFileInfo::VersionName() const {
    std::vector<std::string> parts;
    SplitText(info.version, ",", parts);
    return parts.size() > 1 ? parts[1] : std::string();
}

void _tagOflDevTask::Encode(uint8_t* out) const {
    std::memset(out, 0, kSize);
    port::PutU32(out, uint32_t(taskNumber));
    PutField(out + 4, 40, idno, true);
    port::PutU32(out + 44, uint32_t(fileKind));
    port::PutU32(out + 48, uint32_t(fileId));
    // The time ends at 68; the remaining 32 bytes of the record stay zero.
    PutTime(out + 52, setTime);
}

_tagOflDevTask _tagOflDevTask::Decode(const uint8_t* in) {
    _tagOflDevTask r;
    r.taskNumber = int32_t(port::GetU32(in));
    r.idno = Field(in + 4, 40);
    r.fileKind = int32_t(port::GetU32(in + 44));
    r.fileId = int32_t(port::GetU32(in + 48));
    r.setTime = GetTime(in + 52);
    return r;
}

std::optional<OflTaskBlock> DecodeTaskBlock(const uint8_t* data, size_t length) {
    // A longer block is accepted and its tail ignored. The task takes bytes 0 to 99 and the file
    // record starts at 100.
    if (!data || length < kOflTaskBlockSize) return std::nullopt;
    return OflTaskBlock{_tagOflDevTask::Decode(data), _tagOflFileInfo::Decode(data + _tagOflDevTask::kSize)};
}

std::string VersionNumberOf(const OflTime& t) {
    char buf[64];
    // The parts are joined with dots, never a comma, so VersionNumber gets this text back whole
    // when it splits the record text.
    std::snprintf(buf, sizeof buf, "v%04d.%02d.%02d.%02d.%02d.%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

OflTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    OflTime t;
    // tm counts years from 1900 and months from 0. The milliseconds stay 0, as time() gives whole
    // seconds.
    t.year = uint16_t(tm.tm_year + 1900);
    t.month = uint16_t(tm.tm_mon + 1);
    t.dayOfWeek = uint16_t(tm.tm_wday);
    t.day = uint16_t(tm.tm_mday);
    t.hour = uint16_t(tm.tm_hour);
    t.minute = uint16_t(tm.tm_min);
    t.second = uint16_t(tm.tm_sec);
    return t;
}

std::string RecordVersionText(const std::string& number, const std::string& name) {
    // The number comes first, so a cut only shortens the name: a number of 20 characters and the
    // comma leave 95 bytes for it.
    return port::TruncateAnsi(number + "," + name, 116);
}

// ---- utilities ----

std::string GetFileNameOfPath(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    if (at == std::string::npos || at == 0) return path;
    return path.substr(at + 1);
}

std::string GetTempSubFolder(const std::string& name) { return port::MakePrivateTempDir(name.empty() ? "ofl" : name); }

bool IsFolderExist(const std::string& path) {
    std::string p = path;
    // One trailing separator is dropped, but a lone "/" is kept so that the root can still be
    // tested.
    if (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    if (p.empty()) return false;
    if (p[0] != '/') p = port::GetAppDir() + p;
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolderPath(const std::string& path) {
    if (IsFolderExist(path)) return true;
    if (path.empty()) return false;
    std::string whole = path[0] == '/' ? path : port::GetAppDir() + path;
    // The search starts at 1 to skip the leading slash. For "/a/b/c" the loop makes /a and /a/b,
    // and the last level is made after it; for "/a/b/" the loop makes both.
    for (size_t at = whole.find('/', 1); at != std::string::npos; at = whole.find('/', at + 1)) {
        const std::string prefix = whole.substr(0, at);
        if (IsFolderExist(prefix)) continue;
        // EEXIST is accepted because another process may have made the level since the check. If
        // it is a plain file instead, creating the next level fails.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (IsFolderExist(whole)) return true;
    return ::mkdir(whole.c_str(), 0700) == 0 || (errno == EEXIST && IsFolderExist(whole));
}

std::string Int64ToText(int64_t value) { return std::to_string(value); }

std::string IntToText(int32_t value) { return Int64ToText(int64_t(value)); }

int SplitText(const std::string& text, const std::string& separator, std::vector<std::string>& out) {
    out.clear();
    // An empty separator matches everywhere without moving forward, so the loop below would never
    // end; the text is returned as one piece.
    if (separator.empty()) {
        out.push_back(text);
        return 1;
    }
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
        // Neighbouring separators give empty pieces: "a,,b" gives "a", "" and "b". `text` must not
        // be an element of `out`, which was cleared at the start.
        out.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    out.push_back(text.substr(from));
    return int(out.size());
}

}  // namespace fdofl
