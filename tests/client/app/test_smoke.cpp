// End to end: the real fleetdesk program against the real fleetsim under an X
// server: logs in, reaches the main window, saves its picture into the build
// tree's screens/ folder and ends cleanly when the window closes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

extern char** environ;

namespace {

pid_t Start(const std::vector<std::string>& args, int* stdinFd) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int pipeFds[2] = {-1, -1};
    if (stdinFd) {
        if (pipe(pipeFds) != 0) return -1;
        posix_spawn_file_actions_adddup2(&fa, pipeFds[0], 0);
        posix_spawn_file_actions_addclose(&fa, pipeFds[1]);
    }
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (stdinFd) {
        close(pipeFds[0]);
        *stdinFd = pipeFds[1];
    }
    return rc == 0 ? pid : -1;
}

// The exit status, or -1 when the process did not end within `ms`.
int WaitExit(pid_t pid, int ms) {
    for (int i = 0; i < ms / 50; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

}  // namespace

TEST(Smoke, FleetdeskLogsInAndClosesCleanly) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    fdtest::TempDir tmp;
    const std::string bin = FD_BIN_DIR;
    const std::string portFile = tmp.path().string() + "/port";
    pid_t sim = Start({bin + "/fleetsim", "--port", "0", "--port-file", portFile, "--fleet",
                       std::string(FD_SOURCE_DIR) + "/tools/fleetsim/fleets/sample.json"},
                      nullptr);
    ASSERT_GT(sim, 0);
    std::string port;
    for (int i = 0; i < 200 && port.empty(); ++i) {
        std::ifstream(portFile) >> port;
        if (port.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(port.empty());
    const std::string screens = std::string(FD_BUILD_DIR) + "/screens";
    mkdir(screens.c_str(), 0755);
    const std::string shot = screens + "/app_main_window.png";
    unlink(shot.c_str());
    // a sanitizer build of the program: the D-Bus library's own buffer is not ours
    // (added to the options the run already has)
    const char* before = getenv("LSAN_OPTIONS");
    const std::string lsan = (before && *before ? std::string(before) + ":" : std::string()) + "suppressions=" +
                             std::string(FD_SOURCE_DIR) + "/tests/client/app/lsan.supp";
    setenv("LSAN_OPTIONS", lsan.c_str(), 1);
    // the full stack of every allocation, so that a suppression can name a frame of a
    // library the program has unloaded by the time of the leak check
    const char* asanBefore = getenv("ASAN_OPTIONS");
    const std::string asan = (asanBefore && *asanBefore ? std::string(asanBefore) + ":" : std::string()) +
                             "fast_unwind_on_malloc=0";
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    int in = -1;
    pid_t app = Start({bin + "/fleetdesk", "--server", "127.0.0.1", "--port", port, "--user", "admin",
                       "--password-stdin", "--login", "--screenshot", shot},
                      &in);
    ASSERT_GT(app, 0);
    // the demo password is typed in, never built into the program
    ASSERT_EQ(write(in, "admin\n", 6), 6);
    close(in);
    const int code = WaitExit(app, 90000);
    if (code < 0) kill(app, SIGKILL), waitpid(app, nullptr, 0);
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    ASSERT_EQ(code, 0);
    struct stat st {};
    ASSERT_EQ(stat(shot.c_str(), &st), 0) << shot;
    EXPECT_GT(st.st_size, 10000);
    // the program's log carries its own name from its first line on: no line went to
    // a file of an unnamed module
    const char* home = std::getenv("FLEETDESK_HOME");
    ASSERT_TRUE(home && *home);
    bool named = false;
    for (const auto& e : std::filesystem::directory_iterator(std::string(home) + "/Log")) {
        const std::string name = e.path().filename().string();
        EXPECT_EQ(name.find("----unknow----"), std::string::npos) << name;
        if (name.find("----velmor----") != std::string::npos) named = true;
    }
    EXPECT_TRUE(named);
}
