/*
 * Plays PCM by pulling it from a callback on a dedicated thread. Play checks the stored format,
 * fills two buffers with silence, opens the device and starts Run, which queues both and then
 * refills and requeues them in turn, once per buffer duration. The format must therefore be set
 * before Play. Stop ends the loop through a flag and a condition variable, and the device is
 * closed either by Stop after joining or by the thread itself when the callback asked for the
 * stop.
 */
#include "vidrender/wave_player.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vidrender {
namespace {

constexpr int kMaxBufferBytes = 1 << 20;

// The lower bounds also keep the frame size and sample rate from being zero, since both are used
// as divisors later.
bool FormatUsable(const VIDRENDER_WaveFormat& f) {
    return f.formatTag == 1 && f.channels >= 1 && f.channels <= 8 && f.samplesPerSec >= 1000 &&
           f.samplesPerSec <= 384000 && (f.bitsPerSample == 8 || f.bitsPerSample == 16);
}

}  // namespace

void CWavePlayer::SetFormat(const VIDRENDER_WaveFormat& format, int bufferSize) {
    format_ = format;
    bufferSize_ = bufferSize;
}

void CWavePlayer::SetCallback(void* user, VIDRENDER_WaveFillCB callback) {
    // Callback and user pointer change together, so Refill cannot pair a new one with an old one.
    std::lock_guard lock(cbMu_);
    user_ = user;
    callback_ = callback;
}

uint8_t CWavePlayer::SilenceByte() const { return format_.bitsPerSample == 8 ? 0x80 : 0x00; }

void CWavePlayer::SetVolume(int volume) {
    if (state_ != kPlaying) return;
    // The mask keeps the product within 32 bits. Volume 50 gives 32767, and anything above 100
    // that survives the mask is capped at full scale.
    const uint32_t v = std::min<uint32_t>((static_cast<uint32_t>(volume) & 0xFFFF) * 65535u / 100u, 0xFFFF);
    volume_ = v | (v << 16);
}

void CWavePlayer::Refill(uint8_t* buffer, size_t size) {
    ++busy_;
    const uint8_t silence = SilenceByte();
    // While paused the callback is not asked, so its stream does not advance.
    if (paused_) {
        std::memset(buffer, silence, size);
    } else {
        VIDRENDER_WaveFillCB cb;
        void* user;
        {
            // The lock covers just the copy; the callback runs without it and may call SetCallback
            // itself.
            std::lock_guard lock(cbMu_);
            cb = callback_;
            user = user_;
        }
        int32_t n = cb ? cb(buffer, static_cast<int32_t>(size), user) : 0;
        n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(size));
        if (static_cast<size_t>(n) < size) {
            ++shortFills_;
            // Whatever the callback did not write is silence, never the old contents.
            std::memset(buffer + n, silence, size - n);
        } else {
            shortFills_ = 0;
        }
    }
    // Full volume needs no scaling. Otherwise 16-bit samples scale around 0 and 8-bit ones around
    // 128, so silence stays silence: at 32767, an 8-bit 200 becomes 163.
    const uint32_t v = volume_ & 0xFFFF;
    if (v != 0xFFFF) {
        if (format_.bitsPerSample == 16) {
            for (size_t i = 0; i + 1 < size; i += 2) {
                int16_t s;
                std::memcpy(&s, buffer + i, 2);
                s = static_cast<int16_t>(static_cast<int32_t>(s) * static_cast<int32_t>(v) / 65535);
                std::memcpy(buffer + i, &s, 2);
            }
        } else {
            for (size_t i = 0; i < size; ++i)
                buffer[i] = static_cast<uint8_t>(128 + (static_cast<int32_t>(buffer[i]) - 128) *
                                                           static_cast<int32_t>(v) / 65535);
        }
    }
    --busy_;
}

bool CWavePlayer::OpenDevice() {
    if (!FormatUsable(format_)) return false;
    if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        pcm_ = nullptr;
        return false;
    }
    const unsigned int frameBytes = format_.channels * format_.bitsPerSample / 8;
    const unsigned int framesPerBuffer = static_cast<unsigned int>(bufferSize_) / frameBytes;
    // Asks for four buffers of latency, between 20 ms and 2 s: 1280 bytes of 16-bit mono at 8000
    // Hz are 640 frames, or 80 ms, giving 320 ms.
    const unsigned int latencyUs = static_cast<unsigned int>(
        std::min<uint64_t>(4ull * framesPerBuffer * 1000000ull / format_.samplesPerSec, 2000000ull));
    const snd_pcm_format_t pcmFormat =
        format_.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(pcm_, pcmFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format_.channels,
                           format_.samplesPerSec, 1, std::max(latencyUs, 20000u)) < 0) {
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
        return false;
    }
    return true;
}

void CWavePlayer::Play() {
    if (state_ == kPlaying) return;
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // would terminate the program.
    if (thread_.joinable()) {
        if (IsOwnThread()) return;  // restarting from the fill callback of a stopping run
        thread_.join();             // a run stopped from its own callback has ended or is ending
    }
    if (!FormatUsable(format_)) return;
    const int frameBytes = format_.channels * format_.bitsPerSample / 8;
    // Rounds down to whole frames: 1281 bytes with 4-byte frames become 1280.
    const int size = std::min(bufferSize_, kMaxBufferBytes) / frameBytes * frameBytes;
    if (size <= 0) return;
    for (auto& b : buffers_) b.assign(static_cast<size_t>(size), SilenceByte());
    if (!OpenDevice()) {
        for (auto& b : buffers_) b.clear();
        return;
    }
    stopping_ = false;
    selfStop_ = false;
    paused_ = false;
    shortFills_ = 0;
    // Set before the thread starts, so that it cannot overwrite a state the thread sets.
    state_ = kPlaying;
    thread_ = std::thread([this] { Run(); });
}

void CWavePlayer::Run() {
    using Clock = std::chrono::steady_clock;
    const int frameBytes = format_.channels * format_.bitsPerSample / 8;
    const auto frames = static_cast<snd_pcm_uframes_t>(buffers_[0].size() / frameBytes);
    const auto period = std::chrono::microseconds(
        static_cast<int64_t>(frames) * 1000000 / static_cast<int64_t>(format_.samplesPerSec));

    auto write = [&](const std::vector<uint8_t>& b) {
        snd_pcm_sframes_t r = snd_pcm_writei(pcm_, b.data(), frames);
        if (r < 0) {
            // A failed write, such as after an underrun, is recovered and the same buffer tried
            // once more.
            snd_pcm_recover(pcm_, static_cast<int>(r), 1);
            snd_pcm_writei(pcm_, b.data(), frames);
        }
    };
    // Both buffers are queued at the start; then each played buffer is refilled and
    // queued again.
    write(buffers_[0]);
    write(buffers_[1]);
    auto due = Clock::now() + period;
    for (int i = 0;; i ^= 1) {
        {
            std::unique_lock lock(stopMu_);
            if (stopCv_.wait_until(lock, due, [this] { return stopping_.load(); })) break;
        }
        Refill(buffers_[i].data(), buffers_[i].size());
        if (stopping_) break;  // the callback stopped the player
        write(buffers_[i]);
        // Advancing from the previous due time, not from now, keeps small delays from adding up.
        // Once more than a period late, the schedule restarts at now instead of rushing through
        // the missed refills.
        due += period;
        const auto now = Clock::now();
        if (now > due + period) due = now;  // the device held us back: follow it
    }
    // After a stop from the callback nobody is waiting in Stop to close the device, so it happens
    // here.
    if (selfStop_) {
        CloseDevice();
        state_ = kClosed;
    }
}

void CWavePlayer::CloseDevice() {
    if (pcm_) {
        // Drop discards the audio still queued, so stopping does not wait for it to play out.
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }
    for (auto& b : buffers_) {
        b.clear();
        b.shrink_to_fit();
    }
}

void CWavePlayer::Stop() {
    if (IsOwnThread()) {
        // Inside the fill callback: joining would wait for ourselves. The run ends
        // after this callback and closes the device on its way out.
        if (state_ != kPlaying) return;
        selfStop_ = true;
        state_ = kClosing;
        {
            // Setting the flag under the mutex keeps the wake-up from falling between Run's check
            // and its wait.
            std::lock_guard lock(stopMu_);
            stopping_ = true;
        }
        stopCv_.notify_all();
        return;
    }
    // After a stop from the callback the state is no longer playing, but the thread must still be
    // joined, also for the destructor's sake.
    if (state_ != kPlaying && !thread_.joinable()) return;
    {
        std::lock_guard lock(stopMu_);
        stopping_ = true;
    }
    stopCv_.notify_all();
    state_ = kClosing;
    if (thread_.joinable()) thread_.join();
    CloseDevice();
    state_ = kClosed;
}

}  // namespace vidrender
