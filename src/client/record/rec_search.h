#pragma once
// Recording searches: one object per search, made by CreateSearch for a location.
// Device, storage-server and download-server searches run in the media session
// library, local searches in the local recordings library; both report to a window:
// the state message with a SearchState record (code, value — 1 failed (value: error
// code), 3 finished) and the result message once per found file with a FoundFile
// record (lParam, taken with port::AdoptRecord<FoundFile>); both carry the token the
// search was given, so that a notice of a stopped search is told apart. Callbacks run on the libraries' threads and only
// post.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "port/gps_file.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "port/winmsg.h"

namespace fdrecord {

inline constexpr port::UINT kMsgSearchState = port::WM_USER + 4097;   // 0x1401
inline constexpr port::UINT kMsgSearchResult = port::WM_USER + 4098;  // 0x1402
inline constexpr int kSearchFailed = 1, kSearchFinished = 3;

// One found file. A local file's full path is in `fullPath` (never cut); the file
// name field holds it too when it fits. `token` is the search's (SetNotify).
struct FoundFile {
    _tagGPSFile file;
    std::string fullPath;
    uint64_t token = 0;
};

// A search's state notice (lParam of the state message, taken with
// port::AdoptRecord<SearchState>): the code, its value and the search's token.
struct SearchState {
    uint64_t token = 0;
    int code = 0;
    int value = 0;
};

struct SearchArgs {
    fleetbase::DeviceIdno identity;  // the device searched
    int channel = -1;       // 0-based, -1 all
    int recordType = -1;    // 0 normal, 1 alarm, -1 all
    int year = 0, month = 0, day = 0;
    int beginSecond = 0, endSecond = 86399;
    int alarmType = 0;      // remote searches only
};

class CSearch {
public:
    CSearch(int location, int fileType) : location_(location), fileType_(fileType) {}
    virtual ~CSearch() = default;
    CSearch(const CSearch&) = delete;
    CSearch& operator=(const CSearch&) = delete;

    void SetNotify(port::HWND window, port::UINT stateMsg, port::UINT resultMsg, uint64_t token = 0);
    // True when the search started; a refused start reports nothing further, and
    // refusal() is the code the library refused it with.
    virtual bool Start(const SearchArgs& args) = 0;
    int refusal() const { return refusal_; }
    // Stops and closes; nothing is posted after it returns. The close call's result.
    virtual int Stop() = 0;

    int location() const { return location_; }
    int fileType() const { return fileType_; }
    bool open() const { return handle_ != 0; }

protected:
    friend class LocalSearchPost;
    void PostState(int code, int value);
    void PostResult(std::unique_ptr<FoundFile> found);

    uint32_t handle_ = 0;
    int refusal_ = 0;
    const int location_;
    const int fileType_;

private:
    std::mutex notifyLock_;  // the callbacks read the window while Stop clears it
    port::HWND window_ = 0;
    port::UINT stateMsg_ = 0, resultMsg_ = 0;
    uint64_t token_ = 0;
};

class CNetSearch final : public CSearch {
public:
    using CSearch::CSearch;
    ~CNetSearch() override { Stop(); }
    bool Start(const SearchArgs& args) override;
    int Stop() override;

    // The identity a server search uses: on V7 servers the vehicle's identity for
    // locations 2 and 4 when the device belongs to one; else the device's.
    static std::string SearchIdentity(const fleetbase::DeviceIdno& device, int location);

private:
    static void OnState(int code, int value, void* user);
    static void OnFile(const void* record, void* user);
};

class CLocalRecSearch final : public CSearch {
public:
    explicit CLocalRecSearch(int location) : CSearch(location, 2) {}
    ~CLocalRecSearch() override { Stop(); }
    bool Start(const SearchArgs& args) override;
    int Stop() override;
};

// Locations 1, 2 and 4: a remote search of `fileType`; 3: a local recording search
// (always recordings); other locations: none.
std::unique_ptr<CSearch> CreateSearch(int location, int fileType);

}  // namespace fdrecord
