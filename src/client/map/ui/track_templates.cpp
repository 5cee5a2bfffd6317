/*
 * Registers the dialog templates for the track window, its point list and its playback control, so
 * that these dialogs can be created by number. The control numbers link a template to the code
 * that drives it: the playback control's look code finds its children by them, swaps in picture
 * buttons and moves them. A number is unique only within its own template; 1004 and 1005 occur in
 * both the list and the playback control.
 */
#include "map_templates.h"

#include "port/ui/portui.h"

using namespace portui;

// The rectangles are starting places. In the playback control the standard layout recomputes
// positions and widths but keeps each control's current height, so a height changed here shifts
// the rows below it. In the edition layouts a child without a configured rectangle stays where its
// template put it.
void RegisterTrackTemplates() {
    // Kept across calls, so repeated calls register nothing twice.
    static bool done = false;
    if (done) return;
    // In the point list the tab buttons stack without gaps (1 + 36 = 37, 37 + 36 = 73) and are 16
    // wide, so the list starts at 17. LVS_OWNERDATA means the list stores no row texts and asks
    // its owner for them. In the playback control 1135 and 1140 share one rectangle, because pause
    // takes the place of play.
    done = true;
    // track window: its panes are children made on creation
    RegisterDialogTemplate({259, 500, 300, QString(), WS_CHILD | WS_CLIPCHILDREN, {}});
    // track point list: three tab buttons at the left, the list (and the charts) beside them
    RegisterDialogTemplate({343, 500, 120, QString(), WS_CHILD | WS_CLIPCHILDREN, {
        {1004, CtlKind::Button, QString(), 0, 1, 16, 36},
        {1005, CtlKind::Button, QString(), 0, 37, 16, 36},
        {1006, CtlKind::Button, QString(), 0, 73, 16, 36},
        {1294, CtlKind::List, QString(), 17, 0, 480, 120,
         LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_SINGLESEL},
    }});
    // track playback control: a column of the vehicle, the span, the query options,
    // the playback sliders and buttons
    RegisterDialogTemplate({285, 190, 400, QString(), WS_CHILD | WS_CLIPCHILDREN, {
        {1249, CtlKind::GroupBox, QString(), 4, 2, 182, 36},
        {1133, CtlKind::Edit, QString(), 8, 40, 174, 12, ES_READONLY, true},
        {1323, CtlKind::Static, QString(), 8, 44, 50, 10},
        {1326, CtlKind::DateTime, QString(), 60, 42, 64, 12},
        {1325, CtlKind::DateTime, QString(), 126, 42, 56, 12},
        {1070, CtlKind::Static, QString(), 8, 58, 50, 10},
        {1327, CtlKind::DateTime, QString(), 60, 56, 64, 12},
        {1324, CtlKind::DateTime, QString(), 126, 56, 56, 12},
        {1322, CtlKind::Static, QString(), 8, 72, 70, 10},
        {1313, CtlKind::Combo, QString(), 80, 70, 60, 120, CBS_DROPDOWNLIST},
        {1316, CtlKind::Static, QString(), 142, 72, 40, 10},
        {1319, CtlKind::Static, QString(), 8, 86, 70, 10},
        {1000, CtlKind::Edit, QString(), 80, 84, 60, 12, ES_NUMBER},
        {1312, CtlKind::Static, QString(), 142, 86, 40, 10},
        {1089, CtlKind::Button, QString(), 8, 102, 84, 16},
        {1014, CtlKind::DefButton, QString(), 98, 102, 84, 16},
        {1369, CtlKind::GroupBox, QString(), 4, 122, 182, 120},
        {1366, CtlKind::Radio, QString(), 10, 134, 80, 10},
        {1367, CtlKind::Radio, QString(), 96, 134, 80, 10},
        {1410, CtlKind::CheckBox, QString(), 10, 148, 80, 10},
        {1298, CtlKind::CheckBox, QString(), 96, 148, 80, 10, 0, true},
        {1364, CtlKind::Static, QString(), 10, 164, 40, 10},
        {1406, CtlKind::Slider, QString(), 52, 162, 130, 14},
        {1330, CtlKind::Static, QString(), 10, 182, 40, 10},
        {1407, CtlKind::Slider, QString(), 52, 180, 130, 14},
        {1135, CtlKind::Button, QString(), 10, 200, 30, 16, BS_OWNERDRAW},
        {1140, CtlKind::Button, QString(), 10, 200, 30, 16, BS_OWNERDRAW, true},
        {1062, CtlKind::Button, QString(), 44, 200, 30, 16, BS_OWNERDRAW},
        {1005, CtlKind::Button, QString(), 78, 200, 30, 16, BS_OWNERDRAW},
        {1230, CtlKind::Button, QString(), 112, 200, 30, 16, BS_OWNERDRAW},
        {1004, CtlKind::Button, QString(), 146, 200, 30, 16, BS_OWNERDRAW},
        {1090, CtlKind::Button, QString(), 10, 238, 30, 16, BS_OWNERDRAW, true},
        {1091, CtlKind::Button, QString(), 44, 238, 30, 16, BS_OWNERDRAW, true},
        {1251, CtlKind::Static, QString(), 10, 222, 60, 10},
        {1003, CtlKind::Edit, QString(), 72, 220, 70, 12, ES_READONLY},
        {1318, CtlKind::Static, QString(), 146, 222, 36, 10},
        {1368, CtlKind::Static, QString(), 0, 0, 1, 1, 0, true},
        {1250, CtlKind::Static, QString(), 0, 0, 1, 1, 0, true},
        {1328, CtlKind::Static, QString(), 0, 0, 1, 1, 0, true},
        {1329, CtlKind::Static, QString(), 0, 0, 1, 1, 0, true},
        {1043, CtlKind::Static, QString(), 0, 0, 1, 1, 0, true},
        {1015, CtlKind::Static, QString(), 0, 0, 1, 1, 0, true},
    }});
}
