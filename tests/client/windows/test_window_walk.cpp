// The window walk: every window of the registry is opened in the real main window
// logged in to the simulated platform, through the program's own menus and buttons,
// at 100% and 150% scale, with the English texts and with a widening
// pseudo-translation (no Chinese language file exists: every text is followed by a
// copy of itself, so fixed widths show). A text wider than its control or a control
// outside its window fails, except the known cases listed below; a screenshot of each
// window is kept under the build folder (screens/windows/).
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <fstream>
#include <set>

#include "app_fixture.h"
#include "client/app/dlg_login.h"
#include "client/windows/layout_check.h"
#include "client/windows/window_registry.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/controls/path_manager.h"
#include "port/codepage.h"

namespace {

using namespace fdapptest;
using fdwindows::LayoutFault;
using fdwindows::WindowEntry;
using portui::CWnd;

// Known faults, matched by window, control id, control class and the configurations
// they show in ("" every one; else a part of the configuration's tag: "wide", "150").
struct KnownFault {
    const char* window;
    unsigned id;
    const char* control;
    const char* configs;
};

// Cut texts and misplaced controls in windows of other folders, handed on to their
// owners: the login (app), the tool pane and bottom bar of the main window (app), the
// video area's tool bar (video), the track page (map), the result pane's height that
// the recordings page gives it (app).
const KnownFault kKnownFaultsOfOtherFolders[] = {
    {"login", 1410, "fdui::CGuiCheckBox", "wide"},
    {"login", 1019, "portui::CStatic", "wide"},
    {"map-layout", 1014, "fdui::CCxButton", "150"},
    {"map-layout", 1091, "fdui::CCxButton", "150"},
    {"map-layout", 1412, "fdui::CCxButton", "150"},
    {"map-layout", 1005, "portui::CButton", "wide"},
    {"map-layout", 1006, "portui::CButton", "wide"},
    {"map-layout", 1007, "portui::CButton", "wide"},
    {"map-layout", 1014, "portui::CButton", "wide"},
    {"track-page", 1410, "portui::CButton", "wide"},
    {"track-page", 1015, "portui::CStatic", "wide"},
    {"track-page", 1043, "portui::CStatic", "wide"},
    {"track-page", 1251, "portui::CStatic", "wide"},
    {"track-page", 1319, "portui::CStatic", "wide"},
    {"track-page", 1330, "portui::CStatic", "wide"},
    {"track-page", 1364, "portui::CStatic", "wide"},
    {"recordings-page", 1005, "fdrecord::CRecTabButton", "wide"},
    {"recordings-page", 1006, "fdrecord::CRecTabButton", ""},
};

// Windows of this folder's owner that do not fit the widened texts yet: the
// recordings page's search column and result headers (their column's width comes
// from the page) and the system settings pages inside their fixed frame.
const KnownFault kWideTextsNotYetFitted[] = {
    {"recordings-page", 1015, "portui::CButton", "wide"},
    {"recordings-page", 1323, "portui::CStatic", "wide"},
    {"recordings-page", 1070, "portui::CStatic", "wide"},
    {"recordings-page", 1238, "portui::CButton", "wide"},
    {"recordings-page", 1239, "portui::CButton", "wide"},
    {"recordings-page", 1241, "portui::CButton", "wide"},
    {"recordings-page", 1243, "portui::CButton", "wide"},
    {"recordings-page", 1245, "portui::CButton", "wide"},
    {"recordings-page", 1246, "portui::CButton", "wide"},
    {"recordings-page", 0, "fdui::CSortHeaderCtrl", "wide"},
    {"system-settings", 1007, "fdui::CCxTextButton", "wide"},
    {"system-settings", 1056, "portui::CStatic", "wide"},
    {"system-settings", 1063, "portui::CStatic", "wide"},
    {"system-settings", 1064, "portui::CStatic", "wide"},
    {"system-settings", 1065, "portui::CStatic", "wide"},
    {"system-settings", 1066, "portui::CStatic", "wide"},
    {"system-settings", 1476, "portui::CStatic", "wide"},
    {"system-settings", 1477, "portui::CStatic", "wide"},
    {"system-settings", 1567, "portui::CStatic", "wide"},
    {"system-settings", 1579, "portui::CStatic", "wide"},
    {"system-settings", 1410, "portui::CButton", "wide"},
    {"system-settings", 1411, "portui::CButton", "wide"},
    {"system-settings", 1412, "portui::CButton", "wide"},
    {"system-settings", 1416, "portui::CButton", "wide"},
    {"system-settings", 1417, "portui::CButton", "wide"},
};

struct WalkConfig {
    int scalePercent;
    bool wide;
    const char* tag;
};

// The English file with every text followed by a copy of itself (format
// placeholders only in the first, so the arguments still match).
std::string WriteWideLanguage(const std::string& dir) {
    const std::string out = dir + "/wide";
    std::ifstream in(std::string(FD_SOURCE_DIR) + "/res/Language/english");
    std::ofstream o(out);
    static const QRegularExpression placeholder(QStringLiteral("%[-+ #0-9.]*[a-zA-Z]?"));
    std::string line;
    bool strings = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') strings = line == "[STRING]";
        const auto eq = line.find('=');
        if (!strings || line.empty() || line[0] == ';' || eq == std::string::npos) {
            o << line << '\n';
            continue;
        }
        QString value = QString::fromStdString(line.substr(eq + 1));
        const bool quoted = value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'));
        if (quoted) value = value.mid(1, value.size() - 2);
        QString copy = value;
        copy.remove(placeholder);
        const QString wide = value + copy;
        o << line.substr(0, eq + 1) << (quoted ? "\"" : "") << wide.toStdString() << (quoted ? "\"" : "") << '\n';
    }
    return out;
}

class WindowWalk : public AppFixture, public ::testing::WithParamInterface<WalkConfig> {
protected:
    void SetUp() override {
        // the scale is the application's: each configuration runs in its own process
        if (!QCoreApplication::instance())
            qputenv("QT_SCALE_FACTOR", QByteArray::number(GetParam().scalePercent / 100.0));
        AppFixture::SetUp();
        const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        if (std::abs(ratio - GetParam().scalePercent / 100.0) > 0.01)
            GTEST_SKIP() << "this process runs at scale " << ratio << "; each configuration needs its own (ctest runs it so)";
        if (GetParam().wide) CLanguage::GetInstance()->SetLangFile(WriteWideLanguage(dir.path().string()));
        // the skin pictures and colours of the program's own folder, as the program reads them
        fdui::CPathManager::SetAppDirForTesting(FD_BIN_DIR "/");
        COMMONUI_Initialize(port::Utf8ToWide(fdui::CPathManager::Get().GetSkinPath()));
        shots_ = QString::fromUtf8(FD_BUILD_DIR) + QStringLiteral("/screens/windows");
        QDir().mkpath(shots_);
    }

    static bool Known(const std::string& window, const LayoutFault& f) {
        auto matches = [&](const KnownFault& k) {
            return window == k.window && f.id == k.id && f.control == QLatin1String(k.control) &&
                   std::string(GetParam().tag).find(k.configs) != std::string::npos;
        };
        return std::any_of(std::begin(kKnownFaultsOfOtherFolders), std::end(kKnownFaultsOfOtherFolders), matches) ||
               std::any_of(std::begin(kWideTextsNotYetFitted), std::end(kWideTextsNotYetFitted), matches);
    }

    // Looks at a window as it is shown: its picture is kept, its faults are listed in
    // the configuration's report and the unknown ones fail.
    void Inspect(const WindowEntry& e, CWnd* wnd) {
        ASSERT_TRUE(wnd && wnd->widget()) << e.key << ": no window";
        QWidget* w = wnd->widget();
        ASSERT_TRUE(w->isVisible()) << e.key << ": not shown";
        seen_.insert(e.key);
        w->grab().save(shots_ + QStringLiteral("/%1-%2.png").arg(QString::fromStdString(e.key), QLatin1String(GetParam().tag)));
        for (const LayoutFault& f : fdwindows::CheckLayout(w)) {
            // a control seen in an earlier window (the top bar in every page) once
            if (!reported_.insert(f.Describe().toStdString()).second) continue;
            const bool known = Known(e.key, f);
            report_ << e.key << (known ? " [known] " : " ") << f.Describe().toStdString() << '\n';
            if (!known) ADD_FAILURE() << e.key << ": " << f.Describe().toStdString();
        }
    }

    void WalkLogin(CWnd& login) {
        Inspect(*fdwindows::FindWindow("login"), &login);
        const WindowEntry& settings = *fdwindows::FindWindow("login-settings");
        bool ran = false;
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            ran = true;
            Inspect(settings, &d);
            d.EndDialog(portui::IDCANCEL);
        });
        settings.open(login);
        ASSERT_TRUE(uitest::RunUntil([&] { return ran; }, 10000)) << "the login settings did not open";
    }

    void WalkMain(fdapp::CCorvanaDlg& main) {
        for (const WindowEntry& e : fdwindows::Windows()) {
            if (e.reach == fdwindows::Reach::Login) continue;
            SCOPED_TRACE(e.key);
            if (e.kind == fdwindows::Kind::ModalDialog) {
                bool ran = false;
                uitest::ScriptNextModal([&](portui::CDialog& d) {
                    ran = true;
                    uitest::RunPosted(2000);
                    Inspect(e, &d);
                    d.EndDialog(portui::IDCANCEL);
                });
                e.open(main);
                EXPECT_TRUE(uitest::RunUntil([&] { return ran; }, 15000)) << e.key << " did not open";
                if (!ran) uitest::ClearModalScripts();
                uitest::RunPosted(2000);
                continue;
            }
            e.open(main);
            uitest::RunPosted(3000);
            CWnd* shown = e.shown(main);
            Inspect(e, shown);
            if (e.kind == fdwindows::Kind::Popup && shown) shown->ShowWindow(portui::SW_HIDE);
        }
    }

    QString shots_;
    std::ostringstream report_;
    std::set<std::string> seen_;
    std::set<std::string> reported_;
};

TEST_P(WindowWalk, EveryRegisteredWindowFitsItsTexts) {
    StartSim(SampleFleet());
    auto main = std::make_unique<fdapp::CCorvanaDlg>();
    fdapp::LoginPrefill p;
    p.server = QStringLiteral("127.0.0.1");
    p.port = sim->port();
    p.user = QStringLiteral("admin");
    p.password = QStringLiteral("admin");
    main->SetPrefill(p);
    // the login is looked at, its settings opened from it, then the login pressed
    uitest::ScriptNextModal(
        [this](portui::CDialog& login) {
            WalkLogin(login);
            login.PostMessage(portui::WM_COMMAND, portui::IDOK, 0);
        },
        60000);
    main->SetQuitOnDestroy(false);
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    main->widget()->resize(1280, 800);
    uitest::RunPosted();
    WalkMain(*main);

    for (const WindowEntry& e : fdwindows::Windows()) EXPECT_TRUE(seen_.count(e.key)) << e.key << " was not looked at";
    std::ofstream(shots_.toStdString() + "/faults-" + GetParam().tag + ".txt") << report_.str();
    main->SendMessage(portui::WM_CLOSE);
    uitest::RunPosted();
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowWalk,
                         ::testing::Values(WalkConfig{100, false, "en-100"}, WalkConfig{150, false, "en-150"},
                                           WalkConfig{100, true, "wide-100"}, WalkConfig{150, true, "wide-150"}),
                         [](const auto& info) {
                             std::string n = info.param.tag;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
