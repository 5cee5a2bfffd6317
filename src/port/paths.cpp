/*
 * Finds the program's folder through /proc and its data root through the environment, creates
 * folders, and builds paths out of names from outside. SafeJoin cleans each name with
 * CleanPathComponent and then has IsUnder compare the normalised components of base and result.
 * MakePrivateTempDir goes through GetDataRoot, MakeDirs and CleanPathComponent before it asks for
 * a unique folder. One mutex guards the program folder override and the record of the created
 * root.
 */
#include "port/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "port/codepage.h"

namespace port {
namespace {

// Guards the two strings below. It is not recursive, so code that holds it must not call
// GetAppDir, SetAppDirOverride or GetDataRoot.
std::mutex g_mutex;
std::string g_appDirOverride;
std::string g_createdRoot;  // the data root already made, so later calls skip mkdir

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir.push_back('/');
    return dir;
}

// readlink adds no terminator and does not report a cut, so a result that fills the buffer counts
// as cut and is read again at twice the size, from 256 up to 65536 bytes. Empty when the link
// cannot be read or fills even the largest buffer.
std::string ExePath() {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
        if (buf.size() >= 65536) return {};
        buf.resize(buf.size() * 2);
    }
}

// Lexical normalisation: components without "", "." and resolved "..". An absolute
// path never climbs above the root; a relative one keeps leading "..".
struct Normal {
    bool absolute = false;
    // Views into the text given to Normalise, which must outlive them.
    std::vector<std::string_view> parts;
};

Normal Normalise(std::string_view path) {
    Normal n;
    n.absolute = !path.empty() && path.front() == '/';
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            // "/a/../../b" gives just "b", since the second ".." meets the root and is dropped.
            // The relative "../a/../../b" gives "..", "..", "b", because a kept ".." is never
            // popped by the next one.
            if (!n.parts.empty() && n.parts.back() != "..")
                n.parts.pop_back();
            else if (!n.absolute)
                n.parts.push_back(part);
        } else {
            n.parts.push_back(part);
        }
        i = j + 1;
    }
    return n;
}

// The longest name one folder entry may have on Linux file systems.
constexpr size_t kMaxComponent = 255;

}  // namespace

std::string GetAppDir() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_appDirOverride.empty()) return g_appDirOverride;
    }
    // Worked out once, by the first call that finds no override, and "./" when the executable's
    // path cannot be read.
    static const std::string dir = [] {
        const std::string exe = ExePath();
        const size_t slash = exe.rfind('/');
        return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
    }();
    return dir;
}

std::string GetModuleBaseName() {
    const std::string exe = ExePath();
    std::string name = exe.substr(exe.rfind('/') + 1);  // npos + 1 == 0
    const size_t dot = name.rfind('.');
    // Only the last extension goes ("a.b.c" gives "a.b"), and a name whose only dot comes first
    // stays whole.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

void SetAppDirOverride(const std::string& dir) {
    std::lock_guard lock(g_mutex);
    g_appDirOverride = dir.empty() ? std::string() : WithSlash(dir);
}

std::optional<std::string> RefusedDataRoot() {
    const char* home = std::getenv("FLEETDESK_HOME");
    if (home && *home && *home != '/') return std::string(home);
    return std::nullopt;
}

std::string GetDataRoot() {
    std::string root;
    // A relative FLEETDESK_HOME would follow the working directory: it is never the
    // data root (the program refuses to start with it, see RefusedDataRoot).
    if (const char* home = std::getenv("FLEETDESK_HOME"); home && *home == '/') {
        root = home;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        root = WithSlash(xdg) + "fleetdesk";
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        root = WithSlash(h) + ".local/share/fleetdesk";
    } else {
        root = "/tmp/fleetdesk-" + std::to_string(getuid());
    }
    root = WithSlash(std::move(root));
    std::lock_guard lock(g_mutex);
    // Only a success is remembered: after a failure the path is still returned and the next call
    // tries again. A changed environment gives another root, which is then created too.
    if (g_createdRoot != root && MakeDirs(root, 0700)) g_createdRoot = root;
    return root;
}

bool MakeDirs(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    std::string partial;
    partial.reserve(path.size());
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        partial.append(path, i, j - i);
        if (j < path.size()) partial.push_back('/');
        i = j + 1;
        if (partial.empty() || partial == "/") continue;
        // An existing entry passes here even when it is not a folder; the stat at the end settles
        // that. For "/a/b/" the calls are made on "/a/" and "/a/b/", as the bare root is skipped.
        if (mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CleanPathComponent(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        // With a signed char, UTF-8 bytes from 0x80 up would be negative and fall under the
        // control character test.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
    }
    // Leading dots: "..", "." and hidden names.
    for (char& c : out) {
        // "../x" is ".._x" by now and ends as "___x".
        if (c != '.') break;
        c = '_';
    }
    if (out.empty()) out = "_";
    if (out.size() > kMaxComponent) out = std::string(TruncateUtf8(out, kMaxComponent));
    return out;
}

std::optional<std::string> SafeJoin(const std::string& base, const std::vector<std::string>& components) {
    std::string path = base;
    for (const auto& c : components) {
        if (!path.empty() && path.back() != '/') path.push_back('/');
        path += CleanPathComponent(c);
    }
    // No cleaned component can be "..", so this mostly guards the base: an empty one is refused
    // here.
    if (!IsUnder(base, path)) return std::nullopt;
    return path;
}

bool IsUnder(const std::string& base, const std::string& path) {
    if (base.empty() || path.empty()) return false;
    const Normal b = Normalise(base);
    const Normal p = Normalise(path);
    if (b.absolute != p.absolute || p.parts.size() < b.parts.size()) return false;
    // Whole components are compared, so "/data/ab" is not inside "/data/a".
    for (size_t i = 0; i < b.parts.size(); ++i)
        if (b.parts[i] != p.parts[i]) return false;
    // A relative path that still climbs out after the base ("../x" under ".") is outside.
    for (size_t i = b.parts.size(); i < p.parts.size(); ++i)
        if (p.parts[i] == "..") return false;
    return true;
}

std::string MakePrivateTempDir(std::string_view prefix) {
    const std::string tmp = GetDataRoot() + "tmp/";
    if (!MakeDirs(tmp, 0700)) return {};
    std::string name = CleanPathComponent(prefix);
    // Leaves room within the 255 byte limit for the six characters that mkdtemp fills in.
    if (name.size() > 200) name = std::string(TruncateUtf8(name, 200));
    std::string templ = tmp + name + "XXXXXX";
    if (!mkdtemp(templ.data())) return {};
    return templ + "/";
}

}  // namespace port
