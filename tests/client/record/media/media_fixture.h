#pragma once
// The picture and media windows against an in-process simulator with its media
// server: the platform client logged in to it, the media session library pointed at
// it, the media files of media-file alarms served by its media server, a small fleet
// in the common library, texts from the English language file and message tips
// answered by the test.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/msg_tip.h"
#include "client/devcmd/devcmd_fixture.h"
#include "device_downloads.h"
#include "fleetsim_support.h"
#include "media_server.h"
#include "mediasess/mediasess.h"
#include "sim_alarms.h"

namespace mediatest {

// A JPEG of one colour (what a test looks for on the screen).
inline std::vector<uint8_t> SolidJpeg(int w, int h, QColor color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 95);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// What a window showed, kept under screens/ of the test's folder for a look.
inline void SaveScreen(const QImage& shown, const char* name) {
    QDir().mkpath(QStringLiteral("screens"));
    shown.save(QStringLiteral("screens/media_%1.png").arg(QLatin1String(name)));
}

// A painted pixel of that colour (JPEG and scaling move it a little).
inline bool NearColor(QRgb got, QColor want) {
    return std::abs(qRed(got) - want.red()) < 24 && std::abs(qGreen(got) - want.green()) < 24 &&
           std::abs(qBlue(got) - want.blue()) < 24;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class MediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MEDIASESS_Initialize(0); }
    static void TearDownTestSuite() {
        MEDIASESS_UnInitialize();
        fdtest::KeepLoadedModules();
    }
    void SetUp() override {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        COMMONAPP_SetLoginInfo(L"127.0.0.1", 1, L"", L"admin", L"admin");
        COMMONCONFIG_Initialize(1);
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int) {
            tips.push_back(text);
            return 1;
        });
        devcmdtest::LoadClientFleet(devcmdtest::DefaultFleet());
        ASSERT_TRUE(fdtest::StartSimWithMedia(devcmdtest::SimFleetOf(devcmdtest::DefaultFleet()), sim, media));
        fleetsim::ServeMediaFilesThrough<fleetsim::MediaSessions, fleetsim::Recording>(
            media->sessions(),
            [](const std::string& d, int c, int w, int h) { return fleetsim::SnapshotJpeg(d, c, w, h); },
            [](int w, int h) { return fleetsim::EncodeTestPattern(w, h, 3, 3); });
        PLATLINK_RegLoginMsg(this, [](int msg, void* user) {
            if (msg == PLATLINK_LOGIN_OK) static_cast<MediaTest*>(user)->loggedIn = true;
        });
        ASSERT_EQ(PLATLINK_LoginDirSvr("127.0.0.1", sim->port(), "", "admin", "admin", 0), 0);
        ASSERT_TRUE(uitest::RunUntil([this] { return loggedIn.load(); }, 10000));
        PLATLINK_MCStartWork();
        MEDIASESS_SetDirSvr("127.0.0.1", sim->port());
        MEDIASESS_SetSession("SESSION0001");
    }
    void TearDown() override {
        fleetsim::ClearFeatures();
        fleetsim::SetMediaFileSink(nullptr);
        PLATLINK_MCStopWork();
        platlink::CIMngCmdMgr::Destroy();
        PLATLINK_LogoutDirSvr();
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        media.reset();
        if (sim) sim->Stop();
        sim.reset();
        fdclient::SetMsgTipHookForTesting(nullptr);
        uitest::ClearModalScripts();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
    }
    static QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
    bool TipShown(int id) const {
        for (const auto& t : tips)
            if (t == Text(id)) return true;
        return false;
    }

    fdtest::TempDir home_;
    std::unique_ptr<fleetsim::Server> sim;
    std::unique_ptr<fleetsim::MediaServer> media;
    std::atomic<bool> loggedIn{false};
    std::vector<QString> tips;
};

}  // namespace mediatest
