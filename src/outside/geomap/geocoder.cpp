#include "outside/geomap/geocoder.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "foundation/socket_helpers.h"
#include "port/ini.h"
#include "port/paths.h"

namespace geomap {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

GeocoderSettings ReadGeocoderSettings() {
    const std::string path = port::GetDataRoot() + "geomap.ini";
    GeocoderSettings s;
    const std::string server = port::GetProfileString("GEOCODER", "Server", "", path);
    if (!server.empty()) s.server = ParseServerUrl(server);
    s.timeoutMs = std::clamp(port::GetProfileInt("GEOCODER", "TimeoutMs", 5000, path), 100, 60000);
    s.queueLimit = static_cast<size_t>(std::clamp(port::GetProfileInt("GEOCODER", "QueueLimit", 1024, path), 1, 65536));
    return s;
}

std::optional<ReverseResult> LookUp(const ServerAddress& server, double lon, double lat, int timeoutMs,
                                    const std::atomic<bool>* stop) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto stopping = [stop] { return stop && stop->load(); };
    int sock = kInvalidSocket;
    if (ConnectHostWithTimeout(&sock, server.host.c_str(), server.port, timeoutMs) != 0) return std::nullopt;
    struct Closer {
        int s;
        ~Closer() { CloseSocket(s); }
    } closer{sock};

    const std::string request = BuildReverseRequest(server, lon, lat);
    const int length = static_cast<int>(request.size());
    if (SendWithTimeout(sock, request.data(), length, std::max(RemainingMs(deadline), 1)) != length)
        return std::nullopt;

    std::string reply;
    char buffer[8192];
    for (;;) {
        if (stopping()) return std::nullopt;
        const int left = RemainingMs(deadline);
        if (left == 0) return std::nullopt;  // timed out
        const int n = RecvWithTimeout(sock, buffer, sizeof buffer, std::min(left, 100));
        if (n < 0) break;  // the service closed the connection: the reply is complete
        if (n == 0) continue;
        reply.append(buffer, static_cast<size_t>(n));
        if (reply.size() > kMaxReplyBytes + 64 * 1024) return std::nullopt;
        // A reply that says where its body ends is complete once that has arrived.
        bool framed = false;
        if (auto body = ParseHttpReply(reply, &framed); body && framed) return ParseReverseReply(*body);
    }
    const auto body = ParseHttpReply(reply);
    if (!body) return std::nullopt;
    return ParseReverseReply(*body);
}

Geocoder::Geocoder(GeocoderSettings settings) : settings_(std::move(settings)) {}

Geocoder::~Geocoder() {
    if (worker_.joinable()) worker_.detach();  // only reached after Close
}

void Geocoder::Start() { worker_ = std::thread(&Geocoder::Work, shared_from_this()); }

void Geocoder::Close() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
        queue_.clear();
        callback_ = nullptr;
    }
    cv_.notify_all();
    if (!worker_.joinable()) return;
    if (worker_.get_id() == std::this_thread::get_id()) worker_.detach();
    else worker_.join();
}

void Geocoder::SetCallback(MAP_GeocoderCB callback, void* user) {
    std::lock_guard lock(mu_);
    callback_ = callback;
    user_ = user;
}

bool Geocoder::Enqueue(double lon, double lat, uint32_t tag) {
    if (!settings_.server) return false;
    {
        std::lock_guard lock(mu_);
        if (stop_ || queue_.size() >= settings_.queueLimit) return false;
        queue_.push_back({lon, lat, tag});
    }
    cv_.notify_one();
    return true;
}

std::optional<ReverseResult> Geocoder::LookUpNow(double lon, double lat) const {
    if (!settings_.server) return std::nullopt;
    return LookUp(*settings_.server, lon, lat, settings_.timeoutMs, &stop_);
}

void Geocoder::Work(std::shared_ptr<Geocoder> self) {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(self->mu_);
            self->cv_.wait(lock, [&] { return self->stop_ || !self->queue_.empty(); });
            if (self->stop_) return;
            request = self->queue_.front();
            self->queue_.pop_front();
        }
        const auto result = LookUp(*self->settings_.server, request.lon, request.lat, self->settings_.timeoutMs,
                                   &self->stop_);
        MAP_GeocoderCB callback;
        void* user;
        {
            std::lock_guard lock(self->mu_);
            if (self->stop_) return;
            callback = self->callback_;
            user = self->user_;
        }
        // Close waits for this thread, so the callback never runs after Close returns.
        if (callback) {
            if (result && result->found)
                callback(1, result->address.c_str(), result->city.c_str(), request.tag, 0, user);
            else
                callback(0, L"", L"", request.tag, 0, user);
        }
    }
}

}  // namespace geomap
