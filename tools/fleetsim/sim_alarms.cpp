/*
 * Raises and ends simulated alarms towards the subscribers, by hand or at a steady random rate,
 * and puts fixed shares of the fleet into states such as offline or parked. Raise numbers an
 * alarm, builds its record, remembers it under its identity and pushes it; End finds it by that
 * identity and pushes the matching end record. The script thread and the console share the table
 * of raised alarms under lock_. StateOfVehicle alone decides each vehicle's state, so applied and
 * counted states agree. The console turns text lines into these calls and needs a subscription
 * side for all alarm commands.
 */
#include "sim_alarms.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "server.h"
#include "fleet_changes.h"
#include "sim_util.h"
#include "sub_server.h"

namespace fleetsim {

namespace {

// Adds neither padding nor a terminating zero. Callers clear the field first and pass one byte
// less than its width where a terminator is needed.
void PutText(uint8_t* p, const std::string& s, size_t width) { std::memcpy(p, s.data(), std::min(s.size(), width)); }

// The running-state bits of the client's header categories (a disk present: bits 8-9 = 1).
constexpr uint32_t kValid = 1u << 0, kIgnition = 1u << 1, kDiskPresent = 1u << 8, kParked = 1u << 13;

}  // namespace

// Builds a 36-character text in UUID form. Sequence 0x01000002 with source 'x' gives
// fx000002-0001-4a1a-8b2b-000001000002. The last group holds the whole number, so different
// sequences never share an identity.
std::string AlarmIdentity(uint32_t seq, char source) {
    char text[40];
    std::snprintf(text, sizeof text, "f%c%06x-%04x-4a1a-8b2b-%012x", source, seq & 0xFFFFFFu, (seq >> 24) & 0xFFFFu,
                  seq);
    return std::string(text, 36);
}

AlarmScript::AlarmScript(const Fleet& fleet) : motion_(fleet) {
    for (const Vehicle& v : fleet.vehicles) {
        // emplace keeps the first entry, so an id that occurs twice stays with its first vehicle.
        // A vehicle without devices gets no entry and cannot raise alarms by its own id.
        if (!v.devices.empty()) firstDeviceOf_.emplace(v.idno, v.devices.front().idno);
        for (const Device& d : v.devices) vehicleOfDevice_.emplace(d.idno, v.idno);
    }
}

// Accepts a device id or a vehicle id; a vehicle stands for its first device. An id that is
// neither gives an empty text.
std::string AlarmScript::DeviceOf(const std::string& idno) const {
    if (motion_.Find(idno) >= 0) return idno;
    auto it = firstDeviceOf_.find(idno);
    return it != firstDeviceOf_.end() ? it->second : std::string();
}

// Server version 2 names the device itself, other versions the vehicle it belongs to. An unknown
// id gives an empty text, which the console replaces with the id as typed.
std::string AlarmScript::ReportedIdentity(const std::string& idno) const {
    const std::string device = DeviceOf(idno);
    if (device.empty() || version_ == 2) return device;
    auto it = vehicleOfDevice_.find(device);
    return it != vehicleOfDevice_.end() ? it->second : device;
}

AlarmScript::~AlarmScript() { Stop(); }

std::vector<uint8_t> AlarmScript::Record(const std::string& idno, uint16_t type, uint16_t subType, uint32_t seq) const {
    const long i = motion_.Find(DeviceOf(idno));
    if (i < 0) return {};
    std::vector<uint8_t> r(kAlarmSize, 0);
    // BuildAlarm fills the whole record first; the fields below then overwrite parts of it. The
    // clearing matters because a shorter id would otherwise leave the tail of the old one behind.
    motion_.BuildAlarm(size_t(i), type, seq, r.data());
    // the reporting identity as the server generation names it
    std::memset(r.data(), 0, 32);
    PutText(r.data(), ReportedIdentity(idno), 31);
    std::memset(r.data() + 32, 0, 36);
    PutText(r.data() + 32, AlarmIdentity(seq), 36);
    PutU16(r.data() + 146, subType);
    if (type == 130) {
        // a picture the device stored on channel 0
        PutU32(r.data() + 148, 0);
        PutU32(r.data() + 156, 1);
        PutU16(r.data() + 420, 1);
        std::memset(r.data() + 428, 0, 320);
        // The path uses the id as the caller gave it, not the reported identity, and leaves the
        // last byte of the 320 zero.
        PutText(r.data() + 428, "/mnt/sd/picture/" + idno + "_" + std::to_string(seq) + ".jpg", 319);
    }
    return r;
}

// Returns an empty text for an unknown device, though the sequence number is used up even then.
// lock_ is not held while the record is built or pushed.
std::string AlarmScript::Raise(SubServer& sub, const std::string& idno, uint16_t type, uint16_t subType) {
    uint32_t seq;
    {
        std::lock_guard g(lock_);
        seq = ++seq_;
    }
    const std::vector<uint8_t> r = Record(idno, type, subType, seq);
    if (r.empty()) return {};
    const std::string identity = AlarmIdentity(seq);
    {
        std::lock_guard g(lock_);
        // Entered before the push, so whoever sees the alarm arrive can already end it.
        raised_[identity] = Raised{idno, type, subType, seq};
        ++byType_[type];
    }
    sub.Push(3, r);
    return identity;
}

bool AlarmScript::End(SubServer& sub, const std::string& identity) {
    Raised a;
    {
        std::lock_guard g(lock_);
        auto it = raised_.find(identity);
        if (it == raised_.end()) return false;
        a = it->second;
        // Erased in the same locked step as the lookup, so of two callers ending one alarm only
        // one pushes the end record.
        raised_.erase(it);
    }
    // The original sequence number gives the end record the same identity as the alarm it closes.
    sub.Push(3, Record(a.idno, AlarmEndType(a.type), a.subType, a.seq));
    ++ended_;
    return true;
}

// Counts alarms per device instead of setting a flag: after two raises, the first release leaves
// one and the device stays in alarm. The identity must still be in raised_, so a release has to
// come before End.
void AlarmScript::HoldState(SubServer& sub, const std::string& identity, bool on) {
    std::string device;
    {
        std::lock_guard g(lock_);
        auto it = raised_.find(identity);
        if (it == raised_.end()) return;
        const std::string& idno = it->second.idno;
        if (vehicleOfDevice_.count(idno)) {
            device = idno;
        } else if (auto first = firstDeviceOf_.find(idno); first != firstDeviceOf_.end()) {
            device = first->second;
        }
    }
    sub.WithMotion([&](FleetMotion& motion) {
        const long i = motion.Find(device);
        if (i < 0 || size_t(i) >= motion.size()) return;
        uint32_t& raised = motion.mutable_device(size_t(i)).raisedAlarms;
        if (on) ++raised;
        else if (raised > 0) --raised;
    });
}

void AlarmScript::Start(SubServer& sub, AlarmScriptOptions options) {
    Stop();
    // The old script is already stopped here, so unusable options leave none running. A rate of
    // zero would divide by zero in Loop.
    if (options.perSecond <= 0 || options.mix.empty()) return;
    if (options.devices.empty())
        for (size_t i = 0; i < motion_.size(); ++i) options.devices.push_back(motion_.device(i).idno);
    // With no devices, size() - 1 in Loop would wrap round to a huge index.
    if (options.devices.empty()) return;
    stop_ = false;
    // The options move into the thread, but the side is held by pointer and must live until Stop
    // has returned.
    thread_ = std::thread([this, s = &sub, o = std::move(options)] { Loop(s, o); });
}

void AlarmScript::Loop(SubServer* sub, AlarmScriptOptions o) {
    using Clock = std::chrono::steady_clock;
    std::mt19937 rng(o.seed);
    std::vector<int> weights;
    // A negative weight counts as zero, because discrete_distribution does not accept negative
    // ones.
    for (const AlarmKind& k : o.mix) weights.push_back(std::max(0, k.weight));
    std::discrete_distribution<size_t> pickKind(weights.begin(), weights.end());
    std::uniform_int_distribution<size_t> pickDevice(0, o.devices.size() - 1);
    // At 4 alarms a second the step is 250 ms.
    const auto step = std::chrono::nanoseconds(1000000000LL / o.perSecond);
    std::deque<Due> ends;
    auto due = Clock::now();
    while (!stop_) {
        const AlarmKind& k = o.mix[pickKind(rng)];
        const std::string identity = Raise(*sub, o.devices[pickDevice(rng)], k.type, k.subType);
        if (o.endAfterMs && !identity.empty())
            ends.push_back({Clock::now() + std::chrono::milliseconds(o.endAfterMs), identity});
        // Every alarm has the same delay, so the queue is already in order of time and only its
        // front needs a look. This runs once per raised alarm, so an end can come up to one step
        // late.
        while (!ends.empty() && ends.front().at <= Clock::now()) {
            End(*sub, ends.front().identity);
            ends.pop_front();
        }
        // Advances from the planned time, not from now, so short delays are made up and the
        // average rate holds.
        due += step;
        const auto now = Clock::now();
        if (due > now) std::this_thread::sleep_for(due - now);
        else if (now - due > std::chrono::seconds(1)) due = now;  // fell behind: no burst
    }
}

// The thread sleeps for at most one step, no more than a second, before it sees the flag. Without
// a running thread this only sets it.
void AlarmScript::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::map<int, uint64_t> AlarmScript::RaisedByType() const {
    std::lock_guard g(lock_);
    return byType_;
}

// The counts never go down when an alarm ends, so this is the number raised since the script
// object was made.
uint64_t AlarmScript::raised() const {
    std::lock_guard g(lock_);
    uint64_t n = 0;
    for (const auto& [type, count] : byType_) n += count;
    return n;
}

std::vector<uint8_t> DeviceMessageRecord(const std::string& idno, const std::string& text) {
    std::vector<uint8_t> r(1180, 0);
    PutText(r.data(), idno, 31);
    PutU32(r.data() + 140, PackGpsTime());
    PutU16(r.data() + 144, 132);
    // The text field runs from byte 156 to the end of the record; at most 1023 bytes are copied,
    // so the last one stays zero.
    PutText(r.data() + 156, text, 1180 - 156 - 1);
    return r;
}

std::vector<uint8_t> EventAlarmRecord(const std::string& idno, uint16_t subType, uint32_t seq) {
    std::vector<uint8_t> r(kAlarmSize, 0);
    PutText(r.data(), idno, 31);
    PutText(r.data() + 32, AlarmIdentity(seq), 36);
    PutU32(r.data() + 140, PackGpsTime());
    PutU16(r.data() + 144, 113);
    PutU16(r.data() + 146, subType);
    PutText(r.data() + 164, "fleetsim event " + std::to_string(seq), 255);
    return r;
}

// Walks through the shares with the vehicle's place in its hundred. With 10 offline and 5 alarm,
// vehicle 12 passes the first ten, has 2 left, and 2 is below 5, so its state is 2. Vehicles
// beyond all shares get 0, and shares adding up to more than 100 cut off the later states.
int StateOfVehicle(const StateMix& mix, size_t k) {
    int n = int(k % 100);
    for (int state : {1, 2, 3, 4, 5}) {
        const int share = state == 1 ? mix.offline : state == 2 ? mix.alarm : state == 3 ? mix.invalid
                          : state == 4 ? mix.engineOff : mix.parked;
        if (n < share) return state;
        n -= share;
    }
    return 0;
}

void ApplyStateMix(Fleet& fleet, const StateMix& mix) {
    for (size_t k = 0; k < fleet.vehicles.size(); ++k)
        for (auto& d : fleet.vehicles[k].devices) d.online = StateOfVehicle(mix, k) != 1;
    fleet.IndexDevices();
}

void ApplyStateMix(SubServer& sub, const Fleet& fleet, const StateMix& mix) {
    sub.WithMotion([&](FleetMotion& motion) {
        for (size_t k = 0; k < fleet.vehicles.size(); ++k) {
            const int state = StateOfVehicle(mix, k);
            for (const auto& d : fleet.vehicles[k].devices) {
                const long i = motion.Find(d.idno);
                if (i < 0) continue;
                MovingDevice& m = motion.mutable_device(size_t(i));
                m.pinned = true;
                m.status2 = state == 2 ? 1u : 0u;
                m.parking = state == 5 ? 600 : 0;
                // An invalid position lacks the valid bit and a stopped engine the ignition bit; a
                // parked vehicle keeps its ignition on. Offline falls under the default, as being
                // offline is set elsewhere.
                switch (state) {
                case 3: m.status1 = kDiskPresent | kIgnition; break;
                case 4: m.status1 = kDiskPresent | kValid | kParked; break;
                case 5: m.status1 = kDiskPresent | kValid | kIgnition | kParked; break;
                default: m.status1 = kDiskPresent | kValid | kIgnition; break;
                }
                m.speed = state == 0 || state == 2 ? 40 : 0;
            }
        }
    });
}

// Only the first device decides, whatever the others can show.
bool VehicleShowsAlarms(const Vehicle& v) { return !v.devices.empty() && v.devices.front().StatesShowAlarms(); }

StateCounts CountStates(const Fleet& fleet, const StateMix& mix) {
    StateCounts c;
    for (size_t k = 0; k < fleet.vehicles.size(); ++k) {
        const int state = StateOfVehicle(mix, k);
        ++c.total;
        if (state == 1) {
            ++c.offline;
            continue;
        }
        ++c.online;
        // A vehicle in state 2 that does not show alarms still counts as online but in no smaller
        // group, so the groups need not add up to the online total.
        if (state == 2 && VehicleShowsAlarms(fleet.vehicles[k])) ++c.alarm;
        if (state == 3) ++c.invalid;
        if (state == 4) ++c.engineOff;
        if (state == 5) ++c.parked;
    }
    return c;
}

}  // namespace fleetsim

namespace fleetsim {

AlarmConsole::AlarmConsole(Server& server, DevTreeSim& devices) : server_(server), devices_(devices) {}

AlarmConsole::~AlarmConsole() = default;

// Looked up afresh for each command, because the side may appear only after the console was made.
SubServer* AlarmConsole::Sub() { return SubSideOf(server_.udpSocket()); }

// False means the line was not understood. A known command that cannot be carried out returns true
// with the reason in `out`.
bool AlarmConsole::HandleCommand(const std::string& line, std::string& out) {
    std::istringstream in(line);
    std::string word, verb;
    in >> word >> verb;
    if (word == "states") {
        if (verb == "count") {
            // Works from the last mix set here, not from what the devices currently report.
            const StateCounts c = CountStates(server_.fleet(), mix_);
            out = "total " + std::to_string(c.total) + " online " + std::to_string(c.online) + " offline " +
                  std::to_string(c.offline) + " alarm " + std::to_string(c.alarm) + " parked " +
                  std::to_string(c.parked) + " engineoff " + std::to_string(c.engineOff) + " invalid " +
                  std::to_string(c.invalid);
            return true;
        }
        StateMix m;
        // The first number is already in `verb`, so the shares are read again from behind the six
        // letters of "states". They go into a local mix, and a bad line leaves the old one in
        // force.
        std::istringstream shares(line.substr(6));
        if (!(shares >> m.offline >> m.alarm >> m.invalid >> m.engineOff >> m.parked)) return false;
        mix_ = m;
        const Fleet& fleet = server_.fleet();
        for (size_t k = 0; k < fleet.vehicles.size(); ++k)
            for (const auto& d : fleet.vehicles[k].devices) devices_.SetOnline(d.idno, StateOfVehicle(mix_, k) != 1);
        // Without a subscriber only the device tree changes; the online flags above are set in
        // either case.
        if (SubServer* sub = Sub()) ApplyStateMix(*sub, fleet, mix_);
        out = "states set";
        return true;
    }
    if (word != "alarms") return false;
    SubServer* sub = Sub();
    if (!sub) {
        out = "no subscriber yet";
        return true;
    }
    if (!script_) script_ = std::make_unique<AlarmScript>(server_.fleet());
    // Repeated for each command, since the version can change after the script was made and
    // decides which identity the records carry.
    script_->SetServerVersion(server_.serverVersion());
    if (verb == "raise") {
        std::string idno;
        unsigned type = 0, subType = 0;
        if (!(in >> idno >> type)) return false;
        in >> subType;
        out = script_->Raise(*sub, idno, uint16_t(type), uint16_t(subType));
        if (out.empty()) {
            out = "unknown device";
        } else {
            // the device reports itself in alarm until the alarm ends
            script_->HoldState(*sub, out, true);
        }
    } else if (verb == "end") {
        std::string identity;
        in >> identity;
        // Must come before End, which removes the entry that HoldState looks up.
        script_->HoldState(*sub, identity, false);
        out = script_->End(*sub, identity) ? "ended" : "unknown alarm";
    } else if (verb == "script") {
        AlarmScriptOptions o;
        std::string kinds;
        if (!(in >> o.perSecond >> o.endAfterMs >> kinds)) return false;
        std::istringstream list(kinds);
        for (std::string k; std::getline(list, k, ',');) {
            AlarmKind kind;
            unsigned type = 0, subType = 0;
            int weight = 1;
            // "113:2*4" gives type 113, subtype 2 and weight 4. For "130*3" the first pattern
            // stops after 130, and the second then reads weight 3. A bare "130" keeps weight 1 and
            // subtype 0.
            if (std::sscanf(k.c_str(), "%u:%u*%d", &type, &subType, &weight) < 2 &&
                std::sscanf(k.c_str(), "%u*%d", &type, &weight) < 1)
                return false;
            kind.type = uint16_t(type);
            kind.subType = uint16_t(subType);
            kind.weight = weight;
            o.mix.push_back(kind);
        }
        script_->Start(*sub, o);
        out = "script running";
    } else if (verb == "stop") {
        // Stopping joins the thread first, so the two totals no longer move while they are read.
        // They include alarms raised by hand.
        script_->Stop();
        out = "raised " + std::to_string(script_->raised()) + " ended " + std::to_string(script_->ended());
    } else if (verb == "message") {
        std::string idno, text;
        in >> idno;
        // Skips the blanks after the id and takes the rest of the line, so the message may contain
        // spaces.
        std::getline(in >> std::ws, text);
        const std::string reported = script_->ReportedIdentity(idno);
        out = "sent " + std::to_string(sub->Push(3, DeviceMessageRecord(reported.empty() ? idno : reported, text)));
    } else if (verb == "event") {
        std::string idno;
        unsigned subType = 0;
        if (!(in >> idno >> subType)) return false;
        const std::string reported = script_->ReportedIdentity(idno);
        // Events have their own counter and are not entered in raised_, so "end" has no entry for
        // them.
        const auto record = EventAlarmRecord(reported.empty() ? idno : reported, uint16_t(subType), ++eventSeq_);
        out = "sent " + std::to_string(sub->Push(3, record));
    } else {
        return false;
    }
    return true;
}

}  // namespace fleetsim
