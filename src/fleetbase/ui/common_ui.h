#pragma once
// libfleetbase_ui: the window side of the common library. The skin's colour table
// and the painters of the standard pane backgrounds (COMMONUI_), the vehicle and
// channel state images (COMMONDEVIMG_) and the fillers of the settings window's
// choosers. libfleetbase itself stays free of Qt; this library sits on it and on
// libportui. C++ linkage; truth values are 1 or 0.
//
// Drawing exports take the painter of the paint in progress and either a window
// (they paint over its client rectangle) or a rectangle. Rectangles are QRect: the
// left and top edges are x() and y(), the right and bottom edges lie just outside,
// at x() + width() and y() + height(). Lines are drawn without their end point.
//
// Vehicle numbers this library and its callers share:
// - Vehicle integer attribute 5 is the byte at offset 105 of the vehicle record as
//   libfleetbase returns it. The device trees, vehicle lists and maps use it as the
//   vehicle's icon type 1-10; a value outside 1-10 counts as icon type 1.
// - Vehicle integer attribute 13 is the stored icon state, 2 until the first
//   COMMONDEVIMG_GetDevCurState stores one.
// - Device integer attribute 13 is the running-state updated mark, 14 "has a dated
//   state"; callers that ask for fresh running data use 13.
#include <QtCore/QRect>
#include <QtCore/QString>

#include <cstdint>
#include <string>

#include "fleetbase/fleetbase_export.h"

class QPainter;

namespace portui {
class CWnd;
class CComboBox;
class CImageList;
}  // namespace portui

#define FLEETBASE_UI_API FLEETBASE_API

using FleetUiHandle = uint32_t;  // a fleet handle of libfleetbase (0: none)
using FleetUiColor = uint32_t;   // 0x00BBGGRR

// ---------------------------------------------------------------------------
// Styles and the colour table

// Keeps the style folder (ends with a separator), reads the video-window gap and the
// palette that settings item 37 chooses (2: palette 2, else palette 1) from the
// folder's "color_config.ini". Called at start-up with the active skin folder; an
// earlier load's list colours stay where palette 2 does not read them.
FLEETBASE_UI_API void COMMONUI_Initialize(const std::wstring& styleFolder);
// One entry per style of the program folder's "UIStyle.ini" in the current
// language, empty names included; selects nothing.
FLEETBASE_UI_API void COMMONUI_InitUICombx(portui::CComboBox& combo);
// Colour by number: 1 tree background, 2 event pane, 3 and 8 record search, 4 and 5
// track speed and position, 6 and 7 track progress, 9-11 playback slider, 12 top bar
// text, 13-16 list header, 17-19 list rows, 20 list header text; others 0.
FLEETBASE_UI_API FleetUiColor COMMONUI_GetUIColor(int number);
// The gap between video windows in pixels.
FLEETBASE_UI_API int COMMONUI_GetVideoInterval();
// The colour COMMONUI_DrawPVViewWnd paints for the two flags.
FLEETBASE_UI_API FleetUiColor COMMONUI_GetPPViewWndRGB(int first, int second);

// ---------------------------------------------------------------------------
// Pane painters
FLEETBASE_UI_API void COMMONUI_DrawDlgTAVO(QPainter& dc, QRect rect);
FLEETBASE_UI_API void COMMONUI_DrawDlgTopTag(QPainter& dc, portui::CWnd* wnd);
FLEETBASE_UI_API void COMMONUI_DrawDlgPaneNav(QPainter& dc, portui::CWnd* wnd);
FLEETBASE_UI_API void COMMONUI_DrawDlgPaneDev(QPainter& dc, portui::CWnd* wnd);
FLEETBASE_UI_API void COMMONUI_DrawPaneChannelGroup(QPainter& dc, portui::CWnd* wnd);
FLEETBASE_UI_API void COMMONUI_DrawDlgPaneMyMapInfo(QPainter& dc, QRect rect);
// The separator line lies at y = 21 of the painter, whatever the rectangle's top.
FLEETBASE_UI_API void COMMONUI_DrawDlgPaneCam(QPainter& dc, QRect rect);
FLEETBASE_UI_API void COMMONUI_DrawDlgBottom(QPainter& dc, QRect rect);
FLEETBASE_UI_API void COMMONUI_DrawDlgPaneEvent(QPainter& dc, portui::CWnd* wnd);
// Background, and unless `hide` is set or layout pane 18 is switched on, a title band
// (25 pixels) with the title centred in the normal font and its bottom line. The
// title sets the painter's pen to white in edition 18 with sub-edition 0 and leaves it so.
FLEETBASE_UI_API void COMMONUI_DrawDlgPaneView(QPainter& dc, QRect rect, int hide, const QString& title);
FLEETBASE_UI_API void COMMONUI_DrawPVFramWnd(QPainter& dc, portui::CWnd* wnd);
// first: highlighted, second: alarm (PVTitleWnd[0] highlighted, [1] plain, [2]
// highlighted with alarm, [3] alarm).
FLEETBASE_UI_API void COMMONUI_DrawPVTitleWnd(QPainter& dc, portui::CWnd* wnd, int first, int second);
FLEETBASE_UI_API void COMMONUI_DrawPVViewWnd(QPainter& dc, portui::CWnd* wnd, int first, int second);
FLEETBASE_UI_API void COMMONUI_DrawPaneTrackBackControl(QPainter& dc, QRect rect);
FLEETBASE_UI_API void COMMONUI_DrawPaneTrackBackControlTitle(QPainter& dc, QRect rect, int flag);
FLEETBASE_UI_API void COMMONUI_DrawDlgRecSearch(QPainter& dc, portui::CWnd* wnd);
FLEETBASE_UI_API void COMMONUI_DrawDlgResSearch(QPainter& dc, QRect rect);
FLEETBASE_UI_API void COMMONUI_DrawDlgRecPlaybackControlBK(QPainter& dc, portui::CWnd* wnd);
FLEETBASE_UI_API void COMMONUI_DrawDlgRecSearchInfoBK(QPainter& dc, portui::CWnd* wnd);
FLEETBASE_UI_API void COMMONUI_DrawWndRecordInfoBK(QPainter& dc, portui::CWnd* wnd);

// ---------------------------------------------------------------------------
// State images
//
// The list COMMONDEVIMG_InitDevStateImgList fills (18 x 16 images):
//   0 root; 1-4 group; 5 channel; 6 channel alarm; 7 recording; 8 video shown;
//   9-14 recording failed; 15 + (icon type - 1) x 10 + state: vehicles, states
//   0 alarm, 1 offline, 2 online, 3 no valid position, 4 stopped with ignition off,
//   5 parked with ignition on, 6 input alarm (7-9 fillers).
// A vehicle's tree index is therefore icon type x 10 + state + 5.
inline constexpr int kDevImgCount = 115;

// Appends the 115 state images of the common skin folder in the order above. A
// picture that does not load is replaced by a transparent image of the list's size,
// so every later index holds.
FLEETBASE_UI_API void COMMONDEVIMG_InitDevStateImgList(portui::CImageList& list);
// Loads a bitmap and appends it with `transparent` masked out; 1 when appended, 0
// when the file did not load (nothing appended).
FLEETBASE_UI_API int COMMONDEVIMG_AddBmp(const std::wstring& path, FleetUiColor transparent,
                                         portui::CImageList& list);
// The vehicle's icon state 0-6, stored into the vehicle (attribute 13); 0 for handle 0.
FLEETBASE_UI_API int COMMONDEVIMG_GetDevCurState(FleetUiHandle vehicle);
// Tree image index 15-114 of the vehicle; 0 for handle 0.
FLEETBASE_UI_API int COMMONDEVIMG_GetDevIcon(FleetUiHandle vehicle);
// Both the tree image index and the map icon number of one icon state, worked out
// once (what GetDevIcon and GetDevMapImg give one after the other); 0 and 0 for
// handle 0.
FLEETBASE_UI_API int COMMONDEVIMG_GetDevIconAndMapImg(FleetUiHandle vehicle, int* mapImage);
// Channel image index: recording gives 7 while it runs, else 9; not recording gives
// 8 when shown, else 5.
FLEETBASE_UI_API int COMMONDEVIMG_GetChnIcon(int recording, int running, int shown);
// Map icon number of the vehicle's icon state; 0 for handle 0.
FLEETBASE_UI_API int COMMONDEVIMG_GetDevMapImg(FleetUiHandle vehicle);
// 1 when bit 0 of the first status word is set and bit 18 of the second is clear.
FLEETBASE_UI_API int COMMONDEVIMG_IsGpsValid(uint32_t status1, uint32_t status2);

// ---------------------------------------------------------------------------
// Choosers

// Adds the map objects of one kind (1 points; 2, 3, 10 markers; 4 lines; -1 all
// three) whose remark names the owner (a device identity, or the name of that
// device's vehicle); item data = object id.
FLEETBASE_UI_API void COMMONMYMAP_FillCombox(portui::CComboBox& combo, int kind, const char* owner);
// Empties the combo box, adds the language names and selects the current language.
FLEETBASE_UI_API void COMMONLANG_InitLangCmb(portui::CComboBox& combo);
