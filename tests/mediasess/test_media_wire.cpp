// Bodies, pieces and records of the "@@@" sessions and the file channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "mediasess/media_wire.h"

namespace {

using namespace mediasess;

TEST(SnapPicture, PiecesInAnyOrderRebuildThePicture) {
    std::vector<uint8_t> pic(10000);
    // The values wrap at 256 and offsets step by 1500, which shifts the pattern by 220, so a piece
    // put in another's place shows in the compare.
    std::iota(pic.begin(), pic.end(), uint8_t(3));
    std::vector<size_t> offsets;
    for (size_t at = 0; at < pic.size(); at += 1500) offsets.push_back(at);
    std::shuffle(offsets.begin(), offsets.end(), std::mt19937(1));
    CSnapPicture p(16);
    for (size_t at : offsets) {
        const size_t k = std::min<size_t>(1500, pic.size() - at);
        ASSERT_TRUE(p.Add(at, pic.data() + at, k));
    }
    EXPECT_EQ(p.bytes(), pic);  // the length is the largest end, not the sum of pieces
}

// The cap is inclusive: 984 + 16 ends at exactly 1000 and passes, 985 + 16 ends at 1001 and fails.
// The two huge offsets give 8 when the sum wraps, one in 32 bits and the other in 64, so a bare
// test of offset + length would let them through.
TEST(SnapPicture, RefusesPiecesBeyondTheCapWithoutWrapping) {
    const uint8_t d[16] = {1, 2, 3};
    struct Case {
        uint64_t offset;
        size_t length;
        bool ok;
    } cases[] = {
        {0, 16, true},
        {1000 - 16, 16, true},
        {1000 - 15, 16, false},        // ends past the cap
        {0xFFFFFFF8u, 16, false},      // a 32-bit sum would wrap to a small end
        {0xFFFFFFFFFFFFFFF8ull, 16, false},
        {5, 0, false},
    };
    for (const auto& c : cases) {
        CSnapPicture p(0, 1000);
        EXPECT_EQ(p.Add(c.offset, d, c.length), c.ok) << c.offset;
        if (!c.ok) {
            // A refused piece must leave no trace in the length.
            EXPECT_EQ(p.length(), 0u);
        }
    }
}

// The result is offset - base, as in 5000 - 4096 = 904. It may lie past the end of the file by up
// to kMaxDownGap: with 50 bytes present, kMaxDownGap + 50 is the last position accepted.
TEST(DownPosition, BelowBaseOrFarBeyondTheFileIsRefused) {
    struct Case {
        uint32_t offset, base;
        uint64_t fileLength;
        std::optional<uint64_t> pos;
    } cases[] = {
        {4096, 4096, 0, 0},
        {5000, 4096, 2000, 904},
        {4000, 4096, 0, std::nullopt},                     // below the base
        {100, 0, 50, 100},                                 // a small gap
        {uint32_t(kMaxDownGap) + 51, 0, 50, std::nullopt},  // far beyond the end
        {uint32_t(kMaxDownGap) + 50, 0, 50, kMaxDownGap + 50},
    };
    for (const auto& c : cases) EXPECT_EQ(DownPosition(c.offset, c.base, c.fileLength), c.pos) << c.offset;
}

TEST(GPSFile, RoundTripsEveryField) {
    GPSFile f;
    f.name = std::string(250, 'n');  // cut to 242
    f.b243 = 9;
    f.baseOffset = 4096;
    f.f248 = 1, f.f252 = 2, f.year = 2024, f.month = 5, f.day = 1, f.begin = 3600, f.end = 3610;
    f.devIdno = "DEVICE-ID-LONGER-THAN-THIRTY-ONE-CHARS";
    f.f308 = 3, f.size = 123456, f.f316 = 4, f.location = 1, f.f324 = 5;
    uint8_t buf[kGPSFileSize];
    EncodeGPSFile(f, buf);
    GPSFile g = DecodeGPSFile(buf);
    EXPECT_EQ(g.name, std::string(242, 'n'));
    EXPECT_EQ(g.devIdno, f.devIdno.substr(0, 31));
    // The numbers are compared as one tuple; a new field has to go into both lists at the same
    // position or it stays unchecked.
    EXPECT_EQ(std::tie(g.b243, g.baseOffset, g.f248, g.f252, g.year, g.month, g.day, g.begin, g.end, g.f308, g.size,
                       g.f316, g.location, g.f324),
              std::tie(f.b243, f.baseOffset, f.f248, f.f252, f.year, f.month, f.day, f.begin, f.end, f.f308, f.size,
                       f.f316, f.location, f.f324));
}

TEST(PlayFrame, FramedHeadsByType) {
    uint8_t body[24 + 4] = {};
    body[8] = 0x00, body[9] = 0x30, body[10] = 0x64, body[11] = 0x63;  // key frame
    // The body length matches the 4 bytes behind the 24-byte head. Bytes 16 and 20 are marked so
    // that they can be found again in the framed head.
    body[12] = 4;
    body[16] = 0x11, body[20] = 0x22;
    auto f = ParsePlayFrame(body, sizeof body);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->length, 4u);
    auto framed = FrameFramed(*f);
    // A 32-byte head plus 4 body bytes; the kind without stamps gives 16 + 4 = 20 below.
    ASSERT_EQ(framed.size(), 36u);
    EXPECT_EQ(framed[4], 4);
    EXPECT_EQ(framed[16], 0x11);
    EXPECT_EQ(framed[20], 0x22);
    f->kind = 0x63643939;  // "99dc": no stamps
    framed = FrameFramed(*f);
    ASSERT_EQ(framed.size(), 20u);
    EXPECT_EQ(framed[8], 0);
    f->kind = 7;
    EXPECT_TRUE(FrameFramed(*f).empty());
    EXPECT_FALSE(ParsePlayFrame(body, 23));
}

TEST(BroadcastList, EmptyListIsTwelveBytes) {
    auto p = BroadcastList({});
    ASSERT_EQ(p.size(), 12u);
    EXPECT_EQ(p[5] & 0x3F, kPackDevList);
    auto two = BroadcastList({{"A", 1, 0}, {"B", 2, 0}});
    // Parsing starts behind the 8-byte packet head. The same body cut by one byte is refused below
    // instead of giving a partial list.
    auto parsed = ParseBroadcastList(two.data() + 8, two.size() - 8);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[1].devIdno, "B");
    EXPECT_FALSE(ParseBroadcastList(two.data() + 8, two.size() - 9));
}

}  // namespace
