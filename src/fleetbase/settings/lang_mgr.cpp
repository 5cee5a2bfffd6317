/*
 * Resolves the operator's language number to a language name and to file paths, using two copies
 * of Lang.ini. SetPaths has to come first; ReadLanguage then turns the number into a name and
 * keeps it for the path getters, while SaveLang changes only the number on disk. Paths and name
 * are guarded by mu_, the briefly cached number by langTypeMu_, and the two locks are never held
 * together. Methods that read or write Lang.ini copy the paths out first, so no lock is held
 * during file access.
 */
#include "fleetbase/settings/lang_mgr.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "port/codepage.h"
#include "port/ini.h"
#include "port/paths.h"

namespace fleetbase {

namespace {

constexpr size_t kMaxName = 258;

int ProfileInt(const char* section, const char* key, int def, const std::string& path) {
    // The paths are empty until SetPaths has run; the default then stands in for the file.
    if (path.empty()) return def;
    return port::GetProfileInt(section, key, def, path);
}

std::wstring ProfileText(const std::string& section, const std::string& key, const char* def,
                         const std::string& path) {
    std::wstring out = port::Utf8ToWide(path.empty() ? std::string(def)
                                                     : port::GetProfileString(section, key, def, path));
    // Counted in wide characters after the conversion, so the cut cannot split a UTF-8 sequence.
    if (out.size() > kMaxName) out.resize(kMaxName);
    return out;
}

}  // namespace

CLangMgr& CLangMgr::Instance() {
    static CLangMgr instance;
    return instance;
}

void CLangMgr::SetPaths(const std::string& dataFolder, const std::string& programFolder) {
    const std::string dataIni = dataFolder + "/Lang.ini";
    const std::string programIni = programFolder + "Lang.ini";
    {
        std::unique_lock lock(mu_);
        dataLangIni_ = dataIni;
        programLangIni_ = programIni;
        programFolder_ = programFolder;
    }
    {
        // A number cached from the former path must not be served for the new one.
        std::lock_guard g(langTypeMu_);
        langType_.valid = false;
    }
    std::error_code ec;
    // The user's existing copy is left alone because it holds the chosen number. Errors go to ec
    // and are dropped: without a copy, reads fall back to their defaults.
    if (!std::filesystem::exists(dataIni, ec) && std::filesystem::is_regular_file(programIni, ec))
        std::filesystem::copy_file(programIni, dataIni, std::filesystem::copy_options::skip_existing, ec);
}

std::wstring CLangMgr::ReadLanguage() {
    std::string dataIni, programIni, programFolder;
    {
        std::shared_lock lock(mu_);
        dataIni = dataLangIni_;
        programIni = programLangIni_;
        programFolder = programFolder_;
    }
    std::wstring name;
    // The switch is read from the installation's copy and overrides the user's number without
    // changing it.
    if (ProfileInt("CONFIG", "OnlyEnglish", 0, programIni) != 0) {
        name = L"english";
    } else {
        const int n = ProfileInt("LANGUAGE", "CUR_LANG", 0, dataIni);
        // With CUR_LANG=2 the name is the value of FILE2 in section FILE_NAME; if neither copy has
        // that key, it is "english".
        const std::string key = "FILE" + std::to_string(n);
        name = ProfileText("FILE_NAME", key, "", dataIni);
        // a user copy made before the installation offered this language (the list
        // comes from the installation's copy): its file is named there
        if (name.empty()) name = ProfileText("FILE_NAME", key, "english", programIni);
    }
    {
        std::unique_lock lock(mu_);
        currentName_ = name;
    }
    // The name comes from a file the user can edit: it stays one name inside the
    // language folder.
    return port::Utf8ToWide(programFolder + "Language/" + port::CleanPathComponent(port::WideToUtf8(name)));
}

std::wstring CLangMgr::GetCurrentLangFile() const {
    std::shared_lock lock(mu_);
    return currentName_;
}

int CLangMgr::GetCurrentLangType() const {
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    // Taken before the file is read: a write that lands during the read leaves the older
    // generation in the cache, so the next call reads again.
    const uint64_t generation = port::ProfileWriteGeneration();
    {
        std::lock_guard g(langTypeMu_);
        // A value read at 5000 ms is reused up to 5999 ms and read again from 6000 ms on.
        if (langType_.valid && langType_.generation == generation && now - langType_.atMs < 1000)
            return langType_.value;
    }
    std::string dataIni;
    {
        std::shared_lock lock(mu_);
        dataIni = dataLangIni_;
    }
    const int n = ProfileInt("LANGUAGE", "CUR_LANG", 0, dataIni);
    std::lock_guard g(langTypeMu_);
    langType_ = {n, generation, now, true};
    return n;
}

void CLangMgr::GetLangNames(std::vector<std::wstring>& names, int& selected) const {
    std::string dataIni, programIni;
    {
        std::shared_lock lock(mu_);
        dataIni = dataLangIni_;
        programIni = programLangIni_;
    }
    names.clear();
    const int n = ProfileInt("LANGUAGE", "CUR_LANG", 0, dataIni);
    const int count = ProfileInt("LANGUAGE", "COUNT", 1, programIni);
    // The section follows the current language, so names appear in that language: with CUR_LANG=2
    // and COUNT=3 they are NAME0 to NAME2 of LANG2. A missing name is added as empty text, which
    // keeps the later positions in place.
    const std::string section = "LANG" + std::to_string(n);
    for (int i = 0; i < count && i < 1000; ++i)
        names.push_back(ProfileText(section, "NAME" + std::to_string(i), "", programIni));
    selected = n;
}

void CLangMgr::SaveLang(int number) {
    std::string dataIni;
    {
        std::shared_lock lock(mu_);
        dataIni = dataLangIni_;
    }
    // The write also moves the profile generation on, so GetCurrentLangType sees the new number
    // without waiting for its second to pass.
    if (!dataIni.empty()) port::WriteProfileInt("LANGUAGE", "CUR_LANG", number, dataIni);
}

std::wstring CLangMgr::GetMDVRConfigLangPath(const std::wstring& name) const {
    std::shared_lock lock(mu_);
    return port::Utf8ToWide(programFolder_) + L"MDVRConfig/" + name + L"/" + currentName_;
}

std::wstring CLangMgr::GetAlarmLangLangPath(const std::wstring& folder) const {
    std::shared_lock lock(mu_);
    return folder + L"/" + currentName_;
}

}  // namespace fleetbase
