#pragma once
// The shell fixture with the simulated platform and media server: the voice calls
// (talkback, monitoring, broadcast) run real media sessions against the simulator,
// ALSA's "null" device standing in for microphone and speaker.
#include <dlfcn.h>

#include <cstdio>
#include <memory>

#include "client/video/voice_talkback.h"
#include "fleetsim_support.h"
#include "media_server.h"
#include "mediasess/mediasess.h"
#include "mediasess/timings.h"
#include "port/paths.h"
#include "server.h"
#include "main_tools_fixture.h"

namespace fdtest {

class TalkFixture : public MainToolsFixture {
protected:
    static constexpr int kVehicles = 3;

    static void SetUpTestSuite() {
        auto& t = mediasess::GetTimings();
        t.addrReplyMs = 600;
        t.addrRetryMs = 300;
        t.connectMs = 1000;
        t.firstReplyMs = 2000;
        t.purgeMs = 200;
        t.silenceMs = 3000;
        uitest::App();
        // the stream player captures and plays the sound; it stays loaded to the end
        dlopen((port::GetAppDir() + "plugin/MDVR/libstreamplay.so").c_str(), RTLD_NOW | RTLD_NODELETE);
        MEDIASESS_Initialize(0);
    }

    void SetUp() override {
        MainToolsFixture::SetUp();
        const std::string conf = home_.path().string() + "/asound.conf";
        if (std::FILE* f = std::fopen(conf.c_str(), "w")) {
            std::fputs("pcm.!default { type null }\npcm.null { type null }\n", f);
            std::fclose(f);
        }
        ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        ASSERT_TRUE(StartSimWithMedia(FourChannelFleet(kVehicles), sim, media));
        MEDIASESS_SetDirSvr("127.0.0.1", sim->port());
        MEDIASESS_SetSession("SESSION0001");
    }

    void TearDown() override {
        CVoiceTalkback::Release();
        CVoiceMonitor::Release();
        CVoiceBroadcast::Instance().Stop();
        CVoiceBroadcast::Instance().SetNotify(port::HWND(), 0);
        uitest::RunPosted(200);
        KeepLoadedModules();
        if (media) media->Stop();
        if (sim) sim->Stop();
        MainToolsFixture::TearDown();
    }

    std::unique_ptr<fleetsim::Server> sim;
    std::unique_ptr<fleetsim::MediaServer> media;
};

}  // namespace fdtest
