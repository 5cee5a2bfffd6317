#pragma once
// The optional raster layer: XYZ tiles from a URL template ("{z}", "{x}", "{y}",
// and "{host}", "{port}" of the platform's map address), fetched with QtNetwork
// (http and https only), kept in memory and in a disk cache under the data root.
// Off unless a template is configured.
#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <deque>
#include <memory>

#include "outside/geomap/view/projection.h"

class QNetworkAccessManager;
class QNetworkReply;
class QPainter;

namespace geomapview {

struct TileConfig {
    QString urlTemplate;  // empty: no tiles
    int datum = 0;        // datum kind of the tile source
    int maxZoom = 18;
    int timeoutMs = 15000;
    int parallel = 6;
    QString cacheDir;  // "" : no disk cache
};

// [TILES] of geomap.ini in the data root: Url, Datum, MaxZoom, TimeoutMs,
// Parallel; the platform's map address fills {host} and {port}. A template whose
// scheme is not http or https is refused (no tiles).
TileConfig ReadTileConfig(const QString& host, int port);

class TileLayer : public QObject {
    Q_OBJECT
public:
    explicit TileLayer(QObject* parent = nullptr);
    ~TileLayer() override;
    void Configure(const TileConfig& config);
    bool enabled() const { return !config_.urlTemplate.isEmpty(); }
    const TileConfig& config() const { return config_; }
    // Draws the tiles of the view that are at hand and asks for the missing ones;
    // true when every tile of the view was drawn.
    bool Draw(QPainter& painter, const ViewState& view);
    int pending() const { return static_cast<int>(queue_.size() + running_.size() + diskReads_); }
    static QString TileUrl(const QString& tmpl, int z, int x, int y);

signals:
    void tileArrived();

private:
    struct Key {
        int z, x, y;
    };
    static quint64 Pack(int z, int x, int y) { return (quint64(z) << 48) | (quint64(uint32_t(x)) << 24) | uint32_t(y); }
    void Want(int z, int x, int y);
    void Pump();
    void Arrived(quint64 key, QImage image, bool fromNetwork, QByteArray bytes);
    QString CachePath(int z, int x, int y) const;

    TileConfig config_;
    QNetworkAccessManager* net_ = nullptr;
    QCache<quint64, QImage> memory_{512};
    QSet<quint64> wanted_;     // tiles of the last drawn view
    std::deque<quint64> queue_;
    QHash<QNetworkReply*, quint64> running_;
    QSet<quint64> failed_;
    int diskReads_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace geomapview
