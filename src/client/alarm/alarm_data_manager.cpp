/*
 * Keeps the alarm list in memory, newest row first and at most kMaxRows long, and turns its rows
 * into column text. An incoming alarm is formatted through the services object, copied into a row,
 * given a sequence number and passed to the marker sink if one is set. V7() picks one of two
 * separate sets of rows: V6 has one record per row, while V7 joins the start and end of an alarm
 * by its Guid. Identity and sequence maps hold raw pointers to rows, so a row must be released
 * before it is destroyed. Addresses found later come back by sequence number.
 */
#include "alarm_data_manager.h"

#include <algorithm>
#include <cstdio>

#include "alarm_plugin_mgr.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "port/codepage.h"

namespace {

// Limits s to the given number of wchar_t units; shorter text passes unchanged.
std::wstring Cut(std::wstring s, size_t chars) {
    if (s.size() > chars) s.resize(chars);
    return s;
}

// Goes through the vehicle that owns the device, and gives an empty handle when no vehicle is
// found for the number.
FleetHandle DeviceOf(const std::string& idno) {
    FleetHandle vehicle = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
    return vehicle ? COMMONVEHICLE_GetDevice(vehicle, idno.c_str()) : FleetHandle{};
}

}  // namespace

CAlarmDataManager& CAlarmDataManager::Instance() {
    static CAlarmDataManager store;
    return store;
}

// The static default services finish construction inside this constructor, before the store that
// Instance() is building, so at exit they are destroyed after it.
CAlarmDataManager::CAlarmDataManager() : services_(&DefaultServices()) {}

// Keeps a pointer to services, which must therefore outlive the store.
CAlarmDataManager::CAlarmDataManager(IAlarmStoreServices& services) : services_(&services) {}

CAlarmDataManager::~CAlarmDataManager() {
    markers_ = nullptr;  // the markers may be gone by now
    rowsV6_.clear();
    rowsV7_.clear();
}

IAlarmStoreServices& CAlarmDataManager::DefaultServices() {
    static CAlarmStoreFleetServices services;
    return services;
}

bool CAlarmStoreFleetServices::IsV7() { return COMMONSVRVER_IsSvrVerV7() != 0; }

// Both texts are written into fixed UTF-16 buffers and then terminated at index 259, so a text
// that fills its buffer still ends before the conversion. AddV7 reads end == 1 as the end of an
// alarm.
void CAlarmStoreFleetServices::Format(const _tagGPSVehicleAlarm& a, std::wstring& type, int& end, std::wstring& desc) {
    _tagAlarmTypeText typeText{};
    char16_t description[260] = {};
    const FleetHandle dev = DeviceOf(alarmrec::DevIdno(a));
    const fleetbase::DeviceId device = fleetbase::DeviceIdOf(dev);
    CAlarmPluginMgr::Instance().FormatAlarmString(alarmrec::View(a), device, &typeText, description, 260);
    typeText.szTypeText[259] = 0;
    description[259] = 0;
    type = port::Utf16ToWide(typeText.szTypeText);
    end = typeText.nEnd;
    desc = port::Utf16ToWide(description);
}

std::wstring CAlarmStoreFleetServices::VehicleName(const fleetbase::DeviceIdno& device) {
    FleetHandle vehicle = fleetbase::VehicleOfDevice(device);
    return vehicle ? COMMONVEHICLE_GetDevStr(vehicle, 1) : std::wstring();
}

std::wstring CAlarmStoreFleetServices::Coordinates(const _tagGPSVehicleAlarm& a) { return FormatGPSToStr(a.Gps); }

// The alarm text leads, followed by the ordinary status and then the remaining text.
std::wstring CAlarmStoreFleetServices::Status(const _tagGPSVehicleAlarm& a) {
    std::wstring status, alarm, other;
    COMMON_FormatStatus2String(a.Gps, DeviceOf(alarmrec::DevIdno(a)), status, alarm, other, 1);
    std::wstring text = alarm;
    COMMON_AddStringStatus(text, status, L",");
    COMMON_AddStringStatus(text, other, L",");
    return text;
}

std::wstring CAlarmStoreFleetServices::Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// Takes the next sequence number but does not register it: the caller must enter seq in seqs_ once
// the row's address is known, or SetAlarmAddress will not find it.
std::unique_ptr<_tagGPSVehicleAlarm> CAlarmDataManager::Copy(const _tagGPSVehicleAlarm& a, uint64_t& seq) {
    auto copy = std::make_unique<_tagGPSVehicleAlarm>(a);
    seq = nextSeq_++;
    return copy;
}

// Must run while the copy is still alive, because the marker sink is given its address. Once the
// number is gone from seqs_, an address arriving late for it is ignored.
void CAlarmDataManager::Forget(const _tagGPSVehicleAlarm* copy, uint64_t seq) {
    if (!copy) return;
    seqs_.erase(seq);
    if (markers_) markers_->RemoveAlarm(copy, seq);
}

// Undoes what AddV6 registered, then frees the record; the row itself stays in the list for the
// caller to remove. A row already released is left alone.
void CAlarmDataManager::ReleaseV6(RowV6& row, bool eraseIdentity) {
    if (!row.record) return;
    if (eraseIdentity) {
        // only when the map points at this row: an identity kept by an older row stays
        auto it = mapV6_.find(alarmrec::Guid(*row.record));
        if (it != mapV6_.end() && it->second == &row) mapV6_.erase(it);
    }
    Forget(row.record.get(), row.seq);
    row.record.reset();
}

void CAlarmDataManager::ReleaseV7(RowV7& row, bool eraseIdentity) {
    // The identity is read from the row's own record, so this has to come before the two copies
    // are reset.
    if (eraseIdentity && row.Record()) {
        auto it = mapV7_.find(alarmrec::Guid(*row.Record()));
        if (it != mapV7_.end() && it->second == &row) mapV7_.erase(it);
    }
    Forget(row.start.get(), row.startSeq);
    Forget(row.end.get(), row.endSeq);
    row.start.reset();
    row.end.reset();
}

// Supplies a blank row for AddV6. At the limit it takes the last row, which is the oldest because
// rows are inserted at the front, and reuses its allocation.
std::unique_ptr<CAlarmDataManager::RowV6> CAlarmDataManager::TakeRowV6() {
    if (rowsV6_.size() < kMaxRows) return std::make_unique<RowV6>();
    std::unique_ptr<RowV6> row = std::move(rowsV6_.back());
    rowsV6_.pop_back();
    // Releasing comes before the row is blanked; otherwise mapV6_, seqs_ and the marker sink would
    // keep pointers to a record that no longer exists.
    ReleaseV6(*row, true);
    *row = RowV6{};
    return row;
}

// Same recycling as TakeRowV6, except that a row may give up two copies, each with its own
// sequence number.
std::unique_ptr<CAlarmDataManager::RowV7> CAlarmDataManager::TakeRowV7() {
    if (rowsV7_.size() < kMaxRows) return std::make_unique<RowV7>();
    std::unique_ptr<RowV7> row = std::move(rowsV7_.back());
    rowsV7_.pop_back();
    ReleaseV7(*row, true);
    *row = RowV7{};
    return row;
}

// True means a new row now stands at index 0 and the others have moved down by one. False means
// that no row was added: either record was null or a V7 end was merged into its listed row.
bool CAlarmDataManager::AddAlarm(const _tagGPSVehicleAlarm* record, const std::wstring& address) {
    if (!record) return false;
    if (V7()) return AddV7(*record, address);
    AddV6(*record, address);
    return true;
}

void CAlarmDataManager::AddV6(const _tagGPSVehicleAlarm& a, const std::wstring& address) {
    std::wstring type, desc;
    int end = 0;
    services_->Format(a, type, end, desc);
    std::unique_ptr<RowV6> row = TakeRowV6();
    row->typeText = Cut(type, kTextChars);
    row->description = Cut(desc, kTextChars);
    row->position = Cut(address, kTextChars);
    row->record = Copy(a, row->seq);
    // The raw pointer stays valid after the move into the list, since inserting into the vector
    // moves the unique_ptrs and not the rows they own.
    RowV6* raw = row.get();
    seqs_[row->seq] = raw;
    mapV6_.emplace(alarmrec::Guid(a), raw);  // an identity already present keeps its first row
    rowsV6_.insert(rowsV6_.begin(), std::move(row));
    // The sink gets the address uncut, while the row keeps at most kTextChars of it.
    if (markers_) markers_->AddAlarm(raw->record.get(), raw->seq, address);
}

// An end whose Guid is listed completes that row; anything else opens a new one. For example, a
// start with Guid G adds a row and returns true, and a later end with G fills row.end and returns
// false, leaving the count unchanged.
bool CAlarmDataManager::AddV7(const _tagGPSVehicleAlarm& a, const std::wstring& address) {
    std::wstring type, desc;
    int end = 0;
    services_->Format(a, type, end, desc);
    const std::string guid = alarmrec::Guid(a);
    if (end == 1) {
        auto it = mapV7_.find(guid);
        if (it != mapV7_.end()) {
            // the end of a listed alarm: the row is updated in place
            RowV7& row = *it->second;
            row.typeText = Cut(type, kTextChars);
            if (row.end) {
                // A repeated end reuses the same allocation, so the old number and marker are
                // dropped before the record is overwritten, and the new contents get a fresh
                // number.
                Forget(row.end.get(), row.endSeq);
                *row.end = a;
                row.endSeq = nextSeq_++;
            } else {
                row.end = Copy(a, row.endSeq);
            }
            seqs_[row.endSeq] = &row;
            if (markers_) markers_->AddAlarm(row.end.get(), row.endSeq, address);
            return false;
        }
    }
    std::unique_ptr<RowV7> row = TakeRowV7();
    row->typeText = Cut(type, kTextChars);
    row->description = Cut(desc, kTextChars);
    _tagGPSVehicleAlarm* copy;
    uint64_t seq;
    // An end without a listed start still gets a row, with only its end half filled;
    // FormatAlarmRow leaves the start columns blank.
    if (end == 1) {
        row->endPosition = Cut(address, kTextChars);
        row->end = Copy(a, row->endSeq);
        copy = row->end.get();
        seq = row->endSeq;
    } else {
        row->startPosition = Cut(address, kTextChars);
        row->start = Copy(a, row->startSeq);
        copy = row->start.get();
        seq = row->startSeq;
    }
    RowV7* raw = row.get();
    seqs_[seq] = raw;
    // emplace does not replace an existing entry, so a second start with the same Guid gets its
    // own row while later ends go to the first.
    mapV7_.emplace(guid, raw);
    rowsV7_.insert(rowsV7_.begin(), std::move(row));
    if (markers_) markers_->AddAlarm(copy, seq, address);
    return true;
}

// The record stays owned by its row, so the pointer must not be kept past the row's deletion,
// recycling or a Clear. An index is just as short-lived, because each new row shifts the others.
// Null for an index out of range.
const _tagGPSVehicleAlarm* CAlarmDataManager::GetAlarm(int index) const {
    if (V7()) {
        if (index < 0 || size_t(index) >= rowsV7_.size()) return nullptr;
        return rowsV7_[size_t(index)]->Record();
    }
    if (index < 0 || size_t(index) >= rowsV6_.size()) return nullptr;
    return rowsV6_[size_t(index)]->record.get();
}

CAlarmDataManager::RowV7* CAlarmDataManager::GetAlarmRowV7(int index) {
    if (!V7() || index < 0 || size_t(index) >= rowsV7_.size()) return nullptr;
    return rowsV7_[size_t(index)].get();
}

int CAlarmDataManager::GetAlarmCount() const {
    return int(std::min(kMaxRows, V7() ? rowsV7_.size() : rowsV6_.size()));
}

// Looked up on first display and then kept in the row. An empty result is not remembered, so a
// vehicle that becomes known later still gets its name.
std::wstring CAlarmDataManager::VehicleName(std::wstring& stored, const _tagGPSVehicleAlarm& a) {
    if (stored.empty()) stored = Cut(services_->VehicleName(fleetbase::DeviceIdno(alarmrec::DevIdno(a))), 63);
    return stored;
}

// Month, day and time are zero-padded to two digits, as in 2024-02-05 07:08:09.
std::wstring CAlarmDataManager::Time(const _tagGPSTime& t) const {
    const SYSTEMTIME st = Vonvert2SystemTime(t);
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%4d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                  st.wSecond);
    return buf;
}

// Builds the text of one cell, filling the costly ones on first use. An index out of range, a row
// without a record or an unknown column gives an empty string.
std::wstring CAlarmDataManager::FormatAlarmRow(int index, int column) {
    // Fills a stored text at most once it is non-empty. An address already set by AddAlarm or
    // SetAlarmAddress therefore wins over the coordinates, which serve as the fallback.
    auto once = [&](std::wstring& stored, const _tagGPSVehicleAlarm& a, bool status) {
        if (stored.empty()) {
            std::wstring v = status ? services_->Status(a) : services_->Coordinates(a);
            // an empty status is kept as one blank so it is not computed again
            stored = v.empty() && status ? std::wstring(L" ") : Cut(v, kTextChars);
        }
        return stored;
    };
    std::wstring text;
    if (!V7()) {
        if (index < 0 || size_t(index) >= rowsV6_.size()) return {};
        RowV6& row = *rowsV6_[size_t(index)];
        if (!row.record) return {};
        const _tagGPSVehicleAlarm& a = *row.record;
        switch (column) {
        case 0: text = VehicleName(row.vehicleName, a); break;
        case 1: text = Time(a.Time); break;
        case 2: text = row.typeText; break;
        case 3: text = once(row.position, a, false); break;
        case 4: text = row.description; break;
        case 5: text = once(row.status, a, true); break;
        case kStatusColumnV6: text = L"Warning"; break;
        default: break;
        }
        return Cut(text, kTextChars - 1);
    }
    if (index < 0 || size_t(index) >= rowsV7_.size()) return {};
    RowV7& row = *rowsV7_[size_t(index)];
    const _tagGPSVehicleAlarm* rec = row.Record();
    if (!rec) return {};
    auto lang = [&](int id) { return services_->Text(id); };
    switch (column) {
    // The device number is appended at display time and is not part of the cached name.
    case 0: text = VehicleName(row.vehicleName, *rec) + L"(" + port::Utf8ToWide(alarmrec::DevIdno(*rec)) + L")"; break;
    case 1: text = row.typeText; break;
    case 2: if (row.start) text = Time(row.start->Time); break;
    case 3: if (row.end) text = Time(row.end->Time); break;
    case 4: text = row.description; break;
    case 5: if (row.start) text = once(row.startPosition, *row.start, false); break;
    case 6: if (row.end) text = once(row.endPosition, *row.end, false); break;
    case 7: if (row.start) text = once(row.startStatus, *row.start, true); break;
    case 8: if (row.end) text = once(row.endStatus, *row.end, true); break;
    case 9: text = lang(row.processed ? 84129 : 84128) + L"," + lang(row.confirmed ? 84153 : 84152); break;
    case kStatusColumnV7: text = L"Warning"; break;
    default: break;
    }
    return Cut(text, kTextChars - 1);
}

// Stores an address that was resolved after the alarm was added and returns the index of the row
// to redraw, or -1 if the alarm has gone. The number is used instead of an index because rows
// shift while the lookup is running.
int CAlarmDataManager::SetAlarmAddress(uint64_t seq, const std::wstring& address) {
    auto it = seqs_.find(seq);
    if (it == seqs_.end()) return -1;
    if (V7()) {
        for (size_t i = 0; i < rowsV7_.size(); ++i) {
            RowV7& row = *rowsV7_[i];
            // seqs_ gives the row's address but not its position, hence the walk through the list.
            if (&row != it->second) continue;
            // A V7 row answers to two numbers, and the one that matches decides whether the start
            // or the end position is set.
            if (row.end && row.endSeq == seq) row.endPosition = Cut(address, kTextChars);
            else if (row.start && row.startSeq == seq) row.startPosition = Cut(address, kTextChars);
            else return -1;
            return int(i);
        }
        return -1;
    }
    for (size_t i = 0; i < rowsV6_.size(); ++i) {
        RowV6& row = *rowsV6_[i];
        if (&row != it->second || row.seq != seq) continue;
        row.position = Cut(address, kTextChars);
        return int(i);
    }
    return -1;
}

// Bit 1 marks the alarm processed and bit 2 confirmed, so 3 sets both; a clear bit leaves its flag
// as it was. Returns the row the identity map points at, or null if there is none.
CAlarmDataManager::RowV7* CAlarmDataManager::SetHandledFlags(const std::string& identity, int flags) {
    auto it = mapV7_.find(identity);
    if (it == mapV7_.end()) return nullptr;
    if (flags & 1) it->second->processed = 1;
    if (flags & 2) it->second->confirmed = 1;
    return it->second;
}

void CAlarmDataManager::SetDescription(int index, const std::wstring& text) {
    if (index < 0) return;
    if (V7()) {
        if (size_t(index) < rowsV7_.size()) rowsV7_[size_t(index)]->description = Cut(text, kTextChars);
    } else if (size_t(index) < rowsV6_.size()) {
        rowsV6_[size_t(index)]->description = Cut(text, kTextChars);
    }
}

// The row is released first, while its record can still be used to clear the maps and markers, and
// then erased. Rows below it move up by one.
void CAlarmDataManager::DeleteAlarm(int index) {
    if (V7()) {
        if (index < 0 || size_t(index) >= rowsV7_.size()) return;
        ReleaseV7(*rowsV7_[size_t(index)], true);
        rowsV7_.erase(rowsV7_.begin() + index);
        return;
    }
    if (index < 0 || size_t(index) >= rowsV6_.size()) return;
    ReleaseV6(*rowsV6_[size_t(index)], true);
    rowsV6_.erase(rowsV6_.begin() + index);
}

// Empties the list of the current server version. Identities are not erased row by row because the
// whole map is cleared afterwards, but each release is still needed to drop sequence numbers and
// markers.
void CAlarmDataManager::Clear() {
    if (V7()) {
        for (auto& row : rowsV7_) ReleaseV7(*row, false);
        rowsV7_.clear();
        mapV7_.clear();
        return;
    }
    for (auto& row : rowsV6_) ReleaseV6(*row, false);
    rowsV6_.clear();
    mapV6_.clear();
}

// Entries stand in the order of FormatAlarmRow's column numbers, so a change of order must be made
// in both. With editionSwitch0, V6 entries 3 (position) and 5 (status) are zeroed rather than left
// out, which keeps the later numbers in place.
std::vector<CAlarmDataManager::Column> CAlarmDataManager::ListColumns(bool v7, bool editionSwitch0) {
    if (v7)
        return {{20006, 80, nullptr}, {20002, 150, nullptr}, {84000, 150, nullptr}, {84001, 150, nullptr},
                {84007, 130, nullptr}, {84002, 130, nullptr}, {84003, 130, nullptr}, {84004, 130, nullptr},
                {84005, 130, nullptr}, {84006, 130, nullptr}, {0, 0, L"Relation"},  {0, 0, L"Status"}};
    return {{20006, 80, nullptr},
            {20001, 130, nullptr},
            {20002, 100, nullptr},
            {editionSwitch0 ? 0 : 27020, editionSwitch0 ? 0 : 160, nullptr},
            {20004, editionSwitch0 ? 1000 : 200, nullptr},
            {editionSwitch0 ? 0 : 20013, editionSwitch0 ? 0 : 200, nullptr},
            {0, 0, L"Relation"},
            {0, 0, L"Status"}};
}
