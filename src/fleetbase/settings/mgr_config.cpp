/*
 * Sets up the client's folders in two phases and reads the system name and logo placement from two
 * logo.ini files. Phase 0 fixes the program and data folders and starts the settings and the
 * language; any other phase builds the logged-in user's folders and hands them to the managers
 * that keep files there. The login information must be set before the second phase. CMgrConfig
 * guards its paths with a shared mutex and gives out copies, while CConfigSystemName reads its
 * files again on each call.
 */
#include "fleetbase/settings/mgr_config.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <sys/stat.h>

#include "fleetbase/settings/app_info.h"
#include "fleetbase/settings/config_ini.h"
#include "fleetbase/settings/lang_mgr.h"
#include "fleetbase/settings/lib_utils.h"
#include "fleetbase/settings/mgr_logo.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/ini.h"
#include "port/paths.h"

namespace fleetbase {

namespace {

// Creates the last level only, so the parent has to exist. The mode gives access to the owner
// alone, and a failure, including a folder that already exists, is ignored.
void MakeOneLevel(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    ::mkdir(path.c_str(), 0700);
}

// An existing target is kept, which preserves what the user has changed in it.
void CopyIfMissing(const std::string& from, const std::string& to) {
    std::error_code ec;
    if (!std::filesystem::exists(to, ec) && std::filesystem::is_regular_file(from, ec))
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::skip_existing, ec);
}

std::wstring ProfileText(const char* section, const char* key, const std::string& path) {
    // An empty path means that the file is not set up yet and reads as empty text.
    if (path.empty()) return {};
    std::wstring out = port::Utf8ToWide(port::GetProfileString(section, key, "", path));
    if (out.size() > kShortTextChars) out.resize(kShortTextChars);
    return out;
}

}  // namespace

CMgrConfig& CMgrConfig::Instance() {
    static CMgrConfig instance;
    return instance;
}

// User and server both go into the name, so the same user name on two servers gets two folders.
// Each part is cleaned by itself because it comes from login input.
std::string CMgrConfig::UserFolderName(const std::wstring& user, const std::wstring& server) {
    return port::CleanPathComponent(port::WideToUtf8(user)) + "_" +
           port::CleanPathComponent(port::WideToUtf8(server));
}

void CMgrConfig::Initialize(int phase) {
    if (phase == 0)
        SetupBeforeLogin();
    else
        SetupUser();
}

void CMgrConfig::SetupBeforeLogin() {
    const std::string app = port::GetAppDir();
    const std::string data = GetAppDataFolder();
    {
        // Until the per-user setup the user folder is the data folder and the
        // per-user folders are unset.
        std::unique_lock lock(mu_);
        appPath_ = app;
        dataPath_ = data;
        userPath_ = data;
        for (std::string* folder : {&previewPath_, &alarmActionPath_, &alarmWavPath_, &devUserPath_, &pollGroupPath_,
                                    &markerPath_, &treePath_})
            folder->clear();
    }
    // Called after the lock is released; empty folders drop those of an earlier user.
    CMgrLogo::Instance().SetUserFolder({});
    CConfigSystemName::Instance().SetUserFolder({}, app);
    // The data folder must exist before the language manager copies Lang.ini into it.
    port::MakeDirs(data);
    CConfigNuvixINI::Instance().SetPaths(data, app);
    CLangMgr& lang = CLangMgr::Instance();
    // Paths come before ReadLanguage, which without them would settle on "english".
    lang.SetPaths(data, app);
    // The library's own texts follow the chosen language.
    CLanguage::GetInstance()->SetLangFile(port::WideToUtf8(lang.ReadLanguage()));
}

void CMgrConfig::SetupUser() {
    std::string app, data;
    {
        std::shared_lock lock(mu_);
        app = appPath_;
        data = dataPath_;
    }
    // Phase 0 has not run, so the two base folders are worked out here.
    if (data.empty()) {
        app = port::GetAppDir();
        data = GetAppDataFolder();
    }
    CAppInfo& info = CAppInfo::Instance();
    const std::string name = UserFolderName(info.GetLoginUsr(), info.GetDirSvrIP());
    // If the joined path is refused, the user shares the fixed folder "_" under the data folder.
    std::string user = port::SafeJoin(data, {name}).value_or(data + "/_");
    MakeOneLevel(user);

    // The user folder was created just above because CConfigSystemName copies logo.ini into it.
    CMgrLogo::Instance().SetUserFolder(user);
    CConfigSystemName::Instance().SetUserFolder(user, app);

    const std::string poll = user + "/VideoPollGroup/";
    const std::string preview = user + "/Preview/";
    const std::string devUser = user + "/DevUserInfo/";
    const std::string alarmAction = user + "/AlarmAction/";
    const std::string alarmWav = app + "AlarmWav/";  // shipped with the program: read only
    const std::string tree = user + "/TreeInfo/";
    for (const std::string* folder : {&poll, &preview, &devUser, &alarmAction, &tree}) MakeOneLevel(*folder);
    {
        // Published after the attempt to create the folders, so a getter does not hand out a path
        // before that. One lock covers the group, but two separate getter calls can still fall on
        // either side of it.
        std::unique_lock lock(mu_);
        appPath_ = app;
        dataPath_ = data;
        userPath_ = user;
        pollGroupPath_ = poll;
        previewPath_ = preview;
        devUserPath_ = devUser;
        alarmActionPath_ = alarmAction;
        // Markers have no subfolder of their own.
        markerPath_ = user;
        alarmWavPath_ = alarmWav;
        treePath_ = tree;
    }
    CConfigNuvixINI::Instance().SetTreeInfoPath(tree);
}

// The member pointer lets all getters share one locked read; the copy is made before the lock is
// released.
std::string CMgrConfig::Get(std::string CMgrConfig::*member) const {
    std::shared_lock lock(mu_);
    return this->*member;
}

std::string CMgrConfig::GetAppPath() const { return Get(&CMgrConfig::appPath_); }
std::string CMgrConfig::GetAppDataPath() const { return Get(&CMgrConfig::dataPath_); }
std::string CMgrConfig::GetUserAppDataPath() const { return Get(&CMgrConfig::userPath_); }
std::string CMgrConfig::GetPreviewPath() const { return Get(&CMgrConfig::previewPath_); }
std::string CMgrConfig::GetArmActionPath() const { return Get(&CMgrConfig::alarmActionPath_); }
std::string CMgrConfig::GetAlarmWavPath() const { return Get(&CMgrConfig::alarmWavPath_); }
std::string CMgrConfig::GetDevUserInfoPath() const { return Get(&CMgrConfig::devUserPath_); }
std::string CMgrConfig::GetPollGroupPath() const { return Get(&CMgrConfig::pollGroupPath_); }
std::string CMgrConfig::GetMarkerPicturFolder() const { return Get(&CMgrConfig::markerPath_); }
std::string CMgrConfig::GetTreePath() const { return Get(&CMgrConfig::treePath_); }

int CheckConfigFolder(const std::string& folder) {
    std::error_code ec;
    if (!folder.empty() && std::filesystem::exists(folder, ec)) return 1;
    // mkdir makes one level, so a missing parent comes back as ENOENT, as does an empty folder
    // name.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (::mkdir(path.c_str(), 0700) == 0) return 0;
    return errno;
}

CConfigSystemName& CConfigSystemName::Instance() {
    static CConfigSystemName instance;
    return instance;
}

void CConfigSystemName::SetUserFolder(const std::string& userFolder, const std::string& programFolder) {
    // An empty user folder gives an empty path, which marks the user's file as unset, and the copy
    // below is skipped.
    const std::string path = userFolder.empty() ? std::string() : userFolder + "/logo.ini";
    {
        std::unique_lock lock(mu_);
        userLogoIni_ = path;
    }
    if (!path.empty()) CopyIfMissing(programFolder + "logo.ini", path);
}

std::string CConfigSystemName::ProgramLogoIni() const { return CMgrConfig::Instance().GetAppPath() + "logo.ini"; }

std::string CConfigSystemName::UserLogoIni() const {
    std::shared_lock lock(mu_);
    return userLogoIni_;
}

// The program's name wins; the user's file counts only when that name is missing or empty.
std::wstring CConfigSystemName::GetLogoText() const {
    std::wstring text = ProfileText("NAME", "NAME", ProgramLogoIni());
    if (text.empty()) text = ProfileText("NAME", "NAME", UserLogoIni());
    return text;
}

std::wstring CConfigSystemName::GetDefineLogoText() const { return ProfileText("LOGO", "NAME", ProgramLogoIni()); }

std::wstring CConfigSystemName::GetConfigPath() const { return port::Utf8ToWide(UserLogoIni()); }

std::wstring CConfigSystemName::GetSvrConfigURL() const {
    return CAppInfo::Instance().GetWebUrl() + L"product/velmor/install/logo.ini";
}

int CConfigSystemName::GetLogoShowRect() const {
    // Follows the same choice as GetLogoText, so name and placement come from the same file. If
    // the program's file has no name and no user is set up, the path is empty and the result is 0.
    const std::string path = IsUpdateLogoText() ? UserLogoIni() : ProgramLogoIni();
    if (path.empty()) return 0;
    return port::GetProfileInt("LOGO", "LEFTRIGHT", 0, path);
}

void CConfigSystemName::SetLogoShowRect(int value) {
    const std::string path = UserLogoIni();
    if (!path.empty()) port::WriteProfileInt("LOGO", "LEFTRIGHT", value, path);
}

// Returns 1 when the program's logo.ini gives no name, which leaves the name to the user's file.
int CConfigSystemName::IsUpdateLogoText() const {
    return ProfileText("NAME", "NAME", ProgramLogoIni()).empty() ? 1 : 0;
}

}  // namespace fleetbase
