#pragma once
// One page of video windows: up to 100 frame windows in a layout, the selected
// window, paging, single-window zoom and the column mode beside the map.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid_layout.h"
#include "video_links.h"
#include "pv_frame_wnd.h"
#include "foundation/controls/cx_button.h"
#include "port/ui/portui.h"

class CDlgPanePreview;

namespace pvtoolbar {
// Layout buttons: code, control id (the order they sit in the toolbar).
inline constexpr std::pair<int, portui::UINT> kLayoutButtons[] = {{1, 1004}, {13, 1019}, {2, 1005}, {11, 1008},
                                                                  {12, 1009}, {3, 1006},  {4, 1007},  {6, 1403},
                                                                  {8, 1402},  {10, 1404}};
}  // namespace pvtoolbar
struct PLATLINK_MngMsg;

// Messages of a page: the replies of its PTZ and colour commands (wParam the
// platform's reply, released by the page).
inline constexpr portui::UINT kMsgPtzReply = 0x1400;
inline constexpr portui::UINT kMsgColorReply = 0x1401;
// To the colour pane: a colour command ended (or none was sent).
inline constexpr portui::UINT kMsgColorDone = 0x402;
// From a playback view (role 2) to its parent, about the first window's video surface,
// which the parent's playback session draws into (no live player of the window does):
// kMsgPlaybackExposed when something that covered it went (the session's picture is to
// be drawn again, or the surface given up for the background when nothing plays any
// more), kMsgPlaybackResized once the window system has its new size or place (the
// session fits its picture to it). Each is sent once for a run of changes.
inline constexpr portui::UINT kMsgPlaybackExposed = 0x1423;
inline constexpr portui::UINT kMsgPlaybackResized = 0x1424;
// To a page, posted (coalesced) when windows opened by requests were selected: the
// host is told the vehicle of the window selected when it arrives (once for a run
// of openings).
inline constexpr portui::UINT kMsgTellEventDevice = 0x1425;

class CDlgPaneView : public portui::CWnd {
public:
    static constexpr int kMaxWindows = 100;
    static constexpr int kToolbarHeight = 24;

    CDlgPaneView();
    ~CDlgPaneView() override;

    // Before creation.
    void SetPageNumber(int page) { m_nPage = page; }
    // 0 a live video page; 2 the playback view: one window that a playback session
    // draws into, no toolbar, no live preview, its layout not kept in the settings.
    void SetRole(int role) { m_nRole = role; }
    // The video area the page belongs to (group polling across pages); may stay null.
    void SetArea(CDlgPanePreview* area) { m_pArea = area; }
    // What the area is linked to (null without an area or while it is unlinked).
    fdvideo::IVideoAreaHost* Host() const;
    // The shared live sound flag (false while unlinked).
    bool SoundOn() const;
    // The privilege check with its refusal tip (the quiet test while unlinked).
    bool CheckPrivilege(int privilege) const;
    // A message tip (nowhere while unlinked).
    void MsgTip(int textId, const std::wstring& text) const;
    // The edition the pages of a video area run in (none: no edition): handed to the
    // area's pages that exist and to those made later (the area's pages are made when
    // first shown). A page with an edition that has one makes its alarm picture window.
    static void SetAreaEdition(const CDlgPanePreview* area, fdvideo::IEditionBehaviours* edition);
    static fdvideo::IEditionBehaviours* AreaEdition(const CDlgPanePreview* area);
    void SetEdition(fdvideo::IEditionBehaviours* edition);
    fdvideo::IEditionBehaviours* Edition() const { return m_pEdition; }
    // The edition's alarm picture window of this page (null: none).
    CPVFrameWnd* AlarmPicWnd() const { return m_alarmPic.get(); }
    // The edition's picture hook: the vehicle's pictures go to the alarm picture window;
    // 0 when the edition does not take them (the caller then picks a window itself).
    int OfferPictures(fleetbase::VehicleId vehicleId);
    // A device's new picture reaches the alarm picture window.
    void PassAlarmPicture(const _tagGPSFile& record);
    int PageNumber() const { return m_nPage; }
    int Role() const { return m_nRole; }
    // Creates the page (and its windows) as a child of `parent`.
    bool CreatePage(portui::CWnd* parent, const QRect& rect, portui::UINT id);

    int OpenPreview(fleetbase::VehicleId vehicleId, int channel, int stream, int slot);
    void CoverPreview(fleetbase::VehicleId vehicleId, int channel, int stream);
    int FindFreeWindow(int requested, int& index);
    // The first window's native video window (made on first use), for a playback
    // session to draw into; 0 before the page is created.
    unsigned long GetFirstViewWnd() const;
    // The first window shows the picture file (single-picture mode, from idle or from
    // another picture) and redraws; false when the file does not load or the window has
    // no picture modes (what it showed stays).
    bool ShowPicture(const std::wstring& path);
    // The picture modes of the page's windows (those made later get them too).
    void SetPictureModes(const fdrecord::IPictureModes* modes);
    void SetLayout(int code);
    int Layout() const { return m_nLayout; }
    void SetColumnMode(bool on);
    bool ColumnMode() const { return m_bColumn; }
    void SelectWindow(int index);
    // As SelectWindow, but the host hears of the window's vehicle in a later turn of
    // the loop, once for a run of such selections (a page of openings in one turn asks
    // the event pane for its row once, not once a window).
    void SelectWindowTellLater(int index);
    int Selected() const { return m_nSelected; }
    void ToggleZoom();
    bool Zoomed() const { return m_bZoom; }
    void SwapWindows(int a, int b);
    int GetShowMode() const;
    CPVFrameWnd* GetFrameWnd(int index) const;
    int WindowCount() const { return m_nCount; }
    int FirstShown() const { return m_nFirst; }
    bool IsWindowShown(int index) const;
    void ChangePage(bool forward);
    void StartPreviewAt(fleetbase::VehicleId vehicleId, int channel, int position);
    void StopAllPreview();
    // The busy windows showing the vehicle close.
    void CloseDevice(fleetbase::VehicleId vehicleId);
    void ForgetChannelElsewhere(int index, fleetbase::VehicleId vehicleId, int channel, int stream);
    void CloseChannel(fleetbase::VehicleId vehicleId, int channel, int stream, bool forget, bool alarmOnly = false);
    void ResetPreviewTicks();
    void SetWindowTitle(const std::wstring& text, int index);
    void ShowChannelTitle(fleetbase::VehicleId vehicleId, int channel);
    void ResetDisplayRatio();
    void RelayoutWindows();
    void InitWindows();
    void ReopenAll();
    // The 1-based number of the first live window showing the channel, 0 when none.
    int FindPreviewWindow(fleetbase::VehicleId vehicleId, int channel, int stream, int exceptIndex = -1) const;
    void StopSoundAll();
    void ResumeSound();
    void ToggleSound();
    // The PTZ and colour relays: 1 when the command went out.
    int SendPtz(int command, int parameter, int speed);
    int SetVideoColor(const int values[5]);
    // The page's toolbar button of a control id (null when none).
    fdui::CCxButton* ToolButton(portui::UINT id) const;
    // Reflects the sound flag in the sound button.
    void UpdateSoundButton();
    // Stops or starts polling of the group of a menu item (60100 upward).
    void OnGroupCommand(int id);
    // The drop menus (1089 open, 1090 stop, 1091 snapshot, 1012 ratio, 1013 mode),
    // filled as they are shown; for tests.
    void FillDropMenu(portui::UINT button, portui::CMenu& menu);
    void SetPendingOpenAll(bool on) { m_bPendingOpenAll = on; }
    bool PendingOpenAll() const { return m_bPendingOpenAll; }
    int AlarmCursor() const { return m_nAlarmCursor; }
    int NextAlarmWindow();
    void Relayout();
    // Layout type 3 in the edition with an alarm picture window: the windows of the
    // selected window's group of four that show another vehicle close.
    void CloseOtherDevices(fleetbase::VehicleId vehicleId);
    // Called by a frame window when its mode changed.
    void OnWindowMode(int index);
    // Called by a window's video area when its surface was uncovered, or resized, and no
    // player of the window draws there: a playback view tells its parent.
    void OnSurfaceExposed(int index);
    void OnSurfaceResized(int index);

    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnTimer(portui::UINT_PTR id) override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;

private:
    gridlayout::PageState State() const;
    void Apply(const gridlayout::PageState& s);
    void CreateButtons();
    void CreateToolButtons();
    void MapToolCommands();
    void PlaceButtons(int& top);
    void ShowDropMenu(portui::UINT button);
    void OnPtzReply(PLATLINK_MngMsg* msg);
    void OnColorReply(PLATLINK_MngMsg* msg);
    void PostColorDone();
    void CloseSelected(bool forget);
    void ReopenSelected();
    bool AnyPolling(const std::wstring& name) const;
    void SelectWindowQuiet(int index);
    void TellEventDevice();

    int m_nPage = 1;
    int m_nRole = 0;
    int m_nCount = 16;
    int m_nLayout = 4;
    int m_nSelected = 0;
    int m_nFirst = 0;
    bool m_bZoom = false;
    bool m_bColumn = false;
    bool m_bPendingOpenAll = false;
    int m_nAlarmCursor = 0;
    int m_nGap = 8;
    std::array<std::unique_ptr<CPVFrameWnd>, kMaxWindows> m_wnds;
    std::vector<std::unique_ptr<fdui::CCxButton>> m_buttons;       // layout buttons, kLayoutButtons order
    std::vector<std::unique_ptr<fdui::CCxButton>> m_tools;         // the rest of the toolbar
    CDlgPanePreview* m_pArea = nullptr;
    fdvideo::IEditionBehaviours* m_pEdition = nullptr;
    std::unique_ptr<CPVFrameWnd> m_alarmPic;
    uint64_t m_lastPtzTip = 0, m_lastColorTip = 0;
    uintptr_t m_hColorCmd = 0;  // the colour command in flight (released with its reply)
    const fdrecord::IPictureModes* m_pPictureModes = nullptr;
};
