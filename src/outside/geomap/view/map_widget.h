#pragma once
// The map widget: a Web-Mercator view over the offline base map and the optional
// tile layer, with the callers' vehicles, markers, regions and tracks, a toolbar
// of numbered buttons, drawing tools, object menus and popups.
//
// Layers: the base map is drawn on a worker into an image with a margin around
// the view and reused while panning; markers and track lines are drawn into a
// second cached image, again only when the zoom or the objects change or the
// view leaves the margin; vehicles, track markers and the tool are drawn on
// every paint. Positions come in the map's datum and are drawn in the drawing
// datum (WGS-84, or that of the tile source).
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "outside/geomap/view/map_objects.h"
#include "outside/geomap/view/projection.h"
#include "outside/geomap/view/screen_index.h"

class QTimer;
class QToolButton;
class QTextDocument;

namespace portui {
class CWnd;
}

namespace geomapview {

class MapTool;
class TileLayer;
struct BaseMapSet;
class PopupPanel;

class MapWidget : public QWidget {
    Q_OBJECT
public:
    // (key, group, item) of a pick in a vehicle's menu.
    using MenuPickFn = std::function<void(uint32_t, int, int)>;
    // (code, text1, text2, text3) of a drawing or a tool.
    using ReportFn = std::function<void(int, const QString&, const QString&, const QString&)>;

    // `mapType` is the callers' map type; `typeList` the map types on offer.
    MapWidget(QWidget* parent, int mapType, const QString& typeList, portui::CWnd* host = nullptr);
    ~MapWidget() override;

    void SetMenuPick(MenuPickFn fn) { menuPick_ = std::move(fn); }
    // Asked for a vehicle's menu right before it shows (the menu may be made then).
    void SetMenuWanted(std::function<void(uint32_t)> fn) { menuWanted_ = std::move(fn); }
    // Asked for a vehicle's popup texts right before its popup shows or is made again
    // (the texts may be set then): only what is shown is ever made.
    void SetTextsWanted(std::function<void(uint32_t)> fn) { textsWanted_ = std::move(fn); }
    void SetReport(ReportFn fn) { report_ = std::move(fn); }
    void SetPlatformAddress(const QString& host, int port);

    // Datums: positions from and to the callers.
    int mapDatum() const { return mapDatum_; }
    int drawDatum() const { return drawDatum_; }
    WorldPt ToWorld(double lon, double lat) const;     // map datum in
    std::pair<double, double> MapLonLatAt(QPointF p) const;  // map datum out
    std::pair<double, double> MapLonLatOf(WorldPt p) const;

    // View.
    const ViewState& view() const { return view_; }
    void SetCentre(double lon, double lat, int zoom);  // map datum; zoom 0 keeps the zoom
    void PanPixels(QPointF delta);
    void ZoomAt(int zoom, QPointF anchor);
    void ZoomToRect(const QRectF& rect);
    bool IsBaseReady() const;  // the base layer of the current view is drawn

    // Toolbar buttons 1-18.
    void ShowButton(int button, bool show);
    void SetButtonState(int button, int state);
    bool IsButtonShown(int button) const;
    void PressButton(int button);  // as a click on it
    int activeTool() const { return toolButton_; }

    // Objects (the MAP_ functions reach them here).
    VehicleStore& vehicles() { return vehicles_; }
    // The vehicles and cluster badges the last paint drew.
    const std::vector<VehicleItem>& items() const { return items_; }
    std::map<int32_t, std::shared_ptr<MapShape>>& shapes() { return shapes_; }
    std::map<uint32_t, std::shared_ptr<MapTrack>>& tracks() { return tracks_; }
    void SelectVehicle(uint32_t key);
    void SelectShape(int32_t id);
    void SelectTrackMarker(uint32_t track, int id);
    // Something changed: `lines` when markers or track lines did (cached layer).
    void Changed(bool lines);
    // A vehicle moved or its texts changed: its open popup follows. The map is drawn
    // again only when the vehicle is in view now or `wasShown` (it was before), and
    // changes of vehicles are drawn together: at most one redraw for them every
    // kVehicleRedrawMs (a fleet reporting thousands of states a second would
    // otherwise lay the whole fleet out again between every two of them).
    static constexpr int kVehicleRedrawMs = 200;
    void VehicleUpdated(uint32_t key, bool wasShown = true);
    // The texts of a vehicle changed: its open popup shows them, asked for again when
    // `ask` (nothing happens when its popup is not open).
    void VehicleTextsChanged(uint32_t key, bool ask);
    // The vehicle whose popup is open (0: none, or another object's).
    uint32_t popupVehicle() const;
    void VehicleRemoved(uint32_t key, bool wasShown = true);  // after the store dropped it
    // The vehicle is placed and within the drawn area (with the margin vehicles and
    // their clusters take), or selected.
    bool IsShown(const MapVehicle& v) const;
    // Redraws asked for by vehicle changes (tests see what a change costs).
    uint64_t vehicleRedraws() const { return vehicleRedraws_; }
    // A redraw for vehicle changes is waiting for its turn.
    bool vehicleRedrawPending() const;

    // What is under a widget point.
    struct Hit {
        enum Kind { None, Vehicle, Cluster, Shape, TrackMarker } kind = None;
        uint32_t key = 0;  // vehicle key, track handle
        int32_t id = 0;    // shape id, track marker id
        QPointF at;
    };
    Hit HitTest(QPoint p) const;
    // The popup now shown ("" when none), as the document holds it.
    QString popupHtml() const;
    QString popupText() const;  // as the operator reads it
    bool popupShown() const;

    // Used by the tools.
    void Report(int code, const QString& t1, const QString& t2, const QString& t3);
    void ToolDone();
    void Pick(QPoint p, Qt::MouseButton button, QPoint globalPos);
    static QString FormatDegrees(double v);

    // Options of buttons 17 and 18.
    bool labelsOn() const { return labels_; }
    bool clusteringOn() const { return clustering_; }
    void SetClustering(bool on);

    // Draws everything at once into an image of the widget's size (the caches
    // are used and refreshed as for a paint); for screenshots and benchmarks.
    QImage Snapshot();
    // Draws the base layer of the current view now, on this thread.
    void RenderBaseNow();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    struct Cache {
        QImage image;
        ViewState view;  // what the image shows (view plus margin)
        bool valid = false;
    };
    void PaintAll(QPainter& painter);
    // The fill under a view whose base map is not drawn yet.
    QColor InterimFill() const;
    void PaintLines(QPainter& painter, const ViewState& v);
    void PaintVehicles(QPainter& painter);
    void PaintTrackMarkers(QPainter& painter);
    void DrawCache(QPainter& painter, const Cache& cache) const;
    bool CacheCovers(const Cache& cache) const;
    ViewState MarginView() const;
    void RequestBase();
    void VehicleRedraw();
    void BuildToolbar();
    void LayoutToolbar();
    void ShowPopup(const QString& html, QPointF at);
    void HidePopup();
    void ShowVehicleMenu(uint32_t key, QPoint globalPos);
    void ShowMapTypeMenu(QPoint globalPos);
    void SetTool(int button);
    QString VehiclePopup(const MapVehicle& v) const;
    // Shows the popup of a placed vehicle at `at` (its own position when null), its
    // texts asked for first; false when the vehicle is gone or not placed.
    bool ShowVehiclePopup(uint32_t key, const QPointF* at = nullptr);
    QString ShapePopup(const MapShape& s) const;
    QString TrackMarkerPopup(const TrackMarker& m) const;

    portui::CWnd* host_ = nullptr;
    int mapType_ = 0;
    QString typeList_;
    int mapDatum_ = 0, drawDatum_ = 0;
    ViewState view_;
    VehicleStore vehicles_;
    std::map<int32_t, std::shared_ptr<MapShape>> shapes_;
    std::map<uint32_t, std::shared_ptr<MapTrack>> tracks_;
    uint32_t selectedVehicle_ = 0;
    int32_t selectedShape_ = 0;
    uint32_t popupVehicle_ = 0;  // the vehicle whose popup is open (0: none or another object)
    bool labels_ = true, clustering_ = true;

    Cache base_, lines_;
    bool linesDirty_ = true;
    uint64_t baseGeneration_ = 0;
    bool baseRequested_ = false;
    ViewState baseRequestedView_;
    std::shared_ptr<const BaseMapSet> baseSet_;
    TileLayer* tiles_ = nullptr;

    std::array<QToolButton*, 19> buttons_{};
    std::unique_ptr<MapTool> tool_;
    int toolButton_ = 11;
    PopupPanel* popup_ = nullptr;

    // What the last paint drew, for hit tests.
    std::vector<VehicleItem> items_;
    HitGrid grid_;
    struct MarkerHit {
        uint32_t track;
        int id;
    };
    std::vector<MarkerHit> markerHits_;

    MenuPickFn menuPick_;
    std::function<void(uint32_t)> menuWanted_;
    std::function<void(uint32_t)> textsWanted_;
    bool askingTexts_ = false;  // within textsWanted_ (texts set then need no new popup)
    ReportFn report_;
    uint64_t vehicleRedraws_ = 0;
    QTimer* vehicleRedraw_ = nullptr;  // single shot: the vehicles' next redraw
    QString platformHost_;
    int platformPort_ = 0;
    int wheelAccum_ = 0;
};

// The datum kind of the positions a map type takes: 3 BD-09, 0 (with a Chinese
// language file) GCJ-02, otherwise WGS-84. Kind 3 (type 9) is never defined
// beyond its number and is taken as WGS-84.
int DatumOfMapType(int mapType);
void SetLanguageIsChinese(bool chinese);

}  // namespace geomapview
