// The exported operations of the stream player: handle table and forwarding to the
// play, file and audio objects.
#include "outside/streamplay/streamplay.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "outside/streamplay/audio.h"
#include "outside/streamplay/play_port.h"
#include "outside/streamplay/rec_file.h"
#include "outside/streamplay/video_codec.h"
#include "foundation/end_elsewhere.h"
#include "port/codepage.h"
#include "port/handle_table.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace streamplay;

namespace {

// Every object of the player lives in one table, so a handle of one kind never
// reaches an object of another.
struct Object {
    // Makes the type polymorphic, which the dynamic cast in Get needs to tell the kinds apart.
    virtual ~Object() = default;
};
struct PlayObject : Object {
    // Set after the object has entered the table, so it is null for a moment while the handle is
    // being opened; Port and the close both allow for that.
    std::unique_ptr<PlayPort> port;
    // The last user may be the handle's own decoding thread: a callback that closes
    // its handle, or one inside an export while another thread closes it. A port
    // never ends on its own decoding thread; another thread ends it there.
    ~PlayObject() override {
        // Moving the port out leaves the member null, so the rest of this destruction does not end
        // the port on the decoding thread.
        if (port && port->OnDecodingThread()) foundation::EndElsewhere(std::move(port));
    }
};
// mu is held around each use of the writer after it is published: the user head, the frames and
// the close share one file position and one list of entries, and RecWriter has no lock of its own.
struct WriterObject : Object {
    std::mutex mu;
    RecWriter writer;
};
// The reader is loaded before its handle is published, so no export can reach one that is half
// read.
struct ReaderObject : Object {
    RecReader reader;
};
struct CaptureObject : Object {
    std::unique_ptr<AudioCapture> capture = std::make_unique<AudioCapture>();
    // Closed from its own callback: the capture thread ends it on another thread.
    ~CaptureObject() override {
        if (capture->OnOwnThread()) foundation::EndElsewhere(std::move(capture));
    }
};
// Serves decoder and encoder handles alike. encoder is set before the handle is published and does
// not change afterwards, so the head, format and frame calls of one kind can refuse the other
// without taking the lock. A decoder has no codec until its head arrives; an encoder has one from
// the start. mu guards the decoder's codec pointer and the coding calls of both.
struct CodecObject : Object {
    std::mutex mu;
    std::unique_ptr<AudioCodec> codec;
    bool encoder = false;
};
// There is no lock here, unlike for the writer and the codecs: calls from several threads meet
// inside AudioPlayer itself.
struct PlayerObject : Object {
    AudioPlayer player;
};

// A local static is built on first use, once even with several threads, so the table does not
// depend on the initialization order of other files.
port::HandleTable<Object>& Table() {
    static port::HandleTable<Object> table;
    return table;
}

// Gives null when the object is of another kind. The shared pointer keeps the object alive for the
// rest of the export, even if another thread removes the handle meanwhile.
template <typename T>
std::shared_ptr<T> Get(STREAMPLAY_Handle h) {
    return std::dynamic_pointer_cast<T>(Table().Get(h));
}

// For kinds with nothing to stop or report at the close. The type check comes before the removal,
// so a handle of another kind stays in the table. Play handles, writers and captures have more to
// do and use closes of their own.
template <typename T>
int32_t Close(STREAMPLAY_Handle h) {
    if (!Get<T>(h)) return 1;
    Table().Remove(h);  // the object goes with its last user
    return 0;
}

// For objects that are ready to use, as another thread may reach them once they are in the table.
// On failure *out is left alone, and the object goes when the caller lets go of it.
int32_t Publish(STREAMPLAY_Handle* out, std::shared_ptr<Object> object) {
    const uint32_t h = Table().Add(std::move(object));
    if (h == 0) return 1;
    *out = h;
    return 0;
}

// The result points at the port but shares ownership of the whole PlayObject, so an export holding
// it keeps both alive. An object whose port is not there yet gives a pointer that tests false,
// just like a wrong handle.
std::shared_ptr<PlayPort> Port(STREAMPLAY_Handle h) {
    auto o = Get<PlayObject>(h);
    return o ? std::shared_ptr<PlayPort>(o, o->port.get()) : nullptr;
}

std::atomic<int32_t> g_waterMark{0};
std::atomic<int32_t> g_ddrawParam{0};

// Stamps cross the C interface as two halves. A low half of 1 and a high half of 2 give 2 * 2^32 +
// 1 = 8589934593; without the cast the shift would be lost in 32 bits.
uint64_t Stamp(uint32_t low, uint32_t high) { return uint64_t(low) | (uint64_t(high) << 32); }

}  // namespace

// Declares p in the export's own scope, so the port stays held until the export returns and not
// just during the check. As it expands to several statements, it cannot be the body of an unbraced
// if.
#define PORT_OR_FAIL(h) \
    auto p = Port(h);   \
    if (!p) return 1

STREAMPLAY_API int32_t STREAMPLAY_Initialize(void) { return 0; }
// Leaves the handle table as it is: handles the caller still has open are not closed here.
STREAMPLAY_API int32_t STREAMPLAY_UnInitialize(void) {
    foundation::DrainEndElsewhere();  // handles ended on another thread are gone
    return 0;
}

STREAMPLAY_API int32_t STREAMPLAY_SetWaterEable(int32_t on) {
    g_waterMark = on ? 1 : 0;
    return 0;
}

STREAMPLAY_API int32_t STREAMPLAY_GetFileHeadLength(int32_t* length) {
    if (!length) return 1;
    *length = int32_t(kFileHeadSize);
    return 0;
}

STREAMPLAY_API int32_t STREAMPLAY_GetFileHead(uint8_t* buffer, int32_t size) {
    // The head takes 64 bytes, so a size of 63 fails and nothing is written to the buffer.
    if (!buffer || size < int32_t(kFileHeadSize)) return 1;
    const auto head = EmptyFileHead();
    std::copy(head.begin(), head.end(), buffer);
    return 0;
}

STREAMPLAY_API int32_t STREAMPLAY_SetDDrawParam(int32_t value) {
    g_ddrawParam = value;
    return 0;
}

// Works without a handle: a decoder made for this call finds the codec from the data itself,
// decodes the one frame and goes at the return.
STREAMPLAY_API int32_t STREAMPLAY_IFrameToBMP(const uint8_t* data, int32_t length, const char* path) {
    if (!data || length <= 0 || !path || !*path) return 1;
    VideoDecoder dec;
    bool picture = false;
    if (!dec.Open(DetectCodec(data, size_t(length)))) return 1;
    // What counts is the picture. A Decode that reports failure but still set picture goes on; one
    // that succeeds without a picture is turned away by the next line.
    if (!dec.Decode(data, size_t(length), 0, picture) && !picture) return 1;
    if (!picture) return 1;
    return WriteBmp(dec.Frame(), path) ? 0 : 1;
}

STREAMPLAY_API int32_t STREAMPLAY_OpenPlayHandle(STREAMPLAY_Handle* handle) {
    if (!handle) return 1;
    auto o = std::make_shared<PlayObject>();
    // PlayPort is built with its handle number, so the table slot has to come first. The caller's
    // handle is written last, when the port is in place.
    const uint32_t h = Table().Add(o);
    if (h == 0) return 1;
    o->port = std::make_unique<PlayPort>(h);
    *handle = h;
    return 0;
}

STREAMPLAY_API int32_t STREAMPLAY_ClosePlayHandle(STREAMPLAY_Handle handle) {
    auto object = Get<PlayObject>(handle);
    if (!object) return 1;
    // Removed first, so that no new export can find the port while its callbacks are being ended;
    // the local pointer keeps the object alive until then.
    Table().Remove(handle);
    // An export still in use keeps the object alive a little longer: its callbacks end
    // here all the same, so the caller may let their user data go on return.
    if (object->port) object->port->CloseCallbacks();
    return 0;  // the object goes with its last user (see PlayObject)
}

// The exports from here to the mirror mode share one shape: find the port, return 1 if there is
// none, otherwise pass the arguments on and return the port's own result. Only those with an extra
// check or conversion differ. This one is the Ex form with no rectangle and show set to 1.
STREAMPLAY_API int32_t STREAMPLAY_SetPlayWnd(STREAMPLAY_Handle h, STREAMPLAY_Window window) {
    PORT_OR_FAIL(h);
    return p->SetWindow(window, nullptr, 1);
}
STREAMPLAY_API int32_t STREAMPLAY_SetPlayWndEx(STREAMPLAY_Handle h, STREAMPLAY_Window window,
                                               const STREAMPLAY_Rect* rect, int32_t show) {
    PORT_OR_FAIL(h);
    return p->SetWindow(window, rect, show);
}
STREAMPLAY_API int32_t STREAMPLAY_AdjustedWndRect(STREAMPLAY_Handle h) {
    PORT_OR_FAIL(h);
    return p->AdjustWindow();
}
STREAMPLAY_API int32_t STREAMPLAY_OpenStream(STREAMPLAY_Handle h, const uint8_t* head, int32_t headLength,
                                             int32_t bufferSize, int32_t mode) {
    PORT_OR_FAIL(h);
    return p->OpenStream(head, headLength, bufferSize, mode);
}
STREAMPLAY_API int32_t STREAMPLAY_StreamSetPlayBuffer(STREAMPLAY_Handle h, int32_t frames) {
    PORT_OR_FAIL(h);
    return p->SetPlayBuffer(frames);
}
STREAMPLAY_API int32_t STREAMPLAY_SetStreamMode(STREAMPLAY_Handle h, int32_t mode) {
    PORT_OR_FAIL(h);
    return p->SetMode(mode);
}
STREAMPLAY_API int32_t STREAMPLAY_SetStreamAttr(STREAMPLAY_Handle h, int32_t attr, int32_t value) {
    PORT_OR_FAIL(h);
    return p->SetAttr(attr, value);
}
STREAMPLAY_API int32_t STREAMPLAY_InputStreamData(STREAMPLAY_Handle h, const uint8_t* data, int32_t length) {
    PORT_OR_FAIL(h);
    return p->InputStream(data, length);
}
STREAMPLAY_API int32_t STREAMPLAY_InputFrameData(STREAMPLAY_Handle h, const uint8_t* data, int32_t length,
                                                 uint32_t tag, uint32_t stampLow, uint32_t stampHigh) {
    PORT_OR_FAIL(h);
    return p->InputFrame(data, length, tag, Stamp(stampLow, stampHigh));
}
STREAMPLAY_API int32_t STREAMPLAY_CloseStream(STREAMPLAY_Handle h) {
    PORT_OR_FAIL(h);
    return p->CloseStream();
}
STREAMPLAY_API int32_t STREAMPLAY_GetVideoFrameNum(STREAMPLAY_Handle h, int32_t* count) {
    PORT_OR_FAIL(h);
    return p->VideoFrames(count);
}
STREAMPLAY_API int32_t STREAMPLAY_GetSourceBufferRemain(STREAMPLAY_Handle h, int32_t* remain) {
    PORT_OR_FAIL(h);
    return p->BufferRemain(remain);
}
STREAMPLAY_API int32_t STREAMPLAY_ResetStream(STREAMPLAY_Handle h) {
    PORT_OR_FAIL(h);
    return p->Reset();
}
STREAMPLAY_API int32_t STREAMPLAY_SearchFrame(STREAMPLAY_Handle h, int32_t direction, uint32_t stampLow,
                                              uint32_t stampHigh, STREAMPLAY_FramePos* result) {
    PORT_OR_FAIL(h);
    return p->SearchFrame(direction, Stamp(stampLow, stampHigh), result);
}
STREAMPLAY_API int32_t STREAMPLAY_SetDelayTime(STREAMPLAY_Handle h, int32_t minMs, int32_t maxMs) {
    PORT_OR_FAIL(h);
    return p->SetDelay(minMs, maxMs);
}
// A null path fails here, while an empty one is passed on to the port. The unnamed last argument
// has no effect.
STREAMPLAY_API int32_t STREAMPLAY_OpenFile(STREAMPLAY_Handle h, const char* path, int32_t) {
    PORT_OR_FAIL(h);
    return path ? p->OpenFile(path) : 1;
}
STREAMPLAY_API int32_t STREAMPLAY_CloseFile(STREAMPLAY_Handle h) {
    PORT_OR_FAIL(h);
    return p->CloseFile();
}
STREAMPLAY_API int32_t STREAMPLAY_GetFileInfo(STREAMPLAY_Handle h, STREAMPLAY_FileInfo* info) {
    PORT_OR_FAIL(h);
    return p->GetFileInfo(info);
}
STREAMPLAY_API int32_t STREAMPLAY_Play(STREAMPLAY_Handle h) {
    PORT_OR_FAIL(h);
    return p->Play();
}
STREAMPLAY_API int32_t STREAMPLAY_Stop(STREAMPLAY_Handle h) {
    PORT_OR_FAIL(h);
    return p->Stop();
}
STREAMPLAY_API int32_t STREAMPLAY_Pause(STREAMPLAY_Handle h, int32_t pause) {
    PORT_OR_FAIL(h);
    return p->Pause(pause);
}
STREAMPLAY_API int32_t STREAMPLAY_OneByOne(STREAMPLAY_Handle h) {
    PORT_OR_FAIL(h);
    return p->OneByOne();
}
STREAMPLAY_API int32_t STREAMPLAY_PlayOneIFrame(STREAMPLAY_Handle h, int32_t forward) {
    PORT_OR_FAIL(h);
    return p->PlayOneIFrame(forward);
}
STREAMPLAY_API int32_t STREAMPLAY_SetPlayRate(STREAMPLAY_Handle h, int32_t rate) {
    PORT_OR_FAIL(h);
    return p->SetRate(rate);
}
STREAMPLAY_API int32_t STREAMPLAY_GetPlayTime(STREAMPLAY_Handle h, uint32_t* ms) {
    PORT_OR_FAIL(h);
    return p->GetPlayTime(ms);
}
STREAMPLAY_API int32_t STREAMPLAY_SetPlayTime(STREAMPLAY_Handle h, uint32_t ms) {
    PORT_OR_FAIL(h);
    return p->SetPlayTime(ms);
}
STREAMPLAY_API int32_t STREAMPLAY_SetEndCallBack(STREAMPLAY_Handle h, void* user, STREAMPLAY_EndCB cb) {
    PORT_OR_FAIL(h);
    return p->SetEndCB(user, cb);
}
STREAMPLAY_API int32_t STREAMPLAY_PlaySound(STREAMPLAY_Handle h) {
    PORT_OR_FAIL(h);
    return p->SetSound(true);
}
STREAMPLAY_API int32_t STREAMPLAY_StopSound(STREAMPLAY_Handle h) {
    PORT_OR_FAIL(h);
    return p->SetSound(false);
}
STREAMPLAY_API int32_t STREAMPLAY_SetVolume(STREAMPLAY_Handle h, int32_t volume) {
    PORT_OR_FAIL(h);
    return p->SetVolume(volume);
}
STREAMPLAY_API int32_t STREAMPLAY_SetDecCallBack(STREAMPLAY_Handle h, void* user, STREAMPLAY_DecCB cb) {
    PORT_OR_FAIL(h);
    return p->SetDecCB(user, cb);
}
STREAMPLAY_API int32_t STREAMPLAY_SetUsrDataBack(STREAMPLAY_Handle h, void* user, STREAMPLAY_UsrDataCB cb) {
    PORT_OR_FAIL(h);
    return p->SetUsrDataCB(user, cb);
}
STREAMPLAY_API int32_t STREAMPLAY_SetDisplayCallBack(STREAMPLAY_Handle h, void* user, STREAMPLAY_DisplayCB cb) {
    PORT_OR_FAIL(h);
    return p->SetDisplayCB(user, cb);
}
STREAMPLAY_API int32_t STREAMPLAY_SetDecCBEx(STREAMPLAY_Handle h, void* user, STREAMPLAY_DecCBEx cb) {
    PORT_OR_FAIL(h);
    return p->SetDecCBEx(user, cb);
}
// Takes the callback before its user pointer, the other way round from the callback exports above;
// the order is easy to swap by mistake. The last argument is not used.
STREAMPLAY_API int32_t STREAMPLAY_SetSourceBufCallBack(STREAMPLAY_Handle h, int32_t threshold,
                                                       STREAMPLAY_SourceBufCB cb, void* user, int32_t) {
    PORT_OR_FAIL(h);
    return p->SetSourceBufCB(threshold, cb, user);
}
// The flag chooses the format for both capture exports: false for BMP, true for JPEG.
STREAMPLAY_API int32_t STREAMPLAY_CaptureBMP(STREAMPLAY_Handle h, const char* path) {
    PORT_OR_FAIL(h);
    return path ? p->Capture(path, false) : 1;
}
STREAMPLAY_API int32_t STREAMPLAY_CaptureJPEG(STREAMPLAY_Handle h, const char* path) {
    PORT_OR_FAIL(h);
    return path ? p->Capture(path, true) : 1;
}
STREAMPLAY_API int32_t STREAMPLAY_FlashWnd(STREAMPLAY_Handle h) {
    PORT_OR_FAIL(h);
    return p->Flash();
}
STREAMPLAY_API int32_t STREAMPLAY_SetPlayIFrame(STREAMPLAY_Handle h, int32_t on) {
    PORT_OR_FAIL(h);
    return p->SetPlayIFrame(on);
}
STREAMPLAY_API int32_t STREAMPLAY_GetPlayStamp(STREAMPLAY_Handle h, uint64_t* stamp) {
    PORT_OR_FAIL(h);
    return p->GetPlayStamp(stamp);
}
STREAMPLAY_API int32_t STREAMPLAY_SetColorParams(STREAMPLAY_Handle h, int32_t brightness, int32_t contrast,
                                                 int32_t saturation, int32_t hue, int32_t monochrome) {
    PORT_OR_FAIL(h);
    // Any non-zero monochrome becomes 1, so the port sees only 0 or 1.
    return p->SetColour(ColourParams{brightness, contrast, saturation, hue, monochrome ? 1 : 0});
}
STREAMPLAY_API int32_t STREAMPLAY_GetColorParams(STREAMPLAY_Handle h, int32_t* brightness, int32_t* contrast,
                                                 int32_t* saturation, int32_t* hue) {
    PORT_OR_FAIL(h);
    ColourParams c;
    // The values go through a local first, so a failure leaves all the caller's variables
    // untouched. Each output may be null, and the monochrome setting is not among them.
    if (p->GetColour(&c) != 0) return 1;
    if (brightness) *brightness = c.brightness;
    if (contrast) *contrast = c.contrast;
    if (saturation) *saturation = c.saturation;
    if (hue) *hue = c.hue;
    return 0;
}
STREAMPLAY_API int32_t STREAMPLAY_ShowOSDText(STREAMPLAY_Handle h, int32_t line, const char* text, int32_t x,
                                              int32_t y, int32_t bottom, uint32_t colour) {
    PORT_OR_FAIL(h);
    return p->ShowText(line, text, x, y, bottom, colour);
}
STREAMPLAY_API int32_t STREAMPLAY_SetMirrorMode(STREAMPLAY_Handle h, int32_t mode) {
    PORT_OR_FAIL(h);
    return p->SetMirror(mode);
}

// ---------------------------------------------------------------- recording files

STREAMPLAY_API int32_t STREAMPLAY_OpenWriter(STREAMPLAY_Handle* handle, const char* path) {
    if (!handle || !path || !*path) return 1;
    auto o = std::make_shared<WriterObject>();
    // Opening creates or empties the file and writes its first head, so it comes before the
    // publishing: a writer handle exists only with an open file behind it. If the publishing
    // fails, the writer's destructor closes the file.
    if (!o->writer.Open(path)) return 1;
    return Publish(handle, o);
}

STREAMPLAY_API int32_t STREAMPLAY_OpenWriterW(STREAMPLAY_Handle* handle, const wchar_t* path) {
    if (!handle || !path || !*path) return 1;
    // Converted once here, so both forms share the same opening code and the file name reaches it
    // as UTF-8.
    const std::string narrow = port::WideToUtf8(path);
    return STREAMPLAY_OpenWriter(handle, narrow.c_str());
}

STREAMPLAY_API int32_t STREAMPLAY_SetFileHead(STREAMPLAY_Handle h, const uint8_t* head, int32_t length) {
    auto o = Get<WriterObject>(h);
    // The length is signed in the interface, and -1 cast to size_t would become the largest size
    // there is, so negatives are refused before the cast. Zero is let through to the writer,
    // unlike for a frame.
    if (!o || length < 0) return 1;
    std::lock_guard lock(o->mu);
    return o->writer.SetUserHead(head, size_t(length)) ? 0 : 1;
}

STREAMPLAY_API int32_t STREAMPLAY_WriteFrame(STREAMPLAY_Handle h, const uint8_t* data, int32_t length, uint32_t tag,
                                             uint32_t stampLow, uint32_t stampHigh, int32_t, int32_t) {
    auto o = Get<WriterObject>(h);
    if (!o || length <= 0) return 1;
    // Held through the whole write, so frames from several threads land one after another, each
    // whole, in the order in which they got the lock.
    std::lock_guard lock(o->mu);
    return o->writer.WriteFrame(data, size_t(length), tag, Stamp(stampLow, stampHigh)) ? 0 : 1;
}

STREAMPLAY_API int32_t STREAMPLAY_CloseWriter(STREAMPLAY_Handle h) {
    auto o = Get<WriterObject>(h);
    if (!o) return 1;
    // Removed before the lock is taken: later calls no longer find the handle, while a write that
    // already holds the lock finishes first. A call that found the object earlier but gets the
    // lock after the close meets a writer without a file and returns 1.
    Table().Remove(h);
    std::lock_guard lock(o->mu);
    // Closed explicitly, because the destructor could not tell the caller that the index, the head
    // or the sync had failed.
    return o->writer.Close() ? 0 : 1;
}

STREAMPLAY_API int32_t STREAMPLAY_OpenReader(STREAMPLAY_Handle* handle, const char* path) {
    if (!handle || !path || !*path) return 1;
    auto o = std::make_shared<ReaderObject>();
    if (!o->reader.Open(path)) return 1;
    return Publish(handle, o);
}

STREAMPLAY_API int32_t STREAMPLAY_ReadFileInfo(STREAMPLAY_Handle h, STREAMPLAY_FileInfo* info) {
    auto o = Get<ReaderObject>(h);
    if (!o || !info) return 1;
    *info = FileInfoOf(o->reader);
    return 0;
}

STREAMPLAY_API int32_t STREAMPLAY_ReadTimeOffset(STREAMPLAY_Handle h, uint32_t ms, int64_t* offset) {
    auto o = Get<ReaderObject>(h);
    if (!o || !offset) return 1;
    // The factor 1000 turns milliseconds into the microseconds that stamps count. With a first
    // stamp of 5000000 and ms 1500 the target is 6500000, and the answer is the last key frame not
    // after it, or the first key frame if all are later. The product is formed in 64 bits, as 32
    // would overflow after about 71 minutes.
    const auto i = o->reader.FindKey(o->reader.FirstStamp() + uint64_t(ms) * 1000, 0);
    if (!i) return 1;
    *offset = int64_t(o->reader.Entries()[*i].offset - kFrameHeadSize);
    return 0;
}

STREAMPLAY_API int32_t STREAMPLAY_CloseReader(STREAMPLAY_Handle h) { return Close<ReaderObject>(h); }

// ---------------------------------------------------------------- audio

STREAMPLAY_API int32_t STREAMPLAY_OpenAudioCapture(STREAMPLAY_Handle* handle, void* user, STREAMPLAY_CaptureCB cb) {
    if (!handle || !cb) return 1;
    auto o = std::make_shared<CaptureObject>();
    // Started before the handle is published, so a capture that cannot start never gets one.
    if (!o->capture->Start(cb, user)) return 1;
    return Publish(handle, o);
}

STREAMPLAY_API int32_t STREAMPLAY_CloseAudioCapture(STREAMPLAY_Handle h) {
    auto o = Get<CaptureObject>(h);
    if (!o) return 1;
    // Removed before the stop, so later calls no longer find the handle. The local pointer keeps
    // the capture alive through Stop; if this runs in the capture's own callback and is the last
    // user, the destructor of CaptureObject hands the capture over.
    Table().Remove(h);
    o->capture->Stop();  // no callback runs after the close returns (but the one closing)
    return 0;
}

// Opens without a codec, because the kind of audio is known only from the head. Until
// AudioDecoderHead has succeeded, the format and frame calls return 1.
STREAMPLAY_API int32_t STREAMPLAY_OpenAudioDecoder(STREAMPLAY_Handle* handle) {
    if (!handle) return 1;
    return Publish(handle, std::make_shared<CodecObject>());
}

STREAMPLAY_API int32_t STREAMPLAY_AudioDecoderHead(STREAMPLAY_Handle h, const uint8_t* head, int32_t length) {
    auto o = Get<CodecObject>(h);
    if (!o || o->encoder || length < 0) return 1;
    const int kind = ParseAudioHead(head, size_t(length));
    if (!kind) return 1;
    // Built and tested before the lock is taken, with only the exchange under it. A head that
    // gives no working codec therefore leaves the earlier one in use, and a good one replaces it
    // even in the middle of a stream.
    auto codec = std::make_unique<AudioCodec>(kind, false);
    if (!codec->Ok()) return 1;
    std::lock_guard lock(o->mu);
    o->codec = std::move(codec);
    return 0;
}

STREAMPLAY_API int32_t STREAMPLAY_AudioDecoderWaveFormat(STREAMPLAY_Handle h, int32_t* sampleRate, int32_t* channels,
                                                         int32_t* bitsPerSample, int32_t* kind) {
    auto o = Get<CodecObject>(h);
    if (!o || o->encoder) return 1;
    std::lock_guard lock(o->mu);
    if (!o->codec) return 1;
    // The output format is fixed at one channel of 16 bits at kSampleRate; only the kind depends
    // on the head. Null outputs are skipped.
    if (sampleRate) *sampleRate = kSampleRate;
    if (channels) *channels = 1;
    if (bitsPerSample) *bitsPerSample = 16;
    if (kind) *kind = o->codec->Kind();
    return 0;
}

// outLength works both ways: the room in bytes on entry, the bytes written on return.
STREAMPLAY_API int32_t STREAMPLAY_AudioDecoderFrame(STREAMPLAY_Handle h, const uint8_t* in, int32_t inLength,
                                                    uint8_t* out, int32_t* outLength) {
    auto o = Get<CodecObject>(h);
    if (!o || o->encoder || !in || inLength <= 0 || !out || !outLength || *outLength <= 0) return 1;
    std::lock_guard lock(o->mu);
    if (!o->codec) return 1;
    std::vector<int16_t> pcm;
    if (!o->codec->Decode(in, size_t(inLength), pcm)) return 1;
    // Two bytes per sample, so 160 samples need 320 bytes. If the room is smaller, the call fails
    // without copying anything and leaves *outLength as it was.
    const size_t bytes = pcm.size() * 2;
    if (bytes > size_t(*outLength)) return 1;
    std::memcpy(out, pcm.data(), bytes);
    *outLength = int32_t(bytes);
    return 0;
}

STREAMPLAY_API int32_t STREAMPLAY_CloseAudioDecoder(STREAMPLAY_Handle h) { return Close<CodecObject>(h); }

STREAMPLAY_API int32_t STREAMPLAY_OpenAudioEncoder(STREAMPLAY_Handle* handle, int32_t kind) {
    if (!handle) return 1;
    auto o = std::make_shared<CodecObject>();
    o->encoder = true;
    // The kind is known at the opening, so an encoder has its codec for as long as the handle
    // lives. AudioDecoderHead refuses encoders, so nothing replaces it; that is why the encoder
    // exports use codec without a null test, and AudioEncoderHead reads it without the lock.
    o->codec = std::make_unique<AudioCodec>(kind, true);
    if (!o->codec->Ok()) return 1;
    return Publish(handle, o);
}

// length is only an output here, unlike in the frame calls: its value on entry is not read, so the
// buffer must have room for a whole head.
STREAMPLAY_API int32_t STREAMPLAY_AudioEncoderHead(STREAMPLAY_Handle h, uint8_t* buffer, int32_t* length) {
    auto o = Get<CodecObject>(h);
    if (!o || !o->encoder || !buffer || !length) return 1;
    if (!MakeAudioHead(o->codec->Kind(), buffer)) return 1;
    *length = STREAMPLAY_AUDIO_HEAD_SIZE;
    return 0;
}

namespace {
// Shared by both encoder exports. With oneFrame it takes exactly kFrameSamples from the front and
// fails if there are fewer; otherwise it takes all whole samples. An odd last byte is dropped: 321
// bytes give 160 samples.
int32_t Encode(STREAMPLAY_Handle h, const uint8_t* pcm, int32_t pcmLength, uint8_t* out, int32_t* outLength,
               bool oneFrame) {
    auto o = Get<CodecObject>(h);
    if (!o || !o->encoder || !pcm || pcmLength < 2 || !out || !outLength || *outLength <= 0) return 1;
    size_t samples = size_t(pcmLength) / 2;
    if (oneFrame) {
        if (samples < size_t(kFrameSamples)) return 1;
        samples = kFrameSamples;
    }
    // pcm is a byte pointer and may not be aligned for 16-bit reads, so the samples are copied
    // into a proper array. This happens before the lock, which is then held only for the coding
    // and the output.
    std::vector<int16_t> in(samples);
    std::memcpy(in.data(), pcm, samples * 2);
    std::vector<uint8_t> coded;
    std::lock_guard lock(o->mu);
    // Checked against the caller's room before the copy; when it does not fit, out and *outLength
    // stay as they were.
    if (!o->codec->Encode(in.data(), samples, coded) || coded.size() > size_t(*outLength)) return 1;
    std::memcpy(out, coded.data(), coded.size());
    *outLength = int32_t(coded.size());
    return 0;
}
}  // namespace

STREAMPLAY_API int32_t STREAMPLAY_AudioEncoderFrame(STREAMPLAY_Handle h, const uint8_t* pcm, int32_t pcmLength,
                                                    uint8_t* out, int32_t* outLength) {
    return Encode(h, pcm, pcmLength, out, outLength, false);
}

// Input beyond the first frame is not kept for the next call, so the caller moves its own pointer
// on by one frame each time.
STREAMPLAY_API int32_t STREAMPLAY_AudioEncOneFrame(STREAMPLAY_Handle h, const uint8_t* pcm, int32_t pcmLength,
                                                   uint8_t* out, int32_t* outLength) {
    return Encode(h, pcm, pcmLength, out, outLength, true);
}

STREAMPLAY_API int32_t STREAMPLAY_CloseAudioEncoder(STREAMPLAY_Handle h) { return Close<CodecObject>(h); }

STREAMPLAY_API int32_t STREAMPLAY_OpenAudioPlayer(STREAMPLAY_Handle* handle) {
    if (!handle) return 1;
    return Publish(handle, std::make_shared<PlayerObject>());
}

STREAMPLAY_API int32_t STREAMPLAY_InputAudioHead(STREAMPLAY_Handle h, const uint8_t* head, int32_t length) {
    auto o = Get<PlayerObject>(h);
    if (!o || length < 0) return 1;
    return o->player.SetHead(head, size_t(length)) ? 0 : 1;
}

// The two unnamed numbers at the end are accepted but not used, so they do not affect when the
// data is played.
STREAMPLAY_API int32_t STREAMPLAY_InputAudioData(STREAMPLAY_Handle h, const uint8_t* data, int32_t length, uint32_t,
                                                 uint32_t) {
    auto o = Get<PlayerObject>(h);
    if (!o || length <= 0) return 1;
    return o->player.Input(data, size_t(length)) ? 0 : 1;
}

STREAMPLAY_API int32_t STREAMPLAY_SetAudioVolume(STREAMPLAY_Handle h, int32_t volume) {
    auto o = Get<PlayerObject>(h);
    // The range is checked here because the result of the player's SetVolume is not looked at. The
    // volume of a play handle is instead passed on as it is, and the port's answer returned.
    if (!o || volume < 0 || volume > 100) return 1;
    o->player.SetVolume(volume);
    return 0;
}

STREAMPLAY_API int32_t STREAMPLAY_PlayAudioSound(STREAMPLAY_Handle h, int32_t on) {
    auto o = Get<PlayerObject>(h);
    if (!o) return 1;
    o->player.SetSound(on != 0);
    return 0;
}

STREAMPLAY_API int32_t STREAMPLAY_ResetAudioPlayer(STREAMPLAY_Handle h) {
    auto o = Get<PlayerObject>(h);
    if (!o) return 1;
    o->player.Reset();
    return 0;
}

// Nothing is stopped before the removal: the player ends with its last user, which may be an input
// call still running on another thread.
STREAMPLAY_API int32_t STREAMPLAY_CloseAudioPlayer(STREAMPLAY_Handle h) { return Close<PlayerObject>(h); }
