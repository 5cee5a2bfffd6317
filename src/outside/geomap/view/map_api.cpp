// The MAP_ functions over the map widget.
#include <QtCore/QEvent>
#include <QtCore/QFileInfo>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "outside/geomap/coord_list.h"
#include "outside/geomap/view/base_layer.h"
#include "outside/geomap/view/geomapview.h"
#include "outside/geomap/view/map_widget.h"
#include "port/handle_table.h"
#include "port/ini.h"
#include "port/paths.h"
#include "port/ui/portui.h"

using geomapview::MapWidget;

namespace {

// The state behind one MAP_HANDLE. The handle table holds the owning reference, while the widget's
// hooks, the event filter and Globals::live hold weak ones, so freeing the handle lets the
// instance go even if the widget lingers.
struct MapInstance {
    // Qt may destroy the widget together with its parent window. The QPointer then turns null and
    // Find treats the handle as unknown.
    QPointer<MapWidget> widget;
    QPointer<QWidget> parent;
    int type = 0;
    // the view as the map opened (centre in world pixels, zoom): a map left so is not saved
    double openedCx = 0, openedCy = 0;
    int openedZoom = 0;
    uint64_t handled = 0;  // when the operator last handled the map itself (0: never)
    // Marker ids are handles of this table, so they belong to one map. Each shape is also held in
    // the widget's shapes(), and both must be kept in step.
    port::HandleTable<geomapview::MapShape> markers;
    MAP_ClickMenuCB menuCb = nullptr;
    void* menuUser = nullptr;
    MAP_VehiMenuRequestCB menuRequestCb = nullptr;
    void* menuRequestUser = nullptr;
    MAP_VehiTextRequestCB textRequestCb = nullptr;
    void* textRequestUser = nullptr;
    MAP_MapMarkerCB markerCb = nullptr;
    void* markerUser = nullptr;
};

// Holds the map's handle instead of a pointer, so a track whose map was freed fails in Find and
// never reaches a dead widget.
struct TrackRef {
    MAP_HANDLE map = 0;
};

port::HandleTable<MapInstance>& Maps() {
    static port::HandleTable<MapInstance> maps;
    return maps;
}
port::HandleTable<TrackRef>& Tracks() {
    static port::HandleTable<TrackRef> tracks;
    return tracks;
}

// State shared by the maps of the process. It has no lock: the functions that use it check for the
// GUI thread first, and the event filter runs there too.
struct Globals {
    QString host;
    int port = 0;
    bool loadPos = false;
    QString languageFile;
    std::vector<std::weak_ptr<MapInstance>> live;  // maps made, for address changes
    // Serves as a clock: a map's handled value is the count at its latest handling, so the larger
    // of two values belongs to the map handled later.
    uint64_t handledCount = 0;  // the operator's handlings of any map, counted
    uint64_t savedHandled = 0;  // the handling of the place written in this process
};
Globals& G() {
    static Globals g;
    return g;
}

// Notes each time the operator handles a map with the pointer, the wheel or the keys (on
// the map or its tool buttons): the place kept is the one of the map last handled.
class HandledNote final : public QObject {
public:
    // The map widget is passed as parent, so the filter is deleted with it.
    HandledNote(QObject* parent, std::weak_ptr<MapInstance> map) : QObject(parent), map_(std::move(map)) {}

protected:
    // Only watches: the base class returns false, so the event goes on to the widget as usual.
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress: case QEvent::MouseButtonDblClick: case QEvent::Wheel: case QEvent::KeyPress:
            // Counting before storing makes the first handling 1, which leaves 0 free to mean
            // never handled.
            if (auto m = map_.lock()) m->handled = ++G().handledCount;
            break;
        default: break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::weak_ptr<MapInstance> map_;
};

// A null text becomes an empty one, so optional texts need no check of their own in the functions
// below.
QString W(const wchar_t* s) { return s ? QString::fromWCharArray(s) : QString(); }

bool Number(const wchar_t* text, double lo, double hi, double& out) {
    bool ok = false;
    const double v = W(text).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

// The map of a handle, only on the GUI thread and while its widget lives.
std::shared_ptr<MapInstance> Find(MAP_HANDLE map) {
    // The thread test comes before the table is touched. Callers keep the returned shared_ptr for
    // the whole call, so the instance survives even if a callback frees the map meanwhile.
    if (!portui::IsGuiThread()) return nullptr;
    auto m = Maps().Get(map);
    return m && m->widget ? m : nullptr;
}

// Sets one of a map's callbacks with its user value; 1 for an unknown map.
template <class Callback>
int SetCallback(MAP_HANDLE map, Callback MapInstance::*callback, void* MapInstance::*userOf, Callback cb, void* user) {
    auto m = Find(map);
    if (!m) return 1;
    (*m).*callback = cb;
    (*m).*userOf = user;
    return 0;
}

// The map and the track of a track handle.
std::pair<std::shared_ptr<MapInstance>, geomapview::MapTrack*> FindTrack(MAP_TRACK track) {
    // Resolves in steps: track handle to map handle, map handle to a living map, then the track in
    // that map's widget. The track pointer is borrowed from the widget's table and is valid only
    // until that entry is erased, so callers must not keep it.
    auto ref = Tracks().Get(track);
    if (!ref) return {nullptr, nullptr};
    auto m = Find(ref->map);
    if (!m) return {nullptr, nullptr};
    auto it = m->widget->tracks().find(track);
    if (it == m->widget->tracks().end()) return {nullptr, nullptr};
    return {m, it->second.get()};
}

// MAP_InitMap reads the saved place from this file and MAP_FreeMap writes it, so both must use the
// same path.
std::string ViewIni() { return port::GetDataRoot() + "geomap.ini"; }

}  // namespace

int MAP_Initialize() {
    if (!portui::IsGuiThread()) return 1;
    // Returns before the files are read; MAP_IsLoadComplete tells when they are. A second call
    // does nothing, because the store remembers that loading has started.
    geomapview::BaseMapStore::Instance().Load(port::GetAppDir() + "BaseMap/");
    return 0;
}

int MAP_UnInitialize() {
    // Closes no maps: each one stays open until MAP_FreeMap is called for it.
    if (!portui::IsGuiThread()) return 1;
    return 0;
}

int MAP_InitLangague(const wchar_t* languageFile) {
    if (!portui::IsGuiThread()) return 1;
    G().languageFile = W(languageFile);
    // The whole file name is compared, without folder and letter case: "lang/Chinese" selects
    // Chinese, but "Chinese.txt" does not, since the extension counts.
    const QString base = QFileInfo(G().languageFile).fileName().toLower();
    geomapview::SetLanguageIsChinese(base == "chinese");
    return 0;
}

int MAP_SetBrowserType(int) { return 0; }
int MAP_LoadSkin(int) { return 0; }

int MAP_SetMapIPPort(const wchar_t* address, int port) {
    if (!portui::IsGuiThread() || port < 0 || port > 65535) return 1;
    G().host = W(address).trimmed();
    // Stored as well as passed on, because MAP_InitMap hands the address to maps made later.
    G().port = port;
    // Maps already open follow the new address.
    auto& live = G().live;
    for (auto it = live.begin(); it != live.end();) {
        auto m = it->lock();
        // Entries are dropped here once their map was freed or its widget destroyed. erase returns
        // the next entry, so the loop must not advance as well.
        if (!m || !m->widget) {
            it = live.erase(it);
            continue;
        }
        m->widget->SetPlatformAddress(G().host, G().port);
        ++it;
    }
    return 0;
}

int MAP_SetMapLoadPos(int on) {
    if (!portui::IsGuiThread()) return 1;
    // Read when a map opens and again when it is freed, so it must be set before MAP_InitMap for
    // the saved place to be used.
    G().loadPos = on != 0;
    return 0;
}

int MAP_IsInstallMapInfo() { return 0; }

int MAP_InitMap(int type, portui::CWnd* parent, int zoom, const wchar_t* lon, const wchar_t* lat, int,
                const wchar_t*, int, const wchar_t* typeList, MAP_HANDLE* map) {
    if (!portui::IsGuiThread() || !parent || !parent->widget() || !map) return 1;
    double x = 0, y = 0;
    // One bad coordinate resets both. Number may have filled x before the latitude failed, and the
    // map would otherwise open at a mix of a given longitude and latitude 0. Opening goes on,
    // unlike in MAP_SetCenter.
    if (!Number(lon, -540, 540, x) || !Number(lat, -90, 90, y)) x = 0, y = 0;
    auto inst = std::make_shared<MapInstance>();
    inst->type = type;
    inst->parent = parent->widget();
    auto* widget = new MapWidget(parent->widget(), type, W(typeList), parent);
    inst->widget = widget;
    widget->SetPlatformAddress(G().host, G().port);
    widget->setGeometry(parent->widget()->rect());
    // The saved place wins over the caller's centre and zoom, but only if all three parts read as
    // numbers, as in "121.473700,31.230400,12". Otherwise the caller's values stand.
    if (G().loadPos) {
        const std::string section = "VIEW_" + std::to_string(type);
        const QString saved = QString::fromStdString(port::GetProfileString(section, "Centre", "", ViewIni()));
        const QStringList parts = saved.split(',');
        bool okx = false, oky = false, okz = false;
        if (parts.size() == 3) {
            const double sx = parts[0].toDouble(&okx), sy = parts[1].toDouble(&oky);
            const int sz = parts[2].toInt(&okz);
            if (okx && oky && okz && std::isfinite(sx) && std::isfinite(sy)) x = sx, y = sy, zoom = sz;
        }
    }
    widget->SetCentre(x, y, std::clamp(zoom, geomapview::kMinZoom, geomapview::kMaxZoom));
    // Read back from the widget after SetCentre, so these are the values the view really took.
    // MAP_FreeMap compares against them to tell whether the map moved.
    inst->openedCx = widget->view().cx;
    inst->openedCy = widget->view().cy;
    inst->openedZoom = widget->view().zoom;
    widget->show();
    // The hooks below live inside the widget. A strong reference there would keep the instance
    // alive after its handle was removed.
    std::weak_ptr<MapInstance> weak = inst;
    const MAP_HANDLE handle = Maps().Add(inst);
    // Without a handle nobody could free the map later, so the widget is deleted at once. No hook
    // is set yet, so a plain delete is enough.
    if (!handle) {
        delete widget;
        return 1;
    }
    auto* note = new HandledNote(widget, weak);
    widget->installEventFilter(note);
    // An event filter sees only the object it is installed on, so the tool buttons and other
    // children need it too. Children created after this point are not covered.
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(note);
    // The callback is looked up at the time of the pick, so it may be set or changed after the map
    // was made. The locked pointer keeps the instance alive if the callee frees the map during the
    // call.
    widget->SetMenuPick([weak](uint32_t key, int group, int item) {
        if (auto m = weak.lock(); m && m->menuCb) m->menuCb(key, group, item, m->menuUser);
    });
    widget->SetMenuWanted([weak](uint32_t key) {
        if (auto m = weak.lock(); m && m->menuRequestCb) m->menuRequestCb(key, m->menuRequestUser);
    });
    widget->SetTextsWanted([weak](uint32_t key) {
        if (auto m = weak.lock(); m && m->textRequestCb) m->textRequestCb(key, m->textRequestUser);
    });
    widget->SetReport([weak](int code, const QString& a, const QString& b, const QString& c) {
        auto m = weak.lock();
        if (!m || !m->markerCb) return;
        // Named copies keep the three texts alive until the callback returns; the callee must copy
        // what it wants to keep.
        const std::wstring wa = a.toStdWString(), wb = b.toStdWString(), wc = c.toStdWString();
        m->markerCb(code, wa.c_str(), wb.c_str(), wc.c_str(), m->markerUser);
    });
    G().live.push_back(inst);
    *map = handle;
    return 0;
}

int MAP_InitMap(int type, port::HWND parent, int zoom, const wchar_t* lon, const wchar_t* lat, int reserved,
                const wchar_t* skin, int flag, const wchar_t* typeList, MAP_HANDLE* map) {
    if (!portui::IsGuiThread()) return 1;
    // A null window from FromHandle is refused by the parent check in the other overload.
    return MAP_InitMap(type, portui::CWnd::FromHandle(parent), zoom, lon, lat, reserved, skin, flag, typeList, map);
}

int MAP_IsLoadComplete(MAP_HANDLE map) {
    return Find(map) && geomapview::BaseMapStore::Instance().IsLoaded() ? 0 : 1;
}

int MAP_SetClickMenuCB(MAP_HANDLE map, void* user, MAP_ClickMenuCB cb) {
    // A null cb switches the call off, because the hooks set in MAP_InitMap test the pointer each
    // time.
    return SetCallback(map, &MapInstance::menuCb, &MapInstance::menuUser, cb, user);
}

int MAP_SetVehiMenuRequestCB(MAP_HANDLE map, void* user, MAP_VehiMenuRequestCB cb) {
    return SetCallback(map, &MapInstance::menuRequestCb, &MapInstance::menuRequestUser, cb, user);
}

int MAP_SetVehiTextRequestCB(MAP_HANDLE map, void* user, MAP_VehiTextRequestCB cb) {
    return SetCallback(map, &MapInstance::textRequestCb, &MapInstance::textRequestUser, cb, user);
}

int MAP_SetMapMarkerCB(MAP_HANDLE map, void* user, MAP_MapMarkerCB cb) {
    return SetCallback(map, &MapInstance::markerCb, &MapInstance::markerUser, cb, user);
}

int MAP_ShowToolbar(MAP_HANDLE map, int button, int show) {
    auto m = Find(map);
    if (!m || button < 1 || button > 18) return 1;
    m->widget->ShowButton(button, show != 0);
    return 0;
}

int MAP_ChangeToolbar(MAP_HANDLE map, int button, int state) {
    auto m = Find(map);
    if (!m || button < 1 || button > 18) return 1;
    m->widget->SetButtonState(button, state);
    return 0;
}

int MAP_MoveWnd(MAP_HANDLE map) {
    auto m = Find(map);
    if (!m || !m->parent) return 1;
    // The map fills its parent's client area from the top left corner. The caller uses this after
    // resizing the parent.
    m->widget->setGeometry(m->parent->rect());
    return 0;
}

int MAP_SetCenter(MAP_HANDLE map, const wchar_t* lon, const wchar_t* lat, int zoom, int) {
    auto m = Find(map);
    double x = 0, y = 0;
    // Bad coordinates leave the view where it was.
    if (!m || !Number(lon, -540, 540, x) || !Number(lat, -90, 90, y)) return 1;
    m->widget->SetCentre(x, y, zoom);
    return 0;
}

int MAP_FreeMap(MAP_HANDLE map) {
    auto m = Find(map);
    if (!m) return 1;
    // Taken now because the widget is still needed after its handle is removed below.
    MapWidget* w = m->widget;
    // The maps of one type share their place, written by a map that moved or zoomed since
    // it opened (one left as it opened, a page never shown, keeps the place as it was).
    // Once the operator handled a map, only the map handled last writes it: a map moved
    // by the program alone (the replay map on a found track) never puts its place over
    // the one the operator chose on another, whichever is freed last.
    const auto& v = w->view();
    // Half a world pixel of tolerance keeps rounding from counting as a move, while any change of
    // zoom counts.
    const bool moved = v.zoom != m->openedZoom || std::abs(v.cx - m->openedCx) > 0.5 || std::abs(v.cy - m->openedCy) > 0.5;
    // Say map A was last handled at 1 and map B at 2. If B is freed first it stores 2, and A then
    // fails 1 >= 2 and leaves the place alone. If A is freed first it writes, and B writes over
    // it. A map never handled may write only while no map has been handled.
    const bool chosen = m->handled != 0 ? m->handled >= G().savedHandled : G().handledCount == 0;
    if (G().loadPos && moved && chosen) {
        G().savedHandled = m->handled;
        // the centre of the view as it was last laid out: a resize the widget got while
        // hidden reaches the view only when it shows again
        const auto c = w->MapLonLatAt(QPointF(w->view().width / 2.0, w->view().height / 2.0));
        // Six decimals of a degree are about 0.1 m. The order centre longitude, latitude, zoom is
        // the one MAP_InitMap splits at the commas.
        const std::string value = QString("%1,%2,%3").arg(c.first, 0, 'f', 6).arg(c.second, 0, 'f', 6).arg(w->view().zoom).toStdString();
        port::WriteProfileString("VIEW_" + std::to_string(m->type), "Centre", value, ViewIni());
    }
    // Track handles sit in a table shared by all maps, so removing the map alone would leave them
    // behind. The loop walks the widget's own table, which this removal does not change.
    for (const auto& [track, unused] : w->tracks()) Tracks().Remove(track);
    // From here the handle resolves to nothing, but m keeps the instance until the function
    // returns. Hooks that fire later, before the widget is deleted, find their weak pointer empty.
    Maps().Remove(map);
    // the last map gone: the maps made next (the next session's) start without handlings
    if (Maps().size() == 0) G().handledCount = G().savedHandled = 0;
    // Deletion waits for the event loop, so the widget is hidden now to vanish at once.
    w->hide();
    w->deleteLater();  // may be inside one of its own callbacks
    return 0;
}

// ---- vehicles -------------------------------------------------------------------------

int MAP_InsertVehicle(MAP_HANDLE map, uint32_t key) {
    auto m = Find(map);
    if (!m || !m->widget->vehicles().Insert(key)) return 1;
    return 0;
}

int MAP_SetVehicleName(MAP_HANDLE map, uint32_t key, const wchar_t* name) {
    auto m = Find(map);
    geomapview::MapVehicle* v = m ? m->widget->vehicles().Find(key) : nullptr;
    if (!v) return 1;
    // Slot 0 holds the name. The functions that set speed, time and state hand it back unchanged.
    v->SetText(0, W(name));
    m->widget->VehicleUpdated(key, m->widget->IsShown(*v));
    return 0;
}

int MAP_SetVehiIcon(MAP_HANDLE map, uint32_t key, int icon) {
    auto m = Find(map);
    geomapview::MapVehicle* v = m ? m->widget->vehicles().Find(key) : nullptr;
    if (!v) return 1;
    // The limits are those of the 16-bit field: -1 becomes 0 and 70000 becomes 65535, where a bare
    // cast would wrap to another icon.
    v->iconType = static_cast<uint16_t>(std::clamp(icon, 0, 0xFFFF));
    m->widget->VehicleUpdated(key, m->widget->IsShown(*v));
    return 0;
}

int MAP_SetVehiMenu(MAP_HANDLE map, uint32_t key, int group, const wchar_t* caption, int hasItems) {
    auto m = Find(map);
    if (!m || !m->widget->vehicles().Find(key) || group < 0 || group > 255) return 1;
    // Replaces only the caption and the flag; items already in the group stay.
    auto& g = m->widget->vehicles().MenuOf(key).groups[group];
    g.caption = W(caption);
    g.flag = hasItems;
    return 0;
}

int MAP_SetVehiPopMenuName(MAP_HANDLE map, uint32_t key, int group, int item, const wchar_t* caption) {
    auto m = Find(map);
    if (!m || !m->widget->vehicles().Find(key) || group < 0 || group > 255 || item < 0 || item > 254) return 1;
    m->widget->vehicles().MenuOf(key).groups[group].items[item] = W(caption);
    return 0;
}

int MAP_ClearVehiMenu(MAP_HANDLE map, uint32_t key) {
    auto m = Find(map);
    if (!m || !m->widget->vehicles().Find(key)) return 1;
    // Setting captions does not remove old items, so a callee that refills a menu with fewer of
    // them should clear it here first.
    m->widget->vehicles().MenuOf(key).groups.clear();
    return 0;
}

int MAP_UpdateVehicle(MAP_HANDLE map, uint32_t key, const wchar_t* lon, const wchar_t* lat, int direction, int image,
                      const wchar_t* speed, const wchar_t* time, const wchar_t* state) {
    auto m = Find(map);
    geomapview::MapVehicle* v = m ? m->widget->vehicles().Find(key) : nullptr;
    double x = 0, y = 0;
    // Everything is checked before the first write, so a refused update leaves the vehicle as it
    // was.
    if (!v || !Number(lon, -540, 540, x) || !Number(lat, -90, 90, y)) return 1;
    // Must be read before the position and the placed flag change, since VehicleUpdated is told
    // whether the vehicle was shown before.
    const bool wasShown = m->widget->IsShown(*v);
    v->pos = m->widget->ToWorld(x, y);
    v->flags |= geomapview::MapVehicle::kPlaced;
    // The remainder of a negative number is negative in C++, hence the second step: -90 gives -90,
    // then 270, while 725 gives 5.
    v->direction = static_cast<int16_t>(((direction % 360) + 360) % 360);
    v->image = static_cast<uint8_t>(std::clamp(image, 0, 11));
    v->SetTexts(v->Text(0), W(speed), W(time), W(state));
    m->widget->VehicleUpdated(key, wasShown);
    return 0;
}

int MAP_MoveVehicle(MAP_HANDLE map, uint32_t key, double lon, double lat, int direction, int image) {
    auto m = Find(map);
    geomapview::MapVehicle* v = m ? m->widget->vehicles().Find(key) : nullptr;
    // NaN passes the range comparisons, since each of them is false for it, so the isfinite tests
    // are needed.
    if (!v || !std::isfinite(lon) || !std::isfinite(lat) || lon < -540 || lon > 540 || lat < -90 || lat > 90) return 1;
    const bool wasShown = m->widget->IsShown(*v);
    v->pos = m->widget->ToWorld(lon, lat);
    v->flags |= geomapview::MapVehicle::kPlaced;
    v->direction = static_cast<int16_t>(((direction % 360) + 360) % 360);
    v->image = static_cast<uint8_t>(std::clamp(image, 0, 11));
    m->widget->VehicleUpdated(key, wasShown);
    return 0;
}

int MAP_SetVehiTexts(MAP_HANDLE map, uint32_t key, const wchar_t* speed, const wchar_t* time, const wchar_t* state) {
    auto m = Find(map);
    geomapview::MapVehicle* v = m ? m->widget->vehicles().Find(key) : nullptr;
    if (!v) return 1;
    v->SetTexts(v->Text(0), W(speed), W(time), W(state));
    // False because the texts were just set. A callee answering a text request calls this
    // function, and asking again from here would lead back into that same callback.
    m->widget->VehicleTextsChanged(key, false);
    return 0;
}

int MAP_RefreshVehiTexts(MAP_HANDLE map, uint32_t key) {
    auto m = Find(map);
    if (!m) return 1;
    // (the common case, no popup of it open, costs a comparison)
    if (key != m->widget->popupVehicle()) return m->widget->vehicles().Find(key) ? 0 : 1;
    m->widget->VehicleTextsChanged(key, true);
    return 0;
}

int MAP_SelectVehicle(MAP_HANDLE map, uint32_t key) {
    auto m = Find(map);
    if (!m || !m->widget->vehicles().Find(key)) return 1;
    m->widget->SelectVehicle(key);
    return 0;
}

int MAP_DeleteVehicle(MAP_HANDLE map, uint32_t key) {
    auto m = Find(map);
    const geomapview::MapVehicle* v = m ? m->widget->vehicles().Find(key) : nullptr;
    if (!v) return 1;
    // Read while the vehicle still exists; v must not be used after Remove.
    const bool wasShown = m->widget->IsShown(*v);
    m->widget->vehicles().Remove(key);
    m->widget->VehicleRemoved(key, wasShown);
    return 0;
}

int MAP_DeleteVehicles(MAP_HANDLE map, const uint32_t* keys, int count) {
    auto m = Find(map);
    // The result is a count, so an unknown map or an empty list gives 0 here, not the usual 1 for
    // failure.
    if (!m || !keys || count <= 0) return 0;
    geomapview::VehicleStore& store = m->widget->vehicles();
    int removed = 0;
    uint32_t lastShown = 0;
    for (int i = 0; i < count; ++i) {
        const geomapview::MapVehicle* v = store.Find(keys[i]);
        // A key listed twice is found only the first time, so it is counted once.
        if (!v) continue;
        if (m->widget->IsShown(*v)) lastShown = keys[i];
        store.Remove(keys[i]);
        m->widget->VehicleRemoved(keys[i], false);  // its popup and selection, no repaint yet
        ++removed;
    }
    if (lastShown) m->widget->VehicleRemoved(lastShown, true);  // one repaint for all
    return removed;
}

// ---- markers ----------------------------------------------------------------------------

int MAP_InsertMarker(MAP_HANDLE map, int32_t* id) {
    auto m = Find(map);
    if (!m || !id) return 1;
    auto shape = std::make_shared<geomapview::MapShape>();
    // The handle exists only after Add, so the shape goes into the table first and gets its id
    // afterwards. The id is the handle's bits as a signed number, and the other marker functions
    // cast it back.
    const uint32_t handle = m->markers.Add(shape);
    if (!handle) return 1;
    shape->id = static_cast<int32_t>(handle);
    m->widget->shapes()[shape->id] = shape;
    *id = shape->id;
    return 0;
}

int MAP_UpdateMarker(MAP_HANDLE map, int32_t id, int kind, const wchar_t* name, const wchar_t* lons,
                     const wchar_t* lats, int category, const wchar_t* colour, const wchar_t* popup,
                     const wchar_t* label) {
    auto m = Find(map);
    auto shape = m ? m->markers.Get(static_cast<uint32_t>(id)) : nullptr;
    if (!shape) return 1;
    using namespace geomapview;
    if (kind != kKindPoint && kind != kKindObject && kind != kKindRect && kind != kKindLine4 && kind != kKindLine &&
        kind != kKindCircle)
        return 1;
    const auto rings = geomap::ParseCoordLists(W(lons).toStdString(), W(lats).toStdString());
    if (rings.empty()) return 1;
    double radius = 0;
    // A circle takes its radius from the label, from 1 m to 20,000 km. Other kinds keep radius 0
    // and may have any label.
    if (kind == kKindCircle && !Number(label, 1, 2.0e7, radius)) return 1;
    // No check fails past this point, so a refused call never leaves a shape half changed.
    shape->kind = kind;
    shape->name = W(name);
    shape->category = category;
    const QColor c = ParseColourText(W(colour));
    // An unreadable colour falls back to blue and the update goes on, whereas MAP_TKSetTrackColor
    // refuses it.
    shape->colour = c.isValid() ? c : QColor(0, 0, 255);
    shape->popup = W(popup);
    shape->label = W(label);
    shape->radiusMetres = radius;
    shape->rings.clear();
    for (const auto& ring : rings) {
        std::vector<WorldPt> pts;
        pts.reserve(ring.size());
        for (const auto& p : ring) pts.push_back(m->widget->ToWorld(p.lon, p.lat));
        shape->rings.push_back(std::move(pts));
    }
    // Uses the first point of the first ring, which for a circle is its centre. The stored y is
    // divided by kFixed to get the fraction of the world that FracToLat takes.
    shape->centreLat = FracToLat(shape->rings[0][0].y / kFixed);
    m->widget->Changed(true);
    return 0;
}

int MAP_SelectMarker(MAP_HANDLE map, int32_t id) {
    auto m = Find(map);
    if (!m || !m->markers.Contains(static_cast<uint32_t>(id))) return 1;
    m->widget->SelectShape(id);
    return 0;
}

int MAP_DeleteMarker(MAP_HANDLE map, int32_t id) {
    auto m = Find(map);
    // A stale or repeated id fails here, before the widget's table is touched.
    if (!m || !m->markers.Remove(static_cast<uint32_t>(id))) return 1;
    m->widget->shapes().erase(id);
    m->widget->Changed(true);
    return 0;
}

// ---- tracks ----------------------------------------------------------------------------------

int MAP_TKInsertTrack(MAP_HANDLE map, MAP_TRACK* track) {
    auto m = Find(map);
    if (!m || !track) return 1;
    // The track functions get no map handle, so the map's handle is stored under the track's own.
    const MAP_TRACK handle = Tracks().Add(std::make_shared<TrackRef>(TrackRef{map}));
    if (!handle) return 1;
    auto t = std::make_shared<geomapview::MapTrack>();
    t->handle = handle;
    m->widget->tracks()[handle] = t;
    *track = handle;
    return 0;
}

int MAP_TKSetTrackColor(MAP_TRACK track, const wchar_t* colour) {
    auto [m, t] = FindTrack(track);
    const QColor c = geomapview::ParseColourText(W(colour));
    // An unreadable colour is refused and the track keeps the one it had.
    if (!t || !c.isValid()) return 1;
    t->colour = c;
    m->widget->Changed(true);
    return 0;
}

int MAP_TKPushPoint(MAP_TRACK track, const wchar_t* lon, const wchar_t* lat) {
    auto [m, t] = FindTrack(track);
    double x = 0, y = 0;
    if (!t || !Number(lon, -540, 540, x) || !Number(lat, -90, 90, y)) return 1;
    // Converted now but not shown: the point waits in queued, and no repaint is asked for until
    // MAP_TKDrawPoint, so many points cost one repaint.
    t->queued.push_back(m->widget->ToWorld(x, y));
    return 0;
}

int MAP_TKDrawPoint(MAP_TRACK track) {
    auto [m, t] = FindTrack(track);
    if (!t) return 1;
    // Nothing waiting counts as success and causes no repaint.
    if (t->queued.empty()) return 0;
    t->points.insert(t->points.end(), t->queued.begin(), t->queued.end());
    t->queued.clear();
    // clear alone keeps the capacity, so a long track would hold the memory of its points twice.
    t->queued.shrink_to_fit();
    m->widget->Changed(true);
    return 0;
}

int MAP_TKInsertMarker(MAP_TRACK track, int id, int icon) {
    auto [m, t] = FindTrack(track);
    if (!t) return 1;
    // The caller chooses the id. Inserting one that exists changes just its icon and keeps its
    // position and texts.
    auto& marker = t->markers[id];
    marker.id = id;
    marker.icon = icon;
    return 0;
}

int MAP_TKUpdateMarker(MAP_TRACK track, int id, const wchar_t* name, const wchar_t* lon, const wchar_t* lat,
                       int direction, int kind, const wchar_t* text, const wchar_t* state, int flag,
                       const wchar_t* speed, const wchar_t* time) {
    auto [m, t] = FindTrack(track);
    double x = 0, y = 0;
    if (!t || !Number(lon, -540, 540, x) || !Number(lat, -90, 90, y)) return 1;
    auto it = t->markers.find(id);
    // The marker must have been made with MAP_TKInsertMarker; an update does not create one.
    if (it == t->markers.end()) return 1;
    geomapview::TrackMarker& marker = it->second;
    marker.name = W(name);
    marker.pos = m->widget->ToWorld(x, y);
    marker.placed = true;
    marker.direction = ((direction % 360) + 360) % 360;
    marker.kind = kind;
    marker.text = W(text);
    marker.state = W(state);
    marker.flag = flag;
    marker.speed = W(speed);
    marker.time = W(time);
    m->widget->Changed(false);
    return 0;
}

int MAP_TKSelectMarker(MAP_TRACK track, int id) {
    auto [m, t] = FindTrack(track);
    if (!t) return 1;
    // The id is passed on unchecked, so 0 means that the track was found, not that the marker
    // exists.
    m->widget->SelectTrackMarker(track, id);
    return 0;
}

int MAP_TKDeleteTrack(MAP_TRACK track) {
    auto [m, t] = FindTrack(track);
    if (!t) return 1;
    Tracks().Remove(track);
    // Drops the widget's entry for the track, so t must not be used from here on; m is still valid
    // for the repaint.
    m->widget->tracks().erase(track);
    m->widget->Changed(true);
    return 0;
}

namespace geomapview {
MapWidget* MapWidgetOf(MAP_HANDLE map) {
    auto m = Find(map);
    // A borrowed pointer: the widget belongs to the map and goes away after MAP_FreeMap or with
    // its parent window.
    return m ? m->widget.data() : nullptr;
}
}  // namespace geomapview
