// The traffic settings window opened from a vehicle's menu in the real main window
// shows every text whole (the settlement day's caption and unit among them) in
// English, in Chinese and with every text doubled, at 100% and 150% scale. Each
// configuration needs its own process (ctest runs the discovered tests one by one).
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "client/devcmd/transfer/dlg_dev_3g_config.h"
#include "client/windows/layout_check.h"
#include "client/windows/window_registry.h"
#include "fleetbase/ui/common_ui.h"
#include "pane_main_fixture.h"
#include "port/codepage.h"

using namespace portui;

namespace {

enum class Texts { English, Chinese, Doubled };
struct Config {
    int scalePercent;
    Texts texts;
    const char* tag;
};

// The English texts, each followed by a copy of itself (placeholders in the first only).
std::string WriteDoubledTexts(const std::string& dir) {
    const std::string out = dir + "/doubled";
    std::ifstream in(std::string(FD_SOURCE_DIR) + "/res/Language/english");
    std::ofstream o(out);
    std::string line;
    bool strings = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') strings = line == "[STRING]";
        const auto eq = line.find('=');
        if (!strings || line.empty() || line[0] == ';' || eq == std::string::npos) {
            o << line << '\n';
            continue;
        }
        std::string value = line.substr(eq + 1);
        const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
        if (quoted) value = value.substr(1, value.size() - 2);
        std::string copy;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '%' && i + 1 < value.size()) {
                ++i;
                continue;
            }
            copy += value[i];
        }
        o << line.substr(0, eq + 1) << (quoted ? "\"" : "") << value << copy << (quoted ? "\"" : "") << '\n';
    }
    return out;
}

class TrafficSettingsFit : public fdpanetest::PaneMainFixture, public ::testing::WithParamInterface<Config> {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance())
            qputenv("QT_SCALE_FACTOR", QByteArray::number(GetParam().scalePercent / 100.0));
        PaneMainFixture::SetUp();
        const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        if (std::abs(ratio - GetParam().scalePercent / 100.0) > 0.01)
            GTEST_SKIP() << "this process runs at scale " << ratio << "; each configuration needs its own";
        if (GetParam().texts == Texts::Doubled)
            CLanguage::GetInstance()->SetLangFile(WriteDoubledTexts(dir.path().string()));
        if (GetParam().texts == Texts::Chinese) {
            ASSERT_NE(CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/chinese"), 0);
        }
    }
};

TEST_P(TrafficSettingsFit, EveryTextShowsWhole) {
    // the skin pictures and colours of the program's own folder, as the program reads them
    fdui::CPathManager::SetAppDirForTesting(FD_BIN_DIR "/");
    COMMONUI_Initialize(port::Utf8ToWide(fdui::CPathManager::Get().GetSkinPath()));
    // a platform whose server keeps traffic statistics (bit 3 of its configuration word)
    fleetsim::Fleet fleet = fdapptest::SampleFleet();
    for (fleetsim::User& u : fleet.users) u.serverConfig |= 8;
    LogIn(std::move(fleet));
    // the first vehicle whose menu offers the traffic settings, chosen in its menu
    fddevtree::CDlgPaneDev& pane = *DevPane();
    CTreeCtrl& tree = pane.Tree();
    HTREEITEM vehicle = nullptr;
    std::vector<HTREEITEM> todo;
    for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i)) todo.push_back(i);
    for (size_t at = 0; at < todo.size() && !vehicle; ++at) {
        if (pane.SelOf(todo[at]).kind == devtree_dialogs::DevPaneSel::kVehicle) {
            CMenu menu;
            pane.Commands().BuildMenu(menu, pane.SelOf(todo[at]));
            if (fdwindows::MenuOffers(menu, 32950)) vehicle = todo[at];
        }
        for (HTREEITEM c = tree.GetChildItem(todo[at]); c; c = tree.GetNextSiblingItem(c)) todo.push_back(c);
    }
    ASSERT_NE(vehicle, nullptr) << "no vehicle offers the traffic settings";
    tree.SelectItem(vehicle);

    bool ran = false;
    uitest::ScriptNextModal([&](CDialog& d) {
        ran = true;
        ASSERT_NE(dynamic_cast<fdtransfer::CDlgDev3gConfig*>(&d), nullptr);
        // as it shows once the device's traffic was read
        const QString reading = Text(68024);
        EXPECT_TRUE(uitest::RunUntil([&] { return d.GetDlgItemText(fdtransfer::CDlgDev3gConfig::IDC_STATUS) != reading; },
                                     15000))
            << "the traffic was not read";
        uitest::RunPosted(2000);
        for (UINT id : {1277u, 1267u}) {
            CWnd* label = d.GetDlgItem(id);
            ASSERT_NE(label, nullptr);
            EXPECT_FALSE(label->GetWindowText().trimmed().isEmpty()) << id;
        }
        for (const fdwindows::LayoutFault& f : fdwindows::CheckLayout(d.widget()))
            ADD_FAILURE() << GetParam().tag << ": " << f.Describe().toStdString();
        d.EndDialog(IDCANCEL);
    });
    uitest::ChooseNextMenu(32950);
    pane.SendMessage(fddevtree::WM_DEV_CONTEXTMENU, 0, 0);
    EXPECT_TRUE(uitest::RunUntil([&] { return ran; }, 15000)) << "the traffic settings did not open";
    uitest::RunPosted(2000);
}

INSTANTIATE_TEST_SUITE_P(Configs, TrafficSettingsFit,
                         ::testing::Values(Config{100, Texts::English, "en-100"}, Config{100, Texts::Chinese, "zh-100"},
                                           Config{100, Texts::Doubled, "doubled-100"},
                                           Config{150, Texts::English, "en-150"}, Config{150, Texts::Chinese, "zh-150"},
                                           Config{150, Texts::Doubled, "doubled-150"}),
                         [](const ::testing::TestParamInfo<Config>& i) {
                             std::string s = i.param.tag;
                             for (char& c : s)
                                 if (c == '-') c = '_';
                             return s;
                         });

}  // namespace

// A command the platform client could not send (no session) is said so at once: the
// window neither reads, saves nor clears for ever.
TEST(TrafficSettingsUnsent, ACommandNotSentIsReportedAndWaitsForNothing) {
    uitest::App();
    fdapptest::PrepareProgram();
    PLATLINK_LogoutDirSvr();
    char host[80] = {0}, session[64] = {0};
    unsigned short port = 0;
    if (PLATLINK_GetDirSvr(host, sizeof host, &port, session, sizeof session) == 0)
        GTEST_SKIP() << "a session of an earlier test in this process is still held by the platform client";
    fdtransfer::CDlgDev3gConfig dlg;
    ASSERT_TRUE(dlg.Create(fdtransfer::CDlgDev3gConfig::IDD, nullptr));
    const QString status = dlg.GetDlgItemText(fdtransfer::CDlgDev3gConfig::IDC_STATUS);
    const QString failed = QString::fromStdWString(CLanguage::GetInstance()->GetString(68023));
    EXPECT_TRUE(status.startsWith(failed) && status.size() > failed.size()) << status.toStdString();
    EXPECT_FALSE(dlg.GetDlgItem(IDOK)->IsWindowEnabled()) << "nothing read: nothing to save";
    // clearing the counters: refused at once with the reason
    dlg.SetDlgItemText(fdtransfer::CDlgDev3gConfig::IDC_STATUS, QString());
    dlg.SendMessage(WM_COMMAND, fdtransfer::CDlgDev3gConfig::IDC_CLEAR, 0);
    EXPECT_FALSE(dlg.GetDlgItemText(fdtransfer::CDlgDev3gConfig::IDC_STATUS).isEmpty());
    dlg.DestroyWindow();
}
