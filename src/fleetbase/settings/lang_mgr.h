#pragma once
// Language choice: which language file is current, the list of languages offered,
// the operator's choice and the language file paths of the plug-ins. The choice
// lives in Lang.ini: the program folder's copy lists the languages, the user's
// copy in the data folder holds the current number. Safe on any thread.
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace fleetbase {

class CLangMgr {
public:
    static CLangMgr& Instance();

    // Data folder without, program folder with a trailing '/'. Copies the program
    // folder's Lang.ini into the data folder when the user has no copy yet.
    void SetPaths(const std::string& dataFolder, const std::string& programFolder);

    // Determines the current language; returns the path of its language file.
    std::wstring ReadLanguage();
    // The current language name; empty before ReadLanguage.
    std::wstring GetCurrentLangFile() const;
    // The stored language number (read from the user's copy on every call).
    int GetCurrentLangType() const;
    // The display names of the languages offered and the entry to select.
    void GetLangNames(std::vector<std::wstring>& names, int& selected) const;
    void SaveLang(int number);
    std::wstring GetMDVRConfigLangPath(const std::wstring& name) const;
    std::wstring GetAlarmLangLangPath(const std::wstring& folder) const;

private:
    CLangMgr() = default;

    mutable std::shared_mutex mu_;
    // The stored language number as last read (position conversions ask for it per
    // record): read again after any profile write of this process, new paths, or a
    // second (a change made by another program).
    struct LangTypeRead {
        int value = 0;
        uint64_t generation = 0;
        int64_t atMs = 0;
        bool valid = false;
    };
    mutable std::mutex langTypeMu_;
    mutable LangTypeRead langType_;
    std::string dataLangIni_;
    std::wstring currentName_;
    std::string programLangIni_;
    std::string programFolder_;
};

}  // namespace fleetbase
