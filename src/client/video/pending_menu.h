#pragma once
// Stand-in for the context menu manager's video items (CMenuManager::AddChannelMenu,
// AddTalkbackMenu, AddMonitorMenu, AddRecordMenu, AddVideoRatioMenu,
// AddStreamModeMenu, AddFlipMenu, AddShowTitleMenu) until it lands: the same
// commands and texts, without the device and privilege conditions.
#include <cstdint>

#include "port/ui/portui.h"

void PVMenu_AddChannelMenu(portui::CMenu& menu, uint32_t vehicle, int channel, int mainStream);
void PVMenu_AddTalkbackMenu(portui::CMenu& menu);
void PVMenu_AddMonitorMenu(portui::CMenu& menu, int channel);
void PVMenu_AddRecordMenu(portui::CMenu& menu, int channel, int mainStream);
void PVMenu_AddVideoRatioMenu(portui::CMenu& menu, int mode);
void PVMenu_AddStreamModeMenu(portui::CMenu& menu, int mode);
void PVMenu_AddFlipMenu(portui::CMenu& menu, int mode);
void PVMenu_AddShowTitleMenu(portui::CMenu& menu);
