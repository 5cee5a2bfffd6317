// The all-vehicles list, the status pane, the statistics popup and the track file
// picker against a small fleet.
#include <gtest/gtest.h>

#include <unistd.h>

#include "client/devtree/dialogs/costs_category.h"
#include "client/devtree/dialogs/dlg_all_dev_info.h"
#include "client/devtree/dialogs/dlg_dev_costs_total.h"
#include "client/devtree/dialogs/dlg_dev_status.h"
#include "client/devtree/dialogs/dlg_gps_record.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "client/map/track_cache.h"
#include "fleet_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace portui;
using dialogstest::Vehicle;

class Lists : public dialogstest::FleetTest {};

TEST_F(Lists, AllVehiclesListsEveryVehicleOnce) {
    CDlgAllDevInfo dlg;
    ASSERT_TRUE(dlg.Create(CDlgAllDevInfo::IDD, nullptr));
    EXPECT_EQ(dlg.List().GetItemCount(), 3);
    QStringList names;
    for (int r = 0; r < 3; ++r) names << dlg.List().GetItemText(r, 0);
    // Sorting makes the check independent of the list's row order. The sort compares text, so "Bus
    // 10" comes before "Bus 3".
    names.sort();
    EXPECT_EQ(names, QStringList({"Bus 10", "Bus 3", "Van 2"}));
    EXPECT_EQ(CDlgAllDevInfo::CellText(Vehicle(1), 0), "Bus 10");
    EXPECT_EQ(CDlgAllDevInfo::CellText(Vehicle(1), 7), "");  // no company group
    dlg.DestroyWindow();
}

TEST_F(Lists, StatusPaneShowsLabelsFirstAndWritesOnlyChangedCells) {
    CDlgDevStatus pane;
    ASSERT_TRUE(pane.Create(nullptr));
    ASSERT_EQ(pane.List().GetItemCount(), 10);
    EXPECT_EQ(pane.List().GetItemText(0, 0), Text(39780));
    for (int r = 0; r < 10; ++r) EXPECT_EQ(pane.List().GetItemText(r, 1), "") << r;
    pane.SetDevice(fleetbase::VehicleId(3));
    EXPECT_EQ(pane.List().GetItemText(0, 1), "MDVR");
    EXPECT_EQ(pane.List().GetItemText(1, 1), "Bus 3");
    EXPECT_EQ(pane.List().GetItemText(2, 1), "D200");
    EXPECT_EQ(pane.List().GetItemText(5, 1), Text(20012));  // online
    EXPECT_EQ(pane.List().GetItemText(7, 1), "");           // no dated GPS record: no position
    EXPECT_EQ(pane.List().GetItemText(8, 1), "");
    // The counter is the evidence for the next step: the cell texts would look the same whether or
    // not they had been written again.
    const int written = pane.CellsWritten();
    pane.SetDevice(fleetbase::VehicleId(-1));  // the same vehicle again: nothing changed, nothing written
    EXPECT_EQ(pane.CellsWritten(), written);
    pane.SetDevice(fleetbase::VehicleId(2));
    EXPECT_EQ(pane.List().GetItemText(5, 1), Text(19994));  // offline
    pane.SetDevice(fleetbase::VehicleId(999));  // unknown: the list stays
    EXPECT_EQ(pane.List().GetItemText(1, 1), "Van 2");
    // without setting 92 the timer never refreshes
    COMMONINI_WriteIniInt(92, 0);
    const int before = pane.CellsWritten();
    // The timer is fired by hand, so the test does not wait for a real interval.
    uitest::FireTimer(pane, CDlgDevStatus::kTimerRefresh);
    EXPECT_EQ(pane.CellsWritten(), before);
    pane.DestroyWindow();
}

// The map is keyed by identity and iterates in key order: vehicle 3 (A-200), 2 (B-100), then 1
// (B-300). The row order expected in the statistics popup rests on this.
std::map<std::string, FleetHandle> AllVehicles() {
    return {{"A-200", Vehicle(3)}, {"B-100", Vehicle(2)}, {"B-300", Vehicle(1)}};
}

TEST_F(Lists, StatisticsPopupFillsOneCategoryAtATime) {
    CDlgDevCostsTotal dlg;
    // Category -1 is set before Create so that the window opens with no button checked and nothing
    // filled in.
    dlg.SetCurTab(-1);
    dlg.SetVehicles({});
    ASSERT_TRUE(dlg.Create(CDlgDevCostsTotal::IDD, nullptr));
    // opened on no category: nothing selected, every list empty, export disabled
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(dlg.Button(i).IsChecked()) << i;
    for (int l = 0; l < 3; ++l) EXPECT_EQ(dlg.List(l).GetItemCount(), 0);
    EXPECT_EQ(dlg.ExportButton().GetCaption(), Text(35016) + "(0)");
    EXPECT_FALSE(dlg.ExportButton().IsWindowEnabled());
    dlg.SelectTab(1, true);
    EXPECT_EQ(dlg.RowCount(), 0);  // an empty set
    EXPECT_EQ(dlg.ExportButton().GetCaption(), Text(35016) + "(0)");

    dlg.SetVehicles(AllVehicles());
    dlg.UpdateTitle("Fleet");
    // The popup now holds three vehicles but still shows the rows of the earlier empty set,
    // because category 1 is already current. New vehicles become visible only through a forced
    // selection or a change of category.
    dlg.SelectTab(1, false);  // the same category, not forced: not refilled
    EXPECT_EQ(dlg.RowCount(), 0);
    dlg.SelectTab(1, true);   // offline vehicles
    ASSERT_EQ(dlg.RowCount(), 1);
    EXPECT_EQ(dlg.List(0).GetItemCount(), 1);
    EXPECT_EQ(dlg.List(0).GetItemText(0, 1), "Van 2");
    EXPECT_EQ(dlg.List(0).GetItemText(0, 9), "NoSpeed");
    EXPECT_EQ(dlg.ExportButton().GetCaption(), Text(35016) + "(1)");
    EXPECT_TRUE(dlg.ExportButton().IsWindowEnabled());
    EXPECT_TRUE(dlg.Button(1).IsChecked());
    // online vehicles without a valid position, in identity order and numbered from 1
    dlg.SelectTab(4, false);
    ASSERT_EQ(dlg.RowCount(), 2);
    EXPECT_EQ(dlg.RowTexts(0)[0], "1");
    EXPECT_EQ(dlg.RowTexts(0)[1], "Bus 3");
    EXPECT_EQ(dlg.RowTexts(1)[1], "Bus 10");
    EXPECT_EQ(dlg.RowTexts(1).last(), "1");  // the key: the vehicle id
    // a click selects the vehicle in the device pane's tree
    CWnd host;
    ASSERT_TRUE(host.Create(nullptr, QRect(0, 0, 200, 300), 0, WS_POPUP));
    fdui::CDGTreeCtrl paneTree;
    ASSERT_TRUE(paneTree.Create(&host, QRect(0, 0, 200, 300), 1001, WS_CHILD | WS_VISIBLE));
    fddevtree::CDevCtrlMgr& mgr = fddevtree::CDevCtrlMgr::Instance();
    // The tree has to be filled and handed to the manager before the click, as the click is
    // expected to find the vehicle's item in it. Row 1 carries key 1, so vehicle 1 must end up
    // selected.
    mgr.FillDeviceInfoEx(&paneTree, "Fleet", 1, 1, 0, 1);
    mgr.SetPaneTree(&paneTree);
    dlg.ClickRow(1);
    EXPECT_EQ(paneTree.GetSelectedItem(), mgr.FindDevItem(&paneTree, fleetbase::VehicleId(1)));
    // The manager is a singleton and the tree a local variable, so both links are withdrawn before
    // the tree goes out of scope.
    mgr.SetPaneTree(nullptr);
    mgr.DelCtrl(&paneTree);
    dlg.DestroyWindow();
}

TEST_F(Lists, TrackPickerDeletesAndKeepsASelection) {
    fdtest::TempDir data;
    ASSERT_TRUE(CFileGPS::Instance().InitPath(data.str(), "srv", "op"));
    // The pool lends one track point for each file; the vector holds only its pointer, and the
    // point goes back to the pool after the save.
    CObjPool<_VehicleTrack_S> pool(4, 4);
    for (const char* name : {"a.gps", "b.gps", "c.gps"}) {
        _VehicleTrack_S* p = pool.Alloc();
        std::vector<_VehicleTrack_S*> points{p};
        ASSERT_TRUE(CFileGPS::Instance().SaveTrack(fleetbase::VehicleId(1), "B-300", name, points));
        pool.Free(p);
    }
    CDlgGPSRecord dlg;
    ASSERT_TRUE(dlg.Create(CDlgGPSRecord::IDD, nullptr));
    auto& list = dlg.List();
    ASSERT_EQ(list.GetItemCount(), 3);
    dlg.OnOK();  // nothing selected: stays, no result
    EXPECT_EQ(dlg.GetFileName(), "");
    // The last row is chosen on purpose: once row 2 is deleted that index no longer exists, and
    // the selection has to move to row 1.
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    const QString last = list.GetItemText(2, 0);
    dlg.DeleteSelected();
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);  // the new last row
    // A nonzero result from access means the file is gone from disk, not just from the list.
    EXPECT_NE(::access((CFileGPS::Instance().Folder() + last.toStdString()).c_str(), F_OK), 0);
    // No row is selected by hand between the calls. Each deletion must leave a selection behind
    // for the next one to work on, taking the list from 2 rows to 1 to 0.
    dlg.DeleteSelected();
    dlg.DeleteSelected();
    EXPECT_EQ(list.GetItemCount(), 0);
    dlg.DestroyWindow();
}

}  // namespace
