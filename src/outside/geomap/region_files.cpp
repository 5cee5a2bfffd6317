/*
 * Writes and reads back two text formats for regions: a UTF-16LE list of names and a single-byte
 * list of coordinates. Both readers scan for '#', take everything up to the next carriage return
 * as one record and split it at its separators. The encoders write texts as they are, without
 * escaping: a region name must hold no comma, a longitude list no '|', and none of the texts a
 * carriage return.
 */
#include "outside/geomap/region_files.h"

#include <charconv>

namespace geomap {
namespace {

// Low byte first whatever the host's byte order: U+4E2D becomes 2D 4E.
void PutUtf16(std::string& out, std::u16string_view s) {
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
}

std::optional<int32_t> ParseId(std::u16string_view s) {
    std::string narrow;
    for (char16_t c : s) {
        // Refused before narrowing, as a cut to one byte could turn another character into a
        // digit: U+0131 would become '1'.
        if (c > 0x7F) return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    int32_t v = 0;
    const auto r = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
    // Only a missing number or an overflow fails; "12ab" gives 12, while 2147483648 gives nullopt.
    if (r.ec != std::errc()) return std::nullopt;
    return v;
}

}  // namespace

std::string EncodeRegionList(const std::vector<RegionRecord>& records) {
    // The byte-order mark U+FEFF, low byte first. ParseRegionList needs no special case for it,
    // since it starts at the first '#'.
    std::string out("\xFF\xFE", 2);
    for (const auto& r : records) {
        // (appended, not "#" + text: GCC 12 warns falsely about the insert at -O3)
        std::string head(1, '#');
        head += std::to_string(r.id);
        head += ',';
        // The head is plain ASCII, so widening each char gives the right UTF-16 unit. A record
        // with id 5, name A, parent 1 and full name B comes out as "#5,A,1,B" and a line end.
        PutUtf16(out, std::u16string(head.begin(), head.end()));
        PutUtf16(out, r.name);
        std::string mid(1, ',');
        mid += std::to_string(r.parent);
        mid += ',';
        PutUtf16(out, std::u16string(mid.begin(), mid.end()));
        PutUtf16(out, r.fullName);
        PutUtf16(out, u"\r\n");
    }
    return out;
}

std::optional<std::vector<RegionRecord>> ParseRegionList(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxRegionListBytes) return std::nullopt;
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // A single odd byte at the end is dropped. The unsigned casts below prevent sign extension,
    // which would turn FF into FFFF.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    std::vector<RegionRecord> out;
    size_t pos = 0;
    while ((pos = text.find(u'#', pos)) != std::u16string::npos) {
        const size_t end = text.find(u'\r', pos);
        // No carriage return follows, so no later '#' can start a complete record either.
        if (end == std::u16string::npos) break;
        const std::u16string_view rec(text.data() + pos + 1, end - pos - 1);
        // Moved on before the checks, so that a skipped record cannot be found again in an endless
        // loop.
        pos = end + 1;
        const size_t c1 = rec.find(u',');
        const size_t c2 = c1 == rec.npos ? rec.npos : rec.find(u',', c1 + 1);
        const size_t c3 = c2 == rec.npos ? rec.npos : rec.find(u',', c2 + 1);
        if (c3 == rec.npos) continue;
        RegionRecord r;
        // An unreadable id or parent becomes 0 and the record stays.
        r.id = ParseId(rec.substr(0, c1)).value_or(0);
        r.name = std::u16string(rec.substr(c1 + 1, std::min<size_t>(c2 - c1 - 1, 31)));
        r.parent = ParseId(rec.substr(c2 + 1, c3 - c2 - 1)).value_or(0);
        // Takes all that follows the third comma, so a full name may itself hold commas; the cut
        // is at 127 UTF-16 units.
        r.fullName = std::u16string(rec.substr(c3 + 1, 127));
        out.push_back(std::move(r));
    }
    return out;
}

std::string EncodeRegionCoords(const std::map<int32_t, RegionCoords>& coords) {
    std::string out;
    // The map yields ascending ids, so equal content gives equal bytes.
    for (const auto& [id, c] : coords) {
        out += '#';
        out += std::to_string(id);
        out += '|';
        out += c.lons;
        out += "|";
        out += c.lats;
        out += "\r\n";
    }
    return out;
}

std::optional<std::map<int32_t, RegionCoords>> ParseRegionCoords(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxRegionCoordBytes) return std::nullopt;
    std::map<int32_t, RegionCoords> out;
    size_t pos = 0;
    while ((pos = bytes.find('#', pos)) != std::string_view::npos) {
        const size_t end = bytes.find('\r', pos);
        if (end == std::string_view::npos) break;
        const std::string_view rec = bytes.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        const size_t b1 = rec.find('|');
        const size_t b2 = b1 == rec.npos ? rec.npos : rec.find('|', b1 + 1);
        // The second '|' ends the longitudes; further ones stay in the latitude text.
        if (b2 == rec.npos) continue;
        int32_t id = 0;
        // On failure from_chars leaves id at 0, so such a record is filed under 0 if that key is
        // still free.
        std::from_chars(rec.data(), rec.data() + b1, id);
        out.try_emplace(id, RegionCoords{std::string(rec.substr(b1 + 1, b2 - b1 - 1)), std::string(rec.substr(b2 + 1))});
    }
    return out;
}

}  // namespace geomap
