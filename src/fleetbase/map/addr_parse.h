#pragma once
// Reverse geocoding for the library's callers: an asynchronous queue of lookups
// with a callback each, and synchronous address and city lookups, on one
// geocoder of the map control (libgeomap).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/mutex_lock.h"
#include "outside/geomap/geomap.h"
#include "port/tick.h"

// Answer of one lookup: (found, address, city, user value, user pointer); the
// texts live only during the call. Runs on the geocoder's thread.
using GPSAddressCallback = void (*)(int result, const wchar_t* address, const wchar_t* city, int userValue,
                                    void* user);

// One asynchronous request.
struct _tagGPSAdressInfo {
    GPSAddressCallback pfnCallback;
    void* pUser;
    int32_t nUserValue;
    int32_t nLongitude;  // millionths of a degree
    int32_t nLatitude;
};

namespace fleetbase {

// A pool of fixed-size elements: grows `growStep` at a time, keeps at most
// `keepLimit` idle ones once it trims, and trims at most once every five
// minutes, when an element comes back. Thread-safe.
template <class T>
class CObjPool {
public:
    using TickFn = uint32_t (*)();
    static constexpr uint32_t kTrimIntervalMs = 300000;

    CObjPool(size_t growStep, size_t keepLimit, TickFn tick = &port::GetTickCount)
        : growStep_(growStep ? growStep : 1), keepLimit_(keepLimit), tick_(tick) {
        Grow();
        lastTrim_ = tick_();
    }
    ~CObjPool() {
        for (T* item : all_) delete item;
    }
    CObjPool(const CObjPool&) = delete;
    CObjPool& operator=(const CObjPool&) = delete;

    T* Take() {
        CAutoLock lock(&lock_);
        if (free_.empty()) Grow();
        T* item = free_.back();
        free_.pop_back();
        return item;
    }
    void Return(T* item) {
        if (!item) return;
        CAutoLock lock(&lock_);
        if (!all_.count(item)) return;  // not one of ours
        free_.push_back(item);
        const uint32_t now = tick_();
        if (static_cast<uint32_t>(now - lastTrim_) >= kTrimIntervalMs) {
            while (free_.size() > keepLimit_) {
                T* drop = free_.back();
                free_.pop_back();
                all_.erase(drop);
                delete drop;
            }
            lastTrim_ = now;
        }
    }
    size_t FreeCount() {
        CAutoLock lock(&lock_);
        return free_.size();
    }
    size_t AllCount() {
        CAutoLock lock(&lock_);
        return all_.size();
    }

private:
    void Grow() {
        for (size_t i = 0; i < growStep_; ++i) {
            T* item = new T();
            all_.insert(item);
            free_.push_back(item);
        }
    }

    CMutexLock lock_;
    std::set<T*> all_;
    std::vector<T*> free_;  // the back is the front of the free list
    const size_t growStep_;
    const size_t keepLimit_;
    TickFn tick_;
    uint32_t lastTrim_ = 0;
};

class CGPSAddreeParseManager {
public:
    static CGPSAddreeParseManager& Instance();
    ~CGPSAddreeParseManager();

    // 0 when a geocoder is already open, else opens one and returns 1.
    int Init();
    // 0 when none is open, else closes it and returns 1 (pending requests stay).
    int Free();
    int IsInit();
    // Map type for the next opening; -1: the map type setting.
    void SetMapType(int type);

    // 1 when queued or when address parsing is switched off, 0 when refused.
    int AddGPSAddressParse(GPSAddressCallback callback, void* user, int userValue, int longitude, int latitude);
    int GetGPSAddress(int longitude, int latitude, std::wstring& address);
    int GetGPSCity(int longitude, int latitude, std::wstring& city);

    // The geocoder's answer callback (public for tests).
    static void OnAnswer(int result, const wchar_t* address, const wchar_t* city, uint32_t tag, int reserved,
                         void* user);

    size_t PendingCount();
    std::vector<uint32_t> PendingTags();
    CObjPool<_tagGPSAdressInfo>& Pool() { return pool_; }

private:
    CGPSAddreeParseManager() = default;
    int Lookup(int longitude, int latitude, std::wstring& out, bool city);

    CMutexLock lock_;
    MAP_GeocoderHandle handle_ = 0;
    std::map<uint32_t, _tagGPSAdressInfo*> pending_;  // by request tag
    uint32_t lastTag_ = 0;
    CObjPool<_tagGPSAdressInfo> pool_{10, 1024};
    int mapType_ = -1;
};

// Makes the fleet objects queue their address lookups with the manager (done
// when the library loads; tests that swapped the queue put it back with this).
void InstallAddressParseQueue();

}  // namespace fleetbase
