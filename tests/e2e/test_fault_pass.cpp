// The fault pass: while a bus's two channels play and one of them records locally, the
// simulator stalls its media server, drops its session server for a while (FD_E2E_DROP_MS,
// 4 s here; the simulator's own default is 30 s), sends garbage on one channel and
// restarts, away for 6 s. The client shows each state, recovers by itself, keeps the recording that
// was already written, and the GUI thread keeps running its timers.
#include <atomic>
#include <filesystem>
#include <thread>
#include <map>

#include "client/video/dlg_pane_preview.h"
#include "client/video/pv_frame_wnd.h"
#include "client/video/video_record.h"
#include "fleetbase/fleet/common_fleet.h"
#include "scenario.h"

using namespace fde2e;

namespace {

// Regular files under `root` by path, with their sizes.
std::map<std::string, uintmax_t> Files(const std::filesystem::path& root) {
    std::map<std::string, uintmax_t> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != decltype(it)(); it.increment(ec))
        if (it->is_regular_file(ec)) out[it->path().string()] = it->file_size(ec);
    return out;
}

class FaultPassDay : public OperatorDay {
protected:
    void SetUp() override {
        OperatorDay::SetUp();
        auto& t = mediasess::GetTimings();
        t.silenceMs = 3000;  // a silent live session is noticed after 3 s
        StartPlatform(fdapptest::SampleFleet());
        faults = std::make_unique<fleetsim::FaultPass>(*sim, *media, EnvInt("FD_E2E_DROP_MS", 4000));
    }
    void TearDown() override {
        faults.reset();
        OperatorDay::TearDown();
    }
    uint64_t Pictures(int window) const { return page->GetFrameWnd(window)->PicturesShown(); }
    // True when the window shows new pictures within `ms`.
    bool Moving(int window, int ms) {
        const uint64_t from = Pictures(window);
        return uitest::RunUntil([&] { return Pictures(window) > from + 5; }, ms);
    }
    std::string WindowText(int window) const {
        return QString::fromStdWString(page->GetFrameWnd(window)->VideoText()).toStdString();
    }
    // Bytes of the local recordings in their folder.
    uintmax_t RecordedBytes() const {
        uintmax_t n = 0;
        for (const auto& [path, size] : Files(recordings)) n += size;
        return n;
    }

    std::unique_ptr<fleetsim::FaultPass> faults;
    CDlgPaneView* page = nullptr;
    std::filesystem::path recordings;
};

TEST_F(FaultPassDay, StallDropGarbageRestartRecoverAndKeepTheRecording) {
    LogIn("admin", "admin");
    CDlgPanePreview* video = main->GetPanePreview();
    ASSERT_NE(video, nullptr);
    const FleetHandle bus = COMMONMGRVEHI_FindDvsDeviceByIDNO("BUS-101");
    ASSERT_NE(bus, 0u);
    const int busId = COMMONVEHICLE_GetDeviceInfo(bus)->nID;
    video->RequestVehicle(fleetbase::VehicleId(busId), 2, 1);
    page = video->GetCurPageView();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Moving(0, 30000) && Moving(1, 30000)) << "live video did not start";

    // A local recording of the first channel, a few seconds of it on disk.
    page->GetFrameWnd(0)->StartLocalRecord();
    ASSERT_TRUE(page->GetFrameWnd(0)->IsRecording());
    std::wstring file;
    for (int stream : {0, 1})
        if (file.empty()) file = CVideoRecord::Instance().GetRecFileName(fleetbase::VehicleId(busId), 0, stream);
    ASSERT_FALSE(file.empty());
    // the recordings of this user: <folder>/<identity>/<day>/<file>
    recordings = std::filesystem::path(QString::fromStdWString(file).toStdString()).parent_path().parent_path();
    std::printf("recording into %s\n", QString::fromStdWString(file).toUtf8().constData());
    ASSERT_TRUE(uitest::RunUntil([&] { return RecordedBytes() > 20000; }, 20000)) << "nothing recorded";
    watchdog.Start();
    qint64 worst = 0;

    // 1. The media server stalls: the pictures stop, the windows say so, and once the
    //    server sends again the windows play again without the operator.
    faults->StallMedia(true);
    uitest::RunUntil([] { return false; }, 1000);
    const uint64_t stalledAt = Pictures(0);
    uitest::RunUntil([] { return false; }, 4000);
    EXPECT_LE(Pictures(0), stalledAt + 2) << "pictures went on during the stall";
    std::printf("window 1 during the stall: mode %d, \"%s\"\n", page->GetFrameWnd(0)->Mode(), WindowText(0).c_str());
    Screen("30_media_stalled");
    const uintmax_t recordedBeforeFaults = RecordedBytes();
    faults->StallMedia(false);
    EXPECT_TRUE(Moving(0, 60000)) << "window 1 did not recover from the stall: \"" << WindowText(0) << '"';
    EXPECT_TRUE(Moving(1, 60000)) << "window 2 did not recover from the stall: \"" << WindowText(1) << '"';
    worst = std::max(worst, watchdog.EndPhase("the media server stalled"));

    // 2. The session server drops out: the client goes offline, logs in again by itself.
    const int offline = main->offlineLines(), online = main->onlineLines();
    faults->DropSession();
    ASSERT_TRUE(uitest::RunUntil([&] { return main->offlineLines() > offline; }, 30000))
        << "the lost session was not noticed";
    Screen("31_session_dropped");
    ASSERT_TRUE(uitest::RunUntil([&] { return main->onlineLines() > online; }, faults->dropMs() + 60000))
        << "the client did not log in again";
    EXPECT_FALSE(faults->SessionDropped());
    EXPECT_TRUE(Moving(0, 30000)) << "live video did not survive the session drop";
    worst = std::max(worst, watchdog.EndPhase("the session server was away"));

    // 3. Garbage between the frames of the second channel: the other window plays on,
    //    the garbled one plays again once the garbage stops.
    faults->GarbageOn("50001", 1);
    EXPECT_TRUE(Moving(0, 20000)) << "the clean channel stopped";
    uitest::RunUntil([] { return false; }, 3000);
    std::printf("window 2 with garbage: mode %d, \"%s\"\n", page->GetFrameWnd(1)->Mode(), WindowText(1).c_str());
    Screen("32_garbage_channel");
    faults->GarbageOn({}, 0);
    EXPECT_TRUE(Moving(1, 60000)) << "the garbled channel did not recover: \"" << WindowText(1) << '"';
    worst = std::max(worst, watchdog.EndPhase("one channel sent garbage"));

    // 4. The whole simulator restarts on the same ports, away for 6 s meanwhile: the
    //    client goes offline, logs in to the new simulator and its windows play again.
    faults.reset();
    const int offline2 = main->offlineLines(), online2 = main->onlineLines();
    std::atomic<int> restarted{-1};
    std::thread restart([&] { restarted = fleetsim::RestartSimulator(sim, media, 1, 6000) ? 1 : 0; });
    ASSERT_TRUE(uitest::RunUntil([&] { return restarted >= 0; }, 60000));
    restart.join();
    ASSERT_EQ(restarted, 1);
    EXPECT_GT(main->offlineLines(), offline2) << "the restart was not noticed";
    faults = std::make_unique<fleetsim::FaultPass>(*sim, *media, EnvInt("FD_E2E_DROP_MS", 4000));
    EXPECT_TRUE(uitest::RunUntil([&] { return main->onlineLines() > online2; }, 90000))
        << "no new login after the restart (offline lines " << main->offlineLines() - offline2 << ")";
    EXPECT_TRUE(Moving(0, 90000)) << "window 1 did not play after the restart: \"" << WindowText(0) << '"';
    EXPECT_TRUE(Moving(1, 90000)) << "window 2 did not play after the restart: \"" << WindowText(1) << '"';
    Screen("33_after_restart");
    worst = std::max(worst, watchdog.EndPhase("the simulator restarted"));

    // The recording: nothing written before the faults is lost.
    page->GetFrameWnd(0)->StopLocalRecord();
    uitest::RunPosted(500);
    EXPECT_GE(RecordedBytes(), recordedBeforeFaults);
    for (const auto& [path, size] : Files(recordings)) std::printf("recorded: %s %ju bytes\n", path.c_str(), size);
    std::printf("worst GUI-thread gap of the fault pass: %lld ms\n", static_cast<long long>(worst));
    EXPECT_LT(worst, kFreezeMs);
}

}  // namespace
