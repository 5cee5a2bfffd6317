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

CAlarmMarkerManager::CAlarmMarkerManager() : services_(DefaultServices()) {}

CAlarmMarkerManager::Services CAlarmMarkerManager::DefaultServices() {
    Services s;
    s.validPosition = [](const _tagGPSVehicleAlarm& a) { return IsValidGPS(a.Gps) != 0; };
    s.parseAddresses = [] { return COMMONINI_ReadIniInt(kIniAlarmAddressParse) != 0; };
    s.requestAddress = [](int request, int lng, int lat) {
        return COMMONADDRPARSE_AddGPSAddressParse(GeocodeAnswer, &CAlarmMarkerManager::Instance(), request, lng,
                                                  lat) != 0;
    };
    s.text = [](int id) { return CLanguage::GetInstance()->GetString(id); };
    s.format = [](const _tagGPSVehicleAlarm& a, std::wstring& type, std::wstring& desc) {
        _tagGPSVehicleAlarm copy = a;
        _tagAlarmTypeText typeText{};
        char16_t description[260] = {};
        CAlarmPluginMgr::Instance().FormatAlarmString(alarmrec::View(copy), -1, &typeText, description, 260);
        typeText.szTypeText[259] = 0;
        description[259] = 0;
        type = port::Utf16ToWide(typeText.szTypeText);
        desc = port::Utf16ToWide(description);
    };
    s.vehicleName = [](const std::string& idno) {
        FleetHandle vehicle = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
        FleetHandle dev = vehicle ? COMMONVEHICLE_GetDevice(vehicle, idno.c_str()) : FleetHandle{};
        return dev ? COMMONVEHICLE_GetDevStr(vehicle, 1) : std::wstring();
    };
    s.coordinates = [](const _tagGPSVehicleAlarm& a) { return FormatGPSToStr(a.Gps); };
    s.alarmTime = [](const _tagGPSTime& t) { return FormatGpsTimeEx(Vonvert2SystemTime(t)); };
    s.markerTime = TimeText;
    s.lng = [](const _tagGPSVehicleAlarm& a) { return GetLang(a.Gps); };
    s.lat = [](const _tagGPSVehicleAlarm& a) { return GetLat(a.Gps); };
    return s;
}

std::wstring CAlarmMarkerManager::Escape(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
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
    auto text = [&](int id) { return services_.text ? services_.text(id) : std::wstring(); };
    std::wstring type, desc;
    if (services_.format) services_.format(a, type, desc);
    const std::wstring place =
        !address.empty() ? address : (services_.coordinates ? services_.coordinates(a) : std::wstring());
    const std::wstring values[5] = {
        services_.alarmTime ? services_.alarmTime(a.Time) : std::wstring(), place, type, desc,
        services_.vehicleName ? services_.vehicleName(alarmrec::DevIdno(a)) : std::wstring()};
    const int labels[5] = {16112, 27109, 69517, 34005, 69518};
    std::wstring html;
    for (int i = 0; i < 5; ++i) {
        // labels are our own words; every value comes from the platform or a plug-in
        html += L"<span class =\"b\">" + Escape(text(labels[i])) + L":</span>" + Escape(values[i]) + L"<br/>";
    }
    return html;
}

void CAlarmMarkerManager::UpdateTexts(const _tagGPSVehicleAlarm& a, int marker, const std::wstring& address) {
    if (!map_) return;
    map_->UpdateVehicleText(marker, services_.lng ? services_.lng(a) : std::wstring(),
                           services_.lat ? services_.lat(a) : std::wstring(),
                           services_.markerTime ? services_.markerTime(a.Time2) : std::wstring(),
                           PopupHtml(a, address));
}

void CAlarmMarkerManager::AddAlarm(const _tagGPSVehicleAlarm* copy, uint64_t seq, const std::wstring& address) {
    if (!copy || bySeq_.count(seq)) return;
    const bool valid = services_.validPosition && services_.validPosition(*copy);
    int marker = 0;
    if (valid && IsMarkerType(copy->nAlarmType) && map_) {
        const std::wstring name = services_.text ? services_.text(kNameText) : std::wstring();
        marker = map_->InsertVehicleEx(name, kIcon, copy->nAlarmType);
        if (marker) UpdateTexts(*copy, marker, address);
    }
    bySeq_[seq] = Entry{copy, marker};
    byCopy_[copy] = seq;
    if (marker) byMarker_.emplace(marker, seq);
    if (valid && address.empty() && services_.parseAddresses && services_.parseAddresses() &&
        services_.requestAddress) {
        const int request = nextRequest_;
        nextRequest_ = nextRequest_ == INT32_MAX ? 1 : nextRequest_ + 1;
        requests_[request] = seq;
        if (!services_.requestAddress(request, copy->Gps.nLongitude, copy->Gps.nLatitude)) requests_.erase(request);
    }
    if (marker && map_) map_->SelectVehicle(marker);
}

void CAlarmMarkerManager::RemoveAlarm(const _tagGPSVehicleAlarm* copy, uint64_t seq) {
    auto it = bySeq_.find(seq);
    if (it == bySeq_.end()) return;
    const int marker = it->second.marker;
    auto c = byCopy_.find(it->second.copy);
    if (c != byCopy_.end() && c->second == seq) byCopy_.erase(c);
    (void)copy;
    bySeq_.erase(it);
    if (marker) {
        auto m = byMarker_.find(marker);
        if (m != byMarker_.end() && m->second == seq) byMarker_.erase(m);
        if (map_) map_->DeleteVehicle(marker);
    }
    // requests of this copy stay queued at the geocoder; their answers find no copy
}

int CAlarmMarkerManager::FindMarker(const _tagGPSVehicleAlarm* copy, int* id) const {
    auto c = byCopy_.find(copy);
    if (c == byCopy_.end()) return 0;
    if (id) *id = bySeq_.at(c->second).marker;
    return 1;
}

int CAlarmMarkerManager::IsAlarmMarker(int mapVehicleId) const { return byMarker_.count(mapVehicleId) ? 1 : 0; }

int CAlarmMarkerManager::GetMarkerLngLat(int markerId, std::wstring* lng, std::wstring* lat) const {
    auto m = byMarker_.find(markerId);
    if (m == byMarker_.end()) return 0;
    const _tagGPSVehicleAlarm& a = *bySeq_.at(m->second).copy;
    if (lng && services_.lng) *lng = services_.lng(a);
    if (lat && services_.lat) *lat = services_.lat(a);
    return 1;
}

void CAlarmMarkerManager::OnAddress(uint64_t seq, const std::wstring& address) {
    auto it = bySeq_.find(seq);
    if (it == bySeq_.end()) return;
    if (it->second.marker) UpdateTexts(*it->second.copy, it->second.marker, address);
    CAlarmDataManager* store = store_ ? store_ : &CAlarmDataManager::Instance();
    store->SetAlarmAddress(seq, address);
}

void CAlarmMarkerManager::OnAddressResult(const AddressResult& result) {
    auto r = requests_.find(result.request);
    if (r == requests_.end()) return;
    const uint64_t seq = r->second;
    requests_.erase(r);
    OnAddress(seq, result.address);
}
