/*
 * Converts 8 kHz mono PCM to coded bytes and back, and moves PCM through ALSA in both directions.
 * AudioCodec handles G.711 sample by sample with the functions here and G.726 through libavcodec.
 * The capture thread reads blocks from the device and hands them uncoded to its callback. The
 * player decodes inside Input, on the caller's thread, and queues PCM; its own thread takes the
 * blocks, scales them and writes them out. The player's mutex guards queue, codec and volume, and
 * is released while the device is opened or written.
 */
#include "outside/streamplay/audio.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "outside/streamplay/streamplay.h"

namespace streamplay {

// G.711 after ITU-T G.711: segment search on the magnitude, then the quantised mantissa.
uint8_t LinearToALaw(int16_t pcm) {
    // Example: 1000 gives v = 125, segment 2 (64 to 127), mantissa (125 >> 2) & 15 = 15, so 0x2F,
    // and with the mask 0xFA.
    int v = pcm >> 3;  // 13-bit
    uint8_t mask;
    if (v >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        // Ones' complement magnitude: -1 becomes 0, and -32768 (v = -4096) becomes 4095, which
        // still fits the last segment.
        v = -v - 1;
    }
    static const int seg_end[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int seg = 0;
    while (seg < 8 && v > seg_end[seg]) ++seg;
    if (seg >= 8) return uint8_t(0x7F ^ mask);
    uint8_t aval = uint8_t(seg << 4);
    // Segments 0 and 1 have the same step size, hence the same shift; from segment 2 on the step
    // doubles each time.
    aval |= (seg < 2) ? ((v >> 1) & 0x0F) : ((v >> seg) & 0x0F);
    return uint8_t(aval ^ mask);
}

// Rebuilds the middle of the quantising step. 0xFA unmasks to 0xAF: mantissa 15 gives 240, plus
// 0x108 is 504, shifted by 2 - 1 is 1008, for the 1000 that was coded.
int16_t ALawToLinear(uint8_t code) {
    code ^= 0x55;
    int t = (code & 0x0F) << 4;
    const int seg = (code & 0x70) >> 4;
    switch (seg) {
    case 0: t += 8; break;
    case 1: t += 0x108; break;
    default: t += 0x108; t <<= seg - 1;
    }
    return int16_t((code & 0x80) ? t : -t);
}

uint8_t LinearToULaw(int16_t pcm) {
    constexpr int kBias = 0x84, kClip = 8159;
    // The magnitude of a negative value is its ones' complement, as in the reference
    // coder: -1 codes like 0, -4 like 3.
    int v;
    uint8_t mask;
    if (pcm < 0) {
        v = (~int(pcm)) >> 2;  // 14-bit
        mask = 0x7F;
    } else {
        v = pcm >> 2;
        mask = 0xFF;
    }
    // Clipped before the bias is added: 8159 + 33 = 8192 lies just past the last segment, so the
    // loudest samples end with seg = 8 and get the code 0x80 (positive) or 0x00 (negative).
    if (v > kClip) v = kClip;
    v += kBias >> 2;
    static const int seg_end[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    int seg = 0;
    while (seg < 8 && v > seg_end[seg]) ++seg;
    if (seg >= 8) return uint8_t(0x7F ^ mask);
    // Example: 1000 gives v = 250 + 33 = 283, segment 3 (256 to 511), mantissa (283 >> 4) & 15 =
    // 1, so 0x31, sent inverted as 0xCE.
    const uint8_t uval = uint8_t((seg << 4) | ((v >> (seg + 1)) & 0x0F));
    return uint8_t(uval ^ mask);
}

int16_t ULawToLinear(uint8_t code) {
    code = uint8_t(~code);
    // On the 16-bit scale the bias is 132. 0xCE inverts to 0x31: (1 << 3) + 132 = 140, shifted by
    // 3 is 1120, less the bias 988.
    int t = ((code & 0x0F) << 3) + 0x84;
    t <<= (code & 0x70) >> 4;
    return int16_t((code & 0x80) ? (0x84 - t) : (t - 0x84));
}

std::string AudioDevice() {
    const char* env = std::getenv("FLEETDESK_AUDIO_DEVICE");
    return env && *env ? env : "default";
}

bool MakeAudioHead(int kind, uint8_t* out) {
    if (kind < STREAMPLAY_AUDIO_G726 || kind > STREAMPLAY_AUDIO_G711U || !out) return false;
    std::memset(out, 0, STREAMPLAY_AUDIO_HEAD_SIZE);
    auto put = [&](int at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, kAudioHeadMagic, 4);
    put(4, uint32_t(kind), 2);
    put(6, 1, 2);
    put(8, kSampleRate, 4);
    put(12, 16, 2);
    return true;
}

int ParseAudioHead(const uint8_t* d, size_t length) {
    if (!d || length < size_t(STREAMPLAY_AUDIO_HEAD_SIZE)) return 0;
    const uint32_t magic = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
    const int kind = d[4] | (d[5] << 8);
    const uint32_t rate = uint32_t(d[8]) | uint32_t(d[9]) << 8 | uint32_t(d[10]) << 16;
    if (magic != kAudioHeadMagic || rate != kSampleRate) return 0;
    return (kind >= STREAMPLAY_AUDIO_G726 && kind <= STREAMPLAY_AUDIO_G711U) ? kind : 0;
}

// A failure leaves ok_ false, and Encode and Decode then refuse; whatever was allocated is left to
// the destructor. G.711 needs no libavcodec context, so its pointers stay null.
AudioCodec::AudioCodec(int kind, bool encoder) : kind_(kind), encoder_(encoder) {
    if (kind == STREAMPLAY_AUDIO_G711A || kind == STREAMPLAY_AUDIO_G711U) {
        ok_ = true;
        return;
    }
    if (kind != STREAMPLAY_AUDIO_G726) return;
    const AVCodec* c = encoder ? avcodec_find_encoder(AV_CODEC_ID_ADPCM_G726)
                               : avcodec_find_decoder(AV_CODEC_ID_ADPCM_G726);
    if (!c) return;
    ctx_ = avcodec_alloc_context3(c);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!ctx_ || !frame_ || !packet_) return;
    ctx_->sample_rate = kSampleRate;
    // 32000 bit/s at 8000 samples/s is 4 bits a sample, so 160 samples make 80 bytes. The decoder
    // cannot see the code size in the data and needs bits_per_coded_sample.
    ctx_->bit_rate = 32000;
    ctx_->bits_per_coded_sample = 4;
    ctx_->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx_->ch_layout, 1);
    ok_ = avcodec_open2(ctx_, c, nullptr) == 0;
}

AudioCodec::~AudioCodec() {
    avcodec_free_context(&ctx_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

// Blocks coded before a failure stay in out. G.726 carries its predictor state in ctx_ from call
// to call, so one object must serve one stream, in order.
bool AudioCodec::Encode(const int16_t* pcm, size_t samples, std::vector<uint8_t>& out) {
    if (!ok_ || !encoder_ || (!pcm && samples)) return false;
    if (kind_ == STREAMPLAY_AUDIO_G711A) {
        for (size_t i = 0; i < samples; ++i) out.push_back(LinearToALaw(pcm[i]));
        return true;
    }
    if (kind_ == STREAMPLAY_AUDIO_G711U) {
        for (size_t i = 0; i < samples; ++i) out.push_back(LinearToULaw(pcm[i]));
        return true;
    }
    size_t done = 0;
    while (done < samples) {
        const int n = int(std::min<size_t>(samples - done, size_t(ctx_->frame_size > 0 ? ctx_->frame_size : 1024)));
        av_frame_unref(frame_);
        frame_->nb_samples = n;
        frame_->format = AV_SAMPLE_FMT_S16;
        frame_->sample_rate = kSampleRate;
        if (av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout) < 0) return false;
        if (av_frame_get_buffer(frame_, 0) < 0) return false;
        std::memcpy(frame_->data[0], pcm + done, size_t(n) * 2);
        if (avcodec_send_frame(ctx_, frame_) < 0) return false;
        while (avcodec_receive_packet(ctx_, packet_) == 0) {
            out.insert(out.end(), packet_->data, packet_->data + packet_->size);
            av_packet_unref(packet_);
        }
        done += size_t(n);
    }
    return true;
}

bool AudioCodec::Decode(const uint8_t* data, size_t length, std::vector<int16_t>& out) {
    if (!ok_ || encoder_ || (!data && length)) return false;
    if (kind_ == STREAMPLAY_AUDIO_G711A) {
        for (size_t i = 0; i < length; ++i) out.push_back(ALawToLinear(data[i]));
        return true;
    }
    if (kind_ == STREAMPLAY_AUDIO_G711U) {
        for (size_t i = 0; i < length; ++i) out.push_back(ULawToLinear(data[i]));
        return true;
    }
    // An empty packet would tell libavcodec that the stream has ended, and it would refuse later
    // data.
    if (length == 0) return true;
    // The new packet has the padding behind the data that libavcodec requires and the caller's
    // buffer may lack.
    if (av_new_packet(packet_, int(length)) < 0) return false;
    std::memcpy(packet_->data, data, length);
    const int sent = avcodec_send_packet(ctx_, packet_);
    av_packet_unref(packet_);
    if (sent < 0) return false;
    while (avcodec_receive_frame(ctx_, frame_) == 0) {
        const auto* s = reinterpret_cast<const int16_t*>(frame_->data[0]);
        out.insert(out.end(), s, s + frame_->nb_samples);
        av_frame_unref(frame_);
    }
    return true;
}

namespace {

snd_pcm_t* OpenPcm(snd_pcm_stream_t dir) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, AudioDevice().c_str(), dir, 0) < 0) return nullptr;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSampleRate, 1,
                           100000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

}  // namespace

AudioCapture::~AudioCapture() { Stop(); }

bool AudioCapture::Start(Callback cb, void* user) {
    // pcm_ stays set after a Stop from the callback or a read failure, until an outside Stop has
    // joined the thread. This keeps thread_ from being overwritten while joinable.
    if (pcm_ || !cb || OnOwnThread()) return false;
    snd_pcm_t* pcm = OpenPcm(SND_PCM_STREAM_CAPTURE);
    if (!pcm) return false;
    pcm_ = pcm;
    cb_ = cb;
    user_ = user;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void AudioCapture::Run() {
    auto* pcm = static_cast<snd_pcm_t*>(pcm_);
    int16_t block[kFrameSamples];
    while (!stop_) {
        snd_pcm_sframes_t n = snd_pcm_readi(pcm, block, kFrameSamples);
        if (n < 0) {
            if (snd_pcm_recover(pcm, int(n), 1) < 0) break;
            continue;
        }
        if (n > 0) cb_(reinterpret_cast<const uint8_t*>(block), int32_t(n * 2), user_);
    }
}

void AudioCapture::Stop() {
    stop_ = true;
    if (OnOwnThread()) return;
    // Joined before the close, because Run reads from the device until it ends.
    if (thread_.joinable()) thread_.join();
    if (pcm_) snd_pcm_close(static_cast<snd_pcm_t*>(pcm_));
    pcm_ = nullptr;
}

AudioPlayer::AudioPlayer() { thread_ = std::thread([this] { Run(); }); }

AudioPlayer::~AudioPlayer() {
    {
        // Set under the lock, or the thread could miss the wake-up between testing stop_ and going
        // to sleep.
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

bool AudioPlayer::SetHead(const uint8_t* head, size_t length) {
    const int kind = ParseAudioHead(head, length);
    if (kind == 0) return false;
    SetKind(kind);
    return true;
}

void AudioPlayer::SetKind(int kind) {
    auto codec = std::make_unique<AudioCodec>(kind, false);
    std::lock_guard lock(mu_);
    // A kind without a working codec leaves the current one in use. Queued blocks are already PCM,
    // so they survive the change.
    if (codec->Ok()) codec_ = std::move(codec);
}

bool AudioPlayer::Input(const uint8_t* data, size_t length) {
    if (!data || length == 0) return false;
    std::vector<int16_t> pcm;
    std::lock_guard lock(mu_);
    if (codec_) {
        if (!codec_->Decode(data, length, pcm)) return false;
    } else {
        // An odd last byte is dropped: 321 bytes give 160 samples.
        pcm.resize(length / 2);
        std::memcpy(pcm.data(), data, pcm.size() * 2);
    }
    // At most about two seconds wait; older blocks give way.
    while (queue_.size() > 100) queue_.pop_front();
    queue_.push_back(std::move(pcm));
    cv_.notify_one();
    return true;
}

void AudioPlayer::SetVolume(int volume) {
    std::lock_guard lock(mu_);
    volume_ = std::clamp(volume, 0, 100);
}

void AudioPlayer::SetSound(bool on) {
    std::lock_guard lock(mu_);
    sound_ = on;
}

void AudioPlayer::Reset() {
    std::lock_guard lock(mu_);
    queue_.clear();
}

size_t AudioPlayer::Pending() const {
    std::lock_guard lock(mu_);
    return queue_.size();
}

void AudioPlayer::Run() {
    snd_pcm_t* pcm = nullptr;
    std::unique_lock lock(mu_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) break;
        std::vector<int16_t> block = std::move(queue_.front());
        queue_.pop_front();
        // Muted blocks are written as silence, so the queue keeps draining at the normal pace.
        const int volume = sound_ ? volume_ : 0;
        lock.unlock();
        // Opened at the first block; after a failed open that block is lost and the next one tries
        // again.
        if (!pcm) pcm = OpenPcm(SND_PCM_STREAM_PLAYBACK);
        if (pcm && !block.empty()) {
            for (auto& s : block) s = int16_t(int(s) * volume / 100);
            snd_pcm_sframes_t n = snd_pcm_writei(pcm, block.data(), block.size());
            // Makes the device ready again after an underrun; this block is not written a second
            // time.
            if (n < 0) snd_pcm_recover(pcm, int(n), 1);
        }
        lock.lock();
    }
    lock.unlock();
    if (pcm) snd_pcm_close(pcm);
}

}  // namespace streamplay
