#pragma once
// Folder app/: the program: start-up, login, main window, its layout of panes and how they are wired.
//
// The client's main window: a frameless popup that starts hidden, runs the login
// dialog in a nested modal loop, then starts the session and fills the work area
// with its pages and bars; handles the login state, forced and idle logouts, its
// timers and the closing order.
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QFont>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/alarm/ui/jt808_windows.h"
#include "dlg_bottom.h"
#include "dlg_countdown_tip.h"
#include "dlg_login.h"
#include "dlg_main.h"
#include "dlg_real_bottom.h"
#include "pane_placeholder.h"
#include "client/topbar/dlg_pane_report.h"
#include "client/topbar/dlg_snapshot.h"
#include "client/topbar/dlg_top_tag.h"
#include "client/map/ui/dlg_pane_track_new.h"
#include "client/record/dlg_brix_res_and_back.h"
#include "client/record/dlg_rec_search.h"
#include "client/record/media/dlg_media_list.h"
#include "client/record/media/dlg_picture_view.h"
#include "client/record/media/picture_grid.h"
#include "client/devcmd/transfer/transfer_windows.h"
#include "client/settings/window/settings_host.h"
#include "port/ui/portui.h"

class CMainTools;
class CAdministrativeRegionMgr;

namespace fdapp {

class CTavoClientApp;
class SessionWiring;

inline constexpr portui::UINT IDD_MAIN_WINDOW = 102;
inline constexpr portui::UINT kMsgRunLogin = 0x4410;
inline constexpr portui::UINT kMsgIdleLogout = 0x4411;

// What the login dialog is filled with (command line).
struct LoginPrefill {
    QString server, user, password;
    int port = 0;
    bool autoLogin = false;
};

class CCorvanaDlg;

// The logged-in session as the JT/T 808 windows see it: the operator who is logged in
// and the event pane of the main window.
class MainJt808Session final : public IJt808Session {
public:
    explicit MainJt808Session(const CCorvanaDlg& frame) : frame_(frame) {}
    std::wstring LoginUser() const override;
    port::HWND EventPaneWnd() const override;

private:
    const CCorvanaDlg& frame_;
};

// What the maker of the main window watches of it.
class IMainWindowWatch {
public:
    virtual ~IMainWindowWatch() = default;
    // The login dialog has been built, before it runs (tests drive it).
    virtual void Login(CDlgLogin& login) = 0;
    // The session started and the window shows (the program's smoke run takes its
    // picture there).
    virtual void Started() = 0;
};

class CCorvanaDlg : public portui::CDialog,
                    public ILoginHost,
                    public fdsettings::ISettingsHost,
                    public fdtopbar::ITopTagHost,
                    public IBottomBarHost,
                    public fdtopbar::IReportPaneHost,
                    private ICountdownActions {
public:
    // `watch` is optional (null: nobody watches); it outlives the window.
    explicit CCorvanaDlg(CTavoClientApp* app = nullptr, IMainWindowWatch* watch = nullptr);
    ~CCorvanaDlg() override;

    void SetPrefill(const LoginPrefill& p) { prefill_ = p; }
    // The program ends its event loop when the main window goes.
    void SetQuitOnDestroy(bool on) { quitOnDestroy_ = on; }

    // ILoginHost
    void SetLoginUser(const QString& user) override { loginUser_ = user; }
    void SetLoginServer(const QString& server, int port) override {
        loginServer_ = server;
        loginPort_ = port;
    }
    void OnLoginAccepted() override;
    void OnLoginResult(int ok) override;
    bool IsMainReady() const override { return mainReady_; }
    int GetClientVersion() const override;
    void SetUpgradePending() override;
    void SetUserFolder(const std::string& folder) override { userFolder_ = folder; }
    void SetAccountKind(int kind) override;

    // Null-safe accessors: each may return null while its pane does not exist.
    CDlgMain* GetDlgMain() const { return main_.get(); }
    portui::CWnd* GetPaneEvent() const { return main_ ? main_->GetPaneEvent() : nullptr; }
    CDlgControl* GetDlgControl() const { return main_ ? main_->GetDlgControl() : nullptr; }
    CDlgPaneNav* GetPaneNav() const {
        return GetDlgControl() ? GetDlgControl()->GetPaneNav() : nullptr;
    }
    portui::CWnd* GetPaneDev() const { return GetPaneNav() ? GetPaneNav()->GetPaneDev() : nullptr; }
    portui::CWnd* GetPaneMap() const { return main_ ? main_->GetCurMapPane() : nullptr; }
    CDlgPanePreview* GetPanePreview() const { return main_ ? main_->GetPanePreview() : nullptr; }
    portui::CWnd* GetDlgSystemSetup() const { return main_ ? main_->GetDlgSystemSetup() : nullptr; }
    fdrecord::CDlgRecSearch* GetDlgRecSearch() const { return recSearch_.get(); }
    fdrecord::CDlgBrixResAndBack* GetTrackStrip() const { return trackStrip_.get(); }
    portui::CWnd* GetDlgTopTag() const { return topTag_.get(); }
    portui::CWnd* GetDlgOtherSet() const;
    CDlgBottom* GetDlgBottom() const { return bottom_.get(); }
    // The strip under the top bar (edition 12 and full screen).
    CDlgRealBottom* GetRealStrip() const { return realBottom_.get(); }
    portui::CWnd* GetDlgMediaList() const;
    // The upgrade, file sending and traffic windows (made on first use).
    fdtransfer::CTransferWindows* GetTransferWindows() const { return transfers_.get(); }
    // A local picture in the client's picture view (made on first use); false when it
    // does not load.
    bool ShowPicture(const std::string& path);
    // Several local pictures: the picture grid (double-click: the large view), one: the
    // large view.
    bool ShowPictures(const std::string& first, const std::vector<std::string>& all);
    CDlgPaneTrackNew* GetPaneTrack() const { return track_.get(); }
    CMainTools* GetMainTools() const { return mainTools_.get(); }
    // The links between the session's panes (made when the session's alarm work
    // starts, gone when the session ends; null before and after).
    SessionWiring* Wiring() const { return wiring_.get(); }
    CTavoClientApp* GetApp() const { return app_; }
    fdtopbar::CDlgSnapshot* GetDlgSnapshot() const { return snapshot_.get(); }
    // The page of a page plug-in (null until first shown) and the number of the
    // plug-in that takes the custom alarms (-1 when none is loaded).
    fdtopbar::CDlgPaneReport* GetPluginPage(int index) const;
    int GetWshPluginIndex() const { return wshIndex_; }
    int GetVolume() const { return 100; }

    bool started() const { return started_; }
    const QString& GetLoginUser() const { return loginUser_; }
    // What the JT/T 808 windows opened from this window's panes are given.
    const IJt808Session& Jt808Session() const { return jt808Session_; }
    const std::string& userFolder() const { return userFolder_; }
    int onlineLines() const { return onlineLines_; }
    int offlineLines() const { return offlineLines_; }

    // The top bar's host.
    void SwitchLayout(int type, int subType) override;
    void ToggleFullScreen() override;
    // The program starts again when the main window's next close goes ahead; a refused
    // close drops the request.
    void RequestRestart() override;
    QString LoginUserName() const override { return loginUser_; }
    int AccountKind() const override;
    std::string WebUrlSession(int clientTypeMark) const override;
    void RunSystemSet(portui::CWnd* parent) override;
    void RunDevConfigFuel(portui::CWnd* parent) override;
    fdalarm::IAlarmEdition* AlarmEdition() const override;
    // The bottom bar's host.
    void ResetNavLayout() override;
    void ToggleEventPane() override { OnSysEventPane(); }
    void RelayoutMain() override;
    bool MainMaximised() const override;
    // The page plug-ins' pages' host (no fixed report servers are deployed).
    std::string ReportWebUrl() const override;
    void ReloadDevices() override;
    std::string Edition19ReportUrl() const override { return {}; }
    std::string Edition24ReportUrl() const override { return {}; }
    // Makes the page of a page plug-in on first use and binds the plug-in to it.
    fdtopbar::CDlgPaneReport* CreatePluginPage(int index);
    void RecalcLayout();
    void OnSysEventPane();
    // Shows a countdown tip (2 call request, 3 forced logout, 4 idle logout); 2 when
    // an equal modal tip is open already.
    int ShowCountdownTip(int type, int reason, bool modal, int argument, const QString& text1,
                         const QString& text2);
    int AskSettingChange(int changed, int bit) override;
    void RestartIfSettingsPending() override;
    // What a saved setting must reach at once (the settings window's host).
    void ReapplyVideoSettings() override;
    void ResetPreviewTicks() override;
    void SetTrackMileageUnit(int unit) override;
    void UpdatePlatformLinkButton() override;
    void InvalidateEventTabs() override;
    void UpdateRecordFileTypes() override;
    portui::CWnd* SettingsTopBar() override { return topTag_.get(); }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnTimer(portui::UINT_PTR id) override;
    // The program becomes active again: on the recording page its result list's timer
    // restarts.
    void OnActivateApp(portui::BOOL active, portui::DWORD threadId) override;
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;
    portui::LRESULT OnNcHitTest(QPoint screen) override;

    // The screen's DPI and the main window's font scaled for it.
    int dpi() const { return dpi_; }
    const QFont& dpiFont() const { return dpiFont_; }

private:
    // ICountdownActions: a countdown tip's end
    void CloseAll() override;
    void TouchInput() override;
    void CreateChildWnds();
    void Cleanup();
    void RunLogin();
    void StartSession();
    void StartSessionWork();
    void StartSessionPages();
    void ShowSession();
    void PrepareBackBuffer();
    void JoinBackBuffer();
    void StartAlarmWork();
    void InitDpiFont();
    void StartRegionLoad();
    void TakeLoadedRegions();
    void SetOnlineState(int online);
    portui::LRESULT OnLoginState(portui::WPARAM state);

    CTavoClientApp* app_;
    std::unique_ptr<CDlgMain> main_;
    std::unique_ptr<fdtopbar::CDlgTopTag> topTag_;
    std::unique_ptr<fdrecord::CDlgRecSearch> recSearch_;
    std::unique_ptr<fdrecord::CDlgBrixResAndBack> trackStrip_;  // edition 18
    std::unique_ptr<CDlgPaneTrackNew> track_;
    std::unique_ptr<CDlgBottom> bottom_;
    std::unique_ptr<CDlgRealBottom> realBottom_;
    std::unique_ptr<CMainTools> mainTools_;
    std::unique_ptr<SessionWiring> wiring_;  // after the tools: its links go first
    std::unique_ptr<fdtopbar::CDlgSnapshot> snapshot_;
    std::unique_ptr<fdrecord::CDlgMediaList> mediaList_;  // files announced by media-file alarms
    std::unique_ptr<fdtransfer::CTransferWindows> transfers_;
    int accountKind_ = 0;  // of the user information, as the login handed it over
    std::unique_ptr<fdrecord::CDlgPictureView> pictureView_;
    std::unique_ptr<fdrecord::CDlgPictureGrid> pictureGrid_;
    static constexpr int kMaxPluginPages = 10;
    std::unique_ptr<fdtopbar::CDlgPaneReport> pluginPages_[kMaxPluginPages];
    int wshIndex_ = -1;
    int curLayout_ = -1, curSubLayout_ = 0;
    LoginPrefill prefill_;
    IMainWindowWatch* watch_ = nullptr;
    QString loginUser_, loginServer_;
    MainJt808Session jt808Session_{*this};
    int loginPort_ = 0;
    std::string userFolder_;
    bool mainReady_ = false;
    bool started_ = false;
    // The login went through and the session's start began: its end logs out of the
    // platform and undoes the start, whichever of the start's turns it comes in.
    bool sessionBegun_ = false;
    // The start's later turns are still to run (cleared when it is shown, and when the
    // session ends before: a turn queued then does nothing).
    bool startSteps_ = false;
    // the panes whose first picture waits for the window's (see HoldPanePaints)
    std::vector<QPointer<QWidget>> heldPanes_;
    bool releasingPanes_ = false;
    void HoldPanePaints();
    void ReleaseNextPane();
    void ReleaseHeldPanes();
    bool loginFailed_ = false;
    bool busy_ = false;
    bool quitOnDestroy_ = false;
    uint32_t pendingSettings_ = 0;
    bool restartOnClose_ = false;
    std::set<uint32_t> openTips_;
    int onlineLines_ = 0, offlineLines_ = 0;
    bool linkLostWhileStarting_ = false;  // the platform's word while the start ran: lost
    QRect savedRect_;
    std::thread backBufferWorker_;  // touches the hidden window's back buffer
    std::thread regionLoader_;      // reads the administrative regions during the login
    std::mutex regionLock_;
    std::unique_ptr<CAdministrativeRegionMgr> loadedRegions_;
    int dpi_ = 96;
    QFont dpiFont_;
    int lastHit_ = -2;
};

}  // namespace fdapp
