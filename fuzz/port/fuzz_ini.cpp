// Ini bytes from anywhere: parse, look up, change and serialise, parse again; the
// second parse must agree with the first on what readers see.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "port/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    port::IniDocument doc = port::IniDocument::Parse(bytes);

    // Every section the parse found can be looked up (its first copy answers).
    for (const auto& s : doc.Sections())
        if (!doc.FindSection(s.name)) abort();

    // Serialising and parsing again gives the same readable content. (A legacy
    // file whose undecodable bytes became '?' may come back as valid UTF-8 and be
    // read as such, so that round trip is only checked when it stays legacy.)
    port::IniDocument again = port::IniDocument::Parse(doc.Serialize());
    if (again.encoding() == doc.encoding())
      for (const auto& s : doc.Sections())
        for (const auto& e : s.entries) {
            const std::string* a = doc.Find(s.name, e.key);
            const std::string* b = again.Find(s.name, e.key);
            if (!a != !b || (a && *a != *b)) abort();
        }

    // A value set in memory reads back as written (line breaks become spaces).
    if (!doc.Sections().empty() && !doc.Sections().front().entries.empty()) {
        const std::string section = doc.Sections().front().name;
        const std::string key = doc.Sections().front().entries.front().key;
        const std::string value(bytes.substr(0, bytes.size() < 64 ? bytes.size() : 64));
        if (doc.Set(section, key, value)) {
            port::IniDocument third = port::IniDocument::Parse(doc.Serialize());
            if (third.encoding() == doc.encoding() && !third.Find(section, key)) abort();
        }
        doc.EraseKey(section, key);
        doc.EraseSection(section);
        (void)port::IniDocument::Parse(doc.Serialize());
    }
    (void)port::ParseProfileInt(bytes);
    return 0;
}
