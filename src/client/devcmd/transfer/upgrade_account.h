#pragma once
// The account the devices log in with to fetch an upgrade file: the name is a setting
// ("DevUpgrade.ini" in the data folder, section "Upgrade", key "UserName", default
// "tundo"); the password is kept in the secret store under "DevUpgrade/Password" and
// is "tundo" until one is stored. Neither is ever written to a log.
#include <string>

namespace fdtransfer {

inline constexpr const char* kUpgradeIni = "DevUpgrade.ini";
inline constexpr const char* kUpgradeSection = "Upgrade";
inline constexpr const char* kUpgradeUserKey = "UserName";
inline constexpr const wchar_t* kUpgradePasswordKey = L"DevUpgrade/Password";
inline constexpr const char* kUpgradeDefault = "tundo";

struct UpgradeAccount {
    std::string userName;  // UTF-8
    std::string password;  // UTF-8
    ~UpgradeAccount();     // wipes the password
};

std::string UpgradeIniPath();
UpgradeAccount ReadUpgradeAccount();
// Stores both (the name in the setting, the password in the secret store); false when
// either could not be kept.
bool StoreUpgradeAccount(const std::string& userName, const std::string& password);

}  // namespace fdtransfer
