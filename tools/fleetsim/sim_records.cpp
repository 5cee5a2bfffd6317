#include "sim_records.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platlink/cmd_head.h"
#include "sim_util.h"

namespace fleetsim {
namespace {

// A long name: the first 31 bytes in the primary field, the rest from position 31 on
// in the continuation field.
void SplitName(uint8_t* primary, uint8_t* cont, size_t contSize, const std::string& name) {
    PutText(primary, 31, name);
    if (name.size() > 31) std::memcpy(cont, name.data() + 31, std::min(name.size() - 31, contSize - 1));
}

// "1,2,...,n" into a field of `max` bytes (no terminator added).
void PutChannelList(uint8_t* p, size_t max, size_t channels) {
    size_t at = 0;
    char digits[24];
    for (size_t c = 1; c <= channels && at < max; ++c) {
        if (c > 1) p[at++] = ',';
        size_t n = 0;
        for (size_t v = c; v; v /= 10) digits[n++] = char('0' + v % 10);
        while (n && at < max) p[at++] = uint8_t(digits[--n]);
    }
}

// A reply of `bodySize` zero bytes behind its header (result 0).
Bytes Reply(uint8_t mainType, uint16_t command, size_t bodySize) {
    Bytes m(kHead + bodySize, 0);
    platlink::MakeCmdHead(m.data(), mainType, command, uint32_t(m.size()), "", 0);
    return m;
}

bool AnyOnline(const Vehicle& v) {
    for (const auto& d : v.devices)
        if (d.online) return true;
    return false;
}

}  // namespace

void WriteGroup(uint8_t* r, const Group& g) {
    PutU32(r, uint32_t(g.id));
    SplitName(r + 4, r + 40, 48, g.name);
    PutU32(r + 36, uint32_t(g.parent));
    r[88] = g.parent == 0 ? 1 : 2;
}

size_t ChannelNamesAt(const Vehicle& v, VehicleLayout layout) {
    const bool fixedRecorder = !v.devices.empty() && v.devices[0].type == Device::kFixedRecorder;
    return layout.olderUtf8 && fixedRecorder ? 232 : 236;
}

void WriteVehicle(uint8_t* r, const Vehicle& v, VehicleLayout layout) {
    PutU32(r, uint32_t(v.id));
    PutText(r + 4, 31, v.idno);
    SplitName(r + 36, r + 106, 94, v.name);
    if (!v.devices.empty()) PutText(r + 68, 15, v.devices[0].sim);
    // the vehicle is of its main device's type (older servers know no other device)
    PutU32(r + 84, uint32_t(v.devices.empty() ? Device::kMobileRecorder : v.devices[0].type));
    PutU32(r + 92, uint32_t(v.group));
    PutU32(r + 96, AnyOnline(v) ? 1 : 0);
    r[104] = v.devices.empty() ? 0 : uint8_t(v.devices[0].channels.size());
    r[105] = uint8_t(v.icon);
    // the names of the first device's channels: twelve fields of 16 bytes
    if (!v.devices.empty()) {
        const size_t at = ChannelNamesAt(v, layout);
        for (size_t c = 0; c < v.devices[0].channels.size() && c < 12; ++c)
            PutText(r + at + 16 * c, 15, v.devices[0].channels[c].name);
    }
    if (!v.devices.empty()) {
        r[200] = uint8_t(v.devices[0].protocol);
        r[203] = uint8_t(v.devices[0].factoryType);
    }
}

void WriteRelation(uint8_t* r, const Vehicle& v, size_t device) {
    const Device& d = v.devices[device];
    PutU32(r, uint32_t(RelationDeviceId(v, device)));
    PutText(r + 4, 31, v.idno);
    PutText(r + 36, 31, d.idno);
    PutText(r + 68, 15, d.sim);
    PutChannelList(r + 84, 39, d.channels.size());
    PutU32(r + 244, d.Ability());
    PutU32(r + 248, uint32_t(d.type));
    r[256] = device == 0 ? 1 : 0;
    r[257] = uint8_t(d.protocol);
    r[260] = uint8_t(d.factoryType);
    PutU32(r + 264, d.online ? 1 : 0);
}

void WriteState(uint8_t* r, const char* idno, size_t idnoLen, const Device* dev) {
    std::memset(r, 0, 32);
    std::memcpy(r, idno, std::min<size_t>(idnoLen, 31));
    // 2024-05-01 08:30:00, packed
    const uint32_t t = 24u | (5u << 6) | (1u << 10) | (8u << 15) | (30u << 20);
    PutU32(r + 32, dev ? t : 0);
    // an offline device's record is its last known state: the position (valid) and
    // the disk as they were (no disk bits would read as a missing disk, an alarm the
    // device never raised); its status byte tells it is offline
    PutU32(r + 32 + 16, dev ? 1u | dev->DiskBits() : 0u);
    PutU32(r + 32 + 40, dev ? uint32_t(dev->lng) : 0);
    PutU32(r + 32 + 44, dev ? uint32_t(dev->lat) : 0);
}

std::array<uint8_t, kGroupRec> EncodeGroup(const Group& g) {
    std::array<uint8_t, kGroupRec> r{};
    WriteGroup(r.data(), g);
    return r;
}

std::array<uint8_t, kVehicleRec> EncodeVehicle(const Vehicle& v, VehicleLayout layout) {
    std::array<uint8_t, kVehicleRec> r{};
    WriteVehicle(r.data(), v, layout);
    return r;
}

std::array<uint8_t, kRelationRec> EncodeRelation(const Vehicle& v, size_t device) {
    std::array<uint8_t, kRelationRec> r{};
    WriteRelation(r.data(), v, device);
    return r;
}

std::array<uint8_t, kStateRec> EncodeState(const std::string& idno, const Device* dev) {
    std::array<uint8_t, kStateRec> r{};
    WriteState(r.data(), idno.c_str(), idno.size(), dev);
    return r;
}

Bytes DevListReply(const Fleet& fleet, uint16_t command, bool inflateCounts, VehicleLayout layout) {
    const bool relations = command == 76;
    size_t relationCount = 0;
    if (relations)
        for (const auto& v : fleet.vehicles) relationCount += v.devices.size();
    const size_t counts = relations ? 12 : 8;
    Bytes m = Reply(2, uint16_t(command + 1), counts + fleet.groups.size() * kGroupRec +
                                                 fleet.vehicles.size() * kVehicleRec + relationCount * kRelationRec);
    uint8_t* p = m.data() + kHead;
    PutU32(p, uint32_t(fleet.groups.size() + (inflateCounts ? 2 : 0)));
    PutU32(p + 4, uint32_t(fleet.vehicles.size()));
    if (relations) PutU32(p + 8, uint32_t(relationCount));
    p += counts;
    for (const auto& g : fleet.groups) WriteGroup(p, g), p += kGroupRec;
    for (const auto& v : fleet.vehicles) WriteVehicle(p, v, layout), p += kVehicleRec;
    if (relations)
        for (const auto& v : fleet.vehicles)
            for (size_t d = 0; d < v.devices.size(); ++d) WriteRelation(p, v, d), p += kRelationRec;
    return m;
}

void DevStatesReply(Bytes& m, bool reuse, const Fleet& fleet, const std::vector<uint8_t>& req, bool reversed,
                    bool inflateCounts) {
    size_t n = 0;
    if (req.size() >= 8) n = std::min<size_t>(GetU32(req.data()), (req.size() - 8) / 32);
    const size_t states = n * kStateRec;
    // With inflated counts only the first half of the states goes out.
    const size_t size = kHead + (inflateCounts ? states / 2 : states + n);
    if (!reuse || inflateCounts || m.size() != size) m.assign(size, 0);
    platlink::MakeCmdHead(m.data(), 2, 14, uint32_t(size), "", 0);
    uint8_t* body = m.data() + kHead;
    // identities [from, to) of the request
    auto answer = [&](size_t from, size_t to) {
        const std::vector<const Device*> found = fleet.FindReporters(req.data() + 8 + 32 * from, 32, to - from);
        uint8_t state[kStateRec];
        for (size_t i = from; i < to; ++i) {
            const char* idno = reinterpret_cast<const char*>(&req[8 + 32 * i]);
            const size_t len = strnlen(idno, 32);
            const Device* d = found[i - from];
            const size_t at = (reversed ? n - 1 - i : i) * kStateRec;
            if (!inflateCounts) {
                WriteState(body + at, idno, len, d);
                body[states + at / kStateRec] = d && d->online ? 1 : 0;  // its status byte after the states
            } else if (at < states / 2) {
                std::memset(state, 0, sizeof state);
                WriteState(state, idno, len, d);
                std::memcpy(body + at, state, std::min(kStateRec, states / 2 - at));
            }
        }
    };
    // A whole fleet's poll is answered in parts side by side; each part writes its
    // own states and status bytes.
    constexpr size_t kPart = 50000;
    const size_t parts = std::min<size_t>({4, std::max(1u, std::thread::hardware_concurrency()), (n + kPart - 1) / kPart});
    if (parts <= 1) {
        answer(0, n);
        return;
    }
    std::vector<std::thread> helpers;
    const size_t each = (n + parts - 1) / parts;
    for (size_t p = 1; p < parts; ++p) helpers.emplace_back(answer, p * each, std::min(n, (p + 1) * each));
    answer(0, each);
    for (auto& t : helpers) t.join();
}

void DriveStatesReply(Bytes& m, bool reuse, const Fleet& fleet, bool inflateCounts) {
    const size_t size = kHead + 4 + fleet.vehicles.size() * kDriveStatusRec;
    if (!reuse || m.size() != size) m.assign(size, 0);
    platlink::MakeCmdHead(m.data(), 6, 89, uint32_t(size), "", 0);
    uint8_t* body = m.data() + kHead;
    PutU32(body, uint32_t(fleet.vehicles.size() + (inflateCounts ? 2 : 0)));
    uint8_t* r = body + 4;
    for (const auto& v : fleet.vehicles) {
        // every field a record carries, written whole
        std::memset(r, 0, 32);
        PutText(r, 31, v.idno);
        PutU32(r + 32, AnyOnline(v) ? 1 : 0);
        PutU32(r + 36, v.devices.empty() ? 0 : uint32_t(v.devices[0].lng));
        PutU32(r + 40, v.devices.empty() ? 0 : uint32_t(v.devices[0].lat));
        r += kDriveStatusRec;
    }
}

}  // namespace fleetsim
