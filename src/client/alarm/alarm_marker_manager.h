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
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "alarm_data_manager.h"
#include "port/winmsg.h"

class IMainMapView;

class CAlarmMarkerManager : public IAlarmMarkerSink {
public:
    static constexpr int kNameText = 69203, kIcon = 8;
    static constexpr port::UINT kMsgAddress = 0x507;  // to the event pane: an AddressResult

    // The answer of the geocoder, posted to the event pane and handed to OnAddress.
    struct AddressResult {
        int request = 0;
        std::wstring address;
    };

    // What the markers ask of the rest of the client; defaults ask the settings, the
    // fleet, the plug-ins, the geocoder and the map pane hooks.
    struct Services {
        std::function<bool(const _tagGPSVehicleAlarm&)> validPosition;
        std::function<bool()> parseAddresses;  // setting 137
        // queue a reverse-geocoding request under a request number; false when refused
        std::function<bool(int request, int lng, int lat)> requestAddress;
        std::function<std::wstring(int textId)> text;
        std::function<void(const _tagGPSVehicleAlarm&, std::wstring& type, std::wstring& desc)> format;
        std::function<std::wstring(const std::string& devIdno)> vehicleName;
        std::function<std::wstring(const _tagGPSVehicleAlarm&)> coordinates;
        std::function<std::wstring(const _tagGPSTime&)> alarmTime;  // the popup's time
        std::function<std::wstring(const _tagGPSTime&)> markerTime; // "%4d-%02d-%02d %02d:%02d:%02d"
        std::function<std::wstring(const _tagGPSVehicleAlarm&)> lng, lat;
    };

    static CAlarmMarkerManager& Instance();
    CAlarmMarkerManager();

    void SetServices(Services s) { services_ = std::move(s); }
    // The main map the entries are drawn on (optional: null draws nothing).
    void LinkMap(IMainMapView* map) { map_ = map; }
    bool IsMapLinked() const { return map_ != nullptr; }
    static Services DefaultServices();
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
    int IsAlarmMarker(int mapVehicleId) const;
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

    Services services_;
    IMainMapView* map_ = nullptr;
    port::HWND notify_ = 0;
    CAlarmDataManager* store_ = nullptr;
    std::unordered_map<uint64_t, Entry> bySeq_;
    std::unordered_map<const _tagGPSVehicleAlarm*, uint64_t> byCopy_;
    std::map<int, uint64_t> byMarker_;  // an id already present keeps its first record
    std::unordered_map<int, uint64_t> requests_;  // geocoding request -> record copy
    int nextRequest_ = 1;
};
