/*
 * Plays the device side of upgrades and file sends on a connection, and of mobile data traffic
 * commands in datagrams. A connection is taken when its request passes IsOurAction; ServeAction
 * then waits for the client's end packet, reports progress, records the outcome and sends the
 * result. Datagram commands look the device up in the fleet and then read or change its record for
 * the current month. The console and the setter functions steer both paths through shared maps
 * guarded by one mutex, which is not held during network traffic or pauses.
 */
#include "device_transfers.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platlink/cmd_head.h"
#include "server.h"
#include "sim_util.h"

namespace fleetsim {
namespace {

constexpr size_t kFlowSize = 108;

// Guards the maps and the list below. It is not recursive, so code that holds it must touch them
// directly and not call the public functions here, which lock it again.
std::mutex g_lock;
std::map<std::string, TransferSwitch> g_switches;
std::vector<TransferRecord> g_transfers;
std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> g_flows;  // (device, month) -> record
std::map<std::string, int> g_flowRefuse;
std::map<std::string, std::vector<int>> g_flowCommands;

std::string CurrentMonth() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d", tm.tm_year + 1900, tm.tm_mon + 1);
    return buf;
}

void PutF32(uint8_t* p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    PutU32(p, u);
}

// A made-up record: monitoring on, a package of 1024 MB, settlement on the 1st, use
// derived from the identity, and marked bytes in the parts the client keeps as read.
std::vector<uint8_t> MadeUpFlow(const std::string& idno) {
    uint32_t h = 2166136261u;
    for (char c : idno) h = (h ^ uint8_t(c)) * 16777619u;
    std::vector<uint8_t> r(kFlowSize, 0);
    PutU32(&r[0], 1);
    PutU32(&r[4], 1);
    PutU32(&r[8], 1);
    PutF32(&r[12], 100.0f);
    PutF32(&r[16], 1024.0f);
    PutU32(&r[20], 80);
    PutU32(&r[24], 90);
    PutU32(&r[28], 1);
    // The low digit repeats every 16 bytes: offset 32 holds 0xA0, offset 47 holds 0xAF and offset
    // 48 starts over.
    for (size_t i = 32; i < 64; ++i) r[i] = uint8_t(0xA0 + i % 16);
    PutF32(&r[64], float(h % 50) + 0.5f);
    PutF32(&r[68], float(h % 500) + 0.25f);
    for (size_t i = 72; i < kFlowSize; ++i) r[i] = uint8_t(0xB0 + i % 16);
    return r;
}

// The caller must hold g_lock, also while it uses the returned reference, which points into the
// map. A missing entry is created empty by the lookup, fails the size test and is filled with the
// made-up record; an existing one of the right size is left alone.
std::vector<uint8_t>& FlowOf(const std::string& idno, const std::string& month) {
    auto& rec = g_flows[{idno, month.empty() ? CurrentMonth() : month}];
    if (rec.size() != kFlowSize) rec = MadeUpFlow(idno);
    return rec;
}

// The length in the packet head counts its own 8 bytes, so a payload of 8 bytes goes out as a
// packet of 16.
bool SendPacket(int fd, uint8_t type, const void* payload = nullptr, size_t len = 0) {
    std::vector<uint8_t> p(8 + len);
    platlink::MakePackHead(p.data(), type, uint32_t(p.size()));
    if (len) std::memcpy(p.data() + 8, payload, len);
    return SendAll(fd, p.data(), p.size());
}

// Reads and discards input until the peer closes, stop is set or the rounds run out. Each round
// counts as 100 ms even when data came sooner, so 5000 allows at most 50 rounds.
void Drain(int fd, const std::atomic<bool>& stop, int maxMs) {
    char buf[4096];
    for (int waited = 0; !stop && waited < maxMs; waited += 100) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 100) > 0 && recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
}

// Reads packets until the client's end packet (type 14); false when it went away.
bool WaitForEnd(int fd, const std::atomic<bool>& stop) {
    // Holds bytes not yet parsed, since a packet may arrive split over several reads or share one
    // with others. A malformed packet head or a stop request also ends the wait with false.
    std::vector<uint8_t> buf;
    uint8_t tmp[4096];
    while (!stop) {
        pollfd pfd{fd, POLLIN, 0};
        // The short timeout lets the loop look at stop about every 100 ms while the client is
        // silent.
        if (poll(&pfd, 1, 100) <= 0) continue;
        const ssize_t k = recv(fd, tmp, sizeof tmp, 0);
        if (k <= 0) return false;
        buf.insert(buf.end(), tmp, tmp + k);
        size_t at = 0;
        while (buf.size() - at >= 8) {
            const uint32_t len = platlink::GetPackLen(&buf[at]);
            // A length below 8 cannot cover the packet head, and a length of 0 would keep the
            // position from advancing, so the loop would never end.
            if (len < 8 || buf[at] != '@') return false;
            if (buf.size() - at < len) break;
            if (platlink::GetPackType(&buf[at]) == 14) return true;
            at += len;
        }
        // Drops the whole packets already passed; an incomplete one moves to the front and is
        // completed by the next read.
        buf.erase(buf.begin(), buf.begin() + long(at));
    }
    return false;
}

// Besides choosing the request, this sets the minimum sizes ServeAction relies on: 40 bytes cover
// the file id at offset 36, and 404 bytes for kind 5 cover the file kind at offset 368.
bool IsOurAction(const std::vector<uint8_t>& req) {
    if (req.size() < 40) return false;
    const uint32_t kind = GetU32(req.data());
    if (kind == 2) return true;
    // files to devices: file kind 0 or 1 without a device file name (other senders
    // of kind 5, such as the area files, name theirs)
    return kind == 5 && req.size() >= 404 && GetU32(&req[368]) <= 1 && req[372] == 0;
}

// The order of the exchange is fixed: the opening reply (3/8), the client's packets up to its end
// packet, progress packets (type 20), then one result packet (type 19). If the client goes away
// before the result stage, the function returns and nothing is recorded.
void ServeAction(int fd, const std::vector<uint8_t>& req, const std::atomic<bool>& stop) {
    TransferRecord rec;
    rec.kind = GetU32(req.data());
    rec.device = Text(&req[4], 32);
    rec.serverFileId = GetU32(&req[36]);
    rec.serverFileName = req.size() >= 300 ? Text(&req[40], 260) : std::string();
    if (rec.kind == 5) rec.fileKind = GetU32(&req[368]);
    if (rec.kind == 2 && req.size() >= 340) rec.upgradeName = Text(&req[300], 32);
    // A copy is taken under the lock so that the transfer can send and sleep without it. A switch
    // changed meanwhile applies to the next transfer.
    TransferSwitch sw;
    {
        std::lock_guard g(g_lock);
        if (const auto it = g_switches.find(rec.device); it != g_switches.end()) sw = it->second;
    }
    // the channel is open: the position 0
    std::vector<uint8_t> head(kHead + 4, 0);
    platlink::MakeCmdHead(head.data(), 3, 8, uint32_t(head.size()), "", 0);
    if (!SendAll(fd, head.data(), head.size())) return;
    if (!WaitForEnd(fd, stop)) return;
    int code = 0;
    if (sw.refuse) {
        code = sw.refuse;
    } else {
        const int steps = sw.steps > 0 ? sw.steps : 4;
        for (int i = 1; i <= steps && !stop; ++i) {
            const int percent = i * 100 / steps;
            // The test comes before the send, so the limit itself is still reported. With 4 steps
            // and a limit of 50, the client sees 25 and 50, and 75 ends the transfer. A limit of 0
            // fails before any progress.
            if (sw.failAtPercent >= 0 && percent > sw.failAtPercent) {
                // A failure without a code becomes 1, because 0 would tell the client that the
                // transfer was done.
                code = sw.failCode ? sw.failCode : 1;
                break;
            }
            uint8_t p[8];
            PutU32(p, 100);
            PutU32(p + 4, uint32_t(percent));
            if (!SendPacket(fd, 20, p, sizeof p)) return;
            if (sw.stepDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sw.stepDelayMs));
        }
    }
    rec.result = code;
    {
        // Recorded before the result is sent, so whoever has seen the result also finds the
        // transfer in Transfers().
        std::lock_guard g(g_lock);
        g_transfers.push_back(rec);
    }
    uint8_t r[4];
    PutU32(r, uint32_t(code));
    SendPacket(fd, 19, r, sizeof r);
    // Gives the client time to read the result and close first. Closing a TCP socket with unread
    // input can reset the connection and lose data still on its way.
    Drain(fd, stop, 5000);
}

bool IsFlowCommand(uint8_t type, uint16_t cmd) {
    return (type == 6 && (cmd == 38 || cmd == 40 || cmd == 27)) || (type == 2 && cmd == 29);
}

}  // namespace

// Returns false for datagrams that are too short or not traffic commands. Once the command
// matches, a reply is sent in every case, with errors carried in its result byte.
bool DeviceTransfersDatagram(Server& server, const uint8_t* data, size_t n, const std::string&,
                             const FeatureReply& reply) {
    if (n < kHead + 32) return false;
    const uint8_t type = data[5];
    const uint16_t cmd = GetU16(data + 6);
    if (!IsFlowCommand(type, cmd)) return false;
    const uint16_t seq = GetU16(data + 2);
    const std::string idno = Text(data + kHead, 32);
    const uint8_t* body = data + kHead;
    const size_t bodyLen = n - kHead;
    bool known = false, online = false;
    {
        // The fleet lock is released before g_lock is taken, so the two are not nested here and no
        // lock order has to be kept.
        std::lock_guard g(server.fleetLock());
        if (const Device* d = server.fleet().FindReporter(idno)) known = true, online = d->online;
    }
    // 1 stands for a device the fleet does not know and 22 for one that is offline; a configured
    // refusal is looked up only when neither applies.
    int result = !known ? 1 : !online ? 22 : 0;
    std::vector<uint8_t> answer;
    {
        std::lock_guard g(g_lock);
        // Logged before the outcome is settled, so refused commands count too. Command 6/38 is
        // stored as 6038 and 2/29 as 2029.
        g_flowCommands[idno].push_back(type * 1000 + cmd);
        if (!result)
            if (const auto it = g_flowRefuse.find(idno); it != g_flowRefuse.end()) result = it->second;
        if (!result) {
            std::vector<uint8_t>& rec = FlowOf(idno, {});
            if (type == 6 && cmd == 38) {
                answer = rec;
            } else if (type == 6 && cmd == 40 && bodyLen >= 32 + kFlowSize) {
                // the settings as written; the device keeps its own counters
                std::vector<uint8_t> written(body + 32, body + 32 + kFlowSize);
                // Bytes 64 to 71 are two floats, the use of today and of the month. They are taken
                // from the old record before it is replaced, so a client cannot change them by
                // writing settings.
                std::memcpy(&written[64], &rec[64], 8);
                rec = written;
            } else if (type == 6 && cmd == 27) {
                std::memset(&rec[64], 0, 8);
            } else if (type == 2 && cmd == 29 && bodyLen >= 36) {
                // The correction arrives as a signed integer after the 32-byte identity and
                // replaces the month's use; today's use stays as it was.
                PutF32(&rec[68], float(int32_t(GetU32(body + 32))));
            } else if (type == 6 && cmd == 40) {
                result = 1;  // a record cut short
            }
        }
    }
    // Only a successful read fills the answer, so the other replies are a bare head. The reply
    // command is the request's plus one, 6/39 for 6/38, and the sequence number is echoed.
    std::vector<uint8_t> m(kHead + answer.size(), 0);
    platlink::MakeCmdHead(m.data(), type, uint16_t(cmd + 1), uint32_t(m.size()), "", seq);
    m[4] = uint8_t(result);
    if (!answer.empty()) std::memcpy(&m[kHead], answer.data(), answer.size());
    reply(m);
    return true;
}

bool DeviceTransfersConnection(Server&, int fd, const uint8_t* head, const std::vector<uint8_t>& body,
                               const std::string&, const std::atomic<bool>& stop) {
    if (head[5] != 3 || GetU16(head + 6) != 7 || !IsOurAction(body)) return false;
    ServeAction(fd, body, stop);
    return true;
}

bool DeviceTransfersConsole(Server&, const std::string& line, std::string& answer) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "transfers") {
        std::ostringstream out;
        for (const TransferRecord& r : Transfers())
            out << (r.kind == 2 ? "upgrade " : "file ") << r.device << " " << r.serverFileName << " result "
                << r.result << "\n";
        answer = out.str();
        return true;
    }
    if (word == "transfer") {
        std::string what, idno;
        in >> what >> idno;
        // Starts from the defaults and replaces the stored switch as a whole, so a refusal set
        // after a failure also removes the failure. A missing or non-numeric code falls through to
        // the usage text.
        TransferSwitch s;
        if (what == "refuse" && in >> s.refuse) {
            SetTransferSwitch(idno, s);
            answer = "transfers to " + idno + " are refused\n";
            return true;
        }
        if (what == "fail" && in >> s.failAtPercent >> s.failCode) {
            SetTransferSwitch(idno, s);
            answer = "transfers to " + idno + " fail at " + std::to_string(s.failAtPercent) + "%\n";
            return true;
        }
        if (what == "clear") {
            // The map is cleared directly under the lock; ClearDeviceTransfers would also drop the
            // records and the traffic data.
            std::lock_guard g(g_lock);
            g_switches.clear();
            answer = "transfer switches cleared\n";
            return true;
        }
        answer = "usage: transfer refuse IDNO CODE | transfer fail IDNO PERCENT CODE | transfer clear\n";
        return true;
    }
    if (word == "firmware") {
        // a test firmware file the client recognises, for trying the upgrade window
        std::string path, name;
        in >> path >> name;
        if (path.empty()) {
            answer = "usage: firmware PATH [NAME]\n";
            return true;
        }
        const std::vector<uint8_t> bytes = MakeTestFirmware(name.empty() ? "SIM_V1.0" : name);
        FILE* f = std::fopen(path.c_str(), "wbx");  // never over an existing file
        const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f) std::fclose(f);
        answer = ok ? "wrote " + path + "\n" : "cannot write " + path + " (it may exist already)\n";
        return true;
    }
    if (word == "flow") {
        std::string idno, month;
        in >> idno >> month;
        // The record has 108 bytes, so the offsets read below are in range. Asking for a month
        // without a record creates one.
        const std::vector<uint8_t> r = NetFlowRecord(idno, month);
        float today, used, package;
        std::memcpy(&today, &r[64], 4);
        std::memcpy(&used, &r[68], 4);
        std::memcpy(&package, &r[16], 4);
        std::ostringstream out;
        out << idno << " today " << today << " MB, month " << used << " MB of " << package << " MB\n";
        answer = out.str();
        return true;
    }
    return false;
}

void DeviceTransfersDeviceOnline(Server&, const std::string&) {}

std::string DeviceTransfersConsoleHelp() {
    return "transfer refuse IDNO CODE\tupgrades and file sends to the device fail at once with CODE\n"
           "transfer fail IDNO PERCENT CODE\tthey fail with CODE after PERCENT of the transfer\n"
           "transfer clear\tdevices take transfers again\n"
           "transfers\tprints the upgrades and file sends so far\n"
           "flow IDNO [YYYY-MM]\tprints the device's mobile data traffic of a month\n"
           "firmware PATH [NAME]\twrites a test firmware file the client recognises\n";
}

void ClearDeviceTransfers() {
    std::lock_guard g(g_lock);
    g_switches.clear();
    g_transfers.clear();
    g_flows.clear();
    g_flowRefuse.clear();
    g_flowCommands.clear();
}

void SetTransferSwitch(const std::string& idno, const TransferSwitch& s) {
    std::lock_guard g(g_lock);
    g_switches[idno] = s;
}

std::vector<TransferRecord> Transfers(const std::string& device) {
    std::lock_guard g(g_lock);
    std::vector<TransferRecord> out;
    for (const TransferRecord& r : g_transfers)
        if (device.empty() || r.device == device) out.push_back(r);
    return out;
}

// The minimum of 96 keeps the magic, the name and the start of the pattern at offset 92 inside the
// buffer. At most 31 bytes of the name are copied, so a zero follows it. The pattern keeps the low
// byte of i * 7: offset 92 gives 644, stored as 132.
std::vector<uint8_t> MakeTestFirmware(const std::string& name, size_t size) {
    std::vector<uint8_t> f(std::max<size_t>(size, 96), 0);
    PutU32(f.data(), 0xAABBCCDDu);
    std::memcpy(&f[4], name.data(), std::min<size_t>(name.size(), 31));
    for (size_t i = 92; i < f.size(); ++i) f[i] = uint8_t(i * 7);
    return f;
}

std::vector<uint8_t> NetFlowRecord(const std::string& idno, const std::string& month) {
    std::lock_guard g(g_lock);
    return FlowOf(idno, month);
}

void SetNetFlowRecord(const std::string& idno, const std::vector<uint8_t>& record, const std::string& month) {
    std::lock_guard g(g_lock);
    std::vector<uint8_t> r = record;
    // Short records are padded with zeros and long ones cut. Without this FlowOf would take the
    // wrong size for a missing record and overwrite it with a made-up one.
    r.resize(kFlowSize, 0);
    g_flows[{idno, month.empty() ? CurrentMonth() : month}] = r;
}

void SetNetFlowRefuse(const std::string& idno, int code) {
    std::lock_guard g(g_lock);
    if (code) g_flowRefuse[idno] = code;
    else g_flowRefuse.erase(idno);
}

std::vector<int> NetFlowCommands(const std::string& idno) {
    std::lock_guard g(g_lock);
    const auto it = g_flowCommands.find(idno);
    return it == g_flowCommands.end() ? std::vector<int>{} : it->second;
}

}  // namespace fleetsim
