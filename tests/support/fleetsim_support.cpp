/*
 * Gives tests a simulator in two forms. FleetsimProcess forks the fleetsim program, learns its
 * port by polling a file the child writes, and tracks it in pid_ and port_, which Stop resets;
 * Start and the destructor both go through Stop. StartSimWithMedia instead runs the session and
 * media servers inside the test process, from a fleet such as FourChannelFleet builds.
 * WaitUntilSettled is for after a successful Start.
 */
#include "fleetsim_support.h"

#include <algorithm>

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include "media_server.h"
#include "server.h"

namespace fdtest {

std::string FleetsimPath() { return FD_FLEETSIM_PATH; }

FleetsimProcess::~FleetsimProcess() { Stop(); }

bool FleetsimProcess::Start(const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& env, int waitMs) {
    // Ends a simulator started earlier and puts port_ back to 0, without which the polling loop
    // below would not run.
    Stop();
    char dir[] = "/tmp/fdsimXXXXXX";
    if (!mkdtemp(dir)) return false;
    const std::string portFile = std::string(dir) + "/port";
    // Removes the file before its folder, as rmdir needs an empty one, on each return from here
    // on. The child skips it: execv replaces its image and _exit runs no destructors.
    struct Cleanup {
        const std::string& file;
        const char* dir;
        ~Cleanup() {
            std::remove(file.c_str());
            rmdir(dir);
        }
    } cleanup{portFile, dir};
    std::vector<std::string> all{"fleetsim"};
    all.insert(all.end(), args.begin(), args.end());
    // the fixtures were written for the older generation with devices of their own
    // abilities: what they do not choose stays so
    auto given = [&](const char* option) { return std::find(args.begin(), args.end(), option) != args.end(); };
    if (!given("--version")) all.insert(all.end(), {"--version", "1"});
    if (!given("--text-devices")) all.push_back("--no-text-devices");
    all.push_back("--port-file");
    all.push_back(portFile);
    // argv points into the strings of all, so it is built after the last push_back, which could
    // have moved them.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string program = FleetsimPath();
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // One look every 50 ms: the default 120000 ms allows 2400. A missing or empty file fails the
    // read and the loop goes on.
    for (int waited = 0; waited < waitMs && port_ == 0; waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(portFile);
        int p = 0;
        if (in >> p && p > 0 && p < 65536) port_ = uint16_t(p);
        // A child that has ended, also with 127 after a failed execv, is reaped here; pid_ is then
        // cleared so that Stop does not signal a number the system may reuse.
        if (port_ == 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;  // it ended without listening
            return false;
        }
    }
    if (port_ == 0) Stop();
    return port_ != 0;
}

namespace {
// The process's CPU time so far in clock ticks (user and system), -1 when gone.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return -1;
    // the fields after the command name, which closes with the last ')'
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // Skipping the bracket and the space makes the first word field 3, the state; utime is field
    // 14 and stime field 15. Spaces or brackets inside the command name do not shift the count.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}
}  // namespace

bool FleetsimProcess::WaitUntilSettled(int maxMs) {
    if (pid_ <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    long before = CpuTicks(pid_);
    // At 100 ticks a second the limit is 100 / 50 = 2 ticks per 100 ms look. A busier look resets
    // the count, so success takes at least about 300 ms.
    int quiet = 0;
    while (before >= 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long now = CpuTicks(pid_);
        if (now < 0) return false;
        // under a fifth of one processor for three looks in a row
        quiet = now - before <= std::max(1L, sysconf(_SC_CLK_TCK) / 50) ? quiet + 1 : 0;
        if (quiet >= 3) return true;
        before = now;
    }
    return false;
}

void FleetsimProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    port_ = 0;
}

fleetsim::Fleet SampleFleet() {
    std::string err;
    auto f = fleetsim::LoadFleet(std::string(FD_SOURCE_DIR) + "/tools/fleetsim/fleets/sample.json", &err);
    if (!f) throw std::runtime_error("the sample fleet: " + err);
    return *f;
}

fleetsim::Fleet FourChannelFleet(int vehicles) {
    fleetsim::Fleet f;
    fleetsim::User admin;
    admin.name = "admin";
    admin.password = "admin";
    admin.id = 1;
    f.users.push_back(admin);
    for (int i = 1; i <= vehicles; ++i) {
        fleetsim::Vehicle v;
        v.id = i;
        v.idno = "V" + std::to_string(i);
        v.name = "Van " + std::to_string(i);
        fleetsim::Device d;
        // Vehicle 1 gets "D100", the same id LoadVideoFleet gives it on the client's side.
        d.idno = "D" + std::to_string(99 + i);
        d.channels.resize(4);
        d.online = true;
        v.devices.push_back(d);
        f.vehicles.push_back(v);
    }
    f.IndexDevices();
    return f;
}

bool StartSimWithMedia(const fleetsim::Fleet& fleet, std::unique_ptr<fleetsim::Server>& sim,
                       std::unique_ptr<fleetsim::MediaServer>& media) {
    sim = std::make_unique<fleetsim::Server>(fleet);
    media = std::make_unique<fleetsim::MediaServer>(fleet);
    // Both objects exist before either starts, so a caller may still call Stop on them after a
    // false return.
    if (!sim->Start(0, "127.0.0.1") || !media->Start()) return false;
    // The hook keeps a bare pointer: media must live as long as sim can hand datagrams on.
    fleetsim::MediaServer* m = media.get();
    sim->SetDatagramHook([m](const uint8_t* d, size_t n, const auto& reply) { return m->HandleDatagram(d, n, reply); });
    return true;
}

void KeepLoadedModules() {
    // the names first, the dlopen calls after the walk: dlopen inside the walk waits for
    // the loader's lock, which a thread loading a library at that moment holds while it
    // waits for the walk's
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0]) static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // RTLD_NOLOAD loads nothing new; it finds a module already present, which RTLD_NODELETE then
    // marks to stay. The handles are deliberately not closed.
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace fdtest
