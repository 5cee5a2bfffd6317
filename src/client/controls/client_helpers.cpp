/*
 * Collects independent helpers: reading an integer from a reply text by key, filling a relation
 * record from a device record, turning coordinate texts into a polygon, and keeping a temporary
 * snapshot folder. The integer lookup tries JSON first and falls back to a plain text search. The
 * snapshot functions share one lock-protected path; the folder is made on first demand, reused
 * while it exists, and deleted on request or at normal program exit.
 */
#include "client_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <limits>

#include "fleetbase/common_settings.h"
#include "foundation/json_helpers.h"
#include "port/paths.h"

namespace fdclient {

// ---- reply texts ---------------------------------------------------------------------

namespace {

// Reduces a key written with quotes and a colon to the bare name, so "speed" : becomes speed. The
// second trim takes blanks that stood before the colon; a quote on one side alone is dropped too.
std::string MemberName(const char* key) {
    std::string name(key);
    auto trim = [&name] {
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
        size_t i = 0;
        while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i]))) ++i;
        name.erase(0, i);
    };
    trim();
    if (!name.empty() && name.back() == ':') name.pop_back();
    trim();
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    else if (!name.empty() && name.front() == '"') name.erase(0, 1);
    else if (!name.empty() && name.back() == '"') name.pop_back();
    return name;
}

// Decimal digits at the start (no sign); false without one.
bool LeadingDigits(const char* p, int* value) {
    if (!p || !std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        v = v * 10 + (*p - '0');
        // Capping at each digit keeps the running value from overflowing, however long the number
        // is.
        if (v > std::numeric_limits<int>::max()) v = std::numeric_limits<int>::max();
    }
    *value = int(v);
    return true;
}

// Accepts whole numbers and texts that start with a digit; anything else returns false and leaves
// *value alone. Unsigned values above the int range are capped, so 3000000000 becomes 2147483647.
bool NumberOf(const Json::Value& v, int* value) {
    if (v.isInt()) {
        *value = v.asInt();
        return true;
    }
    if (v.isUInt()) {
        *value = v.asUInt() > unsigned(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                       : int(v.asUInt());
        return true;
    }
    if (v.isString()) return LeadingDigits(v.asCString(), value);
    return false;
}

// The member by name: this object first, then its children in order.
const Json::Value* FindMember(const Json::Value& v, const std::string& name, int depth = 0) {
    if (depth > 64) return nullptr;
    if (v.isObject()) {
        // A name at this level wins over deeper ones, but the search is depth first: in
        // {"a":{"b":{"x":1}},"c":{"x":2}} it finds 1 for x.
        if (const Json::Value* m = v.find(name.data(), name.data() + name.size())) return m;
        for (const auto& child : v)
            if (const Json::Value* m = FindMember(child, name, depth + 1)) return m;
    } else if (v.isArray()) {
        for (const auto& child : v)
            if (const Json::Value* m = FindMember(child, name, depth + 1)) return m;
    }
    return nullptr;
}

}  // namespace

int ParseIntAfterKey(const char* text, const char* key, int* value) {
    if (!text || !key || !*key || !value) return 0;
    const std::string name = MemberName(key);
    if (name.empty()) return 0;
    Json::Value root;
    if (JsonParse(text, root) && (root.isObject() || root.isArray())) {
        const Json::Value* m = FindMember(root, name);
        // Text that parses as an object or array is settled here: a member that is absent or not a
        // number gives 0 without the text search below.
        return (m && NumberOf(*m, value)) ? 1 : 0;
    }
    // not JSON: the quoted name, a colon, blanks, an optional quote, the digits
    const std::string quoted = "\"" + name + "\"";
    for (const char* at = std::strstr(text, quoted.c_str()); at; at = std::strstr(at + 1, quoted.c_str())) {
        const char* p = at + quoted.size();
        while (*p == ' ' || *p == '\t') ++p;
        // A quoted name without a colon is not a key, so the search goes on. The first one with a
        // colon decides, even if no digits follow.
        if (*p != ':') continue;
        ++p;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '"') ++p;
        return LeadingDigits(p, value) ? 1 : 0;
    }
    return 0;
}

std::wstring GetMarkerPicturePath(int markerId) {
    return COMMONCONFIG_GetMarkerPicturFolder() + L"/" + std::to_wstring(markerId) + L".jpg";
}

// ---- relation records --------------------------------------------------------------

std::string NumberListText(int count, size_t fieldBytes) {
    std::string out;
    if (fieldBytes == 0) return out;
    for (int i = 1; i <= count; ++i) {
        std::string piece = (i == 1 ? "" : ",") + std::to_string(i);
        // keep room for the terminator; stop before a number that would not fit whole
        if (out.size() + piece.size() + 1 > fieldBytes) break;
        out += piece;
    }
    return out;
}

namespace {

// Copies the bytes before the terminator, at most max, and writes no terminator itself, so where
// the text ends depends on what dst held before.
void CopyText(char* dst, const char* src, size_t max) {
    std::memcpy(dst, src, strnlen(src, max));
}

// The field must hold 40 bytes. A count of 20 yields a list ending at 16, which takes 38
// characters; ",17" and the terminator would need 42.
void PutList(char* field, int count) {
    const std::string text = NumberListText(count, 40);
    std::memset(field, 0, 40);
    std::memcpy(field, text.data(), text.size());
}

}  // namespace

void DevInfoToVehiDevRelation(_tagGPSVehiDevRelation* target, const _tagGPSDevInfo* source) {
    if (!target || !source) return;
    // Several source values are read by byte offset, and the last copy takes bytes 232 to 855, so
    // the layouts of both records must stay exactly as they are.
    const auto* src = reinterpret_cast<const uint8_t*>(source);
    target->nID = source->nID;
    CopyText(target->szVehiIDNO, source->szName, 32);
    CopyText(target->szDevIDNO, source->szIDNO, 32);
    CopyText(target->szSIM, source->szSIM, 16);
    PutList(target->szChnList, src[104]);
    PutList(target->szIOInList, src[232]);
    PutList(target->szIOOutList, src[232]);
    PutList(target->szList4, src[233]);
    target->uiAbility = source->uiAbility;
    target->nDevType = source->nDevType;
    target->nValue252 = source->nValue88;
    target->ucMainDev = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(target) + 257, src + 200, 5);
    target->ucFixGPS1 = source->ucFixGPS1;
    target->ucFixGPS2 = source->ucFixGPS2;
    target->nOnline = source->nOnline;
    target->nFixGPS3 = source->nFixGPS3;
    target->nFixGPS4 = source->nFixGPS4;
    std::memcpy(target->PerDev, src + 232, 624);
}

// ---- map areas ---------------------------------------------------------------------

double ParseDecimal(const std::wstring& text) {
    // Parsing by hand keeps the decimal point a dot in any locale: -12.5km gives -12.5, .5 gives
    // 0.5, 1e3 gives 1, and text without digits gives 0.
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    double value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, digits = true) value = value * 10 + (text[i] - L'0');
    if (i < text.size() && text[i] == L'.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, digits = true, scale /= 10)
            value += (text[i] - L'0') * scale;
    }
    if (!digits) return 0;
    return negative ? -value : value;
}

void StringsToPolygon(const std::vector<std::wstring>& xs, const std::vector<std::wstring>& ys,
                      std::vector<PointD>* points) {
    if (!points) return;
    points->clear();
    // Coordinates without a partner are ignored, and fewer than two pairs leave the polygon empty.
    // Two pairs are opposite corners: (1,2) and (5,6) become (1,2), (5,2), (5,6), (1,6).
    const size_t n = std::min(xs.size(), ys.size());
    if (n == 2) {
        const double x0 = ParseDecimal(xs[0]), y0 = ParseDecimal(ys[0]);
        const double x1 = ParseDecimal(xs[1]), y1 = ParseDecimal(ys[1]);
        *points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    } else if (n >= 3) {
        points->reserve(n);
        for (size_t i = 0; i < n; ++i) points->push_back({ParseDecimal(xs[i]), ParseDecimal(ys[i])});
    }
}

namespace {

// Remove takes the lock itself, so it must not be called with the lock held. It also runs in the
// destructor, hence the error_code form that reports failure instead of throwing.
struct SnapshotDir {
    std::mutex lock;
    std::string path;
    ~SnapshotDir() { Remove(); }
    void Remove() {
        std::lock_guard g(lock);
        if (path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        path.clear();
    }
};
SnapshotDir& Snapshots() {
    static SnapshotDir dir;
    return dir;
}

}  // namespace

std::string SnapshotFolder() {
    SnapshotDir& d = Snapshots();
    std::lock_guard g(d.lock);
    struct stat st {};
    // lstat does not follow links, so a link in place of the folder counts as gone, like a deleted
    // folder, and a new one is made.
    if (!d.path.empty() && (::lstat(d.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) d.path.clear();
    if (d.path.empty()) d.path = port::MakePrivateTempDir("snapshot");
    return d.path;
}

void RemoveSnapshotFolder() { Snapshots().Remove(); }

std::string MakeSnapshotTempFile(const std::string& prefix, const std::string& suffix) {
    const std::string dir = SnapshotFolder();
    if (dir.empty()) return {};
    std::string name = dir + prefix + "XXXXXX" + suffix;
    // mkstemps replaces the XXXXXX in place and creates the file, which reserves the name; it
    // stays behind empty for the caller.
    const int fd = ::mkstemps(name.data(), int(suffix.size()));
    if (fd < 0) return {};
    ::close(fd);
    return name;
}

}  // namespace fdclient
