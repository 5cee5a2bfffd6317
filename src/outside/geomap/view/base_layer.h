#pragma once
// The offline base map: the four resolutions of the binned world file, loaded
// once per process off the GUI thread, and drawn with QPainter into a view image.
#include <QtCore/QObject>
#include <QtCore/QThreadPool>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <memory>
#include <mutex>
#include <string>

#include "outside/geomap/basemap_format.h"
#include "outside/geomap/view/projection.h"

namespace geomapview {

struct BaseMapSet {
    std::shared_ptr<const geomap::BaseMapData> crude, low, intermediate, high;
    // The resolution for a zoom level (the nearest one loaded when it is missing).
    const geomap::BaseMapData* ForZoom(int zoom) const;
};

struct BasePalette {
    QColor sea{170, 211, 223}, land{242, 239, 233}, coast{110, 145, 165}, border{150, 120, 150},
        river{140, 185, 215};
};

// Lives on the GUI thread; loads on a worker and says `loaded` there when done
// (also when files were missing: the map then shows sea only).
class BaseMapStore : public QObject {
    Q_OBJECT
public:
    static BaseMapStore& Instance();
    // Starts loading from `folder` (ends with '/') unless loading started already.
    void Load(const std::string& folder);
    bool IsLoaded() const;
    std::shared_ptr<const BaseMapSet> Get() const;
    // Tests and tools: loads at once on the caller's thread.
    void LoadNow(const std::string& folder);
    void Reset();

signals:
    void loaded();

private:
    BaseMapStore() = default;
    static std::shared_ptr<BaseMapSet> ReadSet(const std::string& folder);
    void Finish(std::shared_ptr<BaseMapSet> set);
    mutable std::mutex mu_;
    bool started_ = false;
    bool loaded_ = false;
    std::shared_ptr<const BaseMapSet> set_;
};

// The map's own worker pool (base-map renders, tile decoding and cache writes).
// Drawing and decoding need Qt's globals, which the process destroys at exit; so
// before those go, the pool drops what has not started and waits for what runs.
QThreadPool& WorkerPool();

// Draws the base map of `view` into `image` (the view's size); safe on any
// thread. Bins outside the view are skipped; the part of a bin that no fill ring
// crosses is filled as the base map's land test says for its middle, and the
// rings that do cross are cut to the view first, so the fill never depends on
// how the painter treats coordinates far outside the image.
void RenderBaseMap(QImage& image, const ViewState& view, const BaseMapSet* set, const BasePalette& palette = {});

}  // namespace geomapview
