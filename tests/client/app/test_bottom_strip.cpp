// The bottom strip's links and the device tree's statistics command, in the real main
// window logged in to the simulator: both open the one vehicle statistics window of
// the strip, on the category and over the vehicles the click or the selection names.
#include "app_fixture.h"
#include "client/app/dlg_bottom.h"
#include "client/app/dlg_real_bottom.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/dialogs/dlg_dev_costs_total.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/shell/lang_text.h"
#include "fleetbase/fleet/status/fleet_tally.h"
#include "fleetbase/fleet/texts/common_texts.h"

using namespace fdapptest;
using namespace portui;

namespace {

class BottomStrip : public AppFixture {
protected:
    void LogIn() {
        StartSim(SampleFleet());
        main = MakeMain("admin", "admin");
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
        ASSERT_TRUE(uitest::RunUntil([&] { return DevPane() && DevPane()->IsFilled(); }, 30000));
        ASSERT_NE(main->GetDlgBottom(), nullptr);
        strip = main->GetDlgBottom()->GetRealBottom();
        ASSERT_NE(strip, nullptr);
        // the counts come in, and a paint places the texts
        strip->RefreshCounts();
        ASSERT_TRUE(uitest::RunUntil([&] { return strip->countsReceived() > 0; }, 10000));
        uitest::Render(*strip);
    }
    void TearDown() override {
        if (main && main->GetSafeHwnd()) main->DestroyWindow();
        main.reset();
        uitest::RunPosted();
        AppFixture::TearDown();
    }
    fddevtree::CDlgPaneDev* DevPane() const { return dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev()); }
    CDlgDevCostsTotal* Costs() const { return dynamic_cast<CDlgDevCostsTotal*>(strip->costsTotalWindow()); }
    void ClickAt(QPoint p) {
        uitest::MouseDown(*strip, p);
        uitest::MouseUp(*strip, p);
        uitest::RunPosted();
    }

    std::unique_ptr<fdapp::CCorvanaDlg> main;
    fdapp::CDlgRealBottom* strip = nullptr;
};

TEST_F(BottomStrip, LinksOpenTheStatisticsWindowOnTheirCategory) {
    LogIn();
    ASSERT_FALSE(strip->diskAlarmRect().isEmpty());
    ASSERT_FALSE(strip->statisticsRect().isEmpty());
    // the elapsed time is no link
    ClickAt(strip->elapsedRect().center());
    EXPECT_EQ(Costs(), nullptr);

    ClickAt(strip->statisticsRect().center());
    ASSERT_NE(Costs(), nullptr);
    EXPECT_TRUE(Costs()->IsWindowVisible());
    EXPECT_EQ(Costs()->GetCurTab(), 0);
    const QString fleet = QString::fromStdWString(LangText(11003));
    EXPECT_TRUE(Costs()->GetWindowText().endsWith(fleet + QStringLiteral("(3)"))) << Costs()->GetWindowText().toStdString();

    // the disk alarm text reuses the same window, on its own category
    CDlgDevCostsTotal* first = Costs();
    ClickAt(strip->diskAlarmRect().center());
    EXPECT_EQ(Costs(), first);
    EXPECT_EQ(Costs()->GetCurTab(), 5);
    EXPECT_TRUE(Costs()->IsWindowVisible());
}

// While the platform's session is lost the statistics text says so in red and opens
// nothing (it has no counts to show); back, it is the link again.
TEST_F(BottomStrip, StatisticsAreNoLinkWhileTheServerIsLost) {
    LogIn();
    auto& board = fleetbase::status::CFleetCountBoard::Instance();
    struct Back {
        fleetbase::status::CFleetCountBoard& b;
        ~Back() { b.SetServerLost(false); }
    } back{board};
    board.SetServerLost(true, std::time_t(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toSecsSinceEpoch()));
    uitest::Render(*strip);
    ASSERT_TRUE(strip->statisticsText().contains(QStringLiteral("05:06:07")));
    ASSERT_FALSE(strip->statisticsRect().isEmpty());
    ClickAt(strip->statisticsRect().center());
    EXPECT_EQ(Costs(), nullptr) << "the loss opened the statistics";
    board.SetServerLost(false);
    uitest::Render(*strip);
    ClickAt(strip->statisticsRect().center());
    ASSERT_NE(Costs(), nullptr);
    EXPECT_TRUE(Costs()->IsWindowVisible());
}

TEST_F(BottomStrip, TreeStatisticsCommandListsTheSelectionsVehicles) {
    LogIn();
    fdui::CDGTreeCtrl& tree = DevPane()->Tree();
    const HTREEITEM bus = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, fleetbase::VehicleId(1));
    ASSERT_TRUE(bus);
    struct Case {
        HTREEITEM item;
        QString title;
        int vehicles;
    } cases[] = {
        {tree.GetRootItem(), QString::fromStdWString(LangText(11003)), 3},  // the fleet
        {tree.GetParentItem(bus), QStringLiteral("North depot"), 2},          // Bus 101's group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        ASSERT_TRUE(c.item);
        tree.SelectItem(c.item);
        CMenu menu;
        ASSERT_GT(DevPane()->BuildContextMenu(menu), 0);
        DevPane()->SendMessage(WM_COMMAND, 33004, 0);
        uitest::RunPosted();
        ASSERT_NE(Costs(), nullptr);
        EXPECT_TRUE(Costs()->IsWindowVisible());
        EXPECT_EQ(Costs()->GetCurTab(), -1) << "no category is chosen for the operator";
        EXPECT_EQ(Costs()->RowCount(), 0);
        EXPECT_TRUE(Costs()->GetWindowText().endsWith(c.title + QStringLiteral("(%1)").arg(c.vehicles)))
            << Costs()->GetWindowText().toStdString();
    }
}

}  // namespace

// Edition 12's clock: date, weekday (Sunday is text 80103, Saturday 80109), time.
TEST(BottomStripClock, DateWeekdayAndTime) {
    struct Case {
        QDateTime at;
        int weekday;
        const char* date;
        const char* time;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 15), QTime(4, 5, 6)), 80105, "2026-12-15", "04:05:06"},  // Tuesday
        {QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59)), 80103, "2026-12-13", "23:59:59"},  // Sunday
        {QDateTime(QDate(2027, 1, 2), QTime(0, 0, 0)), 80109, "2027-01-02", "00:00:00"},  // Saturday
    };
    for (const Case& c : cases) {
        const QString expected = QString::fromLatin1(c.date) + QStringLiteral("  ") +
                                 QString::fromStdWString(LangText(c.weekday)) + QStringLiteral("  ") +
                                 QString::fromLatin1(c.time);
        EXPECT_EQ(fdapp::FormatClock(c.at), expected);
    }
}
