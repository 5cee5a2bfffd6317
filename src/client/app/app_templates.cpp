/*
 * Registers dialog templates under their numeric ids, each with its size, style and list of
 * controls. The client calls this at start-up, before it creates the main window, so a template
 * added here is known by then. Titles and control texts are all registered empty, so the words a
 * user reads must come from elsewhere.
 */
#include "app_templates.h"

#include "app_texts.h"
#include "port/ui/portui.h"

namespace fdapp {

using namespace portui;

void RegisterAppTemplates() {
    static bool done = false;
    // Further calls do nothing. The flag is a plain bool without a lock, so calls are expected
    // from one thread.
    if (done) return;
    done = true;
    // login dialog
    RegisterDialogTemplate({142, 270, 150, QString(), DS_POPUP_FRAMELESS, {
        {1018, CtlKind::Static, QString(), 30, 38, 55, 10},
        {1384, CtlKind::Combo, QString(), 90, 36, 130, 80, CBS_DROPDOWN},
        {1019, CtlKind::Static, QString(), 30, 56, 55, 10},
        {1013, CtlKind::Edit, QString(), 90, 54, 130, 12, ES_PASSWORD},
        {1020, CtlKind::Static, QString(), 30, 74, 55, 10},
        {1096, CtlKind::Combo, QString(), 90, 72, 130, 80, CBS_DROPDOWN},
        {1440, CtlKind::Combo, QString(), 0, 0, 10, 10, CBS_DROPDOWN, true},
        {1220, CtlKind::Static, QString(), 0, 0, 10, 10, 0, true},
        {1014, CtlKind::Edit, QString(), 0, 0, 10, 10, 0, true},
        {1012, CtlKind::Edit, QString(), 0, 0, 10, 10, 0, true},
        {1002, CtlKind::Static, QString(), 0, 0, 10, 10, 0, true},
        {1410, CtlKind::CheckBox, QString(), 90, 88, 175, 10},
        {1411, CtlKind::CheckBox, QString(), 90, 100, 175, 10},
        {1, CtlKind::DefButton, QString(), 90, 118, 60, 16, BS_OWNERDRAW},
        {1003, CtlKind::Button, QString(), 160, 118, 60, 16, BS_OWNERDRAW},
        {1005, CtlKind::Button, QString(), 220, 4, 14, 12, BS_OWNERDRAW},
        {1092, CtlKind::Button, QString(), 236, 4, 14, 12, BS_OWNERDRAW},
        {1004, CtlKind::Button, QString(), 252, 4, 14, 12, BS_OWNERDRAW},
        {1588, CtlKind::Button, QString(), 0, 0, 10, 10, 0, true},
        {1589, CtlKind::Button, QString(), 0, 0, 10, 10, 0, true},
        {1590, CtlKind::Button, QString(), 0, 0, 10, 10, 0, true},
    }});
    // main window: a frameless popup, shown once the login is through
    RegisterDialogTemplate({102, 691, 350, QString(), WS_POPUP | WS_CLIPCHILDREN, {
        {1118, CtlKind::Static, QString(), 0, 0, 1, 1, 0, true}}});
    // content dialog, navigation container, navigation column, tool pane, bottom bar
    RegisterDialogTemplate({197, 600, 300, QString(), WS_CHILD | WS_CLIPCHILDREN, {}});
    // Registered without controls, so whatever this window holds must be created at run time.
    RegisterDialogTemplate({132, 160, 300, QString(), WS_CHILD | WS_CLIPCHILDREN, {}});
    // The buttons are 44 wide and step by 46, at 3, 49 and 95, which leaves gaps of 2 and ends at
    // 139 of the 160. Ids such as 1004 return in other templates, so a control id is unique only
    // within its dialog.
    RegisterDialogTemplate({199, 160, 300, QString(), WS_CHILD | WS_CLIPCHILDREN, {
        {1004, CtlKind::Button, QString(), 3, 3, 44, 12, BS_OWNERDRAW},
        {1005, CtlKind::Button, QString(), 49, 3, 44, 12, BS_OWNERDRAW},
        {1006, CtlKind::Button, QString(), 95, 3, 44, 12, BS_OWNERDRAW}}});
    // All six buttons share the rectangle 0, 0, 30, 12, so they lie on top of each other until
    // something places them.
    RegisterDialogTemplate({200, 160, 100, QString(), WS_CHILD | WS_CLIPCHILDREN, {
        {1004, CtlKind::Button, QString(), 0, 0, 30, 12, 0, true},
        {1014, CtlKind::Button, QString(), 0, 0, 30, 12},
        {1007, CtlKind::Button, QString(), 0, 0, 30, 12},
        {1005, CtlKind::Button, QString(), 0, 0, 30, 12},
        {1006, CtlKind::Button, QString(), 0, 0, 30, 12},
        {1089, CtlKind::Button, QString(), 0, 0, 30, 12, 0, true}}});
    // At 1 from the top and 9 high, the buttons end at 10 and stay inside the height of 12.
    RegisterDialogTemplate({288, 605, 12, QString(), WS_CHILD | WS_CLIPCHILDREN, {
        {1004, CtlKind::Button, QString(), 33, 1, 10, 9, BS_OWNERDRAW},
        {1014, CtlKind::Button, QString(), 100, 1, 10, 9, BS_OWNERDRAW},
        {1091, CtlKind::Button, QString(), 200, 1, 10, 9, BS_OWNERDRAW},
        {1089, CtlKind::Button, QString(), 300, 1, 10, 9, 0, true}}});
    // Unlike the child templates above, this one lacks WS_CLIPCHILDREN, the style that keeps a
    // parent's painting off its children; that matters once it is given controls.
    RegisterDialogTemplate({378, 600, 12, QString(), WS_CHILD, {}});
    // countdown tip (the message tip registers its own)
    RegisterDialogTemplate({160, 180, 90, QString(), DS_POPUP_FRAMELESS, {
        {1076, CtlKind::Static, QString(), 10, 30, 160, 20},
        {1077, CtlKind::Static, QString(), 10, 52, 160, 10},
        {1, CtlKind::DefButton, QString(), 40, 68, 45, 14},
        {2, CtlKind::Button, QString(), 95, 68, 45, 14}}});
}

}  // namespace fdapp
