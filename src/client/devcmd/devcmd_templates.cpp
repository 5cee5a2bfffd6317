/*
 * Hands the dialog toolkit the layouts of the device command windows, from the text, SMS and
 * dispatch windows to the resource search pane. One call registers them all, and later calls do
 * nothing. Each template gives its id, width, height, caption and style, then a row for each
 * control with its id, kind, text, position and size, followed by optional style and flags. The
 * captions and control texts are empty here, so visible wording has to be set elsewhere. Controls
 * are known by number alone, so changing an id here also means changing the code that looks it up.
 */
#include "devcmd_templates.h"

#include "port/ui/portui.h"

namespace fddevcmd {

using namespace portui;

// Several rows share a place on purpose, so moving one means moving its partners. In template 217
// the labels 1217, 1219 and 1221 all stand at 8, 64, and the inputs 1000, 1002 and 1222 all start
// at 70, 62. Template 218 does the same with 1211 and 1221, and with 1014 and 1215, and in 309 the
// lists 1104 and 1105 cover the same rectangle. In each of these groups just one row lacks the
// trailing true. In template 180 button 1004 starts at 310, exactly where the OK button ends (260
// + 50), so those two move together as well.
void RegisterDevcmdTemplates() {
    // One flag covers the whole set, so the templates are registered together or not at all.
    // Template ids must differ from each other, but control ids need only be unique within their
    // own template, and many are used again for another kind of control: 1000 is an edit in 180
    // and a static text in 380, 1105 is a static text in 180 and a list in 309, and 1222 is a
    // combo in 217 and a date control in 459. A number therefore means nothing without its dialog.
    static bool done = false;
    // Makes repeated calls cheap, so each window can call this before its base class is given a
    // template id, without knowing whether another window came first.
    if (done) return;
    // Set before the registrations, so a call made while they run would return at once. New
    // templates belong below this line; above the check they would be registered again on each
    // call. Two entries differ from the rest: 309 has the style WS_CHILD | WS_CLIPCHILDREN and is
    // placed inside a parent window, while the others are frameless popups, and 459 has 1199 and
    // 1554 as its buttons in place of IDOK and IDCANCEL, so its window must handle those two ids
    // itself.
    done = true;
    using K = CtlKind;
    // command and text window
    RegisterDialogTemplate({180, 390, 220, QString(), DS_POPUP_FRAMELESS, {
        {1106, K::Static, QString(), 8, 24, 200, 8},
        {1001, K::Edit, QString(), 8, 34, 200, 110, ES_MULTILINE | ES_READONLY},
        {1105, K::Static, QString(), 8, 148, 200, 8},
        {1000, K::Edit, QString(), 8, 158, 200, 36, ES_MULTILINE},
        {1104, K::List, QString(), 214, 24, 168, 170, LVS_REPORT | LVS_SHOWSELALWAYS},
        {IDOK, K::DefButton, QString(), 260, 200, 50, 14},
        {1004, K::Button, QString(), 310, 200, 10, 14, 0, true},
        {IDCANCEL, K::Button, QString(), 328, 200, 50, 14}}});
    // preset text list
    RegisterDialogTemplate({349, 220, 200, QString(), DS_POPUP_FRAMELESS, {
        {1257, K::List, QString(), 8, 24, 150, 150, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER},
        {1451, K::Button, QString(), 164, 24, 50, 14},
        {1452, K::Button, QString(), 164, 42, 50, 14},
        {1004, K::Button, QString(), 164, 60, 50, 14},
        {1252, K::Static, QString(), 8, 180, 200, 10}}});
    // one text
    RegisterDialogTemplate({350, 220, 110, QString(), DS_POPUP_FRAMELESS, {
        {1432, K::Edit, QString(), 8, 24, 204, 54, ES_MULTILINE},
        {IDOK, K::DefButton, QString(), 100, 88, 52, 14},
        {IDCANCEL, K::Button, QString(), 160, 88, 52, 14}}});
    // vehicle control confirmation
    RegisterDialogTemplate({250, 200, 96, QString(), DS_POPUP_FRAMELESS, {
        {1019, K::Static, QString(), 8, 24, 184, 16},
        {1109, K::Static, QString(), 8, 46, 50, 10},
        {1013, K::Edit, QString(), 60, 44, 132, 12, ES_PASSWORD},
        {IDOK, K::DefButton, QString(), 80, 74, 52, 14},
        {IDCANCEL, K::Button, QString(), 140, 74, 52, 14}}});
    // SMS window
    RegisterDialogTemplate({314, 330, 220, QString(), DS_POPUP_FRAMELESS, {
        {1001, K::Edit, QString(), 8, 24, 314, 70, ES_MULTILINE | ES_READONLY},
        {1000, K::Edit, QString(), 8, 98, 314, 30, ES_MULTILINE},
        {1104, K::List, QString(), 8, 132, 314, 60, LVS_REPORT | LVS_SHOWSELALWAYS},
        {IDOK, K::DefButton, QString(), 210, 200, 52, 14},
        {IDCANCEL, K::Button, QString(), 270, 200, 52, 14}}});
    // device SMS commands
    RegisterDialogTemplate({217, 330, 240, QString(), DS_POPUP_FRAMELESS, {
        {1228, K::Static, QString(), 8, 24, 314, 8},
        {1266, K::Static, QString(), 8, 34, 314, 8},
        {1214, K::Static, QString(), 8, 48, 60, 10},
        {1216, K::Combo, QString(), 70, 46, 100, 60, CBS_DROPDOWNLIST},
        {1217, K::Static, QString(), 8, 64, 60, 10},
        {1000, K::Edit, QString(), 70, 62, 40, 12, ES_NUMBER},
        {1218, K::Static, QString(), 116, 64, 60, 10},
        {1001, K::Edit, QString(), 178, 62, 40, 12, ES_NUMBER},
        {1219, K::Static, QString(), 8, 64, 60, 10, 0, true},
        {1002, K::Edit, QString(), 70, 62, 100, 12, 0, true},
        {1220, K::Static, QString(), 176, 64, 30, 10, 0, true},
        {1003, K::Edit, QString(), 208, 62, 40, 12, ES_NUMBER, true},
        {1221, K::Static, QString(), 8, 64, 60, 10, 0, true},
        {1222, K::Combo, QString(), 70, 62, 100, 60, CBS_DROPDOWNLIST, true},
        {1212, K::CheckBox, QString(), 8, 82, 100, 10},
        {1213, K::Static, QString(), 116, 82, 60, 10},
        {1005, K::Edit, QString(), 178, 80, 100, 12, ES_NUMBER},
        {1229, K::Static, QString(), 8, 98, 314, 8},
        {1265, K::Static, QString(), 8, 108, 314, 8},
        {1104, K::List, QString(), 8, 120, 314, 90, LVS_REPORT | LVS_SHOWSELALWAYS},
        {3, K::Button, QString(), 8, 218, 52, 14},
        {IDOK, K::DefButton, QString(), 210, 218, 52, 14},
        {IDCANCEL, K::Button, QString(), 270, 218, 52, 14}}});
    // query state / change number
    RegisterDialogTemplate({218, 260, 170, QString(), DS_POPUP_FRAMELESS, {
        {1228, K::Static, QString(), 8, 24, 244, 8},
        {1266, K::Static, QString(), 8, 34, 244, 8},
        {1214, K::Static, QString(), 8, 48, 60, 10},
        {1216, K::Combo, QString(), 70, 46, 100, 60, CBS_DROPDOWNLIST, false, true},
        {1211, K::Static, QString(), 8, 64, 60, 10},
        {1014, K::Edit, QString(), 70, 62, 100, 12},
        {1221, K::Static, QString(), 8, 64, 60, 10, 0, true},
        {1215, K::Combo, QString(), 70, 62, 100, 60, CBS_DROPDOWNLIST, true},
        {1212, K::CheckBox, QString(), 8, 82, 100, 10},
        {1213, K::Static, QString(), 116, 82, 50, 10},
        {1001, K::Edit, QString(), 170, 80, 80, 12, ES_NUMBER},
        {1229, K::Static, QString(), 8, 98, 244, 8},
        {1265, K::Static, QString(), 8, 108, 244, 8},
        {3, K::Button, QString(), 8, 148, 52, 14},
        {IDOK, K::DefButton, QString(), 140, 148, 52, 14},
        {IDCANCEL, K::Button, QString(), 200, 148, 52, 14}}});
    // rename
    RegisterDialogTemplate({463, 220, 120, QString(), DS_POPUP_FRAMELESS, {
        {1129, K::Static, QString(), 8, 26, 60, 10},
        {1149, K::Edit, QString(), 70, 24, 142, 12, ES_READONLY},
        {1111, K::Static, QString(), 8, 44, 60, 10},
        {1134, K::Edit, QString(), 70, 42, 142, 12, ES_READONLY},
        {1150, K::Static, QString(), 8, 62, 60, 10},
        {1015, K::Edit, QString(), 70, 60, 142, 12},
        {IDOK, K::DefButton, QString(), 100, 98, 52, 14},
        {IDCANCEL, K::Button, QString(), 160, 98, 52, 14}}});
    // status command progress
    RegisterDialogTemplate({380, 160, 60, QString(), DS_POPUP_FRAMELESS, {
        {1000, K::Static, QString(), 8, 24, 144, 10},
        {IDCANCEL, K::Button, QString(), 54, 40, 52, 14}}});
    // dispatch
    RegisterDialogTemplate({311, 330, 220, QString(), DS_POPUP_FRAMELESS, {
        {1106, K::Static, QString(), 8, 24, 200, 8},
        {1001, K::Edit, QString(), 8, 34, 200, 110, ES_MULTILINE | ES_READONLY},
        {1105, K::Static, QString(), 8, 148, 200, 8},
        {1000, K::Edit, QString(), 8, 158, 200, 36},
        {1104, K::List, QString(), 214, 24, 108, 170, LVS_REPORT | LVS_SHOWSELALWAYS},
        {IDOK, K::DefButton, QString(), 210, 200, 52, 14},
        {IDCANCEL, K::Button, QString(), 270, 200, 52, 14}}});
    // business request time range
    RegisterDialogTemplate({459, 220, 100, QString(), DS_POPUP_FRAMELESS, {
        {1222, K::DateTime, QString(), 8, 26, 100, 12},
        {1224, K::DateTime, QString(), 112, 26, 100, 12},
        {1223, K::DateTime, QString(), 8, 46, 100, 12},
        {1225, K::DateTime, QString(), 112, 46, 100, 12},
        {1199, K::DefButton, QString(), 100, 78, 52, 14},
        {1554, K::Button, QString(), 160, 78, 52, 14}}});
    // resource search
    RegisterDialogTemplate({309, 190, 400, QString(), WS_CHILD | WS_CLIPCHILDREN, {
        {1386, K::Static, QString(), 6, 8, 50, 10},
        {1003, K::Edit, QString(), 60, 6, 120, 12, ES_READONLY},
        {1389, K::Static, QString(), 6, 24, 50, 10},
        {1385, K::Edit, QString(), 60, 22, 120, 12, ES_READONLY},
        {1387, K::Static, QString(), 6, 40, 50, 10},
        {1001, K::Edit, QString(), 60, 38, 80, 12},
        {1392, K::Static, QString(), 144, 40, 30, 10},
        {1390, K::Static, QString(), 6, 56, 50, 10},
        {1000, K::Edit, QString(), 60, 54, 80, 12, ES_READONLY},
        {1393, K::Static, QString(), 144, 56, 30, 10},
        {1391, K::Static, QString(), 6, 72, 50, 10},
        {1002, K::Edit, QString(), 60, 70, 80, 12, ES_READONLY},
        {1388, K::Static, QString(), 144, 72, 30, 10},
        {1004, K::Button, QString(), 6, 90, 54, 14},
        {1006, K::Button, QString(), 66, 90, 54, 14},
        {1005, K::Button, QString(), 126, 90, 54, 14},
        {1014, K::Button, QString(), 126, 108, 54, 14, 0, true},
        {1089, K::Button, QString(), 14, 112, 50, 14},
        {1090, K::Button, QString(), 64, 112, 50, 14},
        {1104, K::List, QString(), 1, 130, 188, 260, LVS_REPORT | LVS_SHOWSELALWAYS},
        {1105, K::List, QString(), 1, 130, 188, 260, LVS_REPORT | LVS_SHOWSELALWAYS, true}}});
}

}  // namespace fddevcmd
