// The simulator's live test clip: sessions that ask for it together get the one clip of
// the picture size asked for, encoded once per size, also when the size changes while a
// clip is being encoded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media_server.h"

namespace {

using Clip = std::shared_ptr<const std::vector<std::vector<uint8_t>>>;

// The size of the first picture the clip decodes to; {0, 0} when none decodes.
std::pair<int, int> PictureSize(const Clip& clip) {
    std::pair<int, int> size{0, 0};
    if (!clip) return size;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* pic = av_frame_alloc();
    for (const auto& picture : *clip) {
        pkt->data = const_cast<uint8_t*>(picture.data());
        pkt->size = int(picture.size());
        avcodec_send_packet(ctx, pkt);
        if (avcodec_receive_frame(ctx, pic) == 0) {
            size = {pic->width, pic->height};
            break;
        }
    }
    av_frame_free(&pic);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return size;
}

// Sessions asking at once, the size changed while the first ones wait: each size is
// encoded once, every session of a size has the same clip, and it is of that size.
TEST(ClipShare, EachPictureSizeIsEncodedOnceForTheSessionsThatAskTogether) {
    fleetsim::MediaServer media{fleetsim::Fleet{}};
    constexpr int kPerSize = 4;
    struct Asked {
        std::pair<int, int> size;
        Clip clip[kPerSize];
    } asked[] = {{{320, 240}, {}}, {{176, 144}, {}}};
    std::vector<std::thread> sessions;
    std::atomic<int> asking{0};
    for (Asked& a : asked) {
        media.SetVideoSize(a.size.first, a.size.second);
        for (int i = 0; i < kPerSize; ++i)
            sessions.emplace_back([&media, &a, &asking, i] {
                ++asking;
                a.clip[i] = media.Clip();
            });
        // the next size is set once these have asked, while they wait for their clip
        while (asking < int(sessions.size())) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& t : sessions) t.join();
    for (const Asked& a : asked) {
        SCOPED_TRACE(std::to_string(a.size.first) + "x" + std::to_string(a.size.second));
        ASSERT_TRUE(a.clip[0]);
        EXPECT_FALSE(a.clip[0]->empty());
        for (int i = 1; i < kPerSize; ++i) EXPECT_EQ(a.clip[i], a.clip[0]) << "session " << i;
        EXPECT_EQ(PictureSize(a.clip[0]), a.size);
    }
    EXPECT_NE(asked[0].clip[0], asked[1].clip[0]);
    EXPECT_EQ(media.stats().clipsEncoded, 2);
    // a size asked for again: the clip already made, nothing encoded
    media.SetVideoSize(320, 240);
    EXPECT_EQ(media.Clip(), asked[0].clip[0]);
    EXPECT_EQ(media.stats().clipsEncoded, 2);
}

}  // namespace
