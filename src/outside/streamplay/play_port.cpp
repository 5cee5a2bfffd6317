/*
 * Plays one recording or one live stream. Feeding threads queue video frames, or a reader supplies
 * them, and a decoding thread runs them: Run waits until Ready agrees, takes a frame, waits for
 * its due time, decodes it and passes the picture to Show, which calls the callbacks, draws and
 * keeps the last picture. mu_ guards the state, drawMu_ the displayer and picMu_ the last picture;
 * drawMu_ is taken before mu_. Control calls raise flush_ or resetGen_ to make the thread drop
 * what it holds. User callbacks run without mu_, and CloseCallbacks waits for them.
 */
#include "outside/streamplay/play_port.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "port/page_warmer.h"

#if defined(STREAMPLAY_HAVE_VIDRENDER)
#include "vidrender/vidrender.h"
#endif

namespace streamplay {
namespace {

// Frames stamped further apart than this restart the pacing clock.
constexpr uint64_t kMaxStampJump = 5'000'000;
// Milliseconds; used while SetDelay has left the largest delay at 0.
constexpr int kDefaultRealtimeMaxDelay = 1000;

// Read anew at each open, draw and close, so the same hooks must stay installed and alive from a
// window's open to its close.
std::atomic<const DrawHooks*> g_drawHooks{nullptr};

}  // namespace

void SetDrawHooksForTesting(const DrawHooks* hooks) { g_drawHooks = hooks; }

// Finds codec and picture size by decoding the first key frame; the rest comes from the reader's
// stamps and counts. If that frame is read but yields no picture, width and height stay 0 and the
// codec is still reported.
STREAMPLAY_FileInfo FileInfoOf(const RecReader& reader) {
    STREAMPLAY_FileInfo info{};
    const auto& entries = reader.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!IsKeyTag(entries[i].tag)) continue;
        auto data = reader.ReadFrame(i);
        if (!data) break;
        const VideoCodec codec = DetectCodec(data->data(), data->size());
        VideoDecoder dec;
        bool picture = false;
        if (dec.Open(codec) && dec.Decode(data->data(), data->size(), 0, picture) && picture) {
            info.word[0] = uint32_t(codec);
            info.word[1] = uint32_t(dec.Frame()->width);
            info.word[2] = uint32_t(dec.Frame()->height);
        } else {
            info.word[0] = uint32_t(codec);
        }
        break;
    }
    const uint64_t first = reader.FirstStamp(), last = reader.LastStamp();
    const uint32_t video = reader.VideoFrames();
    // Stamps are unsigned, so a last stamp that is not later gives 0 instead of a huge wrapped
    // span.
    const uint64_t span = last > first ? last - first : 0;
    info.word[4] = uint32_t(span / 1000);
    // n frames have n - 1 gaps: 251 frames over 10,000,000 microseconds give 250 * 1e6 / 1e7 = 25.
    if (span > 0 && video > 1) info.word[3] = uint32_t(std::lround((video - 1) * 1e6 / double(span)));
    info.word[5] = video;
    info.word[6] = uint32_t(first);
    info.word[7] = uint32_t(first >> 32);
    info.word[8] = uint32_t(last);
    info.word[9] = uint32_t(last >> 32);
    info.word[10] = reader.AudioFrames();
    return info;
}

// The port whose callback this thread is running, if any.
thread_local const PlayPort* t_callbackOf = nullptr;

// Marks the thread as inside one of the port's callbacks and, at its end, the callback
// as finished.
class PlayPort::CallbackScope {
public:
    // Build it after EnterCallbackLocked has counted the callback and mu_ is released, since the
    // destructor takes mu_. The outer port is put back at the end, so a callback of one port may
    // run into a callback of another.
    explicit CallbackScope(PlayPort& port) : port_(port), outer_(t_callbackOf) { t_callbackOf = &port; }
    ~CallbackScope() {
        t_callbackOf = outer_;
        port_.LeaveCallback();
    }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    PlayPort& port_;
    const PlayPort* outer_;
};

// Needs mu_, so that counting and closing cannot cross: either the callback is counted before
// CloseCallbacks looks, or it does not start. Each true result needs one LeaveCallback, which
// CallbackScope makes.
bool PlayPort::EnterCallbackLocked() {
    if (callbacksClosed_) return false;
    ++callbacksRunning_;
    return true;
}

void PlayPort::LeaveCallback() {
    std::lock_guard lock(mu_);
    --callbacksRunning_;
    callbacksIdle_.notify_all();  // a close from inside a callback waits for one left
}

// Clearing the pointers is not enough: a thread may be running on a copy it took, which the count
// shows, and a later Set call could put a pointer back, which the closed flag makes harmless.
void PlayPort::CloseCallbacks() {
    std::unique_lock lock(mu_);
    callbacksClosed_ = true;
    endCb_ = nullptr;
    decCb_ = nullptr;
    decExCb_ = nullptr;
    usrCb_ = nullptr;
    dispCb_ = nullptr;
    srcCb_ = nullptr;
    // A callback that closes its own port is still counted and cannot wait for itself, so the wait
    // then ends at 1 instead of 0.
    const int own = t_callbackOf == this ? 1 : 0;
    callbacksIdle_.wait(lock, [&] { return callbacksRunning_ <= own; });
}

PlayPort::PlayPort(STREAMPLAY_Handle self) : self_(self) {
    last_ = av_frame_alloc();
    shown_ = av_frame_alloc();
    // Started last, because Run uses the other members right away.
    thread_ = std::thread([this] { Run(); });
}

PlayPort::~PlayPort() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    // Never the decoding thread itself: the handle's owner hands a port whose last
    // user is that thread to another one.
    thread_.join();
    // Both locks, drawMu_ first, as for the other calls of CloseDrawLocked.
    std::lock_guard draw(drawMu_);
    std::lock_guard lock(mu_);
    CloseDrawLocked();
    av_parser_close(parser_);
    avcodec_free_context(&parserCtx_);
    av_frame_free(&last_);
    av_frame_free(&shown_);
    sws_freeContext(toBgra_);
    sws_freeContext(fromBgra_);
}

// ---------------------------------------------------------------- window

void PlayPort::OpenDrawLocked() {
    if (const DrawHooks* hooks = g_drawHooks.load()) {
        CloseDrawLocked();
        if (window_ != 0) draw_ = hooks->open(window_);
        return;
    }
#if defined(STREAMPLAY_HAVE_VIDRENDER)
    CloseDrawLocked();
    if (window_ == 0) return;
    VIDRENDER_DrawHandle h = 0;
    if (VIDRENDER_DWOpenDraw(&h) != 0) return;
    // A new displayer knows nothing of earlier calls, so the rectangle, mirror mode and text lines
    // kept in the port are applied to it again.
    if (hasRect_) {
        VIDRENDER_Rect r{rect_.left, rect_.top, rect_.right, rect_.bottom};
        VIDRENDER_DWSetHwndEx(h, window_, &r, 1);
    } else {
        VIDRENDER_DWSetHwnd(h, window_);
    }
    if (mirror_) VIDRENDER_DWSetMirrorMode(h, mirror_);
    for (const auto& [line, t] : osd_)
        VIDRENDER_DWSetOSDText(h, line, std::get<0>(t).c_str(), std::get<1>(t), std::get<2>(t), std::get<3>(t),
                               std::get<4>(t));
    draw_ = h;
#endif
}

void PlayPort::CloseDrawLocked() {
    if (const DrawHooks* hooks = g_drawHooks.load()) {
        if (draw_) hooks->close(draw_);
        draw_ = 0;
        return;
    }
#if defined(STREAMPLAY_HAVE_VIDRENDER)
    if (draw_) VIDRENDER_DWCloseDraw(draw_);
#endif
    draw_ = 0;
}

int PlayPort::SetWindow(STREAMPLAY_Window window, const STREAMPLAY_Rect* rect, int show) {
    std::lock_guard draw(drawMu_);
    std::lock_guard lock(mu_);
    // With a rectangle, show = 0 takes the picture off the window; without one, show has no
    // effect.
    window_ = show || !rect ? window : 0;
    hasRect_ = rect != nullptr;
    if (rect) rect_ = *rect;
    if (window_ == 0) {
        CloseDrawLocked();
        return 0;
    }
    OpenDrawLocked();
#if defined(STREAMPLAY_HAVE_VIDRENDER)
    return draw_ ? 0 : 1;
#else
    return g_drawHooks.load() && !draw_ ? 1 : 0;
#endif
}

int PlayPort::AdjustWindow() {
    std::lock_guard draw(drawMu_);
    std::lock_guard lock(mu_);
    if (!draw_) return 1;
#if defined(STREAMPLAY_HAVE_VIDRENDER)
    return VIDRENDER_DWAdjustedWnd(draw_);
#else
    return 0;
#endif
}

// ---------------------------------------------------------------- stream input

void PlayPort::DropQueue() {
    // Needs mu_. After the queue is emptied only a key frame can start again, since other frames
    // refer to ones now gone. flush_ makes Run clear the decoder, and resetGen_ tells a Run that
    // is pacing or decoding that its frame is out of date.
    queue_.clear();
    queuedBytes_ = 0;
    videoQueued_ = 0;
    needKey_ = true;
    flush_ = true;
    buffering_ = true;
    catchUp_ = false;
    paceValid_ = false;
    ++resetGen_;
    cv_.notify_all();
}

int PlayPort::OpenStream(const uint8_t* head, int32_t headLength, int32_t bufferSize, int32_t mode) {
    {
        std::lock_guard lock(mu_);
        if (reader_) return 1;
        bufferSize_ = bufferSize > 0 ? size_t(bufferSize) : 0x200000;
        if (mode >= STREAMPLAY_MODE_PLAYBACK && mode <= STREAMPLAY_MODE_SMOOTH) mode_ = mode;
        streamOpen_ = true;
        firstStamp_ = lastStamp_ = 0;
        DropQueue();
    }
    // Done after mu_ is released, because handling the head takes it again.
    if (head && headLength > 0) InputFrame(head, headLength, STREAMPLAY_TAG_HEAD, 0);
    return 0;
}

int PlayPort::SetPlayBuffer(int32_t frames) {
    if (frames < 0) return 1;
    std::lock_guard lock(mu_);
    playBuffer_ = frames;
    return 0;
}

int PlayPort::SetMode(int32_t mode) {
    if (mode < STREAMPLAY_MODE_PLAYBACK || mode > STREAMPLAY_MODE_SMOOTH) return 1;
    std::lock_guard lock(mu_);
    mode_ = mode;
    paceValid_ = false;
    // Only smooth mode starts buffering again here; the others go on with what is queued.
    buffering_ = mode == STREAMPLAY_MODE_SMOOTH;
    cv_.notify_all();
    return 0;
}

int PlayPort::SetAttr(int32_t attr, int32_t value) {
    std::lock_guard lock(mu_);
    if (attr == STREAMPLAY_ATTR_CODEC && value >= 0 && value <= 2) {
        codecHint_ = VideoCodec(value);
        return 0;
    }
    if (attr == STREAMPLAY_ATTR_FPS && value > 0 && value <= 240) {
        fps_ = value;
        return 0;
    }
    return 1;
}

int PlayPort::SetDelay(int32_t minMs, int32_t maxMs) {
    // A largest delay of 0 means none is set: real time then uses its default, and smooth mode
    // does not catch up. So a minimum of 300 with a maximum of 0 is accepted.
    if (minMs < 0 || maxMs < 0 || (maxMs > 0 && maxMs < minMs)) return 1;
    std::lock_guard lock(mu_);
    minDelay_ = minMs;
    maxDelay_ = maxMs;
    return 0;
}

int PlayPort::InputFrame(const uint8_t* data, int32_t length, uint32_t tag, uint64_t stamp) {
    if (!data || length <= 0) return 1;
    // Side data skips the queue and is handled on the caller's thread: a user-data callback runs
    // there, and sound is not paced with the pictures.
    if (!IsVideoTag(tag)) {
        HandleSide(Frame{std::vector<uint8_t>(data, data + length), tag, stamp});
        return 0;
    }
    // The copy is made before taking the lock, so the decoding thread never waits for it.
    Frame frame{std::vector<uint8_t>(data, data + length), tag, stamp};
    std::lock_guard lock(mu_);
    if (!streamOpen_) return 1;
    if (decodeError_) {
        // The decoder met a broken stream: the caller resets and resumes on a key frame.
        decodeError_ = false;
        DropQueue();
        return STREAMPLAY_ERR_RESET;
    }
    const bool key = IsKeyTag(tag);
    // Dropped but reported as taken: without its key frame the frame cannot be decoded, and the
    // feeder has nothing to do about it.
    if (needKey_ && !key) return 0;
    // A frame larger than the whole buffer still goes into an empty queue: refusing it
    // would refuse every key frame of that size, for ever.
    if (!queue_.empty() && queuedBytes_ + size_t(length) > bufferSize_) {
        // The frame that did not fit is dropped too, as is what follows up to the next key frame.
        DropQueue();
        return STREAMPLAY_ERR_RESET;
    }
    if (key) {
        needKey_ = false;
        // Real time first: a backlog longer than the largest delay is skipped up to this key frame.
        if (mode_ == STREAMPLAY_MODE_REALTIME && !queue_.empty()) {
            // With the default of 1000 ms, a front stamped 10,000,000 and a key frame stamped
            // 11,500,000 lie 1500 ms apart, so the backlog goes. needKey_ stays false, because
            // this key frame is queued right below.
            const int maxDelay = maxDelay_ > 0 ? maxDelay_ : kDefaultRealtimeMaxDelay;
            const uint64_t front = queue_.front().stamp;
            if (stamp > front && (stamp - front) / 1000 > uint64_t(maxDelay)) {
                queue_.clear();
                queuedBytes_ = 0;
                videoQueued_ = 0;
                paceValid_ = false;
            }
        }
    }
    queue_.push_back(std::move(frame));
    queuedBytes_ += size_t(length);
    ++videoQueued_;
    // New input arms the source callback again.
    srcFired_ = false;
    cv_.notify_all();
    return 0;
}

// Cuts a raw byte stream into units with libavcodec's parser and feeds them to InputFrame. The
// parser holds a unit back until it sees the next one begin, so the latest unit waits for a later
// call. The codec is settled at the first call, by the hint, else the data, else as H.264, and
// holds until CloseStream.
int PlayPort::InputStream(const uint8_t* data, int32_t length) {
    if (!data || length <= 0) return 1;
    std::vector<Frame> frames;
    {
        std::lock_guard lock(mu_);
        if (!streamOpen_) return 1;
        if (!parser_) {
            VideoCodec codec = codecHint_ != VideoCodec::Unknown ? codecHint_ : DetectCodec(data, size_t(length));
            if (codec == VideoCodec::Unknown) codec = VideoCodec::H264;
            const AVCodecID id = codec == VideoCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
            parser_ = av_parser_init(id);
            parserCtx_ = avcodec_alloc_context3(avcodec_find_decoder(id));
            if (!parser_ || !parserCtx_) return 1;
        }
        const uint8_t* p = data;
        int left = length;
        while (left > 0) {
            uint8_t* out = nullptr;
            int outSize = 0;
            const int used = av_parser_parse2(parser_, parserCtx_, &out, &outSize, p, left, AV_NOPTS_VALUE,
                                              AV_NOPTS_VALUE, 0);
            if (used < 0) return 1;
            p += used;
            left -= used;
            if (outSize > 0) {
                // A raw stream has no stamps, so each unit is stamped one frame time after the
                // last: 40,000 microseconds at 25 frames a second.
                streamStamp_ += uint64_t(1'000'000 / fps_);
                // Copied, because out points into memory of the parser or the caller that the next
                // parse may reuse.
                frames.push_back(Frame{std::vector<uint8_t>(out, out + outSize),
                                       parser_->key_frame == 1 ? STREAMPLAY_TAG_VIDEO_I : STREAMPLAY_TAG_VIDEO_P,
                                       streamStamp_});
            }
            if (used == 0 && outSize == 0) break;
        }
    }
    int result = 0;
    // InputFrame takes mu_ itself, so the units were collected first. A failure does not stop the
    // loop: after a reset, a later unit may be the key frame on which playing resumes.
    for (auto& f : frames) {
        const int r = InputFrame(f.data.data(), int32_t(f.data.size()), f.tag, f.stamp);
        if (r != 0) result = r;
    }
    return result;
}

void PlayPort::HandleSide(const Frame& f) {
    if (f.tag == STREAMPLAY_TAG_HEAD) {
        const int kind = ParseAudioHead(f.data.data(), f.data.size());
        std::lock_guard lock(mu_);
        // The kind is remembered even without a player, for SetSound to apply when it makes one.
        if (kind) {
            audioKind_ = kind;
            if (audio_) audio_->SetKind(kind);
        }
        return;
    }
    if (f.tag == STREAMPLAY_TAG_USER) {
        STREAMPLAY_UsrDataCB cb;
        void* user;
        {
            std::lock_guard lock(mu_);
            cb = usrCb_;
            user = usrUser_;
            if (!cb || !EnterCallbackLocked()) return;
        }
        CallbackScope scope(*this);
        cb(f.data.data(), int32_t(f.data.size()), user);
        return;
    }
    if (IsAudioTag(f.tag)) {
        std::lock_guard lock(mu_);
        if (sound_ && audio_) audio_->Input(f.data.data(), f.data.size());
    }
}

int PlayPort::CloseStream() {
    std::lock_guard lock(mu_);
    if (!streamOpen_) return 1;
    streamOpen_ = false;
    DropQueue();
    av_parser_close(parser_);
    parser_ = nullptr;
    avcodec_free_context(&parserCtx_);
    return 0;
}

int PlayPort::VideoFrames(int32_t* count) {
    if (!count) return 1;
    std::lock_guard lock(mu_);
    *count = videoQueued_;
    return 0;
}

int PlayPort::BufferRemain(int32_t* remain) {
    if (!remain) return 1;
    // An oversized frame accepted into an empty queue can push queuedBytes_ past bufferSize_; that
    // counts as 0 left.
    std::lock_guard lock(mu_);
    *remain = int32_t(bufferSize_ > queuedBytes_ ? bufferSize_ - queuedBytes_ : 0);
    return 0;
}

int PlayPort::Reset() {
    std::lock_guard lock(mu_);
    DropQueue();
    decodeError_ = false;
    return 0;
}

// ---------------------------------------------------------------- files

int PlayPort::OpenFile(const std::string& path) {
    // Opened before taking the lock, so the decoding thread does not wait for the disk. If the
    // port turns out to be in use, this reader is just discarded.
    auto reader = std::make_unique<RecReader>();
    if (path.empty() || !reader->Open(path)) return 1;
    std::lock_guard lock(mu_);
    if (streamOpen_ || reader_) return 1;
    reader_ = std::move(reader);
    filePos_ = 0;
    playing_ = false;
    firstStamp_ = reader_->FirstStamp();
    lastStamp_ = 0;
    flush_ = true;
    paceValid_ = false;
    return 0;
}

int PlayPort::CloseFile() {
    std::lock_guard lock(mu_);
    if (!reader_) return 1;
    reader_.reset();
    playing_ = false;
    // Ends a pacing wait in Run, which then drops its frame.
    ++resetGen_;
    cv_.notify_all();
    return 0;
}

int PlayPort::GetFileInfo(STREAMPLAY_FileInfo* info) {
    if (!info) return 1;
    std::lock_guard lock(mu_);
    if (!reader_) return 1;
    *info = FileInfoOf(*reader_);
    return 0;
}

int PlayPort::SearchFrame(int32_t direction, uint64_t stamp, STREAMPLAY_FramePos* out) {
    if (!out || (direction != 0 && direction != 1)) return 1;
    std::lock_guard lock(mu_);
    if (!reader_) return 1;
    const auto i = reader_->FindKey(stamp, direction);
    if (!i) return 1;
    const uint64_t s = reader_->Entries()[*i].stamp;
    *out = {uint32_t(*i), uint32_t(s), uint32_t(s >> 32)};
    return 0;
}

int PlayPort::Play() {
    std::lock_guard lock(mu_);
    if (!reader_ && !streamOpen_) return 1;
    // playing_ matters to files; a stream starts when Ready finds enough frames queued.
    playing_ = true;
    paused_ = false;
    paceValid_ = false;
    cv_.notify_all();
    return 0;
}

int PlayPort::Stop() {
    std::lock_guard lock(mu_);
    if (!reader_ && !streamOpen_) return 1;
    playing_ = false;
    filePos_ = 0;
    steps_ = 0;
    if (streamOpen_) DropQueue();
    flush_ = true;
    ++resetGen_;
    cv_.notify_all();
    return 0;
}

int PlayPort::Pause(int32_t pause) {
    std::lock_guard lock(mu_);
    paused_ = pause != 0;
    // Without a new pacing clock the pause would count as lateness, and the frames after it would
    // rush by until they caught up.
    paceValid_ = false;
    cv_.notify_all();
    return 0;
}

int PlayPort::OneByOne() {
    std::lock_guard lock(mu_);
    paused_ = true;
    if (reader_) playing_ = true;
    // Steps add up: three quick calls let three frames through.
    ++steps_;
    cv_.notify_all();
    return 0;
}

int PlayPort::PlayOneIFrame(int32_t forward) {
    std::lock_guard lock(mu_);
    if (!reader_) return 1;
    const auto& e = reader_->Entries();
    std::optional<size_t> target;
    if (forward) {
        // filePos_ already points behind the last frame read, so the search starts there.
        for (size_t i = filePos_; i < e.size() && !target; ++i)
            if (IsKeyTag(e[i].tag)) target = i;
    } else {
        // The key frame before the shown picture's own key frame.
        std::optional<size_t> shownKey;
        for (size_t i = 0; i < e.size() && i < filePos_; ++i)
            if (IsKeyTag(e[i].tag) && e[i].stamp <= lastStamp_) shownKey = i;
        // With key frames at entries 0, 50 and 100 and entry 70 shown, shownKey is 50 and the
        // target 0. With entry 20 shown there is no earlier key frame, and entry 0 is shown again.
        if (shownKey)
            for (size_t i = 0; i < *shownKey; ++i)
                if (IsKeyTag(e[i].tag)) target = i;
        if (!target) target = shownKey;
    }
    if (!target) return 1;
    filePos_ = *target;
    flush_ = true;
    paused_ = true;
    playing_ = true;
    // Set rather than added to, so older steps do not run on past the key frame. A leftover
    // skipUntil_ could hide that picture, so it is cleared as well.
    steps_ = 1;
    skipUntil_ = 0;
    ++resetGen_;
    cv_.notify_all();
    return 0;
}

int PlayPort::SetRate(int32_t rate) {
    if (rate < -4 || rate > 4) return 1;
    std::lock_guard lock(mu_);
    rate_ = rate;
    paceValid_ = false;
    cv_.notify_all();
    return 0;
}

// rate_ is a power of two: -2 gives quarter speed, 0 normal speed, 4 sixteen-fold.
double PlayPort::RateFactor() const { return std::ldexp(1.0, rate_); }

int PlayPort::GetPlayTime(uint32_t* ms) {
    if (!ms) return 1;
    std::lock_guard lock(mu_);
    *ms = lastStamp_ > firstStamp_ ? uint32_t((lastStamp_ - firstStamp_) / 1000) : 0;
    return 0;
}

int PlayPort::SetPlayTime(uint32_t ms) {
    std::lock_guard lock(mu_);
    if (!reader_) return 1;
    const uint64_t target = reader_->FirstStamp() + uint64_t(ms) * 1000;
    // Decoding has to begin at a key frame, so reading starts at the one found for the target, and
    // skipUntil_ keeps the frames before the target from being shown.
    const auto i = reader_->FindKey(target, 0);
    if (!i) return 1;
    filePos_ = *i;
    skipUntil_ = target;
    flush_ = true;
    paceValid_ = false;
    ++resetGen_;
    cv_.notify_all();
    return 0;
}

int PlayPort::GetPlayStamp(uint64_t* stamp) {
    if (!stamp) return 1;
    std::lock_guard lock(mu_);
    *stamp = lastStamp_;
    return 0;
}

int PlayPort::SetPlayIFrame(int32_t on) {
    std::lock_guard lock(mu_);
    iframeOnly_ = on != 0;
    paceValid_ = false;
    return 0;
}

// ---------------------------------------------------------------- sound

int PlayPort::SetSound(bool on) {
    std::lock_guard lock(mu_);
    sound_ = on;
    if (on && !audio_) {
        audio_ = std::make_unique<AudioPlayer>();
        // A player made late takes over the kind and volume that were set before it existed.
        audio_->SetKind(audioKind_);
        audio_->SetVolume(volume_);
    }
    if (audio_) {
        audio_->SetSound(on);
        // Clears the queue, so that switching the sound on again does not begin with old blocks.
        if (!on) audio_->Reset();
    }
    return 0;
}

int PlayPort::SetVolume(int32_t volume) {
    if (volume < 0 || volume > 100) return 1;
    std::lock_guard lock(mu_);
    volume_ = volume;
    if (audio_) audio_->SetVolume(volume);
    return 0;
}

// ---------------------------------------------------------------- callbacks and output

int PlayPort::SetEndCB(void* user, STREAMPLAY_EndCB cb) {
    std::lock_guard lock(mu_);
    endUser_ = user;
    endCb_ = cb;
    return 0;
}
int PlayPort::SetDecCB(void* user, STREAMPLAY_DecCB cb) {
    std::lock_guard lock(mu_);
    decUser_ = user;
    decCb_ = cb;
    return 0;
}
int PlayPort::SetDecCBEx(void* user, STREAMPLAY_DecCBEx cb) {
    std::lock_guard lock(mu_);
    decExUser_ = user;
    decExCb_ = cb;
    return 0;
}
int PlayPort::SetUsrDataCB(void* user, STREAMPLAY_UsrDataCB cb) {
    std::lock_guard lock(mu_);
    usrUser_ = user;
    usrCb_ = cb;
    return 0;
}
int PlayPort::SetDisplayCB(void* user, STREAMPLAY_DisplayCB cb) {
    std::lock_guard lock(mu_);
    dispUser_ = user;
    dispCb_ = cb;
    return 0;
}
int PlayPort::SetSourceBufCB(int32_t threshold, STREAMPLAY_SourceBufCB cb, void* user) {
    if (threshold < 0) return 1;
    std::lock_guard lock(mu_);
    srcThreshold_ = threshold;
    srcCb_ = cb;
    srcUser_ = user;
    // Armed at once, so the new callback can fire at the next decoded frame without further input.
    srcFired_ = false;
    return 0;
}

int PlayPort::Capture(const std::string& path, bool jpeg) {
    if (path.empty()) return 1;
    // Held while the file is written, so Show cannot replace last_ meanwhile. A frame without
    // buf[0] means that no picture has been shown yet.
    std::lock_guard lock(picMu_);
    if (!last_ || !last_->buf[0]) return 1;
    return (jpeg ? WriteJpeg(last_, path) : WriteBmp(last_, path)) ? 0 : 1;
}

int PlayPort::Flash() {
    AVFrame* copy = av_frame_alloc();
    {
        std::lock_guard lock(picMu_);
        // A reference is enough to keep the picture alive, and picMu_ is given up before the
        // drawing locks are taken.
        if (!last_->buf[0] || av_frame_ref(copy, last_) < 0) {
            av_frame_free(&copy);
            return 1;
        }
    }
    int result = 1;
#if defined(STREAMPLAY_HAVE_VIDRENDER)
    {
        std::lock_guard draw(drawMu_);
        std::lock_guard lock(mu_);
        if (draw_)
            result = VIDRENDER_DWDrawYUV420(draw_, copy->data[0], copy->linesize[0], copy->data[1], copy->data[2],
                                            copy->linesize[1], 0, 0, 0);
    }
#endif
    av_frame_free(&copy);
    return result;
}

int PlayPort::SetColour(const ColourParams& p) {
    auto ok = [](int v) { return v >= 0 && v <= 128; };
    if (!ok(p.brightness) || !ok(p.contrast) || !ok(p.saturation) || !ok(p.hue)) return 1;
    std::lock_guard lock(mu_);
    colour_ = p;
    return 0;
}

int PlayPort::GetColour(ColourParams* p) {
    if (!p) return 1;
    std::lock_guard lock(mu_);
    *p = colour_;
    return 0;
}

int PlayPort::ShowText(int32_t line, const char* text, int32_t x, int32_t y, int32_t bottom, uint32_t colour) {
    if (line < 0 || line > 15) return 1;
    std::lock_guard draw(drawMu_);
    std::lock_guard lock(mu_);
    // At most 255 bytes are kept; null or empty text removes the line.
    const std::string t = text ? std::string(text).substr(0, 255) : std::string();
    if (t.empty()) osd_.erase(line);
    else osd_[line] = {t, x, y, bottom, colour};
#if defined(STREAMPLAY_HAVE_VIDRENDER)
    if (draw_) VIDRENDER_DWSetOSDText(draw_, line, t.c_str(), x, y, bottom, colour);
#endif
    return 0;
}

int PlayPort::SetMirror(int32_t mode) {
    if (mode < 0 || mode > 2) return 1;
    std::lock_guard draw(drawMu_);
    std::lock_guard lock(mu_);
    mirror_ = mode;
#if defined(STREAMPLAY_HAVE_VIDRENDER)
    if (draw_) VIDRENDER_DWSetMirrorMode(draw_, mode);
#endif
    return 0;
}

// ---------------------------------------------------------------- decoding thread

bool PlayPort::Ready() const {
    // Tells Run whether there is work; needs mu_. The order counts: stop and flush come first, so
    // that a paused or empty port still obeys them.
    if (stop_) return true;
    if (flush_) return true;
    if (paused_ && steps_ == 0) return false;
    if (reader_) return playing_ && filePos_ < reader_->Entries().size();
    if (queue_.empty()) return false;
    if (steps_ > 0) return true;
    if (mode_ != STREAMPLAY_MODE_REALTIME && buffering_) {
        // Example with minDelay_ 300 and playBuffer_ 5 at 40 ms a frame: five frames span only 160
        // ms, so waiting goes on; nine span 320 ms and playing starts.
        const uint64_t span = queue_.back().stamp > queue_.front().stamp
                                  ? (queue_.back().stamp - queue_.front().stamp) / 1000 : 0;
        const bool enough = span >= uint64_t(minDelay_) && int(queue_.size()) >= playBuffer_;
        return enough;
    }
    // Real time buffers by frame count alone, and with no play buffer set it starts on the first
    // frame.
    if (mode_ == STREAMPLAY_MODE_REALTIME && playBuffer_ > 0 && buffering_) return videoQueued_ >= playBuffer_;
    return true;
}

void PlayPort::Run() {
    // decoding gives way to the window's thread when the cores are all busy (sixteen
    // windows opening at once start sixteen decoders)
    fdport::LowerThisThreadPriority();
    std::unique_lock lock(mu_);
    for (;;) {
        cv_.wait(lock, [&] { return Ready(); });
        if (stop_) break;
        if (flush_) {
            flush_ = false;
            // The decoder belongs to this thread and is used without mu_, which is why other
            // methods raise flush_ instead of flushing it. The loop then starts over, as the state
            // may have changed while unlocked.
            lock.unlock();
            decoder_.Flush();
            lock.lock();
            continue;
        }
        // Once a frame is let through, buffering stays off until DropQueue or SetMode turns it on;
        // an empty queue alone does not.
        buffering_ = false;
        const bool stepping = steps_ > 0;
        Frame frame;
        bool fromFile = false;
        if (reader_) {
            const auto& e = reader_->Entries()[filePos_];
            auto data = reader_->ReadFrame(filePos_);
            // Advanced before the check, so an entry that cannot be read is passed over instead of
            // being tried for ever.
            ++filePos_;
            if (!data) continue;
            frame = Frame{std::move(*data), e.tag, e.stamp};
            fromFile = true;
        } else {
            frame = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= frame.data.size();
            if (IsVideoTag(frame.tag)) --videoQueued_;
        }
        if (!IsVideoTag(frame.tag)) {
            // HandleSide takes mu_ itself and may run a user callback.
            lock.unlock();
            HandleSide(frame);
            lock.lock();
            continue;
        }
        const bool key = IsKeyTag(frame.tag);
        if (iframeOnly_ && !key) continue;
        // After SetPlayTime, frames before the target are decoded, because later ones refer to
        // them, but not shown. With the target at 9.0 s and its key frame at 8.0 s, that second
        // runs unpaced and unseen, and the first frame at or past 9.0 s ends the skipping.
        const bool hidden = skipUntil_ != 0 && frame.stamp < skipUntil_;
        if (!hidden) skipUntil_ = 0;

        // Pacing: playback and smoothness follow the stamps; real time shows at once.
        const bool paced = !stepping && !hidden && (fromFile || mode_ != STREAMPLAY_MODE_REALTIME);
        if (paced && mode_ == STREAMPLAY_MODE_SMOOTH && !fromFile && maxDelay_ > 0 && !queue_.empty()) {
            // Two limits keep catching up from switching on and off constantly. With 200 and 800
            // ms, a backlog of 900 ms starts it; frames then run unpaced until 200 ms or less
            // remain, where the pacing clock restarts.
            const uint64_t span = queue_.back().stamp > frame.stamp ? (queue_.back().stamp - frame.stamp) / 1000 : 0;
            if (span > uint64_t(maxDelay_)) catchUp_ = true;
            else if (span <= uint64_t(minDelay_)) {
                if (catchUp_) paceValid_ = false;
                catchUp_ = false;
            }
        }
        if (paced && !catchUp_) {
            const double factor = RateFactor() * (iframeOnly_ ? 1.0 : 1.0);
            // The clock restarts when it is not valid, when a stamp lies before the base, or when
            // the frame would be due more than 5 seconds from now. The frame that restarts it is
            // due at once.
            if (!paceValid_ || frame.stamp < stampBase_ ||
                double(frame.stamp - stampBase_) / factor > double(kMaxStampJump) +
                    std::chrono::duration<double, std::micro>(Clock::now() - clockBase_).count()) {
                paceValid_ = true;
                clockBase_ = Clock::now();
                stampBase_ = frame.stamp;
            }
            // At rate_ 1 the factor is 2, so a frame stamped 400,000 after the base is due 200,000
            // microseconds after clockBase_. A due time already past ends the wait at once: late
            // frames are shown, not dropped.
            const auto due = clockBase_ + std::chrono::microseconds(int64_t(double(frame.stamp - stampBase_) / factor));
            const uint64_t gen = resetGen_;
            // The wait releases mu_, so control calls get in. A changed resetGen_ means the frame
            // belongs to a position that was left, and it is discarded; a cleared paceValid_
            // (pause, new rate or mode) just ends the wait, and the frame goes on.
            cv_.wait_until(lock, due, [&] { return stop_ || resetGen_ != gen || !paceValid_; });
            if (stop_) break;
            if (resetGen_ != gen) continue;
        }
        // Hidden frames cost no step, so a step after a seek reaches the target picture.
        if (stepping && !hidden) --steps_;
        // Decoding runs unlocked and a reset may come in meanwhile; a decode error is then stale
        // and must not ask the feeder for another reset.
        const uint64_t gen = resetGen_;
        lock.unlock();
        bool picture = false;
        bool ok = true;
        // The codec is looked up again at key frames, so a stream may change it there. If the data
        // does not tell, the hint from SetAttr counts, then the codec in use.
        if (decoder_.Codec() == VideoCodec::Unknown || key) {
            VideoCodec codec = DetectCodec(frame.data.data(), frame.data.size());
            if (codec == VideoCodec::Unknown) codec = codecHint_ != VideoCodec::Unknown ? codecHint_ : decoder_.Codec();
            if (codec != VideoCodec::Unknown) ok = decoder_.Open(codec);
        }
        if (ok) ok = decoder_.Decode(frame.data.data(), frame.data.size(), int64_t(frame.stamp), picture);
        if (ok && picture && !hidden) Show(decoder_.Frame(), frame.stamp);
        lock.lock();
        // A unit without a picture (parameter sets alone) that the decoder turns down
        // breaks nothing: only a refused picture asks the feeder to reset.
        if (!ok && !fromFile && resetGen_ == gen && HoldsPicture(frame.data.data(), frame.data.size(), decoder_.Codec()))
            decodeError_ = true;
        if (picture && !hidden) {
            lastStamp_ = frame.stamp;
            // For a stream, the first picture shown sets the zero point of GetPlayTime; a file
            // gets its own in OpenFile.
            if (firstStamp_ == 0) firstStamp_ = frame.stamp;
        }
        if (fromFile && reader_ && filePos_ >= reader_->Entries().size() && steps_ == 0) {
            // Cleared before the callback, which runs without mu_ and may itself call Stop, Play
            // or CloseFile; nothing after it relies on reader_ still being there.
            playing_ = false;
            auto cb = endCb_;
            void* user = endUser_;
            if (cb && EnterCallbackLocked()) {
                lock.unlock();
                {
                    CallbackScope scope(*this);
                    cb(self_, user);
                }
                // Locked again only after the scope has ended, because its destructor takes mu_.
                lock.lock();
            }
        }
        // EnterCallbackLocked stands last, so a callback is counted only if it will run. With a
        // threshold of 5 it comes when 4 frames are left, and not again until InputFrame or
        // SetSourceBufCB clears srcFired_.
        if (!fromFile && srcCb_ && !srcFired_ && videoQueued_ < srcThreshold_ && EnterCallbackLocked()) {
            srcFired_ = true;
            auto cb = srcCb_;
            void* user = srcUser_;
            const int waiting = videoQueued_;
            lock.unlock();
            {
                CallbackScope scope(*this);
                cb(self_, waiting, user);
            }
            lock.lock();
        }
    }
}

// Runs on the decoding thread and must be called without mu_, which it takes itself. Colour,
// display callback, decoder callbacks, window and last_ follow in this order, so each sees the
// changes made before it.
void PlayPort::Show(AVFrame* picture, uint64_t stamp) {
    ColourParams colour;
    STREAMPLAY_DisplayCB dispCb;
    void* dispUser;
    STREAMPLAY_DecCB decCb;
    void* decUser;
    STREAMPLAY_DecCBEx decExCb;
    void* decExUser;
    int32_t frameNo;
    bool calls = false;
    {
        std::lock_guard lock(mu_);
        colour = colour_;
        dispCb = dispCb_;
        dispUser = dispUser_;
        decCb = decCb_;
        decUser = decUser_;
        decExCb = decExCb_;
        decExUser = decExUser_;
        frameNo = ++frameNo_;
        // One entry covers the up to three callbacks of this picture. Once callbacks are closed,
        // the copied pointers are cleared below and the picture is still drawn.
        calls = (dispCb || decCb || decExCb) && EnterCallbackLocked();
    }
    // The picture callbacks of this picture run within this scope (left at every return).
    std::optional<CallbackScope> scope;
    if (calls) scope.emplace(*this);
    else dispCb = nullptr, decCb = nullptr, decExCb = nullptr;
    AVFrame* shown = shown_;
    // Takes a reference, not a copy of the pixels. shown_ has to be empty here, which the move at
    // the end provides.
    if (!shown || av_frame_ref(shown, picture) < 0) return;
    // The decoder's own pictures stay untouched: adjustments work on a copy.
    if ((!colour.Neutral() || dispCb) && av_frame_make_writable(shown) == 0) {
        ApplyColour(shown, colour);
        if (dispCb) {
            if (ToBgra(shown, bgra_, &toBgra_)) {
                dispCb(bgra_.data(), shown->width, shown->height, uint32_t(stamp), uint32_t(stamp >> 32), frameNo, 0,
                       dispUser);
                // Brings what the callback drew back into the picture, so the later callbacks, the
                // window and Capture have it too.
                FromBgra(bgra_, shown, &fromBgra_);
            }
        }
    }
    const int w = shown->width, h = shown->height;
    if (decCb) {
        // One YV12 block: Y, then V, then U, each with pitch = width (chroma width / 2).
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        std::vector<uint8_t>& block = yv12_;
        // Chroma sizes round up: 5 x 3 needs 15 + 2 * (3 * 2) = 27 bytes. Rows are copied one by
        // one below, because linesize may exceed the width.
        block.resize(size_t(w) * h + size_t(cw) * ch * 2);
        uint8_t* d = block.data();
        for (int y = 0; y < h; ++y, d += w) std::memcpy(d, shown->data[0] + size_t(y) * shown->linesize[0], size_t(w));
        for (int y = 0; y < ch; ++y, d += cw) std::memcpy(d, shown->data[2] + size_t(y) * shown->linesize[2], size_t(cw));
        for (int y = 0; y < ch; ++y, d += cw) std::memcpy(d, shown->data[1] + size_t(y) * shown->linesize[1], size_t(cw));
        decCb(block.data(), int32_t(block.size()), w, h, uint32_t(stamp), 3, decUser);
    } else if (yv12_.capacity() != 0) {
        std::vector<uint8_t>().swap(yv12_);  // no callback registered any more: no copy kept either
    }
    if (decExCb) {
        STREAMPLAY_Picture pic{shown->data[0], shown->data[1], shown->data[2], shown->linesize[0],
                               shown->linesize[1], w, h, uint32_t(stamp), uint32_t(stamp >> 32)};
        decExCb(&pic, decExUser);
    }
    // Left before the drawing, so CloseCallbacks waits for user code and not for the window.
    scope.reset();
    // Drawn under the displayer's lock, not the handle's: feeding never waits for the
    // window, and the displayer cannot be closed under the drawing.
    std::unique_lock drawLock(drawMu_);
    uint32_t draw;
    {
        // The handle stays valid after mu_ is released, since opening and closing the displayer
        // also takes drawMu_, which is still held.
        std::lock_guard lock(mu_);
        draw = draw_;
    }
    if (const DrawHooks* hooks = g_drawHooks.load()) {
        if (draw) hooks->draw(draw, w, h);
        // A handle from the hooks means nothing to the displayer below.
        draw = 0;
    }
#if defined(STREAMPLAY_HAVE_VIDRENDER)
    if (draw) {
        // Set up once for a handle and picture size, so a stream that changes its resolution sets
        // it up again.
        if (draw != drawInited_ || w != drawW_ || h != drawH_) {
            VIDRENDER_DWInitDraw(draw, w, h, 0);
            drawInited_ = draw;
            drawW_ = w;
            drawH_ = h;
        }
        VIDRENDER_DWDrawYUV420(draw, shown->data[0], shown->linesize[0], shown->data[1], shown->data[2],
                               shown->linesize[1], 0, 0, 0);
    }
#endif
    drawLock.unlock();
    {
        std::lock_guard lock(picMu_);
        // The old picture is released first, because av_frame_move_ref overwrites its target
        // without freeing what it held.
        av_frame_unref(last_);
        av_frame_move_ref(last_, shown);  // leaves shown_ empty for the next picture
    }
}

}  // namespace streamplay
