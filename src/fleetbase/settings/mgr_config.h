#pragma once
// The client's folders: the program folder (resources), the data folder (the data
// root: settings shared by every login of this system user) and, after login, the
// per-user folder "<data>/<user>_<server>" with its sub-folders. User and server
// names come from outside: each is cleaned into a single path component and the
// result must stay inside the data folder. Also the system name (logo text and its
// placement) kept in logo.ini. Set during start-up and login, read from any thread.
#include <shared_mutex>
#include <string>

namespace fleetbase {

class CMgrConfig {
public:
    static CMgrConfig& Instance();

    // 0: setup before login; any other value: the per-user setup after login.
    void Initialize(int phase);

    // Texts are UTF-8; folders end with '/' as noted.
    std::string GetAppPath() const;            // program folder, '/'
    std::string GetAppDataPath() const;        // data folder, no '/'
    std::string GetUserAppDataPath() const;    // user folder, no '/'
    std::string GetPreviewPath() const;        // '/'
    std::string GetArmActionPath() const;      // '/'
    std::string GetAlarmWavPath() const;       // program folder + "AlarmWav/"
    std::string GetDevUserInfoPath() const;    // '/'
    std::string GetPollGroupPath() const;      // '/'
    std::string GetMarkerPicturFolder() const; // the user folder itself
    std::string GetTreePath() const;           // '/'

    // The per-user folder name for a login: "<user>_<server>", each part cleaned.
    static std::string UserFolderName(const std::wstring& user, const std::wstring& server);

private:
    CMgrConfig() = default;
    void SetupBeforeLogin();
    void SetupUser();
    std::string Get(std::string CMgrConfig::*member) const;

    mutable std::shared_mutex mu_;
    std::string appPath_;
    std::string dataPath_;
    std::string userPath_;
    std::string previewPath_;
    std::string alarmActionPath_;
    std::string alarmWavPath_;
    std::string devUserPath_;
    std::string pollGroupPath_;
    std::string markerPath_;
    std::string treePath_;
};

// 1 when a file or folder exists at `folder`; otherwise creates the folder (one
// level) and gives 0 on success or the error number of the attempt.
int CheckConfigFolder(const std::string& folder);

class CConfigSystemName {
public:
    static CConfigSystemName& Instance();

    // The per-user logo.ini; copies the program folder's logo.ini there when missing.
    void SetUserFolder(const std::string& userFolder, const std::string& programFolder);
    std::wstring GetLogoText() const;
    std::wstring GetDefineLogoText() const;
    std::wstring GetConfigPath() const;
    std::wstring GetSvrConfigURL() const;
    int GetLogoShowRect() const;
    void SetLogoShowRect(int value);
    int IsUpdateLogoText() const;

private:
    CConfigSystemName() = default;
    std::string ProgramLogoIni() const;
    std::string UserLogoIni() const;

    mutable std::shared_mutex mu_;
    std::string userLogoIni_;
};

}  // namespace fleetbase
