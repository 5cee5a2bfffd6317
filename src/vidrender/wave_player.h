#pragma once
// CWavePlayer: plays a PCM stream through ALSA with two rotating buffers, pulling
// its audio: each time the device has played a buffer, the caller's fill callback is
// asked for that buffer's next bytes. The "device callback" runs on the player's own
// audio thread, paced by the device and by the clock (so devices that take data
// instantly, like ALSA's "null", still pull in real time).
#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vidrender/vidrender.h"

namespace vidrender {

class CWavePlayer {
public:
    static constexpr int kPlaying = 0;
    static constexpr int kClosing = 1;
    static constexpr int kClosed = 2;

    CWavePlayer() = default;
    ~CWavePlayer() { Stop(); }
    CWavePlayer(const CWavePlayer&) = delete;
    CWavePlayer& operator=(const CWavePlayer&) = delete;

    void SetFormat(const VIDRENDER_WaveFormat& format, int bufferSize);
    void SetCallback(void* user, VIDRENDER_WaveFillCB callback);
    // Opens the default output device and starts; nothing when already playing or when
    // the device or the format cannot be used.
    void Play();
    // Stops and closes the device. From the fill callback (the player's own thread)
    // it only asks the thread to end; the thread then closes the device itself.
    void Stop();
    // True on the player's own thread (inside the fill callback).
    bool IsOwnThread() const { return thread_.joinable() && thread_.get_id() == std::this_thread::get_id(); }
    void Pause(bool pause) { paused_ = pause; }
    // 0..100; only while a device is open.
    void SetVolume(int volume);

    int state() const { return state_; }
    // Both channels' volume, left in the low 16 bits, right in the high 16 bits.
    uint32_t deviceVolume() const { return volume_; }

    // One refill of a played buffer: the callback's bytes, the format's silence for
    // whatever it did not write (or for all of it while paused), then the volume.
    void Refill(uint8_t* buffer, size_t size);
    // The silence byte of the stored format: 0x80 for 8-bit samples, else 0.
    uint8_t SilenceByte() const;

private:
    bool OpenDevice();
    void CloseDevice();
    void Run();

    std::atomic<int> state_{kClosed};
    snd_pcm_t* pcm_ = nullptr;
    int bufferSize_ = 1280;
    VIDRENDER_WaveFormat format_{};
    std::mutex cbMu_;
    VIDRENDER_WaveFillCB callback_ = nullptr;
    void* user_ = nullptr;
    std::atomic<bool> paused_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> selfStop_{false};  // stopped from the fill callback: the thread closes
    std::atomic<int> busy_{0};
    int shortFills_ = 0;
    std::atomic<uint32_t> volume_{0xFFFFFFFFu};
    std::vector<uint8_t> buffers_[2];
    std::thread thread_;
    std::mutex stopMu_;
    std::condition_variable stopCv_;
};

}  // namespace vidrender
