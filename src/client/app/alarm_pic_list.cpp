/*
 * Takes file records from a queue and, on one worker thread, downloads them, decodes the pictures
 * and hands these to the GUI thread. A record goes from queue_ to current_, its finished file to
 * fetched_, and the decoded image to shown_, which Draw paints. Downloads run one at a time:
 * downloading_ marks one in progress, ready_ that the downloader may take another. The end report
 * only queues the file and clears downloading_; the worker does the rest on its next pass.
 */
#include "alarm_pic_list.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtGui/QPainter>

#include "main_launchers.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/log_file.h"
#include "port/codepage.h"
#include "port/paths.h"

// The file record of an alarm picture names the device that took it: the vehicle is the
// one that device is mounted in.
FleetHandle CAlarmPicList::VehicleOfFile(const _tagGPSFile& file) {
    return fleetbase::VehicleOfDevice(
        fleetbase::DeviceIdno(std::string(file.szVehiIDNO, strnlen(file.szVehiIDNO, sizeof file.szVehiIDNO))));
}

CAlarmPicList::CAlarmPicList(IAlarmPicOwner* owner)
    : owner_(owner), base_(port::WideToUtf8(COMMONINI_ReadIniStr(22))) {}

// The flag is cleared first: a delivery still queued for the GUI thread shares it and returns
// before using this object. The worker is joined before down_ is released, since its loop uses
// down_.
CAlarmPicList::~CAlarmPicList() {
    *alive_ = false;
    StopThread();
    if (down_) down_->Stop();
    down_.reset();
}

int CAlarmPicList::Start() {
    if (started_) return 0;
    started_ = true;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return 1;
}

int CAlarmPicList::StopThread() {
    if (!started_) return 0;
    {
        // Set under the lock so the worker cannot miss the wake-up between testing stop_ and going
        // to sleep.
        std::lock_guard lock(stopMu_);
        stop_ = true;
    }
    stopCv_.notify_all();
    if (thread_.joinable()) thread_.join();
    started_ = false;
    std::lock_guard lock(fetchedMu_);
    // Draw paints nothing from here on; records left in queue_ stay for another Start.
    shown_ = QImage();
    return 1;
}

void CAlarmPicList::Enqueue(const _tagGPSFile& file) {
    std::lock_guard lock(queueMu_);
    queue_.push_back(file);
}

size_t CAlarmPicList::QueueSize() {
    std::lock_guard lock(queueMu_);
    return queue_.size();
}

size_t CAlarmPicList::FetchedSize() {
    std::lock_guard lock(fetchedMu_);
    return fetched_.size();
}

std::string CAlarmPicList::ShownPath() {
    std::lock_guard lock(fetchedMu_);
    return shownPath_;
}

bool CAlarmPicList::HasPicture() {
    std::lock_guard lock(fetchedMu_);
    return !shown_.isNull();
}

void CAlarmPicList::Draw(QPainter& dc, const QRect& rect) {
    std::lock_guard lock(fetchedMu_);
    if (shown_.isNull()) return;
    dc.drawImage(rect, shown_);
}

std::string CAlarmPicList::TargetPath(const _tagGPSFile& file) const {
    const std::wstring folder = GetDownFilePath(port::Utf8ToWide(base_).c_str(), &file);
    const std::string dir = port::WideToUtf8(folder);
    // Both the folder and the joined path are checked against the base, as both are derived from
    // the record. Vehicle V1 and file a.jpg give V1_a.jpg if the cleaning changes nothing; without
    // a vehicle the name starts with the underscore.
    if (!port::IsUnder(base_, dir)) return {};
    const FleetHandle vehicle = VehicleOfFile(file);
    const std::string vehicleName = vehicle ? port::WideToUtf8(COMMONVEHICLE_GetDevStr(vehicle, 1)) : std::string();
    const std::string name =
        port::CleanPathComponent(vehicleName + "_" +
                                 SafePeerFileName(std::string(file.szFileName, strnlen(file.szFileName, sizeof file.szFileName))));
    const auto joined = port::SafeJoin(dir, {name});
    return joined && port::IsUnder(base_, *joined) ? *joined : std::string();
}

void CAlarmPicList::Run() {
    while (!stop_) {
        if (!downloading_) {
            // While no download is in progress, Stop is asked on every pass; after a download no
            // further record is taken until it returns 1.
            if (down_ && down_->Stop() == 1) ready_ = 1;
            ShowNext();
            bool next = false;
            {
                std::lock_guard lock(queueMu_);
                if (!queue_.empty() && ready_) {
                    current_ = queue_.front();
                    queue_.pop_front();
                    next = true;
                }
            }
            // started outside the lock: the download's end report takes it
            if (next) StartDownload();
        }
        std::unique_lock lock(stopMu_);
        // Sleeps for poll_ but wakes early on a stop. A pass shows at most one picture, so this
        // also sets the pace of the display.
        stopCv_.wait_for(lock, poll_, [this] { return stop_.load(); });
    }
}

void CAlarmPicList::StartDownload() {
    if (!down_) down_ = CreateDownFile(0);
    if (!down_) {
        CLogFileA::GetInstance()->WriteLog(2, "CAlarmPicList: no file download available");
        return;
    }
    down_->SetMsgCallback([this](int msg) { OnDownMsg(msg); });
    target_ = TargetPath(current_);
    // The record has left the queue already, so a refused one is dropped and a later pass takes
    // the next.
    if (target_.empty()) {
        CLogFileA::GetInstance()->WriteLog(2, "CAlarmPicList: picture name refused");
        return;
    }
    port::MakeDirs(target_.substr(0, target_.find_last_of('/')), 0700);
    // set first: a download may report its end before Start returns
    ready_ = 0;
    downloading_ = 1;
    // A failed start gives both flags back, or the worker would go on waiting for an end report.
    if (!down_->Start(current_, target_)) {
        ready_ = 1;
        downloading_ = 0;
    }
}

void CAlarmPicList::OnDownMsg(int msg) {
    if (!down_) return;
    if (msg == 1) {
        downloading_ = 0;
    } else if (msg == 3) {
        std::lock_guard q(queueMu_);
        {
            std::lock_guard f(fetchedMu_);
            // target_ and current_ still belong to this download: the worker overwrites them only
            // after downloading_ is cleared, so the clearing comes last.
            fetched_.push_back({target_, VehicleOfFile(current_), int(current_.nValue308)});
        }
        downloading_ = 0;
    }
}

void CAlarmPicList::ShowNext() {
    Fetched next;
    {
        std::lock_guard lock(fetchedMu_);
        if (fetched_.empty()) return;
        next = std::move(fetched_.front());
        fetched_.pop_front();
        shownPath_ = next.path;
    }
    if (next.path.empty() || !owner_) return;
    // decoded here, off the GUI thread
    QImage image(QString::fromStdString(next.path));
    std::wstring title;
    if (const FleetHandle vehicle = next.vehicle) {
        title = COMMONVEHICLE_GetDevStr(vehicle, 1);
        COMMON_AddStringStatus(title, COMMONVEHICLE_GetDevStr(vehicle, 3, next.channel), L" - ");
    } else {
        title = L" - ";
    }
    auto alive = alive_;
    QMetaObject::invokeMethod(
        qApp,
        [this, alive, image = std::move(image), title] {
            if (!*alive) return;
            {
                std::lock_guard lock(fetchedMu_);
                shown_ = image;
            }
            // The owner is read again here, since it may have been cleared while the delivery
            // waited.
            if (IAlarmPicOwner* owner = owner_.load()) {
                owner->RedrawView();
                owner->SetStatusText(title);
            }
        },
        Qt::QueuedConnection);
}
