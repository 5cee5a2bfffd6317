// The operator's morning at fleet scale: a generated fleet of 100,000 vehicles with two
// devices each (FD_E2E_VEHICLES makes it smaller for a quick try). The tree fills with
// live states and its counts and the bottom strip's agree with the simulator's online
// set; a vehicle is found through the search box, its four channels and a page of
// sixteen other vehicles play, and the PTZ pad moves the chosen camera.
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <set>

#include "client/app/dlg_bottom.h"
#include "client/controls/dlg_dev_combobox.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/dlg_pane_ptz.h"
#include "client/video/pv_frame_wnd.h"
#include "fleetbase/fleet/common_fleet.h"
#include "foundation/controls/cx_button_kinds.h"
#include "scenario.h"
#include "fleet_changes.h"
#include "device_video_commands.h"

using namespace fde2e;

namespace {

// Windows of the page that have shown more than minPictures pictures; with a vehicle,
// only its own windows (an alarm preview of another vehicle may take a free window).
int WindowsShowingPictures(CDlgPaneView* page, int minPictures, int vehicle = -1) {
    int n = 0;
    for (int i = 0; page && i < page->WindowCount(); ++i) {
        CPVFrameWnd* w = page->GetFrameWnd(i);
        if (!w || w->PicturesShown() <= uint64_t(minPictures)) continue;
        fleetbase::VehicleId dev;
        int chn = -1;
        if (vehicle >= 0 && !(w->GetChannel(dev, chn) && dev == fleetbase::VehicleId(vehicle))) continue;
        ++n;
    }
    return n;
}

// Vehicles the simulator has online: at least one of its devices is.
std::set<int> OnlineVehicles(const fleetsim::Fleet& fleet) {
    std::set<int> out;
    for (const auto& v : fleet.vehicles)
        for (const auto& d : v.devices)
            if (d.online) {
                out.insert(v.id);
                break;
            }
    return out;
}

// What a double click on the tree's selected item sends the device pane.
void DoubleClick(fddevtree::CDlgPaneDev& pane) {
    portui::NMHDR click{};
    click.hwndFrom = pane.Tree().m_hWnd;
    click.idFrom = fddevtree::IDC_DEV_TREE;
    click.code = portui::NM_DBLCLK;
    pane.SendMessage(portui::WM_NOTIFY, fddevtree::IDC_DEV_TREE, portui::LPARAM(&click));
    uitest::RunPosted();
}

class FleetDay : public OperatorDay {
protected:
    void SetUp() override {
        OperatorDay::SetUp();
        vehicles = EnvInt("FD_E2E_VEHICLES", 100000);
        fleetsim::Fleet fleet = fleetsim::GenerateFleet(1 + vehicles / 50, vehicles, 2, 4);
        fleetsim::ApplyOnlineMix(fleet, 60);
        // every tenth vehicle's recorders report a faulty disk; the others' disks work
        for (auto& v : fleet.vehicles)
            if (v.id % 10 == 3)
                for (auto& d : v.devices) d.disk = 2;
        online = OnlineVehicles(fleet);
        for (int id : online) diskAlarms += id % 10 == 3;
        StatusPollEvery(5000);
        StartPlatform(std::move(fleet));
    }
    int vehicles = 0;
    std::set<int> online;
    int diskAlarms = 0;  // online vehicles with a faulty disk
};

TEST_F(FleetDay, TreeSearchSixteenWindowsAndPtz) {
    watchdog.Start();
    LogIn("admin", "admin", 180000);
    EXPECT_TRUE(tips.empty()) << (tips.empty() ? "" : tips[0].toStdString());
    ASSERT_EQ(COMMONMGRVEHI_GetDeviceNum(), vehicles);
    fddevtree::CDlgPaneDev* pane = DevPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->IsWindowVisible());

    // The tree fills with live states: the fleet root counts the simulator's online set.
    const QString rootCount = QStringLiteral("(%1/%2)").arg(online.size()).arg(vehicles);
    ASSERT_TRUE(uitest::RunUntil([&] { return RootText().endsWith(rootCount); }, 120000))
        << RootText().toStdString() << " expected " << rootCount.toStdString();
    // the bottom strip counts the same fleet
    fdapp::CDlgRealBottom* strip = main->GetDlgBottom() ? main->GetDlgBottom()->GetRealBottom() : nullptr;
    ASSERT_NE(strip, nullptr);
    const int before = strip->countsReceived();
    strip->RefreshCounts();
    ASSERT_TRUE(uitest::RunUntil([&] { return strip->countsReceived() > before; }, 30000));
    EXPECT_EQ(strip->counts().total, vehicles);
    EXPECT_EQ(strip->counts().online, int(online.size()));
    EXPECT_EQ(strip->counts().diskAlarm, diskAlarms);
    Screen("10_fleet_tree");
    EXPECT_LT(watchdog.EndPhase("logging in to the large fleet"), kFreezeMs);

    // Search: a vehicle typed into the search box, chosen from the list, selected in the tree.
    int chosen = 0;
    for (int id : online)
        if (id >= vehicles * 7 / 9) {
            chosen = id;
            break;
        }
    ASSERT_NE(chosen, 0);
    CDlgDevCombobox* search = pane->SearchBox();
    ASSERT_NE(search, nullptr);
    auto* box = qobject_cast<QComboBox*>(search->Combo().widget());
    ASSERT_NE(box, nullptr);
    const QString name = QStringLiteral("Vehicle %1").arg(chosen);
    box->lineEdit()->setText(name);
    search->OnEditChange();
    ASSERT_TRUE(uitest::RunUntil([&] { return !search->IsSearching(); }, 30000));
    uitest::RunPosted();
    int row = -1;
    for (int i = 0; i < search->Combo().GetCount(); ++i)
        if (search->Combo().GetLBText(i).startsWith(name + QLatin1Char('('))) row = i;
    ASSERT_GE(row, 0) << search->Combo().GetCount() << " entries for " << name.toStdString();
    Screen("11_search");
    box->setCurrentIndex(row);
    search->OnSelChange();
    search->OnSelEndOk();
    search->Combo().ShowDropDown(false);
    uitest::RunPosted();
    const portui::HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&pane->Tree(), fleetbase::VehicleId(chosen));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(pane->Tree().GetSelectedItem(), item);
    EXPECT_FALSE(fddevtree::CDevCtrlMgr::IsOfflineImage(pane->GetItemImage(item)));
    EXPECT_LT(watchdog.EndPhase("searching"), kFreezeMs);

    // Its four channels in the first page's windows, all moving: a double click on the
    // vehicle in the tree.
    CDlgPanePreview* video = main->GetPanePreview();
    ASSERT_NE(video, nullptr);
    // an alarm's preview may have taken a window of the page meanwhile: the operator
    // closes it first, so the vehicle's channels fill the page from its first window
    if (CDlgPaneView* current = video->GetCurPageView())
        for (int i = 0; i < current->WindowCount(); ++i) {
            fleetbase::VehicleId dev;
            int chn = -1;
            CPVFrameWnd* w = current->GetFrameWnd(i);
            if (w && w->AlarmMark() && w->GetChannel(dev, chn))
                for (int stream : {0, 1}) current->CloseChannel(dev, chn, stream, false, true);
        }
    uitest::RunPosted();
    DoubleClick(*pane);
    CDlgPaneView* first = video->GetCurPageView();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return WindowsShowingPictures(first, 10, chosen) == 4; }, 60000))
        << WindowsShowingPictures(first, 10, chosen) << " windows show the vehicle's pictures";
    for (int i = 0; i < 4; ++i) {
        fleetbase::VehicleId dev;
        int chn = -1;
        ASSERT_TRUE(first->GetFrameWnd(i)->GetChannel(dev, chn));
        EXPECT_EQ(dev, fleetbase::VehicleId(chosen));
        EXPECT_EQ(chn, i);
        EXPECT_EQ(first->GetFrameWnd(i)->Mode(), kPVModeLive);
    }
    Screen("12_four_channels");

    // A page of sixteen other online vehicles, one window each, in the video layout
    // (View > Video): beside the map a page shows one column of four.
    main->SwitchLayout(0, 0);
    video->SelectPage(1);
    CDlgPaneView* page = video->GetCurPageView();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page, first);
    page->SetLayout(4);
    ASSERT_GE(page->WindowCount(), 16);
    std::vector<int> others;
    for (int id : online) {
        if (id == chosen) continue;
        others.push_back(id);
        if (others.size() == 16) break;
    }
    ASSERT_EQ(others.size(), 16u);
    // each one's first channel double-clicked in the tree
    for (int id : others) {
        const portui::HTREEITEM vehicle = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&pane->Tree(), fleetbase::VehicleId(id));
        ASSERT_NE(vehicle, nullptr);
        pane->Tree().Expand(vehicle, portui::TVE_EXPAND);
        const portui::HTREEITEM channel = pane->Tree().GetChildItem(vehicle);
        ASSERT_NE(channel, nullptr) << "vehicle " << id << " shows no channels";
        pane->Tree().SelectItem(channel);
        DoubleClick(*pane);
    }
    ASSERT_TRUE(uitest::RunUntil([&] { return WindowsShowingPictures(page, 10) == 16; }, 90000))
        << WindowsShowingPictures(page, 10) << " of 16 windows show pictures";
    std::set<int> shown;
    for (int i = 0; i < 16; ++i) {
        fleetbase::VehicleId dev;
        int chn = -1;
        if (page->GetFrameWnd(i)->GetChannel(dev, chn)) shown.insert(dev.value);
    }
    EXPECT_EQ(shown, std::set<int>(others.begin(), others.end()));
    Screen("13_sixteen_windows");
    EXPECT_LT(watchdog.EndPhase("opening twenty live windows"), kFreezeMs);

    // PTZ: the chosen vehicle's first channel selected, the zoom button pressed and let go.
    video->SelectPage(0);
    first->SelectWindow(0);
    CDlgPanePtz ptz;
    ptz.Link(video);
    ASSERT_TRUE(ptz.Create(CDlgPanePtz::kTemplateId, main.get()));
    ptz.SendMessage(fdui::WM_PTZ_BUTTON, 1023, portui::WM_LBUTTONDOWN);
    ptz.SendMessage(fdui::WM_PTZ_BUTTON, 1023, portui::WM_LBUTTONUP);
    ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::PtzCommands(sim->mgr()).size() >= 2; }, 20000));
    const auto sent = fleetsim::PtzCommands(sim->mgr());
    ASSERT_EQ(sent.size(), 2u);
    // to the chosen vehicle: its own identity on this server, where vehicles are devices
    EXPECT_EQ(sent[0].device, sim->fleet().vehicles[size_t(chosen - 1)].idno);
    EXPECT_EQ(sent[0].channel, 0);
    EXPECT_EQ(sent[0].command, 13);  // zoom in while held
    EXPECT_EQ(sent[1].command, 19);  // stop on release
    ptz.DestroyWindow();
    EXPECT_LT(watchdog.EndPhase("moving the camera"), kFreezeMs);

    main->SendMessage(portui::WM_CLOSE);
    uitest::RunPosted();
    EXPECT_FALSE(main->m_hWnd);
}

}  // namespace
