// The alarm tab: alarms enter through the shield test into the store; the list reads
// its cells from the store; clicks, double clicks and the context menu act on a row.
#include <cmath>
#include <QtCore/QString>

#include "client/alarm/alarm_plugin_mgr.h"
#include "client/alarm/main_map_view.h"
#include "dlg_pane_event.h"
#include "event_pane_links.h"
#include "event_pane_texts.h"
#include "dlg_alarm_deal.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/language.h"

using namespace portui;

namespace {

constexpr int kIniParseAddress = 103, kIniEventMenu = 86, kLayoutShield = 24;
constexpr UINT kCmdShield = 33293, kCmdClear = 33138, kCmdDelete = 33141, kCmdCtrlText = 33142, kCmdHandle = 33069,
               kCmdReport = 33296, kCmdListen = 33121, kCmdCapture = 33100, kCmdText = 33071, kCmdForget16 = 33137,
               kCmdMark16 = 19982, kCmdExport = 33291;

// Row numbers in the methods below are indexes into this store. A new alarm goes in at row 0, so
// an index kept across an insert or a delete may name another alarm.
CAlarmDataManager& Store() { return CAlarmDataManager::Instance(); }
bool V7() { return COMMONSVRVER_IsSvrVerV7() != 0; }

}  // namespace

// The list holds no texts of its own; each cell is formatted from the store when it is asked for.
QString CDlgPaneEvent::AlarmText(int row, int col) { return W(Store().FormatAlarmRow(row, col)); }

// Takes an alarm through the shield test, the tab colour and the store, then brings the list and
// the handling window up to date. A null record adds nothing: it only gives the tab its normal
// colour back, and only when the store is empty.
void CDlgPaneEvent::AddAlarm(const _tagGPSVehicleAlarm* record) {
    if (!record) {
        if (Store().GetAlarmCount() == 0 && tabs_ && tabAlarm_ >= 0) tabs_->SetTabColor(tabAlarm_, tabs_->GetNormalColor());
        return;
    }
    // A shielded alarm leaves here, before it can colour the tab or take a row.
    if (COMMONSHIELD_FindAlarmType(alarmrec::ShieldKey(*record))) return;
    // Types 17 and 67 get their row like the others but raise no alert on the tab.
    if (record->nAlarmType != 17 && record->nAlarmType != 67) SetTabAlert(tabAlarm_);
    std::wstring address;
    // The address is only taken here when it costs nothing (parsing switched off gives
    // the coordinates as text); otherwise the markers ask the geocoder without waiting
    // and the answer lands in the row.
    if (IsValidGPS(record->Gps) && COMMONINI_ReadIniInt(kIniParseAddress) == 0)
        COMMONADDRPARSE_GetGPSAddress(record->Gps.nLongitude, record->Gps.nLatitude, address);
    // (an end folded into its start's row moves no row)
    const bool inserted = Store().AddAlarm(record, address);
    // a burst of alarms updates the list at most every 100 ms
    if (port::GetTickCount() - lastAlarmCount_ >= kCountPeriodMs) {
        ApplyAlarmCount();
    } else if (!alarmCountPending_) {
        // After an update at 1000 ms, an alarm at 1030 starts the timer and one at 1060 finds it
        // pending and adds nothing. An alarm at 1100 or later updates at once, and ApplyAlarmCount
        // then kills the timer.
        alarmCountPending_ = true;
        SetTimer(kTimerAlarmCount, kCountPeriodMs);
    }
    if (!inserted) return;
    FollowInsertedAlarm();
    // the new alarm went in at row 0: the handling window follows the alarm it shows
    // (it reads the list, so the list's count goes first)
    if (deal_ && deal_->m_hWnd && deal_->IsWindowVisible()) {
        // Needed although FollowInsertedAlarm may have done it, since that method returns early
        // when the list has no selection, mark or focus.
        ApplyAlarmCount();
        deal_->OnAlarmAdded();
    }
}

// The list keeps its marks by row number, while an insert at row 0 moves each stored alarm down by
// one. Moving selection, focus and mark down as well keeps them on the same alarms.
void CDlgPaneEvent::FollowInsertedAlarm() {
    const std::vector<int> selected = alarmList_.GetSelectedRows();
    const int mark = alarmList_.GetSelectionMark();
    const int focus = alarmList_.GetNextItem(-1, LVNI_FOCUSED);
    // With nothing to move, the count is left to the 100 ms limit, so a burst stays cheap.
    if (selected.empty() && mark < 0 && focus < 0) return;
    // the list holds the new row before the marks move onto the rows below
    ApplyAlarmCount();
    const int rows = alarmList_.GetItemCount();
    // All old rows are cleared before new ones are set. In a single loop, rows 2 and 3 would end
    // as row 4 alone, because clearing 3 would undo the mark just moved there from 2. A mark that
    // would pass the last row is dropped.
    for (int r : selected) alarmList_.SetItemState(r, 0, LVIS_SELECTED);
    for (int r : selected)
        if (r + 1 < rows) alarmList_.SetItemState(r + 1, LVIS_SELECTED, LVIS_SELECTED);
    if (focus >= 0) {
        alarmList_.SetItemState(focus, 0, LVIS_FOCUSED);
        if (focus + 1 < rows) alarmList_.SetItemState(focus + 1, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    alarmList_.SetSelectionMark(mark >= 0 && mark + 1 < rows ? mark + 1 : -1);
}

// Makes the handling window on first use and keeps it hidden. deal_ is set only after Create
// succeeded, so a failure returns null and the next call tries again.
CDlgAlarmDeal* CDlgPaneEvent::GetAlarmDeal() {
    if (!deal_ && tabs_ && m_hWnd) {
        auto deal = std::make_unique<CDlgAlarmDeal>(this, static_cast<IAlarmDealOwner*>(this),
                                                    windows_ ? &windows_->Jt808Session() : nullptr);
        deal->SetAlarmList(&alarmList_);
        if (!deal->Create(CDlgAlarmDeal::IDD, this)) return nullptr;
        deal->ShowWindow(SW_HIDE);
        deal_ = std::move(deal);
    }
    return deal_.get();
}

void CDlgPaneEvent::ShowAlarmDeal() {
    CDlgAlarmDeal* deal = GetAlarmDeal();
    if (!deal) return;
    // Only a hidden window is centred and loaded again; one that is already open keeps its place
    // and its alarm.
    if (!deal->IsWindowVisible()) {
        deal->CenterWindow();
        deal->ShowAlarm(deal->CurrentIndex());
    }
    deal->ShowWindow(SW_SHOW);
}

void CDlgPaneEvent::RefreshAlarmDeal(int index) {
    // Posted, so the window reloads after the current change is done. A negative index becomes 0.
    if (deal_ && deal_->m_hWnd) deal_->PostMessage(CDlgAlarmDeal::kMsgShowIndex, WPARAM(std::max(0, index)), 0);
}

// Writes both handles whatever the result, so a false return may still leave a vehicle without a
// device. Callers use the handles only on true.
bool CDlgPaneEvent::VehicleOfAlarm(const _tagGPSVehicleAlarm& a, FleetHandle* device, FleetHandle* vehicle) const {
    const std::string idno = alarmrec::DevIdno(a);
    *vehicle = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
    *device = *vehicle ? COMMONVEHICLE_GetDevice(*vehicle, idno.c_str()) : FleetHandle{};
    return *device && *vehicle;
}

void CDlgPaneEvent::ApplyAlarmCount() {
    // The count is set right here, so a pending timer has nothing left to do. The new time stamp
    // also starts the next 100 ms period.
    if (alarmCountPending_) KillTimer(kTimerAlarmCount);
    alarmCountPending_ = false;
    lastAlarmCount_ = port::GetTickCount();
    alarmList_.SetItemCountEx(Store().GetAlarmCount());
    // The repaint is needed even when the count is the same, as an alarm's end folded into an
    // existing row changes only its text.
    alarmList_.Invalidate();
}

void CDlgPaneEvent::DeleteAlarmRow(int index) {
    Store().DeleteAlarm(index);
    ApplyAlarmCount();
    // The same index now names the alarm that followed the deleted one, so the handling window
    // moves on to it.
    if (V7()) RefreshAlarmDeal(index);
}

void CDlgPaneEvent::ClearAlarms() {
    // The list is emptied before the store, so it cannot ask for cells of rows that are gone.
    alarmList_.SetItemCountEx(0);
    Store().Clear();
    ApplyAlarmCount();
    RefreshAlarmDeal(0);
}

LRESULT CDlgPaneEvent::OnAlarmHandled(int flags, const char* identity) {
    if (!identity) return 0;
    const std::string guid = alarmrec::FieldText(identity, 36);
    Store().SetHandledFlags(guid, flags);
    alarmList_.Invalidate();
    if (deal_) {
        const int i = deal_->CurrentIndex();
        const _tagGPSVehicleAlarm* a = Store().GetAlarm(i);
        // The handling window reloads only when it shows the alarm that was handled; another alarm
        // on display is left alone.
        if (a && alarmrec::Guid(*a) == guid) RefreshAlarmDeal(i);
    }
    return 0;
}

// For types 35, 36 and 38 a click selects the alarm's own marker on the map. Other types lead to
// the vehicle, and do nothing when its device or vehicle is unknown.
void CDlgPaneEvent::OnAlarmClick(int row) {
    const _tagGPSVehicleAlarm* a = row >= 0 ? Store().GetAlarm(row) : nullptr;
    if (!a) return;
    if (a->nAlarmType == 35 || a->nAlarmType == 36 || a->nAlarmType == 38) {
        int marker = 0;
        // A marker number of 0 counts as none.
        if (CAlarmMarkerManager::Instance().FindMarker(a, &marker) && marker && map_) map_->SelectVehicle(marker);
        return;
    }
    FleetHandle device, vehicle;
    if (!VehicleOfAlarm(*a, &device, &vehicle)) return;
    const fleetbase::VehicleId vehicleId = fleetbase::VehicleIdOf(vehicle);
    if (devices_) devices_->SelectDevice(vehicleId);
    // The device pane selects the vehicle in any case, but the map and the navigation pane follow
    // only for a vehicle in the monitor list.
    if (const CMonitorList::Row* r = monitor_.Find(vehicleId)) {
        if (r->mapEntry && map_) map_->ShowVehicle(r->mapEntry);
        if (devices_) devices_->SetStatusDevice(vehicleId);
    }
}

// Only types 38, 113 and 130 react. The test for 113 with sub type 1 or 2 must stand before the
// plain 113, which would otherwise take those alarms into the dispatch branch.
void CDlgPaneEvent::OnAlarmDblClick(int row) {
    const _tagGPSVehicleAlarm* a = row >= 0 ? Store().GetAlarm(row) : nullptr;
    if (!a) return;
    if (a->nAlarmType == 38) {
        if (windows_) windows_->ShowAlarmPictures(*a);
    } else if (a->nAlarmType == 113 && (a->nAlarmSubType == 1 || a->nAlarmSubType == 2)) {
        if (shell_) shell_->SendPluginPage(*a, a->nAlarmSubType);
    } else if (a->nAlarmType == 113) {
        if (!devices_) return;
        const _tagGPSVehicleAlarm alarm = *a;  // the picker runs a modal loop: the row may go meanwhile
        const std::vector<fleetbase::DeviceId> chosen = devices_->PickDevices();
        // (the pane may have been unlinked while the picker ran)
        if (chosen.empty() || !windows_) return;
        // the record holds millionths of a degree; the datum conversion works on degrees
        double x = alarm.Gps.nLongitude / 1000000.0, y = alarm.Gps.nLatitude / 1000000.0;
        // A result other than 0 means no conversion, and both values are then read from the record
        // again.
        if (COMMONGPSCONVERT_Convert(1, x, y, 2, &x, &y) != 0) {
            x = alarm.Gps.nLongitude / 1000000.0;  // outside the datum's range: as recorded
            y = alarm.Gps.nLatitude / 1000000.0;
        }
        // Rounded because int() cuts off the fraction: a product of 113264122.9999 would become
        // 113264122 instead of 113264123.
        x = std::round(x * 1000000.0);
        y = std::round(y * 1000000.0);
        std::vector<std::pair<std::wstring, fleetbase::DeviceId>> targets;
        for (fleetbase::DeviceId devId : chosen) {
            FleetHandle vehicle = fleetbase::VehicleOfDevice(devId);
            FleetHandle main = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 6) : FleetHandle{};
            // A picked device that fails this test is left out without a message. The dispatch
            // window opens even when no target remains.
            if (!main || !COMMONMGRDEV_IsMatchDev(main, 1, 0x100, 0x11)) continue;
            targets.emplace_back(COMMONVEHICLE_GetDevStr(vehicle, 1).substr(0, 31), devId);
        }
        windows_->Dispatch(alarmrec::Guid(alarm), int(x), int(y), targets);
    } else if (a->nAlarmType == 130) {
        if (windows_) windows_->ShowDevicePicture(*a);
    }
}

// The row under the click decides which vehicle is located, while the menu entries follow the
// selection mark, as OnAlarmCommand does when one is chosen.
void CDlgPaneEvent::OnAlarmMenu(int row) {
    const _tagGPSVehicleAlarm* a = row >= 0 ? Store().GetAlarm(row) : nullptr;
    FleetHandle device = 0, vehicle = 0;
    if (a && VehicleOfAlarm(*a, &device, &vehicle) && devices_)
        devices_->LocateDevice(fleetbase::VehicleIdOf(vehicle));
    if (Store().GetAlarmCount() == 0) return;
    const int mark = alarmList_.GetSelectionMark();
    const _tagGPSVehicleAlarm* sel = Store().GetAlarm(mark);
    std::vector<std::pair<UINT, int>> items;
    // Shielding is offered only when the layout shows it, the selected alarm is not shielded yet
    // and the plug-in manager knows a shield entry for its key.
    if (COMMONLAYOUT_IsShowLayoutWnd(kLayoutShield) && sel && !COMMONSHIELD_FindAlarmType(alarmrec::ShieldKey(*sel))) {
        _tagAlarmTypeInfo info{};
        if (CAlarmPluginMgr::Instance().FindAlarmShield(alarmrec::ShieldKey(*sel), &info)) {
            items.push_back({kCmdShield, 69006});
            items.push_back({0, 0});
        }
    }
    items.push_back({kCmdClear, 20029});
    if (mark >= 0) {
        items.push_back({kCmdDelete, 20044});
        items.push_back({0, 0});
        items.push_back({kCmdCtrlText, 20036});
    }
    // Handling needs only a selected alarm. Listening, capture and text also need a known device,
    // and each appears only when the device's own value for it is not 0.
    if (V7()) {
        items.push_back({0, 0});
        if (sel) {
            items.push_back({kCmdHandle, 84134});
            if (COMMONINI_ReadIniInt(kIniEventMenu)) items.push_back({kCmdReport, 83044});
            FleetHandle d = 0, v = 0;
            if (VehicleOfAlarm(*sel, &d, &v)) {
                if (COMMONDEV_GetDevInt(d, 58)) items.push_back({kCmdListen, 84135});
                if (COMMONDEV_GetDevInt(d, 56)) items.push_back({kCmdCapture, 84136});
                if (COMMONDEV_GetDevInt(d, 59)) items.push_back({kCmdText, 84137});
            }
        }
    }
    items.push_back({0, 0});
    items.push_back({kCmdExport, 35051});
    ShowListMenu(items);
}

// The commands are sorted by what they need: clearing needs no row, deleting needs the mark,
// handling can open without one, shielding needs the record, and the switch at the end needs
// device and vehicle too.
void CDlgPaneEvent::OnAlarmCommand(UINT id) {
    if (id == kCmdClear) {
        ClearAlarms();
        return;
    }
    const int mark = alarmList_.GetSelectionMark();
    if (id == kCmdDelete) {
        if (mark >= 0) DeleteAlarmRow(mark);
        return;
    }
    if (id == kCmdHandle) {
        if (!V7()) return;
        CDlgAlarmDeal* deal = GetAlarmDeal();
        if (!deal) return;
        // The marked alarm is loaded first, then the window is shown. Without a mark it opens on
        // the index it already holds.
        if (mark >= 0) deal->ShowAlarm(mark);
        ShowAlarmDeal();
        return;
    }
    if (id == kCmdForget16 || id == kCmdMark16) {
        // the edition's own commands: forget the selected alarm (its markers go with it)
        // or mark it
        if (!edition_) return;
        if (id == kCmdForget16) edition_->RemoveSelectedAlarm(*this);
        else edition_->MarkSelectedAlarm(*this);
        return;
    }
    const _tagGPSVehicleAlarm* a = Store().GetAlarm(mark);
    if (!a) return;
    if (id == kCmdShield) {
        _tagAlarmTypeInfo info{};
        if (CAlarmPluginMgr::Instance().FindAlarmShield(alarmrec::ShieldKey(*a), &info)) {
            // Shields the whole span from nType to nEndType, not just the selected alarm's type.
            // Rows already listed stay; later alarms of these types are stopped at the top of
            // AddAlarm.
            COMMONSHIELD_AddAlarmType(info.nType, info.nEndType);
            if (COMMONVERSION_IsVersions(edition::kFixedTop) && shell_) shell_->RefreshShieldPage();
        }
        return;
    }
    FleetHandle device, vehicle;
    if (!VehicleOfAlarm(*a, &device, &vehicle)) return;
    const fleetbase::VehicleId vehicleId = fleetbase::VehicleIdOf(vehicle);
    const fleetbase::DeviceId deviceId = fleetbase::DeviceIdOf(device);
    switch (id) {
    case kCmdCtrlText: if (commands_) commands_->SendCtrlWithText(vehicleId); break;
    case kCmdReport: if (windows_) windows_->HandlingReport(*a, vehicleId); break;
    case kCmdListen:
        if (windows_) {
            // Listening goes to the device the vehicle names for this purpose, which may differ
            // from the one that raised the alarm. Without such a device nothing happens.
            FleetHandle d = COMMONVEHICLE_GetDevInfo(vehicle, 9);
            if (d) windows_->StartListen(fleetbase::DeviceIdOf(d));
        }
        break;
    case kCmdCapture: if (windows_) windows_->CapturePicture(vehicleId); break;
    case kCmdText: if (windows_) windows_->TextMessage(deviceId); break;
    default: break;
    }
}

bool CDlgPaneEvent::RemoveSelectedAlarm() {
    const int mark = alarmList_.GetSelectionMark();
    // The mark belongs to the list, whose count can lag behind the store, so the store is asked as
    // well. False means that nothing was removed.
    if (mark < 0 || !Store().GetAlarm(mark)) return false;
    DeleteAlarmRow(mark);
    return true;
}

bool CDlgPaneEvent::MarkSelectedAlarm(const std::wstring& text) {
    const int mark = alarmList_.GetSelectionMark();
    if (mark < 0 || !Store().GetAlarm(mark)) return false;
    Store().SetDescription(mark, text);
    // The number of rows is unchanged, so a repaint is enough to show the new description.
    alarmList_.Invalidate();
    return true;
}
