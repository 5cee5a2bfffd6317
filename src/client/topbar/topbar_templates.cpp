/*
 * Holds the control layouts of the top bar and of the dialogs around it, and registers them under
 * numeric template ids. Each entry gives the id, width, height, caption, style and then the
 * controls with their id, kind, text, position, size and optional style. Control ids are unique
 * only within one template: 1004 is a tab in 261, but the "<<" button in 153. Apart from "<<" and
 * ">>" the captions are empty, so visible texts have to be set on the controls after creation.
 */
#include "topbar_templates.h"

#include "port/ui/portui.h"

namespace fdtopbar {

using namespace portui;

// Some values here are tied to other code or to each other. In template 261 the buttons 1005,
// 1015, 1016, 1018 and 1017 are the ids CDlgTopTag::MenuIndexOf maps to menus 0 to 4, so
// renumbering one means changing that switch and the table in ButtonOfMenu. The five tabs there
// are 60 wide and start 62 apart (200, 262, 324 and so on), leaving gaps of 2. In template 282 the
// buttons 1005 and 1008 lie almost on the same spot, at 143,125 and 143,124, and only 1008 carries
// the trailing true.
void RegisterTopbarTemplates() {
    // Lives across calls, so the templates are registered once per process however often this is
    // called. It is a plain bool without a lock: it covers repeated calls, not simultaneous ones
    // from several threads.
    static bool done = false;
    // A later call returns before touching the registry, so callers need not track whether another
    // has been here. The first call has to come before a dialog is created from one of these ids.
    if (done) return;
    // Set before the registrations, so a nested call would return at once, and a registration that
    // threw would not be tried again. In the templates below, buttons 1 and 2 are the usual IDOK
    // and IDCANCEL, with 1 as the default button wherever it occurs; the logo setup uses 1014 as
    // its default instead. A new template needs an id not yet used here.
    done = true;
    using K = CtlKind;
    // top bar: tab, window and menu buttons
    RegisterDialogTemplate({261, 664, 45, QString(), WS_CHILD | WS_CLIPCHILDREN, {
        {1004, K::Button, QString(), 200, 6, 60, 30, BS_OWNERDRAW},
        {1360, K::Button, QString(), 262, 6, 60, 30, BS_OWNERDRAW},
        {1014, K::Button, QString(), 324, 6, 60, 30, BS_OWNERDRAW},
        {1361, K::Button, QString(), 386, 6, 60, 30, BS_OWNERDRAW},
        {1363, K::Button, QString(), 448, 6, 60, 30, BS_OWNERDRAW},
        {1097, K::Button, QString(), 600, 2, 10, 9, BS_OWNERDRAW},
        {1092, K::Button, QString(), 612, 2, 10, 9, BS_OWNERDRAW},
        {1094, K::Button, QString(), 624, 2, 10, 9, BS_OWNERDRAW},
        {1093, K::Button, QString(), 636, 2, 10, 9, BS_OWNERDRAW},
        {1005, K::Button, QString(), 3, 2, 25, 14, BS_OWNERDRAW},
        {1015, K::Button, QString(), 35, 2, 25, 14, BS_OWNERDRAW},
        {1016, K::Button, QString(), 67, 2, 25, 14, BS_OWNERDRAW},
        {1018, K::Button, QString(), 101, 2, 25, 14, BS_OWNERDRAW},
        {1017, K::Button, QString(), 135, 2, 25, 14, BS_OWNERDRAW}}});
    // further-functions popup
    RegisterDialogTemplate({282, 273, 277, QString(), DS_POPUP_FRAMELESS, {
        {1370, K::Static, QString(), 26, 37, 63, 8},
        {1004, K::Button, QString(), 57, 49, 50, 32, BS_OWNERDRAW},
        {1007, K::Button, QString(), 143, 49, 50, 32, BS_OWNERDRAW},
        {1371, K::Static, QString(), 26, 113, 63, 8},
        {1347, K::Button, QString(), 59, 125, 50, 32, BS_OWNERDRAW},
        {1005, K::Button, QString(), 143, 125, 50, 32, BS_OWNERDRAW},
        {1008, K::Button, QString(), 143, 124, 50, 32, BS_OWNERDRAW, true},
        {1372, K::Static, QString(), 26, 189, 63, 8},
        {1009, K::Button, QString(), 57, 201, 50, 32, BS_OWNERDRAW}}});
    // report pane
    RegisterDialogTemplate({352, 300, 200, QString(), WS_CHILD | WS_CLIPCHILDREN, {
        {1456, K::Static, QString(), 0, 0, 300, 200}}});
    // login settings
    RegisterDialogTemplate({368, 200, 120, QString(), DS_POPUP_FRAMELESS, {
        {1464, K::Static, QString(), 12, 28, 60, 10},
        {1578, K::Combo, QString(), 76, 26, 110, 80, CBS_DROPDOWN},
        {1462, K::Static, QString(), 12, 46, 60, 10},
        {1001, K::Edit, QString(), 76, 44, 110, 12, ES_NUMBER},
        {1463, K::Static, QString(), 12, 64, 60, 10},
        {1000, K::Edit, QString(), 76, 62, 110, 12},
        {1465, K::Static, QString(), 12, 82, 60, 10, 0, true},
        {1002, K::Edit, QString(), 76, 80, 110, 12, ES_NUMBER, true},
        {1, K::DefButton, QString(), 70, 100, 55, 14},
        {2, K::Button, QString(), 131, 100, 55, 14}}});
    // logo setup
    RegisterDialogTemplate({377, 330, 250, QString(), DS_POPUP_FRAMELESS, {
        {1508, K::GroupBox, QString(), 8, 24, 314, 110},
        {1509, K::Static, QString(), 16, 36, 140, 60},
        {1510, K::Static, QString(), 170, 36, 140, 60},
        {1037, K::Static, QString(), 16, 102, 50, 10},
        {1000, K::Edit, QString(), 70, 100, 180, 12, ES_READONLY},
        {1004, K::Button, QString(), 256, 99, 56, 14},
        {1515, K::Static, QString(), 16, 116, 100, 8},
        {1516, K::Static, QString(), 120, 116, 100, 8},
        {1517, K::Static, QString(), 224, 116, 90, 8},
        {1514, K::GroupBox, QString(), 8, 138, 314, 78},
        {1511, K::Static, QString(), 16, 152, 50, 10},
        {1001, K::Edit, QString(), 70, 150, 180, 12},
        {1090, K::Button, QString(), 256, 149, 56, 14},
        {1512, K::Static, QString(), 16, 170, 50, 10},
        {1513, K::Combo, QString(), 70, 168, 100, 60, CBS_DROPDOWNLIST},
        {1518, K::Static, QString(), 16, 186, 290, 8},
        {1527, K::Static, QString(), 16, 198, 290, 8},
        {1014, K::DefButton, QString(), 200, 226, 55, 14},
        {1089, K::Button, QString(), 262, 226, 55, 14}}});
    // snapshot viewer
    RegisterDialogTemplate({176, 330, 300, QString(), DS_POPUP_FRAMELESS, {
        {1584, K::Edit, QString(), 8, 232, 186, 40, ES_MULTILINE},
        {1410, K::CheckBox, QString(), 200, 232, 122, 10},
        {1411, K::CheckBox, QString(), 200, 246, 122, 10},
        {1097, K::Button, QString(), 224, 262, 48, 14},
        {1052, K::Button, QString(), 276, 262, 48, 14}}});
    // password change
    RegisterDialogTemplate({213, 240, 130, QString(), DS_POPUP_FRAMELESS, {
        {1191, K::Static, QString(), 10, 28, 70, 10},
        {1192, K::Edit, QString(), 84, 26, 90, 12, ES_READONLY},
        {1188, K::Static, QString(), 10, 46, 70, 10},
        {1000, K::Edit, QString(), 84, 44, 90, 12, ES_PASSWORD},
        {1268, K::Static, QString(), 178, 46, 60, 10},
        {1189, K::Static, QString(), 10, 64, 70, 10},
        {1001, K::Edit, QString(), 84, 62, 90, 12, ES_PASSWORD},
        {1269, K::Static, QString(), 178, 64, 60, 10},
        {1190, K::Static, QString(), 10, 82, 70, 10},
        {1002, K::Edit, QString(), 84, 80, 90, 12, ES_PASSWORD},
        {1270, K::Static, QString(), 178, 82, 60, 10},
        {1, K::DefButton, QString(), 110, 106, 55, 14},
        {2, K::Button, QString(), 172, 106, 55, 14}}});
    // view manager
    RegisterDialogTemplate({153, 420, 260, QString(), DS_POPUP_FRAMELESS, {
        {1028, K::Static, QString(), 8, 26, 60, 10},
        {1026, K::Combo, QString(), 70, 24, 100, 80, CBS_DROPDOWNLIST},
        {1025, K::Tree, QString(), 8, 42, 160, 190},
        {1004, K::Button, QStringLiteral("<<"), 174, 100, 24, 14},
        {1005, K::Button, QStringLiteral(">>"), 174, 120, 24, 14},
        {1029, K::List, QString(), 204, 42, 208, 150},
        {1031, K::Static, QString(), 204, 198, 60, 10},
        {1432, K::Edit, QString(), 266, 196, 40, 12, ES_NUMBER},
        {1410, K::Spin, QString(), 306, 196, 10, 12},
        {1033, K::Static, QString(), 320, 198, 40, 10},
        {1030, K::Static, QString(), 204, 214, 60, 10},
        {1027, K::Combo, QString(), 266, 212, 80, 60, CBS_DROPDOWNLIST},
        {1032, K::Static, QString(), 8, 236, 160, 10},
        {1082, K::Button, QString(), 290, 236, 58, 14},
        {1014, K::Button, QString(), 354, 236, 58, 14}}});
    // map object point editor
    RegisterDialogTemplate({414, 300, 200, QString(), DS_POPUP_FRAMELESS, {
        {1554, K::List, QString(), 8, 26, 284, 146, LVS_SHOWSELALWAYS},
        {1, K::DefButton, QString(), 176, 178, 55, 14},
        {2, K::Button, QString(), 237, 178, 55, 14}}});
    // vehicle task list
    RegisterDialogTemplate({393, 520, 220, QString(), DS_POPUP_FRAMELESS, {
        {1257, K::List, QString(), 8, 26, 504, 166, LVS_SHOWSELALWAYS},
        {1, K::DefButton, QString(), 396, 198, 55, 14},
        {2, K::Button, QString(), 457, 198, 55, 14}}});
}

}  // namespace fdtopbar
