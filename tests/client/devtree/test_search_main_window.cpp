// The vehicle search box above the device tree in the real main window, logged in to
// the simulated platform: a vehicle chosen from its suggestions is selected in the
// tree, and the tree scrolls so that the vehicle's label is inside its viewport, both
// up and down and sideways, however deep its group lies.
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <string>

#include "app_fixture.h"
#include "client/controls/dlg_dev_combobox.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace fdapptest;

// The sample fleet and, under a chain of long-named groups, enough vehicles with long
// names that the tree scrolls both ways.
fleetsim::Fleet DeepFleet() {
    fleetsim::Fleet fleet = SampleFleet();
    int parent = 1;
    for (int g = 10; g < 16; ++g) {
        fleet.groups.push_back({g, "Regional workshop bay number " + std::to_string(g) + " of the northern depot", parent});
        parent = g;
    }
    for (int i = 0; i < 240; ++i) {
        fleetsim::Vehicle v;
        v.id = 100 + i;
        v.idno = "COACH-" + std::to_string(v.id);
        v.name = "coach " + std::to_string(v.id) + " of the northern depot night service";
        v.group = 10 + i % 6;
        fleetsim::Device d;
        d.idno = std::to_string(70000 + v.id);
        d.online = i % 3 == 0;
        d.channels = {{"Front", 0}, {"Rear", 0}};
        v.devices.push_back(d);
        fleet.vehicles.push_back(v);
    }
    fleet.IndexDevices();
    return fleet;
}

class SearchInMainWindow : public AppFixture {
protected:
    // The operator types part of the vehicle's name and picks it from the suggestions.
    void Choose(CDlgDevCombobox& search, const std::string& name) {
        auto* box = qobject_cast<QComboBox*>(search.Combo().widget());
        ASSERT_NE(box, nullptr);
        const QString typed = QString::fromStdString(name);
        box->lineEdit()->setFocus();
        box->lineEdit()->setText(typed);
        search.OnEditChange();
        ASSERT_TRUE(uitest::RunUntil([&] { return !search.IsSearching(); }, 10000));
        uitest::RunPosted();
        int row = -1;
        for (int i = 0; i < search.Combo().GetCount() && row < 0; ++i)
            if (search.Combo().GetLBText(i).startsWith(typed)) row = i;
        ASSERT_GE(row, 0) << search.Combo().GetCount() << " suggestions for " << name;
        box->setCurrentIndex(row);
        search.OnSelChange();
        search.OnSelEndOk();
        search.Combo().ShowDropDown(false);
        uitest::RunPosted();
    }
};

TEST_F(SearchInMainWindow, TheChosenVehiclesLabelIsInsideTheTreesViewport) {
    StartSim(DeepFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    main->ShowWindow(portui::SW_SHOW);
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    auto* pane = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return pane->IsFilled(); }, 30000));
    CDlgDevCombobox* search = pane->SearchBox();
    ASSERT_NE(search, nullptr);
    fdui::CDGTreeCtrl& tree = pane->Tree();

    // deep down, back up to the top, a vehicle of the sample fleet, and deep again
    for (int id : {339, 101, 1, 287, 3, 222}) {
        SCOPED_TRACE(id);
        const std::string name = id < 100 ? (id == 1 ? "Bus 101" : "Van 201") : "coach " + std::to_string(id) + " ";
        Choose(*search, name);
        const portui::HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, fleetbase::VehicleId(id));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(tree.GetSelectedItem(), item);
        QRect label;
        ASSERT_TRUE(uitest::RunUntil(
            [&] {
                label = tree.GetItemRect(item);
                return !label.isEmpty();
            },
            5000))
            << "the chosen vehicle's label is hidden";
        const QRect client = tree.GetClientRect();
        // the label starts inside the viewport: its first letters can be read
        EXPECT_TRUE(client.contains(label.topLeft()) && client.contains(label.bottomLeft()))
            << "label (" << label.left() << "," << label.top() << " " << label.width() << "x" << label.height()
            << ") outside the tree's viewport " << client.width() << "x" << client.height();
    }
    main->SendMessage(portui::WM_CLOSE);
    uitest::RunPosted();
}

}  // namespace
