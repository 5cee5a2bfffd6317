/*
 * Plays the server's end of packet sessions marked "@@@": snapshots, queries, record searches,
 * downloads, playback and audio on a connected socket. Serve reads the request, sends a 48-byte
 * reply header and hands the socket to one handler, which runs until its work is done, the client
 * goes or `stop` is set. Catalogue builds a device's recordings on first use and keeps them, so
 * searches, downloads and playback agree on names, sizes and times. Sessions may run side by side:
 * lock_ guards the switches, statistics, catalogue and clip, and is released before anything is
 * sent, encoded or waited for.
 */
#include "media_sessions.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

#include "device_downloads.h"
#include "media_server.h"
#include "platlink/cmd_head.h"
#include "sim_alarms.h"
#include "sim_util.h"

namespace fleetsim {
namespace {

// These tags stand at the head of each stored frame and travel again in the playback packets;
// seeking and the key-frames-only mode compare with kVideoI.
constexpr uint32_t kVideoI = 0x63643000, kVideoP = 0x63643100;
constexpr int kRecordFrames = 250;  // 10 s at 25 pictures a second
// Must agree with the 25 pictures a second used for a recording's length and in the stream head:
// 1,000,000 / 25 = 40,000.
constexpr uint32_t kFrameUs = 40000;

// The length in the head counts its own 8 bytes, so a 4-byte body is announced as 12. `body` may
// be null when `length` is 0.
bool SendPack(int fd, uint8_t type, const uint8_t* body, size_t length) {
    std::vector<uint8_t> out(8 + length);
    platlink::MakePackHead(out.data(), type, uint32_t(out.size()));
    if (length) std::memcpy(out.data() + 8, body, length);
    return SendAll(fd, out.data(), out.size());
}

bool SendResult(int fd, uint32_t result) {
    uint8_t b[4];
    PutU32(b, result);
    return SendPack(fd, 5, b, 4);
}

// Reads the client's packets; calls `on` for each. False when the connection ended.
class PackReader {
public:
    // Does at most one recv per call and keeps an unfinished packet in in_ for the next one, so
    // one reader must serve the connection across calls. The body pointer given to `on` points
    // into in_ and is valid only during that call. `on` may run several times, or not at all.
    template <typename F>
    bool Poll(int fd, int ms, F on) {
        pollfd pfd{fd, POLLIN, 0};
        // A timeout and a failed poll both count as "nothing arrived"; only recv reports the end
        // of the connection.
        if (poll(&pfd, 1, ms) <= 0) return true;
        uint8_t buf[8192];
        ssize_t k = recv(fd, buf, sizeof buf, 0);
        if (k <= 0) return false;
        in_.insert(in_.end(), buf, buf + k);
        size_t pos = 0;
        while (in_.size() - pos >= 8) {
            if (std::memcmp(in_.data() + pos, "@@@", 3) != 0) {
                ++pos;  // resynchronise on the next marker
                continue;
            }
            const uint32_t len = platlink::GetPackLen(in_.data() + pos);
            // A length below 8 would make the body size wrap around, and one above 1 MiB would
            // leave the reader waiting for bytes that may not come. Stepping over the marker lets
            // the search go on behind it.
            if (len < 8 || len > (1u << 20)) {
                pos += 3;
                continue;
            }
            // The rest has not arrived yet: of a 20-byte packet with 12 bytes here, those 12 stay
            // in in_ until a later call completes them.
            if (in_.size() - pos < len) break;
            const uint8_t type = platlink::GetPackType(in_.data() + pos);
            on(type, in_.data() + pos + 8, size_t(len - 8));
            pos += len;
        }
        in_.erase(in_.begin(), in_.begin() + long(pos));
        return true;
    }

private:
    std::vector<uint8_t> in_;
};

// Sends keep-alives every `everyMs`, and nothing else, until the client closes or the
// server stops.
void KeepAlivesOnly(int fd, const std::atomic<bool>& stop, int everyMs) {
    PackReader r;
    bool closed = false;
    while (!stop && !closed) {
        if (!SendPack(fd, 6, nullptr, 0)) return;
        // The interval is waited out in polls of at most 50 ms, so that `stop` and a close packet
        // (type 8) are noticed long before a long interval ends.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(everyMs);
        while (!stop && !closed && std::chrono::steady_clock::now() < until)
            if (!r.Poll(fd, std::min(everyMs, 50), [&](uint8_t type, const uint8_t*, size_t) { closed |= type == 8; })) return;
    }
}

// Waits for the client to close (a close packet or the connection's end), at most `ms`.
void WaitClose(int fd, int ms, const std::atomic<bool>& stop) {
    // Packets read here do not pass through OnClientPacket, so they leave the statistics
    // unchanged.
    PackReader r;
    bool closed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop && !closed && std::chrono::steady_clock::now() < until) {
        if (!r.Poll(fd, 50, [&](uint8_t type, const uint8_t*, size_t) { closed |= type == 8; })) return;
    }
}

// timegm reads the date as UTC, so the result does not depend on the time zone of the machine. tm
// counts years from 1900 and months from 0.
uint64_t EpochSeconds(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    return uint64_t(timegm(&tm));
}

// The name is the key by which Find looks a recording up, so it has to be unique within a device;
// day, times and channel make it so. For channel 0 from 28800 to 28810 the end of the name is
// "-080000-080010-20010100.grec".
std::string RecName(int year, int month, int day, uint32_t begin, uint32_t end, int channel) {
    char name[128];
    std::snprintf(name, sizeof name, "XXXXXXXX-%02d%02d%02d-%02u%02u%02u-%02u%02u%02u-200%d0%d00.grec", year % 100, month,
                  day, begin / 3600, begin / 60 % 60, begin % 60, end / 3600, end / 60 % 60, end % 60, 1, channel + 1);
    return name;
}

// A record a dated-catalogue search asks for: its file type, a recording type of
// 0xFFFF / 0xFFFFFFFF for all, a channel of 0xFFFFFFFF for all.
bool Wanted(const Recording& r, int fileType, uint32_t recordType, uint32_t channel) {
    if (r.fileType != fileType) return false;
    // The recording type narrows the search for file type 2 alone; for other file types it is
    // ignored.
    if (fileType == 2 && recordType != 0xFFFF && recordType != 0xFFFFFFFFu && uint32_t(r.recordType) != recordType)
        return false;
    // 0xFFFF also stands for all channels, and file type 4 matches whatever channel is asked for.
    return channel == 0xFFFFFFFFu || channel == 0xFFFF || fileType == 4 || uint32_t(r.channel) == channel;
}

}  // namespace

// Builds the fixed 316-byte record that both kinds of search return; `location` is the caller's, 1
// from Search and 2 or 4 from ServerSearch. Fields not set here stay zero.
std::vector<uint8_t> FileRecord(const Recording& r, uint32_t location) {
    std::vector<uint8_t> rec(316, 0);
    // At most 238 bytes are copied, so bytes 238 and 239 stay zero and end even the longest name.
    // Download reads the same 238 bytes back from its request.
    std::memcpy(rec.data(), r.name.data(), std::min<size_t>(r.name.size(), 238));
    PutU32(&rec[240], r.base);
    rec[244] = uint8_t(r.year - 2000);
    rec[245] = uint8_t(r.month);
    rec[246] = uint8_t(r.day);
    PutU32(&rec[248], r.channelMask);
    PutU32(&rec[252], r.alarmBits);
    PutU32(&rec[256], r.begin);
    PutU32(&rec[260], r.end);
    PutU32(&rec[296], uint32_t(r.channel));
    // This is the size of the unaltered recording. Download can serve more or fewer bytes than
    // this when its switches say so.
    PutU32(&rec[300], uint32_t(r.bytes.size()));
    PutU32(&rec[304], uint32_t(r.recordType));
    PutU32(&rec[308], location);
    return rec;
}

int MediaSessions::KeepEveryMs() {
    std::lock_guard g(lock_);
    // The floor of 10 ms keeps KeepAlivesOnly from sending without a pause when the switch is zero
    // or negative.
    return std::max(sw_.keepAliveEveryMs, 10);
}

// Returns (kind, record) pairs for the recordings that overlap the asked time span, which may run
// over several days. A body under 72 bytes gives an empty list, as the second time ends just
// there: 56 + 16.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> MediaSessions::ServerSearch(uint16_t command,
                                                                                   const std::vector<uint8_t>& body) {
    if (body.size() < 72) return {};
    const std::string dev = Text(body.data(), 32);
    // A time is a row of 16-bit fields: year, month, one that is skipped, day, hour, minute,
    // second.
    auto when = [](const uint8_t* t) {
        return EpochSeconds(GetU16(t), GetU16(t + 2), GetU16(t + 6)) + uint64_t(GetU16(t + 8)) * 3600 +
               uint64_t(GetU16(t + 10)) * 60 + GetU16(t + 12);
    };
    const uint64_t from = when(body.data() + 40), to = when(body.data() + 56);
    // The command picks three values: 7 gives location 2, kind 8, file type 1; 9 gives 2, 2, 2; 16
    // gives 4, 8, 1; any other gives 4, 2, 2.
    const uint32_t location = command == 7 || command == 9 ? 2 : 4;
    const uint32_t kind = command == 7 || command == 16 ? 8 : 2;
    const int fileType = command == 7 || command == 16 ? 1 : 2;
    const uint32_t channel = GetU32(body.data() + 32), recordType = GetU32(body.data() + 36);
    bool dated;
    {
        std::lock_guard g(lock_);
        dated = dated_;
    }
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
    for (const auto& r : Catalogue(dev)) {
        // The fixed catalogue is filtered by device and time alone; file type, recording type and
        // channel count only for the dated one.
        if (dated && !Wanted(*r, fileType, recordType, channel)) continue;
        const uint64_t day = EpochSeconds(r->year, r->month, r->day);
        // Both ends are inclusive: a recording that ends in the very second the span begins is
        // still returned.
        if (day + r->end < from || day + r->begin > to) continue;
        out.emplace_back(kind, FileRecord(*r, location));
    }
    return out;
}

MediaSessions::MediaSessions(const Fleet& fleet) : fleet_(fleet) {}

void MediaSessions::UseDatedCatalogue(const CatalogueDate& date) {
    std::lock_guard g(lock_);
    dated_ = true;
    date_ = date;
    // The lists are built again under the new date when next asked for. Recordings put in by
    // AddRecording go as well, so they have to be added after this call. Sessions that hold a
    // recording keep it through their shared pointer.
    catalogue_.clear();
}

bool MediaSessions::AudioRefused(const Device& device, uint16_t command, uint32_t kind) {
    // Listening and talkback, of one channel or of the whole device (channel 98, what
    // the talk panel and the map ask for), need the device's listening or talkback
    // ability; broadcast and the other sessions need none.
    constexpr uint32_t kListening = 1u << 6, kTalkback = 1u << 8;
    // The command has to be tested first: outside command 3 the kinds 2 and 3 mean a search and a
    // download, which need no ability.
    if (command != 3) return false;
    if (kind == 2) return !(device.Ability() & kListening);
    if (kind == 3) return !(device.Ability() & kTalkback);
    return false;
}

bool MediaSessions::Claims(const uint8_t* data, size_t n) {
    // The two 32-bit fields read below lie at 48 and 52, so 56 bytes are the least that can be
    // judged.
    if (n < 52 + 4) return false;
    const uint32_t kind = GetU32(data + 48);
    if (kind == 1) return true;
    if (kind != 2) return false;
    const uint32_t sub = GetU32(data + 52);
    // Of the values 1 to 7 only 4 is left to others.
    return sub == 1 || sub == 2 || sub == 3 || sub == 5 || sub == 6 || sub == 7;
}

Media2Switches MediaSessions::switches() const {
    std::lock_guard g(lock_);
    return sw_;
}

// Replaces all switches at once, which also re-arms the one-shot ones that Download clears. A
// running session mostly keeps the values it copied at its start; playback looks at playStall
// again as it goes.
void MediaSessions::SetSwitches(const Media2Switches& s) {
    std::lock_guard g(lock_);
    sw_ = s;
}

Media2Stats MediaSessions::stats() const {
    std::lock_guard g(lock_);
    return stats_;
}

std::vector<uint8_t> MediaSessions::Picture(const std::string& device, int channel) {
    // A real picture of the device channel, padded with comment segments to a size of
    // its own, so that a viewer can show what was fetched.
    size_t n = 30000 + size_t(channel) * 1111 + device.size() * 7;
    if (std::vector<uint8_t> jpeg = SnapshotJpeg(device, channel, 320, 240); !jpeg.empty())
        return PadJpeg(std::move(jpeg), n);
    // without an encoder: start and end markers around bytes that depend on the
    // device channel and the position
    std::vector<uint8_t> p(n);
    // An FNV-1a hash of the device name seeds the pattern, so the same device and channel give the
    // same bytes on each call.
    uint32_t h = 2166136261u;
    for (char c : device) h = (h ^ uint8_t(c)) * 16777619u;
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t((i * 131 + h + uint32_t(channel) * 17 + (i >> 8)) & 0xFF);
    p[0] = 0xFF, p[1] = 0xD8, p[n - 2] = 0xFF, p[n - 1] = 0xD9;
    return p;
}

// Returns a copy of the device's list, building it on the first request. The slow part runs
// without lock_, so two sessions may build the same list at once; the first one stored wins and
// both return it. An unknown device gives an empty list, which is not stored.
std::vector<std::shared_ptr<const Recording>> MediaSessions::Catalogue(const std::string& device) {
    {
        std::lock_guard g(lock_);
        auto it = catalogue_.find(device);
        if (it != catalogue_.end()) return it->second;
    }
    const Device* dev = fleet_.FindReporter(device);
    if (!dev) return {};
    std::shared_ptr<const std::vector<std::vector<uint8_t>>> clip;
    {
        std::lock_guard g(lock_);
        clip = clip_;
    }
    if (!clip) {
        // 50 pictures with a key frame every 25. The frame tags set further down rely on that 25,
        // and the stream head in Playback on the 320 by 240.
        clip = std::make_shared<const std::vector<std::vector<uint8_t>>>(EncodeTestPattern(320, 240, 50, 25));
        std::lock_guard g(lock_);
        // Another session may have encoded its own clip meanwhile; the one stored first is kept
        // and used by both.
        if (!clip_) clip_ = clip;
        clip = clip_;
    }
    std::vector<std::shared_ptr<const Recording>> list;
    bool dated;
    CatalogueDate date;
    {
        std::lock_guard g(lock_);
        dated = dated_;
        date = date_;
    }
    if (dated) {
        static const std::vector<std::vector<uint8_t>> kNoClip;
        for (auto& r : DatedRecordings(device, int(dev->channels.size()), date, clip ? *clip : kNoClip))
            list.push_back(std::move(r));
        std::lock_guard g(lock_);
        // emplace leaves an existing entry alone, so if another session stored its list first,
        // that one is returned and this one dropped.
        return catalogue_.emplace(device, std::move(list)).first->second;
    }
    // At most two channels get recordings, and a device without channels still gets those of
    // channel 0.
    const int channels = std::min<int>(2, int(dev->channels.size()));
    for (int ch = 0; ch < std::max(channels, 1); ++ch) {
        for (int k = 0; k < 3; ++k) {
            auto r = std::make_shared<Recording>();
            r->device = device;
            r->channel = ch;
            r->day = 1 + (k == 2 ? 1 : 0);  // two recordings on the first day, one on the second
            // Seconds of the day: channel 1 and k = 2 give 3600 * 10 + 60 = 36060, which is
            // 10:01:00.
            r->begin = uint32_t(3600 * (8 + k) + 60 * ch);
            r->end = r->begin + kRecordFrames / 25;
            // A non-zero base on the middle recording: a search reports it, and Download adds the
            // base named in its request to the offsets it sends.
            r->base = k == 1 ? 4096u : 0u;
            r->name = RecName(r->year, r->month, r->day, r->begin, r->end, ch);
            r->channelMask = uint32_t(ch);  // as the fixed catalogue always sent it
            // Frame stamps are microseconds since 1970, while begin and end are seconds of the
            // day.
            const uint64_t first = (EpochSeconds(r->year, r->month, r->day) + r->begin) * 1000000ull;
            // With an empty clip the recording is still listed, but has no frames and no bytes;
            // Playback then answers with a failure packet.
            for (int i = 0; i < kRecordFrames && clip && !clip->empty(); ++i) {
                const auto& au = (*clip)[size_t(i) % clip->size()];
                // The position within the clip decides the tag, so it stays right when the clip
                // repeats: picture 75 is clip picture 25, a key frame.
                const uint32_t type = (i % clip->size()) % 25 == 0 ? kVideoI : kVideoP;
                const uint64_t stamp = first + uint64_t(i) * kFrameUs;
                const size_t at = r->bytes.size();
                r->bytes.resize(at + 32 + au.size(), 0);
                // Taken after the resize, which may move the buffer.
                uint8_t* p = r->bytes.data() + at;
                PutU32(p, type);
                PutU32(p + 4, uint32_t(au.size()));
                PutU32(p + 16, uint32_t(stamp));
                PutU32(p + 20, uint32_t(stamp >> 32));
                std::memcpy(p + 32, au.data(), au.size());
                // The offset points at the 32-byte frame header, not at the picture data, so
                // readers of `frames` add 32.
                r->frames.push_back({type, stamp, at, au.size()});
            }
            list.push_back(std::move(r));
        }
    }
    std::lock_guard g(lock_);
    return catalogue_.emplace(device, std::move(list)).first->second;
}

std::shared_ptr<const Recording> MediaSessions::Find(const std::string& device, const std::string& name) {
    // The match is on the exact name. The shared pointer keeps the recording alive for its session
    // even if the catalogue is cleared meanwhile.
    for (auto& r : Catalogue(device))
        if (r->name == name) return r;
    return nullptr;
}

void MediaSessions::AddRecording(std::shared_ptr<const Recording> r) {
    if (!r) return;
    // Without this the entry made below would look like a finished list, and the generated
    // recordings would never be added. For a device the fleet does not know nothing is generated,
    // and the added recordings become its whole list.
    Catalogue(r->device);  // the generated part first
    std::lock_guard g(lock_);
    catalogue_[r->device].push_back(std::move(r));
}

// Only keeps count of what the client sends; the handlers act on the packets themselves. Unknown
// types and bodies too short for their type are ignored.
void MediaSessions::OnClientPacket(uint8_t type, const uint8_t* body, size_t length) {
    std::lock_guard g(lock_);
    if (type == 6) ++stats_.keepAlives;
    else if (type == 8) ++stats_.closes;
    else if (type == 12) {
        stats_.audioHead.assign(body, body + length);
        // The first sixteen entries are enough to show whether the audio head came before the
        // data, and the cap stops a long talk from growing the list.
        if (stats_.packetOrder.size() < 16) stats_.packetOrder.push_back("head");
    } else if (type == 4 && length >= 16) {
        ++stats_.audioFrames;
        // Adds the length the frame states in its own header, not the size of the packet.
        stats_.audioBytes += GetU32(body + 4);
        if (stats_.packetOrder.size() < 16) stats_.packetOrder.push_back("data");
    } else if (type == 22 && length >= 4) {
        std::vector<std::pair<std::string, uint32_t>> list;
        const uint32_t count = GetU32(body);
        // The count comes from the client, so the bytes present bound it too: with a count of 5
        // and 92 bytes, two entries of 44 fit behind the 4-byte count and the loop stops there.
        for (uint32_t i = 0; i < count && 4 + size_t(i + 1) * 44 <= length; ++i)
            list.emplace_back(Text(body + 4 + i * 44, 32), GetU32(body + 4 + i * 44 + 32));
        stats_.broadcastLists.push_back(std::move(list));
    } else if (type == 21 && length >= 8) {
        stats_.controls.emplace_back(GetU32(body), GetU32(body + 4));
    }
}

// Runs one session from its request to its end. It does not close `fd`; that is left to the
// caller.
void MediaSessions::Serve(int fd, const uint8_t* head, const std::vector<uint8_t>& body,
                          const std::atomic<bool>& stop) {
    // A body too short for a field gives kind 0 or an empty device name instead of a read past its
    // end.
    const uint32_t kind = body.size() >= 4 ? GetU32(body.data()) : 0;
    const std::string dev = body.size() >= 36 ? Text(body.data() + 4, 32) : std::string();
    {
        std::lock_guard g(lock_);
        ++stats_.sessions;
        // Counted before the device is looked up, so refused sessions are included.
        ++stats_.kinds[kind];
    }
    // The reply header: accepted, or refused for an unknown device (3) or for a
    // device that cannot do what the session asks (5).
    uint8_t reply[48] = {'#', 0x08};
    PutU16(reply + 2, GetU16(head + 2));
    const Device* device = fleet_.FindReporter(dev);
    // The null test has to come first, as AudioRefused takes the device by reference.
    reply[4] = !device ? 3 : AudioRefused(*device, GetU16(head + 6), kind) ? 5 : 0;
    reply[5] = 3;
    // The answer's command is the request's plus one: 3 is answered with 4.
    PutU16(reply + 6, uint16_t(GetU16(head + 6) + 1));
    PutU32(reply + 8, 48);
    bool split;
    {
        std::lock_guard g(lock_);
        split = sw_.splitFirstReply;
    }
    if (split) {
        // Pieces the client reads one by one.
        for (auto [from, to] : {std::pair<size_t, size_t>{0, 3}, {3, 5}, {5, sizeof reply}}) {
            if (!SendAll(fd, reply + from, to - from)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (reply[4] != 0) return;
    } else if (!SendAll(fd, reply, sizeof reply) || reply[4] != 0) {
        return;
    }
    const uint16_t command = GetU16(head + 6);
    // Has to come before the switch below, because audio sessions number their kinds separately: 2
    // and 3 would otherwise start a search or a download.
    if (command == 3) {
        Audio(fd, kind, stop);
        return;
    }
    switch (kind) {
    case 1: Snapshot(fd, body, stop); break;
    case 6: Query(fd, body, stop); break;
    case 5: Playback(fd, body, stop); break;
    case 2:
    case 7: Search(fd, body, stop); break;
    case 3: Download(fd, body, stop); break;
    default: break;
    }
}

void MediaSessions::Audio(int fd, uint32_t kind, const std::atomic<bool>& stop) {
    PackReader reader;
    auto on = [&](uint8_t type, const uint8_t* b, size_t n) {
        // Counted first, so the statistics already hold the list when its status packets go out.
        OnClientPacket(type, b, n);
        if (type == 22 && n >= 4) {
            // Each device of a new list reports its status.
            const uint32_t count = GetU32(b);
            for (uint32_t i = 0; i < count && 4 + size_t(i + 1) * 44 <= n; ++i) {
                uint8_t rec[44];
                std::memcpy(rec, b + 4 + i * 44, 44);
                // The entry goes back as it came, with just the word at 36 set to 1.
                PutU32(rec + 36, 1);
                SendPack(fd, 23, rec, sizeof rec);
            }
        }
    };
    // Kind 4 is one-way: the server sends no result, head or frames and only reports on the lists
    // it receives.
    if (kind != 4 && !SendResult(fd, 0)) return;
    if (kind != 4) {
        // An audio head (G.711 A-law, 8 kHz mono), then a frame every 20 ms.
        uint8_t headBytes[16] = {};
        PutU32(headBytes, 0x55414446);
        PutU16(headBytes + 4, 2);
        PutU16(headBytes + 6, 1);
        PutU32(headBytes + 8, 8000);
        PutU16(headBytes + 12, 16);
        if (!SendPack(fd, 12, headBytes, sizeof headBytes)) return;
    }
    uint64_t stamp = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop) {
        bool closed = false;
        if (!reader.Poll(fd, 20, [&](uint8_t t, const uint8_t* b, size_t n) {
                on(t, b, n);
                closed |= t == 8;
            }) ||
            closed)
            return;
        // A packet from the client ends the poll early, so the due time is checked before a frame
        // goes out.
        if (kind == 4 || std::chrono::steady_clock::now() < next) continue;
        next += std::chrono::milliseconds(20);
        // 160 bytes are 20 ms of sound: 8000 samples a second at one byte each. The stamp counts
        // milliseconds, unlike the microseconds of video frames.
        uint8_t frame[16 + 160];
        PutU32(frame, 0);
        PutU32(frame + 4, 160);
        PutU32(frame + 8, uint32_t(stamp));
        PutU32(frame + 12, uint32_t(stamp >> 32));
        std::memset(frame + 16, 0xD5, 160);
        stamp += 20;
        if (!SendPack(fd, 4, frame, sizeof frame)) return;
    }
}

void MediaSessions::Snapshot(int fd, const std::vector<uint8_t>& body, const std::atomic<bool>& stop) {
    Media2Switches sw;
    {
        std::lock_guard g(lock_);
        sw = sw_;
    }
    if (sw.keepAlivesOnly) {
        KeepAlivesOnly(fd, stop, KeepEveryMs());
        return;
    }
    if (sw.snapshotFail) {
        // Packet type 15 reports failure and type 14 a finished answer; the other handlers use
        // them the same way.
        SendPack(fd, 15, nullptr, 0);
        WaitClose(fd, 2000, stop);
        return;
    }
    const auto pic = SnapshotAnswer(Text(body.data() + 4, 32), int(GetU32(body.data() + 36)));
    std::vector<size_t> offsets;
    // A picture of 32278 bytes makes nine pieces, the last one of 278 bytes.
    for (size_t at = 0; at < pic.size(); at += 4000) offsets.push_back(at);
    // Pieces go out shuffled unless the switch forbids it, so the client has to place them by
    // their offsets. The fixed seed repeats the same order for the same number of pieces.
    if (!sw.snapshotInOrder) std::shuffle(offsets.begin(), offsets.end(), std::mt19937(7));
    for (size_t at : offsets) {
        const size_t k = std::min<size_t>(4000, pic.size() - at);
        std::vector<uint8_t> b(8 + k);
        PutU32(b.data(), uint32_t(at));
        PutU32(b.data() + 4, 3);
        std::memcpy(b.data() + 8, pic.data() + at, k);
        if (!SendPack(fd, 16, b.data(), b.size())) return;
    }
    // The end has its own packet because the last piece sent need not be the last of the picture.
    SendPack(fd, 14, nullptr, 0);
    WaitClose(fd, 2000, stop);
}

void MediaSessions::Query(int fd, const std::vector<uint8_t>& body, const std::atomic<bool>& stop) {
    const std::string dev = Text(body.data() + 4, 32);
    const uint32_t type = GetU32(body.data() + 36);
    const std::string param = Text(body.data() + 40, 256);
    {
        std::lock_guard g(lock_);
        stats_.lastQueryParam = param;
        stats_.lastQueryType = type;
    }
    const std::string answer = "ANSWER dev=" + dev + " type=" + std::to_string(type) + " param=" + param;
    // An answer of another kind first (reaches no callback), then the answer.
    std::vector<uint8_t> b(8 + answer.size());
    PutU32(b.data(), 0);
    PutU32(b.data() + 4, 24);
    std::memcpy(b.data() + 8, answer.data(), answer.size());
    SendPack(fd, 16, b.data(), b.size());
    // Only the kind changes; the text is the same in both packets, so a client that does not check
    // the kind shows the answer twice.
    PutU32(b.data() + 4, 23);
    SendPack(fd, 16, b.data(), b.size());
    SendPack(fd, 14, nullptr, 0);
    WaitClose(fd, 2000, stop);
}

// Searches a single day, with begin and end in seconds of that day. Each hit goes out in a packet
// of its own, and a search without hits gets just the end packet.
void MediaSessions::Search(int fd, const std::vector<uint8_t>& body, const std::atomic<bool>& stop) {
    const std::string dev = Text(body.data() + 4, 32);
    const bool ext = GetU32(body.data()) == 7;
    const uint32_t y = GetU32(body.data() + 40), m = GetU32(body.data() + 44), d = GetU32(body.data() + 48);
    // The two request layouts part after the date: kind 7 has begin at 52, end at 68 and the types
    // at 72 and 74; kind 2 has the types first, at 52 and 54, then the times at 56 and 60.
    const uint32_t bsec = ext ? GetU32(body.data() + 52) : GetU32(body.data() + 56);
    const uint32_t esec = ext ? GetU32(body.data() + 68) : GetU32(body.data() + 60);
    const uint32_t channel = GetU32(body.data() + 36);
    const uint32_t recordType = ext ? GetU16(body.data() + 72) : GetU16(body.data() + 52);
    const int fileType = ext ? GetU16(body.data() + 74) : GetU16(body.data() + 54);
    bool dup, dated, keepOnly;
    {
        std::lock_guard g(lock_);
        dup = sw_.duplicateRecords;
        dated = dated_;
        keepOnly = sw_.keepAlivesOnly;
    }
    if (keepOnly) {
        KeepAlivesOnly(fd, stop, KeepEveryMs());
        return;
    }
    for (const auto& r : Catalogue(dev)) {
        if (dated && !Wanted(*r, fileType, recordType, channel)) continue;
        if (uint32_t(r->year) != y || uint32_t(r->month) != m || uint32_t(r->day) != d) continue;
        if (r->end < bsec || r->begin > esec) continue;
        std::vector<uint8_t> p(8, 0);
        PutU32(p.data(), 0);
        PutU32(p.data() + 4, 1);
        const auto rec = FileRecord(*r, 1);
        p.insert(p.end(), rec.begin(), rec.end());
        // With the switch on, the same record is sent twice in a row.
        for (int i = 0; i < (dup ? 2 : 1); ++i)
            if (!SendPack(fd, 16, p.data(), p.size())) return;
    }
    SendPack(fd, 14, nullptr, 0);
    WaitClose(fd, 2000, stop);
}

void MediaSessions::Download(int fd, const std::vector<uint8_t>& body, const std::atomic<bool>& stop) {
    const std::string dev = Text(body.data() + 4, 32);
    const std::string name = Text(body.data() + 36, 238);
    const uint32_t base = GetU32(body.data() + 276);
    // Where to resume, as a position in the file without the base. At or past the file's size no
    // data is sent, just the end packet.
    const uint32_t resume = GetU32(body.data() + 356);
    size_t closeAfter, skipAt, endAfter, pastSize;
    bool changed, keepOnly;
    int64_t shift;
    int pace;
    {
        std::lock_guard g(lock_);
        stats_.downResumes.push_back(resume);
        shift = sw_.downOffsetShift;
        closeAfter = sw_.downCloseAfter;
        // Switches cleared here work once: this request uses them up, even if it ends before any
        // data, and the client's next try runs without them. The offset shift and the pace stay in
        // force.
        sw_.downCloseAfter = 0;
        skipAt = sw_.downSkipAt;
        sw_.downSkipAt = 0;
        endAfter = sw_.downEndAfter;
        sw_.downEndAfter = 0;
        pastSize = sw_.downPastSize;
        sw_.downPastSize = 0;
        changed = sw_.downChangedContent;
        sw_.downChangedContent = false;
        pace = sw_.downPaceMs;
        keepOnly = sw_.keepAlivesOnly;
    }
    if (keepOnly) {
        KeepAlivesOnly(fd, stop, KeepEveryMs());
        return;
    }
    auto rec = Find(dev, name);
    if (!rec) {
        uint8_t code[4];
        PutU32(code, 2);
        SendPack(fd, 15, code, 4);
        WaitClose(fd, 2000, stop);
        return;
    }
    size_t sent = 0;
    PackReader reader;
    std::vector<uint8_t> batch;
    // what this connection serves: the file, or a hostile variant of it
    const std::vector<uint8_t>* bytes = &rec->bytes;
    std::vector<uint8_t> served;
    if (changed || pastSize || endAfter) {
        // The recording is shared with other sessions and const, so a variant is made on a copy.
        served = rec->bytes;
        if (changed)
            for (uint8_t& b : served) b ^= 0x5A;
        // The count starts at the resume position: resuming at 8192 with 4096 cuts the copy at
        // 12288 bytes. Extra bytes are added after the cut.
        if (endAfter) served.resize(std::min(served.size(), size_t(resume) + endAfter));
        served.insert(served.end(), pastSize, uint8_t(0xEE));
        bytes = &served;
    }
    for (size_t pos = resume; pos < bytes->size() && !stop;) {
        const size_t k = std::min<size_t>(4096, bytes->size() - pos);
        // Takes effect only if a piece starts exactly there: from 0 the pieces start at 0, 4096,
        // 8192, so 8192 is skipped but 8000 has no effect.
        if (skipAt && pos == skipAt) {
            pos += k;  // a piece lost on the server's side
            continue;
        }
        // packets of 4096 bytes of data, sent in batches of up to 16 (one write each)
        const size_t at = batch.size();
        batch.resize(at + 16 + k);
        platlink::MakePackHead(batch.data() + at, 16, uint32_t(16 + k));
        // Added up in signed 64 bits so that a negative shift works, then cut to the 32 bits of
        // the field.
        PutU32(batch.data() + at + 8, uint32_t(int64_t(base) + int64_t(pos) + shift));
        PutU32(batch.data() + at + 12, 2);
        std::memcpy(batch.data() + at + 16, bytes->data() + pos, k);
        pos += k;
        sent += k;
        // Checked after the piece is counted: with 5000 the connection ends after two whole
        // pieces, 8192 bytes, which are flushed first.
        const bool breakNow = closeAfter && sent >= closeAfter;
        if (pace > 0 || breakNow || batch.size() >= 16 * (16 + 4096) || pos >= bytes->size()) {
            if (!SendAll(fd, batch.data(), batch.size())) return;
            batch.clear();
        }
        if (breakNow) return;  // the connection breaks
        // The poll is also the pause between packets: it waits up to `pace` ms and returns sooner
        // when the client sends something. It is skipped while a batch is still filling.
        if (batch.empty() &&
            !reader.Poll(fd, pace, [&](uint8_t t, const uint8_t* b, size_t n) { OnClientPacket(t, b, n); }))
            return;
    }
    // Data can be left over when the last piece was the skipped one, or when `stop` ended the
    // loop.
    if (!batch.empty() && !SendAll(fd, batch.data(), batch.size())) return;
    SendPack(fd, 14, nullptr, 0);
    WaitClose(fd, 3000, stop);
}

void MediaSessions::Playback(int fd, const std::vector<uint8_t>& body, const std::atomic<bool>& stop) {
    const std::string dev = Text(body.data() + 4, 32);
    const std::string name = Text(body.data() + 64, 260);
    uint32_t startMs = GetU32(body.data() + 52);
    // the client's "length" is where the play ends, as an offset from the file's start
    const uint32_t endMs = GetU32(body.data() + 56);
    bool iframeOnly = GetU32(body.data() + 60) != 0;
    int pace, speed;
    bool endEarly, earlySent = false, keepOnly, pastEnd, fromStart;
    uint32_t cutAt;
    {
        std::lock_guard g(lock_);
        stats_.playStarts.push_back(startMs);
        stats_.playEnds.push_back(endMs);
        stats_.playChannels.push_back(GetU32(body.data() + 48));
        ++stats_.playsActive;
        pace = sw_.playPaceMs;
        speed = sw_.playSpeedPercent;
        endEarly = sw_.playEndEarly;
        keepOnly = sw_.keepAlivesOnly;
        cutAt = sw_.playCutAtMs;
        pastEnd = sw_.playPastEnd;
        fromStart = sw_.playFromStart;
    }
    // Declared right after the count went up, so each return from here on brings it down again.
    // The destructor takes lock_.
    struct Ended {
        MediaSessions* self;
        ~Ended() {
            std::lock_guard g(self->lock_);
            --self->stats_.playsActive;
            ++self->stats_.playsEnded;
        }
    } ended_{this};
    auto rec = Find(dev, name);
    if (!rec || rec->frames.empty()) {
        SendPack(fd, 15, nullptr, 0);
        WaitClose(fd, 2000, stop);
        return;
    }
    const uint64_t first = rec->frames.front().stamp;
    // The stream head.
    uint8_t sh[120] = {};
    PutU32(sh, 1);
    PutU32(sh + 8, 1);
    PutU32(sh + 24, uint32_t(first));
    PutU32(sh + 28, uint32_t(first >> 32));
    PutU32(sh + 36, 320);
    PutU32(sh + 40, 240);
    PutU32(sh + 44, 25);
    PutU32(sh + 48, 1);
    PutU32(sh + 52, 0x34363248);  // "H264"
    sh[60] = 1;
    {
        // Uses the same 24-byte envelope as the frames: type at 8, length at 12, stamp at 16. The
        // stream head has type 2 and a zero stamp.
        std::vector<uint8_t> p(24 + sizeof sh, 0);
        PutU32(p.data() + 8, 2);
        PutU32(p.data() + 12, sizeof sh);
        std::memcpy(p.data() + 24, sh, sizeof sh);
        if (!SendPack(fd, 16, p.data(), p.size())) return;
    }
    // Unlike in the other sessions, the client already has the stream head when the keep-alives
    // begin.
    if (keepOnly) {
        KeepAlivesOnly(fd, stop, KeepEveryMs());
        return;
    }
    // The key frame at or before a start offset.
    auto indexFor = [&](uint32_t ms) {
        // Walks to the last frame not after the offset, then back to a key frame, since decoding
        // can't start at another one. In the fixed recordings 2500 ms finds frame 62 at 2480 ms
        // and goes back to frame 50. An offset past the end gives the last key frame.
        size_t i = 0;
        while (i + 1 < rec->frames.size() && rec->frames[i + 1].stamp - first <= uint64_t(ms) * 1000) ++i;
        while (i > 0 && rec->frames[i].type != kVideoI) --i;
        return i;
    };
    // An early end comes halfway through on a connection that asks for the file's
    // start; a retry from behind it gets the rest.
    const bool earlyHere = endEarly && startMs == 0;
    if (fromStart) startMs = 0;
    size_t index = indexFor(startMs);
    bool ended = false;
    auto endedAt = std::chrono::steady_clock::now();
    // Pacing by the frames' times: the frame at `index` is due at its offset from the
    // start frame, scaled by the speed.
    auto paceStart = std::chrono::steady_clock::now();
    uint64_t paceStamp = index < rec->frames.size() ? rec->frames[index].stamp : 0;
    // Gives the poll timeout until the next frame. While ended or stalled it is 50 ms, so that
    // `stop` and the switch are still noticed; without a speed it is the fixed pace.
    auto waitMs = [&]() -> int {
        bool stall;
        {
            std::lock_guard g(lock_);
            stall = sw_.playStall;
        }
        if (ended || stall) return 50;
        if (speed <= 0 || index >= rec->frames.size()) return pace;
        // At 200 percent a frame 2 s behind the start frame is due after 1 s.
        const uint64_t us = (rec->frames[index].stamp - paceStamp) * 100 / uint64_t(speed);
        const auto due = paceStart + std::chrono::microseconds(us);
        const auto now = std::chrono::steady_clock::now();
        // The cast rounds down, so 1 ms is added to keep the poll from waking just before the
        // frame is due.
        return due <= now ? 0 : int(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1;
    };
    PackReader reader;
    while (!stop) {
        bool closed = false;
        if (!reader.Poll(fd, waitMs(), [&](uint8_t t, const uint8_t* b, size_t n) {
                OnClientPacket(t, b, n);
                if (t == 8) closed = true;
                if (t == 21 && n >= 8) {
                    if (GetU32(b) == 1) iframeOnly = GetU32(b + 4) != 0;
                    // A seek also works after the end was sent: clearing `ended` starts the play
                    // again.
                    if (GetU32(b) == 2) {
                        startMs = GetU32(b + 4);
                        index = indexFor(startMs);
                        ended = false;
                        // The clock restarts with the new frame. Against the old start stamp, a
                        // jump backwards would make the unsigned difference wrap to a huge wait.
                        paceStart = std::chrono::steady_clock::now();
                        paceStamp = index < rec->frames.size() ? rec->frames[index].stamp : 0;
                    }
                }
            }) ||
            closed)
            return;
        if (ended) {
            // The client closes after the end; one that stays is closed after a while.
            if (std::chrono::steady_clock::now() - endedAt > std::chrono::seconds(4)) return;
            continue;
        }
        {
            std::lock_guard g(lock_);
            // Nothing is sent while stalled, but the loop goes on reading the client's packets and
            // keeps the connection open.
            if (sw_.playStall) continue;
        }
        if (speed > 0 && waitMs() > 0) continue;  // woken by a packet before the frame is due
        // The frame at the end offset is not sent: with an end of 1000 ms the last one is at 960
        // ms. An end of 0 means the whole file. playPastEnd lifts the client's end but not the cut
        // of playCutAtMs.
        const bool lengthReached =
            index < rec->frames.size() && ((endMs != 0 && !pastEnd && rec->frames[index].stamp - first >= uint64_t(endMs) * 1000) ||
                                           (cutAt != 0 && rec->frames[index].stamp - first >= uint64_t(cutAt) * 1000));
        // Of 250 frames the first 125 are sent. This happens once per connection, so a seek
        // afterwards plays on to the regular end.
        if (earlyHere && !earlySent && index >= rec->frames.size() / 2) {
            earlySent = true;
            SendPack(fd, 14, nullptr, 0);
            ended = true;
            endedAt = std::chrono::steady_clock::now();
            continue;
        }
        if (index >= rec->frames.size() || lengthReached) {
            SendPack(fd, 14, nullptr, 0);
            ended = true;
            endedAt = std::chrono::steady_clock::now();
            continue;
        }
        const auto& f = rec->frames[index++];
        // Skipped frames still take their turn in the pacing, so key frames go out at their own
        // times and not in a burst.
        if (iframeOnly && f.type != kVideoI) continue;
        std::vector<uint8_t> p(24 + f.length, 0);
        PutU32(p.data() + 8, f.type);
        PutU32(p.data() + 12, uint32_t(f.length));
        PutU32(p.data() + 16, uint32_t(f.stamp));
        PutU32(p.data() + 20, uint32_t(f.stamp >> 32));
        // Skips the 32-byte header stored before the picture; the fields the client needs from it
        // are already in the envelope.
        std::memcpy(p.data() + 24, rec->bytes.data() + f.offset + 32, f.length);
        if (!SendPack(fd, 16, p.data(), p.size())) return;
    }
}

}  // namespace fleetsim
