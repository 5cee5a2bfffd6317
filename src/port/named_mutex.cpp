/*
 * Builds a mutex shared by processes out of two flock files per name. The presence file is held
 * shared for as long as an object is open and serves to detect other holders; the owner file is
 * locked exclusively only while the mutex is owned. Open must succeed before Lock can, and Close
 * gives up both.
 */
#include "port/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "port/paths.h"

namespace port {
namespace {

std::mutex g_mu;
std::string g_folder;

std::string Folder() {
    std::lock_guard lock(g_mu);
    return g_folder.empty() ? GetDataRoot() + "locks/" : g_folder;
}

int OpenLockFile(const std::string& path) {
    // flock locks belong to the open file description, so without O_CLOEXEC a program started by
    // exec would inherit the descriptor and keep the lock alive.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int Flock(int fd, int op) {
    int r;
    do r = ::flock(fd, op);
    while (r != 0 && errno == EINTR);
    return r;
}

}  // namespace

void NamedMutex::SetFolderOverride(const std::string& folder) {
    std::lock_guard lock(g_mu);
    g_folder = folder;
    // Open appends the file name directly, so "/tmp/x" has to become "/tmp/x/".
    if (!g_folder.empty() && g_folder.back() != '/') g_folder += '/';
}

NamedMutex::~NamedMutex() { Close(); }

bool NamedMutex::Open(const std::string& name) {
    Close();
    std::string folder = Folder();
    if (!MakeDirs(folder)) return false;
    std::string base = folder + CleanPathComponent(name);
    presenceFd_ = OpenLockFile(base + ".lock");
    if (presenceFd_ < 0) return false;
    ownerFd_ = OpenLockFile(base + ".owner");
    if (ownerFd_ < 0) {
        Close();
        return false;
    }
    // Every holder keeps a shared lock on the presence file: an exclusive lock that
    // goes through means nobody else has the mutex open.
    if (Flock(presenceFd_, LOCK_EX | LOCK_NB) == 0) {
        existed_ = false;
        Flock(presenceFd_, LOCK_SH);  // converted in place
    } else {
        existed_ = true;
        if (Flock(presenceFd_, LOCK_SH) != 0) {
            Close();
            return false;
        }
    }
    return true;
}

bool NamedMutex::Lock(int timeoutMs) {
    if (ownerFd_ < 0) return false;
    // Ownership is not counted: after two Lock calls a single Unlock releases it.
    if (owned_) return true;
    if (timeoutMs < 0) {
        owned_ = Flock(ownerFd_, LOCK_EX) == 0;
        return owned_;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Flock(ownerFd_, LOCK_EX | LOCK_NB) == 0) return owned_ = true;
        // The deadline is tested after the attempt, so a timeout of 0 still tries once.
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void NamedMutex::Unlock() {
    if (!owned_) return;
    Flock(ownerFd_, LOCK_UN);
    owned_ = false;
}

void NamedMutex::Close() {
    // Must come first, as it needs ownerFd_ still open.
    Unlock();
    if (ownerFd_ >= 0) ::close(ownerFd_);
    if (presenceFd_ >= 0) ::close(presenceFd_);
    ownerFd_ = presenceFd_ = -1;
    existed_ = false;
}

}  // namespace port
