/*
 * Keeps the known lines by their start and end names and fetches the records of each through a
 * plug-in's HTTP_ functions. AddLineBase files a line and starts its thread; Fetch there opens a
 * plug-in handle, registers the callbacks and closes the handle, while OnGPSInfo stores the
 * records that arrive. Three kinds of lock keep apart the plug-in's function pointers, the
 * manager's map and name lists, and the records of each line. The start point, end point and
 * vehicle type lists are plain names, not tied to the lines.
 */
#include "fleetbase/map/line_info.h"

#include <cstring>

#include "port/codepage.h"
#include "port/event.h"

namespace fleetbase {

// ------------------------------------------------------------ plug-in

CPluginHttpEntity& CPluginHttpEntity::Instance() {
    static CPluginHttpEntity instance;
    return instance;
}

CPluginHttpEntity::~CPluginHttpEntity() { CPluginHttpEntity::ClearExports(); }

// Returns 0 when bound and 1 when HTTP_Initialize is missing, which alone decides whether the
// library is accepted.
int CPluginHttpEntity::BindExports() {
    CAutoLock lock(&lock_);
    initialize_ = GetExportAs<Fn>("HTTP_Initialize");
    if (!initialize_) {
        Unload();
        return 1;
    }
    // From here on a missing function is no error: its pointer stays null, and the wrappers for
    // the line calls test theirs before use.
    unInitialize_ = GetExportAs<Fn>("HTTP_UnInitialize");
    openLineInfo_ = GetExportAs<OpenFn>("HTTP_OpenLineInfo");
    closeLineInfo_ = GetExportAs<CloseFn>("HTTP_CloseLineInfo");
    setLineGPSInfoCB_ = GetExportAs<GpsCbFn>("HTTP_SetLineGPSInfoCB");
    setGetLineMsgCB_ = GetExportAs<MsgCbFn>("HTTP_SetGetLineMsgCB");
    getLineGPSInfoEx_ = GetExport("HTTP_GetLineGPSInfoEx");
    setGetStartEndPointCB_ = GetExport("HTTP_SetGetStartEndPointCB");
    getStartPoint_ = GetExport("HTTP_GetStartPoint");
    getEndPoint_ = GetExport("HTTP_GetEndPoint");
    setVehicleTypeCB_ = GetExport("HTTP_SetVehicleTypeCB");
    getVehicleType_ = GetExport("HTTP_GetVehicleType");
    return 0;
}

// After this the wrappers return 1 without calling out.
int CPluginHttpEntity::ClearExports() {
    CAutoLock lock(&lock_);
    initialize_ = unInitialize_ = nullptr;
    openLineInfo_ = nullptr;
    closeLineInfo_ = nullptr;
    setLineGPSInfoCB_ = nullptr;
    setGetLineMsgCB_ = nullptr;
    getLineGPSInfoEx_ = setGetStartEndPointCB_ = getStartPoint_ = getEndPoint_ = nullptr;
    setVehicleTypeCB_ = getVehicleType_ = nullptr;
    return 0;
}

// The pointer is copied under the lock but called after its release, so a slow plug-in does not
// hold up other callers. Without the function the result is 1 and the handle is left untouched.
// The next three wrappers work the same way.
int CPluginHttpEntity::OpenLineInfo(intptr_t* handle) {
    OpenFn fn;
    {
        CAutoLock lock(&lock_);
        fn = openLineInfo_;
    }
    return fn ? fn(handle) : 1;
}

int CPluginHttpEntity::CloseLineInfo(intptr_t handle) {
    CloseFn fn;
    {
        CAutoLock lock(&lock_);
        fn = closeLineInfo_;
    }
    return fn ? fn(handle) : 1;
}

int CPluginHttpEntity::SetLineGPSInfoCB(intptr_t handle, void* user, LineGPSInfoCB callback) {
    GpsCbFn fn;
    {
        CAutoLock lock(&lock_);
        fn = setLineGPSInfoCB_;
    }
    return fn ? fn(handle, user, callback) : 1;
}

int CPluginHttpEntity::SetGetLineMsgCB(intptr_t handle, void* user, LineMsgCB callback) {
    MsgCbFn fn;
    {
        CAutoLock lock(&lock_);
        fn = setGetLineMsgCB_;
    }
    return fn ? fn(handle, user, callback) : 1;
}

// ------------------------------------------------------------ one line

CLineInfo::CLineInfo(const _tagFennLineBaseInfo& base) : base_(base) {}

// Waits without a time limit, because the fetch thread and the plug-in's callbacks work on this
// object through a plain pointer.
CLineInfo::~CLineInfo() { thread_.Stop(port::kInfinite); }

void CLineInfo::StartFetch() { thread_.Start(&CLineInfo::Fetch, this); }

void CLineInfo::WaitFetch() { thread_.Stop(port::kInfinite); }

size_t CLineInfo::RecordCount() {
    CAutoLock lock(&recordLock_);
    return records_.size();
}

// Runs on the line's own thread. Clearing first means that a repeated fetch replaces the old
// records instead of adding to them.
uint32_t CLineInfo::Fetch(void* user) {
    auto* line = static_cast<CLineInfo*>(user);
    {
        CAutoLock lock(&line->recordLock_);
        line->records_.clear();
        line->received_ = 0;
    }
    CPluginHttpEntity& plugin = CPluginHttpEntity::Instance();
    // With no plug-in bound this stays 0, the calls below each return 1, and the line ends up with
    // no records.
    intptr_t handle = 0;
    plugin.OpenLineInfo(&handle);
    // The line travels as the user pointer, which is how the static callbacks find their object.
    plugin.SetLineGPSInfoCB(handle, line, &CLineInfo::OnGPSInfo);
    plugin.SetGetLineMsgCB(handle, line, &CLineInfo::OnMessage);
    plugin.CloseLineInfo(handle);
    return 0;
}

void CLineInfo::OnGPSInfo(const void* record, void* user) {
    auto* line = static_cast<CLineInfo*>(user);
    if (!line || !record) return;
    const auto* bytes = static_cast<const uint8_t*>(record);
    CAutoLock lock(&line->recordLock_);
    ++line->received_;
    // Keeps a raw copy, since it must outlast the call; `record` has to point to at least
    // kRouteLineGPSInfoSize bytes.
    line->records_.emplace_back(bytes, bytes + kRouteLineGPSInfoSize);
}

// Ignores both numbers and hands back the user pointer, here the line itself.
void* CLineInfo::OnMessage(int, int, void* user) { return user; }

// ------------------------------------------------------------ the lines

CLineInfoMgr& CLineInfoMgr::Instance() {
    static CLineInfoMgr instance;
    return instance;
}

// Start "A" and end "B" give "A-B", so the way back, "B-A", is a line of its own. The sizes bound
// the read of fields that may lack a terminating zero.
std::wstring CLineInfoMgr::Key(const char* start, size_t startSize, const char* end, size_t endSize) {
    return port::AnsiToWide(port::FieldText(start, startSize)) + L"-" + port::AnsiToWide(port::FieldText(end, endSize));
}

// The answer holds only until the lock is released, which is why AddLineBase makes its own check.
int CLineInfoMgr::FindLine(const _tagFennLineBaseInfo& base) {
    const std::wstring key =
        Key(base.szStartPoint, sizeof base.szStartPoint, base.szEndPoint, sizeof base.szEndPoint);
    CAutoLock lock(&lock_);
    return lines_.count(key) ? 1 : 0;
}

int CLineInfoMgr::AddLineBase(const _tagFennLineBaseInfo& base) {
    const std::wstring key =
        Key(base.szStartPoint, sizeof base.szStartPoint, base.szEndPoint, sizeof base.szEndPoint);
    CAutoLock lock(&lock_);
    // Check and insertion share one lock, so two callers adding the same line cannot both start a
    // fetch.
    if (lines_.count(key)) return 0;
    auto line = std::make_unique<CLineInfo>(base);
    // The plain pointer is taken before ownership moves into the map; the object itself stays
    // where it is.
    CLineInfo* started = line.get();
    lines_.emplace(key, std::move(line));
    // Started once the line is filed and still under the lock, so Clear cannot delete it in
    // between. Fetch does not take this lock.
    started->StartFetch();
    return 1;
}

// Null names count as empty ones. The manager keeps ownership: the pointer is good only until
// Clear.
CLineInfo* CLineInfoMgr::GetLine(const char* start, const char* end) {
    const std::wstring key = Key(start ? start : "", start ? std::strlen(start) : 0, end ? end : "",
                                 end ? std::strlen(end) : 0);
    CAutoLock lock(&lock_);
    const auto it = lines_.find(key);
    return it == lines_.end() ? nullptr : it->second.get();
}

void CLineInfoMgr::AddLineStartPoint(const char* name) {
    CAutoLock lock(&lock_);
    // A null name still adds an empty entry, and repeated names are kept, so the list grows by one
    // with each call.
    startPoints_.push_back(name ? port::AnsiToWide(name) : std::wstring());
}

void CLineInfoMgr::AddLineEndPoint(const char* name) {
    CAutoLock lock(&lock_);
    endPoints_.push_back(name ? port::AnsiToWide(name) : std::wstring());
}

void CLineInfoMgr::AddVehicleType(const char* name) {
    const std::wstring text = name ? port::AnsiToWide(name) : std::wstring();
    // Unlike the point lists, this one takes no empty names.
    if (text.empty()) return;
    CAutoLock lock(&lock_);
    vehicleTypes_.push_back(text);
}

std::vector<std::wstring> CLineInfoMgr::GetLineStartPoints() {
    CAutoLock lock(&lock_);
    return startPoints_;
}

std::vector<std::wstring> CLineInfoMgr::GetLineEndPoints() {
    CAutoLock lock(&lock_);
    return endPoints_;
}

void CLineInfoMgr::Clear() {
    std::map<std::wstring, std::unique_ptr<CLineInfo>> lines;
    {
        CAutoLock lock(&lock_);
        // Only the swap happens under the lock. The lines are destroyed when `lines` goes out of
        // scope, after the release, because each destructor waits for its fetch and would
        // otherwise block the other callers meanwhile.
        lines.swap(lines_);
        startPoints_.clear();
        endPoints_.clear();
        vehicleTypes_.clear();
    }
}

}  // namespace fleetbase
