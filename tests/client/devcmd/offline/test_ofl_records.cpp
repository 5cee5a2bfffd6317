// The offline records byte by byte, the version and file-name texts, the folder and
// text utilities, and the Wi-Fi area file's points and document.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "client/devcmd/offline/ofl_records.h"
#include "client/devcmd/offline/wifi_area_file.h"
#include "support/temp_dir.h"

namespace {

using namespace fdofl;

// Takes exactly n bytes, zeros included, so a test can compare a terminator along with the text.
std::string At(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Latitudes and longitudes are two comma-separated lists, paired by position. Each copy stops one
// short of its field and leaves the last byte as the struct initialised it.
_tagGPSMapMarker Marker(int id, const char* name, const char* lats, const char* lngs) {
    _tagGPSMapMarker m;
    m.nID = id;
    std::strncpy(m.szName, name, sizeof m.szName - 1);
    std::strncpy(m.szLatitude, lats, sizeof m.szLatitude - 1);
    std::strncpy(m.szLongitude, lngs, sizeof m.szLongitude - 1);
    return m;
}

TEST(OflRecords, UploadInfoLaysOutItsFieldsAndFillsTheVersionFieldWhole) {
    _tagOflUploadInfo info;
    info.fileName = "conf.bin";
    info.fileSize = 0x01020304;
    info.md5 = "0123456789abcdef0123456789abcdef";
    info.kind = kOflKindDevConf;
    info.protocol = 7, info.factoryType = 8, info.devType = 9, info.devValue4 = 10;
    OflTime t;
    t.year = 2014, t.month = 3, t.day = 7, t.hour = 16, t.minute = 5, t.second = 9;
    info.version = RecordVersionText(VersionNumberOf(t), "10001");
    uint8_t rec[_tagOflUploadInfo::kSize];
    // Filling with 0xEE first means that the zero bytes checked below must have been written by
    // Encode.
    std::memset(rec, 0xEE, sizeof rec);
    info.Encode(rec);
    EXPECT_EQ(At(rec, 9), std::string("conf.bin\0", 9));
    // The size is stored low byte first: 0x01020304 becomes 04 03 02 01 at offsets 64 to 67.
    EXPECT_EQ(rec[64], 0x04);
    EXPECT_EQ(rec[67], 0x01);
    EXPECT_EQ(At(rec + 68, 32), info.md5);
    EXPECT_EQ(rec[108], 3);
    // Folds four neighbouring bytes into one comparison: 7, 8, 9 and 10 give 7000 + 800 + 90 + 10
    // = 7900.
    EXPECT_EQ(rec[112] * 1000 + rec[113] * 100 + rec[114] * 10 + rec[115], 7000 + 800 + 90 + 10);
    // The time part has 20 characters and ",10001" has 6, so the 27th byte is the terminator.
    EXPECT_EQ(At(rec + 116, 27), std::string("v2014.03.07.16.05.09,10001\0", 27));
    EXPECT_EQ(_tagOflUploadInfo::Decode(rec).version, "v2014.03.07.16.05.09,10001");

    // a version text longer than its field fills all 116 bytes, with no terminator
    info.version = RecordVersionText("v1", std::string(200, 'x'));
    info.Encode(rec);
    // "v1," takes 3 of the 116 bytes, which leaves room for 113 of the 200 x characters; the rest
    // is cut off.
    EXPECT_EQ(At(rec + 116, 116), "v1," + std::string(113, 'x'));
    // Decode must stop at the field's size. The field ends the 232-byte record, as 116 + 116 =
    // 232, so a search for a terminator would run past the buffer.
    EXPECT_EQ(_tagOflUploadInfo::Decode(rec).version.size(), 116u);
}

TEST(OflRecords, FileRecordSplitsItsVersionTextAtTheFirstComma) {
    struct Case {
        const char* text;
        const char* number;
        const char* name;
    } cases[] = {{"v1.2,north fleet", "v1.2", "north fleet"}, {"nocomma", "nocomma", ""}, {",name", "", "name"},
                 {"", "", ""}};
    for (const auto& c : cases) {
        _tagOflFileInfo f;
        f.fileId = 42;
        f.info.version = c.text;
        f.stored.year = 2024, f.stored.month = 1, f.stored.day = 2, f.stored.hour = 3, f.stored.minute = 4,
        f.stored.second = 5;
        uint8_t rec[_tagOflFileInfo::kSize];
        f.Encode(rec);
        EXPECT_EQ(rec[0], 42);
        // The upload record sits behind the 4-byte file id, which moves its version text from 116
        // to 120. For the empty text this compares nothing, and the two checks below do the work.
        EXPECT_EQ(At(rec + 120, std::strlen(c.text)), c.text);  // the version text at 120 of the file record
        const _tagOflFileInfo back = _tagOflFileInfo::Decode(rec);
        EXPECT_EQ(back.VersionNumber(), c.number) << c.text;
        EXPECT_EQ(back.VersionName(), c.name) << c.text;
        EXPECT_EQ(FormatTime(back.stored), "2024-01-02 03:04:05");
    }
}

TEST(OflRecords, TaskBlockNeedsAllItsBytes) {
    _tagOflDevTask task;
    task.taskNumber = 5;
    task.idno = "D100";
    task.fileKind = 2;
    task.fileId = 77;
    // The block is a task followed directly by its file record, so the file is encoded at the
    // offset given by the task's size.
    uint8_t block[kOflTaskBlockSize] = {};
    task.Encode(block);
    EXPECT_EQ(At(block + 4, 5), std::string("D100\0", 5));
    EXPECT_EQ(block[44], 2);
    EXPECT_EQ(block[48], 77);
    _tagOflFileInfo file;
    file.fileId = 77;
    file.info.fileName = "a.bin";
    file.Encode(block + _tagOflDevTask::kSize);
    auto whole = DecodeTaskBlock(block, sizeof block);
    // Has to be fatal, because the next lines dereference the optional result.
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->task.idno, "D100");
    EXPECT_EQ(whole->file.info.fileName, "a.bin");
    // One missing byte refuses the whole block rather than giving a task with a damaged file, and
    // a null pointer is refused even with the right size.
    EXPECT_FALSE(DecodeTaskBlock(block, sizeof block - 1));
    EXPECT_FALSE(DecodeTaskBlock(nullptr, sizeof block));
}

TEST(OflUtilities, FileNamesAndSplitPieces) {
    const std::pair<const char*, const char*> names[] = {
        {"\\conf.bin", "\\conf.bin"}, {"conf.bin", "conf.bin"}, {"C:\\a\\conf.bin", "conf.bin"},
        {"/tmp/x/conf.bin", "conf.bin"}, {"/conf.bin", "/conf.bin"}, {"dir/", ""}};
    // The name starts after the last slash or backslash, unless that is the very first character.
    // In "C:\\a\\conf.bin" the last one is at index 4, so the name starts at 5; "/conf.bin" stays
    // whole.
    for (const auto& [path, name] : names) EXPECT_EQ(GetFileNameOfPath(path), name) << path;

    struct Split {
        const char* text;
        std::vector<std::string> pieces;
    } splits[] = {{"1,2,", {"1", "2", ""}}, {"", {""}}, {"22.5", {"22.5"}}, {",", {"", ""}}};
    for (const auto& s : splits) {
        // The old entry proves that SplitText empties its output first. An empty text gives one
        // empty piece, not zero pieces.
        std::vector<std::string> out{"stale"};
        EXPECT_EQ(SplitText(s.text, ",", out), int(s.pieces.size())) << s.text;
        EXPECT_EQ(out, s.pieces) << s.text;
    }
    EXPECT_EQ(IntToText(-7), "-7");
    // The cast comes before the shift because 2 to the power of 40 does not fit in 32 bits.
    EXPECT_EQ(Int64ToText(int64_t(1) << 40), "1099511627776");
}

TEST(OflUtilities, FoldersAreMadeLevelByLevel) {
    fdtest::TempDir dir;
    const std::string deep = dir.str() + "a/b/c/";
    EXPECT_FALSE(IsFolderExist(deep));
    // Three levels are missing here and one call makes them all; the trailing slash is accepted.
    EXPECT_TRUE(MakeFolderPath(deep));
    EXPECT_TRUE(IsFolderExist(deep));
    EXPECT_TRUE(IsFolderExist(dir.str() + "a/b"));
    // a level that is a file cannot be made into a folder
    std::ofstream(dir.str() + "file") << "x";
    EXPECT_FALSE(MakeFolderPath(dir.str() + "file/sub"));
}

// For two corners the smaller and larger text of each list are found first, then the corners are
// walked low-low, low-high, high-high, high-low. That order goes round the edge, so the outline
// does not cross itself.
TEST(WifiAreaFile, PointsOfEachShape) {
    struct Case {
        const char* lats;
        const char* lngs;
        std::vector<std::pair<std::string, std::string>> points;  // empty with `refused`
        bool refused = false;
    } cases[] = {
        // two corners make a rectangle, each pair in text order
        {"22.5,22.4", "113.9,113.8",
         {{"22.4", "113.8"}, {"22.4", "113.9"}, {"22.5", "113.9"}, {"22.5", "113.8"}}},
        // text order: 9.5 sorts after 10.2
        {"9.5,10.2", "1,2", {{"10.2", "1"}, {"10.2", "2"}, {"9.5", "2"}, {"9.5", "1"}}},
        {"22.5", "113.9", {{"22.5", "113.9"}}},
        {"1,2,3", "4,5,6", {{"1", "4"}, {"2", "5"}, {"3", "6"}}},
        // unequal lists are refused, whichever is shorter
        {"1,2", "4,5,6", {}, true},
        {"1,2,3", "4,5", {}, true},
        {"1,2,3", "", {}, true},
    };
    for (const auto& c : cases) {
        const auto points = AreaPointsOf(Marker(1, "F", c.lats, c.lngs));
        // A refusal is an empty optional, not an empty list, and must be skipped before the result
        // is dereferenced below.
        ASSERT_EQ(!points, c.refused) << c.lats << " / " << c.lngs;
        if (c.refused) continue;
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& p : *points) got.emplace_back(p.lat, p.lng);
        EXPECT_EQ(got, c.points) << c.lats << " / " << c.lngs;
    }
}

TEST(WifiAreaFile, DocumentOfTheChosenFencesAndTheRefusedOne) {
    const _tagGPSMapMarker gate = Marker(7, "North gate", "22.5,22.4", "113.9,113.8");
    const _tagGPSMapMarker yard = Marker(8, "Yard", "1", "2");
    std::string xml;
    // The yard has one latitude and one longitude, so it goes in as a single point beside the
    // gate's four.
    ASSERT_TRUE(BuildAreaXml({&gate, &yard}, xml).ok);
    EXPECT_EQ(xml.find("<?xml"), std::string::npos);  // no declaration
    const std::string gateXml =
        "<RpPoly_s>\n        <name>North gate</name>\n        <id>7</id>\n        <attr>2048</attr>\n"
        "        <num>4</num>\n"
        "        <RpPoint_s>\n            <Lat>22.4</Lat>\n            <Long>113.8</Long>\n        </RpPoint_s>\n"
        "        <RpPoint_s>\n            <Lat>22.4</Lat>\n            <Long>113.9</Long>\n        </RpPoint_s>\n"
        "        <RpPoint_s>\n            <Lat>22.5</Lat>\n            <Long>113.9</Long>\n        </RpPoint_s>\n"
        "        <RpPoint_s>\n            <Lat>22.5</Lat>\n            <Long>113.8</Long>\n        </RpPoint_s>\n"
        "    </RpPoly_s>";
    // rfind with position 0 can match at the start alone, so this checks how the document begins.
    EXPECT_EQ(xml.rfind("<Areas>\n    ", 0), 0u) << xml;
    EXPECT_NE(xml.find(gateXml), std::string::npos) << xml;
    EXPECT_LT(xml.find("North gate"), xml.find("Yard"));

    const _tagGPSMapMarker broken = Marker(9, "Broken", "1,2,3", "4,5");
    fdtest::TempDir dir;
    const std::string path = dir.str() + "wifi_areas.xml";
    // The gate is valid, yet one refused fence stops the whole file: the areas are either written
    // together or not at all.
    const AreaFileResult refused = WriteAreaXml({&gate, &broken}, path);
    EXPECT_FALSE(refused.ok);
    // writeFailed tells the two failures apart: false with the fence's name for unequal lists,
    // true when the file itself could not be written.
    EXPECT_FALSE(refused.writeFailed);
    EXPECT_EQ(refused.badFence, "Broken");
    struct stat st{};
    EXPECT_NE(::stat(path.c_str(), &st), 0);  // nothing written

    EXPECT_TRUE(WriteAreaXml({&gate}, path).ok);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<name>North gate</name>"), std::string::npos);
    // The parent folder does not exist and WriteAreaXml does not create it, so callers have to
    // make the folder first.
    const AreaFileResult failed = WriteAreaXml({&gate}, dir.str() + "missing/wifi_areas.xml");
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.writeFailed);
}

}  // namespace
