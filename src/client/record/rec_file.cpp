#include "rec_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "port/paths.h"

namespace fdrecord {

namespace {
std::string Field(const char* p, size_t width) {
    const void* z = std::memchr(p, 0, width);
    return std::string(p, z ? size_t(static_cast<const char*>(z) - p) : width);
}
bool EndsWithNoCase(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(uint8_t(s[s.size() - tail.size() + i])) != std::tolower(uint8_t(tail[i]))) return false;
    return true;
}
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;  // anything else counts 0 (lower case included)
}
void AddMaskBits(uint32_t mask, std::vector<int>& out) {
    for (int b = 0; b < 16; ++b)
        if (mask & (1u << b)) out.push_back(b);
}
}  // namespace

std::string CRecResult::Name() const { return Field(file.szFileName, sizeof file.szFileName); }
std::string CRecResult::DeviceIdno() const { return Field(file.szVehiIDNO, sizeof file.szVehiIDNO); }

void CRecResult::SetName(std::string_view name) {
    std::memset(file.szFileName, 0, sizeof file.szFileName);
    std::memcpy(file.szFileName, name.data(), std::min<size_t>(name.size(), sizeof file.szFileName - 1));
}

void CRecResult::SetDeviceIdno(std::string_view idno) {
    std::memset(file.szVehiIDNO, 0, sizeof file.szVehiIDNO);
    std::memcpy(file.szVehiIDNO, idno.data(), std::min<size_t>(idno.size(), sizeof file.szVehiIDNO - 1));
}

bool AlarmFilterPasses(int code, uint32_t bits) {
    auto bit = [&](int n) { return (bits & (1u << n)) != 0; };
    if (code == 0) return true;
    if (code >= 19 && code <= 26) return bit(code - 10);
    switch (code) {
    case 2: return bit(0);
    case 3: return bit(3);
    case 9: return bit(4);
    case 11: return bit(1) || bit(2);
    case 15: return bit(5);
    case 49: return bit(8);
    case 155: return bit(6);
    case 219: return bit(7);
    default: return false;
    }
}

std::vector<int> FileNameChannels(std::string_view name) {
    size_t cut = name.rfind('/');
    if (cut == std::string_view::npos) cut = name.rfind('\\');
    if (cut == std::string_view::npos) return {};
    const std::string_view base = name.substr(cut + 1);
    if (base.size() < 22 || base[0] != 'H' || base[9] != '-') return {};
    if (!EndsWithNoCase(name, ".mdvx") && !EndsWithNoCase(name, ".mdv")) return {};
    const int byte = HexDigit(base[20]) * 16 + HexDigit(base[21]);  // the 21st and 22nd characters
    std::vector<int> out;
    AddMaskBits(uint32_t(byte), out);
    return out;
}

std::vector<int> RecordChannels(const CRecResult& r, const DeviceTraits& device) {
    if (!device.known) return {};
    std::vector<int> out;
    if (int32_t(r.ChannelMask()) > 0) {
        AddMaskBits(r.ChannelMask(), out);
        return out;
    }
    if (r.FileLocation() != kLocStorage && device.protocol == 1) {
        if (device.factoryType == 6 && r.Channel() == 98) return FileNameChannels(r.Name());
        if (device.factoryType == 14) {
            AddMaskBits(uint32_t(r.Channel()), out);
            return out;
        }
    }
    out.push_back(r.Channel());
    return out;
}

std::string TimeText(uint32_t second) {
    second %= 86400;
    char b[16];
    std::snprintf(b, sizeof b, "%02u:%02u:%02u", second / 3600, second / 60 % 60, second % 60);
    return b;
}

std::string SpanText(const CRecResult& r, uint32_t begin, uint32_t end) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d  ", r.file.nYear % 10000, r.file.nMonth % 100, r.file.nDay % 100);
    return b + TimeText(begin) + " - " + TimeText(end);
}

std::string SpanText(const CRecResult& r) {
    if (r.fileType == kFilePicture) return TimeText(r.file.nBeginSecond);
    return SpanText(r, r.file.nBeginSecond, r.file.nEndSecond);
}

std::string BaseName(std::string_view name) {
    const size_t cut = name.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

std::string DownloadFileName(const CRecResult& r) {
    const std::string name = r.Name();
    std::string out;
    if (r.fileType == kFilePicture && EndsWithNoCase(name, "picfile")) {
        const uint32_t b = r.file.nBeginSecond % 86400;
        char t[64];
        std::snprintf(t, sizeof t, "J%04d%02d%02d-%02u%02u%02u%d%d0.JPG", r.file.nYear % 10000, r.file.nMonth % 100,
                      r.file.nDay % 100, b / 3600, b / 60 % 60, b % 60, r.RecordType() % 10, (r.Channel() + 1) % 100);
        out = t;
    } else if (r.fileType == kFilePicture && EndsWithNoCase(name, "meger.jpg")) {
        std::string base = BaseName(name);
        base.resize(base.size() >= 4 ? base.size() - 4 : 0);
        out = base + "_" + std::to_string(r.file.nBaseOffset) + ".jpg";
    } else {
        out = BaseName(name);
    }
    return port::CleanPathComponent(out);
}

}  // namespace fdrecord
