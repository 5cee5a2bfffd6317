#pragma once
// Version and description texts of a device upgrade file, from the header
// information the platform client reads and the file's name, by the device kind
// (protocol, factory type); and the file filter of the file chooser.
#include <string>

#include "platlink/platlink.h"

class CUpgradeFileParser {
public:
    static CUpgradeFileParser& Instance();

    // The information is read first (false when it cannot be); then the rule of the
    // device kind sets the texts and gives the result.
    bool CheckFile(int protocol, int factoryType, const std::wstring& path, std::wstring& first,
                   std::wstring& second, PLATLINK_UpgradeFileInfo* info);
    // The rules alone, on information already read (tests and callers that have it).
    bool ApplyRule(int protocol, int factoryType, const std::wstring& path, const PLATLINK_UpgradeFileInfo& info,
                   std::wstring& first, std::wstring& second) const;
    static std::wstring GetFileFilter(int protocol, int factoryType);

    const PLATLINK_UpgradeFileInfo& LastInfo() const { return last_; }

private:
    PLATLINK_UpgradeFileInfo last_{};
};
