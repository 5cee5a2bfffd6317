// The device search combo over a small fleet: typing searches, the drop-down lists the
// whole fleet, choices go to the parent, ids are found by name.
#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <cstring>

#include "client/controls/dlg_dev_combobox.h"
#include "client/devtree/dialogs/dlg_db_search.h"
#include "fleetbase/common_settings.h"
#include "foundation/controls/path_manager.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;
using namespace uitest;

FleetHandle Vehicle(int id, const char* idno, const char* name) {
    const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
    _tagGPSDevInfo info;
    info.nID = id;
    std::strncpy(info.szIDNO, idno, 31);
    std::strncpy(info.szName, name, 31);
    info.nDevType = 1;
    COMMONVEHICLE_SetDevInfo(v, &info);
    COMMONVEHICLE_SetVehiIDNO(v, idno);
    _tagGPSVehiDevRelation r;
    r.nID = id * 10;
    std::strncpy(r.szDevIDNO, idno, 31);
    std::strncpy(r.szVehiIDNO, idno, 31);
    std::strcpy(r.szChnList, "1,2");
    r.nDevType = 1;
    r.ucMainDev = 1;
    const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
    COMMONDEV_SetDevRelationInfo(d, &r);
    COMMONVEHICLE_AddDevice(v, d);
    COMMONFACTORYDEV_DeleteObject(d);
    return v;
}

class Host : public CWnd {
public:
    Host() {
        MapMessage(WM_DEVCOMBO_SELCHANGE, [this](WPARAM w, LPARAM) -> LRESULT {
            got.emplace_back(WM_DEVCOMBO_SELCHANGE, static_cast<int>(w));
            return 0;
        });
        MapMessage(WM_DEVCOMBO_SELENDOK, [this](WPARAM w, LPARAM) -> LRESULT {
            got.emplace_back(WM_DEVCOMBO_SELENDOK, static_cast<int>(w));
            return 0;
        });
    }
    std::vector<std::pair<UINT, int>> got;
};

class DevCombo : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        InstallDevSearchList();
        std::vector<FleetHandle> fleet = {Vehicle(11, "V11", "truck one"), Vehicle(12, "V12", "Bus (night) two"),
                                          Vehicle(13, "V13", "truck three"), Vehicle(14, "V14", "van four")};
        COMMONMGRVEHI_UpdateVehiInfo(fleet.data(), static_cast<int>(fleet.size()), nullptr, 0);
        for (FleetHandle v : fleet) COMMONFACTORYVEHI_DeleteObject(v);
        ASSERT_TRUE(host_.Create(nullptr, QRect(0, 0, 400, 200), 0, WS_POPUP));
        dlg_ = std::make_unique<CDlgDevCombobox>(&host_, &track_);
        ASSERT_TRUE(dlg_->Create(IDD_DLG_DEV_COMBOBOX, &host_));
        host_.widget()->show();
    }
    void TearDown() override {
        dlg_.reset();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
    }
    QComboBox* Box() { return qobject_cast<QComboBox*>(dlg_->Combo().widget()); }
    void Type(const QString& text) {
        Box()->lineEdit()->setText(text);
        dlg_->OnEditChange();
    }
    std::vector<QString> Entries() {
        std::vector<QString> out;
        for (int i = 0; i < dlg_->Combo().GetCount(); ++i) out.push_back(dlg_->Combo().GetLBText(i));
        return out;
    }

    Host host_;
    std::unique_ptr<CDlgDevCombobox> dlg_;
    // the track playback pane the box hands its vehicle to
    struct TrackTarget final : ITrackVehicleTarget {
        std::vector<int>& out;
        explicit TrackTarget(std::vector<int>& o) : out(o) {}
        void SetTrackVehicle(fleetbase::VehicleId v) override { out.push_back(v.value); }
    };
    std::vector<int> tracked;
    TrackTarget track_{tracked};
};

TEST_F(DevCombo, TypingListsMatchesSortedAndKeepsTheText) {
    Type(QStringLiteral("  truck "));
    EXPECT_EQ(Entries(), (std::vector<QString>{QStringLiteral("truck one(V11)"), QStringLiteral("truck three(V13)")}));
    EXPECT_TRUE(dlg_->Combo().IsDroppedDown());
    EXPECT_EQ(dlg_->Combo().GetWindowText(), QStringLiteral("truck"));
    EXPECT_EQ(Box()->lineEdit()->cursorPosition(), 5);
    EXPECT_FALSE(dlg_->IsTyping());  // showing the list took the flag: the results stay
    dlg_->Combo().ShowDropDown(false);
}

TEST_F(DevCombo, NoMatchThenTheArrowListsTheWholeFleet) {
    Type(QStringLiteral("zzz"));
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(dlg_->Combo().IsDroppedDown());
    EXPECT_FALSE(dlg_->IsTyping());
    dlg_->OnDropDown();
    EXPECT_EQ(Entries().size(), 4u);
    EXPECT_EQ(Entries().front(), QStringLiteral("Bus (night) two(V12)"));  // sorted, letter case ignored
}

TEST_F(DevCombo, EmptiedTextKeepsTheFlagForOneDropDown) {
    Type(QString());
    EXPECT_TRUE(dlg_->IsTyping());
    dlg_->OnDropDown();
    EXPECT_TRUE(Entries().empty());
    dlg_->OnDropDown();
    EXPECT_EQ(Entries().size(), 4u);
}

TEST_F(DevCombo, ChoicesGoToTheParentAndTheTrackPane) {
    dlg_->OnDropDown();
    const int row = Box()->findText(QStringLiteral("van four(V14)"));
    ASSERT_GE(row, 0);
    Box()->setCurrentIndex(row);
    dlg_->OnSelChange();
    dlg_->OnSelEndOk();
    EXPECT_EQ(host_.got, (std::vector<std::pair<UINT, int>>{{WM_DEVCOMBO_SELCHANGE, 14}, {WM_DEVCOMBO_SELENDOK, 14}}));
    EXPECT_EQ(tracked, std::vector<int>{14});
    // the chosen text gives the stored id without a lookup; edited text is looked up
    EXPECT_EQ(dlg_->GetCurDevID(), 14);
    dlg_->SetText(QStringLiteral("truck three(V13)"));
    EXPECT_EQ(dlg_->GetCurDevID(), 13);
    dlg_->SetText(QStringLiteral("nobody"));
    EXPECT_EQ(dlg_->GetCurDevID(), -1);
}

TEST_F(DevCombo, NamesAreCutAtTheFirstOrLastParenthesis) {
    dlg_->SetText(QStringLiteral("Bus (night) two(V12)"));
    EXPECT_EQ(dlg_->GetDevName(), QStringLiteral("Bus "));
    EXPECT_EQ(dlg_->GetCurDevID(), 12);  // looked up as "Bus (night) two"
    EXPECT_EQ(Box()->lineEdit()->cursorPosition(), 0) << "a name set by the program shows from its start";
}

TEST_F(DevCombo, FocusLossKeepsTheTextAndEmptiesTheList) {
    dlg_->OnDropDown();
    dlg_->SetText(QStringLiteral("truck o"));
    dlg_->OnKillFocusCombo();
    EXPECT_EQ(dlg_->Combo().GetCount(), 0);
    EXPECT_EQ(dlg_->Combo().GetWindowText(), QStringLiteral("truck o"));
}

TEST_F(DevCombo, SetCurDevIdTellsTheParent) {
    dlg_->SetCurDevID(77);
    EXPECT_EQ(host_.got, (std::vector<std::pair<UINT, int>>{{WM_DEVCOMBO_SELCHANGE, 77}}));
}

TEST(DevComboIcon, ClickOnTheSearchIconShowsTheSearchList) {
    App();
    InstallDevSearchList();
    fdui::CPathManager::SetAppDirForTesting(FD_PROGRAM_DIR "/");
    Host host;
    ASSERT_TRUE(host.Create(nullptr, QRect(0, 0, 400, 200), 0, WS_POPUP));
    CDlgDevCombobox dlg(&host);
    ASSERT_TRUE(dlg.Create(IDD_DLG_DEV_COMBOBOX, &host));
    host.widget()->show();
    ASSERT_TRUE(dlg.IsIconShown());
    (void)Render(dlg);
    const QRect icon = dlg.GetIconRect();
    ASSERT_FALSE(icon.isEmpty());
    EXPECT_EQ(icon.left(), dlg.Combo().GetClientRect().width() + 4);
    EXPECT_EQ(dlg.Combo().GetClientRect().width(), dlg.GetClientRect().width() - 20);
    dlg.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(icon.center().x(), icon.center().y()));
    ASSERT_NE(dlg.GetSearchList(), nullptr);
    EXPECT_TRUE(dlg.GetSearchList()->IsWindowVisible());
    dlg.GetSearchList()->ShowWindow(SW_HIDE);
}

TEST_F(DevCombo, SearchListHandsItsChoiceToTheCombo) {
    auto* search = dynamic_cast<CDlgDBSearch*>(dlg_->GetSearchList());
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->IsWindowVisible());
    search->SetDlgItemText(1004, QStringLiteral("van"));  // the vehicle's name or plate
    search->Search();
    ASSERT_EQ(search->GetResultCount(), 1);
    search->ChooseRow(0);
    EXPECT_EQ(dlg_->Combo().GetWindowText(), QStringLiteral("V14"));
    EXPECT_EQ(host_.got, (std::vector<std::pair<UINT, int>>{{WM_DEVCOMBO_SELCHANGE, 14}}));
    search->Reset();
    EXPECT_EQ(search->GetResultCount(), 0);
}

}  // namespace
