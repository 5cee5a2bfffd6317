#include "client_start.h"

#include <stdlib.h>

#include <QtCore/QString>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "client/app/app_msg_tip.h"
#include "client/app/client_app.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/video/video_platform.h"
#include "foundation/controls/img_base.h"
#include "foundation/controls/path_manager.h"
#include "foundation/language.h"
#include "platlink/platlink.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"

namespace fdbench {

void LinkVideoPlatform() {
    VideoPlatformLink& link = VideoPlatform();
    link.sendPtz = &PLATLINK_MCSendPtz;
    link.setVideoColor = &PLATLINK_MCSetVideoColor;
    link.releaseMsg = &PLATLINK_MCReleaseMsg;
    link.releaseHandle = &PLATLINK_MCReleaseHandle;
}

void PrintMessageTips() {
    fdapp::SetMsgTipRunner([](const QString& text, int) {
        std::fprintf(stderr, "tip: %s\n", text.toUtf8().constData());
        return 1;
    });
}

ClientStart::ClientStart(const std::string& name) {
    ::setenv("FLEETDESK_AUDIO_DEVICE", "null", 1);
    std::string home = "/tmp/" + name + "-XXXXXX";
    if (mkdtemp(home.data())) {
        ::setenv("FLEETDESK_HOME", home.c_str(), 1);
        home_ = home;
    }
    // the build's program folder: the skin, the language files, the plug-ins
    port::SetAppDirOverride(FD_BIN_DIR "/");
    fdui::CPathManager::SetAppDirForTesting(FD_BIN_DIR "/");
    uitest::App();
    app_ = std::make_unique<fdapp::CTavoClientApp>();
    app_->StartUp();
    // The language file is found in the program folder of the common library: a
    // benchmark bound to the shared library (whose folder is the benchmark's own)
    // reads the English file of the build's program folder instead. Windows
    // without their texts would say nothing of the program.
    if (CLanguage::GetInstance()->GetLangFile().empty())
        CLanguage::GetInstance()->SetLangFile(FD_BIN_DIR "/Language/english");
    if (CLanguage::GetInstance()->GetLangFile().empty())
        std::fprintf(stderr, "client start: no language file under %s\n", FD_BIN_DIR);
    LinkVideoPlatform();
    PrintMessageTips();
}

ClientStart::~ClientStart() {
    app_->ShutDown();
    fdui::WaitImagePrefetch();
    // the run's data root goes with it
    std::error_code ec;
    if (!home_.empty()) std::filesystem::remove_all(home_, ec);
}

std::unique_ptr<fdapp::CCorvanaDlg> ClientStart::NewMainWindow(int port, int loginTimeoutMs) {
    auto main = std::make_unique<fdapp::CCorvanaDlg>(app_.get());
    app_->SetMainWindow(main.get());
    fdapp::LoginPrefill p;
    p.server = QStringLiteral("127.0.0.1");
    p.port = port;
    p.user = QStringLiteral("admin");
    p.password = QStringLiteral("admin");
    p.autoLogin = true;
    main->SetPrefill(p);
    uitest::ScriptNextModal([](portui::CDialog&) {}, loginTimeoutMs);
    return main;
}

bool ClientStart::Usable(fdapp::CCorvanaDlg& main) {
    if (!main.started()) return false;
    const auto* pane = static_cast<const fddevtree::CDlgPaneDev*>(main.GetPaneDev());
    return pane && pane->IsFilled();
}

bool ClientStart::RunUntilUsable(fdapp::CCorvanaDlg& main, int timeoutMs) {
    return uitest::RunUntil([&main] { return Usable(main); }, timeoutMs);
}

void ClientStart::Close(std::unique_ptr<fdapp::CCorvanaDlg> main) {
    if (!main) return;
    if (main->m_hWnd) main->SendMessage(portui::WM_CLOSE);
    uitest::RunPosted(200);
    main.reset();
    app_->SetMainWindow(nullptr);
}

}  // namespace fdbench
