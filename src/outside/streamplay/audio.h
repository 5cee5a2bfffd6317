#pragma once
// Audio of the stream player: G.711 and G.726 coding, the audio head, ALSA capture
// and an ALSA player with its own thread.
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace streamplay {

uint8_t LinearToALaw(int16_t pcm);
int16_t ALawToLinear(uint8_t code);
uint8_t LinearToULaw(int16_t pcm);
int16_t ULawToLinear(uint8_t code);

// The ALSA device of capture and playback: $FLEETDESK_AUDIO_DEVICE, else "default".
std::string AudioDevice();

constexpr uint32_t kAudioHeadMagic = 0x55414446;  // "FDAU"
constexpr int kSampleRate = 8000;
constexpr int kFrameSamples = 160;  // 20 ms

// The 16-byte audio head: u32 magic, u16 kind, u16 channels, u32 sample rate,
// u16 bits per sample, u16 reserved.
bool MakeAudioHead(int kind, uint8_t* out16);
// The kind named by a head; 0 when it is none.
int ParseAudioHead(const uint8_t* data, size_t length);

// One coder of one kind, either direction.
class AudioCodec {
public:
    AudioCodec(int kind, bool encoder);
    ~AudioCodec();
    AudioCodec(const AudioCodec&) = delete;
    AudioCodec& operator=(const AudioCodec&) = delete;
    bool Ok() const { return ok_; }
    int Kind() const { return kind_; }
    // PCM (16-bit, little-endian) to coded bytes, appended to `out`.
    bool Encode(const int16_t* pcm, size_t samples, std::vector<uint8_t>& out);
    bool Decode(const uint8_t* data, size_t length, std::vector<int16_t>& out);

private:
    int kind_;
    bool encoder_;
    bool ok_ = false;
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

// Captures 20 ms blocks of 8 kHz mono PCM and hands them to a callback on its thread.
class AudioCapture {
public:
    using Callback = void (*)(const uint8_t* pcm, int32_t length, void* user);
    ~AudioCapture();
    bool Start(Callback cb, void* user);
    // Ends the capture. From the capture's own callback it only asks the thread to
    // end (a thread never joins itself); the next Stop or the destructor waits for it.
    void Stop();
    bool OnOwnThread() const { return thread_.get_id() == std::this_thread::get_id(); }

private:
    void Run();
    void* pcm_ = nullptr;  // snd_pcm_t
    Callback cb_ = nullptr;
    void* user_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// Plays coded or PCM audio blocks in order on its own thread; input never blocks.
class AudioPlayer {
public:
    AudioPlayer();
    ~AudioPlayer();
    bool SetHead(const uint8_t* head, size_t length);
    void SetKind(int kind);
    // Coded data of the current kind (PCM when no kind is set).
    bool Input(const uint8_t* data, size_t length);
    void SetVolume(int volume);  // 0..100
    void SetSound(bool on);
    void Reset();
    size_t Pending() const;

private:
    void Run();
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::vector<int16_t>> queue_;
    std::unique_ptr<AudioCodec> codec_;
    int volume_ = 100;
    bool sound_ = true;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace streamplay
