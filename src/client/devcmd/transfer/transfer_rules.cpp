/*
 * Holds the rules of the transfer windows as functions without window or network access: building
 * and reading the upgrade notice, packing the flow settings into their byte block, and checking
 * typed numbers, dates and picture sizes. Parsers return an empty optional for bad input instead
 * of a partial result. The stricter checks build on one another: AllDigits serves DigitsInRange
 * and IsDecimalText, and ParseAdjustValue uses both.
 */
#include "transfer_rules.h"

#include <tinyxml.h>

#include <cstring>
#include <vector>

namespace fdtransfer {
namespace {

// Reads the lowest byte first whatever the byte order of the machine: 01 02 00 00 gives 1 + 2 *
// 256 = 513.
int32_t GetI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
void PutI32(uint8_t* p, int32_t v) {
    const auto u = uint32_t(v);
    p[0] = uint8_t(u), p[1] = uint8_t(u >> 8), p[2] = uint8_t(u >> 16), p[3] = uint8_t(u >> 24);
}
// Goes through GetI32 so floats follow the same byte order; memcpy moves the bits without breaking
// the aliasing rules.
float GetF32(const uint8_t* p) {
    const auto u = uint32_t(GetI32(p));
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
void PutF32(uint8_t* p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    PutI32(p, int32_t(u));
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

void AddText(TiXmlElement& parent, const char* name, const std::string& text) {
    TiXmlElement e(name);
    e.InsertEndChild(TiXmlText(text.c_str()));
    parent.InsertEndChild(e);
}

// Only ever clears *present, so one flag can gather the result of several reads. An element that
// is there but empty gives an empty string and leaves the flag set.
std::string ChildText(const TiXmlElement* parent, const char* name, bool* present) {
    const TiXmlElement* e = parent->FirstChildElement(name);
    if (!e) {
        *present = false;
        return {};
    }
    const char* t = e->GetText();
    return t ? std::string(t) : std::string();
}

}  // namespace

// Accepts both kinds of slash. A path without one gives an empty string, not the path itself.
std::string GetFileNameOfPath(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string_view::npos) return {};
    return std::string(path.substr(cut + 1));
}

// Returns the part from the "V" up to the next underscore: "app_V1.2_x.bin" gives "V1.2". Without
// a second underscore, as in "app_V1.2.bin", the result is empty.
std::string GetVersionOfFileName(std::string_view name) {
    const size_t p = name.find("_V");
    if (p == std::string_view::npos) return {};
    const size_t end = name.find('_', p + 1);
    if (end == std::string_view::npos) return {};
    return std::string(name.substr(p + 1, end - p - 1));
}

std::string BuildUpgradeNoticeXml(const UpgradeNotice& n) {
    TiXmlElement message("Message");
    AddText(message, "FileName", n.fileName);
    AddText(message, "SoftVersion", n.version);
    AddText(message, "Url", n.url);
    AddText(message, "Ip", n.ip);
    AddText(message, "Port", std::to_string(n.port));
    AddText(message, "UserName", n.userName);
    AddText(message, "Pwd", n.password);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();  // one line, no indentation
    message.Accept(&printer);
    return printer.CStr();
}

// All seven elements must be present. Text fields may be empty, but Port must be plain digits from
// 0 to 65535, so an empty Port rejects the whole notice.
std::optional<UpgradeNotice> ParseUpgradeNoticeXml(std::string_view xml) {
    TiXmlDocument doc;
    // the XML library compares entity names past a '&' at the very end of its text:
    // zero bytes behind the document keep those reads inside the buffer
    std::string text(xml.substr(0, xml.find('\0')));
    text.append(16, '\0');
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) return std::nullopt;
    const TiXmlElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Value(), "Message") != 0) return std::nullopt;
    bool ok = true;
    UpgradeNotice n;
    n.fileName = ChildText(root, "FileName", &ok);
    n.version = ChildText(root, "SoftVersion", &ok);
    n.url = ChildText(root, "Url", &ok);
    n.ip = ChildText(root, "Ip", &ok);
    const std::string port = ChildText(root, "Port", &ok);
    n.userName = ChildText(root, "UserName", &ok);
    n.password = ChildText(root, "Pwd", &ok);
    if (!ok) return std::nullopt;
    const auto p = DigitsInRange(port, 0, 65535);
    if (!p) return std::nullopt;
    n.port = *p;
    return n;
}

std::string FileServerUrl(std::string_view fileServer, int port, std::string_view webUrl) {
    std::string url;
    if (!fileServer.empty())
        url = "http://" + std::string(fileServer) + ":" + std::to_string(port) + "/";
    else
        url = std::string(webUrl);
    // No slash is added to webUrl, so it has to end in one: "x/" becomes "x/devfile/", while "x"
    // would become "xdevfile/".
    return url + "devfile/";
}

std::string FileServerAddress(std::string_view fileServer, std::string_view dirServer) {
    return std::string(fileServer.empty() ? dirServer : fileServer);
}

std::optional<NetFlowParam> NetFlowParam::Decode(const uint8_t* b, size_t length) {
    if (!b || length < kSize) return std::nullopt;
    NetFlowParam r;
    // Keeps the whole block, as only bytes 0 to 31 and 64 to 71 are decoded into fields; Encode
    // needs the rest.
    std::memcpy(r.raw.data(), b, kSize);
    r.monitor = GetI32(b);
    r.dayRemind = GetI32(b + 4);
    r.monthRemind = GetI32(b + 8);
    r.dayLimit = GetF32(b + 12);
    r.monthPackage = GetF32(b + 16);
    r.dayPercent = GetI32(b + 20);
    r.monthPercent = GetI32(b + 24);
    r.settlementDay = GetI32(b + 28);
    r.usedToday = GetF32(b + 64);
    r.usedMonth = GetF32(b + 68);
    return r;
}

std::array<uint8_t, NetFlowParam::kSize> NetFlowParam::Encode() const {
    // Starts from the received bytes and overwrites only the known fields, so bytes 32 to 63 go
    // back unchanged. Offsets must match Decode.
    std::array<uint8_t, kSize> b = raw;
    PutI32(&b[0], monitor);
    PutI32(&b[4], dayRemind);
    PutI32(&b[8], monthRemind);
    PutF32(&b[12], dayLimit);
    PutF32(&b[16], monthPackage);
    PutI32(&b[20], dayPercent);
    PutI32(&b[24], monthPercent);
    PutI32(&b[28], settlementDay);
    PutF32(&b[64], usedToday);
    PutF32(&b[68], usedMonth);
    return b;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, int year) {
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2: return IsLeapYear(year) ? 29 : 28;
    // A month outside 1 to 12 has 0 days, which DaysToSettlement then uses in its sums.
    default: return 0;
    }
}

// Counts today as well: from day 10 to day 15 gives 6. Once the day has passed, the count runs
// into the next month: day 20 to day 5 in a 30-day month gives 30 + 5 - 20 + 1 = 16. On the day
// itself it is the whole month.
int DaysToSettlement(int today, int settle, int month, int year) {
    const int n = DaysInMonth(month, year);
    if (today < settle) return settle - today + 1;
    if (today > settle) return n + settle - today + 1;
    return n;
}

std::optional<int> DigitsInRange(std::string_view text, int min, int max) {
    // Nine digits at most keep v within an int (999999999). Signs and spaces are refused, leading
    // zeros count towards the limit: "007" is 7.
    if (!AllDigits(text) || text.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : text) v = v * 10 + (c - '0');
    if (v < min || v > max) return std::nullopt;
    return v;
}

// Needs exactly one point with digits on both sides: "1.5" passes, while "5", ".5", "5." and
// "1.2.3" do not.
bool IsDecimalText(std::string_view text) {
    const size_t point = text.find('.');
    if (point == std::string_view::npos || point == 0 || point + 1 == text.size()) return false;
    if (text.find('.', point + 1) != std::string_view::npos) return false;
    return AllDigits(text.substr(0, point)) && AllDigits(text.substr(point + 1));
}

std::optional<double> ParseAdjustValue(std::string_view text) {
    if (const auto v = DigitsInRange(text, 0, 10240)) return double(*v);
    // These checks come before std::stod because it throws on text it cannot convert or that
    // exceeds its range; 32 characters of plain digits stay well inside a double. Whole numbers
    // were settled above, so "20000" ends here as invalid.
    if (!IsDecimalText(text) || text.size() > 32) return std::nullopt;
    const double v = std::stod(std::string(text));
    if (v < 0 || v > 10240) return std::nullopt;
    return v;
}

// Passes 0 to 31 unchanged, 0 included; -1 or 32 becomes 1.
int SettlementDayToSend(int value) { return value < 0 || value > 31 ? 1 : value; }

// Skips repeats and values above 100, but 100 is shown even when it was the last value.
bool ShouldShowUploadPercent(int percent, int lastShown) {
    return percent == 100 || (percent != lastShown && percent <= 100);
}

// The limits are not swapped for upright pictures: 352 x 288 passes, 288 x 352 does not.
bool IsSendablePictureSize(int width, int height) {
    return width >= 1 && width <= 352 && height >= 1 && height <= 288;
}

// Turns "label|pattern|...||" into a list joined by ";;". "All file(*.*)|*.*||" gives "All
// file(*.*) (*.*)"; semicolons inside a pattern become spaces.
std::string FilterToNameFilters(std::string_view filter) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= filter.size()) {
        const size_t bar = filter.find('|', at);
        parts.emplace_back(filter.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at));
        if (bar == std::string_view::npos) break;
        at = bar + 1;
    }
    std::string out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        // The closing double bar yields empty parts, and the first empty label ends the list.
        if (parts[i].empty()) break;
        std::string pattern = parts[i + 1];
        for (char& c : pattern)
            if (c == ';') c = ' ';
        if (!out.empty()) out += ";;";
        out += parts[i] + " (" + pattern + ")";
    }
    return out;
}

}  // namespace fdtransfer
