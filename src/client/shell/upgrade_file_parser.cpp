/*
 * Works out up to two display texts for a device upgrade file and whether the file suits the
 * device kind. CheckFile has the platform client read the file's header, keeps the result in
 * last_, and passes it to ApplyRule, which picks one rule by protocol and factory type. Some rules
 * take the texts from the file name, others from the header's name field. Several rules set just
 * `second`, so `first` then keeps what the caller put in it.
 */
#include "upgrade_file_parser.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "foundation/language.h"
#include "port/codepage.h"

namespace {

std::wstring Text(int id) {
    CLanguage* lang = CLanguage::GetInstance();
    return lang ? lang->GetString(id) : std::wstring();
}

std::wstring FileName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring InfoText(const PLATLINK_UpgradeFileInfo& info) {
    // strnlen stops at the array's end, so a name that fills szName without a terminator is not
    // read past it.
    return port::Utf8ToWide(std::string(info.szName, strnlen(info.szName, sizeof info.szName)));
}

bool RuleBinary(const std::wstring& path, std::wstring& second) {
    const std::wstring name = FileName(path);
    const std::wstring stem = name.substr(0, name.find(L'.'));
    std::wstring middle;
    const size_t u1 = name.find(L'_');
    if (u1 != std::wstring::npos) {
        const size_t u2 = name.find(L'_', u1 + 1);
        middle = name.substr(u1 + 1, u2 == std::wstring::npos ? std::wstring::npos : u2 - u1 - 1);
    }
    second = stem + L"_" + middle;
    return true;
}

// Example: M-A-12.crc gives first "A-12" (after the first dash) and second "12" (after the last),
// and returns true. The path is taken by value because its backslashes are rewritten.
bool RuleCrc(std::wstring path, std::wstring& first, std::wstring& second) {
    std::replace(path.begin(), path.end(), L'\\', L'/');
    const size_t slash = path.rfind(L'/');
    const size_t dot = path.rfind(L'.');
    const size_t from = slash == std::wstring::npos ? 0 : slash + 1;
    // A dot before the last slash belongs to a folder, not to an extension; the whole file name
    // then serves as both texts and the file is refused.
    if (dot == std::wstring::npos || dot < from) {
        first = second = path.substr(from);
        return false;
    }
    const std::wstring name = path.substr(from, dot - from + 1);  // the dot kept at its end
    const std::wstring bare = name.substr(0, name.size() - 1);
    const size_t lastDash = bare.rfind(L'-');
    const size_t firstDash = bare.find(L'-');
    second = lastDash == std::wstring::npos ? bare : bare.substr(lastDash + 1);
    first = firstDash == std::wstring::npos ? bare : bare.substr(firstDash + 1);
    return !(name.size() > 0 && name[0] == L'-');
}

bool RulePromote(const std::wstring& path, std::wstring& first, std::wstring& second) {
    static const std::wstring prefix = L"Lumo_MDVR_";
    const std::wstring name = FileName(path);
    // The length check comes first: it keeps the subtraction of prefix and 4 ending characters
    // (dot and UFD) below from wrapping around. The comparison is case-sensitive.
    if (name.size() < prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 3, 3, L"UFD") != 0)
        return false;
    const std::wstring rest = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    std::wstring fields[4];
    int count = 0, separators = 0;
    size_t start = 0;
    for (; count < 4; ++count) {
        const size_t u = rest.find(L'_', start);
        fields[count] = rest.substr(start, u == std::wstring::npos ? std::wstring::npos : u - start);
        if (u == std::wstring::npos) {
            ++count;
            break;
        }
        ++separators;
        start = u + 1;
    }
    // Counted over the whole rest, so a_b_c (2) and a_b_c_d_e (4) are both refused, though the
    // texts are still filled in; a_b_c_d passes, with a and b in second, c and d in first.
    separators = int(std::count(rest.begin(), rest.end(), L'_'));
    second = Text(39938) + L":" + fields[0] + L"\t\t" + Text(39939) + L":" + fields[1];
    first = Text(39940) + L":" + fields[2] + L"\t\t" + Text(39941) + L":" + fields[3];
    return separators == 3;
}

bool RuleDateCoded(const PLATLINK_UpgradeFileInfo& info, std::wstring& second) {
    const std::wstring t = InfoText(info);
    // The 16-character minimum covers the highest index used below, 15. With letters for the other
    // digits, ABCDEFGH5933IJKL becomes "GHEF-CD-AB KL:IJ 3359"; other names are shown unchanged.
    if (info.uKind == 3 && t.size() >= 16 && (t.compare(8, 4, L"5933") == 0 || t.compare(8, 4, L"1535") == 0)) {
        std::wstring s;
        for (int i : {6, 7, 4, 5}) s += t[size_t(i)];
        s += L'-';
        for (int i : {2, 3}) s += t[size_t(i)];
        s += L'-';
        for (int i : {0, 1}) s += t[size_t(i)];
        s += L' ';
        for (int i : {14, 15}) s += t[size_t(i)];
        s += L':';
        for (int i : {12, 13}) s += t[size_t(i)];
        s += L' ';
        s += L'3';
        for (int i : {11, 8, 9}) s += t[size_t(i)];
        second = s;
    } else {
        second = t;
    }
    return true;
}

bool RuleSoftware(const std::wstring& path, std::wstring& second) {
    if (path.size() < 3) return false;
    std::wstring tail = path.substr(path.size() - 3);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    const size_t slash = path.rfind(L'\\');
    if (tail != L".sw" || slash == std::wstring::npos) return false;
    second = path.substr(slash + 1, path.size() - 3 - slash - 1);
    return true;
}

}  // namespace

CUpgradeFileParser& CUpgradeFileParser::Instance() {
    static CUpgradeFileParser instance;
    return instance;
}

bool CUpgradeFileParser::CheckFile(int protocol, int factoryType, const std::wstring& path, std::wstring& first,
                                   std::wstring& second, PLATLINK_UpgradeFileInfo* info) {
    // Cleared before the read, so after a failure LastInfo returns zeros, not the previous file's
    // data.
    last_ = PLATLINK_UpgradeFileInfo{};
    PLATLINK_UpgradeFileInfo local{};
    PLATLINK_UpgradeFileInfo* out = info ? info : &local;
    if (PLATLINK_GetDevUpgradeFileInfoW(path.c_str(), out) != 0) return false;
    last_ = *out;
    return ApplyRule(protocol, factoryType, path, last_, first, second);
}

bool CUpgradeFileParser::ApplyRule(int protocol, int factoryType, const std::wstring& path,
                                   const PLATLINK_UpgradeFileInfo& info, std::wstring& first,
                                   std::wstring& second) const {
    if (protocol == 1 && factoryType == 16) return RuleBinary(path, second);
    if (protocol == 1 && factoryType == 1) return RuleCrc(path, first, second);
    if (protocol == 1 && factoryType == 13) return RulePromote(path, first, second);
    if (protocol == 1 && factoryType == 5) return RuleDateCoded(info, second);
    if (protocol == 1 && factoryType == 23) return RuleSoftware(path, second);
    second = InfoText(info);
    return true;
}

std::wstring CUpgradeFileParser::GetFileFilter(int protocol, int factoryType) {
    if (protocol == 1 && factoryType == 16) return L"Upgrade Files (*.bin)|*.*||";
    if (protocol == 1 && factoryType == 1) return L"Upgrade Files (*-*-.crc)|*.*||";
    if (protocol == 1 && factoryType == 13) return L"Promote file (*.ufd)|*.ufd|";
    return L"Upgrade Files (*.*)|*.*||";
}
