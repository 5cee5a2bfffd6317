#pragma once
// Stand-in for the local recordings of live video (CVideoRecord), which are being
// built at the same time in the live video folder: the linkage needs to know
// whether a channel records, to start and stop a recording and how many run. The
// stand-in keeps the set of recorded keys and writes nothing; the main window
// points Shell4VideoRecord() at the real recorder once it exists.
#include <mutex>
#include <set>
#include <tuple>

class IShellVideoRecord {
public:
    virtual ~IShellVideoRecord() = default;
    virtual bool IsRecording(int vehiId, int channel) = 0;
    virtual void StartRecord(int vehiId, int channel, int mainStream, int recordType) = 0;
    virtual void StopRecord(int vehiId, int channel) = 0;
    virtual int Count() = 0;
};

class CPendingVideoRecord : public IShellVideoRecord {
public:
    bool IsRecording(int vehiId, int channel) override;
    void StartRecord(int vehiId, int channel, int mainStream, int recordType) override;
    void StopRecord(int vehiId, int channel) override;
    int Count() override;
    void Clear();

private:
    std::mutex mu_;
    std::set<std::tuple<int, int, int>> keys_;  // vehicle, channel, main flag
};

IShellVideoRecord& Shell4VideoRecord();
void SetShell4VideoRecord(IShellVideoRecord* recorder);
CPendingVideoRecord& PendingVideoRecord();
