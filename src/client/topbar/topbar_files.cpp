/*
 * Copies and moves files so that a target name appears only with complete content, and finds the
 * login picture. Both CopyFileReplacing and the cross-device branch of MoveNoReplace have
 * CopyToTemp write a hidden file in the target's folder and then rename it into place.
 */
#include "topbar_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "foundation/controls/path_manager.h"
#include "port/paths.h"

namespace fdtopbar {

namespace {

// A bare name gives ".", and "/a" gives an empty string, which becomes the root again once
// CopyToTemp adds its slash.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Copies into a new temporary file in `folder`; its path, or empty.
std::string CopyToTemp(const std::string& from, const std::string& folder) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return {};
    // It must lie in the target's folder, since a rename cannot cross file systems.
    std::string tmp = folder + "/.copy-XXXXXX";
    // mkstemp writes the chosen name into its argument, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    const int out = ::mkstemp(name.data());
    if (out < 0) {
        ::close(in);
        return {};
    }
    tmp.assign(name.data());
    bool ok = true;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        // write may take less than asked: after 40000 of 65536 bytes the next round sends the
        // remaining 25536.
        for (ssize_t off = 0; off < n;) {
            const ssize_t w = ::write(out, buf + off, size_t(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            off += w;
        }
        if (!ok) break;
    }
    // fsync and close stand before `&& ok` so that both run even after a failed copy; either can
    // report a late write error.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) {
        ::unlink(tmp.c_str());
        return {};
    }
    ::fchmodat(AT_FDCWD, tmp.c_str(), 0644, 0);
    return tmp;
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool CopyFileReplacing(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return false;
    const std::string tmp = CopyToTemp(from, FolderOf(to));
    if (tmp.empty()) return false;
    if (::rename(tmp.c_str(), to.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool MoveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only a move between file systems goes on to copying; an existing target ends here with errno
    // EEXIST.
    if (errno != EXDEV) return false;
    const std::string tmp = CopyToTemp(from, FolderOf(to));
    if (tmp.empty()) return false;
    // The target may have appeared during the copy, so this rename refuses an existing name too.
    const bool placed = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
    if (!placed) {
        ::unlink(tmp.c_str());
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

std::string UserLoginPicturePath() {
    const std::string folder = port::GetDataRoot() + "Theme/";
    port::MakeDirs(folder);
    return folder + "login_bg.png";
}

std::string LoginPicturePath() {
    const std::string user = UserLoginPicturePath();
    return FileExists(user) ? user : fdui::CPathManager::Get().GetSkinPath() + "login_bg.png";
}

}  // namespace fdtopbar
