#pragma once
// The logo picture of the top bar: a logo the user defined (per user and server),
// the logo of the skin, or the one the platform's web server offers. Holds the
// file names, the order in which they are tried and the logo placement.
#include <atomic>
#include <shared_mutex>
#include <string>

namespace fleetbase {

class CMgrLogo {
public:
    static CMgrLogo& Instance();

    // Per-user folder (no trailing '/'): the logo folder is "<user>/logo/"; an empty
    // folder (before login) leaves every per-user path empty.
    void SetUserFolder(const std::string& userFolder);

    std::wstring GetLogoFilePath();  // also sets the level
    int GetLevel() const { return level_.load(std::memory_order_relaxed); }
    std::wstring GetLogoFloderPath() const;
    std::wstring GetDefineLogoPath() const;
    std::wstring GetLocalLogoPath() const;
    std::wstring GetTmpLogoFile() const;
    std::wstring GetSvrLogoURL() const;
    int GetLogoShowRect() const;
    void SetLogoShowRect(int value);

    // The logo folder of the skin (program folder + "Theme/Logo/").
    static std::string SkinLogoFolder();
    // The placement file: the shipped one in the skin folder, and the user's copy
    // under the data folder that writes go to and that wins when it has the key.
    static std::string ShippedPlacementFile();
    static std::string UserPlacementFile();

private:
    CMgrLogo() = default;

    mutable std::shared_mutex mu_;
    std::string logoFolder_;
    std::string defineLogo_;
    std::string tmpFile_;
    std::atomic<int> level_{0};
};

}  // namespace fleetbase
