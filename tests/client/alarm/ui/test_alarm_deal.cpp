// The alarm handling window against the simulated platform: the current row as text,
// stepping, confirming with the platform's answers, removing, and the JT/T 808
// handling window that this system does not have.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "client/alarm/alarm_data_manager.h"
#include "client/alarm/ui/dlg_alarm_deal.h"
#include "client/alarm/ui/jt808_windows.h"
#include "client/controls/msg_tip.h"
#include "client/shell/lang_text.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "platlink/platlink.h"
#include "port/ui/testing/uitest.h"
#include "alarm_ui_fixture.h"
#include "support/temp_dir.h"

namespace {

// The event pane as the window sees it: the alarm list's parent.
class PaneStandIn : public portui::CWnd {
public:
    PaneStandIn() {
        MapMessage(CDlgAlarmDeal::kMsgHandled, [this](portui::WPARAM w, portui::LPARAM l) {
            handled.emplace_back(int(w), std::string(reinterpret_cast<const char*>(l)));
            return portui::LRESULT(0);
        });
        MapMessage(CDlgAlarmDeal::kMsgRemoveRow, [this](portui::WPARAM w, portui::LPARAM) {
            removed.push_back(int(w));
            return portui::LRESULT(0);
        });
    }
    std::vector<std::pair<int, std::string>> handled;
    std::vector<int> removed;
};

// Rows of a second-generation server, in plain words.
class StoreServices final : public IAlarmStoreServices {
public:
    bool IsV7() override { return true; }
    void Format(const _tagGPSVehicleAlarm& a, std::wstring& type, int& end, std::wstring& desc) override {
        type = L"Type " + std::to_wstring(a.nAlarmType);
        end = 0;
        desc = L"desc";
    }
    std::wstring VehicleName(const fleetbase::DeviceIdno&) override { return L"Bus 7"; }
    std::wstring Coordinates(const _tagGPSVehicleAlarm&) override { return L"pos"; }
    std::wstring Status(const _tagGPSVehicleAlarm&) override { return {}; }
    std::wstring Text(int id) override { return std::to_wstring(id); }
};

class AlarmDeal : public fdalarmuitest::SimLoginTest {
protected:
    AlarmDeal() : SimLoginTest(false) {}
    void SetUp() override {
        SimLoginTest::SetUp();
        if (HasFatalFailure()) return;
        Store().Clear();
        Store().SetServices(services);
        for (int i = 0; i < 3; ++i) {
            _tagGPSVehicleAlarm a{};
            std::snprintf(a.szDevIDNO, sizeof a.szDevIDNO, "%s", "50001");
            std::snprintf(a.szGuid, sizeof a.szGuid, "GUID-%d", i);
            a.nAlarmType = int16_t(10 + i);
            Store().AddAlarm(&a, L"");
        }
        pane.Create(nullptr, QRect(0, 0, 400, 300), 0, portui::WS_POPUP | portui::WS_VISIBLE);
        list.Create(&pane, QRect(0, 0, 400, 300), 1232, portui::WS_CHILD | portui::WS_VISIBLE | portui::LVS_REPORT);
        for (int c = 0; c < 10; ++c) list.InsertColumn(c, QString(), portui::LVCFMT_LEFT, 40);
        Refill();
        dlg = std::make_unique<CDlgAlarmDeal>(nullptr, nullptr, &session);
        ASSERT_TRUE(dlg->Create(CDlgAlarmDeal::IDD, nullptr));
        dlg->SetAlarmList(&list);
        dlg->ShowWindow(portui::SW_SHOW);
    }
    void TearDown() override {
        dlg.reset();
        Store().Clear();
        Store().SetServices(CAlarmDataManager::DefaultServices());
        SimLoginTest::TearDown();
    }
    static CAlarmDataManager& Store() { return CAlarmDataManager::Instance(); }
    // The list shows the store's cells, as the event pane's list does.
    void Refill() {
        list.DeleteAllItems();
        for (int r = 0; r < Store().GetAlarmCount(); ++r) {
            list.InsertItem(r, QString::fromStdWString(Store().FormatAlarmRow(r, 0)));
            for (int c = 1; c < 10; ++c) list.SetItemText(r, c, QString::fromStdWString(Store().FormatAlarmRow(r, c)));
        }
    }
    bool Enabled(portui::UINT id) { return dlg->GetDlgItem(id)->IsWindowEnabled(); }

    // The logged-in session the JT/T 808 handling window opens with.
    class SessionStandIn final : public IJt808Session {
    public:
        std::wstring LoginUser() const override { return L"operator"; }
        port::HWND EventPaneWnd() const override { return 0; }
    };

    StoreServices services;
    SessionStandIn session;
    PaneStandIn pane;
    portui::CListCtrl list;
    std::unique_ptr<CDlgAlarmDeal> dlg;
};

TEST_F(AlarmDeal, ShowsRowsAsTextAndSteps) {
    dlg->ShowAlarm(1);
    const QString text = dlg->DetailText();
    EXPECT_EQ(text.count(QLatin1Char('\n')), 10);  // ten lines (the edit keeps line ends as "\n")
    EXPECT_TRUE(text.startsWith(Text(20006) + QStringLiteral(": "))) << text.toStdString();
    EXPECT_TRUE(text.contains(list.GetItemText(1, 1)));
    EXPECT_EQ(dlg->GetDlgItemText(CDlgAlarmDeal::kPosition), QStringLiteral("%1:2/3").arg(Text(83041)));
    EXPECT_TRUE(Enabled(CDlgAlarmDeal::kPrev));
    EXPECT_TRUE(Enabled(CDlgAlarmDeal::kNext));
    dlg->SendMessage(portui::WM_COMMAND, CDlgAlarmDeal::kNext, 0);
    EXPECT_EQ(dlg->CurrentIndex(), 2);
    EXPECT_FALSE(Enabled(CDlgAlarmDeal::kNext));
    // removing: the pane is asked, then tells the window which row to show
    dlg->Remove();
    uitest::RunPosted();
    ASSERT_EQ(pane.removed, std::vector<int>{2});
    Store().DeleteAlarm(2);
    Refill();
    dlg->SendMessage(CDlgAlarmDeal::kMsgShowIndex, 2, 0);
    EXPECT_EQ(dlg->CurrentIndex(), 1);
    // an empty list: ten empty lines and nothing to press
    Store().Clear();
    Refill();
    dlg->SendMessage(CDlgAlarmDeal::kMsgShowIndex, 0, 0);
    EXPECT_EQ(dlg->DetailText().remove(QLatin1Char('\r')), QString(10, QLatin1Char('\n')));
    for (portui::UINT id : {CDlgAlarmDeal::kPrev, CDlgAlarmDeal::kNext, CDlgAlarmDeal::kConfirm, CDlgAlarmDeal::kRemove})
        EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(AlarmDeal, ConfirmationAnswersAreShownOnTheWindowsThread) {
    struct Case {
        int status;
        const char* body;
        QString tip;
        bool handled;
    } cases[] = {
        {200, "{\"result\":0}", Text(82509), true},
        {500, "{\"Error\":5}", QString::fromStdWString(IDIRErrorString(5)), false},
        {500, "<html>busy</html>", Text(82510), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        tips.clear();
        pane.handled.clear();
        fleetsim::HttpBehaviour h;
        h.status = c.status;
        h.body = c.body;
        h.useDefaultBody = false;
        sim->SetHttp(h);
        dlg->ShowAlarm(0);
        dlg->Confirm();
        ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000));
        EXPECT_EQ(tips[0], c.tip);
        ASSERT_EQ(pane.handled.size(), c.handled ? 1u : 0u);
        if (c.handled) {
            EXPECT_EQ(pane.handled[0].first, 2);
            EXPECT_EQ(pane.handled[0].second, "GUID-2");  // the newest alarm is row 0
        }
        // the query names the command and the device; the body the alarm type
        const std::string req = sim->stats().lastHttpRequest;
        EXPECT_NE(req.find("33283"), std::string::npos);
        EXPECT_NE(req.find("50001"), std::string::npos);
    }
}

TEST_F(AlarmDeal, ASecondConfirmationReplacesTheFirst) {
    fleetsim::HttpBehaviour h;
    h.body = "{\"result\":0}";
    h.useDefaultBody = false;
    sim->SetHttp(h);
    dlg->ShowAlarm(0);
    dlg->Confirm();
    dlg->ShowAlarm(1);
    dlg->Confirm();
    ASSERT_TRUE(uitest::RunUntil([&] { return !pane.handled.empty(); }, 10000));
    uitest::RunUntil([] { return false; }, 500);
    ASSERT_EQ(pane.handled.size(), 1u);
    EXPECT_EQ(pane.handled[0].second, "GUID-1");
}

// The first confirmation's answer is already waiting in the window's queue when the
// operator confirms another alarm: it is not taken for the second one's answer.
TEST_F(AlarmDeal, AnAnswerWaitingFromAReplacedConfirmationIsNotTheNewOnes) {
    fleetsim::HttpBehaviour ok;
    ok.body = "{\"result\":0}";
    ok.useDefaultBody = false;
    sim->SetHttp(ok);
    dlg->ShowAlarm(0);
    dlg->Confirm();
    // the window's thread does not run meanwhile: the answer is posted and waits
    for (int i = 0; i < 1000 && sim->stats().httpRequests < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(sim->stats().httpRequests, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    fleetsim::HttpBehaviour refused;
    refused.status = 500;
    refused.body = "{\"Error\":5}";
    refused.useDefaultBody = false;
    sim->SetHttp(refused);
    dlg->ShowAlarm(1);
    dlg->Confirm();
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000));
    uitest::RunUntil([] { return false; }, 500);
    EXPECT_TRUE(pane.handled.empty());
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], QString::fromStdWString(IDIRErrorString(5)));
}

// Handle opens the JT/T 808 text window of the alarm (type 11).
TEST_F(AlarmDeal, HandleOpensTheTextWindowOfTheAlarm) {
    dlg->ShowAlarm(1);
    int type = -1;
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        if (auto* db = dynamic_cast<CDlgDB*>(&d)) type = db->type();
        d.EndDialog(portui::IDCANCEL);
    });
    dlg->Handle();
    EXPECT_EQ(type, 11);
    EXPECT_TRUE(tips.empty());
}

// A handling window made without the session opens nothing and says so.
TEST_F(AlarmDeal, HandleWithoutTheSessionSaysTheWindowIsNotAvailable) {
    CDlgAlarmDeal alone;
    ASSERT_TRUE(alone.Create(CDlgAlarmDeal::IDD, nullptr));
    alone.SetAlarmList(&list);
    alone.ShowAlarm(1);
    bool opened = false;
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        opened = dynamic_cast<CDlgDB*>(&d) != nullptr;
        d.EndDialog(portui::IDCANCEL);
    });
    alone.Handle();
    uitest::ClearModalScripts();
    EXPECT_FALSE(opened);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], QString::fromStdWString(LangText(90002)));
}

}  // namespace
