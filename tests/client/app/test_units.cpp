// Stored logins, recent lists, message-tip sizes, strip texts, the program's
// arguments and its keys.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPlainTextEdit>

#include "app_fixture.h"
#include "client/alarm/ui/jt808_windows.h"
#include "client/app/dlg_countdown_tip.h"
#include "client/app/dlg_login.h"
#include "client/controls/dlg_msg_tip.h"
#include "client/app/dlg_real_bottom.h"
#include "client/app/login_store.h"
#include "client/app/client_app.h"
#include "client/app/tool_factories.h"
#include "client/app/tool_windows.h"
#include "port/ui/testing/uitest.h"
#include "fleetbase/settings/secret_store.h"
#include "port/profile.h"
#include "temp_dir.h"

using namespace fdapp;
using fdapptest::AppFixture;
using fdclient::MeasureMsgTip;
using fdclient::MsgTipSize;

namespace {
// Stands in for the system's secret store with a plain map. The constructor flag alone decides
// whether it claims to outlive the program, so a test can offer the same behaviour as a lasting or
// a passing store, and the public map lets it check the exact keys written.
class MapStore : public ISecretStore {
public:
    explicit MapStore(bool persistent) : persistent_(persistent) {}
    bool Store(const std::wstring& k, const std::wstring& s) override {
        m[k] = s;
        return true;
    }
    // A missing key gives nullopt, which keeps "no secret" apart from a stored empty password.
    std::optional<std::wstring> Find(const std::wstring& k) override {
        auto it = m.find(k);
        if (it == m.end()) return std::nullopt;
        return it->second;
    }
    // Erasing a key that is not there also reports success.
    bool Erase(const std::wstring& k) override {
        m.erase(k);
        return true;
    }
    bool Persistent() const override { return persistent_; }
    std::map<std::wstring, std::wstring> m;
    bool persistent_;
};

// Runs each test against a profile file in its own temporary folder and an empty, persistent
// secret store. Both are set process-wide, so no test here touches the user's real profile or
// secrets.
class LoginStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        port::AppProfile::SetPathOverride(dir.path().string() + "/profile.ini");
        store = std::make_shared<MapStore>(true);
        COMMONSECRET_SetStore(store);
    }
    void TearDown() override {
        // Undoes both process-wide settings; left in place, they would carry over into tests that
        // do not use this fixture.
        COMMONSECRET_SetStore(nullptr);
        port::AppProfile::SetPathOverride("");
    }
    fdtest::TempDir dir;
    std::shared_ptr<MapStore> store;
};
}  // namespace

TEST(StoredLogin, OnlyThreePartsAreValid) {
    struct Case {
        const char* entry;
        bool valid;
        // Rows with valid = false leave these three null; the loop moves on before it reads them.
        const char *user, *pwd, *server;
    } cases[] = {{"admin,secret,10.0.0.1", true, "admin", "secret", "10.0.0.1"},
                 {"admin,,10.0.0.1", true, "admin", "", "10.0.0.1"},
                 {"admin,pa,ss,10.0.0.1", false},
                 {"admin,secret,", false},
                 {"admin", false},
                 {"", false}};
    for (const auto& c : cases) {
        auto s = ParseStoredLogin(QString::fromUtf8(c.entry));
        ASSERT_EQ(s.has_value(), c.valid) << c.entry;
        if (!s) continue;
        EXPECT_EQ(s->user, QString::fromUtf8(c.user));
        EXPECT_EQ(s->password, QString::fromUtf8(c.pwd));
        EXPECT_EQ(s->server, QString::fromUtf8(c.server));
    }
}

// Adding host0 to host34 leaves the thirty newest, host34 down to host5. HOST30 then matches
// host30 without regard to case and takes its place at the top in the new spelling, so the count
// stays thirty and host5 is still last.
TEST_F(LoginStoreTest, RecentListMovesRepeatsToTheTopAndKeepsThirty) {
    CRecentList list("Nuvix-Ostrel-IP");
    for (int i = 0; i < 35; ++i) list.AddItem(QStringLiteral("host%1").arg(i));
    list.AddItem(QStringLiteral("HOST30"));
    // A second list of the same name reads back what the first one stored; AddItem needs no
    // separate save call for that.
    CRecentList again("Nuvix-Ostrel-IP");
    again.Load();
    ASSERT_EQ(again.Items().size(), 30);
    EXPECT_EQ(again.Items()[0], QStringLiteral("HOST30"));
    EXPECT_EQ(again.Items()[1], QStringLiteral("host34"));
    EXPECT_EQ(again.Items().count(QStringLiteral("host30")), 0);
    EXPECT_EQ(again.Items().last(), QStringLiteral("host5"));
}

// The profile keeps only who logged in where, the secret store keeps the password, and Find joins
// the two again.
TEST_F(LoginStoreTest, RememberedPasswordsLiveInTheSecretStoreOnly) {
    CLoginStore s;
    s.Load();
    s.Save("admin", "pw1", "10.0.0.1", 6605, true);
    s.Save("admin", "pw2", "10.0.0.1", 6605, true);  // same user and server: one entry
    s.Save("op", "x", "10.0.0.2", 6605, true);
    CLoginStore again;
    again.Load();
    ASSERT_EQ(again.logins.Items().size(), 2);
    for (const QString& e : again.logins.Items()) EXPECT_TRUE(ParseStoredLogin(e)->password.isEmpty()) << e.toStdString();
    // The profile is read directly below, past the login store, so pending changes are flushed
    // first.
    FlushLoginStore();
    // "op" was saved last and stands at #1, which pushes admin to #2. The empty middle part stays,
    // because an entry without it would have two parts and no longer parse.
    const std::string file = port::AppProfile::GetString("user-psw-ip", "#2");
    EXPECT_EQ(file, "admin,,10.0.0.1");
    auto found = again.Find("admin", 6605);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->password, QStringLiteral("pw2"));
    // The secret's key is user@server:port. Changing this form would leave passwords that are
    // already stored unreachable.
    EXPECT_EQ(store->m.at(L"admin@10.0.0.1:6605"), L"pw2");
    // remember unchecked: the entry and the secret go
    again.Save("admin", "pw2", "10.0.0.1", 6605, false);
    EXPECT_FALSE(again.Find("admin", 6605));
    EXPECT_EQ(store->m.count(L"admin@10.0.0.1:6605"), 0u);
}

// Entries that still carry a password are rewritten without it after the password goes to the
// store. The result counts the passwords moved: one here, as "bad,entry" has only two parts, does
// not parse and is left as it was.
TEST_F(LoginStoreTest, AnOldClearPasswordMovesIntoTheStore) {
    port::AppProfile::WriteString("user-psw-ip", "#1", "admin,oldpw,10.0.0.1");
    port::AppProfile::WriteString("user-psw-ip", "#2", "bad,entry");
    CLoginStore s;
    s.Load();
    EXPECT_EQ(s.MigrateClearPasswords(6605), 1);
    FlushLoginStore();
    EXPECT_EQ(port::AppProfile::GetString("user-psw-ip", "#1"), "admin,,10.0.0.1");
    EXPECT_EQ(port::AppProfile::GetString("user-psw-ip", "#2"), "bad,entry");
    EXPECT_EQ(store->m.at(L"admin@10.0.0.1:6605"), L"oldpw");
    EXPECT_EQ(s.Find("admin", 6605)->password, QStringLiteral("oldpw"));
}

TEST_F(LoginStoreTest, WithoutAPersistentStoreNothingIsRemembered) {
    auto memory = std::make_shared<MapStore>(false);
    // Replaces the store the fixture has set; TearDown clears whichever one is in place.
    COMMONSECRET_SetStore(memory);
    EXPECT_FALSE(CLoginStore::CanRemember());
    port::AppProfile::WriteString("user-psw-ip", "#1", "admin,oldpw,10.0.0.1");
    CLoginStore s;
    s.Load();
    s.MigrateClearPasswords(6605);
    FlushLoginStore();
    // the clear password is not left in the file even when it has nowhere to go
    EXPECT_EQ(port::AppProfile::GetString("user-psw-ip", "#1"), "admin,,10.0.0.1");
    // Asking to remember has no effect without a lasting store. The admin entry was still in the
    // profile just before, so the empty list below shows that this call also drops the existing
    // entry instead of merely adding none.
    s.Save("admin", "pw", "10.0.0.1", 6605, true);
    EXPECT_TRUE(memory->m.empty());
    EXPECT_EQ(s.logins.Items().size(), 0);
}

TEST(UserFolder, ComponentsAreCleanedUnderTheBase) {
    EXPECT_EQ(UserFolderPath("/data/app", "admin", "10.0.0.1"), "/data/app/admin_10.0.0.1");
    // Both the user and the server come from outside the program, and either could carry path
    // separators that climb out of the base folder.
    const std::string evil = UserFolderPath("/data/app", "../../etc", "x/../y");
    EXPECT_EQ(evil.rfind("/data/app/", 0), 0u) << evil;
    // "/data/app/" is 10 characters long, so the search starts right after it: no further slash
    // means that user and server together form a single folder name.
    EXPECT_EQ(evil.find('/', 10), std::string::npos) << evil;
}

// Width follows the text between 30 and 100 characters, and lines run from 3 to 50. 250 characters
// fill 100 columns and wrap to 3 lines; "a\nb\nc\n" has three breaks and counts 4 lines, the empty
// last one included; 60 lines are cut to 50.
TEST(MsgTip, SizeFollowsTheText) {
    struct Case {
        QString text;
        int width, lines;
    } cases[] = {{QStringLiteral("short"), 30, 3},
                 {QString(250, QLatin1Char('x')), 100, 3},
                 {QString(40, QLatin1Char('y')), 40, 3},
                 {QStringLiteral("a\nb\nc\n"), 30, 4},
                 {QStringLiteral("line\r\n").repeated(60), 30, 50}};
    for (const auto& c : cases) {
        const MsgTipSize s = MeasureMsgTip(c.text);
        EXPECT_EQ(s.width, c.width) << c.text.left(20).toStdString();
        EXPECT_EQ(s.lines, c.lines) << c.text.left(20).toStdString();
    }
}

// States 5 to 12 each have their own text. The last two rows, 3 and 99, stand for states without
// one, which share the text 39659.
TEST(CountdownTip, ForcedLogoutTexts) {
    const std::pair<int, int> cases[] = {{5, 50006}, {6, 50003}, {7, 50001}, {8, 50009}, {9, 50002},
                                         {10, 50008}, {11, 50010}, {12, 50011}, {3, 39659}, {99, 39659}};
    for (auto [state, text] : cases) EXPECT_EQ(CDlgCountdownTip::ForcedLogoutText(state), text) << state;
}

TEST(RealBottom, ElapsedAndRates) {
    // 90061 seconds are 86400 + 3600 + 60 + 1, so one day and 01:01:01. Below a day the day count
    // is left out. Only the end is compared, as the words in front of it are display text.
    EXPECT_TRUE(FormatElapsed(90061).endsWith(QStringLiteral(": 1 01:01:01")));
    EXPECT_TRUE(FormatElapsed(3599).endsWith(QStringLiteral(": 00:59:59")));
    // An empty fleet must not divide by zero. The online rate then depends on the flag: 0 without
    // it, 100 with it.
    FleetCounts none;
    EXPECT_FLOAT_EQ(LostRate(none), 0.0f);
    EXPECT_FLOAT_EQ(OnlineRate(none, false), 0.0f);
    EXPECT_FLOAT_EQ(OnlineRate(none, true), 100.0f);
    // Out of 10 vehicles the flag decides whether 6 or 5 count as online, giving 60 or 50 percent.
    FleetCounts c{10, 5, 4, 1, 0};
    EXPECT_FLOAT_EQ(OnlineRate(c, true), 60.0f);
    EXPECT_FLOAT_EQ(OnlineRate(c, false), 50.0f);
    EXPECT_TRUE(FormatStatistics(c, true).contains(QStringLiteral(":60.00%")));
    EXPECT_TRUE(FormatStatistics(c, false).contains(QStringLiteral(":40.00%")));
}

TEST(AppOptions, Arguments) {
    AppOptions o;
    std::string err;
    ASSERT_TRUE(ParseAppOptions({"--server", "127.0.0.1", "--port", "6605", "--user", "admin", "--login"}, o, err));
    EXPECT_EQ(o.prefill.server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(o.prefill.port, 6605);
    EXPECT_TRUE(o.prefill.autoLogin);
    // Each of these must fail: a port above 65535, an option whose value is missing, and a
    // password given as an argument, where a process listing would show it.
    for (auto bad : std::vector<std::vector<std::string>>{{"--port", "70000"}, {"--port"}, {"--password", "x"}}) {
        AppOptions b;
        EXPECT_FALSE(ParseAppOptions(bad, b, err)) << bad[0];
    }
}

// The mask covers the session's value up to the next "&" or the end of the address and leaves the
// other parameters readable.
TEST(WebUrl, SessionIsMaskedAndLanguagesMap) {
    EXPECT_EQ(MaskSessionInUrl("http://h:8080/login.html?userSession=ABCDEF&ctype=1&lang=en"),
              "http://h:8080/login.html?userSession=***&ctype=1&lang=en");
    EXPECT_EQ(MaskSessionInUrl("http://h/x?userSession=ABC"), "http://h/x?userSession=***");
    EXPECT_EQ(CTavoClientApp::LangCode(L"Chinese Traditional"), "tw");
    // A language name without a mapping falls back to English.
    EXPECT_EQ(CTavoClientApp::LangCode(L"klingon"), "en");
}

TEST(Restart, SpawnsTheProgramWithAnArgumentVector) {
    // this very test program, asked to list nothing
    const std::string self = CTavoClientApp::SelfExe();
    ASSERT_FALSE(self.empty());
    // The filter matches no test, so the child ends with 0 at once. The second argument has to
    // arrive as one piece: if a shell stood in between, it would split it at the spaces and treat
    // what follows the semicolon as a command of its own.
    const int pid = CTavoClientApp::Spawn(self, {"--gtest_filter=NoSuchTest", "arg with spaces; rm -rf /"});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A program that cannot be started is reported to the caller as -1, not as the pid of a child
    // that soon dies.
    EXPECT_EQ(CTavoClientApp::Spawn("/no/such/program", {}), -1);
}

// The login's server settings show the port the login uses: the command line's while
// it holds, not the saved one.
TEST_F(AppFixture, TheLoginSettingsShowTheCommandLinesPort) {
    COMMONINI_WriteIniInt(13, 6605);
    // 0 stands for no port on the command line, in which case the saved 6605 shows.
    for (const int commandLine : {7123, 0}) {
        fdapp::CDlgLogin dlg(nullptr);
        dlg.Prefill(QStringLiteral("127.0.0.1"), QStringLiteral("admin"), QString(), false);
        dlg.SetCommandLinePort(commandLine);
        ASSERT_TRUE(dlg.Create(fdapp::IDD_LOGIN, nullptr));
        QString shown;
        // The script has to be in place before the command is sent, because the modal settings
        // dialog runs inside SendMessage. It reads the port field and then leaves the dialog by
        // its button 2.
        uitest::ScriptNextModal([&](portui::CDialog& set) {
            shown = set.GetDlgItemText(1001);
            uitest::PressButton(2)(set);
        });
        dlg.SendMessage(portui::WM_COMMAND, 1005, 0);
        EXPECT_EQ(shown, commandLine ? QString::number(commandLine) : QStringLiteral("6605"));
        // Without this, a settings dialog that never opened would only show up as an empty port.
        EXPECT_EQ(uitest::UnusedModalScripts(), 0);
        dlg.DestroyWindow();
    }
}

// A restart replaces the program in its own process: whoever started it (the run
// script) waits on the same process, and the password reaches the new program through
// a pipe, never on its command line.
TEST(Restart, ReplacesTheProgramInItsProcessAndPassesThePasswordThroughAPipe) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The program that replaces this child inherits its standard output, so whatever it prints
        // reaches the parent through the pipe.
        dup2(out[1], 1);
        close(out[0]);
        AppOptions options;
        std::string err;
        // Codes 3, 4 and 5 tell which step failed. _exit is used because the forked copy must not
        // run the test program's exit handlers or write out its buffered output a second time.
        if (!ParseAppOptions({"--server", "h", "--user", "ops", "--password-stdin", "--login"}, options, err)) _exit(3);
        const int fd = PasswordPipe(QStringLiteral("s3cret pass"));
        if (fd < 0) _exit(4);
        // With "sh -c", the first word after the script becomes $0, and the restart arguments
        // follow as $1 onwards. The loop prints each one and keeps the final one in "last", which
        // is then opened as a descriptor, so the test relies on RestartArguments putting the
        // descriptor number at the end.
        std::vector<std::string> args = {"-c",
                                         "echo pid $$; for a; do echo \"arg $a\"; last=$a; done; "
                                         // (the shell's own redirection takes one-digit descriptors only)
                                         "echo \"password $(cat /dev/fd/$last)\"; exit 7",
                                         "sh"};
        for (const std::string& a : RestartArguments(options, fd)) args.push_back(a);
        // Returns only if the program could not be started; on success nothing after it runs.
        ExecInPlace("/bin/sh", args);
        _exit(5);
    }
    // While the parent holds the writing end open, the read loop below would never see the end of
    // the output.
    close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7) << text;  // the new program's own end reaches the parent
    // "$$" is the shell's own pid; that it equals the forked child's shows the program was
    // replaced in place and not started as a further process.
    EXPECT_NE(text.find("pid " + std::to_string(child) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("arg --login\n"), std::string::npos) << text;
    EXPECT_NE(text.find("password s3cret pass\n"), std::string::npos) << text;
    // The new program gets a descriptor to read instead, so neither the password itself nor the
    // option that would make it wait on standard input may be passed on.
    EXPECT_EQ(text.find("arg s3cret"), std::string::npos) << text;
    EXPECT_EQ(text.find("arg --password-stdin"), std::string::npos) << text;
}

TEST(Restart, ThePasswordPipeHoldsThePasswordOnce) {
    // The empty password and the one with letters outside ASCII must come back unchanged too.
    for (const QString& password : {QStringLiteral("admin"), QString(), QStringLiteral("p\u00e4ss w\u00f6rd")}) {
        const int fd = PasswordPipe(password);
        ASSERT_GE(fd, 0);
        // the descriptor outlives a program change; the writing end is closed
        EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        // Starts with a value that is no test password, so that an empty password has to overwrite
        // it.
        QString read = QStringLiteral("x");
        ASSERT_TRUE(ReadPasswordFd(fd, read));
        EXPECT_EQ(read, password);
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed once read";
    }
    // one that cannot be written at once is refused: the login dialog asks instead
    EXPECT_EQ(PasswordPipe(QString(8192, QLatin1Char('p'))), -1);
    QString none;
    EXPECT_FALSE(ReadPasswordFd(-1, none));
}

// A password descriptor is read as the standard input is: its first line, whatever
// follows; a line without end longer than the restart could ever pass (a file or a
// source the operator named by mistake) is refused instead of read whole.
TEST(Restart, APasswordDescriptorGivesItsFirstLineAndRefusesAnEndlessOne) {
    struct Case {
        std::string written;
        bool ok;
        QString password;
    } cases[] = {
        {"admin\n", true, QStringLiteral("admin")},
        {"admin", true, QStringLiteral("admin")},
        {"admin\nsecond line\n", true, QStringLiteral("admin")},
        {"\n", true, QString()},
        {std::string(60000, 'p'), false, QStringLiteral("kept")},
        {std::string(5000, 'p') + "\n", false, QStringLiteral("kept")},
    };
    // a writer whose reader stopped early gets an error, not a signal
    const auto pipeSignal = std::signal(SIGPIPE, SIG_IGN);
    // "kept" is the value the string holds before the call: a refused line must leave it alone.
    // The 5000-character case does end in a newline and is still refused, so the limit is on the
    // line's length and not just on a missing end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.substr(0, 24));
        // the writer fills the pipe from its own thread (more than a pipe buffer holds)
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::thread writer([&c, w = fds[1]] {
            size_t at = 0;
            while (at < c.written.size()) {
                const ssize_t n = write(w, c.written.data() + at, c.written.size() - at);
                // With SIGPIPE ignored, a write to a pipe whose reader has gone returns -1. The
                // loop then ends, so the join below can return.
                if (n <= 0) break;
                at += size_t(n);
            }
            // Closing is what marks the end of input for the case without a newline.
            close(w);
        });
        QString read = QStringLiteral("kept");
        // The test does not close the reading end itself; ReadPasswordFd takes the descriptor
        // over.
        EXPECT_EQ(ReadPasswordFd(fds[0], read), c.ok);
        EXPECT_EQ(read, c.password);
        writer.join();
    }
    std::signal(SIGPIPE, pipeSignal);
}

// A dialog with the controls that take Enter or Esc themselves, a box that sends on
// Enter (its own key handling, as the command windows have) and a button.
constexpr portui::UINT kKeysDialog = 47110, kSendBox = 1001, kNotes = 1002, kDropList = 1003, kCells = 1004;

// Counts what reaches the dialog: Enter seen by the sending box, OK and Cancel. OnOK and OnCancel
// do not call the base class, so the dialog stays open and one instance serves the whole sequence
// of key checks.
class CDlgKeys : public portui::CDialog {
public:
    CDlgKeys() : CDialog(kKeysDialog) {}
    portui::BOOL OnInitDialog() override {
        // The base class goes first; after it the members are bound to the template's controls and
        // can be filled.
        CDialog::OnInitDialog();
        cells.SubclassDlgItem(kCells, this);
        cells.InsertColumn(0, QStringLiteral("Name"), portui::LVCFMT_LEFT, 100);
        cells.InsertItem(0, QStringLiteral("Bus 101"));
        drop.SubclassDlgItem(kDropList, this);
        for (const char* s : {"Front", "Cabin", "Rear"}) drop.AddString(QString::fromLatin1(s));
        drop.SetCurSel(0);
        return portui::TRUE;
    }
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override {
        portui::CWnd* box = GetDlgItem(kSendBox);
        // Returning TRUE uses the key up here, before the base class could turn Enter into the
        // default button. Enter for another control goes on to the base.
        if (msg->message == portui::WM_KEYDOWN && msg->wParam == portui::VK_RETURN && box && msg->hwnd == box->m_hWnd) {
            ++sent;
            return portui::TRUE;
        }
        return CDialog::PreTranslateMessage(msg);
    }
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }

    portui::CListCtrl cells;
    portui::CComboBox drop;
    int sent = 0, oks = 0, cancels = 0;
};

// Sends a press and a release through the application, so its event filters see them as they would
// real keys, then handles posted events, so that the effects can be checked right after the call.
// Enter and Esc get the text a keyboard would deliver with them.
void Press(QWidget* to, int key, const QString& text = {}) {
    QString t = text;
    if (key == Qt::Key_Return) t = QStringLiteral("\r");
    if (key == Qt::Key_Escape) t = QString(QChar(27));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, t);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, t);
    QApplication::sendEvent(to, &release);
    QCoreApplication::processEvents();
}

// Types Esc and Enter into the dialog's controls under the program's own application
// object (its key filter and dialog key guard); what went wrong, one line each.
std::string TypeIntoRealControls() {
    // Static because Qt keeps referring to argc and argv for as long as the application object
    // lives.
    static int argc = 1;
    static char name[] = "fleetdesk-keys";
    static char* argv[] = {name, nullptr};
    CTavoClientApp app;
    std::unique_ptr<portui::CWinApp> winApp = app.MakeWinApp(argc, argv);
    using portui::CtlKind;
    portui::RegisterDialogTemplate({kKeysDialog, 300, 200, "Keys", portui::WS_POPUP, {
        {kSendBox, CtlKind::Edit, "", 10, 10, 100, 12},
        {kNotes, CtlKind::Edit, "", 10, 30, 100, 40, portui::ES_MULTILINE},
        {kDropList, CtlKind::Combo, "", 10, 80, 100, 60, portui::CBS_DROPDOWNLIST},
        {kCells, CtlKind::List, "", 120, 10, 150, 80, portui::LVS_REPORT | portui::LVS_EDITLABELS},
        {portui::IDOK, CtlKind::DefButton, "OK", 10, 170, 50, 14},
        {portui::IDCANCEL, CtlKind::Button, "Cancel", 70, 170, 50, 14},
    }});
    std::string problems;
    // Collects failures instead of stopping, so one run names each key that went astray.
    auto check = [&](bool ok, const char* what) {
        if (!ok) problems += std::string("keys: ") + what + "\n";
    };
    {
        CDlgKeys dlg;
        if (!dlg.Create(kKeysDialog)) return "keys: the dialog was not made\n";
        dlg.ShowWindow(portui::SW_SHOW);
        dlg.widget()->activateWindow();
        QCoreApplication::processEvents();
        // Some controls hand the focus to an inner widget. The keys must go to the widget that
        // really has it, so that one is returned, with the control itself as the fallback.
        auto focusOn = [&](portui::UINT id) {
            QWidget* w = dlg.GetDlgItem(id)->widget();
            if (w->focusProxy()) w = w->focusProxy();
            w->setFocus();
            QCoreApplication::processEvents();
            return QApplication::focusWidget() ? QApplication::focusWidget() : w;
        };

        // a multi-line edit takes Enter as a new line
        QWidget* notes = focusOn(kNotes);
        Press(notes, Qt::Key_A, QStringLiteral("a"));
        Press(notes, Qt::Key_Return);
        Press(notes, Qt::Key_B, QStringLiteral("b"));
        auto* plain = qobject_cast<QPlainTextEdit*>(dlg.GetDlgItem(kNotes)->widget());
        check(plain && plain->toPlainText() == QStringLiteral("a\nb"), "the multi-line edit did not take Enter");

        // the box that sends on Enter sees it
        Press(focusOn(kSendBox), Qt::Key_Return);
        check(dlg.sent == 1, "the box that sends on Enter did not see it");

        // a cell editor ends on Enter and on Esc
        for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
            // Each key gets an editor of its own on the list's only row, since the key under test
            // is expected to end it.
            portui::CEdit* editor = dlg.cells.EditLabel(0);
            if (!editor || !editor->widget()) {
                check(false, "no cell editor");
                break;
            }
            editor->widget()->setFocus();
            QCoreApplication::processEvents();
            Press(QApplication::focusWidget() ? QApplication::focusWidget() : editor->widget(), key);
            check(dlg.cells.GetEditControl() == nullptr,
                  key == Qt::Key_Return ? "the cell editor did not end on Enter" : "the cell editor did not end on Esc");
            // If the key failed to end the editor, this does, so the next round does not start
            // with a stale one.
            dlg.cells.CancelEditLabel();
        }

        // an open drop list: Down and Enter choose, Esc closes it
        auto* combo = qobject_cast<QComboBox*>(dlg.GetDlgItem(kDropList)->widget());
        if (!combo) return problems + "keys: no drop list\n";
        combo->setFocus();
        combo->showPopup();
        QCoreApplication::processEvents();
        QWidget* popup = QApplication::activePopupWidget();
        check(popup != nullptr, "the drop list did not open");
        if (popup) {
            QWidget* list = popup->focusWidget() ? popup->focusWidget() : popup;
            // The choice starts at entry 0, so one Down followed by Enter must give 1. Esc after
            // the second opening must leave that 1 unchanged.
            Press(list, Qt::Key_Down);
            Press(list, Qt::Key_Return);
            check(dlg.drop.GetCurSel() == 1, "Enter in the open drop list chose nothing");
            check(QApplication::activePopupWidget() == nullptr, "Enter left the drop list open");
        }
        combo->showPopup();
        QCoreApplication::processEvents();
        if (QWidget* again = QApplication::activePopupWidget()) {
            Press(again->focusWidget() ? again->focusWidget() : again, Qt::Key_Escape);
            check(QApplication::activePopupWidget() == nullptr, "Esc left the drop list open");
            check(dlg.drop.GetCurSel() == 1, "Esc in the drop list changed the choice");
        }
        // Checked before the next block, whose keys no control uses: a count above zero here means
        // that a key was handled by a control and by the dialog as well.
        check(dlg.oks == 0 && dlg.cancels == 0, "a key a control took closed the dialog");

        // what no control takes closes no dialog, unless passed on
        QWidget* closed = focusOn(kDropList);
        // A closed drop list has no use for Enter or Esc, so both go on towards the dialog, where
        // the key guard holds them back.
        Press(closed, Qt::Key_Return);
        Press(closed, Qt::Key_Escape);
        check(dlg.oks == 0 && dlg.cancels == 0, "Enter or Esc that no control took closed the dialog");
        // The setting belongs to the class and not to this dialog, so it is switched off again
        // right after the two keys.
        CTavoClientApp::SetPassKeys(true, true);
        Press(focusOn(kDropList), Qt::Key_Escape);
        Press(focusOn(kDropList), Qt::Key_Return);
        CTavoClientApp::SetPassKeys(false, false);
        check(dlg.cancels == 1 && dlg.oks == 1, "passed-on Esc and Enter did not reach the dialog");
        dlg.DestroyWindow();
    }
    // a key release counts as the operator's input
    const uint32_t before = app.LastInputTick();
    // Gives the tick time to move on; otherwise two equal readings would look as if the release
    // had been ignored.
    usleep(20000);
    portui::MSG up;
    up.message = portui::WM_KEYUP;
    app.FilterKey(&up);
    check(app.LastInputTick() != before, "a key release did not count as input");
    return problems;
}

TEST(AppKeys, EscAndEnterReachTheControlsThatTakeThem) {
    // the program's application object is one per process: made in a fresh one
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's problems go to stderr, the stream EXPECT_EXIT matches and prints on a mismatch.
    // _Exit skips static destructors and exit handlers, so the code reflects the key checks alone.
    EXPECT_EXIT(
        {
            const std::string problems = TypeIntoRealControls();
            std::fputs(problems.empty() ? "keys: all reached\n" : problems.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "keys: all reached");
}

TEST(ToolWindows, TheMainWindowsOwnToolWindowsAreMadeHidden) {
    // Widgets need an application object before the first of them is made.
    uitest::App();
    // The least a session can be: no user and no event pane. The windows must be creatable before
    // anyone has logged in.
    struct NoSession final : IJt808Session {
        std::wstring LoginUser() const override { return {}; }
        port::HWND EventPaneWnd() const override { return 0; }
    } session;
    ToolTable table;
    fdapp::AddMainToolWindows(table, 0, session);
    for (ToolId id : {ToolId::DevInfo, ToolId::AlarmPic, ToolId::DevFence, ToolId::AreaUpload}) {
        const ToolFactory& make = table.Maker(id);
        // Asserted before the call, because an empty maker would throw when invoked.
        ASSERT_TRUE(make) << GetToolInfo(id).className;
        std::unique_ptr<IToolWindow> tool = make(nullptr);
        ASSERT_TRUE(tool && tool->Wnd()) << GetToolInfo(id).className;
        EXPECT_FALSE(tool->Wnd()->IsWindowVisible());  // made hidden, shown by the launcher
    }
    // the command windows are the device tree area's to add, with its links
    EXPECT_FALSE(table.Maker(ToolId::CmdSend));
}

