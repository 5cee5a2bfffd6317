/*
 * Changes a simulated fleet while its server runs and tells the clients about it. Console lines
 * enter through HandleCommand and a background thread makes paced online changes; both switch
 * devices through SetOnline. SetOnline updates the device under lock_ and sends the alarm once the
 * lock is released. Changes to vehicles and channels take lock_, then the server's shape lock, and
 * after releasing both call FleetChanged, which rebuilds the identity index, drops the cached
 * device list and sends or holds back the push. CountStates works out from the same fleet, the
 * reported states and a state mix what a client should count.
 */
#include "fleet_changes.h"

#include <chrono>
#include <cstring>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "sim_alarms.h"
#include "sim_features.h"
#include "server.h"
#include "sim_util.h"
#include "sub_server.h"

namespace fleetsim {

namespace {

constexpr int kAlarmKind = 3;  // alarm subscribers

// Writes the low byte first whatever the host's byte order: 0x0100007F becomes 7F 00 00 01.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// The counter runs on across vehicles, so a vehicle's devices may differ. With 250 devices and 30
// percent, numbers 0-29, 100-129 and 200-229 are online, 90 in all.
void ApplyOnlineMix(Fleet& fleet, int percent) {
    size_t k = 0;
    for (Vehicle& v : fleet.vehicles)
        for (Device& d : v.devices) d.online = int(k++ % 100) < percent;
}

// The thread starts in the body, when all members are initialised, because RateLoop uses some that
// are declared after rateThread_.
DevTreeSim::DevTreeSim(Server& server) : server_(server) {
    rateThread_ = std::thread([this] { RateLoop(); });
}

// The thread uses this object, so it has to end before the members go. It looks at stop_ after
// each 10 ms sleep and between two changes, which keeps the wait short.
DevTreeSim::~DevTreeSim() {
    stop_ = true;
    if (rateThread_.joinable()) rateThread_.join();
}

// Call with lock_ held. It searches the vehicles themselves because the caller needs a device it
// can change, and the pointer holds only until the vehicle list changes.
Device* DevTreeSim::Find(const std::string& idno) {
    for (Vehicle& v : server_.fleet().vehicles)
        for (Device& d : v.devices)
            if (d.idno == idno) return &d;
    return nullptr;
}

StateCounts DevTreeSim::CountStates(const StateMix& mix) {
    // What the subscription side reports of every device now: status word 1 and
    // whether the state says "in alarm".
    struct Reported {
        uint32_t status1 = 0;
        bool alarm = false;
    };
    std::unordered_map<std::string, Reported> reported;
    if (SubServer* sub = SubSideOf(server_.udpSocket())) {
        // The states are copied out first, so lock_ is not held while the callback runs. Without a
        // subscription side the map stays empty, which the alarm rule below takes into account.
        sub->WithMotion([&](FleetMotion& motion) {
            reported.reserve(motion.size());
            for (size_t i = 0; i < motion.size(); ++i) {
                const MovingDevice& m = motion.device(i);
                reported[m.idno] = Reported{m.status1, (m.status2 & 0xFFu) != 0 || m.raisedAlarms != 0};
            }
        });
    }
    const bool v7 = server_.serverVersion() == 2;
    std::lock_guard g(lock_);
    const Fleet& fleet = server_.fleet();
    constexpr uint32_t kDiskAlarmType = 39;
    const bool diskShielded =
        std::find(fleet.alarmShield.begin(), fleet.alarmShield.end(), kDiskAlarmType) != fleet.alarmShield.end();
    // Every device has video to the older generation; the newer reports it (ability bit 0).
    auto video = [&](const Device& d) { return !v7 || (d.Ability() & 1u) != 0; };
    // The last device of the vehicle with (or without) video.
    auto last = [&](const Vehicle& v, bool withVideo) -> const Device* {
        // Walking backwards makes the last match win. When no device qualifies, the caller falls
        // back to the vehicle's first device.
        for (auto d = v.devices.rbegin(); d != v.devices.rend(); ++d)
            if (video(*d) == withVideo) return &*d;
        return nullptr;
    };
    // A device's state as the client holds it: as reported now while it is online, else
    // as the status poll gives an offline device (its disk, no alarm).
    auto state = [&](const Device& d) {
        if (auto it = reported.find(d.idno); d.online && it != reported.end()) return it->second;
        return Reported{1u | d.DiskBits(), false};
    };
    auto diskFault = [&](const Vehicle& v) {
        const Device* recorder = last(v, true);
        const uint32_t status1 = state(recorder ? *recorder : v.devices.front()).status1;
        const uint32_t disk = (status1 >> 8) & 3u;
        // Disk state 0 (not found) or 2 (fault) counts, unless bit 28 or bit 31 of the word is
        // set. An offline device with disk 2 gives 0x201, and 0x201 >> 8 & 3 is 2, so it counts as
        // a fault.
        return (disk == 0 || disk == 2) && !(status1 >> 28 & 1u) && !(status1 >> 31);
    };
    // The alarm the states say: any online device of the vehicle reports one (the
    // vehicle follows its devices' reports).
    auto reportsAlarm = [&](const Vehicle& v) {
        return std::any_of(v.devices.begin(), v.devices.end(), [&](const Device& d) { return state(d).alarm; });
    };
    StateCounts c;
    for (size_t k = 0; k < fleet.vehicles.size(); ++k) {
        ++c.total;
        const Vehicle& v = fleet.vehicles[k];
        // A vehicle without devices also lands here, since none_of is true for an empty list. The
        // calls to devices.front() further down rely on that.
        if (std::none_of(v.devices.begin(), v.devices.end(), [](const Device& d) { return d.online; })) {
            ++c.offline;
            continue;
        }
        ++c.online;
        const int mixState = StateOfVehicle(mix, k);
        bool alarm = false;
        if (VehicleShowsAlarms(v)) {
            // The mix's own alarm state counts only when nothing was reported; otherwise the
            // reported states decide, so that a mix alarm missing from them is not counted.
            alarm = (mixState == 2 && reported.empty()) || reportsAlarm(v) ||
                    (v.devices.front().StatesShowDiskAlarms() && !diskShielded && diskFault(v));
        }
        // Alarm comes before the other states: a vehicle in alarm is not also counted as invalid,
        // engine off or parked, though it stays in the online count.
        if (alarm) {
            ++c.alarm;
            continue;
        }
        switch (mixState) {
        case 3: ++c.invalid; break;
        case 4: ++c.engineOff; break;
        case 5: ++c.parked; break;
        default: break;
        }
    }
    return c;
}

Vehicle* DevTreeSim::FindVehicle(int id) {
    for (Vehicle& v : server_.fleet().vehicles)
        if (v.id == id) return &v;
    return nullptr;
}

// Returns true without an alarm or a count when the device already has the wanted state. The
// identities are copied to strings under lock_, because the device may move or vanish once the
// lock is released.
bool DevTreeSim::SetOnline(const std::string& idno, bool online) {
    std::string device, reported;
    {
        std::lock_guard g(lock_);
        // a device's identity, or a vehicle's (its first device)
        Device* d = Find(idno);
        const Vehicle* owner = nullptr;
        // With a device found, this looks for the vehicle that holds it, by address. Otherwise it
        // takes the first vehicle of that identity that has a device, so a device's identity wins
        // over an equal vehicle identity.
        for (Vehicle& v : server_.fleet().vehicles) {
            if (d) {
                for (const Device& x : v.devices)
                    if (&x == d) owner = &v;
            } else if (v.idno == idno && !v.devices.empty()) {
                owner = &v;
                d = &v.devices.front();
            }
            if (owner) break;
        }
        if (!d) return false;
        if (d->online == online) return true;
        d->online = online;
        device = d->idno;
        // the alarm names the identity the server generation reports: the device on
        // the second, the vehicle (its own device) on the first
        reported = server_.serverVersion() == 2 || !owner ? device : owner->idno;
    }
    ++changes_;
    // the alarm an online change makes: identity, time, type, the address it came from
    std::vector<uint8_t> body(kAlarmSize, 0);
    // At most 31 bytes are copied into the zeroed body, so a 0 always ends the identity.
    std::memcpy(body.data(), reported.data(), std::min<size_t>(reported.size(), 31));
    // A constant time, its fields packed at bits 0, 6, 10, 15 and 20, so the alarms made here all
    // carry the same one.
    const uint32_t t = 24u | (5u << 6) | (1u << 10) | (8u << 15) | (30u << 20);
    Put32(&body[68], t);
    Put32(&body[140], t);
    body[144] = online ? 17 : 67;
    if (online) {
        Put32(&body[148], 0x0100007F);
        Put32(&body[152], 6608);
    }
    // The subscription side learns the new state before the alarm is pushed. It is given the
    // device's own identity, even where the alarm names the vehicle.
    if (SubServer* side = SubSideOf(server_.udpSocket())) {
        side->SetDeviceOnline(device, online);
        side->Push(kAlarmKind, body);
    }
    if (online) FeatureDeviceOnline(server_, device);
    return true;
}

// Call without lock_ or the shape lock: this takes both, and std::mutex must not be locked twice
// by one thread. The index stores positions in the vehicle list, which an added or removed vehicle
// makes stale.
void DevTreeSim::FleetChanged() {
    bool push;
    {
        std::lock_guard g(lock_);
        std::unique_lock shape(server_.data().shapeLock());
        server_.fleet().IndexDevices();
        server_.data().ClearDevListCache();
        push = !hold_;
        // Remembers that a push is due while pushes are held; HoldPush sends it on release.
        held_ = hold_;
    }
    if (push) server_.SendPush(13);
}

void DevTreeSim::HoldPush(bool hold) {
    bool push;
    {
        std::lock_guard g(lock_);
        // Worked out before hold_ is overwritten. Three changes made while held give one push on
        // release, and a release without changes gives none.
        push = hold_ && !hold && held_;
        hold_ = hold;
        if (!hold) held_ = false;
    }
    if (push) server_.SendPush(13);
}

int DevTreeSim::AddVehicle(const std::string& name, int group, int channels) {
    int id = 0;
    {
        std::lock_guard g(lock_);
        std::unique_lock shape(server_.data().shapeLock());
        Fleet& f = server_.fleet();
        // Starting from 0, an empty fleet gets id 1. Id 7 gives the vehicle identity V100007 and
        // the device identity 10000070.
        for (const Vehicle& v : f.vehicles) id = std::max(id, v.id);
        ++id;
        Vehicle v;
        v.id = id;
        v.idno = "V";  // (appended: GCC 12 warns wrongly about "V" + to_string at -O2)
        v.idno += std::to_string(100000 + id);
        v.name = name;
        v.group = group;
        Device d;
        d.idno = std::to_string(10000000 + id * 10);
        d.online = true;
        for (int c = 1; c <= channels; ++c) d.channels.push_back(Channel{"CH" + std::to_string(c), 0});
        v.devices.push_back(std::move(d));
        f.vehicles.push_back(std::move(v));
    }
    // The locks end with the block above because FleetChanged takes them again.
    FleetChanged();
    return id;
}

bool DevTreeSim::RemoveVehicle(int id) {
    {
        std::lock_guard g(lock_);
        std::unique_lock shape(server_.data().shapeLock());
        auto& list = server_.fleet().vehicles;
        const size_t before = list.size();
        std::erase_if(list, [id](const Vehicle& v) { return v.id == id; });
        // An unchanged size means the id was unknown; returning here leaves out the rebuild and
        // the push.
        if (list.size() == before) return false;
    }
    FleetChanged();
    return true;
}

// The pointer from FindVehicle is used only while both locks are held, as an added or removed
// vehicle could move the entries.
bool DevTreeSim::RenameVehicle(int id, const std::string& name) {
    {
        std::lock_guard g(lock_);
        std::unique_lock shape(server_.data().shapeLock());
        Vehicle* v = FindVehicle(id);
        if (!v) return false;
        v->name = name;
    }
    FleetChanged();
    return true;
}

bool DevTreeSim::SetChannels(int id, int channels) {
    if (channels < 0 || channels > 12) return false;
    {
        std::lock_guard g(lock_);
        std::unique_lock shape(server_.data().shapeLock());
        Vehicle* v = FindVehicle(id);
        if (!v || v->devices.empty()) return false;
        auto& list = v->devices.front().channels;
        // Only the vehicle's first device is changed. Channels that remain keep their names and
        // presets: going from 4 to 6 adds CH5 and CH6, going to 2 drops the last two.
        list.resize(size_t(channels));
        for (int c = 0; c < channels; ++c)
            if (list[size_t(c)].name.empty()) list[size_t(c)].name = "CH" + std::to_string(c + 1);
    }
    FleetChanged();
    return true;
}

void DevTreeSim::SetStatusRate(int perSecond) { rate_ = std::max(0, perSecond); }

void DevTreeSim::RateLoop() {
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    double owed = 0;
    while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = clock::now();
        // Collects fractions of a change from the time really passed, so late wake-ups are made
        // good. At 50 per second a 10 ms round adds 0.5, which gives one change every second
        // round.
        owed += rate_.load() * std::chrono::duration<double>(now - last).count();
        last = now;
        // Rate 0 also drops what is still owed, so a later rate starts afresh.
        if (rate_.load() == 0) owed = 0;
        for (; owed >= 1 && !stop_; owed -= 1) {
            std::string idno;
            bool online = false;
            {
                // The device is picked under lock_, but SetOnline takes that lock itself, so only
                // the identity and the wanted state leave this block. The factor 7919 is prime:
                // unless the device count is a multiple of it, every device has its turn before
                // one repeats. Ten devices are visited as 0, 9, 8 and so on.
                std::lock_guard g(lock_);
                std::vector<Device*> all;
                for (Vehicle& v : server_.fleet().vehicles)
                    for (Device& d : v.devices) all.push_back(&d);
                if (all.empty()) break;
                // a fixed walk over the devices: every change is known to the tests
                Device* d = all[size_t((next_++ * 7919) % all.size())];
                idno = d->idno;
                online = !d->online;
            }
            SetOnline(idno, online);
        }
    }
}

// For callers that need only know whether the line was one of these commands; the answer is
// dropped.
bool DevTreeSim::HandleCommand(const std::string& line) {
    std::string answer;
    return HandleCommand(line, answer);
}

// True means the line belonged here, even when its values were wrong and nothing changed; the
// answer then says why. Values are split at white space, so a vehicle name is a single word.
bool DevTreeSim::HandleCommand(const std::string& line, std::string& answer) {
    std::istringstream in(line);
    std::string word, what;
    in >> word;
    if (word == "online" || word == "offline") {
        // a device's or a vehicle's identity; an unknown one changes nothing
        if (!(in >> what)) answer = "usage: " + word + " IDNO";
        else if (!SetOnline(what, word == "online")) answer = "no device or vehicle " + what;
        else answer = what + " " + word;
        return true;
    }
    if (word == "status") {
        int rate = 0;
        in >> what;
        if (what != "rate") return false;
        if (!(in >> rate) || rate < 0) {
            answer = "usage: status rate N";
            return true;
        }
        SetStatusRate(rate);
        answer = "status rate " + std::to_string(rate);
        return true;
    }
    if (word != "vehicle") return false;
    in >> what;
    if (what == "add") {
        std::string name;
        int group = 0, channels = 4;
        if (!(in >> name >> group) || group < 0) {
            answer = "usage: vehicle add NAME GROUP CHANNELS";
            return true;
        }
        in >> channels;
        if (channels < 0 || channels > 12) {
            answer = "channels: 0 to 12";
            return true;
        }
        answer = "vehicle " + std::to_string(AddVehicle(name, group, channels)) + " added";
    } else if (what == "remove") {
        int id = 0;
        in >> id;
        answer = RemoveVehicle(id) ? "vehicle " + std::to_string(id) + " removed" : "no vehicle " + std::to_string(id);
    } else if (what == "rename") {
        int id = 0;
        std::string name;
        if (!(in >> id >> name)) {
            answer = "usage: vehicle rename ID NAME";
            return true;
        }
        answer = RenameVehicle(id, name) ? "vehicle " + std::to_string(id) + " renamed" : "no vehicle " + std::to_string(id);
    } else if (what == "channels") {
        int id = 0, n = 0;
        if (!(in >> id >> n)) {
            answer = "usage: vehicle channels ID N";
            return true;
        }
        answer = SetChannels(id, n) ? "vehicle " + std::to_string(id) + " has " + std::to_string(n) + " channels"
                                    : "no vehicle " + std::to_string(id) + " with a device, or N not 0 to 12";
    } else {
        return false;
    }
    return true;
}

}  // namespace fleetsim
