#pragma once
// The last device login (a short user name and password kept on the device) the
// operator entered for each device, so the device login dialog can be preset.
//
// The file "DevUserInfo" in the user's device-login folder holds 20-byte records in
// ascending device id: int32 id, 8 bytes user name, 8 bytes password field (narrow,
// at most 7 characters, NUL-padded). Passwords are kept in the secret store under
// "devuser:<id>", never in the file: the file's password field stays zero, and a
// password found there (a file written before) moves into a persistent secret
// store and is blanked.
#include <cstdint>
#include <map>
#include <string>

class CDevUserInfo {
public:
    static constexpr size_t kRecordSize = 20;
    static constexpr char kFileName[] = "DevUserInfo";

    static CDevUserInfo& Instance();

    // Reads the file from the device-login folder of the settings.
    void Load();
    void Load(const std::string& folder);
    // 1 and at most 6 characters of each text for a known id; else 0.
    int GetDevUser(int devId, std::wstring& user, std::wstring& password) const;
    // Keeps at most 7 characters of each (as narrow text) and writes the file.
    void SetDevUser(int devId, const std::wstring& user, const std::wstring& password);
    // Writes every record; false (and nothing changed) when the file cannot be written.
    bool Save() const;

    size_t Count() const { return users_.size(); }

private:
    static std::wstring SecretKey(int devId);
    std::string path_;
    std::map<int, std::string> users_;  // id -> user name (narrow, at most 7 bytes)
};
