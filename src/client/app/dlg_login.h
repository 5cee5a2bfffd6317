#pragma once
// The login dialog: server, user and password; logs in through the platform client
// and drives the loading of the user's data step by step; hands over to the main
// window when both are ready. Runs modally in a nested loop on the GUI thread.
#include <memory>
#include <string>

#include "login_skin.h"
#include "login_store.h"
#include "client/shell/load_sequence.h"
#include "client/shell/load_thread.h"
#include "foundation/controls/cx_button.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/gui_check_box.h"
#include "foundation/controls/mru_combo_box.h"
#include "port/ui/portui.h"

namespace fdapp {

inline constexpr portui::UINT IDD_LOGIN = 142;
inline constexpr portui::UINT kMsgLoginState = 0x1400;
inline constexpr portui::UINT kMsgWebPort = 0x1402;  // a worker's web-port answer
inline constexpr portui::UINT kMsgLoginProbe = 0x1403;  // a worker's finding: the login port refuses
inline constexpr int kMaxUserChars = 31;             // what the platform client's wire field holds
inline constexpr int kMaxPasswordChars = 128;
inline constexpr size_t kMaxServerBytes = 79;       // what the platform client takes of a server's name

// What the dialog asks of the program around it.
class ILoginHost {
public:
    virtual ~ILoginHost() = default;
    virtual void SetLoginUser(const QString& user) = 0;
    virtual void SetLoginServer(const QString& server, int port) = 0;
    // The login is accepted (the content dialog hears 0x4401).
    virtual void OnLoginAccepted() = 0;
    // 1 when the user's data is loaded; 0 when the dialog ended otherwise.
    virtual void OnLoginResult(int ok) = 0;
    virtual bool IsMainReady() const = 0;
    virtual int GetClientVersion() const = 0;
    virtual void SetUpgradePending() = 0;
    virtual void SetUserFolder(const std::string& folder) = 0;
    // The account kind the user information carried (kept once the data is loaded).
    virtual void SetAccountKind(int kind) = 0;
};

class CDlgLogin : public portui::CDialog {
public:
    explicit CDlgLogin(ILoginHost* host, portui::CWnd* parent = nullptr);
    ~CDlgLogin() override;

    // Prefills (command line): server, user, and a password handed over by the caller.
    void Prefill(const QString& server, const QString& user, const QString& password, bool autoLogin);
    // The directory server's port for this run (command line), not saved.
    void SetCommandLinePort(int port);

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnDestroy() override;
    void OnPaint(QPainter& dc) override;
    portui::LRESULT OnNcHitTest(QPoint screen) override;
    void OnSize(portui::UINT type, int cx, int cy) override;

    bool IsLoggingIn() const { return loggingIn_; }
    bool IsLoading() const { return loaderRunning_ != 0; }
    const CLoadThread& loader() const { return *loader_; }
    CLoginStore& store() { return store_; }
    // The folder made for the user after the login (empty before).
    const std::string& userFolder() const { return userFolder_; }
    void OnExit();
    // Edition 25: asks the directory server for its web port on a worker; the answer
    // arrives as kMsgWebPort and is dropped when the dialog is gone.
    void QueryWebPort();
    int lastWebPort() const { return webPort_; }
    // The window's size and place, the controls' places and pictures, and what it
    // hides for the edition switches.
    void LayoutForEdition();
    // Labels and check boxes as wide as their texts, inside the skin's window.
    void FitTexts();
    const LoginSkin& skin() const { return skin_; }
    // The two check boxes (remember password, automatic login).
    bool IsRememberChecked() const { return remember_box_.checked != 0; }
    bool IsAutoChecked() const { return auto_box_.checked != 0; }
    // Edition 25's link areas (web, Android) in client coordinates; empty elsewhere.
    QRect LinkArea(int index) const;
    // The address a link opens once the web port is known.
    static QString LinkUrl(int index, const QString& server, int webPort);
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    // The settings button: server and port in the login settings dialog.
    void OnSetting();

private:
    void OnUserSelChange();
    void OnRememberClicked();
    void OnAutoClicked();
    portui::LRESULT OnLoginMsg(portui::WPARAM code);
    portui::LRESULT OnLoadMsg(portui::WPARAM code, portui::LPARAM value);
    // Ends a login attempt with the text `textId` (its %1: `argument`).
    void AbortLogin(int textId, const QString& argument = QString());
    void EnableInputs(bool enable);
    void SaveRecentServer();
    void ReadFields();
    void ShowFields();
    void FillCombo(portui::UINT id, const QStringList& items);
    void Unregister();
    void TimingLog(int code);

    void SetupControls();

    ILoginHost* host_;
    fdui::CGuiCheckBox remember_box_, auto_box_;
    fdui::CCxTextButton loginBtn_, exitBtn_;
    fdui::CCxButton settingsBtn_, minBtn_, closeBtn_;
    // the recent servers and user names (saved by the lists' writer thread)
    fdui::CMRUComboBox servers_, users_;
    std::map<portui::UINT, QRect> resourcePlaces_;
    LoginSkin skin_;
    CLoginStore store_;
    class LoaderLinks;
    std::unique_ptr<LoaderLinks> loaderLinks_;  // before the loader, which uses it
    std::unique_ptr<CLoadThread> loader_;
    std::unique_ptr<CLoadSequence> seq_;
    QString user_, password_, server_;
    int port_ = 6605;
    bool loggingIn_ = false;
    int loaderRunning_ = 0;
    bool remember_ = false, auto_ = false;
    bool prefilled_ = false, prefillAuto_ = false;
    bool commandLineServer_ = false;  // the server came from the command line: not saved
    int prefillPort_ = 0;             // the command line's port, 0: the setting's
    int DirPort() const;
    bool canRemember_ = false;
    std::string userFolder_;
    uint32_t stepTick_ = 0, startTick_ = 0;
    int webPort_ = 0;  // until the directory server answered (-1: no answer)
    int pendingLink_ = -1;
    uint32_t attempt_ = 0;  // the login attempt a probe's finding is for
    // Looks, on a worker, whether the server's login port refuses (this machine is told
    // so at once); a refusal ends the login attempt it was made for, saying so.
    void ProbeLoginPort();
    QString ServerAndPort() const;
};

// True when `host`'s `port` answers a datagram with a refusal within `waitMs` (nothing
// listens there); false when it resolves to nothing, or nothing refused in that time
// (it may still answer a login). Blocks: for a worker.
bool LoginPortRefuses(const std::string& host, uint16_t port, int waitMs);

}  // namespace fdapp
