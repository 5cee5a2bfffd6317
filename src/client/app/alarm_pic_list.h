#pragma once
// The alarm picture queue of a video window that serves as the alarm picture
// window: picture files are downloaded one after the other on a worker thread,
// decoded there, and shown in the owner window one per second at most, titled with
// their vehicle and channel. The owner is touched on the GUI thread only.
#include <QtCore/QRect>
#include <QtGui/QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fleetbase/fleet/common_fleet.h"
#include "picture_download.h"
#include "port/gps_file.h"

class QPainter;

// What the queue needs of the window that shows its pictures.
class IAlarmPicOwner {
public:
    virtual ~IAlarmPicOwner() = default;
    virtual void RedrawView() = 0;
    virtual void SetStatusText(const std::wstring& text) = 0;
};

class CAlarmPicList {
public:
    explicit CAlarmPicList(IAlarmPicOwner* owner);
    ~CAlarmPicList();
    CAlarmPicList(const CAlarmPicList&) = delete;
    CAlarmPicList& operator=(const CAlarmPicList&) = delete;

    IAlarmPicOwner* GetOwner() const { return owner_.load(); }
    void SetOwner(IAlarmPicOwner* owner) { owner_.store(owner); }
    void ClearOwner() { owner_.store(nullptr); }

    // 1 when the worker started, 0 when it ran already.
    int Start();
    // 1 when it was started (the worker has ended then), else 0.
    int StopThread();
    bool IsStarted() const { return started_; }

    void Enqueue(const _tagGPSFile& file);
    // Draws the shown picture scaled into `rect` (GUI thread).
    void Draw(QPainter& dc, const QRect& rect);

    // The worker's poll interval (1000 ms; tests shorten it).
    void SetPollInterval(std::chrono::milliseconds ms) { poll_ = ms; }
    size_t QueueSize();
    size_t FetchedSize();
    std::string ShownPath();
    bool HasPicture();
    // The download target of a record: <download folder path>/<vehicle>_<file name>,
    // the vehicle the record's device is mounted in; empty when it would leave the
    // download folder.
    std::string TargetPath(const _tagGPSFile& file) const;

private:
    struct Fetched {
        std::string path;
        FleetHandle vehicle = 0;  // of the device that took the picture (0: unknown)
        int channel = 0;
    };
    static FleetHandle VehicleOfFile(const _tagGPSFile& file);
    void Run();
    void ShowNext();
    void StartDownload();
    void OnDownMsg(int msg);

    std::atomic<IAlarmPicOwner*> owner_;  // set on the GUI thread, tested by the worker
    std::thread thread_;
    std::atomic<bool> started_{false};
    std::atomic<bool> stop_{false};
    std::mutex stopMu_;
    std::condition_variable stopCv_;
    std::chrono::milliseconds poll_{1000};

    std::mutex queueMu_;  // taken before fetchedMu_, never after
    std::deque<_tagGPSFile> queue_;
    std::mutex fetchedMu_;  // also guards the shown picture
    std::deque<Fetched> fetched_;
    QImage shown_;
    std::string shownPath_;

    std::unique_ptr<IDownFile> down_;
    std::atomic<int> downloading_{0};
    std::atomic<int> ready_{1};
    std::string base_;
    std::string target_;
    _tagGPSFile current_{};
    // Set to false when the object goes; GUI-thread deliveries check it.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
