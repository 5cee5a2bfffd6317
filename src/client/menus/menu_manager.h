#pragma once
// Every context menu of the client is filled here, so the same capability,
// privilege and edition rules decide which commands appear everywhere. The manager
// only inserts items into a menu the caller made; the caller shows it and handles
// the chosen command. Most operations take a position counter: each item goes in at
// the counter, which then advances, so operations chain into one menu.
//
// What the rules ask (device and vehicle attributes, privileges, editions, panes,
// settings, and the state of talkback, monitoring, recording, previews and map
// tracking) comes through MenuQueries; the defaults ask the common library and
// answer "not running" for the services a caller has not plugged in.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "port/ui/portui.h"

using MenuHandle = uint32_t;  // a fleet handle (device or vehicle), 0 = none
using portui::CMenu;
using portui::UINT;

struct MenuQueries {
    std::function<int(MenuHandle device, int n)> dev;              // D(n)
    std::function<int(MenuHandle vehicle, int n)> veh;             // V(n)
    std::function<MenuHandle(MenuHandle vehicle, int rule, int arg)> vehDev;  // VD(rule)
    std::function<MenuHandle(MenuHandle device)> vehicleOf;        // 0: none
    std::function<std::wstring(MenuHandle vehicle, int channel)> channelName;
    std::function<bool(int)> priv;                                 // P(n)
    std::function<bool(int)> edition;                              // E(n)
    std::function<bool(int, int)> edition2;                        // E(n, m)
    std::function<bool(int)> subEdition;                           // S(n)
    std::function<bool(int)> layout;                               // L(n)
    std::function<int(int)> ini;                                   // I(n)
    std::function<std::wstring(int n, int index)> iniStrEx;
    std::function<bool()> resetEnable, flowEnable;                 // server configuration
    std::function<bool(MenuHandle vehicle)> videoAllowed;
    std::function<std::wstring(int id)> text;
    // services of other panes; the defaults answer "not running"
    std::function<bool(MenuHandle device)> talkingWith;
    std::function<bool(int devId, int channel)> monitoring;
    std::function<bool(int vehiId, int channel, int stream)> recording;
    std::function<int(MenuHandle device, int channel, int stream)> previewWindow;  // its number, or -1
    std::function<bool(MenuHandle vehicle)> mapTracked;
    std::function<int()> pagePluginCount;
    std::function<std::wstring(int index)> pagePluginName;
    // A command whose window this system does not make: the text number of the reason
    // (0: the command is available). Its item is shown disabled.
    std::function<int(UINT command)> unavailable;
    // the map control's vehicle menu (group, caption, has items) and its items
    std::function<void(int group, const std::wstring& caption, bool hasItems)> mapVehiMenu;
    std::function<void(int group, int item, const std::wstring& caption)> mapVehiItem;

    static MenuQueries Defaults();
};

class CMenuManager {
public:
    static CMenuManager& Instance();
    CMenuManager();
    void SetQueries(MenuQueries q) { q_ = std::move(q); }
    MenuQueries& Queries() { return q_; }

    void AddSeparator(CMenu& menu, int& pos);
    // Why a command's item is disabled because its window is not made here (0: it is
    // not; see MenuQueries::unavailable).
    int UnavailableReason(UINT command) const { return q_.unavailable ? q_.unavailable(command) : 0; }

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
    void SetMapVehiMenu(MenuHandle vehicle);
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
    bool D(MenuHandle d, int n) const { return d && q_.dev && q_.dev(d, n) != 0; }
    int Dv(MenuHandle d, int n) const { return d && q_.dev ? q_.dev(d, n) : 0; }
    bool V(MenuHandle v, int n) const { return v && q_.veh && q_.veh(v, n) != 0; }
    int Vv(MenuHandle v, int n) const { return v && q_.veh ? q_.veh(v, n) : 0; }
    bool P(int n) const { return q_.priv && q_.priv(n); }
    bool E(int n) const { return q_.edition && q_.edition(n); }
    bool E2(int n, int m) const { return q_.edition2 && q_.edition2(n, m); }
    bool S(int n) const { return q_.subEdition && q_.subEdition(n); }
    bool L(int n) const { return q_.layout && q_.layout(n); }
    int I(int n) const { return q_.ini ? q_.ini(n) : 0; }
    bool Basic() const { return E(0) && !S(0); }
    QString T(int id) const;
    void Item(CMenu& menu, int& pos, UINT id, int textId, UINT flags = portui::MF_STRING);
    void ItemText(CMenu& menu, int& pos, UINT id, const QString& text, UINT flags = portui::MF_STRING);
    void Popup(CMenu& menu, int& pos, std::shared_ptr<CMenu> sub, int textId);
    void SeparatorUnlessJust(CMenu& menu, int& pos);
    void AddMapDevMenu(int group, MenuHandle device);

    MenuQueries q_;
};
