#pragma once
// A main map for the alarm side's tests: it keys what it is given and writes down
// what was drawn, selected and deleted.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/alarm/main_map_view.h"

class FakeMainMap final : public IMainMapView {
public:
    int nextMarker = 100;       // alarm markers get the keys after this one
    int vehicleKeyBase = 1000;  // a monitored vehicle's entry: this + its id
    std::map<int, std::wstring> popups;
    int selected = 0;
    std::vector<int> deleted;
    std::map<int, std::vector<int>> longitudes;  // entry: the longitudes handed for it
    std::vector<std::string> calls;              // map object and region calls in order
    std::vector<int> shownRegions;
    // Called after a vehicle's mark was written down (a test may push more states).
    std::function<void(int entry, const VehicleMark&)> afterUpdate;

    int InsertVehicleEx(const std::wstring&, int, int) override { return ++nextMarker; }
    void UpdateVehicleText(int key, const std::wstring&, const std::wstring&, const std::wstring&,
                           const std::wstring& popup) override {
        popups[key] = popup;
    }
    void SelectVehicle(int key) override { selected = key; }
    void DeleteVehicle(int key) override { deleted.push_back(key); }
    int AddVehicle(fleetbase::VehicleId vehicle) override { return vehicleKeyBase + vehicle.value; }
    void UpdateVehicle(int entry, const VehicleMark& mark) override {
        longitudes[entry].push_back(mark.lonE6);
        if (afterUpdate) afterUpdate(entry, mark);
    }
    void ShowVehicle(int entry) override { calls.push_back("show vehicle " + std::to_string(entry)); }
    void InsertMarker(int id, int kind, bool) override {
        calls.push_back("insert " + std::to_string(id) + "/" + std::to_string(kind));
    }
    void DeleteMarker(int id) override { calls.push_back("delete " + std::to_string(id)); }
    void InsertLine(int id, bool) override { calls.push_back("insert line " + std::to_string(id)); }
    void DeleteLine(int id) override { calls.push_back("delete line " + std::to_string(id)); }
    void SelectMarker(int id, int point) override {
        calls.push_back("select " + std::to_string(id) + "/" + std::to_string(point));
    }
    void CenterOnLine(int id) override { calls.push_back("centre line " + std::to_string(id)); }
    bool IsRegionShown(int id) override {
        for (int r : shownRegions)
            if (r == id) return true;
        return false;
    }
    void SelectRegion(int id) override { calls.push_back("select region " + std::to_string(id)); }
    void InsertRegion(int id) override { shownRegions.push_back(id); }
    void DeleteRegion(int id) override { std::erase(shownRegions, id); }
};
