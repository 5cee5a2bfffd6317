/*
 * Builds fleets from JSON or from a seeded generator and finds users, devices and vehicles in them
 * by name or identity. Both builders finish with IndexDevices, which maps identities to positions
 * in the vectors. Lookups check an index entry against the identity stored there and search
 * linearly if it is stale, but an identity absent from a filled index counts as unknown without a
 * search. IndexDevices must therefore run again after vehicles or devices are added or renamed.
 * Returned pointers lead into the fleet's vectors and can dangle once those change.
 */
#include "fleet.h"

#include <json/json.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace fleetsim {

// The first user of that name wins; null when there is none.
const User* Fleet::FindUser(const std::string& name) const {
    for (const auto& u : users)
        if (u.name == name) return &u;
    return nullptr;
}

// The indexes hold positions rather than pointers, so they remain usable in a copied or moved
// fleet. For a repeated identity emplace keeps the first entry, which is also what the linear
// search would find.
void Fleet::IndexDevices() {
    deviceIndex_.clear();
    vehicleIndex_.clear();
    vehicleIndex_.reserve(vehicles.size());
    for (size_t i = 0; i < vehicles.size(); ++i) vehicleIndex_.emplace(vehicles[i].idno, uint32_t(i));
    size_t n = 0;
    for (const auto& v : vehicles) n += v.devices.size();
    deviceIndex_.reserve(n);
    // Stays true only while every device identity is new. With a duplicate, the cursor in
    // FindReporters could return the second device where FindDevice returns the first.
    walkDevices_ = true;
    for (size_t i = 0; i < vehicles.size(); ++i)
        for (size_t d = 0; d < vehicles[i].devices.size(); ++d)
            walkDevices_ &= deviceIndex_.emplace(vehicles[i].devices[d].idno, std::make_pair(uint32_t(i), uint32_t(d))).second;
    // The vehicle walk needs unique vehicle identities, none of which is also a device identity:
    // FindReporter prefers the device, and the walk would answer with the vehicle's reporter
    // instead.
    walkVehicles_ = vehicleIndex_.size() == vehicles.size();
    for (size_t i = 0; i < vehicles.size() && walkVehicles_; ++i) walkVehicles_ = !deviceIndex_.count(vehicles[i].idno);
}

const Device* Fleet::FindDevice(const std::string& idno) const {
    if (!deviceIndex_.empty()) {
        auto it = deviceIndex_.find(idno);
        if (it == deviceIndex_.end()) return nullptr;
        const auto [v, d] = it->second;
        // The bounds catch vectors that have shrunk, the comparison catches entries that have
        // moved or been renamed.
        if (v < vehicles.size() && d < vehicles[v].devices.size() && vehicles[v].devices[d].idno == idno)
            return &vehicles[v].devices[d];
        // stale index: fall back to a search
    }
    for (const auto& v : vehicles)
        for (const auto& d : v.devices)
            if (d.idno == idno) return &d;
    return nullptr;
}

namespace {

// A vehicle reports through its first online device, else its first device.
const Device* ReporterOf(const Vehicle& v) {
    for (const Device& d : v.devices)
        if (d.online) return &d;
    return v.devices.empty() ? nullptr : &v.devices.front();
}

}  // namespace

const Device* Fleet::FindReporter(const std::string& idno) const {
    // A device identity takes precedence over an equal vehicle identity. Null can also mean a
    // known vehicle that has no devices.
    if (const Device* d = FindDevice(idno)) return d;
    if (!vehicleIndex_.empty()) {
        auto it = vehicleIndex_.find(idno);
        if (it == vehicleIndex_.end()) return nullptr;
        if (it->second < vehicles.size() && vehicles[it->second].idno == idno)
            return ReporterOf(vehicles[it->second]);
        // stale index: fall back to a search
    }
    for (const auto& v : vehicles)
        if (v.idno == idno) return ReporterOf(v);
    return nullptr;
}

// Resolves n fixed-width fields lying `stride` bytes apart, each with up to 32 readable bytes;
// result i belongs to field i and is null when unknown. Two cursors expect the next device and the
// next vehicle in fleet order, so a list in that order is answered by plain comparisons without
// building strings or hashing.
std::vector<const Device*> Fleet::FindReporters(const uint8_t* fields, size_t stride, size_t n) const {
    std::vector<const Device*> out(n, nullptr);
    size_t dv = 0, dd = 0;  // the device walk: vehicle dv, its device dd
    size_t vv = 0;          // the vehicle walk
    std::string idno;
    for (size_t i = 0; i < n; ++i) {
        const char* field = reinterpret_cast<const char*>(fields + stride * i);
        // A field using all 32 bytes has no terminator, hence the bounded length.
        const size_t len = strnlen(field, 32);
        auto is = [&](const std::string& s) { return s.size() == len && std::memcmp(s.data(), field, len) == 0; };
        // Moves past finished vehicles and those without devices, so that dd is a valid index in
        // the comparison below.
        if (walkDevices_) {
            while (dv < vehicles.size() && dd >= vehicles[dv].devices.size()) ++dv, dd = 0;
            if (dv < vehicles.size() && is(vehicles[dv].devices[dd].idno)) {
                out[i] = &vehicles[dv].devices[dd++];
                continue;
            }
        }
        if (walkVehicles_ && vv < vehicles.size() && is(vehicles[vv].idno)) {
            out[i] = ReporterOf(vehicles[vv++]);
            continue;
        }
        idno.assign(field, len);
        out[i] = FindReporter(idno);
        // out of step: the walks go on after this identity
        auto d = deviceIndex_.find(idno);
        // With devices A, B, C, D in one vehicle and the list A, C, D, A matches the cursor, C
        // does not match B and is looked up, and dd becomes 3, so D matches directly again. An
        // unknown identity leaves both cursors where they are.
        if (d != deviceIndex_.end()) dv = d->second.first, dd = d->second.second + 1;
        auto v = vehicleIndex_.find(idno);
        if (v != vehicleIndex_.end()) vv = v->second + 1;
    }
    return out;
}

std::optional<Fleet> ParseFleet(const std::string& json, std::string* error) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errs;
    // A root that is valid JSON but no object has no parser message, so it gets its own text
    // below.
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errs) || !root.isObject()) {
        if (error) *error = errs.empty() ? "not a JSON object" : errs;
        return std::nullopt;
    }
    // Missing keys and values of another type read as an empty string here and as 0 in `num`, so
    // most mistakes in a fleet file do not stop it from loading.
    auto text = [](const Json::Value& v, const char* key) {
        const Json::Value& x = v[key];
        return x.isString() ? x.asString() : std::string();
    };
    auto num = [](const Json::Value& v, const char* key) {
        const Json::Value& x = v[key];
        return x.isInt() ? x.asInt() : 0;
    };
    Fleet fleet;
    int nextUser = 1;
    // A missing list is a null value and its loop runs zero times, which makes each of these
    // sections optional.
    for (const auto& u : root["users"]) {
        if (!u.isObject()) continue;
        User user;
        user.name = text(u, "name");
        user.password = text(u, "password");
        user.loginResult = num(u, "loginResult");
        // Users without an id count on from the one before: after an explicit 10 the next gets 11.
        user.id = u.isMember("id") ? num(u, "id") : nextUser;
        nextUser = user.id + 1;
        user.parent = num(u, "parent");
        user.privilegeMode = num(u, "privilegeMode");
        user.privileges = text(u, "privileges");
        // Checked first so that an absent key keeps the default of User; a bare `text` would
        // overwrite it with an empty string.
        if (u["functions"].isString()) user.functions = text(u, "functions");
        if (u["serverConfig"].isInt()) user.serverConfig = num(u, "serverConfig");
        user.accountKind = num(u, "accountKind");
        const Json::Value& m = u["map"];
        if (m.isObject()) user.mapType = num(m, "type"), user.mapLng = num(m, "lng"), user.mapLat = num(m, "lat"),
                          user.mapZoom = num(m, "zoom");
        fleet.users.push_back(std::move(user));
    }
    const Json::Value& app = root["app"];
    if (app.isObject()) {
        if (app["webPort"].isInt()) fleet.app.webPort = num(app, "webPort");
        if (app["webHost"].isString()) fleet.app.webHost = text(app, "webHost");
        fleet.app.fileHost = text(app, "fileHost");
        if (app["mapTextLevel"].isInt()) fleet.app.mapTextLevel = num(app, "mapTextLevel");
        fleet.app.clientVersion = num(app, "clientVersion");
    }
    for (const auto& a : root["alarmShield"])
        if (a.isInt()) fleet.alarmShield.push_back(uint32_t(a.asInt()));
    for (const auto& m : root["markers"]) {
        if (!m.isObject()) continue;
        fleet.markers.push_back(Marker{num(m, "id"), num(m, "class"), num(m, "type"), text(m, "name"),
                                       text(m, "lngs"), text(m, "lats")});
    }
    for (const auto& l : root["lines"])
        if (l.isObject()) fleet.lines.push_back(MapLine{num(l, "id"), text(l, "name")});
    for (const auto& a : root["alarms"])
        if (a.isObject()) fleet.alarms.push_back(Alarm{text(a, "dev"), num(a, "type"), uint32_t(num(a, "time"))});
    for (const auto& l : root["userLogs"])
        if (l.isObject()) fleet.userLogs.push_back(UserLog{num(l, "type"), text(l, "text")});
    if (root["trackPoints"].isInt()) fleet.trackPoints = root["trackPoints"].asInt();
    for (const auto& g : root["groups"]) {
        if (!g.isObject()) continue;
        fleet.groups.push_back(Group{num(g, "id"), text(g, "name"), num(g, "parent")});
    }
    for (const auto& v : root["vehicles"]) {
        if (!v.isObject()) continue;
        Vehicle veh{num(v, "id"), text(v, "idno"), text(v, "name"), num(v, "group"), {}};
        if (v["icon"].isInt()) veh.icon = num(v, "icon");
        for (const auto& d : v["devices"]) {
            if (!d.isObject()) continue;
            Device dev{text(d, "idno"), {}};
            for (const auto& c : d["channels"]) {
                if (!c.isObject()) continue;
                dev.channels.push_back(Channel{text(c, "name"), num(c, "freePresets")});
            }
            dev.sim = text(d, "sim");
            dev.online = d["online"].isBool() && d["online"].asBool();
            dev.lng = num(d, "lng");
            dev.lat = num(d, "lat");
            dev.ip = text(d, "ip");
            if (d["ability"].isUInt()) dev.ability = d["ability"].asUInt();
            // Only the two low bits are kept, so 5 becomes 1; an absent key leaves the default.
            if (d["disk"].isInt()) dev.disk = num(d, "disk") & 3;
            dev.protocol = num(d, "protocol") & 0xFF;
            dev.factoryType = num(d, "factoryType") & 0xFF;
            // The one field whose bad value rejects the whole fleet. An absent type keeps the
            // default, but a present one that is no integer reads as 0 and is refused.
            if (d.isMember("type")) {
                dev.type = num(d, "type");
                if (dev.type < Device::kMobileRecorder || dev.type > Device::kOtherDevice) {
                    if (error) *error = "device " + dev.idno + ": \"type\" must be 1 to 4";
                    return std::nullopt;
                }
            }
            veh.devices.push_back(std::move(dev));
        }
        fleet.vehicles.push_back(std::move(veh));
    }
    // Must follow the last change to the vehicles, since the index records their positions.
    fleet.IndexDevices();
    return fleet;
}

std::optional<Fleet> LoadFleet(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseFleet(ss.str(), error);
}

// The same arguments give the same fleet, because every random value comes from one generator in a
// fixed order. An added or removed draw changes all values after it.
Fleet GenerateFleet(int groups, int vehicles, int devicesPerVehicle, int channels, uint32_t seed) {
    std::mt19937 rng(seed);
    Fleet fleet;
    User admin;
    admin.name = admin.password = "admin";
    admin.id = 1;
    fleet.users.push_back(admin);
    for (int i = 1; i <= 10; ++i) {
        User u;
        u.name = "user" + std::to_string(i);
        u.password = "pass" + std::to_string(i);
        u.id = 1 + i;
        u.parent = 1;
        fleet.users.push_back(u);
    }
    // At least one group is needed, as the vehicles' group is drawn modulo this number.
    if (groups < 1) groups = 1;
    // A parent is drawn from the groups already made, 1 to g - 1, so the tree has no cycles. Group
    // 1 is the root and skips the draw, which would divide by zero.
    for (int g = 1; g <= groups; ++g)
        fleet.groups.push_back(Group{g, "Group " + std::to_string(g), g == 1 ? 0 : int(1 + rng() % unsigned(g - 1))});
    for (int v = 1; v <= vehicles; ++v) {
        // The leading letter keeps vehicle identities apart from the all-digit device identities,
        // as the vehicle walk requires.
        Vehicle veh{v, "V" + std::to_string(100000 + v), "Vehicle " + std::to_string(v),
                    int(1 + rng() % unsigned(groups)), {}};
        veh.icon = 1 + (v - 1) % 10;  // every icon type in turn
        for (int d = 0; d < devicesPerVehicle; ++d) {
            // Vehicle 12's device 3 is 10000123. Identities are unique for up to ten devices per
            // vehicle; an eleventh of vehicle 1 would be 10000020, the first of vehicle 2.
            Device dev{std::to_string(10000000 + v * 10 + d), {}};
            dev.online = rng() % 2;
            dev.lng = int32_t(kLandLon * 1e6) + int32_t(rng() % uint32_t(kLandLonSpan * 1e6));
            dev.lat = int32_t(kLandLat * 1e6) + int32_t(rng() % uint32_t(kLandLatSpan * 1e6));
            for (int c = 1; c <= channels; ++c) dev.channels.push_back(Channel{"CH" + std::to_string(c), int(rng() % 9)});
            veh.devices.push_back(std::move(dev));
        }
        fleet.vehicles.push_back(std::move(veh));
    }
    fleet.IndexDevices();
    return fleet;
}

// Of twenty consecutive vehicles three are mobile terminals, one a fixed recorder and sixteen
// mobile recorders. The second value is a protocol to set, with -1 meaning that the device keeps
// its own; vehicle 27 gives remainder 7 and so protocol 2.
std::pair<int, int> MixedDeviceType(int vehicle) {
    switch (vehicle % 20) {
    case 5:
    case 15: return {Device::kMobileTerminal, -1};
    case 7: return {Device::kMobileTerminal, 2};
    case 17: return {Device::kFixedRecorder, -1};
    default: return {Device::kMobileRecorder, -1};
    }
}

// Depends only on vehicle ids, so a repeated call changes nothing more. Identities and positions
// stay as they are, and the index needs no rebuild.
void MixDeviceTypes(Fleet& fleet) {
    for (Vehicle& v : fleet.vehicles) {
        const auto [type, protocol] = MixedDeviceType(v.id);
        for (Device& d : v.devices) {
            d.type = type;
            if (protocol >= 0) d.protocol = protocol;
        }
    }
}

}  // namespace fleetsim
