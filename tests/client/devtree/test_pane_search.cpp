// The vehicle chosen in the search box above the device tree: the tree selects it and
// scrolls so that its label is in sight, whichever group it is in and however far
// down or to the side it lies.
#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <string>
#include <vector>

#include "client/controls/dlg_dev_combobox.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "devtree_fixture.h"

namespace {

using namespace fdtest;
using fddevtree::CDevCtrlMgr;
using fddevtree::CDlgPaneDev;

class PaneSearch : public DevTreeTest {
protected:
    void TearDown() override {
        if (pane_) pane_->DestroyWindow();
        pane_.reset();
        DevTreeTest::TearDown();
    }
    // Three nested groups of 40 vehicles each, far more than the pane shows at once.
    void OpenPane() {
        std::vector<VehicleDef> vehicles;
        for (int g = 1; g <= 4; ++g)
            for (int i = 0; i < (g == 4 ? 3000 : 40); ++i) {
                const int id = g == 4 ? 1000 + i : g * 100 + i;
                vehicles.push_back({id, "coach " + std::to_string(id) + " of the northern depot", g, 2, i % 3 == 0});
            }
        LoadFleet({{1, 0, "North"}, {2, 1, "North yard"}, {3, 2, "North yard workshop"}, {4, 3, "North yard workshop bay"}}, vehicles);
        pane_ = std::make_unique<CDlgPaneDev>();
        pane_->Link(&paneLinks_.Links());
        ASSERT_TRUE(pane_->CreatePane(&host_, 167, true));
        pane_->MoveWindow(0, 0, 260, 400);
        pane_->LoadDevInfo();
        ASSERT_TRUE(uitest::RunUntil([this] { return pane_->IsFilled(); }, 10000));
        uitest::RunPosted();
    }
    // The operator types the vehicle's name and picks it from the box's list.
    void Choose(int vehicleId) {
        CDlgDevCombobox* search = pane_->SearchBox();
        ASSERT_NE(search, nullptr);
        auto* box = qobject_cast<QComboBox*>(search->Combo().widget());
        ASSERT_NE(box, nullptr);
        const QString name = QStringLiteral("coach %1 ").arg(vehicleId);
        box->lineEdit()->setText(name);
        search->OnEditChange();
        ASSERT_TRUE(uitest::RunUntil([&] { return !search->IsSearching(); }, 10000));
        uitest::RunPosted();
        int row = -1;
        for (int i = 0; i < search->Combo().GetCount(); ++i)
            if (search->Combo().GetLBText(i).startsWith(name)) row = i;
        ASSERT_GE(row, 0) << search->Combo().GetCount() << " entries for " << name.toStdString();
        box->setCurrentIndex(row);
        search->OnSelChange();
        search->OnSelEndOk();
        search->Combo().ShowDropDown(false);
        uitest::RunPosted();
    }
    std::unique_ptr<CDlgPaneDev> pane_;
};

TEST_F(PaneSearch, TheChosenVehiclesLabelIsInsideTheTree) {
    OpenPane();
    // far down in the deepest group, back up in the first, then in the middle
    for (int id : {339, 101, 3999, 237, 2000, 338}) {
        SCOPED_TRACE(id);
        Choose(id);
        const portui::HTREEITEM item = CDevCtrlMgr::Instance().FindDevItem(&pane_->Tree(), fleetbase::VehicleId(id));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(pane_->Tree().GetSelectedItem(), item);
        QRect label;
        ASSERT_TRUE(uitest::RunUntil(
            [&] {
                label = pane_->Tree().GetItemRect(item);
                return !label.isEmpty();
            },
            5000))
            << "the chosen vehicle's label is hidden";
        const QRect client = pane_->Tree().GetClientRect();
        EXPECT_TRUE(client.contains(label.topLeft()) && client.contains(label.bottomLeft()))
            << "label (" << label.left() << "," << label.top() << " " << label.width() << "x" << label.height()
            << ") outside the tree's client area " << client.width() << "x" << client.height();
    }
}

}  // namespace
