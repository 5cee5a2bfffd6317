/*
 * Checks what the decoder interface does without an open play handle: it maps frame types to tags,
 * builds and parses recording file names, and refuses handles that are not open. Each test
 * initialises the decoder first. In the name test the output of the builder is fed to the reader,
 * so the two must agree on the layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "viddecoder/viddecoder.h"

namespace {

SYSTEMTIME Time(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME t;
    t.wYear = uint16_t(y); t.wMonth = uint16_t(mo); t.wDay = uint16_t(d);
    t.wHour = uint16_t(h); t.wMinute = uint16_t(mi); t.wSecond = uint16_t(s);
    return t;
}

TEST(FrameTags, MapSessionTypesToPlayerTags) {
    const VIDDEC_Decoder dec = VIDDEC_Initialize(0);
    ASSERT_NE(dec, 0u);
    // 1 and 2 pass through. Types whose second-lowest byte is 0x30, 0x31, 0x32 or 0x39 come back
    // with 0x30 as the lowest byte, and the last two rows show the fallback 0x63643939.
    struct { uint32_t type, tag; } cases[] = {{1, 1}, {2, 2}, {0x63643000, 0x63643030}, {0x63643100, 0x63643130},
                                              {0x63643230, 0x63643230}, {0x63643939, 0x63643930},
                                              {0x63643330, 0x63643939}, {7, 0x63643939}};
    for (const auto& c : cases) {
        uint32_t tag = 0;
        EXPECT_EQ(VIDDEC_GetFrmType(0, c.type, &tag), 0);
        EXPECT_EQ(tag, c.tag) << std::hex << c.type;
    }
}

TEST(RecordingNames, BuildAndRead) {
    VIDDEC_Initialize(0);
    const SYSTEMTIME start = Time(2016, 1, 18, 3, 51, 9), end = Time(2016, 1, 18, 4, 1, 0);
    char name[64];
    ASSERT_EQ(VIDDEC_MakeRecName(0, &start, &end, 0, 0, name, sizeof name), 0);
    EXPECT_EQ(std::string(name), "XXXXXXXX-160118-035109-040100-20010100.grec");
    // The 5 turns the fourth digit of the last group, at index 33, from '1' into '2', and the
    // reader below reports that as alarm 1.
    ASSERT_EQ(VIDDEC_MakeRecName(0, &start, &end, 0, 5, name, sizeof name), 0);
    EXPECT_EQ(name[33], '2');
    _tagRecFileInfo info{};
    info.start.wDayOfWeek = 4;
    ASSERT_EQ(VIDDEC_GetRecFileInfo(0, (std::string("/rec/") + name).c_str(), &info), 0);
    EXPECT_EQ(info.alarm, 1);
    EXPECT_EQ(info.channel, 0);
    EXPECT_EQ(info.start.wYear, 2016);
    EXPECT_EQ(info.start.wSecond, 9);
    EXPECT_EQ(info.start.wDayOfWeek, 4);  // left as the caller had it
    // The end time is read from the name (with the start's date).
    EXPECT_EQ(info.end.wHour, 4);
    EXPECT_EQ(info.end.wMinute, 1);
    EXPECT_EQ(info.end.wSecond, 0);
    EXPECT_EQ(info.end.wDay, 18);

    // Two-digit channels fit a large enough buffer and never overflow a short one.
    ASSERT_EQ(VIDDEC_MakeRecName(0, &start, &end, 11, 0, name, sizeof name), 0);
    EXPECT_EQ(std::strlen(name), 44u);
    // The name has 44 characters with a two-digit channel and needs 45 bytes with its terminator,
    // so this buffer is one short.
    char small[44];
    EXPECT_EQ(VIDDEC_MakeRecName(0, &start, &end, 11, 0, small, sizeof small), 1);
    // The name still holds the two-digit form, since the failed call wrote to another buffer. The
    // reader refuses that longer form.
    EXPECT_EQ(VIDDEC_GetRecFileInfo(0, (std::string("/rec/") + name).c_str(), &info), 1);

    // The search pattern has 43 characters, so it fills this buffer exactly with its terminator.
    char find[44];
    ASSERT_EQ(VIDDEC_MakeRecFind(0, find), 0);
    EXPECT_STREQ(find, "********-******-******-******-********.grec");

    // The reader needs a folder before the name. The last row fails because '+' replaces the '-'
    // between date and start time.
    struct { const char* path; int result; } paths[] = {
        {"XXXXXXXX-160118-035109-040100-20010100.grec", 1},         // no folder
        {"/a\\XXXXXXXX-160118-035109-040100-20010100.grec", 1},     // '/' before a later '\'
        {"C:\\r\\XXXXXXXX-160118-035109-040100-20010100.grec", 0},
        {"/r/XXXXXXXX-160118+035109-040100-20010100.grec", 1},
    };
    for (const auto& p : paths) EXPECT_EQ(VIDDEC_GetRecFileInfo(0, p.path, &info), p.result) << p.path;
}

// No handle is opened here: 0 is the null handle and 12345 stands for one that is not open. Null
// data pointers go in as well, and the answer must still be 1.
TEST(Handles, NullAndStaleHandlesAnswerOne) {
    VIDDEC_Initialize(0);
    int32_t n = 0;
    uint32_t ms = 0;
    EXPECT_EQ(VIDDEC_ClosePlayHandle(0), 1);
    EXPECT_EQ(VIDDEC_SetStreamMode(0, 2), 1);
    EXPECT_EQ(VIDDEC_StreamSetPlayBuffer(0, 2), 1);
    EXPECT_EQ(VIDDEC_InputFrameData(0, nullptr, 0, 0, 0, 0), 1);
    EXPECT_EQ(VIDDEC_GetVideoFrameNum(0, &n), 1);
    EXPECT_EQ(VIDDEC_GetPlayTime(0, &ms), 1);
    EXPECT_EQ(VIDDEC_CloseWriter(0), 1);
    EXPECT_EQ(VIDDEC_CloseAudioPlayer(12345), 1);
    EXPECT_EQ(VIDDEC_IFrameToBMP(0, nullptr, 0, "x"), 1);
}

}  // namespace
