/*
 * Plays one wave file at a time on a worker thread and reports the result to a window by message.
 * Play first ends and joins the previous thread, then starts Run, which reads the file, parses it
 * and feeds the samples to ALSA in short slices. The atomic stop flag links the two sides: Stop
 * raises it, the slice loop polls it, and Run checks it before posting. Play lowers it again only
 * after the join, so an old thread cannot miss its stop.
 */
#include "play_wav.h"

#include <alsa/asoundlib.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "foundation/log_file.h"

namespace {

std::string AudioDevice() {
    const char* env = std::getenv("FLEETDESK_AUDIO_DEVICE");
    return env && *env ? env : "default";
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    // tellg gives -1 on failure, so the sign is tested before the cast to an unsigned size.
    if (size < 0 || size_t(size) > CPlayWav::kMaxFileBytes) return std::nullopt;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

}  // namespace

CPlayWav& CPlayWav::Instance() {
    static CPlayWav player;
    return player;
}

CPlayWav::~CPlayWav() { Stop(); }

uint32_t CPlayWav::Play(const std::string& path, port::HWND notify) {
    Stop();
    if (path.empty()) return 0;
    // Numbers start at 1, which keeps them apart from the 0 returned for an empty path.
    const uint32_t id = ++playId_;
    stop_ = false;
    playing_ = true;
    thread_ = std::thread([this, path, notify, id] { Run(path, notify, id); });
    return id;
}

void CPlayWav::Stop() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    playing_ = false;
}

void CPlayWav::Run(std::string path, port::HWND notify, uint32_t id) {
    bool ok = false;
    if (auto bytes = ReadFile(path)) {
        if (auto wav = ParseWav(bytes->data(), bytes->size())) {
            ok = PlayPcm(*wav);
            if (!ok && !stop_) TellOnce(path, "The sound device cannot play the file");
        } else {
            CLogFileA::GetInstance()->WriteLog(2, "CPlayWav: not a PCM wave file: %s", path.c_str());
            TellOnce(path, "The file is not a PCM wave file");
        }
    } else {
        CLogFileA::GetInstance()->WriteLog(2, "CPlayWav: cannot read %s", path.c_str());
        TellOnce(path, "The file cannot be opened");
    }
    if (!ok) ++failures_;
    // Cleared before the notice is posted, so a window handling it no longer finds this play
    // marked as running.
    playing_ = false;
    // A stopped play says nothing; a finished one tells its window, which plays the
    // next round; one that could not play says so, and the window gives up.
    if (!stop_) port::PostMessage(notify, MM_MCINOTIFY, ok ? MCI_NOTIFY_SUCCESSFUL : MCI_NOTIFY_FAILURE, port::LPARAM(id));
}

void CPlayWav::TellOnce(const std::string& path, const std::string& why) {
    {
        std::lock_guard lock(toldMu_);
        // Only the path is the key: a file that later fails for another reason stays silent too.
        if (!told_.insert(path).second) return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // the player's thread only posts; the main window's tip runs on the GUI thread
    const std::wstring text =
        (QString::fromStdString(why) + QStringLiteral(":\n") + QString::fromLocal8Bit(path.c_str())).toStdWString();
    QMetaObject::invokeMethod(
        app,
        [tips = std::weak_ptr<IWavTips*>(tips_), text] {
            if (auto link = tips.lock(); link && *link) (*link)->ShowMsgTip(text);
        },
        Qt::QueuedConnection);
}

bool CPlayWav::PlayPcm(const WavData& wav) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, AudioDevice().c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
    const snd_pcm_format_t format = wav.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(wav.channels),
                           unsigned(wav.sampleRate), 1, 200000) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    const size_t frameBytes = size_t(wav.channels) * size_t(wav.bitsPerSample / 8);
    // Counts whole frames; 16-bit stereo has 4 bytes per frame, so 10 bytes give 2 frames and the
    // rest is left out.
    const size_t total = wav.pcm.size() / frameBytes;
    // 50 ms slices, so a Stop is seen quickly.
    const size_t slice = std::max<size_t>(size_t(wav.sampleRate) / 20, 1);
    size_t done = 0;
    bool ok = true;
    while (done < total && !stop_) {
        const size_t n = std::min(slice, total - done);
        snd_pcm_sframes_t r = snd_pcm_writei(pcm, wav.pcm.data() + done * frameBytes, n);
        // After a successful recovery, for example from an underrun, r becomes 0: done stays put
        // and the same slice is written again. An error that cannot be recovered keeps r negative
        // and ends the loop.
        if (r < 0) r = snd_pcm_recover(pcm, int(r), 1) < 0 ? r : 0;
        if (r < 0) {
            ok = false;
            break;
        }
        done += size_t(r);
    }
    // Drop discards what is still buffered so a stop falls silent at once; drain waits until it
    // has sounded, so the success notice follows the end of the sound.
    if (stop_) snd_pcm_drop(pcm);
    else if (ok) snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return ok;
}
