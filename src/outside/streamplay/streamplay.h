#pragma once
// libstreamplay: the stream player behind the decoding front. Decodes H.264 and
// H.265 streams and recording files with libavcodec, draws the pictures into X11
// windows through libvidrender, writes and reads recording files, captures, codes
// and plays audio (ALSA).
//
// Every operation returns 0 for success. Handles are opaque 32-bit values; 0 and
// closed handles answer 1. STREAMPLAY_InputFrameData answers -7 when the caller must
// reset its stream (the player dropped what it held and waits for a key frame).
//
// Time stamps travel as two 32-bit words, low then high, of one 64-bit value in
// microseconds.
#include <cstdint>

#if defined(STREAMPLAY_BUILDING)
#define STREAMPLAY_API extern "C" __attribute__((visibility("default")))
#else
#define STREAMPLAY_API extern "C"
#endif

typedef uint32_t STREAMPLAY_Handle;
typedef unsigned long STREAMPLAY_Window;  // X11 window id

enum : int32_t {
    STREAMPLAY_OK = 0,
    STREAMPLAY_ERR = 1,
    STREAMPLAY_ERR_RESET = -7,
};

// Frame tags.
enum : uint32_t {
    STREAMPLAY_TAG_HEAD = 1,           // stream or file head
    STREAMPLAY_TAG_USER = 2,           // user data, handed to the user-data callback
    STREAMPLAY_TAG_VIDEO_I = 0x63643030,  // "00dc" video key frame
    STREAMPLAY_TAG_VIDEO_P = 0x63643130,  // "01dc" other video frame
    STREAMPLAY_TAG_AUDIO = 0x63643230,    // "02dc" audio frame
    STREAMPLAY_TAG_AUDIO2 = 0x63643930,   // "09dc" audio frame
    STREAMPLAY_TAG_OTHER = 0x63643939,    // "99dc" anything else (ignored)
};

// Stream modes.
enum : int32_t {
    STREAMPLAY_MODE_PLAYBACK = 1,  // paced by time stamps, never drops, pause/step/rate
    STREAMPLAY_MODE_REALTIME = 2,  // shows at once; a backlog above the largest delay is skipped
    STREAMPLAY_MODE_SMOOTH = 3,    // buffers the smallest delay, paced by time stamps
};

// Attributes of STREAMPLAY_SetStreamAttr.
enum : int32_t {
    STREAMPLAY_ATTR_CODEC = 1,  // value 0 detect, 1 H.264, 2 H.265
    STREAMPLAY_ATTR_FPS = 2,    // frame rate of InputStreamData's frames (default 25)
};

// Audio kinds of the encoder (the head names the kind for decoders and players).
enum : int32_t {
    STREAMPLAY_AUDIO_G726 = 1,  // G.726, 32 kbit/s
    STREAMPLAY_AUDIO_G711A = 2,
    STREAMPLAY_AUDIO_G711U = 3,
};
// Size of the audio head written by STREAMPLAY_AudioEncoderHead.
constexpr int32_t STREAMPLAY_AUDIO_HEAD_SIZE = 16;

struct STREAMPLAY_Rect {
    int32_t left, top, right, bottom;
};

// The 64-byte file information record: 16 words.
// 0 codec (1 H.264, 2 H.265, 0 unknown), 1 width, 2 height, 3 frames per second,
// 4 total time in ms, 5 video frame count, 6/7 first stamp (low, high),
// 8/9 last stamp (low, high), 10 audio frame count, 11-15 zero.
struct STREAMPLAY_FileInfo {
    uint32_t word[16];
};
static_assert(sizeof(STREAMPLAY_FileInfo) == 64, "the file information record is 64 bytes");

// Result of STREAMPLAY_SearchFrame: the key frame found (its ordinal among the
// file's frames and its stamp).
struct STREAMPLAY_FramePos {
    uint32_t frame;
    uint32_t stampLow;
    uint32_t stampHigh;
};
static_assert(sizeof(STREAMPLAY_FramePos) == 12, "the frame position record is 12 bytes");

// A decoded picture for STREAMPLAY_SetDecCBEx (planes of YUV 4:2:0).
struct STREAMPLAY_Picture {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int32_t yStride;
    int32_t uvStride;
    int32_t width;
    int32_t height;
    uint32_t stampLow;
    uint32_t stampHigh;
};

// Callbacks run on the handle's decoding thread (audio: the capture thread).
typedef void (*STREAMPLAY_EndCB)(STREAMPLAY_Handle handle, void* user);
// The decoded picture as one YV12 block (Y, then V, then U; pitch = width).
typedef void (*STREAMPLAY_DecCB)(uint8_t* yv12, int32_t size, int32_t width, int32_t height,
                                 uint32_t stampLow, int32_t format, void* user);
typedef void (*STREAMPLAY_DecCBEx)(const STREAMPLAY_Picture* picture, void* user);
// User-data frames (tag 2) as they were given.
typedef void (*STREAMPLAY_UsrDataCB)(const uint8_t* data, int32_t length, void* user);
// Each shown picture as 32-bit pixels (blue, green, red, unused; width * 4 bytes a row):
// what the callback draws into `dc` is shown with the picture.
typedef void (*STREAMPLAY_DisplayCB)(void* dc, int32_t width, int32_t height, uint32_t stampLow,
                                     uint32_t stampHigh, int32_t frameNo, int32_t reserved,
                                     void* user);
// The count of waiting video frames fell below the threshold.
typedef void (*STREAMPLAY_SourceBufCB)(STREAMPLAY_Handle handle, int32_t waiting, void* user);
// A block of captured PCM (16-bit signed, 8000 Hz, mono).
typedef void (*STREAMPLAY_CaptureCB)(const uint8_t* pcm, int32_t length, void* user);

STREAMPLAY_API int32_t STREAMPLAY_Initialize(void);
STREAMPLAY_API int32_t STREAMPLAY_UnInitialize(void);
STREAMPLAY_API int32_t STREAMPLAY_SetWaterEable(int32_t on);
STREAMPLAY_API int32_t STREAMPLAY_GetFileHeadLength(int32_t* length);
STREAMPLAY_API int32_t STREAMPLAY_GetFileHead(uint8_t* buffer, int32_t size);
STREAMPLAY_API int32_t STREAMPLAY_SetDDrawParam(int32_t value);
STREAMPLAY_API int32_t STREAMPLAY_IFrameToBMP(const uint8_t* data, int32_t length, const char* path);
STREAMPLAY_API int32_t STREAMPLAY_OpenPlayHandle(STREAMPLAY_Handle* handle);
STREAMPLAY_API int32_t STREAMPLAY_ClosePlayHandle(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_SetPlayWnd(STREAMPLAY_Handle handle, STREAMPLAY_Window window);
STREAMPLAY_API int32_t STREAMPLAY_SetPlayWndEx(STREAMPLAY_Handle handle, STREAMPLAY_Window window,
                                               const STREAMPLAY_Rect* rect, int32_t show);
STREAMPLAY_API int32_t STREAMPLAY_AdjustedWndRect(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_OpenStream(STREAMPLAY_Handle handle, const uint8_t* head,
                                             int32_t headLength, int32_t bufferSize, int32_t mode);
STREAMPLAY_API int32_t STREAMPLAY_StreamSetPlayBuffer(STREAMPLAY_Handle handle, int32_t frames);
STREAMPLAY_API int32_t STREAMPLAY_SetStreamMode(STREAMPLAY_Handle handle, int32_t mode);
STREAMPLAY_API int32_t STREAMPLAY_SetStreamAttr(STREAMPLAY_Handle handle, int32_t attr, int32_t value);
STREAMPLAY_API int32_t STREAMPLAY_InputStreamData(STREAMPLAY_Handle handle, const uint8_t* data,
                                                  int32_t length);
STREAMPLAY_API int32_t STREAMPLAY_InputFrameData(STREAMPLAY_Handle handle, const uint8_t* data,
                                                 int32_t length, uint32_t tag, uint32_t stampLow,
                                                 uint32_t stampHigh);
STREAMPLAY_API int32_t STREAMPLAY_CloseStream(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_GetVideoFrameNum(STREAMPLAY_Handle handle, int32_t* count);
STREAMPLAY_API int32_t STREAMPLAY_GetSourceBufferRemain(STREAMPLAY_Handle handle, int32_t* remain);
STREAMPLAY_API int32_t STREAMPLAY_ResetStream(STREAMPLAY_Handle handle);
// direction 0: the last key frame at or before the stamp; 1: the first at or after it.
STREAMPLAY_API int32_t STREAMPLAY_SearchFrame(STREAMPLAY_Handle handle, int32_t direction,
                                              uint32_t stampLow, uint32_t stampHigh,
                                              STREAMPLAY_FramePos* result);
STREAMPLAY_API int32_t STREAMPLAY_SetDelayTime(STREAMPLAY_Handle handle, int32_t minMs, int32_t maxMs);
// Opens a recording file for playback; `reserved` is 0.
STREAMPLAY_API int32_t STREAMPLAY_OpenFile(STREAMPLAY_Handle handle, const char* path, int32_t reserved);
STREAMPLAY_API int32_t STREAMPLAY_CloseFile(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_GetFileInfo(STREAMPLAY_Handle handle, STREAMPLAY_FileInfo* info);
STREAMPLAY_API int32_t STREAMPLAY_Play(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_Stop(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_Pause(STREAMPLAY_Handle handle, int32_t pause);
STREAMPLAY_API int32_t STREAMPLAY_OneByOne(STREAMPLAY_Handle handle);
// Shows the next key frame of a file (forward 1) or the one before the shown picture (0).
STREAMPLAY_API int32_t STREAMPLAY_PlayOneIFrame(STREAMPLAY_Handle handle, int32_t forward);
// Rate -4..4: 0 normal, n > 0 2^n times faster, n < 0 2^-n times slower.
STREAMPLAY_API int32_t STREAMPLAY_SetPlayRate(STREAMPLAY_Handle handle, int32_t rate);
// Milliseconds from the first frame of the file or stream to the shown picture.
STREAMPLAY_API int32_t STREAMPLAY_GetPlayTime(STREAMPLAY_Handle handle, uint32_t* ms);
STREAMPLAY_API int32_t STREAMPLAY_SetPlayTime(STREAMPLAY_Handle handle, uint32_t ms);
STREAMPLAY_API int32_t STREAMPLAY_SetEndCallBack(STREAMPLAY_Handle handle, void* user, STREAMPLAY_EndCB cb);
STREAMPLAY_API int32_t STREAMPLAY_PlaySound(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_StopSound(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_SetVolume(STREAMPLAY_Handle handle, int32_t volume);
STREAMPLAY_API int32_t STREAMPLAY_SetDecCallBack(STREAMPLAY_Handle handle, void* user, STREAMPLAY_DecCB cb);
STREAMPLAY_API int32_t STREAMPLAY_SetUsrDataBack(STREAMPLAY_Handle handle, void* user, STREAMPLAY_UsrDataCB cb);
STREAMPLAY_API int32_t STREAMPLAY_SetDisplayCallBack(STREAMPLAY_Handle handle, void* user,
                                                     STREAMPLAY_DisplayCB cb);
STREAMPLAY_API int32_t STREAMPLAY_SetDecCBEx(STREAMPLAY_Handle handle, void* user, STREAMPLAY_DecCBEx cb);
STREAMPLAY_API int32_t STREAMPLAY_SetSourceBufCallBack(STREAMPLAY_Handle handle, int32_t threshold,
                                                       STREAMPLAY_SourceBufCB cb, void* user,
                                                       int32_t reserved);
STREAMPLAY_API int32_t STREAMPLAY_CaptureBMP(STREAMPLAY_Handle handle, const char* path);
STREAMPLAY_API int32_t STREAMPLAY_CaptureJPEG(STREAMPLAY_Handle handle, const char* path);
STREAMPLAY_API int32_t STREAMPLAY_FlashWnd(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_SetPlayIFrame(STREAMPLAY_Handle handle, int32_t on);
STREAMPLAY_API int32_t STREAMPLAY_GetPlayStamp(STREAMPLAY_Handle handle, uint64_t* stamp);
// brightness, contrast, saturation, hue: 0..128, 64 leaves the picture as it is;
// monochrome: nonzero shows grey.
STREAMPLAY_API int32_t STREAMPLAY_SetColorParams(STREAMPLAY_Handle handle, int32_t brightness,
                                                 int32_t contrast, int32_t saturation, int32_t hue,
                                                 int32_t monochrome);
STREAMPLAY_API int32_t STREAMPLAY_GetColorParams(STREAMPLAY_Handle handle, int32_t* brightness,
                                                 int32_t* contrast, int32_t* saturation, int32_t* hue);
STREAMPLAY_API int32_t STREAMPLAY_ShowOSDText(STREAMPLAY_Handle handle, int32_t line, const char* text,
                                              int32_t x, int32_t y, int32_t bottom, uint32_t colour);
STREAMPLAY_API int32_t STREAMPLAY_SetMirrorMode(STREAMPLAY_Handle handle, int32_t mode);

// Recording files.
STREAMPLAY_API int32_t STREAMPLAY_OpenWriter(STREAMPLAY_Handle* handle, const char* path);
STREAMPLAY_API int32_t STREAMPLAY_OpenWriterW(STREAMPLAY_Handle* handle, const wchar_t* path);
STREAMPLAY_API int32_t STREAMPLAY_SetFileHead(STREAMPLAY_Handle handle, const uint8_t* head, int32_t length);
// `reserved1` and `reserved2` are 0.
STREAMPLAY_API int32_t STREAMPLAY_WriteFrame(STREAMPLAY_Handle handle, const uint8_t* data, int32_t length,
                                             uint32_t tag, uint32_t stampLow, uint32_t stampHigh,
                                             int32_t reserved1, int32_t reserved2);
STREAMPLAY_API int32_t STREAMPLAY_CloseWriter(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_OpenReader(STREAMPLAY_Handle* handle, const char* path);
STREAMPLAY_API int32_t STREAMPLAY_ReadFileInfo(STREAMPLAY_Handle handle, STREAMPLAY_FileInfo* info);
// The file offset of the key frame at or before `ms` from the file's start.
STREAMPLAY_API int32_t STREAMPLAY_ReadTimeOffset(STREAMPLAY_Handle handle, uint32_t ms, int64_t* offset);
STREAMPLAY_API int32_t STREAMPLAY_CloseReader(STREAMPLAY_Handle handle);

// Audio.
STREAMPLAY_API int32_t STREAMPLAY_OpenAudioCapture(STREAMPLAY_Handle* handle, void* user,
                                                   STREAMPLAY_CaptureCB cb);
STREAMPLAY_API int32_t STREAMPLAY_CloseAudioCapture(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_OpenAudioDecoder(STREAMPLAY_Handle* handle);
STREAMPLAY_API int32_t STREAMPLAY_AudioDecoderHead(STREAMPLAY_Handle handle, const uint8_t* head,
                                                   int32_t length);
STREAMPLAY_API int32_t STREAMPLAY_AudioDecoderWaveFormat(STREAMPLAY_Handle handle, int32_t* sampleRate,
                                                         int32_t* channels, int32_t* bitsPerSample,
                                                         int32_t* kind);
// `outLength`: in, the output buffer's size; out, the bytes written.
STREAMPLAY_API int32_t STREAMPLAY_AudioDecoderFrame(STREAMPLAY_Handle handle, const uint8_t* in,
                                                    int32_t inLength, uint8_t* out, int32_t* outLength);
STREAMPLAY_API int32_t STREAMPLAY_CloseAudioDecoder(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_OpenAudioEncoder(STREAMPLAY_Handle* handle, int32_t kind);
// `buffer` holds at least STREAMPLAY_AUDIO_HEAD_SIZE bytes.
STREAMPLAY_API int32_t STREAMPLAY_AudioEncoderHead(STREAMPLAY_Handle handle, uint8_t* buffer,
                                                   int32_t* length);
STREAMPLAY_API int32_t STREAMPLAY_AudioEncoderFrame(STREAMPLAY_Handle handle, const uint8_t* pcm,
                                                    int32_t pcmLength, uint8_t* out, int32_t* outLength);
// Encodes one 20 ms frame (320 bytes of PCM) from the start of `pcm`.
STREAMPLAY_API int32_t STREAMPLAY_AudioEncOneFrame(STREAMPLAY_Handle handle, const uint8_t* pcm,
                                                   int32_t pcmLength, uint8_t* out, int32_t* outLength);
STREAMPLAY_API int32_t STREAMPLAY_CloseAudioEncoder(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_OpenAudioPlayer(STREAMPLAY_Handle* handle);
STREAMPLAY_API int32_t STREAMPLAY_InputAudioHead(STREAMPLAY_Handle handle, const uint8_t* head, int32_t length);
STREAMPLAY_API int32_t STREAMPLAY_InputAudioData(STREAMPLAY_Handle handle, const uint8_t* data, int32_t length,
                                                 uint32_t stampLow, uint32_t stampHigh);
STREAMPLAY_API int32_t STREAMPLAY_SetAudioVolume(STREAMPLAY_Handle handle, int32_t volume);
STREAMPLAY_API int32_t STREAMPLAY_PlayAudioSound(STREAMPLAY_Handle handle, int32_t on);
STREAMPLAY_API int32_t STREAMPLAY_ResetAudioPlayer(STREAMPLAY_Handle handle);
STREAMPLAY_API int32_t STREAMPLAY_CloseAudioPlayer(STREAMPLAY_Handle handle);
