// Push-to-talk: the server's line protocol, the radio's serial port on a
// pseudo-terminal, and the push-to-talk window with the real control library joining
// and leaving a temporary group at the simulator's server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <cstring>

#include <QtWidgets/QLabel>

#include "client/controls/msg_tip.h"
#include "client/devcmd/ptt_talkback.h"
#include "client/windows/layout_check.h"
#include "fleetbase/common_settings.h"
#include "foundation/language.h"
#include "outside/ptt/ptt_proto.h"
#include "outside/ptt/ptt_serial.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"
#include "ptt_server.h"
#include "support/temp_dir.h"

using namespace fddevcmd;

namespace {

// ---- the line protocol -----------------------------------------------------------------

TEST(PttLine, FieldsSurviveTheLineWhateverTheyHold) {
    // The cases cover what escaping has to deal with: an empty field, a field that is just the '-'
    // which stands for empty, spaces, a percent sign, UTF-8 bytes, and a NUL with a newline. The
    // explicit length 4 is needed because a string built from the bare literal would stop at the
    // NUL and hold just "a".
    const std::vector<std::vector<std::string>> cases = {
        {"OK"},
        {"LOGIN", "D1", "Desk One", "", "ab%-"},
        {"JOIN", "", "调度台"},
        {"X", std::string("a\0b\n", 4), "-"},
    };
    for (const auto& fields : cases) {
        const std::string line = ptt::FormatLine(fields);
        ASSERT_FALSE(line.empty());
        // The newline inside the "X" case has to be escaped; sent raw it would make this count 2
        // and split the message for the reader.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "one line, ended once";
        const auto back = ptt::ParseLine(line);
        ASSERT_TRUE(back.has_value()) << line;
        EXPECT_EQ(*back, fields);
    }
    // Pins the wire form itself, since the round trips above would pass with whatever escapes the
    // two functions agree on: a space becomes %20 and an empty field a lone '-'.
    EXPECT_EQ(ptt::FormatLine({"LOGIN", "Desk One", ""}), "LOGIN Desk%20One -\n");
}

TEST(PttLine, BrokenLinesAreRefused) {
    // In order: nothing at all, just the line end, doubled, leading and trailing spaces (an empty
    // field must be written as '-'), an escape cut short, an escape that is not hex, a raw tab,
    // nine fields, and raw bytes above ASCII.
    const char* bad[] = {"", "\n", "OK  12", " OK", "OK ", "OK %2", "OK %zz", "OK a\tb",
                         "A B C D E F G H I", "OK caf\xc3\xa9"};
    for (const char* line : bad) EXPECT_FALSE(ptt::ParseLine(line).has_value()) << line;
    EXPECT_FALSE(ptt::ParseLine(std::string(ptt::kMaxLine + 1, 'a')).has_value());
    // The limit counts the escaped text, where a percent sign takes more than one character.
    // FormatLine answers with an empty string rather than a cut line, so its callers must test for
    // empty.
    EXPECT_TRUE(ptt::FormatLine({std::string(ptt::kMaxLine, '%')}).empty()) << "too long once escaped";
}

TEST(PttLine, TheProofDependsOnPasswordNonceAndDevice) {
    // The baseline: the same three inputs must give it again, and a change in one of them must
    // give another value, even if only the case of one letter differs.
    const std::string p = ptt::LoginProof("secret", "n1", "D1");
    EXPECT_EQ(p.size(), 64u);
    EXPECT_EQ(p, ptt::LoginProof("secret", "n1", "D1"));
    EXPECT_NE(p, ptt::LoginProof("secreT", "n1", "D1"));
    EXPECT_NE(p, ptt::LoginProof("secret", "n2", "D1"));
    EXPECT_NE(p, ptt::LoginProof("secret", "n1", "D2"));
    EXPECT_EQ(p.find("secret"), std::string::npos);
}

// ---- the serial port ---------------------------------------------------------------------

struct Pty {
    // grantpt and unlockpt have to succeed before the other side can be opened, so slave is set
    // only after both; an empty slave tells the tests that setup failed. O_NOCTTY keeps the
    // terminal from becoming the controlling terminal of the test process.
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) slave = ::ptsname(master);
    }
    ~Pty() {
        // Closing the master hangs up the terminal, so a Pty has to outlive the use of its slave
        // path.
        if (master >= 0) ::close(master);
    }
    // The line settings of the terminal as anyone who opens it sees them.
    termios Settings() const {
        // Zeroed so that a failed open returns settings that fail Expect8N1 instead of random
        // ones.
        termios t{};
        // Line settings belong to the terminal and not to a descriptor, so this second descriptor
        // shows what OpenSerial set through its own.
        const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            ::tcgetattr(fd, &t);
            ::close(fd);
        }
        return t;
    }
    int master = -1;
    std::string slave;
};

// Checks the rate in both directions, eight data bits, no parity, one stop bit and raw input.
void Expect8N1(const termios& t, speed_t speed) {
    EXPECT_EQ(::cfgetospeed(&t), speed);
    EXPECT_EQ(::cfgetispeed(&t), speed);
    // CSIZE covers several bits, so the masked value is compared whole; the flags below are tested
    // for being clear, and a clear CSTOPB means one stop bit.
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & PARENB, 0u);
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    // ICANON would hold input back until a line end, and ECHO would send received bytes back to
    // the radio.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "raw";
}

TEST(PttSerial, APortIsSetTo8N1AtItsRate) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    // Each pair holds the plain number given to OpenSerial and the termios constant read back.
    // Both rounds use the same terminal, so the second must replace the 9600 left by the first.
    for (const auto& [baud, speed] : {std::pair{9600, speed_t(B9600)}, std::pair{115200, speed_t(B115200)}}) {
        const int fd = ptt::OpenSerial(pty.slave, baud);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        Expect8N1(pty.Settings(), speed);
        // bytes pass unchanged both ways
        ASSERT_EQ(::write(fd, "\x11\r\n", 3), 3);
        char got[8] = {};
        // Gives the written bytes time to arrive at the master before the single read.
        usleep(20000);
        // With output processing left on, the newline would become CR LF and 4 bytes would arrive
        // instead of 3; the buffer of 8 has room to show such extra bytes.
        EXPECT_EQ(::read(pty.master, got, sizeof got), 3);
        EXPECT_EQ(std::string(got, 3), "\x11\r\n");
        ::close(fd);
    }
}

TEST(PttSerial, WhatIsNoSerialPortIsRefused) {
    // A real terminal, so the odd rate 12345 is the one reason for the first refusal.
    Pty pty;
    errno = 0;
    EXPECT_EQ(ptt::OpenSerial(pty.slave, 12345), -1);
    EXPECT_EQ(errno, EINVAL);
    // /dev/null can be opened, so this refusal has to come from the terminal check, which ENOTTY
    // confirms, and not from the open.
    EXPECT_EQ(ptt::OpenSerial("/dev/null", 9600), -1);  // not a terminal
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(ptt::OpenSerial("/nonexistent/ttyS0", 9600), -1);
    EXPECT_EQ(ptt::OpenSerial("", 9600), -1);
}

// ---- the window --------------------------------------------------------------------------

class PttWindow : public ::testing::Test {
protected:
    // The environment variable is set before the settings are initialised, and the tests then
    // expect settings that are empty until the dialog writes them. The server is started last,
    // with the account that Fill types in.
    void SetUp() override {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        COMMONCONFIG_Initialize(1);
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        // Tips are collected in place of being shown, so no test waits for a user. The hook
        // captures this fixture and is therefore taken out again in TearDown.
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int) {
            tips.push_back(text);
            return 1;
        });
        // The dialog finds the control library through this folder; one test replaces it with an
        // empty folder to get a window without the control.
        port::SetAppDirOverride(FD_BIN_DIR "/");
        server.AddAccount("D1", "pa55 word");
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override {
        // The window goes first, while the server, the folder override and the tip hook are still
        // in place for whatever it does as it closes. dlg is null here if the test has already
        // destroyed it.
        if (dlg) dlg->DestroyWindow();
        dlg.reset();
        server.Stop();
        port::SetAppDirOverride({});
        fdclient::SetMsgTipHookForTesting(nullptr);
    }
    // Expected texts come from the same language file the dialog uses, so rewording a string does
    // not break the tests.
    static QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
    void Open() {
        dlg = std::make_unique<CDlgKeshTalkBack>();
        ASSERT_TRUE(dlg->Create(CDlgKeshTalkBack::IDD, nullptr));
        dlg->ShowWindow(portui::SW_SHOW);
        // Handles the messages posted during creation and showing, so that the test looks at a
        // settled window.
        uitest::RunPosted();
    }
    // A button's click as the dialog receives it (its BN_CLICKED command).
    void Press(portui::UINT id) {
        // A message sent straight to the dialog would arrive even if the button were disabled,
        // which no real click does, so the state is checked first. A failed assertion here leaves
        // just this helper; the calling test goes on.
        ASSERT_TRUE(Enabled(id));
        dlg->SendMessage(portui::WM_COMMAND, portui::MAKEWPARAM(id, portui::BN_CLICKED), 0);
        uitest::RunPosted();
    }
    bool Enabled(portui::UINT id) { return uitest::Control(*dlg, id)->IsWindowEnabled() != 0; }
    // Fills in values the server accepts, with the port, rate and alias left to the caller; tests
    // that need another wrong or different value overwrite that field afterwards. comIndex is the
    // row in the list, counted from zero, so 2 picks COM3.
    void Fill(int comIndex, const char* baud, const char* alias) {
        static_cast<portui::CComboBox*>(dlg->GetDlgItem(CDlgKeshTalkBack::IDC_COM))->SetCurSel(comIndex);
        dlg->SetDlgItemText(CDlgKeshTalkBack::IDC_BAUD, QString::fromLatin1(baud));
        dlg->SetDlgItemText(CDlgKeshTalkBack::IDC_SERVER, QStringLiteral("127.0.0.1"));
        dlg->SetDlgItemText(CDlgKeshTalkBack::IDC_PORT, QString::number(server.port()));
        dlg->SetDlgItemText(CDlgKeshTalkBack::IDC_DEVICE, QStringLiteral("D1"));
        dlg->SetDlgItemText(CDlgKeshTalkBack::IDC_PASSWORD, QStringLiteral("pa55 word"));
        dlg->SetDlgItemText(CDlgKeshTalkBack::IDC_ALIAS, QString::fromUtf8(alias));
        dlg->SetDlgItemText(CDlgKeshTalkBack::IDC_GROUP, QStringLiteral("7"));
    }

    // The order matters on destruction: dlg goes before the server and the folder, as it is
    // declared after them.
    fdtest::TempDir home_;
    fleetsim::PttServer server;
    std::unique_ptr<CDlgKeshTalkBack> dlg;
    std::vector<QString> tips;
};

TEST_F(PttWindow, WithoutTheControlLibraryTheWindowExplainsAndOkStaysOff) {
    // Replaces the folder from SetUp and has to do so before Open, since the dialog is expected to
    // have tried the load by the time Open returns.
    fdtest::TempDir empty;
    port::SetAppDirOverride(empty.str());
    Open();
    EXPECT_FALSE(dlg->controlLoaded());
    EXPECT_FALSE(Enabled(portui::IDOK));
    EXPECT_FALSE(Enabled(CDlgKeshTalkBack::IDC_JOIN));
    EXPECT_EQ(dlg->GetDlgItemText(CDlgKeshTalkBack::IDC_STATUS), Text(69221));
    EXPECT_EQ(dlg->GetWindowText(), Text(69220));
}

TEST_F(PttWindow, AMissingValueIsToldAndFocusedAndNothingIsCalled) {
    Open();
    ASSERT_TRUE(dlg->controlLoaded());
    EXPECT_TRUE(Enabled(portui::IDOK));
    // The alias is the one empty field, so both the tip and the focus have to point at it.
    Fill(0, "9600", "");
    Press(portui::IDOK);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(90004));
    portui::CWnd* focus = portui::CWnd::GetFocus();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->GetDlgCtrlID(), int(CDlgKeshTalkBack::IDC_ALIAS));
    EXPECT_FALSE(Enabled(CDlgKeshTalkBack::IDC_JOIN));
    // A login does its work after the press has returned, so a login started by mistake gets 200
    // ms to appear in the server's log.
    usleep(200000);
    EXPECT_TRUE(server.Log().empty()) << "no login went";
    EXPECT_EQ(COMMONINI_ReadIniStr(49), L"") << "no setting written";
}

TEST_F(PttWindow, LogsInSetsThePortAndJoinsAndLeavesATemporaryGroup) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    // COM3 of this machine is the pseudo-terminal
    void* lib = ::dlopen(KeshPttXPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    Open();
    ASSERT_TRUE(dlg->controlLoaded());
    // RTLD_NOLOAD gives a handle only to a library that is already loaded. If the first try came
    // too early, the dialog has loaded it by now. It must be the dialog's own copy, because
    // setDevice changes state that the dialog's control reads.
    if (!lib) lib = ::dlopen(KeshPttXPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto setDevice = reinterpret_cast<PTTX_SetSerialDeviceFn>(::dlsym(lib, "PTTX_SetSerialDevice"));
    ASSERT_NE(setDevice, nullptr);
    // Has to precede the press of OK, which opens the port. Number 3 here and row 2 in Fill mean
    // the same COM3.
    setDevice(3, pty.slave.c_str());
    Fill(2, "9600", "Desk One");
    Press(portui::IDOK);
    // RunUntil keeps the window's messages running while the login proceeds, and gives up after 10
    // seconds.
    ASSERT_TRUE(uitest::RunUntil([&] { return !server.Log().empty(); }, 10000));
    EXPECT_EQ(server.Log(), std::vector<std::string>{"LOGIN D1"});
    Expect8N1(pty.Settings(), B9600);
    EXPECT_TRUE(tips.empty());
    EXPECT_TRUE(dlg->IsWindowVisible()) << "the window stays open";
    ASSERT_TRUE(Enabled(CDlgKeshTalkBack::IDC_JOIN));
    // The stored value is the row in the list, 2, and not the COM number 3.
    EXPECT_EQ(COMMONINI_ReadIniInt(45), 2);
    EXPECT_EQ(COMMONINI_ReadIniStr(48), L"9600");
    EXPECT_EQ(COMMONINI_ReadIniStr(50), L"Desk One");
    EXPECT_EQ(COMMONINI_ReadIniStr(51), L"pa55 word");

    // The same button joins and leaves: this press joins and changes the caption, the next one
    // leaves and changes it back.
    Press(CDlgKeshTalkBack::IDC_JOIN);
    EXPECT_TRUE(dlg->joined());
    EXPECT_EQ(dlg->GetDlgItemText(CDlgKeshTalkBack::IDC_JOIN), Text(69224));
    // joined() is the dialog's own state and is true right after the press; the command reaches
    // the server later and has to be waited for.
    ASSERT_TRUE(uitest::RunUntil([&] { return server.Log().size() == 2; }, 10000));
    // The last number is the server's temporary group, the one Members(1) looks up, and not the 7
    // that Fill typed into the group field.
    EXPECT_EQ(server.Log()[1], "JOIN D1 1");
    EXPECT_EQ(server.Members(1), std::vector<std::string>{"D1"});
    // the control's strip speaks the client's language (type 0: English), and the
    // longer caption of the join button is not cut
    auto* strip = dlg->widget()->findChild<QLabel*>(QStringLiteral("pttx_status"));
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(uitest::RunUntil([&] { return strip->text() == QStringLiteral("In the temporary group"); }, 10000))
        << strip->text().toStdString();
    // Runs while joined, when the longer caption is in place; each layout fault is reported as a
    // failure of its own.
    for (const fdwindows::LayoutFault& fault : fdwindows::CheckLayout(dlg->widget()))
        ADD_FAILURE() << fault.Describe().toStdString();

    Press(CDlgKeshTalkBack::IDC_JOIN);
    EXPECT_FALSE(dlg->joined());
    EXPECT_EQ(dlg->GetDlgItemText(CDlgKeshTalkBack::IDC_JOIN), Text(69223));
    ASSERT_TRUE(uitest::RunUntil([&] { return server.Log().size() == 3; }, 10000));
    EXPECT_EQ(server.Log()[2], "LEAVE D1 1");
    EXPECT_TRUE(server.Members(1).empty());

    // Cancel only hides the window
    dlg->OnCancel();
    EXPECT_FALSE(dlg->IsWindowVisible());
    EXPECT_TRUE(dlg->controlLoaded());
    // Takes the mapping back while the function pointer is still valid, before the handle is
    // released and the pseudo-terminal goes.
    setDevice(3, nullptr);
    ::dlclose(lib);
}

TEST_F(PttWindow, AWrongPasswordIsRefusedByTheServer) {
    Open();
    ASSERT_TRUE(dlg->controlLoaded());
    Fill(0, "9600", "Desk One");
    dlg->SetDlgItemText(CDlgKeshTalkBack::IDC_PASSWORD, QStringLiteral("guess"));
    Press(portui::IDOK);
    ASSERT_TRUE(uitest::RunUntil([&] { return !server.Log().empty(); }, 10000));
    // The dialog checks just that the values are present, so OK goes through and enables the join
    // button; the refusal comes from the server.
    EXPECT_EQ(server.Log(), std::vector<std::string>{"REFUSED D1"});
    // nothing was joined: a group command after a refused login does not reach the server
    Press(CDlgKeshTalkBack::IDC_JOIN);
    // The condition is never true, so this simply runs the window's messages for 300 ms, long
    // enough for a stray command to arrive.
    uitest::RunUntil([] { return false; }, 300);
    EXPECT_EQ(server.Log().size(), 1u);
}

// A talk server that accepts one connection and sends one byte at a time, never a
// whole line, until the peer closes: how many bytes it sent before that.
class DripServer {
public:
    // The zeroed address asks the system for a free port, which getsockname then reads back. If a
    // step fails, port_ stays 0 and no thread starts; the tests check for that first.
    DripServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 1) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            // Blocks until the client connects or the destructor shuts the listening socket down.
            const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            accepted_ = true;
            while (!stop_) {
                pollfd p{c, POLLIN, 0};
                // Each quiet 100 ms leads to one more 'x', about ten bytes a second. What the peer
                // sends is read and dropped one byte at a time, and a read of zero or less ends
                // the loop.
                if (::poll(&p, 1, 100) > 0) {
                    char b;
                    if (::recv(c, &b, 1, 0) <= 0) break;  // the peer closed
                    continue;
                }
                // Without MSG_NOSIGNAL a send to a closed connection could kill the test process
                // with SIGPIPE instead of returning an error.
                if (::send(c, "x", 1, MSG_NOSIGNAL) != 1) break;
                ++sent_;
            }
            // Set however the loop ended, also by stop_, so it tells of the peer's close only
            // while the DripServer is alive.
            closed_ = true;
            ::close(c);
        });
    }
    ~DripServer() {
        // First the flag for a running loop, then the shutdown that wakes a waiting accept, then
        // the join. The descriptor is closed last, so its number cannot be reused while the thread
        // still holds it.
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listen_);
    }
    int port() const { return port_; }
    bool accepted() const { return accepted_; }
    bool closed() const { return closed_; }
    int sent() const { return sent_; }

private:
    int listen_ = -1, port_ = 0;
    // Written on one thread and read on another, hence atomic; port_ needs no such care because it
    // is set before the thread starts.
    std::atomic<bool> stop_{false}, accepted_{false}, closed_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

QLabel* Strip(CDlgKeshTalkBack& dlg) { return dlg.widget()->findChild<QLabel*>(QStringLiteral("pttx_status")); }

// A server that keeps sending a byte now and then: the login still ends when its one
// deadline passes, not when the server stops sending.
TEST_F(PttWindow, ALoginToAServerThatNeverFinishesALineEnds) {
    DripServer drip;
    ASSERT_GT(drip.port(), 0);
    Open();
    ASSERT_TRUE(dlg->controlLoaded());
    Fill(0, "9600", "Desk One");
    dlg->SetDlgItemText(CDlgKeshTalkBack::IDC_PORT, QString::number(drip.port()));
    Press(portui::IDOK);
    ASSERT_TRUE(uitest::RunUntil([&] { return drip.accepted(); }, 10000));
    QLabel* strip = Strip(*dlg);
    ASSERT_NE(strip, nullptr);
    // A byte arrives about every 100 ms, so a time limit that began anew with each byte would
    // never run out and this wait would fail after 30 seconds.
    EXPECT_TRUE(uitest::RunUntil([&] { return strip->text() == QStringLiteral("The talk server did not answer"); },
                                 30000))
        << strip->text().toStdString() << " after " << drip.sent() << " bytes";
    EXPECT_TRUE(uitest::RunUntil([&] { return drip.closed(); }, 10000)) << "the connection is given up";
}

// Closing the window while the login waits for the server: the window goes at once
// (the login stops and its connection closes), it does not wait for the login to end.
TEST_F(PttWindow, ClosingTheWindowDuringALoginDoesNotWaitForTheServer) {
    DripServer drip;
    ASSERT_GT(drip.port(), 0);
    Open();
    ASSERT_TRUE(dlg->controlLoaded());
    Fill(0, "9600", "Desk One");
    dlg->SetDlgItemText(CDlgKeshTalkBack::IDC_PORT, QString::number(drip.port()));
    Press(portui::IDOK);
    // Waiting for a sent byte as well makes sure the login is in the middle of reading an answer
    // when the window is closed.
    ASSERT_TRUE(uitest::RunUntil([&] { return drip.accepted() && drip.sent() > 0; }, 10000));
    const int before = drip.sent();
    dlg->DestroyWindow();
    dlg.reset();
    // the connection was closed by the time the window was gone: the server saw it
    // long before it could have sent a whole line
    ASSERT_TRUE(uitest::RunUntil([&] { return drip.closed(); }, 10000));
    // At about ten bytes a second, 20 bytes allow roughly two seconds for the close to be seen.
    EXPECT_LT(drip.sent(), before + 20) << "the window waited while the server kept sending";
}

}  // namespace
