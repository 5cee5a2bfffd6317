// The alarm shield dialog against the simulated platform: the offered types, the
// set sent and kept, a refused set, a cancelled wait, a local list that cannot be
// written after the platform took the set.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "client/alarm/ui/dlg_alarm_shield_set.h"
#include "client/controls/msg_tip.h"
#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "fleetbase/common_settings.h"
#include "foundation/language.h"
#include "platlink/platlink.h"
#include "port/ui/testing/uitest.h"
#include "alarm_ui_fixture.h"
#include "support/temp_dir.h"

namespace {

// Follows a save from the checked rows to the platform's answer and the local list. OnSave sends
// the checked rows as one command, which the simulator logs; the answer is handled while the test
// runs the message loop, and a caught tip marks that it has been. PlatformShield and
// ShieldCommands read the simulator's log, COMMONSHIELD_FindAlarmType the local side. Faults and
// the blocked settings file are put in place after the fixture's login and before OnSave.
_tagAlarmTypeInfo Info(int type, int endType, const char16_t* name) {
    _tagAlarmTypeInfo i{};
    i.nType = type;
    i.nEndType = endType;
    std::u16string n(name);
    std::copy(n.begin(), n.end(), i.szName);
    return i;
}

class ShieldDialog : public fdalarmuitest::SimLoginTest {
protected:
    void SetUp() override {
        SimLoginTest::SetUp();
        // A fatal failure in the base only returns from the base's SetUp, so without this check
        // the dialog would be built on a login that failed.
        if (HasFatalFailure()) return;
        COMMONSHIELD_SetListAlarmShield(nullptr, 0);
        COMMONSHIELD_WriteAlarmShield(L"");
        // Three of the five entries become rows: 0 is type 2, 1 is types 11 and 61, 2 is type 49.
        // The tests check boxes by these row numbers.
        CDlgAlarmShiledSet::SetShieldSourceForTesting([](const auto& add) {
            add(Info(2, -1, u"Overspeed"));
            add(Info(11, 61, u"Fatigue"));  // two types: start and end
            add(Info(0, -1, u"no type"));   // not listed
            add(Info(5, -1, u""));          // not listed
            add(Info(49, -1, u"Door open"));
        });
        parent = std::make_unique<portui::CWnd>();
        parent->Create(nullptr, QRect(0, 0, 640, 480), 0, portui::WS_POPUP | portui::WS_VISIBLE);
        dlg = std::make_unique<CDlgAlarmShiledSet>(parent.get());
        ASSERT_TRUE(dlg->Create(CDlgAlarmShiledSet::IDD, parent.get()));
        dlg->ShowWindow(portui::SW_SHOW);
    }
    void TearDown() override {
        // The dialog was made with a raw pointer to the parent, so it goes first.
        dlg.reset();
        parent.reset();
        // The source is set on the class, not on one dialog, and would otherwise stay for later
        // tests.
        CDlgAlarmShiledSet::SetShieldSourceForTesting({});
        SimLoginTest::TearDown();
    }
    // The types of the last shield the platform was sent.
    std::vector<uint32_t> PlatformShield() const {
        std::vector<uint32_t> out;
        for (const auto& c : sim->mgr().commands()) {
            if (c.mainType != 6 || c.command != 1 || c.body.size() < 4) continue;
            // Each matching command starts the list again, so the last one sent wins.
            out.clear();
            uint32_t n;
            std::memcpy(&n, c.body.data(), 4);
            // The body is a 4-byte count and then 4-byte types, so type i ends at byte 8 + 4 * i:
            // three types need 16 bytes. A count larger than the body holds is cut off there.
            for (uint32_t i = 0; i < n && 8 + 4 * i <= c.body.size(); ++i) {
                uint32_t t;
                std::memcpy(&t, &c.body[4 + 4 * i], 4);
                out.push_back(t);
            }
        }
        return out;
    }
    int ShieldCommands() const {
        int n = 0;
        for (const auto& c : sim->mgr().commands()) n += c.mainType == 6 && c.command == 1;
        return n;
    }

    std::unique_ptr<portui::CWnd> parent;
    std::unique_ptr<CDlgAlarmShiledSet> dlg;
};

TEST_F(ShieldDialog, OfferedTypesAreListedAndTheCheckedOnesSentAndKept) {
    CMultiListCtrl& list = dlg->List();
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(0, 0), QStringLiteral("1"));
    EXPECT_EQ(list.GetItemText(1, 2), QStringLiteral("Fatigue"));
    EXPECT_EQ(list.GetItemText(2, 2), QStringLiteral("Door open"));
    // a row with an end type counts twice: two rows checked send three types
    list.SetCheckbox(1, 1, 1);
    list.SetCheckbox(2, 1, 1);
    dlg->OnSave();
    EXPECT_TRUE(dlg->IsWaiting());
    EXPECT_EQ(dlg->GetDlgItemText(1), Text(60012));
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000));
    EXPECT_EQ(tips[0], Text(69001));
    EXPECT_FALSE(dlg->IsWaiting());
    EXPECT_EQ(PlatformShield(), (std::vector<uint32_t>{11, 61, 49}));
    for (int t : {11, 61, 49}) EXPECT_EQ(COMMONSHIELD_FindAlarmType(t), 1) << t;
    EXPECT_EQ(COMMONSHIELD_FindAlarmType(2), 0);
}

TEST_F(ShieldDialog, RefusedSetChangesNothingLocally) {
    fleetsim::MngFaults f;
    f.results = {1};
    sim->mgr().SetFaults(f);
    dlg->List().SetCheckbox(0, 1, 1);
    dlg->OnSave();
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000));
    EXPECT_EQ(tips[0], Text(69002));
    EXPECT_EQ(COMMONSHIELD_FindAlarmType(2), 0);
    EXPECT_FALSE(dlg->IsWaiting());
    EXPECT_EQ(dlg->GetDlgItemText(1), Text(60007));
}

TEST_F(ShieldDialog, SecondPressCancelsTheWaitAndItsLateAnswerChangesNothing) {
    fleetsim::MngFaults f;
    f.delayMs = 300;
    sim->mgr().SetFaults(f);
    dlg->List().SetCheckbox(0, 1, 1);
    dlg->OnSave();
    ASSERT_TRUE(dlg->IsWaiting());
    dlg->OnSave();  // cancels: nothing more is sent
    EXPECT_FALSE(dlg->IsWaiting());
    EXPECT_EQ(dlg->GetDlgItemText(1), Text(60007));
    // The condition is never true, so messages are handled for the full 800 ms, well past the 300
    // ms delay, and a late answer has time to arrive.
    uitest::RunUntil([] { return false; }, 800);
    EXPECT_TRUE(tips.empty());
    EXPECT_EQ(ShieldCommands(), 1);
    EXPECT_EQ(COMMONSHIELD_FindAlarmType(2), 0);
}

TEST_F(ShieldDialog, LocalListThatCannotBeWrittenIsReported) {
    // the settings file becomes a folder: the platform takes the set, the local list
    // cannot follow; the operator is told and the dialog stays
    namespace fs = std::filesystem;
    fs::path ini;
    for (const auto& e : fs::recursive_directory_iterator(home.path()))
        if (e.path().filename() == "app.ini") ini = e.path();
    ASSERT_FALSE(ini.empty());
    fs::remove(ini);
    // With something inside it, the folder can neither be opened as a file nor removed as an empty
    // folder. The file has to be deleted first, since a folder cannot be made over it.
    fs::create_directories(ini / "blocked");
    dlg->List().SetCheckbox(0, 1, 1);
    dlg->OnSave();
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000));
    EXPECT_EQ(tips[0], Text(69002));
    EXPECT_EQ(COMMONSHIELD_FindAlarmType(2), 0);
    EXPECT_TRUE(dlg->IsWindowVisible());
    fs::remove_all(ini);
}

}  // namespace
