/*
 * Recognises H.264 and H.265 data by its start codes, decodes it to planar YUV 4:2:0 and turns the
 * pictures into BGRA pixels, BMP files or JPEG files. A VideoDecoder must be opened for a codec
 * before it decodes; coded data then goes through a pooled, padded buffer into libavcodec, and the
 * newest picture is left in out_. The free functions work on such frames and keep no state of
 * their own. Those that take a cache pointer store a scaling context there, which the caller must
 * free.
 */
#include "outside/streamplay/video_codec.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace streamplay {

// Tells whether the data has at least one slice and not just parameter sets or other side units.
// Slices are unit types 1 to 5 in H.264 and 0 to 31 in H.265: 0x65 gives H.264 type 5 and counts,
// 0x67 gives type 7 and does not. With an unknown codec either reading is enough, so the answer
// leans towards true.
bool HoldsPicture(const uint8_t* d, size_t n, VideoCodec codec) {
    if (!d) return false;
    for (size_t i = 0; i + 3 < n; ++i) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1) continue;
        const uint8_t b0 = d[i + 3];
        const bool h264 = (b0 & 0x1F) >= 1 && (b0 & 0x1F) <= 5;
        const bool h265 = ((b0 >> 1) & 0x3F) <= 31;
        if (codec == VideoCodec::H264 ? h264 : codec == VideoCodec::H265 ? h265 : (h264 || h265)) return true;
        // Together with the loop's own step this moves past the start code and its header byte.
        i += 3;
    }
    return false;
}

// Votes by parameter sets, since slice headers of the two codecs overlap too much to tell them
// apart. Data with no parameter set, such as a lone non-key frame, gives Unknown.
VideoCodec DetectCodec(const uint8_t* d, size_t n) {
    int h264 = 0, h265 = 0;
    if (!d || n < 5) return VideoCodec::Unknown;
    // Start codes 00 00 01 with two more bytes after them: look for the 01 (memchr runs
    // far faster than a byte loop over slice data) and check the zeros before it.
    size_t i = 0;  // first position a start code may begin at
    while (i + 4 < n) {
        // The search ends two bytes before the end of the data, so that d[at + 4] below is still
        // inside it. The loop condition keeps the searched length at one or more.
        const auto* one = static_cast<const uint8_t*>(std::memchr(d + i + 2, 1, n - 2 - (i + 2)));
        if (!one) break;
        const size_t at = size_t(one - d) - 2;
        if (d[at] != 0 || d[at + 1] != 0) {
            i = at + 1;
            continue;
        }
        const uint8_t b0 = d[at + 3], b1 = d[at + 4];
        // An H.265 header takes two bytes; in the base layer with the lowest temporal id the
        // second is 1. Types 32 to 34 are the parameter sets: 40 01 gives 0x40 >> 1 = 32. Read as
        // H.264 these first bytes (0x40, 0x42, 0x44) give types 0, 2 and 4, so they never vote for
        // both.
        if ((b0 & 0x81) == 0 && b1 == 0x01) {
            const int t = (b0 >> 1) & 0x3F;
            if (t == 32 || t == 33 || t == 34) ++h265;
        }
        if ((b0 & 0x80) == 0) {
            const int t = b0 & 0x1F;
            // Types 7 and 8 are the sequence and picture parameter sets. The standard forbids a
            // zero reference field for them, so such a byte is not counted.
            if ((t == 7 || t == 8) && (b0 & 0x60) != 0) ++h264;
        }
        i = at + 4;
    }
    if (h265 > h264) return VideoCodec::H265;
    if (h264 > 0) return VideoCodec::H264;
    return VideoCodec::Unknown;
}

VideoDecoder::VideoDecoder() {
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    out_ = av_frame_alloc();
}

// ctx_, sws_ and pool_ may still be null here, which these calls accept.
VideoDecoder::~VideoDecoder() {
    avcodec_free_context(&ctx_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    av_frame_free(&out_);
    sws_freeContext(sws_);
    av_buffer_pool_uninit(&pool_);
}

// Asking again for the open codec keeps the context with its reference pictures, so this can be
// called before each frame. In other cases the old context goes first, and a failure leaves the
// decoder closed with codec_ Unknown.
bool VideoDecoder::Open(VideoCodec codec) {
    if (ctx_ && codec == codec_) return true;
    avcodec_free_context(&ctx_);
    codec_ = VideoCodec::Unknown;
    const AVCodec* c = avcodec_find_decoder(codec == VideoCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!c || codec == VideoCodec::Unknown) return false;
    ctx_ = avcodec_alloc_context3(c);
    if (!ctx_) return false;
    ctx_->thread_count = 1;  // one decoding thread per play handle
    if (avcodec_open2(ctx_, c, nullptr) < 0) {
        avcodec_free_context(&ctx_);
        return false;
    }
    codec_ = codec;
    return true;
}

// Drops the reference pictures and the pictures waiting for output but keeps the codec open.
// Decoding should go on from a key frame.
void VideoDecoder::Flush() {
    if (ctx_) avcodec_flush_buffers(ctx_);
}

// Feeds one unit and takes out every picture that is ready. Because of reordering a call may yield
// no picture, or one from an earlier unit, so the time stamp must be read from the frame and not
// assumed to be pts.
bool VideoDecoder::Decode(const uint8_t* data, size_t length, int64_t pts, bool& picture) {
    picture = false;
    if (!ctx_ || !data || length == 0) return false;
    // libavcodec reads up to AV_INPUT_BUFFER_PADDING_SIZE past the end: the unit goes
    // into a padded buffer from the pool, so no unit costs an allocation.
    if (length > size_t(INT_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    const size_t need = length + AV_INPUT_BUFFER_PADDING_SIZE;
    if (need > poolSize_) {
        av_buffer_pool_uninit(&pool_);  // buffers still in use are freed when released
        // A quarter of headroom, rounded up to 4096 bytes and at least 64 KiB, keeps slowly
        // growing units from rebuilding the pool each time. A need of 100064 gives 125080 and then
        // 126976.
        poolSize_ = std::max<size_t>((need + need / 4 + 4095) & ~size_t(4095), 64 * 1024);
        pool_ = av_buffer_pool_init(poolSize_, nullptr);
        if (!pool_) {
            poolSize_ = 0;
            return false;
        }
    }
    AVBufferRef* buf = av_buffer_pool_get(pool_);
    if (!buf) return false;
    std::memcpy(buf->data, data, length);
    std::memset(buf->data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    // The packet takes over the buffer reference, so the unref after sending releases it; the
    // decoder holds its own reference if it still needs the data.
    packet_->buf = buf;
    packet_->data = buf->data;
    packet_->size = int(length);
    packet_->pts = pts;
    const int sent = avcodec_send_packet(ctx_, packet_);
    av_packet_unref(packet_);
    if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
    bool ok = true;
    for (;;) {
        const int r = avcodec_receive_frame(ctx_, frame_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            ok = false;
            break;
        }
        // A damaged picture is still handed on, so the result can be false while picture is true.
        if (frame_->flags & AV_FRAME_FLAG_CORRUPT) ok = false;
        // av_frame_move_ref expects an empty target, and the old picture would leak otherwise.
        // When several pictures come out of one call, only the last stays in out_.
        av_frame_unref(out_);
        const auto fmt = AVPixelFormat(frame_->format);
        if (fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P) {
            av_frame_move_ref(out_, frame_);
        } else {
            // Other formats, such as 10-bit or 4:2:2, are converted so that users of out_ meet
            // only 8-bit 4:2:0. Of the frame's properties just the time stamp is carried over.
            out_->format = AV_PIX_FMT_YUV420P;
            out_->width = frame_->width;
            out_->height = frame_->height;
            if (av_frame_get_buffer(out_, 0) < 0) return false;
            sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, fmt, frame_->width,
                                        frame_->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                        nullptr);
            if (!sws_) return false;
            sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, out_->data, out_->linesize);
            out_->pts = frame_->pts;
            av_frame_unref(frame_);
        }
        picture = true;
    }
    return ok;
}

namespace {

struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Converts at the same size into one packed block. The cached context is reused while size and
// formats stay the same and replaced when they change; *cache must be null or a valid context on
// entry.
bool Convert(const AVFrame* yuv, AVPixelFormat to, std::vector<uint8_t>& out, int& stride, SwsContext** cache) {
    if (!yuv || yuv->width <= 0 || yuv->height <= 0) return false;
    const int bpp = to == AV_PIX_FMT_BGR24 ? 3 : 4;
    // Rows are padded to a multiple of 4 bytes, as BMP requires: 5 pixels of 3 bytes make 15,
    // padded to 16. With 4 bytes a pixel there is no padding.
    stride = (yuv->width * bpp + 3) & ~3;
    out.assign(size_t(stride) * size_t(yuv->height), 0);
    *cache = sws_getCachedContext(*cache, yuv->width, yuv->height, AVPixelFormat(yuv->format), yuv->width,
                                  yuv->height, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!*cache) return false;
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    sws_scale(*cache, yuv->data, yuv->linesize, 0, yuv->height, dst, dstStride);
    return true;
}

bool Convert(const AVFrame* yuv, AVPixelFormat to, std::vector<uint8_t>& out, int& stride) {
    SwsContext* sws = nullptr;
    const bool ok = Convert(yuv, to, out, stride, &sws);
    sws_freeContext(sws);
    return ok;
}

void Le16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void Le32(std::vector<uint8_t>& v, uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i))); }

// Writes the two blocks one after the other; b may be null when bn is 0. Buffered data may fail to
// reach the disk only at fclose, so its result counts too, and a partial file is removed.
bool WriteFile(const std::string& path, const uint8_t* a, size_t an, const uint8_t* b, size_t bn) {
    if (path.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(a, 1, an, f) == an && (bn == 0 || std::fwrite(b, 1, bn, f) == bn);
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace

bool ToBgra(const AVFrame* yuv, std::vector<uint8_t>& bgra, SwsContext** cache) {
    int stride = 0;
    return Convert(yuv, AV_PIX_FMT_BGR0, bgra, stride, cache);
}

bool ToBgra(const AVFrame* yuv, std::vector<uint8_t>& bgra) {
    int stride = 0;
    return Convert(yuv, AV_PIX_FMT_BGR0, bgra, stride);
}

// Writes the pixels back into a frame that already has its buffers, size and format. It expects
// rows of exactly width * 4 bytes, which is how ToBgra lays them out.
bool FromBgra(const std::vector<uint8_t>& bgra, AVFrame* yuv, SwsContext** cache) {
    if (!yuv || bgra.size() < size_t(yuv->width) * size_t(yuv->height) * 4) return false;
    *cache = sws_getCachedContext(*cache, yuv->width, yuv->height, AV_PIX_FMT_BGR0, yuv->width, yuv->height,
                                  AVPixelFormat(yuv->format), SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!*cache) return false;
    const uint8_t* src[4] = {bgra.data(), nullptr, nullptr, nullptr};
    int srcStride[4] = {yuv->width * 4, 0, 0, 0};
    sws_scale(*cache, src, srcStride, 0, yuv->height, yuv->data, yuv->linesize);
    return true;
}

bool FromBgra(const std::vector<uint8_t>& bgra, AVFrame* yuv) {
    SwsContext* sws = nullptr;
    const bool ok = FromBgra(bgra, yuv, &sws);
    sws_freeContext(sws);
    return ok;
}

bool WriteBmp(const AVFrame* yuv, const std::string& path) {
    std::vector<uint8_t> rgb;
    int stride = 0;
    if (!Convert(yuv, AV_PIX_FMT_BGR24, rgb, stride)) return false;
    const int h = yuv->height;
    // Bottom-up rows, as a BMP with a positive height keeps them.
    std::vector<uint8_t> rows(rgb.size());
    for (int y = 0; y < h; ++y)
        std::memcpy(&rows[size_t(y) * stride], &rgb[size_t(h - 1 - y) * stride], size_t(stride));
    std::vector<uint8_t> head;
    head.push_back('B');
    head.push_back('M');
    // The file header takes 14 bytes and the information header 40, so pixels start at 54. A 5 x 2
    // picture has 2 rows of 16 bytes, which makes a file of 86 bytes.
    Le32(head, uint32_t(54 + rows.size()));
    Le32(head, 0);
    Le32(head, 54);
    Le32(head, 40);
    Le32(head, uint32_t(yuv->width));
    Le32(head, uint32_t(h));
    Le16(head, 1);
    Le16(head, 24);
    Le32(head, 0);
    Le32(head, uint32_t(rows.size()));
    // Horizontal and vertical resolution in pixels per metre, about 72 dots per inch.
    Le32(head, 2835);
    Le32(head, 2835);
    Le32(head, 0);
    Le32(head, 0);
    return WriteFile(path, head.data(), head.size(), rows.data(), rows.size());
}

bool WriteJpeg(const AVFrame* yuv, const std::string& path) {
    if (!yuv || yuv->width <= 0 || yuv->height <= 0) return false;
    const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!c) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    if (!ctx) return false;
    ctx->width = yuv->width;
    ctx->height = yuv->height;
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    // The encoder refuses to open without a time base, though a single picture has no timing.
    ctx->time_base = AVRational{1, 25};
    // Selects a fixed quantiser instead of a bit rate; the value is given in lambda units, hence
    // the factor.
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * 3;
    bool ok = false;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    if (pkt && f && avcodec_open2(ctx, c, nullptr) == 0) {
        f->format = AV_PIX_FMT_YUVJ420P;
        f->width = yuv->width;
        f->height = yuv->height;
        f->quality = ctx->global_quality;
        if (av_frame_get_buffer(f, 0) == 0) {
            // Limited-range picture to the full range of the JPEG file.
            std::unique_ptr<SwsContext, SwsDeleter> sws(sws_getContext(
                yuv->width, yuv->height, AVPixelFormat(yuv->format), yuv->width, yuv->height,
                AV_PIX_FMT_YUVJ420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (sws) {
                sws_scale(sws.get(), yuv->data, yuv->linesize, 0, yuv->height, f->data, f->linesize);
                // The null frame ends the input, so the encoder must give out the packet at once
                // instead of asking for more frames.
                if (avcodec_send_frame(ctx, f) == 0 && avcodec_send_frame(ctx, nullptr) == 0 &&
                    avcodec_receive_packet(ctx, pkt) == 0) {
                    ok = WriteFile(path, pkt->data, size_t(pkt->size), nullptr, 0);
                }
            }
        }
    }
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return ok;
}

// Changes the planes in place, so the frame must be writable: a decoded picture can share its
// buffers with the decoder's references, and changes there would spread into later pictures. It
// expects three 8-bit 4:2:0 planes.
void ApplyColour(AVFrame* f, const ColourParams& p) {
    if (!f || p.Neutral()) return;
    const int w = f->width, h = f->height;
    const int bright = (p.brightness - 64) * 2;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = f->data[0] + size_t(y) * f->linesize[0];
        for (int x = 0; x < w; ++x) {
            // Contrast scales around 16, the black level of limited-range video, so black stays
            // put. With contrast 128 and brightness 80, a luma of 100 becomes 84 * 2 + 16 + 32 =
            // 216.
            const int v = ((row[x] - 16) * p.contrast) / 64 + 16 + bright;
            row[x] = uint8_t(std::clamp(v, 0, 255));
        }
    }
    // Hue 0 to 128 maps to -180 to 180 degrees. At hue 96 the turn is 90 degrees: with normal
    // saturation, u 148 and v 128 become u 128 and v 148. Monochrome zeroes both factors, which
    // sets all chroma to the neutral 128.
    const double angle = (p.hue - 64) * M_PI / 64.0;
    const double sat = p.mono ? 0.0 : p.saturation / 64.0;
    const double cs = std::cos(angle) * sat, sn = std::sin(angle) * sat;
    // Chroma planes round up for odd sizes: a width of 5 has 3 samples a row.
    for (int y = 0; y < (h + 1) / 2; ++y) {
        uint8_t* u = f->data[1] + size_t(y) * f->linesize[1];
        uint8_t* v = f->data[2] + size_t(y) * f->linesize[2];
        for (int x = 0; x < (w + 1) / 2; ++x) {
            // Both old values are read before either is written, since each result needs the two
            // of them.
            const double cu = u[x] - 128.0, cv = v[x] - 128.0;
            u[x] = uint8_t(std::clamp(int(std::lround(128 + cu * cs - cv * sn)), 0, 255));
            v[x] = uint8_t(std::clamp(int(std::lround(128 + cu * sn + cv * cs)), 0, 255));
        }
    }
}

}  // namespace streamplay
