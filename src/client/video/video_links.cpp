/*
 * Fills a value into a language text and passes privilege questions to the common library.
 */
#include "video_links.h"

#include "fleetbase/common_settings.h"
#include "foundation/language.h"

bool HostCheckPrivilegeQuiet(int privilege) { return COMMONPRIVILEGE_IsPrivilege(privilege) != 0; }

std::wstring FormatText(int textId, int n) {
    std::wstring t = CLanguage::GetInstance()->GetString(textId);
    const size_t at = t.find(L"%d");
    if (at != std::wstring::npos) t.replace(at, 2, std::to_wstring(n));
    return t;
}

std::wstring FormatTextStr(int textId, const std::wstring& s) {
    std::wstring t = CLanguage::GetInstance()->GetString(textId);
    const size_t at = t.find(L"%s");
    // The inserted text is not searched again, so a "%s" inside it stays as it is.
    if (at != std::wstring::npos) t.replace(at, 2, s);
    return t;
}
