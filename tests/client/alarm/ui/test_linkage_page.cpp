// The alarm linkage and arming page: rows per alarm type, the actions read back from
// the cells, and the user's shield sent one request at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "client/alarm/ui/dlg_linkage_alarm.h"
#include "client/controls/msg_tip.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "platlink/platlink.h"
#include "port/ui/testing/uitest.h"
#include "alarm_ui_fixture.h"
#include "fake_alarm_setup_services.h"
#include "support/temp_dir.h"

namespace {

// Drives the linkage and arming page against a simulated platform and checks both what it stores
// and what it sends. SetUp gives the page three alarm types and one vehicle, whose stored actions
// come from the fake services' GetAction. The tests then change cells or time pickers, call Save,
// SaveToMany or SetAsDefault, and look at the outcome in three places: the actions the fake
// collected, the tips shown, and the shield requests the simulator recorded. The shield list is
// global to the process, so SetUp resets it before the page exists.
class LinkagePage : public fdalarmuitest::SimLoginTest {
protected:
    void SetUp() override {
        SimLoginTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the page would be built on a login that never happened.
        if (HasFatalFailure()) return;
        COMMONSHIELD_SetListAlarmShield(nullptr, 0);
        _tagGPSDevInfo info{};
        info.nID = 7;
        std::strcpy(info.szIDNO, "BUS-7");
        info.nDevType = 1;
        info.ucChnCount = 4;
        vehicle = COMMONFACTORYVEHI_CreateObject(0);
        COMMONVEHICLE_SetDevInfo(vehicle, &info);
        parent.Create(nullptr, QRect(0, 0, 900, 500), 0, portui::WS_POPUP | portui::WS_VISIBLE);
        // The name ends in the type's last digit, so 2, 11 and 49 become "Type 2", "Type 1" and
        // "Type 9".
        for (int type : {2, 11, 49})  // A, B, C
            services.types.push_back(fdtest::FakeAlarmSetupServices::Type(
                type, u"Type " + std::u16string(1, char16_t(u'0' + type % 10))));
        page = std::make_unique<CDlgLinkageAlarm>(services, &parent);
        ASSERT_TRUE(page->Create(CDlgLinkageAlarm::IDD, &parent));
        page->ShowWindow(portui::SW_SHOW);
        // The handle travels as the message's LPARAM; the fixture still owns the vehicle and
        // deletes it in TearDown.
        page->SendMessage(CDlgLinkageAlarm::kMsgVehicle, 0, portui::LPARAM(vehicle));
    }
    void TearDown() override {
        // The page goes before the vehicle it was given, so it never outlives that handle.
        page.reset();
        COMMONFACTORYVEHI_DeleteObject(vehicle);
        SimLoginTest::TearDown();
    }
    // Decodes the recorded shield requests in the order they arrived: a 4-byte count, then one
    // 4-byte alarm type per entry. Other commands, and bodies too short to hold the count, are
    // passed over.
    std::vector<std::vector<uint32_t>> ShieldsSent() const {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& c : sim->mgr().commands()) {
            if (c.mainType != 6 || c.command != 1 || c.body.size() < 4) continue;
            uint32_t n;
            std::memcpy(&n, c.body.data(), 4);
            std::vector<uint32_t> types;
            // Entry i fills bytes 4 + 4i up to 8 + 4i, so the second condition stops a count
            // larger than the body from reading past its end.
            for (uint32_t i = 0; i < n && 8 + 4 * i <= c.body.size(); ++i) {
                uint32_t t;
                std::memcpy(&t, &c.body[4 + 4 * i], 4);
                types.push_back(t);
            }
            out.push_back(types);
        }
        return out;
    }

    FleetHandle vehicle = 0;
    portui::CWnd parent;
    // every type's stored action: video, closing after 40 s, armed 1:00 to 2:00
    struct Services : fdtest::FakeAlarmSetupServices {
        void GetAction(const _tagAlarmLinkInfo& key, _tagAlarmActionParam& r) override {
            r.nAlarmType = key.nType;
            r.nBeginTime = 3600;
            r.nEndTime = 7200;
            r.action.nFlags = 0x21;
            r.action.nCloseSeconds = 40;
            r.action.uRecordChannels = 0xFF;  // not edited here: kept
            std::strcpy(r.action.szSound, "gone.wav");
            r.action.nSoundCount = 2;
            r.action.nRecordSeconds = 60;
            r.action.nSnapCount = 2;
            r.action.nSnapInterval = 10;
        }
    } services;
    std::unique_ptr<CDlgLinkageAlarm> page;
    // Both references point into services and must be declared after it, since members are
    // initialised in declaration order.
    std::vector<_tagAlarmActionParam>& saved = services.saved;
    std::vector<_tagAlarmActionParam>& defaults = services.defaults;
};

TEST_F(LinkagePage, RowsComeLastTypeFirstAndReadBackIntoActions) {
    CMultiListCtrl& list = page->List();
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(0, 0), QStringLiteral("Type 9"));  // type 49, delivered last
    EXPECT_EQ(list.GetItemText(2, 0), QStringLiteral("Type 2"));
    EXPECT_EQ(list.GetItemText(0, 9), QStringLiteral(" "));   // the sound file is gone
    EXPECT_EQ(list.GetItemText(0, 19), QStringLiteral("40"));
    // closing after 0 s clears the flag and keeps the stored seconds
    list.SetItemText(0, 19, QStringLiteral("0"));
    // ReadRow starts from a stored action and lays the row's cells over it, so a field without a
    // column, such as uRecordChannels, has to come through unchanged.
    _tagAlarmAction stored{};
    stored.nFlags = 0x21;
    stored.nCloseSeconds = 40;
    stored.uRecordChannels = 0xFF;
    const _tagAlarmAction a = page->ReadRow(0, stored);
    EXPECT_EQ(a.nFlags & 0x20, 0);
    EXPECT_EQ(a.nCloseSeconds, 40);
    EXPECT_EQ(a.uRecordChannels, 0xFFu);
    EXPECT_STREQ(a.szSound, " ");
    page->Save();
    ASSERT_EQ(saved.size(), 3u);
    // 3600 s is 1:00, the begin time GetAction delivered; Save does not take the window from the
    // page, unlike SetAsDefault.
    EXPECT_EQ(saved[0].nBeginTime, 3600);  // the arming time stays as stored
}

// A row's sound file whose name the record cannot hold is refused naming the sound,
// nothing saved or set as default; never kept cut to a name no file has.
TEST_F(LinkagePage, ASoundWhoseNameTheRecordCannotHoldIsRefusedNotCut) {
    CMultiListCtrl& list = page->List();
    ASSERT_EQ(list.GetItemCount(), 3);
    // 40 letters plus ".wav" make 44 characters against the 31 the message names as the limit.
    list.SetItemText(1, 9, QString(40, QLatin1Char('s')) + QStringLiteral(".wav"));  // as the row's list leaves it
    QString want = Text(40095).replace(QStringLiteral("%s"), Text(30010));
    // Replaces just the first "%d"; the next line's search then finds the second one. Replacing by
    // text would fill both with 44.
    want.replace(want.indexOf(QStringLiteral("%d")), 2, QStringLiteral("44"));
    want.replace(want.indexOf(QStringLiteral("%d")), 2, QStringLiteral("31"));
    for (const auto& [what, act] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"save", [&] { page->Save(); }},
             {"save to many", [&] { page->SaveToMany(); }},
             {"set as default", [&] { page->SetAsDefault(); }}}) {
        SCOPED_TRACE(what);
        tips.clear();
        act();
        // One tip for the whole action, even though the page holds three rows.
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], want);
    }
    EXPECT_TRUE(saved.empty()) << "saved with the sound's name cut";
    EXPECT_TRUE(defaults.empty());
}

TEST_F(LinkagePage, ShieldGoesOneRequestAtATimeAndTheNewestSetFollows) {
    CMultiListCtrl& list = page->List();
    fleetsim::MngFaults slow;
    // The 300 ms delay keeps the first shield request unanswered while the second Save is made;
    // with a prompt answer there would be nothing to queue behind.
    slow.delayMs = 300;
    sim->mgr().SetFaults(slow);
    list.SetCheckbox(0, 20, 0);  // type 49 off
    list.SetCheckbox(2, 20, 0);  // type 2 off
    page->Save();
    ASSERT_TRUE(page->ShieldPending());
    list.SetCheckbox(2, 20, 1);  // type 2 on again, saved while the first request waits
    page->Save();
    // Waiting for ShieldPending to fall as well makes sure no request is outstanding when the
    // shield is looked up below.
    ASSERT_TRUE(uitest::RunUntil([&] { return ShieldsSent().size() == 2 && !page->ShieldPending(); }, 10000));
    const auto sent = ShieldsSent();
    // The types follow the row order, so 49 from row 0 precedes 2 from row 2. The second request
    // carries the full new set, not the difference, which is why 49 appears again.
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{49, 2}));
    EXPECT_EQ(sent[1], (std::vector<uint32_t>{49}));
    EXPECT_EQ(COMMONSHIELD_FindAlarmType(49), 1);
    EXPECT_EQ(COMMONSHIELD_FindAlarmType(2), 0);
}

TEST_F(LinkagePage, DefaultsNeedAnArmingWindowThatEndsAfterItBegins) {
    auto* begin = static_cast<portui::CDateTimeCtrl*>(page->GetDlgItem(CDlgLinkageAlarm::kBegin));
    auto* end = static_cast<portui::CDateTimeCtrl*>(page->GetDlgItem(CDlgLinkageAlarm::kEnd));
    // Only the time of day matters to the result; both pickers get the same date, so 9:00 to 8:00
    // is a window ending before it begins.
    begin->SetTime(QDateTime(QDate(2000, 1, 1), QTime(9, 0)));
    end->SetTime(QDateTime(QDate(2000, 1, 1), QTime(8, 0)));
    page->SetAsDefault();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], QString::fromStdWString(CLanguage::GetInstance()->GetString(30026)));
    EXPECT_TRUE(defaults.empty());
    end->SetTime(QDateTime(QDate(2000, 1, 1), QTime(18, 0)));
    page->SetAsDefault();
    ASSERT_EQ(defaults.size(), 3u);
    // The end is kept as seconds since midnight: 18:00 gives 64800.
    EXPECT_EQ(defaults[0].nEndTime, 18 * 3600);
    EXPECT_EQ(defaults[0].nEnable, 1);
}

}  // namespace
