// The device message tab (pushed device records and custom alarms) and the capture
// tab (pictures taken from video windows, playback and device commands).
#include <QtCore/QString>

#include <cstring>

#include "client/alarm/alarm_plugin_mgr.h"
#include "dlg_pane_event.h"
#include "event_pane_texts.h"
#include "event_pane_links.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "port/codepage.h"

using namespace portui;

namespace {

// Works for fields that are fixed-width arrays inside a record: the width is passed along because
// the pointer alone doesn't carry it.
QString NarrowText(const char* field, size_t width) {
    return QString::fromStdWString(port::AnsiToWide(alarmrec::FieldText(field, width)));
}

}  // namespace

// Takes ownership of a finished row. The list control is told only the new count; the cell texts
// are fetched by index through DevMsgText, so the count must be set again after each change to
// devMsgs_.
void CDlgPaneEvent::AddDevMsgRow(std::unique_ptr<DevMsgRow> row) {
    // a full list lets its oldest row go (the record with it)
    while (int(devMsgs_.size()) >= kMaxDevMessages) devMsgs_.pop_back();
    // Index 0 is the newest message, which is why the trimming above takes from the back.
    devMsgs_.push_front(std::move(row));
    devMsgList_.SetItemCountEx(int(devMsgs_.size()));
    devMsgList_.Invalidate();
    // the older generation's pane has no tab for them until the first one comes
    if (tabDevMsg_ < 0 && tabs_) tabDevMsg_ = tabs_->InsertItem(PaneText(20045), &devMsgList_);
    // Comes after the insertion above, so a first message already has a valid tab index to alert.
    SetTabAlert(tabDevMsg_);
}

// The record is read by byte offset: the device number in bytes 0 to 31, a packed time in bytes
// 140 to 143 and the message text from byte 156 to the end. An unknown device still gets a row,
// with its raw number in the first column.
void CDlgPaneEvent::AddPushRecord(std::unique_ptr<PushRecord> record) {
    if (!record) return;
    auto row = std::make_unique<DevMsgRow>();
    const std::string idno = alarmrec::FieldText(record->bytes, 32);
    FleetHandle vehicle = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
    FleetHandle device = vehicle ? COMMONVEHICLE_GetDevice(vehicle, idno.c_str()) : FleetHandle{};
    row->texts[0] = device && vehicle ? W(COMMONVEHICLE_GetDevStr(vehicle, 1)) : NarrowText(record->bytes, 32);
    row->texts[1] = PaneText(84213);
    uint32_t packed = 0;
    // Copied rather than read through a cast pointer, since the byte array promises no alignment
    // for a uint32_t.
    std::memcpy(&packed, record->bytes + 140, 4);
    row->texts[2] = GpsTimeText(packed);
    row->texts[3] = NarrowText(record->bytes + 156, sizeof record->bytes - 156);
    // The record moves last because the texts above are read from its bytes.
    row->push = std::move(record);
    AddDevMsgRow(std::move(row));
}

// Unlike a pushed record, an alarm whose device can't be found is dropped without a row, as the
// formatting below needs the device's id.
void CDlgPaneEvent::AddCustomAlarmRecord(std::unique_ptr<_tagGPSVehicleAlarm> record) {
    if (!record) return;
    const std::string idno = alarmrec::DevIdno(*record);
    FleetHandle owner = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
    FleetHandle device = owner ? COMMONVEHICLE_GetDevice(owner, idno.c_str()) : FleetHandle{};
    if (!device) return;
    const fleetbase::DeviceId deviceId = fleetbase::DeviceIdOf(device);
    auto row = std::make_unique<DevMsgRow>();
    row->texts[2] = GpsTimeText(record->Time.uiTime);
    _tagAlarmTypeText typeText{};
    char16_t description[260] = {};
    CAlarmPluginMgr::Instance().FormatAlarmString(alarmrec::View(*record), deviceId, &typeText, description, 260);
    // Both buffers are read up to their first zero, so the last element is forced to zero before
    // the conversion.
    typeText.szTypeText[259] = 0;
    description[259] = 0;
    row->texts[1] = QString::fromUtf16(typeText.szTypeText);
    row->texts[3] = QString::fromUtf16(description);
    FleetHandle vehicle = fleetbase::VehicleOfDevice(deviceId);
    row->texts[0] = vehicle ? W(COMMONVEHICLE_GetDevStr(vehicle, 1)) : QString::fromStdString(idno);
    row->alarm = std::move(record);
    AddDevMsgRow(std::move(row));
}

QString CDlgPaneEvent::DevMsgText(int row, int col) const {
    if (row < 0 || row >= int(devMsgs_.size())) return {};
    const DevMsgRow& r = *devMsgs_[size_t(row)];
    if (col >= 0 && col < 4) return r.texts[col];
    // The row's address serves as its key: the row is held by pointer, so the key stays the same
    // while newer messages shift its index.
    if (col == 4) return QString::number(reinterpret_cast<uintptr_t>(&r));
    return {};
}

QString CDlgPaneEvent::CaptureText(int row, int col) const {
    if (row < 0 || row >= int(captures_.size())) return {};
    const CaptureRow& r = *captures_[size_t(row)];
    if (col >= 0 && col < 7) return r.texts[col];
    return {};
}

// The record must not be null. It is either moved into the new row or freed on return.
void CDlgPaneEvent::OnPicture(std::unique_ptr<PictureRecord> record) {
    record->path[259] = 0;
    std::wstring path = port::Utf16ToWide(record->path);
    const fleetbase::VehicleId vehicleId(record->vehicleId);
    // From here on the path is the one SaveToCaptureFolder returned, and that is what the
    // duplicate check and the row use.
    if (snapshot_) path = snapshot_->SaveToCaptureFolder(vehicleId, record->channel, path);
    record->time = EventTimeNow();
    // Only the newest row is compared; the same path further down doesn't stop a new row.
    if (!captures_.empty() && captures_.front()->texts[6] == QString::fromStdWString(path)) {
        SelectEventRow(0);
        return;  // the same picture is already at the top; its record goes here
    }
    SetTabAlert(tabCapture_);
    // Cut to 259 characters so that the cleared array keeps a zero at the end.
    const std::u16string moved = port::WideToUtf16(path).substr(0, 259);
    std::memset(record->path, 0, sizeof record->path);
    std::memcpy(record->path, moved.data(), moved.size() * sizeof(char16_t));
    auto row = std::make_unique<CaptureRow>();
    // Numbers grow with age reversed: with two pictures listed the new one becomes 3 and stands at
    // index 0.
    row->texts[0] = QString::number(int(captures_.size()) + 1);
    row->texts[1] = QString::fromStdWString(FormatEventTime(record->time));
    FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    if (vehicle) {
        row->texts[2] = W(COMMONVEHICLE_GetDevStr(vehicle, 1)) + "(" + W(COMMONVEHICLE_GetDevStr(vehicle, 2)) + ")";
        row->texts[3] = W(COMMONVEHICLE_GetDevStr(vehicle, 3, record->channel));
        row->texts[4] = PaneText(record->textId);
        row->texts[5] = PaneText(record->flag == 0 ? 69514 : 69515);
        row->texts[6] = QString::fromStdWString(path);
        row->record = std::move(record);
    }
    // a picture of an unknown vehicle keeps only its number and time; its record goes
    captures_.push_front(std::move(row));
    captureList_.SetItemCountEx(int(captures_.size()));
    // The new row pushes the others down by one, so a shown row 2 becomes 3; -1 means none is
    // shown and stays.
    captureShown_ = captureShown_ >= 0 ? captureShown_ + 1 : -1;
    if (captures_.front()->record) {
        // Index -1 addresses all rows, so the old selection is gone before row 0 gets it.
        captureList_.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        captureList_.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        captureList_.SetSelectionMark(0);
    }
    captureList_.Invalidate();
}

// A row without a record has no picture to show and leaves captureShown_ as it was.
void CDlgPaneEvent::ShowCaptureRow(int row) {
    if (row < 0 || row >= int(captures_.size())) return;
    const CaptureRow& r = *captures_[size_t(row)];
    if (!r.record) return;
    captureShown_ = row;
    const int count = int(captures_.size());
    // Counts from the oldest, matching the number column: of 5 rows, row 0 reads 5/5 and row 4
    // reads 1/5.
    const QString caption = PaneText(r.record->textId) + QString::asprintf(" %d/%d", count - row, count);
    if (snapshot_)
        snapshot_->ShowPicture(fleetbase::VehicleId(r.record->vehicleId), r.record->channel, caption.toStdWString(),
                               r.texts[6].toStdWString());
}

int CDlgPaneEvent::GetSelectedEventRow() const { return captureList_.GetSelectionMark(); }

// Steps past either end wrap round: with 4 rows, index 4 selects row 0 and -1 selects row 3. With
// fewer than two rows nothing changes.
void CDlgPaneEvent::SelectEventRow(int index) {
    const int count = int(captures_.size());
    if (count < 2) return;
    if (index >= count) index = 0;
    if (index < 0) index = count - 1;
    const int mark = captureList_.GetSelectionMark();
    if (mark >= 0) captureList_.SetItemState(mark, 0, LVIS_SELECTED | LVIS_FOCUSED);
    captureList_.SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    captureList_.SetSelectionMark(index);
    captureList_.EnsureVisible(index, FALSE);
}

void CDlgPaneEvent::ClearMsgLists() {
    captures_.clear();
    captureList_.SetItemCountEx(0);
    devMsgs_.clear();
    devMsgList_.SetItemCountEx(0);
}
