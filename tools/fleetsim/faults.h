#pragma once
// Faults for a whole operator's day: the media server stalls (every live session
// stops sending pictures, connections stay open), the session server drops out for a
// set time (neither the platform's session port nor its subscription side answers
// or pushes anything) and comes back by itself, one live channel gets garbage
// between its frames, and the whole simulator restarts on the same ports.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fleet.h"
#include "media_server.h"
#include "server.h"

namespace fleetsim {

class FaultPass {
public:
    // `dropMs`: how long a session drop lasts (30 s unless told otherwise).
    FaultPass(Server& server, MediaServer& media, int dropMs = 30000);
    ~FaultPass();
    FaultPass(const FaultPass&) = delete;
    FaultPass& operator=(const FaultPass&) = delete;

    // Every live session stops sending (on) or goes on (off).
    void StallMedia(bool on);
    // The session server answers and pushes nothing for the drop time, then is back.
    void DropSession();
    bool SessionDropped() const { return dropped_; }
    // Waits for the end of a running drop.
    void WaitSessionBack();
    // Garbage between the frames of one live channel (an empty device: none). The
    // device is named by its own identity or its vehicle's; false when the fleet has
    // neither.
    bool GarbageOn(const std::string& device, int channel);
    // The identity the live addresses of this server generation use for a device or
    // vehicle identity (empty when the fleet knows neither).
    std::string LiveIdentity(const std::string& idno) const;
    int dropMs() const { return dropMs_; }

    // A console line: "fault media stall|resume", "fault session drop",
    // "fault garbage DEVICE CHANNEL", "fault garbage off". False when it is none of these.
    bool HandleCommand(const std::string& line);

private:
    void SetSessionSilent(bool on);

    Server& server_;
    MediaServer& media_;
    const int dropMs_;
    std::atomic<bool> dropped_{false};
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread dropThread_;
};

// One running state per fleet device at the device's own position (valid fix, ignition
// on), pushed to every running-state subscriber, so that the client's positions are
// the fleet's (the simulator's inside sets are computed from those). The number sent.
int PushFleetPositions(Server& server);

// The simulator stopped and started again on the same ports with the same fleet:
// sessions are forgotten, live connections are cut, and nothing answers for `downMs`
// in between (the ports are kept meanwhile, so that no other program takes them).
// `server` and `media` are replaced; hooks between them are set again.
bool RestartSimulator(std::unique_ptr<Server>& server, std::unique_ptr<MediaServer>& media, uint16_t version = 1,
                      int downMs = 0);
// The session server's datagram hook and file search sent to `media`.
void JoinMedia(Server& server, MediaServer& media);

}  // namespace fleetsim
