/*
 * Answers a client's data requests: HandleTcp logs each one, then passes it to a query stream, a
 * device configuration download, an upload channel or a single reply made by Download or the list
 * encoders. Configured faults can replace, shorten or break off these answers. lock_ guards the
 * faults, logs, uploads, stored records and caches, while shape_ is held shared while single
 * replies are built from the fleet. Where both are needed, shape_ is taken first. Device lists are
 * cached until the fleet changes, and the buffers of state replies are used again.
 */
#include "sim_data.h"
#include "device_config.h"
#include "device_commands.h"
#include "tracks.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platlink/cmd_head.h"
#include "sim_util.h"

namespace fleetsim {
namespace {

// The length in the header covers header and body together, and the body starts zeroed so callers
// fill in only the fields they need. The result code sits in byte 4.
std::vector<uint8_t> Head(uint8_t mainType, uint16_t command, uint8_t result, size_t bodyLen, uint16_t seq = 0) {
    std::vector<uint8_t> m(kHead + bodyLen, 0);
    platlink::MakeCmdHead(m.data(), mainType, command, uint32_t(m.size()), "", seq);
    m[4] = result;
    return m;
}

// The answer to an address request: one record naming this server for all three networks.
std::vector<uint8_t> AddrAnswer(uint16_t command, uint16_t seq, const std::string& bindAddr, uint16_t port) {
    auto m = Head(3, command, 0, 204, seq);
    uint8_t* rec = m.data() + kHead;
    PutText(rec + 4, 127, bindAddr);
    PutText(rec + 132, 31, bindAddr);
    PutText(rec + 164, 31, bindAddr);
    PutU16(rec + 198, port);
    return m;
}

// The packet length includes the 8-byte head, so a call without payload sends a bare 8-byte
// packet, as the end packet (type 14) does.
bool SendPacket(int fd, uint8_t type, const void* payload = nullptr, size_t len = 0) {
    std::vector<uint8_t> p(8 + len);
    platlink::MakePackHead(p.data(), type, uint32_t(p.size()));
    if (len) std::memcpy(p.data() + 8, payload, len);
    return SendAll(fd, p.data(), p.size());
}

// The head of a data packet is 16 bytes and carries the inner kind and a lead value, which
// RecvChannel uses as the file offset. Head and data are joined first so they leave in one
// SendAll.
bool SendData(int fd, uint32_t kind, uint32_t lead, const void* data, size_t len) {
    uint8_t head[16];
    platlink::MakeDataPack(head, uint32_t(len), kind, lead);
    std::vector<uint8_t> p(head, head + 16);
    const uint8_t* d = static_cast<const uint8_t*>(data);
    if (len) p.insert(p.end(), d, d + len);
    return SendAll(fd, p.data(), p.size());
}

// Waits until the client closes the connection (or the server stops).
void Drain(int fd, const std::atomic<bool>& stop, int maxMs = 120000) {
    char buf[4096];
    // Polling in steps of 100 ms lets a server stop be noticed soon. Each turn counts as 100 ms
    // even when data arrives at once, so maxMs is an upper limit; what is received is thrown away.
    for (int waited = 0; !stop && waited < maxMs; waited += 100) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 100) > 0 && recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
}

// A count followed by slots of a fixed size: a shorter record is padded with zeros, a longer one
// is cut. Three records of 156 bytes give 4 + 468 = 472 bytes; with inflate the count says 5 while
// the body stays the same.
std::vector<uint8_t> Counted(const std::vector<std::vector<uint8_t>>& recs, size_t size, bool inflate) {
    std::vector<uint8_t> body(4, 0);
    PutU32(body.data(), uint32_t(recs.size() + (inflate ? 2 : 0)));
    for (const auto& r : recs) {
        size_t at = body.size();
        body.resize(at + size, 0);
        std::memcpy(body.data() + at, r.data(), std::min(size, r.size()));
    }
    return body;
}

void Append(std::vector<uint8_t>& body, const uint8_t* p, size_t n) { body.insert(body.end(), p, p + n); }

}  // namespace

// The text depends on the device alone, so repeated downloads are equal. The padding brings it to
// at least 10000 bytes, which RecvChannel sends in pieces of 4096.
std::string DeviceConfigText(const Device& dev) {
    std::string cfg = "[device]\nidno=" + dev.idno + "\nsim=" + dev.sim + "\n";
    for (size_t c = 0; c < dev.channels.size(); ++c)
        cfg += "[channel" + std::to_string(c + 1) + "]\nname=" + dev.channels[c].name + "\n";
    // Long enough to need several packets.
    while (cfg.size() < 10000) cfg += "# padding line of the simulated configuration\n";
    return cfg;
}

// Replaces the whole set, including the counters that the channels count down as they use up their
// faults.
void SimData::SetFaults(const DataFaults& f) {
    std::lock_guard g(lock_);
    faults_ = f;
}

// Returns a copy, so a handler can work through one reply without holding the lock.
DataFaults SimData::faults() const {
    std::lock_guard g(lock_);
    return faults_;
}

std::vector<UploadRecord> SimData::uploads() const {
    std::lock_guard g(lock_);
    return uploads_;
}

// The bodies logged for one command, oldest first and without their headers; empty when none came.
std::vector<std::vector<uint8_t>> SimData::requests(uint8_t mainType, uint16_t command) const {
    std::lock_guard g(lock_);
    auto it = requests_.find({mainType, command});
    return it == requests_.end() ? std::vector<std::vector<uint8_t>>{} : it->second;
}

// An empty result means the message is not an address request (main type 3, command 1, at least 4
// body bytes) and the caller may try other handlers. The answer repeats the sequence number found
// at offset 2, so the client can match it.
std::optional<std::vector<uint8_t>> SimData::HandleAddrRequest(const uint8_t* data, size_t n,
                                                               const std::string& bindAddr, uint16_t port) {
    if (n < kHead + 4 || data[5] != 3 || GetU16(data + 6) != 1) return std::nullopt;
    {
        std::lock_guard g(lock_);
        requests_[{3, 1}].emplace_back(data + kHead, data + n);
    }
    return AddrAnswer(2, GetU16(data + 2), bindAddr, port);
}

// Works like HandleAddrRequest for command 18, answered by 19 with the same record.
std::optional<std::vector<uint8_t>> SimData::HandleServerAddr(const uint8_t* data, size_t n,
                                                              const std::string& bindAddr, uint16_t port) {
    if (n < kHead + 4 || data[5] != 3 || GetU16(data + 6) != 18) return std::nullopt;
    {
        std::lock_guard g(lock_);
        requests_[{3, 18}].emplace_back(data + kHead, data + n);
    }
    return AddrAnswer(19, GetU16(data + 2), bindAddr, port);
}

void SimData::SetFileSearchHook(FileSearchHook hook) {
    std::lock_guard g(lock_);
    fileSearch_ = std::move(hook);
}

// Returns false only when Download does not know the command, and then nothing has been sent. A
// failed send still returns true, because the request was recognised.
bool SimData::HandleTcp(int fd, const uint8_t* head, const std::vector<uint8_t>& body, const std::string& user,
                        const std::string& bindAddr, uint16_t port, const std::atomic<bool>& stop) {
    (void)bindAddr, (void)port;
    const uint8_t mainType = head[5];
    const uint16_t cmd = GetU16(head + 6);
    {
        std::lock_guard g(lock_);
        // The log is filled before any fault or handler runs, so refused and unknown requests
        // appear in it too. Of a body over 65536 bytes only the first 64 are kept.
        auto& list = requests_[{mainType, cmd}];
        // The large map line is kept once, not per request.
        list.push_back(body.size() > 65536 ? std::vector<uint8_t>(body.begin(), body.begin() + 64) : body);
    }
    // Queries and the two channels talk over the connection in several packets, so they branch off
    // before the single-reply path below.
    if (mainType == 4) {
        Query(fd, cmd, body, stop);
        return true;
    }
    if (mainType == 3 && cmd == 5) {
        RecvChannel(fd, body, stop);
        return true;
    }
    if (mainType == 3 && cmd == 7) {
        SendChannel(fd, body, stop);
        return true;
    }
    DataFaults f = faults();
    // The large replies are made whole (header and body) and go out as they are; the
    // device lists come from the cache unless their counts are inflated.
    const bool devList = mainType == 2 && (cmd == 32 || cmd == 60 || cmd == 76);
    const bool states = mainType == 2 && cmd == 13, driveStates = mainType == 6 && cmd == 88;
    // Sharing ownership keeps the list alive while it is sent, even if ClearDevListCache drops it
    // from the cache meanwhile.
    std::shared_ptr<const Bytes> cachedList;
    Bytes made;
    if (devList && !f.inflateCounts) cachedList = DevList(cmd);
    else if (devList) {
        // Lists with inflated counts are made for this request alone and never enter the cache, so
        // switching the fault off brings correct lists back at once.
        std::shared_lock shape(shape_);
        made = DevListReply(fleet_, cmd, true, Layout());
    }
    // This fault answers before Download runs, so a refused request leaves the stored fences as
    // they were.
    if (mainType == 6 && (cmd == 62 || cmd == 64 || cmd == 66) && map3_->faults().bindingResult) {
        auto m = Head(mainType, uint16_t(cmd + 1), uint8_t(map3_->faults().bindingResult), 0);
        SendAll(fd, m.data(), m.size());
        return true;
    }
    std::vector<uint8_t> reply;
    if (!devList && !states && !driveStates) {
        bool known = false;
        // The fleet must not change shape while Download walks it. The lock ends with this block,
        // so a slow client cannot hold up fleet changes during the send.
        std::shared_lock shape(shape_);
        reply = Download(mainType, cmd, body, user, known);
        if (!known) return false;
    }
    // By now Download has carried out the request, so stored records stay changed although the
    // client is told it failed. Only a header goes out, with no body.
    if (f.downResult) {
        auto m = Head(mainType, uint16_t(cmd + 1), uint8_t(f.downResult), 0);
        SendAll(fd, m.data(), m.size());
        return true;
    }
    // Zero means the reply has no spare buffers; otherwise the command number is the key under
    // which they are kept.
    const uint16_t spareKind = states || driveStates ? cmd : 0;
    bool reuse = false;
    if (spareKind) made = TakeBuffer(spareKind, reuse);
    if (states || driveStates) {
        std::shared_lock shape(shape_);
        if (states) DevStatesReply(made, reuse, fleet_, body, f.reverseStatus, f.inflateCounts);
        if (driveStates) DriveStatesReply(made, reuse, fleet_, f.inflateCounts);
    }
    if (devList || states || driveStates) {
        // These replies already contain their header, so only the rest counts as body. With
        // closeMidReply a body of 1000 bytes goes out as the header and 500 bytes, while the
        // header still promises all of it.
        const Bytes& whole = cachedList ? *cachedList : made;
        const size_t bodySize = whole.size() - kHead;
        SendAll(fd, whole.data(), kHead + (f.closeMidReply ? bodySize / 2 : bodySize));
        // sent: the buffer is free for the next reply of its kind
        if (spareKind && !f.inflateCounts) GiveBack(spareKind, std::move(made));
        // A whole reply gives the client up to two seconds to close first; a broken one returns
        // without waiting. A buffer with inflated counts was not given back above, so no later
        // reply starts from false counts.
        if (!f.closeMidReply) Drain(fd, stop, 2000);
        return true;
    }
    const std::vector<uint8_t>& out = reply;
    auto m = Head(mainType, uint16_t(cmd + 1), 0, 0);
    // Head was told of no body, so the length at offset 8 is written again with the body included.
    // This lets the body be sent from its own buffer without a copy.
    PutU32(m.data() + 8, uint32_t(kHead + out.size()));
    if (!SendAll(fd, m.data(), m.size())) return true;
    if (f.closeMidReply) {
        SendAll(fd, out.data(), out.size() / 2);
        return true;
    }
    SendAll(fd, out.data(), out.size());
    Drain(fd, stop, 2000);
    return true;
}

// Builds the body of a single reply and carries out the command's changes to the stored records.
// The caller must hold shape_ shared, since the fleet is read throughout; lock_ is taken here per
// branch.
std::vector<uint8_t> SimData::Download(uint8_t mainType, uint16_t cmd, const std::vector<uint8_t>& req,
                                       const std::string& userName, bool& known) {
    const DataFaults f = faults();
    // Added to the counts but not to the records, so the client is promised two records that never
    // come.
    const int extra = f.inflateCounts ? 2 : 0;
    known = true;
    std::vector<uint8_t> body;
    auto u32 = [&](uint32_t v) {
        uint8_t b[4];
        PutU32(b, v);
        Append(body, b, 4);
    };
    // Reads 32-byte identities starting at `from`. The loop stops at the end of the request
    // whatever its count claims, and the 64-bit counter keeps the offset from wrapping.
    auto reqIdnos = [&](size_t from) {
        std::vector<std::string> ids;
        if (req.size() < 4) return ids;
        uint64_t n = GetU32(req.data());
        for (uint64_t i = 0; i < n && from + 32 * (i + 1) <= req.size(); ++i) ids.push_back(Text(&req[from + 32 * i], 32));
        return ids;
    };
    auto findDev = [&](const std::string& idno) { return fleet_.FindReporter(idno); };
    const User* user = fleet_.FindUser(userName);
    if (mainType == 6 && cmd == 17) {
        // The record has fixed offsets in a zeroed block. With inflated counts it is cut to 100
        // bytes, so the file host at 136 and everything after it is missing.
        body.assign(kAppInfoRec, 0);
        PutU32(&body[4], uint32_t(fleet_.app.webPort));
        PutText(&body[8], 127, fleet_.app.webHost);
        PutText(&body[136], 127, fleet_.app.fileHost);
        body[296] = AppInfoUtf8Flag();
        body[297] = AppInfoFeatureLevel(fleet_.app.mapTextLevel);
        PutU32(&body[300], uint32_t(fleet_.app.clientVersion));
        if (f.inflateCounts) body.resize(100);
    } else if (mainType == 6 && cmd == 3) {
        u32(uint32_t(fleet_.alarmShield.size() + extra));
        for (uint32_t a : fleet_.alarmShield) u32(a);
    } else if (mainType == 6 && cmd == 21) {
        // The lines are copied and the added ones joined under the lock, so the encoding below
        // runs on a private list without holding it.
        std::vector<MapLine> lines = fleet_.lines;
        {
            std::lock_guard g(lock_);
            lines.insert(lines.end(), addedLines_.begin(), addedLines_.end());
        }
        const auto saved = map3_->Markers();
        // Three counts come first (markers, lines and a zero), and the records must follow in that
        // order. Saved markers go before the fleet's own; only the marker count is inflated.
        u32(uint32_t(fleet_.markers.size() + saved.size() + extra));
        u32(uint32_t(lines.size()));
        u32(0);
        for (const auto& r : saved) Append(body, r.data(), r.size());
        for (const auto& m : fleet_.markers) {
            uint8_t r[kMarkerRec] = {};
            PutU32(r, uint32_t(m.id));
            PutU32(r + 4, uint32_t(m.cls));
            PutU32(r + 8, uint32_t(m.type));
            PutText(r + 20, 31, m.name);
            PutText(r + 52, 255, m.lngs);
            PutText(r + 308, 255, m.lats);
            Append(body, r, sizeof r);
        }
        for (const auto& l : lines) {
            size_t at = body.size();
            body.resize(at + kMapLineRec, 0);
            PutU32(&body[at], uint32_t(l.id));
            PutText(&body[at + 20], 31, l.name);
        }
    } else if (mainType == 6 && cmd == 25) {
        // A request too short for the name at offset 20 still adds a line, with an empty name. The
        // new id is the whole answer and comes from nextId_, which download tasks and saved
        // bindings draw on too.
        MapLine line{0, req.size() >= 52 ? Text(&req[20], 32) : std::string()};
        std::lock_guard g(lock_);
        line.id = ++nextId_;
        addedLines_.push_back(line);
        uint8_t b[4];
        PutU32(b, uint32_t(line.id));
        Append(body, b, 4);
    } else if (mainType == 6 && cmd == 49) {
        // Each of bits 0 to 5 asks for one part, and the answer repeats the mask before the parts
        // in ascending order. Mask 0x12 selects parts 1 and 4, giving 4 + 1028 + 4 = 1036 bytes.
        const uint32_t mask = req.size() >= 4 ? GetU32(req.data()) : 0;
        u32(mask);
        for (int part = 0; part < 6; ++part) {
            if (!(mask & (1u << part))) continue;
            // Part sizes are fixed, and an unknown user still gets zeroed parts of full size, so
            // the client can find each part from the mask alone.
            static constexpr size_t sizes[6] = {4, 1028, 144, 552, 4, 28};
            std::vector<uint8_t> p(sizes[part], 0);
            if (user) {
                if (part == 0) PutU32(p.data(), uint32_t(user->serverConfig));
                if (part == 1) PutU32(p.data(), uint32_t(user->privilegeMode)), PutText(&p[4], 1023, user->privileges);
                if (part == 2) {
                    PutU32(&p[0], uint32_t(user->mapType));
                    PutU32(&p[4], uint32_t(user->mapLng));
                    PutU32(&p[8], uint32_t(user->mapLat));
                    PutU32(&p[12], uint32_t(user->mapZoom));
                    // Called after the fleet's map values are in place, so whatever it writes into
                    // the part wins over them.
                    map2::LoadMapConfig(user->name, p.data());
                }
                if (part == 3) PutText(p.data(), 31, user->name);
                if (part == 4) PutU32(p.data(), uint32_t(user->accountKind));
                if (part == 5)
                    for (size_t i = 0; i < 28 && i < user->functions.size(); ++i) p[i] = user->functions[i] == '1';
            }
            // With inflated counts the last part is cut short.
            if (f.inflateCounts && part == 5) p.resize(10);
            Append(body, p.data(), p.size());
        }
    } else if (mainType == 6 && cmd == 68) {
        body = UserTransparentAnswer(req, fleet_);
    } else if (mainType == 6 && cmd == 52) {
        const uint32_t id = req.size() >= 4 ? GetU32(req.data()) : 0;
        // Id 0, which also stands for a request that is too short, matches nobody. Users whose
        // parent is 0 are therefore never listed as somebody's sub-users.
        std::vector<const User*> subs;
        for (const auto& u : fleet_.users)
            if (u.parent == int(id) && id != 0) subs.push_back(&u);
        u32(uint32_t(subs.size() + extra));
        // The records start at offset 20, so the 16 bytes after the count stay zero.
        body.resize(20, 0);
        for (const User* u : subs) {
            uint8_t r[kSubUserRec] = {};
            PutU32(r, uint32_t(u->id));
            PutText(r + 4, 31, u->name);
            PutU32(r + 36, uint32_t(u->parent));
            Append(body, r, sizeof r);
        }
    } else if (mainType == 6 && (cmd == 56 || cmd == 60 || cmd == 64)) {
        std::lock_guard g(lock_);
        // One branch serves three stores; the record size must be chosen together with the store,
        // because Counted pads or cuts to it.
        const auto& store = cmd == 56 ? oil_ : cmd == 60 ? plans_ : fences_;
        body = Counted(store, cmd == 56 ? 1064 : cmd == 60 ? 156 : kFenceRec, f.inflateCounts);
    } else if (mainType == 6 && (cmd == 54 || cmd == 58)) {
        const size_t size = cmd == 54 ? 1064 : 156;
        std::lock_guard g(lock_);
        auto& store = cmd == 54 ? oil_ : plans_;
        // The upload replaces the whole store, so a request with count 0, or one too short to hold
        // a count, leaves it empty. Records that do not fit completely in the request are left
        // out.
        store.clear();
        const uint64_t n = req.size() >= 4 ? GetU32(req.data()) : 0;
        for (uint64_t i = 0; i < n && 4 + size * (i + 1) <= req.size(); ++i)
            store.emplace_back(req.begin() + long(4 + size * i), req.begin() + long(4 + size * (i + 1)));
    } else if (mainType == 6 && cmd == 62) {
        std::lock_guard g(lock_);
        map3_->SaveBinding(req, fences_, nextId_);
    } else if (mainType == 6 && cmd == 66) {
        std::lock_guard g(lock_);
        // The ids start at offset 4, so 8 + 4 * i is the end of id number i. Ids that match no
        // fence are passed over.
        const uint64_t n = req.size() >= 4 ? GetU32(req.data()) : 0;
        for (uint64_t i = 0; i < n && 8 + 4 * i <= req.size(); ++i) {
            const uint32_t id = GetU32(&req[4 + 4 * i]);
            std::erase_if(fences_, [id](const auto& r) { return GetU32(r.data()) == id; });
        }
    } else if (mainType == 2 && cmd == 58) {
        for (const auto& idno : reqIdnos(8)) {
            const Device* d = findDev(idno);
            // The head of count and zero goes in before the first record, and the count is then
            // raised in place for each one. An unknown device still gets a record, with its
            // identity and no address.
            if (body.empty()) u32(0), u32(0);
            uint8_t r[kDevIpRec] = {};
            PutText(r, 31, idno);
            if (d) PutText(r + 32, 31, d->ip);
            Append(body, r, sizeof r);
            PutU32(body.data(), GetU32(body.data()) + 1);
        }
        // Without a single identity the loop never wrote the head, so it is added here and the
        // client reads a count of 0.
        if (body.empty()) u32(0), u32(0);
        if (f.inflateCounts) PutU32(body.data(), GetU32(body.data()) + 2);
    } else if (mainType == 6 && cmd == 72) {
        // An empty name, also from a request under 116 bytes, selects the devices of the whole
        // fleet.
        const std::string dev = req.size() >= 116 ? Text(&req[52], 64) : std::string();
        std::vector<std::vector<uint8_t>> files;
        for (const auto& v : fleet_.vehicles)
            for (const auto& d : v.devices) {
                if (!dev.empty() && d.idno != dev) continue;
                std::vector<uint8_t> r(kOflFileRec, 0);
                PutText(r.data(), 31, d.idno);
                PutText(&r[32], 63, d.idno + "_offline.grec");
                files.push_back(std::move(r));
            }
        body = Counted(files, kOflFileRec, f.inflateCounts);
    } else if (mainType == 6 && cmd == 74) {
        const std::string dev = req.size() >= 40 ? Text(req.data(), 40) : std::string();
        std::lock_guard g(lock_);
        auto it = oflTasks_.find(dev);
        // A device that never had a task entry gets an empty body, not a count of 0.
        if (it != oflTasks_.end()) body = Counted(it->second, kOflTaskRec, false);
    } else if (mainType == 6 && (cmd == 76 || cmd == 86 || cmd == 78 || cmd == 80 || cmd == 82 || cmd == 84)) {
        std::lock_guard g(lock_);
        uint32_t affected = 0;
        if (cmd == 76 && req.size() >= kOflTaskRec) {
            // The task is stored as sent and filed under the identity in its first 32 bytes;
            // further tasks for the same device are appended.
            oflTasks_[Text(req.data(), 32)].emplace_back(req.begin(), req.begin() + kOflTaskRec);
            affected = 1;
        } else if (cmd == 86 && req.size() >= 44) {
            // One task per listed device, built from its identity and the request's first value,
            // which goes to offset 40. Tasks the devices already have are kept.
            const uint64_t n = GetU32(&req[8]);
            for (uint64_t i = 0; i < n && 44 + 32 * (i + 1) <= req.size(); ++i, ++affected) {
                std::vector<uint8_t> task(kOflTaskRec, 0);
                std::memcpy(task.data(), &req[44 + 32 * i], 32);
                PutU32(&task[40], GetU32(req.data()));
                oflTasks_[Text(&req[44 + 32 * i], 32)].push_back(std::move(task));
            }
        } else if (cmd == 78 && req.size() >= 80) {
            const std::string from = Text(req.data(), 40);
            const uint64_t n = GetU32(&req[44]);
            // The source list is copied before the loop, so a target equal to the source does no
            // harm. Each target's own tasks are replaced, and a source without tasks leaves the
            // targets with an empty list.
            auto src = oflTasks_[from];
            for (uint64_t i = 0; i < n && 80 + 32 * (i + 1) <= req.size(); ++i, ++affected)
                oflTasks_[Text(&req[80 + 32 * i], 32)] = src;
        } else if (cmd == 80 && req.size() >= 4) {
            // Removes whole devices with all their tasks. erase returns 1 or 0, so the answer
            // counts the devices that had an entry, not their tasks.
            const uint64_t n = GetU32(req.data());
            for (uint64_t i = 0; i < n && 4 + 32 * (i + 1) <= req.size(); ++i)
                affected += uint32_t(oflTasks_.erase(Text(&req[4 + 32 * i], 32)));
        } else if (cmd == 82 && req.size() >= 4) {
            const uint64_t n = GetU32(req.data());
            for (uint64_t i = 0; i < n && 4 + kDloadTaskRec * (i + 1) <= req.size(); ++i, ++affected) {
                std::vector<uint8_t> t(req.begin() + long(4 + kDloadTaskRec * i),
                                       req.begin() + long(4 + kDloadTaskRec * (i + 1)));
                // The first four bytes are overwritten with a new id whatever the client sent,
                // since command 84 deletes by that id.
                PutU32(t.data(), uint32_t(++nextId_));
                dloadTasks_.push_back(std::move(t));
            }
        } else if (cmd == 84 && req.size() >= 4) {
            const uint64_t n = GetU32(req.data());
            for (uint64_t i = 0; i < n && 8 + 4 * i <= req.size(); ++i) {
                const uint32_t id = GetU32(&req[4 + 4 * i]);
                affected += uint32_t(std::erase_if(dloadTasks_, [id](const auto& r) { return GetU32(r.data()) == id; }));
            }
        }
        uint8_t b[4];
        PutU32(b, affected);
        Append(body, b, 4);
    } else {
        // Tells HandleTcp that the command is not served here, so it returns false and sends
        // nothing.
        known = false;
    }
    return body;
}

// A query answers with a header, then a stream of data packets, then an end packet of type 14. A
// result other than 0 ends it after the header.
void SimData::Query(int fd, uint16_t cmd, const std::vector<uint8_t>& req, const std::atomic<bool>& stop) {
    const DataFaults f = faults();
    // The general query fault goes first; the fence fault applies only to commands 18 and 24, and
    // only when the general one is 0.
    const int result = f.queryResult ? f.queryResult : (cmd == 18 || cmd == 24) ? map3_->faults().fenceQueryResult : 0;
    auto h = Head(4, uint16_t(cmd + 1), uint8_t(result), 0);
    if (!SendAll(fd, h.data(), h.size()) || result) return;
    // The client has been told its query was accepted and now waits for packets that never come.
    if (f.querySilent) {
        Drain(fd, stop);
        return;
    }
    auto u32rec = [](uint32_t v) {
        std::vector<uint8_t> b(4);
        PutU32(b.data(), v);
        return b;
    };
    // The answer is collected whole before anything is sent, because the count packet must go
    // first and filtered queries know their count only at the end.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;  // (inner kind, data)
    map2::TrackPlan trackPlan;
    FileSearchHook fileSearch;
    {
        std::lock_guard g(lock_);
        // The hook is copied under the lock and called without it, so a long search does not block
        // other requests.
        fileSearch = fileSearch_;
    }
    auto devsAt = [&](size_t countAt, size_t from) {
        std::vector<std::string> ids;
        if (req.size() < countAt + 4) return ids;
        const uint64_t n = GetU32(&req[countAt]);
        for (uint64_t i = 0; i < n && from + 32 * (i + 1) <= req.size(); ++i) ids.push_back(Text(&req[from + 32 * i], 32));
        return ids;
    };
    // Without a hook no branch below takes these four commands, and the client gets the end packet
    // alone: a search that found nothing.
    if ((cmd == 7 || cmd == 9 || cmd == 16 || cmd == 5) && fileSearch) {
        out = fileSearch(cmd, req);
    } else if (cmd == 3 || cmd == 30) {
        // The device and type counts come first, the types start at 48 and the devices follow
        // them. Command 30 has 8 bytes per type, of which the first 4 are read: with two types the
        // devices start at 64, otherwise at 56.
        const uint64_t devCount = req.size() >= 8 ? GetU32(&req[0]) : 0, typeCount = req.size() >= 8 ? GetU32(&req[4]) : 0;
        const size_t typesAt = 48, per = cmd == 30 ? 8 : 4;
        std::vector<uint32_t> types;
        for (uint64_t i = 0; i < typeCount && typesAt + per * (i + 1) <= req.size(); ++i)
            types.push_back(GetU32(&req[typesAt + per * i]));
        const size_t devsAtOff = typesAt + per * size_t(typeCount);
        std::vector<std::string> devs;
        for (uint64_t i = 0; i < devCount && devsAtOff + 32 * (i + 1) <= req.size(); ++i)
            devs.push_back(Text(&req[devsAtOff + 32 * i], 32));
        uint32_t n = 0;
        for (const auto& a : fleet_.alarms) {
            // The two filters treat an empty list differently: no devices match nothing, no types
            // match every type.
            if (std::find(devs.begin(), devs.end(), a.dev) == devs.end()) continue;
            if (!types.empty() && std::find(types.begin(), types.end(), uint32_t(a.type)) == types.end()) continue;
            std::vector<uint8_t> r(kAlarmRec, 0);
            PutText(r.data(), 31, a.dev);
            PutU32(&r[32], uint32_t(a.type));
            PutU32(&r[36], a.time);
            out.push_back({4, std::move(r)});
            ++n;
        }
        // The count packet is put in front once the number of matching alarms is known.
        out.insert(out.begin(), {20, u32rec(n)});
    } else if (cmd == 14) {
        const uint64_t typeCount = req.size() >= 4 ? GetU32(req.data()) : 0;
        std::vector<uint32_t> types;
        for (uint64_t i = 0; i < typeCount && 48 + 4 * (i + 1) <= req.size(); ++i) types.push_back(GetU32(&req[48 + 4 * i]));
        uint32_t n = 0;
        // An empty type list selects all log entries here as well.
        for (const auto& l : fleet_.userLogs) {
            if (!types.empty() && std::find(types.begin(), types.end(), uint32_t(l.type)) == types.end()) continue;
            std::vector<uint8_t> r(kUserLogRec, 0);
            PutU32(r.data(), uint32_t(l.type));
            PutText(&r[4], 63, l.text);
            out.push_back({5, std::move(r)});
            ++n;
        }
        out.insert(out.begin(), {21, u32rec(n)});
    } else if (cmd == 20) {
        // The text and the value after it are sent back as they came, in two packets. A request
        // too short for either gives an empty text or 0.
        const std::string text = req.size() >= 1032 ? Text(&req[8], 1024) : std::string();
        const uint32_t ids = req.size() >= 1036 ? GetU32(&req[1032]) : 0;
        out.push_back({24, u32rec(ids)});
        out.push_back({25, std::vector<uint8_t>(text.begin(), text.end())});
    } else if (cmd == 26) {
        // The lock is held while the tasks are copied, so the count agrees with the records that
        // follow it.
        std::lock_guard g(lock_);
        out.push_back({26, u32rec(uint32_t(dloadTasks_.size()))});
        for (const auto& t : dloadTasks_) out.push_back({27, t});
    } else if (cmd == 1 || cmd == 22) {
        // The returned plan is consulted before each packet in the send loop below, where it can
        // end the stream early.
        trackPlan = map2::BuildTrackAnswer(fleet_, req, cmd == 22, out);
    } else if (cmd == 18 || cmd == 24) {
        for (auto& r : map3_->TrackInFence(req)) out.push_back({6, std::move(r)});
    } else if (cmd == 11) {
        // Each listed device gets a record carrying the same value from the request, preceded by
        // the number of devices read.
        const uint32_t value = req.size() >= 8 ? GetU32(&req[4]) : 0;
        auto devs = devsAt(0, 48);
        out.push_back({22, u32rec(uint32_t(devs.size()))});
        for (const auto& d : devs) {
            std::vector<uint8_t> r(64, 0);
            PutText(r.data(), 31, d);
            PutU32(&r[32], value);
            out.push_back({18, std::move(r)});
        }
    }
    for (const auto& [kind, data] : out) {
        // Returning here leaves the stream without its end packet, so the client sees a broken
        // query instead of a finished one.
        if (!map2::BeforeSend(trackPlan, kind)) return;
        // The kinds listed here still go out whole, so the client first learns how many records to
        // expect and then meets the short ones.
        if (f.queryShortPacket && kind != 20 && kind != 21 && kind != 19 && kind != 22 && kind != 24 && kind != 26 &&
            kind != 28) {
            // a record packet that ends inside its inner header
            uint8_t p[12];
            platlink::MakePackHead(p, 16, sizeof p);
            PutU32(p + 8, 0);
            SendAll(fd, p, sizeof p);
            continue;
        }
        if (!SendData(fd, kind, 0, data.data(), data.size())) return;
    }
    SendPacket(fd, 14);
    Drain(fd, stop);
}

// Sends a device's configuration file. The checks run in a fixed order: open result, error 26,
// general error code, unknown device, the device's own switch. The first that applies decides the
// answer.
void SimData::RecvChannel(int fd, const std::vector<uint8_t>& req, const std::atomic<bool>& stop) {
    int result = 0;
    bool error26 = false;
    DataFaults f;
    {
        std::lock_guard g(lock_);
        // Each refused open uses up one count, shared with SendChannel. With openResultTimes at 2,
        // two opens fail and the third goes through.
        if (faults_.openResultTimes > 0) {
            --faults_.openResultTimes;
            result = faults_.openResult;
        }
        // An open that was already refused does not use up an error 26, so the two faults follow
        // each other and do not overlap.
        if (!result && faults_.error26Times > 0) {
            --faults_.error26Times;
            error26 = true;
        }
        f = faults_;
    }
    auto h = Head(3, 6, uint8_t(result), 0);
    if (!SendAll(fd, h.data(), h.size()) || result) return;
    if (error26) {
        uint8_t code[4];
        PutU32(code, 26);
        SendPacket(fd, 15, code, 4);
        Drain(fd, stop);
        return;
    }
    if (f.errorCode) {
        uint8_t code[4];
        PutU32(code, uint32_t(f.errorCode));
        SendPacket(fd, 15, code, 4);
        Drain(fd, stop);
        return;
    }
    const uint32_t kind = req.size() >= 4 ? GetU32(req.data()) : 0;
    const std::string idno = req.size() >= 36 ? Text(&req[4], 32) : std::string();
    const Device* dev = fleet_.FindReporter(idno);
    // Only kind 4 for a device the fleet knows is served; anything else gets error 2 in a packet
    // of type 15, after the open itself succeeded.
    if (kind != 4 || !dev) {
        uint8_t code[4];
        PutU32(code, 2);
        SendPacket(fd, 15, code, 4);
        Drain(fd, stop);
        return;
    }
    const DeviceConfigSwitch sw = DeviceConfigSwitchFor(idno);
    if (sw.noReply) {
        Drain(fd, stop);
        return;
    }
    // The wait is one sleep that a server stop does not cut short, so a long delay also delays the
    // end of this handler.
    if (sw.delayMs > 0) usleep(useconds_t(sw.delayMs) * 1000);
    if (sw.refuse) {
        uint8_t code[4];
        PutU32(code, uint32_t(sw.refuse));
        SendPacket(fd, 15, code, 4);
        Drain(fd, stop);
        return;
    }
    // A configuration file stored for the device takes the place of the generated text.
    const std::string cfg = DeviceConfigFile(idno).value_or(DeviceConfigText(*dev));
    // Each piece carries its offset as the lead value. 10000 bytes go out at 0, 4096 and 8192, the
    // last piece with 1808 bytes; an empty file sends just the end packet.
    for (size_t off = 0; off < cfg.size(); off += 4096) {
        const size_t n = std::min<size_t>(4096, cfg.size() - off);
        if (!SendData(fd, 16, uint32_t(off), cfg.data() + off, n)) return;
    }
    SendPacket(fd, 14);
    if (f.duplicateEnd) SendPacket(fd, 14);
    Drain(fd, stop);
}

// Receives an upload that may be continued over several connections. The open reply names the
// offset to go on from, and the pieces are gathered in uploads_ until an end packet arrives.
void SimData::SendChannel(int fd, const std::vector<uint8_t>& req, const std::atomic<bool>& stop) {
    int result = 0;
    size_t slot;
    uint32_t offset;
    int closeAfter;
    {
        std::lock_guard g(lock_);
        if (faults_.openResultTimes > 0) {
            --faults_.openResultTimes;
            result = faults_.openResult;
        }
        // One record per request block: a reconnect continues the same upload.
        slot = uploads_.size();
        // An upload is recognised by its identical request block. Finished ones are skipped, so
        // sending the same file again later starts a new record at offset 0.
        for (size_t i = 0; i < uploads_.size(); ++i)
            if (uploads_[i].request == req && !uploads_[i].ended) slot = i;
        if (slot == uploads_.size()) uploads_.push_back(UploadRecord{req, {}, {}, false});
        // The offset is the number of bytes already kept. After a break at 8192 bytes the client
        // is told to go on from 8192; refused opens are not noted in the list of offsets.
        offset = uint32_t(uploads_[slot].data.size());
        if (!result) uploads_[slot].offsets.push_back(offset);
        // Taken and cleared together, so one connection breaks and the reconnect can finish the
        // upload.
        closeAfter = faults_.closeAfterBytes;
        faults_.closeAfterBytes = 0;
    }
    bool breakNow;
    {
        std::lock_guard g(lock_);
        // A refused open leaves this fault waiting for the next open that succeeds.
        breakNow = faults_.breakFirstUpload && !result;
        if (breakNow) faults_.breakFirstUpload = false;
    }
    auto h = Head(3, 8, uint8_t(result), 4);
    PutU32(&h[kHead], offset);
    if (!SendAll(fd, h.data(), h.size()) || result) return;
    if (breakNow) {
        uint8_t p[16];
        platlink::MakePackHead(p, 20, sizeof p);
        PutU32(p + 8, 100);
        PutU32(p + 12, 77);
        // Ten of the packet's 16 bytes are sent, so the client is left with a torn progress
        // packet. The short sleep gives them time to arrive before the handler returns.
        SendAll(fd, p, 10);
        usleep(100000);
        return;
    }
    const uint32_t kind = req.size() >= 4 ? GetU32(req.data()) : 0;
    std::vector<uint8_t> buf;
    uint8_t tmp[8192];
    // Counts the data bytes of this connection only, so closeAfter is measured from the reconnect
    // and not from the start of the file.
    size_t received = 0;
    while (!stop) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0) continue;
        ssize_t k = recv(fd, tmp, sizeof tmp, 0);
        if (k <= 0) return;
        buf.insert(buf.end(), tmp, tmp + k);
        size_t at = 0;
        bool ended = false;
        // One read can bring several packets or part of one. Whole packets are handled here, and
        // the remainder waits in buf for the next read.
        while (buf.size() - at >= 8) {
            const uint32_t len = platlink::GetPackLen(&buf[at]);
            // A wrong start byte or a length below the head size means the packet borders are
            // lost. Going on with length 0 would also never advance.
            if (len < 8 || buf[at] != '@') return;
            if (buf.size() - at < len) break;
            const uint8_t type = platlink::GetPackType(&buf[at]);
            if (type == 16 && len >= 16) {
                const uint32_t off = GetU32(&buf[at + 8]);
                std::lock_guard g(lock_);
                auto& data = uploads_[slot].data;
                if (data.size() < off + (len - 16)) data.resize(off + (len - 16));
                std::memcpy(&data[off], &buf[at + 16], len - 16);
                received += len - 16;
            } else if (type == 14) {
                ended = true;
            }
            at += len;
        }
        // Removing the handled bytes once per read, not once per packet, avoids moving the rest of
        // the buffer repeatedly.
        buf.erase(buf.begin(), buf.begin() + long(at));
        // Tested after whole packets are stored, so the break falls on a packet border at or past
        // the limit. The record is not marked ended, which lets the same request continue it.
        if (closeAfter > 0 && received >= size_t(closeAfter)) {
            // keep what arrived whole, then break the connection
            return;
        }
        if (!ended) continue;
        int code;
        size_t total;
        {
            std::lock_guard g(lock_);
            // From here on the same request block no longer matches this record.
            uploads_[slot].ended = true;
            code = faults_.uploadResult;
            total = uploads_[slot].data.size();
        }
        // For kind 5 the map side may replace the general upload result with one for the device.
        if (kind == 5 && req.size() >= 36) code = map3_->FetchCode(Text(&req[4], 32), code);
        // a device that answers nothing sets nothing and reports neither progress nor a result
        if (kind == 4 && req.size() >= 36 && DeviceConfigSwitchFor(Text(&req[4], 32)).noReply) {
            Drain(fd, stop);
            return;
        }
        // The request must reach 300 bytes because the file name occupies 260 bytes from offset
        // 40.
        if (kind == 4 && req.size() >= 300) code = SetUploadedConfig(req, code);
        // These kinds report progress in three steps and then a result packet of type 19. The
        // others get one packet of type 18 that names the stored file.
        if (kind == 2 || kind == 4 || kind == 5) {
            for (uint32_t done : {0u, 50u, 100u}) {
                uint8_t p[8];
                // The total comes first, then the part done. With the fault on, the total is 0 and
                // a client dividing by it must cope.
                PutU32(p, faults().zeroProgressTotal ? 0 : 100);
                PutU32(p + 4, done);
                SendPacket(fd, 20, p, 8);
            }
            uint8_t r[4];
            PutU32(r, uint32_t(code));
            SendPacket(fd, 19, r, 4);
        } else {
            uint8_t r[268] = {};
            PutU32(r, uint32_t(code));
            // The name carries the size, so 5000 bytes become "upload_5000.bin"; SetUploadedConfig
            // reads the size back from it to find the data. The id after it is the slot plus one,
            // so it starts at 1.
            PutText(r + 8, 255, "upload_" + std::to_string(total) + ".bin");
            PutU32(r + 264, uint32_t(slot + 1));
            SendPacket(fd, 18, r, sizeof r);
        }
        Drain(fd, stop, 5000);
        return;
    }
}

// Returns the result code for the client. The device's delay and refusal come first, then the
// general upload result, and only when all of them let it pass is a file looked up and set.
int SimData::SetUploadedConfig(const std::vector<uint8_t>& req, int code) {
    // the setting of an uploaded parameter file: the file the name stands for becomes
    // the device's configuration file
    const std::string idno = Text(&req[4], 32);
    const DeviceConfigSwitch sw = DeviceConfigSwitchFor(idno);
    if (sw.delayMs > 0) usleep(useconds_t(sw.delayMs) * 1000);
    if (sw.refuse) return sw.refuse;
    if (code) return code;
    // the server's file name ("upload_<size>.bin") names the latest parameter file
    // upload of that size
    const std::string name = Text(&req[40], 260);
    unsigned long long size = 0;
    // a name of no parameter file upload here sets nothing and succeeds as before
    if (std::sscanf(name.c_str(), "upload_%llu.bin", &size) != 1) return 0;
    std::lock_guard g(lock_);
    // Searching from the newest makes the later of two equally large files win. The request must
    // be of kind 3 and the upload finished, so a half-received file is never set.
    for (auto it = uploads_.rbegin(); it != uploads_.rend(); ++it) {
        const bool paramFile = it->request.size() >= 4 && GetU32(it->request.data()) == 3;
        if (!paramFile || !it->ended || it->data.size() != size) continue;
        SetDeviceConfigFile(idno, std::string(it->data.begin(), it->data.end()));
        return 0;
    }
    return 0;
}

// To be called after a fleet change. Raising the generation also keeps a list that is being
// encoded right now from entering the cache afterwards.
void SimData::ClearDevListCache() {
    std::lock_guard g(lock_);
    devListCache_.clear();
    ++devListGeneration_;
}

VehicleLayout SimData::Layout() const { return VehicleLayoutOf(version_, AppInfoUtf8Flag()); }

// Returns the encoded list for a command, from the cache when it is there. The result is shared
// and constant, so several connections can send it at once.
std::shared_ptr<const Bytes> SimData::DevList(uint16_t command) {
    const VehicleLayout layout = Layout();
    // The text layout is part of the key, so lists of both layouts can be cached side by side and
    // neither is sent in place of the other.
    const std::pair<uint16_t, bool> key{command, layout.olderUtf8};
    // One encoder at a time: a request that comes while the list is being made waits
    // for it instead of making it again.
    std::lock_guard build(devListBuild_);
    uint64_t generation;
    {
        std::lock_guard g(lock_);
        auto it = devListCache_.find(key);
        if (it != devListCache_.end()) return it->second;
        // Read under the same lock as the failed lookup, before encoding starts, so any clearing
        // from here on shows as a different number.
        generation = devListGeneration_;
    }
    // Held only while the fleet is read and released before lock_ is taken again.
    std::shared_lock shape(shape_);
    auto made = std::make_shared<const Bytes>(DevListReply(fleet_, command, false, layout));
    shape.unlock();
    std::lock_guard g(lock_);
    // a fleet change while it was made: answer with it, keep it only when still current
    if (generation == devListGeneration_) devListCache_[key] = made;
    return made;
}

// Moves a spare buffer out of the store, so the caller alone owns it while filling and sending.
// reuse is true when the buffer still holds an earlier reply of its kind, and false with a new,
// empty one.
Bytes SimData::TakeBuffer(uint16_t kind, bool& reuse) {
    std::lock_guard g(lock_);
    auto& list = spare_[kind];
    reuse = !list.empty();
    if (!reuse) return {};
    Bytes b = std::move(list.back());
    list.pop_back();
    return b;
}

// At most two buffers are kept per kind. A further one is not moved from, so it stays with the
// caller and is freed there.
void SimData::GiveBack(uint16_t kind, Bytes&& buffer) {
    std::lock_guard g(lock_);
    auto& list = spare_[kind];
    if (list.size() < 2) list.push_back(std::move(buffer));
}

// Encodes the state replies once in advance, so the first request finds a filled buffer that
// TakeBuffer hands out with reuse set.
void SimData::PrepareReplyBuffers(bool byVehicle, bool driveStates) {
    std::shared_lock shape(shape_);
    // the request a login makes: every device (or vehicle) of the fleet, in order
    std::vector<uint8_t> req(8);
    for (const auto& v : fleet_.vehicles) {
        if (byVehicle) {
            req.resize(req.size() + 32, 0);
            PutText(&req[req.size() - 32], 32, v.idno);
            continue;
        }
        for (const auto& d : v.devices) {
            req.resize(req.size() + 32, 0);
            PutText(&req[req.size() - 32], 32, d.idno);
        }
    }
    // The identities follow an 8-byte head, so the count comes from the size: three of them make
    // 104 bytes, and (104 - 8) / 32 = 3.
    PutU32(req.data(), uint32_t((req.size() - 8) / 32));
    Bytes states;
    DevStatesReply(states, false, fleet_, req, false, false);
    // Filed under the command number (13, and 88 below), the same key HandleTcp uses to ask for
    // it.
    GiveBack(13, std::move(states));
    if (!driveStates) return;
    Bytes drive;
    DriveStatesReply(drive, false, fleet_, false);
    GiveBack(88, std::move(drive));
}

void SimData::PrepareDevLists(std::initializer_list<uint16_t> commands) {
    // With inflated counts HandleTcp goes past the cache, so lists made now would not be used.
    // Otherwise DevList is called for its effect on the cache, and commands that are not device
    // lists are passed over.
    if (faults().inflateCounts) return;
    for (uint16_t command : commands)
        if (command == 32 || command == 60 || command == 76) DevList(command);
}

}  // namespace fleetsim
