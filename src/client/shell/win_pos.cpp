/*
 * Looks up dialog layout values in an ini file that is searched for again on each call, so a file
 * added or removed while running counts from the next read. Rectangle text is converted from UTF-8
 * to wide characters and then parsed.
 */
#include "win_pos.h"

#include <sys/stat.h>

#include <cwchar>

#include "port/codepage.h"
#include "port/ini.h"
#include "port/paths.h"

namespace {

bool IsFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string GetWinPosFile() {
    const std::string app = port::GetAppDir();
    for (const std::string& path : {app + "Theme/WinPos.ini", app + "WinPos.ini"})
        if (IsFile(path)) return path;
    return {};
}

WinPosRect ParseWinPosRect(std::wstring_view value) {
    WinPosRect r;
    long* fields[4] = {&r.left, &r.top, &r.right, &r.bottom};
    if (value.empty()) return r;
    size_t start = 0;
    // A trailing comma leaves start equal to the size, which substr accepts as an empty piece,
    // read as 0. "10,20" sets left and top, then ends the loop with right and bottom still 0.
    for (int i = 0; i < 4 && start <= value.size(); ++i) {
        size_t comma = value.find(L',', start);
        const std::wstring piece(value.substr(start, comma == std::wstring_view::npos ? std::wstring_view::npos : comma - start));
        *fields[i] = std::wcstol(piece.c_str(), nullptr, 10);
        if (comma == std::wstring_view::npos) break;
        start = comma + 1;
    }
    return r;
}

WinPosRect GetWinPosRect(std::string_view section, std::string_view key) {
    const std::string file = GetWinPosFile();
    if (file.empty()) return {};
    std::wstring value = port::Utf8ToWide(port::GetProfileString(section, key, "", file));
    // Longer text is cut here, even in the middle of a number.
    if (value.size() > 259) value.resize(259);
    return ParseWinPosRect(value);
}

int GetTopDirection() {
    const std::string file = GetWinPosFile();
    return file.empty() ? 1 : port::GetProfileInt("IDD_DLG_TOP_TAG", "TOP_DIRECTION", 1, file);
}

int GetTopApartFrame() {
    const std::string file = GetWinPosFile();
    return file.empty() ? 0 : port::GetProfileInt("IDD_DLG_TOP_TAG", "TOP_APART_FRAME", 0, file);
}
