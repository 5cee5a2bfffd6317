// The fuel-sensor calibration tables: the record and its lists, the sorted rows, and
// the device configuration frame opened as the top bar opens it, against the
// simulator's table store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/controls/dlg_dev_combobox.h"
#include "client/devcmd/config/dlg_dev_config.h"
#include "client/devcmd/config/dlg_oil_resistance.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "devcmd_fixture.h"
#include "fleetbase/settings/privilege.h"
#include "sim_data.h"

namespace {

using fdcfg::CDlgAddResistance;
using fdcfg::CDlgDevConfig;
using fdcfg::CDlgOilResistance;
using fdcfg::OilResistanceRecord;

// Scales and fuels are comma-separated lists paired by position: "10,20" with "5,15" means 10 goes
// with 5 and 20 with 15. statTime is left at the record's default, so a test that needs it sets it
// on the result.
OilResistanceRecord Table(const std::string& idno, int threshold, const std::string& scales, const std::string& fuels) {
    OilResistanceRecord r;
    r.idno = idno;
    r.threshold = threshold;
    r.scales = scales;
    r.fuels = fuels;
    return r;
}

// Pins the byte layout by reading Encode's output at fixed offsets, then checks that Decode gets
// the same fields back. The round trip alone would miss a layout change made in both methods at
// once.
TEST(OilResistanceRecordTest, EncodesTheFieldsAtTheirOffsetsAndReadsThemBack) {
    OilResistanceRecord r = Table("V1", 7, "10,20", "5,15");
    r.statTime = 30;
    const std::vector<uint8_t> bytes = r.Encode();
    ASSERT_EQ(bytes.size(), fdcfg::kOilResistanceSize);
    // Building the string from a bare pointer stops at the first zero byte, so this also needs
    // Encode to leave a terminator after the text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "V1");
    // One byte is enough for each number here, as both values are below 256 and the low byte is
    // stored first.
    EXPECT_EQ(bytes[32], 30);
    EXPECT_EQ(bytes[36], 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[40])), "10,20");
    // The scale list takes 512 bytes from offset 40, so the fuel list starts at 40 + 512 = 552.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[552])), "5,15");
    const OilResistanceRecord back = OilResistanceRecord::Decode(bytes.data());
    EXPECT_EQ(back.idno, "V1");
    EXPECT_EQ(back.statTime, 30);
    EXPECT_EQ(back.threshold, 7);
    EXPECT_EQ(back.scales, "10,20");
    EXPECT_EQ(back.fuels, "5,15");
    // fields filled to the last byte (no terminator) are read to their end only
    std::vector<uint8_t> full(fdcfg::kOilResistanceSize, '7');
    const OilResistanceRecord f = OilResistanceRecord::Decode(full.data());
    // The sizes are the full field widths, 32 for the identity and 512 for each list. A Decode
    // that looked for a terminator would run on into the next field, or past the buffer for the
    // last one.
    EXPECT_EQ(f.idno.size(), 32u);
    EXPECT_EQ(f.scales.size(), 512u);
    EXPECT_EQ(f.fuels.size(), 512u);
}

// JoinOilLists writes both lists and returns how many pairs it kept. The two lists have to lose
// the same pairs, or the remaining amounts would stand beside the wrong scale values.
TEST(OilResistanceRecordTest, LongListsAreCutBetweenValuesAndKeepTheirPairs) {
    struct Case {
        const char* name;
        size_t count;       // pairs in the table
        std::string scale;  // each scale value
        std::string fuel;   // each fuel amount
        size_t kept;
    } cases[] = {
        {"short", 3, "100", "20", 3},
        // 102 x "1234" + 101 commas = 509 bytes: fits with its terminator
        {"just fits", 102, "1234", "1", 102},
        // 103 x 4 + 102 = 514: the last whole value goes, not part of it
        {"one too many", 103, "1234", "1", 102},
        // the fuel list is the longer one: both lists lose the same pairs
        {"fuel list decides", 120, "1", "12345", 85},
    };
    // In the last case the fuel amounts are five characters long: 85 of them with 84 commas take
    // 425 + 84 = 509 bytes, while 86 would take 430 + 85 = 515. The scale list, far shorter, is
    // cut to 85 values as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> scales(c.count, c.scale), fuels(c.count, c.fuel);
        std::string s, f;
        EXPECT_EQ(fdcfg::JoinOilLists(scales, fuels, s, f), c.kept);
        // Strictly less, not equal: the field also has to hold the terminating zero.
        EXPECT_LT(s.size(), fdcfg::kOilListSize);
        EXPECT_LT(f.size(), fdcfg::kOilListSize);
        EXPECT_EQ(fdcfg::SplitOilList(s).size(), c.kept);
        EXPECT_EQ(fdcfg::SplitOilList(f).size(), c.kept);
        // The count alone would not show a value cut in the middle, such as "12" left from "1234",
        // so each one is compared whole.
        for (const std::string& v : fdcfg::SplitOilList(s)) EXPECT_EQ(v, c.scale);
    }
}

// Shared steps for the tests below: put tables on the simulated platform, wait for the page to
// load, choose a vehicle, and read back rows or the last save. The helpers that use ASSERT macros
// return void, as those macros require.
class OilResistanceTest : public devcmdtest::DevCmdTest {
protected:
    // Tables kept by the platform before the page opens (saved as the client saves them).
    void SeedTables(const std::vector<OilResistanceRecord>& tables) {
        // The records go to the platform packed back to back in one buffer, with their number
        // passed beside it.
        std::vector<uint8_t> all;
        for (const auto& t : tables) {
            const auto b = t.Encode();
            all.insert(all.end(), b.begin(), b.end());
        }
        // The callback writes the result here while RunUntil polls it, hence the atomic. Zero
        // means no answer yet.
        struct Done {
            std::atomic<int> type{0};
        } done;
        PLATLINK_HANDLE h = 0;
        // The lambda captures nothing, so it converts to a plain function pointer; the address of
        // done reaches it through the user argument instead.
        ASSERT_EQ(PLATLINK_MCSetDevOliResistance(all.data(), int(tables.size()), &done,
                                                 [](int type, void*, void* u) { static_cast<Done*>(u)->type = type; }, &h),
                  0);
        // The callback holds the address of a local, so the answer has to arrive before this
        // function returns.
        ASSERT_TRUE(uitest::RunUntil([&] { return done.type.load() != 0; }, 5000));
        PLATLINK_CMDReleaseHandle(h);
        // Any nonzero type ends the wait above; type 2 counts as a failed seeding.
        ASSERT_NE(done.type.load(), 2);
    }
    // The tables the platform got in the last save.
    std::vector<OilResistanceRecord> SavedTables() {
        // Seeding goes through the same request as a save by the page. When the page has sent
        // nothing, the result is therefore the seeded tables, and tests that expect no save
        // compare the number of requests instead.
        std::vector<OilResistanceRecord> out;
        const auto saves = sim->data().requests(6, 54);
        if (saves.empty()) return out;
        const std::vector<uint8_t>& body = saves.back();
        // The body starts with a four-byte count, low byte first, and the records follow it. Two
        // bytes are enough for the few tables used here.
        const uint32_t n = body.size() >= 4 ? uint32_t(body[0] | body[1] << 8) : 0;
        // The size check stops at the last whole record if the body is shorter than its count
        // says. Reading the second record, for example, needs 4 + 2 * kOilResistanceSize bytes.
        for (uint32_t i = 0; i < n && 4 + (i + 1) * fdcfg::kOilResistanceSize <= body.size(); ++i)
            out.push_back(OilResistanceRecord::Decode(&body[4 + i * fdcfg::kOilResistanceSize]));
        return out;
    }
    // Column 0 is the scale value and column 1 the fuel amount, in the order the list shows them.
    static std::vector<std::pair<QString, QString>> Rows(CDlgOilResistance& page) {
        std::vector<std::pair<QString, QString>> rows;
        for (int i = 0; i < page.list().GetItemCount(); ++i)
            rows.emplace_back(page.list().GetItemText(i, 0), page.list().GetItemText(i, 1));
        return rows;
    }
    // Returns true for a failed load (60002) as well as a good one (60003), so that a test of
    // failures need not wait for the timeout. A test that depends on the outcome has to check
    // status() afterwards.
    static bool Loaded(CDlgOilResistance& page) {
        return uitest::RunUntil([&] { return page.status() == Text(60003) || page.status() == Text(60002); }, 8000);
    }
    // The posted messages are run before returning, so that the page has followed the tree by the
    // time the caller reads it.
    static void Choose(CDlgDevConfig& frame, int vehicleId) {
        frame.tree()->SelectDevice(fleetbase::VehicleId(vehicleId));
        uitest::RunPosted();
    }
    using Row = std::pair<QString, QString>;
    static Row R(const char* s, const char* f) { return {QString::fromUtf8(s), QString::fromUtf8(f)}; }
};

// InsertRow returns 1 for a row it takes and 0 for one it refuses. Each case feeds steps to an
// empty list and compares the rows left, so a refused step also has to leave the list as it was.
TEST_F(OilResistanceTest, RowsStaySortedAndTheFuelAmountsFollowTheTableDirection) {
    struct Step {
        const char* scale;
        const char* fuel;
        int accepted;
    };
    // Two rows are enough to give a table its direction, and from then on amounts must lie
    // strictly between their neighbours. With 20/10 and 30/15 in the list, 25/20 and 25/9 are both
    // refused. At the ends an equal amount is refused too: 40/15 after 30/15, and 1/5 before 10/5.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<const char*, const char*>> rows;
    } cases[] = {
        {"empty texts are refused", {{"", "1", 0}, {"1", "", 0}}, {}},
        {"one row: the fuel amount is not checked", {{"10", "50", 1}, {"5", "90", 1}}, {{"5", "90"}, {"10", "50"}}},
        {"an equal scale value is refused", {{"10", "5", 1}, {"10", "7", 0}, {"20", "9", 1}, {"20", "12", 0}},
         {{"10", "5"}, {"20", "9"}}},
        {"rising: between its neighbours or past the last",
         {{"10", "5", 1}, {"30", "15", 1}, {"20", "10", 1}, {"25", "20", 0}, {"25", "9", 0}, {"40", "15", 0},
          {"40", "16", 1}, {"1", "5", 0}, {"1", "4", 1}},
         {{"1", "4"}, {"10", "5"}, {"20", "10"}, {"30", "15"}, {"40", "16"}}},
        {"falling: amounts fall as the scale rises",
         {{"10", "50", 1}, {"30", "10", 1}, {"20", "30", 1}, {"25", "35", 0}, {"25", "20", 1}, {"40", "10", 0},
          {"40", "5", 1}, {"5", "40", 0}, {"5", "60", 1}},
         {{"5", "60"}, {"10", "50"}, {"20", "30"}, {"25", "20"}, {"30", "10"}, {"40", "5"}}},
        {"numbers, not texts, are compared", {{"9", "1", 1}, {"10", "2", 1}, {"100", "3", 1}},
         {{"9", "1"}, {"10", "2"}, {"100", "3"}}},
    };
    // The script is set before the frame is opened, because RunDevConfigFuel returns only once the
    // modal dialog has ended.
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& frame = static_cast<CDlgDevConfig&>(d);
        auto* page = static_cast<CDlgOilResistance*>(frame.page());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(Loaded(*page));
        Choose(frame, 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The cases share one page. Rows left from the case before would give the next one a
            // direction and neighbours it does not expect.
            page->OnRemoveAll();
            for (const Step& s : c.steps)
                EXPECT_EQ(page->InsertRow(QString::fromUtf8(s.scale), QString::fromUtf8(s.fuel)), s.accepted)
                    << s.scale << " " << s.fuel;
            std::vector<Row> want;
            for (auto [s, f] : c.rows) want.push_back(R(s, f));
            EXPECT_EQ(Rows(*page), want);
        }
        // a refused replacement puts the old row back where it was
        page->OnRemoveAll();
        for (auto [s, f] : {std::pair{"10", "5"}, {"20", "10"}, {"30", "15"}}) page->InsertRow(s, f);
        // With row 1 taken out, 20/30 would stand between 10/5 and 30/15, and 30 is not between 5
        // and 15.
        EXPECT_EQ(page->ReplaceRow(1, "20", "30"), 0);
        EXPECT_EQ(Rows(*page), (std::vector<Row>{R("10", "5"), R("20", "10"), R("30", "15")}));
        // 35/20 fits past the last row, so the replaced row moves from the middle to the end of
        // the list.
        EXPECT_EQ(page->ReplaceRow(1, "35", "20"), 1);
        EXPECT_EQ(Rows(*page), (std::vector<Row>{R("10", "5"), R("30", "15"), R("35", "20")}));
        // Nothing is saved here, so the script has to end the dialog itself.
        d.EndDialog(portui::IDCANCEL);
    });
    fdcfg::RunDevConfigFuel(nullptr);
}

// Follows three vehicles through one save: V1 is edited and then left, V2 starts without a table,
// and V3 is not chosen at all. The save has to carry all three, since it replaces what the
// platform holds.
TEST_F(OilResistanceTest, TablesComeFromThePlatformFollowTheTreeAndAreSavedTogether) {
    SeedTables({Table("V1", 4, "10,20,30", "5,9,14"), Table("V3", 6, "1,2", "30,10")});
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& frame = static_cast<CDlgDevConfig&>(d);
        auto* page = static_cast<CDlgOilResistance*>(frame.page());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(d.GetWindowText(), Text(27086));
        ASSERT_NE(frame.combo(), nullptr);
        ASSERT_TRUE(Loaded(*page));
        EXPECT_EQ(page->status(), Text(60003));
        EXPECT_FALSE(page->GetDlgItem(CDlgOilResistance::IDC_SAVE)->IsWindowEnabled());  // no vehicle yet
        Choose(frame, 1);
        EXPECT_EQ(page->currentVehicle(), fleetbase::VehicleId(1));
        EXPECT_EQ(Rows(*page), (std::vector<Row>{R("10", "5"), R("20", "9"), R("30", "14")}));
        EXPECT_EQ(page->GetDlgItemText(CDlgOilResistance::IDC_THRESHOLD), QStringLiteral("4"));
        EXPECT_TRUE(page->GetDlgItem(CDlgOilResistance::IDC_SAVE)->IsWindowEnabled());
        // a row through the add popup, which stays open for the next one
        page->OnAdd();
        CDlgAddResistance* add = page->addPopup();
        ASSERT_NE(add, nullptr);
        EXPECT_TRUE(add->IsWindowVisible());
        add->SetDlgItemText(CDlgAddResistance::IDC_SCALE, QStringLiteral("40"));
        add->SetDlgItemText(CDlgAddResistance::IDC_FUEL, QStringLiteral("13"));  // not rising: refused
        add->OnOK();
        ASSERT_EQ(tips.size(), 1u);
        // 40/13 comes after 30/14 in a rising table, so the popup reports it and adds no row.
        EXPECT_EQ(tips[0], Text(27089));
        add->SetDlgItemText(CDlgAddResistance::IDC_FUEL, QStringLiteral("20"));
        add->OnOK();
        EXPECT_TRUE(add->IsWindowVisible());
        // The emptied scale box shows that the row was taken and the popup is ready for another.
        EXPECT_EQ(add->GetDlgItemText(CDlgAddResistance::IDC_SCALE), QString());
        // Typed into the box with no save after it: the value has to be picked up when the page
        // leaves V1. It is checked as 8 in the saved record below.
        page->SetDlgItemText(CDlgOilResistance::IDC_THRESHOLD, QStringLiteral("8"));
        // the search box's choice reaches the tree through the frame; the edits of V1 are kept
        d.SendMessage(WM_DEVCOMBO_SELENDOK, 2, 0);
        // The message carries 2 as its vehicle id, and the page follows once the posted messages
        // have run.
        uitest::RunPosted();
        EXPECT_EQ(page->currentVehicle(), fleetbase::VehicleId(2));
        EXPECT_TRUE(Rows(*page).empty());  // V2 has no table yet
        // A vehicle without a table gets a threshold of 2, and that value is saved with its first
        // row.
        EXPECT_EQ(page->GetDlgItemText(CDlgOilResistance::IDC_THRESHOLD), QStringLiteral("2"));
        page->InsertRow("3", "7");
        page->OnSave();
        // OnSave only starts the save and the answer comes later. The button stays disabled
        // meanwhile, so a second save cannot be started from it.
        EXPECT_TRUE(page->saving());
        EXPECT_FALSE(page->GetDlgItem(CDlgOilResistance::IDC_SAVE)->IsWindowEnabled());
    });
    // the saved tables close the frame
    EXPECT_EQ(fdcfg::RunDevConfigFuel(nullptr), portui::IDCANCEL);
    // The first tip is the refused 40/13 row, the second the message for the finished save.
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[1], Text(39012));
    const auto saved = SavedTables();
    ASSERT_EQ(saved.size(), 3u);  // in identity order
    EXPECT_EQ(saved[0].idno, "V1");
    EXPECT_EQ(saved[0].scales, "10,20,30,40");
    EXPECT_EQ(saved[0].fuels, "5,9,14,20");
    EXPECT_EQ(saved[0].threshold, 8);
    EXPECT_EQ(saved[0].statTime, 0);
    EXPECT_EQ(saved[1].idno, "V2");
    EXPECT_EQ(saved[1].scales, "3");
    EXPECT_EQ(saved[1].threshold, 2);
    EXPECT_EQ(saved[2].idno, "V3");  // never shown: saved as downloaded
    EXPECT_EQ(saved[2].fuels, "30,10");
    EXPECT_EQ(saved[2].threshold, 6);
}

// Runs the row commands on one table in turn, each step working on the rows the step before left:
// edit gives 20/11, delete leaves 10/5 and 40/18, and copy sends those two rows to the other
// vehicles.
TEST_F(OilResistanceTest, RowCommandsEditDeleteAndCopyATableToOtherVehicles) {
    SeedTables({Table("V1", 3, "10,20,30,40", "5,9,14,18")});
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& frame = static_cast<CDlgDevConfig&>(d);
        auto* page = static_cast<CDlgOilResistance*>(frame.page());
        ASSERT_TRUE(Loaded(*page));
        Choose(frame, 1);
        ASSERT_EQ(page->list().GetItemCount(), 4);
        // edit row 1 in its modal popup: a value that does not fit is refused, one that does closes it
        uitest::ScriptNextModal([&](portui::CDialog& e) {
            EXPECT_EQ(e.GetWindowText(), Text(10035));
            EXPECT_EQ(e.GetDlgItemText(CDlgAddResistance::IDC_SCALE), QStringLiteral("20"));
            // 15 would pass the 14 of the next row, so the first OK is refused and the popup has
            // to stay open. 11 lies between 5 and 14 and is taken.
            e.SetDlgItemText(CDlgAddResistance::IDC_FUEL, QStringLiteral("15"));
            e.SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
            ASSERT_TRUE(e.GetSafeHwnd());
            e.SetDlgItemText(CDlgAddResistance::IDC_FUEL, QStringLiteral("11"));
            e.SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
        });
        // The edit command works on the selected row. The popup's script is already set, because
        // the command does not return until that popup closes.
        page->list().SetItemState(1, portui::LVIS_SELECTED, portui::LVIS_SELECTED);
        page->SendMessage(portui::WM_COMMAND, CDlgOilResistance::kCmdEdit, 0);
        EXPECT_EQ(Rows(*page), (std::vector<Row>{R("10", "5"), R("20", "11"), R("30", "14"), R("40", "18")}));
        // delete rows 1 and 2: the row before the first deleted one is selected
        for (int r = 0; r < 4; ++r) page->list().SetItemState(r, r == 1 || r == 2 ? portui::LVIS_SELECTED : 0, portui::LVIS_SELECTED);
        page->SendMessage(portui::WM_COMMAND, CDlgOilResistance::kCmdDelete, 0);
        EXPECT_EQ(Rows(*page), (std::vector<Row>{R("10", "5"), R("40", "18")}));
        EXPECT_EQ(page->list().GetSelectedRows(), std::vector<int>{0});
        // copy to V2 and V3 through the device picker
        uitest::ScriptNextModal([&](portui::CDialog& p) {
            auto& picker = static_cast<CDlgDevList&>(p);
            for (int id : {2, 3}) {
                const portui::HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&picker.Tree(), fleetbase::VehicleId(id));
                ASSERT_NE(item, nullptr);
                fdui::CCheckTreeOps::SetCheckIndex(picker.Tree(), item, int(fdui::kTreeChecked));
            }
            picker.OnOK();
        });
        page->OnCopy();
        // Copying starts a save by itself; no call to OnSave is needed.
        EXPECT_TRUE(page->saving());
    });
    fdcfg::RunDevConfigFuel(nullptr);
    const auto saved = SavedTables();
    ASSERT_EQ(saved.size(), 3u);
    // V1 and both targets carry the same rows, and the threshold of 3 is copied along with them.
    for (const auto& t : saved) {
        SCOPED_TRACE(t.idno);
        EXPECT_EQ(t.scales, "10,40");
        EXPECT_EQ(t.fuels, "5,18");
        EXPECT_EQ(t.threshold, 3);
    }
}

// Makes first the load and then the save fail, and checks that each shows its own message and
// leaves the page usable.
TEST_F(OilResistanceTest, FailuresAreShownAndNothingIsLost) {
    SeedTables({Table("V1", 3, "10,20", "5,9")});
    // Set after the seeding, which needs a working platform, and before the frame opens, as the
    // page loads its tables on opening.
    fleetsim::DataFaults f;
    f.downResult = 5;
    sim->data().SetFaults(f);
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& frame = static_cast<CDlgDevConfig&>(d);
        auto* page = static_cast<CDlgOilResistance*>(frame.page());
        ASSERT_TRUE(Loaded(*page));
        EXPECT_EQ(page->status(), Text(60002));
        // the tables can be loaded again, and a failed save keeps them for the next try
        sim->data().SetFaults({});
        // Faults are cleared first, so the second load can succeed on the same open page.
        page->LoadFromServer();
        ASSERT_TRUE(Loaded(*page));
        EXPECT_EQ(page->status(), Text(60003));
        Choose(frame, 1);
        EXPECT_EQ(page->list().GetItemCount(), 2);
        fleetsim::DataFaults down;
        down.downResult = 7;
        sim->data().SetFaults(down);
        page->OnSave();
        // The wait is for the end of the save and not for its success; the tip tells which it was.
        ASSERT_TRUE(uitest::RunUntil([&] { return !page->saving(); }, 5000));
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], Text(69515));
        // The button comes back after the failure, and the record is still held for another try.
        EXPECT_TRUE(page->GetDlgItem(CDlgOilResistance::IDC_SAVE)->IsWindowEnabled());
        EXPECT_TRUE(d.GetSafeHwnd());  // still open
        EXPECT_EQ(page->records().count("V1"), 1u);
        sim->data().SetFaults({});
        d.EndDialog(portui::IDCANCEL);
    });
    fdcfg::RunDevConfigFuel(nullptr);
}

TEST_F(OilResistanceTest, NothingIsSavedUntilEveryStoredTableIsLoaded) {
    // a save replaces every table the platform holds: after a failed load it would
    // wipe the tables that did not come
    SeedTables({Table("V1", 3, "10,20", "5,9"), Table("V2", 3, "1,2", "10,20")});
    // Seeding is itself such a request, so later counts are compared with this number and not with
    // zero.
    const size_t seeded = sim->data().requests(6, 54).size();
    fleetsim::DataFaults f;
    f.downResult = 5;
    sim->data().SetFaults(f);
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& frame = static_cast<CDlgDevConfig&>(d);
        auto* page = static_cast<CDlgOilResistance*>(frame.page());
        ASSERT_TRUE(Loaded(*page));
        ASSERT_EQ(page->status(), Text(60002));
        sim->data().SetFaults({});
        Choose(frame, 1);
        // Nothing was loaded, so V1 shows no rows and this becomes the first one. The table the
        // operator makes is 30/12 alone.
        page->InsertRow("30", "12");
        page->OnSave();
        // Gives a request time to go out if the page had started one; checking at once could pass
        // too early.
        uitest::RunPosted(200);
        EXPECT_FALSE(page->saving());
        EXPECT_EQ(sim->data().requests(6, 54).size(), seeded);
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], Text(60038));
        // loaded again, the save goes: the operator's table (kept) with the other
        // vehicle's as the platform holds it
        page->LoadFromServer();
        ASSERT_TRUE(Loaded(*page));
        ASSERT_EQ(page->status(), Text(60003));
        page->OnSave();
        // Waits for the request itself to reach the simulator, exactly one more than the seeding
        // sent.
        ASSERT_TRUE(uitest::RunUntil([&] { return sim->data().requests(6, 54).size() == seeded + 1; }, 5000));
        d.EndDialog(portui::IDCANCEL);
    });
    fdcfg::RunDevConfigFuel(nullptr);
    const auto saved = SavedTables();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].idno, "V1");
    // The reload did not put the stored "10,20" over the operator's table, nor join the two: what
    // was edited before it wins.
    EXPECT_EQ(saved[0].scales, "30");
    // Comparing the encoded bytes covers every field of the vehicle that was left alone.
    EXPECT_EQ(saved[1].Encode(), Table("V2", 3, "1,2", "10,20").Encode());
}

// The size limit has to be met when a row is added. If it were applied only at the save,
// JoinOilLists would drop the last pairs after the operator had seen them in the list.
TEST_F(OilResistanceTest, ARowTheRecordCannotHoldIsRefusedWhereItIsAddedAndEveryKeptRowIsSaved) {
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& frame = static_cast<CDlgDevConfig&>(d);
        auto* page = static_cast<CDlgOilResistance*>(frame.page());
        ASSERT_TRUE(Loaded(*page));
        Choose(frame, 2);
        page->OnAdd();
        CDlgAddResistance* add = page->addPopup();
        ASSERT_NE(add, nullptr);
        // four-digit scale values: 102 of them and their commas take 509 bytes, which
        // fits the 512-byte field with its terminator; the 103rd does not
        size_t refusedAt = 0;
        for (int i = 0; i < 150; ++i) {
            // Scale values and amounts both rise by one each time, so order is no reason to refuse
            // a row. The amounts are shorter: 102 of them take 198 digits and 101 commas, 299
            // bytes, so the scale list reaches the limit first.
            add->SetDlgItemText(CDlgAddResistance::IDC_SCALE, QString::number(1000 + i));
            add->SetDlgItemText(CDlgAddResistance::IDC_FUEL, QString::number(i + 1));
            const size_t before = tips.size();
            add->OnOK();
            // A refused row shows as a new tip. Only the first is noted, counted from one, so i =
            // 102 gives 103.
            if (tips.size() > before && !refusedAt) refusedAt = size_t(i) + 1;
        }
        EXPECT_EQ(refusedAt, 103u);
        EXPECT_EQ(page->list().GetItemCount(), 102);
        // Each row after the 102nd is refused with its own tip: 150 - 102 = 48.
        ASSERT_EQ(tips.size(), 48u);
        for (const QString& t : tips) EXPECT_EQ(t, Text(27089));
        // a replaced row that would no longer fit is refused too, and the old one stays
        uitest::ScriptNextModal([&](portui::CDialog& e) {
            // The new value still sorts last, after 1100, but is four characters longer: 509 + 4 =
            // 513 bytes no longer fit the field.
            e.SetDlgItemText(CDlgAddResistance::IDC_SCALE, QStringLiteral("1101.555"));
            e.SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
            EXPECT_TRUE(e.GetSafeHwnd());
            e.EndDialog(portui::IDCANCEL);
        });
        // Row 101 is the last of the 102, with scale value 1000 + 101 = 1101.
        page->OnEditRow(101);
        EXPECT_EQ(page->list().GetItemText(101, 0), QStringLiteral("1101"));
        page->OnSave();
    });
    fdcfg::RunDevConfigFuel(nullptr);
    const auto saved = SavedTables();
    ASSERT_EQ(saved.size(), 1u);
    // Both lists are split again to show that all the rows in the list reached the platform, still
    // in pairs.
    const auto scales = fdcfg::SplitOilList(saved[0].scales), fuels = fdcfg::SplitOilList(saved[0].fuels);
    ASSERT_EQ(scales.size(), 102u);
    EXPECT_EQ(fuels.size(), 102u);
    EXPECT_EQ(scales.back(), "1101");
    EXPECT_EQ(fuels.back(), "102");
}

// Showing a table and leaving it must not count as a change. Rebuilding V1 from its rows would
// lose the second 20 and its amount.
TEST_F(OilResistanceTest, AnUntouchedTableIsSavedAsThePlatformHoldsIt) {
    // V1 holds a repeated scale value (no row can show it) and a statistic time;
    // V2 holds a plain table
    OilResistanceRecord odd = Table("V1", 4, "10,20,20,30", "5,9,10,14");
    odd.statTime = 45;
    SeedTables({odd, Table("V2", 3, "1,2", "10,20")});
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& frame = static_cast<CDlgDevConfig&>(d);
        auto* page = static_cast<CDlgOilResistance*>(frame.page());
        ASSERT_TRUE(Loaded(*page));
        Choose(frame, 1);
        // The first entry for 20 makes the row, with amount 9; the second, with amount 10, has
        // none.
        EXPECT_EQ(Rows(*page), (std::vector<Row>{R("10", "5"), R("20", "9"), R("30", "14")}));
        EXPECT_EQ(page->status(), Text(27092));  // the entry that makes no row is said
        Choose(frame, 2);
        page->InsertRow("3", "30");  // V2 is changed
        // Coming back to V1 has it left and shown a second time, still without an edit, before the
        // save.
        Choose(frame, 1);
        page->OnSave();
    });
    fdcfg::RunDevConfigFuel(nullptr);
    const auto saved = SavedTables();
    ASSERT_EQ(saved.size(), 2u);
    // Byte for byte as seeded, with the repeated 20 and the statistic time of 45, while V2 beside
    // it carries its new row.
    EXPECT_EQ(saved[0].Encode(), odd.Encode());
    EXPECT_EQ(saved[1].scales, "1,2,3");
    EXPECT_EQ(saved[1].fuels, "10,20,30");
}

// A changed table: the statistic time the page does not show goes back as stored (on
// the vehicle and on a vehicle it is copied to); an emptied threshold is refused with
// its field named and nothing is saved.
TEST_F(OilResistanceTest, AChangedTableKeepsWhatThePageDoesNotShowAndAnEmptiedThresholdIsRefused) {
    struct Case {
        const char* what;
        QString threshold;
        bool copy;
        bool saved;
    } cases[] = {
        {"threshold changed", QStringLiteral("5"), false, true},
        {"copied", QStringLiteral("3"), true, true},
        {"threshold emptied", QString(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so the tips of the case before have to go or tips[0] would
        // be an old one.
        tips.clear();
        OilResistanceRecord v1 = Table("V1", 3, "10,20", "5,9"), v2 = Table("V2", 2, "1", "1");
        v1.statTime = 45;
        v2.statTime = 60;
        SeedTables({v1, v2});
        // Taken after this case's seeding: the simulator's list of requests keeps growing from
        // case to case.
        const size_t saves = sim->data().requests(6, 54).size();
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            auto& frame = static_cast<CDlgDevConfig&>(d);
            auto* page = static_cast<CDlgOilResistance*>(frame.page());
            ASSERT_TRUE(Loaded(*page));
            Choose(frame, 1);
            page->SetDlgItemText(CDlgOilResistance::IDC_THRESHOLD, c.threshold);
            if (c.copy) {
                // The added row makes V1 a changed table, so its statistic time is checked on a
                // record that was edited as well as copied.
                page->InsertRow("30", "12");
                uitest::ScriptNextModal([&](portui::CDialog& p) {
                    auto& picker = static_cast<CDlgDevList&>(p);
                    const portui::HTREEITEM item =
                        fddevtree::CDevCtrlMgr::Instance().FindDevItem(&picker.Tree(), fleetbase::VehicleId(2));
                    ASSERT_NE(item, nullptr);
                    fdui::CCheckTreeOps::SetCheckIndex(picker.Tree(), item, int(fdui::kTreeChecked));
                    picker.OnOK();
                });
                page->OnCopy();
            } else {
                page->OnSave();
            }
            // In the other two cases the finished save closes the frame. A refused one leaves it
            // open, so the script has to end it.
            if (!c.saved) {
                EXPECT_FALSE(page->saving());
                d.EndDialog(portui::IDCANCEL);
            }
        });
        fdcfg::RunDevConfigFuel(nullptr);
        const auto saved = SavedTables();
        if (!c.saved) {
            EXPECT_EQ(sim->data().requests(6, 54).size(), saves);
            ASSERT_FALSE(tips.empty());
            // The message text has a place for a field name, filled here with the text of the
            // threshold field.
            EXPECT_EQ(tips[0], Text(27104).arg(Text(27099)));
            continue;
        }
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(saved[0].statTime, 45);
        EXPECT_EQ(saved[0].threshold, c.threshold.toInt());
        // A copy brings the rows of V1, but V2 keeps its own 60 and does not take over the 45.
        EXPECT_EQ(saved[1].statTime, 60);
        if (c.copy) { EXPECT_EQ(saved[1].scales, "10,20,30"); }
    }
}

// Only the threshold changed: the rows the operator left alone go back as the platform
// holds them, entries no row can show included (a repeated scale, spaces, a text that
// is no number, lists of unequal length).
TEST_F(OilResistanceTest, AChangedThresholdKeepsTheStoredListsAsHeld) {
    struct Case {
        const char* scales;
        const char* fuels;
    } cases[] = {
        {"10,20,20,30", "5,9,10,14"},
        {" 1, 2", "3 ,4"},
        {"1,2,3", "10,20"},
        {"x,2", "1,2"},
        {"1,2", "20,10,"},
    };
    // In each case the page can show fewer or tidier rows than the lists hold, so writing the
    // lists back from the rows would change the text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scales);
        OilResistanceRecord v1 = Table("V1", 3, c.scales, c.fuels);
        v1.statTime = 45;
        SeedTables({v1});
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            auto& frame = static_cast<CDlgDevConfig&>(d);
            auto* page = static_cast<CDlgOilResistance*>(frame.page());
            ASSERT_TRUE(Loaded(*page));
            Choose(frame, 1);
            page->SetDlgItemText(CDlgOilResistance::IDC_THRESHOLD, QStringLiteral("7"));
            page->OnSave();
        });
        fdcfg::RunDevConfigFuel(nullptr);
        const auto saved = SavedTables();
        ASSERT_EQ(saved.size(), 1u);
        // The expected record is the stored one with a single field changed; the last comparison
        // then covers the identity, the statistic time and the padding too.
        OilResistanceRecord expected = v1;
        expected.threshold = 7;
        EXPECT_EQ(saved[0].scales, expected.scales);
        EXPECT_EQ(saved[0].fuels, expected.fuels);
        EXPECT_EQ(saved[0].Encode(), expected.Encode());
    }
}

// With the page set to 2 the frame creates no page, and page() returns null. The frame is built
// directly here, since RunDevConfigFuel opens it with the calibration page.
TEST_F(OilResistanceTest, AFrameWithoutPageShowsTheTreeAndTheSearchBoxOnly) {
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& frame = static_cast<CDlgDevConfig&>(d);
        EXPECT_EQ(frame.page(), nullptr);
        ASSERT_NE(frame.tree(), nullptr);
        EXPECT_TRUE(frame.tree()->IsWindowVisible());
        ASSERT_NE(frame.combo(), nullptr);
        // the search box sits right above the tree, as wide as it
        const QRect tree = frame.tree()->GetWindowRect(), combo = frame.combo()->GetWindowRect();
        EXPECT_EQ(combo.left(), tree.left());
        EXPECT_EQ(combo.width(), tree.width());
        EXPECT_EQ(tree.top() - combo.top(), 21);
        d.EndDialog(portui::IDCANCEL);
    });
    CDlgDevConfig frame(nullptr);
    // The page is chosen before DoModal, which creates the windows and returns only after the
    // script has ended the dialog.
    frame.SetActivePage(2);
    frame.DoModal();
}

// Edition 18 embeds the page in the settings window: a vehicle comes as 0x3402 with
// its handle, and neither saving nor cancel closes the window around it.
TEST_F(OilResistanceTest, InTheSettingsWindowAVehicleComesByMessageAndThePageStaysOpen) {
    SeedTables({Table("V2", 5, "1,2,3", "10,20,30")});
    // 262144 is 1 << 18. The edition is set before the frame opens, so that the page is created
    // under it.
    fleetbase::CVersionsMgr::Instance().Load(home_.write("Versions.ini", "[VERSIONS]\nClient=262144\n"));  // bit 18
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& frame = static_cast<CDlgDevConfig&>(d);
        auto* page = static_cast<CDlgOilResistance*>(frame.page());
        ASSERT_TRUE(Loaded(*page));
        // The message carries the device handle itself in its last parameter, not the vehicle id
        // that the search box sends.
        page->SendMessage(CDlgOilResistance::WM_SELECT_VEHICLE, 0, portui::LPARAM(COMMONMGRVEHI_FindDvsDeviceByID(2)));
        EXPECT_EQ(page->currentVehicle(), fleetbase::VehicleId(2));
        EXPECT_EQ(Rows(*page), (std::vector<Row>{R("1", "10"), R("2", "20"), R("3", "30")}));
        page->InsertRow("4", "40");
        // another vehicle by message keeps the edits of the one it leaves
        page->SendMessage(CDlgOilResistance::WM_SELECT_VEHICLE, 0, portui::LPARAM(COMMONMGRVEHI_FindDvsDeviceByID(1)));
        // Leaving V2 writes its rows into the page's records, where the new value 4 is seen before
        // any save.
        EXPECT_EQ(page->records().at("V2").scales, "1,2,3,4");
        page->SendMessage(portui::WM_COMMAND, CDlgOilResistance::IDC_CANCEL, 0);
        page->OnSave();
        ASSERT_TRUE(uitest::RunUntil([&] { return !page->saving(); }, 5000));
        // Runs the messages that follow the save, so a close posted by cancel or by the save would
        // have happened before the next check.
        uitest::RunPosted(200);
        EXPECT_TRUE(d.GetSafeHwnd());
        d.EndDialog(portui::IDCANCEL);
    });
    fdcfg::RunDevConfigFuel(nullptr);
    // The versions object is one instance for the whole program, so the edition is put back for
    // the tests that run after this one.
    fleetbase::CVersionsMgr::Instance().Load(home_.write("Versions.ini", "[VERSIONS]\nClient=0\n"));
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(39012));
    // V2 was the only table seeded; the second record comes with vehicle 1, which was chosen but
    // given no rows.
    ASSERT_EQ(SavedTables().size(), 2u);
}

}  // namespace
