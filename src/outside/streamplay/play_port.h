#pragma once
// One play handle: a stream or a recording file, decoded on the handle's own thread
// and drawn into a window. Frames are queued by the feeding thread and never wait
// for the decoder.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/streamplay/audio.h"
#include "outside/streamplay/rec_file.h"
#include "outside/streamplay/streamplay.h"
#include "outside/streamplay/video_codec.h"

struct AVCodecParserContext;
struct AVCodecContext;
struct SwsContext;

namespace streamplay {

// Codec, size, rate, span and counts of a recording (the 64-byte record).
STREAMPLAY_FileInfo FileInfoOf(const RecReader& reader);

// The displayer calls of every play handle, replaceable by tests with a displayer
// that checks how it is used. Null: the display library (when it is built in).
struct DrawHooks {
    uint32_t (*open)(STREAMPLAY_Window window);
    void (*close)(uint32_t draw);
    void (*draw)(uint32_t draw, int width, int height);
};
void SetDrawHooksForTesting(const DrawHooks* hooks);

class PlayPort {
public:
    // True on the handle's own decoding thread (inside one of its callbacks).
    bool OnDecodingThread() const { return thread_.get_id() == std::this_thread::get_id(); }

    explicit PlayPort(STREAMPLAY_Handle self);
    ~PlayPort();
    PlayPort(const PlayPort&) = delete;
    PlayPort& operator=(const PlayPort&) = delete;

    int SetWindow(STREAMPLAY_Window window, const STREAMPLAY_Rect* rect, int show);
    int AdjustWindow();

    int OpenStream(const uint8_t* head, int32_t headLength, int32_t bufferSize, int32_t mode);
    int SetPlayBuffer(int32_t frames);
    int SetMode(int32_t mode);
    int SetAttr(int32_t attr, int32_t value);
    int InputStream(const uint8_t* data, int32_t length);
    int InputFrame(const uint8_t* data, int32_t length, uint32_t tag, uint64_t stamp);
    int CloseStream();
    int VideoFrames(int32_t* count);
    int BufferRemain(int32_t* remain);
    int Reset();
    int SetDelay(int32_t minMs, int32_t maxMs);

    int OpenFile(const std::string& path);
    int CloseFile();
    int GetFileInfo(STREAMPLAY_FileInfo* info);
    int SearchFrame(int32_t direction, uint64_t stamp, STREAMPLAY_FramePos* out);
    int Play();
    int Stop();
    int Pause(int32_t pause);
    int OneByOne();
    int PlayOneIFrame(int32_t forward);
    int SetRate(int32_t rate);
    int GetPlayTime(uint32_t* ms);
    int SetPlayTime(uint32_t ms);
    int GetPlayStamp(uint64_t* stamp);
    int SetPlayIFrame(int32_t on);

    int SetSound(bool on);
    int SetVolume(int32_t volume);

    int SetEndCB(void* user, STREAMPLAY_EndCB cb);
    int SetDecCB(void* user, STREAMPLAY_DecCB cb);
    int SetDecCBEx(void* user, STREAMPLAY_DecCBEx cb);
    int SetUsrDataCB(void* user, STREAMPLAY_UsrDataCB cb);
    int SetDisplayCB(void* user, STREAMPLAY_DisplayCB cb);
    int SetSourceBufCB(int32_t threshold, STREAMPLAY_SourceBufCB cb, void* user);
    // Ends the callbacks for good: none starts after this returns, and it returns only
    // when none runs any more (a callback of this handle that closes it does not wait
    // for itself).
    void CloseCallbacks();

    int Capture(const std::string& path, bool jpeg);
    int Flash();
    int SetColour(const ColourParams& p);
    int GetColour(ColourParams* p);
    int ShowText(int32_t line, const char* text, int32_t x, int32_t y, int32_t bottom, uint32_t colour);
    int SetMirror(int32_t mode);

private:
    struct Frame {
        std::vector<uint8_t> data;
        uint32_t tag;
        uint64_t stamp;
    };
    using Clock = std::chrono::steady_clock;

    void Run();
    bool Ready() const;  // under mu_
    void DropQueue();    // under mu_
    void Show(AVFrame* picture, uint64_t stamp);
    void HandleSide(const Frame& f);
    // Under mu_: false once the callbacks are closed; else one more callback runs.
    bool EnterCallbackLocked();
    void LeaveCallback();
    class CallbackScope;
    void OpenDrawLocked();
    void CloseDrawLocked();
    double RateFactor() const;

    const STREAMPLAY_Handle self_;
    // Serialises the displayer: opening, closing and every call on it (drawing
    // included) hold it, so a draw never runs on a closed displayer. Taken before
    // mu_; feeding never takes it.
    std::mutex drawMu_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::thread thread_;
    bool stop_ = false;

    // Stream state.
    bool streamOpen_ = false;
    std::deque<Frame> queue_;
    size_t queuedBytes_ = 0;
    int videoQueued_ = 0;
    size_t bufferSize_ = 0x200000;
    int mode_ = STREAMPLAY_MODE_REALTIME;
    int playBuffer_ = 0;
    int minDelay_ = 0, maxDelay_ = 0;
    bool needKey_ = true;
    bool decodeError_ = false;
    bool flush_ = false;
    bool buffering_ = true;
    bool catchUp_ = false;
    uint64_t resetGen_ = 0;
    VideoCodec codecHint_ = VideoCodec::Unknown;
    int fps_ = 25;
    AVCodecParserContext* parser_ = nullptr;
    AVCodecContext* parserCtx_ = nullptr;
    uint64_t streamStamp_ = 0;

    // File state.
    std::unique_ptr<RecReader> reader_;
    size_t filePos_ = 0;
    bool playing_ = false;
    uint64_t skipUntil_ = 0;

    // Playing.
    bool paused_ = false;
    int steps_ = 0;
    int rate_ = 0;
    bool iframeOnly_ = false;
    bool paceValid_ = false;
    Clock::time_point clockBase_;
    uint64_t stampBase_ = 0;
    uint64_t firstStamp_ = 0;
    uint64_t lastStamp_ = 0;
    int32_t frameNo_ = 0;

    // Output.
    STREAMPLAY_Window window_ = 0;
    STREAMPLAY_Rect rect_{};
    bool hasRect_ = false;
    uint32_t draw_ = 0;
    // decoding thread only; unused when the library is built without the display library
    [[maybe_unused]] int drawW_ = 0;
    [[maybe_unused]] int drawH_ = 0;
    [[maybe_unused]] uint32_t drawInited_ = 0;
    int mirror_ = 0;
    ColourParams colour_;
    std::map<int32_t, std::tuple<std::string, int32_t, int32_t, int32_t, uint32_t>> osd_;
    void* endUser_ = nullptr;
    STREAMPLAY_EndCB endCb_ = nullptr;
    void* decUser_ = nullptr;
    STREAMPLAY_DecCB decCb_ = nullptr;
    void* decExUser_ = nullptr;
    STREAMPLAY_DecCBEx decExCb_ = nullptr;
    void* usrUser_ = nullptr;
    STREAMPLAY_UsrDataCB usrCb_ = nullptr;
    void* dispUser_ = nullptr;
    STREAMPLAY_DisplayCB dispCb_ = nullptr;
    int srcThreshold_ = 0;
    bool srcFired_ = false;
    void* srcUser_ = nullptr;
    STREAMPLAY_SourceBufCB srcCb_ = nullptr;
    // Callbacks running now (on the decoding or the feeding thread) and whether the
    // handle has closed them (under mu_).
    int callbacksRunning_ = 0;
    bool callbacksClosed_ = false;
    std::condition_variable callbacksIdle_;

    // Audio of the stream.
    bool sound_ = false;
    int volume_ = 100;
    int audioKind_ = STREAMPLAY_AUDIO_G711A;
    std::unique_ptr<AudioPlayer> audio_;

    // Decoder and per-picture work space (decoding thread only), kept from picture to
    // picture so showing one allocates nothing.
    VideoDecoder decoder_;
    AVFrame* shown_ = nullptr;
    std::vector<uint8_t> yv12_;
    std::vector<uint8_t> bgra_;
    SwsContext* toBgra_ = nullptr;
    SwsContext* fromBgra_ = nullptr;
    // The last shown picture.
    std::mutex picMu_;
    AVFrame* last_ = nullptr;
};

}  // namespace streamplay
