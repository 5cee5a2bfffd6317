// The polling groups store: its file layout byte for byte, loading of damaged and
// outdated files, the edits' rules and the group menu's command ids.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <type_traits>

#include <sys/resource.h>
#include <unistd.h>

#include "client/video/mgr_channel_group.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "foundation/language.h"
#include "port/bytes.h"
#include "port/ui/testing/uitest.h"
#include "port/ui/treectrl.h"
#include "support/temp_dir.h"
#include "support/video_fleet.h"

using fleetbase::VehicleId;

namespace {

// A file that cannot be opened reads as an empty string, so the result alone does not tell a
// missing file from an empty one.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}
// Builds the expected 36-byte group head: the name padded with zeros to 32 bytes, then the pair
// count at offset 32. Head("A", 2) is 'A', 31 zero bytes and the count 2. The name must fit in 32
// bytes, as nothing here cuts it.
std::string Head(const char* name, uint32_t count) {
    std::string h(36, '\0');
    std::memcpy(h.data(), name, std::strlen(name));
    port::PutU32(reinterpret_cast<uint8_t*>(h.data()) + 32, count);
    return h;
}
// Builds the expected 8-byte pair record, the vehicle id in the first four bytes and the channel
// in the last four.
std::string Pair(int dev, int chn) {
    std::string p(8, '\0');
    port::PutU32(reinterpret_cast<uint8_t*>(p.data()), uint32_t(dev));
    port::PutU32(reinterpret_cast<uint8_t*>(p.data()) + 4, uint32_t(chn));
    return p;
}

class ChannelGroups : public ::testing::Test {
protected:
    // The fleet has to be loaded before any test loads the store, because loading drops pairs
    // whose vehicle or channel the fleet does not know.
    void SetUp() override {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        COMMONCONFIG_Initialize(1);
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        fdtest::LoadVideoFleet(6);  // vehicles 1..6, four channels each
        store.Clear();
    }
    // The vehicle and device managers are process-wide, so the fleet is dropped here to keep it
    // from reaching the next test.
    void TearDown() override {
        store.Clear();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
    }
    fdtest::TempDir home_;
    CMgrChannelGroup store;
};

// A pair's vehicle is a vehicle id: a bare number or another identity is no pair.
static_assert(!std::is_constructible_v<ChannelPair, int, int>);
static_assert(!std::is_constructible_v<ChannelPair, fleetbase::DeviceId, int>);

TEST_F(ChannelGroups, FileHoldsHeadsAndPairsLittleEndian) {
    ASSERT_EQ(store.AddGroup(L"A"), 1);
    ASSERT_EQ(store.AddChannel(L"A", VehicleId(5), 0), 1);
    ASSERT_EQ(store.AddChannel(L"A", VehicleId(5), 1), 1);
    ASSERT_EQ(store.AddGroup(L"B"), 1);
    // There is no Save call before this read: every successful edit has already written the file.
    const std::string file = ReadAll(store.FilePath());
    EXPECT_EQ(file, Head("A", 2) + Pair(5, 0) + Pair(5, 1) + Head("B", 0));
    // Two heads and two pairs: 36 + 8 + 8 + 36 = 88 bytes.
    EXPECT_EQ(file.size(), 88u);

    // Reading it back gives the same store.
    CMgrChannelGroup again;
    again.Load();
    ASSERT_EQ(again.GroupCount(), 2);
    EXPECT_EQ(again.GetGroupNameAt(0), L"A");
    EXPECT_EQ(again.GetGroupNameAt(1), L"B");
    // A position past the last group gives an empty name instead of failing.
    EXPECT_EQ(again.GetGroupNameAt(2), L"");
    EXPECT_EQ(again.GetChannelIndex(L"A", VehicleId(5), 1), 1);
}

// A save that cannot be finished (here the file size limit stops the writing) keeps
// the last good file whole and says so.
TEST_F(ChannelGroups, AFailedSaveKeepsTheLastGoodFile) {
    ASSERT_EQ(store.AddGroup(L"A"), 1);
    ASSERT_EQ(store.AddChannel(L"A", VehicleId(1), 0), 1);
    ASSERT_TRUE(store.Save());
    const std::string good = ReadAll(store.FilePath());
    // One head and one pair, 36 + 8 bytes.
    ASSERT_EQ(good.size(), 44u);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file size limit raises SIGXFSZ, which would end the process by default.
    // Ignored, it lets the write fail with an error that the store can report.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The limit lies between the good file of 44 bytes and the 52 bytes needed once a second pair
    // is added, so every save from here on fails.
    small.rlim_cur = 50;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int c = 1; c < 4; ++c) store.AddChannel(L"A", VehicleId(2), c);  // each edit saves: 52 bytes and more
    const bool saved = store.Save();
    // The limit holds for the whole process, so it is lifted before any check runs. No ASSERT may
    // stand between setting and lifting it, since its early return would leave the limit in force
    // for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadAll(store.FilePath()), good);
    CMgrChannelGroup again;
    again.Load();
    EXPECT_EQ(again.GetChannelIndex(L"A", VehicleId(1), 0), 0);
    // Index 0 alone proves little, because a missing group gives 0 too; this check shows that the
    // pair is really there.
    EXPECT_TRUE(again.HasChannel(L"A", VehicleId(1), 0));
    // no temporary file is left beside it
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(store.FilePath()).parent_path()))
        files += e.is_regular_file() ? 1 : 0;
    // The one file counted is the store's own, so the folder must hold no other regular file for
    // this to pass.
    EXPECT_EQ(files, 1);
}

TEST_F(ChannelGroups, LongNameIsCutTo31Bytes) {
    const std::wstring name(40, L'n');
    ASSERT_EQ(store.AddGroup(name), 1);
    const std::string file = ReadAll(store.FilePath());
    ASSERT_EQ(file.size(), 36u);
    // The 32-byte name field keeps a closing zero, which leaves 31 bytes for the name. The 40
    // letters lose nine.
    EXPECT_EQ(file.substr(0, 32), std::string(31, 'n') + '\0');
    // The name is cut in memory as well, so the store and its file agree without a reload.
    EXPECT_EQ(store.GetGroupNameAt(0), std::wstring(31, L'n'));
}

TEST_F(ChannelGroups, EditsRefuseWhatChangesNothing) {
    struct Case {
        const char* what;
        std::function<int()> edit;
        int expect;
    };
    store.AddGroup(L"G");
    store.AddChannel(L"G", VehicleId(2), 3);
    // The cases share one store and run in this order. The refused edits come first and rely on
    // the group and its single pair still being there: position 1 is just past the end. The last
    // two succeed and empty the store.
    const std::vector<Case> cases = {
        {"duplicate group", [&] { return store.AddGroup(L"G"); }, 0},
        {"duplicate pair", [&] { return store.AddChannel(L"G", VehicleId(2), 3); }, 0},
        {"pair in a missing group", [&] { return store.AddChannel(L"X", VehicleId(2), 3); }, 0},
        {"absent pair", [&] { return store.DelChannel(L"G", VehicleId(2), 2); }, 0},
        {"position beyond the end", [&] { return store.DelChannelAt(L"G", 1); }, 0},
        {"negative position", [&] { return store.DelChannelAt(L"G", -1); }, 0},
        {"missing group", [&] { return store.DelGroup(L"X"); }, 0},
        {"pair removed by position", [&] { return store.DelChannelAt(L"G", 0); }, 1},
        {"group removed", [&] { return store.DelGroup(L"G"); }, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.edit(), c.expect) << c.what;
    EXPECT_EQ(ReadAll(store.FilePath()), "");
}

TEST_F(ChannelGroups, QueriesOnMissingGroupsAndPairs) {
    store.AddGroup(L"G");
    store.AddChannel(L"G", VehicleId(1), 0);
    store.AddChannel(L"G", VehicleId(2), 1);
    EXPECT_TRUE(store.HasChannel(L"G", VehicleId(2), 1));
    EXPECT_FALSE(store.HasChannel(L"Nope", VehicleId(2), 1));
    EXPECT_EQ(store.GetChannelIndex(L"G", VehicleId(9), 9), 2);   // absent: the pair count
    // A missing group counts as one with no pairs, so the "absent" answer is 0 here. Callers
    // cannot tell it from a hit at position 0 and need HasChannel for that.
    EXPECT_EQ(store.GetChannelIndex(L"Nope", VehicleId(1), 0), 0);
    std::vector<ChannelPair> pairs{{fleetbase::VehicleId(7), 7}};
    store.CopyChannels(L"G", pairs);  // appends
    EXPECT_EQ(pairs, (std::vector<ChannelPair>{{fleetbase::VehicleId(7), 7}, {fleetbase::VehicleId(1), 0}, {fleetbase::VehicleId(2), 1}}));
    EXPECT_EQ(ChannelGroupGetAt(*store.FindGroup(L"G"), 1), (ChannelPair{fleetbase::VehicleId(2), 1}));
}

TEST_F(ChannelGroups, LoadingKeepsWhatIsWholeAndStillInTheFleet) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<std::wstring, size_t>> groups;  // name, pairs kept
    };
    // Each case damages the file differently. A head with 20 of its 36 bytes is dropped along with
    // its group. A third pair with 5 of its 8 bytes is dropped while the two before it stay. In a
    // fleet of vehicles 1..6 with channels 0..3, pairs (99, 0) and (2, 4) go, leaving (1, 0) and
    // (2, 3). A huge count must end at the last whole pair in the file.
    const std::vector<Case> cases = {
        {"missing second head half", Head("A", 1) + Pair(1, 0) + Head("B", 0).substr(0, 20), {{L"A", 1}}},
        {"pairs cut short", Head("A", 3) + Pair(1, 0) + Pair(2, 0) + Pair(3, 0).substr(0, 5), {{L"A", 2}}},
        {"unknown device and channel beyond the count",
         Head("A", 4) + Pair(1, 0) + Pair(99, 0) + Pair(2, 4) + Pair(2, 3),
         {{L"A", 2}}},
        {"count larger than the file", Head("A", 0x7FFFFFFF) + Pair(1, 1), {{L"A", 1}}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        WriteAll(store.FilePath(), c.bytes);
        // Drops the groups of the previous case. Clear must leave the file alone, or the bytes
        // written just above would be gone before Load reads them.
        store.Clear();
        store.Load();
        ASSERT_EQ(store.GroupCount(), int(c.groups.size())) << c.what;
        for (size_t i = 0; i < c.groups.size(); ++i) {
            EXPECT_EQ(store.GetGroupNameAt(int(i)), c.groups[i].first) << c.what;
            EXPECT_EQ(store.Groups()[i].pairs.size(), c.groups[i].second) << c.what;
        }
        // Loading never rewrites the file.
        EXPECT_EQ(ReadAll(store.FilePath()), c.bytes) << c.what;
    }
}

TEST_F(ChannelGroups, DeletedDeviceVanishesAtNextLoad) {
    store.AddGroup(L"G");
    store.AddChannel(L"G", VehicleId(6), 0);
    store.AddChannel(L"G", VehicleId(1), 0);
    // The file still names vehicle 6 at this point. Only the fleet changes, so the load below has
    // to filter the first pair out and keep the second.
    fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
    fdtest::LoadVideoFleet(5);  // vehicle 6 is gone
    store.Clear();
    store.Load();
    std::vector<ChannelPair> pairs;
    store.CopyChannels(L"G", pairs);
    EXPECT_EQ(pairs, (std::vector<ChannelPair>{{VehicleId(1), 0}}));
}

TEST_F(ChannelGroups, AnEditWhoseFileCannotBeWrittenSaysSo) {
    // rmdir takes only an empty folder, so the store's file goes first. The result is ignored
    // because the file may not exist yet.
    std::remove(store.FilePath().c_str());
    const std::string folder = store.FilePath().substr(0, store.FilePath().rfind('/'));
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    struct Case {
        const char* what;
        std::function<int()> edit;
    };
    // Each edit must take effect in memory although its save fails, since later cases build on
    // earlier ones. After vehicle 1's pair is removed, position 0 is vehicle 2's pair, and
    // removing it works only if both additions were kept.
    const std::vector<Case> cases = {
        {"group added", [&] { return store.AddGroup(L"G"); }},
        {"pair added", [&] { return store.AddChannel(L"G", VehicleId(1), 0); }},
        {"second pair added", [&] { return store.AddChannel(L"G", VehicleId(2), 0); }},
        {"pair removed", [&] { return store.DelChannel(L"G", VehicleId(1), 0); }},
        {"pair removed by position", [&] { return store.DelChannelAt(L"G", 0); }},
        {"group removed", [&] { return store.DelGroup(L"G"); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.edit(), CMgrChannelGroup::kNotSaved) << c.what;
    EXPECT_FALSE(std::filesystem::exists(store.FilePath()));
    // the store keeps the edits in memory; once the folder is back the next edit writes them
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    EXPECT_EQ(store.AddGroup(L"H"), CMgrChannelGroup::kSaved);
    // Group G was added and removed while the folder was missing, so the first save that works
    // writes H alone.
    EXPECT_EQ(ReadAll(store.FilePath()), Head("H", 0));
}

TEST_F(ChannelGroups, MenuIdsFollowStorePositionsAndSkipEmptyGroups) {
    store.AddGroup(L"Empty");
    store.AddGroup(L"B");
    store.AddChannel(L"B", VehicleId(1), 0);
    store.AddGroup(L"C");
    store.AddChannel(L"C", VehicleId(2), 0);
    // Reports only C as polled, so that the menu shows both forms of the item text.
    struct PollsC final : IChannelGroupPolling {
        bool IsGroupPolled(const std::wstring& name) const override { return name == L"C"; }
    } polling;
    store.LinkPolling(&polling);
    portui::CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(portui::MF_STRING, 1, "first");
    int pos = 0;
    // `pos` is both the place to insert at and the result: the two items go in before "first", and
    // it moves from 0 to 2.
    store.AppendGroupMenu(menu, pos, 60100);
    ASSERT_EQ(pos, 2);
    ASSERT_EQ(menu.GetMenuItemCount(), 3);
    // An id is the base plus the group's position in the store, not in the menu. Empty holds
    // position 0 and gets no item, so B is 60100 + 1 and C is 60100 + 2.
    EXPECT_EQ(menu.GetMenuItemID(0), 60101u);
    EXPECT_EQ(menu.GetMenuItemID(1), 60102u);
    const auto text = [](int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); };
    // The text before the name depends on polling: 16009 for B, which is not polled, and 16010 for
    // C, which is.
    EXPECT_EQ(menu.items()[0].text, text(16009) + ":B");
    EXPECT_EQ(menu.items()[1].text, text(16010) + ":C");
    // Subtracting the base turns a chosen id back into a store position. This holds only while the
    // groups have not changed since the menu was filled.
    EXPECT_EQ(store.GetGroupNameAt(int(menu.GetMenuItemID(0)) - 60100), L"B");

    // Ids beyond 60300 are not given.
    int pos2 = 0;
    portui::CMenu late;
    late.CreatePopupMenu();
    store.AppendGroupMenu(late, pos2, 60299);
    EXPECT_EQ(late.GetMenuItemCount(), 1);  // B at 60300; C would be 60301
}

TEST_F(ChannelGroups, TreeShowsGroupsAndNamedChannels) {
    store.AddGroup(L"G");
    store.AddChannel(L"G", VehicleId(1), 0);
    store.AddChannel(L"G", VehicleId(2), 1);
    portui::CWnd parent;
    parent.Create(nullptr, QRect(0, 0, 200, 200), 0, portui::WS_POPUP);
    portui::CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(&parent, QRect(0, 0, 100, 100), 1, portui::WS_CHILD));
    // FillTree must remove this item first; otherwise the count below would be 4 instead of one
    // group and its two channels.
    tree.InsertItem("stale");
    store.FillTree(tree);
    EXPECT_EQ(tree.GetCount(), 3);
    portui::HTREEITEM root = tree.GetRootItem();
    EXPECT_EQ(tree.GetItemText(root), "G");
    portui::HTREEITEM first = tree.GetChildItem(root);
    const FleetHandle v1 = COMMONMGRVEHI_FindDvsDeviceByID(1);
    // The label joins the vehicle's text and that of its channel 0 with a dash.
    EXPECT_EQ(tree.GetItemText(first).toStdWString(),
              COMMONVEHICLE_GetDevStr(v1, 1) + L" - " + COMMONVEHICLE_GetDevStr(v1, 3, 0));
}

}  // namespace
