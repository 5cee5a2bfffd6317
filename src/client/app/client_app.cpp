#include "client_app.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <unistd.h>

#include "client/devcmd/config/cfg_plugin.h"
#include "app_templates.h"
#include "app_texts.h"
#include "edition_behaviours.h"
#include "keychain_store.h"
#include "client/topbar/plugin_report_mgr.h"
#include "fleetbase/common_settings.h"
#include "foundation/controls/img_base.h"
#include "client/settings/hot_key.h"
#include "client/controls/edit_limit_word.h"
#include "client/controls/pass_keys.h"
#include "port/ui/dialog.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/controls/mru_combo_box_writer.h"
#include "foundation/controls/path_manager.h"
#include "foundation/crash_dump.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "mediasess/mediasess.h"
#include "outside/recview/recview.h"
#include "platlink/platlink.h"
#include "viddecoder/viddecoder.h"
#include "vidrender/vidrender.h"
#include "port/codepage.h"
#include "port/paths.h"
#include "port/profile.h"
#include "port/tick.h"
#include "port/ui/portui.h"

extern char** environ;

namespace fdapp {

using namespace portui;

namespace {
CTavoClientApp* g_app = nullptr;
// the keys the application object passes on by itself (SetPassKeys); the windows that
// answer Esc and Enter themselves hold them passed on beside it, nesting
std::unique_ptr<fdclient::CPassKeysHold> g_passHold;

// True when `wnd` is the login dialog or a window inside it.
bool InLoginDialog(CWnd* wnd) {
    if (!wnd) return false;
    if (dynamic_cast<CDlgLogin*>(wnd)) return true;
    CWnd* top = wnd->GetTopLevelParent();
    return top && dynamic_cast<CDlgLogin*>(top);
}

// Esc and Enter that reach a dialog itself: the focused control did not take them
// (a control that takes a key accepts it, and the key goes no further). The dialog
// closes on them, or presses its default button, only while the keys are passed on;
// the login dialog keeps its own keys.
class DialogKeyGuard : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool esc = key == Qt::Key_Escape, enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (!esc && !enter) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        CWnd* wnd = widget ? CWnd::FromWidget(widget) : nullptr;
        if (!dynamic_cast<CDialog*>(wnd) || InLoginDialog(wnd)) return false;
        if ((esc && fdclient::PassEsc()) || (enter && fdclient::PassEnter())) return false;
        return true;
    }
};

class CTavoWinApp : public CWinApp {
public:
    CTavoWinApp(int& argc, char** argv, CTavoClientApp* app) : CWinApp(argc, argv), app_(app) {
        qapp()->installEventFilter(&guard_);
    }
    ~CTavoWinApp() override { qapp()->removeEventFilter(&guard_); }
    BOOL PreTranslateMessage(MSG* msg) override { return app_->FilterKey(msg); }

private:
    CTavoClientApp* app_;
    DialogKeyGuard guard_;
};

// The smoke run's picture: once the started window is usable, a picture of it to
// `path`, then the normal close.
class ScreenshotOnStart final : public IMainWindowWatch {
public:
    explicit ScreenshotOnStart(std::string path) : path_(std::move(path)) {}
    bool wanted() const { return !path_.empty(); }
    void Login(CDlgLogin&) override {}
    void Started() override {
        CCorvanaDlg* window = watched;
        if (!window) return;
        // dropped when the window went meanwhile
        portui::CallOnWindowSoon(*window, [window, shot = path_] {
            if (!window->widget()) return;
            QImage img = window->widget()->grab().toImage();
            if (!img.save(QString::fromStdString(shot)))
                std::fprintf(stderr, "fleetdesk: cannot save %s\n", shot.c_str());
            window->PostMessage(WM_CLOSE);
        }, 1500);
    }
    CCorvanaDlg* watched = nullptr;  // the window it watches, set once made

private:
    const std::string path_;
};
}  // namespace

std::unique_ptr<CWinApp> CTavoClientApp::MakeWinApp(int& argc, char** argv) {
    return std::make_unique<CTavoWinApp>(argc, argv, this);
}

bool ParseAppOptions(const std::vector<std::string>& args, AppOptions& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--server") {
            if (!value(v)) return false;
            out.prefill.server = QString::fromStdString(v);
        } else if (a == "--port") {
            if (!value(v)) return false;
            char* end = nullptr;
            long p = std::strtol(v.c_str(), &end, 10);
            if (!end || *end || p <= 0 || p > 65535) {
                error = "bad port: " + v;
                return false;
            }
            out.prefill.port = static_cast<int>(p);
        } else if (a == "--user") {
            if (!value(v)) return false;
            out.prefill.user = QString::fromStdString(v);
        } else if (a == "--password-stdin") {
            out.passwordStdin = true;
        } else if (a == "--password-fd") {
            if (!value(v)) return false;
            char* end = nullptr;
            const long fd = std::strtol(v.c_str(), &end, 10);
            if (!end || *end || fd < 0 || fd > 65535) {
                error = "bad descriptor: " + v;
                return false;
            }
            out.passwordFd = static_cast<int>(fd);
        } else if (a == "--login") {
            out.prefill.autoLogin = true;
        } else if (a == "--screenshot") {
            if (!value(out.screenshot)) return false;
        } else {
            error = "unknown argument: " + a;
            return false;
        }
    }
    return true;
}

std::vector<std::string> RestartArguments(const AppOptions& options, int passwordFd) {
    std::vector<std::string> args;
    const LoginPrefill& p = options.prefill;
    if (!p.server.isEmpty()) args.insert(args.end(), {"--server", p.server.toStdString()});
    if (p.port > 0) args.insert(args.end(), {"--port", std::to_string(p.port)});
    if (!p.user.isEmpty()) args.insert(args.end(), {"--user", p.user.toStdString()});
    if (p.autoLogin && passwordFd >= 0) args.insert(args.end(), {"--login", "--password-fd", std::to_string(passwordFd)});
    if (!options.screenshot.empty()) args.insert(args.end(), {"--screenshot", options.screenshot});
    return args;
}

AppOptions SessionRestartOptions(const AppOptions& started, const SessionLogin& session) {
    AppOptions out = started;
    if (session.user.isEmpty() || session.server.isEmpty()) return out;
    // the session's own server, port and user, and its password: it logs in again by itself
    out.prefill.server = session.server;
    out.prefill.port = session.port;
    out.prefill.user = session.user;
    out.prefill.autoLogin = true;
    return out;
}

int SessionPasswordPipe(const AppOptions& restart, const SessionLogin& session) {
    if (!restart.prefill.autoLogin || session.user.isEmpty() || session.server.isEmpty()) return -1;
    return PasswordPipe(session.password);
}

int PasswordPipe(const QString& password) {
    QByteArray bytes = password.toUtf8();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    // written at once into the pipe's buffer (no reader yet): a password longer than
    // an atomic pipe write is refused
    bool ok = bytes.size() <= PIPE_BUF;
    if (ok && !bytes.isEmpty()) ok = write(fds[1], bytes.constData(), size_t(bytes.size())) == bytes.size();
    bytes.fill('\0');
    close(fds[1]);
    // the reading end stays open across the program change
    if (!ok || fcntl(fds[0], F_SETFD, 0) != 0) {
        close(fds[0]);
        return -1;
    }
    return fds[0];
}

bool ReadPasswordFd(int fd, QString& password) {
    if (fd < 0) return false;
    std::string bytes;
    char buf[512];
    bool ok = true;
    // the password is the first line, as on the standard input; the reading ends at its
    // end or the descriptor's, and a line longer than a pipe's atomic write (the most a
    // restart passes) is refused instead of read for ever from a source without end
    size_t lineEnd = std::string::npos;
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(buf, size_t(n));
        lineEnd = bytes.find('\n');
        if (lineEnd != std::string::npos) break;
        if (bytes.size() > PIPE_BUF) {
            ok = false;
            break;
        }
    }
    std::memset(buf, 0, sizeof buf);
    close(fd);
    // a line's end is not part of the password
    if (lineEnd != std::string::npos) {
        std::fill(bytes.begin() + std::ptrdiff_t(lineEnd), bytes.end(), '\0');
        bytes.resize(lineEnd);
    }
    if (lineEnd != std::string::npos && lineEnd > PIPE_BUF) ok = false;
    if (ok) password = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    std::fill(bytes.begin(), bytes.end(), '\0');
    return ok;
}

bool ExecInPlace(const std::string& exe, const std::vector<std::string>& args) {
    if (exe.empty()) return false;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execve(exe.c_str(), argv.data(), environ);
    return false;
}

SessionLogin CurrentSessionLogin() {
    SessionLogin s;
    s.server = QString::fromStdWString(COMMONAPP_GetDirSvrIP());
    s.port = COMMONAPP_GetDirSvrPort();
    s.user = QString::fromStdWString(COMMONAPP_GetLoginUsr());
    s.password = QString::fromStdWString(COMMONAPP_GetLoginPwd());
    return s;
}

std::string MaskSessionInUrl(const std::string& url) {
    static const std::string kKey = "userSession=";
    auto at = url.find(kKey);
    if (at == std::string::npos) return url;
    at += kKey.size();
    auto end = url.find('&', at);
    std::string out = url.substr(0, at) + "***";
    if (end != std::string::npos) out += url.substr(end);
    return out;
}

CTavoClientApp::CTavoClientApp() {
    g_app = this;
    lastInput_ = port::GetTickCount();
}

CTavoClientApp::~CTavoClientApp() {
    if (g_app == this) g_app = nullptr;
}

CTavoClientApp* CTavoClientApp::Get() { return g_app; }

// The product version of the module version file ("upgrade.ini" of the program
// folder, which the installation and the upgrades write); 0 without one.
int CTavoClientApp::GetClientVersion() const { return upgrade_.GetProductVersion(); }

void CTavoClientApp::TouchInput() { lastInput_ = port::GetTickCount(); }

void CTavoClientApp::SetPassKeys(bool esc, bool enter) {
    g_passHold.reset();
    if (esc || enter) g_passHold = std::make_unique<fdclient::CPassKeysHold>(esc, enter);
}

BOOL CTavoClientApp::FilterKey(MSG* msg) {
    // the open configuration plug-in's pages see the messages first
    if (fdcfg::CPluginDeviceConfigMgr::GetInstance()->PreTranslateMessage(msg)) return TRUE;
    if (msg->message == WM_KEYUP || msg->message == WM_LBUTTONUP || msg->message == WM_RBUTTONUP) TouchInput();
    if (msg->message != WM_KEYDOWN) return FALSE;
    // keys of the hot-key table that the system did not take as global ones
    if (fdclient::CHotKeyManager::Get().PreTranslateKey(msg)) return TRUE;
    // Enter and Esc go on to the focused control (a cell editor, a multi-line edit, an
    // open drop list, a window that sends on Enter); what no control takes closes no
    // dialog (the dialog key guard). Esc in full screen leaves it, unless passed on.
    if (msg->wParam != VK_ESCAPE) return FALSE;
    // the login dialog runs before the session and keeps Esc
    if (InLoginDialog(CWnd::FromHandle(msg->hwnd)) || fdclient::PassEsc()) return FALSE;
    if (main_ && main_->m_hWnd && COMMONLAYOUT_IsShowLayoutWnd(18)) {
        main_->ToggleFullScreen();
        return TRUE;
    }
    return FALSE;
}

std::string CTavoClientApp::SelfExe() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return buf;
}

int CTavoClientApp::Spawn(const std::string& exe, const std::vector<std::string>& args) {
    if (exe.empty()) return -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return static_cast<int>(pid);
}

std::string CTavoClientApp::LangCode(const std::wstring& langFile) {
    static const std::pair<const char*, const char*> kCodes[] = {
        {"chinese", "zh"}, {"english", "en"}, {"chinese traditional", "tw"}, {"turkey", "tr"}, {"thai", "th"},
        {"Portugues", "pt"}, {"russian", "ru"}, {"spanish", "es"}, {"bulgarian", "bg"}, {"arabic", "ar"}};
    const QString name = QString::fromStdWString(langFile);
    for (auto [n, c] : kCodes)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return c;
    return "en";
}

std::string CTavoClientApp::GetWebUrlSession(int flag) const {
    std::string url = port::WideToUtf8(COMMONAPP_GetWebUrl());
    url += COMMONSVRVER_IsSvrVerV7() ? "mobiqo/index.html?userSession=" : "login.html?userSession=";
    char session[64] = {0};
    PLATLINK_GetSession(session, sizeof session);
    url += session;
    if (flag) url += "&ctype=1";
    url += "&lang=" + LangCode(COMMONLANG_GetCurrentLangFile());
    // the session is a credential: the log shows the address without it
    AppLog(1, QStringLiteral("GetWebUrlSession[%1]").arg(QString::fromStdString(MaskSessionInUrl(url))));
    return url;
}

void CTavoClientApp::OnLoginResult(int ok, const std::string& userFolder) {
    if (!ok) return;
    // The local recordings of this user and server: "velmor/<user>_<server>" under the
    // recordings root (the user folder's name is that pair, already cleaned).
    const std::string leaf = userFolder.substr(userFolder.find_last_of('/') + 1);
    const uint32_t dec = MEDIASESS_GetDecHandle(0);
    const std::wstring folder = L"\\velmor\\" + port::Utf8ToWide(leaf) + L"\\";
    RECVIEW_Initialize(dec, folder.c_str(), 0, 0, 0);
    RECVIEW_SetLanguage(COMMONLANG_GetCurrentLangFile().c_str());
    VIDDEC_SetDDrawParam(dec, COMMONINI_ReadIniInt(20));
    recviewStarted_ = true;
}

void CTavoClientApp::StartUpgrade() {
    if (!upgradePending_) return;
    std::string dir = port::GetAppDir();
    const std::string exe = dir + "Upgrade/Upgrade";
    if (access(exe.c_str(), X_OK) != 0) {
        AppLog(1, QStringLiteral("upgrade program missing: %1").arg(QString::fromStdString(exe)));
        return;
    }
    const std::string self = SelfExe();
    const std::string name = self.substr(self.rfind('/') + 1);
    char params[512];
    std::snprintf(params, sizeof params, "%s;velmor;%s,%d;velmor;%d", name.c_str(),
                  port::WideToUtf8(COMMONAPP_GetDirSvrIP()).c_str(), int(COMMONAPP_GetDirSvrPort()),
                  COMMONAPP_GetWebPort());
    Spawn(exe, {params});
}

void CTavoClientApp::StartUp() {
    // named again for a start without Run (the benchmarks start the client here)
    if (CLogFile* log = CLogFile::GetInstance()) log->SetModuleName(L"velmor");
    AppLog(2, QStringLiteral("CTavoClientApp::InitInstance()  %1").arg(0));
    // a second copy runs as well: the lock only tells that one is there
    if (instance_.Open(kInstanceMutexName)) otherInstance_ = instance_.AlreadyExisted();
    port::AppProfile::SetRegistryKey("velmor");
    // the module version file: the client's version
    upgrade_.Load(port::GetAppDir());
    AppLog(2, QStringLiteral("CTavoClientApp::InitInstance()  %1").arg(4));
    LIBCOMMON_Initialize();
    COMMONCONFIG_Initialize(0);
    AppLog(2, QStringLiteral("CTavoClientApp::InitInstance()  %1").arg(5));
    COMMONINI_Initialize();
    COMMONUI_Initialize(port::Utf8ToWide(fdui::CPathManager::Get().GetSkinPath()));
    // The windows made after this take their pictures from the style's folder and the
    // common one beside it: decoded now on a helper thread, the GUI thread finds them
    // ready when it makes the main window (the application's end stops the helper).
    if (const std::string skin = fdui::CPathManager::Get().GetSkinPath(); !skin.empty())
        fdui::PrefetchImageFolders({skin, skin + "../Common/"});
    LoadLanguage();
    PLATLINK_Initialize(0);
    PLATLINK_MCStartWork();
    VIDDEC_SetWaterEable(VIDDEC_GetDecHandle(), COMMONINI_ReadIniInt(44));
    AppLog(2, QStringLiteral("CTavoClientApp::InitInstance()  %1").arg(6));
    VIDRENDER_Initialize();
    VIDRENDER_SetDdrawMode(COMMONINI_ReadIniInt(127));
    AppLog(2, QStringLiteral("editions: %1").arg(EditionSummary()));
    if (!InstallKeychainStore()) AppLog(2, QStringLiteral("no desktop secret store: passwords are not remembered"));
    RegisterAppTemplates();
    AppLog(2, QStringLiteral("CTavoClientApp::InitInstance()  %1").arg(8));
}

void CTavoClientApp::LoadLanguage() {
    std::wstring lang;
    COMMONLANG_ReadLanguage(lang);
    CLanguage::GetInstance()->SetLangFile(port::WideToUtf8(lang));
    // an edit box refusing what would not fit says so in this language
    fdclient::InstallEditLimitWord();
}

void CTavoClientApp::ShutDown() {
    // the page plug-ins go before the libraries they may call (and before static
    // destruction, which has no order between the plug-in manager and those)
    fdtopbar::CPluginReportMgr::Instance().UnloadAll();
    fdcfg::CPluginDeviceConfigMgr::Release();
    if (recviewStarted_) RECVIEW_UnInitialize();
    recviewStarted_ = false;
    PLATLINK_MCStopWork();
    PLATLINK_UnInitialize();
    LIBCOMMON_UnInitialize();
    CLanguage::ReleaseInstance();
    VIDRENDER_UnInitialize();
    instance_.Close();
}

void CTavoClientApp::ExitInstance() {
    // the recent lists' last saves reach the profile before a restarted program reads it
    fdui::CMruListWriter::Instance().Flush();
    if (!COMMONINI_FlushQueued()) AppLog(1, QStringLiteral("a queued setting could not be written"));
    AppLog(2, QStringLiteral("CTavoClientApp ExitInstance"));
}

void CTavoClientApp::RestartInPlace() {
    if (!restart_) return;
    // the program starts again in this process (whoever started it waits on), as it
    // was started; the session ended and the libraries are shut down by now
    const AppOptions options = SessionRestartOptions(options_, restartSession_);
    const int fd = SessionPasswordPipe(options, restartSession_);
    if (fd < 0 && options.prefill.autoLogin && !restartSession_.user.isEmpty())
        AppLog(1, QStringLiteral("the password cannot be passed on: the restarted program asks for it"));
    restartSession_.password.fill(QChar(0));
    restartSession_ = {};
    AppLog(2, QStringLiteral("the program starts again"));
    ExecInPlace(SelfExe(), RestartArguments(options, fd));
    if (fd >= 0) close(fd);
    AppLog(1, QStringLiteral("the program could not start again"));
}

int CTavoClientApp::Run(int argc, char** argv, const AppOptions& options) {
    // the log file is named before its first line (the toolkit's start writes some)
    if (CLogFile* log = CLogFile::GetInstance()) log->SetModuleName(L"velmor");
    InstallCrashDump("velmor_debug");
    args_.assign(argv + 1, argv + argc);
    options_ = options;
    options_.prefill.password.clear();
    options_.passwordStdin = false;
    options_.passwordFd = -1;
    // the toolkit's own notes go to the log; only its critical and fatal ones reach the terminal
    static QtMessageHandler toolkitDefault = nullptr;
    toolkitDefault = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            if (toolkitDefault) toolkitDefault(type, context, text);
            return;
        }
        AppLog(type == QtWarningMsg ? 2 : 3, QStringLiteral("Qt: %1").arg(text));
    });
    std::unique_ptr<CWinApp> app = MakeWinApp(argc, argv);
    CWinApp& winApp = *app;
    QApplication::setQuitOnLastWindowClosed(false);
    // every key and mouse release counts as the operator's input
    struct InputFilter : QObject {
        CTavoClientApp* app;
        explicit InputFilter(CTavoClientApp* a) : app(a) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::KeyRelease || e->type() == QEvent::MouseButtonRelease) app->TouchInput();
            return QObject::eventFilter(o, e);
        }
    } filter(this);
    winApp.qapp()->installEventFilter(&filter);
    StartUp();
    int code = 0;
    {
        ScreenshotOnStart shot(options.screenshot);
        auto main = std::make_unique<CCorvanaDlg>(this, shot.wanted() ? &shot : nullptr);
        shot.watched = main.get();
        main->SetQuitOnDestroy(true);
        main_ = main.get();
        LoginPrefill prefill = options.prefill;
        main->SetPrefill(prefill);
        prefill.password.clear();
        if (!main->Create(IDD_MAIN_WINDOW, nullptr)) {
            std::fprintf(stderr, "fleetdesk: the main window cannot be made\n");
            code = 1;
        } else {
            code = winApp.Run();
            if (code < 0) code = 0;
        }
        // a restart logs in again as the session that logged in here, with its password
        if (restart_ && main->started()) restartSession_ = CurrentSessionLogin();
        if (main->widget()) main->DestroyWindow();
        main_ = nullptr;
    }
    ShutDown();
    winApp.qapp()->removeEventFilter(&filter);
    ExitInstance();
    return code;
}

}  // namespace fdapp
