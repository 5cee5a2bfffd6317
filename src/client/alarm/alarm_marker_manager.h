#pragma once
// The alarm markers: alarms of types 35, 36, 38 and 123 with a valid position get a
// marker of their own on the map, with a popup telling time, place, alarm and
// vehicle. When no address came with an alarm the reverse geocoder is asked; its
// answer (posted to the GUI thread) goes into the marker's popup and the alarm's row.
//
// Every record copy is known by the sequence number the store gave it: a geocoding
// answer names that number, so an answer for a copy freed meanwhile is dropped even
// when a later copy happens to sit at the same address. GUI thread only.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "alarm_data_manager.h"
#include "port/winmsg.h"

class IMainMapView;

// What the alarm markers ask of the rest of the client.
class IAlarmMarkerServices {
public:
    virtual ~IAlarmMarkerServices() = default;
    virtual bool ValidPosition(const _tagGPSVehicleAlarm& a) = 0;
    virtual bool ParseAddresses() = 0;  // setting 137
    // Queues a reverse-geocoding request under a request number; false when refused.
    // The answer comes back on the geocoder's thread and is posted to the markers'
    // notify window.
    virtual bool RequestAddress(int request, int lng, int lat) = 0;
    virtual std::wstring Text(int textId) = 0;
    virtual void Format(const _tagGPSVehicleAlarm& a, std::wstring& type, std::wstring& desc) = 0;
    // the name of the vehicle the device is in (empty when unknown)
    virtual std::wstring VehicleName(const fleetbase::DeviceIdno& device) = 0;
    virtual std::wstring Coordinates(const _tagGPSVehicleAlarm& a) = 0;
    virtual std::wstring AlarmTime(const _tagGPSTime& t) = 0;   // the popup's time
    virtual std::wstring MarkerTime(const _tagGPSTime& t) = 0;  // "%4d-%02d-%02d %02d:%02d:%02d"
    virtual std::wstring Lng(const _tagGPSVehicleAlarm& a) = 0;
    virtual std::wstring Lat(const _tagGPSVehicleAlarm& a) = 0;
};

// The program's: the settings, the fleet, the plug-ins and the geocoder (whose
// answers go to the program's markers).
class CAlarmMarkerFleetServices : public IAlarmMarkerServices {
public:
    bool ValidPosition(const _tagGPSVehicleAlarm& a) override;
    bool ParseAddresses() override;
    bool RequestAddress(int request, int lng, int lat) override;
    std::wstring Text(int textId) override;
    void Format(const _tagGPSVehicleAlarm& a, std::wstring& type, std::wstring& desc) override;
    std::wstring VehicleName(const fleetbase::DeviceIdno& device) override;
    std::wstring Coordinates(const _tagGPSVehicleAlarm& a) override;
    std::wstring AlarmTime(const _tagGPSTime& t) override;
    std::wstring MarkerTime(const _tagGPSTime& t) override;
    std::wstring Lng(const _tagGPSVehicleAlarm& a) override;
    std::wstring Lat(const _tagGPSVehicleAlarm& a) override;
};

class CAlarmMarkerManager : public IAlarmMarkerSink {
public:
    static constexpr int kNameText = 69203, kIcon = 8;
    static constexpr port::UINT kMsgAddress = 0x507;  // to the event pane: an AddressResult

    // The answer of the geocoder, posted to the event pane and handed to OnAddress.
    struct AddressResult {
        int request = 0;
        std::wstring address;
    };

    static CAlarmMarkerManager& Instance();
    // Markers on the program's services, or on the given ones (which must outlive them).
    CAlarmMarkerManager();
    explicit CAlarmMarkerManager(IAlarmMarkerServices& services);

    // The services the markers use from now on (they must outlive their use).
    void SetServices(IAlarmMarkerServices& services) { services_ = &services; }
    // The main map the entries are drawn on (optional: null draws nothing).
    void LinkMap(IMainMapView* map) { map_ = map; }
    bool IsMapLinked() const { return map_ != nullptr; }
    // The program's services.
    static IAlarmMarkerServices& DefaultServices();
    // Where geocoding answers go (the event pane), as kMsgAddress.
    void SetNotifyWindow(port::HWND wnd) { notify_ = wnd; }
    port::HWND NotifyWindow() const { return notify_; }
    // The store whose rows get the addresses (the program's store by default).
    void SetStore(CAlarmDataManager* store) { store_ = store; }

    // IAlarmMarkerSink: the store's record copies
    void AddAlarm(const _tagGPSVehicleAlarm* copy, uint64_t seq, const std::wstring& address) override;
    void RemoveAlarm(const _tagGPSVehicleAlarm* copy, uint64_t seq) override;

    // 1 and the marker id (0 when no marker was made) when the record copy is known.
    int FindMarker(const _tagGPSVehicleAlarm* copy, int* id) const;
    int IsAlarmMarker(int mapKey) const;
    // The record a marker shows (null for a marker that is not an alarm's, or gone);
    // valid until the store frees the copy.
    const _tagGPSVehicleAlarm* AlarmOfMarker(int markerId) const;
    int GetMarkerLngLat(int markerId, std::wstring* lng, std::wstring* lat) const;
    // A geocoding answer for the copy with this number; an unknown number is dropped.
    void OnAddress(uint64_t seq, const std::wstring& address);
    // The posted answer of a request (kMsgAddress): the request's copy, if still kept.
    void OnAddressResult(const AddressResult& result);
    size_t PendingRequests() const { return requests_.size(); }
    size_t Count() const { return bySeq_.size(); }

    // The popup of a record (five lines of label and value).
    std::wstring PopupHtml(const _tagGPSVehicleAlarm& a, const std::wstring& address) const;
    static bool IsMarkerType(int type) { return type == 35 || type == 36 || type == 38 || type == 123; }
    // Escapes a platform text for the popup's markup.
    static std::wstring Escape(const std::wstring& text);

private:
    struct Entry {
        const _tagGPSVehicleAlarm* copy = nullptr;
        int marker = 0;
    };
    void UpdateTexts(const _tagGPSVehicleAlarm& a, int marker, const std::wstring& address);

    IAlarmMarkerServices* services_;  // never null
    IMainMapView* map_ = nullptr;
    port::HWND notify_ = 0;
    CAlarmDataManager* store_ = nullptr;
    std::unordered_map<uint64_t, Entry> bySeq_;
    std::unordered_map<const _tagGPSVehicleAlarm*, uint64_t> byCopy_;
    std::map<int, uint64_t> byMarker_;  // an id already present keeps its first record
    std::unordered_map<int, uint64_t> requests_;  // geocoding request -> record copy
    int nextRequest_ = 1;
};
