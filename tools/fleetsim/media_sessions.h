#pragma once
// The media server's "@@@" sessions and file channels: live audio, talkback and
// broadcast (audio out, what the client sends is recorded), snapshots in pieces,
// transparent queries, file search over a catalogue of recordings generated per
// device (real H.264 content), downloads with offsets and resume, and remote
// playback with its controls.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fleet.h"
#include "recordings.h"

namespace fleetsim {

// One recording of the catalogue.
struct Recording {
    std::string device;
    int channel = 0;
    std::string name;
    int year = 2024, month = 5, day = 1;
    uint32_t begin = 0, end = 0;  // seconds of the day
    uint32_t base = 0;            // base offset of the file's data
    int fileType = 2;             // 1 picture, 2 recording, 4 device log
    int recordType = 0;           // 0 normal, 1 alarm
    uint32_t alarmBits = 0;       // the alarm kinds of an alarm recording
    uint32_t channelMask = 0;     // the record's channel mask field
    struct Frame {
        uint32_t type;
        uint64_t stamp;  // microseconds since 1970
        size_t offset;   // of its framed form in `bytes`
        size_t length;   // of the frame bytes (behind the head)
    };
    std::vector<Frame> frames;
    std::vector<uint8_t> bytes;  // the file: framed frames one after another
};

// The received form (316 bytes) of a recording's search record.
std::vector<uint8_t> FileRecord(const Recording& r, uint32_t location);

struct Media2Stats {
    int sessions = 0;
    std::map<uint32_t, int> kinds;  // session body kind -> connections
    // Talkback and broadcast: what the client sent.
    std::vector<uint8_t> audioHead;
    int audioFrames = 0;
    size_t audioBytes = 0;
    std::vector<std::string> packetOrder;  // "head" / "data" in arrival order (first 16)
    std::vector<std::vector<std::pair<std::string, uint32_t>>> broadcastLists;
    int keepAlives = 0;
    int closes = 0;
    // Queries and playback.
    std::string lastQueryParam;
    uint32_t lastQueryType = 0;
    std::vector<std::pair<uint32_t, uint32_t>> controls;  // playback control packets (command, value)
    std::vector<uint32_t> playStarts;                      // start offsets of playback requests
    std::vector<uint32_t> playEnds;                        // end offsets (from the file's start, 0 none)
    std::vector<uint32_t> playChannels;                    // channels (play option) of playback requests
    std::vector<uint32_t> downResumes;                     // resume offsets of download requests
    int playsActive = 0;                                   // playback connections being served now
    int playsEnded = 0;                                    // playback connections that have ended
};

struct Media2Switches {
    bool snapshotFail = false;     // snapshots answer with a failure packet
    bool snapshotInOrder = false;  // pieces in order (default: shuffled)
    size_t downCloseAfter = 0;     // the next download connection closes after this many bytes (once)
    int64_t downOffsetShift = 0;   // added to the offsets of download data (a server that misplaces data)
    size_t downSkipAt = 0;         // the next download skips the 4096-byte piece at this position (once)
    int downPaceMs = 0;            // pause between the 4096-byte pieces of a download (a slow server)
    bool duplicateRecords = false;  // a search sends every record twice
    int playPaceMs = 10;           // pause between playback frames (when playSpeedPercent is 0)
    int playSpeedPercent = 0;      // playback paced by the frames' times: 100 = 1x, 200 = 2x, 50 = half
    bool playStall = false;        // playback sends no further frames (the connection stays open)
    bool playEndEarly = false;     // playback sends its end packet halfway through the frames on a connection
                                   // from the file's start (a retry from behind it gets the rest)
    bool splitFirstReply = false;  // the reply header goes out in pieces (3, 2, then the rest)
    // A hostile download server, each for the next download only: it sends its end
    // packet after this many bytes (an end before the file's size) ...
    size_t downEndAfter = 0;
    // ... sends this many bytes of filler past the file's size before its end ...
    size_t downPastSize = 0;
    // ... or serves content that differs from the file's in every byte (the file
    // changed on the server since an earlier part was fetched).
    bool downChangedContent = false;
    // A hostile peer that keeps a download, search, playback or snapshot connection
    // open and sends keep-alives only (every 200 ms) after its reply, until the client
    // closes.
    bool keepAlivesOnly = false;
    int keepAliveEveryMs = 200;  // how often those keep-alives come (at least 10 ms)
    // A span cut short: playback sends its end packet once the stream reaches this
    // offset from the file's start (ms), on every connection, and nothing after it.
    uint32_t playCutAtMs = 0;
    // A playback peer that ignores the end asked for and sends on to the file's end.
    bool playPastEnd = false;
    // A playback peer that starts every connection at the file's first frame, whatever
    // start it was asked for (a resume that restarts from zero).
    bool playFromStart = false;
};

class MediaSessions {
public:
    explicit MediaSessions(const Fleet& fleet);

    // True when the address request is one of ours (kind 1, or kind 2 with a session
    // or file-channel body).
    static bool Claims(const uint8_t* data, size_t n);
    // Whether a session of `command` and body kind `kind` to `device` is refused: live
    // audio (command 3, kind 2) without the device's listening ability, talkback
    // (kind 3) without its talkback ability, whatever channel it asks for.
    static bool AudioRefused(const Device& device, uint16_t command, uint32_t kind);
    // Serves one connection whose request header and body have been read.
    void Serve(int fd, const uint8_t* head, const std::vector<uint8_t>& body, const std::atomic<bool>& stop);

    // Serves the dated catalogue (recordings.h) from now on instead of the fixed one
    // of 2024-05-01; searches then also honour the file type, recording type and
    // channel they ask for.
    void UseDatedCatalogue(const CatalogueDate& date);
    // The catalogue of a device (generated on first use).
    std::vector<std::shared_ptr<const Recording>> Catalogue(const std::string& device);
    std::shared_ptr<const Recording> Find(const std::string& device, const std::string& name);
    // Adds a recording to its device's catalogue (benchmarks: a file of any size).
    void AddRecording(std::shared_ptr<const Recording> r);
    // A server file search (query command 7, 9, 16 or 5 with its body): the data
    // packets (inner kind, record) of the recordings in the request's time span.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> ServerSearch(uint16_t command,
                                                                        const std::vector<uint8_t>& body);
    // The picture a snapshot of this device channel returns.
    static std::vector<uint8_t> Picture(const std::string& device, int channel);

    void SetSwitches(const Media2Switches& s);
    Media2Switches switches() const;
    Media2Stats stats() const;

private:
    // The interval of the keep-alives-only peer.
    int KeepEveryMs();
    void Audio(int fd, uint32_t kind, const std::atomic<bool>& stop);
    void Snapshot(int fd, const std::vector<uint8_t>& body, const std::atomic<bool>& stop);
    void Query(int fd, const std::vector<uint8_t>& body, const std::atomic<bool>& stop);
    void Playback(int fd, const std::vector<uint8_t>& body, const std::atomic<bool>& stop);
    void Search(int fd, const std::vector<uint8_t>& body, const std::atomic<bool>& stop);
    void Download(int fd, const std::vector<uint8_t>& body, const std::atomic<bool>& stop);
    void OnClientPacket(uint8_t type, const uint8_t* body, size_t length);

    const Fleet& fleet_;
    mutable std::mutex lock_;
    Media2Stats stats_;
    Media2Switches sw_;
    std::map<std::string, std::vector<std::shared_ptr<const Recording>>> catalogue_;
    std::shared_ptr<const std::vector<std::vector<uint8_t>>> clip_;
    bool dated_ = false;
    CatalogueDate date_;
};

}  // namespace fleetsim
