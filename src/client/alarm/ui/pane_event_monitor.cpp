// The monitor tab: the vehicles under real-time monitoring, their texts from the fleet,
// bulk additions in slices with a busy indicator, the periodic time-boxed refresh and
// the vehicles' addresses.
#include <algorithm>
#include <memory>
#include <utility>
#include <QtCore/QString>

#include "client/alarm/main_map_view.h"
#include "dlg_pane_event.h"
#include "event_pane_texts.h"
#include "event_pane_links.h"
#include "client/shell/vehicle_running.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/status/fleet_tally.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/digest.h"
#include "foundation/log_file.h"
#include "foundation/language.h"
#include "port/ui/turn_share.h"

using namespace portui;

namespace {

// The value read under kIniGpsUpdate is compared with tick differences in OnMonitorTimer, so it is
// in milliseconds, and 0 there switches the periodic refresh off.
constexpr int kIniIoNames = 82, kIniGpsUpdate = 92, kLayoutMap = 1;

// An id of 0 means no vehicle and gives an empty handle without asking the fleet. An id whose
// vehicle is gone can also come back empty, so callers test the result before use.
FleetHandle Vehicle(fleetbase::VehicleId vehicle) {
    return vehicle.value ? fleetbase::VehicleHandle(vehicle) : FleetHandle{};
}
// Goes from the vehicle to its main device through the device's id text. The result is empty when
// the vehicle is empty or names no main device, so one test of the result covers both.
FleetHandle MainDevice(FleetHandle v) {
    const char* idno = v ? COMMONVEHICLE_GetMainDevIDNO(v) : nullptr;
    return idno ? COMMONVEHICLE_GetDevice(v, idno) : FleetHandle{};
}
// The pointer leads into the vehicle's running state and is not a copy. It is null for an empty
// vehicle or one without a running state.
const _tagGPSVehicleGps* Gps(FleetHandle v) {
    const _GPSVehicleState* s = v ? COMMONVEHICLE_GetVehiRunning(v) : nullptr;
    return s ? &s->Gps : nullptr;
}

// The user argument is the pane's window handle, put there by ParseVehicleAddress, so this thread
// touches neither the pane nor the fleet. Null texts become empty ones, and OnVehicleAddress
// counts an empty address as a failed answer.
void AddressAnswer(int result, const wchar_t* address, const wchar_t* city, int vehiId, void* user) {
    // the geocoder's thread: copy and post
    auto rec = std::make_unique<CDlgPaneEvent::VehicleAddress>();
    rec->result = result;
    rec->vehicle = fleetbase::VehicleId(vehiId);
    rec->address = address ? address : L"";
    rec->city = city ? city : L"";
    port::PostRecord(port::HWND(reinterpret_cast<uintptr_t>(user)), CDlgPaneEvent::kMsgVehicleAddress, 0,
                     std::move(rec));
}

// Takes over the array the fleet's list calls filled in: the ids are read first, then the array is
// released, so the caller must not use it afterwards. Empty entries are skipped, which means the
// result can be shorter than count.
std::vector<fleetbase::VehicleId> IdsOf(FleetHandle* array, int count) {
    std::vector<fleetbase::VehicleId> vehicles;
    vehicles.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        if (array[i]) vehicles.emplace_back(COMMONVEHICLE_GetDevInt(array[i], 1));
    if (array) LIBCOMMON_Release(array);
    return vehicles;
}

}  // namespace

// The column positions here are the case numbers in MonitorText, so a column moved in one place
// must move in the other. The entry {27109, 300} at index 2, for example, is the 300 pixel column
// that case 2 fills with the address.
void CDlgPaneEvent::SetupMonitor() {
    const std::pair<int, int> cols[] = {{20034, 70}, {20010, 130}, {27109, 300}, {20007, 110},
                                        {26018, 130}, {20013, 130}, {39631, 130}, {20000, 380}};
    for (int i = 0; i < 8; ++i)
        monitorList_.InsertColumnEx(i, PaneText(cols[i].first), i == 6 ? LVCFMT_LEFT : LVCFMT_CENTER, cols[i].second);
    // Columns 8 and 9 have width 0: the user does not see them, but MonitorText fills them with
    // the vehicle id and the status name, and SetKeyColumns points the list at them.
    monitorList_.InsertColumnEx(8, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    monitorList_.InsertColumnEx(9, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    monitorList_.SetKeyColumns(8, 9);
    // A COLORREF keeps red in the lowest byte and blue in the third, so 0x0000FF is red, 0x009900
    // is green and 0x800000 is a dark blue.
    const std::pair<const char*, COLORREF> colours[] = {{"HaveSpeed", 0x009900}, {"NoSpeed", 0x808080},
                                                        {"Valid_Fail", 0xEB23ED}, {"Warn_Except_Gps", 0x0000FF},
                                                        {"ACC_On", 0x800000},    {"ACC_Off", 0x10988D},
                                                        {"IO_Name", 0xFFC91E}};
    for (const auto& [name, c] : colours) monitorList_.SetStatusColor(QString::fromLatin1(name), c);
}

bool CDlgPaneEvent::MonitorSource::Exists(fleetbase::VehicleId vehicle) { return pane_.KnownVehicle(vehicle) != 0; }

const _tagGPSVehicleGps* CDlgPaneEvent::MonitorSource::Gps(fleetbase::VehicleId vehicle) {
    return ::Gps(pane_.KnownVehicle(vehicle));
}

bool CDlgPaneEvent::MonitorSource::Online(fleetbase::VehicleId vehicle) {
    FleetHandle v = pane_.KnownVehicle(vehicle);
    return v && COMMONVEHICLE_GetDevInt(v, 17) != 0;
}

// Either source is enough for an alarm: the status judged from the position record with the main
// device, or the side alarm kept at the vehicle.
bool CDlgPaneEvent::MonitorSource::Alarm(fleetbase::VehicleId vehicle, const _tagGPSVehicleGps& gps) {
    const FleetHandle v = pane_.KnownVehicle(vehicle);
    return COMMON_IsAlarmStatus(gps, MainDevice(v)) != 0 || COMMONVEHICLE_GetSideAlarm(v) != 0;
}

bool CDlgPaneEvent::MonitorSource::ValidPosition(const _tagGPSVehicleGps& gps) { return COMMON_RegetValidStatus(gps); }

// A last known position is enough to show a vehicle; it needs no valid current fix.
bool CDlgPaneEvent::MonitorSource::Showable(const _tagGPSVehicleGps& gps) {
    return IsValidGPS(gps) || IsValidLastGPS(gps);
}

// Both the returned map image and treeIcon are -1 when the vehicle is not known. UpdateOnMap
// relies on this, taking a negative row image as none.
int CDlgPaneEvent::MonitorSource::MapImageAndIcon(fleetbase::VehicleId vehicle, int& treeIcon) {
    FleetHandle v = pane_.KnownVehicle(vehicle);
    int image = -1;
    treeIcon = v ? COMMONDEVIMG_GetDevIconAndMapImg(v, &image) : -1;
    return image;
}

bool CDlgPaneEvent::MonitorSource::IoNames() { return COMMONINI_ReadIniInt(kIniIoNames) != 0; }

void CDlgPaneEvent::MonitorSource::MarkInTree(fleetbase::VehicleId vehicle, bool monitored) {
    if (pane_.devices_) pane_.devices_->UpdateTreeIcons(vehicle, monitored);
}

void CDlgPaneEvent::MonitorSource::UpdateTreeItem(fleetbase::VehicleId vehicle) {
    if (pane_.devices_) pane_.devices_->UpdateDevice(vehicle);
}

// Gives the vehicle's mark to the map, unless the same state was handed over before during a
// state-driven refresh. The caller keeps the handed value for each entry, and it must survive
// between calls for the comparison to work.
void CDlgPaneEvent::MonitorSource::UpdateOnMap(int entry, fleetbase::VehicleId vehicle, uint64_t& handed) {
    FleetHandle v = pane_.KnownVehicle(vehicle);
    const _tagGPSVehicleGps* gps = ::Gps(v);
    if (!pane_.map_ || !gps) return;
    // (a refresh for pushed states comes from the row's refresh, which has just
    // taken the vehicle's map image)
    const CMonitorList::Row* row = pane_.stateDriven_ ? pane_.monitor_.Find(vehicle) : nullptr;
    const int image = row && row->mapImage >= 0 ? row->mapImage : COMMONDEVIMG_GetDevMapImg(v);
    // A pushed state is refreshed twice, by its notice and by the periodic round:
    // a state already handed to the map is not handed again. (The map makes the
    // texts of the popup from the fleet when it shows them.)
    FleetHandle first = COMMONVEHICLE_GetDevInfo(v, 6);
    // No device gives -1, which differs from the 0 of a device that is offline, so gaining or
    // losing the first device also changes the digest.
    const int online = first ? COMMONDEV_GetDevInt(first, 15) : -1;
    foundation::CDigest digest;
    // Whatever can change the mark has to go into the digest. The entry and the two handles are
    // included so that a new map entry or a replaced vehicle object is not mistaken for the old
    // one with equal position data.
    digest.Add(&entry, sizeof entry);
    digest.Add(&v, sizeof v);
    digest.Add(&first, sizeof first);
    digest.Add(gps, sizeof *gps);
    digest.Add(&image, sizeof image);
    digest.Add(&online, sizeof online);
    // Only state-driven refreshes are skipped. Any other call reaches the map even with an
    // unchanged digest, and it still stores the digest for later comparisons.
    if (pane_.stateDriven_ && handed == digest.value()) return;
    handed = digest.value();
    IMainMapView::VehicleMark mark;
    // Coordinates are passed on even when neither a fix nor a last position exists; placed tells
    // the map whether they count.
    mark.placed = gps->IsFixValid() || gps->IsLastPosition();
    mark.lonE6 = gps->nLongitude;
    mark.latE6 = gps->nLatitude;
    mark.heading = int(gps->Heading());
    mark.image = image;
    pane_.map_->UpdateVehicle(entry, mark);
}

void CDlgPaneEvent::MonitorSource::CloseChannelIfIdle() {
    if (CVehicleRunning::Instance().IsEmpty()) CVehicleRunning::Instance().Close();
}

uint32_t CDlgPaneEvent::MonitorSource::Tick() { return port::GetTickCount(); }

// Besides answering, it remembers the device and its owner so that a FreshRunning call for the
// same device need not search the fleet again. While the refresh is state driven it also fills the
// one-vehicle memory that KnownVehicle reads.
fleetbase::VehicleId CDlgPaneEvent::MonitorSource::VehicleOfDevice(fleetbase::DeviceId device) {
    FleetHandle v = fleetbase::VehicleOfDevice(device);
    ownerDevice_ = device;
    owner_ = v;
    const fleetbase::VehicleId id = fleetbase::VehicleIdOf(v);
    if (id.value && pane_.stateDriven_) pane_.knownVehicle_ = {id, v};
    return id;
}

// a notice names the vehicle's handle: the refresh that follows asks for it by id
fleetbase::VehicleId CDlgPaneEvent::MonitorSource::VehicleOfHandle(FleetHandle v) {
    const fleetbase::VehicleId id = fleetbase::VehicleIdOf(v);
    if (id.value && pane_.stateDriven_) pane_.knownVehicle_ = {id, v};
    return id;
}

// Lets a caller that already holds the handle spare KnownVehicle the lookup. Outside a
// state-driven refresh nothing is kept.
void CDlgPaneEvent::MonitorSource::KnownHandle(fleetbase::VehicleId vehicle, FleetHandle handle) {
    if (vehicle.value && handle && pane_.stateDriven_) pane_.knownVehicle_ = {vehicle, handle};
}

// Tells whether the device has a running state not yet taken, and takes it by clearing the mark on
// both the device and its vehicle. A second call without new data therefore returns false.
bool CDlgPaneEvent::MonitorSource::FreshRunning(fleetbase::DeviceId device) {
    // The remembered owner is emptied on every call, even one that returns early, so a handle
    // never serves more than one question and cannot be used after the vehicle has changed.
    const fleetbase::DeviceId knownDevice = std::exchange(ownerDevice_, fleetbase::DeviceId{});
    const FleetHandle known = std::exchange(owner_, FleetHandle{});
    FleetHandle d = COMMONMGRDEV_FindDvsDeviceByID(device.value);
    if (!d || !COMMONDEV_GetDevInt(d, 14)) return false;
    // the device manager's devices carry no vehicle handle: the fleet names the owner
    FleetHandle v = knownDevice == device ? known : fleetbase::VehicleOfDevice(device);
    // Without an owner the marks stay set, so the state is still fresh when the device gets a
    // vehicle.
    if (!v) return false;
    COMMONDEV_SetUpdateVehiRunning(d, 0);
    COMMONVEHICLE_SetUpdateVehiRunning(v, 0);
    return true;
}

// A negative icon means the caller has none at hand, and it is then read from the fleet. Without a
// tree or a known vehicle the answer is false, so no tree update is asked for.
bool CDlgPaneEvent::MonitorSource::TreeIconDiffers(fleetbase::VehicleId vehicle, int icon) {
    if (!pane_.devices_) return false;
    if (icon < 0) {
        FleetHandle v = pane_.KnownVehicle(vehicle);
        if (!v) return false;
        icon = COMMONDEVIMG_GetDevIcon(v);
    }
    return pane_.devices_->ItemImage(vehicle) != icon;
}

// Remembers a single vehicle, because one refresh step asks for the same vehicle several times in
// a row. The memory is used only while stateDriven_ is set; at other times each call looks the
// vehicle up, so no old handle is used. Failed lookups are not remembered.
FleetHandle CDlgPaneEvent::KnownVehicle(fleetbase::VehicleId vehicle) {
    if (stateDriven_ && vehicle.value && knownVehicle_.id == vehicle) return knownVehicle_.vehicle;
    const FleetHandle v = Vehicle(vehicle);
    if (stateDriven_ && v) knownVehicle_ = {vehicle, v};
    return v;
}

// Makes the text of one cell when the list asks for it. Rows hold only the vehicle id, so the
// handle is looked up on each call and a vehicle that has gone gives empty cells. Some columns do
// more than read: column 2 can start an address request and column 4 writes the vehicle's alarm
// flag.
QString CDlgPaneEvent::MonitorText(int row, int col) {
    const CMonitorList::Row* r = monitor_.At(row);
    FleetHandle v = r ? Vehicle(r->vehicle) : FleetHandle{};
    if (!v) return {};
    const _tagGPSVehicleGps* gps = Gps(v);
    const bool hasTime = COMMONVEHICLE_GetDevInt(v, 33) != 0;
    FleetHandle main = MainDevice(v);
    // These columns need no position data, so they are answered before the checks below and stay
    // filled for a vehicle that has never reported.
    switch (col) {
    case 0: return W(COMMONVEHICLE_GetDevStr(v, 1));
    case 1: return W(COMMONVEHICLE_GetDevStr(v, 10));
    case 8: return QString::number(r->vehicle.value);
    case 9: return QString::fromWCharArray(CMonitorList::StatusName(r->mapImage));
    default: break;
    }
    // The return below would skip case 4, which normally sets the alarm flag, so an alarm from
    // earlier data is cleared here.
    if (col == 4 && !hasTime) COMMONVEHICLE_SetAlarm(v, 0);
    // Without a time the position columns stay empty; mileage in column 6 needs only the record
    // itself.
    if (!gps || (!hasTime && col != 6)) return {};
    switch (col) {
    case 2: {
        // The answer comes later through OnVehicleAddress, which redraws the row; until then the
        // cell shows the formatted position. An export asks for nothing, so writing out a large
        // list does not flood the geocoder.
        if (!exportingMonitor_) ParseVehicleAddress(r->vehicle);
        std::wstring a = COMMONVEHICLE_GetDevStr(v, 11);
        return W(a.empty() ? FormatGPSToStr(*gps) : a);
    }
    case 3: {
        std::wstring text = FormatGpsSpeedAndDirection(*gps), status, alarm;
        COMMON_FormatSpeedStatus2Str(*gps, status, alarm);
        COMMON_AddStringStatus(text, status, L",");
        return W(text);
    }
    case 4: {
        // When the main device and the vehicle disagree about being online, it is the other device
        // that carries the connection. With the main device offline and the vehicle online, for
        // example, the alarm text is made from the other device, if there is one.
        FleetHandle dev = main;
        // the main device's online state (device attribute 15) against the vehicle's
        // (any device online, vehicle attribute 17)
        if (main && (COMMONDEV_GetDevInt(main, 15) != 0) != (COMMONVEHICLE_GetDevInt(v, 17) != 0))
            if (FleetHandle other = COMMONVEHICLE_GetOtherInTwoDev(v, main)) dev = other;
        std::wstring status, alarm, other;
        COMMON_FormatStatus2String(*gps, dev, status, alarm, other, 0);
        COMMONVEHICLE_SetAlarm(v, alarm.empty() ? 0 : 1);
        return W(alarm);
    }
    case 5: {
        std::wstring acc, accAlarm;
        COMMON_FormatACCStatus2Str(*gps, main, acc, accAlarm);
        if (COMMONVEHICLE_GetDevInt(v, 48)) {
            const unsigned fuel = gps->Oil();
            acc += L"," + CLanguage::GetInstance()->GetString(39665) + FormatYouliang2String(fuel);
        }
        acc += L"," + GetNetWorkStatus(int(gps->NetworkType()));
        // The state in brackets is the vehicle's, so it reads online as soon as any of its devices
        // is.
        const std::wstring state = CLanguage::GetInstance()->GetString(COMMONVEHICLE_GetDevInt(v, 17) ? 20012 : 19994);
        return W(L"(" + state + L")" + acc);
    }
    case 6: return gps->uiMileage ? W(FormatLiCheng2String(*gps)) : QString();
    case 7: {
        std::wstring antenna, aAlarm, disk, dAlarm;
        COMMON_FormatAntennaStatus2Str(*gps, main, antenna, aAlarm);
        COMMON_Format3GAndHDDStatus2Str(*gps, v, disk, dAlarm);
        COMMON_AddStringStatus(antenna, disk, L",");
        return W(antenna);
    }
    default: return {};
    }
}

// To be called after rows were added or removed: the list draws by count and asks MonitorText for
// the cells, so an old count would leave rows missing or ask for rows that are gone. The tab
// header is redrawn only when the counts have changed.
void CDlgPaneEvent::SetMonitorCount() {
    monitorList_.SetItemCountEx(monitor_.Count());
    monitorList_.Invalidate();
    if (monitor_.TakeCountsChanged()) InvalidateTab();
}

// The result is 1 even when the list did not change, so it does not tell whether a row was added.
int CDlgPaneEvent::AddVehiRunning(fleetbase::VehicleId vehicle, bool atTop, bool forceMap) {
    if (monitor_.Add(vehicle, atTop, forceMap)) SetMonitorCount();
    return 1;
}

void CDlgPaneEvent::AddStartRow(fleetbase::VehicleId vehicle) {
    if (!monitor_.AddForRecount(vehicle)) return;
    // the check adds thousands of rows a turn: the list takes their count once
    if (!startRowsCountPosted_) startRowsCountPosted_ = PostMessage(kMsgStartRowsCount) != 0;
    // If the message could not be posted, nobody would set the count later, so it is set at once.
    if (!startRowsCountPosted_) SetMonitorCount();
}

// True only once the indicator exists, has its window and is on screen. RunBulkStep can thus use
// loading_ without further tests after asking this.
bool CDlgPaneEvent::BusyVisible() const { return loading_ && loading_->widget() && loading_->IsWindowVisible(); }

// Applies a small change at once and queues a large one for RunBulkStep. The vehicles are taken by
// value and moved into the job, so the caller's list may go away while slices are still running.
void CDlgPaneEvent::QueueBulk(bool add, std::vector<fleetbase::VehicleId> vehicles) {
    if (vehicles.empty()) return;
    // A small change also waits when jobs are queued, which keeps the order of requests: removing
    // one vehicle during a bulk addition must not run before the slice that adds it.
    if (int(vehicles.size()) <= kBusyThreshold && bulk_.empty()) {
        if (add) monitor_.AddMany(vehicles);
        else monitor_.RemoveMany(vehicles);
        SetMonitorCount();
        if (add && tabMonitor_ >= 0 && COMMONLAYOUT_IsShowLayoutWnd(kLayoutMap)) SelectTab(tabMonitor_);
        return;
    }
    // Windows on the GUI thread only: a big change runs there in slices, each slice
    // posting the next, with the busy indicator over the pane meanwhile.
    if (int(vehicles.size()) > kBusyThreshold && !BusyVisible() && widget()) {
        if (!loading_) loading_ = std::make_unique<fdclient::CDlgLoading>(this);
        if (!loading_->widget()) loading_->Create(fdclient::CDlgLoading::IDD, this);
        loading_->ShowLoading(this);
        ++busyShows_;
        bulkStart_ = port::GetTickCount();
    }
    bulk_.push_back(BulkJob{add, std::move(vehicles), 0});
    // Only the first job posts a step; later ones are reached by the step already under way.
    // Posting for each job would start several chains working on the same queue.
    if (bulk_.size() == 1) PostMessage(kMsgBulkStep);
}

// Works off one slice of the first job and posts itself again while jobs remain, so that input and
// painting get their turn in between.
void CDlgPaneEvent::RunBulkStep() {
    if (bulk_.empty()) return;
    BulkJob& job = bulk_.front();
    // The last slice is cut to what is left: with 250 vehicles and a slice of 100 the ends would
    // be 100, 200 and 250.
    const size_t end = std::min(job.vehicles.size(), job.pos + kBulkSlice);
    const std::vector<fleetbase::VehicleId> slice(job.vehicles.begin() + long(job.pos),
                                                  job.vehicles.begin() + long(end));
    if (job.add) monitor_.AddMany(slice);
    else monitor_.RemoveMany(slice);
    job.pos = end;
    const bool done = job.pos >= job.vehicles.size();
    // Copied because pop_front destroys the job that the reference points to; job must not be used
    // after the next line.
    const bool added = job.add;
    if (done) bulk_.pop_front();
    SetMonitorCount();
    if (done && added && tabMonitor_ >= 0 && COMMONLAYOUT_IsShowLayoutWnd(kLayoutMap)) SelectTab(tabMonitor_);
    if (BusyVisible()) {
        // The indicator goes away when the queue is empty or its time is up. In the second case
        // the remaining slices go on without it.
        if (bulk_.empty() || port::GetTickCount() - bulkStart_ >= kBusyCapMs) {
            loading_->HideLoading();
        } else if (CWnd* text = loading_->GetDlgItem(fdclient::CDlgLoading::IDC_TEXT)) {
            // how far the first queued change is
            const BulkJob& j = bulk_.front();
            // The figure belongs to the job now in front, so it starts again when the next one
            // begins: 500 of 2000 vehicles done shows 25%. The lower bound of 1 keeps the division
            // from meeting a zero.
            text->SetWindowText(QStringLiteral("%1%").arg(int(j.pos * 100 / std::max<size_t>(1, j.vehicles.size()))));
        }
    }
    if (!bulk_.empty()) PostMessage(kMsgBulkStep);
}

// Ids of 0 are dropped before queueing, so they count neither towards the busy threshold nor in
// the percentage. A list with nothing else in it does nothing.
void CDlgPaneEvent::AddVehiRunningList(const std::vector<fleetbase::VehicleId>& vehicles) {
    std::vector<fleetbase::VehicleId> known;
    known.reserve(vehicles.size());
    for (fleetbase::VehicleId vehicle : vehicles)
        if (vehicle.value) known.push_back(vehicle);
    QueueBulk(true, std::move(known));
}

void CDlgPaneEvent::DelVehiRunning(fleetbase::VehicleId vehicle) {
    fdlog::WriteModuleLog(2, "CDlgPaneEvent::DelVehiRunning before");
    if (monitor_.Remove(vehicle)) SetMonitorCount();
    fdlog::WriteModuleLog(2, "CDlgPaneEvent::DelVehiRunning after");
}

void CDlgPaneEvent::DelDevList(const std::vector<fleetbase::VehicleId>& vehicles) {
    fdlog::WriteModuleLog(2, "DelDevList before DelVehiRunning");
    std::vector<fleetbase::VehicleId> known;
    for (fleetbase::VehicleId vehicle : vehicles)
        if (vehicle.value) known.push_back(vehicle);
    QueueBulk(false, std::move(known));
    fdlog::WriteModuleLog(2, "DelDevList after DelVehiRunning");
}

void CDlgPaneEvent::ClearVehiRunning() {
    monitor_.Clear();
    SetMonitorCount();
}

void CDlgPaneEvent::UpdateVehiRunning(fleetbase::VehicleId vehicle) {
    if (monitor_.Find(vehicle)) monitor_.Refresh(vehicle, true, true);
    if (monitor_.TakeCountsChanged()) InvalidateTab();
    monitorList_.Invalidate();
}

// Makes the vehicle's row the only selected one and scrolls to it. It returns false, leaving the
// selection as it is, when the vehicle is not monitored.
bool CDlgPaneEvent::SelectMonitorRow(fleetbase::VehicleId vehicle) {
    const int index = monitor_.IndexOf(vehicle);
    if (index < 0) return false;
    // (one pass over the row states: asking for the next selected row again and again
    // walks a large list once per selected row)
    for (int i : monitorList_.GetSelectedRows())
        if (i != index) monitorList_.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    monitorList_.SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    monitorList_.SetSelectionMark(index);
    monitorList_.EnsureVisible(index, FALSE);
    return true;
}

// The vehicle is stored even when its id is 0, which leaves the list's selection alone.
void CDlgPaneEvent::SetVideoVehicle(fleetbase::VehicleId vehicle) {
    videoVehicle_ = vehicle;
    if (vehicle.value > 0) SelectMonitorRow(vehicle);
}

void CDlgPaneEvent::LocateVehiRunning(fleetbase::VehicleId vehicle) {
    CMonitorList::Row* row = monitor_.Find(vehicle);
    if (!row) return;
    SelectMonitorRow(vehicle);
    // The row may not have a map entry yet; this step comes before the test of mapEntry and shown
    // below so that the test sees the outcome.
    monitor_.EnsureOnMap(*row);
    FleetHandle v = Vehicle(vehicle);
    if (row->mapEntry && v && Gps(v) && row->shown) {
        if (map_) map_->ShowVehicle(row->mapEntry);
        FleetHandle main = MainDevice(v);
        if (devices_ && main) devices_->SetStatusDevice(vehicle);
    }
}

void CDlgPaneEvent::OnMonitorClick(int row) {
    const CMonitorList::Row* r = monitor_.At(row);
    if (!r) return;
    const fleetbase::VehicleId vehicle = r->vehicle;
    CMonitorList::Row* mutableRow = monitor_.Find(vehicle);
    monitor_.EnsureOnMap(*mutableRow);
    if (mutableRow->mapEntry && mutableRow->shown && Gps(Vehicle(vehicle)) && map_)
        map_->ShowVehicle(mutableRow->mapEntry);
    if (devices_) devices_->SelectDevice(vehicle);
    FleetHandle main = MainDevice(Vehicle(vehicle));
    if (devices_ && main) devices_->SetStatusDevice(vehicle);
}

// Starts classifying the rows anew and returns at once; RunRecountSlice does the work. The serial
// goes along with the message, so a step still in the queue from an earlier run no longer matches
// and does nothing.
void CDlgPaneEvent::RefreshMonitorRows() {
    // a whole fleet of rows is classified again a slice at a time, each slice posting
    // the next; a new request starts the work again
    StopRecount();
    auto work = std::make_shared<RecountWork>();
    work->job = monitor_.StartRecount();
    work->serial = ++recountSerial_;
    recount_ = work;
    PostMessage(kMsgRecountStep, WPARAM(work->serial));
}

void CDlgPaneEvent::StopRecount() { recount_.reset(); }

void CDlgPaneEvent::RunRecountSlice(uint32_t serial) {
    if (!recount_ || !m_hWnd || recount_->serial != serial) return;  // a step of a recount begun again
    // A reference into the object recount_ owns, so the final reset must stay the last use of it.
    RecountWork& work = *recount_;
    const uint32_t start = port::GetTickCount();
    const uint32_t budget = portui::SliceBudgetMs(kRefreshSliceMs);
    constexpr size_t kChunk = 64;  // rows between two looks at the clock (a row takes up to 20 us)
    // The clock is looked at after a chunk, so each step handles at least one chunk and the work
    // ends even with a tiny budget. For 200 vehicles the chunks end at 64, 128, 192 and 200.
    do {
        const size_t end = std::min(work.job.vehicles.size(), work.next + kChunk);
        // the rows of this chunk as the job saw them; rows removed or classified again
        // meanwhile keep what they have, and so do rows classified under the fleet as it
        // is now (those the start's check of the online vehicles has just added)
        CMonitorList::RecountJob part;
        for (size_t k = work.next; k < end; ++k) {
            if (monitor_.ClassifiedUnderThisFleet(work.job.vehicles[k])) continue;
            // The two lists run in parallel: entry n of classified belongs to entry n of vehicles,
            // so both must be filled together.
            part.vehicles.push_back(work.job.vehicles[k]);
            part.classified.push_back(work.job.classified[k]);
        }
        if (!part.vehicles.empty()) {
            monitor_.ClassifyRows(part);
            monitor_.FinishRecount(part);
        }
        work.next = end;
    } while (work.next < work.job.vehicles.size() && port::GetTickCount() - start < budget);
    if (monitor_.TakeCountsChanged()) InvalidateTab();
    if (work.next < work.job.vehicles.size()) {
        PostMessage(kMsgRecountStep, WPARAM(serial));
        return;
    }
    recount_.reset();
}

// Vehicles without a monitor row are passed over, so their tree icons are not marked as monitored.
void CDlgPaneEvent::MarkMonitoredInTree(const std::vector<fleetbase::VehicleId>& vehicles) {
    if (!devices_) return;
    for (fleetbase::VehicleId vehicle : vehicles)
        if (monitor_.Find(vehicle)) devices_->UpdateTreeIcons(vehicle, true);
}

void CDlgPaneEvent::UpdateDeviceListStatus(const std::set<fleetbase::DeviceId>& deviceIds, uint32_t budgetMs) {
    LogRefresh(RefreshBatch(deviceIds, budgetMs));
}

// Refreshes the rows of the given devices within the time budget and returns how many vehicles
// were collected. The tree gets driver names for the whole set but new states only for the
// collected vehicles. It writes no log line, so RunRefreshSlice can add up several calls and log
// once.
int CDlgPaneEvent::RefreshBatch(const std::set<fleetbase::DeviceId>& deviceIds, uint32_t budgetMs) {
    StateDriven driven(*this);
    const std::vector<fleetbase::VehicleId> collected = monitor_.UpdateDeviceListStatus(deviceIds, budgetMs);
    if (devices_) {
        devices_->ShowDriverNames(deviceIds);
        if (!collected.empty()) devices_->UpdateDeviceListStatus(collected);
    }
    if (monitor_.TakeCountsChanged()) InvalidateTab();
    return int(collected.size());
}

void CDlgPaneEvent::LogRefresh(int collected) {
    // the online count walks the whole fleet: once per batch, not per slice
    fdlog::WriteModuleLog(2, "UpdateDeviceListStatus:%d/%d", collected, devices_ ? devices_->OnlineVehicles() : 0);
}

void CDlgPaneEvent::OnMonitorTimer() {
    // the session lost or back (or the fleet's states changed): the header says so
    const uint64_t changes = fleetbase::status::CFleetCountBoard::Instance().Changes();
    if (changes != boardChanges_) {
        boardChanges_ = changes;
        InvalidateTab();
    }
    const int period = COMMONINI_ReadIniInt(kIniGpsUpdate);
    // A value of 0 or more in refreshLeftMs_ means a round is running, and a second must not start
    // over it. The wait has to be exceeded: with a period of 5000, an elapsed time of 5000 still
    // returns and 5001 goes on.
    if (refreshLeftMs_ >= 0 || period == 0 || port::GetTickCount() - lastRefresh_ <= uint32_t(period)) return;
    // The timer rests during a round; whichever way the round ends, it is set again and
    // lastRefresh_ is renewed, so the period counts from the end of a round.
    KillTimer(kTimerRefresh);
    if (devices_ && devices_->GpsSubscribed()) {
        // one round takes the running-state channel's budget, a slice at a time
        uint32_t budget = 0;
        CVehicleRunning::Instance().ForSubscribed([&](const std::set<fleetbase::DeviceId>&, int batch) { budget = uint32_t(batch); });
        refreshLeftMs_ = int32_t(budget);
        // -1 means no batch has run yet, which RunRefreshSlice tells apart from a batch that
        // collected 0 vehicles.
        refreshCollected_ = -1;
        RunRefreshSlice();
        return;
    }
    lastRefresh_ = port::GetTickCount();
    SetTimer(kTimerRefresh, 1000);
}

void CDlgPaneEvent::RunRefreshSlice() {
    // After a round refreshLeftMs_ is -1, so a step timer that fires late does nothing here.
    if (refreshLeftMs_ < 0 || !m_hWnd) return;
    const uint32_t slice = portui::SliceBudgetMs(std::min<uint32_t>(kRefreshSliceMs, uint32_t(refreshLeftMs_)));
    const uint32_t start = port::GetTickCount();
    bool more = false;
    CVehicleRunning::Instance().ForSubscribed([&](const std::set<fleetbase::DeviceId>& devices, int) {
        // The max turns the starting -1 into 0 before adding: a first batch of 12 gives 12, not
        // 11.
        refreshCollected_ = std::max(refreshCollected_, 0) + RefreshBatch(devices, slice);
        more = monitor_.BatchPosition() != 0;
    });
    monitorList_.Invalidate();
    // At least 1 ms is charged even when the clock has not moved, so the budget shrinks with every
    // slice and the round must end. With 300 ms left, a slice of 40 ms leaves 260.
    refreshLeftMs_ -= int32_t(std::max<uint32_t>(port::GetTickCount() - start, 1));
    // If the step timer cannot be set, the round is closed below; returning would leave it open
    // with no timer to carry it on.
    if (more && refreshLeftMs_ > 0 && SetTimer(kTimerRefreshStep, 0)) {
        // the next slice waits on a zero timer, in turn with the other timers: a
        // chain of posted messages would run two slices between them
        return;
    }
    // the round is over (every device seen, or its budget spent: the next round
    // goes on from where this one stopped); its slices make one batch
    if (refreshCollected_ >= 0) LogRefresh(refreshCollected_);
    refreshLeftMs_ = -1;
    lastRefresh_ = port::GetTickCount();
    SetTimer(kTimerRefresh, 1000);
}

// Asks the geocoder for the address of the vehicle's present position. MonitorText calls it each
// time the address cell is drawn, so the tests at its start are what keeps repeated drawing from
// sending repeated requests.
void CDlgPaneEvent::ParseVehicleAddress(fleetbase::VehicleId vehicle) {
    FleetHandle v = Vehicle(vehicle);
    const _tagGPSVehicleGps* gps = Gps(v);
    if (!v || !gps || COMMONVEHICLE_GetDevInt(v, 36)) return;
    if (COMMONVEHICLE_IsParseAddressGpsSame(v, gps->nLongitude, gps->nLatitude) && !COMMONVEHICLE_GetDevInt(v, 9)) return;
    // Position and state are stored before the request goes out, because the answer comes from
    // another thread and its handler clears the state.
    COMMONVEHICLE_SetParseAddressGps(v, gps->nLongitude, gps->nLatitude);
    COMMONVEHICLE_SetParseAddressState(v, 1);
    // The request carries the vehicle's id and not its handle, since the vehicle may be gone when
    // the answer arrives. A request that is not accepted brings no answer, so the state is cleared
    // here.
    if (!COMMONADDRPARSE_AddGPSAddressParse(AddressAnswer, reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), vehicle.value,
                                            gps->nLongitude, gps->nLatitude))
        COMMONVEHICLE_SetParseAddressState(v, 0);
}

// Runs on the pane's side with the copy that AddressAnswer posted. A failed or empty answer leaves
// the address already stored, but the state is cleared in either case so that the vehicle can be
// asked for again.
void CDlgPaneEvent::OnVehicleAddress(const VehicleAddress& a) {
    FleetHandle v = Vehicle(a.vehicle);
    if (!v) return;
    if (a.result && !a.address.empty()) {
        COMMONVEHICLE_SetGPSAddress(v, a.address);
        COMMONVEHICLE_SetGPSCity(v, a.city);
        if (monitor_.Find(a.vehicle)) {
            const int row = monitor_.IndexOf(a.vehicle);
            if (row >= 0) monitorList_.RedrawItems(row, row);
        }
    }
    COMMONVEHICLE_SetParseAddressState(v, 0);
    COMMONVEHICLE_SetParseAddressSuc(v, a.result && !a.address.empty() ? 1 : 0);
}

void CDlgPaneEvent::AddGroupToMonitor(int group, int onlineMask) {
    if (!COMMONMGRVEHI_CheckGroupID(group)) return;
    FleetHandle* array = nullptr;
    int count = 0;
    // The array is allocated by the call and released in IdsOf, so every path after it must go
    // through IdsOf.
    COMMONMGRVEHI_GetGroupAllDev(group, &array, count, onlineMask, 0x1111, 0x11);
    QueueBulk(true, IdsOf(array, count));
}

void CDlgPaneEvent::RemoveGroupFromMonitor(int group, int onlineMask) {
    if (!COMMONMGRVEHI_CheckGroupID(group)) return;
    FleetHandle* array = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetGroupAllDev(group, &array, count, onlineMask, 0x1111, 0x11);
    QueueBulk(false, IdsOf(array, count));
}

void CDlgPaneEvent::AddAllToMonitor(int online) {
    FleetHandle* array = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&array, count, online ? 1 : 0x10, 0x1111, 0x11);
    QueueBulk(true, IdsOf(array, count));
}

void CDlgPaneEvent::RemoveAllFromMonitor(int online) {
    FleetHandle* array = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&array, count, online ? 1 : 0x10, 0x1111, 0x11);
    QueueBulk(false, IdsOf(array, count));
}

void CDlgPaneEvent::AddEditionVehicles(int onlineMask) {
    // With an edition whose IsVersion holds, nothing is added; with no edition object at all the
    // vehicles are added.
    if (monitorEdition_ && monitorEdition_->IsVersion()) return;
    FleetHandle* array = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&array, count, onlineMask, 0x1111, 0x11);
    QueueBulk(true, IdsOf(array, count));
}

void CDlgPaneEvent::RemoveDevsFromMonitor(int onlineMask) {
    FleetHandle* array = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&array, count, onlineMask, 0x1111, 0x11);
    QueueBulk(false, IdsOf(array, count));
}

void CDlgPaneEvent::AddVirtualGroupToMonitor(int group, int onlineMask) {
    if (!devices_) return;
    std::vector<fleetbase::VehicleId> vehicles;
    for (const fleetbase::VehicleId member : devices_->VirtualGroupMembers(group)) {
        FleetHandle v = Vehicle(member);
        const bool online = v && COMMONVEHICLE_GetDevInt(v, 17);
        // Bit 1 of the mask takes vehicles that are online and bit 0x10 those that are not, so
        // 0x11 takes both. Members the fleet does not know are left out under any mask.
        if (v && ((online && (onlineMask & 1)) || (!online && (onlineMask & 0x10)))) vehicles.push_back(member);
    }
    // The whole group is added within this call, without the slices and the busy indicator of
    // QueueBulk.
    monitor_.AddMany(vehicles);
    SetMonitorCount();
}

void CDlgPaneEvent::RemoveVirtualGroupFromMonitor(int group, int onlineMask) {
    if (!devices_) return;
    for (const fleetbase::VehicleId member : devices_->VirtualGroupMembers(group)) {
        FleetHandle v = Vehicle(member);
        const bool online = v && COMMONVEHICLE_GetDevInt(v, 17);
        if (v && ((online && (onlineMask & 1)) || (!online && (onlineMask & 0x10)))) monitor_.Remove(member);
    }
    // Set once after the loop, so the list is given its new count and redrawn a single time
    // however many members were removed.
    SetMonitorCount();
}
