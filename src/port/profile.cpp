/*
 * Keeps the registry key name and an optional path override behind one mutex, and hands profile
 * reads and writes to the ini functions. Writes and deletions hold the mutex for the whole file
 * change, while reads hold it only to work out the path.
 */
#include "port/profile.h"

#include <mutex>

#include "port/ini.h"
#include "port/paths.h"

namespace port {
namespace {

std::mutex g_mu;
std::string g_key = "fleetdesk";
std::string g_override;

// Needs g_mu held. The path is worked out on each call, so a new override applies at once;
// GetDataRoot takes its own mutex inside this one.
std::string PathLocked() { return g_override.empty() ? GetDataRoot() + "profile.ini" : g_override; }

}  // namespace

void AppProfile::SetRegistryKey(std::string_view registryKey) {
    std::lock_guard lock(g_mu);
    g_key = std::string(registryKey);
}
std::string AppProfile::RegistryKey() {
    std::lock_guard lock(g_mu);
    return g_key;
}
std::string AppProfile::Path() {
    std::lock_guard lock(g_mu);
    return PathLocked();
}
void AppProfile::SetPathOverride(const std::string& path) {
    std::lock_guard lock(g_mu);
    g_override = path;
}

std::string AppProfile::GetString(std::string_view section, std::string_view entry, std::string_view def) {
    return GetProfileString(section, entry, def, Path());
}
int32_t AppProfile::GetInt(std::string_view section, std::string_view entry, int32_t def) {
    return GetProfileInt(section, entry, def, Path());
}
bool AppProfile::WriteString(std::string_view section, std::string_view entry, std::string_view value) {
    // one writer at a time: each write reads, changes and replaces the whole file
    std::lock_guard lock(g_mu);
    return WriteProfileString(section, entry, value, PathLocked());
}
bool AppProfile::WriteInt(std::string_view section, std::string_view entry, int32_t value) {
    // Takes no lock here, since WriteString locks g_mu and a second lock on the same thread would
    // hang.
    return WriteString(section, entry, std::to_string(value));
}
bool AppProfile::DeleteEntry(std::string_view section, std::string_view entry) {
    std::lock_guard lock(g_mu);
    return WriteProfileString(section, entry, std::nullopt, PathLocked());
}
bool AppProfile::DeleteSection(std::string_view section) {
    std::lock_guard lock(g_mu);
    return DeleteProfileSection(section, PathLocked());
}

}  // namespace port
