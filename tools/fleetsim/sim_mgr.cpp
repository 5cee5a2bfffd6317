/*
 * Answers management datagrams and makes the answers fail on request. Handle records a command,
 * takes the faults due for it under lock_, and lets Answer build the reply from the fleet under
 * fleetLock_. It then overwrites the result, cuts, delays or doubles the finished message and
 * passes it to send_. Delayed replies run on threads kept in late_, which the destructor joins.
 */
#include "sim_mgr.h"
#include "tracks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "platlink/cmd_head.h"
#include "platlink/md5.h"
#include "platform_link.h"
#include "device_status.h"
#include "sim_util.h"
#include "device_video_commands.h"
#include "device_commands.h"
#include "device_config.h"

namespace fleetsim {
namespace {

// Commands the simulator answers, by main type and command.
bool IsCommand(uint8_t type, uint16_t cmd) {
    // A command missing from these lists makes Handle return false before it records anything or
    // uses up a fault.
    static constexpr uint16_t type2[] = {3, 5, 7, 9, 11, 15, 17, 19, 21, 29, 34, 36, 46, 50, 52, 54, 56, 62, 64, 68};
    static constexpr uint16_t type6[] = {1, 19, 23, 27, 29, 34, 38, 40, 70};
    auto in = [cmd](const auto& list) {
        for (uint16_t c : list)
            if (c == cmd) return true;
        return false;
    };
    return (type == 1 && cmd == 9) || (type == 2 && in(type2)) || (type == 6 && in(type6)) ||
           (type == 7 && (cmd == 2 || cmd == 4));
}

}  // namespace

// The late threads call send_ through `this`, so they must end before the members go; destruction
// can wait as long as the longest delay still running.
SimMgr::~SimMgr() {
    for (auto& t : late_)
        if (t.joinable()) t.join();
}

void SimMgr::SetFaults(const MngFaults& f) {
    std::lock_guard g(lock_);
    faults_ = f;
}

std::vector<MngCommand> SimMgr::commands() const {
    std::lock_guard g(lock_);
    return commands_;
}

// Handle records its own commands, so calling this for one of them as well would list it twice.
void SimMgr::NoteCommand(const uint8_t* data, size_t n) {
    if (n < kHead) return;
    std::lock_guard g(lock_);
    commands_.push_back(MngCommand{data[5], GetU16(data + 6), GetU16(data + 2), std::vector<uint8_t>(data + kHead, data + n)});
}

// Draws on the same counter as Handle: with dropReplies at 2, one call here and one handled
// command use it up.
bool SimMgr::TakeDroppedReply() {
    std::lock_guard g(lock_);
    if (faults_.dropReplies <= 0) return false;
    --faults_.dropReplies;
    return true;
}

// Needs at least kHead bytes. True means the command was taken, even when its reply is dropped.
bool SimMgr::Handle(const uint8_t* data, size_t n, const sockaddr_in& from, const std::string& user) {
    const uint8_t type = data[5];
    const uint16_t cmd = GetU16(data + 6);
    if (!IsCommand(type, cmd)) return false;
    const uint16_t seq = GetU16(data + 2);
    std::vector<uint8_t> body(data + kHead, data + n);
    MngFaults f;
    // -1 means nothing is forced, while a queued 0 is a forced success that replaces the result
    // Answer found.
    int forced = -1;
    bool drop = false, cut = false;
    {
        std::lock_guard g(lock_);
        commands_.push_back(MngCommand{type, cmd, seq, body});
        // A dropped reply uses up neither a queued result nor a short reply. With dropReplies 1
        // and results {5}, the first command gets no answer and the second gets result 5.
        if (faults_.dropReplies > 0) {
            --faults_.dropReplies;
            drop = true;
        } else if (!faults_.results.empty()) {
            forced = faults_.results.front();
            faults_.results.pop_front();
        }
        if (!drop && faults_.shortReplies > 0) {
            --faults_.shortReplies;
            cut = true;
        }
        f = faults_;
    }
    // Delays from several sources combine as the largest, not the sum: 200 and 500 ms give 500.
    if (type == 2 && cmd == 11 && body.size() >= 32) f.delayMs = std::max(f.delayMs, DevStatusDelay(Text(body.data(), 32)));
    // the device command switches: a refusal of one device, a late answer
    if (const DeviceCommandAnswer a = DeviceCommandAnswerFor(type, cmd, body); a.result || a.delayMs) {
        if (a.result > 0 && forced < 0) forced = a.result;
        f.delayMs = std::max(f.delayMs, a.delayMs);
    }
    // the transparent configuration switches of the device
    if (type == 2 && cmd == 46 && body.size() >= 32) {
        // The older generation asks by the vehicle's identity (its vehicles are their
        // own devices): the exchange and its switches belong to the device reporting
        // under it.
        std::string dev = Text(body.data(), 32);
        {
            // The inner block releases fleetLock_ before Answer takes it again.
            std::lock_guard fg(fleetLock_);
            if (const Device* d = fleet_.FindReporter(dev)) dev = d->idno;
        }
        NoteConfigExchange(dev, body.size() >= 36 ? int(GetU32(&body[32])) : 0, body.size() > 36 ? &body[36] : nullptr,
                           body.size() > 36 ? body.size() - 36 : 0);
        const DeviceConfigSwitch s = DeviceConfigSwitchFor(dev);
        if (s.noReply) drop = true;
        if (s.refuse > 0 && forced < 0) forced = s.refuse;
        f.delayMs = std::max(f.delayMs, s.delayMs);
    }
    // Tested only now so that a configuration exchange is noted even when its reply is dropped.
    if (drop) return true;
    std::vector<uint8_t> m = Answer(type, cmd, seq, body, user, forced > 0);
    if (forced >= 0) m[4] = uint8_t(forced);
    // The length in the head is rewritten to match the cut, so a 380-byte body arrives as a
    // consistent message with 376. Bodies of four bytes or fewer stay whole.
    if (cut && m.size() > kHead + 4) {
        m.resize(m.size() - 4);
        PutU32(&m[8], uint32_t(m.size()));
    }
    // The message, address and faults are captured by value because a late thread runs after
    // Handle has returned.
    auto out = [this, m, from, f] {
        send_(m, from, f.fromOtherPort);
        if (f.duplicate) send_(m, from, f.fromOtherPort);
    };
    if (f.delayMs > 0) {
        std::lock_guard g(lock_);
        late_.emplace_back([out, ms = f.delayMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            out();
        });
    } else {
        out();
    }
    return true;
}

// Works in two passes: the first switch settles the result, the reply size and most changes to the
// fleet, the second fills the body of a successful reply. `refused` keeps a forced failure from
// storing an alarm shield or exchanging parameters.
std::vector<uint8_t> SimMgr::Answer(uint8_t type, uint16_t cmd, uint16_t seq, const std::vector<uint8_t>& body,
                                    const std::string& userName, bool refused) {
    size_t replyLen = 0;
    uint8_t result = 0;
    std::vector<uint8_t> reply;
    const std::string idno = body.size() >= 32 ? Text(body.data(), 32) : std::string();
    std::lock_guard fg(fleetLock_);
    // These two commands carry four bytes ahead of the identity, so it is read at offset 4.
    const bool smsLayout = type == 2 && (cmd == 3 || cmd == 62);
    const Device* dev = fleet_.FindReporter(smsLayout ? (body.size() >= 36 ? Text(&body[4], 32) : "") : idno);
    const bool deviceCommand = type == 2;
    // From here a type 2 command with result 0 has a non-null `dev`, which the second switch
    // relies on. Later steps may replace an error with another but must not reset it to 0.
    if (deviceCommand && !dev) result = 1;
    else if (deviceCommand && !dev->online) result = 22;  // the device did not answer
    if (int forced = VideoCommandResult(type, cmd, idno)) result = uint8_t(forced);
    switch (type * 1000 + cmd) {
    case 1009: {  // password change: digests of the old and the new password
        User* u = nullptr;
        for (auto& x : fleet_.users)
            if (x.name == userName) u = &x;
        const std::string oldDigest = body.size() >= 512 ? Text(body.data(), 256) : std::string();
        if (!u || oldDigest != Shell3CurrentDigest(*u)) {
            result = 1;
        } else {
            u->passwordDigest = body.size() >= 512 ? Text(&body[256], 256) : std::string();
        }
        break;
    }
    case 6001: {  // the user's alarm shield: the count, then the types
        const uint64_t n = body.size() >= 4 ? GetU32(body.data()) : 0;
        std::vector<uint32_t> shield;
        // Entry i ends at byte 8 + 4 * i, so the body limits an overstated count: 12 bytes
        // announcing 5 types store 2.
        for (uint64_t i = 0; i < n && 8 + 4 * i <= body.size(); ++i) shield.push_back(GetU32(&body[4 + 4 * i]));
        if (result == 0 && !refused) fleet_.alarmShield = std::move(shield);
        break;
    }
    case 7004: result = Shell3BusinessResult(body, fleet_); break;  // message-centre business request
    case 2017: {  // control password check against the user's password
        const std::string digest = body.size() >= 288 ? Text(&body[32], 256) : std::string();
        const User* u = fleet_.FindUser(userName);
        // An earlier error stays, so an offline device still gives 22 whatever the password.
        if (result == 0 && (!u || digest != platlink::Md5Hex(u->password))) result = 1;
        break;
    }
    case 6034:
        if (body.size() >= 144 && !userName.empty()) map2::SaveMapConfig(userName, body.data());
        break;
    // Commands without a size here are answered with the head alone.
    case 2011: replyLen = 380; break;
    case 2019: replyLen = 44; break;
    case 6038: replyLen = 108; break;
    case 2046: replyLen = 1028; break;
    case 2052: replyLen = 20; break;
    case 2054: replyLen = 328; break;
    case 6019:
    case 6029: replyLen = 4; break;
    default: break;
    }
    int savedId = 0;
    // The id SaveMarker returns is kept for the body; while it is 0, the counter in the second
    // switch supplies one.
    if (map3_ && type == 6 && cmd == 19) std::tie(result, savedId) = map3_->SaveMarker(body.data(), body.size());
    if (map3_ && type == 6 && cmd == 23) result = map3_->DeleteMarker(body.size() >= 4 ? int(GetU32(body.data())) : 0);
    // A failure carries no body, so filling must stop before the second switch, where there would
    // be no room to write and `dev` may be null.
    std::vector<uint8_t> m(kHead + (result ? 0 : replyLen), 0);
    platlink::MakeCmdHead(m.data(), type, uint16_t(cmd + 1), uint32_t(m.size()), "", seq);
    m[4] = result;
    if (result) return m;
    uint8_t* r = m.data() + kHead;
    const uint32_t channel = body.size() >= 36 ? GetU32(&body[32]) : 0;
    switch (type * 1000 + cmd) {
    case 2011: FillDevStatus(*dev, r); break;
    // Values show which channel was asked: channel 3 gives 300 to 310.
    case 2019: for (int i = 0; i < 11; ++i) PutU32(r + 4 * i, channel * 100 + uint32_t(i)); break;
    case 6038: for (int i = 0; i < 27; ++i) PutU32(r + 4 * i, uint32_t(1000 + i)); break;
    case 2046: {
        // The 1028-byte reply holds this 4-byte length and up to 1024 bytes of record. Reading it
        // as signed turns huge values negative, so they fail the range test too.
        const int32_t length = body.size() >= 40 ? int32_t(GetU32(&body[36])) : -1;
        if (length < 0 || length > 1024) {
            // not a parameter record: the raw bytes come back in reverse order
            for (size_t i = 0; i < 1028 && 36 + i < body.size(); ++i) r[i] = uint8_t(body[36 + 1027 - i]);
            break;
        }
        // a refused exchange leaves the device's parameters as they were
        if (refused) break;
        // the device's parameter store (kept under the device's own identity) answers
        // the record unchanged in format
        const std::vector<uint8_t> reply =
            ConfigReplyFor(dev->idno, int(channel), &body[36], body.size() - 36);
        // A shorter record leaves zeros behind it, a longer one is cut at the reply's size.
        std::memcpy(r, reply.data(), std::min<size_t>(reply.size(), 1028));
        break;
    }
    case 2052: for (int i = 0; i < 5; ++i) PutU32(r + 4 * i, channel * 10 + uint32_t(i) + 1); break;
    case 2054:
        // Copying at most 31 bytes into the zeroed body keeps a terminator before the file name at
        // offset 32.
        std::memcpy(r, idno.data(), std::min<size_t>(idno.size(), 31));
        std::snprintf(reinterpret_cast<char*>(r + 32), 64, "%s_ch%u.jpg", idno.c_str(), unsigned(channel));
        break;
    case 6019:
    case 6029: {
        // Incremented before use, so the first id made here is 501; fleetLock_ is held meanwhile.
        static uint32_t nextId = 500;
        PutU32(r, savedId ? uint32_t(savedId) : ++nextId);
        break;
    }
    default: break;
    }
    return m;
}

}  // namespace fleetsim
