/*
 * Tracks the store's alarm copies in maps that must stay in step: sequence number to entry, copy
 * and marker back to that number, and geocoding request to number. AddAlarm fills them, draws a
 * marker where type, position and map allow it, and queues an address request. The answer travels
 * from GeocodeAnswer as a posted record to OnAddressResult and on to OnAddress, which rewrites the
 * popup and hands the address to the store. Settings, texts, plug-in descriptions and the geocoder
 * are reached through the services object.
 */
#include "alarm_marker_manager.h"

#include <cstdio>

#include "alarm_plugin_mgr.h"
#include "main_map_view.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "port/codepage.h"

namespace {

constexpr int kIniAlarmAddressParse = 137;

void GeocodeAnswer(int result, const wchar_t* address, const wchar_t*, int request, void* user) {
    // the geocoder's thread: copy and post, never touch the manager's maps here
    if (!result || !user) return;
    auto* self = static_cast<CAlarmMarkerManager*>(user);
    // The text is copied into a record of its own because it is read later on the GUI thread,
    // after this callback has returned.
    auto rec = std::make_unique<CAlarmMarkerManager::AddressResult>();
    rec->request = request;
    rec->address = address ? address : L"";
    port::PostRecord(self->NotifyWindow(), CAlarmMarkerManager::kMsgAddress, 0, std::move(rec));
}

std::wstring TimeText(const _tagGPSTime& t) {
    const SYSTEMTIME st = Vonvert2SystemTime(t);
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%4d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                  st.wSecond);
    return buf;
}

}  // namespace

CAlarmMarkerManager& CAlarmMarkerManager::Instance() {
    static CAlarmMarkerManager markers;
    return markers;
}

// Fetching the default services here completes their static before the manager's own, so at exit
// they are destroyed after the program's manager.
CAlarmMarkerManager::CAlarmMarkerManager() : services_(&DefaultServices()) {}

CAlarmMarkerManager::CAlarmMarkerManager(IAlarmMarkerServices& services) : services_(&services) {}

IAlarmMarkerServices& CAlarmMarkerManager::DefaultServices() {
    static CAlarmMarkerFleetServices services;
    return services;
}

bool CAlarmMarkerFleetServices::ValidPosition(const _tagGPSVehicleAlarm& a) { return IsValidGPS(a.Gps) != 0; }

bool CAlarmMarkerFleetServices::ParseAddresses() { return COMMONINI_ReadIniInt(kIniAlarmAddressParse) != 0; }

bool CAlarmMarkerFleetServices::RequestAddress(int request, int lng, int lat) {
    // The program's single manager goes along as the user pointer, since an answer may come long
    // after this call and needs an object that still exists.
    return COMMONADDRPARSE_AddGPSAddressParse(GeocodeAnswer, &CAlarmMarkerManager::Instance(), request, lng, lat) != 0;
}

std::wstring CAlarmMarkerFleetServices::Text(int id) { return CLanguage::GetInstance()->GetString(id); }

void CAlarmMarkerFleetServices::Format(const _tagGPSVehicleAlarm& a, std::wstring& type, std::wstring& desc) {
    _tagGPSVehicleAlarm copy = a;
    _tagAlarmTypeText typeText{};
    // Both buffers start zeroed: when no plug-in claims the alarm nothing is written and both
    // texts come back empty.
    char16_t description[260] = {};
    CAlarmPluginMgr::Instance().FormatAlarmString(alarmrec::View(copy), fleetbase::DeviceId{}, &typeText, description, 260);
    // Ends each 260-unit buffer at its last index, 259, so the conversions below stop even if a
    // plug-in filled it completely.
    typeText.szTypeText[259] = 0;
    description[259] = 0;
    type = port::Utf16ToWide(typeText.szTypeText);
    desc = port::Utf16ToWide(description);
}

std::wstring CAlarmMarkerFleetServices::VehicleName(const fleetbase::DeviceIdno& device) {
    // A name needs both steps to succeed: the vehicle found by the device number, and the device
    // found in that vehicle. Otherwise the result is empty.
    FleetHandle vehicle = fleetbase::VehicleOfDevice(device);
    FleetHandle dev = vehicle ? COMMONVEHICLE_GetDevice(vehicle, device.c_str()) : FleetHandle{};
    return dev ? COMMONVEHICLE_GetDevStr(vehicle, 1) : std::wstring();
}

std::wstring CAlarmMarkerFleetServices::Coordinates(const _tagGPSVehicleAlarm& a) { return FormatGPSToStr(a.Gps); }

std::wstring CAlarmMarkerFleetServices::AlarmTime(const _tagGPSTime& t) {
    return FormatGpsTimeEx(Vonvert2SystemTime(t));
}

std::wstring CAlarmMarkerFleetServices::MarkerTime(const _tagGPSTime& t) { return TimeText(t); }

std::wstring CAlarmMarkerFleetServices::Lng(const _tagGPSVehicleAlarm& a) { return GetLang(a.Gps); }

std::wstring CAlarmMarkerFleetServices::Lat(const _tagGPSVehicleAlarm& a) { return GetLat(a.Gps); }

std::wstring CAlarmMarkerManager::Escape(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    // Works one character at a time on the source, so the ampersand that begins an inserted entity
    // is not escaped again. "R&D" grows from 3 characters to 7.
    for (wchar_t c : text) {
        switch (c) {
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'&': out += L"&amp;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::wstring CAlarmMarkerManager::PopupHtml(const _tagGPSVehicleAlarm& a, const std::wstring& address) const {
    auto text = [&](int id) { return services_->Text(id); };
    std::wstring type, desc;
    services_->Format(a, type, desc);
    // Without an address the popup shows the coordinates; the next UpdateTexts with an address
    // replaces them.
    const std::wstring place =
        !address.empty() ? address : services_->Coordinates(a);
    const std::wstring values[5] = {
        services_->AlarmTime(a.Time), place, type, desc,
        services_->VehicleName(fleetbase::DeviceIdno(alarmrec::DevIdno(a)))};
    // Labels pair with the values above by index, so a new line needs an entry at the same place
    // in both arrays and a higher loop bound.
    const int labels[5] = {16112, 27109, 69517, 34005, 69518};
    std::wstring html;
    for (int i = 0; i < 5; ++i) {
        // labels are our own words; every value comes from the platform or a plug-in
        html += L"<span class =\"b\">" + Escape(text(labels[i])) + L":</span>" + Escape(values[i]) + L"<br/>";
    }
    return html;
}

// Rewrites position, time and popup together from the record, so it serves both a new marker and a
// late address. The marker's own time comes from Time2, the popup's from Time.
void CAlarmMarkerManager::UpdateTexts(const _tagGPSVehicleAlarm& a, int marker, const std::wstring& address) {
    if (!map_) return;
    map_->UpdateVehicleText(marker, services_->Lng(a), services_->Lat(a), services_->MarkerTime(a.Time2),
                           PopupHtml(a, address));
}

void CAlarmMarkerManager::AddAlarm(const _tagGPSVehicleAlarm* copy, uint64_t seq, const std::wstring& address) {
    // A number already known keeps its first entry; a repeated add neither draws a second marker
    // nor asks for the address again.
    if (!copy || bySeq_.count(seq)) return;
    const bool valid = services_->ValidPosition(*copy);
    int marker = 0;
    if (valid && IsMarkerType(copy->nAlarmType) && map_) {
        const std::wstring name = services_->Text(kNameText);
        marker = map_->InsertVehicleEx(name, kIcon, copy->nAlarmType);
        if (marker) UpdateTexts(*copy, marker, address);
    }
    // The entry is kept even with marker 0 (other type, no valid position, no map or a refused
    // insert), so FindMarker and address answers still find the copy.
    bySeq_[seq] = Entry{copy, marker};
    byCopy_[copy] = seq;
    if (marker) byMarker_.emplace(marker, seq);
    // Asked for any valid position, not just for marker types, because the address also goes to
    // the alarm's row in the store.
    if (valid && address.empty() && services_->ParseAddresses()) {
        const int request = nextRequest_;
        // Request numbers run from 1 to INT32_MAX and then start at 1 again, which avoids signed
        // overflow and never yields 0.
        nextRequest_ = nextRequest_ == INT32_MAX ? 1 : nextRequest_ + 1;
        // Entered before the request is made so that an answer finds its number; a refusal takes
        // the entry out again.
        requests_[request] = seq;
        if (!services_->RequestAddress(request, copy->Gps.nLongitude, copy->Gps.nLatitude)) requests_.erase(request);
    }
    if (marker && map_) map_->SelectVehicle(marker);
}

void CAlarmMarkerManager::RemoveAlarm(const _tagGPSVehicleAlarm* copy, uint64_t seq) {
    auto it = bySeq_.find(seq);
    if (it == bySeq_.end()) return;
    const int marker = it->second.marker;
    auto c = byCopy_.find(it->second.copy);
    // A later copy may have been added at the same address and own this key by now, so it goes
    // only if it still names this number.
    if (c != byCopy_.end() && c->second == seq) byCopy_.erase(c);
    (void)copy;
    bySeq_.erase(it);
    if (marker) {
        auto m = byMarker_.find(marker);
        // Same rule as for the copy: if two records were given one marker id, the key stays with
        // the record that entered it.
        if (m != byMarker_.end() && m->second == seq) byMarker_.erase(m);
        if (map_) map_->DeleteVehicle(marker);
    }
    // requests of this copy stay queued at the geocoder; their answers find no copy
}

int CAlarmMarkerManager::FindMarker(const _tagGPSVehicleAlarm* copy, int* id) const {
    auto c = byCopy_.find(copy);
    if (c == byCopy_.end()) return 0;
    // The lookup cannot fail: a number in byCopy_ or byMarker_ has its entry in bySeq_, as
    // AddAlarm sets them together and RemoveAlarm clears them together.
    if (id) *id = bySeq_.at(c->second).marker;
    return 1;
}

int CAlarmMarkerManager::IsAlarmMarker(int mapKey) const { return byMarker_.count(mapKey) ? 1 : 0; }

const _tagGPSVehicleAlarm* CAlarmMarkerManager::AlarmOfMarker(int markerId) const {
    auto m = byMarker_.find(markerId);
    return m == byMarker_.end() ? nullptr : bySeq_.at(m->second).copy;
}

int CAlarmMarkerManager::GetMarkerLngLat(int markerId, std::wstring* lng, std::wstring* lat) const {
    auto m = byMarker_.find(markerId);
    // For an unknown marker the result is 0 and both output texts keep what they held.
    if (m == byMarker_.end()) return 0;
    const _tagGPSVehicleAlarm& a = *bySeq_.at(m->second).copy;
    if (lng) *lng = services_->Lng(a);
    if (lat) *lat = services_->Lat(a);
    return 1;
}

void CAlarmMarkerManager::OnAddress(uint64_t seq, const std::wstring& address) {
    auto it = bySeq_.find(seq);
    // The copy may have been removed while the geocoder worked; its pointer is followed only after
    // the number is found here.
    if (it == bySeq_.end()) return;
    if (it->second.marker) UpdateTexts(*it->second.copy, it->second.marker, address);
    CAlarmDataManager* store = store_ ? store_ : &CAlarmDataManager::Instance();
    store->SetAlarmAddress(seq, address);
}

void CAlarmMarkerManager::OnAddressResult(const AddressResult& result) {
    auto r = requests_.find(result.request);
    if (r == requests_.end()) return;
    const uint64_t seq = r->second;
    // Each request is answered once: a second answer with the same number finds nothing and is
    // dropped.
    requests_.erase(r);
    OnAddress(seq, result.address);
}
