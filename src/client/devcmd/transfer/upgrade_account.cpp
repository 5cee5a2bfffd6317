/*
 * Reads and stores the upgrade account, with the name in an ini file and the password in the
 * secret store. Reading falls back to the default for each part on its own.
 */
#include "upgrade_account.h"

#include <algorithm>

#include "fleetbase/common_settings.h"
#include "fleetbase/settings/secret_store.h"
#include "port/codepage.h"
#include "port/ini.h"

namespace fdtransfer {

UpgradeAccount::~UpgradeAccount() { std::fill(password.begin(), password.end(), '\0'); }

std::string UpgradeIniPath() {
    std::string folder = port::WideToUtf8(COMMONCONFIG_GetAppDataPath());
    // Adds a slash only where one is missing; an empty folder gives the bare file name.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + kUpgradeIni;
}

UpgradeAccount ReadUpgradeAccount() {
    UpgradeAccount a;
    a.userName = port::GetProfileString(kUpgradeSection, kUpgradeUserKey, kUpgradeDefault, UpgradeIniPath());
    if (std::optional<std::wstring> secret = COMMONSECRET_GetStore()->Find(kUpgradePasswordKey)) {
        a.password = port::WideToUtf8(*secret);
        std::fill(secret->begin(), secret->end(), L'\0');
    } else {
        a.password = kUpgradeDefault;
    }
    return a;
}

bool StoreUpgradeAccount(const std::string& userName, const std::string& password) {
    const bool name = port::WriteProfileString(kUpgradeSection, kUpgradeUserKey, userName, UpgradeIniPath());
    std::wstring secret = port::Utf8ToWide(password);
    // Runs even if the name could not be written, so false may mean that one of the two was
    // stored.
    const bool kept = COMMONSECRET_GetStore()->Store(kUpgradePasswordKey, secret);
    std::fill(secret.begin(), secret.end(), L'\0');
    return name && kept;
}

}  // namespace fdtransfer
