// The animated picture control and its GIF block walker.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QPainter>

#include "foundation/controls/gif_blocks.h"
#include "foundation/controls/picture_ex.h"
#include "gif_maker.h"
#include "port/ui/testing/uitest.h"
#include "support/temp_dir.h"

using namespace chelpers_test;
using fdui::CPictureEx;

namespace {

const std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

QColor Pixel(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

// A parent window and the control as a child of it.
struct Host {
    portui::CWnd parent;
    CPictureEx pic;
    Host() {
        uitest::App();
        parent.Create(nullptr, QRect(0, 0, 200, 200), 0, portui::WS_POPUP | portui::WS_VISIBLE);
        pic.Create(&parent, QRect(10, 10, 40, 40), 100, portui::WS_CHILD | portui::WS_VISIBLE);
    }
    ~Host() {
        pic.Stop();
        parent.DestroyWindow();
    }
};

const std::vector<TestFrame> kThreeFrames = {
    {0, 0, 16, 16, kRed, 2, 1},
    {8, 0, 8, 8, kGreen, 2, 2},
    {0, 8, 8, 8, kBlue, 2, 1},
};

}  // namespace

// ---- the block walker --------------------------------------------------------------

TEST(GifBlocks, ScreenFramesAndBlockLengths) {
    const std::string gif = MakeGif(16, 16, kThreeFrames, true);
    const auto data = Bytes(gif);
    fdui::GifScreen screen;
    ASSERT_TRUE(fdui::ReadGifScreen(data.data(), data.size(), &screen));
    EXPECT_EQ(screen.width, 16);
    EXPECT_EQ(screen.height, 16);
    EXPECT_EQ(screen.colorTableSize, 12u);
    EXPECT_EQ(screen.blocksStart, 25u);
    EXPECT_EQ(fdui::CountGifFrames(data.data(), data.size(), screen), 3);
    // the comment block comes first: label, text sub-block, terminator
    EXPECT_EQ(fdui::GifBlockLength(data.data(), data.size(), screen.blocksStart), 2u + 1 + 15 + 1);
    // walking from block to block ends exactly at the trailer, the last byte
    size_t pos = screen.blocksStart;
    size_t len = 0;
    while ((len = fdui::GifBlockLength(data.data(), data.size(), pos)) && data[pos] != 0x3B) pos += len;
    EXPECT_EQ(pos, data.size() - 1);
    EXPECT_EQ(fdui::GifBlockLength(data.data(), data.size(), pos), 1u);
}

TEST(GifBlocks, MalformedAndShortDataStopTheWalk) {
    const std::string gif = MakeGif(16, 16, kThreeFrames);
    const auto data = Bytes(gif);
    fdui::GifScreen screen;
    ASSERT_TRUE(fdui::ReadGifScreen(data.data(), data.size(), &screen));
    struct Case {
        const char* name;
        size_t size;
        int frames;
    };
    // the first frame: graphic control (8) + image (11 + sub-blocks)
    const size_t first = screen.blocksStart + 8 + fdui::GifBlockLength(data.data(), data.size(), screen.blocksStart + 8);
    for (const Case& c : {Case{"header only", 25, 0}, Case{"cut inside the first image", first - 1, 0},
                          Case{"first frame whole", first, 1}, Case{"all but the trailer", data.size() - 1, 3}}) {
        EXPECT_EQ(fdui::CountGifFrames(data.data(), c.size, screen), c.frames) << c.name;
    }
    EXPECT_FALSE(fdui::ReadGifScreen(data.data(), 12, &screen));
    auto bad = data;
    bad[2] = 'X';
    EXPECT_FALSE(fdui::IsGifSignature(bad.data(), bad.size()));
    // an unknown extension label is not a block
    bad = data;
    bad[screen.blocksStart + 1] = 0x77;
    EXPECT_EQ(fdui::GifBlockLength(bad.data(), bad.size(), screen.blocksStart), 0u);
}

TEST(GifBlocks, FramesAreCutWithTheirDelaysAndDisposal) {
    std::vector<TestFrame> frames = kThreeFrames;
    frames[1].delay = 50;
    frames[2].delay = -1;  // no graphic control extension
    const auto data = Bytes(MakeGif(16, 16, frames));
    fdui::GifScreen screen;
    ASSERT_TRUE(fdui::ReadGifScreen(data.data(), data.size(), &screen));
    size_t pos = screen.blocksStart;
    fdui::GifFrameBytes f;
    struct Want {
        int delay, disposal, left, top, width, height;
    };
    const Want want[] = {{2, 1, 0, 0, 16, 16}, {50, 2, 8, 0, 8, 8}, {-1, 0, 0, 8, 8, 8}};
    for (const Want& w : want) {
        ASSERT_TRUE(fdui::ExtractGifFrame(data.data(), data.size(), screen, pos, &f));
        EXPECT_EQ(f.delay, w.delay);
        EXPECT_EQ(f.disposal, w.disposal);
        EXPECT_EQ(QRect(f.left, f.top, f.width, f.height), QRect(w.left, w.top, w.width, w.height));
        // each cut is a GIF of its own: header and table, the frame, a trailer
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + 25, f.gif.begin()));
        EXPECT_EQ(f.gif.back(), 0x3B);
        EXPECT_FALSE(QImage::fromData(f.gif.data(), int(f.gif.size()), "GIF").isNull());
    }
    EXPECT_FALSE(fdui::ExtractGifFrame(data.data(), data.size(), screen, pos, &f));
}

// ---- the control -------------------------------------------------------------------

TEST(PictureEx, FrameWaits) {
    const std::pair<int, int> cases[] = {{-1, 100}, {0, 100}, {4, 100}, {5, 50}, {10, 100}, {50, 500}};
    for (auto [delay, ms] : cases) EXPECT_EQ(CPictureEx::FrameWaitMs(delay), ms) << delay;
}

TEST(PictureEx, StillPicturesAreDrawnOnce) {
    Host h;
    const std::string gif = MakeGif(12, 10, {{0, 0, 12, 10, kBlue, 5, 0}});
    ASSERT_EQ(h.pic.LoadMemory(gif.data(), gif.size()), 1);
    EXPECT_EQ(h.pic.GetFrameCount(), 0);
    EXPECT_EQ(h.pic.GetPictureSize(), QSize(12, 10));
    EXPECT_EQ(h.pic.GetClientRect().size(), QSize(12, 10));  // the control takes the picture's size
    EXPECT_EQ(h.pic.Draw(), 1);
    EXPECT_FALSE(h.pic.IsPlaying());
    EXPECT_EQ(Pixel(h.pic.GetCanvas(), 5, 5), QColor(0, 0, 255));

    // a JPEG at its natural size
    QImage jpeg(30, 20, QImage::Format_RGB32);
    jpeg.fill(QColor(0, 200, 0));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    jpeg.save(&buf, "JPEG", 95);
    ASSERT_EQ(h.pic.LoadMemory(bytes.constData(), size_t(bytes.size())), 1);
    EXPECT_EQ(h.pic.GetPictureSize(), QSize(30, 20));
    EXPECT_EQ(h.pic.Draw(), 1);
    EXPECT_NEAR(Pixel(h.pic.GetCanvas(), 15, 10).green(), 200, 8);

    // no canvas: nothing to draw; junk does not load
    h.pic.Clear();
    EXPECT_EQ(h.pic.Draw(), 0);
    EXPECT_EQ(h.pic.LoadMemory("not a picture", 13), 0);
    EXPECT_EQ(h.pic.LoadFile("/nonexistent/loading.gif"), 0);
    EXPECT_FALSE(h.pic.IsCanvasReady());
}

TEST(PictureEx, AnimationComposesFramesWithDisposal) {
    Host h;
    const std::string gif = MakeGif(16, 16, kThreeFrames);
    ASSERT_EQ(h.pic.LoadMemory(gif.data(), gif.size()), 1);
    EXPECT_EQ(h.pic.GetFrameCount(), 3);
    h.pic.SetBackground(portui::RGB(255, 255, 255));
    EXPECT_EQ(h.pic.Draw(), 0);  // the animation plays on its worker
    EXPECT_TRUE(h.pic.IsPlaying());
    // frame 1: all red; frame 2: green top-right over it
    ASSERT_TRUE(uitest::RunUntil([&] { return Pixel(h.pic.GetCanvas(), 12, 4) == QColor(0, 255, 0); }));
    EXPECT_EQ(Pixel(h.pic.GetCanvas(), 4, 4), QColor(255, 0, 0));
    // frame 3: blue bottom-left, and frame 2's area went back to the background
    ASSERT_TRUE(uitest::RunUntil([&] { return Pixel(h.pic.GetCanvas(), 4, 12) == QColor(0, 0, 255); }));
    EXPECT_EQ(Pixel(h.pic.GetCanvas(), 12, 4), QColor(255, 255, 255));
    const int shown = h.pic.GetFramesShown();
    ASSERT_TRUE(uitest::RunUntil([&] { return h.pic.GetFramesShown() >= shown + 3; }));  // it loops
    h.pic.Stop();
    EXPECT_FALSE(h.pic.IsPlaying());
    // the painted control shows the canvas
    const QImage shot = uitest::Render(h.pic);
    EXPECT_EQ(shot.size(), QSize(16, 16));
}

TEST(PictureEx, StopWhilePlayingAndDestroyWhilePlaying) {
    const std::string gif = MakeGif(16, 16, kThreeFrames);
    for (int round = 0; round < 10; ++round) {
        Host h;
        ASSERT_EQ(h.pic.LoadMemory(gif.data(), gif.size()), 1);
        h.pic.Draw();
        uitest::RunUntil([&] { return h.pic.GetFramesShown() > round % 3; }, 2000);
        if (round % 2) {
            h.pic.Stop();  // returns only when the worker has gone
            EXPECT_FALSE(h.pic.IsPlaying());
            h.pic.Clear();
        }
        // even rounds: the window and the control go while the worker runs
    }
    uitest::RunPosted();  // frames still queued for windows that went are dropped
}

TEST(PictureEx, LoadingAnotherPictureStopsTheAnimation) {
    Host h;
    const std::string anim = MakeGif(16, 16, kThreeFrames);
    ASSERT_EQ(h.pic.LoadMemory(anim.data(), anim.size()), 1);
    h.pic.Draw();
    ASSERT_TRUE(uitest::RunUntil([&] { return h.pic.GetFramesShown() >= 1; }));
    const std::string still = MakeGif(8, 8, {{0, 0, 8, 8, kGreen, 0, 0}});
    ASSERT_EQ(h.pic.LoadMemory(still.data(), still.size()), 1);
    EXPECT_FALSE(h.pic.IsPlaying());
    EXPECT_EQ(h.pic.Draw(), 1);
    uitest::RunPosted(300);  // late frames of the old animation must not come back
    EXPECT_EQ(Pixel(h.pic.GetCanvas(), 4, 4), QColor(0, 255, 0));
    EXPECT_EQ(h.pic.GetCanvas().size(), QSize(8, 8));
}

TEST(PictureEx, GifWhoseFramesAllFailIsRefused) {
    // two image descriptors whose image data is not LZW at all (code size 0, junk)
    std::string gif = MakeGif(8, 8, {{0, 0, 8, 8, kRed, 2, 0}, {0, 0, 8, 8, kGreen, 2, 0}});
    auto data = Bytes(gif);
    fdui::GifScreen screen;
    ASSERT_TRUE(fdui::ReadGifScreen(data.data(), data.size(), &screen));
    std::string broken(reinterpret_cast<const char*>(data.data()), screen.blocksStart);
    const char frame[] = "\x21\xF9\x04\x00\x02\x00\x00\x00"  // graphic control
                         "\x2C\x00\x00\x00\x00\x08\x00\x08\x00\x00"  // descriptor
                         "\x0F\x03\xFF\xFF\xFF\x00";  // code size 15, junk, terminator
    broken.append(frame, sizeof frame - 1);
    broken.append(frame, sizeof frame - 1);
    broken.push_back(';');
    Host h;
    EXPECT_EQ(h.pic.LoadMemory(broken.data(), broken.size()), 0);
    EXPECT_FALSE(h.pic.IsCanvasReady());
}

TEST(PictureEx, LoadsTheSkinsLoadingAnimationFromAFile) {
    Host h;
    fdtest::TempDir dir;
    const std::string path = dir.write("loading.gif", MakeGif(16, 16, kThreeFrames));
    ASSERT_EQ(h.pic.LoadFile(path), 1);
    EXPECT_TRUE(h.pic.IsGif());
    EXPECT_EQ(h.pic.GetFrameCount(), 3);
}
