/*
 * Looks up addresses for positions over HTTP, either at once on the caller's thread or through a
 * queue. Enqueue fills the queue, and a single worker thread takes requests out one by one, runs
 * LookUp and hands the answer to the callback. The mutex guards the queue and the callback pair;
 * the stop flag is also atomic because a running transfer polls it without the lock. A Geocoder
 * must be owned by a shared_ptr before Start, and only Close ends its worker.
 */
#include "outside/geomap/geocoder.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "foundation/end_elsewhere.h"
#include "foundation/socket_helpers.h"
#include "port/ini.h"
#include "port/paths.h"

namespace geomap {
namespace {

// libcurl is set up once per process, before the first transfer.
bool CurlReady() {
    // The result is kept, so a failed setup makes each later lookup fail as well.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// Shared by both libcurl callbacks through their user pointer; it must outlive curl_easy_perform.
struct Transfer {
    std::string body;
    bool tooLong = false;
    const std::atomic<bool>* stop = nullptr;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Tested before appending, so the body never grows past the limit; a reply of exactly
    // kMaxReplyBytes still passes.
    if (t->body.size() + n > kMaxReplyBytes) {
        t->tooLong = true;
        return 0;  // ends the transfer
    }
    t->body.append(data, n);
    return n;
}

// libcurl calls this repeatedly during a transfer, which lets Close cut a lookup short instead of
// waiting out its timeout.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* t = static_cast<const Transfer*>(user);
    return t->stop && t->stop->load() ? 1 : 0;  // nonzero aborts
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

GeocoderSettings ReadGeocoderSettings() {
    const std::string path = port::GetDataRoot() + "geomap.ini";
    GeocoderSettings s;
    const std::string server = port::GetProfileString("GEOCODER", "Server", "", path);
    if (!server.empty()) s.server = ParseServerUrl(server);
    s.timeoutMs = std::clamp(port::GetProfileInt("GEOCODER", "TimeoutMs", 5000, path), 100, 60000);
    // Clamped while still signed: a -1 cast to size_t first would become a huge limit instead of
    // 1.
    s.queueLimit = static_cast<size_t>(std::clamp(port::GetProfileInt("GEOCODER", "QueueLimit", 1024, path), 1, 65536));
    return s;
}

std::optional<ReverseResult> LookUp(const ServerAddress& server, double lon, double lat, int timeoutMs,
                                    const std::atomic<bool>* stop) {
    if (!CurlReady() || (stop && stop->load())) return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    // The client's one resolve rule (bounded, never 0.0.0.0); libcurl is told the
    // address, so it connects nowhere else while TLS still checks the host name.
    uint32_t ip = 0;
    if (ResolveHostIPv4(server.host.c_str(), &ip, timeoutMs) != 0) return std::nullopt;
    const int spent = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    // Name resolution and transfer share one budget: with 5000 ms and 1200 ms spent resolving,
    // 3800 ms remain.
    const int left = timeoutMs - spent;
    // Must not go on with 0, which libcurl takes as no timeout at all.
    if (left <= 0) return std::nullopt;
    char dotted[INET_ADDRSTRLEN] = {};
    in_addr address {};
    address.s_addr = ip;
    inet_ntop(AF_INET, &address, dotted, sizeof dotted);
    // The entry has the form host:port:address, and libcurl uses it only when host and port match
    // those of the URL. libcurl does not copy these lists, so they are declared before the handle
    // and thus freed after it.
    std::unique_ptr<curl_slist, ListDeleter> resolve(
        curl_slist_append(nullptr, (server.host + ":" + std::to_string(server.port) + ":" + dotted).c_str()));
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Accept: application/json"));
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl || !resolve || !headers) return std::nullopt;

    Transfer transfer;
    transfer.stop = stop;
    const std::string url = BuildReverseUrl(server, lon, lat);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect could name a host that the resolve entry does not cover; a 3xx reply ends at the
    // status test below instead.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "fleetdesk");
    // Keeps libcurl from using signals for timeouts, which do not mix with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left));
    // TLS against the system's certificates, peer and host name checked.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // Progress calls are off by default; without this line OnProgress would not run and the stop
    // flag would go unseen.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    if (curl_easy_perform(c) != CURLE_OK || transfer.tooLong) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return std::nullopt;
    return ParseReverseReply(transfer.body);
}

Geocoder::Geocoder(GeocoderSettings settings) : settings_(std::move(settings)) {}

Geocoder::~Geocoder() {
    // Destroying a joinable std::thread would terminate the process.
    if (worker_.joinable()) worker_.detach();  // only reached after Close
}

// Call once: assigning to worker_ while it is joinable terminates the process.
void Geocoder::Start() {
    // The worker keeps the geocoder alive for its run; its last reference goes to
    // the reaper, so a callback that closes the geocoder never ends it on its own
    // thread.
    worker_ = std::thread([self = shared_from_this()]() mutable {
        Work(self);
        foundation::EndElsewhere(std::move(self));
    });
}

void Geocoder::Close() {
    {
        // Setting the flag under the lock keeps the worker from missing the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard lock(mu_);
        stop_ = true;
        queue_.clear();
        callback_ = nullptr;
    }
    cv_.notify_all();
    if (!worker_.joinable()) return;
    // True when the callback closes its own geocoder: a thread cannot join itself. The worker then
    // finds stop_ set on its next turn and returns.
    if (worker_.get_id() == std::this_thread::get_id()) worker_.detach();
    else worker_.join();
}

void Geocoder::SetCallback(MAP_GeocoderCB callback, void* user) {
    // Both values change under one lock, so the worker never pairs a callback with another one's
    // user pointer. The pair is read after the lookup, so requests already queued are answered to
    // the new callback.
    std::lock_guard lock(mu_);
    callback_ = callback;
    user_ = user;
}

bool Geocoder::Enqueue(double lon, double lat, uint32_t tag) {
    if (!settings_.server) return false;
    {
        std::lock_guard lock(mu_);
        // Counts waiting requests only; the one being looked up has already left the queue.
        if (stop_ || queue_.size() >= settings_.queueLimit) return false;
        queue_.push_back({lon, lat, tag});
    }
    cv_.notify_one();
    return true;
}

// Bypasses the queue, so it may run beside the worker's lookup. It blocks the caller, but a Close
// from another thread aborts it through stop_.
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
        // Runs without the lock, so Enqueue and Close need not wait for the network. The server is
        // set here because Enqueue refuses requests without one.
        const auto result = LookUp(*self->settings_.server, request.lon, request.lat, self->settings_.timeoutMs,
                                   &self->stop_);
        MAP_GeocoderCB callback;
        void* user;
        {
            // The pair is copied out and the lock released before the call, so the callback may
            // itself call Enqueue, SetCallback or Close without a deadlock.
            std::lock_guard lock(self->mu_);
            if (self->stop_) return;
            callback = self->callback_;
            user = self->user_;
        }
        // Close waits for this thread, so the callback never runs after Close returns.
        if (callback) {
            // A failed lookup and a position without an address look the same to the callback: 0
            // and empty texts.
            if (result && result->found)
                callback(1, result->address.c_str(), result->city.c_str(), request.tag, 0, user);
            else
                callback(0, L"", L"", request.tag, 0, user);
        }
    }
}

}  // namespace geomap
