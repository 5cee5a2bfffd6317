// The choosers the common library fills: styles, languages and map objects.
#include <string>
#include <vector>

#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/ui/common_ui.h"
#include "port/codepage.h"
#include "port/ini.h"
#include "port/ui/portui.h"

namespace {

constexpr size_t kMaxStyleName = 259;

}  // namespace

// Appends without clearing the combo, so a second call would add the styles again.
void COMMONUI_InitUICombx(portui::CComboBox& combo) {
    const std::string file = port::WideToUtf8(COMMONCONFIG_GetAppPath()) + "UIStyle.ini";
    const int count = port::GetProfileInt("CONFIG", "UI_COUNT", 1, file);
    // Language types count from 0 but the keys from 1: type 0 reads NAME1.
    const std::string key = "NAME" + std::to_string(COMMONLANG_GetCurrentLangType() + 1);
    for (int i = 1; i <= count; ++i) {
        // A style without a name still adds an empty entry, so the later ones keep their place.
        std::string name = port::GetProfileString("STYLE" + std::to_string(i), key, "", file);
        std::wstring text = port::Utf8ToWide(name);
        if (text.size() > kMaxStyleName) text.resize(kMaxStyleName);
        combo.AddString(QString::fromStdWString(text));
    }
}

void COMMONLANG_InitLangCmb(portui::CComboBox& combo) {
    combo.ResetContent();
    std::vector<std::wstring> names;
    int selected = 0;
    COMMONLANG_GetLangNames(names, selected);
    for (const std::wstring& name : names) combo.AddString(QString::fromStdWString(name));
    // Selecting comes last because the entries must exist first.
    combo.SetCurSel(selected);
}

void COMMONMYMAP_FillCombox(portui::CComboBox& combo, int kind, const char* owner) {
    for (const auto& [id, name] : COMMONMYMAP_GetOwnedObjects(kind, owner)) {
        const int index = combo.AddString(QString::fromStdWString(name));
        // Widening through intptr_t keeps the sign of a negative id, so casting the item data back
        // restores it.
        if (index >= 0) combo.SetItemData(index, static_cast<portui::UINT_PTR>(static_cast<intptr_t>(id)));
    }
}
