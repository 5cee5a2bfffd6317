#pragma once
// The last device login (a short user name and password kept on the device) the
// operator entered for each device, so the device login dialog can be preset.
//
// A login is kept under the vehicle of the device tree (its vehicle id).
//
// The file "DevUserInfo" in the user's device-login folder holds 20-byte records in
// ascending vehicle id: int32 id, 8 bytes user name, 8 bytes password field (narrow,
// at most 7 characters, NUL-padded). Passwords are kept in the secret store under
// "devuser:<folder>:<id>" (the store's folder, so two users of one desktop keep
// their own), never in the file: the file's password field stays zero, and a
// password found there (a file written before) moves into a persistent secret
// store and the file is rewritten without it. The file is written whole beside its
// place (0600) and renamed over it; a failed write is logged and leaves the old file.
#include <cstdint>
#include <map>
#include <string>

#include "fleetbase/fleet/fleet_ids.h"

class CDevUserInfo {
public:
    static constexpr size_t kRecordSize = 20;
    static constexpr char kFileName[] = "DevUserInfo";

    static CDevUserInfo& Instance();

    // Reads the file from the device-login folder of the settings.
    void Load();
    void Load(const std::string& folder);
    // 1 and at most 6 characters of each text for a known id; else 0.
    int GetDevUser(fleetbase::VehicleId vehicle, std::wstring& user, std::wstring& password) const;
    // Keeps at most 7 characters of each (as narrow text) and writes the file.
    void SetDevUser(fleetbase::VehicleId vehicle, const std::wstring& user, const std::wstring& password);
    // Writes every record; false (and nothing changed) when the file cannot be written.
    bool Save() const;

    size_t Count() const { return users_.size(); }
    // The secret store's key of a device's password.
    std::wstring SecretKey(fleetbase::VehicleId vehicle) const;

private:
    std::string folder_;
    std::string path_;
    std::map<fleetbase::VehicleId, std::string> users_;  // user name (narrow, at most 7 bytes)
};
