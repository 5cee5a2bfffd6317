// The second-screen pop-out with two screens side by side as one desktop (the
// offscreen platform given two screens): with multi-screen on, the map (layouts 0
// and 2) or the video area (1 and 3) leaves the main window for the other screen
// and comes back when it is off.
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app_fixture.h"
#include "client/video/dlg_pane_preview.h"

using namespace fdapptest;
using namespace portui;

namespace {

class SecondScreen : public AppFixture {
protected:
    void SetUp() override {
        // before the application object exists: it reads its screens from this file
        static const std::string config = [] {
            const std::string path = std::string(FD_BUILD_DIR) + "/tests/two_screens.json";
            std::ofstream out(path);
            out << R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false, "screens": [
  {"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "right", "x": 1920, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
            return path;
        }();
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
        AppFixture::SetUp();
    }
};

}  // namespace

TEST_F(SecondScreen, MapOrVideoGoToTheOtherScreenAndComeBack) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "Qt sees one screen";
    const QRect second = QGuiApplication::screens().at(1)->geometry();
    ASSERT_EQ(second.left(), 1920);
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    fdapp::CDlgMain* content = main->GetDlgMain();
    CWnd* map = content->GetPaneMapManager();
    CWnd* video = main->GetPanePreview();
    ASSERT_TRUE(map && video);
    const QRect screen = fdapp::CDlgMain::GetMonitorRect(second);
    COMMONINI_WriteIniInt(90, 1);
    struct Case {
        int layout;
        bool mapAway;
    } cases[] = {{2, true}, {1, false}, {0, true}, {3, false}};
    for (const Case& c : cases) {
        main->SwitchLayout(c.layout, 0);
        content->RecalcLayout();
        uitest::RunPosted(200);
        CWnd* away = c.mapAway ? map : video;
        CWnd* stays = c.mapAway ? video : map;
        EXPECT_EQ(away->GetParent(), nullptr) << c.layout;
        EXPECT_TRUE(away->IsWindowVisible()) << c.layout;
        EXPECT_EQ(away->GetWindowRect(), screen) << c.layout;
        EXPECT_EQ(stays->GetParent(), content) << c.layout;
        EXPECT_TRUE(main->GetWindowRect().contains(stays->GetWindowRect())) << c.layout;
    }
    // multi-screen off: both come home
    COMMONINI_WriteIniInt(90, 0);
    main->SwitchLayout(2, 0);
    content->RecalcLayout();
    uitest::RunPosted(200);
    EXPECT_EQ(map->GetParent(), content);
    EXPECT_EQ(video->GetParent(), content);
    EXPECT_TRUE(main->GetWindowRect().contains(map->GetWindowRect()));
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
    EXPECT_FALSE(main->m_hWnd);
}
