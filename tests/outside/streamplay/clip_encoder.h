/*
 * Turns a synthetic picture sequence into encoded units and moves such lists to and from one flat
 * byte buffer. Encode yields one Unit per packet the encoder returns, Pack lays the units out
 * behind a four-byte mark, and Unpack reads them back with order and key flags kept. Failure shows
 * only as an empty or shortened list, so callers have to check the count.
 */
#pragma once
// Encodes a moving test picture with libx264 or libx265 through libavcodec into
// separate access units (Annex B), for fixtures and benchmarks.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace fdclip {

struct Unit {
    std::vector<uint8_t> data;
    bool key;
};

inline std::vector<Unit> Encode(const char* encoder, int width, int height, int frames, int gop) {
    std::vector<Unit> out;
    const AVCodec* c = avcodec_find_encoder_by_name(encoder);
    if (!c) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->gop_size = gop;
    // Without B-frames the packets come out in picture order, so unit i holds picture i.
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "preset", "ultrafast", 0);
    av_dict_set(&opts, "tune", "zerolatency", 0);
    // Repeated headers put the parameter sets in front of each key picture, so decoding can begin
    // at a key unit without separate extradata.
    if (std::string(encoder) == "libx265") av_dict_set(&opts, "x265-params", "log-level=none:repeat-headers=1", 0);
    else av_dict_set(&opts, "x264-params", "repeat-headers=1", 0);
    if (avcodec_open2(ctx, c, &opts) < 0) {
        // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on
        // both paths.
        av_dict_free(&opts);
        avcodec_free_context(&ctx);
        return out;
    }
    av_dict_free(&opts);
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f, 0);
    AVPacket* p = av_packet_alloc();
    // Runs until the encoder wants more input or, after the flush, reports its end. The bytes are
    // copied because the packet is unreferenced and used again.
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, p) == 0) {
            out.push_back({std::vector<uint8_t>(p->data, p->data + p->size), (p->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(p);
        }
    };
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer of its own before it is overwritten.
        av_frame_make_writable(f);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) f->data[0][y * f->linesize[0] + x] = uint8_t((x * 3 + y * 2 + i * 5) & 0xFF);
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                // Chroma planes are half size both ways; U stays within 128..159 and V within
                // 97..128.
                f->data[1][y * f->linesize[1] + x] = uint8_t(128 + ((x + i) & 31));
                f->data[2][y * f->linesize[2] + x] = uint8_t(128 - ((y + i) & 31));
            }
        f->pts = i;
        avcodec_send_frame(ctx, f);
        drain();
    }
    // A null frame starts the flush, so packets still held inside come out in the last drain.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return out;
}

// Clip file: "FDCL", then per unit u32 length, u32 key flag, the bytes.
inline std::vector<uint8_t> Pack(const std::vector<Unit>& units) {
    std::vector<uint8_t> f = {'F', 'D', 'C', 'L'};
    // Low byte first: 0x0102 becomes 02 01 00 00, the order that get in Unpack expects.
    auto put = [&](uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i))); };
    for (const auto& u : units) {
        put(uint32_t(u.data.size()));
        put(u.key ? 1 : 0);
        f.insert(f.end(), u.data.begin(), u.data.end());
    }
    return f;
}

inline std::vector<Unit> Unpack(const std::vector<uint8_t>& f) {
    std::vector<Unit> units;
    if (f.size() < 4 || f[0] != 'F' || f[1] != 'D' || f[2] != 'C' || f[3] != 'L') return units;
    size_t at = 4;
    auto get = [&](size_t p) { return uint32_t(f[p]) | uint32_t(f[p + 1]) << 8 | uint32_t(f[p + 2]) << 16 | uint32_t(f[p + 3]) << 24; };
    while (at + 8 <= f.size()) {
        const uint32_t n = get(at), key = get(at + 4);
        at += 8;
        // Compared with the bytes left, so a huge length cannot overflow the sum. Units read
        // before a cut one are kept.
        if (n > f.size() - at) break;
        units.push_back({std::vector<uint8_t>(f.begin() + long(at), f.begin() + long(at + n)), key != 0});
        at += n;
    }
    return units;
}

}  // namespace fdclip
