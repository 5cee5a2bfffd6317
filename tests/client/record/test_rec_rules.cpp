// The record rules without windows: the alarm-type filter, the channels of a record,
// the local names of downloads, the order of the found-files list and the download
// queue file.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>

#include "client/record/down_queue.h"
#include "client/record/rec_file.h"
#include "client/record/result_rows.h"
#include "port/paths.h"
#include "temp_dir.h"

using namespace fdrecord;

namespace {

CRecResult Rec(const std::string& name, int fileType = kFileRecording) {
    CRecResult r;
    r.SetName(name);
    r.fileType = fileType;
    r.location = kLocDevice;
    r.file.nYear = 2026, r.file.nMonth = 3, r.file.nDay = 9;
    r.SetDeviceIdno(fleetbase::DeviceIdno("D10"));
    return r;
}

}  // namespace

// Code 0 asks for any alarm, so even a file without bits passes. A code may own more than one bit:
// 11 accepts bit 1 or bit 2 but not bit 3. Bits do not follow the order of the codes (26 goes with
// bit 16, 49 with bit 8), so a new code needs its own row.
TEST(RecordRules, AlarmFilterTable) {
    struct Case {
        int code;
        uint32_t bits;
        bool passes;
    };
    const Case cases[] = {
        {0, 0, true},           {2, 1u << 0, true},     {2, 1u << 1, false},   {3, 1u << 3, true},
        {9, 1u << 4, true},     {11, 1u << 1, true},    {11, 1u << 2, true},   {11, 1u << 3, false},
        {15, 1u << 5, true},    {19, 1u << 9, true},    {26, 1u << 16, true},  {26, 1u << 15, false},
        {49, 1u << 8, true},    {155, 1u << 6, true},   {219, 1u << 7, true},
        // codes without a filter bit (camera cover and the like) keep every alarm file
        {6, 0, true},           {6, 0xFFFFFFFFu, true}, {46, 0, true},          {300, 1u << 3, true}};
    for (const Case& c : cases) EXPECT_EQ(AlarmFilterPasses(c.code, c.bits), c.passes) << c.code << " " << c.bits;
}

// The two digits form one byte whose set bits are the channels, counted from 0: F0 is 1111 0000
// and gives 4 to 7, 0F gives 0 to 3. A name that breaks a rule yields an empty list, not an error.
// In H1-2.mdv the name ends before the digits, so the length has to be checked before they are
// read.
TEST(RecordRules, ChannelsFromFileName) {
    struct Case {
        const char* name;
        std::vector<int> channels;
    };
    //                      base: H + 8 chars, '-' tenth, hex digits at characters 21-22
    const Case cases[] = {{"/rec/H12345678-2026030912F0xyz.mdv", {4, 5, 6, 7}},
                          {"/rec/H12345678-20260309120Fxyz.mdv", {0, 1, 2, 3}},
                          {"C:\\rec\\H12345678-20260309120Fxyz.MDVX", {0, 1, 2, 3}},
                          {"/rec/H12345678-20260309120fxyz.mdv", {}},   // lower case counts 0
                          {"/rec/h12345678-20260309120Fxyz.mdv", {}},   // must start with H
                          {"/rec/H12345678_20260309120Fxyz.mdv", {}},   // no hyphen
                          {"/rec/H12345678-20260309120Fxyz.grec", {}},  // other extension
                          {"H12345678-20260309120Fxyz.mdv", {}},        // no folder at all
                          {"/rec/H1-2.mdv", {}}};
    for (const Case& c : cases) EXPECT_EQ(FileNameChannels(c.name), c.channels) << c.name;
}

// One record is changed step by step, so each block inherits the fields set above it; moving a
// block changes what it tests.
TEST(RecordRules, RecordChannelsByMaskDeviceAndLocation) {
    CRecResult r = Rec("/x/H12345678-20260309120Fxyz.mdv");
    r.SetChannel(98);
    const DeviceTraits f6{true, 1, 6}, f14{true, 1, 14}, plain{true, 2, 0};
    EXPECT_TRUE(RecordChannels(r, DeviceTraits{}).empty()) << "unknown device";
    // The digits 0F in the file name decide here, and the channel field, 98, is ignored.
    EXPECT_EQ(RecordChannels(r, f6), (std::vector<int>{0, 1, 2, 3}));
    r.location = kLocStorage;
    r.file.nLocation = kLocStorage;
    EXPECT_EQ(RecordChannels(r, f6), std::vector<int>{98}) << "storage server: the channel field";
    r.file.nLocation = kLocDevice;
    // Bits 1 and 3 are set, so the channels are 1 and 3. The channel field still holds 98 and must
    // not appear in the result.
    r.file.nValue248 = (1u << 1) | (1u << 3);
    EXPECT_EQ(RecordChannels(r, plain), (std::vector<int>{1, 3})) << "the mask comes first";
    // Cleared because a non-zero mask would decide the result before the channel field is looked
    // at.
    r.file.nValue248 = 0;
    // 5 is binary 101: as a mask it means channels 0 and 2, as a number channel 5. The same record
    // gives both answers, depending on the traits passed in.
    r.SetChannel(0x5);
    EXPECT_EQ(RecordChannels(r, f14), (std::vector<int>{0, 2})) << "factory 14: the channel is a mask";
    EXPECT_EQ(RecordChannels(r, plain), std::vector<int>{5});
}

// The name is cut to its last component, at / or \, and unwanted characters become one underscore
// each. The tag goes in front of the extension, and a bare name gets none. For "evil/.." the split
// at the last dot leaves the stem ".", which becomes "_", then the tag, then the lone dot. Neither
// "." nor ".." can come out.
TEST(RecordRules, DownloadNamesStayOneCleanComponent) {
    struct Case {
        std::string name;
        int fileType;
        uint32_t offset;
        std::string want;  // a pattern: a name in a peer folder carries a tag of its path
    };
    const Case cases[] = {
        {"/data/2026/ch1.grec", kFileRecording, 0, "ch1-[0-9a-f]{8}\\.grec"},
        {"C:\\data\\pic.jpg", kFilePicture, 0, "pic-[0-9a-f]{8}\\.jpg"},
        {"plain.jpg", kFilePicture, 0, "plain\\.jpg"},
        {"/a/b/photo_meger.jpg", kFilePicture, 4096, "photo_meger_4096-[0-9a-f]{8}\\.jpg"},
        {"photo_meger.jpg", kFilePicture, 4096, "photo_meger_4096\\.jpg"},
        {"../../../etc/passwd", kFileDeviceLog, 0, "passwd-[0-9a-f]{8}"},
        {"..", kFilePicture, 0, "__"},
        {"evil/..", kFileDeviceLog, 0, "_-[0-9a-f]{8}\\."},
        {"", kFilePicture, 0, "_"},
        // a right-to-left override, other bidi marks and a C1 control do not survive
        {"/ch1/invoice\u202Egpj.exe", kFilePicture, 0, "invoice_gpj-[0-9a-f]{8}\\.exe"},
        {"a\u200Fb\u2066c\u061Cd\u0085e.jpg", kFilePicture, 0, "a_b_c_d_e\\.jpg"},
    };
    for (const Case& c : cases) {
        CRecResult r = Rec(c.name, c.fileType);
        r.file.nBaseOffset = c.offset;
        const std::string got = DownloadFileName(r);
        // regex_match must cover the whole name, so one stray character fails the row. The tag is
        // checked for its form, eight hex digits, and not for its value.
        EXPECT_TRUE(std::regex_match(got, std::regex(c.want))) << c.name << " -> " << got;
        EXPECT_EQ(got.find('/'), std::string::npos);
        // The result is an optional, so the ASSERT has to come before it is dereferenced. The
        // joined path is then checked a second time, by IsUnder.
        const auto joined = port::SafeJoin("/tmp/base/", {got});
        ASSERT_TRUE(joined.has_value()) << c.name;
        EXPECT_TRUE(port::IsUnder("/tmp/base", *joined)) << *joined;
    }
    CRecResult pic = Rec("/x/img.picfile", kFilePicture);
    // This is second 29107 of the day, 08:05:07, which appears in the name as 080507. The peer's
    // own base name, img, is not used; its path shows up through the tag alone.
    pic.file.nBeginSecond = 8 * 3600 + 5 * 60 + 7;
    pic.SetChannel(1);
    pic.file.nValue316 = 1;
    EXPECT_TRUE(std::regex_match(DownloadFileName(pic), std::regex("J20260309-080507120-[0-9a-f]{8}\\.JPG")))
        << DownloadFileName(pic);
}

TEST(RecordRules, PeerFilesOfOneBaseNameGetDistinctLocalNames) {
    // A set drops equal strings, so four entries mean four different names. Three get different
    // tags from their folders, and the bare 0001.jpg has no tag.
    const std::set<std::string> names = {
        DownloadFileName(Rec("/ch1/0001.jpg", kFilePicture)), DownloadFileName(Rec("/ch2/0001.jpg", kFilePicture)),
        DownloadFileName(Rec("/a/ch1/0001.jpg", kFilePicture)), DownloadFileName(Rec("0001.jpg", kFilePicture))};
    EXPECT_EQ(names.size(), 4u);
    // Pictures named by their time and channel, or by their offset: two peer files of
    // the same second and channel, or of the same offset, are two local files.
    const struct {
        const char* what;
        const char* a;
        const char* b;
    } pairs[] = {
        {"time-named, same second and channel", "/pic/0001.picfile", "/pic/0002.picfile"},
        {"offset-named in two folders", "/ch1/a_meger.jpg", "/ch2/a_meger.jpg"},
        {"one base name in two folders", "/ch1/0001.jpg", "/ch2/0001.jpg"},
    };
    for (const auto& p : pairs) {
        CRecResult a = Rec(p.a, kFilePicture), b = Rec(p.b, kFilePicture);
        // Second, offset and channel are made equal on both records, so the peer path is the one
        // thing left that can tell the names apart.
        for (CRecResult* r : {&a, &b}) {
            r->file.nBeginSecond = 8 * 3600;
            r->file.nBaseOffset = 4096;
            r->SetChannel(0);
        }
        EXPECT_NE(DownloadFileName(a), DownloadFileName(b)) << p.what;
    }
    // The tag must be repeatable for the same record. With a counter or a random part in it, the
    // second call would give another name.
    EXPECT_EQ(DownloadFileName(Rec("/ch1/0001.jpg", kFilePicture)), DownloadFileName(Rec("/ch1/0001.jpg", kFilePicture)))
        << "the same peer file keeps its local name (a resumed download finds its part)";
}

// An empty setting falls back to the default folder. Dot components are resolved, and ".." at the
// root stays at the root, so /../../x becomes /x/. A setting without a leading slash gives no
// folder at all, so a caller must be ready for an empty optional. Folders come back with a closing
// slash, ready for a name to be appended.
TEST(RecordRules, DownloadFolderSettingIsMadeAbsoluteOrRefused) {
    const struct {
        const char* setting;
        std::optional<std::string> folder;
    } cases[] = {
        {"", "/data/download/"},
        {"/srv/rec", "/srv/rec/"},
        {"/srv/rec/../other/./x/", "/srv/other/x/"},
        {"/../../x", "/x/"},
        {"C:\\rec\\", std::nullopt},
        {"rec", std::nullopt},
        {"../rec", std::nullopt},
        {"./", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveDownloadFolder(c.setting, "/data/download"), c.folder) << c.setting;
}

// The values lie above what a signed 32-bit size can hold, and 5 << 30 is above an unsigned one
// too. 3221225472 / 1048576 is 3072 MB, and 3221225472 / 4000000000 is 80.53%. Progress past the
// total stops at 100%, and a total of 0 gives 0.00% instead of a division by zero.
TEST(RecordRules, SizesAndProgressPastTwoGiB) {
    EXPECT_EQ(SizeText(3221225472u), "3072.000MB");
    EXPECT_EQ(SizeText(uint64_t(5) << 30), "5120.000MB");
    EXPECT_EQ(ProgressText(uint64_t(3) << 30, 4000000000u), "80.53%");
    EXPECT_EQ(ProgressText(4000000000u, 4000000000u), "100.00%");
    EXPECT_EQ(ProgressText(5000000000u, 4000000000u), "100.00%");
    EXPECT_EQ(ProgressText(1, 0), "0.00%");
}

TEST(RecordRules, ResultRowsKeepDateAndBeginOrderWithArrivalForEqualKeys) {
    CResultRows rows;
    // The tag is stored as the record's name, so joining the names row by row spells out the order
    // as a short string.
    auto add = [&](int day, uint32_t begin, const char* tag) {
        auto r = std::make_unique<CRecResult>(Rec(tag));
        r->file.nDay = day;
        r->file.nBeginSecond = begin;
        return rows.Add(std::move(r));
    };
    add(9, 500, "b");
    add(9, 100, "a");
    add(10, 0, "d");
    add(9, 500, "c");  // same key as "b": after it
    // The day is compared before the begin second: day 8 comes first although 99999 is the largest
    // begin of all.
    add(8, 99999, "z");
    std::string order;
    for (int i = 0; i < rows.size(); ++i) order += rows.At(i)->Name();
    EXPECT_EQ(order, "zabcd");
    // The false asks for descending order. From here on the rows no longer follow date and begin,
    // so Add has no place to insert by and appends.
    rows.SortBy([](const CRecResult& r) { return r.Name(); }, false);
    order.clear();
    for (int i = 0; i < rows.size(); ++i) order += rows.At(i)->Name();
    EXPECT_EQ(order, "zdcba");
    add(1, 0, "y");  // after a re-sort new rows go to the end
    EXPECT_EQ(rows.At(rows.size() - 1)->Name(), "y");
}

TEST(RecordRules, QueueFileRoundTripAndRunningItemsComeBackWaiting) {
    fdtest::TempDir dir;
    CDownQueue q;
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<DownItem>();
        item->rec = Rec("/f/" + std::to_string(i) + ".grec");
        item->localPath = dir.str() + "f" + std::to_string(i);
        // One item in each of three states. The running one is the interesting case: its transfer
        // does not exist after a reload, so it must return as waiting to be started again.
        item->state = i == 0 ? kDownFinished : i == 1 ? kDownRunning : kDownStopped;
        item->kind = i == 2 ? kKindSpan : kKindFile;
        // Item 2 gets the span 20 to 40; the 40 is looked for after the reload.
        item->spanBegin = 10 * i, item->spanEnd = 20 * i;
        q.Add(std::move(item));
    }
    ASSERT_TRUE(q.Save(dir.str() + "q"));
    CDownQueue back;
    // The second argument is the download folder. The local paths were built under the same
    // directory, so none of them is reported as outside.
    const auto report = back.Load(dir.str() + "q", dir.str());
    ASSERT_TRUE(report.read);
    EXPECT_EQ(report.damaged, 0);
    EXPECT_TRUE(report.outside.empty());
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back.At(0)->state, kDownFinished);
    EXPECT_EQ(back.At(1)->state, kDownWaiting);
    EXPECT_EQ(back.At(2)->state, kDownStopped);
    EXPECT_EQ(back.At(2)->kind, kKindSpan);
    EXPECT_EQ(back.At(2)->spanEnd, 40);
    EXPECT_EQ(back.At(1)->rec.Name(), "/f/1.grec");
    // Item 0 is finished, so the first waiting index is 1, the item that was running when the
    // queue was saved.
    EXPECT_EQ(back.NextWaiting(), 1);
    EXPECT_TRUE(back.HasPath(dir.str() + "f2"));
}

// Damage that leaves an item's length readable costs that item alone, and reading goes on behind
// it. A damaged length hides where the next item starts, so everything after it is lost as well,
// yet it counts as one damaged item.
TEST(RecordRules, QueueFileKeepsTheGoodItemsOfADamagedFile) {
    CDownQueue q;
    for (const char* n : {"a", "b", "c"}) {
        auto item = std::make_unique<DownItem>();
        item->rec = Rec(std::string("/f/") + n + ".grec");
        item->localPath = std::string("/tmp/") + n;
        q.Add(std::move(item));
    }
    const std::string good = q.Serialize();
    // An item is the raw CRecResult, seven 4-byte fields and the path. The 6 holds just for
    // one-letter names under /tmp/, so longer names in the loop above would shift the offsets
    // below.
    const size_t itemBytes = sizeof(CRecResult) + 7 * 4 + 6;  // fields, path length and "/tmp/x"
    // The items start after a 12-byte header whose last four bytes, 8 to 11, are the item count.
    const size_t second = 12 + itemBytes;
    // Takes the last letter of each local path, so a result reads as "abc" or "ac".
    auto names = [](const std::optional<CDownQueue::Parsed>& p) {
        std::string out;
        if (p)
            for (const auto& i : p->items) out += i->localPath.back();
        return out;
    };
    std::string badState = good, badKind = good, nulPath = good, hugeLength = good;
    // The state is the first field behind the record, the kind starts at byte 16 of the fields and
    // the path length at byte 24.
    badState[second + sizeof(CRecResult)] = 9;
    badKind[second + sizeof(CRecResult) + 16] = 7;
    nulPath[second + itemBytes - 2] = 0;
    // Byte 3 is the top byte of the little-endian length, so 6 becomes 0x7F000006, about 2.1
    // billion and far past the end of the data.
    hugeLength[second + sizeof(CRecResult) + 24 + 3] = 0x7F;  // the second path's length
    const struct {
        const char* what;
        std::string bytes;
        std::string kept;
        int damaged;
    } cases[] = {
        {"whole", good, "abc", 0},
        {"a bad state", badState, "ac", 1},
        {"a bad kind", badKind, "ac", 1},
        {"a path with a NUL", nulPath, "ac", 1},
        {"a path length past the file", hugeLength, "a", 1},
        {"cut short in the last item", good.substr(0, good.size() - 1), "ab", 1},
        {"trailing bytes", good + "x", "abc", 1},
        // the count is not trusted: every whole item is read, whatever it says
        {"an item count past the items", good.substr(0, 8) + std::string("\x09\0\0\0", 4) + good.substr(12), "abc", 0},
        {"an item count of 0", good.substr(0, 8) + std::string("\0\0\0\0", 4) + good.substr(12), "abc", 0},
        {"an item count of 1", good.substr(0, 8) + std::string("\x01\0\0\0", 4) + good.substr(12), "abc", 0},
        {"a huge item count", good.substr(0, 8) + std::string("\xff\xff\xff\xff", 4) + good.substr(12), "abc", 0},
        {"a wrong count and a bad state", badState.substr(0, 8) + std::string("\x01\0\0\0", 4) + badState.substr(12),
         "ac", 1},
    };
    for (const auto& c : cases) {
        const auto parsed = CDownQueue::Parse(c.bytes);
        // Damage inside the items still gives a parsed queue. An empty optional is kept for input
        // that is no queue file at all, as in the last check.
        ASSERT_TRUE(parsed.has_value()) << c.what;
        EXPECT_EQ(names(parsed), c.kept) << c.what;
        EXPECT_EQ(parsed->damaged, c.damaged) << c.what;
    }
    EXPECT_FALSE(CDownQueue::Parse("not a queue").has_value());
}

// Load splits the items by their local path: those inside the folder become rows, the others are
// held apart and reported. A path with a dot component is held even where it would resolve to a
// place inside, as ./a.grec does, and so is the folder itself.
TEST(RecordRules, QueueItemsOutsideTheDownloadFolderAreHeldAndSavedAgain) {
    fdtest::TempDir dir;
    const std::string folder = dir.str() + "down/";
    std::filesystem::create_directories(folder);
    const struct {
        std::string path;
        bool kept;
    } items[] = {
        {folder + "Van 1(V1)/2026-03-09/a.grec", true},
        {"/etc/cron.d/evil", false},
        {folder + "../outside.grec", false},
        {folder + "x/../../outside.grec", false},
        {folder + "./a.grec", false},
        {folder, false},
        {dir.str() + "downloads/a.grec", false},  // a sibling that shares the folder's name as a prefix
        {"relative/a.grec", false},
        {folder + "b.grec", true},
    };
    CDownQueue q;
    for (const auto& i : items) {
        auto item = std::make_unique<DownItem>();
        item->rec = Rec("/f/x.grec");
        item->localPath = i.path;
        q.Add(std::move(item));
    }
    const std::string file = dir.str() + "q";
    ASSERT_TRUE(q.Save(file));
    CDownQueue back;
    const auto report = back.Load(file, folder);
    EXPECT_TRUE(report.read);
    std::vector<std::string> kept, outside;
    // Both lists keep the order of the table, which lets the checks below compare the rows and the
    // report element by element.
    for (const auto& i : items) (i.kept ? kept : outside).push_back(i.path);
    ASSERT_EQ(back.size(), int(kept.size()));
    for (int n = 0; n < back.size(); ++n) EXPECT_EQ(back.At(n)->localPath, kept[size_t(n)]);
    EXPECT_EQ(report.outside, outside) << "each held item is named";
    EXPECT_EQ(back.heldCount(), int(outside.size()));
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "outside.grec"));
    // the next save keeps the held items: the list of the other folder is not lost
    ASSERT_TRUE(back.Save(file));
    // This reads the file that "back" wrote, not the first one, so the held items can be here only
    // because Save wrote them along with the rows.
    CDownQueue again;
    EXPECT_EQ(again.Load(file, folder).outside, outside);
    EXPECT_EQ(again.size(), int(kept.size()));
    // set the folder they were saved under again, and they come back
    CDownQueue other;
    // With the sibling folder as the download folder the roles change: downloads/a.grec is the one
    // item inside, and the other eight of the nine are held.
    const auto otherReport = other.Load(file, dir.str() + "downloads/");
    ASSERT_EQ(other.size(), 1);
    EXPECT_EQ(other.At(0)->localPath, dir.str() + "downloads/a.grec");
    EXPECT_EQ(otherReport.outside.size(), std::size(items) - 1);
}

// Every text number the recording panes ask for has its English word.
TEST(RecordRules, EveryTextNumberOfThePanesIsInTheEnglishFile) {
    const std::string root = FD_SOURCE_DIR;
    std::ifstream lang(root + "/res/Language/english");
    ASSERT_TRUE(lang.good());
    std::set<int> have;
    // The leading digits of a line are its text number. Lines that start with anything else are
    // skipped.
    for (std::string line; std::getline(lang, line);)
        if (!line.empty() && std::isdigit(uint8_t(line[0]))) have.insert(std::atoi(line.c_str()));
    // Finds five-digit literals that directly follow one of these openings. A number passed in
    // another way, such as a second argument or a computed value, is not seen, so a new form of
    // call has to be added here to be checked.
    const std::regex uses(R"((?:Tx\(|ShowMsgTipById\(|Notify\(|caption = |\{IDC_\w+, |std::pair\{|\{)(\d{5})\b)");
    std::set<int> asked;
    // The iterator does not go into subfolders, and headers are skipped by the extension test.
    for (const auto& entry : std::filesystem::directory_iterator(root + "/src/client/record")) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream f(entry.path());
        const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator it(text.begin(), text.end(), uses), end; it != end; ++it)
            asked.insert(std::stoi((*it)[1]));
    }
    // Without this lower limit a pattern that matches nothing would leave the loop below empty and
    // the test would pass.
    EXPECT_GT(asked.size(), 50u) << "the scan found the panes' numbers";
    for (int n : asked) EXPECT_TRUE(have.count(n)) << n;
}
