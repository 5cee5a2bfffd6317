/*
 * Appends fragments to status texts owned by the caller, with separators only between entries,
 * cuts a text at a separator character into elements, and lets the shield look-up choose between
 * status and alarm text.
 */
#include "fleetbase/fleet/status/status_frame.h"

#include "fleetbase/common_settings.h"

namespace fleetbase::status {

void AddSeparator(std::wstring& text, std::wstring_view separator) {
    if (text.empty() || separator.empty()) return;
    if (text.size() >= separator.size() &&
        std::wstring_view(text).substr(text.size() - separator.size()) == separator)
        return;
    text += separator;
}

void AddStringStatus(std::wstring& text, std::wstring_view item, std::wstring_view separator) {
    if (item.empty()) return;
    AddSeparator(text, separator);
    text += item;
}

int splitString(std::wstring_view text, wchar_t separator, std::vector<std::wstring>& out) {
    out.clear();
    for (;;) {
        const size_t at = text.find(separator);
        if (at == std::wstring_view::npos) break;
        out.emplace_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    // What remains after the last separator becomes an element even when empty, so "a,b," split at
    // the comma gives three elements and an empty text gives one.
    out.emplace_back(text);
    return static_cast<int>(out.size());
}

void RouteStatusItem(int alarmType, std::wstring& statusText, std::wstring& alarmText,
                     std::wstring_view fragment, bool force) {
    std::wstring& target = (force || COMMONSHIELD_FindAlarmType(alarmType) != 0) ? statusText : alarmText;
    JoinS(target, fragment, kCommaSpace);
}

}  // namespace fleetbase::status
