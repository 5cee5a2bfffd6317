#pragma once
// Route lines between a start point and an end point, with the GPS information
// an outside HTTP line plug-in delivers for each. Nothing loads the plug-in by
// default: every call into it then answers 1 (not available).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fleetbase/map/map_records.h"
#include "foundation/mutex_lock.h"
#include "foundation/plugin_entity.h"
#include "foundation/thread_base.h"

namespace fleetbase {

// The HTTP line plug-in (its entry points all begin with HTTP_).
class CPluginHttpEntity : public CPluginEntity {
public:
    using LineGPSInfoCB = void (*)(const void* record, void* user);  // one 1312-byte record
    using LineMsgCB = void* (*)(int a, int b, void* user);

    static CPluginHttpEntity& Instance();
    ~CPluginHttpEntity() override;

    int BindExports() override;
    int ClearExports() override;

    // Each answers 1 without calling when the plug-in lacks the entry point.
    int OpenLineInfo(intptr_t* handle);
    int CloseLineInfo(intptr_t handle);
    int SetLineGPSInfoCB(intptr_t handle, void* user, LineGPSInfoCB callback);
    int SetGetLineMsgCB(intptr_t handle, void* user, LineMsgCB callback);

private:
    using Fn = int (*)();
    using OpenFn = int (*)(intptr_t*);
    using CloseFn = int (*)(intptr_t);
    using GpsCbFn = int (*)(intptr_t, void*, LineGPSInfoCB);
    using MsgCbFn = int (*)(intptr_t, void*, LineMsgCB);

    CMutexLock lock_;
    Fn initialize_ = nullptr;
    Fn unInitialize_ = nullptr;
    OpenFn openLineInfo_ = nullptr;
    CloseFn closeLineInfo_ = nullptr;
    GpsCbFn setLineGPSInfoCB_ = nullptr;
    MsgCbFn setGetLineMsgCB_ = nullptr;
    void* getLineGPSInfoEx_ = nullptr;
    void* setGetStartEndPointCB_ = nullptr;
    void* getStartPoint_ = nullptr;
    void* getEndPoint_ = nullptr;
    void* setVehicleTypeCB_ = nullptr;
    void* getVehicleType_ = nullptr;
};

class CLineInfo {
public:
    explicit CLineInfo(const _tagFennLineBaseInfo& base);
    ~CLineInfo();
    CLineInfo(const CLineInfo&) = delete;
    CLineInfo& operator=(const CLineInfo&) = delete;

    const _tagFennLineBaseInfo& Base() const { return base_; }
    // Starts the one fetch of the line's GPS information on its own thread.
    void StartFetch();
    // Waits for the fetch to end (tests).
    void WaitFetch();
    size_t RecordCount();

private:
    static uint32_t Fetch(void* user);
    static void OnGPSInfo(const void* record, void* user);
    static void* OnMessage(int a, int b, void* user);

    _tagFennLineBaseInfo base_;
    CMutexLock recordLock_;
    std::vector<std::vector<uint8_t>> records_;
    int received_ = 0;
    CThreadBase thread_;
};

class CLineInfoMgr {
public:
    static CLineInfoMgr& Instance();

    int FindLine(const _tagFennLineBaseInfo& base);
    int AddLineBase(const _tagFennLineBaseInfo& base);
    CLineInfo* GetLine(const char* start, const char* end);
    void AddLineStartPoint(const char* name);
    void AddLineEndPoint(const char* name);
    void AddVehicleType(const char* name);
    std::vector<std::wstring> GetLineStartPoints();
    std::vector<std::wstring> GetLineEndPoints();

    void Clear();  // forgets every line and list (tests)

private:
    static std::wstring Key(const char* start, size_t startSize, const char* end, size_t endSize);

    CMutexLock lock_;
    std::map<std::wstring, std::unique_ptr<CLineInfo>> lines_;
    std::vector<std::wstring> startPoints_;
    std::vector<std::wstring> endPoints_;
    std::vector<std::wstring> vehicleTypes_;
};

}  // namespace fleetbase
