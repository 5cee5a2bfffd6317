// The wave player tells the operator once when a file cannot be played: a missing
// file and a file that is not a wave each give one tip on the GUI thread, their
// repeats give none, and a file that plays gives none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <chrono>
#include <string>
#include <vector>

#include "client/alarm/play_wav.h"
#include "port/ui/portui.h"
#include "port/ui/testing/uitest.h"
#include "temp_dir.h"

namespace {

// The main window's tip, as the player's link sees it.
struct TipsSeen : IWavTips {
    std::vector<std::wstring> texts;
    void ShowMsgTip(const std::wstring& text) override { texts.push_back(text); }
    size_t size() const { return texts.size(); }
    const std::wstring& operator[](size_t i) const { return texts[i]; }
};

// A short mono 8 kHz 8-bit wave file.
std::string WaveBytes() {
    // At 8000 samples a second, 800 samples last 0.1 s, so a good play ends well inside the tests'
    // 10 second waits.
    const uint32_t samples = 800;
    std::string w = "RIFF";
    // RIFF numbers are little-endian, so the lowest byte goes out first whatever the host's byte
    // order: 836 becomes 44 03 00 00 in hex.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(char((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) w.push_back(char((v >> (8 * i)) & 0xFF)); };
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data header make 36, plus 800 samples gives 836.
    u32(36 + samples);
    w += "WAVEfmt ";
    // In order: fmt length 16, PCM, one channel, sample rate, bytes a second, bytes a frame, bits
    // a sample. One byte a frame makes both rates 8000.
    u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
    w += "data";
    u32(samples);
    // Unsigned 8-bit samples rest at 128. The ramp climbs from 128 to 188 in steps of 4 and
    // repeats every 16 samples, so no value leaves the byte's range.
    for (uint32_t i = 0; i < samples; ++i) w.push_back(char(128 + (i % 16) * 4));
    return w;
}

TEST(WavePlayerTip, AFileThatCannotPlayIsToldOnce) {
    uitest::App();
    ::setenv("FLEETDESK_AUDIO_DEVICE", "null", 1);
    fdtest::TempDir dir;
    const std::string missing = dir.str() + "missing.wav", text = dir.str() + "notes.wav", good = dir.str() + "ok.wav";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // player opens the file.
    std::ofstream(text) << "not a wave file";
    std::ofstream(good, std::ios::binary) << WaveBytes();
    TipsSeen tips;
    // Declared after the tips it links to, so the player is destroyed first.
    CPlayWav player;
    player.Link(&tips);
    auto play = [&](const std::string& path) {
        player.Play(path, 0);
        EXPECT_TRUE(uitest::RunUntil([&] { return !player.IsPlaying(); }, 10000)) << path;
        // The play can be over while its tip is still queued for the GUI thread; the count is
        // right only once the queue has run.
        uitest::RunPosted();
    };
    // The steps share one player and their order matters: tipsAfter is the running total. The last
    // step returns to the first file after others were played, so remembering just the latest
    // failure would not pass.
    const struct {
        const std::string& path;
        size_t tipsAfter;
        const char* what;
    } steps[] = {
        {missing, 1, "a missing file is told"},
        {missing, 1, "its repeat is not"},
        {text, 2, "a file that is not a wave is told"},
        {text, 2, "its repeat is not"},
        {good, 2, "a file that plays says nothing"},
        {missing, 2, "the first file still says nothing"},
    };
    for (const auto& s : steps) {
        play(s.path);
        EXPECT_EQ(tips.size(), s.tipsAfter) << s.what;
    }
    // Stops the test here on a wrong count, before the two tips are indexed.
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_NE(tips[0].find(std::wstring(missing.begin(), missing.end())), std::wstring::npos);
    EXPECT_NE(tips[1].find(std::wstring(text.begin(), text.end())), std::wstring::npos);
    // Three plays of the missing file and two of the text file; the good one adds nothing.
    EXPECT_EQ(player.failures(), 5u) << "every failed play still counts";
}

TEST(WavePlayerTip, ATipLeftBehindByAPlayerThatIsGoneOrUnlinkedSaysNothing) {
    uitest::App();
    ::setenv("FLEETDESK_AUDIO_DEVICE", "null", 1);
    fdtest::TempDir dir;
    TipsSeen tips;
    // Both rounds share one tip list, so a tip from either would show in the count.
    for (const bool unlinkFirst : {false, true}) {
        auto player = std::make_unique<CPlayWav>();
        player->Link(&tips);
        player->Play(dir.str() + (unlinkFirst ? "unlinked.wav" : "gone.wav"), 0);
        // waits without running the GUI thread's queue, so the tip stays queued
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (player->IsPlaying() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        // The loop above also ends on its time limit; this tells a finished play from one still
        // running.
        ASSERT_FALSE(player->IsPlaying());
        // the player (or its link) goes before the GUI thread runs the tip
        if (unlinkFirst) player->Link(nullptr);
        else player.reset();
        uitest::RunPosted();
        EXPECT_EQ(tips.size(), 0u) << (unlinkFirst ? "unlinked" : "gone");
    }
}

TEST(WavePlayerTip, AFailedPlayIsPostedAsAFailureAndAGoodOneAsSuccess) {
    uitest::App();
    ::setenv("FLEETDESK_AUDIO_DEVICE", "null", 1);
    fdtest::TempDir dir;
    const std::string missing = dir.str() + "missing.wav", text = dir.str() + "notes.wav", good = dir.str() + "ok.wav";
    std::ofstream(text) << "not a wave file";
    std::ofstream(good, std::ios::binary) << WaveBytes();
    std::vector<std::pair<port::WPARAM, port::LPARAM>> notices;
    portui::CWnd sink;
    ASSERT_TRUE(sink.Create(nullptr, QRect(0, 0, 10, 10), 0, portui::WS_POPUP));
    sink.MapMessage(MM_MCINOTIFY, [&](portui::WPARAM w, portui::LPARAM l) {
        notices.emplace_back(w, l);
        return portui::LRESULT(0);
    });
    CPlayWav player;
    const struct {
        const std::string& path;
        port::WPARAM told;
    } cases[] = {{missing, MCI_NOTIFY_FAILURE}, {text, MCI_NOTIFY_FAILURE}, {good, MCI_NOTIFY_SUCCESSFUL}};
    for (const auto& c : cases) {
        // Emptied before each play, so the front notice belongs to this case.
        notices.clear();
        const uint32_t id = player.Play(c.path, sink.GetSafeHwnd());
        ASSERT_TRUE(uitest::RunUntil([&] { return !notices.empty(); }, 10000)) << c.path;
        EXPECT_EQ(notices.front().first, c.told) << c.path << ": a play that failed is not told as played";
        // The notice carries the number Play returned, which ties it to its own play.
        EXPECT_EQ(uint32_t(notices.front().second), id);
    }
    sink.DestroyWindow();
}

}  // namespace
