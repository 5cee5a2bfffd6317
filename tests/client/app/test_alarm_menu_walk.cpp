// The event pane's menus and the alarm windows in the real main window bound to the
// shared common library, with the alarm plug-ins of the program folder, logged in to
// the simulator: alarms the simulator raises reach the lists through the program's own
// dispatch. Every command of the alarm list's menu and of the other lists' menus does
// something the operator sees; the alarm setup window's listen and "save and copy"
// buttons work; a custom alarm's dispatch lists the vehicles picked.
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "alarm_desk_fixture.h"
#include "client/alarm/play_wav.h"
#include "client/alarm/ui/dlg_alarm_setup.h"
#include "client/app/dlg_voip.h"
#include "client/app/main_tools.h"
#include "client/app/wiring.h"
#include "client/controls/list_excel_export.h"
#include "client/devcmd/dlg_send_cmd.h"
#include "client/devcmd/dlg_send_ctrl_set.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "client/topbar/dlg_top_tag.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "window_tips.h"

using namespace portui;

namespace {

std::set<QWidget*> VisibleTopLevels() {
    std::set<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out.insert(w);
    return out;
}

class AlarmMenuWalk : public fdalarmdesk::AlarmDesk {
protected:
    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartPlatform(fdapptest::SampleFleet(), 2));
        ASSERT_NO_FATAL_FAILURE(LogIn());
        // confirmations are declined; an export's file dialog is cancelled
        fdapp::SetMsgTipRunner([this](const QString& text, int) {
            tips.push_back(text);
            return int(IDCANCEL);
        });
        CListExcelExport::SetSaveDialog([this](const QString&, const QString&, const QString&, QString*) {
            ++saveDialogs;
            return false;
        });
    }
    void TearDown() override {
        CListExcelExport::SetSaveDialog({});
        fdalarmdesk::AlarmDesk::TearDown();
    }
    int saveDialogs = 0;
    // An alarm of Bus 101's recorder in the list (raised when the list is empty).
    bool AlarmIn(uint16_t type = 3, uint16_t subType = 0) {
        if (Store().GetAlarmCount() == 0 && script->Raise(*sub, "50001", type, subType).empty()) return false;
        return WaitRows(Store().GetAlarmCount() ? Store().GetAlarmCount() : 1);
    }
    // the lists' rows and the talk page's call (listening)
    std::vector<int> ListCounts() {
        const CDlgVoIP* talk = main->Wiring()->TalkPage();
        return {Store().GetAlarmCount(), Pane().EventCount(), Pane().DevMsgCount(), Pane().CaptureCount(),
                Pane().Monitor().Count(), talk && talk->running()};
    }
    // What the operator saw after a command of the pane's menus.
    struct Seen {
        int dialogs = 0;
        std::vector<QString> tips;
        bool windowShown = false, listsChanged = false;
        bool Anything() const { return dialogs || !tips.empty() || windowShown || listsChanged; }
    };
    Seen Run(UINT command) {
        Seen seen;
        const size_t tipsBefore = tips.size();
        const int saveBefore = saveDialogs;
        const std::vector<int> lists = ListCounts();
        const std::set<QWidget*> before = VisibleTopLevels();
        for (int i = 0; i < 3; ++i)
            uitest::ScriptNextModal([&seen](CDialog& d) {
                ++seen.dialogs;
                d.EndDialog(IDCANCEL);
            });
        Pane().SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
        uitest::RunPosted();
        uitest::ClearModalScripts();
        seen.dialogs += saveDialogs - saveBefore;
        seen.listsChanged = lists != ListCounts();
        for (QWidget* w : VisibleTopLevels())
            if (!before.count(w)) {
                seen.windowShown = true;
                w->hide();
            }
        if (!seen.dialogs && !seen.windowShown && !seen.listsChanged)
            uitest::RunUntil([&] { return tips.size() > tipsBefore || lists != ListCounts(); }, 5000);
        seen.listsChanged = lists != ListCounts();
        seen.tips.assign(tips.begin() + long(tipsBefore), tips.end());
        return seen;
    }
    // The menu a right click on a list's row shows (dismissed): its command ids.
    std::vector<UINT> MenuOf(UINT list, int row) {
        Pane().FlushAlarmCount();
        const size_t shown = uitest::ShownMenus().size();
        uitest::ChooseNextMenu(0);
        NMITEMACTIVATE act;
        act.hdr.idFrom = list;
        act.hdr.code = NM_RCLICK;
        act.iItem = row;
        Pane().SendMessage(WM_NOTIFY, WPARAM(list), LPARAM(&act));
        uitest::RunPosted();
        const auto menus = uitest::ShownMenus();
        std::vector<UINT> ids;
        if (menus.size() > shown)
            for (UINT id : menus.back())
                if (id) ids.push_back(id);
        return ids;
    }
    void SelectAlarmRow(int row) {
        Pane().FlushAlarmCount();
        Pane().AlarmList().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        Pane().AlarmList().SetSelectionMark(row);
    }
};

}  // namespace

// The alarm list's menu on an alarm of Bus 101, then the menus of the pane's other lists
// that have rows: every command does something the operator sees.
TEST_F(AlarmMenuWalk, EveryEventPaneMenuCommandDoesSomethingOrSaysWhyNot) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(AlarmIn()) << "an alarm reached the list";
    SelectAlarmRow(0);
    std::vector<UINT> alarmMenu = MenuOf(CDlgPaneEvent::IDC_ALARM_LIST, 0);
    ASSERT_FALSE(alarmMenu.empty()) << "the alarm list has a menu";
    // shielding the alarm's type keeps its later alarms out of the list: walked last
    std::stable_partition(alarmMenu.begin(), alarmMenu.end(), [](UINT id) { return id != 33293; });
    std::vector<UINT> silent;
    for (UINT id : alarmMenu) {
        SCOPED_TRACE("alarm list command " + std::to_string(id));
        ASSERT_TRUE(AlarmIn());  // clearing or deleting took the rows: a new alarm comes
        SelectAlarmRow(0);
        const Seen seen = Run(id);
        for (const QString& tip : seen.tips)
            EXPECT_FALSE(fdapptest::IsNoWindowTip(tip)) << tip.toStdString();
        if (!seen.Anything()) silent.push_back(id);
    }
    EXPECT_EQ(silent, std::vector<UINT>{}) << "alarm list commands that did nothing the operator sees";
    int walked = 0;
    for (UINT list : {CDlgPaneEvent::IDC_EVENT_LIST, CDlgPaneEvent::IDC_DEVMSG_LIST, CDlgPaneEvent::IDC_CAPTURE_LIST,
                      CDlgPaneEvent::IDC_MONITOR_LIST, CDlgPaneEvent::IDC_MYMAP_LIST, CDlgPaneEvent::IDC_REGION_LIST}) {
        SelectTab(list);  // the operator right-clicks the list the pane shows
        std::vector<UINT> offered = MenuOf(list, 0);
        // the map objects' and the regions' lists have their menus (the filter of the
        // regions at least, the sample fleet's map objects)
        if (list == CDlgPaneEvent::IDC_MYMAP_LIST || list == CDlgPaneEvent::IDC_REGION_LIST) {
            EXPECT_FALSE(offered.empty()) << "list " << list << " has a menu";
        }
        // clearing empties the list the export writes: walked last
        std::stable_partition(offered.begin(), offered.end(), [](UINT id) { return id == 33291; });
        for (UINT id : offered) {
            SCOPED_TRACE("list " + std::to_string(list) + " command " + std::to_string(id));
            ++walked;
            EXPECT_TRUE(Run(id).Anything()) << "the command did nothing the operator sees";
        }
    }
    RecordProperty("other_list_commands", walked);
    EXPECT_TRUE(main->GetSafeHwnd());
    COMMONSHIELD_SetListAlarmShield(nullptr, 0);
    COMMONSHIELD_WriteAlarmShield(L"");
}

// The alarm list's clearing item (text 20036) on a selected alarm runs the device
// control window for the alarm's vehicle, which the device tree selects.
TEST_F(AlarmMenuWalk, AlarmClearingItemRunsTheControlWindowForTheAlarmsVehicle) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(AlarmIn());
    SelectAlarmRow(0);
    const std::vector<UINT> offered = MenuOf(CDlgPaneEvent::IDC_ALARM_LIST, 0);
    ASSERT_NE(std::find(offered.begin(), offered.end(), 33142u), offered.end()) << "the item is offered";
    bool ran = false;
    uitest::ScriptNextModal([&](CDialog& d) {
        ran = dynamic_cast<fddevcmd::CDlgSendCtrlSet*>(&d) != nullptr;
        d.EndDialog(IDCANCEL);
    });
    Pane().SendMessage(WM_COMMAND, MAKEWPARAM(33142, 0), 0);
    uitest::RunPosted();
    uitest::ClearModalScripts();
    EXPECT_TRUE(ran) << "the device control window ran";
    auto* dev = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_NE(dev, nullptr);
    int channel = -1;
    const FleetHandle selected = dev->GetSelVehicle(channel);
    EXPECT_EQ(selected ? COMMONVEHICLE_GetDevInt(selected, 1) : 0, 1) << "the tree selects Bus 101";
}

// The alarm setup window, opened from the top bar: its listen button plays the chosen
// sound, and "save and copy" asks for the vehicles and stores the settings for them.
TEST_F(AlarmMenuWalk, AlarmSetupListensAndSavesToTheVehiclesPicked) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* bar = dynamic_cast<fdtopbar::CDlgTopTag*>(main->GetDlgTopTag());
    ASSERT_NE(bar, nullptr);
    const uint32_t playsBefore = CPlayWav::Instance().CurrentPlay();
    bool picked = false;
    int typesShown = 0;
    _tagAlarmActionParam saved{};
    uitest::ScriptNextModal([&](CDialog& d) {
        auto* setup = dynamic_cast<CDlgAlarmSetup*>(&d);
        ASSERT_NE(setup, nullptr);
        ASSERT_TRUE(setup->SelectVehicle(fleetbase::VehicleId(1)));
        typesShown = int(setup->Types().size());
        if (auto* sounds = static_cast<CComboBox*>(setup->GetDlgItem(CDlgAlarmSetup::kSoundCombo))) {
            if (sounds->GetCount() == 0) sounds->AddString(QStringLiteral("siren.wav"));
            sounds->SetCurSel(0);
        }
        setup->SendMessage(WM_COMMAND, MAKEWPARAM(CDlgAlarmSetup::kListen, 0), 0);
        if (typesShown > 0) {
            alarmform::Values v = setup->ReadForm();
            v.flags ^= 0x04;  // the handling window: the setting differs from what Van 201 had
            setup->ShowForm(v);
            uitest::ScriptNextModal([&](CDialog& p) {
                auto* picker = dynamic_cast<CDlgDevList*>(&p);
                ASSERT_NE(picker, nullptr);
                picked = true;
                picker->m_lstCheckedDevs = {fleetbase::VehicleId(3)};
                p.EndDialog(IDOK);
            });
            setup->SendMessage(WM_COMMAND, MAKEWPARAM(CDlgAlarmSetup::kSaveCopy, 0), 0);
            saved = setup->Working();
            saved.action.nFlags = uint8_t(v.flags);
        }
        d.EndDialog(IDCANCEL);
    });
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(32871, 0), 0);
    uitest::RunPosted();
    EXPECT_NE(CPlayWav::Instance().CurrentPlay(), playsBefore) << "listen played the chosen sound";
    CPlayWav::Instance().Stop();
    ASSERT_GT(typesShown, 0) << "the alarm plug-ins give Bus 101 alarm types";
    EXPECT_TRUE(picked) << "save and copy asked for the vehicles";
    IAlarmSetupServices& store = PluginAlarmSetupServices();
    bool found = false;
    for (const _tagAlarmLinkInfo& t : store.LinkInfo(fleetbase::VehicleId(3)))
        if (t.nType == saved.nAlarmType) {
            _tagAlarmActionParam r{};
            r.nVehiID = 3;
            r.nAlarmType = t.nType;
            store.GetAction(t, r);
            EXPECT_EQ(r.action.nFlags, saved.action.nFlags) << "Van 201 has the settings saved to it";
            found = true;
            break;
        }
    EXPECT_TRUE(found) << "Van 201 links the alarm type";
}

// A double click on a custom alarm asks for the vehicles to dispatch. The picker ticks
// vehicles; the event pane is handed the devices that stand for them (their main
// devices), so the dispatch finds the vehicles picked again; the dispatch window shows.
TEST_F(AlarmMenuWalk, CustomAlarmDispatchTakesTheVehiclesPicked) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NE(Pane().Devices(), nullptr);
    auto pick = [](std::list<fleetbase::VehicleId> vehicles) {
        uitest::ScriptNextModal([vehicles](CDialog& d) {
            auto* picker = dynamic_cast<CDlgDevList*>(&d);
            ASSERT_NE(picker, nullptr);
            picker->m_lstCheckedDevs = vehicles;
            d.EndDialog(IDOK);
        });
    };
    pick({fleetbase::VehicleId(1), fleetbase::VehicleId(3)});
    const std::vector<fleetbase::DeviceId> devices = Pane().Devices()->PickDevices();
    ASSERT_EQ(devices.size(), 2u);
    for (size_t i = 0; i < devices.size(); ++i) {
        const int vehicleId = i == 0 ? 1 : 3;
        const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(vehicleId);
        const FleetHandle mainDev = v ? COMMONVEHICLE_GetDevInfo(v, 6) : FleetHandle{};
        ASSERT_TRUE(mainDev);
        EXPECT_EQ(devices[i].value, COMMONDEV_GetDevInt(mainDev, 1)) << "vehicle " << vehicleId << "'s main device";
        const FleetHandle back = fleetbase::VehicleOfDevice(devices[i]);
        EXPECT_EQ(back ? COMMONVEHICLE_GetDevInt(back, 1) : 0, vehicleId);
    }
    // through the alarm list
    ASSERT_TRUE(AlarmIn(113, 3)) << "a custom alarm reached the list";
    pick({fleetbase::VehicleId(1), fleetbase::VehicleId(3)});
    NMITEMACTIVATE act;
    act.hdr.idFrom = CDlgPaneEvent::IDC_ALARM_LIST;
    act.hdr.code = NM_DBLCLK;
    act.iItem = 0;
    Pane().SendMessage(WM_NOTIFY, WPARAM(CDlgPaneEvent::IDC_ALARM_LIST), LPARAM(&act));
    uitest::RunPosted();
    EXPECT_EQ(uitest::UnusedModalScripts(), 0) << "the picker ran";
    IToolWindow* tool = main->GetMainTools()->launchers().GetDlgSendCMD();
    ASSERT_TRUE(tool && tool->Wnd());
    EXPECT_TRUE(tool->Wnd()->IsWindowVisible()) << "the dispatch window shows";
    tool->Wnd()->ShowWindow(SW_HIDE);
}
