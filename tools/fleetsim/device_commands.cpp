/*
 * Decodes recorded management commands into typed records, and keeps the switches and logs that
 * decide how the simulator answers. The readers scan the SimMgr's command list anew on each call,
 * skip bodies too short for their layout, and store nothing. The answer switches, text options and
 * user-transparent state live in process-wide globals behind one mutex. A user-transparent request
 * is first logged, then answered from a forced reply if one is set, and otherwise by its own
 * rules.
 */
#include "device_commands.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "sim_util.h"

namespace fleetsim {
namespace {

// Guards the globals below. It is not recursive, so code holding it must not call the public
// functions here that lock it.
std::mutex g_lock;
std::map<std::string, DeviceCommandAnswer> g_answers;
// A negative value means not set, and the default is then worked out when the value is read.
int g_utf8 = -1, g_level = -1;
std::vector<RenameRequest> g_renames;
std::vector<StatusRequest> g_status;
std::map<int, std::string> g_renamed;  // vehicle id -> name given here
// No value means normal answers; a set but empty vector is still a forced reply, of zero bytes.
std::optional<std::vector<uint8_t>> g_forcedReply;

// Gives 0 when fewer than four bytes remain, so a short body reads as zero instead of past its
// end.
int32_t I32(const std::vector<uint8_t>& b, size_t at) { return at + 4 <= b.size() ? int32_t(GetU32(&b[at])) : 0; }
// Cuts max to what is left of the body, so callers may pass a width that reaches beyond the end.
std::string Field(const std::vector<uint8_t>& b, size_t at, size_t max) {
    return at < b.size() ? Text(&b[at], std::min(max, b.size() - at)) : std::string();
}

bool IsDeviceCommand(uint8_t type, uint16_t cmd) {
    return type == 2 && (cmd == 3 || cmd == 5 || cmd == 7 || cmd == 34 || cmd == 36 || cmd == 62 || cmd == 64 ||
                         cmd == 68);
}

std::vector<uint8_t> U32Reply(uint32_t v) {
    std::vector<uint8_t> r(4, 0);
    PutU32(r.data(), v);
    return r;
}

}  // namespace

// A 32-byte device name comes first and the text takes the rest, so a body of exactly 32 bytes
// gives an empty text.
std::vector<TextCommand> TextCommands(const SimMgr& mgr, const std::string& device) {
    std::vector<TextCommand> out;
    for (const MngCommand& c : mgr.commands()) {
        if (c.mainType != 2 || (c.command != 5 && c.command != 64 && c.command != 68) || c.body.size() < 32) continue;
        TextCommand t;
        t.device = Field(c.body, 0, 32);
        if (!device.empty() && t.device != device) continue;
        t.command = c.command;
        t.text = Field(c.body, 32, c.body.size());
        out.push_back(t);
    }
    return out;
}

// The layout is device 32, value 4, data 256 and data length 4, which makes the 296 bytes required
// here.
std::vector<TransparentCommand> TransparentCommands(const SimMgr& mgr, const std::string& device) {
    std::vector<TransparentCommand> out;
    for (const MngCommand& c : mgr.commands()) {
        if (c.mainType != 2 || c.command != 36 || c.body.size() < 296) continue;
        TransparentCommand t;
        t.device = Field(c.body, 0, 32);
        if (!device.empty() && t.device != device) continue;
        t.value = I32(c.body, 32);
        // The length is taken as unsigned, so a negative one becomes huge and is cut to the 256
        // bytes of the data field. A length of 10 copies bytes 36 to 45.
        const size_t n = std::min<size_t>(256, uint32_t(I32(c.body, 292)));
        t.data.assign(c.body.begin() + 36, c.body.begin() + long(36 + n));
        out.push_back(t);
    }
    return out;
}

// The text field starts at 84 and is 256 wide, hence the minimum of 340 bytes; longer bodies are
// accepted and the rest ignored.
std::vector<DispatchCommand> DispatchCommands(const SimMgr& mgr, const std::string& device) {
    std::vector<DispatchCommand> out;
    for (const MngCommand& c : mgr.commands()) {
        if (c.mainType != 2 || c.command != 34 || c.body.size() < 340) continue;
        DispatchCommand d;
        d.device = Field(c.body, 0, 32);
        if (!device.empty() && d.device != device) continue;
        d.dispatchId = Field(c.body, 32, 40);
        d.kind = I32(c.body, 72);
        d.lng = I32(c.body, 76);
        d.lat = I32(c.body, 80);
        d.text = Field(c.body, 84, 256);
        out.push_back(d);
    }
    return out;
}

std::vector<ControlCommand> ControlCommands(const SimMgr& mgr, const std::string& device) {
    std::vector<ControlCommand> out;
    for (const MngCommand& c : mgr.commands()) {
        if (c.mainType != 2 || c.command != 7 || c.body.size() < 548) continue;
        ControlCommand k;
        k.device = Field(c.body, 0, 32);
        if (!device.empty() && k.device != device) continue;
        k.code = uint32_t(I32(c.body, 32));
        k.text = Field(c.body, 36, 256);
        k.passwordDigest = Field(c.body, 292, 256);
        out.push_back(k);
    }
    return out;
}

// Unlike the other commands, these carry the device name at byte 4, and DeviceCommandAnswerFor has
// to use the same offset.
std::vector<SmsCommand> SmsCommands(const SimMgr& mgr, const std::string& device) {
    std::vector<SmsCommand> out;
    for (const MngCommand& c : mgr.commands()) {
        if (c.mainType != 2 || (c.command != 3 && c.command != 62) || c.body.size() < 216) continue;
        SmsCommand s;
        s.device = Field(c.body, 4, 32);
        if (!device.empty() && s.device != device) continue;
        s.command = c.command;
        s.phone = Field(c.body, 36, 32);
        s.text = Field(c.body, 68, 148);
        out.push_back(s);
    }
    return out;
}

// Zero for both removes the entry, which is the same as never having set one.
void SetDeviceCommandAnswer(const std::string& device, int result, int delayMs) {
    std::lock_guard g(g_lock);
    if (result == 0 && delayMs == 0) g_answers.erase(device);
    else g_answers[device] = DeviceCommandAnswer{result, delayMs};
}

void ClearDeviceCommandAnswers() {
    std::lock_guard g(g_lock);
    g_answers.clear();
}

// Commands outside the device set get the default answer before the body is looked at, so a switch
// cannot affect them.
DeviceCommandAnswer DeviceCommandAnswerFor(uint8_t mainType, uint16_t command, const std::vector<uint8_t>& body) {
    if (!IsDeviceCommand(mainType, command)) return {};
    const bool sms = command == 3 || command == 62;
    const std::string device = sms ? Field(body, 4, 32) : Field(body, 0, 32);
    std::lock_guard g(g_lock);
    const auto it = g_answers.find(device);
    return it == g_answers.end() ? DeviceCommandAnswer{} : it->second;
}

void SetTextOptions(int utf8Flag, int featureLevel) {
    std::lock_guard g(g_lock);
    g_utf8 = utf8Flag;
    g_level = featureLevel;
}

uint8_t AppInfoUtf8Flag() {
    std::lock_guard g(g_lock);
    return g_utf8 < 0 ? 0 : uint8_t(g_utf8);
}

// The fleet's level is passed in on each call, so the default follows the fleet and is not
// remembered here.
uint8_t AppInfoFeatureLevel(int fleetLevel) {
    std::lock_guard g(g_lock);
    return uint8_t(g_level < 0 ? fleetLevel : g_level);
}

// A negative ability marks one that is not set. Devices with their own value are left alone, even
// if it lacks the bit.
void GiveTextAbility(Fleet& fleet) {
    for (Vehicle& v : fleet.vehicles)
        for (Device& d : v.devices)
            if (d.ability < 0) d.ability = int64_t(d.Ability() | (1u << 3));
}

std::vector<uint8_t> UserTransparentAnswer(const std::vector<uint8_t>& req, const Fleet& fleet) {
    const auto starts = [&](const char* p) {
        const size_t n = std::strlen(p);
        // Compares raw bytes after a length check, because the request need not end in a zero.
        return req.size() >= n && std::memcmp(req.data(), p, n) == 0;
    };
    const bool rename = starts("@RENAMEV7") || starts("@RENAMEV6");
    const bool status = starts("@#,1,");
    std::lock_guard g(g_lock);
    // The nine-character prefix and one more byte precede the vehicle id at 10, and the name
    // starts at 14.
    if (rename && req.size() >= 14) {
        RenameRequest r;
        r.v7 = req[8] == '7';
        r.vehicleId = I32(req, 10);
        r.name = Field(req, 14, req.size() - 14);
        g_renames.push_back(r);
    } else if (status) {
        const std::string text = Field(req, 0, req.size());
        StatusRequest s;
        // Both numbers must parse for the request to be logged; the answer is 0 either way.
        if (std::sscanf(text.c_str(), "@#,1,%d,%d", &s.status, &s.deviceId) == 2) g_status.push_back(s);
    }
    // Checked after the logging above, so a test that forces a reply can still see what was asked.
    if (g_forcedReply) return *g_forcedReply;
    if (status) return U32Reply(0);
    if (!rename) return req;
    // A rename this short was not logged, so it must be refused before back() is read below.
    if (req.size() < 14) return U32Reply(1);
    const RenameRequest& r = g_renames.back();
    const Vehicle* target = nullptr;
    for (const Vehicle& v : fleet.vehicles) {
        const auto renamed = g_renamed.find(v.id);
        // A name given by an earlier rename hides the fleet's name, which frees the old one for
        // other vehicles.
        const std::string& name = renamed != g_renamed.end() ? renamed->second : v.name;
        // The vehicle itself is exempt from the clash check, so renaming it to its present name
        // succeeds. With vehicle 1 "A" and 2 "B", renaming 1 to "B" gives 1; once 2 has become
        // "C", it gives 0, provided 2's idno is not "B".
        if (v.id == r.vehicleId) target = &v;
        else if (name == r.name || v.idno == r.name) return U32Reply(1);
    }
    if (!target || r.name.empty()) return U32Reply(1);
    // The fleet is const here, so the new name is kept beside it.
    g_renamed[r.vehicleId] = r.name;
    return U32Reply(0);
}

std::vector<RenameRequest> RenameRequests() {
    std::lock_guard g(g_lock);
    return g_renames;
}

std::vector<StatusRequest> StatusRequests() {
    std::lock_guard g(g_lock);
    return g_status;
}

// The bytes stay in force for later requests until nullopt is passed or ClearUserTransparent runs.
void SetUserTransparentReply(std::optional<std::vector<uint8_t>> bytes) {
    std::lock_guard g(g_lock);
    g_forcedReply = std::move(bytes);
}

// Also drops the renames, so the fleet's own names count again in the clash check.
void ClearUserTransparent() {
    std::lock_guard g(g_lock);
    g_renames.clear();
    g_status.clear();
    g_renamed.clear();
    g_forcedReply.reset();
}

}  // namespace fleetsim
