#pragma once
// The module version file "upgrade.ini" shipped in the program folder: the
// product version of the installed client and the versions of its modules.
// Written by the installation and upgrade tools; read here only.
#include <cstdint>
#include <map>
#include <string>

struct UpgradeProduct {
    std::string version;    // "VERSION", at most 31 bytes
    std::string sha1;       // "SHA1", at most 127 bytes
    std::string keyModule;  // "KEY_MODULE", at most 31 bytes
};

struct UpgradeModule {
    std::string name;     // section name, at most 31 bytes
    std::string version;  // "VERSION", at most 127 bytes
    std::string path;     // "PATH", at most 127 bytes
    std::string sha1;     // "SHA1", at most 127 bytes
    int32_t fileLength = 0;  // "FILE_LENGTH"
};

class CUpgradeInfo {
public:
    CUpgradeInfo() { Reset(); }

    // Reads "upgrade.ini" from `folder` (the program folder, with its trailing
    // '/'). A missing file or key leaves empty texts and zero numbers.
    void Load(const std::string& folder);
    // Empties the product record and the module table and zeroes the numbers.
    void Reset();

    // The leading decimal number of the product version text; 0 when there is none.
    int GetProductVersion() const;

    const std::string& GetFolder() const { return folder_; }
    const std::string& GetFilePath() const { return filePath_; }
    const UpgradeProduct& GetProduct() const { return product_; }
    const std::map<std::string, UpgradeModule>& GetModules() const { return modules_; }
    // The values of the last module section read.
    int32_t GetMainVer() const { return mainVer_; }
    int32_t GetFunVer() const { return funVer_; }
    int32_t GetFunSubVer() const { return funSubVer_; }

private:
    void ReadProduct();
    void ReadModule(const std::string& section, UpgradeModule& module);

    std::string folder_;
    std::string filePath_;
    UpgradeProduct product_;
    std::map<std::string, UpgradeModule> modules_;
    int32_t mainVer_ = 0;
    int32_t funVer_ = 0;
    int32_t funSubVer_ = 0;
};
