/*
 * Simulates a server's download-task list and pushes alarms that name media files. Tasks are
 * stored as raw wire records: connections add, delete and query them, while tests and the console
 * add them directly. A query picks matching records under the lock, then sends the total and one
 * page of them as data packs. For a media alarm, the file is made through an installed sink first,
 * so that the alarm pushed to subscribers can carry its real size.
 */
#include "device_downloads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>

#include "platlink/cmd_head.h"
#include "server.h"
#include "sim_util.h"
#include "sub_server.h"

namespace fleetsim {
namespace {

// The lock guards the other members. Functions copy what they need and release it before any
// network send or sink call.
struct TaskStore {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> tasks;
    // Raised before use, so the first task gets 1001.
    uint32_t nextId = 1000;
    bool refuse = false;
    // Counts add and delete commands, refused ones included.
    int commands = 0;
    MediaFileSink sink;
};

TaskStore& Store() {
    static TaskStore s;
    return s;
}

// Low byte first: 0x34 0x12 reads as 0x1234.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// A SYSTEMTIME-like time (eight 16-bit values) as one comparable number.
uint64_t TimeKey(const uint8_t* p) {
    // The 16-bit values at 4 (weekday) and 14 (milliseconds) are left out, since they must not
    // affect the order. 2024-05-01 08:00:00 becomes 20240501080000.
    const uint64_t y = Get16(p), mo = Get16(p + 2), d = Get16(p + 6), h = Get16(p + 8), mi = Get16(p + 10),
                   s = Get16(p + 12);
    return ((((y * 100 + mo) * 100 + d) * 100 + h) * 100 + mi) * 100 + s;
}

void PutTime(uint8_t* p, int y, int mo, int d, int h, int mi, int s) {
    // The weekday and the milliseconds are written as 0, and TimeKey reads neither.
    const int v[8] = {y, mo, 0, d, h, mi, s, 0};
    for (int i = 0; i < 8; ++i) Put16(p + 2 * i, uint16_t(v[i]));
}

// Sends the head alone. Its length field already counts bodyLen, so the caller must send exactly
// that many bytes next.
bool SendReplyHead(int fd, uint8_t mainType, uint16_t command, uint8_t result, size_t bodyLen) {
    std::vector<uint8_t> m(kHead, 0);
    platlink::MakeCmdHead(m.data(), mainType, command, uint32_t(kHead + bodyLen), "", 0);
    m[4] = result;
    return SendAll(fd, m.data(), m.size());
}

bool SendDataPack(int fd, uint32_t kind, const void* data, size_t len) {
    std::vector<uint8_t> p(16 + len);
    platlink::MakeDataPack(p.data(), uint32_t(len), kind, 0);
    if (len) std::memcpy(p.data() + 16, data, len);
    return SendAll(fd, p.data(), p.size());
}

// Waits at most 50 rounds of up to 100 ms, discarding what the client sends, and ends early on a
// close, a receive error or stop. A client that keeps sending uses up the rounds faster.
void WaitClientClose(int fd, const std::atomic<bool>& stop) {
    char buf[256];
    for (int waited = 0; !stop && waited < 5000; waited += 100) {
        // Set again each round because select may change it.
        timeval tv{0, 100000};
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        if (select(fd + 1, &set, nullptr, nullptr, &tv) > 0 && recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
}

// 6/82 and 6/84: the number of tasks added or deleted, or a refusal.
void TaskCommand(int fd, uint16_t cmd, const std::vector<uint8_t>& req) {
    auto& st = Store();
    uint32_t affected = 0;
    uint8_t result = 0;
    {
        // Covers only the change to the list, so a slow client cannot hold up other users of the
        // store during the reply.
        std::lock_guard g(st.lock);
        ++st.commands;
        if (st.refuse) {
            result = 4;
        } else if (cmd == 82 && req.size() >= 4) {
            const uint64_t n = GetU32(req.data());
            // Stops at the last complete record, whatever count the request claims: a count of 5
            // with room for two records adds two and reports 2.
            for (uint64_t i = 0; i < n && 4 + kDloadTaskBytes * (i + 1) <= req.size(); ++i, ++affected) {
                std::vector<uint8_t> t(req.begin() + long(4 + kDloadTaskBytes * i),
                                       req.begin() + long(4 + kDloadTaskBytes * (i + 1)));
                // Overwrites the id the client sent, so ids are given out by the store alone.
                PutU32(t.data(), ++st.nextId);
                st.tasks.push_back(std::move(t));
            }
        } else if (cmd == 84 && req.size() >= 4) {
            const uint64_t n = GetU32(req.data());
            // Entry i ends at byte 8 + 4 * i, so an incomplete last id is not read.
            for (uint64_t i = 0; i < n && 8 + 4 * i <= req.size(); ++i) {
                const uint32_t id = GetU32(&req[4 + 4 * i]);
                // Counts the records removed: an unknown id adds nothing, and an id listed twice
                // counts once.
                affected += uint32_t(std::erase_if(st.tasks, [id](const auto& r) { return GetU32(r.data()) == id; }));
            }
        }
    }
    if (result) {
        SendReplyHead(fd, 6, uint16_t(cmd + 1), result, 0);
        return;
    }
    // A request too short to hold a count also arrives here and is answered as a success with 0.
    uint8_t b[4];
    PutU32(b, affected);
    if (SendReplyHead(fd, 6, uint16_t(cmd + 1), 0, 4)) SendAll(fd, b, 4);
}

// 4/26: count, status, label[256], begin[16], end[16], offset, page size, identities.
void TaskQuery(int fd, const std::vector<uint8_t>& req, const std::atomic<bool>& stop) {
    // The fixed part is 304 bytes; the identities start right after it.
    if (req.size() < 4 + 4 + 256 + 32 + 8) {
        SendReplyHead(fd, 4, 27, 1, 0);
        return;
    }
    const uint64_t devCount = GetU32(req.data());
    const uint32_t status = GetU32(req.data() + 4);
    const std::string label = Text(req.data() + 8, 256);
    const uint64_t begin = TimeKey(req.data() + 264), end = TimeKey(req.data() + 280);
    const uint32_t offset = GetU32(req.data() + 296), pageSize = GetU32(req.data() + 300);
    std::vector<std::string> devs;
    // Each identity takes 32 bytes. The list ends at the last complete one, even if the count says
    // more.
    for (uint64_t i = 0; i < devCount && 304 + 32 * (i + 1) <= req.size(); ++i) devs.push_back(Text(&req[304 + 32 * i], 32));
    std::vector<std::vector<uint8_t>> match;
    {
        auto& st = Store();
        std::lock_guard g(st.lock);
        for (const auto& t : st.tasks) {
            // An empty identity list matches tasks of every vehicle.
            if (!devs.empty() && std::find(devs.begin(), devs.end(), Text(t.data() + 4, 64)) == devs.end()) continue;
            // A status of all one bits asks for any status.
            if (status != 0xFFFFFFFFu && GetU32(t.data() + 108) != status) continue;
            // The label matches anywhere inside the task's label, and an empty one matches all.
            if (!label.empty() && Text(t.data() + 112, 256).find(label) == std::string::npos) continue;
            // Keeps tasks whose time range touches the asked one, both ends included: a task from
            // 08:00 to 09:00 matches a query from 09:00 to 10:00.
            if (TimeKey(t.data() + 76) > end || TimeKey(t.data() + 92) < begin) continue;
            // Copied, so the sending below needs no lock and later deletions do not disturb it.
            match.push_back(t);
        }
    }
    if (!SendReplyHead(fd, 4, 27, 0, 0)) return;
    uint8_t count[4];
    // This is the number of all matches, not of the page, so a client can work out how many pages
    // there are.
    PutU32(count, uint32_t(match.size()));
    if (!SendDataPack(fd, 26, count, 4)) return;
    // The sum is made in size_t so that a large offset plus page size does not wrap at 32 bits on
    // 64-bit builds. Offset 10 and page size 10 with 25 matches send records 10 to 19; an offset
    // past the end sends none.
    for (size_t i = offset; i < match.size() && i < size_t(offset) + pageSize; ++i)
        if (!SendDataPack(fd, 27, match[i].data(), match[i].size())) return;
    // A bare 8-byte pack head goes out last, also when the page was empty.
    std::vector<uint8_t> end14(8);
    platlink::MakePackHead(end14.data(), 14, 8);
    SendAll(fd, end14.data(), end14.size());
    WaitClientClose(fd, stop);
}

}  // namespace

// Nothing here is served by datagram, so each one is left to others.
bool DeviceDownloadsDatagram(Server&, const uint8_t*, size_t, const std::string&, const FeatureReply&) { return false; }

// True means the request was taken, even if it was refused or the sending failed; false leaves the
// connection to other handlers.
bool DeviceDownloadsConnection(Server&, int fd, const uint8_t* head, const std::vector<uint8_t>& body,
                               const std::string&, const std::atomic<bool>& stop) {
    const uint8_t mainType = head[5];
    const uint16_t cmd = GetU16(head + 6);
    if (mainType == 6 && (cmd == 82 || cmd == 84)) {
        TaskCommand(fd, cmd, body);
        return true;
    }
    if (mainType == 4 && cmd == 26) {
        TaskQuery(fd, body, stop);
        return true;
    }
    return false;
}

// The tasks run from 08:00 to 09:00 of the current local day and are labelled "task 1", "task 2"
// and so on, starting at 1 again on each call. Their status field at 108 stays 0, which is what a
// query's status filter compares.
void AddDownloadTasks(const std::string& idno, int count) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    auto& st = Store();
    std::lock_guard g(st.lock);
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> t(kDloadTaskBytes, 0);
        PutU32(t.data(), ++st.nextId);
        PutText(t.data() + 4, 63, idno);
        PutU32(t.data() + 68, 99);
        PutU32(t.data() + 72, 1);
        PutTime(t.data() + 76, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 8, 0, 0);
        PutTime(t.data() + 92, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 9, 0, 0);
        PutText(t.data() + 112, 255, "task " + std::to_string(i + 1));
        st.tasks.push_back(std::move(t));
    }
}

std::vector<std::vector<uint8_t>> DownloadTasks() {
    auto& st = Store();
    std::lock_guard g(st.lock);
    return st.tasks;
}

void SetDownloadTaskRefusal(bool on) {
    auto& st = Store();
    std::lock_guard g(st.lock);
    st.refuse = on;
}

int DownloadTaskCommands() {
    auto& st = Store();
    std::lock_guard g(st.lock);
    return st.commands;
}

// A given name is used as it is. Otherwise the path is built from the alarm, with the zero-based
// channel shown from 1: device D1, channel 0, kind 1 at 2024-05-01 08:09:07 gives
// /mnt/media/D1/20240501/CH1_080907.jpg. A built path is cut at 159 characters.
std::string MediaFilePath(const MediaFileAlarm& alarm) {
    if (!alarm.name.empty()) return alarm.name;
    char s[160];
    const char* ext = alarm.mediaKind == 1 ? "jpg" : "264";
    std::snprintf(s, sizeof s, "/mnt/media/%s/%04d%02d%02d/CH%d_%02d%02d%02d.%s", alarm.device.c_str(), alarm.year,
                  alarm.month, alarm.day, alarm.channel + 1, alarm.hour, alarm.minute, alarm.second, ext);
    return s;
}

std::vector<uint8_t> BuildMediaFileAlarm(const MediaFileAlarm& alarm) {
    std::vector<uint8_t> r(748, 0);
    PutText(r.data(), 31, alarm.device);
    PutText(r.data() + 32, 35, "media-" + alarm.device + "-" + std::to_string(alarm.channel));
    // From the low bit up: year since 2000 (6 bits), month (4), day (5), hour (5), minute (6),
    // second (6). 2024-05-01 08:09:07 packs to 479462744. Years outside 2000 to 2063 would spill
    // into the month's bits.
    const uint32_t packed = uint32_t(alarm.year - 2000) | uint32_t(alarm.month) << 6 | uint32_t(alarm.day) << 10 |
                            uint32_t(alarm.hour) << 15 | uint32_t(alarm.minute) << 20 | uint32_t(alarm.second) << 26;
    PutU32(r.data() + 140, packed);
    Put16(r.data() + 144, 113);
    Put16(r.data() + 146, 40);
    PutU32(r.data() + 148, 0);                            // passed on to the download
    PutU32(r.data() + 152, uint32_t(alarm.mediaKind));     // media kind
    PutU32(r.data() + 156, 0);                            // the file's base offset
    PutU32(r.data() + 160, uint32_t(alarm.size));          // size
    Put16(r.data() + 420, uint16_t(alarm.mediaKind == 1 ? 0 : 1));
    PutU32(r.data() + 424, packed);
    // Uses the same function that names the file for the sink, so the alarm and the file made for
    // it agree.
    PutText(r.data() + 428, 258, MediaFilePath(alarm));
    // Stored as a signed byte, so channel -1 goes out as 0xFF.
    r[687] = uint8_t(int8_t(alarm.channel));
    return r;
}

void SetMediaFileSink(MediaFileSink sink) {
    auto& st = Store();
    std::lock_guard g(st.lock);
    st.sink = std::move(sink);
}

// Returns the size the sink reports, or 0 when no sink is installed.
size_t MakeMediaFile(const MediaFileAlarm& alarm) {
    MediaFileSink sink;
    {
        auto& st = Store();
        std::lock_guard g(st.lock);
        // Copied so that the call below runs unlocked: making a file may take long, and the sink
        // may itself use functions that take this lock.
        sink = st.sink;
    }
    return sink ? sink(alarm, MediaFilePath(alarm)) : 0;
}

int PushMediaFileAlarm(Server& server, const MediaFileAlarm& alarm) {
    MediaFileAlarm served = alarm;
    const size_t size = MakeMediaFile(alarm);
    // A size of 0 means no file was made, and the alarm then keeps the size its caller gave.
    if (size) served.size = size;
    SubServer* side = SubSideOf(server.udpSocket());
    // Without a subscription side for this server's socket nothing is pushed and the count is 0.
    return side ? side->Push(3, BuildMediaFileAlarm(served)) : 0;
}

// Puts comment segments right after the two-byte start marker, which decoders skip, so the picture
// stays the same. Input that does not begin with that marker, or is already big enough, comes back
// unchanged.
std::vector<uint8_t> PadJpeg(std::vector<uint8_t> jpeg, size_t size) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg.size() >= size) return jpeg;
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t missing = size - jpeg.size();
    // A fixed start value makes the filler look random yet come out the same for the same input.
    uint32_t fill = 0x9E3779B9u;
    while (missing > 0) {
        // a comment segment: marker, 16-bit length (itself included), up to 65533 bytes
        const size_t data = std::min<size_t>(65533, missing > 4 ? missing - 4 : 0);
        out.push_back(0xFF);
        out.push_back(0xFE);
        out.push_back(uint8_t((data + 2) >> 8));
        out.push_back(uint8_t(data + 2));
        for (size_t i = 0; i < data; ++i) {
            fill = fill * 1664525u + 1013904223u;
            out.push_back(uint8_t(fill >> 24));
        }
        // Clamped at 0, because the unsigned subtraction would otherwise wrap and the loop would
        // go on.
        missing = missing > data + 4 ? missing - data - 4 : 0;
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// True means the first word is a command of this module, even when its arguments were wrong and
// the answer is a usage line.
bool DeviceDownloadsConsole(Server& server, const std::string& line, std::string& answer) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "dltasks") {
        std::string idno;
        int count = 0;
        if (!(in >> idno >> count) || count < 0) {
            answer = "usage: dltasks IDNO COUNT";
            return true;
        }
        AddDownloadTasks(idno, count);
        answer = "added " + std::to_string(count) + " download tasks of " + idno;
        return true;
    }
    if (word == "dlrefuse") {
        std::string on;
        in >> on;
        // Any word but "on", or none at all, accepts the commands again.
        SetDownloadTaskRefusal(on == "on");
        answer = std::string("download task commands ") + (on == "on" ? "refused" : "accepted");
        return true;
    }
    if (word == "mediaalarm") {
        MediaFileAlarm alarm;
        std::string kind = "jpeg";
        if (!(in >> alarm.device)) {
            answer = "usage: mediaalarm DEVICE [jpeg|keyframe|recording] [CHANNEL] [BYTES]";
            return true;
        }
        in >> kind >> alarm.channel >> alarm.size;
        // An unknown kind counts as jpeg. Arguments left out keep the defaults set before the line
        // was read.
        alarm.content = kind == "keyframe" ? MediaContent::KeyFrame
                       : kind == "recording" ? MediaContent::Recording
                                             : MediaContent::Jpeg;
        // Key frames share kind 1 with pictures, so their built path ends in jpg too; recordings
        // get kind 2 and the ending 264.
        alarm.mediaKind = alarm.content == MediaContent::Recording ? 2 : 1;
        const int n = PushMediaFileAlarm(server, alarm);
        answer = "media-file alarm " + MediaFilePath(alarm) + " pushed to " + std::to_string(n) + " subscribers";
        return true;
    }
    return false;
}

void DeviceDownloadsDeviceOnline(Server&, const std::string&) {}

std::string DeviceDownloadsConsoleHelp() {
    return "dltasks IDNO COUNT\tadds COUNT download tasks to vehicle IDNO\n"
           "dlrefuse on|off\trefuses (or accepts again) adding and deleting download tasks\n"
           "mediaalarm DEVICE [jpeg|keyframe|recording] [CHANNEL] [BYTES]\t"
           "pushes a media-file alarm naming a file the media server serves\n";
}

// The id counter runs on, so ids from before a clear are not soon given out again, and the sink
// stays installed.
void ClearDeviceDownloads() {
    auto& st = Store();
    std::lock_guard g(st.lock);
    st.tasks.clear();
    st.refuse = false;
    st.commands = 0;
}

}  // namespace fleetsim
