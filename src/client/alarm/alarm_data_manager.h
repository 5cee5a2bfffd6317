#pragma once
// Folder alarm/: the alarm store, plug-in host, snapshot schedule, markers, dispatch and linkage; ui/ the alarm windows.
//
// The alarm store: the received alarms as rows, newest first, at most 1000 per
// server generation. A generation-1 (V6) server sends one record per alarm; a
// generation-2 (V7) server sends a start and later an end record with the same
// identity text, and the two fold into one row. The event pane's alarm list is a
// virtual list that reads its cells here. GUI thread only.
//
// Every record copy the store keeps has a sequence number; the map markers ask for
// addresses with it, so a geocoding answer can never land on a later alarm that
// happens to reuse a freed copy's memory.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "alarm_record.h"
#include "fleetbase/fleet/fleet_ids.h"

// The map markers of alarms (the map subsystem implements it).
class IAlarmMarkerSink {
public:
    virtual ~IAlarmMarkerSink() = default;
    virtual void AddAlarm(const _tagGPSVehicleAlarm* copy, uint64_t seq, const std::wstring& address) = 0;
    virtual void RemoveAlarm(const _tagGPSVehicleAlarm* copy, uint64_t seq) = 0;
};

// What the alarm store asks of the rest of the client to fill a row's cells.
class IAlarmStoreServices {
public:
    virtual ~IAlarmStoreServices() = default;
    // the server speaks the second generation (start and end records)
    virtual bool IsV7() = 0;
    // type text, end flag, description of an alarm (empty when no plug-in claims it)
    virtual void Format(const _tagGPSVehicleAlarm& a, std::wstring& type, int& end, std::wstring& desc) = 0;
    // the name of the vehicle the device is in (empty when unknown)
    virtual std::wstring VehicleName(const fleetbase::DeviceIdno& device) = 0;
    virtual std::wstring Coordinates(const _tagGPSVehicleAlarm& a) = 0;
    virtual std::wstring Status(const _tagGPSVehicleAlarm& a) = 0;
    virtual std::wstring Text(int textId) = 0;
};

// The program's: the settings, the fleet and the alarm plug-ins.
class CAlarmStoreFleetServices : public IAlarmStoreServices {
public:
    bool IsV7() override;
    void Format(const _tagGPSVehicleAlarm& a, std::wstring& type, int& end, std::wstring& desc) override;
    std::wstring VehicleName(const fleetbase::DeviceIdno& device) override;
    std::wstring Coordinates(const _tagGPSVehicleAlarm& a) override;
    std::wstring Status(const _tagGPSVehicleAlarm& a) override;
    std::wstring Text(int textId) override;
};

class CAlarmDataManager {
public:
    static constexpr size_t kMaxRows = 1000;
    static constexpr size_t kTextChars = 255;  // a cell's text, the terminator not counted
    static constexpr int kStatusColumnV6 = 7, kStatusColumnV7 = 11;

    struct RowV6 {
        std::unique_ptr<_tagGPSVehicleAlarm> record;
        uint64_t seq = 0;
        std::wstring vehicleName, typeText, position, description, status;
    };
    struct RowV7 {
        std::unique_ptr<_tagGPSVehicleAlarm> start, end;
        uint64_t startSeq = 0, endSeq = 0;
        std::wstring vehicleName, typeText, description, startPosition, endPosition, startStatus, endStatus;
        uint8_t processed = 0, confirmed = 0;
        const _tagGPSVehicleAlarm* Record() const { return end ? end.get() : start.get(); }
    };

    static CAlarmDataManager& Instance();
    // A store on the program's services, or on the given ones (which must outlive it).
    CAlarmDataManager();
    explicit CAlarmDataManager(IAlarmStoreServices& services);
    ~CAlarmDataManager();

    // The services the rows are filled from from now on (they must outlive their use).
    void SetServices(IAlarmStoreServices& services) { services_ = &services; }
    // The program's services.
    static IAlarmStoreServices& DefaultServices();
    void SetMarkerSink(IAlarmMarkerSink* sink) { markers_ = sink; }

    // True when the alarm took a new row (row 0); false when it was folded into the
    // row of its start (or there was no record).
    bool AddAlarm(const _tagGPSVehicleAlarm* record, const std::wstring& address);
    const _tagGPSVehicleAlarm* GetAlarm(int index) const;
    RowV7* GetAlarmRowV7(int index);
    int GetAlarmCount() const;
    // The text of one cell of the alarm list (empty: no text).
    std::wstring FormatAlarmRow(int index, int column);
    // A geocoded address for the record copy with this sequence number; an
    // unknown number (the row is gone) changes nothing. Returns the row's index or -1.
    int SetAlarmAddress(uint64_t seq, const std::wstring& address);
    // Flags: bit 0 processed, bit 1 confirmed (never cleared). The row, or null.
    RowV7* SetHandledFlags(const std::string& identity, int flags);
    // Replaces the description cell (column 4) of a row; an index out of range does nothing.
    void SetDescription(int index, const std::wstring& text);
    void DeleteAlarm(int index);
    void Clear();

    // The alarm list's columns for a generation: text number (0 for the two hidden
    // columns, named by `name`), width in pixels.
    struct Column {
        int textId;
        int width;
        const wchar_t* name;
    };
    static std::vector<Column> ListColumns(bool v7, bool editionSwitch0);

private:
    bool V7() const { return services_->IsV7(); }
    std::unique_ptr<_tagGPSVehicleAlarm> Copy(const _tagGPSVehicleAlarm& a, uint64_t& seq);
    void Forget(const _tagGPSVehicleAlarm* copy, uint64_t seq);
    void ReleaseV6(RowV6& row, bool eraseIdentity);
    void ReleaseV7(RowV7& row, bool eraseIdentity);
    std::unique_ptr<RowV6> TakeRowV6();
    std::unique_ptr<RowV7> TakeRowV7();
    std::wstring VehicleName(std::wstring& stored, const _tagGPSVehicleAlarm& a);
    std::wstring Time(const _tagGPSTime& t) const;
    void AddV6(const _tagGPSVehicleAlarm& a, const std::wstring& address);
    bool AddV7(const _tagGPSVehicleAlarm& a, const std::wstring& address);

    IAlarmStoreServices* services_;  // never null
    IAlarmMarkerSink* markers_ = nullptr;
    uint64_t nextSeq_ = 1;
    std::vector<std::unique_ptr<RowV6>> rowsV6_;
    std::unordered_map<std::string, RowV6*> mapV6_;
    std::vector<std::unique_ptr<RowV7>> rowsV7_;
    std::unordered_map<std::string, RowV7*> mapV7_;
    // sequence number of each record copy kept -> its row (V6 or V7)
    std::unordered_map<uint64_t, void*> seqs_;
};
