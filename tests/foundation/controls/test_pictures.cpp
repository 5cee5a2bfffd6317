// Picture objects: loading files and memory blocks, drawing, saving, and the cache of
// decoded files.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <filesystem>
#include <fstream>
#include <memory>

#include "foundation/controls/img_base.h"
#include "foundation/controls/resource_table.h"
#include "port/ui/testing/uitest.h"
#include "skin_fixture.h"

namespace {

using namespace fdui;

class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        ClearImageCache();
        red = dir.str() + "red.png";
        skintest::WritePicture(red, 20, 10, QColor(255, 0, 0));
        blue = dir.str() + "blue.jpg";
        skintest::WritePicture(blue, 8, 6, QColor(0, 0, 255));
    }
    fdtest::TempDir dir;
    std::string red, blue;
};

TEST_F(Pictures, FactoryMakesOnlyKindOne) {
    std::unique_ptr<CImgBase> one(CreateImgObject(1));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->IsValid(), 0);
    EXPECT_EQ(one->GetWidth(), 0);
    EXPECT_EQ(one->GetType(), 0);
    EXPECT_EQ(CreateImgObject(2), nullptr);
    EXPECT_EQ(CreateImgObject(0), nullptr);
}

TEST_F(Pictures, MissingOrBrokenFilesAreReportedAsFailures) {
    std::string junk = dir.write("junk.jpg", "this is not a picture");
    for (const std::string& path : {dir.str() + "none.jpg", junk, dir.str()}) {
        std::unique_ptr<CImgBase> img(CreateImgObject(1));
        EXPECT_EQ(img->Load(path), 0) << path;
        EXPECT_EQ(img->IsValid(), 0);
        EXPECT_EQ(img->GetWidth(), 0);
        EXPECT_EQ(img->GetHeight(), 0);
        QImage canvas(10, 10, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        EXPECT_EQ(img->Draw(p, 0, 0, -1, -1), 0);
        EXPECT_EQ(img->SaveJpeg(dir.str() + "out.jpg"), 0);
    }
}

TEST_F(Pictures, LoadReplacesAndDrawsAtNaturalOrGivenSize) {
    std::unique_ptr<CImgBase> img(CreateImgObject(1));
    ASSERT_EQ(img->Load(red), 1);
    EXPECT_EQ(img->GetWidth(), 20);
    EXPECT_EQ(img->GetType(), 1);
    ASSERT_EQ(img->Load(blue), 1);  // the second load replaces the first
    EXPECT_EQ(img->GetWidth(), 8);
    EXPECT_EQ(img->GetHeight(), 6);
    ASSERT_EQ(img->Load(red), 1);

    QImage canvas(60, 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        EXPECT_EQ(img->Draw(p, 5, 5, -1, -1), 1);
        EXPECT_EQ(img->DrawToRect(p, QRect(0, 30, 60, 10)), 0);  // answers 0 also after drawing
    }
    EXPECT_EQ(canvas.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(canvas.pixelColor(24, 14), QColor(255, 0, 0));
    EXPECT_EQ(canvas.pixelColor(25, 14), QColor(Qt::white));  // natural width 20
    EXPECT_EQ(canvas.pixelColor(5, 15), QColor(Qt::white));   // natural height 10
    EXPECT_EQ(canvas.pixelColor(59, 39), QColor(255, 0, 0));  // stretched over the rectangle
}

TEST_F(Pictures, MemoryBlocksDecodeLikeFiles) {
    QImage src(4, 3, QImage::Format_RGB32);
    src.fill(Qt::green);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    src.save(&buf, "PNG");
    std::unique_ptr<CImgBase> img(CreateImgObject(1));
    EXPECT_EQ(img->LoadFromMemory(bytes.constData(), static_cast<size_t>(bytes.size())), 1);
    EXPECT_EQ(img->GetWidth(), 4);
    EXPECT_EQ(img->LoadFromMemory("xx", 2), 0);
    EXPECT_EQ(img->IsValid(), 0);
    EXPECT_EQ(img->LoadFromMemory(nullptr, 0), 0);
}

TEST_F(Pictures, EncoderLookupIsExactAndSavingWritesAJpeg) {
    std::unique_ptr<CImgBase> img(CreateImgObject(1));
    int clsid = -7;
    EXPECT_GE(img->GetEncoderClsid("image/jpeg", &clsid), 0);
    EXPECT_GE(clsid, 0);
    EXPECT_EQ(img->GetEncoderClsid("IMAGE/JPEG", &clsid), -1);
    EXPECT_EQ(img->GetEncoderClsid("image/none", nullptr), -1);
    ASSERT_EQ(img->Load(red), 1);
    std::string out = dir.str() + "saved.jpg";
    EXPECT_EQ(img->SaveJpeg(out), 1);
    std::unique_ptr<CImgBase> back(CreateImgObject(1));
    EXPECT_EQ(back->Load(out), 1);
    EXPECT_EQ(back->GetWidth(), 20);
    EXPECT_EQ(img->SaveJpeg(dir.str() + "no/such/folder/x.jpg"), 0);
}

// The prefetch decodes the pictures of its folders once, on its own thread: the
// windows that load them later take them from the cache. Other files and missing
// folders are passed over; pictures loaded meanwhile on this thread stay right.
TEST_F(Pictures, PrefetchDecodesTheFoldersPicturesAheadOfTheirUse) {
    fdtest::TempDir other;
    const std::string green = other.str() + "green.bmp";
    skintest::WritePicture(green, 5, 4, QColor(0, 255, 0));
    other.write("notes.txt", "not a picture");
    PrefetchImageFolders({dir.str(), other.str(), dir.str() + "missing/"});
    std::unique_ptr<CImgBase> during(CreateImgObject(1));
    EXPECT_EQ(during->Load(red), 1);
    EXPECT_EQ(during->GetWidth(), 20);
    WaitImagePrefetch();
    const long long decoded = GetImageCacheStats().decodes;
    EXPECT_GE(decoded, 3);
    EXPECT_LE(decoded, 4);  // red may be decoded by both
    EXPECT_EQ(GetImageCacheStats().entries, 3u);
    for (const std::string& path : {red, blue, green}) {
        std::unique_ptr<CImgBase> img(CreateImgObject(1));
        EXPECT_EQ(img->Load(path), 1) << path;
    }
    EXPECT_EQ(GetImageCacheStats().decodes, decoded);

    // a second call replaces the first; waiting twice is harmless
    ClearImageCache();
    PrefetchImageFolders({other.str()});
    PrefetchImageFolders({dir.str()});
    WaitImagePrefetch();
    WaitImagePrefetch();
    std::unique_ptr<CImgBase> img(CreateImgObject(1));
    EXPECT_EQ(img->Load(blue), 1);
    EXPECT_EQ(GetImageCacheStats().hits, 1);
}

TEST_F(Pictures, CacheDecodesEachFileOnceAndNoticesChanges) {
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<CImgBase> img(CreateImgObject(1));
        ASSERT_EQ(img->Load(red), 1);
    }
    ImageCacheStats s = GetImageCacheStats();
    EXPECT_EQ(s.decodes, 1);
    EXPECT_EQ(s.hits, 4);
    // a rewritten file (new size) is decoded again
    skintest::WritePicture(red, 30, 10, QColor(0, 255, 0));
    std::unique_ptr<CImgBase> img(CreateImgObject(1));
    ASSERT_EQ(img->Load(red), 1);
    EXPECT_EQ(img->GetWidth(), 30);
    EXPECT_EQ(GetImageCacheStats().decodes, 2);
    // a deleted file is not served from the cache
    std::filesystem::remove(red);
    EXPECT_EQ(img->Load(red), 0);
    EXPECT_EQ(img->GetWidth(), 0);
}

TEST_F(Pictures, ResourcesAreFoundByNumberThroughTheTable) {
    dir.write("resource/resource_ids.tsv", "# number kind file\n139\tbitmap\tstrip.png\n416\ticon\tgone.png\n"
                                           "7\ticon\t../escape.png\nnot a line\n");
    skintest::WritePicture(dir.str() + "resource/strip.png", 52, 13, QColor(1, 2, 3));
    EXPECT_EQ(ResourcePath(139, dir.str()), dir.str() + "resource/strip.png");
    EXPECT_EQ(LoadResourceImage(139, dir.str()).size(), QSize(52, 13));
    EXPECT_TRUE(LoadResourceImage(416, dir.str()).isNull());  // named, file missing
    EXPECT_EQ(ResourcePath(5, dir.str()), "");
    EXPECT_EQ(ResourcePath(7, dir.str()), "");  // only files of the resource folder
    // the real table next to the program names the drawn check-box strip
    EXPECT_EQ(LoadResourceImage(139, FD_PROGRAM_DIR "/").size(), QSize(52, 13));
}

}  // namespace
