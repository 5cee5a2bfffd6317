#pragma once
// Download tasks kept on devices, media files announced by alarms, pictures and snapshots.
//
// Tasks: the platform's list of download tasks (query 4/26 answered a page at a time
// with the total first, filtered by vehicle, status, label and period), adding (6/82,
// the platform numbers each task) and deleting (6/84), and a switch that makes the
// platform refuse both commands.
//
// Media files: a media-file alarm (custom type 113, sub-type 40, handling kind 6)
// names a file the media server serves: a real JPEG of any size (padded with comment
// segments), a picture that is a raw H.264 key frame, or a recording. The bytes are
// made where the media server lives (ServeMediaFilesThrough).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim_features.h"

namespace fleetsim {

bool DeviceDownloadsDatagram(Server& server, const uint8_t* data, size_t n, const std::string& user, const FeatureReply& reply);
bool DeviceDownloadsConnection(Server& server, int fd, const uint8_t* head, const std::vector<uint8_t>& body,
                      const std::string& user, const std::atomic<bool>& stop);
bool DeviceDownloadsConsole(Server& server, const std::string& line, std::string& answer);
void DeviceDownloadsDeviceOnline(Server& server, const std::string& idno);
std::string DeviceDownloadsConsoleHelp();
void ClearDeviceDownloads();

// ---- download tasks ----
inline constexpr size_t kDloadTaskBytes = 688;
// Adds `count` tasks of vehicle `idno` (labels "task 1".., status 0, today 08:00-09:00).
void AddDownloadTasks(const std::string& idno, int count);
std::vector<std::vector<uint8_t>> DownloadTasks();
// While on, adding and deleting tasks are refused (result 4).
void SetDownloadTaskRefusal(bool on);
// How many add and delete commands arrived (refused ones too).
int DownloadTaskCommands();

// ---- media files of alarms ----
enum class MediaContent { Jpeg, KeyFrame, Recording };
struct MediaFileAlarm {
    std::string device;       // reporting device
    int mediaKind = 1;        // 1 picture, 2 and 5 files named by their path
    int channel = 0;          // from 0
    size_t size = 30000;      // bytes of the file (at least what the content needs)
    MediaContent content = MediaContent::Jpeg;
    std::string name;         // the file's path on the server; made up when empty
    int year = 2026, month = 6, day = 15, hour = 12, minute = 30, second = 45;
};
// The 748-byte alarm record announcing the file (the path as the file's name).
std::vector<uint8_t> BuildMediaFileAlarm(const MediaFileAlarm& alarm);
// The path the alarm names (the one given or one made up).
std::string MediaFilePath(const MediaFileAlarm& alarm);
// Makes the file's bytes available (through the media sink) and pushes the alarm to
// every alarm subscriber; the number of pushes.
int PushMediaFileAlarm(Server& server, const MediaFileAlarm& alarm);

// Where the files of media-file alarms are made and served: set by the side that runs
// the media server. Called with the alarm and its path before the alarm goes out; the
// number of bytes the file has.
using MediaFileSink = std::function<size_t(const MediaFileAlarm& alarm, const std::string& path)>;
void SetMediaFileSink(MediaFileSink sink);
// Makes a file even without an alarm (benchmarks, tests); its size (0 without a sink).
size_t MakeMediaFile(const MediaFileAlarm& alarm);

// A JPEG of `size` bytes at least (when it is shorter): the picture with comment
// segments after its start marker, which every decoder skips.
std::vector<uint8_t> PadJpeg(std::vector<uint8_t> jpeg, size_t size);

// The bridge for the side with the media server: Sessions is MediaSessions,
// makeJpeg(device, channel, width, height) its picture maker (SnapshotJpeg), and
// makeKeyFrames(width, height) an encoder of access units whose first is a key frame.
template <class Sessions, class Recording, class MakeJpeg, class MakeFrames>
void ServeMediaFilesThrough(Sessions& sessions, MakeJpeg makeJpeg, MakeFrames makeKeyFrames) {
    SetMediaFileSink([&sessions, makeJpeg, makeKeyFrames](const MediaFileAlarm& alarm, const std::string& path) {
        auto r = std::make_shared<Recording>();
        r->device = alarm.device;
        r->channel = alarm.channel;
        r->name = path;
        r->year = alarm.year, r->month = alarm.month, r->day = alarm.day;
        r->begin = r->end = uint32_t(alarm.hour * 3600 + alarm.minute * 60 + alarm.second);
        r->fileType = alarm.mediaKind == 1 ? 1 : 2;
        if (alarm.content == MediaContent::Jpeg) {
            r->bytes = PadJpeg(makeJpeg(alarm.device, alarm.channel, 320, 240), alarm.size);
        } else {
            auto frames = makeKeyFrames(320, 240);
            if (alarm.content == MediaContent::KeyFrame) {
                if (!frames.empty()) r->bytes = frames.front();
            } else {
                for (size_t i = 0; i < frames.size() && r->bytes.size() < alarm.size; ++i)
                    r->bytes.insert(r->bytes.end(), frames[i].begin(), frames[i].end());
            }
        }
        const size_t size = r->bytes.size();
        sessions.AddRecording(std::move(r));
        return size;
    });
}

}  // namespace fleetsim
