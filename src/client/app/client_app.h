#pragma once
// The application object: start-up in a fixed order (crash reports, the instance
// lock, settings, language, platform client), the main window's run, shutdown in
// the reverse order, and a restart of the program at exit when asked.
#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "main_window.h"
#include "foundation/upgrade_info.h"
#include "port/named_mutex.h"

namespace fdapp {

inline constexpr const char* kInstanceMutexName = "63F6282C_5LY9_49F1_8733_C7133C38873D_GPS";

struct AppOptions {
    LoginPrefill prefill;
    bool passwordStdin = false;
    int passwordFd = -1;     // --password-fd: the password is read from this descriptor (a restart's pipe)
    std::string screenshot;  // save a picture of the main window there once usable, then close
};
// Parses the program's arguments; false with a message on a bad one.
bool ParseAppOptions(const std::vector<std::string>& args, AppOptions& out, std::string& error);

// The arguments a restarted program gets: the same server, port, user and screenshot
// arguments this one was started with. The password never travels on a command line:
// with `passwordFd` (a pipe that holds it, PasswordPipe) the automatic login stays
// and the password is read from that descriptor ("--password-fd N"); without one the
// restarted program does not log in by itself (its login dialog waits for the
// password), and it never waits for one on its input (that was read once).
std::vector<std::string> RestartArguments(const AppOptions& options, int passwordFd = -1);
// The login of a session: where and as whom it logged in, and with which password.
struct SessionLogin {
    QString server, user, password;
    int port = 0;
};
// The login the running session made (the login dialog's, whatever the command line said).
SessionLogin CurrentSessionLogin();
// What a restart after `session` starts with: the session's server, port and user,
// logging in by itself (its password passed on through a pipe); `started` as it is
// when no session logged in.
AppOptions SessionRestartOptions(const AppOptions& started, const SessionLogin& session);
// The pipe a restart after `session` passes its password through (PasswordPipe):
// whenever the restart logs in by itself as a session that logged in, an empty
// password included (a user without one logs in again too); -1 otherwise.
int SessionPasswordPipe(const AppOptions& restart, const SessionLogin& session);
// A pipe that holds `password`: its reading end (kept across a program change), or
// -1 when none could be made (the password does not fit the pipe, no descriptors).
int PasswordPipe(const QString& password);
// Reads the password a descriptor holds: its first line without the line's end, as
// on the standard input (up to the descriptor's end when it has no line end), then
// closes the descriptor; false when it could not be read or the line is longer than
// a pipe's atomic write (PIPE_BUF bytes).
bool ReadPasswordFd(int fd, QString& password);
// Replaces the program of this process by `exe` with `args` (argv[1..]): the same
// process, its parent and descriptors stay. Returns only when that failed.
bool ExecInPlace(const std::string& exe, const std::vector<std::string>& args);

// The web client address with its session token hidden, as the log shows it.
std::string MaskSessionInUrl(const std::string& url);

class CTavoClientApp {
public:
    CTavoClientApp();
    ~CTavoClientApp();
    static CTavoClientApp* Get();

    // The whole life of the program; returns its exit code.
    int Run(int argc, char** argv, const AppOptions& options);
    // After Run, when a restart was asked: the program starts again in this process,
    // logging in as the session that logged in (its password passed on through a pipe).
    // Returns only when that failed.
    void RestartInPlace();

    void SetRestart(bool on) { restart_ = on; }
    bool restart() const { return restart_; }
    void SetUpgradePending() { upgradePending_ = true; }
    // The account kind of the user information (2: may not change its password).
    void SetAccountKind(int kind) { accountKind_ = kind; }
    int AccountKind() const { return accountKind_; }
    bool upgradePending() const { return upgradePending_; }
    int GetClientVersion() const;
    void TouchInput();
    uint32_t LastInputTick() const { return lastInput_.load(); }
    void StartUpgrade();
    void OnLoginResult(int ok, const std::string& userFolder);
    // "<web url>[mobiqo/index.html|login.html]?userSession=<session>[&ctype=1]&lang=<code>"
    std::string GetWebUrlSession(int clientTypeFlag) const;
    static std::string LangCode(const std::wstring& langFile);
    // True when another copy held the instance lock when this one started.
    bool OtherInstance() const { return otherInstance_; }
    // Starts `exe` with `args` (argv[1..]) as a new process; its pid, or -1.
    static int Spawn(const std::string& exe, const std::vector<std::string>& args);
    static std::string SelfExe();
    // Reads the operator's language choice and points the language table at its file
    // (start-up; a restarted program shows the language saved before the restart).
    static void LoadLanguage();
    // While set, Esc or Enter reach the dialogs' own key handling (the message tip
    // sets them while it shows).
    static void SetPassKeys(bool esc, bool enter);
    // The program's first look at a key: Esc leaves full screen (unless passed on; the
    // login dialog keeps its own keys); Enter and Esc otherwise go on to the focused
    // control. TRUE swallows the key.
    portui::BOOL FilterKey(portui::MSG* msg);
    // The program's application object: its keys pass FilterKey first, and Esc and
    // Enter that no control took close no dialog and press no default button unless
    // passed on (SetPassKeys). One per process.
    std::unique_ptr<portui::CWinApp> MakeWinApp(int& argc, char** argv);
    void SetMainWindow(CCorvanaDlg* main) { main_ = main; }

    // The program's start-up once the application object exists (Run's order: the
    // settings, the skin with its pictures decoded ahead, the language, the platform
    // client, the video output, the window templates), and its shutdown in the
    // reverse order. Run calls both; a benchmark that makes its own application
    // object starts the client through them as the program does.
    void StartUp();
    void ShutDown();

private:
    CUpgradeInfo upgrade_;  // the module version file of the program folder
    void ExitInstance();

    bool restart_ = false;
    bool upgradePending_ = false;
    bool recviewStarted_ = false;
    bool otherInstance_ = false;
    int accountKind_ = 0;
    std::atomic<uint32_t> lastInput_{0};
    port::NamedMutex instance_;
    std::vector<std::string> args_;
    AppOptions options_;       // as started: what a restart passes on
    SessionLogin restartSession_;  // the session a restart logs in as again
    CCorvanaDlg* main_ = nullptr;
};

}  // namespace fdapp
