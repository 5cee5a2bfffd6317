#include "fleet.h"

#include <json/json.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace fleetsim {

const User* Fleet::FindUser(const std::string& name) const {
    for (const auto& u : users)
        if (u.name == name) return &u;
    return nullptr;
}

const Device* Fleet::FindDevice(const std::string& idno) const {
    for (const auto& v : vehicles)
        for (const auto& d : v.devices)
            if (d.idno == idno) return &d;
    return nullptr;
}

std::optional<Fleet> ParseFleet(const std::string& json, std::string* error) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errs;
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errs) || !root.isObject()) {
        if (error) *error = errs.empty() ? "not a JSON object" : errs;
        return std::nullopt;
    }
    auto text = [](const Json::Value& v, const char* key) {
        const Json::Value& x = v[key];
        return x.isString() ? x.asString() : std::string();
    };
    auto num = [](const Json::Value& v, const char* key) {
        const Json::Value& x = v[key];
        return x.isInt() ? x.asInt() : 0;
    };
    Fleet fleet;
    for (const auto& u : root["users"]) {
        if (!u.isObject()) continue;
        fleet.users.push_back(User{text(u, "name"), text(u, "password"), num(u, "loginResult")});
    }
    for (const auto& g : root["groups"]) {
        if (!g.isObject()) continue;
        fleet.groups.push_back(Group{num(g, "id"), text(g, "name"), num(g, "parent")});
    }
    for (const auto& v : root["vehicles"]) {
        if (!v.isObject()) continue;
        Vehicle veh{num(v, "id"), text(v, "idno"), text(v, "name"), num(v, "group"), {}};
        for (const auto& d : v["devices"]) {
            if (!d.isObject()) continue;
            Device dev{text(d, "idno"), {}};
            for (const auto& c : d["channels"]) {
                if (!c.isObject()) continue;
                dev.channels.push_back(Channel{text(c, "name"), num(c, "freePresets")});
            }
            veh.devices.push_back(std::move(dev));
        }
        fleet.vehicles.push_back(std::move(veh));
    }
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

Fleet GenerateFleet(int groups, int vehicles, int devicesPerVehicle, int channels, uint32_t seed) {
    std::mt19937 rng(seed);
    Fleet fleet;
    fleet.users.push_back(User{"admin", "admin", 0});
    for (int i = 1; i <= 10; ++i) fleet.users.push_back(User{"user" + std::to_string(i), "pass" + std::to_string(i), 0});
    if (groups < 1) groups = 1;
    for (int g = 1; g <= groups; ++g)
        fleet.groups.push_back(Group{g, "Group " + std::to_string(g), g == 1 ? 0 : int(1 + rng() % unsigned(g - 1))});
    for (int v = 1; v <= vehicles; ++v) {
        Vehicle veh{v, "V" + std::to_string(100000 + v), "Vehicle " + std::to_string(v),
                    int(1 + rng() % unsigned(groups)), {}};
        for (int d = 0; d < devicesPerVehicle; ++d) {
            Device dev{std::to_string(10000000 + v * 10 + d), {}};
            for (int c = 1; c <= channels; ++c) dev.channels.push_back(Channel{"CH" + std::to_string(c), int(rng() % 9)});
            veh.devices.push_back(std::move(dev));
        }
        fleet.vehicles.push_back(std::move(veh));
    }
    return fleet;
}

}  // namespace fleetsim
