#pragma once
// The per-user application profile: what the program keeps under its registry key
// (recent-entry lists of the login dialog, window positions) as one ini file in the
// data root, "profile.ini". Sections and entries keep the names the windows use. Each
// write replaces the file atomically. Safe on any thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace port {

class AppProfile {
public:
    // The profile of the program named `registryKey` (a tag kept in the file's first
    // section; the file itself is always "profile.ini" in the data root).
    static void SetRegistryKey(std::string_view registryKey);
    static std::string RegistryKey();
    static std::string Path();
    // Tests point the profile at another file; empty restores the default.
    static void SetPathOverride(const std::string& path);

    static std::string GetString(std::string_view section, std::string_view entry, std::string_view def = {});
    static int32_t GetInt(std::string_view section, std::string_view entry, int32_t def);
    // False when the file cannot be written or a name cannot be stored (see ini.h).
    static bool WriteString(std::string_view section, std::string_view entry, std::string_view value);
    static bool WriteInt(std::string_view section, std::string_view entry, int32_t value);
    static bool DeleteEntry(std::string_view section, std::string_view entry);
    static bool DeleteSection(std::string_view section);
};

}  // namespace port
