#pragma once
// The simulated platform's fleet: users, groups, vehicles, devices, channels.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fleetsim {

struct Channel {
    std::string name;
    int freePresets = 0;
};

struct Device {
    std::string idno;
    std::vector<Channel> channels;
};

struct Vehicle {
    int id = 0;
    std::string idno;
    std::string name;
    int group = 0;
    std::vector<Device> devices;
};

struct Group {
    int id = 0;
    std::string name;
    int parent = 0;
};

struct User {
    std::string name;
    std::string password;
    // When not 0, every login of this user is answered with this result byte.
    int loginResult = 0;
};

struct Fleet {
    std::vector<User> users;
    std::vector<Group> groups;
    std::vector<Vehicle> vehicles;

    const User* FindUser(const std::string& name) const;
    const Device* FindDevice(const std::string& idno) const;
};

// Reads a fleet description (JSON); nullopt and a reason when it is not one.
std::optional<Fleet> ParseFleet(const std::string& json, std::string* error = nullptr);
std::optional<Fleet> LoadFleet(const std::string& path, std::string* error = nullptr);
// A large fleet for load tests: the users "admin"/"admin" and "user1".."userN".
Fleet GenerateFleet(int groups, int vehicles, int devicesPerVehicle, int channels, uint32_t seed = 1);

}  // namespace fleetsim
