#pragma once
// Two customer editions change the client in many small places; those places ask
// these holders, whose operations act only when their edition bit is set and
// return whether it is (edition 15: CVersionForPwik, edition 16: CVersionForUndefine).
// EditionTable lists what Versions.ini turns on, for the start-up log.
#include <QtCore/QString>

#include <map>
#include <memory>
#include <vector>

#include "client/alarm/ui/alarm_edition.h"
#include "client/devtree/pane_links.h"
#include "client/map/ui/dlg_pane_track_back_control.h"
#include "client/video/pv_frame_wnd.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/editions.h"
#include "port/ui/portui.h"

class CAlarmPicList;

namespace fdapp {


// The edition bits set in Versions.ini (bit, sub-edition bits) as a readable table.
struct EditionRow {
    int bit;
    bool on;
    const char* effect;
};
std::vector<EditionRow> EditionTable();
QString EditionSummary();

// Edition 15: the fleet carries no groups. Its answers read the edition bits the
// program settled at its start: safe on any thread.
class CVersionForPwik final : public fddevtree::IReloadEdition, public fdalarm::IMonitorEdition {
public:
    static CVersionForPwik& Instance();
    // the device pane's reload, the event pane's monitoring and the login's loader
    int IsVersion() const override;
    // Deletes every group object of the map and empties it (edition 15).
    int DeleteGroups(std::map<int, FleetHandle>& groups) const override;
    int ClearLines() const override { return IsVersion(); }
};

// Edition 16: the video area's alarm picture window (its picture queue, a
// CAlarmPicList, belongs to this holder), slower track playback and the event pane's
// and shield page's own commands. GUI thread only.
class CVersionForUndefine final : public fdvideo::IEditionBehaviours,
                                  public fdmap::IPlaybackEdition,
                                  public fdalarm::IAlarmEdition {
public:
    static constexpr int kAlarmPicWindowType = fdvideo::kAlarmPicWindowType;
    static constexpr int kAlarmPicCtrlId = 201;
    static CVersionForUndefine& Instance();
    CVersionForUndefine();
    ~CVersionForUndefine() override;

    // video area
    int IsVersion() const override;
    std::unique_ptr<CPVFrameWnd> CreateAlarmPicWnd(CDlgPaneView& view) override;
    void DestroyAlarmPic(std::unique_ptr<CPVFrameWnd>& wnd) override;
    int ShowAlarmPicWnd(CPVFrameWnd* wnd, int showCommand) override;
    int MoveAlarmPicWnd(CPVFrameWnd* wnd, const QRect& rect) override;
    int SetAlarmPicRatio(CPVFrameWnd* wnd, int ratio) override;
    int RelayoutAlarmPic(CPVFrameWnd* wnd) override;
    int StartAlarmPicPreview(CPVFrameWnd* wnd) override;
    int StartAlarmPicOf(CPVFrameWnd* wnd, fleetbase::VehicleId vehicleId) override;
    int PassPicture(const _tagGPSFile& record, CPVFrameWnd* wnd) override;
    int OpenAlarmPicList(CPVFrameWnd* wnd) override;
    int CloseAlarmPicList() override;
    int QueuePicture(const _tagGPSFile& record, CPVFrameWnd* wnd) override;
    bool IsAlarmPicOwner(const CPVFrameWnd* wnd) const override;
    bool IsAlarmPicStarted(const CPVFrameWnd* wnd) const override;
    int DrawAlarmPic(QPainter& dc, const QRect& rect) override;
    bool IsAlarmPicWnd(const CPVFrameWnd* wnd) const override;
    int CloseAlarmPicWnds(CDlgPaneView& view, fleetbase::VehicleId vehicleId) override;
    // track playback: steps of 2000 / speed milliseconds (others use 1000 / speed)
    int GetPlaybackInterval(int& interval, int speed) const override;
    // event pane and alarm shield page
    int RemoveSelectedAlarm(CDlgPaneEvent& pane) override;
    int MarkSelectedAlarm(CDlgPaneEvent& pane) override;
    int ShowDevChnList(CDlgAlarmShiledSet& page) override;

    // The alarm picture list (null until a window first asks for it).
    CAlarmPicList* AlarmPicList() const { return list_.get(); }
    // The window that owns the list (null: none).
    const CPVFrameWnd* AlarmPicOwner() const { return ownerWnd_; }
    // Deletes the list (its worker stops); the next window to ask makes a new one.
    void DeleteAlarmPicList();

private:
    struct Owner;
    std::unique_ptr<Owner> owner_;          // the list's view of its owner window
    const CPVFrameWnd* ownerWnd_ = nullptr;
    std::unique_ptr<CAlarmPicList> list_;
};

}  // namespace fdapp
