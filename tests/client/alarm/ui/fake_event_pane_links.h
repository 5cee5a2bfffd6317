/*
 * Recording fakes for the four interfaces through which the event pane reaches the rest of the
 * program. A call on the pane ends in one of these objects, which appends its arguments to a
 * vector or raises a counter and returns whatever the test put in a public field. Tests set the
 * answers before acting and read the records afterwards. Nothing is reset between calls, so
 * records add up over the life of a fake.
 */
#pragma once
// Stand-ins for what the event pane calls in the other panes and the main window's
// windows, for tests of the pane alone: each call is recorded, the answers are set by
// the test.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/alarm/ui/event_pane_links.h"
#include "client/alarm/ui/jt808_windows.h"

namespace fdtest {

// Most calls are kept as vehicle ids in call order. The driver names, list status, online count
// and group members are neither recorded nor adjustable: they do nothing or answer 0 or an empty
// list.
class FakeEventPaneDevices : public fdalarm::IEventPaneDevices {
public:
    std::vector<fleetbase::VehicleId> selected, located, updated;
    std::vector<std::pair<fleetbase::VehicleId, bool>> treeIcons;
    std::vector<fleetbase::VehicleId> statusVehicles;
    std::vector<fleetbase::DeviceId> picked;  // what PickDevices answers
    // Tells a picker that was never opened apart from one that answered with an empty list.
    int pickCalls = 0;
    int itemImage = -1;
    bool subscribed = false;

    void SelectDevice(fleetbase::VehicleId vehicle) override { selected.push_back(vehicle); }
    void LocateDevice(fleetbase::VehicleId vehicle) override { located.push_back(vehicle); }
    void UpdateTreeIcons(fleetbase::VehicleId vehicle, bool monitored) override {
        treeIcons.emplace_back(vehicle, monitored);
    }
    void UpdateDevice(fleetbase::VehicleId vehicle) override { updated.push_back(vehicle); }
    int ItemImage(fleetbase::VehicleId) override { return itemImage; }
    void ShowDriverNames(const std::set<fleetbase::DeviceId>&) override {}
    void UpdateDeviceListStatus(const std::vector<fleetbase::VehicleId>&) override {}
    int OnlineVehicles() override { return 0; }
    bool GpsSubscribed() override { return subscribed; }
    std::vector<fleetbase::DeviceId> PickDevices() override {
        ++pickCalls;
        return picked;
    }
    std::vector<fleetbase::VehicleId> VirtualGroupMembers(int) override { return {}; }
    void SetStatusDevice(fleetbase::VehicleId vehicle) override { statusVehicles.push_back(vehicle); }
};

// Calls that concern a vehicle, device or map object keep their ids, while those given a whole
// alarm record are only counted, so a test cannot tell from here which alarm it was.
class FakeEventPaneWindows : public fdalarm::IEventPaneWindows {
public:
    // Holds its own copies of the id and the targets, so a test can inspect them after the pane's
    // arguments are gone.
    struct DispatchCall {
        std::string id;
        int x = 0, y = 0;
        std::vector<std::pair<std::wstring, fleetbase::DeviceId>> targets;
    };
    std::vector<DispatchCall> dispatches;
    std::vector<fleetbase::VehicleId> captures;
    std::vector<fleetbase::DeviceId> listens, texts;
    // The pairs are (marker id, kind) for uploads and (object id, kind) for edits.
    std::vector<std::pair<int, int>> uploads, edits;
    int alarmPictures = 0, devicePictures = 0, reports = 0, adminRegions = 0;

    void ShowAlarmPictures(const _tagGPSVehicleAlarm&) override { ++alarmPictures; }
    void ShowDevicePicture(const _tagGPSVehicleAlarm&) override { ++devicePictures; }
    void Dispatch(const std::string& dispatchId, int x, int y,
                  const std::vector<std::pair<std::wstring, fleetbase::DeviceId>>& targets) override {
        dispatches.push_back({dispatchId, x, y, targets});
    }
    void HandlingReport(const _tagGPSVehicleAlarm&, fleetbase::VehicleId) override { ++reports; }
    void StartListen(fleetbase::DeviceId device) override { listens.push_back(device); }
    void CapturePicture(fleetbase::VehicleId vehicle) override { captures.push_back(vehicle); }
    void TextMessage(fleetbase::DeviceId device) override { texts.push_back(device); }
    void ShowAdminRegion() override { ++adminRegions; }
    void AreaUpload(int markerId, int kind) override { uploads.emplace_back(markerId, kind); }
    void EditMapObject(int id, int kind) override { edits.emplace_back(id, kind); }
    // Hands out a reference to the member below, so it is valid only as long as this fake lives.
    const IJt808Session& Jt808Session() const override { return session; }

    // an operator logged in, no event pane to hear the library's results
    struct Session final : IJt808Session {
        std::wstring LoginUser() const override { return L"operator"; }
        port::HWND EventPaneWnd() const override { return 0; }
    } session;
};

// Keeps the sub-type of each page sent but not its alarm; the other calls are only counted.
class FakeEventPaneShell : public fdalarm::IEventPaneShell {
public:
    std::vector<int> pluginPages;  // the sub-types sent
    int shieldSettings = 0, shieldRefreshes = 0, mediaLists = 0;
    void SendPluginPage(const _tagGPSVehicleAlarm&, int subType) override { pluginPages.push_back(subType); }
    void ShowShieldSettings() override { ++shieldSettings; }
    void RefreshShieldPage() override { ++shieldRefreshes; }
    void ShowMediaList() override { ++mediaLists; }
};

// Stands in for the snapshot pane without touching files or showing a picture. The visible flag is
// purely the test's answer: ShowPicture does not turn it on.
class FakeEventPaneSnapshot : public fdalarm::IEventPaneSnapshot {
public:
    std::wstring folder;  // SaveToCaptureFolder answers folder + path
    std::vector<std::wstring> captions;
    std::vector<std::pair<fleetbase::VehicleId, int>> saved, shown;  // (vehicle, channel)
    bool visible = false;
    // Folder and path are joined with no separator, so the test must end folder with one: "/pics/"
    // and "a.jpg" give "/pics/a.jpg", while "/pics" would give "/picsa.jpg". Nothing is copied or
    // created at the returned path.
    std::wstring SaveToCaptureFolder(fleetbase::VehicleId vehicle, int channel, const std::wstring& path) override {
        saved.emplace_back(vehicle, channel);
        return folder + path;
    }
    // Adds one element to shown and one to captions on every call, so equal indexes belong to the
    // same picture. The last argument is dropped.
    void ShowPicture(fleetbase::VehicleId vehicle, int channel, const std::wstring& caption,
                     const std::wstring&) override {
        shown.emplace_back(vehicle, channel);
        captions.push_back(caption);
    }
    bool SnapshotVisible() override { return visible; }
};

}  // namespace fdtest
