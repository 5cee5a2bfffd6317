// H.264 depacketiser and frame gathering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mediasess/h264_depack.h"

using namespace mediasess;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Rtp(uint16_t seq, bool marker, const Bytes& payload, uint8_t pt = 96, uint32_t stamp = 0) {
    Bytes p = {0x80, uint8_t((marker ? 0x80 : 0) | pt), uint8_t(seq >> 8), uint8_t(seq), uint8_t(stamp),
               uint8_t(stamp >> 8), uint8_t(stamp >> 16), uint8_t(stamp >> 24), 0, 0, 0, 0};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

Bytes Nal(uint8_t type, size_t n, uint8_t fill) {
    Bytes b(n, fill);
    b[0] = uint8_t(0x60 | type);
    return b;
}

Bytes AnnexB(const Bytes& nal) {
    Bytes b = {0, 0, 0, 1};
    b.insert(b.end(), nal.begin(), nal.end());
    return b;
}

struct Feeder {
    CH264Depack depack;
    std::vector<Bytes> units;
    void Feed(const Bytes& pkt) {
        depack.Input(pkt.data(), pkt.size(), [&](const uint8_t* u, size_t n, RtpStamps) { units.emplace_back(u, u + n); });
    }
};

const Bytes kSps = Nal(7, 10, 0x11), kPps = Nal(8, 4, 0x22), kIdr = Nal(5, 30, 0x55), kP = Nal(1, 20, 0x77);

// FU-A fragments of a NAL unit, `piece` payload bytes each.
std::vector<Bytes> FuA(const Bytes& nal, size_t piece) {
    std::vector<Bytes> out;
    for (size_t pos = 1; pos < nal.size(); pos += piece) {
        size_t k = std::min(piece, nal.size() - pos);
        uint8_t head = nal[0] & 0x1F;
        if (pos == 1) head |= 0x80;
        if (pos + k == nal.size()) head |= 0x40;
        Bytes f = {uint8_t((nal[0] & 0xE0) | 28), head};
        f.insert(f.end(), nal.begin() + long(pos), nal.begin() + long(pos + k));
        out.push_back(f);
    }
    return out;
}

}  // namespace

TEST(Depack, SingleUnitsAndFragmentsRebuildTheStream) {
    struct Case {
        const char* name;
        uint16_t firstSeq;
        size_t piece;  // 0: the IDR goes whole
    };
    const Case cases[] = {{"single NAL units", 100, 0}, {"FU-A start/middle/end", 200, 8},
                          {"sequence wraps inside a frame", 65533, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Feeder r;
        uint16_t seq = c.firstSeq;
        r.Feed(Rtp(seq++, false, kSps));
        r.Feed(Rtp(seq++, false, kPps));
        if (c.piece == 0) {
            r.Feed(Rtp(seq++, true, kIdr));
        } else {
            auto frags = FuA(kIdr, c.piece);
            ASSERT_GE(frags.size(), 3u);
            for (size_t i = 0; i < frags.size(); ++i) r.Feed(Rtp(seq++, i + 1 == frags.size(), frags[i]));
        }
        r.Feed(Rtp(seq++, true, kP));
        ASSERT_EQ(r.units.size(), 4u);
        EXPECT_EQ(r.units[0], AnnexB(kSps));
        EXPECT_EQ(r.units[1], AnnexB(kPps));
        EXPECT_EQ(r.units[2], AnnexB(kIdr));
        EXPECT_EQ(r.units[3], AnnexB(kP));
    }
}

TEST(Depack, StapACarriesParameterSetsAndPictures) {
    Feeder r;
    Bytes stap = {24};
    for (const Bytes* n : {&kSps, &kPps}) {
        stap.push_back(uint8_t(n->size() >> 8));
        stap.push_back(uint8_t(n->size()));
        stap.insert(stap.end(), n->begin(), n->end());
    }
    r.Feed(Rtp(10, false, stap));
    r.Feed(Rtp(11, true, kIdr));
    ASSERT_EQ(r.units.size(), 3u);
    EXPECT_EQ(r.units[0], AnnexB(kSps));
    EXPECT_EQ(r.units[1], AnnexB(kPps));
    EXPECT_EQ(r.units[2], AnnexB(kIdr));
    // A truncated aggregate gives what is whole and nothing past the packet.
    Feeder t;
    Bytes cut = stap;
    cut[1 + 2 + kSps.size() + 1] = 0xFF;  // second size far too large
    t.Feed(Rtp(10, false, cut));
    ASSERT_EQ(t.units.size(), 1u);
    EXPECT_EQ(t.units[0], AnnexB(kSps));
}

TEST(Depack, DropsUntilParameterSetsAndAfterLoss) {
    Feeder r;
    // Pictures before any SPS never come out.
    r.Feed(Rtp(1, true, kP));
    r.Feed(Rtp(2, true, kIdr));
    EXPECT_TRUE(r.units.empty());
    // A lost middle fragment drops the frame; nothing comes out until an SPS and IDR.
    uint16_t seq = 3;
    r.Feed(Rtp(seq++, false, kSps));
    r.Feed(Rtp(seq++, false, kPps));
    auto frags = FuA(kIdr, 5);
    r.Feed(Rtp(seq++, false, frags[0]));
    seq++;  // frags[1] lost
    for (size_t i = 2; i < frags.size(); ++i) r.Feed(Rtp(seq++, i + 1 == frags.size(), frags[i]));
    r.Feed(Rtp(seq++, true, kP));
    ASSERT_EQ(r.units.size(), 2u);  // only the parameter sets
    r.Feed(Rtp(seq++, false, kSps));
    r.Feed(Rtp(seq++, false, kPps));
    r.Feed(Rtp(seq++, true, kIdr));
    ASSERT_EQ(r.units.size(), 5u);
    EXPECT_EQ(r.units[4], AnnexB(kIdr));
}

TEST(Depack, RefusesMalformedPackets) {
    const Bytes bad[] = {
        Bytes(12, 0x80),                        // header only
        [] { auto p = Rtp(1, true, kSps); p[0] = 0x40; return p; }(),  // version 1
        Rtp(1, true, kSps, 97),                 // other payload type
        Rtp(1, true, Bytes{28}),                // FU-A without its header byte
    };
    for (const auto& p : bad) {
        Feeder r;
        r.Feed(p);
        EXPECT_TRUE(r.units.empty());
    }
}

TEST(Depack, FragmentWithoutItsStartIsDropped) {
    Feeder r;
    r.Feed(Rtp(1, false, kSps));
    r.Feed(Rtp(2, false, kPps));
    auto frags = FuA(kIdr, 5);
    r.Feed(Rtp(3, false, frags[1]));  // the start never came
    r.Feed(Rtp(4, true, frags.back()));
    for (const auto& u : r.units) EXPECT_EQ(u[4] & 0x1F, u == r.units[0] ? 7 : 8);
    EXPECT_EQ(r.units.size(), 2u);
}

TEST(Depack, MarkerEndsAnOpenFragment) {
    // A marker on a fragment that is not the last one ends the frame; the rest of
    // that unit cannot start a new one and must not be handed out bare.
    Feeder r;
    r.Feed(Rtp(1, false, kSps));
    r.Feed(Rtp(2, false, kPps));
    auto frags = FuA(kIdr, 5);
    r.Feed(Rtp(3, true, frags[0]));
    r.Feed(Rtp(4, true, frags[1]));
    r.Feed(Rtp(5, true, frags.back()));
    for (const auto& u : r.units) {
        ASSERT_GE(u.size(), 5u);
        EXPECT_EQ(Bytes(u.begin(), u.begin() + 4), (Bytes{0, 0, 0, 1}));
    }
    EXPECT_EQ(r.units.size(), 3u);  // SPS, PPS and the cut picture
}

TEST(Depack, OversizedFrameIsDroppedAndStreamWaitsForKeyFrame) {
    Feeder r;
    uint16_t seq = 1;
    r.Feed(Rtp(seq++, false, kSps));
    r.Feed(Rtp(seq++, false, kPps));
    const Bytes big = Nal(5, 60000, 0x33);
    const size_t perFrame = kMaxFrameBytes / (big.size() + 4) + 2;
    for (size_t i = 0; i < perFrame; ++i) r.Feed(Rtp(seq++, false, big));  // never ends
    r.Feed(Rtp(seq++, true, big));
    EXPECT_EQ(r.units.size(), 2u);
    EXPECT_TRUE(r.depack.waitingForIdr());
    r.Feed(Rtp(seq++, false, kSps));
    r.Feed(Rtp(seq++, false, kPps));
    r.Feed(Rtp(seq++, true, kIdr));
    ASSERT_EQ(r.units.size(), 5u);
    EXPECT_EQ(r.units.back(), AnnexB(kIdr));
}

TEST(FrameGather, KeyFramesCollectParameterSetsAndPFramesWaitForThem) {
    CFrameGather g;
    std::vector<std::pair<uint32_t, Bytes>> out;
    auto sink = [&](const uint8_t* d, size_t n, uint32_t type, RtpStamps) { out.emplace_back(type, Bytes(d, d + n)); };
    auto feed = [&](const Bytes& nal, uint32_t stamp) { auto u = AnnexB(nal); g.Input(u.data(), u.size(), {stamp, 0}, sink); };
    feed(kP, 1);  // before the first key frame: dropped
    feed(kSps, 2);
    feed(kPps, 2);
    feed(kIdr, 2);
    EXPECT_TRUE(out.empty());  // the key frame leaves when the next frame begins
    feed(kP, 3);
    feed(kP, 4);
    ASSERT_EQ(out.size(), 3u);
    Bytes key = AnnexB(kSps);
    for (const Bytes* n : {&kPps, &kIdr}) {
        auto u = AnnexB(*n);
        key.insert(key.end(), u.begin(), u.end());
    }
    EXPECT_EQ(out[0].first, kFrameVideoI);
    EXPECT_EQ(out[0].second, key);
    EXPECT_EQ(out[1].first, kFrameVideoP);
    EXPECT_EQ(g.lastStamps().stamp1, 4u);
}
