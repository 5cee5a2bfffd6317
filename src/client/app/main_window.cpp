#include "main_window.h"

#include "client/alarm/alarm_plugins.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/alarm/ui/jt808_windows.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/topbar/dlg_other_set.h"
#include "client/topbar/plugin_report_mgr.h"
#include "client/shell/event_info.h"
#include "client/devtree/dev_user_info.h"
#include "client/map/track_cache.h"
#include "client/map/admin_region_mgr.h"
#include "client/shell/sub_vehi.h"
#include "client/shell/vehicle_running.h"
#include "tool_factories.h"
#include "wiring.h"
#include "main_tools.h"
#include "session_areas.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/timer_manager.h"
#include "client/video/dlg_pane_view.h"
#include "client/record/dlg_rec_search_condition.h"
#include "client/record/media/picture_play.h"
#include "client/settings/window/dlg_system_set.h"
#include "client/settings/window/dlg_system_setup.h"
#include "client/devcmd/config/dlg_dev_config.h"

#include "port/ui/dialog.h"
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QBackingStore>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <unistd.h>

#include <algorithm>
#include <utility>
#include <cmath>

#include "app_texts.h"
#include "edition_behaviours.h"
#include "dlg_countdown_tip.h"
#include "layout_calc.h"
#include "fleetbase/ui/common_ui.h"
#include "app_msg_tip.h"
#include "client/settings/hot_key.h"
#include "client_app.h"
#include "client/topbar/dlg_top_tag.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"
#include "platlink/platlink.h"
#include "port/tick.h"
#include "port/winmsg.h"
#include "port/ui/turn_share.h"

namespace fdapp {

using namespace portui;

namespace {
// the loader's "the user's alarm shield was loaded again"
constexpr UINT kMsgShieldPageRefresh = 0x3410;
// the timer manager's idle watch, posted from its thread
constexpr UINT kMsgCloseIdlePreviews = 0x3420;
constexpr UINT_PTR kTimerUpgrade = 1, kTimerCapture = 17, kTimerOpenVideo = 35, kTimerIdle = 36;
constexpr int kIniShowRealRun = 114, kIniTimeLogout = 81, kIniOpenVideo = 98;

void OnMainLoginState(int msg, void* user) {
    port::PostMessage(static_cast<HWND>(reinterpret_cast<uintptr_t>(user)), kMsgLoginState, WPARAM(msg), 0);
}
}  // namespace

CCorvanaDlg::CCorvanaDlg(CTavoClientApp* app, IMainWindowWatch* watch)
    : CDialog(IDD_MAIN_WINDOW, nullptr), app_(app), watch_(watch) {
    // The alarm work's messages (alarm feed, call accepted, timed recordings, the
    // alarm sound's end, message centre, captures, alarm pictures, record popups).
    for (UINT m : {0x1410u, 0x1406u, 0x1409u, 0x03B9u, 0x506u, 0x07E9u, 0x07F0u, 0x07EEu, 0x3500u})
        MapMessage(m, [this, m](WPARAM w, LPARAM l) {
            if (mainTools_) mainTools_->HandleMessage(m, w, l);
            return LRESULT(0);
        });
    MapMessage(kMsgRunLogin, [this](WPARAM, LPARAM) {
        RunLogin();
        return LRESULT(0);
    });
    MapMessage(kMsgLoginState, [this](WPARAM w, LPARAM) { return OnLoginState(w); });
    MapMessage(kMsgIdleLogout, [this](WPARAM, LPARAM) {
        ShowCountdownTip(CDlgCountdownTip::kIdleLogout, 0, true, 0, QString(), QString());
        return LRESULT(0);
    });
    MapCommand(32941, [this] { OnSysEventPane(); });
    // the timer manager's idle watch (setting 32 seconds without input): the live
    // video of the first four pages closes
    MapMessage(kMsgCloseIdlePreviews, [this](WPARAM, LPARAM) {
        CDlgPanePreview* video = GetPanePreview();
        if (!started_ || !video || !video->GetSafeHwnd()) return LRESULT(0);
        for (int page = 0; page < 4; ++page)
            if (CDlgPaneView* view = video->GetPageView(page)) view->StopAllPreview();
        return LRESULT(0);
    });
    // the user's alarm shield was loaded again: the settings window's shield page shows it
    MapMessage(kMsgShieldPageRefresh, [this](WPARAM, LPARAM) {
        if (auto* setup = dynamic_cast<fdsettings::CDlgSystemSetup*>(GetDlgSystemSetup())) setup->RefreshShieldPage();
        return LRESULT(0);
    });
    // a global hot key of the hot-key table: its entry's message to its window
    MapMessage(WM_HOTKEY, [](WPARAM id, LPARAM) {
        if (fdclient::CHotKey* entry = fdclient::CHotKeyManager::Get().Find(int(id))) entry->PostTargetMessage();
        return LRESULT(0);
    });
}

CCorvanaDlg::~CCorvanaDlg() {
    // a window still up when its object goes ends through its own teardown first: the
    // session's links to its panes are taken back before the panes go
    if (GetSafeHwnd()) DestroyWindow();
    JoinBackBuffer();
}

int CCorvanaDlg::GetClientVersion() const { return app_ ? app_->GetClientVersion() : 0; }

void CCorvanaDlg::SetUpgradePending() {
    if (app_) app_->SetUpgradePending();
}

void CCorvanaDlg::SetAccountKind(int kind) {
    accountKind_ = kind;
    if (app_) app_->SetAccountKind(kind);
}

CWnd* CCorvanaDlg::GetDlgOtherSet() const { return topTag_ ? topTag_->GetDlgOtherSet() : nullptr; }

fdtopbar::CDlgPaneReport* CCorvanaDlg::GetPluginPage(int index) const {
    return index >= 0 && index < kMaxPluginPages ? pluginPages_[index].get() : nullptr;
}

void CCorvanaDlg::OnLoginAccepted() {
    if (main_ && main_->m_hWnd) main_->PostMessage(kMsgLoginDone, 0, 0);
}

void CCorvanaDlg::OnLoginResult(int ok) {
    if (!ok) loginFailed_ = true;
    if (app_) app_->OnLoginResult(ok, userFolder_);
}

// The main window's start, before the login (steps 1 to 6) and after it
// (StartSession, steps 9 to 21); the session's end undoes them in reverse
// (OnDestroy and Cleanup).
BOOL CCorvanaDlg::OnInitDialog() {
    // 1. the window itself
    CDialog::OnInitDialog();
    fdclient::CHotKey::SetDefaultWindow(GetSafeHwnd());
    if (widget()) widget()->setWindowTitle(AppText(10115));
    // 2. the page plug-ins (once per program: the manager keeps them until exit), the
    // scaled font
    fdtopbar::CPluginReportMgr& plugins = fdtopbar::CPluginReportMgr::Instance();
    if (plugins.GetCount() == 0) plugins.LoadPlugins();
    InitDpiFont();
    // 4. the pages; the administrative regions are read meanwhile on a worker (their
    // coordinates are megabytes) and taken over when the session starts
    CreateChildWnds();
    StartRegionLoad();
    // 6. ready: the login runs once the event loop turns, in a nested modal loop
    // (3, 5, 7, 8: a failed or cancelled login ends in RunLogin)
    mainReady_ = true;
    PostMessage(kMsgRunLogin);
    return FALSE;
}

void CCorvanaDlg::InitDpiFont() {
    const QScreen* screen = widget() && widget()->screen() ? widget()->screen() : QGuiApplication::primaryScreen();
    dpi_ = screen ? int(std::lround(screen->logicalDotsPerInchX())) : 96;
    QFont font = widget() ? widget()->font() : QFont();
    const int own = font.pointSizeF() > 0 ? int(std::lround(font.pointSizeF() * 10)) : 90;
    font.setPointSizeF(ScaledFontTenths(dpi_, own) / 10.0);
    dpiFont_ = font;
}

void CCorvanaDlg::StartRegionLoad() {
    if (CAdministrativeRegionMgr::Instance().IsLoaded() || regionLoader_.joinable()) return;
    CAdministrativeRegionMgr::Setup setup = CAdministrativeRegionMgr::ProgramSetup();
    setup.registerRegions = false;  // the common library is handed them on the GUI thread
    regionLoader_ = std::thread([this, setup] {
        auto loaded = std::make_unique<CAdministrativeRegionMgr>();
        loaded->Load(setup);
        std::lock_guard g(regionLock_);
        loadedRegions_ = std::move(loaded);
    });
}

void CCorvanaDlg::TakeLoadedRegions() {
    if (regionLoader_.joinable()) regionLoader_.join();
    std::unique_ptr<CAdministrativeRegionMgr> loaded;
    {
        std::lock_guard g(regionLock_);
        loaded = std::move(loadedRegions_);
    }
    CAdministrativeRegionMgr& regions = CAdministrativeRegionMgr::Instance();
    if (!loaded || !loaded->IsLoaded() || regions.IsLoaded()) return;
    regions = std::move(*loaded);
    regions.RegisterRegions();
    AppLog(2, QStringLiteral("administrative regions loaded"));
}

void CCorvanaDlg::CreateChildWnds() {
    main_ = std::make_unique<CDlgMain>();
    main_->Create(IDD_MAIN_CONTENT, this);
    main_->ShowWindow(SW_SHOW);
    track_ = std::make_unique<CDlgPaneTrackNew>();
    track_->CreatePane(this, 259, false);
    // edition 18: the track page's top-left corner carries the strip that switches
    // between the track and the recording page
    if (COMMONVERSION_IsVersions(edition::kFixedTop) && track_->widget()) {
        trackStrip_ = std::make_unique<fdrecord::CDlgBrixResAndBack>(4, track_.get());
        if (!trackStrip_->Create(fdrecord::CDlgBrixResAndBack::IDD, track_.get())) {
            trackStrip_.reset();
        } else {
            trackStrip_->MoveWindow(0, 0, 285, 50);
            trackStrip_->LayoutButtons(10, 265);
            trackStrip_->ShowWindow(SW_SHOW);
        }
    }
    // the recording page: created hidden, shown for layout 5
    recSearch_ = std::make_unique<fdrecord::CDlgRecSearch>(this);
    // the playback pane shows a downloaded picture through the video windows' picture modes
    recSearch_->SetPictureModes(fdrecord::VideoPictureModes());
    if (!recSearch_->Create(fdrecord::CDlgRecSearch::IDD, this)) recSearch_.reset();
    else recSearch_->ShowWindow(SW_HIDE);
    if (recSearch_ && main_->GetPaneEvent()) recSearch_->SetEventPane(main_->GetPaneEvent()->GetSafeHwnd());
    topTag_ = std::make_unique<fdtopbar::CDlgTopTag>(*this);
    topTag_->CreateBar(this, true);
    bottom_ = std::make_unique<CDlgBottom>(*this);
    bottom_->Create(IDD_BOTTOM, this);
    bottom_->ShowWindow(SW_SHOW);
    realBottom_ = std::make_unique<CDlgRealBottom>();
    realBottom_->Create(IDD_REAL_BOTTOM, this);
    realBottom_->ShowWindow(SW_HIDE);
    snapshot_ = std::make_unique<fdtopbar::CDlgSnapshot>(this);
    if (snapshot_->Create(fdtopbar::IDD_SNAPSHOT, this)) {
        snapshot_->CenterWindow();
        snapshot_->ShowWindow(SW_HIDE);
    }
    // the media list (centred, hidden until the operator or a media-file alarm shows it)
    if (!mediaList_) mediaList_ = fdrecord::CreateMediaList(this);
    if (!transfers_) transfers_ = std::make_unique<fdtransfer::CTransferWindows>(this);
}

CWnd* CCorvanaDlg::GetDlgMediaList() const { return mediaList_.get(); }

void CCorvanaDlg::ResetNavLayout() {
    if (CDlgPaneNav* nav = GetPaneNav()) nav->ResetLayout();
}
void CCorvanaDlg::RelayoutMain() {
    if (main_) main_->RecalcLayout();
}
bool CCorvanaDlg::MainMaximised() const { return widget() && widget()->isMaximized(); }

std::string CCorvanaDlg::ReportWebUrl() const { return app_ ? app_->GetWebUrlSession(1) : std::string(); }
void CCorvanaDlg::ReloadDevices() {
    if (auto* dev = static_cast<fddevtree::CDlgPaneDev*>(GetPaneDev())) dev->ReloadDevices();
}

void CCorvanaDlg::RequestRestart() { restartOnClose_ = true; }
int CCorvanaDlg::AccountKind() const { return accountKind_; }
std::string CCorvanaDlg::WebUrlSession(int clientTypeMark) const {
    return app_ ? app_->GetWebUrlSession(clientTypeMark) : std::string();
}
void CCorvanaDlg::RunSystemSet(CWnd* parent) { fdsettings::RunSystemSet(parent); }
void CCorvanaDlg::RunDevConfigFuel(CWnd* parent) { fdcfg::RunDevConfigFuel(parent); }

fdalarm::IAlarmEdition* CCorvanaDlg::AlarmEdition() const { return &CVersionForUndefine::Instance(); }

bool CCorvanaDlg::ShowPictures(const std::string& first, const std::vector<std::string>& all) {
    if (all.size() < 2) return ShowPicture(first);
    return fdrecord::ShowPictureGrid(pictureGrid_, this, all, AppText(27065)) != nullptr;
}

bool CCorvanaDlg::ShowPicture(const std::string& path) {
    if (!pictureView_) {
        pictureView_ = std::make_unique<fdrecord::CDlgPictureView>(this);
        if (!pictureView_->Create(fdrecord::CDlgPictureView::IDD, this)) {
            pictureView_.reset();
            return false;
        }
        pictureView_->CenterWindow();
    }
    if (!pictureView_->ShowPicture(path)) return false;
    pictureView_->ShowWindow(SW_SHOW);
    pictureView_->BringWindowToTop();
    return true;
}

fdtopbar::CDlgPaneReport* CCorvanaDlg::CreatePluginPage(int index) {
    if (index < 0 || index >= kMaxPluginPages) return nullptr;
    if (pluginPages_[index]) return pluginPages_[index].get();
    fdtopbar::CPluginReportMgr& plugins = fdtopbar::CPluginReportMgr::Instance();
    auto page = std::make_unique<fdtopbar::CDlgPaneReport>(*this, this);
    if (!page->CreatePane(this)) return nullptr;
    page->ShowWindow(SW_HIDE);
    fdtopbar::CDlgPaneReport* raw = page.get();
    pluginPages_[index] = std::move(page);
    RecalcLayout();
    const std::string file = plugins.GetFileName(index);
    const size_t slash = file.find_last_of('/');
    if (file.substr(slash == std::string::npos ? 0 : slash + 1) == "libclientext_wsh.so") wshIndex_ = index;
    raw->AttachPlugin(plugins.GetEntity(index));
    return raw;
}

std::wstring MainJt808Session::LoginUser() const { return frame_.GetLoginUser().toStdWString(); }

port::HWND MainJt808Session::EventPaneWnd() const {
    const portui::CWnd* pane = frame_.GetPaneEvent();
    return pane ? pane->GetSafeHwnd() : port::HWND();
}

void CCorvanaDlg::StartAlarmWork() {
    mainTools_ = std::make_unique<CMainTools>(this, *transfers_, snapshot_ && snapshot_->GetSafeHwnd() ? snapshot_.get() : nullptr);
    // the video windows' picture modes: a vehicle's announced pictures, one picture file
    if (CDlgPanePreview* video = GetPanePreview()) video->SetPictureModes(fdrecord::VideoPictureModes());
    mainTools_->Start();
    wiring_.reset();
    wiring_ = std::make_unique<SessionWiring>(*this);
    // a window without its maker or a link the session needs: the session does not start
    if (const std::string r = wiring_->StartRefusal(); !r.empty()) {
        AppLog(0, QString::fromStdString(r));
        ShowMsgTip(QString::fromStdString(r), QString(), 0);
        wiring_.reset();
        PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    CSubVehiAlarm::Instance().SetNotify(m_hWnd, kMsgSubVehiAlarm);
    CSubVehiAlarm::Instance().Open();
}

void CCorvanaDlg::Cleanup() {
    startSteps_ = false;  // a start turn still queued finds the session gone
    if (pictureView_ && pictureView_->widget()) pictureView_->DestroyWindow();
    pictureView_.reset();
    if (pictureGrid_ && pictureGrid_->widget()) pictureGrid_->DestroyWindow();
    pictureGrid_.reset();
    if (mainTools_) {
        CSubVehiAlarm::Instance().Close();
        CSubVehiAlarm::Instance().SetNotify(0, 0);
        wiring_.reset();
        mainTools_->Stop();
        mainTools_.reset();
    }
    transfers_.reset();  // after the launchers that show its windows
    if (trackStrip_ && trackStrip_->widget()) trackStrip_->DestroyWindow();
    for (CWnd* w : std::initializer_list<CWnd*>{main_.get(), track_.get(), recSearch_.get(), topTag_.get(),
                                                bottom_.get(), realBottom_.get(), snapshot_.get(), mediaList_.get()})
        if (w && w->widget()) {
            w->ShowWindow(SW_HIDE);
            w->DestroyWindow();
        }
    for (auto& page : pluginPages_)
        if (page && page->widget()) {
            page->ShowWindow(SW_HIDE);
            page->DestroyWindow();
        }
}

void CCorvanaDlg::RunLogin() {
    CDlgLogin login(this, nullptr);
    if (!prefill_.server.isEmpty() || !prefill_.user.isEmpty())
        login.Prefill(prefill_.server, prefill_.user, prefill_.password, prefill_.autoLogin);
    login.SetCommandLinePort(prefill_.port);
    prefill_.password.fill(QLatin1Char(' '));
    prefill_.password.clear();
    if (watch_) watch_->Login(login);
    // While the login dialog waits for the user, the hidden window's back buffer
    // is made at the size it will show at: the first paint after the login then
    // draws into memory already in place instead of faulting in a whole screen.
    // The plug-ins the session loads once for the program's run are prepared meanwhile
    // too, each set in a turn of the loop of its own: each step queues the next on a
    // timer, as calls queued at once all run in the same turn. The alarm plug-ins are
    // only bound here: they start with the user's alarm action folder, in the session.
    portui::CallOnWindowSoon(*this, [this] {
        PrepareBackBuffer();
        portui::CallOnWindowSoon(*this, [this] {
            AlarmsArea::BindAlarmPlugins();
            portui::CallOnWindowSoon(*this, [] { AlarmsArea::LoadConfigPlugins(); }, 1);
        }, 1);
    });
    const INT_PTR r = login.DoModal();
    if (!m_hWnd) return;  // the window went while the login ran
    if (r != IDOK || loginFailed_) {
        OnLoginResult(0);
        Cleanup();
        PostMessage(WM_CLOSE);
        return;
    }
    StartSession();
}

void CCorvanaDlg::PrepareBackBuffer() {
    QWidget* w = widget();
    if (!w || w->isVisible() || backBufferWorker_.joinable()) return;
    w->winId();
    QBackingStore* store = w->backingStore();
    if (!store) return;
    const QSize size = GetWorkArea().size();
    if (store->size() != size) store->resize(size);
    store->beginPaint(QRegion(QRect(QPoint(0, 0), size)));
    const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
    uchar* bits = image ? const_cast<uchar*>(image->constBits()) : nullptr;
    const size_t bytes = image ? size_t(image->sizeInBytes()) : 0;
    store->endPaint();
    if (!bits || !bytes) return;
    // the buffer's pages are touched on a worker: the first touch of a screenful of
    // fresh memory can take longer than a turn of the loop may; nothing draws into
    // the hidden window meanwhile, and it is joined before the window shows or goes
    backBufferWorker_ = std::thread([bits, bytes] {
        const long page = std::max(4096L, sysconf(_SC_PAGESIZE));
        for (size_t at = 0; at < bytes; at += size_t(page)) bits[at] = 0;
    });
}

void CCorvanaDlg::JoinBackBuffer() {
    if (backBufferWorker_.joinable()) backBufferWorker_.join();
}

void CCorvanaDlg::StartSession() {
    // The session starts over four turns of the loop, in this order, none of them long
    // enough to hold the loop up at a large fleet: the settings, the alarm work, the
    // pages, then the window shown. Each turn queues the next before it does its own
    // work, so that what that work posts (the alarm subscription's first messages, the
    // pages' first steps) comes after the rest of the start.
    // 9. the per-user configuration and the local alarm shield
    AppLog(2, QStringLiteral("CCorvanaDlg::OnInitDialog"));
    COMMONCONFIG_Initialize(1);
    COMMONSHIELD_LoadLocalAlarmShield();
    // the session's track cache folder of this server and user
    if (!CFileGPS::Instance().InitPath()) AppLog(1, QStringLiteral("the track cache folder could not be made"));
    // 11. address parsing (the event pane, the alarm markers and the tracks ask it for
    // addresses); the virtual groups start with the device pane
    COMMONADDRPARSE_Init();
    // (step 4's regions, read while the login ran; the event pane's region tab needs them)
    TakeLoadedRegions();
    sessionBegun_ = true;
    startSteps_ = true;
    // 14. the login state, from here on: the platform ending the session between the
    // start's turns ends it (the login dialog no longer listens)
    PLATLINK_RegLoginMsg(reinterpret_cast<void*>(static_cast<uintptr_t>(HWND(m_hWnd))), &OnMainLoginState);
    // 10, 14 (message centre), 18, 21: the alarm work, the links between the panes,
    // the timer manager, the subscription and the plug-ins (StartAlarmWork), before the
    // pages start: their workers read the links. The timer manager's idle watch posts
    // here from its thread.
    portui::CallOnWindowSoon(*this, [this] { StartSessionWork(); });
}

void CCorvanaDlg::StartSessionWork() {
    if (!startSteps_) return;  // the session ended meanwhile
    portui::CallOnWindowSoon(*this, [this] {
        // (no wiring: the session was refused and the window closes)
        if (startSteps_ && wiring_) StartSessionPages();
    });
    StartAlarmWork();
}

void CCorvanaDlg::StartSessionPages() {
    portui::CallOnWindowSoon(*this, [this] {
        if (startSteps_ && wiring_) ShowSession();
    });
    CTimerManager::Instance().SetCallback2(
        [](void* wnd) { port::PostMessage(HWND(reinterpret_cast<uintptr_t>(wnd)), kMsgCloseIdlePreviews, 0, 0); },
        reinterpret_cast<void*>(uintptr_t(HWND(m_hWnd))));
    // 12. the pages, in order: main content, top bar, its further functions, recording
    // page, bottom bar, track page
    if (main_) main_->Start();
    if (topTag_) {
        topTag_->ApplyUserRights();
        topTag_->UpdateJT809Button();
    }
    if (trackStrip_) trackStrip_->SetTopTag(topTag_.get());
    if (recSearch_) {
        recSearch_->SetTopTag(topTag_.get());
        recSearch_->ApplyUserRights();
    }
    if (bottom_) bottom_->ShowButtons();
}

void CCorvanaDlg::ShowSession() {
    // 13. started: the online line (14, the login state, is heard since the start began)
    startSteps_ = false;
    started_ = true;
    SetOnlineState(1);
    // the platform lost while the session started: shown as lost at once
    if (std::exchange(linkLostWhileStarting_, false)) OnLoginState(2);
    // 15. the device logins the operator keeps
    CDevUserInfo::Instance().Load();
    // 16. the restored rectangle, then the whole work area
    const QRect work = GetWorkArea();
    savedRect_ = QRect(work.width() / 8, work.height() / 6, work.width() - work.width() / 4,
                       work.height() - work.height() / 3);
    JoinBackBuffer();
    MoveWindow(work);
    HoldPanePaints();
    ShowWindow(SW_SHOW);
    BringWindowToTop();
    // 17. the event pane's map object lists and its count of selected regions
    if (auto* events = static_cast<CDlgPaneEvent*>(GetPaneEvent()); events && events->GetSafeHwnd()) {
        events->LoadMyMapLists();
        events->PostMessage(CDlgPaneEvent::kMsgRegionCount, WPARAM(CAdministrativeRegionMgr::Instance().GetSelRegionCount()), 0);
    }
    // 19. edition 11: the track page's lower pane, the navigation column and the event
    // pane switched as the edition lays them out
    if (COMMONVERSION_IsVersions(edition::kCallStatus)) {
        COMMONLAYOUT_SetLayoutWnd(23);
        if (track_) track_->RecalcLayout();
        if (GetPaneNav()) GetPaneNav()->ResetLayout();
        if (bottom_) bottom_->UpdateLowerPaneButton();
        COMMONINI_WriteIniInt(kIniShowRealRun, COMMONINI_ReadIniInt(kIniShowRealRun) ? 0 : 1);
        if (main_) main_->RecalcLayout();
        if (bottom_) bottom_->UpdateNavButton();
    }
    // 20. the main window's timers
    SetTimer(kTimerUpgrade, 1000);
    SetTimer(kTimerCapture, 500);
    SetTimer(kTimerOpenVideo, 3500);
    SetTimer(kTimerIdle, 1000);
    if (watch_) watch_->Started();
}

void CCorvanaDlg::SetOnlineState(int online) {
    if (online) ++onlineLines_;
    else ++offlineLines_;
    auto* events = static_cast<CDlgPaneEvent*>(GetPaneEvent());
    if (events && events->widget()) {
        // the pane owns the record from here on
        _tagEventInfo* record = GetEventPool().Alloc();
        if (record) {
            record->time = EventTimeNow();
            record->type = online ? 102 : 101;
            record->text = AppText(online ? 31052 : 31051).toStdWString();
            record->flag = online ? 0 : 1;
            events->AddEvent(record, 0);
        }
    }
    if (topTag_ && topTag_->widget()) topTag_->UpdateJT809Button();
    if (events && events->widget()) events->ShowV7Controls();
    AppLog(2, AppText(online ? 31052 : 31051));
}

LRESULT CCorvanaDlg::OnLoginState(WPARAM state) {
    if (!started_ && !startSteps_) return 0;
    switch (static_cast<int>(state)) {
    case 0:
        // (a session still starting shows its online line when it is shown, and the
        // platform's last word on the link then)
        if (!started_) {
            linkLostWhileStarting_ = false;
            break;
        }
        SetOnlineState(1);
        if (auto* tree = dynamic_cast<fddevtree::CDlgPaneDev*>(GetPaneDev())) tree->SetServerLost(false);
        break;
    case 2:
        if (!started_) {
            linkLostWhileStarting_ = true;
            break;
        }
        // the platform is gone: no vehicle is shown online until it is back
        SetOnlineState(0);
        if (auto* tree = dynamic_cast<fddevtree::CDlgPaneDev*>(GetPaneDev())) tree->SetServerLost(true);
        break;
    case 6: case 7: case 8: case 9: case 11: case 12:
        PLATLINK_RegLoginMsg(reinterpret_cast<void*>(static_cast<uintptr_t>(HWND(m_hWnd))), nullptr);
        startSteps_ = false;  // no start turn runs under the notice
        ShowCountdownTip(CDlgCountdownTip::kForcedLogout, static_cast<int>(state), true, 0, QString(), QString());
        if (m_hWnd) {
            Cleanup();
            PostMessage(WM_CLOSE);
        }
        break;
    default: break;
    }
    return 0;
}

int CCorvanaDlg::ShowCountdownTip(int type, int reason, bool modal, int argument, const QString& text1,
                                  const QString& text2) {
    const uint32_t key = ((uint32_t(argument) & 0xFFFF) << 16) | (uint32_t(type) & 0xFFFF);
    auto build = [&](CDlgCountdownTip& tip) {
        tip.SetType(type);
        tip.SetLoginState(reason);
        tip.SetParam(argument);
        tip.SetText1(text1);
        tip.SetText2(text2);
        tip.SetMainWindow(m_hWnd);
    };
    ICountdownActions& actions = *this;
    if (!modal) {
        auto* tip = new CDlgCountdownTip(actions, this);
        build(*tip);
        tip->SetAutoDelete(true);
        if (!tip->Create(IDD_COUNTDOWN_TIP, this)) {
            delete tip;
            return 2;
        }
        tip->ShowWindow(SW_SHOW);
        tip->CenterWindow();
        return 2;
    }
    if (openTips_.count(key)) return 2;
    openTips_.insert(key);
    CDlgCountdownTip tip(actions, this);
    build(tip);
    const int r = static_cast<int>(tip.DoModal());
    openTips_.erase(key);
    return r;
}

void CCorvanaDlg::CloseAll() {
    // every dialog of the program, the main window included
    CloseAllDialogs();
    port::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
}

void CCorvanaDlg::TouchInput() {
    if (app_) app_->TouchInput();
}

void CCorvanaDlg::ReapplyVideoSettings() {
    if (CDlgPanePreview* v = GetPanePreview()) {
        v->ApplyStreamModeAll();
        v->ResetDisplayRatioAll();
        v->ApplyDelayTimeAll();
    }
    // the recording page's playback view follows the ratio setting too
    if (recSearch_) recSearch_->ResetDisplayRatio();
}

void CCorvanaDlg::ResetPreviewTicks() {
    CDlgPanePreview* v = GetPanePreview();
    if (!v) return;
    for (int page = 0; page < 4; ++page)
        if (auto* view = v->GetPageView(page)) view->ResetPreviewTicks();
}

void CCorvanaDlg::SetTrackMileageUnit(int unit) {
    if (track_) track_->SetMileageUnit(unit);
}

void CCorvanaDlg::UpdatePlatformLinkButton() {
    if (topTag_ && topTag_->widget()) topTag_->UpdateJT809Button();
}

void CCorvanaDlg::InvalidateEventTabs() {
    if (auto* e = dynamic_cast<CDlgPaneEvent*>(GetPaneEvent())) e->InvalidateTab();
}

int CCorvanaDlg::AskSettingChange(int changed, int bit) {
    const uint32_t mask = 1u << (bit & 31);
    if (!changed) {
        pendingSettings_ &= ~mask;
        return IDNO;
    }
    int r;
    if (COMMONVERSION_IsVersions(edition::kFixedTop)) r = ShowMsgTipById(39013, QString(), 1, this);
    else r = ShowMsgTip(AppText(39013) + AppText(39073), QString(), 1, this);
    // only a restart the operator agreed to is pending; a declined one waits for the
    // next start (the setting is saved either way)
    if (r == IDOK || r == IDYES) pendingSettings_ |= mask;
    else pendingSettings_ &= ~mask;
    return r;
}

void CCorvanaDlg::RestartIfSettingsPending() {
    if (pendingSettings_ == 0) return;
    RequestRestart();
    PostMessage(WM_CLOSE);
}

void CCorvanaDlg::OnSysEventPane() {
    if (COMMONLAYOUT_GetCurLayoutType() == 4) {
        COMMONLAYOUT_SetLayoutWnd(23);
    } else {
        COMMONINI_WriteIniInt(kIniShowRealRun, COMMONINI_ReadIniInt(kIniShowRealRun) ? 0 : 1);
        if (main_) main_->RecalcLayout();
    }
    if (bottom_) bottom_->UpdateNavButton();
}

void CCorvanaDlg::SwitchLayout(int type, int subType) {
    portui::YieldSlicesToOperator();
    COMMONLAYOUT_SetCurLayoutType(type, subType);
    if (bottom_) bottom_->UpdateButtons();
    if (main_) main_->RecalcLayout();
    const bool mainPage = (type >= 0 && type <= 3) || type == 6;
    if (main_) main_->ShowWindow(mainPage ? SW_SHOW : SW_HIDE);
    if (track_) track_->ShowWindow(type == 4 ? SW_SHOW : SW_HIDE);
    if (recSearch_) recSearch_->ShowWindow(type == 5 ? SW_SHOW : SW_HIDE);
    const int plugins = std::min(fdtopbar::CPluginReportMgr::Instance().GetCount(), kMaxPluginPages);
    for (int i = 0; i < kMaxPluginPages; ++i)
        if (pluginPages_[i] && (type != 7 || i != subType)) pluginPages_[i]->ShowWindow(SW_HIDE);
    if (type == 7 && subType >= 0 && subType < plugins)
        if (fdtopbar::CDlgPaneReport* page = CreatePluginPage(subType)) page->ShowWindow(SW_SHOW);
}

void CCorvanaDlg::RecalcLayout() {
    if (busy_ || !widget() || !main_) return;
    const QRect c = GetClientRect();
    if (c.isEmpty()) return;
    busy_ = true;
    const FrameLayout f =
        ComputeFrameLayout(c, fdtopbar::CDlgTopTag::GetBarHeight(), COMMONVERSION_IsVersions(edition::kFramed) != 0, COMMONVERSION_IsVersions(edition::kFixedTop) != 0,
                           COMMONVERSION_IsSubVersions(edition::kSubDark) != 0, COMMONLAYOUT_IsShowLayoutWnd(18) != 0);
    for (CWnd* page : std::initializer_list<CWnd*>{main_.get(), track_.get(), recSearch_.get()})
        if (page && page->widget()) page->MoveWindow(f.content);
    for (auto& page : pluginPages_)
        if (page && page->widget()) page->MoveWindow(f.content);
    auto place = [](CWnd* w, const QRect& r) {
        if (!w || !w->widget()) return;
        if (r.isEmpty()) w->ShowWindow(SW_HIDE);
        else {
            w->MoveWindow(r);
            w->ShowWindow(SW_SHOW);
        }
    };
    place(topTag_.get(), f.topBar);
    place(bottom_.get(), f.bottomBar);
    if (COMMONVERSION_IsVersions(edition::kFramed) || COMMONLAYOUT_IsShowLayoutWnd(18)) place(realBottom_.get(), f.realStrip);
    SetWindowRgn(CreateRoundRectRgn(c.left(), c.top(), c.right() + 2, c.bottom() + 2, 6, 6));
    busy_ = false;
}

void CCorvanaDlg::ToggleFullScreen() {
    COMMONLAYOUT_SetLayoutWnd(18);
    if (COMMONLAYOUT_IsShowLayoutWnd(18)) {
        savedRect_ = GetWindowRect();
        if (widget()) widget()->showFullScreen();
    } else {
        if (widget()) widget()->showNormal();
        MoveWindow(savedRect_);
    }
    RecalcLayout();
    if (main_) main_->RecalcLayout();
    Invalidate();
}

void CCorvanaDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    RecalcLayout();
}

LRESULT CCorvanaDlg::OnNcHitTest(QPoint screen) {
    // edition 21: the borderless window is resized at its edges
    if (COMMONVERSION_IsVersions(edition::kResizeBorders)) {
        QRect client = GetClientRect();
        client.moveTopLeft(ClientToScreen(client.topLeft()));
        lastHit_ = EditionBorderHit(client, screen);
        if (lastHit_ != -2) return LRESULT(lastHit_);
    }
    return CDialog::OnNcHitTest(screen);
}

void CCorvanaDlg::OnPaint(QPainter& dc) {
    COMMONUI_DrawDlgTAVO(dc, GetClientRect());
    // the window's first picture is drawn: the held panes follow, a turn each
    if (!heldPanes_.empty() && !releasingPanes_) {
        releasingPanes_ = true;
        portui::CallOnWindowSoon(*this, [this] { ReleaseNextPane(); });
    }
}

void CCorvanaDlg::HoldPanePaints() {
    // The panes with the most to draw (the device tree, the event lists, the video
    // windows, the map) draw their first picture each in a turn of its own after the
    // window's: the whole window's first picture in one turn held the loop up.
    heldPanes_.clear();
    releasingPanes_ = false;
    for (CWnd* pane : {GetPaneDev(), GetPaneEvent(), static_cast<CWnd*>(GetPanePreview()), GetPaneMap()})
        if (pane && pane->widget() && pane->widget()->updatesEnabled()) {
            pane->widget()->setUpdatesEnabled(false);
            heldPanes_.emplace_back(pane->widget());
        }
    // (a window that is not drawn, off screen, lets them go all the same)
    if (!heldPanes_.empty()) portui::CallOnWindowSoon(*this, [this] { ReleaseHeldPanes(); }, 500);
}

void CCorvanaDlg::ReleaseNextPane() {
    while (!heldPanes_.empty()) {
        QPointer<QWidget> pane = heldPanes_.front();
        heldPanes_.erase(heldPanes_.begin());
        if (!pane) continue;
        pane->setUpdatesEnabled(true);
        if (!heldPanes_.empty()) portui::CallOnWindowSoon(*this, [this] { ReleaseNextPane(); });
        return;
    }
}

void CCorvanaDlg::ReleaseHeldPanes() {
    for (const QPointer<QWidget>& pane : std::exchange(heldPanes_, {}))
        if (pane) pane->setUpdatesEnabled(true);
}

void CCorvanaDlg::OnTimer(UINT_PTR id) {
    switch (id) {
    case kTimerUpgrade:
        KillTimer(kTimerUpgrade);
        if (app_) app_->StartUpgrade();
        break;
    case kTimerCapture:
        if (mainTools_) mainTools_->OnCaptureTimer();
        break;
    case kTimerOpenVideo:
        // setting 98: the video windows reopen the channels they remember
        KillTimer(kTimerOpenVideo);
        if (COMMONINI_ReadIniInt(kIniOpenVideo))
            if (CDlgPanePreview* video = GetPanePreview(); video && video->GetSafeHwnd()) video->OnTimerRefresh();
        break;
    case kTimerIdle: {
        // the idle watch: settings item 81 seconds without keyboard or mouse
        const int limit = COMMONINI_ReadIniInt(kIniTimeLogout);
        if (limit > 0 && app_ && openTips_.count(CDlgCountdownTip::kIdleLogout) == 0) {
            const uint32_t idle = port::GetTickCount() - app_->LastInputTick();
            if (idle >= uint32_t(limit) * 1000u) PostMessage(kMsgIdleLogout);
        }
        break;
    }
    default: CDialog::OnTimer(id); break;
    }
}

BOOL CCorvanaDlg::PreTranslateMessage(MSG* msg) {
    // Enter and Esc go on to the focused control (an edit, a cell editor, an open drop
    // list); the window itself closes on neither. Enter in full screen also leaves it
    // (Esc there is the application's).
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) {
        if (msg->wParam == VK_RETURN && COMMONLAYOUT_IsShowLayoutWnd(18)) ToggleFullScreen();
        return msg->hwnd == m_hWnd;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CCorvanaDlg::OnActivateApp(BOOL active, DWORD threadId) {
    CDialog::OnActivateApp(active, threadId);
    if (active && started_ && COMMONLAYOUT_GetCurLayoutType() == 5 && recSearch_ && recSearch_->GetSafeHwnd())
        recSearch_->RedrawResultList();
}

void CCorvanaDlg::OnClose() {
    // a firmware upgrade or its upload still running keeps the program open (the
    // window says so); a restart asked with this close is dropped with it
    if (started_ && transfers_ && transfers_->IsBusy()) {
        restartOnClose_ = false;
        return;
    }
    if (restartOnClose_ && app_) app_->SetRestart(true);
    if (main_) main_->HidePanes();
    DestroyWindow();
}

void CCorvanaDlg::OnDestroy() {
    KillTimer(kTimerUpgrade);
    KillTimer(kTimerCapture);
    KillTimer(kTimerOpenVideo);
    KillTimer(kTimerIdle);
    CloseOwnedDialogs(this);
    PLATLINK_RegLoginMsg(nullptr, nullptr);
    // a session ended between its start's turns logs out and is undone as a started one
    const bool session = started_ || sessionBegun_;
    if (session) PLATLINK_LogoutDirSvr();
    CTimerManager::Instance().SetCallback2(nullptr, nullptr);
    Cleanup();
    // the running-state channel ends with the session (the alarm subscription closed
    // in Cleanup)
    if (session) CVehicleRunning::Instance().Close();
    if (session) COMMONADDRPARSE_Free();
    JoinBackBuffer();
    if (regionLoader_.joinable()) regionLoader_.join();
    // the panes that list the regions are gone; a later login loads them again
    CAdministrativeRegionMgr::Instance().Free();
    CDialog::OnDestroy();
}

void CCorvanaDlg::PostNcDestroy() {
    // the program ends with its main window
    if (quitOnDestroy_)
        if (CWinApp* a = CWinApp::Get()) a->Quit(0);
}

void CCorvanaDlg::UpdateRecordFileTypes() {
    if (recSearch_ && recSearch_->GetSearchCondition()) recSearch_->GetSearchCondition()->UpdateFileTypeControls();
}

}  // namespace fdapp
