// The device pane's window, start-up, live status and shutdown.
#include "dlg_pane_dev.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QPainter>

#include <chrono>
#include <cstring>

#include "client/alarm/alarm_record.h"
#include "client/controls/dlg_dev_combobox.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane_links.h"
#include "client/devtree/virtual_group_mgr.h"
#include "client/shell/event_info.h"
#include "client/shell/vehicle_running.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/pv_data_record.h"
#include "client/video/video_record.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/status/fleet_tally.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"
#include "foundation/controls/path_manager.h"
#include "foundation/controls/resource_table.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "platlink/platlink.h"
#include "port/tick.h"
#include "port/ui/turn_share.h"

namespace fddevtree {

using namespace portui;

namespace {

// Runs the device pane: fills its tree a slice at a time, applies live status batches and puts
// vehicles under monitoring, with the long work on workers. A load passes through LoadDevInfo,
// FillDone, CountSlice and StatusDevicesReady, which sets filled_ and lets the monitoring round
// begin. Status batches go one at a time through Collect, StoreStates and ApplyChanges; later ones
// wait in heldBatches_. Steps of a load or a round carry a serial and return when a newer one has
// begun. Queued calls test the shared alive_ flag before touching the pane, and OnDestroy joins
// the workers before it closes the platform handles.
void Log(const wchar_t* line) {
    if (CLogFile* log = CLogFile::GetInstance()) log->WriteLog(2, L"%ls", line);
}

std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// The static flag lets only the first call register the template, however many panes are
// constructed.
void RegisterTemplate() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterDialogTemplate({IDD_PANE_DEV, 160, 300, QString(), WS_CHILD | WS_CLIPCHILDREN, {}});
}

// Reads setting n as milliseconds; zero or a negative value gives the fallback, so no timer is
// armed with an empty period. SettingMs(108, 10000) gives 10000 when the setting reads 0 and 3000
// when it reads 3000.
int SettingMs(int n, int fallback) {
    const int v = COMMONINI_ReadIniInt(n);
    return v > 0 ? v : fallback;
}

}  // namespace

// The comma operator runs RegisterTemplate() while the base's argument is evaluated, so the
// template is known before CDialog's constructor gets its id. No window is made here; CreatePane
// does that.
CDlgPaneDev::CDlgPaneDev(CWnd* parent) : CDialog((RegisterTemplate(), IDD_PANE_DEV), parent) {
    MapMessage(WM_DEV_STATUS, [this](WPARAM, LPARAM l) -> LRESULT {
        // Takes back the record StatusCB posted, so the batch has one owner again and is moved on
        // from here.
        if (auto batch = port::AdoptRecord<StatusBatch>(l)) OnMsgDeviceStatusChange(std::move(batch));
        return 0;
    });
    MapMessage(WM_DEV_UPDATE, [this](WPARAM w, LPARAM l) -> LRESULT {
        // The message carries an id, not a handle, so the vehicle is looked up when the message is
        // handled; one that is no longer found is passed over.
        if (const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(static_cast<int>(w)))
            UpdateDeviceAll(v, static_cast<int>(l), 1);
        return 0;
    });
    MapMessage(WM_DEV_RECFAILED, [this](WPARAM w, LPARAM l) -> LRESULT {
        OnRecordingFailed(w, l);
        return 0;
    });
    MapMessage(WM_DEV_CHANGED, [this](WPARAM, LPARAM) -> LRESULT {
        StartDevDown();
        // The event record comes from a pool. It is handed to the monitor when the pane is linked;
        // without links nothing would take it, so it goes back to the pool here.
        _tagEventInfo* e = GetEventPool().Alloc();
        e->type = 103;
        e->flag = 0;
        e->text = Text(31064);
        e->time = EventTimeNow();
        if (const DevPaneLinks* links = Links("the devices-changed event"))
            links->monitor.AddEvent(e);
        else
            GetEventPool().Free(e);
        return 0;
    });
    MapMessage(WM_DEV_DOWNENDED, [this](WPARAM w, LPARAM) -> LRESULT {
        // the callback only posts: the timer is (re)started here, on the window's thread
        endKind_ = static_cast<int>(w);
        // Stopping and setting the timer again restarts the wait, so several of these messages
        // close together lead to one apply, counted from the last of them and with its kind in
        // endKind_.
        KillTimer(kTimerDownApply);
        SetTimer(kTimerDownApply, static_cast<UINT>(SettingMs(107, 10000)));
        return 0;
    });
    MapMessage(WM_DEV_APPLYDOWN, [this](WPARAM w, LPARAM) -> LRESULT {
        OnApplyDown(static_cast<int>(w));
        return 0;
    });
    MapMessage(WM_DEV_CLEARDEVICES, [this](WPARAM, LPARAM) -> LRESULT {
        COMMONMGRDEV_UpdateDevInfo(nullptr, 0);
        ReloadDevices({}, true);
        return 0;
    });
    MapMessage(WM_DEV_CHECK, [this](WPARAM w, LPARAM l) -> LRESULT {
        OnCheckChanged(reinterpret_cast<HTREEITEM>(w), static_cast<int>(l));
        return 0;
    });
    MapMessage(WM_DEV_SELECTREQ, [this](WPARAM w, LPARAM l) -> LRESULT {
        if (l == 1) tree_.SelectItem(reinterpret_cast<HTREEITEM>(w));
        return 0;
    });
    MapMessage(WM_DEV_COMBO_SEL, [this](WPARAM w, LPARAM) -> LRESULT {
        if (static_cast<int>(w) != -1) SelectDevice(fleetbase::VehicleId(static_cast<int>(w)));
        return 0;
    });
    MapMessage(WM_DEV_DROP_SEL, [this](WPARAM w, LPARAM) -> LRESULT {
        if (static_cast<int>(w) == -1) return 0;
        if (const HTREEITEM item = CDevCtrlMgr::Instance().FindDevItem(&tree_, fleetbase::VehicleId(static_cast<int>(w)))) {
            tree_.SelectItem(item);
            ShowNamesFromStart();
            tree_.SetFocus();
        }
        return 0;
    });
    MapNotify(IDC_DEV_TREE, TVN_SELCHANGED, [this](NMHDR*) -> LRESULT {
        // programmatic_ is up while the pane updates items itself; a selection change that comes
        // out of such an update must not run ApplySelection.
        if (!programmatic_) ApplySelection();
        return 0;
    });
    MapNotify(IDC_DEV_TREE, NM_CUSTOMDRAW, [this](NMHDR* hdr) { return OnCustomDraw(hdr); });
    InitCommands();
}

// Queued calls hold their own copy of the alive_ pointer, so clearing the flag first turns them
// into no-ops once the pane is gone. The workers capture this and must end before the members do.
// After OnDestroy has joined them, the joinable() tests make the second round here harmless.
CDlgPaneDev::~CDlgPaneDev() {
    *alive_ = false;
    StopGpsWorker();
    StopTreeWorkers();
    commands_.SetPaneHandler(nullptr);
}

BOOL CDlgPaneDev::CreatePane(CWnd* parent, UINT, bool visible) {
    if (!Create(IDD_PANE_DEV, parent)) return FALSE;
    ShowWindow(visible ? SW_SHOW : SW_HIDE);
    return TRUE;
}

QString CDlgPaneDev::RootText() const { return QString::fromStdWString(Text(kRootText)); }

// ---------------------------------------------------------------------------
// Window

int CDlgPaneDev::OnCreate() {
    const int r = CDialog::OnCreate();
    if (COMMONVERSION_IsVersions(edition::kFixedTop))
        search_ = std::make_unique<CDlgDevCombobox>(COMMONVERSION_IsSubVersions(edition::kSubDark) ? RGB(78, 78, 78) : RGB(65, 126, 183));
    else
        search_ = std::make_unique<CDlgDevCombobox>(this);
    // search_ stays set when Create fails, so OnSize and OnDestroy also test its widget before
    // they move or destroy the window.
    if (search_->Create(IDD_DLG_DEV_COMBOBOX, this)) search_->ShowWindow(SW_SHOW);
    return r;
}

BOOL CDlgPaneDev::OnInitDialog() {
    CDialog::OnInitDialog();
    // StatusCB posts to this handle. It is stored as soon as the window exists and set to 0 first
    // thing in OnDestroy.
    hwnd_ = GetSafeHwnd();
    Log(L"DlgPaneDev start and before initTree");
    InitTree();
    Log(L"DlgPaneDev start and after initTree");
    const QRect c = GetClientRect();
    // Lays out the tree, which exists only now: an OnSize that came earlier skipped it for want of
    // a widget.
    OnSize(0, c.width(), c.height());
    return TRUE;
}

void CDlgPaneDev::InitTree() {
    const bool e18 = COMMONVERSION_IsVersions(edition::kFixedTop) != 0;
    // The rectangle is provisional. OnInitDialog calls OnSize right after InitTree, and that gives
    // the tree its real place below the search box.
    tree_.Create(this, QRect(0, 21, 100, 100), IDC_DEV_TREE,
                 WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS |
                     TVS_CHECKBOXES);
    tree_.SetBkColor(COMMONUI_GetUIColor(1));
    // the names in the skin's text colour (a dark skin's light text on its dark body)
    tree_.SetTextColor(e18 ? RGB(255, 255, 255) : fdui::CPathManager::Get().GetPopupTextColor());
    tree_.SetInsertMarkColor(RGB(255, 0, 0));
    images_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(images_);
    tree_.SetImageList(&images_, TVSIL_NORMAL);
    stateImages_.Create(13, 13);
    const QImage states = fdui::LoadResourceImage(139);
    if (!states.isNull()) stateImages_.Add(states, e18 ? RGB(0, 0, 0) : RGB(255, 255, 255));
    tree_.SetImageList(&stateImages_, TVSIL_STATE);
    // Tells the tree which messages to send to the pane. The constructor maps WM_DEV_CHECK to
    // OnCheckChanged and WM_DEV_SELECTREQ to the selection of the clicked item.
    tree_.m_uBeginDragMsg = WM_DEV_DRAGDATA;
    tree_.m_uRClickMsg = WM_DEV_CONTEXTMENU;
    tree_.m_uCheckMsg = WM_DEV_CHECK;
    tree_.m_uClickMsg = WM_DEV_SELECTREQ;
    CDevCtrlMgr& mgr = CDevCtrlMgr::Instance();
    // The manager is given pointers to members of this pane. OnDestroy must take them back with
    // DelCtrl, SetPaneTree(nullptr) and LinkChannelStates(nullptr), or the manager would keep
    // addresses of a pane that is gone.
    mgr.AddTreeCtrl(&tree_, RootText(), 1, 1, this, 0);
    mgr.SetPaneTree(&tree_);
    mgr.LinkChannelStates(&channelStates_);
}

// Channel icons: the local recorder's recordings and the video area's windows.
ChannelState CDlgPaneDev::ChannelStates::QueryChannelState(fleetbase::VehicleId vehicle, int channel) const {
    ChannelState state;
    const fleetbase::VehicleId vehicleId = vehicle;
    const CVideoRecord& recorder = CVideoRecord::Instance();
    state.recording = recorder.IsRecording(vehicleId, channel);
    // the recording's live session runs (whether its last frames reached the
    // file is the recording's own report, not the icon's)
    const CPVDataRecord* record = recorder.Find(vehicleId, channel, 1);
    // The record filed under 1 comes first, the one under 0 only when there is none. With neither,
    // running is false.
    if (!record) record = recorder.Find(vehicleId, channel, 0);
    state.running = record && record->IsRunning();
    // A recording channel is answered without a search through the preview windows, so shown keeps
    // its default for it.
    if (state.recording) return state;
    int number = 0;
    if (CDlgPanePreview* preview = pane.Preview())
        state.shown = preview->FindPreviewWindow(vehicleId, channel, 1, number) ||
                      preview->FindPreviewWindow(vehicleId, channel, 0, number);
    return state;
}

// Places the search box on top and gives the tree the rest. For a client area 400 wide, the wide
// layout puts the box at x 30 with a width of 310 and starts the tree at y 31; the other one gives
// a width of 399 and y 21. std::max keeps a very small window from producing negative sizes.
void CDlgPaneDev::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    const bool wide = COMMONVERSION_IsVersions(edition::kFramed) || COMMONVERSION_IsVersions(edition::kFixedTop);
    if (search_ && search_->widget()) {
        if (wide)
            search_->MoveWindow(30, 1, std::max(0, cx - 90), 20);
        else
            search_->MoveWindow(0, 1, std::max(0, cx - 1), 20);
    }
    if (tree_.widget()) {
        const int top = wide ? 31 : 21;
        tree_.MoveWindow(0, top, cx, std::max(0, cy - top));
    }
}

void CDlgPaneDev::OnPaint(QPainter& dc) { COMMONUI_DrawDlgPaneDev(dc, this); }

LRESULT CDlgPaneDev::OnCustomDraw(NMHDR* hdr) {
    auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(hdr);
    switch (cd->nmcd.dwDrawStage) {
        // Without this answer the control sends no item stages, and the colours below would not be
        // set.
        case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT: {
            const auto item = reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec);
            // The colours are set here whether or not the tree has the focus, so the selected
            // vehicle stays marked while the user works elsewhere.
            if (item == tree_.GetSelectedItem()) {
                cd->clrTextBk = RGB(49, 106, 197);
                cd->clrText = RGB(255, 255, 255);
                return CDRF_NOTIFYPOSTPAINT;
            }
            cd->clrText = CLR_DEFAULT;  // the window-text colour
            return CDRF_DODEFAULT;
        }
        default: return CDRF_DODEFAULT;
    }
}

// ---------------------------------------------------------------------------
// Start-up

void CDlgPaneDev::Start() {
    // A second call must not register the callbacks or open the status channel again. OnDestroy
    // reads started_ too, to take back only what was set up here.
    if (started_) return;
    started_ = true;
    Log(L"DlgPaneDev Start");
    if (!COMMONLAYOUT_IsShowLayoutWnd(1)) tree_.ModifyStyle(TVS_CHECKBOXES, 0);
    tree_.ModifyStyle(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    CVirtualGroupMgr::Instance().Init();  // once per run; later calls do nothing
    PLATLINK_DEVDeviceChangeCB(this, &CDlgPaneDev::DevChangeCB);
    // The callback is in place before the channel starts, so the first states have somewhere to
    // go. They may arrive before the tree is full and are then held. When the open call fails the
    // pane still loads, and CountSlice's worker skips the poll's list for a zero handle.
    if (PLATLINK_VSOpenVehiStatus(&vsHandle_) == 0 && vsHandle_) {
        PLATLINK_VSSetStatusCB(vsHandle_, this, &CDlgPaneDev::StatusCB);
        PLATLINK_VSStartVSChan(vsHandle_);
    }
    // the monitoring set-up runs 500 ms after the start, and not before the tree is full
    startTick_ = port::GetTickCount();
    subscribing_ = true;
    // Both flags must be up before LoadDevInfo. The pending one tells it that no round is walking
    // the tree yet, and StatusDevicesReady later arms the start timer because of it.
    gpsTimerPending_ = true;
    LoadDevInfo();
}

// Starts a fill, also while an earlier one is still running. With filled_ down, status batches and
// WhenFilled callers wait; the raised loadSerial_ makes the remaining steps of the earlier fill
// return at once.
void CDlgPaneDev::LoadDevInfo() {
    Log(L"CDlgPaneDev LoadDevInfo start ");
    filled_ = false;
    const int serial = ++loadSerial_;
    // a monitoring set-up walking the old items stops; it runs again on the new ones
    if (subscribing_ && !gpsTimerPending_ && gpsRedo_ < 0) {
        KillTimer(kTimerGpsStart);
        StopGpsWorker();
        // The joined worker may have left its result queued; the raised serial makes
        // RunningChannelReady drop it.
        ++gpsSerial_;
        // Notes how the round is to be run again when the new fill ends: 1 as a reload when a
        // round has finished before, 0 as a first start. -1 means that none is waiting.
        gpsRedo_ = gpsDone_ ? 1 : 0;
    }
    ignoreCheck_ = true;
    CVirtualGroupMgr::Instance().ResetItems(0);
    // Captured by value, the shared flag can still be read when the pane is gone; this is used
    // only after it has read true.
    const std::shared_ptr<bool> alive = alive_;
    CDevCtrlMgr::Instance().ReFillDevInfoSliced(&tree_, [this, alive, serial] {
        if (*alive) FillDone(serial);
    });
    ignoreCheck_ = false;
}

// What follows the fill, in order: names, selection, the counters (a part at a time),
// the re-sort timer, the devices of the status poll and the alarm subscription (their
// table made on a worker), the virtual groups; then the tree counts as full.
void CDlgPaneDev::FillDone(int serial) {
    if (serial != loadSerial_) return;
    CDevCtrlMgr::Instance().ClearNameSuffixes();
    ApplySelection();
    counters_.BeginRecount(&tree_, RootText());
    CountSlice(serial);
}

// Counts until the slice's deadline and comes back in the next turn while StepRecount has work
// left, so the window answers in between. The last slice arms the re-sort timer and starts the
// worker that tables the devices.
void CDlgPaneDev::CountSlice(int serial) {
    if (serial != loadSerial_) return;
    const auto until = portui::AwaitedSliceDeadline(std::chrono::milliseconds(kFillSliceMs));
    if (!counters_.StepRecount(&tree_, until)) {
        const std::shared_ptr<bool> alive = alive_;
        RunNextTurn([this, alive, serial] {
            if (*alive) CountSlice(serial);
        });
        return;
    }
    KillTimer(kTimerResort);
    // Groups queued before this point may name items of the tree as it was before the fill, so
    // nothing of the queue is kept.
    resort_.clear();
    SetTimer(kTimerResort, static_cast<UINT>(SettingMs(108, 10000)));
    fleetbase::status::CFleetCountBoard::Instance().MarkChanged();  // a new fleet: counted anew
    // every device's identity: read and tabled off this thread
    if (devicesWorker_.joinable()) devicesWorker_.join();
    const std::shared_ptr<bool> alive = alive_;
    const uint32_t vs = vsHandle_;  // closed only after this worker is joined
    // Read here, on the window's thread, so that the worker gets a plain bool and does not look at
    // links_.
    const bool forAlarmFeed = links_ != nullptr;  // the feed is the main window's
    devicesWorker_ = std::thread([this, alive, serial, vs, forAlarmFeed] {
        auto devices = std::make_shared<StatusDevices>();
        COMMONMGRDEV_GetAllDev(&devices->all, devices->count);
        // A negative count turned straight into size_t would ask for an enormous reserve; std::max
        // makes it 0, and the loop below then does nothing.
        devices->idnos.reserve(size_t(std::max(0, devices->count)));
        // At most 31 characters are taken from each entry, whether or not its field holds a
        // terminator.
        for (int i = 0; i < devices->count; ++i)
            devices->idnos.emplace_back(devices->all[i].szIDNO, strnlen(devices->all[i].szIDNO, 31));
        if (forAlarmFeed) {
            // The feed takes fixed-size records laid end to end. The zero fill pads each number to
            // the record's size, and device i starts at i * kIdno: with 32-byte records the third
            // one, i = 2, starts at byte 64.
            constexpr size_t kIdno = sizeof(_tagGPSDeviceIDNO);
            devices->packed.assign(devices->idnos.size() * kIdno, '\0');
            for (size_t i = 0; i < devices->idnos.size(); ++i)
                std::memcpy(&devices->packed[i * kIdno], devices->idnos[i].data(), devices->idnos[i].size());
        }
        // the poll's list: its replies are held until the table below is taken
        if (vs) PLATLINK_VSSetStatusDevice(vs, devices->count > 0 ? devices->all[0].szIDNO : nullptr, devices->count);
        // Made here because it covers the whole fleet; the window's thread then only has to move
        // the result into the applier.
        devices->prepared = CStatusApplier::Prepare(devices->idnos);
        // Queued rather than called, since StatusDevicesReady works on the tree and the timers,
        // which belong to the window's thread.
        QMetaObject::invokeMethod(
            qApp,
            [this, alive, serial, devices] {
                if (*alive) StatusDevicesReady(serial, *devices);
            },
            Qt::QueuedConnection);
    });
}

// Hands the fleet's table back to the library that allocated it. This runs when the last
// shared_ptr goes, so a result dropped for its old serial releases the table as well.
CDlgPaneDev::StatusDevices::~StatusDevices() {
    if (count > 0 && all) LIBCOMMON_Release(all);
}

void CDlgPaneDev::StatusDevicesReady(int serial, StatusDevices& devices) {
    if (devicesWorker_.joinable()) devicesWorker_.join();  // it ended with this post
    if (serial != loadSerial_) return;
    JoinApply();  // the applier's table is the worker's while it applies
    applier_.Adopt(std::move(devices.prepared));
    if (const DevPaneLinks* links = Links("the alarm feed's devices"))
        links->shell.SetAlarmSubDevices(std::move(devices.packed), int(devices.idnos.size()));
    CVirtualGroupMgr::Instance().ShowGroups(&tree_, 0);
    // From here on a status batch is applied as it comes, and WhenFilled runs its function at
    // once.
    filled_ = true;
    ++fillCount_;
    // status polls that came while the tree filled, in the order they came
    if (!applying_ && !heldBatches_.empty()) {
        // Only the first held batch is started. It puts applying_ up, and ApplyChanges takes the
        // next one when it is through, which keeps the order of arrival.
        std::unique_ptr<StatusBatch> next = std::move(heldBatches_.front());
        heldBatches_.erase(heldBatches_.begin());
        OnMsgDeviceStatusChange(std::move(next));
    }
    if (gpsTimerPending_) {
        gpsTimerPending_ = false;
        // The unsigned difference is right even when the tick count wrapped in between. If
        // kGpsStartMs is 500, a fill that took 180 ms leaves a wait of 320 ms, and one that took
        // 900 ms leaves 1 ms.
        const uint32_t since = port::GetTickCount() - startTick_;
        SetTimer(kTimerGpsStart, since >= kGpsStartMs ? 1u : kGpsStartMs - since);
    } else if (gpsRedo_ >= 0) {
        const bool reload = gpsRedo_ == 1;
        gpsRedo_ = -1;
        InitGPSSubscription(reload);
    }
    // Swapped out before the calls, so a function that starts another load and registers a new
    // wait does not change the vector being walked.
    std::vector<std::function<void()>> after;
    after.swap(afterFill_);
    for (auto& fn : after) fn();
}

// Runs fn inside this call when the tree is full, otherwise once after the fill. When a newer load
// overtakes the current one, the waiting functions stay for the end of that load; OnDestroy drops
// them without running them. An empty function is ignored.
void CDlgPaneDev::WhenFilled(std::function<void()> fn) {
    if (!fn) return;
    if (filled_) {
        fn();
        return;
    }
    afterFill_.push_back(std::move(fn));
}

// ---------------------------------------------------------------------------
// Live status

void CDlgPaneDev::StatusCB(const void* states, const void* tail, int count, void* user) {
    // user is the pane that Start registered. The states are copied before the callback returns,
    // and the copy is only posted, so the tree is not touched from here.
    auto* pane = static_cast<CDlgPaneDev*>(user);
    auto batch = CopyStatusBatch(states, tail, count);
    // a batch that cannot be posted is freed with its record
    if (batch && pane) port::PostRecord(pane->hwnd_.load(), WM_DEV_STATUS, 0, std::move(batch));
}

void CDlgPaneDev::OnMsgDeviceStatusChange(std::unique_ptr<StatusBatch> batch) {
    if (!filled_ || applying_) {
        // applied once the tree is full and the poll's device list is in place, and
        // after the batch before it: in the order they came
        heldBatches_.push_back(std::move(batch));
        return;
    }
    Log(L"CDlgPaneDev OnMsgDeviceStatusChange start ");
    // Stays up across the worker and all the slices until the end of ApplyChanges, so no second
    // batch can start in between.
    applying_ = true;
    // the records go into the fleet's objects off this thread; the online changes
    // they bring come back and are applied here a slice at a time
    JoinApply();
    const std::shared_ptr<bool> alive = alive_;
    // The worker's lambda owns the batch, so the records live as long as Collect reads them,
    // whatever the window does meanwhile.
    applyWorker_ = std::thread([this, alive, own = std::shared_ptr<StatusBatch>(std::move(batch))]() mutable {
        // the worker only reads the fleet: the windows read the same records here
        auto collected = std::make_shared<CollectedBatch>(applier_.Collect(*own));
        // What the next steps need is in collected by now, so the batch is given up before the
        // post and is not held while the slices run.
        RecycleStatusBatch(std::unique_ptr<StatusBatch>(new StatusBatch(std::move(*own))));
        QMetaObject::invokeMethod(
            qApp,
            [this, alive, collected] {
                if (*alive) StoreStates(collected, 0);
            },
            Qt::QueuedConnection);
    });
}

// Stores the collected states from index `from` on, on the window's thread, until the deadline,
// and goes on at `next` in a later turn. The online changes wait for the last write, so
// ApplyChanges works on a fleet that holds the whole batch.
void CDlgPaneDev::StoreStates(const std::shared_ptr<CollectedBatch>& batch, size_t from) {
    JoinApply();
    const auto until = portui::SliceDeadline(std::chrono::milliseconds(kFillSliceMs));
    const size_t next = CStatusApplier::StoreWrites(batch->writes, from, until);
    if (next < batch->writes.size()) {
        const std::shared_ptr<bool> alive = alive_;
        RunNextTurn([this, alive, batch, next] {
            if (*alive) StoreStates(batch, next);
        });
        return;
    }
    // Only the changes travel on; the stored writes are freed with the batch instead of staying
    // for the slices to come.
    auto changes = std::make_shared<std::vector<OnlineChange>>(std::move(batch->changes));
    ApplyChanges(changes, 0);
}

// Waits for the apply worker to end. That keeps applier_ with one thread at a time and leaves
// applyWorker_ free to be assigned again. Posting its result is the worker's last act, so the wait
// in StoreStates is short.
void CDlgPaneDev::JoinApply() {
    if (applyWorker_.joinable()) applyWorker_.join();
}

void CDlgPaneDev::ApplyChanges(const std::shared_ptr<std::vector<OnlineChange>>& changes, size_t from) {
    JoinApply();
    const auto until = portui::SliceDeadline(std::chrono::milliseconds(kFillSliceMs));
    size_t i = from;
    for (; i < changes->size(); ++i) {
        // The clock is read only at every eighth index, and not before this slice has applied a
        // change, so each slice moves forward however late it starts. From 0 the first reading is
        // at 8; after a break at 16 the next slice starts at 16 and first reads it at 24.
        if (i > from && (i & 7) == 0 && std::chrono::steady_clock::now() >= until) break;
        if (!COMMONVEHICLE_GetDevInt((*changes)[i].vehicle, 1)) continue;  // gone with a reload meanwhile
        // OnDeviceOnline works from an alarm record, so the change is put into that form; there
        // the alarm type 17 means online.
        _tagGPSVehicleAlarm record;
        MakeOnlineRecord((*changes)[i].vehicle, (*changes)[i].online, record);
        OnDeviceOnline(record);
    }
    if (i < changes->size()) {
        const std::shared_ptr<bool> alive = alive_;
        RunNextTurn([this, alive, changes, i] {
            if (*alive) ApplyChanges(changes, i);
        });
        return;
    }
    // one line a refresh, however many vehicles it changes
    if (CLogFile* log = CLogFile::GetInstance())
        log->WriteLog(2, L"CDlgPaneDev OnMsgDeviceStatusChange end: %zu online changes", changes->size());
    // The way is free for the next held batch. If a reload has taken filled_ down meanwhile, the
    // held ones stay until StatusDevicesReady starts them.
    applying_ = false;
    quietOnline_ = false;  // the first batch after the server's return is applied
    if (filled_ && !heldBatches_.empty()) {
        std::unique_ptr<StatusBatch> next = std::move(heldBatches_.front());
        heldBatches_.erase(heldBatches_.begin());
        OnMsgDeviceStatusChange(std::move(next));
    }
}

// Brings one device's online state into the fleet, then into the monitor, the icon, the sort order
// and the counters. An unknown device ends it at once; an unchanged state ends it after the
// address, protocol and types have been stored.
void CDlgPaneDev::OnDeviceOnline(const _tagGPSVehicleAlarm& record) {
    const std::string idno = alarmrec::DevIdno(record);
    const FleetHandle vehicle = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
    const FleetHandle device = vehicle ? COMMONVEHICLE_GetDevice(vehicle, idno.c_str()) : 0;
    if (!device) return;
    const bool online = record.nAlarmType == 17;
    // Must be read before SetOnline below, or the comparison would not see the state from before
    // this record.
    const bool wasOnline = COMMONVEHICLE_GetDevInt(vehicle, 17) != 0;
    int16_t disk = 0;
    // The disk type is the two bytes at offset 422 of the record. memcpy reads them without
    // treating raw bytes as an int16_t object; a 0 leaves the device's disk type as it is.
    std::memcpy(&disk, reinterpret_cast<const uint8_t*>(&record) + 422, sizeof disk);
    // a status poll knows no address: keep the one the device has
    if (record.nParam[0] != 0 || record.nParam[1] != 0)
        COMMONDEV_SetIPPort(device, static_cast<uint32_t>(record.nParam[0]), record.nParam[1]);
    COMMONDEV_SetOnline(device, online);
    // A zero parameter means the record does not tell the value, so what the device has is kept.
    if (record.nParam[2]) COMMONDEV_SetProtocol(device, record.nParam[2]);
    if (record.nParam[3]) COMMONDEV_SetFactoryType(device, record.nParam[3]);
    if (disk) COMMONDEV_SetDiskType(device, disk);
    if (wasOnline == online) return;
    fleetbase::status::CFleetCountBoard::Instance().MarkChanged();

    const DevPaneLinks* links = Links("an online change");
    const fleetbase::VehicleId vehicleKey = fleetbase::VehicleIdOf(vehicle);
    // the states a poll brings back after the server was away are no news
    if (links && !quietOnline_) links->monitor.AddAlarm(record);
    COMMONDEV_SetOnline(device, online);
    if (links && !quietOnline_) links->shell.RaiseStateAlarm(vehicle, record, online);
    if (links) links->monitor.UpdateVehiRunning(vehicleKey);

    CDevCtrlMgr& mgr = CDevCtrlMgr::Instance();
    const HTREEITEM item = mgr.FindDevItem(&tree_, vehicleKey);
    // A vehicle without an item in this tree has been taken into the fleet and the monitor by now;
    // only the tree's part is left out.
    if (!item) return;
    // With setting 71 on and check boxes in the tree, a vehicle that comes online goes under
    // monitoring without the user: its box is set and its row added.
    if (online && COMMONINI_ReadIniInt(71) && HasCheckBoxes()) {
        CheckWithoutReport(item, 0x3000);
        if (links) links->monitor.AddVehiRunning(vehicleKey);
    }
    programmatic_ = true;
    mgr.UpdateDevIcon(vehicle, &tree_, item);
    programmatic_ = false;
    if (!online) {
        const int devices = COMMONVEHICLE_GetDevInt(vehicle, 12);
        // One device going offline need not take the vehicle offline. With two devices, the order
        // and the counters stay as they are while the other one still reports a non-zero value 15.
        if (devices == 2) {
            const FleetHandle other = COMMONVEHICLE_GetOtherInTwoDev(vehicle, device);
            if (other && COMMONDEV_GetDevInt(other, 15)) return;
        } else if (devices > 2) {
            return;
        }
    }
    QueueResort(tree_.GetParentItem(item), item);
    // Passes on the one vehicle more or less, so the tree need not be counted again for each
    // change.
    counters_.Adjust(&tree_, tree_.GetParentItem(item), online ? 1 : -1);
}

// Only a change of state has an effect; repeated calls return at once. On the way back
// quietOnline_ goes up until a batch has been applied. During that time OnDeviceOnline raises no
// alarms but still updates icons, order and counters.
void CDlgPaneDev::SetServerLost(bool lost) {
    if (lost == serverLost_) return;
    serverLost_ = lost;
    // While the platform is away its states are unknown, not offline: the vehicles
    // keep the icons of their last known states, the counters show "(?/total)" and
    // the fleet's counts say since when the platform is lost. Video and positions
    // from the other servers keep coming meanwhile.
    fleetbase::status::CFleetCountBoard::Instance().SetServerLost(lost);
    counters_.SetOnlineUnknown(&tree_, lost);
    if (lost) {
        Log(L"CDlgPaneDev server lost: the vehicle states are unknown until it is back");
        return;
    }
    // the next status poll brings the states back without an alarm for each
    quietOnline_ = true;
}

// Finds out whether the vehicle went online or offline by comparing its icon before and after the
// update. A change between two online icons marks the fleet's counts as changed but leaves the
// tree's counters alone; only a crossing between online and offline moves them by one.
void CDlgPaneDev::UpdateDeviceAll(FleetHandle vehicle, int statusOnly, int noResort) {
    HTREEITEM parent = nullptr;
    CDevCtrlMgr& mgr = CDevCtrlMgr::Instance();
    // the counters move with the vehicle's online image: no walk over the tree
    const HTREEITEM item = mgr.FindDevItem(&tree_, fleetbase::VehicleIdOf(vehicle));
    const int imageBefore = item ? GetItemImage(item) : -1;
    const bool wasOffline = item && CDevCtrlMgr::IsOfflineImage(imageBefore);
    programmatic_ = true;
    mgr.UpdateDeviceAll(vehicle, &parent, statusOnly, noResort);
    programmatic_ = false;
    // a new state (online, alarm ...) shows as a new icon: the fleet's counts follow
    if (!item || GetItemImage(item) != imageBefore) fleetbase::status::CFleetCountBoard::Instance().MarkChanged();
    // The item is named only when it still lies under the parent the manager gave back; otherwise
    // the group is queued without one.
    QueueResort(parent, item && tree_.GetParentItem(item) == parent ? item : nullptr);
    if (item) {
        const bool offline = CDevCtrlMgr::IsOfflineImage(GetItemImage(item));
        if (offline != wasOffline) counters_.Adjust(&tree_, tree_.GetParentItem(item), offline ? -1 : 1);
    }
}

void CDlgPaneDev::UpdateDevice(FleetHandle vehicle) {
    HTREEITEM parent = nullptr;
    const HTREEITEM item = CDevCtrlMgr::Instance().FindDevItem(&tree_, fleetbase::VehicleIdOf(vehicle));
    const int imageBefore = item ? GetItemImage(item) : -1;
    programmatic_ = true;
    CDevCtrlMgr::Instance().UpdateDevItem(vehicle, &tree_, &parent, 0);
    programmatic_ = false;
    // Without an item there is no icon to compare, so the counts are marked as changed in any
    // case.
    if (!item || GetItemImage(item) != imageBefore) fleetbase::status::CFleetCountBoard::Instance().MarkChanged();
    if (!parent) return;  // its place in the order did not change
    QueueResort(parent, item && tree_.GetParentItem(item) == parent ? item : nullptr);
}

// Updates the icons of many vehicles first and collects the changed items by group, then sorts
// each group once: ten changed vehicles in one group cost one sort, not ten.
void CDlgPaneDev::UpdateDeviceListStatus(const std::set<fleetbase::VehicleId>& vehicles,
                                         const std::map<fleetbase::VehicleId, HTREEITEM>& items) {
    if (!vehicles.empty()) fleetbase::status::CFleetCountBoard::Instance().MarkChanged();
    std::map<HTREEITEM, std::vector<HTREEITEM>> parents;  // the changed items of each group
    programmatic_ = true;
    for (fleetbase::VehicleId id : vehicles) {
        const FleetHandle v = fleetbase::VehicleHandle(id);
        auto it = items.find(id);
        // Vehicles that have left the fleet, or that the caller's map has no item for, are passed
        // over.
        if (!v || it == items.end()) continue;
        if (CDevCtrlMgr::Instance().UpdateDevIcon(v, &tree_, it->second)) {
            const HTREEITEM p = tree_.GetParentItem(it->second);
            if (p) parents[p].push_back(it->second);
            const bool offline = CDevCtrlMgr::IsOfflineImage(GetItemImage(it->second));
            counters_.Adjust(&tree_, p, offline ? -1 : 1);
        }
    }
    programmatic_ = false;
    if (parents.empty()) return;
    if (CLogFile* log = CLogFile::GetInstance())
        log->WriteLog(2, L"CDlgPaneDev UpdateDeviceListStatus SortTreeCtrl(%d)", static_cast<int>(parents.size()));
    // Painting is off while the groups are sorted, and the tree is painted once at the end. The
    // early return for no changed groups stands above this line, so it cannot leave painting off.
    tree_.SetRedraw(FALSE);
    bool waiting = false;
    for (auto& [p, moved] : parents) {
        Resort r;
        r.moved = std::move(moved);
        if (ResortGroup(p, r)) continue;
        // its group is being sorted on the worker: placed after that
        for (HTREEITEM m : r.moved) QueueResort(p, m);
        waiting = true;
    }
    // Replaces the timer's usual period with 10 ms, so the items that had to wait for the worker
    // are placed soon.
    if (waiting) SetTimer(kTimerResort, 10u);
    tree_.SetRedraw(TRUE);
    tree_.Invalidate();
    tree_.UpdateWindow();
}

// Counts the whole tree within this call, unlike the sliced recount after a fill. Callers that may
// ask often go through RequestRecount.
void CDlgPaneDev::UpdateGroupCounts() { counters_.Recount(&tree_, RootText()); }

void CDlgPaneDev::RequestRecount() {
    // a full recount, at most one per 100 ms however often it is asked for (the
    // counters are otherwise kept by each online change)
    if (recountPending_) return;
    // Goes down again in OnTimer just before the recount, so all requests made until then share
    // it.
    recountPending_ = true;
    SetTimer(kTimerRecount, kRecountMs);
}

// ---------------------------------------------------------------------------
// Monitoring at start and after a reload

void CDlgPaneDev::InitGPSSubscription(bool reload) {
    Log(L"InitGPSSubscription Start");
    StopGpsWorker();
    KillTimer(kTimerGpsSlice);
    // The new serial turns away slices and results of the round before. This round ends in GpsEnd
    // when both halves are done, in whichever order: the monitor's rows (rowsReady_) and the
    // running-state channel (channelReady_).
    const int serial = ++gpsSerial_;
    subscribing_ = true;
    gpsRedo_ = -1;
    rowsReady_ = false;
    if (!reload) {
        if (COMMONLAYOUT_IsShowLayoutWnd(1) && COMMONINI_ReadIniInt(71)) {
            if (COMMONMGRVEHI_HasDevMap(1, 273, 17)) {
                Log(L"InitGPSSubscription  UpdateEvenRun Before");
                // the online vehicles in tree order, checked a slice at a time
                gpsWalk_ = GpsWalk();
                gpsWalk_.next = tree_.GetChildItem(CDevCtrlMgr::GetLastRootItem(&tree_));
                // The channel's worker starts before the check, so the two run side by side.
                // GpsSubscribeDevices later finds channelSerial_ equal to serial and does not
                // start it again.
                StartRunningChannel(serial, false);
                GpsCheckSlice(serial);
                return;
            }
        }
    } else {
        std::map<fleetbase::VehicleId, HTREEITEM> items;
        std::vector<std::string> idnos;
        CDevCtrlMgr::Instance().GetAllDevItems(&tree_, items, idnos);
        // the new items show the check marks of the vehicles still monitored
        if (const DevPaneLinks* links = Links("the monitoring marks")) links->monitor.MarkMonitoredInTree(items);
    }
    // Taken by a reload, and by a start where one of the conditions above fails, so no vehicle is
    // checked first.
    GpsSubscribeDevices(serial, reload);
}

void CDlgPaneDev::GpsCheckSlice(int serial) {
    if (serial != gpsSerial_ || !filled_) return;
    // a slice of a walk already over (its timer armed before the round began again
    // and the new walk ended in its first slice): the round is not ended twice
    if (gpsWalk_.serial == serial && !gpsWalk_.next) return;
    const DevPaneLinks* links = Links("the monitoring of online vehicles");
    const HTREEITEM fleetRoot = CDevCtrlMgr::GetLastRootItem(&tree_);
    const bool boxes = HasCheckBoxes();
    const auto begin = std::chrono::steady_clock::now();
    const auto sliceEnd = portui::AwaitedSliceDeadline(std::chrono::milliseconds(kCheckSliceMs));
    int steps = 0;
    HTREEITEM i = gpsWalk_.next;
    // at most 3 s of checking in all, as one pass would take
    while (i && gpsWalk_.spent + (std::chrono::steady_clock::now() - begin) < gpsCheckBudget_) {
        // The clock is read at every 16th step. FillSliceSteps, when above zero, limits the steps
        // as well: with a limit of 5 the sixth step breaks before its item is handled, and the
        // next slice begins with that item.
        if ((++steps & 15) == 0 && std::chrono::steady_clock::now() >= sliceEnd) break;
        if (const int most = CDevCtrlMgr::Instance().FillSliceSteps(); most > 0 && steps > most) break;
        if (CDevCtrlMgr::IsDevItem(&tree_, i)) {
            const auto v = static_cast<FleetHandle>(tree_.GetItemData(i));
            if (COMMONVEHICLE_GetDevInt(v, 17)) {
                if (boxes) CheckWithoutReport(i, 0x3000);
                if (links) {
                    // Only the row is added during the walk. The ids are collected, and
                    // MapPlaceSlice refreshes them after the round has ended, because placing a
                    // vehicle on the map can be slow.
                    links->monitor.AddStartRow(fleetbase::VehicleIdOf(v));
                    gpsWalk_.monitored.emplace_back(COMMONVEHICLE_GetDevInt(v, 1));
                }
            }
        }
        i = NextWalkItem(i, fleetRoot);
    }
    // Adds up only the time spent inside slices, so waiting for the timer does not use up the
    // budget.
    gpsWalk_.spent += std::chrono::steady_clock::now() - begin;
    gpsWalk_.next = i;
    gpsWalk_.serial = serial;
    // When the timer cannot be set, the round goes on below with what has been checked so far
    // instead of stopping halfway.
    if (i && gpsWalk_.spent < gpsCheckBudget_) {
        // the next slice on a zero timer, in turn with the other timers (a chain of
        // posted calls would run two slices between them)
        if (SetTimer(kTimerGpsSlice, 0)) return;
    }
    Log(L"InitGPSSubscription  UpdateEvenRun After");
    GpsSubscribeDevices(serial, false);
    // the check stopped with vehicles left: the rest of the walk counts the online ones
    if (i) {
        gpsWalk_.left = 0;
        GpsCountLeftSlice(serial);
    }
}

// Gives the item after i in depth-first order: a group's first child, else the next sibling, else
// the next sibling of the nearest ancestor that has one. If group A holds 1 and 2 and group B
// follows it, the order is A, 1, 2, B. Climbing up to fleetRoot gives null, so the walk does not
// run on into the root's siblings.
HTREEITEM CDlgPaneDev::NextWalkItem(HTREEITEM i, HTREEITEM fleetRoot) const {
    HTREEITEM next = CDevCtrlMgr::IsGroupItem(&tree_, i) ? tree_.GetChildItem(i) : nullptr;
    for (HTREEITEM up = i; !next && up; up = tree_.GetParentItem(up)) {
        if (up == fleetRoot) break;
        next = tree_.GetNextSiblingItem(up);
    }
    return next;
}

void CDlgPaneDev::GpsCountLeftSlice(int serial) {
    if (serial != gpsSerial_ || serial != gpsWalk_.serial || !filled_) return;
    const HTREEITEM fleetRoot = CDevCtrlMgr::GetLastRootItem(&tree_);
    const auto sliceEnd = portui::AwaitedSliceDeadline(std::chrono::milliseconds(kCheckSliceMs));
    HTREEITEM i = gpsWalk_.next;
    const int most = CDevCtrlMgr::Instance().FillSliceSteps();
    for (int steps = 1; i; ++steps) {
        if (most > 0 && steps > most) break;
        if (CDevCtrlMgr::IsDevItem(&tree_, i) &&
            COMMONVEHICLE_GetDevInt(static_cast<FleetHandle>(tree_.GetItemData(i)), 17))
            ++gpsWalk_.left;
        i = NextWalkItem(i, fleetRoot);
        // Read at steps 64, 128 and so on, after moving to the next item, so the item just counted
        // is not counted again by the next slice.
        if ((steps & 63) == 0 && std::chrono::steady_clock::now() >= sliceEnd) break;
    }
    gpsWalk_.next = i;
    if (i && SetTimer(kTimerGpsCount, 0)) return;
    gpsWalk_.next = nullptr;
    const int left = gpsWalk_.left;
    if (left <= 0) return;
    CLogFileA::GetInstance()->WriteLog(
        2, "InitGPSSubscription: %d online vehicles were not put under monitoring (the check ran out of time)", left);
    std::wstring text = Text(90009);
    // The number is put in by hand, not by a format call, so a translated text without %d is shown
    // unchanged.
    if (const size_t at = text.find(L"%d"); at != std::wstring::npos) text.replace(at, 2, std::to_wstring(left));
    if (const DevPaneLinks* links = Links("telling of the vehicles left unmonitored"))
        links->shell.ShowPopupTip(Text(90008), text);
}

// Completes the rows' half of the round. If the channel was not started for this serial it is
// started now; if it is ready the round ends here; if it is still being filled,
// RunningChannelReady ends it.
void CDlgPaneDev::GpsSubscribeDevices(int serial, bool reload) {
    if (const DevPaneLinks* links = Links("the monitoring rows")) links->monitor.RefreshMonitorRows();
    rowsReady_ = true;
    if (channelSerial_ != serial) StartRunningChannel(serial, reload);
    else if (channelReady_) GpsEnd(serial, reload);
}

void CDlgPaneDev::StartRunningChannel(int serial, bool reload) {
    // the running-state channel takes every device: no window is touched, so the
    // list is made and handed over on a worker
    const std::shared_ptr<bool> alive = alive_;
    // gpsWorker_ must be joined before it is assigned again below.
    StopGpsWorker();
    channelSerial_ = serial;
    channelReady_ = false;
    gpsWorker_ = std::thread([this, alive, serial, reload] {
        FleetHandle* devices = nullptr;
        int count = 0;
        COMMONMGRDEV_GetAllDevMap(&devices, count, 17, 273, 17);
        std::map<fleetbase::DeviceId, FleetHandle> byId;
        // The hint at end() makes insertion cheap when the ids come in ascending order; other
        // orders still give a correct map, only more slowly. For a repeated id the first handle is
        // kept.
        for (int i = 0; i < count; ++i)
            byId.emplace_hint(byId.end(), fleetbase::DeviceIdOf(devices[i]), devices[i]);
        if (count > 0) LIBCOMMON_Release(devices);
        Log(L"InitGPSSubscription  DelAllDevice Before");
        CVehicleRunning& running = CVehicleRunning::Instance();
        // Emptied before the new list goes in, so devices that a reload took out of the fleet do
        // not stay on the channel.
        running.RemoveAll();
        Log(L"InitGPSSubscription  DelAllDevice After");
        running.AddDevices(byId);
        Log(L"InitGPSSubscription  AddDevice After");
        QMetaObject::invokeMethod(
            qApp,
            [this, alive, serial, reload] {
                if (*alive) RunningChannelReady(serial, reload);
            },
            Qt::QueuedConnection);
    });
}

void CDlgPaneDev::RunningChannelReady(int serial, bool reload) {
    if (serial != gpsSerial_ || serial != channelSerial_) return;  // a round begun again since
    channelReady_ = true;
    if (rowsReady_) GpsEnd(serial, reload);
}

void CDlgPaneDev::GpsEnd(int serial, bool reload) {
    if (serial != gpsSerial_) return;
    if (gpsWorker_.joinable()) gpsWorker_.join();
    // Only a reload opens the device status download anew. The old one is stopped and closed
    // first, since the open call below writes its handle into the same member.
    if (reload) {
        if (devStatusHandle_) {
            PLATLINK_DEVStopDevStatusDown(devStatusHandle_);
            PLATLINK_DEVCloseDevStatusDown(devStatusHandle_);
            devStatusHandle_ = 0;
        }
        _tagGPSDeviceIDNO* all = nullptr;
        int n = 0;
        COMMONMGRDEV_GetAllDev(&all, n);
        if (PLATLINK_DEVOpenDevStatusDown(&devStatusHandle_) == 0 && devStatusHandle_) {
            PLATLINK_DEVRegDevStatusCB(devStatusHandle_, nullptr, &CDlgPaneDev::DevStatusCB);
            // Puts a terminator into the last of the 32 characters of each number, so the library
            // cannot read on into what follows.
            for (int i = 0; i < n; ++i) all[i].szIDNO[31] = 0;
            PLATLINK_DEVSetStatusDevice(devStatusHandle_, n > 0 ? all[0].szIDNO : nullptr, n);
            PLATLINK_DEVStartDevStatusDown(devStatusHandle_);
        }
        if (n > 0) LIBCOMMON_Release(all);
    }
    // From now on a load that interrupts a round asks for a reload round, as gpsRedo_ takes its
    // value from this flag.
    gpsDone_ = true;
    subscribing_ = false;
    Log(L"InitGPSSubscription End");
    if (!reload && !gpsWalk_.monitored.empty()) {
        // The walk's ids go to the map walk together with the serial; a round begun later makes
        // the remaining slices return.
        mapWalk_ = MapWalk{std::move(gpsWalk_.monitored), 0, serial};
        gpsWalk_.monitored.clear();
        MapPlaceSlice(serial);
    }
}

void CDlgPaneDev::MapPlaceSlice(int serial) {
    if (serial != gpsSerial_ || serial != mapWalk_.serial) return;
    const DevPaneLinks* links = Links("placing the monitored vehicles");
    if (!links) return;
    const auto sliceEnd = portui::SliceDeadline(std::chrono::milliseconds(kMapPlaceSliceMs));
    size_t i = mapWalk_.next;
    // At least one vehicle is handled in each slice, however long it takes, so the walk comes to
    // its end.
    while (i < mapWalk_.ids.size()) {
        // refreshing a monitored row with "insert on map" places its vehicle (a step
        // can take milliseconds with the map up: the clock is read after each)
        links->monitor.UpdateVehiRunning(mapWalk_.ids[i++]);
        if (std::chrono::steady_clock::now() >= sliceEnd) break;
    }
    mapWalk_.next = i;
    if (i < mapWalk_.ids.size() && SetTimer(kTimerMapSlice, 0)) return;
    mapWalk_ = MapWalk{};
}

// Joins all three workers, not only the monitoring one, because each of them captures this. They
// hand over their results with queued posts that do not wait for this thread, so it can block here
// until they end.
void CDlgPaneDev::StopGpsWorker() {
    if (gpsWorker_.joinable()) gpsWorker_.join();
    if (devicesWorker_.joinable()) devicesWorker_.join();
    JoinApply();
}

// Registered without a user pointer: records of kind 1 go straight to CVehicleRunning, so no pane
// is needed here.
void CDlgPaneDev::DevStatusCB(int kind, void* record, void*) {
    if (kind == 1 && record) CVehicleRunning::Instance().OnRunning(static_cast<const _GPSVehicleState*>(record));
}

// ---------------------------------------------------------------------------
// Recording failures

void CDlgPaneDev::OnRecordingFailed(WPARAM w, LPARAM l) {
    const RecordFailure f = UnpackRecordFailure(w, l);
    const std::wstring why = Text(f.status == -2 ? 16004 : 16033);
    const DevPaneLinks* links = Links("the recording failure");
    // A vehicle that has left the fleet gets no event and no tip, but the failure still reaches
    // the recorder below.
    if (const FleetHandle v = fleetbase::VehicleHandle(f.vehicle)) {
        const std::wstring text =
            COMMONVEHICLE_GetDevStr(v, 1) + L"(" + COMMONVEHICLE_GetDevStr(v, 3, f.channel) + L"):" + why;
        _tagEventInfo* e = GetEventPool().Alloc();
        e->type = 104;
        e->flag = 1;
        e->text = text;
        e->time = EventTimeNow();
        if (links)
            links->monitor.AddEvent(e);
        else
            GetEventPool().Free(e);
        if (links) links->shell.ShowPopupTip(Text(31066), text);
    }
    // the recorder ends the recording only when it is still the one that failed
    CVideoRecord::Instance().OnRecordFailure(w, l);
}

// Null when the pane is not linked, so callers must test the result, as QueryChannelState does.
CDlgPanePreview* CDlgPaneDev::Preview() const {
    const DevPaneLinks* links = Links("the video area");
    return links ? links->video.Preview() : nullptr;
}

// Gives the links, or null after logging which piece of work was left out. `what` is set into the
// log line, so callers pass a short phrase naming that work.
const DevPaneLinks* CDlgPaneDev::Links(const char* what) const {
    if (!links_) CLogFileA::GetInstance()->WriteLog(2, "Device pane: not linked, %s not done", what);
    return links_;
}

// ---------------------------------------------------------------------------
// Timers

void CDlgPaneDev::OnTimer(UINT_PTR id) {
    // A timer repeats until it is killed. The one-shot cases kill theirs before they act, because
    // the slice functions may arm the same timer again and a later kill would cancel that.
    // kTimerResort is not killed here.
    switch (id) {
        case kTimerGpsStart:
            KillTimer(kTimerGpsStart);
            InitGPSSubscription(false);
            break;
        case kTimerDownApply:
            KillTimer(kTimerDownApply);
            PostMessage(WM_DEV_APPLYDOWN, static_cast<WPARAM>(endKind_.load()), 0);
            break;
        case kTimerResort: OnTimerResort(); break;
        case kTimerGpsSlice:
            KillTimer(kTimerGpsSlice);
            GpsCheckSlice(gpsWalk_.serial);
            break;
        case kTimerGpsCount:
            KillTimer(kTimerGpsCount);
            GpsCountLeftSlice(gpsWalk_.serial);
            break;
        case kTimerMapSlice:
            KillTimer(kTimerMapSlice);
            MapPlaceSlice(mapWalk_.serial);
            break;
        case kTimerRecount:
            KillTimer(kTimerRecount);
            recountPending_ = false;
            UpdateGroupCounts();
            break;
        default: CDialog::OnTimer(id);
    }
}

// ---------------------------------------------------------------------------
// Shutdown

void CDlgPaneDev::OnDestroy() {
    // The order matters: callbacks lose the window to post to, queued calls are turned off by
    // alive_, the workers are joined, and only then are the handles closed. devicesWorker_ uses
    // the value of vsHandle_ until it ends.
    hwnd_ = 0;
    *alive_ = false;
    StopGpsWorker();
    StopTreeWorkers();
    ++gpsSerial_;
    // Batches and functions still waiting for the fill are dropped, not run, as the tree is about
    // to go.
    heldBatches_.clear();
    afterFill_.clear();
    if (vsHandle_) {
        PLATLINK_VSStopVSChan(vsHandle_);
        PLATLINK_VSCloseVehiStatus(vsHandle_);
        vsHandle_ = 0;
    }
    if (started_) PLATLINK_DEVDeviceChangeCB(nullptr, nullptr);
    CloseDevDown();
    CVehicleRunning::Instance().Close();
    if (devStatusHandle_) {
        PLATLINK_DEVStopDevStatusDown(devStatusHandle_);
        PLATLINK_DEVCloseDevStatusDown(devStatusHandle_);
        devStatusHandle_ = 0;
    }
    CDevCtrlMgr::Instance().DelCtrl(&tree_);
    // Another tree may have been set as the pane tree since; only this pane's own registration is
    // taken back.
    if (CDevCtrlMgr::Instance().GetPaneTree() == &tree_) {
        CDevCtrlMgr::Instance().SetPaneTree(nullptr);
        CDevCtrlMgr::Instance().LinkChannelStates(nullptr);
    }
    if (search_) {
        if (search_->widget()) search_->DestroyWindow();
        search_.reset();
    }
    if (started_) CVirtualGroupMgr::Instance().UnInit();
    commands_.SetPaneHandler(nullptr);
    CDialog::OnDestroy();
}

}  // namespace fddevtree
