/*
 * Runs remote and local recording searches and turns the libraries' callbacks into window
 * messages. Start opens a handle, registers the callbacks and only then begins the search. Each
 * callback builds a record and passes it to the shared posting calls, which stamp the token and
 * post it while a window is set. Stop first clears the window, then stops and closes the handle.
 * Because Stop forgets the window, SetNotify has to be called again before the object is reused
 * for another search.
 */
#include "rec_search.h"

#include <cstring>
#include <ctime>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "mediasess/mediasess.h"
#include "outside/recview/recview.h"
#include "port/codepage.h"

namespace fdrecord {

void CSearch::SetNotify(port::HWND window, port::UINT stateMsg, port::UINT resultMsg, uint64_t token) {
    std::lock_guard g(notifyLock_);
    window_ = window;
    stateMsg_ = stateMsg;
    resultMsg_ = resultMsg;
    // Clearing the window keeps the old token; only a call with a real window replaces it.
    if (window) token_ = token;
}

void CSearch::PostState(int code, int value) {
    std::lock_guard g(notifyLock_);
    // The post is made under the lock, so SetNotify cannot return in the middle of one. Once the
    // window has been cleared, a late callback finds 0 here and posts nothing.
    if (window_) port::PostRecord(window_, stateMsg_, 0, std::make_unique<SearchState>(SearchState{token_, code, value}));
}

void CSearch::PostResult(std::unique_ptr<FoundFile> found) {
    std::lock_guard g(notifyLock_);
    found->token = token_;
    if (window_) port::PostRecord(window_, resultMsg_, 0, std::move(found));  // freed when the post fails
}

// ---------------------------------------------------------------------------

std::string CNetSearch::SearchIdentity(const fleetbase::DeviceIdno& device, int location) {
    std::string id = device.text;
    // The cut to 259 bytes comes before the vehicle lookup, so the lookup and the library see the
    // same identity. A null or empty vehicle identity leaves the device's in place.
    if (id.size() > 259) id.resize(259);
    if (COMMONSVRVER_IsSvrVerV7() && (location == 2 || location == 4)) {
        if (FleetHandle vehicle = fleetbase::VehicleOfDevice(fleetbase::DeviceIdno(id))) {
            const char* v = COMMONVEHICLE_GetVehiIDNO(vehicle);
            if (v && *v) id = std::string(v, strnlen(v, 259));
        }
    }
    return id;
}

bool CNetSearch::Start(const SearchArgs& a) {
    // An open search is left running and refusal_ untouched, so after this false refusal() still
    // holds the earlier start's code.
    if (handle_) return false;
    refusal_ = 0;
    const std::string id = SearchIdentity(a.identity, location_);
    MEDIASESS_HANDLE h = 0;
    const int opened = MEDIASESS_SFOpenSrchFile(&h, id.c_str(), location_, fileType_);
    if (opened != 0 || !h) {
        // An open that answers 0 but gives no handle is recorded as 1, so a failed open never
        // leaves refusal() at 0.
        refusal_ = opened != 0 ? opened : 1;
        return false;
    }
    // The handle is kept before the search starts, so that Stop can close it when the start is
    // refused.
    handle_ = h;
    MEDIASESS_SFSetSearchMsgCB(h, this, &CNetSearch::OnState);
    MEDIASESS_SFSetSearchFileCB(h, this, &CNetSearch::OnFile);
    const int r = MEDIASESS_SFStartSearchFile(h, a.year, a.month, a.day, a.recordType, a.channel, a.beginSecond,
                                              a.endSecond, a.alarmType);
    // a device search answers 1 once started, a server search 0
    const bool started = location_ == 1 ? r == 1 : r == 0;
    if (!started) {
        // For location 1 an answer of 0 means not started, and 0 is then also the refusal code.
        // Callers have to go by Start's result, not by refusal() being nonzero.
        refusal_ = r;  // the library's own code, whatever it is
        Stop();
    }
    return started;
}

int CNetSearch::Stop() {
    if (!handle_) return 0;
    // SetNotify has released the lock by the time the library is told to stop, so a callback
    // waiting for it can still finish; its record is dropped.
    SetNotify(0, 0, 0);  // nothing more is posted from here on
    MEDIASESS_SFStopSearchFile(handle_);
    const int r = MEDIASESS_SFCloseSearchFile(handle_);
    handle_ = 0;
    return r;
}

void CNetSearch::OnState(int code, int value, void* user) { static_cast<CNetSearch*>(user)->PostState(code, value); }

void CNetSearch::OnFile(const void* record, void* user) {
    auto found = std::make_unique<FoundFile>();
    // The view is given an explicit length because the record is binary: zero bytes inside it must
    // not end it early.
    found->file.Decode(std::string_view(static_cast<const char*>(record), _tagGPSFile::kSize));
    static_cast<CNetSearch*>(user)->PostResult(std::move(found));
}

// ---------------------------------------------------------------------------

namespace {

// Seconds of the day and the local calendar date of a local time; a year before
// 1900 counts as the calendar time 0.
struct LocalTime {
    int year = 0, month = 0, day = 0;
    uint32_t second = 0;
};
LocalTime FromSystemTime(const SYSTEMTIME& st) {
    std::time_t t = 0;
    if (st.wYear >= 1900) {
        std::tm tm{};
        tm.tm_year = st.wYear - 1900;
        tm.tm_mon = st.wMonth - 1;
        tm.tm_mday = st.wDay;
        tm.tm_hour = st.wHour;
        tm.tm_min = st.wMinute;
        tm.tm_sec = st.wSecond;
        // -1 lets mktime work out whether daylight saving applies on that date. mktime also rolls
        // over fields out of range, and its failure value -1 becomes calendar time 0 below.
        tm.tm_isdst = -1;
        t = std::mktime(&tm);
        if (t < 0) t = 0;
    }
    std::tm lt{};
    localtime_r(&t, &lt);
    // The second counts from local midnight: 01:02:03 gives 3600 + 120 + 3 = 3723.
    return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, uint32_t(lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec)};
}

}  // namespace

// The local callbacks reach the object through these two friends of its protected
// posting calls.
class LocalSearchPost {
public:
    static void State(CLocalRecSearch* s, int code, int value) { s->PostState(code, value); }
    static void Result(CLocalRecSearch* s, std::unique_ptr<FoundFile> f) { s->PostResult(std::move(f)); }
};

bool CLocalRecSearch::Start(const SearchArgs& a) {
    if (handle_) return false;
    refusal_ = 0;
    RECVIEW_HANDLE h = 0;
    const int opened = RECVIEW_OpenSearchHandle(&h);
    if (opened != 0 || !h) {
        refusal_ = opened != 0 ? opened : 1;
        return false;
    }
    handle_ = h;
    // The lambdas capture nothing; the object reaches them through the user pointer registered
    // here.
    RECVIEW_SetSearchMsgCB(h, this, [](int32_t message, int32_t value, void* user) {
        auto* s = static_cast<CLocalRecSearch*>(user);
        // a failure keeps its error; everything else ends the search as finished
        if (message == RECVIEW_SEARCH_FAILED) LocalSearchPost::State(s, kSearchFailed, value);
        else LocalSearchPost::State(s, kSearchFinished, 0);
    });
    RECVIEW_SetSearchDataCB(h, this, [](const RECVIEW_LocalRecord* rec, void* user) {
        auto found = std::make_unique<FoundFile>();
        found->fullPath = std::string(rec->utf8Path, strnlen(rec->utf8Path, sizeof rec->utf8Path));
        _tagGPSFile& f = found->file;
        // the name field holds the path when it fits; the full path travels beside it
        if (found->fullPath.size() < sizeof f.szFileName)
            std::memcpy(f.szFileName, found->fullPath.data(), found->fullPath.size());
        else
            std::memcpy(f.szFileName, found->fullPath.data(), sizeof f.szFileName - 1);
        f.nValue308 = uint32_t(rec->channel);
        f.nFileSize = rec->fileLength;
        f.nValue316 = uint32_t(rec->recordType);
        // The date comes from the begin alone, and the end gives just its second of the day:
        // 08:00:00 to 08:10:00 becomes 28800 and 29400.
        const LocalTime b = FromSystemTime(rec->begin), e = FromSystemTime(rec->end);
        f.nYear = b.year, f.nMonth = b.month, f.nDay = b.day;
        f.nBeginSecond = b.second;
        f.nEndSecond = e.second;
        LocalSearchPost::Result(static_cast<CLocalRecSearch*>(user), std::move(found));
    });
    const std::wstring id = port::Utf8ToWide(a.identity.text);
    const int r = RECVIEW_StartSearch(h, id.c_str(), a.channel, a.recordType, a.year, a.month, a.day, a.beginSecond,
                                      a.endSecond);
    if (r != 0) {
        refusal_ = r;
        Stop();
        return false;
    }
    return true;
}

int CLocalRecSearch::Stop() {
    if (!handle_) return 0;
    SetNotify(0, 0, 0);
    RECVIEW_StopSearch(handle_);
    const int r = RECVIEW_CloseSearchHandle(handle_);
    handle_ = 0;
    return r;
}

std::unique_ptr<CSearch> CreateSearch(int location, int fileType) {
    if (location == 1 || location == 2 || location == 4) return std::make_unique<CNetSearch>(location, fileType);
    if (location == 3) return std::make_unique<CLocalRecSearch>(location);
    return nullptr;
}

}  // namespace fdrecord
