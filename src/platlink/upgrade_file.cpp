/*
 * Classifies an upgrade file by its leading bytes first and its name second, yielding a kind, a
 * display name of at most 31 characters and a length. RecognizeUpgradeFile runs its tests from top
 * to bottom and returns at the first match, so their order decides between overlapping cases.
 * NameOf shapes the name for both the first case and the final fallback.
 */
#include "platlink/upgrade_file.h"

#include <cctype>
#include <cstdio>

#include "platwire/cmd_head.h"

namespace platlink {
namespace {

constexpr size_t kNameMax = 31;

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && StartsWithNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// The file's own name; a name beginning with ".sw" has its last four characters
// replaced by "_" and the length, the whole kept within 31 characters.
std::string NameOf(std::string_view fileName, uint32_t length) {
    std::string name(fileName.substr(0, kNameMax));
    if (name.rfind(".sw", 0) == 0) {
        std::string tail(1, '_');
        tail.append(std::to_string(length));
        std::string head = name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
        // The tail has at most 11 characters, so the subtraction cannot wrap: a 31-character name
        // leaves a head of 27, cut to 20 for a ten-digit length.
        if (head.size() + tail.size() > kNameMax) head.resize(kNameMax - tail.size());
        name = head + tail;
    }
    return name;
}

}  // namespace

std::string_view BaseName(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

UpgradeFile RecognizeUpgradeFile(const uint8_t* head, size_t headLen, uint64_t size, std::string_view fileName) {
    if (!head) headLen = 0;
    UpgradeFile f;
    f.length = uint32_t(size);
    // Fewer than four bytes read as 0, which matches none of the magic values.
    const uint32_t magic = headLen >= 4 ? GetU32(head) : 0;
    if (headLen >= kUpgradeHeadSize && (magic == 0xC9B3BED6u || magic == 0x20120905u)) {
        f.kind = 1;
        f.name = NameOf(fileName, f.length);
        return f;
    }
    if (headLen >= 4 && magic == 0xAABBCCDDu) {
        f.kind = 1;
        size_t n = 0;
        while (n < kNameMax && 4 + n < headLen && head[4 + n]) ++n;
        // The name stops at a zero byte, at 31 characters or where the head ends.
        f.name.assign(reinterpret_cast<const char*>(head + 4), n);
        return f;
    }
    if (fileName.size() == 55 && StartsWithNoCase(fileName, "VRT5820_") && EndsWithNoCase(fileName, ".up")) {
        f.kind = 1;
        // In 55 characters, positions 42 to 51 are the ten just before ".up"; with "_" and the
        // length the name has at most 21.
        f.name.assign(fileName.substr(42, 10));
        f.name.push_back('_');
        f.name.append(std::to_string(f.length));
        return f;
    }
    f.kind = 3;
    if (headLen >= 8 && ((head[5] == '3' && head[4] == 'Y') || (head[5] == '5' && head[4] == 0x15))) {
        char hex[17];
        // Each round writes two digits and a terminator that the next one overwrites; the last
        // lands in hex[16].
        for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", unsigned(head[i]));
        f.name.assign(hex, 16);
        return f;
    }
    f.name = NameOf(fileName, f.length);
    return f;
}

}  // namespace platlink
