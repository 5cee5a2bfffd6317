/*
 * Looks for the logo picture on disk at every request and keeps its placement in two ini files.
 * SetUserFolder supplies the per-user paths under the mutex; GetLogoFilePath tries them first and
 * records which choice won in an atomic, so GetLevel tells the outcome of the last lookup and 0
 * before the first one.
 */
#include "fleetbase/settings/mgr_logo.h"

#include <mutex>

#include "fleetbase/settings/app_info.h"
#include "fleetbase/settings/mgr_config.h"
#include "port/codepage.h"
#include "port/ini.h"
#include "port/paths.h"

#include <sys/stat.h>

namespace fleetbase {

namespace {

bool Exists(const std::string& path) {
    // An empty path counts as missing, which is how the lookup skips the user's logo before login.
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

}  // namespace

CMgrLogo& CMgrLogo::Instance() {
    static CMgrLogo instance;
    return instance;
}

std::string CMgrLogo::SkinLogoFolder() { return port::GetAppDir() + "Theme/Logo/"; }

std::string CMgrLogo::ShippedPlacementFile() { return SkinLogoFolder() + "logo.ini"; }

// The fallback loses its trailing '/' so that both sources join with a single one.
std::string CMgrLogo::UserPlacementFile() {
    std::string data = CMgrConfig::Instance().GetAppDataPath();
    if (data.empty()) {
        data = port::GetDataRoot();
        if (!data.empty() && data.back() == '/') data.pop_back();
    }
    return data + "/Theme/Logo/logo.ini";
}

void CMgrLogo::SetUserFolder(const std::string& userFolder) {
    std::unique_lock lock(mu_);
    if (userFolder.empty()) {  // before login: no per-user logo files
        logoFolder_.clear();
        defineLogo_.clear();
        tmpFile_.clear();
        return;
    }
    const std::string folder = userFolder + "/logo/";
    // Creates one level only, so the user folder must exist already; the paths are set whatever
    // the result.
    CheckConfigFolder(folder);
    logoFolder_ = folder;
    defineLogo_ = folder + "logo.png";
    tmpFile_ = folder + "svrlogo.png.tmp";
}

std::wstring CMgrLogo::GetLogoFilePath() {
    std::string defined, folder;
    {
        // Copies both paths under one lock, so they belong to the same user and the disk is tested
        // without holding it.
        std::shared_lock lock(mu_);
        defined = defineLogo_;
        folder = logoFolder_;
    }
    if (Exists(defined)) {
        level_.store(1, std::memory_order_relaxed);
        return port::Utf8ToWide(defined);
    }
    const std::string skin = SkinLogoFolder() + "logo_ex.png";
    if (Exists(skin)) {
        level_.store(2, std::memory_order_relaxed);
        return port::Utf8ToWide(skin);
    }
    // The last choice is returned untested: the file may not exist yet, and before login the
    // result is the bare file name.
    level_.store(3, std::memory_order_relaxed);
    return port::Utf8ToWide(folder + "svrlogo.png");
}

std::wstring CMgrLogo::GetLogoFloderPath() const {
    std::shared_lock lock(mu_);
    return port::Utf8ToWide(logoFolder_);
}

std::wstring CMgrLogo::GetDefineLogoPath() const {
    std::shared_lock lock(mu_);
    return port::Utf8ToWide(defineLogo_);
}

std::wstring CMgrLogo::GetLocalLogoPath() const { return port::Utf8ToWide(SkinLogoFolder() + "logo_ex.png"); }

std::wstring CMgrLogo::GetTmpLogoFile() const {
    std::shared_lock lock(mu_);
    return port::Utf8ToWide(tmpFile_);
}

std::wstring CMgrLogo::GetSvrLogoURL() const {
    return CAppInfo::Instance().GetWebUrl() + L"product/velmor/install/logo.png";
}

int CMgrLogo::GetLogoShowRect() const {
    // The shipped value is the default of the second read: shipped 1 without a user key gives 1, a
    // user key of 0 gives 0.
    const int shipped = port::GetProfileInt("LOGO", "LEFTRIGHT", 0, ShippedPlacementFile());
    return port::GetProfileInt("LOGO", "LEFTRIGHT", shipped, UserPlacementFile());
}

void CMgrLogo::SetLogoShowRect(int value) {
    const std::string path = UserPlacementFile();
    const auto slash = path.rfind('/');
    port::MakeDirs(path.substr(0, slash));
    port::WriteProfileInt("LOGO", "LEFTRIGHT", value, path);
}

}  // namespace fleetbase
