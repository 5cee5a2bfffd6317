/*
 * Builds fixed-size alarm records from an AlarmSpec and pushes them to subscribers through
 * SubServer::Push. The injector sends single records on the caller's thread or a numbered series
 * on its own; the storm starts a thread in its constructor, which waits for a subscriber before it
 * sends. Both threads use members of their object, so they are stopped and joined before it goes.
 */
#include "alarm_pushes.h"

#include <chrono>
#include <cstring>

#include "server.h"
#include "sub_server.h"

namespace fleetsim {

namespace {

// Low byte first whatever the host's byte order: 748 (0x02EC) is stored as EC 02.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// Copies at most width - 1 bytes and writes no terminator; the text ends in a zero because
// BuildAlarmRecord starts from a zeroed record.
void PutText(uint8_t* p, const std::string& s, size_t width) { std::memcpy(p, s.data(), std::min(s.size(), width - 1)); }

}  // namespace

std::vector<uint8_t> BuildAlarmRecord(const AlarmSpec& s) {
    std::vector<uint8_t> r(748, 0);
    PutText(r.data(), s.devIdno, 32);
    PutText(r.data() + 32, s.guid, 36);
    // Hour starts at bit 15, minute at bit 20 and second at bit 26, above a fixed low part:
    // 12:00:00 gives 15770 + 12 * 32768 = 408986. Nothing is masked, so an hour above 31 would
    // spill into the minute.
    const uint32_t packed = uint32_t(26) | uint32_t(6) << 6 | uint32_t(15) << 10 | uint32_t(s.hour) << 15 |
                            uint32_t(s.minute) << 20 | uint32_t(s.second) << 26;
    Put32(r.data() + 140, packed);
    Put16(r.data() + 144, s.type);
    Put16(r.data() + 146, s.subType);
    for (int i = 0; i < 4; ++i) Put32(r.data() + 148 + 4 * i, uint32_t(s.param[i]));
    PutText(r.data() + 164, s.desc, 256);
    Put16(r.data() + 420, uint16_t(s.fileType));
    Put32(r.data() + 424, packed);
    PutText(r.data() + 428, s.img, 320);
    return r;
}

AlarmSpec CallRequestAlarm(const std::string& devIdno) {
    AlarmSpec s;
    s.devIdno = devIdno;
    s.guid = "call-" + devIdno;
    s.type = 127;
    return s;
}

AlarmSpec PictureAlarm(const std::string& devIdno, const std::string& file, int channel) {
    AlarmSpec s;
    s.devIdno = devIdno;
    s.guid = "pic-" + devIdno;
    s.type = 130;
    s.param[0] = channel;
    s.param[2] = 1;  // stored on the device
    s.fileType = 1;
    s.img = file;
    return s;
}

int AlarmInjector::Inject(const AlarmSpec& spec) {
    const int n = sub_.Push(3, BuildAlarmRecord(spec));
    // Counts records that reached at least one subscriber, not the recipients.
    sent_ += uint64_t(n > 0);
    return n;
}

void AlarmInjector::StartRate(const AlarmSpec& spec, int perSecond) {
    // An earlier series must be joined first, because assigning to a std::thread that is still
    // joinable terminates the program. A rate of 0 therefore just stops.
    StopRate();
    if (perSecond <= 0) return;
    stop_ = false;
    thread_ = std::thread([this, spec, perSecond] {
        using Clock = std::chrono::steady_clock;
        const auto step = std::chrono::nanoseconds(1000000000LL / perSecond);
        auto due = Clock::now();
        uint64_t n = 0;
        AlarmSpec s = spec;
        while (!stop_) {
            s.guid = spec.guid + "-" + std::to_string(++n);
            Inject(s);
            // Moving the due time on by a fixed step keeps the average rate when a push takes
            // time: at 250 a second the step is 4 ms, so a 1 ms push leaves 3 ms of sleep.
            due += step;
            const auto now = Clock::now();
            if (due > now) std::this_thread::sleep_for(due - now);
            else if (now - due > std::chrono::seconds(1)) due = now;  // fell behind: no burst
        }
    });
}

void AlarmInjector::StopRate() {
    stop_ = true;
    // The flag is read once per record, so this may wait about one step, a second at a rate of 1.
    if (thread_.joinable()) thread_.join();
}

AlarmStorm::AlarmStorm(Server& server, int perSecond) : server_(server) {
    if (perSecond <= 0) return;
    std::vector<std::string> devices;
    for (const auto& v : server.fleet().vehicles)
        for (const auto& d : v.devices) devices.push_back(d.idno);
    // Run takes n modulo the device count, so it must not start with an empty list.
    if (devices.empty()) return;
    thread_ = std::thread([this, devices = std::move(devices), perSecond]() mutable { Run(std::move(devices), perSecond); });
}

AlarmStorm::~AlarmStorm() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void AlarmStorm::Run(std::vector<std::string> devices, int perSecond) {
    using Clock = std::chrono::steady_clock;
    // the storm starts once a client subscribed
    SubServer* side = nullptr;
    while (!stop_ && !((side = SubSideOf(server_.udpSocket())) && side->AnyRegistered()))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto step = std::chrono::nanoseconds(1000000000LL / perSecond);
    auto due = Clock::now();
    AlarmSpec spec;
    spec.type = 7;
    // The wait above can also end by a stop with no server side found, hence the test of side.
    for (uint64_t n = 0; !stop_ && side; ++n) {
        spec.devIdno = devices[n % devices.size()];
        spec.guid = "storm-" + std::to_string(n);
        sent_ += uint64_t(side->Push(3, BuildAlarmRecord(spec)) > 0);
        due += step;
        const auto now = Clock::now();
        if (due > now) std::this_thread::sleep_for(due - now);
        else if (now - due > std::chrono::seconds(1)) due = now;  // fell behind: no burst
    }
}

}  // namespace fleetsim
