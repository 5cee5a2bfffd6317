#pragma once
// Geocoder objects behind the MAP_ geocoder handles.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "outside/geomap/geomap.h"
#include "outside/geomap/reverse_reply.h"

namespace geomap {

struct GeocoderSettings {
    std::optional<ServerAddress> server;  // nullopt: no service, every lookup fails
    int timeoutMs = 5000;
    size_t queueLimit = 1024;
};

// The settings of "geomap.ini" in the data root (read at every opening).
GeocoderSettings ReadGeocoderSettings();

// One reverse lookup on the calling thread; nullopt when the service cannot be
// reached, does not answer within `timeoutMs`, answers badly, or `stop` is set.
std::optional<ReverseResult> LookUp(const ServerAddress& server, double lon, double lat, int timeoutMs,
                                    const std::atomic<bool>* stop = nullptr);

class Geocoder : public std::enable_shared_from_this<Geocoder> {
public:
    explicit Geocoder(GeocoderSettings settings);
    ~Geocoder();

    void Start();
    // Drops the queue, ends the thread (waits for it unless called on it).
    void Close();

    void SetCallback(MAP_GeocoderCB callback, void* user);
    // False when no service is set or the queue is full.
    bool Enqueue(double lon, double lat, uint32_t tag);
    std::optional<ReverseResult> LookUpNow(double lon, double lat) const;

private:
    struct Request {
        double lon;
        double lat;
        uint32_t tag;
    };
    static void Work(std::shared_ptr<Geocoder> self);

    const GeocoderSettings settings_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Request> queue_;
    MAP_GeocoderCB callback_ = nullptr;
    void* user_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace geomap
