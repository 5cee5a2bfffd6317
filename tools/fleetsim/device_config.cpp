/*
 * Keeps per-device parameters, fixed replies, switches, configuration files and motion records in
 * one mutex-guarded store, and works out answers from them. A configuration request is padded to a
 * full record, then tried against the fixed replies, the two device models and last the kept
 * parameters. Motion datagrams are parsed, answered and applied here, but only for devices the
 * store knows. Logging a request and answering it are separate calls, so a request that gets no
 * reply can still be noted.
 */
#include "device_config.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "jt808_params.h"
#include "sim_util.h"
#include "text_params.h"

namespace fleetsim {
namespace {

// Guarded by its own lock as a whole. The mutex is not recursive, so a function holding it must
// not call another that takes it.
struct Store {
    std::mutex lock;
    std::vector<ConfigExchange> exchanges;
    // Device, then full request record, then reply. The keys are padded records, so a lookup must
    // pad its request in the same way.
    std::map<std::string, std::map<std::vector<uint8_t>, std::vector<uint8_t>>> replies;
    std::map<std::string, std::vector<uint8_t>> params;
    std::map<std::string, DeviceConfigSwitch> switches;
    std::map<std::string, std::string> files;
    // Keyed by device and channel; a missing channel reads as all zero.
    std::map<std::pair<std::string, int>, std::vector<uint8_t>> motion;
    std::map<std::string, int> motionRefusals;
};

// Built on first use, so it is ready even for callers that run during static initialisation.
Store& S() {
    static Store s;
    return s;
}

// Pads with zeros or cuts to 1028 bytes. Without this, a reply set for a short request would never
// equal the padded key that ConfigReplyFor looks up.
std::vector<uint8_t> Whole(const std::vector<uint8_t>& r) {
    std::vector<uint8_t> out(kParamRecord, 0);
    std::memcpy(out.data(), r.data(), std::min(r.size(), kParamRecord));
    return out;
}

}  // namespace

std::vector<ConfigExchange> ConfigExchanges(const std::string& device) {
    std::lock_guard g(S().lock);
    std::vector<ConfigExchange> out;
    for (const auto& e : S().exchanges)
        if (device.empty() || e.device == device) out.push_back(e);
    return out;
}

void NoteConfigExchange(const std::string& device, int type, const uint8_t* record, size_t size) {
    std::vector<uint8_t> req(kParamRecord, 0);
    // A null record is logged as all zeros.
    if (record) std::memcpy(req.data(), record, std::min(size, kParamRecord));
    std::lock_guard g(S().lock);
    S().exchanges.push_back(ConfigExchange{device, type, std::move(req)});
}

std::vector<uint8_t> ConfigReplyFor(const std::string& device, int type, const uint8_t* record, size_t size) {
    std::vector<uint8_t> req(kParamRecord, 0);
    if (record) std::memcpy(req.data(), record, std::min(size, kParamRecord));
    Store& s = S();
    // Held while the two device models below run, so they must not call back into functions that
    // take this lock.
    std::lock_guard g(s.lock);
    if (auto d = s.replies.find(device); d != s.replies.end())
        if (auto r = d->second.find(req); r != d->second.end()) return r->second;
    // the device models: key-value groups and JT/T 808 parameter tables
    if (auto r = TextParamReply(device, type, req)) return *r;
    if (auto r = Jt808ParamReply(device, type, req)) return *r;
    // Reached only when neither a fixed reply nor a model answered, so settings handled by those
    // do not show up in DeviceParams.
    if (type == 1) {
        s.params[device] = req;
        return req;
    }
    // Any type other than 1 is treated as a read.
    if (auto p = s.params.find(device); p != s.params.end()) return p->second;
    return req;
}

void SetConfigReply(const std::string& device, const std::vector<uint8_t>& request, const std::vector<uint8_t>& reply) {
    std::lock_guard g(S().lock);
    S().replies[device][Whole(request)] = Whole(reply);
}

// An empty vector means nothing was kept, which differs from a kept record of zeros.
std::vector<uint8_t> DeviceParams(const std::string& device) {
    std::lock_guard g(S().lock);
    auto p = S().params.find(device);
    return p == S().params.end() ? std::vector<uint8_t>() : p->second;
}

std::vector<uint8_t> ParamRecord(const std::string& data, int32_t length) {
    std::vector<uint8_t> r(kParamRecord, 0);
    // A negative length means the size of the data, at most 1024. Otherwise the field holds the
    // given number even if it disagrees with the data: "abc" gives 3, while "abc" with 2000 gives
    // 2000 and still only three data bytes.
    const int32_t n = length < 0 ? int32_t(std::min<size_t>(data.size(), 1024)) : length;
    std::memcpy(r.data(), &n, 4);
    std::memcpy(r.data() + 4, data.data(), std::min<size_t>(data.size(), 1024));
    return r;
}

void SetDeviceConfigSwitch(const std::string& device, const DeviceConfigSwitch& sw) {
    std::lock_guard g(S().lock);
    S().switches[device] = sw;
}

DeviceConfigSwitch DeviceConfigSwitchFor(const std::string& device) {
    std::lock_guard g(S().lock);
    auto it = S().switches.find(device);
    return it == S().switches.end() ? DeviceConfigSwitch{} : it->second;
}

void SetDeviceConfigFile(const std::string& device, const std::string& bytes) {
    std::lock_guard g(S().lock);
    S().files[device] = bytes;
}

// Nullopt tells a device without a file from one whose file is empty.
std::optional<std::string> DeviceConfigFile(const std::string& device) {
    std::lock_guard g(S().lock);
    auto it = S().files.find(device);
    if (it == S().files.end()) return std::nullopt;
    return it->second;
}

std::vector<uint8_t> MotionRecord(const std::string& device, int channel) {
    std::lock_guard g(S().lock);
    auto it = S().motion.find({device, channel});
    return it == S().motion.end() ? std::vector<uint8_t>(kMotionRecord, 0) : it->second;
}

void SetMotionRecord(const std::string& device, int channel, const std::vector<uint8_t>& record) {
    std::vector<uint8_t> r(kMotionRecord, 0);
    std::memcpy(r.data(), record.data(), std::min(record.size(), kMotionRecord));
    std::lock_guard g(S().lock);
    S().motion[{device, channel}] = std::move(r);
}

// A result of 0 keeps the entry, so the device still counts as modelled and answers from its
// records.
void SetMotionRefusal(const std::string& device, int result) {
    std::lock_guard g(S().lock);
    S().motionRefusals[device] = result;
}

// False means the datagram was not handled and nothing was sent; true means reply was called once.
bool MotionParamsDatagram(const uint8_t* data, size_t n, const std::function<void(const std::vector<uint8_t>&)>& reply) {
    if (n < kHead || data[5] != 2) return false;
    const uint16_t cmd = GetU16(data + 6);
    if (cmd != 19 && cmd != 21) return false;
    const uint16_t seq = GetU16(data + 2);
    const uint8_t* body = data + kHead;
    const size_t size = n - kHead;
    const std::string device = size >= 32 ? Text(body, 32) : std::string();
    const int channel = size >= 36 ? int(GetU32(body + 32)) : 0;
    int refusal = 0;
    {
        // The block ends the lock before MotionRecord and SetMotionRecord, which take it
        // themselves and would otherwise deadlock.
        std::lock_guard g(S().lock);
        // only devices given parameters or a refusal are modelled; the others keep the
        // built-in answers
        bool modelled = S().motionRefusals.count(device) != 0;
        // One record on any channel makes the whole device modelled.
        for (const auto& [key, record] : S().motion) modelled = modelled || key.first == device;
        if (!modelled) return false;
        if (auto it = S().motionRefusals.find(device); it != S().motionRefusals.end()) refusal = it->second;
    }
    // Device and channel take 36 bytes and a set needs the 44-byte record too, 80 in all. A
    // shorter body is refused with 1, whatever refusal was configured.
    if (size < 36 || (cmd == 21 && size < 36 + kMotionRecord)) refusal = 1;
    const bool read = cmd == 19;
    // The answer has the next command number, 20 or 22, and the request's sequence number. Only a
    // successful read gets room for a record.
    std::vector<uint8_t> m = Message(2, uint16_t(cmd + 1), uint8_t(refusal), seq, "", read && !refusal ? kMotionRecord : 0);
    if (!refusal) {
        if (read) {
            const std::vector<uint8_t> r = MotionRecord(device, channel);
            std::memcpy(m.data() + kHead, r.data(), kMotionRecord);
        } else {
            SetMotionRecord(device, channel, std::vector<uint8_t>(body + 36, body + 36 + kMotionRecord));
        }
    }
    reply(m);
    return true;
}

void ClearDeviceConfig() {
    Store& s = S();
    std::lock_guard g(s.lock);
    s.exchanges.clear();
    s.replies.clear();
    s.params.clear();
    s.switches.clear();
    s.files.clear();
    s.motion.clear();
    s.motionRefusals.clear();
    // Both run with the store's lock held, so they must not call back into this store.
    ClearTextParams();
    ClearJt808Params();
}

}  // namespace fleetsim
