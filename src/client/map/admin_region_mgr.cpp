/*
 * Loads the region list and the outlines into maps keyed by region id, answers questions about the
 * hierarchy, and keeps the operator's selection. The records are owned by all_; the top, group and
 * shown containers hold plain pointers into it, so they have to be emptied together. Loading goes
 * regions, coordinates, saved selection, because the saved ids are expanded to leaves through the
 * groups. Two selections exist side by side: saved_ holds the ids written to disk, and shown_ with
 * its indexed copy shownList_ holds the regions on display. Changing one does not change the other
 * after loading.
 */
#include "admin_region_mgr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "outside/geomap/region_files.h"
#include "port/codepage.h"
#include "port/paths.h"

namespace {

// Accepts only a regular file of 1 to maxBytes bytes. The size is checked again after reading,
// since the file may have grown after the stat call.
bool ReadFile(const std::string& path, size_t maxBytes, std::string& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1 || size_t(st.st_size) > maxBytes)
        return false;
    std::ifstream f(path, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(f), {});
    return !out.empty() && out.size() <= maxBytes;
}

// Accepts both kinds of separator: "lang\english" gives "english", and a path without a separator
// comes back whole.
std::string LastComponent(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    const size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

CAdministrativeRegionMgr& CAdministrativeRegionMgr::Instance() {
    static CAdministrativeRegionMgr mgr;
    return mgr;
}

void CAdministrativeRegionMgr::Load() { Load(ProgramSetup()); }

CAdministrativeRegionMgr::Setup CAdministrativeRegionMgr::ProgramSetup() {
    Setup s;
    std::string app = port::WideToUtf8(COMMONCONFIG_GetAppPath());
    for (char& c : app)
        if (c == '\\') c = '/';
    // Load appends file names directly to the folder, so the separator has to be there already.
    if (!app.empty() && app.back() != '/') app += '/';
    s.folder = app + "AdministrativeRegion/";
    s.language = LastComponent(port::WideToUtf8(COMMONLANG_GetCurrentLangFile()));
    s.englishShown = COMMONINI_ReadIniInt(136) != 0;
    s.selectionFile = port::GetDataRoot() + "AdministrativeRegion/SelCityID";
    return s;
}

void CAdministrativeRegionMgr::Load(const Setup& setup) {
    // A second call after a full load does nothing until Free resets the flag.
    if (loaded_) return;
    selectionFile_ = setup.selectionFile;
    // Other languages load no regions at all, and English does so only when its setting is on. The
    // selection path is stored before this test, so saving still has a target.
    const bool known = setup.language == "chinese" || setup.language == "chinese traditional" ||
                       (setup.language == "english" && setup.englishShown);
    if (!known) return;
    const bool regions = LoadRegions(setup.folder + setup.language, setup.registerRegions);
    // Outlines are read only once the regions are in. The saved pick is read either way, but the
    // manager counts as loaded only when both files succeeded.
    const bool coords = regions && LoadCoordinates(setup.folder + "LatitudeAndLongitude");
    LoadSelCity();
    loaded_ = regions && coords;
}

void CAdministrativeRegionMgr::RegisterRegions() const {
    for (const auto& region : all_) COMMONMYMAP_AddAdministiveRegion(region.get());
}

// Pointers handed out earlier by GetSelRegion or the region maps are invalid after this, because
// the records themselves are destroyed.
void CAdministrativeRegionMgr::Free() {
    top_.clear();
    groups_.clear();
    coords_.clear();
    shown_.clear();
    shownList_.clear();
    all_.clear();
    saved_.clear();
    selectionFile_.clear();
    // the next session loads them again (the common map store keeps its own copies)
    loaded_ = false;
}

bool CAdministrativeRegionMgr::LoadRegions(const std::string& path, bool registerRegions) {
    std::string bytes;
    if (!ReadFile(path, geomap::kMaxRegionListBytes, bytes)) return false;
    auto records = geomap::ParseRegionList(bytes);
    if (!records || records->empty()) return false;
    for (const geomap::RegionRecord& r : *records) {
        auto region = std::make_unique<_tagAdministrativeRegions>();
        region->nID = r.id;
        region->nParentID = r.parent;
        std::copy_n(r.name.data(), std::min<size_t>(r.name.size(), 31), region->szName);
        std::copy_n(r.fullName.data(), std::min<size_t>(r.fullName.size(), 127), region->szFullName);
        // The maps take the raw pointer before ownership moves to all_; moving a unique_ptr leaves
        // the record at the same address.
        AddRegion(region.get());
        if (registerRegions) COMMONMYMAP_AddAdministiveRegion(region.get());
        all_.push_back(std::move(region));
    }
    return true;
}

// With parent 110000, region 5 opens group 5 and becomes its first member; region 6 with parent 5
// then joins that group. A member whose group is not open yet is put in no group, so the list has
// to name the opening region first.
void CAdministrativeRegionMgr::AddRegion(_tagAdministrativeRegions* region) {
    const int parent = region->nParentID;
    if (parent == 0) {
        top_.emplace(region->nID, region);
    } else if (parent > 100000) {
        Group& g = groups_[region->nID];
        g.id = region->nID;
        g.members.emplace(region->nID, region);
    } else {
        auto it = groups_.find(parent);
        if (it != groups_.end()) it->second.members.emplace(region->nID, region);
    }
}

bool CAdministrativeRegionMgr::LoadCoordinates(const std::string& path) {
    std::string bytes;
    if (!ReadFile(path, geomap::kMaxRegionCoordBytes, bytes)) return false;
    auto parsed = geomap::ParseRegionCoords(bytes);
    if (!parsed || parsed->empty()) return false;
    // For a repeated id the first outline is kept, as emplace does not overwrite.
    for (auto& [id, c] : *parsed) coords_.emplace(id, Coords{std::move(c.lons), std::move(c.lats)});
    return true;
}

void CAdministrativeRegionMgr::LoadSelCity() {
    std::string bytes;
    if (selectionFile_.empty() || !ReadFile(selectionFile_, 1999, bytes)) return;
    size_t at = 0;
    while (at <= bytes.size()) {
        // Without a further comma, find returns npos and the minimum turns it into the end of the
        // text. "12,34," gives 12, 34 and an empty last piece that is skipped.
        const size_t comma = std::min(bytes.find(',', at), bytes.size());
        const std::string piece = bytes.substr(at, comma - at);
        if (!piece.empty()) saved_.insert(std::atoi(piece.c_str()));
        at = comma + 1;
    }
    // The file holds only the picked ids; what is shown is worked out again from the regions just
    // loaded.
    for (int id : saved_) {
        RegionMap leaves;
        GetLeafRegionIds(id, leaves);
        AddSelRegions(leaves);
    }
}

bool CAdministrativeRegionMgr::SaveSelCity() const {
    if (selectionFile_.empty()) return false;
    const size_t cut = selectionFile_.rfind('/');
    // The folder may not exist before the first save.
    if (cut != std::string::npos) port::MakeDirs(selectionFile_.substr(0, cut));
    std::string text;
    for (int id : saved_) text += std::to_string(id) + ",";
    // written beside the file and put in its place whole
    const std::string tmp = selectionFile_ + ".new";
    {
        // The enclosing block closes the stream before the rename below.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f << text;
        // Flushing brings a write error, such as a full disk, to light while the old file is still
        // in place.
        f.flush();
        if (!f) {
            ::unlink(tmp.c_str());
            return false;
        }
    }
    if (::rename(tmp.c_str(), selectionFile_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Indexes follow ascending region id and shift whenever regions are added or removed.
const _tagAdministrativeRegions* CAdministrativeRegionMgr::GetSelRegion(int index) const {
    if (index < 0 || size_t(index) >= shownList_.size()) return nullptr;
    return shownList_[size_t(index)];
}

// Returns 0 and leaves the text untouched when the region has no outline.
int CAdministrativeRegionMgr::GetRegionLng(int id, std::wstring& text) const {
    auto it = coords_.find(id);
    if (it == coords_.end()) return 0;
    text = port::AnsiToWide(it->second.lons);
    return 1;
}

int CAdministrativeRegionMgr::GetRegionLat(int id, std::wstring& text) const {
    auto it = coords_.find(id);
    if (it == coords_.end()) return 0;
    text = port::AnsiToWide(it->second.lats);
    return 1;
}

int CAdministrativeRegionMgr::CopyText(const std::string& text, char* buffer, int length) {
    if (!buffer || length <= 0) return 0;
    const size_t n = std::min(text.size(), size_t(length));
    std::memcpy(buffer, text.data(), n);
    // The terminator is written only if there is room: "abc" in a 4-byte buffer gets one, in a
    // 3-byte buffer it does not. Callers must limit their reading to the length they passed.
    if (n < size_t(length)) buffer[n] = 0;
    return 1;
}

int CAdministrativeRegionMgr::GetRegionLngText(int id, char* buffer, int length) const {
    auto it = coords_.find(id);
    return it == coords_.end() ? 0 : CopyText(it->second.lons, buffer, length);
}

int CAdministrativeRegionMgr::GetRegionLatText(int id, char* buffer, int length) const {
    auto it = coords_.find(id);
    return it == coords_.end() ? 0 : CopyText(it->second.lats, buffer, length);
}

// Answers one level down: 0 gives the top regions, 1 to 100000 the members of that group including
// its opener, and a higher id the groups beneath it. The output is cleared first, unlike in
// GetLeafRegionIds, which adds to it.
int CAdministrativeRegionMgr::GetChildRegions(int id, RegionMap& out) const {
    out.clear();
    if (id == 0) {
        for (auto& [k, r] : top_) out.emplace(k, r);
    } else if (id <= 100000) {
        auto it = groups_.find(id);
        if (it != groups_.end())
            for (auto& [k, r] : it->second.members) out.emplace(k, r);
    } else {
        for (auto& [gid, g] : groups_) {
            if (g.members.empty()) continue;
            // A group is judged by its lowest id alone, so the opening region needs a lower id
            // than its other members to represent the group.
            const _tagAdministrativeRegions* first = g.members.begin()->second;
            if (first->nParentID == id) out.emplace(first->nID, first);
        }
    }
    return int(out.size());
}

// Descends until it reaches group members. If region 5 has parent 110000 and region 6 has parent
// 5, asking for 110000 finds 5, recurses into group 5 and yields both 5 and 6.
int CAdministrativeRegionMgr::GetLeafRegionIds(int id, RegionMap& out) const {
    if (id == 0) {
        for (auto& [k, r] : top_) {
            RegionMap sub;
            GetLeafRegionIds(k, sub);
            out.insert(sub.begin(), sub.end());
        }
    } else if (id <= 100000) {
        auto it = groups_.find(id);
        if (it != groups_.end())
            for (auto& [k, r] : it->second.members) out.emplace(k, r);
    } else {
        for (auto& [gid, g] : groups_)
            for (auto& [k, r] : g.members)
                if (r->nParentID == id) {
                    RegionMap sub;
                    GetLeafRegionIds(k, sub);
                    out.insert(sub.begin(), sub.end());
                }
    }
    return int(out.size());
}

// The map has no access by position, so this vector mirrors it and must be rebuilt after each
// change to shown_.
void CAdministrativeRegionMgr::RebuildSelList() {
    shownList_.clear();
    for (auto& [id, r] : shown_) shownList_.push_back(r);
}

// Returns the total now shown, not the number added; regions already shown are left as they are.
int CAdministrativeRegionMgr::AddSelRegions(const RegionMap& regions) {
    for (auto& [id, r] : regions)
        if (r) shown_.emplace(id, r);
    RebuildSelList();
    return int(shownList_.size());
}

int CAdministrativeRegionMgr::RemoveSelRegions(const RegionMap& regions) {
    for (auto& [id, r] : regions) shown_.erase(id);
    RebuildSelList();
    return int(shownList_.size());
}

// Reduces a pick to group ids: a group is stored itself, a higher region as its child groups, and
// 0 as the children of every top region. Only saved_ and its file change here; the shown regions
// are handled by AddSelRegions and RemoveSelRegions.
void CAdministrativeRegionMgr::ChangeSaved(int id, bool add) {
    auto change = [&](int k) { add ? (void)saved_.insert(k) : (void)saved_.erase(k); };
    if (id >= 1 && id <= 100000) {
        change(id);
    } else if (id > 100000) {
        RegionMap children;
        GetChildRegions(id, children);
        for (auto& [k, r] : children) change(k);
    } else if (id == 0) {
        for (auto& [topId, r] : top_) {
            RegionMap children;
            GetChildRegions(topId, children);
            for (auto& [k, c] : children) change(k);
        }
    }
    SaveSelCity();
}

void CAdministrativeRegionMgr::SelectCity(int id) { ChangeSaved(id, true); }
void CAdministrativeRegionMgr::UnselectCity(int id) { ChangeSaved(id, false); }
