#pragma once
// Alarms for the main window's alarm work: records of a chosen type, sub-type,
// device and texts pushed to every alarm subscriber, once or at a steady rate (the
// alarm storm of the dispatcher's benchmark), and the ready-made records of a device
// call request and of an alarm picture (type 130).
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace fleetsim {

class Server;
class SubServer;

struct AlarmSpec {
    std::string devIdno;       // reporting device
    std::string guid;          // alarm identity
    uint16_t type = 0;
    uint16_t subType = 0;
    int32_t param[4] = {};     // values at 148
    std::string desc;          // text at 164 (at most 255 bytes)
    std::string img;           // text at 428 (at most 319 bytes)
    int16_t fileType = 0;      // at 420
    int hour = 12, minute = 0, second = 0;  // packed time at 140 (and 424)
};

// The 748-byte alarm record of a spec.
std::vector<uint8_t> BuildAlarmRecord(const AlarmSpec& spec);
// A device's call request (type 127).
AlarmSpec CallRequestAlarm(const std::string& devIdno);
// An alarm picture record (type 130) naming `file` on the device.
AlarmSpec PictureAlarm(const std::string& devIdno, const std::string& file, int channel);

class AlarmInjector {
public:
    explicit AlarmInjector(SubServer& sub) : sub_(sub) {}
    ~AlarmInjector() { StopRate(); }

    // One record to every alarm subscriber; the number sent.
    int Inject(const AlarmSpec& spec);
    // `perSecond` records of `spec` each second (guid numbered) until StopRate.
    void StartRate(const AlarmSpec& spec, int perSecond);
    void StopRate();
    uint64_t sent() const { return sent_; }

private:
    SubServer& sub_;
    std::thread thread_;
    std::atomic<bool> stop_{true};
    std::atomic<uint64_t> sent_{0};
};

// The alarm storm of the command line (--alarm-rate N): once a client subscribed to
// alarms, N records a second of type 7 go out, the reporting device cycling through
// the fleet's devices, until the object goes.
class AlarmStorm {
public:
    AlarmStorm(Server& server, int perSecond);
    ~AlarmStorm();
    AlarmStorm(const AlarmStorm&) = delete;
    AlarmStorm& operator=(const AlarmStorm&) = delete;
    uint64_t sent() const { return sent_; }

private:
    void Run(std::vector<std::string> devices, int perSecond);

    Server& server_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
};

}  // namespace fleetsim
