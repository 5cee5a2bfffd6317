#pragma once
// Folders of the program and its data, and the safe way to build a path from
// names that come from outside (servers, devices, users, files).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// The folder of the running executable, with a trailing '/'. Resources (skins,
// language files, default ini files, plug-in folders) are read from here.
std::string GetAppDir();
// The executable's file name without folder and extension.
std::string GetModuleBaseName();
// Tests point the program folder elsewhere; an empty text restores the real one.
void SetAppDirOverride(const std::string& dir);

// The data root with a trailing '/': $FLEETDESK_HOME when set to an absolute folder, else
// $XDG_DATA_HOME/fleetdesk, else $HOME/.local/share/fleetdesk. Everything the
// program writes goes under it. The folder is created (mode 0700) on first use.
std::string GetDataRoot();
// The value of FLEETDESK_HOME when it is set but not an absolute folder (the program
// refuses to start with it); nullopt otherwise.
std::optional<std::string> RefusedDataRoot();

// Creates a folder and its missing parents with `mode`; true when it exists afterwards.
bool MakeDirs(const std::string& path, unsigned mode = 0700);

// Cleans one path component taken from outside input: path separators, "..",
// control characters and leading dots become '_'; an empty result becomes "_";
// a name longer than a folder entry may be (255 bytes) is cut on a character.
std::string CleanPathComponent(std::string_view name);

// Joins cleaned components under `base`; nullopt when the result would not stay
// under `base` (the check is done on the lexically normalised path).
std::optional<std::string> SafeJoin(const std::string& base, const std::vector<std::string>& components);

// True when `path`, lexically normalised, lies inside `base` (or equals it).
bool IsUnder(const std::string& base, const std::string& path);

// A new private temporary folder (mode 0700) under the data root's "tmp" folder,
// with a trailing '/'; empty on failure. The caller removes it.
std::string MakePrivateTempDir(std::string_view prefix);

}  // namespace port
