#pragma once
// Video decoding on libavcodec (one thread per decoder) and the picture helpers:
// codec detection on Annex B streams, BMP and JPEG files, colour adjustment.
#include <cstdint>
#include <string>
#include <vector>

struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace streamplay {

enum class VideoCodec { Unknown = 0, H264 = 1, H265 = 2 };

// Which codec an Annex B access unit is written in (parameter sets and slice types).
VideoCodec DetectCodec(const uint8_t* data, size_t length);
// True when an Annex B buffer holds at least one slice of a picture in the codec
// (either codec when it is unknown); parameter sets, SEI and delimiters alone hold none.
bool HoldsPicture(const uint8_t* data, size_t length, VideoCodec codec);

class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Opens (or re-opens for another codec) the decoder.
    bool Open(VideoCodec codec);
    VideoCodec Codec() const { return codec_; }
    void Flush();
    // Decodes one access unit. Returns false when the decoder refused the data.
    // `picture` is true when a picture came out; it is then in Frame() (YUV 4:2:0, 8-bit).
    bool Decode(const uint8_t* data, size_t length, int64_t pts, bool& picture);
    AVFrame* Frame() { return out_; }

private:
    AVCodecContext* ctx_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* out_ = nullptr;
    SwsContext* sws_ = nullptr;
    // Padded input buffers, reused from unit to unit (libavcodec holds a reference
    // while it reads one).
    AVBufferPool* pool_ = nullptr;
    size_t poolSize_ = 0;
    VideoCodec codec_ = VideoCodec::Unknown;
};

// Writes a YUV 4:2:0 picture as a 24-bit BMP or a JPEG file.
bool WriteBmp(const AVFrame* yuv, const std::string& path);
bool WriteJpeg(const AVFrame* yuv, const std::string& path);
// Picture to packed 32-bit pixels (blue, green, red, unused) and back.
bool ToBgra(const AVFrame* yuv, std::vector<uint8_t>& bgra);
bool FromBgra(const std::vector<uint8_t>& bgra, AVFrame* yuv);
// The same, keeping the conversion context in *cache from picture to picture (the
// caller frees it with sws_freeContext).
bool ToBgra(const AVFrame* yuv, std::vector<uint8_t>& bgra, SwsContext** cache);
bool FromBgra(const std::vector<uint8_t>& bgra, AVFrame* yuv, SwsContext** cache);

// Brightness, contrast, saturation, hue 0..128 (64 neutral), monochrome.
struct ColourParams {
    int brightness = 64, contrast = 64, saturation = 64, hue = 64, mono = 0;
    bool Neutral() const {
        return brightness == 64 && contrast == 64 && saturation == 64 && hue == 64 && !mono;
    }
};
void ApplyColour(AVFrame* yuv, const ColourParams& p);

}  // namespace streamplay
