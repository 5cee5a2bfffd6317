/*
 * Runs a session server on three threads: one reads datagrams, one answers TCP connections, and
 * one moves the fleet and pushes states and alarms. A registration datagram creates a subscriber
 * and hands out a key; a device list sent over TCP under that key then decides what the push
 * thread sends to the subscriber's address. Subscribers, motion, counters and fault switches are
 * shared under lock_, while batches go out after it is released. At the end, a process-wide table
 * keyed by datagram socket number starts, finds and retires such servers, and a hook redirects
 * registrations that reach the main socket.
 */
#include "sub_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sim_util.h"

namespace fleetsim {
namespace {

// Main type, the byte at offset 5 of the header. The TCP side also takes type 2 for status
// requests.
constexpr uint8_t kSubs = 66;

// The whole text must be a decimal number below 86400000, otherwise the default holds: "250" gives
// 250, while "250ms" stops at the m and gives def.
uint32_t EnvU32(const char* name, uint32_t def) {
    const char* v = std::getenv(name);
    if (!v || !*v) return def;
    char* end = nullptr;
    const unsigned long n = std::strtoul(v, &end, 10);
    return end && *end == 0 && n < 86400000ul ? uint32_t(n) : def;
}

}  // namespace

SubOptions SubOptionsFromEnv() {
    SubOptions o;
    o.stepMs = EnvU32("FLEETSIM_SUB_STEP_MS", o.stepMs);
    // PushLoop divides the state interval by the step, so zero must not get through.
    if (o.stepMs == 0) o.stepMs = 100;
    o.stateIntervalMs = EnvU32("FLEETSIM_SUB_STATE_MS", o.stateIntervalMs);
    o.alarmIntervalMs = EnvU32("FLEETSIM_SUB_ALARM_MS", o.alarmIntervalMs);
    o.ackWanted = EnvU32("FLEETSIM_SUB_ACK", 0) != 0;
    o.streaming = EnvU32("FLEETSIM_SUB_STREAM", 1) != 0;
    return o;
}

std::vector<uint8_t> SubServer::MakePush(const std::string& key, uint16_t seq, const uint8_t* body, size_t length,
                                         bool ackWanted) {
    // Four bytes stand between the header and the payload, the one at offset 49 asking for
    // acknowledgement. A 104-byte state thus makes a 108-byte body, with the state itself at
    // offset 52.
    auto m = Message(kSubs, 9, 0, seq, key, 4 + length);
    m[49] = ackWanted ? 1 : 0;
    // An empty vector may hand over a null pointer, which memcpy must not get even for zero bytes.
    if (length) std::memcpy(m.data() + 52, body, length);
    return m;
}

SubServer::SubServer(const Fleet& fleet, SubOptions options) : motion_(fleet), options_(options) {
    // Devices and aliases are indexed under the numbers FleetMotion uses, so an index found by
    // name goes straight into BuildState and Reports.
    index_.Reserve(motion_.size() + motion_.aliases());
    for (size_t i = 0; i < motion_.size() + motion_.aliases(); ++i) index_.Add(motion_.Name(i), i);
    streaming_ = options_.streaming;
}

// The threads use this object, so they have to be joined before its members go.
SubServer::~SubServer() { Stop(); }

bool SubServer::Start(uint16_t port, const std::string& bindAddress) {
    bind_ = bindAddress;
    // Bursts from Blast and PushLoop need room to queue: 8 << 20 asks for 8388608 bytes, which the
    // kernel may cap.
    auto tuneUdp = [](int udp) {
        int on = 1;
        setsockopt(udp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        int size = 8 << 20;
        setsockopt(udp, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    };
    if (!OpenTcpUdp(bindAddress, port, 64, tuneUdp, tcp_, udp_, port_)) return false;
    // Cleared before the threads start, since their loops end as soon as they see it set.
    stop_ = false;
    udpThread_ = std::thread([this] { UdpLoop(); });
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    pushThread_ = std::thread([this] { PushLoop(); });
    return true;
}

void SubServer::Stop() {
    // The exchange lets one caller do the work. A second Stop, or one before any Start (stop_
    // begins as true), returns here.
    if (stop_.exchange(true)) return;
    for (auto* t : {&udpThread_, &acceptThread_, &pushThread_})
        if (t->joinable()) t->join();
    // Closed only after the joins: a loop still polling could otherwise meet a descriptor number
    // the system has given to something else.
    for (int* fd : {&udp_, &tcp_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    std::lock_guard g(lock_);
    subs_.clear();  // a restarted server knows nobody
}

SubStats SubServer::stats() const {
    std::lock_guard g(lock_);
    return stats_;
}

// Counts registrations received, also those ignored while silent, so this can be true while
// Subscribers gives 0.
bool SubServer::AnyRegistered() const {
    std::lock_guard g(lock_);
    return stats_.registers > 0;
}

int SubServer::Subscribers(int kind) const {
    std::lock_guard g(lock_);
    int n = 0;
    for (const auto& [k, s] : subs_) n += s.kind == kind;
    return n;
}

std::vector<std::string> SubServer::DeviceSet(int kind) const {
    std::lock_guard g(lock_);
    // The map is sorted by key text, so the newest subscriber is found by its order number, which
    // grows with each registration taken.
    const Subscriber* newest = nullptr;
    for (const auto& [k, s] : subs_)
        if (s.kind == kind && (!newest || s.order > newest->order)) newest = &s;
    std::vector<std::string> out;
    if (newest)
        for (size_t i : newest->devices) out.push_back(motion_.Name(i));
    return out;
}

// Registered subscribers stay in place while this is on. It holds back replies and the push
// thread; Push, PushCustom and Blast do not look at it.
void SubServer::SetSilent(bool on) {
    std::lock_guard g(lock_);
    silent_ = on;
}
void SubServer::SetDevListResult(uint8_t result) {
    std::lock_guard g(lock_);
    devListResult_ = result;
}
void SubServer::SetStatusResult(uint8_t result) {
    std::lock_guard g(lock_);
    statusResult_ = result;
}
void SubServer::SetStatusBytes(bool on) {
    std::lock_guard g(lock_);
    statusBytes_ = on;
}
// While this is off the fleet stands still too, because PushLoop then skips the motion step along
// with the pushes.
void SubServer::SetStreaming(bool on) {
    std::lock_guard g(lock_);
    streaming_ = on;
}

void SubServer::SendTo(const std::vector<uint8_t>& m, const sockaddr_in& to) {
    sendto(udp_, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// The caller must hold lock_ for as long as it uses the pointers: they lead into subs_, where the
// datagram thread erases entries.
std::vector<SubServer::Subscriber*> SubServer::OfKind(int kind) {
    std::vector<Subscriber*> out;
    for (auto& [k, s] : subs_)
        if (s.kind == kind) out.push_back(&s);
    return out;
}

int SubServer::PushCustom(int kind,
                          const std::function<std::vector<uint8_t>(const std::string& key, uint16_t seq)>& make) {
    // Held while make runs, so make must not call a method that takes lock_ again. Each
    // subscriber's counter is raised before use: the first push carries 1, and 65535 is followed
    // by 0.
    std::lock_guard g(lock_);
    int n = 0;
    for (Subscriber* s : OfKind(kind)) {
        SendTo(make(s->key, ++s->seq), s->addr);
        ++n;
    }
    stats_.pushes += uint64_t(n);
    return n;
}

int SubServer::Push(int kind, const std::vector<uint8_t>& body, bool ackWanted) {
    return PushCustom(kind, [&](const std::string& key, uint16_t seq) {
        return MakePush(key, seq, body.data(), body.size(), ackWanted);
    });
}

int SubServer::PushAlarm(uint16_t type, uint16_t subType, size_t length) {
    // Never smaller than a full record, because BuildAlarm writes all 748 bytes. A length of 800
    // leaves 52 filler bytes at the end; a length of 100 is built in full and cut by the resize
    // below.
    std::vector<uint8_t> body(std::max(length, kAlarmSize), 0xA5);
    uint32_t seq;
    {
        // Released before Push, which takes the same non-recursive mutex through PushCustom.
        std::lock_guard g(lock_);
        seq = ++alarmSeq_;
        // An empty fleet gets a zeroed record, as the modulo needs a divisor above zero. With 3
        // devices the sequence numbers 1, 2, 3 choose devices 1, 2, 0.
        if (motion_.size() == 0) std::memset(body.data(), 0, kAlarmSize);
        else motion_.BuildAlarm(size_t(seq) % motion_.size(), type, seq, body.data());
    }
    // Written after the record is built, so the requested type and subtype stand in the zeroed
    // record as well.
    PutU16(body.data() + 144, type);
    PutU16(body.data() + 146, subType);
    body.resize(length);
    return Push(3, body);
}

// Key and sequence number are those a normal push would carry, so the source port is what sets
// these datagrams apart. The count covers what sendto accepted, and stats_.pushes is left alone.
int SubServer::PushSpoofed(int kind, const std::vector<uint8_t>& body) {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    inet_pton(AF_INET, bind_.c_str(), &self.sin_addr);
    // The port in self is zero, which lets the system choose a free one.
    bind(s, reinterpret_cast<sockaddr*>(&self), sizeof self);  // same address, another port
    std::lock_guard g(lock_);
    int n = 0;
    for (Subscriber* sub : OfKind(kind)) {
        auto m = MakePush(sub->key, ++sub->seq, body.data(), body.size(), true);
        n += sendto(s, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&sub->addr), sizeof sub->addr) > 0;
    }
    close(s);
    return n;
}

int SubServer::SendRegisterAgain(int kind) {
    // Command 5 is also what a keep-alive with an unknown key gets, but here the subscriber stays
    // registered.
    return PushCustom(kind, [](const std::string& key, uint16_t seq) { return Message(kSubs, 5, 0, seq, key, 0); });
}

// Sends many datagrams with few system calls. The headers point into msgs and to, which run in
// parallel, so neither may change before the return. Both callers come here without lock_, so a
// full socket does not hold up the other threads.
size_t SubServer::SendBatch(std::vector<std::vector<uint8_t>>& msgs, std::vector<sockaddr_in>& to) {
    size_t sent = 0;
    std::vector<mmsghdr> hdrs(msgs.size());
    std::vector<iovec> iov(msgs.size());
    for (size_t i = 0; i < msgs.size(); ++i) {
        iov[i] = {msgs[i].data(), msgs[i].size()};
        hdrs[i] = mmsghdr{};
        hdrs[i].msg_hdr.msg_iov = &iov[i];
        hdrs[i].msg_hdr.msg_iovlen = 1;
        hdrs[i].msg_hdr.msg_name = &to[i];
        hdrs[i].msg_hdr.msg_namelen = sizeof to[i];
    }
    while (sent < msgs.size() && !stop_) {
        // The kernel may take part of the batch: if 40 of 64 go out, the next round starts at
        // header 40 with 24 left.
        const int r = sendmmsg(udp_, hdrs.data() + sent, unsigned(msgs.size() - sent), 0);
        if (r <= 0) {
            // An interruption or a full buffer is retried at once until stop_ is set; another
            // error gives up the rest of the batch.
            if (errno == EINTR || errno == EAGAIN || errno == ENOBUFS) continue;
            break;
        }
        sent += size_t(r);
    }
    return sent;
}

// Every round builds one state for each target, so a count of 100 with 2 subscribers makes 200
// datagrams unless the server stops.
size_t SubServer::Blast(size_t count, uint32_t first, const sockaddr_in* redirect) {
    constexpr size_t kBatch = 64;
    std::vector<std::vector<uint8_t>> msgs;
    std::vector<sockaddr_in> to;
    std::vector<Subscriber> targets;
    {
        // The targets are copied, so a logout or a new device list during the burst cannot pull
        // them away. Subscribers without devices are left out because their list size is a divisor
        // below.
        std::lock_guard g(lock_);
        for (Subscriber* s : OfKind(2))
            if (!s->devices.empty()) targets.push_back(*s);
    }
    if (redirect && !targets.empty()) {
        targets.resize(1);
        targets[0].addr = *redirect;
    }
    if (targets.empty()) return 0;
    size_t sent = 0;
    uint8_t state[kStateSize];
    size_t di = 0;
    for (size_t n = 0; n < count && !stop_; ++n) {
        {
            std::lock_guard g(lock_);  // the motion moves on the push thread
            for (Subscriber& s : targets) {
                motion_.BuildState(s.devices[di % s.devices.size()], state);
                // Overwrites four bytes of the finished state. With first = 1000, round 5 writes
                // 1005 at offset 80 for each target.
                PutU32(state + 32 + 48, first + uint32_t(n));
                msgs.push_back(MakePush(s.key, ++s.seq, state, kStateSize, false));
                to.push_back(s.addr);
            }
        }
        ++di;
        // Checked after a whole round, so a batch can pass 64: with 3 targets it goes out at 66.
        if (msgs.size() >= kBatch) {
            sent += SendBatch(msgs, to);
            msgs.clear();
            to.clear();
        }
    }
    if (!msgs.empty()) sent += SendBatch(msgs, to);
    std::lock_guard g(lock_);
    stats_.pushes += sent;
    return sent;
}

void SubServer::HandleDatagram(const uint8_t* data, size_t n, const sockaddr_in& from) {
    // The length field must match the size received exactly. Anything else is dropped without an
    // answer and without being counted.
    if (n < kHead || data[0] != '#' || data[1] != 0x08 || GetU32(data + 8) != n || data[5] != kSubs) return;
    const uint16_t cmd = GetU16(data + 6);
    const uint16_t seq = GetU16(data + 2);
    const std::string session = Text(data + 12, 32);
    std::lock_guard g(lock_);
    if (cmd == 12 && n >= 52) {
        ++stats_.registers;  // counted even when silent: tests watch the repeats
        stats_.registerSessions.push_back(session);
    }
    if (cmd == 3) ++stats_.logouts;  // likewise: a test may wait for a logout the server ignores
    if (silent_) return;
    // 52 bytes ensure that the kind at offset 48 lies inside the datagram.
    if (cmd == 12 && n >= 52) {
        // A new registration from the same endpoint replaces the old one.
        for (auto it = subs_.begin(); it != subs_.end();)
            it = (it->second.addr.sin_port == from.sin_port && it->second.addr.sin_addr.s_addr == from.sin_addr.s_addr)
                     ? subs_.erase(it)
                     : std::next(it);
        char key[40];
        // The key has 2 + 6 + 8 + 16 = 32 characters and so exactly fills the 32-byte session
        // field it comes back in. The counter separates keys within one server; port and clock
        // help to separate them between servers.
        std::snprintf(key, sizeof key, "SK%06X%08X%016llX", unsigned(port_), unsigned(++keyCounter_),
                      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
        Subscriber s;
        s.addr = from;
        s.kind = GetU16(data + 48);
        s.key = key;
        s.order = keyCounter_;
        auto m = Message(kSubs, 13, 0, seq, "", 292 - kHead);
        // Zero at offset 48 means registered here, with the key at 252. SubSideDatagram sends the
        // same reply with 1 there as a redirect.
        PutU32(&m[48], 0);
        PutText(&m[252], 39, s.key);
        // std::move is just a cast, so s.key is still whole when it picks the map entry; the
        // assignment empties it afterwards.
        subs_[s.key] = std::move(s);
        SendTo(m, from);
        return;
    }
    auto it = subs_.find(session);
    if (cmd == 6) {
        ++stats_.keepAlives;
        // Unknown keys (a restarted server) are asked to register again.
        SendTo(Message(kSubs, it == subs_.end() ? 5 : 6, 0, seq, session, 0), from);
    } else if (cmd == 3) {
        // A logout gets no answer, and it was already counted above.
        if (it != subs_.end()) subs_.erase(it);
    } else if (cmd == 10) {
        // Acknowledgements are counted but not matched to the pushes they answer.
        ++stats_.acks;
    }
}

void SubServer::UdpLoop() {
    // Larger than the biggest UDP datagram, so none is cut and the length check sees the real
    // size.
    std::vector<uint8_t> buf(65536);
    while (!stop_) {
        pollfd pfd{udp_, POLLIN, 0};
        // The 100 ms limit makes the loop look at stop_ regularly, which bounds how long Stop
        // waits for an idle thread.
        if (poll(&pfd, 1, 100) <= 0) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(udp_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0) HandleDatagram(buf.data(), size_t(n), from);
    }
}

void SubServer::AcceptLoop() {
    while (!stop_) {
        pollfd pfd{tcp_, POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0) continue;
        int fd = accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        HandleConnection(fd);  // short exchanges: one at a time is enough
        close(fd);
    }
}

// Takes one request and sends at most one reply. Every early return leaves the client without an
// answer, and AcceptLoop closes the descriptor.
void SubServer::HandleConnection(int fd) {
    uint8_t head[kHead];
    if (!RecvExact(fd, head, kHead, stop_) || head[0] != '#' || head[1] != 0x08) return;
    const uint32_t total = GetU32(head + 8);
    // Checked before the allocation: a total below kHead would wrap round in the subtraction, and
    // more than 67108864 bytes is refused.
    if (total < kHead || total > (64u << 20)) return;
    std::vector<uint8_t> body(total - kHead);
    if (!body.empty() && !RecvExact(fd, body.data(), body.size(), stop_)) return;
    const uint16_t cmd = GetU16(head + 6);
    const std::string session = Text(head + 12, 32);
    std::vector<uint8_t> reply;
    {
        std::lock_guard g(lock_);
        if (silent_) return;
        if (head[5] == kSubs && cmd == 7 && body.size() >= 4) {
            // The identities are counted by the length: the count field is 16 bits.
            const size_t count = (body.size() - 4) / 32;
            std::vector<std::string> list;
            list.reserve(count);
            for (size_t i = 0; i < count; ++i) list.push_back(Text(body.data() + 4 + 32 * i, 32));
            stats_.devLists.push_back(std::move(list));
            // Taken after the move, as list itself no longer holds the names.
            const std::vector<std::string>& ids = stats_.devLists.back();
            stats_.devListCounts.push_back(GetU16(body.data()));
            auto it = subs_.find(session);
            // An unknown session gets 1 whatever result is configured. With any result but 0 the
            // subscriber keeps its previous device set.
            uint8_t result = devListResult_;
            if (it == subs_.end()) {
                result = 1;
            } else if (result == 0) {
                // A new list replaces the old one. Unknown identities are left out, and a repeated
                // one is kept twice and so pushed twice.
                it->second.devices.clear();
                it->second.devices.reserve(ids.size());
                it->second.notifyEvents = false;
                for (const auto& id : ids) {
                    const size_t f = index_.Find(id);
                    if (f != NameIndex::npos) it->second.devices.push_back(f);
                    else if (id == "@@NOTIFY_EVENT@@") it->second.notifyEvents = true;
                }
            }
            reply = Message(kSubs, 8, result, GetU16(head + 2), session, 0);
        } else if (head[5] == 2 && cmd == 13 && body.size() >= 8) {
            ++stats_.statusRequests;
            // The stated count is capped by what the body holds: a field of 10 in a 200-byte body
            // gives (200 - 8) / 32 = 6 records.
            const size_t count = std::min<size_t>(GetU32(body.data()), (body.size() - 8) / 32);
            const size_t each = kStateSize + (statusBytes_ ? 1 : 0);
            reply = Message(2, 14, statusResult_, GetU16(head + 2), "", statusResult_ ? 0 : each * count);
            if (statusResult_ == 0)
                for (size_t i = 0; i < count; ++i) {
                    const size_t f = index_.Find(Text(body.data() + 8 + 32 * i, 32));
                    uint8_t* out = reply.data() + kHead + kStateSize * i;
                    // An unknown identity still takes up its record, with its name at the start,
                    // so that answers stay in the order of the request.
                    if (f != NameIndex::npos) motion_.BuildState(f, out);
                    else PutText(out, 31, Text(body.data() + 8 + 32 * i, 32));
                    // The status bytes follow all the records: with 3 devices they stand at 312,
                    // 313 and 314 after the header.
                    if (statusBytes_) reply[kHead + kStateSize * count + i] = f != NameIndex::npos ? 1 : 0;
                }
        } else {
            return;
        }
    }
    // Sent after lock_ is released, so a slow client does not stop pushes and datagrams.
    SendAll(fd, reply.data(), reply.size());
    // Let the client read and close first.
    pollfd pfd{fd, POLLIN, 0};
    poll(&pfd, 1, 1000);
}

bool SubServer::SetDeviceOnline(const std::string& idno, bool online) {
    std::lock_guard g(lock_);
    const size_t i = index_.Find(idno);
    // Aliases are numbered after the devices and have no entry of their own to change, so their
    // names are refused.
    if (i == NameIndex::npos || i >= motion_.size()) return false;
    motion_.mutable_device(i).online = online;
    return true;
}

// Each turn sleeps one step, builds its datagrams under lock_ and sends them after releasing it.
// Advance gets the nominal step, so the time spent working is not added to the fleet's motion.
void SubServer::PushLoop() {
    using Clock = std::chrono::steady_clock;
    auto lastAlarm = Clock::now();
    uint64_t step = 0;
    while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.stepMs));
        std::vector<std::vector<uint8_t>> msgs;
        std::vector<sockaddr_in> to;
        {
            std::lock_guard g(lock_);
            if (!streaming_ || silent_) continue;
            motion_.Advance(options_.stepMs / 1000.0);
            // Each device's state once per interval, spread over the steps.
            const uint64_t slots = std::max<uint64_t>(1, options_.stateIntervalMs / options_.stepMs);
            // With 1000 ms and a 100 ms step there are 10 slots: slot 3 sends list positions 3,
            // 13, 23 and so on. An interval shorter than the step gives one slot, so the whole
            // list goes out at every step.
            const uint64_t slot = step++ % slots;
            uint8_t state[kStateSize];
            for (Subscriber* s : OfKind(2)) {
                for (size_t i = 0; i < s->devices.size(); ++i) {
                    // an offline device sends nothing
                    if (i % slots != slot || !motion_.Reports(s->devices[i])) continue;
                    motion_.BuildState(s->devices[i], state);
                    msgs.push_back(MakePush(s->key, ++s->seq, state, kStateSize, options_.ackWanted));
                    to.push_back(s->addr);
                }
            }
            if (options_.alarmIntervalMs &&
                Clock::now() - lastAlarm >= std::chrono::milliseconds(options_.alarmIntervalMs)) {
                // Set to the present time, so alarms missed during a pause are not made up for.
                lastAlarm = Clock::now();
                uint8_t alarm[kAlarmSize];
                for (Subscriber* s : OfKind(3)) {
                    if (s->devices.empty()) continue;
                    // a random subscribed device that is online (the next one from a random start)
                    const size_t start = size_t(motion_.PickAlarmDevice()) % s->devices.size();
                    // Counts the offline devices passed, wrapping at the end of the list. With 4
                    // devices, start 3 and positions 3 and 0 offline, k becomes 2 and position (3
                    // + 2) % 4 = 1 is taken. Reaching the list size means that none reports.
                    size_t k = 0;
                    while (k < s->devices.size() && !motion_.Reports(s->devices[(start + k) % s->devices.size()])) ++k;
                    if (k == s->devices.size()) continue;
                    const size_t d = s->devices[(start + k) % s->devices.size()];
                    const uint32_t seq = ++alarmSeq_;
                    // The types run from 1 to 20 and start over: sequence 19 gives 20, and
                    // sequence 20 gives 1.
                    motion_.BuildAlarm(d, uint16_t(1 + seq % 20), seq, alarm);
                    msgs.push_back(MakePush(s->key, ++s->seq, alarm, kAlarmSize, options_.ackWanted));
                    to.push_back(s->addr);
                }
            }
        }
        const size_t sent = SendBatch(msgs, to);
        std::lock_guard g(lock_);
        stats_.pushes += sent;
    }
}

namespace {

// Guards both Sides and DroppedSides.
std::mutex& SidesLock() {
    static std::mutex lock;
    return lock;
}

std::map<int, std::unique_ptr<SubServer>>& Sides() {
    static auto* sides = new std::map<int, std::unique_ptr<SubServer>>;  // lives to the end of the process
    return *sides;
}

}  // namespace

SubServer* SubSideOf(int udpSock) {
    std::lock_guard g(SidesLock());
    auto it = Sides().find(udpSock);
    return it == Sides().end() ? nullptr : it->second.get();
}

SubServer* EnsureSubSide(const Fleet& fleet, int udpSock, const std::string& bindAddress) {
    std::lock_guard g(SidesLock());
    // Adds an empty entry when there is none. After a failed start the entry stays null, so the
    // next call tries again.
    auto& s = Sides()[udpSock];
    if (!s || s->address() != bindAddress) {
        s = std::make_unique<SubServer>(fleet, SubOptionsFromEnv());
        if (!s->Start(0, bindAddress)) s.reset();
    }
    return s.get();
}

namespace {

// Sides dropped with their servers: stopped (they know no subscriber and push
// nothing), kept to the end of the process for whoever still holds one.
std::vector<std::unique_ptr<SubServer>>& DroppedSides() {
    static auto* dropped = new std::vector<std::unique_ptr<SubServer>>;  // lives to the end of the process
    return *dropped;
}

}  // namespace

// Takes the side out of the table first, so that a lookup no longer finds it while it is being
// stopped.
void DropSubSide(int udpSock) {
    std::unique_ptr<SubServer> side;
    {
        std::lock_guard g(SidesLock());
        auto it = Sides().find(udpSock);
        if (it == Sides().end()) return;
        side = std::move(it->second);
        Sides().erase(it);
    }
    // The entry is null when its last start failed.
    if (!side) return;
    side->Stop();  // outside the lock: its threads may look sides up meanwhile
    std::lock_guard g(SidesLock());
    DroppedSides().push_back(std::move(side));
}

// True means the datagram was a subscription message and is dealt with, even if no answer went
// out. Any such message starts the side, but only a registration gets the redirect.
bool SubSideDatagram(const Fleet& fleet, int udpSock, const std::string& bindAddress, const uint8_t* data, size_t n,
                     const sockaddr_in& from) {
    if (n < kHead || data[5] != kSubs) return false;
    SubServer* side = EnsureSubSide(fleet, udpSock, bindAddress);
    if (!side) return true;
    if (GetU16(data + 6) != 12) return true;
    // Redirect: LAN address, both client addresses and the port of the subscription side.
    auto m = Message(kSubs, 13, 0, GetU16(data + 2), "", 292 - kHead);
    PutU32(&m[48], 1);
    PutText(&m[52], 127, side->address());
    PutText(&m[180], 31, side->address());
    PutText(&m[212], 31, side->address());
    PutU16(&m[246], side->port());
    // Goes out through the main server's socket, so the client hears from the port it wrote to.
    sendto(udpSock, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    return true;
}

}  // namespace fleetsim
