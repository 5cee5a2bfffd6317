#pragma once
// The video area: numbered tab pages (tabs along the bottom), each one grid of video
// windows. Requests of the rest of the client that concern live video reach the
// grids here: opening a channel, covering the selected window, alarm previews,
// closing the windows of a channel and the settings every window follows. Pages are
// made when they are first shown.
#include <array>
#include <memory>
#include <string>

#include "client/record/media/picture_play.h"
#include "dlg_pane_view.h"
#include "mgr_channel_group.h"
#include "video_links.h"
#include "fleetbase/fleet/common_fleet.h"
#include "port/ui/portui.h"

struct _tagAlarmAction;
struct _tagGPSVehicleAlarm;

// The file record of a device's new picture, read from its alarm record: the path,
// the device identity, the channel and the other values of the picture.
_tagGPSFile PictureFileOfAlarm(const _tagGPSVehicleAlarm& alarm);

class CDlgPanePreview : public portui::CWnd, public fdvideo::IColorTarget, public fdvideo::IPtzTarget {
public:
    static constexpr int kMaxPages = 12;
    static constexpr portui::UINT kTabId = 1002;
    static constexpr int kTabHeight = 24;

    CDlgPanePreview();
    ~CDlgPanePreview() override;

    bool CreatePane(portui::CWnd* parent, const QRect& rect, portui::UINT id = 186);

    // The main window and the other panes, linked by the wiring once they exist and
    // unlinked (null) before they go; every page and window of the area reaches them
    // here. Required for the session; null while unlinked (the windows then only do
    // what they can alone: sound reads off, tips go nowhere).
    void Link(fdvideo::IVideoAreaHost* host) { m_host = host; }
    bool IsLinked() const { return m_host != nullptr; }
    fdvideo::IVideoAreaHost* Host() const { return m_host; }
    // The colour page of the tool pane, told kMsgColorDone when a colour command ended
    // or none was sent; linked by the wiring with the tool pane's pages (null: none).
    void LinkColorPane(port::HWND pane) { m_colorPane = pane; }
    port::HWND ColorPane() const { return m_colorPane; }

    int PageCount() const { return m_nPages; }
    int CurrentPage() const { return m_nCurPage; }
    CDlgPaneView* GetCurPageView() const { return GetPageView(m_nCurPage); }
    CDlgPaneView* GetPageView(int page) const;
    // The page, made when it does not exist yet.
    CDlgPaneView* EnsurePage(int page);
    void SelectPage(int page);
    portui::CTabCtrl* Tabs() const { return m_tabs.get(); }

    // The live channels of the area are keyed by (vehicle id, channel, stream).
    int FindPreviewWindow(fleetbase::VehicleId vehicleId, int channel, int stream, int& number);
    int OpenPreview(fleetbase::VehicleId vehicleId, int channel, int stream, int slot);
    void CoverPreview(fleetbase::VehicleId vehicleId, int channel, int stream);
    // The request road of a double-click or drop on a channel: found on the page (tip
    // 16047), a free window, else the cover prompt or cover by settings 6 and 7.
    void RequestPreview(fleetbase::VehicleId vehicleId, int channel, int stream);
    // A whole vehicle: one request per channel in channel order.
    void RequestVehicle(fleetbase::VehicleId vehicleId, int channels, int stream);
    // Shows the channel for an alarm; the title shows `alarmText` as given (the caller
    // has already cut it to what the title shows).
    int AlarmPreview(fleetbase::VehicleId vehicleId, int channel, const _tagAlarmAction& action, const std::wstring& alarmText);
    int StartGroupPolling(const std::wstring& name);
    int IsGroupPolling(const std::wstring& name);
    void StopGroupPolling(const std::wstring& name);
    void AddGroupChannel(fleetbase::VehicleId vehicleId, int channel, const std::wstring& name);
    void RemoveGroupChannel(int position, const std::wstring& name);
    void CheckPollGroups();
    // The PTZ and colour relays of the main window: the selected page sends them.
    int SendPtz(int command, int parameter, int speed) override;
    int SetVideoColor(const int values[5]) override;
    // Command 32965 of the device pane: a free window of the page shows the vehicle's
    // pictures as they arrive; 0 when none is free or the area has no picture modes.
    int StartPicturePreview(fleetbase::VehicleId vehicleId);
    // Command 32966 of the device pane: the first window of the page showing the
    // vehicle's pictures (else its live channel 0 on the sub stream) is closed.
    int StopPicturePreview(fleetbase::VehicleId vehicleId);
    // The picture modes of every window (handed in by the program when it makes the
    // area; they outlive it); without them picture previews are refused and logged.
    void SetPictureModes(const fdrecord::IPictureModes* modes);
    bool HasPictureModes() const { return m_pictureModes != nullptr; }
    // A device of the vehicle announced a new picture: the picture windows of that
    // vehicle take it.
    void OnNewPicture(fleetbase::VehicleId vehicleId, const _tagGPSFile& record);
    // The same for the alarm that announced it (the alarm dispatch's kind 3).
    void OnNewPicture(FleetHandle device, const _tagGPSVehicleAlarm& alarm);
    // A page's window to show one picture file (the single-picture mode); 0 when it
    // does not load or the window is busy.
    int ShowPictureFile(int page, int index, const std::string& path);

    void ClosePreviewAll(fleetbase::VehicleId vehicleId, int channel, int stream, bool forget);
    void CloseAlarmPreviewAll(fleetbase::VehicleId vehicleId, int channel, int stream);
    void StopSoundAll();
    void ApplyStreamModeAll();
    void ApplyDelayTimeAll();
    void ResetDisplayRatioAll();
    void RefreshTitlesAll();
    void ToggleTitleBars();
    void SetColumnModeAll(bool on);
    // Every page's layout buttons shown or hidden by its column mode.
    void UpdateToolbarAll();
    void InitPages();
    void OnTimerRefresh();

    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(portui::UINT type, int cx, int cy) override;

private:
    // The area's answer to the channel group store's menus (linked while the area exists).
    class GroupPolling final : public IChannelGroupPolling {
    public:
        explicit GroupPolling(CDlgPanePreview& area) : area_(area) {}
        bool IsGroupPolled(const std::wstring& name) const override { return area_.IsGroupPolling(name) != 0; }

    private:
        CDlgPanePreview& area_;
    };
    GroupPolling m_polling{*this};

    template <typename F>
    void ForEachWindow(F f);
    void OnSelChange();
    QRect PageRect() const;

    int m_nPages = 4;
    int m_nCurPage = 0;
    bool m_bStarted = false;
    bool m_bColumn = false;
    std::array<std::unique_ptr<CDlgPaneView>, kMaxPages> m_pages;
    std::array<bool, kMaxPages> m_pending{};  // reopen-all waiting for a page not made yet
    std::unique_ptr<portui::CTabCtrl> m_tabs;
    const fdrecord::IPictureModes* m_pictureModes = nullptr;
    fdvideo::IVideoAreaHost* m_host = nullptr;
    port::HWND m_colorPane = port::HWND();
};
