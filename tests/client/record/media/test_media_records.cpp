// The records and rules of the picture and media windows, without windows.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/record/media/media_records.h"
#include "port/paths.h"
#include "support/temp_dir.h"

using namespace fdrecmedia;

namespace {

// Checks the byte layouts, names and limits behind the media windows without creating a window. At
// builds times for the download task tests, while MediaRecord and Packed build raw alarm records
// that DecodeMediaAlarm turns into a MediaAlarm, from which the local name, the time text and the
// download argument are derived. The PieceFile tests write to a temporary folder and read the file
// back with plain C calls. The last test reads the English language file and looks up the text
// numbers in it.
TaskTime At(int y, int mo, int d, int h, int mi = 0, int s = 0) {
    TaskTime t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
    return t;
}

// Lays out an alarm record by hand: device at 0, packed time at 140, four 32-bit values from 148,
// so the size lands at 160, the path at 428 and the channel in byte 687. A path may take at most
// 259 bytes, as the next one would be the channel's. Whatever is not set stays zero, which also
// ends a shorter path.
std::vector<uint8_t> MediaRecord(int kind, int channel, const std::string& path, uint32_t packed, uint32_t size) {
    std::vector<uint8_t> r(kAlarmRecordSize, 0);
    std::memcpy(r.data(), "D100", 4);
    std::memcpy(r.data() + 140, &packed, 4);
    const uint32_t values[4] = {7, uint32_t(kind), 0, size};
    std::memcpy(r.data() + 148, values, sizeof values);
    std::memcpy(r.data() + 428, path.data(), path.size());
    r[687] = uint8_t(channel);
    return r;
}

// Six bits of year since 2000, four of month, five of day, five of hour, six of minute and six of
// second, lowest first. 2014-03-04 05:06:07 gives 14 + 192 + 4096 + 163840 + 6291456 + 469762048 =
// 476221646. Nothing is masked, so a value out of range would spill into its neighbour.
uint32_t Packed(int y, int mo, int d, int h, int mi, int s) {
    return uint32_t(y - 2000) | uint32_t(mo) << 6 | uint32_t(d) << 10 | uint32_t(h) << 15 | uint32_t(mi) << 20 |
           uint32_t(s) << 26;
}

}  // namespace

TEST(DownloadTaskRecord, KeepsEveryFieldAtItsOffsetAndRefusesShortInput) {
    DloadTaskRecord r;
    r.id = 4711;
    r.idno = "V1";
    r.channel = 3;
    r.recordType = 4;
    r.begin = At(2026, 12, 14, 8);
    r.end = At(2026, 12, 14, 9, 30, 5);
    r.status = 2;
    r.label = "night";
    r.note = "from the depot";
    r.alarmMask = 0x41;
    // The buffer is left unset on purpose of the check further down: Encode itself has to write
    // the bytes after the last field.
    uint8_t bytes[kDloadTaskSize];
    r.Encode(bytes);
    int32_t mask;
    // The mask takes bytes 624 to 627; from 628 to the end of the record everything must be zero.
    std::memcpy(&mask, bytes + 624, 4);
    EXPECT_EQ(mask, 0x41);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 112), "night");
    for (size_t i = 628; i < kDloadTaskSize; ++i) ASSERT_EQ(bytes[i], 0) << i;
    DloadTaskRecord back;
    ASSERT_TRUE(back.Decode(bytes, sizeof bytes));
    EXPECT_EQ(back.id, 4711);
    EXPECT_EQ(back.idno, "V1");
    EXPECT_EQ(back.end, r.end);
    EXPECT_EQ(back.note, "from the depot");
    EXPECT_FALSE(back.Decode(bytes, kDloadTaskSize - 1));
    // A record one byte short is refused, and the object that held task 4711 a moment ago is reset
    // to id -1 instead of keeping old values.
    EXPECT_EQ(back.id, -1);
}

TEST(DownloadTaskRecord, TextFieldsStopAtTheirWidth) {
    uint8_t bytes[kDloadTaskSize];
    std::memset(bytes, 'x', sizeof bytes);  // no terminator anywhere
    DloadTaskRecord r;
    ASSERT_TRUE(r.Decode(bytes, sizeof bytes));
    // The text fields are 64 and 256 bytes wide with the last byte kept for the terminator, hence
    // at most 63 and 255 characters.
    EXPECT_EQ(r.idno.size(), 63u);
    EXPECT_EQ(r.label.size(), 255u);
    DloadTaskRecord longer;
    longer.idno = std::string(100, 'v');
    longer.Encode(bytes);
    // The id field starts at byte 4, so 4 + 63 is its last byte. Of the 100 characters given, only
    // those before it can be stored.
    EXPECT_EQ(bytes[4 + 63], 0);  // always terminated inside its field
}

TEST(DownloadTaskRules, LastPageHasNoEmptyPageAfterAFullOne) {
    // Pages hold 20 tasks and count from 0, so the last one is (total - 1) / 20: 40 tasks end on
    // page 1, 41 would open page 2. No tasks at all still give page 0.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {20, 0}, {21, 1}, {40, 1}, {45, 2}, {60, 2}};
    for (const auto& [total, last] : cases) EXPECT_EQ(LastTaskPage(total), last) << total;
}

TEST(DownloadTaskRules, NewTaskPeriodIsCheckedAgainstNow) {
    const TaskTime now = At(2026, 12, 15, 12);
    // Now is noon on the 15th. The end decides whether a period is past, so one that began
    // yesterday and ends tomorrow passes. An accepted period gives 0, a refused one the number of
    // the text to show.
    struct Case {
        TaskTime begin, end;
        int expected;
    } cases[] = {
        {At(2026, 12, 14, 8), At(2026, 12, 14, 9), 27116},   // yesterday: in the past
        {At(2026, 12, 14, 8), At(2026, 12, 16, 8), 0},       // from yesterday to tomorrow
        {At(2026, 12, 16, 9), At(2026, 12, 16, 8), 27029},   // reversed
        {At(2026, 12, 16, 9), At(2026, 12, 16, 9), 27029},   // empty
        {At(2026, 12, 16, 0), At(2026, 12, 16, 23, 59, 59), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckTaskPeriod(now, c.begin, c.end), c.expected);
}

TEST(DownloadTaskRules, AlarmMaskOnlyForAlarmRecordingTypesAndTextsOfKnownValues) {
    // Type 2 loses its mask whatever was set, while types 4 and 5 keep theirs.
    EXPECT_EQ(TaskAlarmMask(2, 0x7F), 0);
    EXPECT_EQ(TaskAlarmMask(4, 0x05), 0x05);
    EXPECT_EQ(TaskAlarmMask(5, 0x40), 0x40);
    EXPECT_EQ(RecordTypeTextId(1), 82511);
    EXPECT_EQ(RecordTypeTextId(5), 82515);
    // 0 stands for no text, returned for a value outside the known ones.
    EXPECT_EQ(RecordTypeTextId(6), 0);
    EXPECT_EQ(TaskStatusTextId(3), 0);
    EXPECT_EQ(TaskTimeText(At(2026, 1, 2, 3, 4, 5)), "2026-01-02 03:04:05");
}

TEST(MediaAlarm, PictureNameHasTheFullYearKindAndChannel) {
    const auto rec = MediaRecord(1, 0, "/pic/a.jpg", Packed(2014, 3, 4, 5, 6, 7), 2000000);
    MediaAlarm m;
    ASSERT_TRUE(DecodeMediaAlarm(rec.data(), rec.size(), m));
    EXPECT_EQ(m.idno, "D100");
    EXPECT_EQ(MediaTimeText(m), "2014-03-04 05:06:07");
    // The name comes from the time and numbers of the alarm; nothing of /pic/a.jpg is left in it.
    EXPECT_EQ(MediaLocalName(m), "J20140304-050607110.JPG");
    EXPECT_FALSE(DecodeMediaAlarm(rec.data(), rec.size() - 1, m));
}

TEST(MediaAlarm, DownloadArgumentCarriesTheFileAndItsTimeOfDay) {
    const auto rec = MediaRecord(2, 3, "/rec/x.264", Packed(2026, 6, 15, 23, 59, 58), 1234);
    MediaAlarm m;
    ASSERT_TRUE(DecodeMediaAlarm(rec.data(), rec.size(), m));
    const _tagGPSFile f = MediaDownloadArg(m);
    EXPECT_STREQ(f.szFileName, "/rec/x.264");
    EXPECT_STREQ(f.szVehiIDNO, "D100");
    EXPECT_EQ(f.nYear, 2026);
    EXPECT_EQ(f.nFileSize, 1234u);
    EXPECT_EQ(f.nValue316, 2u);
    EXPECT_EQ(f.nLocation, 2u);
    EXPECT_EQ(f.nValue324, 7u);
    // the seconds of the day (a second of the day fits a day), not a scaled product
    EXPECT_EQ(f.nBeginSecond, 23u * 3600 + 59 * 60 + 58);
    EXPECT_EQ(f.nEndSecond, f.nBeginSecond);
    // a file past 2 GiB keeps its size (the peer's field is 32 bits without a sign)
    const auto big = MediaRecord(2, 3, "/rec/big.264", Packed(2026, 6, 15, 1, 0, 0), 3221225472u);
    ASSERT_TRUE(DecodeMediaAlarm(big.data(), big.size(), m));
    EXPECT_EQ(m.fileSize, 3221225472u);
    EXPECT_EQ(MediaDownloadArg(m).nFileSize, 3221225472u);
    // 3 << 29 is 1610612736, exactly half of the size.
    EXPECT_EQ(ProgressText(int64_t(3) << 29, int64_t(m.fileSize)), "50.00%");
}

TEST(MediaAlarm, NamesFromThePeerBecomeOneHarmlessComponent) {
    struct Case {
        int kind;
        std::string path, name;
    } cases[] = {
        {2, "C:\\media\\clip.264", "clip.264"},
        {5, "/a/b/../../etc/passwd", "passwd"},
        {2, "/media/..", port::CleanPathComponent("..")},
        {2, "/media/", ""},
        {3, "/media/x.jpg", ""},
    };
    // Both kinds of slash end a folder, so only the last part survives; a path ending in a slash
    // has none and gives an empty name. Kind 3 gives no name even for a good path.
    for (const auto& c : cases) {
        const auto rec = MediaRecord(c.kind, 0, c.path, Packed(2026, 1, 1, 0, 0, 0), 10);
        MediaAlarm m;
        ASSERT_TRUE(DecodeMediaAlarm(rec.data(), rec.size(), m));
        const std::string name = MediaLocalName(m);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name, "..");
    }
}

TEST(MediaAlarm, ProgressAndOpenKind) {
    EXPECT_EQ(ProgressText(500000, 2000000), "25.00%");
    // An unknown total gives an empty text and avoids a division by zero.
    EXPECT_EQ(ProgressText(1, 0), "");
    const std::pair<const char*, int> kinds[] = {{"/d/J1.JPG", 1}, {"/d/a.png", 1},    {"/d/c.264", 2},
                                                 {"/d/run.sh", 0}, {"/d.jpg/noext", 0}, {"/d/x.desktop", 0}};
    // 1 is a picture, 2 a recording, and 0 goes to everything else, a script or desktop entry
    // included. The ending is read from the file name alone: the .jpg of a folder does not count.
    for (const auto& [path, kind] : kinds) EXPECT_EQ(OpenKindOfFile(path), kind) << path;
}

TEST(PieceFile, PiecesInAnyOrderAndGapsFilledWithZeros) {
    fdtest::TempDir dir;
    const std::string path = (dir.path() / "p.jpg").string();
    PieceFile f;
    ASSERT_TRUE(f.Open(path));
    const std::vector<uint8_t> first(1000, 0xAA), second(500, 0xBB);
    // The piece for 1000 to 1499 comes before the one for 0 to 999, and the third begins at 2000,
    // which leaves 1500 to 1999 unwritten.
    ASSERT_TRUE(f.WriteAt(second.data(), int(second.size()), 1000));
    ASSERT_TRUE(f.WriteAt(first.data(), int(first.size()), 0));
    ASSERT_TRUE(f.WriteAt(second.data(), 10, 2000));
    f.Close();
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(in);
    std::vector<uint8_t> got(4096);
    // The buffer is larger than the expected 2000 + 10 bytes, so a file that came out too long
    // would show in the count.
    got.resize(std::fread(got.data(), 1, got.size(), in));
    std::fclose(in);
    ASSERT_EQ(got.size(), 2010u);
    EXPECT_EQ(got[0], 0xAA);
    EXPECT_EQ(got[999], 0xAA);
    EXPECT_EQ(got[1000], 0xBB);
    EXPECT_EQ(got[1500], 0);  // the gap
    EXPECT_EQ(got[2009], 0xBB);
}

TEST(PieceFile, PieceEndingPastTheCapIsRefusedAndNothingOfItWritten) {
    fdtest::TempDir dir;
    const std::string path = (dir.path() / "p.jpg").string();
    PieceFile f(4096);
    ASSERT_TRUE(f.Open(path));
    const std::vector<uint8_t> piece(1000, 0x11);
    ASSERT_TRUE(f.WriteAt(piece.data(), 1000, 0));
    EXPECT_FALSE(f.WriteAt(piece.data(), 1000, 3097));        // one byte past the end
    // 0xFFFFFF00 + 1000 is 744 when cut to 32 bits, which would look well inside the cap of 4096;
    // the end has to be computed wider.
    EXPECT_FALSE(f.WriteAt(piece.data(), 1000, 0xFFFFFF00u));  // would wrap in 32 bits
    EXPECT_FALSE(f.WriteAt(piece.data(), -1, 0));
    EXPECT_TRUE(f.WriteAt(piece.data(), 1000, 3096));          // ends exactly at the cap
    f.Close();
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(in);
    std::fseek(in, 0, SEEK_END);
    // 3096 + 1000 = 4096, so the last accepted piece sets the length and the refused ones added
    // nothing.
    EXPECT_EQ(std::ftell(in), 4096);
    std::fclose(in);
}

TEST(MediaWords, EveryTextTheWindowsShowHasItsEnglishWord) {
    std::ifstream in(FD_SOURCE_DIR "/res/Language/english");
    ASSERT_TRUE(in);
    std::set<int> present;
    std::map<int, std::string> words;
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 >= line.size()) continue;
        // The first character that is not a digit must be the equals sign, so stoi gets digits
        // only. Lines without a number or without a word were skipped just above, and a number
        // with an empty word therefore counts as missing.
        if (line.find_first_not_of("0123456789") != eq) continue;
        present.insert(std::stoi(line.substr(0, eq)));
        words[std::stoi(line.substr(0, eq))] = line.substr(eq + 1);
    }
    // a task's status shows the word of its state (numbers other windows word otherwise are not used)
    const std::pair<int, const char*> statuses[] = {{-1, "Failed"}, {0, "Not started"}, {1, "Downloading"}, {2, "Finished"}};
    // A status without an entry reads as an empty word here and fails the comparison.
    for (const auto& [status, word] : statuses) EXPECT_EQ(words[TaskStatusTextId(status)], word) << status;
    const int used[] = {1001,  10001, 10003, 10004, 10034, 10036, 16099, 16126, 16127, 16128, 16129, 16130, 16131,
                        16132, 16133, 24002, 24004, 24005, 26008, 27003, 27013, 27014, 27015, 27016, 27017, 27018,
                        27020, 27022, 27029, 27035, 27036, 27037, 27038, 27041, 27042, 27076, 27082, 27085, 27116,
                        27005, 30022, 30023, 31091, 34003, 35005, 35006, 35007, 37011, 37012, 69004, 69514, 69515, 82500,
                        82501, 82503, 82504, 82505, 82506, 82508, 82511, 82512, 82513,
                        82514, 82515, 82516, 82517, 82518, 84550, 84551};
    for (int id : used) EXPECT_TRUE(present.count(id)) << id;
}
