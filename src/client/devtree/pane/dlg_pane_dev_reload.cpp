// The device pane's fleet reload after the platform announced a change, and the
// update of one vehicle whose devices changed.
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/controls/client_helpers.h"
#include "client/controls/msg_tip.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "dlg_pane_dev.h"
#include "client/devtree/pane_links.h"
#include "client/shell/vehicle_running.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/dlg_pane_view.h"
#include "client/video/mgr_channel_group.h"
#include "client/video/video_record.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "platlink/platlink.h"

namespace fddevtree {

using namespace portui;

namespace {

// Set when a channel dropped from the polling groups could not be written to their
// file (the window thread's only); told once when the fleet change is through.
bool groupsNotSaved = false;

void TellGroupsNotSaved() {
    if (!groupsNotSaved) return;
    groupsNotSaved = false;
    fdclient::ShowMsgTipById(40064);
}

std::string Field(const uint8_t* p, size_t width) {
    const void* nul = std::memchr(p, 0, width);
    return std::string(reinterpret_cast<const char*>(p), nul ? static_cast<const uint8_t*>(nul) - p : width);
}

// The running state the current fleet has for a device identity, copied to a new
// device and its vehicle.
void CopyRunning(const char* devIdno, FleetHandle device, FleetHandle vehicle) {
    const FleetHandle old = COMMONMGRDEV_FindDvsDeviceByIDNO(devIdno);
    if (!old) return;
    const _GPSVehicleState* state = COMMONDEV_GetVehiRunning(old);
    if (!state) return;
    COMMONDEV_UpdateVehiRunning(device, state, 1);
    COMMONVEHICLE_UpdateVehiRunning(vehicle, state, 1);
}

// A downloaded fleet handed to the managers on a worker: adopting a large fleet
// compares, replaces and deletes hundreds of thousands of objects, which the window's
// thread does not wait for. The worker posts WM_DEV_APPLYDOWN with kKindAdopted when
// the managers hold the new fleet; the window's thread then refills the tree.
constexpr int kKindAdopted = 0x100;

struct AdoptJob {
    // the built objects, given up (their maps are freed on the worker too)
    std::map<std::string, FleetHandle> builtVehicles;
    std::map<int, FleetHandle> builtDevices, builtGroups;
    // what the new fleet no longer has: (vehicle, channel) and whole vehicles
    std::vector<std::pair<fleetbase::VehicleId, int>> gone;
    std::vector<fleetbase::VehicleId> goneVehicles;
};

// The pane's worker (adopting a fleet or deleting a download's objects; one at a time)
// and the adopted fleets whose word it posted, oldest first (the window's thread only).
struct PaneWork {
    std::thread thread;
    std::deque<std::shared_ptr<AdoptJob>> adopted;
};

std::map<const void*, PaneWork>& PaneWorks() {
    static std::map<const void*, PaneWork> works;
    return works;
}

// Waits for the pane's worker, if one runs.
void JoinWork(const void* pane) {
    auto it = PaneWorks().find(pane);
    if (it != PaneWorks().end() && it->second.thread.joinable()) it->second.thread.join();
}

// Runs `work` on the pane's worker once the one before it ended; false (nothing run)
// when no thread can be had.
bool StartWork(const void* pane, std::function<void()> work) {
    JoinWork(pane);
    try {
        PaneWorks()[pane].thread = std::thread(std::move(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// The oldest adopted fleet whose word has not been taken (null when none).
std::shared_ptr<AdoptJob> TakeAdopted(const void* pane) {
    auto it = PaneWorks().find(pane);
    if (it == PaneWorks().end() || it->second.adopted.empty()) return nullptr;
    std::shared_ptr<AdoptJob> job = std::move(it->second.adopted.front());
    it->second.adopted.pop_front();
    return job;
}

// The pane goes: its worker is waited for and its words are dropped.
void EndWork(const void* pane) {
    JoinWork(pane);
    PaneWorks().erase(pane);
}

// The objects of a download that is not applied.
void DeleteObjects(AdoptJob& job) {
    for (const auto& [id, d] : job.builtDevices) COMMONFACTORYDEV_DeleteObject(d);
    for (const auto& [idno, v] : job.builtVehicles) COMMONFACTORYVEHI_DeleteObject(v);
    for (const auto& [id, g] : job.builtGroups) COMMONFACTORYGROUP_DeleteObject(g);
    job.builtDevices.clear();
    job.builtVehicles.clear();
    job.builtGroups.clear();
}

// Worker: the channels and vehicles the new fleet drops, then the managers take it.
void Adopt(AdoptJob& job) {
    std::vector<FleetHandle> vehicles, groups, devices;
    vehicles.reserve(job.builtVehicles.size());
    for (const auto& [idno, v] : job.builtVehicles) vehicles.push_back(v);
    for (const auto& [id, g] : job.builtGroups) groups.push_back(g);
    devices.reserve(job.builtDevices.size());
    for (const auto& [id, d] : job.builtDevices) devices.push_back(d);
    job.builtVehicles.clear();
    job.builtDevices.clear();
    job.builtGroups.clear();
    std::unordered_map<int, int> newCounts;
    newCounts.reserve(vehicles.size());
    for (FleetHandle v : vehicles) newCounts[COMMONVEHICLE_GetDevInt(v, 1)] = COMMONVEHICLE_GetDevInt(v, 2);
    // channels that vanish with this fleet (fewer channels, or the vehicle gone)
    FleetHandle* current = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&current, count, 17, 4369, 273);
    for (int i = 0; i < count; ++i) {
        const int id = COMMONVEHICLE_GetDevInt(current[i], 1), before = COMMONVEHICLE_GetDevInt(current[i], 2);
        auto it = newCounts.find(id);
        if (it == newCounts.end()) job.goneVehicles.emplace_back(id);
        const int after = it == newCounts.end() ? 0 : it->second;
        for (int c = after; c < before; ++c) job.gone.emplace_back(fleetbase::VehicleId(id), c);
    }
    if (count > 0) LIBCOMMON_Release(current);
    // the managers take the built vehicles and devices (no second copy of the fleet
    // stays resident); the groups are copied and freed here
    COMMONMGRVEHI_AdoptVehiInfo(vehicles.data(), int(vehicles.size()), groups.data(), int(groups.size()));
    COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
    for (FleetHandle g : groups) COMMONFACTORYGROUP_DeleteObject(g);
}

}  // namespace

void CDlgPaneDev::DevChangeCB(int kind, void* user) {
    auto* pane = static_cast<CDlgPaneDev*>(user);
    if (pane) port::PostMessage(pane->hwnd_.load(), WM_DEV_CHANGED, static_cast<WPARAM>(kind), 0);
}

void CDlgPaneDev::StartDevDown() {
    CloseDevDown();
    endKind_ = 0;
    {
        // The group records arrive on the library's thread: the edition is asked here,
        // on the window's thread, where the links are set and taken back.
        const DevPaneLinks* links = Links("the edition's groups");
        CAutoLock lock(&downLock_);
        downWithoutGroups_ = links && links->reloadEdition.IsVersion() != 0;
    }
    if (PLATLINK_DEVOpenDevDownEx(&devDown_) != 0 || !devDown_) {
        devDown_ = 0;
        return;
    }
    PLATLINK_DEVSetCharEx(devDown_, 1);
    PLATLINK_DEVRegDevDownCBEx(devDown_, this, &CDlgPaneDev::DevDownCB);
    if (PLATLINK_DEVStartDevDownEx(devDown_, 0, 0) == 0) {
        downRunning_ = true;
    } else {
        PLATLINK_DEVCloseDevDownEx(devDown_);
        devDown_ = 0;
    }
}

void CDlgPaneDev::CloseDevDown() {
    KillTimer(kTimerDownApply);
    // a fleet being adopted (or a download being deleted) is through before another
    // download starts; its word still comes
    JoinWork(this);
    if (devDown_) {
        // stopping waits for the callback: nothing is built once it returns
        if (downRunning_) PLATLINK_DEVStopDevDownEx(devDown_);
        PLATLINK_DEVCloseDevDownEx(devDown_);
        devDown_ = 0;
        downRunning_ = false;
    }
    CVehicleRunning::Instance().Close();
    DeleteBuilt();
}

// The download's objects are deleted on the worker (hundreds of thousands for a large
// fleet); at once while the pane goes, which then waits for its worker.
void CDlgPaneDev::DeleteBuilt() {
    auto job = std::make_shared<AdoptJob>();
    {
        CAutoLock lock(&downLock_);
        job->builtVehicles = std::exchange(builtVehicles_, {});
        job->builtDevices = std::exchange(builtDevices_, {});
        job->builtGroups = std::exchange(builtGroups_, {});
    }
    const bool going = hwnd_.load() == 0;
    if (job->builtVehicles.empty() && job->builtDevices.empty() && job->builtGroups.empty()) {
        if (going) EndWork(this);
        return;
    }
    if (going || !StartWork(this, [job] { DeleteObjects(*job); })) DeleteObjects(*job);
    if (going) EndWork(this);
}

void CDlgPaneDev::DevDownCB(int kind, void* record, void* user) {
    if (auto* pane = static_cast<CDlgPaneDev*>(user)) pane->OnDevDown(kind, record);
}

// Library thread: builds objects under the lock; the end only posts.
void CDlgPaneDev::OnDevDown(int kind, const void* record) {
    const auto* p = static_cast<const uint8_t*>(record);
    if (kind == 2 || kind == 3) {
        port::PostMessage(hwnd_.load(), WM_DEV_DOWNENDED, static_cast<WPARAM>(kind), 0);
        return;
    }
    if (!p) return;
    CAutoLock lock(&downLock_);
    auto addDevice = [this](const _tagGPSVehiDevRelation& rel, FleetHandle vehicle) {
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(rel.nDevType);
        if (!d) return;
        COMMONDEV_SetDevRelationInfo(d, &rel);
        COMMONDEV_SetDevVehicleHandle(d, vehicle);
        COMMONVEHICLE_AddDevice(vehicle, d);
        auto old = builtDevices_.find(rel.nID);
        if (old != builtDevices_.end()) COMMONFACTORYDEV_DeleteObject(old->second);  // a repeated id
        builtDevices_[rel.nID] = d;
        char idno[33] = {};
        std::memcpy(idno, rel.szDevIDNO, 32);
        CopyRunning(idno, d, vehicle);
    };
    if (kind == 0) {
        _tagGPSDevInfo info;
        std::memcpy(&info, p, sizeof info);
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(info.nDevType);
        if (!v) return;
        COMMONVEHICLE_SetDevInfo(v, &info);
        const std::string idno = Field(p + 4, 32);
        auto old = builtVehicles_.find(idno);
        if (old != builtVehicles_.end()) COMMONFACTORYVEHI_DeleteObject(old->second);
        builtVehicles_[idno] = v;
        COMMONVEHICLE_SetVehiIDNO(v, idno.c_str());
        if (COMMONSVRVER_IsSvrVerV6()) {
            _tagGPSVehiDevRelation rel;
            fdclient::DevInfoToVehiDevRelation(&rel, &info);
            addDevice(rel, v);
        }
    } else if (kind == 1) {
        if (downWithoutGroups_) return;  // the edition carries no groups
        _tagGPSDEVGroup group;
        std::memcpy(&group, p, sizeof group);
        const FleetHandle g = COMMONFACTORYGROUP_CreateObject();
        if (!g) return;
        COMMONGROUP_SetGroupInfo(g, &group);
        auto old = builtGroups_.find(group.nID);
        if (old != builtGroups_.end()) COMMONFACTORYGROUP_DeleteObject(old->second);
        builtGroups_[group.nID] = g;
    } else if (kind == 4) {
        _tagGPSVehiDevRelation rel;
        std::memcpy(&rel, p, sizeof rel);
        auto it = builtVehicles_.find(Field(p + 4, 32));
        if (it == builtVehicles_.end()) return;  // a device of a vehicle not downloaded
        addDevice(rel, it->second);
    }
}

void CDlgPaneDev::OnApplyDown(int kind) {
    // The managers hold the new fleet: the tree refills from it.
    auto adopted = [this](AdoptJob& job) {
        if (const DevPaneLinks* links = Links("the edition's reload")) links->reloadEdition.ClearLines();
        const int pos = tree_.GetScrollPos(SB_VERT);
        int id = 0, selKind = 0;
        const bool selected = GetSelKind(id, selKind);
        ReloadDevices(std::move(job.goneVehicles));
        // selection, scroll and the vanished channels once the new tree is full
        WhenFilled([this, selected, id, selKind, pos, gone = std::move(job.gone)] {
            if (selected) SelectByKind(id, selKind);
            ScrollTo(pos);
            // windows, recordings and polling entries of channels that no longer exist
            bool pollTouched = false;
            for (const auto& [vehicle, channel] : gone) ForgetChannel(vehicle, channel, pollTouched);
            TellGroupsNotSaved();
            if (pollTouched) {
                if (CDlgPanePreview* preview = Preview()) preview->CheckPollGroups();
                if (const DevPaneLinks* links = Links("the channel groups")) links->followers.RefillChannelGroups();
            }
        });
    };
    if (kind == kKindAdopted) {
        // a worker is through: the oldest fleet adopted (the words come in order)
        if (const std::shared_ptr<AdoptJob> job = TakeAdopted(this)) adopted(*job);
        return;
    }
    endKind_ = 0;  // the end is used up
    if (kind != 3) {
        DeleteBuilt();
        return;
    }
    auto job = std::make_shared<AdoptJob>();
    {
        CAutoLock lock(&downLock_);
        if (const DevPaneLinks* links = Links("the edition's reload")) links->reloadEdition.DeleteGroups(builtGroups_);
        job->builtVehicles = std::exchange(builtVehicles_, {});
        job->builtDevices = std::exchange(builtDevices_, {});
        job->builtGroups = std::exchange(builtGroups_, {});
    }
    PaneWorks()[this].adopted.push_back(job);
    const bool started = StartWork(this, [this, job] {
        Adopt(*job);
        port::PostMessage(hwnd_.load(), WM_DEV_APPLYDOWN, static_cast<WPARAM>(kKindAdopted), 0);
    });
    if (!started) {
        // no thread to be had: the fleet is adopted here
        PaneWorks()[this].adopted.pop_back();
        Adopt(*job);
        adopted(*job);
    }
}

void CDlgPaneDev::ReloadDevices(std::vector<fleetbase::VehicleId> goneVehicles, bool dropMonitoring) {
    LoadDevInfo();
    WhenFilled([this, gone = std::move(goneVehicles), dropMonitoring] {
        if (CDlgPanePreview* preview = Preview()) preview->RefreshTitlesAll();
        // the operator's monitoring outlives the new fleet: only vehicles that left
        // it leave the monitoring list (all of them when the fleet was dropped)
        if (const DevPaneLinks* links = Links("the monitoring list")) {
            if (dropMonitoring)
                links->monitor.ClearVehiRunning();
            else
                for (fleetbase::VehicleId vehicle : gone) links->monitor.DelVehiRunning(vehicle);
        }
        InitGPSSubscription(true);
    });
}

// ---------------------------------------------------------------------------
// One vehicle's devices changed

void CDlgPaneDev::ForgetChannel(fleetbase::VehicleId vehicle, int channel, bool& pollTouched) {
    // the video area's windows of the channel close, its recording ends and the
    // polling groups drop it
    CDlgPanePreview* preview = Preview();
    if (preview) preview->ClosePreviewAll(vehicle, channel, COMMONINI_ReadIniInt(17), true);
    CVideoRecord::Instance().StopRecord(vehicle, channel);
    CMgrChannelGroup& groups = CMgrChannelGroup::Instance();
    for (int g = 0; g < groups.GroupCount(); ++g) {
        const std::wstring name = groups.GetGroupNameAt(g);
        std::vector<ChannelPair> pairs;
        groups.CopyChannels(name, pairs);
        // from the back, so that the positions before stay as the windows know them
        for (int pos = int(pairs.size()) - 1; pos >= 0; --pos) {
            if (pairs[size_t(pos)].vehicle != vehicle || pairs[size_t(pos)].channel != channel) continue;
            if (groups.DelChannelAt(name, pos) == CMgrChannelGroup::kNotSaved) groupsNotSaved = true;
            if (preview) preview->RemoveGroupChannel(pos, name);
            pollTouched = true;
        }
    }
}

void CDlgPaneDev::SyncChannelName(FleetHandle oldVehicle, FleetHandle newVehicle, HTREEITEM item, int index,
                                  bool& pollTouched) {
    if (COMMONVEHICLE_GetDevInt(oldVehicle, 54)) return;
    const QString name = QString::fromStdWString(COMMONVEHICLE_GetDevStr(newVehicle, 3, index));
    const QString before =
        item ? tree_.GetItemText(item) : QString::fromStdWString(COMMONVEHICLE_GetDevStr(oldVehicle, 3, index));
    if (before == name) return;
    if (item) tree_.SetItemText(item, name);
    const fleetbase::VehicleId id = fleetbase::VehicleIdOf(newVehicle);
    if (CDlgPanePreview* preview = Preview())
        for (int page = 0; page < preview->PageCount(); ++page)
            if (CDlgPaneView* view = preview->GetPageView(page)) view->ShowChannelTitle(id, index);
    // the channel-group pane shows the channel's name in its pairs
    const CMgrChannelGroup& groups = CMgrChannelGroup::Instance();
    for (int g = 0; g < groups.GroupCount() && !pollTouched; ++g)
        if (groups.HasChannel(groups.GetGroupNameAt(g), id, index)) pollTouched = true;
}

void CDlgPaneDev::RemoveChannelItem(FleetHandle vehicle, HTREEITEM item, int index, bool& pollTouched) {
    if (item) tree_.DeleteItem(item);
    ForgetChannel(fleetbase::VehicleIdOf(vehicle), index, pollTouched);
}

void CDlgPaneDev::UpdateVehicleDevices(FleetHandle oldVehicle, FleetHandle newVehicle) {
    if (!oldVehicle || !newVehicle) return;
    JoinApply();        // the applier is the worker's while a batch is applied
    applier_.Forget();  // the identities of this vehicle stand for new objects
    const HTREEITEM item = CDevCtrlMgr::Instance().FindDevItem(&tree_, fleetbase::VehicleIdOf(newVehicle));
    if (!item) return;
    tree_.SetItemText(item, QString::fromStdWString(COMMONVEHICLE_GetDevStr(newVehicle, 1)));
    const int n = COMMONVEHICLE_GetDevInt(oldVehicle, 2), m = COMMONVEHICLE_GetDevInt(newVehicle, 2);
    // channel items exist once the vehicle was expanded
    std::vector<HTREEITEM> channels;
    for (HTREEITEM c = tree_.GetChildItem(item); c; c = tree_.GetNextSiblingItem(c)) channels.push_back(c);
    const bool made = !channels.empty();
    auto channelItem = [&](int i) { return size_t(i) < channels.size() ? channels[size_t(i)] : nullptr; };
    bool pollTouched = false;
    for (int i = 0; i < std::min(n, m); ++i) SyncChannelName(oldVehicle, newVehicle, channelItem(i), i, pollTouched);
    if (n < m && made) {
        for (int i = n; i < m; ++i) {
            TVINSERTSTRUCT ins;
            ins.hParent = item;
            ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
            ins.item.pszText = QString::fromStdWString(COMMONVEHICLE_GetDevStr(newVehicle, 3, i));
            ins.item.iImage = ins.item.iSelectedImage = kImageChnFirst;
            ins.item.lParam = i;
            ins.item.state = 0;
            ins.item.stateMask = TVIS_STATEIMAGEMASK;
            tree_.InsertItem(&ins);
        }
    } else if (n < m) {
        TVITEM button;  // the expand button shows before the channels are made
        button.mask = TVIF_HANDLE | TVIF_CHILDREN;
        button.hItem = item;
        button.cChildren = 1;
        tree_.SetItem(&button);
    }
    for (int i = n - 1; i >= m; --i) RemoveChannelItem(newVehicle, channelItem(i), i, pollTouched);
    TellGroupsNotSaved();
    if (!pollTouched) return;
    if (m < n)
        if (CDlgPanePreview* preview = Preview()) preview->CheckPollGroups();
    if (const DevPaneLinks* links = Links("the channel groups")) links->followers.RefillChannelGroups();
}

}  // namespace fddevtree
