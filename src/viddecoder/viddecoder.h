/*
 * Declares a flat C interface that hands media work to a player loaded at run time: streams,
 * files, recordings and sound. A caller first obtains a decoder, asks an open call for a handle,
 * passes that handle to the operations of the same group, and ends with the matching close call.
 * Opened handles and other outputs come back through pointers, because the return value of those
 * calls is the result code. Frames are passed with a tag, which is looked up from the session's
 * frame type. Some calls register a callback on a handle together with a pointer of the caller's.
 */
#pragma once
// libviddecoder: the decoding front. Loads the stream player (libstreamplay) from the
// program folder and forwards every operation to it; maps frame types to the
// player's frame tags and builds the names of local recordings ("*.grec").
//
// Results: 0 success, 1 failure (no decoder, null or closed handle, a player entry
// point that is missing); otherwise the player's own result (InputFrameData: -7 asks
// the caller to reset its stream and wait for the next key frame).
//
// Handles are opaque 32-bit values, 0 is never valid. A decoder argument of 0 stands
// for the decoder published by VIDDEC_Initialize.
#include <cstdint>

#include "foundation/helpers.h"  // SYSTEMTIME
#include "outside/streamplay/streamplay.h"

#if defined(VIDDECODER_BUILDING)
// When the library itself is built, default visibility keeps these names exported even if the rest
// is compiled with hidden symbols. C linkage leaves the names unmangled, so a function here cannot
// be overloaded.
#define VIDDECODER_API extern "C" __attribute__((visibility("default")))
#else
// Callers need the same C linkage, or the linker would look for mangled names.
#define VIDDECODER_API extern "C"
#endif

// Both handle kinds are plain 32-bit integers to the compiler, so swapping a decoder and a play
// handle in a call compiles without a warning.
typedef uint32_t VIDDEC_Decoder;
// One type serves players, writers, readers, audio capture, decoders, encoders and audio players.
// The compiler cannot tell them apart, so a handle must go back to the close call that belongs to
// its open call.
typedef uint32_t VIDDEC_PlayHandle;

// Frame types of the media sessions.
enum : uint32_t {
    // The head types are small numbers, while the media types below hold characters in their upper
    // bytes, so the two ranges cannot collide.
    VIDDEC_FRAME_HEAD = 1,
    VIDDEC_FRAME_HEAD2 = 2,
    // In little-endian memory the bytes are 00 30 64 63, that is a zero byte followed by "0dc".
    // The two video values differ in their second byte, 30 or 31, and a string comparison would
    // stop at the leading zero.
    VIDDEC_FRAME_VIDEO_I = 0x63643000,
    VIDDEC_FRAME_VIDEO_P = 0x63643100,
    VIDDEC_FRAME_AUDIO = 0x63643230,   // "02dc"
    VIDDEC_FRAME_AUDIO99 = 0x63643939, // "99dc"
};

// What a recording name tells.
struct _tagRecFileInfo {
    // Two SYSTEMTIME records of 16 bytes and two 4-byte integers give the 40 bytes asserted below,
    // with no padding between them.
    SYSTEMTIME start;
    SYSTEMTIME end;
    int32_t channel;  // 0-based
    int32_t alarm;    // 1 or 0
};
// Stops the build if a field or the packing changes, since code on both sides of the interface
// must agree on this layout.
static_assert(sizeof(_tagRecFileInfo) == 40, "_tagRecFileInfo is 40 bytes");

// The caller's file information record (words 0-3, 8 and 10 are written).
struct VIDDEC_FileInfo {
    // Words 4-7, 9 and 11-15 keep whatever the caller had in them, so clear the record first if
    // they are going to be read.
    uint32_t word[16];
};

// Returns a handle and not a result code, so the test is the reverse of the other calls: 0 here
// means that no decoder was obtained.
VIDDECODER_API VIDDEC_Decoder VIDDEC_Initialize(int32_t flag);
// Also returns a handle, to be tested against 0 and not treated as a success code.
VIDDECODER_API VIDDEC_Decoder VIDDEC_GetDecHandle(void);
VIDDECODER_API int32_t VIDDEC_UnInitialize(VIDDEC_Decoder dec);
VIDDECODER_API int32_t VIDDEC_SetWaterEable(VIDDEC_Decoder dec, int32_t on);
// The length is delivered through the pointer, which lets the caller size the buffer for
// VIDDEC_GetFileHead before asking for the bytes.
VIDDECODER_API int32_t VIDDEC_GetFileHeadLength(VIDDEC_Decoder dec, int32_t* length);
VIDDECODER_API int32_t VIDDEC_GetFileHead(VIDDEC_Decoder dec, uint8_t* buffer, int32_t size);
VIDDECODER_API int32_t VIDDEC_SetDDrawParam(VIDDEC_Decoder dec, int32_t value);
// Takes one of the VIDDEC_FRAME_ values and delivers the player's tag through the pointer. The tag
// parameters of VIDDEC_InputFrameData and VIDDEC_WriteFrame expect that result and not the
// session's frame type.
VIDDECODER_API int32_t VIDDEC_GetFrmType(VIDDEC_Decoder dec, uint32_t frameType, uint32_t* tag);
VIDDECODER_API int32_t VIDDEC_IFrameToBMP(VIDDEC_PlayHandle h, const uint8_t* data, int32_t length, const char* path);
// The new handle is written through the pointer, so check the result code before using it.
// VIDDEC_ClosePlayHandle is the counterpart.
VIDDECODER_API int32_t VIDDEC_OpenPlayHandle(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle);
VIDDECODER_API int32_t VIDDEC_ClosePlayHandle(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_SetPlayWnd(VIDDEC_PlayHandle h, STREAMPLAY_Window window);
VIDDECODER_API int32_t VIDDEC_SetPlayWndEx(VIDDEC_PlayHandle h, STREAMPLAY_Window window, const STREAMPLAY_Rect* rect,
                                           int32_t show);
VIDDECODER_API int32_t VIDDEC_AdjustedWndRect(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_OpenStream(VIDDEC_PlayHandle h, const uint8_t* head, int32_t headLength,
                                         int32_t bufferSize, int32_t mode);
VIDDECODER_API int32_t VIDDEC_StreamSetPlayBuffer(VIDDEC_PlayHandle h, int32_t frames);
VIDDECODER_API int32_t VIDDEC_SetStreamMode(VIDDEC_PlayHandle h, int32_t mode);
VIDDECODER_API int32_t VIDDEC_SetStreamAttr(VIDDEC_PlayHandle h, int32_t attr, int32_t value);
// Takes bare bytes with neither tag nor stamp, in contrast to VIDDEC_InputFrameData, where the
// caller describes the frame it hands over.
VIDDECODER_API int32_t VIDDEC_InputStreamData(VIDDEC_PlayHandle h, const uint8_t* data, int32_t length);
VIDDECODER_API int32_t VIDDEC_InputFrameData(VIDDEC_PlayHandle h, const uint8_t* data, int32_t length, uint32_t tag,
                                             uint32_t stamp1, uint32_t stamp2);
VIDDECODER_API int32_t VIDDEC_CloseStream(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_GetVideoFrameNum(VIDDEC_PlayHandle h, int32_t* count);
VIDDECODER_API int32_t VIDDEC_GetSourceBufferRemain(VIDDEC_PlayHandle h, int32_t* remain);
VIDDECODER_API int32_t VIDDEC_ResetStream(VIDDEC_PlayHandle h);
// The 64-bit stamp is split into two 32-bit halves: 0x100000002 is passed as stampLow 2 and
// stampHigh 1. VIDDEC_GetPlayStamp delivers its stamp in one piece, so a caller has to split that
// value first.
VIDDECODER_API int32_t VIDDEC_SearchFrame(VIDDEC_PlayHandle h, int32_t direction, uint32_t stampLow,
                                          uint32_t stampHigh, STREAMPLAY_FramePos* result);
VIDDECODER_API int32_t VIDDEC_SetDelayTime(VIDDEC_PlayHandle h, int32_t minMs, int32_t maxMs);
VIDDECODER_API int32_t VIDDEC_OpenFile(VIDDEC_PlayHandle h, const char* path, int32_t reserved);
VIDDECODER_API int32_t VIDDEC_CloseFile(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_GetFileInfo(VIDDEC_PlayHandle h, VIDDEC_FileInfo* info);
VIDDECODER_API int32_t VIDDEC_Play(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_Stop(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_Pause(VIDDEC_PlayHandle h, int32_t pause);
VIDDECODER_API int32_t VIDDEC_OneByOne(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_PlayOneIFrame(VIDDEC_PlayHandle h, int32_t forward);
VIDDECODER_API int32_t VIDDEC_SetPlayRate(VIDDEC_PlayHandle h, int32_t rate);
// Milliseconds in 32 bits cover about 49.7 days before the count would wrap.
VIDDECODER_API int32_t VIDDEC_GetPlayTime(VIDDEC_PlayHandle h, uint32_t* ms);
VIDDECODER_API int32_t VIDDEC_SetPlayTime(VIDDEC_PlayHandle h, uint32_t ms);
// Here the user pointer comes before the callback, as in the decode and display registrations;
// VIDDEC_SetSourceBufCallBack takes the two in the opposite order.
VIDDECODER_API int32_t VIDDEC_SetEndCallBack(VIDDEC_PlayHandle h, void* user, STREAMPLAY_EndCB cb);
VIDDECODER_API int32_t VIDDEC_PlaySound(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_StopSound(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_SetVolume(VIDDEC_PlayHandle h, int32_t volume);
VIDDECODER_API int32_t VIDDEC_SetDecCallBack(VIDDEC_PlayHandle h, void* user, STREAMPLAY_DecCB cb);
VIDDECODER_API int32_t VIDDEC_SetUsrDataBack(VIDDEC_PlayHandle h, void* user, STREAMPLAY_UsrDataCB cb);
VIDDECODER_API int32_t VIDDEC_SetDisplayCallBack(VIDDEC_PlayHandle h, void* user, STREAMPLAY_DisplayCB cb);
VIDDECODER_API int32_t VIDDEC_SetDecCBEx(VIDDEC_PlayHandle h, void* user, STREAMPLAY_DecCBEx cb);
VIDDECODER_API int32_t VIDDEC_SetSourceBufCallBack(VIDDEC_PlayHandle h, int32_t threshold, STREAMPLAY_SourceBufCB cb,
                                                   void* user, int32_t reserved);
VIDDECODER_API int32_t VIDDEC_CaptureBMP(VIDDEC_PlayHandle h, const char* path);
VIDDECODER_API int32_t VIDDEC_CaptureJPEG(VIDDEC_PlayHandle h, const char* path);
VIDDECODER_API int32_t VIDDEC_FlashWnd(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_SetPlayIFrame(VIDDEC_PlayHandle h, int32_t on);
VIDDECODER_API int32_t VIDDEC_GetPlayStamp(VIDDEC_PlayHandle h, uint64_t* stamp);
VIDDECODER_API int32_t VIDDEC_SetColorParams(VIDDEC_PlayHandle h, int32_t brightness, int32_t contrast,
                                             int32_t saturation, int32_t hue, int32_t monochrome);
// Reads back four of the five values that VIDDEC_SetColorParams takes. The monochrome switch has
// no output here, so a caller who needs it later must remember it.
VIDDECODER_API int32_t VIDDEC_GetColorParams(VIDDEC_PlayHandle h, int32_t* brightness, int32_t* contrast,
                                             int32_t* saturation, int32_t* hue);
VIDDECODER_API int32_t VIDDEC_ShowOSDText(VIDDEC_PlayHandle h, int32_t line, const char* text, int32_t x, int32_t y,
                                          int32_t bottom, uint32_t colour);
VIDDECODER_API int32_t VIDDEC_SetMirrorMode(VIDDEC_PlayHandle h, int32_t mode);
// Writes the recording name of a span into `out` (at most `outSize` bytes with the
// terminating zero). 1 when the buffer cannot hold it or an argument is null.
VIDDECODER_API int32_t VIDDEC_MakeRecName(VIDDEC_Decoder dec, const SYSTEMTIME* start, const SYSTEMTIME* end,
                                          int32_t channel, int32_t type, char* out, int32_t outSize);
// No size is passed, so the function cannot check the room in the buffer; the caller has to
// provide enough for the whole search name.
VIDDECODER_API int32_t VIDDEC_MakeRecFind(VIDDEC_Decoder dec, char* out);
VIDDECODER_API int32_t VIDDEC_GetRecFileInfo(VIDDEC_Decoder dec, const char* path, _tagRecFileInfo* info);
VIDDECODER_API int32_t VIDDEC_OpenWriter(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle, const char* path);
// wchar_t is 4 bytes wide with the usual Linux compilers, so a path held as 16-bit units must be
// converted before the call.
VIDDECODER_API int32_t VIDDEC_OpenWriterW(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle, const wchar_t* path);
VIDDECODER_API int32_t VIDDEC_SetFileHead(VIDDEC_PlayHandle h, const uint8_t* head, int32_t length);
VIDDECODER_API int32_t VIDDEC_WriteFrame(VIDDEC_PlayHandle h, const uint8_t* data, int32_t length, uint32_t tag,
                                         uint32_t stampLow, uint32_t stampHigh, int32_t reserved1, int32_t reserved2);
VIDDECODER_API int32_t VIDDEC_CloseWriter(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_OpenReader(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle, const char* path);
VIDDECODER_API int32_t VIDDEC_ReadFileInfo(VIDDEC_PlayHandle h, VIDDEC_FileInfo* info);
// The offset has 64 bits, so positions beyond 2 GB in a recording can be expressed.
VIDDECODER_API int32_t VIDDEC_ReadTimeOffset(VIDDEC_PlayHandle h, uint32_t ms, int64_t* offset);
VIDDECODER_API int32_t VIDDEC_CloseReader(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_OpenAudioCapture(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle, void* user,
                                               STREAMPLAY_CaptureCB cb);
VIDDECODER_API int32_t VIDDEC_CloseAudioCapture(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_OpenAudioDecoder(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle);
VIDDECODER_API int32_t VIDDEC_AudioDecoderHead(VIDDEC_PlayHandle h, const uint8_t* head, int32_t length);
VIDDECODER_API int32_t VIDDEC_AudioDecoderWaveFormat(VIDDEC_PlayHandle h, int32_t* sampleRate, int32_t* channels,
                                                     int32_t* bitsPerSample, int32_t* kind);
VIDDECODER_API int32_t VIDDEC_AudioDecoderFrame(VIDDEC_PlayHandle h, const uint8_t* in, int32_t inLength, uint8_t* out,
                                                int32_t* outLength);
VIDDECODER_API int32_t VIDDEC_CloseAudioDecoder(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_OpenAudioEncoder(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle, int32_t kind);
VIDDECODER_API int32_t VIDDEC_AudioEncoderHead(VIDDEC_PlayHandle h, uint8_t* buffer, int32_t* length);
VIDDECODER_API int32_t VIDDEC_AudioEncoderFrame(VIDDEC_PlayHandle h, const uint8_t* pcm, int32_t pcmLength,
                                                uint8_t* out, int32_t* outLength);
// Has the same parameter list as VIDDEC_AudioEncoderFrame, so calling one in place of the other
// goes unnoticed by the compiler.
VIDDECODER_API int32_t VIDDEC_AudioEncOneFrame(VIDDEC_PlayHandle h, const uint8_t* pcm, int32_t pcmLength,
                                               uint8_t* out, int32_t* outLength);
VIDDECODER_API int32_t VIDDEC_CloseAudioEncoder(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_OpenAudioPlayer(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle);
VIDDECODER_API int32_t VIDDEC_InputAudioHead(VIDDEC_PlayHandle h, const uint8_t* head, int32_t length);
// The stamp travels as two 32-bit halves here as well, low half first.
VIDDECODER_API int32_t VIDDEC_InputAudioData(VIDDEC_PlayHandle h, const uint8_t* data, int32_t length,
                                             uint32_t stampLow, uint32_t stampHigh);
VIDDECODER_API int32_t VIDDEC_SetAudioVolume(VIDDEC_PlayHandle h, int32_t volume);
VIDDECODER_API int32_t VIDDEC_PlayAudioSound(VIDDEC_PlayHandle h, int32_t on);
VIDDECODER_API int32_t VIDDEC_ResetAudioPlayer(VIDDEC_PlayHandle h);
VIDDECODER_API int32_t VIDDEC_CloseAudioPlayer(VIDDEC_PlayHandle h);
