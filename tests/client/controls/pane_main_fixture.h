#pragma once
// The real main window logged in to fleetsim with the sample fleet, for the tests of
// the panes and windows an operator reaches from it: the device tree filled, the
// navigation column and its tool pane in place.
#include <memory>

#include "app_fixture.h"
#include "client/app/dlg_pane_cam.h"
#include "client/app/dlg_pane_nav.h"
#include "client/controls/msg_tip.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "foundation/controls/path_manager.h"

namespace fdpanetest {

class PaneMainFixture : public fdapptest::AppFixture {
protected:
    void LogIn(fleetsim::Fleet fleet = fdapptest::SampleFleet()) {
        fdui::CPathManager::SetAppDirForTesting(FD_BIN_DIR "/");  // the generated skin
        StartSim(std::move(fleet));
        main = MakeMain("admin", "admin");
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
        PLATLINK_MCStartWork();  // the application object's part: device commands are management commands
        working = true;
        ASSERT_TRUE(uitest::RunUntil([&] { return DevPane() && DevPane()->IsFilled(); }, 30000))
            << "the device tree did not fill";
        ASSERT_NE(main->GetPaneNav(), nullptr);
        cam = main->GetPaneNav()->GetPaneCam();
        ASSERT_NE(cam, nullptr);
    }
    void TearDown() override {
        fdclient::SetMsgTipHookForTesting(nullptr);
        if (main && main->GetSafeHwnd()) main->DestroyWindow();
        main.reset();
        uitest::RunPosted();
        if (working) PLATLINK_MCStopWork();
        AppFixture::TearDown();
    }
    fddevtree::CDlgPaneDev* DevPane() const { return static_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev()); }

    std::unique_ptr<fdapp::CCorvanaDlg> main;
    fdapp::CDlgPaneCam* cam = nullptr;
    bool working = false;
};

}  // namespace fdpanetest
