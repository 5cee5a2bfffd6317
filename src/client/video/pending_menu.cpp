/*
 * Builds the video entries of a context menu. The functions append to the caller's menu, and those
 * that offer a choice check the current one from the value handed in. The command numbers reach
 * the window that tracks the menu, so they must agree with its command map, as the one in
 * CPVFrameWnd::OnCreate does.
 */
#include "client/video/pending_menu.h"

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"

namespace {
QString T(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
}  // namespace

void PVMenu_AddChannelMenu(portui::CMenu& menu, uint32_t vehicle, int channel, int mainStream) {
    const int count = COMMONVEHICLE_GetDevInt(vehicle, 2);
    // A vehicle with one channel, or a channel beyond its count, gets neither the submenu nor the
    // separator.
    if (count <= 1 || channel >= count) return;
    auto sub = std::make_shared<portui::CMenu>();
    sub->CreatePopupMenu();
    // The limit of 16 keeps the commands within 32972 to 32987, the range CPVFrameWnd maps to
    // channels 0 to 15.
    for (int i = 0; i < count && i < 16; ++i) {
        // The shown channel offers its other stream, the rest keep the present one: with channel 1
        // on mainStream 1, entry 1 gets text 16055 and the others 16054.
        const int offered = i == channel ? !mainStream : mainStream;
        const QString name = QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 3, i));
        sub->AppendMenu(portui::MF_STRING | (i == channel ? portui::MF_CHECKED : 0), 32972 + i,
                        name + "(" + T(offered ? 16054 : 16055) + ")");
    }
    menu.AppendPopup(portui::MF_POPUP, sub, T(82001));
    menu.AppendMenu(portui::MF_SEPARATOR);
}

void PVMenu_AddTalkbackMenu(portui::CMenu& menu) { menu.AppendMenu(portui::MF_STRING, 32821, T(16015)); }

void PVMenu_AddMonitorMenu(portui::CMenu& menu, int) { menu.AppendMenu(portui::MF_STRING, 32869, T(16066)); }

void PVMenu_AddRecordMenu(portui::CMenu& menu, int, int) { menu.AppendMenu(portui::MF_STRING, 32880, T(16068)); }

void PVMenu_AddVideoRatioMenu(portui::CMenu& menu, int mode) {
    menu.AppendMenu(portui::MF_STRING | (mode == 0 ? portui::MF_CHECKED : 0), 32910, T(39503));
    menu.AppendMenu(portui::MF_STRING | (mode == 1 ? portui::MF_CHECKED : 0), 32912, T(39504));
    menu.AppendMenu(portui::MF_STRING | (mode != 0 && mode != 1 ? portui::MF_CHECKED : 0), 32911, T(39505));
}

void PVMenu_AddStreamModeMenu(portui::CMenu& menu, int mode) {
    menu.AppendMenu(portui::MF_STRING | (mode == 0 ? portui::MF_CHECKED : 0), 32913, T(39501));
    if (!COMMONVERSION_IsVersions(3))
        menu.AppendMenu(portui::MF_STRING | (mode != 0 ? portui::MF_CHECKED : 0), 32914, T(39502));
}

void PVMenu_AddFlipMenu(portui::CMenu& menu, int mode) {
    // The command minus 33297 is the mirror mode, 0 to 2; an unknown mode is shown as 0.
    menu.AppendMenu(portui::MF_STRING | (mode != 1 && mode != 2 ? portui::MF_CHECKED : 0), 33297, T(39075));
    menu.AppendMenu(portui::MF_STRING | (mode == 1 ? portui::MF_CHECKED : 0), 33298, T(39076));
    menu.AppendMenu(portui::MF_STRING | (mode == 2 ? portui::MF_CHECKED : 0), 33299, T(39077));
}

void PVMenu_AddShowTitleMenu(portui::CMenu& menu) {
    menu.AppendMenu(portui::MF_STRING, 32961, T(COMMONINI_ReadIniInt(36) ? 16121 : 16120));
}
