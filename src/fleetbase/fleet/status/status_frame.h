#pragma once
// The frame of the status texts: separators, joining rules and the routing of
// alarm fragments by the user's alarm shields. Builders append to texts that the
// caller owns; they never clear or shorten them unless said otherwise.
#include <string>
#include <string_view>
#include <vector>

namespace fleetbase::status {

inline constexpr std::wstring_view kComma = L",";
inline constexpr std::wstring_view kCommaSpace = L", ";

// Appends the separator unless the text is empty or already ends with it.
void AddSeparator(std::wstring& text, std::wstring_view separator);
// Nothing for an empty item; else AddSeparator, then the item.
void AddStringStatus(std::wstring& text, std::wstring_view item, std::wstring_view separator);
// Splits at every occurrence of the separator; returns the element count (at least 1).
int splitString(std::wstring_view text, wchar_t separator, std::vector<std::wstring>& out);

// Joining rules of the fragment tables.
// S: AddSeparator, then the fragment (also an empty one).
inline void JoinS(std::wstring& target, std::wstring_view fragment, std::wstring_view separator) {
    AddSeparator(target, separator);
    target += fragment;
}
// G: the separator when the target is not empty, then the fragment.
inline void JoinG(std::wstring& target, std::wstring_view fragment, std::wstring_view separator) {
    if (!target.empty()) target += separator;
    target += fragment;
}
// B: the separator when both are not empty, then the fragment.
inline void JoinB(std::wstring& target, std::wstring_view fragment, std::wstring_view separator) {
    if (!target.empty() && !fragment.empty()) target += separator;
    target += fragment;
}
// C: ", " before the fragment when the target is not empty.
inline void AppendCommaItem(std::wstring& target, std::wstring_view fragment) {
    JoinG(target, fragment, kCommaSpace);
}
// P: ", " and the fragment when the fragment is not empty.
inline void JoinP(std::wstring& target, std::wstring_view fragment) {
    if (!fragment.empty()) {
        target += kCommaSpace;
        target += fragment;
    }
}

// Sends a fragment of an alarm type to the status text when the type is shielded
// or `force` is set, else to the alarm text; rule S with ", " either way.
void RouteStatusItem(int alarmType, std::wstring& statusText, std::wstring& alarmText,
                     std::wstring_view fragment, bool force);

}  // namespace fleetbase::status
