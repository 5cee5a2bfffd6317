// The device search window: results ordered by identity, the choice handed to the
// search box, the inputs' limits.
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include "client/devtree/dialogs/dlg_db_search.h"
#include "fleet_fixture.h"

namespace {

using namespace portui;

// The search box the window hands its choice to.
struct Owner final : IDBSearchOwner {
    void TakeSearchChoice(const QString& t, fleetbase::VehicleId v) override {
        text = t;
        id = v.value;
    }
    QString text;
    int id = 0;
};

class Search : public dialogstest::FleetTest {
protected:
    Owner owner_;
};

TEST_F(Search, BusListsMatchingVehiclesOrderedByIdentity) {
    CDlgDBSearch dlg(owner_);
    ASSERT_TRUE(dlg.Create(IDD_DLG_DB_SEARCH, nullptr));
    dlg.SetDlgItemText(1004, "BUS");
    dlg.Search();
    ASSERT_EQ(dlg.GetResultCount(), 2);
    EXPECT_EQ(dlg.List().GetItemCount(), 2);
    EXPECT_STREQ(COMMONVEHICLE_GetVehicleIDNOForChar(dlg.GetResult(0)), "A-200");
    EXPECT_STREQ(COMMONVEHICLE_GetVehicleIDNOForChar(dlg.GetResult(1)), "B-300");
    EXPECT_EQ(dlg.List().GetItemText(0, 0), "Bus 3");
    EXPECT_EQ(dlg.List().GetItemText(1, 0), "Bus 10");
    EXPECT_EQ(dlg.List().GetItemText(0, 2), Text(11003));  // no group
    EXPECT_TRUE(uitest::Control(dlg, 1004)->IsWindowEnabled());

    // five empty texts: every vehicle, by identity
    dlg.Reset();
    EXPECT_EQ(dlg.GetResultCount(), 0);
    EXPECT_EQ(dlg.GetDlgItemText(1004), "");
    dlg.Search();
    ASSERT_EQ(dlg.GetResultCount(), 3);
    EXPECT_EQ(dlg.List().GetItemText(1, 0), "Van 2");

    // a click hands the identity and the vehicle id to the search box
    dlg.ChooseRow(2);
    EXPECT_EQ(owner_.text, QString::fromStdWString(COMMONVEHICLE_GetDevStr(dlg.GetResult(2), 2)));
    EXPECT_EQ(owner_.id, 1);
    owner_.id = 0;
    dlg.ChooseRow(7);  // outside the rows: nothing
    EXPECT_EQ(owner_.id, 0);
    dlg.DestroyWindow();
}

TEST_F(Search, TheSimNumberTakesFifteenCharacters) {
    CDlgDBSearch dlg(owner_);
    ASSERT_TRUE(dlg.Create(IDD_DLG_DB_SEARCH, nullptr));
    dlg.ShowWindow(SW_SHOW);
    uitest::TypeText(dlg, 1000, "12345678901234567890");
    EXPECT_EQ(dlg.GetDlgItemText(1000), "123456789012345");
    dlg.DestroyWindow();
}

// Every label reads whole beside its edit, every column has its title in the list's
// own header, and nothing lies outside the window.
TEST_F(Search, LabelsAndHeadersAreShownWhole) {
    CDlgDBSearch dlg(owner_);
    ASSERT_TRUE(dlg.Create(IDD_DLG_DB_SEARCH, nullptr));
    dlg.ShowWindow(SW_SHOW);
    const QRect client = dlg.GetClientRect();
    for (UINT label : {1567u, 1566u, 1565u, 1564u, 1563u}) {
        CWnd* w = dlg.GetDlgItem(label);
        ASSERT_TRUE(w && w->widget()) << label;
        const QString text = w->GetWindowText();
        EXPECT_FALSE(text.isEmpty()) << label;
        EXPECT_GE(w->widget()->width(), w->widget()->fontMetrics().horizontalAdvance(text)) << text.toStdString();
        QRect r = w->GetWindowRect();
        r.moveTopLeft(dlg.ScreenToClient(r.topLeft()));
        EXPECT_TRUE(client.contains(r)) << text.toStdString();
    }
    const auto& titles = dlg.List().GetSortHeader().Titles();
    ASSERT_EQ(int(titles.size()), CDlgDBSearch::kColumns);
    for (int c = 0; c < CDlgDBSearch::kColumns; ++c) {
        EXPECT_FALSE(titles[size_t(c)].isEmpty()) << c;
        EXPECT_GE(dlg.List().GetColumnWidth(c), dlg.List().widget()->fontMetrics().horizontalAdvance(titles[size_t(c)]))
            << titles[size_t(c)].toStdString();
    }
    dlg.DestroyWindow();
}

}  // namespace
