// The window walk: every window of the registry is opened in the real main window
// logged in to the simulated platform, through the program's own menus, buttons and
// the device tree's right-button menus, at 100% and 150% scale, with the English
// texts, the Chinese ones and a widening pseudo-translation (every English text
// followed by a copy of itself, so fixed widths show). A text wider than its control
// or a control outside its window or its pane fails, except the known cases listed
// below; a screenshot of each window is kept under the build folder
// (screens/windows/) with the configuration's list of faults.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <fstream>
#include <set>

#include "app_fixture.h"
#include "client/app/dlg_login.h"
#include "client/devtree/pane/dlg_pane_dev.h"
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

// Cut texts in windows of other folders, handed on to their owners (none is left:
// a fault found in them fails like any other).
const std::vector<KnownFault> kKnownFaultsOfOtherFolders = {};

enum class Texts { English, Chinese, Wide };

std::string ClassName(const CWnd& wnd) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(wnd).name(), nullptr, nullptr, &status),
                                               std::free);
    std::string s = status == 0 && name ? std::string(name.get()) : std::string(typeid(wnd).name());
    // a class of a source file's own is named as the registry names it
    static const std::string local = "(anonymous namespace)::";
    if (s.rfind(local, 0) == 0) s.erase(0, local.size());
    return s;
}

struct WalkConfig {
    int scalePercent;
    Texts texts;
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
        if (GetParam().texts == Texts::Wide) CLanguage::GetInstance()->SetLangFile(WriteWideLanguage(dir.path().string()));
        if (GetParam().texts == Texts::Chinese) {
            ASSERT_NE(CLanguage::GetInstance()->SetLangFile(FD_CHINESE_LANG_FILE), 0) << "no Chinese texts at " FD_CHINESE_LANG_FILE;
        }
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
        return std::any_of(std::begin(kKnownFaultsOfOtherFolders), std::end(kKnownFaultsOfOtherFolders), matches);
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

    // Opens a window: a tree menu's item is chosen in the real menu of the selected
    // item (which so must offer it); the Chinese walk opens them as the registry does
    // for screenshots (the item selected, the menu's command posted), so both ways are
    // walked. The other windows open as the registry opens them.
    static void Open(const WindowEntry& e, fdapp::CCorvanaDlg& main) {
        if (!e.select || GetParam().texts == Texts::Chinese) return e.open(main);
        ASSERT_TRUE(e.select(main)) << e.key << ": no item of the device tree offers command " << e.command;
        CWnd* pane = main.GetPaneDev();
        ASSERT_TRUE(pane);
        uitest::ChooseNextMenu(e.command);
        pane->SendMessage(fddevtree::WM_DEV_CONTEXTMENU, 0, 0);
    }

    void WalkMain(fdapp::CCorvanaDlg& main) {
        for (const WindowEntry& e : fdwindows::Windows()) {
            if (e.reach == fdwindows::Reach::Login) continue;
            SCOPED_TRACE(e.key);
            if (e.kind == fdwindows::Kind::ModalDialog) {
                bool ran = false;
                uitest::ScriptNextModal([&](portui::CDialog& d) {
                    ran = true;
                    EXPECT_EQ(ClassName(d), e.className) << e.key << ": another dialog opened";
                    uitest::RunPosted(2000);
                    Inspect(e, &d);
                    d.EndDialog(portui::IDCANCEL);
                });
                Open(e, main);
                EXPECT_TRUE(uitest::RunUntil([&] { return ran; }, 15000)) << e.key << " did not open";
                if (!ran) uitest::ClearModalScripts();
                uitest::RunPosted(2000);
                continue;
            }
            Open(e, main);
            CWnd* shown = nullptr;
            uitest::RunUntil([&] { return (shown = e.shown(main)) != nullptr; }, 3000);
            uitest::RunPosted(3000);
            shown = e.shown(main);
            Inspect(e, shown);
            if ((e.kind == fdwindows::Kind::Popup || e.kind == fdwindows::Kind::Window) && shown)
                shown->ShowWindow(portui::SW_HIDE);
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
    // the device tree's menus need the tree filled
    auto* devices = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_TRUE(devices);
    ASSERT_TRUE(uitest::RunUntil([&] { return devices->IsFilled(); }, 30000)) << "the device tree was not filled";
    main->widget()->resize(1280, 800);
    uitest::RunPosted();
    WalkMain(*main);

    for (const WindowEntry& e : fdwindows::Windows()) EXPECT_TRUE(seen_.count(e.key)) << e.key << " was not looked at";
    std::ofstream(shots_.toStdString() + "/faults-" + GetParam().tag + ".txt") << report_.str();
    main->SendMessage(portui::WM_CLOSE);
    uitest::RunPosted();
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowWalk,
                         ::testing::Values(WalkConfig{100, Texts::English, "en-100"},
                                           WalkConfig{150, Texts::English, "en-150"},
                                           WalkConfig{100, Texts::Chinese, "zh-100"},
                                           WalkConfig{150, Texts::Chinese, "zh-150"},
                                           WalkConfig{100, Texts::Wide, "wide-100"},
                                           WalkConfig{150, Texts::Wide, "wide-150"}),
                         [](const auto& info) {
                             std::string n = info.param.tag;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
