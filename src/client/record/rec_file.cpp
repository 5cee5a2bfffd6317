/*
 * Turns one search result record into what the recordings pages show and use: channel lists, alarm
 * filter answers, display texts and local download names. The record's text fields have a fixed
 * width, so they are read and written only through the accessors at the top. Channel rules try the
 * record's own mask first, then device-specific codings, then the plain channel number. Download
 * names are built from the peer's path, tagged with a hash of that path where the base name alone
 * could clash, and cleaned last. Nothing here keeps state between calls.
 */
#include "rec_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "port/paths.h"

namespace fdrecord {

namespace {
// Reads a fixed-width text field that may fill its whole width without a terminating zero; the
// search for the zero never leaves the field.
std::string Field(const char* p, size_t width) {
    const void* z = std::memchr(p, 0, width);
    return std::string(p, z ? size_t(static_cast<const char*>(z) - p) : width);
}
bool EndsWithNoCase(std::string_view s, std::string_view tail) {
    // Needed before the loop: the unsigned subtraction below would wrap for a string shorter than
    // the tail.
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
// Appends the numbers of the set bits in ascending order, so mask 5 adds 0 and 2. Only bits 0 to
// 15 are looked at.
void AddMaskBits(uint32_t mask, std::vector<int>& out) {
    for (int b = 0; b < 16; ++b)
        if (mask & (1u << b)) out.push_back(b);
}
}  // namespace

std::string CRecResult::Name() const { return Field(file.szFileName, sizeof file.szFileName); }
fleetbase::DeviceIdno CRecResult::DeviceIdno() const { return fleetbase::DeviceIdno(Field(file.szVehiIDNO, sizeof file.szVehiIDNO)); }

void CRecResult::SetName(std::string_view name) {
    // Clearing the whole field first leaves no rest of a longer old name, and the copy stops one
    // byte short so that a zero always ends it. The name must therefore not point into this same
    // field.
    std::memset(file.szFileName, 0, sizeof file.szFileName);
    std::memcpy(file.szFileName, name.data(), std::min<size_t>(name.size(), sizeof file.szFileName - 1));
}

void CRecResult::SetDeviceIdno(const fleetbase::DeviceIdno& idno) {
    std::memset(file.szVehiIDNO, 0, sizeof file.szVehiIDNO);
    std::memcpy(file.szVehiIDNO, idno.text.data(), std::min<size_t>(idno.text.size(), sizeof file.szVehiIDNO - 1));
}

bool AlarmFilterPasses(int code, uint32_t bits) {
    auto bit = [&](int n) { return (bits & (1u << n)) != 0; };
    if (code == 0) return true;
    // A run of consecutive codes on consecutive bits: code 19 tests bit 9, code 26 tests bit 16.
    if (code >= 19 && code <= 26) return bit(code - 10);
    switch (code) {
    case 2: return bit(0);
    case 3: return bit(3);
    case 9: return bit(4);
    // One code covers two kinds of record bit; either one is enough.
    case 11: return bit(1) || bit(2);
    case 15: return bit(5);
    case 49: return bit(8);
    case 155: return bit(6);
    case 219: return bit(7);
    default: return true;  // no filter bit for this kind: every alarm file is kept
    }
}

std::vector<int> FileNameChannels(std::string_view name) {
    size_t cut = name.rfind('/');
    if (cut == std::string_view::npos) cut = name.rfind('\\');
    // A name without any folder part gives no channels, even when its base name has the right
    // form.
    if (cut == std::string_view::npos) return {};
    const std::string_view base = name.substr(cut + 1);
    // The length check comes first and covers every index used below, up to base[21].
    if (base.size() < 22 || base[0] != 'H' || base[9] != '-') return {};
    if (!EndsWithNoCase(name, ".mdvx") && !EndsWithNoCase(name, ".mdv")) return {};
    // Two hex digits make one byte, so "05" gives 5 and thus channels 0 and 2; no channel above 7
    // can come out.
    const int byte = HexDigit(base[20]) * 16 + HexDigit(base[21]);  // the 21st and 22nd characters
    std::vector<int> out;
    AddMaskBits(uint32_t(byte), out);
    return out;
}

std::vector<int> RecordChannels(const CRecResult& r, const DeviceTraits& device) {
    if (!device.known) return {};
    std::vector<int> out;
    // The mask is tested as a signed number: zero, or a value with bit 31 set such as 0xFFFFFFFF,
    // counts as no mask and falls through to the rules below.
    if (int32_t(r.ChannelMask()) > 0) {
        AddMaskBits(r.ChannelMask(), out);
        return out;
    }
    if (r.FileLocation() != kLocStorage && device.protocol == 1) {
        // Channel number 98 is a marker here, not a channel: the real channels are taken from the
        // file name, and the list is empty if the name does not have that form.
        if (device.factoryType == 6 && r.Channel() == 98) return FileNameChannels(r.Name());
        if (device.factoryType == 14) {
            // For this factory type the channel field is itself a bit mask: a value of 5 means
            // channels 0 and 2, not channel 5.
            AddMaskBits(uint32_t(r.Channel()), out);
            return out;
        }
    }
    out.push_back(r.Channel());
    return out;
}

std::string TimeText(uint32_t second) {
    // Seconds past midnight wrap to the next day's clock: 90000 shows as 01:00:00. This also keeps
    // the hours at two digits.
    second %= 86400;
    char b[16];
    std::snprintf(b, sizeof b, "%02u:%02u:%02u", second / 3600, second / 60 % 60, second % 60);
    return b;
}

namespace {
std::string DateText(const CRecResult& r) {
    char b[32];
    // The remainders bound the width of each number, so odd values from a peer cannot outgrow the
    // buffer. The two spaces at the end separate the date from the time that callers append.
    std::snprintf(b, sizeof b, "%04d-%02d-%02d  ", r.file.nYear % 10000, r.file.nMonth % 100, r.file.nDay % 100);
    return b;
}
}  // namespace

std::string SpanText(const CRecResult& r, uint32_t begin, uint32_t end) {
    return DateText(r) + TimeText(begin) + " - " + TimeText(end);
}

std::string SpanText(const CRecResult& r) {
    if (r.fileType == kFilePicture) return DateText(r) + TimeText(r.file.nBeginSecond);
    return SpanText(r, r.file.nBeginSecond, r.file.nEndSecond);
}

std::string SizeText(uint64_t bytes) {
    char b[48];
    std::snprintf(b, sizeof b, "%.3fMB", double(bytes) / 1024.0 / 1024.0);
    return b;
}

std::string ProgressText(uint64_t done, uint64_t total) {
    // The product is formed in floating point, so large byte counts cannot overflow. A total of 0
    // gives 0.00%, 1 of 3 gives 33.33%, and more done than total stays at 100.00%.
    const double p = total ? std::min(double(done) * 100.0 / double(total), 100.0) : 0.0;
    char b[32];
    std::snprintf(b, sizeof b, "%0.2f%%", p);
    return b;
}

// A name that ends in a separator has an empty base name.
std::string BaseName(std::string_view name) {
    const size_t cut = name.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

namespace {
// "-xxxxxxxx": FNV-1a of the whole peer path, put before the extension.
void InsertPathTag(std::string& out, const std::string& name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
    char tag[16];
    std::snprintf(tag, sizeof tag, "-%08x", h);
    const size_t dot = out.rfind('.');
    // A name without a dot, or with its only dot in front, has no extension to keep, so the tag
    // goes at the end: "a.jpg" becomes "a-xxxxxxxx.jpg", ".jpg" becomes ".jpg-xxxxxxxx".
    out.insert(dot == std::string::npos || dot == 0 ? out.size() : dot, tag);
}
}  // namespace

std::string DownloadFileName(const CRecResult& r) {
    const std::string name = r.Name();
    std::string out;
    // Two different peer files never share a local name: a name the peer's path does
    // not make alone (time- or offset-named pictures, a base name in a folder) carries
    // the tag of the whole peer path.
    if (r.fileType == kFilePicture && EndsWithNoCase(name, "picfile")) {
        const uint32_t b = r.file.nBeginSecond % 86400;
        char t[64];
        // Begin second 3661, record type 2 and channel 0 give "-010101210.JPG" after the date: the
        // time 010101, the type 2, the channel counted from 1, and a fixed 0.
        std::snprintf(t, sizeof t, "J%04d%02d%02d-%02u%02u%02u%d%d0.JPG", r.file.nYear % 10000, r.file.nMonth % 100,
                      r.file.nDay % 100, b / 3600, b / 60 % 60, b % 60, r.RecordType() % 10, (r.Channel() + 1) % 100);
        out = t;
        InsertPathTag(out, name);
    } else if (r.fileType == kFilePicture && EndsWithNoCase(name, "meger.jpg")) {
        std::string base = BaseName(name);
        base.resize(base.size() >= 4 ? base.size() - 4 : 0);
        // The offset keeps records apart that share one file name: "12meger.jpg" at offset 512
        // becomes "12meger_512.jpg".
        out = base + "_" + std::to_string(r.file.nBaseOffset) + ".jpg";
        if (BaseName(name).size() < name.size()) InsertPathTag(out, name);
    } else {
        out = BaseName(name);
        // A base name shorter than the full name means that a folder was cut off, and only then is
        // the tag added.
        if (out.size() < name.size()) InsertPathTag(out, name);
    }
    // Cleaning comes after tagging, so the hash is taken over the raw peer path and still differs
    // where two paths would look alike once cleaned.
    return port::CleanPathComponent(CleanLocalName(out));
}

// Works on UTF-8 bytes; a whole unwanted sequence becomes a single '_', so the result is never
// longer than the input. A sequence cut off by the end of the name is copied as it stands.
std::string CleanLocalName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const auto u = uint8_t(name[i]);
        if (u < 0x20 || u == 0x7F) {
            out.push_back('_');
            ++i;
            continue;
        }
        // C1 controls: U+0080-U+009F (C2 80 - C2 9F)
        if (u == 0xC2 && i + 1 < name.size() && uint8_t(name[i + 1]) >= 0x80 && uint8_t(name[i + 1]) <= 0x9F) {
            out.push_back('_');
            i += 2;
            continue;
        }
        // U+061C (D8 9C), U+200E/F (E2 80 8E/8F), U+202A-E (E2 80 AA-AE), U+2066-9 (E2 81 A6-A9)
        if (u == 0xD8 && i + 1 < name.size() && uint8_t(name[i + 1]) == 0x9C) {
            out.push_back('_');
            i += 2;
            continue;
        }
        if (u == 0xE2 && i + 2 < name.size()) {
            const auto b = uint8_t(name[i + 1]), c = uint8_t(name[i + 2]);
            const bool mark = (b == 0x80 && (c == 0x8E || c == 0x8F || (c >= 0xAA && c <= 0xAE))) ||
                              (b == 0x81 && c >= 0xA6 && c <= 0xA9);
            if (mark) {
                out.push_back('_');
                i += 3;
                continue;
            }
        }
        // Other characters are copied byte by byte. The lead bytes tested above never occur as
        // continuation bytes, so a match cannot begin inside another valid character.
        out.push_back(char(u));
        ++i;
    }
    return out;
}

std::optional<std::string> ResolveDownloadFolder(std::string_view setting, const std::string& fallback) {
    std::string folder(setting);
    // Only the setting has its backslashes turned; the fallback is taken over afterwards as it is.
    for (char& c : folder)
        if (c == '\\') c = '/';
    if (folder.empty()) folder = fallback;
    // The fallback must pass the same test, so an empty or relative fallback also gives nullopt.
    // The check for empty guards front().
    if (folder.empty() || folder.front() != '/') return std::nullopt;
    std::vector<std::string> parts;
    size_t at = 1;
    while (at <= folder.size()) {
        // Without a further '/' find returns npos, and min turns that into the end of the string,
        // so the last part is handled like the others.
        const size_t next = std::min(folder.find('/', at), folder.size());
        const std::string part = folder.substr(at, next - at);
        if (part == "..") {
            // At the root ".." has nothing to remove and is dropped, so the result cannot climb
            // above "/": "/a/../../b" gives "/b/".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = next + 1;
    }
    std::string out = "/";
    for (const auto& p : parts) out += p + "/";
    return out;
}

}  // namespace fdrecord
