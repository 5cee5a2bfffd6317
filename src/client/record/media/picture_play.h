#pragma once
// Still pictures in a video window instead of video. CPicturePlay is the picture
// mode of a frame window: pictures a device announces are downloaded one at a time
// and decoded on a worker thread; each decoded picture is handed to the GUI thread,
// which keeps one per channel and, at most every 10 seconds, switches the window to
// the channel whose picture arrived first. The worker never touches the window and
// holds its lock only to take or hand over work. CPicturePlayback is one picture
// loaded from a file (the playback pane's single-picture mode).
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QTimer>
#include <QtGui/QImage>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "client/record/down_file.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "port/gps_file.h"
#include "port/ui/portui.h"

class QPainter;

namespace fdrecord {

// What the picture mode needs of its frame window (GUI thread only).
class IPictureFrame {
public:
    virtual ~IPictureFrame() = default;
    // Redraws the view without erasing; the view then calls DrawPicture.
    virtual void RedrawView() = 0;
    virtual void SetStatusText(const std::wstring& text) = 0;
};

// The device-picture slideshow of a video window, as the window sees it.
class IPictureShow {
public:
    virtual ~IPictureShow() = default;
    // The vehicle whose pictures are shown, with its number of channels.
    virtual void SetDevice(fleetbase::VehicleId vehicleId, int channelCount) = 0;
    virtual int Start() = 0;
    virtual int Stop() = 0;
    virtual bool IsRunning() const = 0;
    virtual fleetbase::VehicleId GetVehicleId() const = 0;
    virtual void NotifyNewPicture(const _tagGPSFile& record) = 0;
    virtual void DrawPicture(QPainter& dc, const QRect& rect) = 0;
    virtual void AddMenuItems(portui::CMenu& menu, int& position) = 0;
    virtual void UpdateTitle() = 0;
};

// One picture loaded from a file, drawn where the window asks.
class IPictureFileView {
public:
    virtual ~IPictureFileView() = default;
    virtual bool LoadPicture(const std::string& path) = 0;
    virtual void DrawPicture(QPainter& dc, const QRect& rect) = 0;
    virtual bool IsLoaded() = 0;
    virtual void Close() = 0;
};

// The picture modes of the video windows: what makes a window's slideshow and its
// single-picture viewer.
class IPictureModes {
public:
    virtual ~IPictureModes() = default;
    virtual std::unique_ptr<IPictureShow> MakeSlideshow(IPictureFrame* frame) const = 0;
    virtual std::unique_ptr<IPictureFileView> MakeSingle() const = 0;
};

// The video windows' modes: CPicturePlay and CPicturePlayback (they live for the program).
const IPictureModes* VideoPictureModes();

class CPicturePlay : public IPictureShow {
public:
    static constexpr int kMaxChannels = 16;
    static constexpr unsigned kMenuCommand = 32966;

    explicit CPicturePlay(IPictureFrame* frame);
    ~CPicturePlay() override;
    CPicturePlay(const CPicturePlay&) = delete;
    CPicturePlay& operator=(const CPicturePlay&) = delete;

    using IPictureShow::SetDevice;
    void SetDevice(fleetbase::VehicleId vehicleId, int channelCount) override;
    // 1 when the worker was started; 0 when it runs already.
    int Start() override;
    // 1 when a worker was stopped, else 0.
    int Stop() override;
    bool IsRunning() const override { return running_; }
    fleetbase::VehicleId GetVehicleId() const override { return vehicleId_; }
    // A picture the device announced (its record); dropped when its channel is not
    // one of the device's.
    void NotifyNewPicture(const _tagGPSFile& record) override;
    void DrawPicture(QPainter& dc, const QRect& rect) override;
    // Inserts the stop command and a separator at `position` (advanced by 2).
    void AddMenuItems(portui::CMenu& menu, int& position) override;
    void UpdateTitle() override;

    int CurrentChannel() const { return current_; }
    bool HasPicture(int channel) const;
    size_t QueueLength();
    // The target the record downloads to (the picture folder, then a name from the
    // vehicle and the file, or "<device>-<channel>.jpg"); `extra` gives the second name.
    std::string TargetPath(const _tagGPSFile& record, bool extra) const;
    // The steps of the GUI side (the timer runs them every second).
    void SwitchTick();
    // Tests shorten the waits: the worker's pass and the least time between switches.
    void SetIntervals(std::chrono::milliseconds pass, std::chrono::milliseconds switchEvery);

private:
    void Run();
    bool StartDownload(const _tagGPSFile& record);
    void OnLoaded(int channel, const QImage& image);
    void ShowChannel(int& channel);

    IPictureFrame* frame_;
    std::unique_ptr<QObject> guard_;  // context of what the worker hands to the GUI thread
    std::unique_ptr<QTimer> timer_;
    std::thread thread_;
    bool running_ = false;
    fleetbase::VehicleId vehicleId_;
    int channelCount_ = 0;
    // GUI thread only
    int current_ = 0;
    std::chrono::steady_clock::time_point lastSwitch_{};
    bool switched_ = false;
    std::deque<int> ready_;
    std::array<QImage, kMaxChannels> holders_;
    // shared with the worker, under lock_
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::deque<_tagGPSFile> queue_;
    bool idle_ = true;
    std::string target_;
    int pending_ = -1;
    std::chrono::milliseconds pass_{1000}, switchEvery_{10000};
    // written by the download's thread
    std::atomic<bool> downloading_{false};
    std::unique_ptr<CDownFile> down_;
};

class CPicturePlayback : public IPictureFileView {
public:
    // False when the file does not load (the picture shown before stays).
    bool LoadPicture(const std::string& path) override;
    void DrawPicture(QPainter& dc, const QRect& rect) override;
    bool IsLoaded() override;
    // Forgets the picture.
    void Close() override;

private:
    std::mutex lock_;
    QImage image_;
};

}  // namespace fdrecord
