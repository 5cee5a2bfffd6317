#pragma once
// The simulated platform for tests and benchmarks: fleetsim started as its own
// process (its port read from the file it writes), the fleets the fixtures share, an
// in-process simulator joined to its media server, and the end-of-test step that keeps
// every loaded module until the process ends.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fleet.h"

namespace fleetsim {
class MediaServer;
class Server;
}  // namespace fleetsim

namespace fdtest {

// The fleetsim program of this build.
std::string FleetsimPath();

class FleetsimProcess {
public:
    FleetsimProcess() = default;
    ~FleetsimProcess();
    FleetsimProcess(const FleetsimProcess&) = delete;
    FleetsimProcess& operator=(const FleetsimProcess&) = delete;

    // Starts fleetsim with `args` (the port file is added; without a --version the older
    // generation, "--version 1", and without --text-devices "--no-text-devices") and the extra environment
    // `env`, and waits up to `waitMs` for the port it listens on. False when the
    // program did not start, ended, or wrote no port in time (it is then stopped).
    bool Start(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env = {},
               int waitMs = 120000);
    // Waits up to `maxMs` for the simulator's start-up work (the replies it makes
    // ahead on a thread of its own) to end: its processor time stops growing. A
    // benchmark then measures the client alone. False on time-out or when it ended.
    bool WaitUntilSettled(int maxMs = 60000);
    // SIGTERM and wait; nothing when it does not run.
    void Stop();
    uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// The fleet of tools/fleetsim/fleets/sample.json; throws when it cannot be read.
fleetsim::Fleet SampleFleet();
// The administrator ("admin"/"admin") and `vehicles` vehicles: vehicle i is "V<i>"
// named "Van <i>" with one online device "D<99+i>" of four channels.
fleetsim::Fleet FourChannelFleet(int vehicles);

// An in-process simulator of `fleet` and its media server on loopback ports, the
// session server's media datagrams handed to the media server. False when either
// did not start.
bool StartSimWithMedia(const fleetsim::Fleet& fleet, std::unique_ptr<fleetsim::Server>& sim,
                       std::unique_ptr<fleetsim::MediaServer>& media);

// Every module loaded now stays loaded until the process ends, so that what the
// display and player libraries keep stays reachable for the leak checker and their
// unload hooks do not run after the test's objects are gone.
void KeepLoadedModules();

}  // namespace fdtest
