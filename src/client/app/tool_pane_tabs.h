#pragma once
// The tabs of the tool pane under the device tree, in one table: each tab's button,
// the layout pane that shows it and the page it opens, its caption. The tool pane
// and the pages it holds both read this table.
#include "port/ui/portui.h"

namespace fdapp {

// The layout panes of the tabs (the common library's layout switches).
inline constexpr int kToolPaneStatus = 9, kToolPanePtz = 10, kToolPaneColor = 11, kToolPaneTalk = 12;
// The call status tab of edition 11 (no layout pane of its own).
inline constexpr int kToolPaneCallStatus = 100;

struct ToolPaneTab {
    portui::UINT button;
    int pane;  // the layout pane, which is also the page's number
    int text;  // caption (0: none)
};

// In the order the tabs stand in the strip.
inline constexpr ToolPaneTab kToolPaneTabs[] = {
    {1014, kToolPaneStatus, 33114},
    {1007, kToolPanePtz, 33102},
    {1005, kToolPaneColor, 33103},
    {1006, kToolPaneTalk, 25021},
};
inline constexpr ToolPaneTab kCallStatusTab = {1089, kToolPaneCallStatus, 0};

}  // namespace fdapp
