// The decoding front: the player loader, the entry-point table, the handle model
// and the exported operations.
#include "viddecoder/viddecoder.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/log_file.h"
#include "port/handle_table.h"
#include "port/paths.h"
#include "viddecoder/rec_name.h"

// The player's operations, in the order of the entry-point table.
#define VIDDEC_PLAYER_OPS(X)                                                                                   \
    X(Initialize) X(UnInitialize) X(SetWaterEable) X(GetFileHeadLength) X(GetFileHead) X(SetDDrawParam)       \
    X(IFrameToBMP) X(OpenPlayHandle) X(ClosePlayHandle) X(SetPlayWnd) X(SetPlayWndEx) X(AdjustedWndRect)     \
    X(OpenStream) X(StreamSetPlayBuffer) X(SetStreamMode) X(SetStreamAttr) X(InputStreamData)                 \
    X(InputFrameData) X(CloseStream) X(GetVideoFrameNum) X(GetSourceBufferRemain) X(ResetStream)             \
    X(SearchFrame) X(SetDelayTime) X(OpenFile) X(CloseFile) X(GetFileInfo) X(Play) X(Stop) X(Pause)          \
    X(OneByOne) X(PlayOneIFrame) X(SetPlayRate) X(GetPlayTime) X(SetPlayTime) X(SetEndCallBack)             \
    X(PlaySound) X(StopSound) X(SetVolume) X(SetDecCallBack) X(SetUsrDataBack) X(SetDisplayCallBack)        \
    X(SetDecCBEx) X(SetSourceBufCallBack) X(CaptureBMP) X(CaptureJPEG) X(FlashWnd) X(SetPlayIFrame)          \
    X(GetPlayStamp) X(SetColorParams) X(GetColorParams) X(ShowOSDText) X(SetMirrorMode) X(OpenWriter)        \
    X(OpenWriterW) X(SetFileHead) X(WriteFrame) X(CloseWriter) X(OpenReader) X(ReadFileInfo)                 \
    X(ReadTimeOffset) X(CloseReader) X(OpenAudioCapture) X(CloseAudioCapture) X(OpenAudioDecoder)            \
    X(AudioDecoderHead) X(AudioDecoderWaveFormat) X(AudioDecoderFrame) X(CloseAudioDecoder)                  \
    X(OpenAudioEncoder) X(AudioEncoderHead) X(AudioEncoderFrame) X(AudioEncOneFrame) X(CloseAudioEncoder)    \
    X(OpenAudioPlayer) X(InputAudioHead) X(InputAudioData) X(SetAudioVolume) X(PlayAudioSound)               \
    X(ResetAudioPlayer) X(CloseAudioPlayer)

namespace {

CLogFileA* Log() { return CLogFileA::GetInstance(); }

// The 81 entry points of the loaded player (null when missing).
struct PlayerEntries {
// Each name becomes a pointer member typed from the player header's declaration; Play becomes a
// member Play of type decltype(&STREAMPLAY_Play). Since decltype does not evaluate its operand, no
// link-time dependency on the player arises.
#define VIDDEC_ENTRY(name) decltype(&STREAMPLAY_##name) name = nullptr;
    VIDDEC_PLAYER_OPS(VIDDEC_ENTRY)
#undef VIDDEC_ENTRY
};

// The decoder object: the loaded player and its entry points, nothing else.
class CVidDecMDVR {
public:
    // The player's UnInitialize lives in the loaded library, so it has to run before ResetPlayer
    // unloads it. The pointer is null when no player was loaded.
    ~CVidDecMDVR() {
        if (entries_.UnInitialize) entries_.UnInitialize();
        ResetPlayer();
    }

    // Finds and loads the player, then fills the entry table. It returns 0 on each path, even when
    // no library was found: absence shows as null entries, which the operations test before
    // calling.
    int LoadPlayer() {
        Log()->WriteLog(2, "LoadDll 1");
        // A repeated VIDDEC_Initialize keeps the loaded player and its table. After a failed load
        // module_ is still null, so the next call searches again.
        if (module_) {
            Log()->WriteLog(2, "LoadDll already initialised");
            return 0;
        }
        // Three tries, in this order: "plugin/MDVR/" in the program folder (where this
        // library lives too), "plugin/MDVR/" in the program folder's parent, then the
        // program folder itself. The player is loaded by its absolute path; the
        // process's current directory is left as it is.
        const std::string app = port::GetAppDir();
        // The folder's trailing slash is cut first, otherwise the search for the last slash would
        // find that one. "/opt/app/" becomes "/opt/app", and then "/opt/".
        std::string parent = app.substr(0, app.size() > 1 ? app.size() - 1 : 0);
        parent = parent.substr(0, parent.find_last_of('/') + 1);
        const std::string tries[] = {app + "plugin/MDVR/", parent + "plugin/MDVR/", app};
        for (const auto& dir : tries) {
            // Only the last candidate can be empty, as the others end in "plugin/MDVR/". An empty
            // one would leave a bare file name, which dlopen looks up in the system's library
            // paths instead of a chosen folder.
            if (dir.empty()) continue;
            // RTLD_NOW resolves the player's undefined functions here, so an unmet one fails the
            // load rather than a later call. RTLD_LOCAL keeps the player's symbols out of the
            // lookup of libraries loaded afterwards.
            module_ = dlopen((dir + "libstreamplay.so").c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module_) {
                folder_ = dir;
                break;
            }
        }
        if (!module_) {
            // dlerror reports the most recent failure only, so the log shows the last folder tried
            // and not the earlier ones. It may return null, which must not reach a %s.
            const char* err = dlerror();
            Log()->WriteLog(2, "LoadDll loading libstreamplay.so failed Error=%s", err ? err : "");
        }
// For Play this looks up "STREAMPLAY_Play". The test of module_ matters: with glibc a null handle
// means RTLD_DEFAULT, and dlsym would search the whole process for the name instead of failing.
#define VIDDEC_LOOKUP(name)                                                                          \
    entries_.name = module_ ? reinterpret_cast<decltype(entries_.name)>(dlsym(module_, "STREAMPLAY_" #name)) \
                            : nullptr;
        // Fills the complete table, with nulls when nothing was loaded. Of the missing entries
        // only the five tested below are logged, so a gap in the others shows up first as a
        // failing operation.
        VIDDEC_PLAYER_OPS(VIDDEC_LOOKUP)
#undef VIDDEC_LOOKUP
        if (!entries_.Initialize) Log()->WriteLog(2, "STREAMPLAY_Initialize");
        if (!entries_.UnInitialize) Log()->WriteLog(2, "STREAMPLAY_UnInitialize");
        if (!entries_.OpenPlayHandle) Log()->WriteLog(2, "STREAMPLAY_OpenPlayHandle");
        if (!entries_.OpenStream) Log()->WriteLog(2, "STREAMPLAY_OpenStream");
        if (!entries_.SetStreamMode) Log()->WriteLog(2, "STREAMPLAY_SetStreamMode");
        return 0;
    }

    // The table is cleared before dlclose so that no entry is left pointing into unloaded code.
    // With module_ null again, LoadPlayer could load afresh.
    void ResetPlayer() {
        entries_ = PlayerEntries{};
        if (module_) dlclose(module_);
        module_ = nullptr;
    }

    // The player's own Initialize is looked up but not called.
    int Initialize() { return 0; }

    // The reference is good only while the decoder object lives; callers hold a shared_ptr to it
    // during use.
    const PlayerEntries& E() const { return entries_; }

private:
    void* module_ = nullptr;
    std::string folder_;
    PlayerEntries entries_;
};

// What a handle given to the caller stands for: the player's own handle and the decoder it was
// opened with. The decoder is kept as a handle and not as a reference, so an open record does not
// keep the player library loaded.
struct PlayRecord {
    VIDDEC_Decoder decoder;
    STREAMPLAY_Handle player;
};

// The tables outlive every static object: the unload handler below still uses them.
port::HandleTable<CVidDecMDVR>& Decoders() {
    static auto* table = new port::HandleTable<CVidDecMDVR>;
    return *table;
}
port::HandleTable<PlayRecord>& Records() {
    static auto* table = new port::HandleTable<PlayRecord>;
    return *table;
}

// Set as soon as the decoder object is in the table, and kept across calls so that only one such
// object is made.
VIDDEC_Decoder g_singletonHandle = 0;
// Set once VIDDEC_Initialize has got through; it is what a decoder argument of 0 stands for.
VIDDEC_Decoder g_published = 0;

std::shared_ptr<CVidDecMDVR> Decoder(VIDDEC_Decoder dec) { return Decoders().Get(dec ? dec : g_published); }

// The result of looking up a play handle. Holding the decoder by shared_ptr keeps the player
// library loaded for as long as this value exists. The bool test looks at the decoder only, so a
// player handle of 0 does not count as a failure.
struct Resolved {
    std::shared_ptr<CVidDecMDVR> dec;
    STREAMPLAY_Handle player = 0;
    explicit operator bool() const { return dec != nullptr; }
};

// Two lookups: the record by its handle, then the decoder by the handle in the record. A miss in
// either gives a false result, so play handles stop working once their decoder has left the table.
Resolved Resolve(VIDDEC_PlayHandle h) {
    auto record = Records().Get(h);
    if (!record) return {};
    return {Decoders().Get(record->decoder), record->player};
}

// Handle operations: the player's operation with the player's handle first.
template <auto Member, typename... A>
int32_t Forward(VIDDEC_PlayHandle h, A... args) {
    // This local has to live until the player's function returns, since its reference stops the
    // library from being unloaded during the call.
    const Resolved r = Resolve(h);
    if (!r) return 1;
    // Member is a pointer to a field of the entry table, so this picks the function pointer.
    // VIDDEC_SetPlayRate(h, 2), for example, ends as SetPlayRate(r.player, 2).
    const auto fn = r.dec->E().*Member;
    if (!fn) return 1;
    // The player's result goes back unchanged. A 1 is therefore ambiguous: it may come from the
    // player, or from the checks above for an unknown handle or a missing entry.
    return fn(r.player, args...);
}

// Open operations: a fresh player handle, then the caller's values.
template <auto Member, typename... A>
int32_t Open(VIDDEC_Decoder decHandle, VIDDEC_PlayHandle* out, A... args) {
    // The record stores the resolved handle and never the caller's 0, so it stays tied to the
    // decoder that opened it even if g_published changes.
    const VIDDEC_Decoder chosen = decHandle ? decHandle : g_published;
    auto dec = Decoders().Get(chosen);
    // A null output pointer is refused before the player is called, because nobody could receive
    // or close the handle opened.
    if (!dec || !out) return 1;
    const auto fn = dec->E().*Member;
    if (!fn) return 1;
    STREAMPLAY_Handle player = 0;
    // Any nonzero result from the player is reduced to 1, and the caller's output is left as it
    // was.
    if (fn(&player, args...) != 0) return 1;
    const uint32_t h = Records().Add(std::make_shared<PlayRecord>(PlayRecord{chosen, player}));
    if (h == 0) return 1;
    *out = h;
    return 0;
}

// Close operations: the player's close, then the record goes whatever the player said.
template <auto Member>
int32_t Close(VIDDEC_PlayHandle h) {
    // Removing the record before calling the player means that only one of two closing calls gets
    // it; the other returns 1 and the player's close is not repeated.
    auto record = Records().Remove(h);
    if (!record) return 1;
    // If the decoder has already gone, the player's close is skipped and the call still succeeds,
    // since the record itself has been removed.
    if (auto dec = Decoders().Get(record->decoder)) {
        if (const auto fn = dec->E().*Member) fn(record->player);
    }
    return 0;
}

// The player's 64-byte record into the caller's: words 0-3, 5 to 8, 4 to 10.
void CopyFileInfo(const STREAMPLAY_FileInfo& from, VIDDEC_FileInfo* to) {
    for (int i = 0; i < 4; ++i) to->word[i] = from.word[i];
    to->word[8] = from.word[5];
    to->word[10] = from.word[4];
}

__attribute__((constructor)) void OnLoad() { Log()->SetModuleName("libviddecoder"); }

// Removing the entry drops the table's reference. The decoder's destructor runs at that point,
// unless a call in progress still holds a reference; then it runs when that call ends.
__attribute__((destructor)) void OnUnload() {
    // The singleton goes with its table entry: the player's UnInitialize, then unload.
    if (g_singletonHandle) Decoders().Remove(g_singletonHandle);
    g_singletonHandle = 0;
    CLogFileA::ReleaseInstance();
}

}  // namespace

using E = PlayerEntries;

// Creates the decoder on the first call and returns the same handle on later ones; the argument is
// ignored. Because LoadPlayer does not report a missing library, a nonzero handle does not prove
// that a player was found.
VIDDECODER_API VIDDEC_Decoder VIDDEC_Initialize(int32_t) {
    if (!g_singletonHandle) g_singletonHandle = Decoders().Add(std::make_shared<CVidDecMDVR>());
    auto singleton = Decoders().Get(g_singletonHandle);
    // This branch is taken when the table gave no usable entry.
    if (!singleton || singleton->LoadPlayer() != 0) {
        Log()->WriteLog(2, "VIDDEC_Initialize fail");
        return 0;
    }
    Log()->WriteLog(2, "VIDDEC_Initialize");
    singleton->Initialize();
    g_published = g_singletonHandle;
    return g_published;
}

VIDDECODER_API VIDDEC_Decoder VIDDEC_GetDecHandle(void) { return g_published; }

// Calls the player's own UnInitialize and nothing more: the library stays loaded, and the decoder
// handle and play records stay in their tables. A later VIDDEC_Initialize finds the module loaded
// and returns the same handle.
VIDDECODER_API int32_t VIDDEC_UnInitialize(VIDDEC_Decoder dec) {
    auto d = Decoder(dec);
    if (!d) return 1;
    if (d->E().UnInitialize) d->E().UnInitialize();
    return 0;
}

// The player's result is passed on here, and a missing entry gives 1. The three operations that
// follow drop that result.
VIDDECODER_API int32_t VIDDEC_SetWaterEable(VIDDEC_Decoder dec, int32_t on) {
    auto d = Decoder(dec);
    if (!d) return 1;
    return d->E().SetWaterEable ? d->E().SetWaterEable(on) : 1;
}

// A 0 says only that the decoder exists. When the player lacks the entry, *length keeps the
// caller's value, so it should be set beforehand.
VIDDECODER_API int32_t VIDDEC_GetFileHeadLength(VIDDEC_Decoder dec, int32_t* length) {
    auto d = Decoder(dec);
    if (!d) return 1;
    if (d->E().GetFileHeadLength) d->E().GetFileHeadLength(length);
    return 0;
}

// As with the length, 0 does not show that the buffer was filled.
VIDDECODER_API int32_t VIDDEC_GetFileHead(VIDDEC_Decoder dec, uint8_t* buffer, int32_t size) {
    auto d = Decoder(dec);
    if (!d) return 1;
    if (d->E().GetFileHead) d->E().GetFileHead(buffer, size);
    return 0;
}

VIDDECODER_API int32_t VIDDEC_SetDDrawParam(VIDDEC_Decoder dec, int32_t value) {
    auto d = Decoder(dec);
    if (!d) return 1;
    if (d->E().SetDDrawParam) d->E().SetDDrawParam(value);
    return 0;
}

// The mapping itself needs no player, yet a known decoder is required. Type 0x63643100 gives
// 0x63643130, and a type not in the table gives 0x63643939. A null tag is accepted.
VIDDECODER_API int32_t VIDDEC_GetFrmType(VIDDEC_Decoder dec, uint32_t frameType, uint32_t* tag) {
    if (!Decoder(dec)) return 1;
    if (tag) *tag = viddec::FrameTag(frameType);
    return 0;
}

// The play handle serves only to find the decoder. The player's function takes no handle of its
// own, which is why this does not go through Forward.
VIDDECODER_API int32_t VIDDEC_IFrameToBMP(VIDDEC_PlayHandle h, const uint8_t* data, int32_t length, const char* path) {
    const Resolved r = Resolve(h);
    if (!r || !r.dec->E().IFrameToBMP) return 1;
    return r.dec->E().IFrameToBMP(data, length, path);
}

// Written out instead of using Open because it logs its stages and gives the player's handle back
// when no record can be made.
VIDDECODER_API int32_t VIDDEC_OpenPlayHandle(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle) {
    Log()->WriteLog(2, "VIDDEC_OpenPlayHandle 1");
    const VIDDEC_Decoder chosen = dec ? dec : g_published;
    auto d = Decoders().Get(chosen);
    Log()->WriteLog(2, "VIDDEC_OpenPlayHandle 2");
    if (!d) {
        Log()->WriteLog(2, "VIDDEC_OpenPlayHandle fail   2222");
        return 1;
    }
    Log()->WriteLog(2, "VIDDEC_OpenPlayHandle 3");
    STREAMPLAY_Handle player = 0;
    // The order of the tests matters: the output pointer and the entry are checked before the
    // player opens anything, so these failures leave nothing to close.
    if (!handle || !d->E().OpenPlayHandle || d->E().OpenPlayHandle(&player) != 0) {
        Log()->WriteLog(2, "VIDDEC_OpenPlayHandle fail");
        return 1;
    }
    const uint32_t h = Records().Add(std::make_shared<PlayRecord>(PlayRecord{chosen, player}));
    if (h == 0) {
        // Without a record no caller could ever name this player handle, so it is closed here.
        if (d->E().ClosePlayHandle) d->E().ClosePlayHandle(player);
        Log()->WriteLog(2, "VIDDEC_OpenPlayHandle fail");
        return 1;
    }
    // The number logged is the player's handle, not the one returned to the caller, so the two
    // need not match in a trace.
    Log()->WriteLog(2, "VIDDEC_OpenPlayHandle 4 %u", player);
    *handle = h;
    return 0;
}

VIDDECODER_API int32_t VIDDEC_ClosePlayHandle(VIDDEC_PlayHandle h) {
    Log()->WriteLog(2, "VIDDEC_ClosePlayHandle 1");
    // This lookup only chooses the log line. Close does its own, and returns 1 if another thread
    // removed the record in between.
    if (!Records().Get(h)) {
        Log()->WriteLog(2, "VIDDEC_ClosePlayHandle 3");
        return 1;
    }
    Log()->WriteLog(2, "VIDDEC_ClosePlayHandle 2");
    return Close<&E::ClosePlayHandle>(h);
}

VIDDECODER_API int32_t VIDDEC_SetPlayWnd(VIDDEC_PlayHandle h, STREAMPLAY_Window w) {
    return Forward<&E::SetPlayWnd>(h, w);
}
VIDDECODER_API int32_t VIDDEC_SetPlayWndEx(VIDDEC_PlayHandle h, STREAMPLAY_Window w, const STREAMPLAY_Rect* r,
                                           int32_t show) {
    return Forward<&E::SetPlayWndEx>(h, w, r, show);
}
VIDDECODER_API int32_t VIDDEC_AdjustedWndRect(VIDDEC_PlayHandle h) { return Forward<&E::AdjustedWndRect>(h); }
// Opens a stream on an existing play handle, so it uses Forward and not Open: no new record is
// made, and VIDDEC_CloseStream likewise leaves the play handle valid.
VIDDECODER_API int32_t VIDDEC_OpenStream(VIDDEC_PlayHandle h, const uint8_t* head, int32_t headLength,
                                         int32_t bufferSize, int32_t mode) {
    return Forward<&E::OpenStream>(h, head, headLength, bufferSize, mode);
}
// The lookup is there for the log; Forward repeats it. "SUC" is written before the player is
// called, so it means only that the handle was known.
VIDDECODER_API int32_t VIDDEC_StreamSetPlayBuffer(VIDDEC_PlayHandle h, int32_t frames) {
    if (!Records().Get(h)) {
        Log()->WriteLog(2, "VIDDEC_StreamSetPlayBuffer VIDDEC_FALSE");
        return 1;
    }
    Log()->WriteLog(2, "VIDDEC_StreamSetPlayBuffer SUC");
    return Forward<&E::StreamSetPlayBuffer>(h, frames);
}
VIDDECODER_API int32_t VIDDEC_SetStreamMode(VIDDEC_PlayHandle h, int32_t mode) {
    if (!Records().Get(h)) {
        Log()->WriteLog(2, "VIDDEC_SetStreamMode %d", 0);
        return 1;
    }
    Log()->WriteLog(2, "VIDDEC_SetStreamMode");
    return Forward<&E::SetStreamMode>(h, mode);
}
VIDDECODER_API int32_t VIDDEC_SetStreamAttr(VIDDEC_PlayHandle h, int32_t attr, int32_t value) {
    return Forward<&E::SetStreamAttr>(h, attr, value);
}
VIDDECODER_API int32_t VIDDEC_InputStreamData(VIDDEC_PlayHandle h, const uint8_t* data, int32_t length) {
    return Forward<&E::InputStreamData>(h, data, length);
}
VIDDECODER_API int32_t VIDDEC_InputFrameData(VIDDEC_PlayHandle h, const uint8_t* data, int32_t length, uint32_t tag,
                                             uint32_t stamp1, uint32_t stamp2) {
    return Forward<&E::InputFrameData>(h, data, length, tag, stamp1, stamp2);
}
VIDDECODER_API int32_t VIDDEC_CloseStream(VIDDEC_PlayHandle h) { return Forward<&E::CloseStream>(h); }
VIDDECODER_API int32_t VIDDEC_GetVideoFrameNum(VIDDEC_PlayHandle h, int32_t* count) {
    return Forward<&E::GetVideoFrameNum>(h, count);
}
VIDDECODER_API int32_t VIDDEC_GetSourceBufferRemain(VIDDEC_PlayHandle h, int32_t* remain) {
    return Forward<&E::GetSourceBufferRemain>(h, remain);
}
VIDDECODER_API int32_t VIDDEC_ResetStream(VIDDEC_PlayHandle h) { return Forward<&E::ResetStream>(h); }
// The player writes into a local, so it gets a valid pointer even when the caller passes null, and
// the caller's record changes only on success.
VIDDECODER_API int32_t VIDDEC_SearchFrame(VIDDEC_PlayHandle h, int32_t direction, uint32_t stampLow,
                                          uint32_t stampHigh, STREAMPLAY_FramePos* result) {
    STREAMPLAY_FramePos found{};
    const int32_t r = Forward<&E::SearchFrame>(h, direction, stampLow, stampHigh, &found);
    if (r == 0 && result) *result = found;
    return r;
}
VIDDECODER_API int32_t VIDDEC_SetDelayTime(VIDDEC_PlayHandle h, int32_t minMs, int32_t maxMs) {
    return Forward<&E::SetDelayTime>(h, minMs, maxMs);
}
// Like a stream, a file is opened on an existing play handle, which outlives VIDDEC_CloseFile and
// still needs VIDDEC_ClosePlayHandle.
VIDDECODER_API int32_t VIDDEC_OpenFile(VIDDEC_PlayHandle h, const char* path, int32_t reserved) {
    return Forward<&E::OpenFile>(h, path, reserved);
}
VIDDECODER_API int32_t VIDDEC_CloseFile(VIDDEC_PlayHandle h) { return Forward<&E::CloseFile>(h); }
VIDDECODER_API int32_t VIDDEC_GetFileInfo(VIDDEC_PlayHandle h, VIDDEC_FileInfo* info) {
    // Zeroed so that the copy below has defined values even if the player writes nothing.
    STREAMPLAY_FileInfo from{};
    const int32_t r = Forward<&E::GetFileInfo>(h, &from);
    // A 1 can come from Forward or from the player, so the handle is looked up again to tell them
    // apart. Only an unresolved handle is reported; for other results the record is copied and 0
    // returned, which gives zeros if the player has no such entry.
    if (r == 1 && !Resolve(h)) return 1;
    if (info) CopyFileInfo(from, info);
    return 0;
}
VIDDECODER_API int32_t VIDDEC_Play(VIDDEC_PlayHandle h) { return Forward<&E::Play>(h); }
VIDDECODER_API int32_t VIDDEC_Stop(VIDDEC_PlayHandle h) { return Forward<&E::Stop>(h); }
VIDDECODER_API int32_t VIDDEC_Pause(VIDDEC_PlayHandle h, int32_t pause) { return Forward<&E::Pause>(h, pause); }
VIDDECODER_API int32_t VIDDEC_OneByOne(VIDDEC_PlayHandle h) { return Forward<&E::OneByOne>(h); }
VIDDECODER_API int32_t VIDDEC_PlayOneIFrame(VIDDEC_PlayHandle h, int32_t forward) {
    return Forward<&E::PlayOneIFrame>(h, forward);
}
VIDDECODER_API int32_t VIDDEC_SetPlayRate(VIDDEC_PlayHandle h, int32_t rate) { return Forward<&E::SetPlayRate>(h, rate); }
VIDDECODER_API int32_t VIDDEC_GetPlayTime(VIDDEC_PlayHandle h, uint32_t* ms) { return Forward<&E::GetPlayTime>(h, ms); }
VIDDECODER_API int32_t VIDDEC_SetPlayTime(VIDDEC_PlayHandle h, uint32_t ms) { return Forward<&E::SetPlayTime>(h, ms); }
// The user pointer and callback go to the player as given. Nothing here keeps a copy, so the
// caller has to keep whatever user points at alive for as long as the player may call back.
VIDDECODER_API int32_t VIDDEC_SetEndCallBack(VIDDEC_PlayHandle h, void* user, STREAMPLAY_EndCB cb) {
    return Forward<&E::SetEndCallBack>(h, user, cb);
}
VIDDECODER_API int32_t VIDDEC_PlaySound(VIDDEC_PlayHandle h) { return Forward<&E::PlaySound>(h); }
VIDDECODER_API int32_t VIDDEC_StopSound(VIDDEC_PlayHandle h) { return Forward<&E::StopSound>(h); }
VIDDECODER_API int32_t VIDDEC_SetVolume(VIDDEC_PlayHandle h, int32_t volume) { return Forward<&E::SetVolume>(h, volume); }
VIDDECODER_API int32_t VIDDEC_SetDecCallBack(VIDDEC_PlayHandle h, void* user, STREAMPLAY_DecCB cb) {
    return Forward<&E::SetDecCallBack>(h, user, cb);
}
VIDDECODER_API int32_t VIDDEC_SetUsrDataBack(VIDDEC_PlayHandle h, void* user, STREAMPLAY_UsrDataCB cb) {
    return Forward<&E::SetUsrDataBack>(h, user, cb);
}
VIDDECODER_API int32_t VIDDEC_SetDisplayCallBack(VIDDEC_PlayHandle h, void* user, STREAMPLAY_DisplayCB cb) {
    return Forward<&E::SetDisplayCallBack>(h, user, cb);
}
VIDDECODER_API int32_t VIDDEC_SetDecCBEx(VIDDEC_PlayHandle h, void* user, STREAMPLAY_DecCBEx cb) {
    return Forward<&E::SetDecCBEx>(h, user, cb);
}
// Here the callback comes before the user pointer, the reverse of the other callback setters.
VIDDECODER_API int32_t VIDDEC_SetSourceBufCallBack(VIDDEC_PlayHandle h, int32_t threshold, STREAMPLAY_SourceBufCB cb,
                                                   void* user, int32_t reserved) {
    return Forward<&E::SetSourceBufCallBack>(h, threshold, cb, user, reserved);
}
VIDDECODER_API int32_t VIDDEC_CaptureBMP(VIDDEC_PlayHandle h, const char* path) { return Forward<&E::CaptureBMP>(h, path); }
VIDDECODER_API int32_t VIDDEC_CaptureJPEG(VIDDEC_PlayHandle h, const char* path) {
    return Forward<&E::CaptureJPEG>(h, path);
}
VIDDECODER_API int32_t VIDDEC_FlashWnd(VIDDEC_PlayHandle h) { return Forward<&E::FlashWnd>(h); }
VIDDECODER_API int32_t VIDDEC_SetPlayIFrame(VIDDEC_PlayHandle h, int32_t on) { return Forward<&E::SetPlayIFrame>(h, on); }
VIDDECODER_API int32_t VIDDEC_GetPlayStamp(VIDDEC_PlayHandle h, uint64_t* stamp) {
    return Forward<&E::GetPlayStamp>(h, stamp);
}
VIDDECODER_API int32_t VIDDEC_SetColorParams(VIDDEC_PlayHandle h, int32_t b, int32_t c, int32_t s, int32_t hue,
                                             int32_t mono) {
    return Forward<&E::SetColorParams>(h, b, c, s, hue, mono);
}
// Reads back four values, while VIDDEC_SetColorParams takes five: the mono value has no
// counterpart here.
VIDDECODER_API int32_t VIDDEC_GetColorParams(VIDDEC_PlayHandle h, int32_t* b, int32_t* c, int32_t* s, int32_t* hue) {
    return Forward<&E::GetColorParams>(h, b, c, s, hue);
}
VIDDECODER_API int32_t VIDDEC_ShowOSDText(VIDDEC_PlayHandle h, int32_t line, const char* text, int32_t x, int32_t y,
                                          int32_t bottom, uint32_t colour) {
    return Forward<&E::ShowOSDText>(h, line, text, x, y, bottom, colour);
}
VIDDECODER_API int32_t VIDDEC_SetMirrorMode(VIDDEC_PlayHandle h, int32_t mode) {
    return Forward<&E::SetMirrorMode>(h, mode);
}

VIDDECODER_API int32_t VIDDEC_MakeRecName(VIDDEC_Decoder dec, const SYSTEMTIME* start, const SYSTEMTIME* end,
                                          int32_t channel, int32_t type, char* out, int32_t outSize) {
    if (!Decoder(dec)) return 1;
    if (!start || !end || !out || outSize <= 0) return 1;
    const std::string name = viddec::MakeRecName(*start, *end, channel, type);
    // The name is never cut short: if it does not fit with its terminating zero, nothing is
    // written. Channels 0 to 8 need 44 bytes; channel 9 is written as "10" and needs 45.
    if (name.size() + 1 > size_t(outSize)) return 1;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return 0;
}

// There is no size argument, so the caller's buffer must hold at least 44 bytes: the 43 characters
// of the pattern and its terminating zero, which sizeof includes.
VIDDECODER_API int32_t VIDDEC_MakeRecFind(VIDDEC_Decoder dec, char* out) {
    if (!Decoder(dec)) return 1;
    if (!out) return 1;
    std::memcpy(out, viddec::kRecFindPattern, sizeof viddec::kRecFindPattern);
    return 0;
}

// The decoder argument is ignored, so this works before VIDDEC_Initialize. The path needs a
// separator before the name, and on failure the caller's record is unchanged.
VIDDECODER_API int32_t VIDDEC_GetRecFileInfo(VIDDEC_Decoder, const char* path, _tagRecFileInfo* info) {
    if (!path || !info) return 1;
    return viddec::ParseRecName(path, *info) ? 0 : 1;
}

// Writer, reader and audio handles share one table with play handles, and a record does not say
// which kind it holds. The caller has to pair each open with its own close, or the player's wrong
// close function gets the handle.
VIDDECODER_API int32_t VIDDEC_OpenWriter(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle, const char* path) {
    return Open<&E::OpenWriter>(dec, handle, path);
}
VIDDECODER_API int32_t VIDDEC_OpenWriterW(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle, const wchar_t* path) {
    return Open<&E::OpenWriterW>(dec, handle, path);
}
VIDDECODER_API int32_t VIDDEC_SetFileHead(VIDDEC_PlayHandle h, const uint8_t* head, int32_t length) {
    return Forward<&E::SetFileHead>(h, head, length);
}
VIDDECODER_API int32_t VIDDEC_WriteFrame(VIDDEC_PlayHandle h, const uint8_t* data, int32_t length, uint32_t tag,
                                         uint32_t stampLow, uint32_t stampHigh, int32_t r1, int32_t r2) {
    return Forward<&E::WriteFrame>(h, data, length, tag, stampLow, stampHigh, r1, r2);
}
VIDDECODER_API int32_t VIDDEC_CloseWriter(VIDDEC_PlayHandle h) { return Close<&E::CloseWriter>(h); }
VIDDECODER_API int32_t VIDDEC_OpenReader(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle, const char* path) {
    return Open<&E::OpenReader>(dec, handle, path);
}
// Stricter than VIDDEC_GetFileInfo: the result is returned as it is, and the caller's record is
// touched only when it is 0.
VIDDECODER_API int32_t VIDDEC_ReadFileInfo(VIDDEC_PlayHandle h, VIDDEC_FileInfo* info) {
    STREAMPLAY_FileInfo from{};
    const int32_t r = Forward<&E::ReadFileInfo>(h, &from);
    if (r == 0 && info) CopyFileInfo(from, info);
    return r;
}
VIDDECODER_API int32_t VIDDEC_ReadTimeOffset(VIDDEC_PlayHandle h, uint32_t ms, int64_t* offset) {
    return Forward<&E::ReadTimeOffset>(h, ms, offset);
}
VIDDECODER_API int32_t VIDDEC_CloseReader(VIDDEC_PlayHandle h) { return Close<&E::CloseReader>(h); }
// The player receives the callback before *handle is written, so the callback must not count on
// finding the handle there.
VIDDECODER_API int32_t VIDDEC_OpenAudioCapture(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle, void* user,
                                               STREAMPLAY_CaptureCB cb) {
    return Open<&E::OpenAudioCapture>(dec, handle, user, cb);
}
VIDDECODER_API int32_t VIDDEC_CloseAudioCapture(VIDDEC_PlayHandle h) { return Close<&E::CloseAudioCapture>(h); }
VIDDECODER_API int32_t VIDDEC_OpenAudioDecoder(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle) {
    return Open<&E::OpenAudioDecoder>(dec, handle);
}
VIDDECODER_API int32_t VIDDEC_AudioDecoderHead(VIDDEC_PlayHandle h, const uint8_t* head, int32_t length) {
    return Forward<&E::AudioDecoderHead>(h, head, length);
}
VIDDECODER_API int32_t VIDDEC_AudioDecoderWaveFormat(VIDDEC_PlayHandle h, int32_t* rate, int32_t* channels,
                                                     int32_t* bits, int32_t* kind) {
    return Forward<&E::AudioDecoderWaveFormat>(h, rate, channels, bits, kind);
}
VIDDECODER_API int32_t VIDDEC_AudioDecoderFrame(VIDDEC_PlayHandle h, const uint8_t* in, int32_t inLength, uint8_t* out,
                                                int32_t* outLength) {
    return Forward<&E::AudioDecoderFrame>(h, in, inLength, out, outLength);
}
VIDDECODER_API int32_t VIDDEC_CloseAudioDecoder(VIDDEC_PlayHandle h) { return Close<&E::CloseAudioDecoder>(h); }
// The kind follows the fresh player handle in the player's call, and a value the player refuses
// comes back as 1.
VIDDECODER_API int32_t VIDDEC_OpenAudioEncoder(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle, int32_t kind) {
    return Open<&E::OpenAudioEncoder>(dec, handle, kind);
}
VIDDECODER_API int32_t VIDDEC_AudioEncoderHead(VIDDEC_PlayHandle h, uint8_t* buffer, int32_t* length) {
    return Forward<&E::AudioEncoderHead>(h, buffer, length);
}
// Pointers and lengths reach the player as given. Nothing at this level checks them, so the output
// buffer must be large enough for what the player writes.
VIDDECODER_API int32_t VIDDEC_AudioEncoderFrame(VIDDEC_PlayHandle h, const uint8_t* pcm, int32_t pcmLength, uint8_t* out,
                                                int32_t* outLength) {
    return Forward<&E::AudioEncoderFrame>(h, pcm, pcmLength, out, outLength);
}
// Takes the same arguments as VIDDEC_AudioEncoderFrame but is a separate entry, so a player may
// have one and lack the other.
VIDDECODER_API int32_t VIDDEC_AudioEncOneFrame(VIDDEC_PlayHandle h, const uint8_t* pcm, int32_t pcmLength, uint8_t* out,
                                               int32_t* outLength) {
    return Forward<&E::AudioEncOneFrame>(h, pcm, pcmLength, out, outLength);
}
VIDDECODER_API int32_t VIDDEC_CloseAudioEncoder(VIDDEC_PlayHandle h) { return Close<&E::CloseAudioEncoder>(h); }
VIDDECODER_API int32_t VIDDEC_OpenAudioPlayer(VIDDEC_Decoder dec, VIDDEC_PlayHandle* handle) {
    return Open<&E::OpenAudioPlayer>(dec, handle);
}
VIDDECODER_API int32_t VIDDEC_InputAudioHead(VIDDEC_PlayHandle h, const uint8_t* head, int32_t length) {
    return Forward<&E::InputAudioHead>(h, head, length);
}
VIDDECODER_API int32_t VIDDEC_InputAudioData(VIDDEC_PlayHandle h, const uint8_t* data, int32_t length,
                                             uint32_t stampLow, uint32_t stampHigh) {
    return Forward<&E::InputAudioData>(h, data, length, stampLow, stampHigh);
}
VIDDECODER_API int32_t VIDDEC_SetAudioVolume(VIDDEC_PlayHandle h, int32_t volume) {
    return Forward<&E::SetAudioVolume>(h, volume);
}
VIDDECODER_API int32_t VIDDEC_PlayAudioSound(VIDDEC_PlayHandle h, int32_t on) { return Forward<&E::PlayAudioSound>(h, on); }
VIDDECODER_API int32_t VIDDEC_ResetAudioPlayer(VIDDEC_PlayHandle h) { return Forward<&E::ResetAudioPlayer>(h); }
// After this returns 0 the record is gone, whatever the player's close answered, and feeding audio
// to the old handle no longer reaches the player.
VIDDECODER_API int32_t VIDDEC_CloseAudioPlayer(VIDDEC_PlayHandle h) { return Close<&E::CloseAudioPlayer>(h); }
