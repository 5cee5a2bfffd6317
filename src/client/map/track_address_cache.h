#pragma once
// Addresses of track positions for windows: answers come from a cache at once; a
// position not yet known is queued once with the common library's address parsing
// (answered on its thread) and the window is told, coalesced, when answers arrived.
// The blocking lookup is never called here.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "port/winmsg.h"

class CTrackAddressCache {
public:
    static constexpr size_t kMaxEntries = 200000;

    CTrackAddressCache();
    ~CTrackAddressCache();
    CTrackAddressCache(const CTrackAddressCache&) = delete;
    CTrackAddressCache& operator=(const CTrackAddressCache&) = delete;

    // `message` to `window` when new answers arrived (one while none is pending).
    void SetNotify(port::HWND window, port::UINT message);
    // The cached address of a position (millionths of a degree); false when unknown,
    // and the lookup is then queued unless it was already.
    bool Lookup(int longitude, int latitude, std::wstring& address);
    // The window took the notice.
    void NoticeTaken();
    // The answer's body (the parsing thread; tests call it directly).
    void OnAnswer(int result, const wchar_t* address, int longitude, int latitude);
    size_t PendingCount() const;
    // Queues the lookup of a position (replaced by tests).
    static void SetQueueForTesting(bool (*queue)(CTrackAddressCache* self, int lon, int lat));

    using Key = std::pair<int, int>;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
