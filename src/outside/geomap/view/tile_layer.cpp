/*
 * Draws a raster map from tiles named by a URL template, with a memory cache, a disk cache and the
 * network behind it. Draw paints what memory holds and passes missing tiles that are neither under
 * way nor failed to Want, which tries the disk on a worker. A miss enters queue_, and Pump turns
 * queued keys into a limited number of running requests. Images from disk and network both end in
 * Arrived, which stores them and emits tileArrived. Configure must come first: without a template
 * Draw does nothing and returns false.
 */
#include "outside/geomap/view/tile_layer.h"
#include "outside/geomap/view/base_layer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QThreadPool>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <cmath>

#include "port/ini.h"
#include "port/paths.h"

namespace geomapview {
namespace {

constexpr qint64 kMaxTileBytes = 2 << 20;

// Gives a null image for empty, oversized or undecodable data and for pictures above 1024 pixels
// on a side; callers treat null as a tile they did not get. The premultiplied format spares
// QPainter a conversion at each draw.
QImage DecodeTile(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxTileBytes) return {};
    QImage image = QImage::fromData(bytes);
    if (image.isNull() || image.width() > 1024 || image.height() > 1024) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

TileConfig ReadTileConfig(const QString& host, int port) {
    const std::string path = port::GetDataRoot() + "geomap.ini";
    TileConfig c;
    QString url = QString::fromStdString(port::GetProfileString("TILES", "Url", "", path)).trimmed();
    if (url.contains("{host}") || url.contains("{port}")) {
        // A template that needs the map address gives no tiles while the host is empty or the port
        // is not positive.
        if (host.isEmpty() || port <= 0) url.clear();
        url.replace("{host}", host);
        url.replace("{port}", QString::number(port));
    }
    // Only the part before the first brace is parsed, so the placeholders still in the template
    // play no part in finding the scheme. A template that begins with a brace has no scheme and is
    // refused.
    const QUrl parsed(url.left(url.indexOf('{') < 0 ? url.size() : url.indexOf('{')));
    if (!url.isEmpty() && parsed.scheme() != "http" && parsed.scheme() != "https") url.clear();
    if (!url.contains("{z}") || !url.contains("{x}") || !url.contains("{y}")) url.clear();
    c.urlTemplate = url;
    c.datum = std::clamp(port::GetProfileInt("TILES", "Datum", 0, path), 0, 2);
    c.maxZoom = std::clamp(port::GetProfileInt("TILES", "MaxZoom", 18, path), kMinZoom, kMaxZoom);
    c.timeoutMs = std::clamp(port::GetProfileInt("TILES", "TimeoutMs", 15000, path), 500, 120000);
    c.parallel = std::clamp(port::GetProfileInt("TILES", "Parallel", 6, path), 1, 16);
    if (!url.isEmpty()) {
        // The name is derived after host and port are filled in, so another source gets its own
        // directory and tiles with the same z, x and y do not mix.
        const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
        c.cacheDir = QString::fromStdString(port::GetDataRoot()) + "MapTiles/" + QString::fromLatin1(digest);
    }
    return c;
}

TileLayer::TileLayer(QObject* parent) : QObject(parent) {}

TileLayer::~TileLayer() {
    for (auto it = running_.begin(); it != running_.end(); ++it) {
        // Disconnecting comes first because abort emits finished, whose handler would take the
        // reply out of running_ during this loop and start new requests.
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
    }
}

void TileLayer::Configure(const TileConfig& config) {
    config_ = config;
    memory_.clear();
    wanted_.clear();
    queue_.clear();
    failed_.clear();
    if (enabled() && !net_) {
        net_ = new QNetworkAccessManager(this);
        net_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
}

QString TileLayer::TileUrl(const QString& tmpl, int z, int x, int y) {
    QString url = tmpl;
    url.replace("{z}", QString::number(z));
    url.replace("{x}", QString::number(x));
    url.replace("{y}", QString::number(y));
    return url;
}

QString TileLayer::CachePath(int z, int x, int y) const {
    if (config_.cacheDir.isEmpty()) return {};
    return QString("%1/%2/%3/%4.tile").arg(config_.cacheDir).arg(z).arg(x).arg(y);
}

bool TileLayer::Draw(QPainter& painter, const ViewState& view) {
    if (!enabled()) return false;
    const int z = std::min(view.zoom, config_.maxZoom);
    const double scale = std::ldexp(1.0, view.zoom - z);  // over-zoom past the source's levels
    // At view zoom 18 with a maxZoom of 16, a tile is drawn 1024 pixels wide.
    const double tilePx = 256.0 * scale;
    const int n = 1 << z;
    const double left = view.WorldPxX(0), top = view.WorldPxY(0);
    // Columns may lie below 0 or past n - 1, as the world repeats sideways; rows are cut to those
    // that exist.
    const int tx0 = static_cast<int>(std::floor(left / tilePx)), ty0 = std::max(0, static_cast<int>(std::floor(top / tilePx)));
    const int tx1 = static_cast<int>(std::floor(view.WorldPxX(view.width) / tilePx));
    const int ty1 = std::min(n - 1, static_cast<int>(std::floor(view.WorldPxY(view.height) / tilePx)));
    QSet<quint64> wanted;
    bool complete = true;
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            // With 8 tiles across, column -1 is fetched as column 7 but still drawn at -1, because
            // `target` uses the unwrapped number.
            const int x = ((tx % n) + n) % n;
            const QRectF target(tx * tilePx - left, ty * tilePx - top, tilePx, tilePx);
            const quint64 key = Pack(z, x, ty);
            if (const QImage* img = memory_.object(key)) {
                painter.drawImage(target, *img);
                continue;
            }
            complete = false;
            wanted.insert(key);
            // A coarser tile stands in until this one arrives.
            for (int up = 1; up <= 3 && z - up >= 0; ++up) {
                const QImage* parent = memory_.object(Pack(z - up, x >> up, ty >> up));
                if (!parent) continue;
                // For x = 13 and up = 2 the parent is column 3 and part is 64. The source starts
                // at 64, since 13 & 3 is 1.
                const int part = 256 >> up;
                const QRect src((x & ((1 << up) - 1)) * part, (ty & ((1 << up) - 1)) * part, part, part);
                painter.drawImage(target, *parent, src);
                break;
            }
        }
    }
    wanted_ = wanted;
    // Forget queued tiles the view no longer needs; ask for the new ones.
    std::deque<quint64> keep;
    for (quint64 k : queue_)
        if (wanted_.contains(k)) keep.push_back(k);
    queue_.swap(keep);
    for (quint64 k : wanted_) {
        // queue_ and running_ cover the network side; failed_ covers both tiles that could not be
        // had and disk reads still in progress.
        bool busy = std::find(queue_.begin(), queue_.end(), k) != queue_.end();
        for (auto it = running_.begin(); !busy && it != running_.end(); ++it) busy = it.value() == k;
        if (!busy && !failed_.contains(k)) Want(static_cast<int>(k >> 48), static_cast<int>((k >> 24) & 0xFFFFFF), static_cast<int>(k & 0xFFFFFF));
    }
    Pump();
    return complete;
}

void TileLayer::Want(int z, int x, int y) {
    const quint64 key = Pack(z, x, y);
    const QString path = CachePath(z, x, y);
    if (path.isEmpty()) {
        queue_.push_back(key);
        return;
    }
    // The disk cache is read on a worker; a miss goes to the network queue.
    ++diskReads_;
    failed_.insert(key);  // not asked again while the read runs
    // The worker looks at `alive` to skip posting a result for a layer that is gone. The callback
    // checks `self` again, because the layer can be destroyed while the call waits in the event
    // queue.
    std::weak_ptr<int> alive = alive_;
    QPointer<TileLayer> self(this);
    WorkerPool().start([self, alive, key, path] {
        QByteArray bytes;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxTileBytes) bytes = f.readAll();
        QImage image = DecodeTile(bytes);
        if (alive.expired()) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, key, image] {
                if (!self) return;
                --self->diskReads_;
                // Lifts the mark set by Want. If it stayed, a tile later evicted from memory or
                // dropped from the queue could not be asked for again.
                self->failed_.remove(key);
                if (!image.isNull()) self->Arrived(key, image, false, {});
                else if (self->wanted_.contains(key)) {
                    // Reached only if the last drawn view still wants the tile, so one scrolled
                    // away during the read is not downloaded.
                    self->queue_.push_back(key);
                    self->Pump();
                }
            },
            Qt::QueuedConnection);
    });
}

void TileLayer::Pump() {
    // Also runs after each finished reply, so a freed slot is refilled and the queue drains
    // without another Draw.
    while (net_ && !queue_.empty() && running_.size() < config_.parallel) {
        const quint64 key = queue_.front();
        queue_.pop_front();
        const int z = static_cast<int>(key >> 48), x = static_cast<int>((key >> 24) & 0xFFFFFF), y = static_cast<int>(key & 0xFFFFFF);
        QNetworkRequest request(QUrl(TileUrl(config_.urlTemplate, z, x, y)));
        request.setTransferTimeout(config_.timeoutMs);
        request.setMaximumRedirectsAllowed(3);
        QNetworkReply* reply = net_->get(request);
        running_.insert(reply, key);
        // Applies the size limit while data is still coming in. The abort finishes the reply with
        // an error, so the tile ends in failed_.
        connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 got, qint64) {
            if (got > kMaxTileBytes) reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            const quint64 k = running_.take(reply);
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // This is the address after redirects, so the check covers where the data came from in
            // the end.
            const QString scheme = reply->url().scheme();
            QImage image;
            QByteArray bytes;
            if (reply->error() == QNetworkReply::NoError && status == 200 && (scheme == "http" || scheme == "https")) {
                // One byte over the limit is enough for DecodeTile to refuse an oversized reply;
                // reading just up to the limit would hide the excess.
                bytes = reply->read(kMaxTileBytes + 1);
                image = DecodeTile(bytes);
            }
            // The key stays in failed_ until Configure clears the set, so redraws do not repeat
            // the request.
            if (image.isNull()) failed_.insert(k);
            else Arrived(k, image, true, bytes);
            Pump();
        });
    }
}

void TileLayer::Arrived(quint64 key, QImage image, bool fromNetwork, QByteArray bytes) {
    // The cache takes ownership of the image and drops the least recently used ones once it holds
    // 512.
    memory_.insert(key, new QImage(std::move(image)));
    if (fromNetwork) {
        const QString path = CachePath(static_cast<int>(key >> 48), static_cast<int>((key >> 24) & 0xFFFFFF),
                                       static_cast<int>(key & 0xFFFFFF));
        if (!path.isEmpty()) {
            WorkerPool().start([path, bytes] {
                QDir().mkpath(QFileInfo(path).path());
                // QSaveFile puts the file in place only on commit, so a disk read does not meet a
                // half-written tile. The bytes are stored as received, not encoded again.
                QSaveFile f(path);
                if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) f.commit();
            });
        }
    }
    emit tileArrived();
}

}  // namespace geomapview
