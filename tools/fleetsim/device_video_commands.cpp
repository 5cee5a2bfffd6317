/*
 * Lets a caller see which camera commands reached the simulated platform and choose how they are
 * answered. PTZ and color commands are not stored here: they are decoded on request from the
 * command log of the manager passed in. Result codes per device and the device call page keep
 * their state in globals under one mutex. DeviceCallPage parses the query, remembers it as the
 * last call and returns the configured body.
 */
#include "device_video_commands.h"

#include <mutex>

#include "sim_util.h"

namespace fleetsim {
namespace {

std::mutex g_lock;
std::map<std::string, int> g_results;
std::string g_callAnswer = "{\"ErrorCode\":\"0\"}";
std::map<std::string, std::string> g_lastCall;
int g_calls = 0;

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns %41 into A. An escape that is cut short or has a non-hex digit is copied as it stands, and
// a plus sign stays a plus sign.
std::string Decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
            out += char(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

int32_t I32(const std::vector<uint8_t>& b, size_t at) { return at + 4 <= b.size() ? int32_t(GetU32(&b[at])) : 0; }

}  // namespace

std::vector<PtzCommand> PtzCommands(const SimMgr& mgr, const std::string& device) {
    std::vector<PtzCommand> out;
    for (const MngCommand& c : mgr.commands()) {
        // 48 bytes are the 32-byte device name and four 32-bit values; shorter commands are
        // skipped.
        if (c.mainType != 2 || c.command != 9 || c.body.size() < 48) continue;
        PtzCommand p;
        p.device = Text(c.body.data(), 32);
        if (!device.empty() && p.device != device) continue;
        p.channel = I32(c.body, 32), p.command = I32(c.body, 36), p.speed = I32(c.body, 40), p.parameter = I32(c.body, 44);
        out.push_back(p);
    }
    return out;
}

std::vector<ColorCommand> ColorCommands(const SimMgr& mgr, const std::string& device) {
    std::vector<ColorCommand> out;
    for (const MngCommand& c : mgr.commands()) {
        if (c.mainType != 2 || c.command != 50 || c.body.size() < 56) continue;
        ColorCommand k;
        k.device = Text(c.body.data(), 32);
        if (!device.empty() && k.device != device) continue;
        k.channel = I32(c.body, 32);
        // The five values follow the channel at offsets 36, 40, 44, 48 and 52, which is why 56
        // bytes are required above.
        for (int i = 0; i < 5; ++i) k.values[i] = I32(c.body, 36 + 4 * size_t(i));
        out.push_back(k);
    }
    return out;
}

void SetVideoCommandResult(const std::string& device, int result) {
    std::lock_guard g(g_lock);
    if (result) g_results[device] = result;
    else g_results.erase(device);
}

int VideoCommandResult(uint8_t mainType, uint16_t command, const std::string& device) {
    // A configured result affects only PTZ (2/9) and color (2/50) commands; others get 0 even for
    // a device that has one.
    if (mainType != 2 || (command != 9 && command != 50)) return 0;
    std::lock_guard g(g_lock);
    auto it = g_results.find(device);
    return it == g_results.end() ? 0 : it->second;
}

void SetDeviceCallAnswer(const std::string& body) {
    std::lock_guard g(g_lock);
    g_callAnswer = body;
}

std::map<std::string, std::string> LastDeviceCall() {
    std::lock_guard g(g_lock);
    return g_lastCall;
}

int DeviceCallCount() {
    std::lock_guard g(g_lock);
    return g_calls;
}

std::optional<std::string> DeviceCallPage(const std::string& path) {
    const size_t q = path.find('?');
    const std::string page = path.substr(0, q);
    const size_t slash = page.rfind('/');
    // Only the last path segment is compared, so the page answers under any directory. The match
    // is exact, including case.
    if ((slash == std::string::npos ? page : page.substr(slash + 1)) != "devicecall.aspx") return std::nullopt;
    std::map<std::string, std::string> query;
    if (q != std::string::npos) {
        const std::string rest = path.substr(q + 1);
        size_t at = 0;
        // Equality is allowed for a query that is empty or ends in an ampersand: substr accepts a
        // start equal to the size, and the empty pair has no equals sign and is dropped.
        while (at <= rest.size()) {
            const size_t amp = rest.find('&', at);
            const std::string pair = rest.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
            const size_t eq = pair.find('=');
            // Splitting comes before decoding, so an escaped %26 or %3D stays part of its value.
            // When a key is repeated, the last value wins.
            if (eq != std::string::npos) query[Decode(pair.substr(0, eq))] = Decode(pair.substr(eq + 1));
            if (amp == std::string::npos) break;
            at = amp + 1;
        }
    }
    std::lock_guard g(g_lock);
    g_lastCall = query;
    ++g_calls;
    return g_callAnswer;
}

}  // namespace fleetsim
