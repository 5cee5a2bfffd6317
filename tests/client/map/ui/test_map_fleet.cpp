// The real main window logged in to a generated fleet whose vehicles stand still:
// every vehicle the start-up puts under monitoring is on the main map without a
// single state change, and locating one from the device tree brings the map down to
// the vehicle's street with the tree showing the vehicle's name from its start.
#include <set>

#include "app_fixture.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/map/ui/dlg_pane_map.h"
#include "client/map/ui/dlg_pane_map_manager.h"
#include "fleetbase/fleet/common_fleet.h"
#include "outside/geomap/view/geomapview.h"
#include "outside/geomap/view/map_widget.h"
#include "port/paths.h"

namespace {

using fdapptest::AppFixture;

class MapFleet : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        port::SetAppDirOverride(FD_BIN_DIR);
        // 1,500 vehicles in 400 groups nested up to eight deep: no status changes, no alarms
        StartSim(fleetsim::GenerateFleet(400, 1500, 2, 4));
        main_ = MakeMain("admin", "admin");
        ASSERT_TRUE(main_->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main_->started(); }, 60000)) << "login did not finish";
        auto* box = static_cast<CDlgPaneMapManager*>(main_->GetDlgMain()->GetPaneMapManager());
        ASSERT_NE(box, nullptr);
        map_ = box->GetMapPane();
        ASSERT_NE(map_, nullptr);
        events_ = dynamic_cast<CDlgPaneEvent*>(main_->GetPaneEvent());
        ASSERT_NE(events_, nullptr);
        pane_ = dynamic_cast<fddevtree::CDlgPaneDev*>(main_->GetPaneDev());
        ASSERT_NE(pane_, nullptr);
        ASSERT_TRUE(uitest::RunUntil([&] { return map_->IsMapLoaded() && pane_->IsFilled(); }, 60000));
    }
    void TearDown() override {
        if (main_ && main_->GetSafeHwnd()) main_->SendMessage(portui::WM_CLOSE);
        uitest::RunPosted();
        main_.reset();
        AppFixture::TearDown();
    }
    geomapview::MapWidget* Widget() const { return geomapview::MapWidgetOf(map_->GetMapHandle()); }
    // Vehicles drawn on the main map (placed at a position).
    int Placed() const {
        int n = 0;
        for (const auto& v : Widget()->vehicles().all()) n += v.placed() ? 1 : 0;
        return n;
    }
    static int OnlineVehicles() {
        FleetHandle* all = nullptr;
        int count = 0;
        COMMONMGRVEHI_GetAllDevMap(&all, count, 1, 0x1111, 0x11);
        if (all) LIBCOMMON_Release(all);
        return count;
    }

    std::unique_ptr<fdapp::CCorvanaDlg> main_;
    CDlgPaneMap* map_ = nullptr;
    CDlgPaneEvent* events_ = nullptr;
    fddevtree::CDlgPaneDev* pane_ = nullptr;
};

TEST_F(MapFleet, EveryMonitoredVehicleIsOnTheMapAndLocatingZoomsToIt) {
    const int online = OnlineVehicles();
    ASSERT_GT(online, 100);
    // the start-up monitors the online vehicles; each has a position and is drawn
    ASSERT_TRUE(uitest::RunUntil([&] { return events_->Monitor().Count() == online; }, 60000))
        << events_->Monitor().Count() << " of " << online << " monitored";
    EXPECT_TRUE(uitest::RunUntil([&] { return Placed() == online; }, 60000))
        << Placed() << " of " << online << " monitored vehicles on the map";
    std::set<int> onMap;
    for (int i = 0; i < events_->Monitor().Count(); ++i)
        if (const auto* row = events_->Monitor().At(i); row && row->mapEntry) onMap.insert(row->vehicle.value);
    EXPECT_EQ(int(onMap.size()), online) << "monitor rows with a map entry";

    // Locating a vehicle from a whole-country view: the tree's selection goes to the
    // map, which comes down to the vehicle's street and centres it.
    geomapview::MapWidget* w = Widget();
    MAP_SetCenter(map_->GetMapHandle(), L"105.0", L"35.0", 4, 0);
    ASSERT_EQ(w->view().zoom, 4);
    const fleetbase::VehicleId vehicleId = events_->Monitor().At(online / 2)->vehicle;
    fdui::CDGTreeCtrl& tree = pane_->Tree();
    const portui::HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, vehicleId);
    ASSERT_TRUE(item);
    tree.SelectItem(item);
    uitest::RunPosted();
    EXPECT_GE(w->view().zoom, 16);
    const auto* row = events_->FindVehiRunning(vehicleId);
    ASSERT_TRUE(row && row->mapEntry);
    const geomapview::MapVehicle* v = w->vehicles().Find(uint32_t(row->mapEntry));
    ASSERT_TRUE(v && v->placed());
    EXPECT_NEAR(w->view().ScreenX(v->pos.x), w->width() / 2.0, 2);
    EXPECT_NEAR(w->view().ScreenY(v->pos.y), w->height() / 2.0, 2);
    // the selected vehicle's name is in view from its start (the tree is scrolled
    // sideways no further), also when the search box hands the tree a vehicle
    auto nameFromItsStart = [&tree](portui::HTREEITEM h) {
        QRect label;
        return h && tree.GetItemRect(h, &label, portui::TRUE) && label.left() >= 0 &&
               label.left() < tree.GetClientRect().width() / 2;
    };
    EXPECT_TRUE(nameFromItsStart(item));
    fleetbase::VehicleId deepest;
    int depth = 0;
    for (int i = 0; i < events_->Monitor().Count(); ++i) {
        const fleetbase::VehicleId id = events_->Monitor().At(i)->vehicle;
        int d = 0;
        for (auto h = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, id); h; h = tree.GetParentItem(h)) ++d;
        if (d > depth) depth = d, deepest = id;
    }
    pane_->SendMessage(fddevtree::WM_DEV_COMBO_SEL, portui::WPARAM(deepest.value), 0);
    uitest::RunPosted();
    EXPECT_EQ(tree.GetSelectedItem(), fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, deepest));
    EXPECT_TRUE(nameFromItsStart(tree.GetSelectedItem()));
}

}  // namespace
