// The playback half of the track control: drawing the track ahead of the moving
// marker, the steps of the replay, the playback buttons and sliders, and the
// buttons that delete, export, reopen or turn a track into a user line.
#include <QtCore/QString>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "client/controls/msg_tip.h"
#include "client/devtree/dialogs/dlg_gps_record.h"
#include "client/map/map_object_fields.h"
#include "client/map/map_ids.h"
#include "client/map/track_cache.h"
#include "dlg_pane_map.h"
#include "dlg_pane_track_back_control.h"
#include "dlg_pane_track_info.h"
#include "foundation/log_file.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "port/codepage.h"

using namespace portui;

namespace {
QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
}  // namespace

// FirstTrack may leave some handles at zero when an insert fails, so the count can be lower than
// the number of slots.
int CDlgPaneTrackBackControl::RedTracksMade() const {
    int n = 0;
    for (MAP_TRACK t : red_) n += t != 0;
    return n;
}

// Creates only what is missing, so resuming after a pause keeps the track already on the map.
// Without a map handle it returns with mainTrack_ at 0; DrawTrack, UpdateMarker and TrackPlay test
// that handle, so playback then runs through the points without drawing.
void CDlgPaneTrackBackControl::FirstTrack() {
    if (!map_ && mapPane_) map_ = mapPane_->GetMapHandle();
    if (!map_) return;
    if (!mainTrack_) {
        // The insert calls return 0 on success. A failed one resets the handle to 0, because every
        // other method takes a nonzero value for a live track.
        if (MAP_TKInsertTrack(map_, &mainTrack_) != 0) {
            mainTrack_ = 0;
            return;
        }
        const int image = COMMONVEHICLE_GetDevInt(fleetbase::VehicleHandle(data_.vehicleId), 5);
        MAP_TKInsertMarker(mainTrack_, kVehicleMarker, image);
    }
    if (COMMONINI_ReadIniInt(99)) {
        for (MAP_TRACK& t : red_)
            if (!t && MAP_TKInsertTrack(map_, &t) == 0) MAP_TKSetTrackColor(t, L"FF0000");
        nextRed_ = 0;
    }
}

// Bit 13 of the status wins over an alarm: a point with both gives 4, one with only an alarm text
// gives 3, any other 0. The index is not checked here, so the caller must pass one below
// data_.Count().
int CDlgPaneTrackBackControl::PointKind(int index) const {
    const _VehicleTrack_S& p = *data_.Points()[size_t(index)];
    if (p.Gps.uiStatus1 & (1u << 13)) return 4;
    std::wstring status, alarm, other;
    const FleetHandle vehicle = fleetbase::VehicleHandle(data_.vehicleId);
    COMMON_FormatStatus2String(p.Gps, COMMONVEHICLE_GetDevInfo(vehicle, 6), status, alarm, other, 0);
    return alarm.empty() ? 0 : 3;
}

void CDlgPaneTrackBackControl::DrawTrack() {
    if (!mainTrack_) return;
    const auto& rules = data_.Rules();
    const int count = int(data_.Count());
    const int total = std::min(count, std::max(data_.total, count));
    // Nothing is drawn until playback reaches the first plausible point. An unset index is
    // negative and so holds nothing back.
    if (playIndex_ < rules.firstPlausible || nextPush_ >= total) return;
    // Points ahead of the marker, a block at a time as the playback reaches the end
    // of what is drawn, each block drawn once.
    if (nextPush_ > 0 && playIndex_ < nextPush_) return;
    // nextPush_ is the first point not yet handed to the map. With a block of B points, step 0
    // pushes points 0 to B-1, steps 1 to B-1 return above, and step B pushes the next block. The
    // last block is cut at the number of points held.
    const int last = std::min(nextPush_ + kDrawBlock, count);
    for (; nextPush_ < last; ++nextPush_) {
        const _VehicleTrack_S& p = *data_.Points()[size_t(nextPush_)];
        // Skipped points still advance nextPush_, so the line runs straight from the last good
        // point to the next good one.
        if (!data_.Drawn(size_t(nextPush_)) || !IsValidGPS(p.Gps) || p.nUnValid != 0) continue;
        MAP_TKPushPoint(mainTrack_, GetLang(p.Gps).c_str(), GetLat(p.Gps).c_str());
    }
    MAP_TKDrawPoint(mainTrack_);
    // Red bridges over the invalid stretches, once the whole track was looked at.
    if (COMMONINI_ReadIniInt(99) && nextPush_ >= count && !bridged_ && !search_->IsSearching()) {
        bridged_ = true;
        const _VehicleTrack_S* open = nullptr;
        // Each bridge joins the last valid point before a gap to the first valid one after it.
        // With points 3 and 6 valid and 4 and 5 invalid, `open` is set to point 3 at i = 4 and the
        // bridge is drawn from 3 to 6 at i = 6. A gap at the very start has no valid point before
        // it and gets none, and a gap that runs to the end is never drawn. Gaps beyond kRedTracks
        // are left out.
        for (int i = 1; i < count && nextRed_ < kRedTracks; ++i) {
            const _VehicleTrack_S& p = *data_.Points()[size_t(i)];
            const _VehicleTrack_S& prev = *data_.Points()[size_t(i - 1)];
            const bool valid = IsValidGPS(p.Gps) != 0;
            if (!valid && IsValidGPS(prev.Gps) && !open) {
                open = &prev;
                if (red_[size_t(nextRed_)])
                    MAP_TKPushPoint(red_[size_t(nextRed_)], GetLang(prev.Gps).c_str(), GetLat(prev.Gps).c_str());
            } else if (valid && open) {
                if (MAP_TRACK t = red_[size_t(nextRed_)]) {
                    MAP_TKPushPoint(t, GetLang(p.Gps).c_str(), GetLat(p.Gps).c_str());
                    MAP_TKDrawPoint(t);
                }
                open = nullptr;
                ++nextRed_;
            }
        }
    }
}

// Fills an inserted marker's texts, position and icon kind from one point. The marker must already
// exist under this id: FirstTrack makes the vehicle's, TrackPlay those of single points.
void CDlgPaneTrackBackControl::UpdateMarker(int id, const _VehicleTrack_S& p, int kind) {
    if (!mainTrack_) return;
    const FleetHandle vehicle = fleetbase::VehicleHandle(data_.vehicleId);
    const FleetHandle device = COMMONVEHICLE_GetDevInfo(vehicle, 6);
    const int dir = GetGpsDirection(int(p.Gps.Heading()));
    std::wstring state =
        COMMON_GetVehicleRunningStausEx(p.Gps, device, 1, p.nLiCheng / 1000.0, data_.Rules().distanceMode);
    std::wstring extra;
    if (kind == 4) {
        wchar_t buf[256];
        // The language text is the format string, so every translation must hold exactly one
        // integer placeholder, for the parking time.
        std::swprintf(buf, 256, CLanguage::GetInstance()->GetString(39634).c_str(), int(p.Gps.nParkTime));
        extra = buf;
        COMMON_FormatProStatus(state, Text(63024).toStdWString(), extra);
    }
    const int flag = (kind == 4 || kind == 5 || kind == 6 || kind == 8) ? 1 : 0;
    // When the vehicle id no longer resolves to a vehicle, the name comes from the identity text
    // stored in the point itself.
    const std::wstring name = vehicle ? COMMONVEHICLE_GetDevStr(vehicle, 1) : port::AnsiToWide(p.szVehiIDNO);
    MAP_TKUpdateMarker(mainTrack_, id, name.c_str(), GetLang(p.Gps).c_str(), GetLat(p.Gps).c_str(), dir, kind,
                       extra.c_str(), state.c_str(), flag, FormatGpsSpeedAndDirection(p.Gps).c_str(),
                       FormatGpsTimeEx(Vonvert2SystemTime(p.Gps.Time)).c_str());
    // Only the first plausible point's own marker opens its bubble here; TrackPlay moves the
    // bubble on to the vehicle marker afterwards.
    if (id != kVehicleMarker && id == PointMarkerId(data_.Rules().firstPlausible)) MAP_TKSelectMarker(mainTrack_, id);
}

// One replay step, called by the timer or by the fast loop in StartPlay. The line is drawn first,
// so it already lies ahead of the marker. A point without a valid position places no marker but
// still moves the index on, so the replay cannot stall on it.
void CDlgPaneTrackBackControl::TrackPlay() {
    if (playIndex_ < 0 || size_t(playIndex_) >= data_.Count()) return;
    DrawTrack();
    const _VehicleTrack_S& p = *data_.Points()[size_t(playIndex_)];
    bool fixed = false;
    int kind = 0;
    if (IsValidGPS(p.Gps) && mainTrack_) {
        const auto& r = data_.Rules();
        // The start and end tests come before PointKind, so a parked first point shows as a start.
        // With plausible limits 2 and 40, index 2 gives 5, index 40 gives 6, and index 17 with bit
        // 13 set gives 4.
        kind = playIndex_ == r.firstPlausible ? 5 : playIndex_ == r.lastPlausible ? 6 : PointKind(playIndex_);
        // Fixed points get a marker of their own that stays behind. Fast mode keeps just the start
        // and the end, while normal mode adds the parked points.
        fixed = mode_ == 0 ? (kind == 4 || kind == 5 || kind == 6) : (kind == 5 || kind == 6);
        if (fixed) {
            MAP_TKInsertMarker(mainTrack_, PointMarkerId(playIndex_), kind);
            UpdateMarker(PointMarkerId(playIndex_), p, kind);
        } else if (mode_ == 0) {
            UpdateMarker(kVehicleMarker, p, kind);
            // the bubble goes along with the vehicle (it opened on the first point)
            MAP_TKSelectMarker(mainTrack_, kVehicleMarker);
        }
    }
    if (mode_ == 0) {
        // The message carries the address of the point held in data_, not a copy of it.
        PostParent(WM_TRACK_CURRENT, WPARAM(playIndex_), LPARAM(&p));
        // With either box checked, each passed point leaves a marker behind. Fixed points are left
        // out because they already own the marker with this id.
        if (!fixed && mainTrack_ && IsValidGPS(p.Gps) && (IsDlgButtonChecked(1410) || IsDlgButtonChecked(1298))) {
            const FleetHandle vehicle = fleetbase::VehicleHandle(data_.vehicleId);
            const int icon = COMMONVEHICLE_GetDevInt(vehicle, 5);
            MAP_TKInsertMarker(mainTrack_, PointMarkerId(playIndex_), icon);
            // Distance since the first held point: readings of 10000 and 12500 give 2.5.
            const double km = (p.nLiCheng - data_.Points().front()->nLiCheng) / 1000.0;
            const std::wstring state = COMMON_GetVehicleRunningStaus(p.Gps, COMMONVEHICLE_GetDevInfo(vehicle, 6), 1, km,
                                                                     data_.Rules().distanceMode);
            MAP_TKUpdateMarker(mainTrack_, PointMarkerId(playIndex_), COMMONVEHICLE_GetDevStr(vehicle, 1).c_str(),
                               GetLang(p.Gps).c_str(), GetLat(p.Gps).c_str(), GetGpsDirection(int(p.Gps.Heading())),
                               kind, L"", state.c_str(), 1, FormatSpeed2String(p.Gps).c_str(),
                               FormatGpsTimeEx(Vonvert2SystemTime(p.Gps.Time)).c_str());
        }
    }
    // The progress shows the point just played, while playIndex_ moves on to the next one to play.
    progressPos_ = playIndex_;
    if (mode_ == 0)
        if (auto* s = static_cast<CSliderCtrl*>(GetDlgItem(1407))) s->SetPos(playIndex_);
    ++playIndex_;
}

void CDlgPaneTrackBackControl::KillPlayTimer() {
    if (timerOn_) KillTimer(kTimerPlay);
    timerOn_ = false;
}

// One button, three meanings: it resumes when paused (2), pauses when playing (1), and otherwise
// starts afresh if at least two points are held. Reset leaves a finished track on the map, so a
// fresh start deletes that drawing first; otherwise FirstTrack would reuse it.
void CDlgPaneTrackBackControl::OnPlay() {
    if (playState_ == 2) {
        StartPlay();
    } else if (playState_ == 1) {
        Pause();
    } else if (data_.Count() >= 2) {
        PostParent(WM_TRACK_PLAY_START, WPARAM(data_.Rules().distanceMode));
        DeleteDrawn();
        StartPlay();
    }
}

void CDlgPaneTrackBackControl::StartPlay() {
    // At least 1, so the slider keeps a usable range while the total is still 0.
    progressMax_ = std::max(1, data_.total);
    if (auto* s = static_cast<CSliderCtrl*>(GetDlgItem(1407))) s->SetRange(0, progressMax_);
    PostParent(WM_TRACK_PLAY_STATE, WPARAM(playState_));
    playState_ = 1;
    RefreshControls();
    FirstTrack();
    // Fast mode plays the whole track in this one call, without the timer. TrackPlay reports no
    // current point in this mode, so the last one is reported once after the loop. Reading it
    // needs at least one held point, which OnPlay ensures.
    if (mode_ == 1) {
        PostParent(WM_TRACK_BUSY, 1);
        playIndex_ = 0;
        while (size_t(playIndex_) < data_.Count()) TrackPlay();
        const int last = int(data_.Count()) - 1;
        PostParent(WM_TRACK_CURRENT, WPARAM(last), LPARAM(data_.Points()[size_t(last)]));
        Reset();
        PostParent(WM_TRACK_BUSY, 0);
        return;
    }
    KillPlayTimer();
    // Normal play begins at playIndex_ and not at 0, so a position set on the slider beforehand is
    // where it starts.
    SetTimer(kTimerPlay, UINT(period_));
    timerOn_ = true;
}

void CDlgPaneTrackBackControl::OnTimer(UINT_PTR id) {
    if (id == kTimerPlay && timerOn_) {
        if (size_t(playIndex_) < data_.Count()) {
            // Running out of points has two meanings: with the search still going, playback pauses
            // and the parent is told to show it is busy; otherwise the track has ended and Reset
            // rewinds it.
            TrackPlay();
        } else if (search_->IsSearching()) {
            Pause();
            PostParent(WM_TRACK_BUSY, 1);
        } else {
            Reset();
        }
        return;
    }
    CDialog::OnTimer(id);
}

// Keeps playIndex_ and the drawing, so OnPlay can carry on from the same point.
void CDlgPaneTrackBackControl::Pause() {
    if (mode_ == 1 || playState_ != 1) return;
    KillPlayTimer();
    playState_ = 2;
    PostParent(WM_TRACK_PLAY_STATE, 2);
    RefreshControls();
}

void CDlgPaneTrackBackControl::DeleteDrawn() {
    if (mainTrack_) MAP_TKDeleteTrack(mainTrack_);
    mainTrack_ = 0;
    if (COMMONINI_ReadIniInt(99))
        for (MAP_TRACK& t : red_)
            if (t) {
                MAP_TKDeleteTrack(t);
                t = 0;
            }
    // These three belong to the deleted tracks. Left as they were, the next run would take the old
    // blocks and bridges for drawn and leave them out.
    nextRed_ = 0;
    nextPush_ = 0;
    bridged_ = false;
}

// Unlike the end of a track, a stop also removes the drawing. The state is posted after Reset, so
// the parent receives 0.
void CDlgPaneTrackBackControl::OnStop() {
    KillPlayTimer();
    DeleteDrawn();
    Reset();
    PostParent(WM_TRACK_PLAY_STATE, WPARAM(playState_));
}

// Rewinds to the first point but leaves the drawn track on the map.
void CDlgPaneTrackBackControl::Reset() {
    KillPlayTimer();
    playState_ = 0;
    RefreshControls();
    playIndex_ = 0;
    progressPos_ = 0;
    if (auto* s = static_cast<CSliderCtrl*>(GetDlgItem(1407))) s->SetPos(0);
    PostParent(WM_TRACK_RESET);
}

// Reset comes first because it stops the timer, so no further step is due when the points are
// dropped.
void CDlgPaneTrackBackControl::Clear() {
    if (data_.Count() == 0) return;
    Reset();
    PostParent(WM_TRACK_CLEAR);
    DeleteDrawn();
    data_.Clear();
    RefreshControls();
    progressPos_ = 0;
    playIndex_ = 0;
    PostParent(WM_TRACK_COUNT_HELD, WPARAM(data_.Count()));
}

// An unchanged period returns early, so small slider moves do not restart the running timer. When
// not playing, the value is just kept for the next StartPlay.
void CDlgPaneTrackBackControl::SetSpeed(int position) {
    position = std::clamp(position, 1, 10);
    const int period = PlayPeriod(position);
    if (period == period_) return;
    period_ = period;
    if (playState_ == 1 && timerOn_) SetTimer(kTimerPlay, UINT(period_));
}

void CDlgPaneTrackBackControl::SetProgress(int position) {
    if (playState_ == 1) {
        KillPlayTimer();
        // Held to the last loaded point: with 50 points, position 80 becomes 49. After a jump back
        // DrawTrack pushes nothing twice, as playIndex_ is then below nextPush_.
        playIndex_ = std::min(position, std::max(0, int(data_.Count()) - 1));
        SetTimer(kTimerPlay, UINT(period_));
        timerOn_ = true;
    } else {
        playIndex_ = std::max(0, position);
    }
}

void CDlgPaneTrackBackControl::OnHScroll(UINT code, UINT pos, CWnd* bar) {
    (void)code, (void)pos;
    if (bar && bar->GetDlgCtrlID() == 1406) {
        SetSpeed(static_cast<CSliderCtrl*>(bar)->GetPos());
    } else if (bar && bar->GetDlgCtrlID() == 1407 && !search_->IsSearching()) {
        // The position cannot be moved while a search is still bringing in points.
        SetProgress(static_cast<CSliderCtrl*>(bar)->GetPos());
    }
    CDialog::OnHScroll(code, pos, bar);
}

void CDlgPaneTrackBackControl::SetFastMode(bool fast) {
    mode_ = fast ? 1 : 0;
    CheckDlgButton(1366, fast ? 0 : 1);
    CheckDlgButton(1367, fast ? 1 : 0);
    // Both sliders act on the timed replay, which fast mode does not use.
    for (UINT id : {1406u, 1407u})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(fast ? FALSE : TRUE);
}

void CDlgPaneTrackBackControl::OnDelete() {
    if (data_.Count() == 0) return;
    if (fdclient::ShowMsgTipById(39622, {}, 1) == IDOK) Clear();
}

void CDlgPaneTrackBackControl::OnExport() {
    if (data_.Count() == 0) {
        fdclient::ShowMsgTipById(39669);
        return;
    }
    PostParent(WM_TRACK_EXPORT);
}

void CDlgPaneTrackBackControl::OnLine() {
    if (data_.Count() < 2) {
        fdclient::ShowMsgTipById(39669);
        return;
    }
    std::wstring lons, lats;
    for (const _VehicleTrack_S* p : data_.Points()) {
        // Both separators hang on the one test, keeping the lists in step: the nth longitude
        // belongs to the nth latitude.
        if (!lons.empty()) {
            lons += L',';
            lats += L',';
        }
        lons += GetLang(p->Gps);
        lats += GetLat(p->Gps);
    }
    if (!host_) {
        CLogFileA::GetInstance()->WriteLog(2, "Track control: not linked, no line made of the track");
        return;
    }
    auto line = std::make_unique<_tagGPSMapLine>();
    if (!host_->RunLineDialog(*this, lons, lats, *line)) return;
    host_->AddUserLine(*line);
}

void CDlgPaneTrackBackControl::OnOpenFile() {
    CDlgGPSRecord picker(this);
    if (picker.DoModal() != IDOK) return;
    const std::string name = picker.GetFileName().toStdString();
    if (!name.empty()) OpenTrackFile(name);
}

// Replaces the held track with a saved one and starts playing it. The old track is gone before the
// file is read, so on false the control holds no usable track.
bool CDlgPaneTrackBackControl::OpenTrackFile(const std::string& fileName) {
    Reset();
    // Sent and not posted as in Clear: a clear handled later would wipe the points added to the
    // list below.
    SendParent(WM_TRACK_CLEAR);
    DeleteDrawn();
    data_.Clear();
    data_.BeginQuery();
    fleetbase::VehicleId fileVehicle;
    std::string vehicleText;
    if (!CFileGPS::Instance().LoadTrack(fileName, data_.Points(), fileVehicle, vehicleText, data_.Pool(), data_.Rules()) ||
        data_.Count() == 0) {
        RefreshControls();
        return false;
    }
    data_.cacheName = fileName;
    // The distance mode of a current file (its indices stay unset) comes from its
    // first point, as the query that made it decided.
    const _VehicleTrack_S& first = *data_.Points().front();
    if (data_.Rules().firstPlausible < 0 && IsValidGPS(first.Gps) && first.Gps.uiMileage == 0)
        data_.Rules().distanceMode = 1;
    // The file names its vehicle by the vehicle's id (saved from the query's vehicle)
    // on every server; its points' identity texts are the fallback.
    FleetHandle vehicle = fleetbase::VehicleHandle(fileVehicle);
    // strnlen keeps the read inside the identity array even when the text fills it without a
    // closing zero.
    if (!vehicle)
        vehicle = fleetbase::VehicleHandle(
            fleetbase::VehicleIdno(std::string_view(first.szVehiIDNO, strnlen(first.szVehiIDNO, sizeof first.szVehiIDNO))));
    if (!vehicle)
        vehicle = fleetbase::VehicleOfDevice(
            fleetbase::DeviceIdno(std::string_view(first.szDevIDNO, strnlen(first.szDevIDNO, sizeof first.szDevIDNO))));
    if (vehicle) data_.vehicleId = fdmap::VehicleIdOf(vehicle);
    SetDlgItemText(1133, QString::fromStdWString(port::AnsiToWide(vehicleText)));
    if (pointList_) pointList_->AddPoints(data_.Points());
    // A file is complete once read, so the total is simply the number of points loaded.
    data_.total = int(data_.Count());
    data_.totalKnown = true;
    PostParent(WM_TRACK_TOTAL, WPARAM(data_.total));
    PostParent(WM_TRACK_COUNT_HELD, WPARAM(data_.Count()));
    RefreshControls();
    // Reset has set the state to 0, so this is a fresh start. A file with a single point loads and
    // returns true but does not play.
    OnPlay();
    return true;
}
