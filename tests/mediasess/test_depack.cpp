// H.264 depacketiser and frame gathering.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "mediasess/h264_depack.h"

using namespace mediasess;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Rtp(uint16_t seq, bool marker, const Bytes& payload, uint8_t pt = 96, uint32_t stamp = 0) {
    const uint8_t head[] = {0x80, uint8_t((marker ? 0x80 : 0) | pt), uint8_t(seq >> 8), uint8_t(seq), uint8_t(stamp),
                            uint8_t(stamp >> 8), uint8_t(stamp >> 16), uint8_t(stamp >> 24), 0, 0, 0, 0};
    Bytes p(sizeof head + payload.size());
    std::copy(std::begin(head), std::end(head), p.begin());
    std::copy(payload.begin(), payload.end(), p.begin() + sizeof head);
    return p;
}

Bytes Nal(uint8_t type, size_t n, uint8_t fill) {
    Bytes b(n, fill);
    b[0] = uint8_t(0x60 | type);
    return b;
}

Bytes AnnexB(const Bytes& nal) {
    Bytes b(4 + nal.size());
    b[3] = 1;
    std::copy(nal.begin(), nal.end(), b.begin() + 4);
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

TEST(FrameGather, PFramesWaitForTheFirstKeyFrame) {
    CFrameGather g;
    std::vector<std::pair<uint32_t, Bytes>> out;
    auto sink = [&](const uint8_t* d, size_t n, uint32_t type, RtpStamps) { out.emplace_back(type, Bytes(d, d + n)); };
    auto feed = [&](const Bytes& unit, uint32_t stamp) { g.Input(unit.data(), unit.size(), {stamp, 0}, sink); };
    feed(AnnexB(kP), 1);  // before the first key frame: dropped
    feed(AnnexB(kSps), 2);
    feed(AnnexB(kPps), 2);
    EXPECT_TRUE(out.empty());  // parameter sets wait for their picture
    feed(AnnexB(kIdr), 2);
    feed(AnnexB(kP), 3);
    ASSERT_EQ(out.size(), 2u);
    Bytes key = AnnexB(kSps);
    for (const Bytes* n : {&kPps, &kIdr}) {
        auto u = AnnexB(*n);
        key.insert(key.end(), u.begin(), u.end());
    }
    EXPECT_EQ(out[0], std::make_pair(kFrameVideoI, key));
    EXPECT_EQ(out[1], std::make_pair(kFrameVideoP, AnnexB(kP)));
    EXPECT_EQ(g.lastStamps().stamp1, 3u);
}

// Access units as encoders send them, through the depacketiser and the gathering:
// every access unit is one frame, typed from its slices, with everything it holds.
// The same frames come out when the pictures are gathered as the live session does
// it: typed from the depacketiser's own knowledge of their units, and taken with the
// depacketiser's buffer (a spare given in its place) instead of copied.
TEST(FrameGather, OnePicturePerAccessUnit) {
    const Bytes aud = Nal(9, 2, 0xF0), sei = Nal(6, 12, 0x66);
    const Bytes idrB = Nal(5, 40, 0x56), pB = Nal(1, 25, 0x78);
    enum Sets { kInBand, kOutOfBand };
    struct Layout {
        const char* name;
        std::vector<Bytes> key;    // the key access unit's NAL units (before out-of-band sets)
        std::vector<Bytes> other;  // a following access unit
        Sets sets;
        size_t fragment;  // 0: whole units; else FU-A pieces of this many bytes for slices
    };
    const Layout layouts[] = {
        {"plain", {kSps, kPps, kIdr}, {kP}, kInBand, 0},
        {"delimiter first", {aud, kSps, kPps, kIdr}, {aud, kP}, kInBand, 0},
        {"delimiter and SEI", {aud, kSps, kPps, sei, kIdr}, {aud, sei, kP}, kInBand, 0},
        {"SEI only on P", {kSps, kPps, kIdr}, {sei, kP}, kInBand, 0},
        {"several slices", {aud, kSps, kPps, kIdr, idrB}, {aud, kP, pB}, kInBand, 0},
        {"several slices in fragments", {aud, kSps, kPps, sei, kIdr, idrB}, {aud, kP, pB}, kInBand, 7},
        {"sets out of band", {aud, kIdr}, {aud, kP}, kOutOfBand, 0},
        {"sets out of band, SEI, fragments", {aud, sei, kIdr, idrB}, {aud, sei, kP}, kOutOfBand, 9},
    };
    for (const bool session : {false, true})
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        SCOPED_TRACE(session ? "as the session reads" : "scanned and copied");
        CH264Depack depack;
        CFrameGather gather;
        Bytes sets;
        if (l.sets == kOutOfBand) {
            for (const Bytes* n : {&kSps, &kPps}) {
                auto u = AnnexB(*n);
                sets.insert(sets.end(), u.begin(), u.end());
            }
            depack.SetParamSetsKnown(true);
            gather.SetParamSets(sets);
        }
        std::vector<std::pair<uint32_t, Bytes>> frames;
        PostedBytes spare;
        size_t taken = 0;
        auto frameSink = [&](const uint8_t* d, size_t n, uint32_t type, RtpStamps) {
            PostedBytes out;
            if (session && depack.Take(d, n, out, std::move(spare))) {
                ++taken;
                ASSERT_EQ(out.size(), CH264Depack::kHeadroom + n);
                ASSERT_EQ(out.data() + CH264Depack::kHeadroom, d);  // the same bytes, not a copy
                EXPECT_FALSE(depack.Take(d, n, out, PostedBytes{}));  // taken once
                spare = std::move(out);  // back as the next spare, as the session's buffers go round
            }
            frames.emplace_back(type, Bytes(d, d + n));
        };
        auto unitSink = [&](const uint8_t* u, size_t n, RtpStamps st) {
            NalSummary known;
            if (!session || !depack.Summary(u, n, known)) return gather.Input(u, n, st, frameSink);
            const NalSummary scanned = ScanNals(u, n);
            EXPECT_EQ(known.picture, scanned.picture);
            EXPECT_EQ(known.idr, scanned.idr);
            EXPECT_EQ(known.sps, scanned.sps);
            gather.Input(u, n, st, known, frameSink);
        };
        uint16_t seq = 500;
        auto send = [&](const std::vector<Bytes>& au) {
            for (size_t i = 0; i < au.size(); ++i) {
                const bool last = i + 1 == au.size();
                const int t = au[i][0] & 0x1F;
                if (l.fragment && (t == 1 || t == 5)) {
                    auto frags = FuA(au[i], l.fragment);
                    for (size_t k = 0; k < frags.size(); ++k) {
                        auto p = Rtp(seq++, last && k + 1 == frags.size(), frags[k]);
                        depack.Input(p.data(), p.size(), unitSink);
                    }
                } else {
                    auto p = Rtp(seq++, last, au[i]);
                    depack.Input(p.data(), p.size(), unitSink);
                }
            }
        };
        auto joined = [](const Bytes& prefix, const std::vector<Bytes>& au) {
            Bytes b = prefix;
            for (const auto& n : au) {
                auto u = AnnexB(n);
                b.insert(b.end(), u.begin(), u.end());
            }
            return b;
        };
        for (int round = 0; round < 3; ++round) {
            send(l.key);
            send(l.other);
            send(l.other);
        }
        ASSERT_EQ(frames.size(), 9u);
        for (size_t i = 0; i < frames.size(); ++i) {
            const bool key = i % 3 == 0;
            EXPECT_EQ(frames[i].first, key ? kFrameVideoI : kFrameVideoP) << i;
            std::vector<Bytes> au = key ? l.key : l.other;
            // Before the first SPS of the stream nothing is kept, its delimiter neither.
            if (i == 0 && l.sets == kInBand && au[0] == aud) au.erase(au.begin());
            EXPECT_EQ(frames[i].second, joined(key ? sets : Bytes{}, au)) << i;
        }
        // A picture that waited for nothing leaves in the depacketiser's buffer.
        if (session && l.sets == kInBand && l.other.size() == 1) {
            EXPECT_GT(taken, 0u);
        }
    }
}

// Bytes that are not the depacketiser's picture being handed out are neither taken
// nor described: a unit handed out at once, a copy, or the picture after the sink.
TEST(Depack, TakesAndDescribesOnlyItsOwnPicture) {
    CH264Depack depack;
    PostedBytes out;
    NalSummary s;
    std::vector<std::pair<std::string, bool>> seen;  // what, taken
    const uint8_t* last = nullptr;
    size_t lastLength = 0;
    const Bytes sps = Rtp(1, false, kSps);
    depack.Input(sps.data(), sps.size(), [&](const uint8_t* u, size_t n, RtpStamps) {
        seen.emplace_back("sps", depack.Summary(u, n, s) || depack.Take(u, n, out, PostedBytes{}));
    });
    const Bytes idr = Rtp(2, true, kIdr);
    depack.Input(idr.data(), idr.size(), [&](const uint8_t* u, size_t n, RtpStamps) {
        const Bytes copy(u, u + n);
        seen.emplace_back("copy", depack.Summary(copy.data(), n, s) || depack.Take(copy.data(), n, out, PostedBytes{}));
        seen.emplace_back("shorter", depack.Take(u, n - 1, out, PostedBytes{}));
        seen.emplace_back("own", depack.Summary(u, n, s) && s.picture && s.idr && !s.sps);
        last = u;
        lastLength = n;
    });
    seen.emplace_back("after",
                      depack.Summary(last, lastLength, s) || depack.Take(last, lastLength, out, PostedBytes{}));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                        {"sps", false}, {"copy", false}, {"shorter", false}, {"own", true}, {"after", false}}));
    EXPECT_TRUE(out.empty());
}

TEST(FrameGather, NalScanAndOutOfBandSets) {
    const Bytes key = [] {
        Bytes b = AnnexB(Nal(9, 2, 0xF0));
        for (const Bytes* n : {&kSps, &kIdr}) {
            auto u = AnnexB(*n);
            b.insert(b.end(), u.begin(), u.end());
        }
        return b;
    }();
    const NalSummary k = ScanNals(key.data(), key.size());
    EXPECT_TRUE(k.picture && k.idr && k.sps);
    const Bytes sets = AnnexB(kSps);
    const NalSummary s = ScanNals(sets.data(), sets.size());
    EXPECT_FALSE(s.picture || s.idr);
    // "Z0IAHpWoKA9k,aM48gA==": an SPS and a PPS.
    const Bytes decoded = DecodeParamSets("Z0IAHpWoKA9k,aM48gA==");
    ASSERT_EQ(decoded.size(), 4u + 9 + 4 + 4);
    EXPECT_EQ(decoded[4] & 0x1F, 7);
    EXPECT_EQ(decoded[4 + 9 + 4] & 0x1F, 8);
    EXPECT_TRUE(DecodeParamSets("").empty());
    EXPECT_TRUE(DecodeParamSets("Z0I!").empty());   // not base64
    EXPECT_TRUE(DecodeParamSets("ZYiA").empty());   // a slice is no parameter set
}
