/*
 * Fills a tabbed pane with virtual lists: the list controls hold only row counts, and cell text is
 * fetched on demand when OnNotify hands a display request to OnDispInfo, which asks one text
 * method per list. Data arrives as window messages mapped in the constructor, changes the pane's
 * own containers or the shared stores, and then shows up through a new row count and a repaint.
 * Long refreshes are cut into slices that post a message to themselves to go on, so the window
 * stays responsive. OnInitDialog must run first to create the lists. The tab bar follows in
 * BuildTabs, and until it exists layout and tab selection return without effect. OnDestroy
 * detaches the pane from the shared managers and empties the lists.
 */
#include "dlg_pane_event.h"

#include <QtCore/QDateTime>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstring>

#include "client/alarm/main_map_view.h"
#include "event_pane_texts.h"
#include "dlg_alarm_deal.h"
#include "fleetbase/fleet/status/fleet_tally.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "event_pane_links.h"
#include "client/controls/list_excel_export.h"
#include "client/map/admin_region_mgr.h"
#include "client/shell/svr_config.h"
#include "client/shell/vehicle_running.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"
#include "foundation/language.h"
#include "port/ui/turn_share.h"

using namespace portui;

QString PaneText(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

// Unpacks the time through Vonvert2SystemTime. Month, day and clock parts are padded with zeros,
// so 5 March 2024, 7:08:09 becomes "2024-03-05 07:08:09" and such texts sort in time order.
QString GpsTimeText(uint32_t packed) {
    _tagGPSTime t;
    t.uiTime = packed;
    const SYSTEMTIME st = Vonvert2SystemTime(t);
    return QString::asprintf("%4d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                             st.wSecond);
}

namespace {

constexpr int kLayoutMap = 1, kLayoutShield = 24, kLayoutIoLegend = 19;
constexpr int kIniIoNames = 82, kIniIoText = 83;
constexpr UINT kCmdClearEvents = 32873, kCmdExport = 33291;

// The static flag lets the registration happen once per process, however many panes are
// constructed. It is called from the constructor, so the template is known before the dialog
// window is created.
void RegisterPaneTemplate() {
    static bool done = false;
    if (done) return;
    done = true;
    DlgTemplate t{CDlgPaneEvent::IDD, 600, 120, QString(), WS_CHILD | WS_CLIPCHILDREN, {}};
    for (UINT id = 1350; id <= 1355; ++id) t.items.push_back({id, CtlKind::Static, QString(), 0, 0, 40, 10, 0, true});
    t.items.push_back({CDlgPaneEvent::IDC_EXPORT, CtlKind::Button, QString(), 0, 0, 50, 14, 0, true});
    t.items.push_back({CDlgPaneEvent::IDC_SHIELD, CtlKind::Button, QString(), 0, 0, 50, 14, 0, true});
    t.items.push_back({CDlgPaneEvent::IDC_MEDIA, CtlKind::Button, QString(), 0, 0, 60, 14, 0, true});
    t.items.push_back({CDlgPaneEvent::IDC_AUTO_SORT, CtlKind::CheckBox, QString(), 0, 0, 50, 10, 0, true});
    for (UINT id = 1004; id <= 1007; ++id) t.items.push_back({id, CtlKind::Button, QString(), 0, 0, 20, 10, 0, true});
    t.items.push_back({1089, CtlKind::Button, QString(), 0, 0, 20, 10, 0, true});
    t.items.push_back({1090, CtlKind::Button, QString(), 0, 0, 20, 10, 0, true});
    RegisterDialogTemplate(t);
}

bool V7() { return COMMONSVRVER_IsSvrVerV7() != 0; }

// Edition 18 lists take the skin's list colours: the header always, with sub-edition 0
// also the sorted header, the header text and the rows.
void SkinList(fdui::CXListCtrl& list, int top, int bottom) {
    if (!COMMONVERSION_IsVersions(edition::kFixedTop)) return;
    list.SetHeaderColors(COMMONUI_GetUIColor(top), COMMONUI_GetUIColor(bottom));
    if (!COMMONVERSION_IsSubVersions(edition::kSubDark)) return;
    // The sorted header uses the colour indices two above the plain ones: a call with 13 and 14
    // takes 15 and 16 here.
    list.SetHeaderSortColors(COMMONUI_GetUIColor(top + 2), COMMONUI_GetUIColor(bottom + 2));
    list.SetHeaderTextColor(COMMONUI_GetUIColor(20));
    list.SetRowColors(COMMONUI_GetUIColor(17), COMMONUI_GetUIColor(18));
    list.SetSelectedRowColor(COMMONUI_GetUIColor(19));
}

}  // namespace

CDlgPaneEvent::CDlgPaneEvent(CWnd* parent, IEventPaneSizing* sizing) : CSkinPngDlg(IDD, parent), sizing_(sizing) {
    RegisterPaneTemplate();
    MapMessages();
}

// Repeats part of OnDestroy for a pane whose window was never created or destroyed. After a normal
// OnDestroy the queue is already empty, so no record goes back to the pool twice. ClearEvents is
// not used because it also touches the list control.
CDlgPaneEvent::~CDlgPaneEvent() {
    StopRecount();
    for (_tagEventInfo* e : events_) GetEventPool().Free(e);
    events_.clear();
}

void CDlgPaneEvent::MapMessages() {
    MapMessage(kMsgTalkResult, [this](WPARAM, LPARAM l) {
        if (auto r = port::AdoptRecord<TalkResult>(l)) OnTalkResult(*r);
        return LRESULT(0);
    });
    // wParam points to an event record that must come from GetEventPool: AddEvent keeps the
    // pointer, and the pane later returns the record to that pool.
    MapMessage(kMsgEvent, [this](WPARAM w, LPARAM) {
        AddEvent(reinterpret_cast<_tagEventInfo*>(w), 0);
        return LRESULT(0);
    });
    MapMessage(kMsgAlarmAddress, [this](WPARAM, LPARAM l) {
        if (auto r = port::AdoptRecord<CAlarmMarkerManager::AddressResult>(l)) {
            CAlarmMarkerManager::Instance().OnAddressResult(*r);
            // the rows read their address from the store when painted; the handling
            // window copied its alarm's texts and takes them again
            alarmList_.Invalidate();
            if (deal_ && deal_->GetSafeHwnd() && deal_->IsWindowVisible()) deal_->ShowAlarm(deal_->CurrentIndex());
        }
        return LRESULT(0);
    });
    MapMessage(kMsgBuildTabs, [this](WPARAM, LPARAM) {
        BuildTabs();
        return LRESULT(0);
    });
    MapMessage(kMsgDeleteAlarm, [this](WPARAM w, LPARAM) {
        DeleteAlarmRow(int(w));
        return LRESULT(0);
    });
    MapMessage(kMsgCaptureState, [this](WPARAM w, LPARAM) {
        OnCaptureState(int(w));
        return LRESULT(0);
    });
    MapMessage(kMsgPicture, [this](WPARAM w, LPARAM) {
        // wParam: the capture's heap record (552 bytes, this layout); the pane owns it now
        if (w) OnPicture(std::unique_ptr<PictureRecord>(reinterpret_cast<PictureRecord*>(w)));
        return LRESULT(0);
    });
    // The region list gets only its new row count here. The rows' texts are asked for when they
    // are painted, hence the repaint even if the count stayed the same.
    MapMessage(kMsgRegionCount, [this](WPARAM w, LPARAM) {
        regionCount_ = int(w);
        regionList_.SetItemCountEx(regionCount_);
        regionList_.Invalidate();
        return LRESULT(0);
    });
    MapMessage(kMsgMarkerDeleted, [this](WPARAM w, LPARAM) {
        OnMarkerDeleted(reinterpret_cast<void*>(w));
        return LRESULT(0);
    });
    MapMessage(kMsgRunning, [this](WPARAM, LPARAM) {
        RunRunningSlice();
        return LRESULT(0);
    });
    MapMessage(kMsgRunningStep, [this](WPARAM, LPARAM) {
        // Cleared before the slice runs. If it were still set, RunRunningSlice would see a step as
        // already posted, post none, and the rest of the queue would wait for the next notice.
        runningStepPosted_ = false;
        RunRunningSlice();
        return LRESULT(0);
    });
    MapMessage(kMsgVehicleAddress, [this](WPARAM, LPARAM l) {
        if (auto r = port::AdoptRecord<VehicleAddress>(l)) OnVehicleAddress(*r);
        return LRESULT(0);
    });
    MapMessage(kMsgBulkStep, [this](WPARAM, LPARAM) {
        RunBulkStep();
        return LRESULT(0);
    });
    MapMessage(kMsgStartRowsCount, [this](WPARAM, LPARAM) {
        startRowsCountPosted_ = false;
        SetMonitorCount();
        return LRESULT(0);
    });
    MapMessage(kMsgRecountStep, [this](WPARAM w, LPARAM) {
        RunRecountSlice(uint32_t(w));
        return LRESULT(0);
    });
    MapMessage(kMsgIgnored, [](WPARAM, LPARAM) { return LRESULT(1); });
    MapMessage(kMsgRefreshMapVehicle, [this](WPARAM w, LPARAM) {
        const fleetbase::VehicleId vehicle{int32_t(w)};
        if (CMonitorList::Row* row = monitor_.Find(vehicle)) monitor_.EnsureOnMap(*row);
        // The vehicle is looked up again instead of reusing the row pointer, so the refresh
        // depends on the row still being there after EnsureOnMap. The answer is 1 even when the
        // vehicle is not listed.
        if (monitor_.Find(vehicle)) monitor_.Refresh(vehicle, true, true);
        return LRESULT(1);
    });
    MapMessage(kMsgAlarmHandled, [this](WPARAM w, LPARAM l) {
        return OnAlarmHandled(int(w), reinterpret_cast<const char*>(l));
    });
    MapMessage(fdui::WM_DROPTARGET_DRAGOVER, [this](WPARAM w, LPARAM) { return OnDrop(fdui::WM_DROPTARGET_DRAGOVER, w); });
    MapMessage(fdui::WM_DROPTARGET_DROP, [this](WPARAM w, LPARAM) { return OnDrop(fdui::WM_DROPTARGET_DROP, w); });
    // By the MFC convention for the extended drop, -1 means it was not handled here, so that the
    // plain drop mapped above gets its turn.
    MapMessage(fdui::WM_DROPTARGET_DROPEX, [](WPARAM, LPARAM) { return LRESULT(-1); });

    MapCommand(kCmdClearEvents, [this] { ClearEvents(); });
    MapCommand(kCmdExport, [this] { ExportCurrent(); });
    MapCommand(IDC_SHIELD, [this] {
        if (shell_) shell_->ShowShieldSettings();
    });
    MapCommand(IDC_MEDIA, [this] {
        if (shell_) shell_->ShowMediaList();
    });
    for (UINT id : {1004u, 1005u, 1006u, 1007u, 32785u, 32790u, 32792u}) MapCommand(id, [] {});
    MapCommand(32796, [this] {
        // Searching from -1 starts at row 0, so the first selected row is taken. A result of -1
        // means that nothing is selected.
        const int row = monitorList_.GetNextItem(-1, LVNI_SELECTED);
        if (row >= 0) OnMonitorClick(row);
    });
    MapCommand(32788, [this] {
        for (int i = 0; i < monitor_.Count(); ++i)
            if (CVehicleRunning::Instance().IsEmpty()) CVehicleRunning::Instance().Close();
        monitorList_.SetItemCountEx(monitor_.Count());
    });
    for (UINT id : {33138u, 33137u, 19982u, 33141u, 33142u, 33069u, 33296u, 33121u, 33100u, 33071u, 33293u})
        MapCommand(id, [this, id] { OnAlarmCommand(id); });
    MapCommand(32955, [this] { EditMapObj(); });
    MapCommand(32957, [this] { DeleteMapObj(); });
    MapCommand(33300, [this] {
        if (windows_) windows_->ShowAdminRegion();
    });
}

void CDlgPaneEvent::RunRunningSlice() {
    // A notice names every vehicle changed since the last take, a whole fleet when
    // the channel pushes its first states: the rows are refreshed a slice at a time.
    // The channel is taken from again only once the queue is drained, so its set
    // folds repeated changes of a vehicle meanwhile; a slice that ends with the queue
    // empty takes once more, so a change noted while this one ran is not left
    // without a notice.
    const uint32_t start = port::GetTickCount();
    const uint32_t budget = portui::SliceBudgetMs(kRefreshSliceMs);
    StateDriven driven(*this);
    // Vehicles left over from an earlier slice go first. New changes are taken only when this
    // queue is empty.
    bool left = monitor_.QueuedCount() != 0;
    for (;;) {
        if (!left) {
            std::vector<fleetbase::NamedVehicle> taken = CVehicleRunning::Instance().TakeChanged();
            if (taken.empty()) break;
            monitor_.QueueChanged(taken);
        }
        // The time is checked after the taken vehicles were queued, so a slice that ends here
        // leaves them in the queue instead of losing them. The unsigned subtraction stays right
        // when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives 32. Past this check spent is
        // below budget, so the remainder passed on cannot underflow.
        const uint32_t spent = port::GetTickCount() - start;
        if (spent >= budget) {
            left = true;
            break;
        }
        left = monitor_.RefreshQueued(budget - spent);
        if (left) break;
    }
    // The counters are painted in the header strip by DrawItems, so a change in them needs a
    // repaint of the pane and not just of the list rows.
    if (monitor_.TakeCountsChanged()) InvalidateTab();
    // At most one continuation is under way. The flag takes the result of PostMessage, so a failed
    // post leaves it clear and a later notice can post again.
    if (left && !runningStepPosted_) runningStepPosted_ = PostMessage(kMsgRunningStep) != 0;
}

// Creates the lists hidden and with a provisional size; LayoutPane gives the tabbed ones their
// real place. LVS_OWNERDATA is what makes them virtual: without it they would expect stored items
// instead of a row count and display requests.
void CDlgPaneEvent::CreateLists() {
    const DWORD style = WS_CHILD | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA;
    struct L {
        fdui::CXListCtrl* list;
        UINT id;
    } lists[] = {{&alarmList_, IDC_ALARM_LIST},     {&eventList_, IDC_EVENT_LIST},   {&devMsgList_, IDC_DEVMSG_LIST},
                 {&captureList_, IDC_CAPTURE_LIST}, {&monitorList_, IDC_MONITOR_LIST}, {&myMapList_, IDC_MYMAP_LIST},
                 {&regionList_, IDC_REGION_LIST},   {&hiddenList_, IDC_HIDDEN_LIST}};
    for (auto& l : lists) {
        l.list->Create(this, QRect(0, 0, 100, 100), l.id, style);
        // Check boxes go only to the two lists whose check state is supplied by a CheckOf method
        // below.
        l.list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES |
                                 ((l.id == IDC_MYMAP_LIST || l.id == IDC_REGION_LIST) ? LVS_EX_CHECKBOXES : 0));
        l.list->ShowWindow(SW_HIDE);
    }
}

// A virtual list does not store check marks, so the state is read from the map object behind the
// row. A row outside the vector counts as unchecked, which covers a paint that comes after objects
// were removed.
int CDlgPaneEvent::MyMapChecks::CheckOf(int row) const {
    return row >= 0 && row < int(pane.mapObjs_.size()) && pane.mapObjs_[size_t(row)].checked ? 1 : 0;
}

// The region id is read back from the text of column 0. toInt gives 0 for an empty or non-numeric
// text, so 0 stands for no region and reads as unchecked, as does a pane without a map.
int CDlgPaneEvent::RegionChecks::CheckOf(int row) const {
    const int id = pane.RegionText(row, 0).toInt();
    return pane.map_ && id && pane.map_->IsRegionShown(id) ? 1 : 0;
}

// The base class comes first, because the controls looked up below exist only after it.
// CreateLists must precede the column and colour calls. The tab bar is left to BuildTabs, so for
// now the monitor list is simply shown alone.
BOOL CDlgPaneEvent::OnInitDialog() {
    CSkinPngDlg::OnInitDialog();
    drop_.Register(this);
    CreateLists();
    SetupMonitor();
    monitorList_.ShowWindow(SW_SHOW);
    hiddenList_.ShowWindow(SW_HIDE);
    // the event list
    eventList_.InsertColumnEx(0, PaneText(20015), LVCFMT_LEFT, 120);
    eventList_.InsertColumnEx(1, PaneText(20017), LVCFMT_LEFT, 120);
    // Columns 2 and 3 have zero width: they are never seen but carry the row key and the status
    // word that EventText returns, and SetKeyColumns tells the list where to find them.
    eventList_.InsertColumnEx(2, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    eventList_.InsertColumnEx(3, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    eventList_.SetKeyColumns(2, 3);
    SkinList(eventList_, 13, 14);
    // The word must stay spelled as in EventText, which returns "Normal" under the same two
    // edition checks; otherwise the colour would match no row.
    if (COMMONVERSION_IsVersions(edition::kFixedTop) && COMMONVERSION_IsSubVersions(edition::kSubDark)) eventList_.SetStatusColor(QStringLiteral("Normal"), 0xFFFFFF);
    // The two indices are swapped compared with the event list, so this header takes its top and
    // bottom colours the other way round.
    SkinList(monitorList_, 14, 13);
    SetupMyMapColumns();

    if (CWnd* s = GetDlgItem(1350)) s->SetWindowText(PaneText(10025));
    SetWindowText(PaneText(20035));
    exportBtn_.SubclassDlgItem(IDC_EXPORT, this);
    shieldBtn_.SubclassDlgItem(IDC_SHIELD, this);
    mediaBtn_.SubclassDlgItem(IDC_MEDIA, this);
    exportBtn_.SetWindowText(PaneText(35016));
    mediaBtn_.SetWindowText(PaneText(69004));
    shieldBtn_.SetWindowText(PaneText(69000));
    mediaBtn_.ShowWindow(V7() ? SW_SHOW : SW_HIDE);
    shieldBtn_.ShowWindow(SW_HIDE);
    // The cast is needed because a braced list must have one element type, and myMapList_ is of
    // another class than its neighbours. The region list is not part of this loop.
    for (fdui::CXListCtrl* l : {&alarmList_, &eventList_, &devMsgList_, &captureList_, &monitorList_,
                                static_cast<fdui::CXListCtrl*>(&myMapList_)})
        l->m_bHideHScroll = 1;
    // Needs a valid m_hWnd, so it cannot move to the constructor. From here on change notices
    // arrive as kMsgRunning, until OnDestroy withdraws the window.
    CVehicleRunning::Instance().SetNotify(m_hWnd, kMsgRunning);
    // This edition has no header strip: LayoutPane gives its tabs the full height and DrawItems
    // paints no counters, so the strip's controls are hidden to match. An id without a control is
    // skipped.
    if (COMMONVERSION_IsVersions(edition::kReduced)) {
        for (UINT id : {1350u, 1351u, 1352u, 1353u, 1354u, 1355u, 1004u, 1005u, 1006u, 1007u, 1401u})
            if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
        exportBtn_.ShowWindow(SW_HIDE);
        mediaBtn_.ShowWindow(SW_HIDE);
    }
    // alarms and their markers report here
    CAlarmMarkerManager::Instance().SetNotifyWindow(m_hWnd);
    CAlarmDataManager::Instance().SetMarkerSink(&CAlarmMarkerManager::Instance());
    lastRefresh_ = port::GetTickCount();
    SetTimer(kTimerRefresh, 1000);
    return TRUE;
}

// Tab positions differ between installations because several tabs are optional, so code should
// look them up here and not assume an order. A list without a case, such as the hidden one, gives
// -1.
int CDlgPaneEvent::TabIndex(UINT listId) const {
    switch (listId) {
    case IDC_MONITOR_LIST: return tabMonitor_;
    case IDC_ALARM_LIST: return tabAlarm_;
    case IDC_EVENT_LIST: return tabEvent_;
    case IDC_DEVMSG_LIST: return tabDevMsg_;
    case IDC_CAPTURE_LIST: return tabCapture_;
    case IDC_MYMAP_LIST: return tabMyMap_;
    case IDC_REGION_LIST: return tabRegion_;
    default: return -1;
    }
}

// Runs once: a second call returns at once, which also keeps the columns from being inserted
// twice. Positions follow the order of insertion, so an absent tab moves the later ones down:
// without the monitor tab the alarm tab is 0 and the event tab 1, with it they are 1 and 2.
void CDlgPaneEvent::BuildTabs() {
    if (tabs_) return;
    // the alarm list's columns come from the store
    const bool v7 = V7();
    const auto columns = CAlarmDataManager::ListColumns(v7, COMMONVERSION_IsVersions(edition::kReduced) != 0);
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto& c = columns[i];
        // A fixed name wins over a text id. A column with neither gets an empty title.
        const QString title = c.name ? QString::fromWCharArray(c.name) : (c.textId ? PaneText(c.textId) : QString());
        alarmList_.InsertColumnEx(int(i), title, LVCFMT_LEFT, c.width);
    }
    // The store puts the key and the status last, so their positions follow from the column count:
    // with 12 columns they are 10 and 11. Columns added to the store must go before these two.
    alarmList_.SetKeyColumns(int(columns.size()) - 2, int(columns.size()) - 1);
    if (!v7) SkinList(alarmList_, 13, 14);
    // device messages and pictures
    const std::pair<int, int> devCols[] = {{20006, 80}, {20002, 80}, {20001, 130}, {20004, 1000}};
    for (int i = 0; i < 4; ++i) devMsgList_.InsertColumnEx(i, PaneText(devCols[i].first), LVCFMT_LEFT, devCols[i].second);
    devMsgList_.InsertColumnEx(4, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    devMsgList_.InsertColumnEx(5, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    devMsgList_.SetKeyColumns(4, 5);
    const std::pair<int, int> capCols[] = {{39649, 40}, {16112, 110}, {20034, 80}, {27016, 80},
                                           {27014, 80}, {82502, 80},  {27015, 500}};
    for (int i = 0; i < 7; ++i) captureList_.InsertColumnEx(i, PaneText(capCols[i].first), LVCFMT_LEFT, capCols[i].second);
    captureList_.InsertColumnEx(7, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    captureList_.InsertColumnEx(8, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    captureList_.SetKeyColumns(7, 8);

    tabs_ = std::make_unique<CEventTabBar>();
    tabs_->Create(this, QRect(0, 0, 100, CEventTabBar::kHeight), IDC_TAB, WS_CHILD | WS_VISIBLE);
    // OnInitDialog left the monitor list visible. All tabbed lists are hidden now so that the
    // selection at the end shows exactly one.
    for (fdui::CXListCtrl* l : {&alarmList_, &eventList_, &devMsgList_, &captureList_, &monitorList_,
                                static_cast<fdui::CXListCtrl*>(&myMapList_), static_cast<fdui::CXListCtrl*>(&regionList_)})
        l->ShowWindow(SW_HIDE);
    const bool mapShown = COMMONLAYOUT_IsShowLayoutWnd(kLayoutMap) != 0;
    if (mapShown) tabMonitor_ = tabs_->InsertItem(PaneText(20041), &monitorList_);
    tabAlarm_ = tabs_->InsertItem(PaneText(20042), &alarmList_);
    tabEvent_ = tabs_->InsertItem(PaneText(20043), &eventList_);
    if (v7) tabDevMsg_ = tabs_->InsertItem(PaneText(20045), &devMsgList_);
    tabCapture_ = tabs_->InsertItem(PaneText(10016), &captureList_);
    // The user map tab needs the server setting, the privilege and the map window together, and
    // two editions leave it out.
    const bool userMap = CSvrConfig::Instance().IsMapMarkerEnable() && !COMMONVERSION_IsVersions(edition::kNoRealStrip) &&
                         COMMONPRIVILEGE_IsPrivilege(611) && mapShown && !COMMONVERSION_IsVersions(edition::kNoStatistics);
    if (userMap) tabMyMap_ = tabs_->InsertItem(PaneText(69100), &myMapList_);
    // The region tab depends on the user map tab and on the regions being loaded at this moment.
    // The test is made once, while the tabs are built.
    if (tabMyMap_ >= 0 && v7 && CAdministrativeRegionMgr::Instance().IsLoaded()) tabRegion_ = tabs_->InsertItem(PaneText(69120), &regionList_);
    // The event tab is inserted without any condition, so it is a start page that exists in every
    // edition.
    SelectTab(tabEvent_);
    LayoutPane();
}

// Calls OnTabChanged itself, since by Win32 custom a selection set from code sends no
// TCN_SELCHANGE. A negative index, the mark of an absent tab, is ignored.
void CDlgPaneEvent::SelectTab(int index) {
    if (!tabs_ || index < 0) return;
    tabs_->SetCurSel(index);
    OnTabChanged();
}

// Opening one of these three tabs counts as having seen its news, so the red set by SetTabAlert is
// taken back. Both a click and SelectTab come through here.
void CDlgPaneEvent::OnTabChanged() {
    const int cur = tabs_ ? tabs_->GetCurSel() : -1;
    if (cur >= 0 && (cur == tabAlarm_ || cur == tabDevMsg_ || cur == tabCapture_))
        tabs_->SetTabColor(cur, tabs_->GetNormalColor());
    ShowCurrentList();
}

void CDlgPaneEvent::ShowCurrentList() {
    if (!tabs_) return;
    for (int i = 0; i < tabs_->GetItemCount(); ++i)
        if (CWnd* w = tabs_->GetItemWnd(i)) w->ShowWindow(i == tabs_->GetCurSel() ? SW_SHOW : SW_HIDE);
    LayoutPane();
}

// Turns a tab red to point at news in a list that is not open. The tab on display gets the normal
// colour, because nothing would reset it until the user left and came back.
void CDlgPaneEvent::SetTabAlert(int tab) {
    if (!tabs_ || tab < 0) return;
    tabs_->SetTabColor(tab, tabs_->GetCurSel() == tab ? tabs_->GetNormalColor() : kRed);
}

void CDlgPaneEvent::OnSize(UINT type, int cx, int cy) {
    CSkinPngDlg::OnSize(type, cx, cy);
    // During an edge drag lastRect_ is left alone, so it still holds the parent's rectangle from
    // before the drag.
    if (!sizingEdge_) lastRect_ = GetParentRect();
    LayoutPane();
}

// Returns early while there are no tabs, since OnSize can arrive before BuildTabs. It is also
// called after each tab change, so it must give the same result when repeated.
void CDlgPaneEvent::LayoutPane() {
    if (!tabs_ || !widget()) return;
    const QRect client = GetClientRect();
    QRect area;
    if (COMMONVERSION_IsVersions(edition::kReduced)) {
        area = client.adjusted(-1, 0, 1, 0);
        headerRect_ = QRect();
    } else {
        // The strip takes 28 pixels and the area reaches one pixel past both sides: a client of
        // 800 by 200 leaves an area of 802 by 172 at (-1, 28).
        area = QRect(client.left() - 1, client.top() + 28, client.width() + 2, client.height() - 28);
        headerRect_ = QRect(client.left(), client.top(), client.width() - 110, 28);
        mediaBtn_.MoveWindow(client.right() - 110, client.top() + 5, 100, 20);
    }
    tabs_->MoveWindow(area.left(), area.top(), area.width(), CEventTabBar::kHeight);
    const QRect listRect(area.left(), area.top() + CEventTabBar::kHeight, area.width(),
                         std::max(0, area.height() - CEventTabBar::kHeight));
    // The hidden lists are moved too, so each has its proper size when its tab is opened.
    for (int i = 0; i < tabs_->GetItemCount(); ++i)
        if (CWnd* w = tabs_->GetItemWnd(i)) w->MoveWindow(listRect);
    // the last visible columns fill the width (from the given column on, the last one
    // shown: a generation whose list has more columns keeps them in sight)
    auto fill = [&](fdui::CXListCtrl& list, int lastCol) {
        // A list without that many columns is left alone. Example for the event list in a client
        // 800 wide: columns 2 and 3 have no width, so column 1 stays the last; column 0 uses 120,
        // leaving 800 - 10 - 120 = 670, and column 1 grows from 120 to 670. Widths only grow here:
        // a narrower pane does not shrink a column.
        if (list.GetColumnCount() <= lastCol) return;
        for (int c = lastCol + 1; c < list.GetColumnCount(); ++c)
            if (list.GetColumnWidth(c) > 0) lastCol = c;
        int used = 0;
        for (int c = 0; c < lastCol; ++c) used += list.GetColumnWidth(c);
        const int want = client.width() - 10 - used;
        if (want > list.GetColumnWidth(lastCol)) list.SetColumnWidth(lastCol, want);
    };
    fill(alarmList_, 4);
    fill(eventList_, 1);
    if (COMMONVERSION_IsVersions(edition::kFramed)) SetWindowRoundRgn(this, 6, 6);
}

std::vector<QString> CDlgPaneEvent::HeaderTexts() const { return HeaderTextsFor(fleetbase::status::CFleetCountBoard::Instance().LostSince()); }

// Builds the strip's texts in drawing order: the lost session line if there is one, then the
// counters. The caller passes the time in, so that DrawItems can use the same value for texts and
// colours.
std::vector<QString> CDlgPaneEvent::HeaderTextsFor(std::time_t lostSince) const {
    std::vector<QString> out;
    if (lostSince != 0)
        out.push_back(PaneText(39090).arg(QDateTime::fromSecsSinceEpoch(lostSince).toString(QStringLiteral("HH:mm:ss"))));
    const int ids[6] = {10025, 20012, 19994, 19993, 19992, 19985};
    // Without statistics the strip stops after the total and the online and offline counts.
    const int shown = COMMONVERSION_IsVersions(edition::kNoStatistics) ? 3 : 7;
    for (int i = 0; i < std::min(shown, 7); ++i) {
        const int id = i < 6 ? ids[i] : 19984;
        // online and offline are unknown while the session is lost
        if (lostSince != 0 && (i == 1 || i == 2)) {
            out.push_back(QStringLiteral("%1:?").arg(PaneText(id)));
            continue;
        }
        // The first text is the total, and texts 1 to 6 show counters 0 to 5. The order of the
        // ids, of the counters and of the colours in DrawItems must therefore change together.
        const int value = i == 0 ? monitor_.Total() : monitor_.Counter(i == 6 ? 5 : i - 1);
        out.push_back(QStringLiteral("%1:%2").arg(PaneText(id)).arg(value));
    }
    return out;
}

void CDlgPaneEvent::FitStripTexts(const QFontMetrics& fm, int room, std::vector<QString>& texts) {
    // The spacing of 10 between texts must agree with the step in DrawItems, or the fitted texts
    // would not fill the room as computed.
    const int gaps = 10 * std::max(0, int(texts.size()) - 1);
    std::vector<int> need;
    int total = gaps;
    for (const QString& t : texts) {
        need.push_back(fm.horizontalAdvance(t));
        total += need.back();
    }
    if (total <= room || texts.empty()) return;
    // too narrow: the longest give way first, down to one width for all; a counter
    // keeps its number and its word ends in an ellipsis
    int cap = *std::max_element(need.begin(), need.end());
    auto sum = [&need](int limit) {
        int n = 0;
        for (int w : need) n += std::min(w, limit);
        return n;
    };
    while (cap > 1 && sum(cap) + gaps > room) --cap;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (need[i] <= cap) continue;
        // a counter keeps its value; a text without one (the lost session's line) is
        // cut as a whole
        const qsizetype colon = texts[i].lastIndexOf(u':');
        const QString tail = colon >= 0 ? texts[i].mid(colon + 1) : QString();
        bool number = false;
        tail.toInt(&number);
        // The colon stays with the value: "Online:12" splits into "Online" and ":12", and
        // "Online:?" is treated alike. The value is kept whole even when it is wider than the
        // limit; its word then gets no room.
        const QString value = colon >= 0 && (number || tail == QStringLiteral("?")) ? texts[i].mid(colon) : QString();
        const QString word = value.isEmpty() ? texts[i] : texts[i].left(colon);
        const QString shortWord = fm.elidedText(word, Qt::ElideRight, std::max(0, cap - fm.horizontalAdvance(value)));
        // The elided word can come back empty when there is no room even for the dots, so a single
        // ellipsis stands in to show that something was cut.
        texts[i] = (shortWord.isEmpty() ? QString(QChar(0x2026)) : shortWord) + value;
    }
}

void CDlgPaneEvent::DrawItems(QPainter& dc) {
    CSkinPngDlg::DrawItems(dc);
    // Painting can begin before OnInitDialog has attached the export button; nothing is drawn
    // until then.
    if (COMMONVERSION_IsVersions(edition::kReduced) || !exportBtn_.widget()) return;
    // COLORREF holds blue, green and red from the high byte down, so 0x0000FF is red. There is one
    // colour for each of the seven counters.
    const COLORREF colours[7] = {0x000000, 0x009900, 0x808080, 0x0000FF, 0x800000, 0x10988D, 0xEB23ED};
    // Read once and used for both the texts and the colour offset. Two reads could disagree when
    // the session changes between them, and the colours would slip by one text.
    const std::time_t lostSince = fleetbase::status::CFleetCountBoard::Instance().LostSince();
    auto texts = HeaderTextsFor(lostSince);
    // the lost session's line (red) comes before the counters
    const size_t lead = lostSince != 0 ? 1 : 0;
    QFontMetrics fm(dc.font());
    // the strip ends before the media button (when shown) or at the pane's edge
    const QRect client = GetClientRect();
    const bool button = mediaBtn_.widget() && mediaBtn_.widget()->isVisible();
    // For a client 800 wide the room is 690 - 6 = 684 beside the media button and 794 without it.
    const int room = (button && !headerRect_.isEmpty() ? headerRect_.width() : client.width()) - 6;
    FitStripTexts(fm, room, texts);
    int x = 3;
    for (size_t i = 0; i < texts.size(); ++i) {
        const int w = fm.horizontalAdvance(texts[i]);
        dc.setPen(ToQColor(i < lead ? COLORREF(0x0000FF) : colours[i - lead]));
        dc.drawText(QRect(x, 8, w + 2, 16), Qt::AlignVCenter | Qt::TextSingleLine, texts[i]);
        x += w + 10;
    }
    if (!COMMONVERSION_IsVersions(edition::kNoStatistics) && COMMONINI_ReadIniInt(kIniIoNames)) {
        // the input-name legend is the operator's own setting: drawn as plain text
        const QString io = QString::fromStdWString(COMMONINI_ReadIniStr(kIniIoText));
        if (!io.isEmpty()) {
            dc.setPen(ToQColor(0xFFC91E));
            dc.drawText(QRect(x - 5, 8, fm.horizontalAdvance(io) + 2, 16), Qt::AlignVCenter | Qt::TextSingleLine, io);
        }
    }
}

// Repaints the whole pane, not the tab bar: the counters are drawn on the pane itself by
// DrawItems. It does nothing before the window exists.
void CDlgPaneEvent::InvalidateTab() {
    if (widget()) Invalidate();
}

// Only hides controls and never shows one again. The media button is brought back by
// ShowV7Controls.
void CDlgPaneEvent::ApplyLayout() {
    if (CWnd* w = GetDlgItem(1355); w && COMMONLAYOUT_IsShowLayoutWnd(kLayoutIoLegend)) w->ShowWindow(SW_HIDE);
    if (!COMMONLAYOUT_IsShowLayoutWnd(kLayoutShield)) shieldBtn_.ShowWindow(SW_HIDE);
    if (COMMONVERSION_IsVersions(edition::kReduced)) {
        mediaBtn_.ShowWindow(SW_HIDE);
        shieldBtn_.ShowWindow(SW_HIDE);
    }
    Invalidate();
}

// Repeats the version test of OnInitDialog, so it has to be called whenever the answer of V7 may
// have changed. The reduced edition keeps the button hidden in either case.
void CDlgPaneEvent::ShowV7Controls() {
    if (COMMONVERSION_IsVersions(edition::kReduced)) return;
    mediaBtn_.ShowWindow(V7() ? SW_SHOW : SW_HIDE);
}

// ---- the event list ----

void CDlgPaneEvent::AddEvent(_tagEventInfo* record, int switchTab) {
    // Takes ownership of the record. The newest event is row 0, which shifts the other rows by one
    // and makes a full repaint necessary.
    if (!record) return;
    // At the limit the oldest record, at the back, returns to the pool before the new one goes in,
    // so the list stays at kMaxEvents rows.
    if (int(events_.size()) >= kMaxEvents) {
        GetEventPool().Free(events_.back());
        events_.pop_back();
    }
    events_.push_front(record);
    eventList_.SetItemCountEx(int(events_.size()));
    eventList_.Invalidate();
    if (switchTab && tabEvent_ >= 0) SelectTab(tabEvent_);
}

// A row outside the list gives an empty text, so a request made with an outdated row count does no
// harm.
QString CDlgPaneEvent::EventText(int row, int col) const {
    if (row < 0 || row >= int(events_.size())) return {};
    const _tagEventInfo& e = *events_[size_t(row)];
    switch (col) {
    case 0: return QString::fromStdWString(FormatEventTime(e.time));
    case 1: return QString::fromStdWString(e.text);
    // The key is the record's address as a number. It stays the same while new events push the row
    // down, which a row number would not.
    case 2: return QString::number(reinterpret_cast<uintptr_t>(&e));
    case 3:
        if (e.flag) return QStringLiteral("Warning");
        return COMMONVERSION_IsVersions(edition::kFixedTop) && COMMONVERSION_IsSubVersions(edition::kSubDark) ? QStringLiteral("Normal") : QString();
    default: return {};
    }
}

// The records are returned to the pool and the queue emptied before the list is told, so a paint
// in between finds no rows instead of freed records.
void CDlgPaneEvent::ClearEvents() {
    for (_tagEventInfo* e : events_) GetEventPool().Free(e);
    events_.clear();
    eventList_.SetItemCountEx(0);
    eventList_.Invalidate();
}

// The record belongs to the caller until it is passed to AddEvent. One that is not passed on must
// be returned to GetEventPool.
_tagEventInfo* CDlgPaneEvent::NewEvent(const std::wstring& text, int warning) {
    _tagEventInfo* e = GetEventPool().Alloc();
    e->time = EventTimeNow();
    e->type = 104;
    e->text = text;
    e->flag = warning;
    return e;
}

void CDlgPaneEvent::OnTalkResult(const TalkResult& r) {
    FleetHandle vehicle = fleetbase::VehicleOfDevice(r.device);
    if (!vehicle) return;
    // Result 0 and 49 have texts of their own and the rest share one, but every result other than
    // 0 is marked as a warning further down, 49 included.
    const int resultText = r.result == 0 ? 39742 : r.result == 49 ? 39743 : 39741;
    // Kinds 1 to 6 map to the text ids 16070 to 16075, so kind 3 uses 16072. Another kind leaves
    // the brackets in the event text empty.
    const std::wstring kind = r.kind >= 1 && r.kind <= 6 ? CLanguage::GetInstance()->GetString(16070 + r.kind - 1)
                                                         : std::wstring();
    const std::wstring text = COMMONVEHICLE_GetDevStr(vehicle, 1) + L"(" + kind + L")" +
                              CLanguage::GetInstance()->GetString(resultText);
    AddEvent(NewEvent(text, r.result != 0), 0);
}

// Appends the names of the links that have not been set and leaves entries already in the list
// alone, so several objects can report into one vector.
void CDlgPaneEvent::AddMissingLinks(std::vector<std::string>& missing) const {
    if (!devices_) missing.emplace_back("events.devices");
    if (!commands_) missing.emplace_back("events.commands");
    if (!windows_) missing.emplace_back("events.windows");
    if (!shell_) missing.emplace_back("events.shell");
    if (!snapshot_) missing.emplace_back("events.snapshot");
}

void CDlgPaneEvent::OnCaptureState(int state) {
    // States 1 and 3 have their own texts and any other state falls back to 24008. Only state 1 is
    // entered as a warning.
    const int textId = state == 1 ? 24009 : state == 3 ? 24010 : 24008;
    AddEvent(NewEvent(CLanguage::GetInstance()->GetString(textId), state == 1), 0);
}

// ---- menus, export, drops ----

void CDlgPaneEvent::ShowListMenu(const std::vector<std::pair<UINT, int>>& items) {
    // Each item is a command id and a text id. The pane is the menu's owner, so the choice comes
    // back as a command to the handlers set in MapMessages.
    if (items.empty()) return;
    CMenu menu;
    menu.CreatePopupMenu();
    UINT pos = 0;
    for (const auto& [id, text] : items) {
        if (id == 0) {
            // An id of 0 asks for a separator, which is dropped at the top of the menu, where it
            // would divide nothing.
            if (pos) menu.InsertMenu(pos++, MF_BYPOSITION | MF_SEPARATOR);
        } else {
            menu.InsertMenu(pos++, MF_BYPOSITION | MF_STRING, id, PaneText(text));
        }
    }
    const QPoint p = GetCursorPos();
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, p.x(), p.y(), this);
}

// Marks the time during which the monitor list is being exported. Calls must not be nested: the
// inner one would lower the flag while the outer is still working.
void CDlgPaneEvent::WhileExporting(const std::function<void()>& fn) {
    exportingMonitor_ = true;
    fn();
    exportingMonitor_ = false;
}

void CDlgPaneEvent::ExportCurrent() {
    if (!tabs_) return;
    const int cur = tabs_->GetCurSel();
    // The cast covers two cases at once: no tab selected and a tab window that is not a list. Both
    // end the export before a file is started.
    auto* list = dynamic_cast<CListCtrl*>(tabs_->GetItemWnd(cur));
    if (!list) return;
    CListExcelExport exporter;
    exporter.SetFileName(QString());
    if (list == &monitorList_) WhileExporting([&] { exporter.ExportList(list, tabs_->GetItemText(cur)); });
    else exporter.ExportList(list, tabs_->GetItemText(cur));
}

LRESULT CDlgPaneEvent::OnDrop(UINT message, WPARAM wParam) {
    const auto* info = reinterpret_cast<const fdui::COleDropInfo*>(wParam);
    if (!info || !info->m_pDataObject) return 0;
    // Win32 returns the same id for the same format name, which is how drag source and target
    // meet. The names must match those used by the source; the ids are fetched once per process.
    static const UINT chnFormat = RegisterClipboardFormat(QStringLiteral("V_DEV_CHN_DRAG"));
    static const UINT nodeFormat = RegisterClipboardFormat(QStringLiteral("V_DEV_NODE_DRAG"));
    const bool chn = info->m_pDataObject->IsDataAvailable(chnFormat);
    const bool node = info->m_pDataObject->IsDataAvailable(nodeFormat);
    if (message == fdui::WM_DROPTARGET_DRAGOVER) {
        if (!chn && !node) return 0;
        // Dragging something usable over the pane already opens the monitor tab, so the drop that
        // follows passes the tab check below.
        if (tabs_ && tabMonitor_ >= 0 && tabs_->GetCurSel() != tabMonitor_) SelectTab(tabMonitor_);
        return 1;
    }
    if (!tabs_ || tabMonitor_ < 0 || tabs_->GetCurSel() != tabMonitor_) return 0;
    // The device tree drags a vehicle by its vehicle id: a channel as (vehicle id,
    // channel), a vehicle node as (3, vehicle id).
    const auto addVehicle = [this](int32_t vehicleId) {
        const fleetbase::VehicleId vehicle(vehicleId);
        // An id that no longer belongs to a vehicle is passed over without a message, while the
        // drop itself still counts as accepted.
        if (fleetbase::VehicleHandle(vehicle)) AddVehiRunning(vehicle);
    };
    int32_t pair[2] = {};
    // The channel format is tried first, so data offered in both formats adds a vehicle by its
    // channel. If it cannot be read, the node format is tried next.
    if (chn && info->GetFixedData(chnFormat, pair, sizeof pair)) {
        addVehicle(pair[0]);
        return 1;
    }
    if (node && info->GetFixedData(nodeFormat, pair, sizeof pair)) {
        // The first number says what kind of node was dragged, the second is its id. An unknown
        // kind adds nothing but still counts as accepted.
        switch (pair[0]) {
        case 1: AddAllToMonitor(1); AddAllToMonitor(0); break;
        case 2: AddGroupToMonitor(pair[1], 17); break;
        case 3: addVehicle(pair[1]); break;
        case 4: AddVirtualGroupToMonitor(pair[1], 17); break;
        default: break;
        }
        return 1;
    }
    return 0;
}

// ---- notifications ----

void CDlgPaneEvent::OnDispInfo(NMHDR* hdr) {
    // Runs for each visible cell at every repaint, so the text methods it calls must stay quick.
    // They also have to accept a row that has just gone.
    auto* d = reinterpret_cast<NMLVDISPINFO*>(hdr);
    if (!(d->item.mask & LVIF_TEXT)) return;
    const int row = d->item.iItem, col = d->item.iSubItem;
    QString text;
    switch (hdr->idFrom) {
    case IDC_ALARM_LIST: text = AlarmText(row, col); break;
    case IDC_EVENT_LIST: text = EventText(row, col); break;
    case IDC_DEVMSG_LIST: text = DevMsgText(row, col); break;
    case IDC_CAPTURE_LIST: text = CaptureText(row, col); break;
    case IDC_MONITOR_LIST: text = MonitorText(row, col); break;
    case IDC_MYMAP_LIST: text = MyMapText(row, col); break;
    case IDC_REGION_LIST: text = RegionText(row, col); break;
    default: break;
    }
    // Caps the cell text at 254 characters; a longer one loses its end in the display.
    if (text.size() > 254) text.truncate(254);
    d->item.pszText = text;
}

BOOL CDlgPaneEvent::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr) return CSkinPngDlg::OnNotify(wParam, lParam, result);
    // Handled before the switch because the request is the same for all lists and by far the most
    // frequent.
    if (hdr->code == LVN_GETDISPINFO) {
        OnDispInfo(hdr);
        return TRUE;
    }
    if (hdr->idFrom == IDC_TAB && hdr->code == TCN_SELCHANGE) {
        OnTabChanged();
        return TRUE;
    }
    // The cast fits only the click notifications. The branches therefore test the code before
    // reading act, and other codes cast lParam to their own structure.
    const auto* act = reinterpret_cast<NMITEMACTIVATE*>(lParam);
    switch (hdr->idFrom) {
    case IDC_ALARM_LIST:
        if (hdr->code == NM_CLICK) OnAlarmClick(act->iItem);
        else if (hdr->code == NM_DBLCLK) OnAlarmDblClick(act->iItem);
        else if (hdr->code == NM_RCLICK) OnAlarmMenu(act->iItem);
        break;
    case IDC_EVENT_LIST:
        // The menu needs rows to work on, so an empty list shows none.
        if (hdr->code == NM_RCLICK && !events_.empty())
            ShowListMenu({{kCmdClearEvents, 20005}, {0, 0}, {kCmdExport, 35051}});
        break;
    case IDC_DEVMSG_LIST:
        if (hdr->code == NM_RCLICK && !devMsgs_.empty()) ShowListMenu({{kCmdExport, 35051}});
        break;
    case IDC_CAPTURE_LIST:
        if (hdr->code == NM_RCLICK && !captures_.empty()) ShowListMenu({{kCmdExport, 35051}});
        else if (hdr->code == LVN_ITEMCHANGED) {
            const auto* lv = reinterpret_cast<NMLISTVIEW*>(lParam);
            const UINT on = LVIS_SELECTED | LVIS_FOCUSED;
            // Selection and focus can arrive in separate notifications. Going from none to focused
            // shows the picture; going on from focused to focused and selected already had one of
            // the bits and is skipped, unless the snapshot window is hidden, in which case the
            // next branch shows it again.
            if ((lv->uNewState & on) && !(lv->uOldState & on)) ShowCaptureRow(lv->iItem);
            else if ((lv->uNewState & LVIS_SELECTED) && snapshot_ && !snapshot_->SnapshotVisible())
                ShowCaptureRow(lv->iItem);
        }
        break;
    case IDC_MONITOR_LIST:
        if (hdr->code == NM_CLICK && act->iItem >= 0) OnMonitorClick(act->iItem);
        else if (hdr->code == NM_RCLICK && monitor_.Count() > 0) ShowListMenu({{kCmdExport, 35051}});
        break;
    case IDC_MYMAP_LIST:
        if (hdr->code == NM_CLICK) OnMyMapClick(act->iItem, act->iSubItem);
        else if (hdr->code == NM_DBLCLK) PostMessage(WM_COMMAND, 32955, 0);
        else if (hdr->code == NM_RCLICK) OnMyMapMenu(act->iItem);
        else if (hdr->code == LVN_KEYDOWN && reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE)
            PostMessage(WM_COMMAND, 32957, 0);
        break;
    case IDC_REGION_LIST:
        if (hdr->code == NM_CLICK) OnRegionClick(act->iItem, act->iSubItem);
        else if (hdr->code == NM_DBLCLK && act->iItem < 0) PostMessage(WM_COMMAND, 33300, 0);
        else if (hdr->code == NM_RCLICK) OnRegionMenu();
        break;
    // Notifications of the seven lists above end with TRUE even when no branch used them, so the
    // base class sees only those of other controls.
    default: return CSkinPngDlg::OnNotify(wParam, lParam, result);
    }
    return TRUE;
}

void CDlgPaneEvent::OnTimer(UINT_PTR id) {
    if (id == kTimerRefresh) OnMonitorTimer();
    else if (id == kTimerRefreshStep) {
        // Makes the step a single shot. It is stopped before the slice, so a timer started during
        // the slice for the next step is not cancelled.
        KillTimer(kTimerRefreshStep);
        RunRefreshSlice();
    } else if (id == kTimerAlarmCount) ApplyAlarmCount();
    else CSkinPngDlg::OnTimer(id);
}

// Undoes the setup while the child windows can still be reached. Background work and timers stop
// before the data they use is cleared. After tabs_ is reset, late calls to the layout and tab
// methods return at once.
void CDlgPaneEvent::OnDestroy() {
    if (deal_) {
        // the handling window reads the alarm list: it goes first
        if (deal_->m_hWnd) deal_->DestroyWindow();
        deal_.reset();
    }
    CSkinPngDlg::OnDestroy();
    StopRecount();
    KillTimer(kTimerRefresh);
    KillTimer(kTimerRefreshStep);
    KillTimer(kTimerAlarmCount);
    monitor_.Clear();
    monitorList_.SetItemCountEx(0);
    ClearEvents();
    // The list is told that it has no rows before the store behind it is emptied, so it does not
    // ask for alarms that are gone.
    alarmList_.SetItemCountEx(0);
    CAlarmDataManager::Instance().Clear();
    ClearMsgLists();
    tabs_.reset();
    drop_.Revoke();
    CVehicleRunning::Instance().SetNotify(0, 0);
    if (CVehicleRunning::Instance().IsEmpty()) CVehicleRunning::Instance().Close();
    // Withdraws only its own registration: if another window has taken over the marker notices
    // meanwhile, it keeps them.
    if (CAlarmMarkerManager::Instance().NotifyWindow() == m_hWnd) CAlarmMarkerManager::Instance().SetNotifyWindow(0);
}
