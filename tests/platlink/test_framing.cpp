/*
 * Tests the two wire formats byte by byte, the 48-byte command head and the 8-byte packet head,
 * and then the stream parser that cuts packets out of received bytes. The parser tests build
 * packets with MakePackHead, feed them through InputData and collect them with a loop of GetPacket
 * and RemovePacket, closed by Compact. They cover split, merged, damaged and oversized input,
 * where the parser has to find the next good packet again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platlink/av_parse.h"
#include "platlink/cmd_head.h"

using namespace platlink;

namespace {

// The payload size excludes the head, while the length written into the head includes it: a
// payload of 40 gives a 48-byte packet that announces 48.
std::vector<uint8_t> Packet(uint8_t type, size_t payload, uint8_t fill) {
    std::vector<uint8_t> p(8 + payload, fill);
    MakePackHead(p.data(), type, uint32_t(p.size()));
    return p;
}

struct Drained {
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> packets;
};

// Takes out every complete packet, head included. The bytes are copied before RemovePacket because
// pkt->data is only a pointer. An incomplete packet stays in the parser for the next InputData.
void Drain(CAVParse& parse, Drained& out) {
    while (auto pkt = parse.GetPacket()) {
        out.packets.emplace_back(pkt->type, std::vector<uint8_t>(pkt->data, pkt->data + pkt->length));
        parse.RemovePacket(*pkt);
    }
    parse.Compact();
}

}  // namespace

TEST(CmdHead, FieldsAndSessionCut) {
    struct Case {
        const char* session;
        std::string expect;
    } cases[] = {{nullptr, ""}, {"", ""}, {"ABC", "ABC"},
                 {"0123456789abcdef0123456789abcdefXYZ", "0123456789abcdef0123456789abcdef"}};
    for (const auto& c : cases) {
        uint8_t h[48];
        // The 0xEE fill exposes bytes that MakeCmdHead leaves unwritten, so the zero checks below
        // prove that it clears them.
        std::memset(h, 0xEE, sizeof h);
        MakeCmdHead(h, 3, 5, 148, c.session, 0x1234);
        EXPECT_EQ(h[0], 0x23);
        EXPECT_EQ(h[1], 0x08);
        EXPECT_EQ(GetU16(h + 2), 0x1234);
        EXPECT_EQ(h[4], 0);
        EXPECT_EQ(h[5], 3);
        EXPECT_EQ(GetU16(h + 6), 5);
        EXPECT_EQ(GetU32(h + 8), 148u);
        EXPECT_EQ(ParseCmdHead(h).session, c.expect);
        // The session text takes bytes 12 to 43. The 35-character case is cut to 32 characters,
        // and byte 44 still ends it with a zero.
        EXPECT_EQ(h[44], 0);
        EXPECT_EQ(h[45] | h[46] | h[47], 0);
    }
}

TEST(CmdHead, CheckAndReplyRecognition) {
    uint8_t h[48];
    MakeCmdHead(h, 1, 2, 48, "S", 1);
    EXPECT_TRUE(CheckCmdHead(h, 48));
    // The announced length has to equal the received count, so one byte too few and one too many
    // both fail.
    EXPECT_FALSE(CheckCmdHead(h, 47));
    EXPECT_FALSE(CheckCmdHead(h, 49));
    EXPECT_TRUE(IsCmdReply(h, 1, 2));
    EXPECT_FALSE(IsCmdReply(h, 1, 3));
    EXPECT_FALSE(IsCmdReply(h, 2, 2));
    h[1] = 0x07;
    EXPECT_FALSE(CheckCmdHead(h, 48));
    EXPECT_FALSE(IsCmdReply(h, 1, 2));
}

// Up to 65535 the head holds 'd', 'c', a letter-coded type and a 16-bit length. From 65536 on,
// bytes 3 and 4 carry the upper half of the length, low byte first, and byte 5 the plain type
// number. For 0x12345678 the upper half 0x1234 gives 0x34, 0x12, and the lower half is left for
// bytes 6 and 7.
TEST(PackHead, ShortAndLongForms) {
    struct Case {
        uint8_t type;
        uint32_t len;
        uint8_t b3, b4, b5;
    } cases[] = {
        {kPackKeepAlive, 8, 'd', 'c', 0x46},
        {kPackData, 116, 'd', 'c', 0x50},
        {kPackData, 65535, 'd', 'c', 0x50},
        {kPackData, 65536, 1, 0, 16},
        {kPackEnd, 0x12345678, 0x34, 0x12, 14},
    };
    for (const auto& c : cases) {
        uint8_t h[8];
        MakePackHead(h, c.type, c.len);
        EXPECT_EQ(std::memcmp(h, "@@@", 3), 0);
        EXPECT_EQ(h[3], c.b3) << c.len;
        EXPECT_EQ(h[4], c.b4) << c.len;
        EXPECT_EQ(h[5], c.b5) << c.len;
        EXPECT_EQ(GetPackLen(h), c.len);
        EXPECT_EQ(GetPackType(h), c.type);
    }
    const uint8_t keepAlive[8] = {'@', '@', '@', 'd', 'c', 0x46, 0x08, 0x00};
    uint8_t h[8];
    MakePackHead(h, kPackKeepAlive, 8);
    EXPECT_EQ(std::memcmp(h, keepAlive, 8), 0);
}

TEST(PackHead, DataPacketInnerValues) {
    uint8_t p[16 + 100];
    // 116 is 8 bytes of head, 8 of inner values and 100 of payload. The two values are stored in
    // the reverse of argument order: the last one at offset 8, the one before it at offset 12.
    EXPECT_EQ(MakeDataPack(p, 100, 0xAABBCCDD, 0x11223344), 116u);
    EXPECT_EQ(p[5], 0x50);
    EXPECT_EQ(GetU32(p + 8), 0x11223344u);
    EXPECT_EQ(GetU32(p + 12), 0xAABBCCDDu);
}

TEST(AVParse, SplitAtEveryByteDeliversOnceWhole) {
    auto pkt = Packet(kPackData, 40, 0x5A);
    // Cuts 1 to 47 of the 48-byte packet include those inside the head, so the parser must not
    // read a length before all 8 bytes are there. Draining between the halves also checks that
    // Compact keeps the unfinished part.
    for (size_t cut = 1; cut < pkt.size(); ++cut) {
        CAVParse parse;
        parse.Init(CAVParse::kChannelSize);
        Drained d;
        ASSERT_EQ(parse.InputData(pkt.data(), cut), 0);
        Drain(parse, d);
        EXPECT_TRUE(d.packets.empty()) << cut;
        ASSERT_EQ(parse.InputData(pkt.data() + cut, pkt.size() - cut), 0);
        Drain(parse, d);
        ASSERT_EQ(d.packets.size(), 1u) << cut;
        EXPECT_EQ(d.packets[0].second, pkt);
    }
}

TEST(AVParse, MergedAndGarbageSeparatedPacketsInOrder) {
    std::vector<uint8_t> stream;
    auto a = Packet(kPackData, 10, 1), b = Packet(kPackKeepAlive, 0, 0), c = Packet(kPackEnd, 3, 3);
    // Holds pairs of '@' but never three in a row, so a search that settles for a partial marker
    // would lose its place here.
    const std::string garbage = "xx@@y@@z";
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), garbage.begin(), garbage.end());
    stream.insert(stream.end(), b.begin(), b.end());
    stream.insert(stream.end(), c.begin(), c.end());
    CAVParse parse;
    parse.Init(CAVParse::kChannelSize);
    ASSERT_EQ(parse.InputData(stream.data(), stream.size()), 0);
    Drained d;
    Drain(parse, d);
    ASSERT_EQ(d.packets.size(), 3u);
    EXPECT_EQ(d.packets[0].second, a);
    EXPECT_EQ(d.packets[1].first, kPackKeepAlive);
    EXPECT_EQ(d.packets[2].second, c);
    EXPECT_EQ(parse.filled(), 0u);
}

TEST(AVParse, NoMarkerKeepsLastSevenBytes) {
    std::vector<uint8_t> junk(9000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t('a' + i % 26);
    CAVParse parse;
    parse.Init(CAVParse::kChannelSize);
    ASSERT_EQ(parse.InputData(junk.data(), junk.size()), 0);
    EXPECT_FALSE(parse.GetPacket());
    // A head cut off at the end of the input can have at most seven of its 8 bytes there, so only
    // those need to stay. The rest goes without any RemovePacket or Compact call.
    ASSERT_EQ(parse.filled(), 7u);
    EXPECT_EQ(std::memcmp(parse.buffer(), junk.data() + junk.size() - 7, 7), 0);
}

TEST(AVParse, BadLengthHeadersAreSkippedNotStalled) {
    // Headers announcing less than 8 bytes or more than the capacity, followed by
    // a good packet: the good packet comes through.
    struct Case {
        uint32_t bogus;
    } cases[] = {{0}, {7}, {CAVParse::kChannelSize + 1}, {0xFFFFFFFF}};
    for (const auto& c : cases) {
        uint8_t bad[8];
        // Only the head is written, with no payload behind it. Waiting for the announced bytes
        // would stall the stream on the large values, and skipping by them would never advance on
        // 0.
        MakePackHead(bad, kPackData, c.bogus);
        if (c.bogus < 8) bad[5] = 0x50;  // short form with a tiny length
        auto good = Packet(kPackData, 20, 9);
        std::vector<uint8_t> stream(bad, bad + 8);
        stream.insert(stream.end(), good.begin(), good.end());
        CAVParse parse;
        parse.Init(CAVParse::kChannelSize);
        ASSERT_EQ(parse.InputData(stream.data(), stream.size()), 0);
        Drained d;
        Drain(parse, d);
        ASSERT_EQ(d.packets.size(), 1u) << c.bogus;
        EXPECT_EQ(d.packets[0].second, good);
    }
}

TEST(AVParse, OverflowIsReportedAndStreamRecovers) {
    CAVParse parse;
    parse.Init(50);
    auto big = Packet(kPackData, 100, 1);  // larger than the capacity
    // The 108 bytes cannot fit into 50. The refused input leaves nothing behind, so the next
    // packet starts on an empty buffer.
    EXPECT_EQ(parse.InputData(big.data(), big.size()), CAVParse::kInputOverflow);
    EXPECT_EQ(parse.filled(), 0u);
    auto fits = Packet(kPackData, 20, 2);
    ASSERT_EQ(parse.InputData(fits.data(), fits.size()), CAVParse::kInputOk);
    Drained d;
    Drain(parse, d);
    ASSERT_EQ(d.packets.size(), 1u);
    // Handed-out bytes make room before a refusal.
    ASSERT_EQ(parse.InputData(fits.data(), fits.size()), 0);
    // The buffer now holds 28 + 10 = 38 of 50 bytes, and the missing 18 would make 56. They fit
    // only because the first 28 were handed out and removed, and InputData reclaims that space
    // itself, as Compact is not called in between.
    ASSERT_EQ(parse.InputData(fits.data(), 10), 0);
    auto pkt = parse.GetPacket();
    ASSERT_TRUE(pkt);
    parse.RemovePacket(*pkt);
    EXPECT_EQ(parse.InputData(fits.data() + 10, fits.size() - 10), 0);
    Drained d2;
    Drain(parse, d2);
    ASSERT_EQ(d2.packets.size(), 1u);
    EXPECT_EQ(d2.packets[0].second, fits);
}
