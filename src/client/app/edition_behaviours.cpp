/*
 * Tells the client which edition bits are on and carries out what two of the editions change.
 * Operations such as ShowAlarmPicWnd return 0 when their edition is off and 1 when it is on, even
 * if the window passed is null, so the caller learns whether the edition applies and not whether
 * something was done. The alarm picture list is shared state: the first window to open it becomes
 * its owner, and other windows are turned away until the list is closed or deleted.
 */
#include "edition_behaviours.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cstring>

#include "alarm_pic_list.h"
#include "app_texts.h"
#include "client/alarm/ui/dlg_alarm_shield_set.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/video/dlg_pane_view.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fdapp {

using namespace portui;

namespace {
using namespace edition;
// The false in each row is only a start value; EditionTable fills in the real state on a copy. The
// effect texts are read as Latin-1 by EditionSummary, so they must stay within it.
constexpr EditionRow kKnown[] = {
    {kReduced, false, "no status strip texts"},
    {kNoStatistics, false, "no disk alarm and statistics texts"},
    {kSkin5, false, "login skin 5; online rate from the lost rate"},
    {kTwoTextDeviceTab, false, "device tab caption from two texts"},
    {kLostRate, false, "online rate from the lost rate"},
    {kCallStatus, false, "call status tab, no channel groups"},
    {kFramed, false, "framed arrangement, real-time strip, white texts"},
    {kPwik, false, "line and custom queries instead of alarm shields"},
    {kUndefine, false, "alarm picture window, slower track playback"},
    {kNoRealStrip, false, "no real-time strip in the bottom bar"},
    {kFixedTop, false, "fixed-top arrangement, device pane only on the system page"},
    {kResizeBorders, false, "resize borders"},
    {kSkin23, false, "login skin 23"},
    {kSkin25, false, "login skin 25 with web and mobile links"},
};
}  // namespace


std::vector<EditionRow> EditionTable() {
    std::vector<EditionRow> rows;
    for (EditionRow r : kKnown) {
        r.on = COMMONVERSION_IsVersions(r.bit) != 0;
        rows.push_back(r);
    }
    return rows;
}

// Lists the bits that are on as "bit (effect)", separated by commas, and gives "standard" when
// none is.
QString EditionSummary() {
    QString s;
    for (const EditionRow& r : EditionTable())
        if (r.on) s += QStringLiteral("%1%2 (%3)").arg(s.isEmpty() ? QString() : QStringLiteral(", ")).arg(r.bit).arg(QString::fromLatin1(r.effect));
    return s.isEmpty() ? QStringLiteral("standard") : s;
}

// The language guarantees that a local static is built once, even when several threads make the
// first call together.
CVersionForPwik& CVersionForPwik::Instance() {
    static CVersionForPwik v;
    return v;
}

int CVersionForPwik::IsVersion() const { return COMMONVERSION_IsVersions(edition::kPwik); }

// The map is emptied after its objects are deleted, so no handle to a deleted group stays behind.
// In other editions the map is left untouched.
int CVersionForPwik::DeleteGroups(std::map<int, FleetHandle>& groups) const {
    if (!IsVersion()) return 0;
    for (auto& [id, handle] : groups) COMMONFACTORYGROUP_DeleteObject(handle);
    groups.clear();
    return 1;
}

// ---- edition 16 ------------------------------------------------------------------

struct CVersionForUndefine::Owner final : IAlarmPicOwner {
    // Passes the list's redraws and status texts on to one window. The pointer is not owned, so
    // the list must let go of this object before the window is destroyed.
    explicit Owner(CPVFrameWnd* w) : wnd(w) {}
    void RedrawView() override { wnd->RedrawView(); }
    void SetStatusText(const std::wstring& text) override { wnd->SetStatusText(text); }
    CPVFrameWnd* wnd;
};

CVersionForUndefine& CVersionForUndefine::Instance() {
    static CVersionForUndefine v;
    return v;
}

// Defined here and not in the header, because the unique_ptr members need the full types of Owner
// and CAlarmPicList.
CVersionForUndefine::CVersionForUndefine() = default;

CVersionForUndefine::~CVersionForUndefine() { DeleteAlarmPicList(); }

int CVersionForUndefine::IsVersion() const { return COMMONVERSION_IsVersions(edition::kUndefine); }

// Returns null in other editions, for a view without a window, or when the creation fails. The new
// window is hidden and has a placeholder size; ShowAlarmPicWnd and MoveAlarmPicWnd give it its
// real state.
std::unique_ptr<CPVFrameWnd> CVersionForUndefine::CreateAlarmPicWnd(CDlgPaneView& view) {
    if (!IsVersion() || !view.m_hWnd) return nullptr;
    auto wnd = std::make_unique<CPVFrameWnd>(&view, -1);
    wnd->SetWindowType(kAlarmPicWindowType);
    if (!wnd->Create(&view, QRect(0, 0, 10, 10), kAlarmPicCtrlId, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN))
        return nullptr;
    wnd->ShowWindow(SW_HIDE);
    wnd->SetTitleText(AppText(16125).toStdWString());
    wnd->UpdateTitle();
    StartAlarmPicPreview(wnd.get());
    return wnd;
}

// The list goes first, because its worker and its owner object may still refer to the window.
// There is no edition test, so the clean-up works in any case.
void CVersionForUndefine::DestroyAlarmPic(std::unique_ptr<CPVFrameWnd>& wnd) {
    DeleteAlarmPicList();
    if (wnd) {
        if (wnd->m_hWnd) wnd->DestroyWindow();
        wnd.reset();
    }
}

// The order matters: the worker is stopped before its list is freed, and owner_ goes after the
// list that holds a bare pointer to it.
void CVersionForUndefine::DeleteAlarmPicList() {
    if (list_) list_->StopThread();
    list_.reset();
    ownerWnd_ = nullptr;
    owner_.reset();
}

int CVersionForUndefine::ShowAlarmPicWnd(CPVFrameWnd* wnd, int showCommand) {
    if (!IsVersion()) return 0;
    // showCommand counts only in layout type 3; in the others the window is hidden whatever the
    // caller asks for.
    if (wnd && wnd->widget()) wnd->ShowWindow(COMMONLAYOUT_GetCurLayoutType() == 3 ? showCommand : SW_HIDE);
    return 1;
}

int CVersionForUndefine::MoveAlarmPicWnd(CPVFrameWnd* wnd, const QRect& rect) {
    if (!IsVersion()) return 0;
    if (wnd && wnd->widget()) wnd->MoveWindow(rect);
    return 1;
}

int CVersionForUndefine::SetAlarmPicRatio(CPVFrameWnd* wnd, int ratio) {
    if (!IsVersion()) return 0;
    if (wnd) wnd->SetDisplayRatio(ratio);
    return 1;
}

int CVersionForUndefine::RelayoutAlarmPic(CPVFrameWnd* wnd) {
    if (!IsVersion()) return 0;
    if (wnd && wnd->widget()) wnd->Relayout();
    return 1;
}

int CVersionForUndefine::StartAlarmPicPreview(CPVFrameWnd* wnd) {
    if (!IsVersion()) return 0;
    if (wnd) wnd->StartPicturePreview(fleetbase::VehicleId(0));
    return 1;
}

int CVersionForUndefine::StartAlarmPicOf(CPVFrameWnd* wnd, fleetbase::VehicleId vehicleId) {
    if (!IsVersion()) return 0;
    if (wnd) wnd->StartPictureOf(vehicleId);
    return 1;
}

// The identity in the record may fill its whole array without a closing zero, so strnlen limits
// the length to the size of the field.
int CVersionForUndefine::PassPicture(const _tagGPSFile& record, CPVFrameWnd* wnd) {
    if (!IsVersion()) return 0;
    if (wnd) {
        // the record names the device that took the picture; the windows go by vehicle
        const FleetHandle vehicle = fleetbase::VehicleOfDevice(
            fleetbase::DeviceIdno(std::string(record.szVehiIDNO, strnlen(record.szVehiIDNO, sizeof record.szVehiIDNO))));
        wnd->OnNewPicture(fleetbase::VehicleIdOf(vehicle), record);
    }
    return 1;
}

// The list is made on the first request and used again later. If window A owns it, a call for
// window B returns 0 until CloseAlarmPicList frees the place; for the owner the result is that of
// Start.
int CVersionForUndefine::OpenAlarmPicList(CPVFrameWnd* wnd) {
    if (!IsVersion() || !wnd) return 0;
    if (!list_) list_ = std::make_unique<CAlarmPicList>(nullptr);
    if (!ownerWnd_) {
        owner_ = std::make_unique<Owner>(wnd);
        ownerWnd_ = wnd;
        list_->SetOwner(owner_.get());
    }
    return ownerWnd_ == wnd ? list_->Start() : 0;
}

// The worker stops before the owner is cleared, so it cannot report to a window that has let go.
// The list itself is kept for the next window, and the result is that of StopThread, not the
// edition's answer.
int CVersionForUndefine::CloseAlarmPicList() {
    if (!list_) return 0;
    const int stopped = list_->StopThread();
    list_->ClearOwner();
    ownerWnd_ = nullptr;
    return stopped;
}

// A picture for a window that does not own the list is dropped, yet the answer is still 1.
int CVersionForUndefine::QueuePicture(const _tagGPSFile& record, CPVFrameWnd* wnd) {
    if (!IsVersion()) return 0;
    if (list_ && wnd && ownerWnd_ == wnd) list_->Enqueue(record);
    return 1;
}

bool CVersionForUndefine::IsAlarmPicOwner(const CPVFrameWnd* wnd) const {
    return list_ && wnd && ownerWnd_ == wnd;
}

bool CVersionForUndefine::IsAlarmPicStarted(const CPVFrameWnd* wnd) const {
    // The owner test comes first because it also proves that list_ is not null.
    return IsAlarmPicOwner(wnd) && list_->IsStarted();
}

int CVersionForUndefine::DrawAlarmPic(QPainter& dc, const QRect& rect) {
    if (!IsVersion()) return 0;
    if (list_) list_->Draw(dc, rect);
    return 1;
}

bool CVersionForUndefine::IsAlarmPicWnd(const CPVFrameWnd* wnd) const {
    return IsVersion() && wnd && wnd->WindowType() == kAlarmPicWindowType;
}

int CVersionForUndefine::CloseAlarmPicWnds(CDlgPaneView& view, fleetbase::VehicleId vehicleId) {
    if (!IsVersion()) return 0;
    // Finds the group of four windows around the selected one: selection 6 gives 6 / 4 * 4 = 4, so
    // windows 4 to 7 are checked. With no selection, -1 is raised to 0 and the group is 0 to 3.
    const int first = std::max(0, view.Selected()) / 4 * 4;
    for (int i = first; i < first + 4; ++i) {
        CPVFrameWnd* w = view.GetFrameWnd(i);
        fleetbase::VehicleId vehicle;
        int chn = 0;
        // Windows that already show the wanted vehicle stay open, as do those that are idle or
        // have no channel.
        if (!w || !w->IsBusy() || !w->GetChannel(vehicle, chn) || vehicle == vehicleId) continue;
        w->ClosePreview();
        w->ForgetChannel();
    }
    return 1;
}

int CVersionForUndefine::GetPlaybackInterval(int& interval, int speed) const {
    if (!IsVersion()) return 0;
    // Speed 4 gives 500 ms and speed 3 gives 666, rounded down. Zero or a negative speed counts as
    // 1, which avoids a division by zero and gives 2000.
    interval = 2000 / (speed > 0 ? speed : 1);
    return 1;
}

int CVersionForUndefine::RemoveSelectedAlarm(CDlgPaneEvent& pane) {
    if (!IsVersion()) return 0;
    pane.RemoveSelectedAlarm();
    return 1;
}

int CVersionForUndefine::MarkSelectedAlarm(CDlgPaneEvent& pane) {
    if (!IsVersion()) return 0;
    pane.MarkSelectedAlarm(AppText(19981).toStdWString());
    return 1;
}

// What the edition does at this point is save the page's shield settings; no list is shown from
// here.
int CVersionForUndefine::ShowDevChnList(CDlgAlarmShiledSet& page) {
    if (!IsVersion()) return 0;
    page.SaveShield();
    return 1;
}

}  // namespace fdapp
