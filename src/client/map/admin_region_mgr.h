#pragma once
// Administrative regions (provinces, cities, districts): names and hierarchy from
// the region list beside the program, outlines from "LatitudeAndLongitude", and the
// operator's pick ("SelCityID", kept under the data root). The picked regions'
// leaves are the regions shown on the map and listed in the event pane.
//
// Ids: a region whose parent is 0 is top level; a parent above 100000 opens a group
// keyed by the region's own id; a parent from 1 to 100000 (or negative) makes the
// region a member of that group.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fleetbase/map/map_records.h"

class CAdministrativeRegionMgr {
public:
    using RegionMap = std::map<int, const _tagAdministrativeRegions*>;

    struct Setup {
        std::string folder;         // the region files, with a trailing '/'
        std::string language;       // the language's file name ("english", "chinese", ...)
        bool englishShown = false;  // setting 136
        std::string selectionFile;  // the saved pick
        bool registerRegions = true;  // hand each region to the common library
    };

    static CAdministrativeRegionMgr& Instance();

    void Load();  // from the program folder, the language and the settings
    // Where Load() reads from (the settings are read here: GUI thread).
    static Setup ProgramSetup();
    void Load(const Setup& setup);
    void Free();
    bool IsLoaded() const { return loaded_; }
    // Hands every region loaded to the common library (a load made with
    // registerRegions off, e.g. on a worker, does this on the GUI thread afterwards).
    void RegisterRegions() const;

    int GetSelRegionCount() const { return int(shownList_.size()); }
    const _tagAdministrativeRegions* GetSelRegion(int index) const;
    int GetRegionLng(int id, std::wstring& text) const;
    int GetRegionLat(int id, std::wstring& text) const;
    int GetRegionLngText(int id, char* buffer, int length) const;
    int GetRegionLatText(int id, char* buffer, int length) const;
    int GetChildRegions(int id, RegionMap& out) const;
    int GetLeafRegionIds(int id, RegionMap& out) const;
    int AddSelRegions(const RegionMap& regions);
    int RemoveSelRegions(const RegionMap& regions);
    void SelectCity(int id);
    void UnselectCity(int id);
    bool IsSelCity(int id) const { return saved_.count(id) != 0; }
    const std::set<int>& SavedSelection() const { return saved_; }

private:
    struct Group {
        int id = 0;
        std::map<int, _tagAdministrativeRegions*> members;
    };
    struct Coords {
        std::string lons, lats;
    };

    bool LoadRegions(const std::string& path, bool registerRegions);
    bool LoadCoordinates(const std::string& path);
    void LoadSelCity();
    bool SaveSelCity() const;
    void AddRegion(_tagAdministrativeRegions* region);
    void RebuildSelList();
    void ChangeSaved(int id, bool add);
    static int CopyText(const std::string& text, char* buffer, int length);

    bool loaded_ = false;
    std::vector<std::unique_ptr<_tagAdministrativeRegions>> all_;  // every record built
    std::map<int, _tagAdministrativeRegions*> top_;
    std::map<int, Group> groups_;
    std::map<int, Coords> coords_;
    std::map<int, const _tagAdministrativeRegions*> shown_;
    std::vector<const _tagAdministrativeRegions*> shownList_;
    std::set<int> saved_;
    std::string selectionFile_;
};
