/*
 * Turns picture records into images on screen through a chain of small steps. NotifyNewPicture
 * queues a record, and the worker in Run takes it and starts the transfer through StartDownload.
 * On a later pass Run closes the ended transfer, decodes the file and posts OnLoaded to the thread
 * of guard_. OnLoaded stores the image and SwitchTick decides when its channel is shown, which
 * ends in DrawPicture. The fields idle_ and pending_ keep this to one record at a time: idle_ is
 * false from the start of a transfer until its image is handed over.
 */
#include "picture_play.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>
#include <system_error>

#include "client/record/rec_ui_util.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "port/codepage.h"
#include "port/paths.h"

namespace fdrecord {

CPicturePlay::CPicturePlay(IPictureFrame* frame) : frame_(frame), guard_(std::make_unique<QObject>()) {
    timer_ = std::make_unique<QTimer>(guard_.get());
    QObject::connect(timer_.get(), &QTimer::timeout, guard_.get(), [this] { SwitchTick(); });
}

// Stop joins the worker before any member goes away. OnLoaded calls still queued are discarded by
// Qt when guard_, their context object, is destroyed.
CPicturePlay::~CPicturePlay() {
    Stop();
    down_.reset();
}

void CPicturePlay::SetDevice(fleetbase::VehicleId vehicleId, int channelCount) {
    vehicleId_ = vehicleId;
    for (auto& h : holders_) h = QImage();
    // what waited for the device shown before is not shown for this one
    ready_.clear();
    // Lets the first picture of the new device appear at once instead of waiting out switchEvery_.
    switched_ = false;
    std::lock_guard g(lock_);
    // The upper clamp keeps accepted channels inside holders_: a count of 20 becomes 16, so
    // channels 0 to 15 pass.
    channelCount_ = std::clamp(channelCount, 0, kMaxChannels);
    queue_.clear();
    pending_ = -1;
    // The worker may take a new record even if the former transfer still runs, because
    // StartDownload stops that one first.
    idle_ = true;
}

// The worker reads the new pass on its next round, but the timer takes its period in Start, so a
// running timer keeps the old one.
void CPicturePlay::SetIntervals(std::chrono::milliseconds pass, std::chrono::milliseconds switchEvery) {
    std::lock_guard g(lock_);
    pass_ = pass;
    switchEvery_ = switchEvery;
}

int CPicturePlay::Start() {
    if (running_) return 0;
    running_ = true;
    current_ = 0;
    {
        std::lock_guard g(lock_);
        // Must be cleared before the thread exists, or Run would return at once after an earlier
        // Stop.
        stop_ = false;
    }
    thread_ = std::thread([this] { Run(); });
    // The timer follows the worker's pass up to one second: a pass of 50 ms ticks every 50 ms, one
    // of 5000 ms every 1000 ms.
    timer_->start(int(std::min<int64_t>(pass_.count(), 1000)));
    return 1;
}

int CPicturePlay::Stop() {
    if (!running_) return 0;
    {
        std::lock_guard g(lock_);
        // Set under the lock so that the worker cannot check stop_, miss the notification and then
        // sleep a whole pass.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    timer_->stop();
    // Done after the join, because the worker uses down_ without a lock.
    if (down_) down_->Stop();
    running_ = false;
    return 1;
}

void CPicturePlay::NotifyNewPicture(const _tagGPSFile& record) {
    const int channel = int32_t(record.nValue308);
    std::lock_guard g(lock_);
    if (channel >= 0 && channel < channelCount_) {
        queue_.push_back(record);
        wake_.notify_all();
    } else {
        CLogFileA::GetInstance()->WriteLog(2, "CPicturePlay::NotifyNewPicture Channel Unvalid(%d > %d)", channel,
                                           channelCount_);
    }
}

size_t CPicturePlay::QueueLength() {
    std::lock_guard g(lock_);
    return queue_.size();
}

// Setting 79 picks the layout. When it is non-zero, `extra` has no effect and an empty string
// means that no path could be made.
std::string CPicturePlay::TargetPath(const _tagGPSFile& record, bool extra) const {
    const std::string folder = DownloadFolder();
    if (COMMONINI_ReadIniInt(79) != 0) {
        const std::wstring base = GetDownFilePath(port::Utf8ToWide(folder).c_str(), &record);
        if (base.empty()) return {};
        // strnlen stops at the field's size, so a field filled to its last byte without a
        // terminating null is read correctly.
        const std::string idno(record.szVehiIDNO, strnlen(record.szVehiIDNO, sizeof record.szVehiIDNO));
        FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByIDNO(idno.c_str());
        if (!vehicle) vehicle = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());  // the identity of one of its devices
        const std::wstring name = vehicle ? COMMONVEHICLE_GetDevStr(vehicle, 1) : std::wstring();
        const std::wstring vid = vehicle ? COMMONVEHICLE_GetDevStr(vehicle, 2) : std::wstring();
        const std::string file(record.szFileName, strnlen(record.szFileName, sizeof record.szFileName));
        const std::wstring leaf = name + L"(" + vid + L")_" + GetFileName(port::AnsiToWide(file));
        // the names come from the platform: one cleaned component under the folder
        const auto path = port::SafeJoin(port::WideToUtf8(base), {port::CleanPathComponent(port::WideToUtf8(leaf))});
        return path ? *path : std::string();
    }
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, extra ? "%d-%d_extra.jpg" : "%d-%d.jpg", vehicleId_.value, int32_t(record.nValue308));
    // Vehicle 12 and channel 3 give "12-3.jpg" or "12-3_extra.jpg". No separator is added here, so
    // the folder must end in a slash.
    return folder + leaf;
}

// Runs on the worker and must be called without lock_, which it takes itself at the end. On false
// idle_ stays true, so the next pass can go on with the next record.
bool CPicturePlay::StartDownload(const _tagGPSFile& record) {
    if (!down_) {
        down_ = std::make_unique<CDownFile>(0);
        down_->SetMsgCallback([this](int code, int) {
            if (code == 1 || code == 3) downloading_ = false;
        });
    }
    down_->Stop();
    auto attempt = [&](bool extra) {
        const std::string target = TargetPath(record, extra);
        if (target.empty()) return std::string();
        port::MakeDirs(std::filesystem::path(target).parent_path().string(), 0700);
        std::error_code ec;
        if (COMMONINI_ReadIniInt(79) == 0) std::filesystem::remove(target, ec);  // a failure to delete is ignored
        // Set before Start because the callback may clear it before Start returns. Set afterwards,
        // it could overwrite that end and Run would wait for it without end.
        downloading_ = true;
        if (down_->Start(record, target)) return target;
        downloading_ = false;
        return std::string();
    };
    std::string target = attempt(false);
    // With setting 79 non-zero both names are the same path, so a second attempt is made just for
    // the fixed names.
    if (target.empty() && COMMONINI_ReadIniInt(79) == 0) target = attempt(true);
    std::lock_guard g(lock_);
    if (target.empty()) return false;  // the record is lost
    CLogFileA::GetInstance()->WriteLog(2, "download num = %d\n", int(queue_.size()));
    idle_ = false;
    pending_ = int32_t(record.nValue308);
    target_ = target;
    return true;
}

void CPicturePlay::Run() {
    for (;;) {
        std::string loadPath;
        int loadChannel = -1;
        std::optional<_tagGPSFile> next;
        std::chrono::milliseconds pass;
        {
            std::lock_guard g(lock_);
            if (stop_) return;
            pass = pass_;
            // A pending channel with downloading_ cleared means that the transfer has ended, well
            // or not. Resetting pending_ makes sure it is handled once.
            if (!downloading_ && pending_ >= 0) {
                loadPath = target_;
                loadChannel = pending_;
                pending_ = -1;
            }
        }
        if (loadChannel >= 0) {
            // a finished or failed download is closed; a file that arrived is decoded here,
            // outside the lock and away from the GUI thread
            const bool opened = down_ && down_->Stop() == 1;
            QImage image;
            if (opened) image.load(QString::fromStdString(loadPath));
            QMetaObject::invokeMethod(
                guard_.get(), [this, loadChannel, image] { OnLoaded(loadChannel, image); }, Qt::QueuedConnection);
            std::lock_guard g(lock_);
            // Set before the queue is looked at below, so the next record can start in this same
            // pass.
            idle_ = true;
        }
        {
            std::lock_guard g(lock_);
            if (!queue_.empty() && idle_) {
                next = queue_.front();
                queue_.pop_front();
            }
        }
        // StartDownload locks lock_, which is not recursive, so calling it inside the block above
        // would deadlock.
        if (next) StartDownload(*next);
        std::unique_lock g(lock_);
        // The predicate tests stop_ alone, so queued records and ended transfers are picked up
        // when the pass is over.
        wake_.wait_for(g, pass, [this] { return stop_; });
        if (stop_) return;
    }
}

void CPicturePlay::OnLoaded(int channel, const QImage& image) {
    if (channel < 0 || channel >= kMaxChannels) return;
    holders_[size_t(channel)] = image;  // an empty image when it did not load
    // A channel with two pictures waiting is listed twice, and both turns show the newer image.
    ready_.push_back(channel);
    SwitchTick();
}

void CPicturePlay::SwitchTick() {
    const auto now = std::chrono::steady_clock::now();
    std::chrono::milliseconds every;
    {
        std::lock_guard g(lock_);
        every = switchEvery_;
    }
    // With the default 10 seconds, pictures arriving at 0, 2 and 3 seconds are shown at 0, about
    // 10 and about 20 seconds.
    if (switched_ && now - lastSwitch_ < every) return;
    if (ready_.empty()) return;  // the next tick tries again
    int channel = ready_.front();
    ready_.pop_front();
    current_ = channel;
    ShowChannel(current_);
    lastSwitch_ = now;
    switched_ = true;
}

bool CPicturePlay::HasPicture(int channel) const {
    return channel >= 0 && channel < kMaxChannels && !holders_[size_t(channel)].isNull();
}

// Takes the channel by reference because it may replace it: if channel 2 is empty while 0 and 3
// hold pictures, current_ becomes 0. If no channel has a picture, nothing is redrawn.
void CPicturePlay::ShowChannel(int& channel) {
    if (channel < 0 || channel >= kMaxChannels) return;
    if (!HasPicture(channel)) {
        int other = -1;
        for (int c = 0; c < channelCount_; ++c)
            if (c != channel && HasPicture(c)) {
                other = c;
                break;
            }
        if (other < 0) return;
        channel = other;
    }
    if (frame_) frame_->RedrawView();
    UpdateTitle();
}

void CPicturePlay::DrawPicture(QPainter& dc, const QRect& rect) {
    if (!HasPicture(current_)) return;
    // The image is stretched to the rectangle, without keeping its proportions.
    dc.drawImage(rect, holders_[size_t(current_)]);
}

void CPicturePlay::AddMenuItems(portui::CMenu& menu, int& position) {
    if (!running_) return;
    menu.InsertMenu(portui::UINT(position), portui::MF_BYPOSITION | portui::MF_STRING, kMenuCommand,
                    QString::fromStdWString(CLanguage::GetInstance()->GetString(16099)));
    menu.InsertMenu(portui::UINT(position + 1), portui::MF_BYPOSITION | portui::MF_SEPARATOR);
    position += 2;
}

void CPicturePlay::UpdateTitle() {
    if (!frame_) return;
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId_);
    if (!vehicle) {
        frame_->SetStatusText(std::wstring());
        return;
    }
    frame_->SetStatusText(COMMONVEHICLE_GetDevStr(vehicle, 1) + L" - " + COMMONVEHICLE_GetDevStr(vehicle, 3, current_));
}

bool CPicturePlayback::LoadPicture(const std::string& path) {
    QImage image;
    // Decoding happens before the lock is taken, so a slow file does not hold up DrawPicture.
    if (!image.load(QString::fromStdString(path))) return false;
    std::lock_guard g(lock_);
    image_ = std::move(image);
    return true;
}

void CPicturePlayback::DrawPicture(QPainter& dc, const QRect& rect) {
    std::lock_guard g(lock_);
    if (!image_.isNull()) dc.drawImage(rect, image_);
}

void CPicturePlayback::Close() {
    std::lock_guard g(lock_);
    image_ = QImage();
}

bool CPicturePlayback::IsLoaded() {
    std::lock_guard g(lock_);
    return !image_.isNull();
}

namespace {
class VideoModes final : public IPictureModes {
public:
    std::unique_ptr<IPictureShow> MakeSlideshow(IPictureFrame* frame) const override {
        return std::make_unique<CPicturePlay>(frame);
    }
    std::unique_ptr<IPictureFileView> MakeSingle() const override { return std::make_unique<CPicturePlayback>(); }
};
}  // namespace

const IPictureModes* VideoPictureModes() {
    // Built on the first call and shared by all callers, who must not delete it.
    static const VideoModes modes;
    return &modes;
}

}  // namespace fdrecord
