/*
 * Loads an INI file into one product record and a map of module records keyed by section name.
 * Load empties both, reads the product section, then passes the other sections to ReadModule.
 * Values are read from disk only during Load; the getters return what it stored, and
 * GetProductVersion parses the stored version text at each call.
 */
#include "foundation/upgrade_info.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "port/codepage.h"
#include "port/ini.h"

namespace {

constexpr char kFileName[] = "upgrade.ini";
constexpr char kProductSection[] = "PRODUCT";
constexpr size_t kShortText = 31;
constexpr size_t kLongText = 127;

std::string ReadText(const std::string& section, const char* key, size_t maxBytes, const std::string& path) {
    const std::string value = port::GetProfileString(section, key, "", path);
    return std::string(port::TruncateUtf8(value, maxBytes));
}

}  // namespace

void CUpgradeInfo::Reset() {
    folder_.clear();
    filePath_.clear();
    product_ = UpgradeProduct{};
    modules_.clear();
    mainVer_ = 0;
    funVer_ = 0;
    funSubVer_ = 0;
}

void CUpgradeInfo::Load(const std::string& folder) {
    folder_ = folder;
    filePath_ = folder + kFileName;
    modules_.clear();
    product_ = UpgradeProduct{};
    ReadProduct();
    for (const std::string& section : port::GetProfileSectionNames(filePath_)) {
        if (section == kProductSection) {
            continue;  // case-sensitive: "product" is a module
        }
        const std::string name(port::TruncateUtf8(section, kShortText));
        // Names are compared after the cut, so sections sharing their first 31 bytes count as one
        // module and the first one listed wins.
        if (modules_.count(name) != 0) {
            continue;
        }
        UpgradeModule module;
        module.name = name;
        // Takes the uncut section name, because the lookup in the file needs it in full.
        ReadModule(section, module);
        modules_.emplace(name, std::move(module));
    }
}

void CUpgradeInfo::ReadProduct() {
    product_.version = ReadText(kProductSection, "VERSION", kShortText, filePath_);
    product_.sha1 = ReadText(kProductSection, "SHA1", kLongText, filePath_);
    product_.keyModule = ReadText(kProductSection, "KEY_MODULE", kShortText, filePath_);
}

void CUpgradeInfo::ReadModule(const std::string& section, UpgradeModule& module) {
    module.version = ReadText(section, "VERSION", kLongText, filePath_);
    module.path = ReadText(section, "PATH", kLongText, filePath_);
    module.sha1 = ReadText(section, "SHA1", kLongText, filePath_);
    module.fileLength = port::GetProfileInt(section, "FILE_LENGTH", 0, filePath_);
    // These go to the object, not the module, so each module read overwrites them, with 0 where
    // the key is absent.
    mainVer_ = port::GetProfileInt(section, "MAIN_VER", 0, filePath_);
    funVer_ = port::GetProfileInt(section, "FUN_VER", 0, filePath_);
    funSubVer_ = port::GetProfileInt(section, "FUN_SUB_VER", 0, filePath_);
}

int CUpgradeInfo::GetProductVersion() const {
    // atoi: leading blanks, an optional sign, then digits; an overflowing number
    // is taken as 0 rather than left undefined.
    const char* text = product_.version.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would be mistaken for a
    // failure.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // "3.2.1" gives 3 and "v3" gives 0. Where long has 64 bits, 3000000000 parses without ERANGE,
    // so the int range is checked too.
    if (end == text || errno == ERANGE || value > INT32_MAX || value < INT32_MIN) {
        return 0;
    }
    return static_cast<int>(value);
}
