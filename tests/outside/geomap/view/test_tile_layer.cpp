// The optional tile layer against the simulator's generated tiles: off unless
// configured, tiles fetched over HTTP and drawn, kept on disk, served from the
// disk cache once the server is gone; a template of another scheme is refused.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtGui/QPainter>

#include <fstream>

#include "outside/geomap/view/tile_layer.h"
#include "port/ini.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"
#include "tile_server.h"

namespace {

using geomapview::TileConfig;
using geomapview::TileLayer;

void WriteIni(const std::string& body) {
    std::ofstream(port::GetDataRoot() + "geomap.ini", std::ios::trunc) << body;
    port::FlushProfileCache();
}

int CachedFiles(const QString& dir) {
    int n = 0;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

TEST(TileLayer, OffUnlessConfiguredAndOnlyForHttp) {
    uitest::App();
    const struct {
        const char* ini;
        bool on;
    } cases[] = {
        {"", false},
        {"[TILES]\nUrl=\n", false},
        {"[TILES]\nUrl=http://127.0.0.1:1/tile/{z}/{x}/{y}.png\n", true},
        {"[TILES]\nUrl=https://tiles.example/{z}/{x}/{y}.png\n", true},
        {"[TILES]\nUrl=file:///etc/{z}/{x}/{y}\n", false},
        {"[TILES]\nUrl=ftp://h/{z}/{x}/{y}\n", false},
        {"[TILES]\nUrl=http://h/{z}/{x}.png\n", false},  // no {y}
        {"[TILES]\nUrl=http://{host}:{port}/t/{z}/{x}/{y}.png\n", false},  // no platform address yet
    };
    for (const auto& c : cases) {
        WriteIni(c.ini);
        EXPECT_EQ(!geomapview::ReadTileConfig({}, 0).urlTemplate.isEmpty(), c.on) << c.ini;
    }
    WriteIni("[TILES]\nUrl=http://{host}:{port}/t/{z}/{x}/{y}.png\nDatum=1\n");
    const TileConfig c = geomapview::ReadTileConfig("10.1.2.3", 6605);
    EXPECT_EQ(c.urlTemplate, "http://10.1.2.3:6605/t/{z}/{x}/{y}.png");
    EXPECT_EQ(c.datum, 1);
    EXPECT_EQ(TileLayer::TileUrl(c.urlTemplate, 3, 5, 6), "http://10.1.2.3:6605/t/3/5/6.png");
}

TEST(TileLayer, FetchesDrawsAndCachesGeneratedTiles) {
    uitest::App();
    fleetsim::TileServer server;
    ASSERT_TRUE(server.Start("127.0.0.1", 0));
    WriteIni("[TILES]\nUrl=http://127.0.0.1:" + std::to_string(server.port()) + "/tile/{z}/{x}/{y}.png\n");
    const TileConfig config = geomapview::ReadTileConfig({}, 0);
    ASSERT_FALSE(config.urlTemplate.isEmpty());
    geomapview::ViewState v;
    v.zoom = 4;
    v.width = 512;
    v.height = 384;
    v.CentreOn(10, 20);
    QImage image(v.width, v.height, QImage::Format_RGB32);
    {
        TileLayer layer;
        layer.Configure(config);
        auto draw = [&] {
            image.fill(Qt::black);
            QPainter p(&image);
            return layer.Draw(p, v);
        };
        EXPECT_FALSE(draw());
        ASSERT_TRUE(uitest::RunUntil([&] { return draw(); }, 20000));
        EXPECT_GE(server.served(), 6);
        // The simulator's tile edge is drawn where the tile grid says.
        const double left = v.WorldPxX(0);
        const int edgeX = static_cast<int>(std::ceil(left / 256.0) * 256 - left);
        EXPECT_EQ(image.pixelColor(edgeX, 100), QColor(60, 60, 60));
        EXPECT_NE(image.pixelColor(edgeX + 20, 100), QColor(Qt::black));
        ASSERT_TRUE(uitest::RunUntil([&] { return CachedFiles(config.cacheDir) >= server.served(); }, 10000));
    }
    // The server is gone: a new layer draws the same view from the disk cache.
    const int served = server.served();
    server.Stop();
    TileLayer again;
    again.Configure(config);
    auto draw = [&] {
        QPainter p(&image);
        return again.Draw(p, v);
    };
    EXPECT_TRUE(uitest::RunUntil([&] { return draw(); }, 20000));
    EXPECT_EQ(server.served(), served);
}

TEST(TileLayer, NotFoundAndGarbageAreNotDrawn) {
    uitest::App();
    fleetsim::TileServer server;
    ASSERT_TRUE(server.Start("127.0.0.1", 0));
    // Tiles outside the grid answer 404; the layer gives up on them.
    TileConfig config;
    config.urlTemplate = "http://127.0.0.1:" + QString::number(server.port()) + "/nothing/{z}/{x}/{y}.png";
    TileLayer layer;
    layer.Configure(config);
    geomapview::ViewState v;
    v.zoom = 3;
    v.width = v.height = 256;
    v.CentreOn(0, 0);
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        EXPECT_FALSE(layer.Draw(p, v));
    }
    ASSERT_TRUE(uitest::RunUntil([&] { return layer.pending() == 0; }, 20000));
    QPainter p(&image);
    EXPECT_FALSE(layer.Draw(p, v));
    EXPECT_EQ(layer.pending(), 0);  // failed tiles are not asked again
    EXPECT_EQ(image.pixelColor(128, 128), QColor(Qt::black));
}

}  // namespace
