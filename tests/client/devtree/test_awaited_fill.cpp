// The device pane's fill, count and start check of the online vehicles, which the
// operator waits for, while the operator's key presses claim the loop all along (a press
// every 20 ms, as a held key repeats): the slices keep to the floor and the pane still
// comes to be filled, with every online vehicle checked and nobody told of vehicles left.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>

#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/shell/event_info.h"
#include "devtree_fixture.h"
#include "fleetbase/ui/common_ui.h"
#include "port/ui/turn_share.h"

namespace {

using namespace portui;
using namespace fdtest;
using fddevtree::CDevCtrlMgr;
using fddevtree::CDlgPaneDev;

class AwaitedFill : public DevTreeTest {
protected:
    void SetUp() override {
        DevTreeTest::SetUp();
        auto& l = paneLinks_;
        l.addVehiRunning = [this](int id) { monitored.push_back(id); };
        l.addEvent = [](_tagEventInfo* e) { GetEventPool().Free(e); };
        l.showPopupTip = [this](const std::wstring&, const std::wstring&) { ++popupTips; };
        std::vector<GroupDef> groups;
        for (int g = 1; g <= 20; ++g) groups.push_back({g, 0, "group " + std::to_string(g)});
        std::vector<VehicleDef> vehicles;
        for (int id = 100; id < 3100; ++id) {
            vehicles.push_back({id, "v" + std::to_string(id), 1 + id % 20, 2, id % 3 == 0});
            online += id % 3 == 0;
        }
        LoadFleet(groups, vehicles);
        ASSERT_NO_FATAL_FAILURE(CheckOnlineAtStart());
        pane_ = std::make_unique<CDlgPaneDev>();
        pane_->Link(&paneLinks_.Links());
        ASSERT_TRUE(pane_->CreatePane(&host_, 167, true));
        pane_->MoveWindow(0, 0, 300, 500);
        host_.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        if (pane_) pane_->DestroyWindow();
        pane_.reset();
        DevTreeTest::TearDown();
    }

    std::unique_ptr<CDlgPaneDev> pane_;
    std::vector<int> monitored;
    int online = 0;
    int popupTips = 0;
};

TEST_F(AwaitedFill, ThePaneIsFilledAndCheckedWhileTheOperatorHoldsAKey) {
    int presses = 0, held = 0;
    QTimer hold;
    QObject::connect(&hold, &QTimer::timeout, [&] {
        ++presses;
        QTest::keyPress(pane_->Tree().widget(), Qt::Key_Shift);
        QTest::keyRelease(pane_->Tree().widget(), Qt::Key_Shift);
        held += SliceBudgetMs(8) == 1u;  // the press claimed the loop
    });
    hold.start(20);
    pane_->LoadDevInfo();
    ASSERT_TRUE(uitest::RunUntil([&] { return pane_->IsFilled(); }, 60000)) << presses << " presses";
    EXPECT_GT(presses, 0);
    pane_->InitGPSSubscription(false);
    ASSERT_TRUE(uitest::RunUntil([&] { return pane_->IsFilled(); }, 60000)) << presses << " presses";
    hold.stop();
    uitest::RunPosted(50);
    EXPECT_EQ(held, presses) << "presses that left the slices their whole share";
    EXPECT_EQ(int(monitored.size()), online);
    EXPECT_EQ(popupTips, 0) << "online vehicles left unmonitored";
    EXPECT_EQ(pane_->Tree().GetItemText(CDevCtrlMgr::GetLastRootItem(&pane_->Tree())).endsWith(
                  QStringLiteral("(%1/3000)").arg(online)),
              true)
        << pane_->Tree().GetItemText(CDevCtrlMgr::GetLastRootItem(&pane_->Tree())).toStdString();
}

}  // namespace
