// The simulator's console for a benchmark: a named pipe in a folder of its own, which
// fleetsim reads lines from (--console <path>); the folder and what the simulator left
// in it go with the object.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fdbench {

class SimConsole {
public:
    SimConsole() {
        char dir[] = "/tmp/fdbench_consoleXXXXXX";
        if (!mkdtemp(dir)) return;
        dir_ = dir;
        path_ = dir_ + "/console";
        if (mkfifo(path_.c_str(), 0600) != 0) path_.clear();
    }
    ~SimConsole() {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    SimConsole(const SimConsole&) = delete;
    SimConsole& operator=(const SimConsole&) = delete;

    // empty when the pipe could not be made
    const std::string& path() const { return path_; }
    const std::string& dir() const { return dir_; }
    // One line to the simulator; false when it is not reading.
    bool Send(const std::string& line) const {
        const int fd = path_.empty() ? -1 : ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        const std::string text = line + "\n";
        const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        return ok;
    }

private:
    std::string dir_, path_;
};

}  // namespace fdbench
