/*
 * Answers address lookups from memory and sends unknown positions to the common library's parser.
 * Lookup marks a position as queued and returns at once; the parser's callback later reaches
 * Shared::Answer, which stores the text and posts one message to the window. The window must call
 * NoticeTaken before another message is posted, then call Lookup again for the text. One mutex in
 * the shared state guards the answers, the queued set and the notice flag.
 */
#include "track_address_cache.h"

#include <memory>

#include "fleetbase/common_map.h"

namespace {
bool (*g_queue)(CTrackAddressCache*, int, int) = nullptr;
}

// The state the parsing thread may still reach after the window went: it keeps
// the answers' target alive and forgets the window.
struct CTrackAddressCache::Shared {
    std::mutex lock;
    std::map<Key, std::wstring> answers;
    std::set<Key> queued;
    port::HWND window = 0;
    port::UINT message = 0;
    bool noticePending = false;
    void Answer(int result, const wchar_t* address, int longitude, int latitude);
};

namespace {
struct Request {
    // Weak, so a request still waiting does not keep the state alive; once the cache is gone the
    // lock() fails and the answer is dropped.
    std::weak_ptr<void> keep;
    void* shared;
    int lon, lat;
};
}  // namespace

CTrackAddressCache::CTrackAddressCache() : shared_(std::make_shared<Shared>()) {}

CTrackAddressCache::~CTrackAddressCache() {
    std::lock_guard g(shared_->lock);
    shared_->window = 0;
}

void CTrackAddressCache::SetQueueForTesting(bool (*queue)(CTrackAddressCache*, int, int)) { g_queue = queue; }

void CTrackAddressCache::SetNotify(port::HWND window, port::UINT message) {
    std::lock_guard g(shared_->lock);
    shared_->window = window;
    shared_->message = message;
}

bool CTrackAddressCache::Lookup(int longitude, int latitude, std::wstring& address) {
    const Key key{longitude, latitude};
    {
        std::lock_guard g(shared_->lock);
        auto it = shared_->answers.find(key);
        if (it != shared_->answers.end()) {
            address = it->second;
            return true;
        }
        // Marked before the request goes out, because the answer may come on another thread before
        // the queueing call returns. The mutex is released first, since Answer takes it too.
        if (!shared_->queued.insert(key).second) return false;
    }
    bool queued;
    if (g_queue) {
        queued = g_queue(this, longitude, latitude);
    } else {
        // The answer carries a heap request that holds the cache's state weakly.
        auto* req = new Request{shared_, shared_.get(), longitude, latitude};
        queued = COMMONADDRPARSE_AddGPSAddressParse(
                     [](int result, const wchar_t* addr, const wchar_t*, int, void* user) {
                         std::unique_ptr<Request> r(static_cast<Request*>(user));
                         if (auto keep = r->keep.lock())
                             static_cast<Shared*>(r->shared)->Answer(result, addr, r->lon, r->lat);
                     },
                     req, 0, longitude, latitude) != 0;
        // The callback frees a request that was accepted, so only a refused one is deleted here.
        if (!queued) delete req;
    }
    if (!queued) {
        std::lock_guard g(shared_->lock);
        // Without this, a refused position would count as queued and never be asked for again.
        shared_->queued.erase(key);
    }
    return false;
}

void CTrackAddressCache::OnAnswer(int result, const wchar_t* address, int longitude, int latitude) {
    shared_->Answer(result, address, longitude, latitude);
}

void CTrackAddressCache::Shared::Answer(int result, const wchar_t* address, int longitude, int latitude) {
    port::HWND target = 0;
    port::UINT msg = 0;
    {
        std::lock_guard g(lock);
        const Key key{longitude, latitude};
        // Removed for failed and empty answers too, so a later Lookup can ask again.
        queued.erase(key);
        if (result == 0 || !address || !*address) return;
        // A full cache is emptied as a whole; dropped positions are queued again when next looked
        // up.
        if (answers.size() >= kMaxEntries) answers.clear();
        answers[key] = address;
        if (noticePending || !window) return;
        noticePending = true;
        target = window;
        msg = message;
    }
    // Posted outside the lock. If posting fails, the flag is cleared so that the next answer tries
    // again instead of waiting for a NoticeTaken that will not come.
    if (!port::PostMessage(target, msg, 0, 0)) {
        std::lock_guard g(lock);
        noticePending = false;
    }
}

void CTrackAddressCache::NoticeTaken() {
    std::lock_guard g(shared_->lock);
    shared_->noticePending = false;
}

size_t CTrackAddressCache::PendingCount() const {
    std::lock_guard g(shared_->lock);
    return shared_->queued.size();
}
