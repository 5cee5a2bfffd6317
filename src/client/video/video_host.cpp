/*
 * Holds the one shared table of hooks and wraps some of them with a test, because calling an empty
 * std::function throws.
 */
#include "video_host.h"

#include "fleetbase/common_settings.h"
#include "foundation/language.h"

CVideoHost& VideoHost() {
    static CVideoHost host;
    return host;
}

bool HostSoundOn() { return VideoHost().isSoundOn && VideoHost().isSoundOn(); }

bool HostCheckPrivilege(int privilege) {
    // A set hook decides alone; the library is asked just when the hook is empty.
    if (VideoHost().checkPrivilegeTip) return VideoHost().checkPrivilegeTip(privilege);
    return COMMONPRIVILEGE_IsPrivilege(privilege) != 0;
}

bool HostCheckPrivilegeQuiet(int privilege) { return COMMONPRIVILEGE_IsPrivilege(privilege) != 0; }

void HostMsgTip(int textId, const std::wstring& text) {
    if (VideoHost().showMsgTip) VideoHost().showMsgTip(textId, text);
}

std::wstring FormatText(int textId, int n) {
    std::wstring t = CLanguage::GetInstance()->GetString(textId);
    const size_t at = t.find(L"%d");
    // One placeholder is filled: "%d of %d" with 5 gives "5 of %d". A text without one comes back
    // unchanged.
    if (at != std::wstring::npos) t.replace(at, 2, std::to_wstring(n));
    return t;
}

std::wstring FormatTextStr(int textId, const std::wstring& s) {
    std::wstring t = CLanguage::GetInstance()->GetString(textId);
    const size_t at = t.find(L"%s");
    if (at != std::wstring::npos) t.replace(at, 2, s);
    return t;
}
