#pragma once
// What the operator starts from the device pane: the right-click menu built for the
// selected item, the commands of that menu, live video by double click or menu, the
// drag data of tree items, the control command value, browsing a local recording and
// the private snapshot file of motion detection. The pane owns one of these and
// links it to the windows it opens and the SMS window.
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/devtree/dialogs/dev_pane_launch.h"
#include "client/menus/menu_manager.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "port/ui/portui.h"

class CDlgPanePreview;

namespace devtree_dialogs {

// The selected item of the device tree.
struct DevPaneSel {
    enum Kind { kNone = 0, kFleet = 1, kGroup = 2, kVehicle = 3, kVirtualGroup = 4, kChannel = 5 };
    int kind = kNone;
    ItemId id;              // the group, vehicle (vehicle and channel items) or virtual group
    MenuHandle vehicle = 0; // vehicle and channel items
    int channel = -1;
};

// What the menu rules ask beyond the context-menu manager's queries.
class IDevPaneQueries {
public:
    virtual ~IDevPaneQueries() = default;
    virtual bool GroupKnown(GroupId group) const = 0;
    virtual bool VirtualGroupExists(VirtualGroupNo group) const = 0;
    virtual bool InVirtualGroup(MenuHandle vehicle, VirtualGroupNo group) const = 0;
    virtual std::vector<MenuHandle> Devices(MenuHandle vehicle) const = 0;
    virtual int LayoutType() const = 0;
    virtual bool ServerV6() const = 0;
    virtual bool ServerV7() const = 0;
    virtual bool CanOpenVideo(MenuHandle device) const = 0;
    // The local recorder's file of a vehicle's channel; empty: none.
    virtual std::string LocalRecordFile(fleetbase::VehicleId vehicle, int channel) const = 0;
    // The local recordings folder (the local recorder's); empty: browsing is refused.
    virtual std::string RecordingsRoot() const = 0;
};

// The answers of the session: the fleet, the virtual groups, the layout, the server
// generation and the local recorder.
class FleetDevPaneQueries : public IDevPaneQueries {
public:
    bool GroupKnown(GroupId group) const override;
    bool VirtualGroupExists(VirtualGroupNo group) const override;
    bool InVirtualGroup(MenuHandle vehicle, VirtualGroupNo group) const override;
    std::vector<MenuHandle> Devices(MenuHandle vehicle) const override;
    int LayoutType() const override;
    bool ServerV6() const override;
    bool ServerV7() const override;
    bool CanOpenVideo(MenuHandle device) const override;
    std::string LocalRecordFile(fleetbase::VehicleId vehicle, int channel) const override;
    std::string RecordingsRoot() const override;
};

class CDevPaneCommands {
public:
    // The second device submenu of a two-device vehicle carries its commands at this
    // offset: the command says which device it is for.
    static constexpr portui::UINT kSecondDeviceOffset = 0x1000;
    // The command ids of the menu lie within these.
    static constexpr portui::UINT kFirstMenuId = 32700, kLastMenuId = 33400;

    // `queries` (null: the session's, FleetDevPaneQueries) outlives the commands.
    explicit CDevPaneCommands(const IDevPaneQueries* queries = nullptr);
    CDevPaneCommands(const CDevPaneCommands&) = delete;
    CDevPaneCommands& operator=(const CDevPaneCommands&) = delete;

    const IDevPaneQueries& Queries() const { return *q_; }
    // The main window's SMS window the SMS commands fill: linked by the wiring once the
    // panes exist, unlinked (null) before they go; without it the operator is told the
    // window is not available.
    void LinkSmsWindow(ISmsWindow* sms) { sms_ = sms; }
    bool IsSmsWindowLinked() const { return sms_ != nullptr; }
    // Where the commands open their windows: the pane's own handler (set by the pane
    // that owns the commands) and the other areas' windows (linked by the wiring once
    // the panes exist, unlinked with null before they go).
    void SetPaneHandler(IWindowLauncher* pane) { paneHandler_ = pane; }
    void LinkLauncher(IWindowLauncher* windows) { launcher_ = windows; }
    bool IsLauncherLinked() const { return launcher_ != nullptr; }
    // The pane's handler, else the other areas' windows, else the tip that the window
    // is not available yet.
    void Launch(const std::string& name, const LaunchTarget& target);
    // The menu-off flag (set by whoever owns the pane).
    void SetMenuOff(bool off) { menuOff_ = off; }

    // Fills `menu` (emptied first) for the selection; the number of items inserted.
    int BuildMenu(portui::CMenu& menu, const DevPaneSel& sel);
    int GetDevIndex() const { return devIndex_; }
    bool IsStreamShown(int stream) const { return stream ? shownMain_ : shownSub_; }

    // The drag data of an item: 0 and the filled request, or -1 (no privilege 621).
    portui::LRESULT FillDragData(const DevPaneSel& sel, fdui::CDGTreeDragRequest* request);

    // The command value of a control code: the channel in the high 16 bits for codes 9
    // and 10 (-1 becomes 98), the extra value for codes 13, 14 and 18.
    static uint32_t CtrlValue(int code, int extra, int channel);
    bool IsLastCtrlCode18() const { return lastCtrl_ == 18; }
    // A control code for a device of the selection's vehicle (0 its main device, 1 its
    // second): remembered, then the control window.
    void SendCtrl(int code, int extra, const DevPaneSel& sel, int deviceIndex);

    // Runs a command of the menu for the selection; false for ids it does not know.
    bool OnCommand(portui::UINT id, const DevPaneSel& sel);

    // 32901: shows the recording in the desktop's file manager (ShowItems over D-Bus,
    // else, or when that call fails, the folder opened with xdg-open), only for a file
    // under `recordingsRoot`. Nothing is waited for: the D-Bus answer comes later and
    // xdg-open runs detached. Returns false when the path was refused or nothing could
    // be started.
    static bool BrowseRecording(const std::string& file, const std::string& recordingsRoot);
    // 32935: a new private temporary ".jpg" file (made with mkstemps in the program's
    // own 0700 temporary folder); empty when it cannot be made.
    static std::string MakeSnapshotFile();

    // The SMS commands (kinds 0 restart, 1 centre address, 2 dial-up): the SMS window
    // set to the kind gets the selected vehicle, or the group's online vehicles, or the
    // fleet's, each with its device login (asked, or the remembered one).
    void SmsAddTargets(int kind, const DevPaneSel& sel);

    // The login remembered for the SMS commands (never logged).
    bool GetNoAskDevUser() const { return noAsk_; }
    void SetNoAskDevUser(const QString& user, const QString& password);
    void ResetNoAskDevUser();
    const QString& RememberedUser() const { return user_; }

private:
    std::shared_ptr<portui::CMenu> DeviceSubmenu(MenuHandle device, portui::UINT offset);

    FleetDevPaneQueries fleet_;
    const IDevPaneQueries* q_;
    ISmsWindow* sms_ = nullptr;
    IWindowLauncher* paneHandler_ = nullptr;
    IWindowLauncher* launcher_ = nullptr;
    bool menuOff_ = false;
    int devIndex_ = 0;
    bool shownMain_ = false, shownSub_ = false;
    int lastCtrl_ = 0;
    bool noAsk_ = false;
    QString user_, password_;
    std::shared_ptr<portui::CMenu> devMenus_[2];
};

// Live video of a channel in the video area (the device pane's and the channel group
// pane's double click): a tip when it is shown already, else a free window, else the
// cover rules. Nothing without a video area (`area` null).
void PreviewChannel(CDlgPanePreview* area, fleetbase::VehicleId vehicle, int channel, int stream);
// Selects a vehicle's item in the device pane's tree (nothing when it has none).
void SelectInDevicePane(fleetbase::VehicleId vehicle);

}  // namespace devtree_dialogs
