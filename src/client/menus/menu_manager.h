#pragma once
// Every context menu of the client is filled here, so the same capability,
// privilege and edition rules decide which commands appear everywhere. The manager
// only inserts items into a menu the caller made; the caller shows it and handles
// the chosen command. Most operations take a position counter: each item goes in at
// the counter, which then advances, so operations chain into one menu.
//
// What the rules ask of the fleet (device and vehicle attributes), the operator's
// privileges, the edition, the panes and the settings comes through IMenuRules; its
// standard answers are the common library's (CommonMenuRules). The state of the
// session's services (talkback, monitoring, recording, previews, map tracking, page
// plug-ins, commands whose windows are not made here) comes through the links the
// owning areas set once; see each Link function for whether it is required.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/editions.h"
#include "port/ui/portui.h"

using MenuHandle = uint32_t;  // a fleet handle (device or vehicle), 0 = none
using portui::CMenu;
using portui::UINT;

// The fleet, privilege, edition, pane and settings questions of the menu rules.
class IMenuRules {
public:
    virtual ~IMenuRules() = default;
    virtual int Dev(MenuHandle device, int n) const = 0;                        // D(n)
    virtual int Veh(MenuHandle vehicle, int n) const = 0;                       // V(n)
    virtual MenuHandle VehDev(MenuHandle vehicle, int rule, int arg) const = 0;  // VD(rule)
    virtual MenuHandle VehicleOf(MenuHandle device) const = 0;                  // 0: none
    virtual std::wstring ChannelName(MenuHandle vehicle, int channel) const = 0;
    virtual bool Priv(int n) const = 0;             // P(n)
    virtual bool Edition(int n) const = 0;          // E(n)
    virtual bool Edition2(int n, int m) const = 0;  // E(n, m)
    virtual bool SubEdition(int n) const = 0;       // S(n)
    virtual bool Layout(int n) const = 0;           // L(n)
    virtual int Ini(int n) const = 0;               // I(n)
    virtual std::wstring IniStrEx(int n, int index) const = 0;
    virtual bool ResetEnable() const = 0;  // server configuration
    virtual bool FlowEnable() const = 0;
    virtual bool VideoAllowed(MenuHandle vehicle) const = 0;
    virtual std::wstring Text(int id) const = 0;
    // The device has a SIM number (its short-message commands can reach it).
    virtual bool HasSim(MenuHandle /*device*/) const { return false; }
};

// The common library's answers: the rules of the running program.
class CommonMenuRules final : public IMenuRules {
public:
    static const CommonMenuRules& Instance();
    int Dev(MenuHandle device, int n) const override;
    int Veh(MenuHandle vehicle, int n) const override;
    MenuHandle VehDev(MenuHandle vehicle, int rule, int arg) const override;
    MenuHandle VehicleOf(MenuHandle device) const override;
    std::wstring ChannelName(MenuHandle vehicle, int channel) const override;
    bool Priv(int n) const override;
    bool Edition(int n) const override;
    bool Edition2(int n, int m) const override;
    bool SubEdition(int n) const override;
    bool Layout(int n) const override;
    int Ini(int n) const override;
    std::wstring IniStrEx(int n, int index) const override;
    bool ResetEnable() const override;
    bool FlowEnable() const override;
    bool VideoAllowed(MenuHandle vehicle) const override;
    std::wstring Text(int id) const override;
    bool HasSim(MenuHandle device) const override;
};

// The live media of the session: whether a device is in a talkback, a channel is
// monitored or recorded.
class IMenuLiveMedia {
public:
    virtual ~IMenuLiveMedia() = default;
    virtual bool TalkingWith(MenuHandle device) const = 0;
    virtual bool Monitoring(fleetbase::DeviceId device, int channel) const = 0;
    virtual bool Recording(fleetbase::VehicleId vehicle, int channel, int stream) const = 0;
};

// The video area: the number of the window that shows a device's channel and stream.
class IMenuPreviewWindows {
public:
    virtual ~IMenuPreviewWindows() = default;
    virtual int PreviewWindow(MenuHandle device, int channel, int stream) const = 0;  // -1: not shown
};

// The main map: whether it draws a tracking line for a vehicle.
class IMenuMapTracking {
public:
    virtual ~IMenuMapTracking() = default;
    virtual bool MapTracked(MenuHandle vehicle) const = 0;
};

// The page plug-ins the top bar loaded.
class IMenuPagePlugins {
public:
    virtual ~IMenuPagePlugins() = default;
    virtual int PagePluginCount() const = 0;
    virtual std::wstring PagePluginName(int index) const = 0;
};

// A command whose window this system does not make: the text number of the reason
// (0: the command is available). Its item is shown disabled.
class IUnavailableCommands {
public:
    virtual ~IUnavailableCommands() = default;
    virtual int UnavailableReason(UINT command) const = 0;
};

// The map control's vehicle menu being filled: its groups (caption, has items) and
// their items.
class IMapVehicleMenu {
public:
    virtual ~IMapVehicleMenu() = default;
    virtual void MapVehiMenu(int group, const std::wstring& caption, bool hasItems) = 0;
    virtual void MapVehiItem(int group, int item, const std::wstring& caption) = 0;
};

class CMenuManager {
public:
    static CMenuManager& Instance();
    CMenuManager();

    // The rules' questions; null links the common library's answers back.
    void LinkRules(const IMenuRules* rules) { rules_ = rules ? rules : &CommonMenuRules::Instance(); }
    const IMenuRules& Rules() const { return *rules_; }
    // Required in the program (the video area links them): the live media's state and
    // the windows that show a channel. Unlinked, nothing reads as running or shown.
    void LinkLiveMedia(const IMenuLiveMedia* media) { media_ = media; }
    void LinkPreviewWindows(const IMenuPreviewWindows* windows) { previews_ = windows; }
    bool IsLiveMediaLinked() const { return media_ != nullptr; }
    const IMenuLiveMedia* LiveMedia() const { return media_; }
    bool ArePreviewWindowsLinked() const { return previews_ != nullptr; }
    // Required in the program (the device tree links it): the commands whose windows
    // are not made here.
    void LinkUnavailable(const IUnavailableCommands* commands) { unavailable_ = commands; }
    bool IsUnavailableLinked() const { return unavailable_ != nullptr; }
    // Optional: the main map's tracking (no map: no vehicle is tracked) and the top
    // bar's page plug-ins (no top bar: no page plug-in).
    void LinkMapTracking(const IMenuMapTracking* tracking) { tracking_ = tracking; }
    void LinkPagePlugins(const IMenuPagePlugins* plugins) { plugins_ = plugins; }
    const IMenuMapTracking* MapTracking() const { return tracking_; }
    const IMenuPagePlugins* PagePlugins() const { return plugins_; }

    void AddSeparator(CMenu& menu, int& pos);
    // Why a command's item is disabled because its window is not made here (0: it is
    // not; see IUnavailableCommands).
    int UnavailableReason(UINT command) const;
    // The number of the window that shows a device's channel and stream (-1: none).
    int PreviewWindow(MenuHandle device, int channel, int stream) const {
        return previews_ ? previews_->PreviewWindow(device, channel, stream) : -1;
    }

    // video windows
    void AddVideoRatioMenu(CMenu& menu, int mode);
    void AddStreamModeMenu(CMenu& menu, int mode);
    void AddFlipMenu(CMenu& menu, int mode);
    void AddShowTitleMenu(CMenu& menu, int& pos);
    void AddChannelMenu(CMenu& menu, int& pos, MenuHandle device, int current, int stream);

    // device media
    void AddTalkbackMenu(CMenu& menu, int& pos, MenuHandle device);
    void AddMonitorMenu(CMenu& menu, int& pos, int channel, MenuHandle device);
    void AddRecordMenu(CMenu& menu, int& pos, int channel, int stream, MenuHandle device);
    void AddVehicleRecordMenu(CMenu& menu, int& pos, int stream, MenuHandle vehicle);
    void AddVehicleMediaMenu(CMenu& menu, int& pos, MenuHandle vehicle);
    void AddMainStreamMenu(CMenu& menu, int& pos, MenuHandle device);
    void AddSubStreamMenu(CMenu& menu, int& pos, MenuHandle device);
    void AddMainStreamMenuEx(CMenu& menu, int& pos);
    void AddSubStreamMenuEx(CMenu& menu, int& pos);

    // the device menu of the tree
    void AddDeviceMenu(CMenu& menu, int& pos, MenuHandle device);
    void AddMdvrMenu(CMenu& menu, int& pos, MenuHandle device);
    void AddSmsMenu(CMenu& menu, int& pos, MenuHandle device);
    void AddResetMenu(CMenu& menu, int& pos, MenuHandle device);
    void AddFunctionMenu(CMenu& menu, int& pos, MenuHandle device);
    void AddFlowMenu(CMenu& menu, int& pos, bool withSecond);
    void AddCmdMenu(CMenu& menu, int& pos, MenuHandle device);
    void AddJT808Menu(CMenu& menu, int& pos, MenuHandle device);
    void AddJT808ExtraMenu(CMenu& menu, int& pos, MenuHandle device);

    // groups and multi-selection
    void AddUpgradeMenu(CMenu& menu, int& pos, MenuHandle device);
    void AddCostMenu(CMenu& menu, int& pos);
    void AddDeviaTimeMenu(CMenu& menu, int& pos);
    void AddJT809Menu(CMenu& menu, int& pos, MenuHandle vehicle);
    void AddSelectMenu(CMenu& menu, int& pos);
    void AddCmdSendMenu(CMenu& menu, int& pos);
    void AddMotionDetectMenu(CMenu& menu, int& pos, MenuHandle device);
    bool IsVersion15() const;

    // map, top bar, lists and recordings
    void AddMapTypeMenu(CMenu& menu);
    // Fills the map control's menu of a vehicle.
    void SetMapVehiMenu(MenuHandle vehicle, IMapVehicleMenu& out);
    void AddToolsMenu(CMenu& menu);
    void AddSystemMenu(CMenu& menu);
    void AddLayoutMenu(CMenu& menu, int currentLayout, int currentPage);
    void AddExportMenu(CMenu& menu, int& pos);
    void AddRecordFileMenu(CMenu& menu, const std::vector<std::wstring>& files, int& pos);
    void AddFluentPlaybackMenu(CMenu& menu, const std::vector<std::wstring>& files, int& pos);
    void AddPresetTextMenu(CMenu& menu);

    // the top bar's own menus (system, view, settings), rebuilt on every opening
    void FillTopSystemMenu(CMenu& menu);
    void FillTopViewMenu(CMenu& menu, int layoutType, int subType);
    void FillTopSettingsMenu(CMenu& menu);

private:
    bool D(MenuHandle d, int n) const { return d && rules_->Dev(d, n) != 0; }
    int Dv(MenuHandle d, int n) const { return d ? rules_->Dev(d, n) : 0; }
    bool V(MenuHandle v, int n) const { return v && rules_->Veh(v, n) != 0; }
    int Vv(MenuHandle v, int n) const { return v ? rules_->Veh(v, n) : 0; }
    bool P(int n) const { return rules_->Priv(n); }
    bool E(int n) const { return rules_->Edition(n); }
    bool E2(int n, int m) const { return rules_->Edition2(n, m); }
    bool S(int n) const { return rules_->SubEdition(n); }
    bool L(int n) const { return rules_->Layout(n); }
    int I(int n) const { return rules_->Ini(n); }
    MenuHandle VD(MenuHandle v, int rule, int arg) const { return rules_->VehDev(v, rule, arg); }
    bool Basic() const { return E(edition::kReduced) && !S(edition::kSubDark); }
    QString T(int id) const;
    void Item(CMenu& menu, int& pos, UINT id, int textId, UINT flags = portui::MF_STRING);
    void ItemText(CMenu& menu, int& pos, UINT id, const QString& text, UINT flags = portui::MF_STRING);
    void Popup(CMenu& menu, int& pos, std::shared_ptr<CMenu> sub, int textId);
    void SeparatorUnlessJust(CMenu& menu, int& pos);
    void AddMapDevMenu(IMapVehicleMenu& out, int group, MenuHandle device);
    int PagePluginCount() const { return plugins_ ? plugins_->PagePluginCount() : 0; }
    QString PagePluginName(int index) const;

    const IMenuRules* rules_;
    const IMenuLiveMedia* media_ = nullptr;
    const IMenuPreviewWindows* previews_ = nullptr;
    const IUnavailableCommands* unavailable_ = nullptr;
    const IMenuMapTracking* tracking_ = nullptr;
    const IMenuPagePlugins* plugins_ = nullptr;
};
