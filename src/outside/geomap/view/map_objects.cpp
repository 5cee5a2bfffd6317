/*
 * Packs each vehicle's four texts into one buffer and keeps vehicles in a dense vector, with a
 * hash map from key to position. Lookups go through that map, so adding or removing a vehicle must
 * change both together. Menus sit in a separate map under the same keys.
 */
#include "outside/geomap/view/map_objects.h"

namespace geomapview {

// Skips one zero terminator per preceding text, so index 2 starts after the second zero. A missing
// terminator, as in a buffer never filled, gives a null string.
QString MapVehicle::Text(int index) const {
    int start = 0;
    for (int i = 0; i < index; ++i) {
        const int z = texts.indexOf('\0', start);
        if (z < 0) return {};
        start = z + 1;
    }
    const int end = texts.indexOf('\0', start);
    if (end < 0) return {};
    return QString::fromUtf8(texts.constData() + start, end - start);
}

void MapVehicle::SetText(int index, const QString& text) {
    QString parts[4];
    for (int i = 0; i < 4; ++i) parts[i] = i == index ? text : Text(i);
    SetTexts(parts[0], parts[1], parts[2], parts[3]);
}

void MapVehicle::SetTexts(const QString& name, const QString& speed, const QString& time, const QString& state) {
    QByteArray parts[4] = {name.toUtf8(), speed.toUtf8(), time.toUtf8(), state.toUtf8()};
    QByteArray joined;
    joined.reserve(parts[0].size() + parts[1].size() + parts[2].size() + parts[3].size() + 4);
    for (auto& p : parts) {
        // A zero inside a text would end it early and shift the later ones.
        p.replace('\0', ' ');
        joined.append(p);
        joined.append('\0');
    }
    joined.squeeze();
    texts = std::move(joined);
}

bool VehicleStore::Insert(uint32_t key) {
    if (index_.count(key)) return false;
    index_.emplace(key, static_cast<uint32_t>(vehicles_.size()));
    MapVehicle v;
    v.key = key;
    vehicles_.push_back(std::move(v));
    return true;
}

bool VehicleStore::Remove(uint32_t key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return false;
    const uint32_t at = it->second;
    index_.erase(it);
    // The last vehicle fills the gap, so order is not kept and pointers from Find may go stale.
    // Removing A from A, B, C puts C at 0 and re-indexes it; removing C only pops.
    if (at + 1 != vehicles_.size()) {
        vehicles_[at] = std::move(vehicles_.back());
        index_[vehicles_[at].key] = at;
    }
    vehicles_.pop_back();
    menus_.erase(key);
    return true;
}

MapVehicle* VehicleStore::Find(uint32_t key) {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &vehicles_[it->second];
}

const MapVehicle* VehicleStore::Find(uint32_t key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &vehicles_[it->second];
}

const VehicleMenu* VehicleStore::FindMenu(uint32_t key) const {
    const auto it = menus_.find(key);
    return it == menus_.end() ? nullptr : &it->second;
}

void VehicleStore::Clear() {
    vehicles_.clear();
    index_.clear();
    menus_.clear();
}

QColor ParseColourText(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith('#')) t.remove(0, 1);
    else if (t.startsWith("0x", Qt::CaseInsensitive)) t.remove(0, 2);
    // "#FF8000" leaves six characters and yields 255, 128, 0.
    if (t.size() != 6) return {};
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    if (!ok) return {};
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

}  // namespace geomapview
