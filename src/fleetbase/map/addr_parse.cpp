/*
 * Turns positions into address or city texts through one geocoder handle shared by all callers. A
 * queued request is an element from the pool, filed in pending_ under a fresh tag; the geocoder
 * hands that tag back to OnAnswer, which unfiles the element, runs the caller's callback and gives
 * the element back. The synchronous lookups only borrow the handle and touch neither the pool nor
 * the pending map. lock_ guards the handle, the tag counter and the map, and Init has to come
 * before a request can be queued.
 */
#include "fleetbase/map/addr_parse.h"

#include <cwchar>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/fleet_services.h"
#include "fleetbase/map/map_objects.h"
#include "port/codepage.h"

namespace fleetbase {
namespace {

constexpr int kItemMapType = 9;
constexpr int kItemParseAddress = 103;
// Size of the lookup buffer; the calls are offered one less, 259, so the last character stays
// zero.
constexpr int kAddressChars = 260;

int QueueForFleet(fleet::AddressParseCallback callback, void* user, int userValue, int longitude, int latitude) {
    return CGPSAddreeParseManager::Instance().AddGPSAddressParse(callback, user, userValue, longitude, latitude);
}

// The value is of no interest: initialising it runs the installation while the library's static
// objects are set up.
const bool g_installed = [] {
    InstallAddressParseQueue();
    return true;
}();

std::wstring Wide(int32_t millionths) { return port::Utf8ToWide(FormatMillionths(millionths)); }

}  // namespace

void InstallAddressParseQueue() { fleet::SetAddressParseQueue(&QueueForFleet); }

CGPSAddreeParseManager& CGPSAddreeParseManager::Instance() {
    static CGPSAddreeParseManager instance;
    return instance;
}

CGPSAddreeParseManager::~CGPSAddreeParseManager() {
    if (handle_ != 0) MAP_CloseGeocoder(handle_);
    // Requests still unanswered go back to the pool without their callbacks being run.
    for (const auto& [tag, request] : pending_) pool_.Return(request);
    pending_.clear();
}

int CGPSAddreeParseManager::Init() {
    CAutoLock lock(&lock_);
    if (handle_ != 0) return 0;
    int type = COMMONINI_ReadIniInt(kItemMapType);
    // A type given to SetMapType wins over the setting. Types 3 and 9 pass through as the kind
    // with flag 4; with type 0, say, the geocoder opens with kind 0 and flag 1.
    if (mapType_ != -1) type = mapType_;
    int kind = 0, flag = 1;
    if (type == 3 || type == 9) {
        kind = type;
        flag = 4;
    }
    MAP_GeocoderHandle handle = 0;
    MAP_OpenGeocoder(kind, 100000, flag, &handle);
    handle_ = handle;
    MAP_SetGeocoderCBEx(handle_, this, &CGPSAddreeParseManager::OnAnswer);
    return 1;
}

int CGPSAddreeParseManager::Free() {
    MAP_GeocoderHandle handle;
    {
        CAutoLock lock(&lock_);
        if (handle_ == 0) return 0;
        handle = handle_;
        handle_ = 0;
    }
    // Outside the lock: closing waits for an answer in progress, which takes it.
    MAP_CloseGeocoder(handle);
    return 1;
}

int CGPSAddreeParseManager::IsInit() {
    CAutoLock lock(&lock_);
    return handle_ != 0 ? 1 : 0;
}

void CGPSAddreeParseManager::SetMapType(int type) {
    CAutoLock lock(&lock_);
    mapType_ = type;
}

int CGPSAddreeParseManager::AddGPSAddressParse(GPSAddressCallback callback, void* user, int userValue, int longitude,
                                              int latitude) {
    // With parsing switched off the request counts as accepted, but nothing is filed and the
    // callback does not run.
    if (COMMONINI_ReadIniInt(kItemParseAddress) == 0) return 1;
    CAutoLock lock(&lock_);
    _tagGPSAdressInfo* request = pool_.Take();
    *request = _tagGPSAdressInfo{callback, user, userValue, longitude, latitude};
    int queued = 0;
    if (handle_ != 0) {
        // Tag 0 is skipped when the counter wraps: after 4294967295 comes 1.
        if (++lastTag_ == 0) ++lastTag_;
        const uint32_t tag = lastTag_;
        // Filed before the geocoder is asked, so that OnAnswer finds the request however soon the
        // answer comes.
        pending_[tag] = request;
        if (MAP_GeocoderAddress(handle_, Wide(longitude).c_str(), Wide(latitude).c_str(), tag) == MAP_OK) {
            queued = 1;
        } else {
            pending_.erase(tag);
        }
    }
    if (!queued) pool_.Return(request);
    return queued;
}

void CGPSAddreeParseManager::OnAnswer(int result, const wchar_t* address, const wchar_t* city, uint32_t tag, int,
                                      void* user) {
    auto* self = static_cast<CGPSAddreeParseManager*>(user);
    if (!self) return;
    _tagGPSAdressInfo request;
    _tagGPSAdressInfo* element;
    {
        CAutoLock lock(&self->lock_);
        const auto it = self->pending_.find(tag);
        if (it == self->pending_.end()) return;  // already answered, or never queued
        element = it->second;
        // Copied and unfiled under the lock, so a second answer with the same tag finds nothing
        // and the callback runs once at most.
        request = *element;
        self->pending_.erase(it);
    }
    // Called without the lock, so a callback may queue further lookups. Null texts reach it as
    // empty ones.
    if (request.pfnCallback)
        request.pfnCallback(result, address ? address : L"", city ? city : L"", request.nUserValue, request.pUser);
    self->pool_.Return(element);
}

int CGPSAddreeParseManager::Lookup(int longitude, int latitude, std::wstring& out, bool city) {
    MAP_GeocoderHandle handle;
    {
        CAutoLock lock(&lock_);
        handle = handle_;
    }
    // The lookup waits for the service: the lock stays free for the queue meanwhile.
    std::wstring buffer(kAddressChars, L'\0');
    const std::wstring lng = Wide(longitude), lat = Wide(latitude);
    const int r = city ? MAP_GetCeoCity(handle, lng.c_str(), lat.c_str(), buffer.data(), kAddressChars - 1)
                       : MAP_GetCeoAddress(handle, lng.c_str(), lat.c_str(), buffer.data(), kAddressChars - 1);
    if (r != MAP_OK) return 0;
    // Cuts the buffer at its first zero; otherwise the text would keep all 260 characters. On
    // failure `out` is left as it was.
    buffer.resize(std::wcslen(buffer.c_str()));
    out = buffer;
    return 1;
}

int CGPSAddreeParseManager::GetGPSAddress(int longitude, int latitude, std::wstring& address) {
    if (COMMONINI_ReadIniInt(kItemParseAddress) == 0) {
        address = Wide(latitude) + L", " + Wide(longitude);
        return 1;
    }
    return Lookup(longitude, latitude, address, false);
}

int CGPSAddreeParseManager::GetGPSCity(int longitude, int latitude, std::wstring& city) {
    if (COMMONINI_ReadIniInt(kItemParseAddress) == 0) {
        city.clear();
        return 1;
    }
    return Lookup(longitude, latitude, city, true);
}

size_t CGPSAddreeParseManager::PendingCount() {
    CAutoLock lock(&lock_);
    return pending_.size();
}

}  // namespace fleetbase

namespace fleetbase {

// Tags come in ascending order, as the map keeps them.
std::vector<uint32_t> CGPSAddreeParseManager::PendingTags() {
    CAutoLock lock(&lock_);
    std::vector<uint32_t> tags;
    for (const auto& [tag, request] : pending_) tags.push_back(tag);
    return tags;
}

}  // namespace fleetbase
