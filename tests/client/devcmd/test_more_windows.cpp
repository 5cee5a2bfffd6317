// The device SMS commands, the business request time range and the resource search
// around a map point.
#include <QtCore/QDate>

#include "client/devcmd/dlg_business_time.h"
#include "client/devcmd/dlg_dev_send_message.h"
#include "client/devcmd/dlg_res_search.h"
#include "client/devcmd/dlg_send_cmd.h"
#include "devcmd_fixture.h"
#include "platlink/dir_login.h"
#include "fleetbase/common_map.h"
#include "fleetbase/map/map_records.h"

namespace {

using namespace portui;
using devcmdtest::DevCmdTest;
using fddevcmd::CDlgDevSendMessage;

// Each test gets a freshly created SMS window over three vehicles. Van 2 has an empty phone
// number, so it can be listed but not reached by SMS.
class DeviceSms : public DevCmdTest {
protected:
    std::vector<devcmdtest::VehicleSpec> Fleet() const override {
        return {{1, "V1", "Van 1", "D100", "13800000001"},
                {2, "V2", "Van 2", "D200", ""},
                {3, "V3", "Van 3", "D300", "13800000003"}};
    }
    void SetUp() override {
        DevCmdTest::SetUp();
        dlg = std::make_unique<CDlgDevSendMessage>();
        ASSERT_TRUE(dlg->Create(CDlgDevSendMessage::IDD, nullptr));
    }
    // Runs even when SetUp stopped early, hence the null check. The window goes before the base
    // fixture is torn down, the reverse of SetUp.
    void TearDown() override {
        if (dlg) dlg->DestroyWindow();
        dlg.reset();
        DevCmdTest::TearDown();
    }
    // Gives the vehicle's login first, then lists its devices. Adding a vehicle that is already
    // listed makes no second row, and the row keeps its first login.
    void Add(int vehicleId, const QString& user, const QString& password) {
        dlg->SetDevUser(fleetbase::VehicleId(vehicleId), user, password);
        dlg->AddDevices(fddevcmd::CmdTarget::Vehicle(fleetbase::VehicleId(vehicleId)));
    }
    // The condition is never true, so the wait runs to its full limit of 400 and the messages are
    // handled meanwhile. That fixed wait is what gives an empty result its meaning: a command
    // still on its way would have arrived.
    std::vector<fleetsim::SmsCommand> Sent() {
        uitest::RunUntil([] { return false; }, 400);
        return fleetsim::SmsCommands(sim->mgr());
    }
    std::unique_ptr<CDlgDevSendMessage> dlg;
};

TEST_F(DeviceSms, RestartGoesToEachListedVehicleWithItsOwnLogin) {
    dlg->SetMessageType(0);
    Add(1, QStringLiteral("admin"), QStringLiteral("1111"));
    Add(2, QStringLiteral("admin"), QStringLiteral("2222"));  // no SIM number: skipped
    Add(3, QStringLiteral("boss"), QStringLiteral("3333"));
    Add(3, QStringLiteral("x"), QStringLiteral("y"));  // listed once
    // Three rows for four calls: the vehicle without a number is listed too and drops out only
    // when the commands are sent.
    ASSERT_EQ(dlg->list().GetItemCount(), 3);
    dlg->SetDlgItemText(1000, QStringLiteral("5"));
    dlg->SetDlgItemText(1001, QStringLiteral("10"));
    dlg->OnOK();
    const auto sent = Sent();
    // Must end the test on a mismatch, because sent[1] is read below.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].device, "D100");
    EXPECT_EQ(sent[0].command, 62);
    EXPECT_EQ(sent[0].phone, "13800000001");
    // The login leads the text and the values of fields 1000 and 1001 close it: 5 and 10 become
    // "REBOOT:5,10".
    EXPECT_EQ(sent[0].text, "*admin,1111,0,110,REBOOT:5,10");
    EXPECT_EQ(sent[1].text, "*boss,3333,0,110,REBOOT:5,10");
    // the run resets the form and hides the window
    EXPECT_EQ(dlg->list().GetItemCount(), 0);
    EXPECT_EQ(dlg->GetDlgItemText(1002), QStringLiteral("127.0.0.1"));
}

// Each case spoils one input and expects one tip, an unchanged list and no command.
TEST_F(DeviceSms, NothingGoesWhenAnyTextWouldBeWrong) {
    struct Case {
        const char* what;
        int kind;
        QString password, address, port, phone;
        bool receipt;
        int tip;
    };
    // The last case passes the limit only as a whole text: the address has 60 + 4 = 64 characters,
    // below 69, and the login and the rest of the command take it over.
    const Case cases[] = {
        {"a separator in the login", 0, QStringLiteral("11,1"), {}, {}, {}, false, 61032},
        {"an address that is no host", 1, QStringLiteral("1111"), QStringLiteral("bad host!"), QStringLiteral("6608"), {}, false, 61001},
        {"a port out of range", 1, QStringLiteral("1111"), QStringLiteral("10.0.0.8"), QStringLiteral("70000"), {}, false, 61000},
        {"a receipt without a phone", 2, QStringLiteral("1111"), {}, {}, {}, true, 61008},
        {"a text over 69 characters", 1, QStringLiteral("1111"), QString(60, u'a') + QStringLiteral(".com"), QStringLiteral("6608"), {}, false, 61031},
    };
    for (const Case& c : cases) {
        tips.clear();
        dlg->SetMessageType(c.kind);
        Add(1, QStringLiteral("admin"), c.password);
        dlg->SetDlgItemText(1002, c.address);
        dlg->SetDlgItemText(1003, c.port);
        dlg->SetDlgItemText(CDlgDevSendMessage::IDC_PHONE, c.phone);
        dlg->CheckDlgButton(CDlgDevSendMessage::IDC_RECEIPT, c.receipt ? 1 : 0);
        dlg->OnOK();
        ASSERT_EQ(tips.size(), 1u) << c.what;
        // Only a text with a %d placeholder is changed by the replacement; the others are compared
        // as they are.
        EXPECT_EQ(tips[0], Text(c.tip).replace(QStringLiteral("%d"), QStringLiteral("69"))) << c.what;
        EXPECT_EQ(dlg->list().GetItemCount(), 1) << c.what << ": the window stays as it was";
        // Resets the window between cases. Vehicle 1 left in the list would keep the first case's
        // login "11,1", and the later cases would fail on that instead of their own input.
        dlg->OnCancel();
    }
    // Checked once after the loop, so a command sent by any of the cases shows up here.
    EXPECT_TRUE(Sent().empty());
}

// Two vehicles with complete input are listed, so the form's own checks pass and a tip for each
// vehicle would show as two.
TEST_F(DeviceSms, ARunThePlatformClientDidNotTakeIsTold) {
    dlg->SetMessageType(0);
    Add(1, QStringLiteral("admin"), QStringLiteral("1111"));
    Add(3, QStringLiteral("boss"), QStringLiteral("3333"));
    dlg->SetDlgItemText(1000, QStringLiteral("5"));
    dlg->SetDlgItemText(1001, QStringLiteral("10"));
    PLATLINK_LogoutDirSvr();  // the platform client takes no command now
    platlink::CIDirLogin::Destroy();
    dlg->OnOK();
    ASSERT_EQ(tips.size(), 1u) << "one word for the run";
    EXPECT_EQ(tips[0], QString::fromStdWString(IDIRErrorString(101)));
}

TEST_F(DeviceSms, AnEmptyListIsTold) {
    dlg->OnOK();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(61016));
}

// ---- business request time ----

class BusinessTime : public DevCmdTest {};

TEST_F(BusinessTime, TheDefaultsAreTodayFromMidnightToEleven) {
    fddevcmd::CDlgBusinessTime dlg;
    // Has to be set up before DoModal, which does not return until the scripted OK closes the
    // dialog.
    uitest::ScriptNextModal([](CDialog& d) { d.SendMessage(WM_COMMAND, fddevcmd::CDlgBusinessTime::IDC_OK, 0); });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    const QDate today = QDate::currentDate();
    const fddevcmd::SysTime b = dlg.GetBeginTime(), e = dlg.GetEndTime();
    EXPECT_EQ(QDate(b.year, b.month, b.day), today);
    EXPECT_EQ(QDate(e.year, e.month, e.day), today);
    EXPECT_EQ(std::make_tuple(b.hour, b.minute, b.second), std::make_tuple(0, 0, 0));
    EXPECT_EQ(std::make_tuple(e.hour, e.minute, e.second), std::make_tuple(23, 0, 0));
}

// Hour 0 makes the end equal to the default begin, today 00:00. Hour 23 is combined with
// yesterday's date, so a comparison of the times alone would wrongly accept it.
TEST_F(BusinessTime, AnEndThatIsNotLaterIsRefused) {
    for (const int endHour : {0, 23}) {
        tips.clear();
        fddevcmd::CDlgBusinessTime dlg;
        uitest::ScriptNextModal([endHour](CDialog& d) {
            auto* endTime = static_cast<CDateTimeCtrl*>(d.GetDlgItem(fddevcmd::CDlgBusinessTime::IDC_END_TIME));
            endTime->SetTime(QDateTime(QDate::currentDate(), QTime(endHour, 0)));
            if (endHour == 23) {  // a later time on an earlier day
                auto* endDate = static_cast<CDateTimeCtrl*>(d.GetDlgItem(fddevcmd::CDlgBusinessTime::IDC_END_DATE));
                endDate->SetTime(QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)));
            }
            d.SendMessage(WM_COMMAND, fddevcmd::CDlgBusinessTime::IDC_OK, 0);
            // The refused OK leaves the dialog open, so Cancel is needed to end DoModal; its
            // IDCANCEL result also shows that OK did not close it.
            d.SendMessage(WM_COMMAND, fddevcmd::CDlgBusinessTime::IDC_CANCEL, 0);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << endHour;
        ASSERT_EQ(tips.size(), 1u) << endHour;
        EXPECT_EQ(tips[0], Text(27029));
    }
}

// ---- resource search ----

class ResourceSearch : public DevCmdTest {
protected:
    // Seen from the centre 113.0, 22.0 used below, Militia 1 is about 500 m away and Militia 2
    // about 2.2 km. Van 3 and Militia 4 are only some 110 m away, so distance cannot be what keeps
    // them out: one is not militia, the other is offline.
    std::vector<devcmdtest::VehicleSpec> Fleet() const override {
        devcmdtest::VehicleSpec near{1, "M1", "Militia 1", "D100", "1", true, true, true, 113.0, 22.0045};
        devcmdtest::VehicleSpec far{2, "M2", "Militia 2", "D200", "2", true, true, true, 113.0, 22.02};
        devcmdtest::VehicleSpec plain{3, "V3", "Van 3", "D300", "3", true, true, false, 113.0, 22.001};
        devcmdtest::VehicleSpec offline{4, "M4", "Militia 4", "D400", "4", false, true, true, 113.0, 22.001};
        return {near, far, plain, offline};
    }
    static void AddPoint(int id, const char* name, double lng, double lat, int quantity) {
        _tagGPSMapMarker m;
        m.nID = id;
        m.nClass = 1;
        std::strncpy(m.szName, name, 31);
        std::snprintf(m.szLongitude, sizeof m.szLongitude, "%f", lng);
        std::snprintf(m.szLatitude, sizeof m.szLatitude, "%f", lat);
        // The quantity travels in the radius field, from which the search takes its extinguisher
        // total.
        m.sRadius = int16_t(quantity);
        COMMONMYMAP_AddMapPoint(&m);
    }
};

// Hydrants A, B and C lie within about 220 m of the centre, "Far away" about 10 km off. The total
// is 2 + 5 + 0 = 7; counting the far point would make it 16. Hydrant C adds nothing to the total
// but is still listed.
TEST_F(ResourceSearch, FindsOnlineMilitiaAndCountsExtinguishersInsideTheCircle) {
    AddPoint(501, "Hydrant A", 113.001, 22.0, 2);
    AddPoint(502, "Hydrant B", 113.0, 22.002, 5);
    AddPoint(503, "Hydrant C", 112.999, 22.0, 0);
    AddPoint(504, "Far away", 113.1, 22.0, 9);
    fddevcmd::CDlgSendCMD dispatch;
    ASSERT_TRUE(dispatch.Create(fddevcmd::CDlgSendCMD::IDD, nullptr));
    // the main window's dispatch window, as the resource search reaches it
    struct Links : fddevcmd::IResSearchLinks {
        fddevcmd::CDlgSendCMD* window = nullptr;
        fddevcmd::CDlgSendCMD* DispatchWindow() override { return window; }
        void AlarmPicture() override {}
    } links;
    // Set before the search window is used, since OnDispatch reaches the dispatch window through
    // this pointer. The links are declared ahead of the search window and so outlive it.
    links.window = &dispatch;
    fddevcmd::CDlgResSearch res(links, nullptr);
    ASSERT_TRUE(res.Create(fddevcmd::CDlgResSearch::IDD, nullptr));
    res.SetCenter(QStringLiteral("113.0"), QStringLiteral("22.0"));
    res.Search();
    ASSERT_EQ(res.vehicles().GetItemCount(), 1);
    EXPECT_EQ(res.vehicles().GetItemText(0, 0), QStringLiteral("Militia 1"));
    EXPECT_EQ(res.GetDlgItemText(fddevcmd::CDlgResSearch::IDC_VEHICLES), QStringLiteral("1"));
    ASSERT_EQ(res.points().GetItemCount(), 3);
    EXPECT_EQ(res.points().GetItemText(0, 0), QStringLiteral("Hydrant C"));  // the last found on top
    EXPECT_EQ(res.GetDlgItemText(fddevcmd::CDlgResSearch::IDC_EXTINGUISHERS), QStringLiteral("7"));
    // an unticked vehicle still goes to the dispatch window, with the centre as target
    res.vehicles().SetCheck(0, FALSE);
    res.OnDispatch();
    ASSERT_EQ(dispatch.list().GetItemCount(), 1);
    EXPECT_EQ(dispatch.list().GetItemKey(0), 1u);
    EXPECT_TRUE(dispatch.list().GetCheck(0));
    // while the dispatch window is open the button changes nothing in it
    dispatch.list().DeleteAllItems();
    res.OnDispatch();
    EXPECT_EQ(dispatch.list().GetItemCount(), 0);
    res.DestroyWindow();
    dispatch.DestroyWindow();
}

}  // namespace
