// Capture answers of the media server: real JPEG pictures made with the MJPEG
// encoder, and the log of snapshot requests.
#include <mutex>

#include "media_sessions.h"
#include "sim_alarms.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace fleetsim {

namespace {

// Once the log reaches this size, SnapshotAnswer drops its older half before adding. 4096 entries
// become 2048 and then 2049, so the costly erase at the front comes once in 2048 requests.
constexpr size_t kMaxLogged = 4096;
std::mutex g_lock;
bool g_real = false;
std::vector<SnapshotRequest> g_requests;

}  // namespace

void SetRealSnapshots(bool on) {
    std::lock_guard g(g_lock);
    g_real = on;
}

std::vector<SnapshotRequest> SnapshotRequests() {
    std::lock_guard g(g_lock);
    return g_requests;
}

void ClearSnapshotRequests() {
    std::lock_guard g(g_lock);
    g_requests.clear();
}

std::vector<uint8_t> SnapshotAnswer(const std::string& device, int channel) {
    bool real;
    {
        // The lock covers the flag and the log only. Encoding runs after it is released, so slow
        // pictures do not hold up other requests.
        std::lock_guard g(g_lock);
        real = g_real;
        // the newest requests only: a long run keeps a bounded log
        if (g_requests.size() >= kMaxLogged) g_requests.erase(g_requests.begin(), g_requests.begin() + kMaxLogged / 2);
        g_requests.push_back({device, channel, std::chrono::steady_clock::now()});
    }
    if (real) {
        std::vector<uint8_t> jpeg = SnapshotJpeg(device, channel);
        // An empty picture means the encoder is missing or failed, and the answer then falls back
        // to the bytes used while real pictures are off.
        if (!jpeg.empty()) return jpeg;
    }
    return MediaSessions::Picture(device, channel);
}

std::vector<uint8_t> SnapshotJpeg(const std::string& device, int channel, int width, int height) {
    std::vector<uint8_t> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    if (ctx && frame && pkt) {
        ctx->width = width;
        ctx->height = height;
        ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
        ctx->time_base = AVRational{1, 25};
        frame->format = ctx->pix_fmt;
        frame->width = width;
        frame->height = height;
        if (avcodec_open2(ctx, codec, nullptr) >= 0 && av_frame_get_buffer(frame, 0) >= 0) {
            // An FNV-1a hash of the device name, mixed with the channel. Its low byte fills one
            // colour plane and the next byte the other, so the same device channel gives the same
            // colours each time.
            uint32_t h = 2166136261u;
            for (char c : device) h = (h ^ uint8_t(c)) * 16777619u;
            h ^= uint32_t(channel) * 2654435761u;
            // A brightness ramp from left to right: at width 160, column 159 gets 253. Rows are
            // stepped by linesize, since the encoder's buffer rows can be wider than the picture.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) frame->data[0][y * frame->linesize[0] + x] = uint8_t((x * 255) / width);
            // In 4:2:0 the two colour planes have half the width and half the height of the
            // brightness plane.
            for (int y = 0; y < height / 2; ++y)
                for (int x = 0; x < width / 2; ++x) {
                    frame->data[1][y * frame->linesize[1] + x] = uint8_t(h);
                    frame->data[2][y * frame->linesize[2] + x] = uint8_t(h >> 8);
                }
            // The null frame tells the encoder that no more input comes, so the loop below can
            // drain what it still holds.
            if (avcodec_send_frame(ctx, frame) >= 0 && avcodec_send_frame(ctx, nullptr) >= 0)
                while (avcodec_receive_packet(ctx, pkt) == 0) {
                    out.insert(out.end(), pkt->data, pkt->data + pkt->size);
                    av_packet_unref(pkt);
                }
        }
    }
    // These free calls accept null objects, so one path cleans up after success and after a failed
    // allocation.
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

}  // namespace fleetsim
