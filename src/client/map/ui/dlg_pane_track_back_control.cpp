/*
 * Runs the track query for one vehicle and time span, collects its points and drives the controls
 * for playing them back. OnSearch checks the input and SearchTrack starts search_, which reports
 * back through window messages carrying a count, points and notices. The handlers drop whatever
 * belongs to an earlier query by comparing generations, and put the rest into data_, the track
 * that the other methods read. OnQueryFinished then either keeps the track, saves it and may start
 * playback, or discards it as too short. The parent window follows along through posted messages,
 * and RefreshControls brings the buttons in line with the search and play state.
 */
#include "dlg_pane_track_back_control.h"
#include "dlg_pane_track_info.h"

#include <QtCore/QDateTime>

#include <algorithm>

#include "client/controls/msg_tip.h"
#include "client/map/map_ids.h"
#include "client/map/track_cache.h"
#include "dlg_pane_map.h"
#include "map_templates.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/language.h"
#include "port/codepage.h"

using namespace portui;

namespace {

QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

// Offered as text in combo box 1313. SearchTrack hands the chosen text to TrackDistanceInterval
// together with setting 31, the same setting that picks the unit label in SetMileageUnit.
constexpr const char* kIntervals[] = {"0", "0.01", "0.05", "0.1", "0.5", "1", "3", "5", "10", "30", "50"};

// Pairs of control id and language text id, applied once in OnInitDialog. The text of 1014 changes
// later with the search state, and 1135 is absent because RefreshControls sets its text.
constexpr std::pair<UINT, int> kLabels[] = {
    {1043, 20006}, {1015, 39602}, {1322, 39631}, {1366, 39646}, {1367, 39647}, {1316, 39661}, {1319, 39662},
    {1312, 39663}, {1364, 20007}, {1330, 27109}, {1249, 39685}, {1251, 39670}, {1368, 39511}, {1250, 20001},
    {1328, 35025}, {1329, 35026}, {1323, 35005}, {1070, 35006}, {1298, 20007}, {1369, 39671}, {1089, 27015},
    {1014, 27009}, {1410, 82000}, {1062, 39608}, {1005, 39609}, {1230, 35016}, {1004, 69414}, {1140, 39606}};

SYSTEMTIME ToSystemTime(const QDate& d, const QTime& t) {
    SYSTEMTIME s;
    s.wYear = uint16_t(d.year());
    s.wMonth = uint16_t(d.month());
    s.wDay = uint16_t(d.day());
    // Qt counts Monday as 1 to Sunday as 7, while SYSTEMTIME has Sunday as 0: 7 % 7 gives 0 and
    // the other days keep their number.
    s.wDayOfWeek = uint16_t(d.dayOfWeek() % 7);
    s.wHour = uint16_t(t.hour());
    s.wMinute = uint16_t(t.minute());
    s.wSecond = uint16_t(t.second());
    return s;
}

QDateTime FromSystemTime(const SYSTEMTIME& s) {
    return QDateTime(QDate(s.wYear, s.wMonth, s.wDay), QTime(s.wHour, s.wMinute, s.wSecond));
}

}  // namespace

CDlgPaneTrackBackControl::CDlgPaneTrackBackControl(CWnd* parent)
    : CDialog((RegisterMapTemplates(), UINT(IDD)), parent) {
    // The search works with the pool of data_, so the points it delivers can be handed over to the
    // track without copying them here.
    search_ = std::make_unique<CTrackSearch>(data_.SharedPool());
    MapMessage(CTrackSearch::WM_TRACK_MSG, [this](WPARAM w, LPARAM l) { return OnQueryMsg(w, l); });
    MapMessage(CTrackSearch::WM_TRACK_POINT, [this](WPARAM, LPARAM l) { return OnQueryPoint(l); });
    MapMessage(CTrackSearch::WM_TRACK_COUNT, [this](WPARAM, LPARAM l) { return OnQueryCount(l); });
    // The position is kept in progressPos_ as well, so it holds even without the slider and
    // OnQueryPoint can tell whether a new value differs.
    MapMessage(WM_TRACK_PROGRESS, [this](WPARAM w, LPARAM) {
        progressPos_ = int(w);
        if (auto* s = static_cast<CSliderCtrl*>(GetDlgItem(1407))) s->SetPos(progressPos_);
        return LRESULT(0);
    });
    MapMessage(WM_TRACK_STOP_QUERY, [this](WPARAM, LPARAM) {
        RefreshControls();
        return LRESULT(0);
    });
    MapMessage(WM_TRACK_SHOW_POINT, [this](WPARAM w, LPARAM) {
        const size_t i = size_t(w);
        // The index arrives in a message and the track may have been cleared since, so it is
        // checked against the current count. Points marked invalid or without a valid position
        // leave the marker where it is.
        if (i < data_.Count() && mainTrack_) {
            const _VehicleTrack_S& p = *data_.Points()[i];
            if (p.nUnValid == 0 && IsValidGPS(p.Gps)) {
                UpdateMarker(kVehicleMarker, p, 0);
                MAP_TKSelectMarker(mainTrack_, -1);
            }
        }
        return LRESULT(0);
    });
    MapMessage(WM_TRACK_AUTO_PLAY, [this](WPARAM, LPARAM) {
        // OnPlay also serves button 1135, so a playback already running is left alone here instead
        // of getting a second command.
        if (playState_ == 1) return LRESULT(0);
        PostParent(WM_TRACK_BUSY, 0);
        OnPlay();
        return LRESULT(0);
    });
    MapMessage(WM_DEVCOMBO_SELCHANGE, [this](WPARAM w, LPARAM) {
        // The id travels as a 32-bit number inside the wider WPARAM; the cast brings it back to
        // that width.
        data_.vehicleId = fleetbase::VehicleId(int32_t(w));
        return LRESULT(0);
    });
    MapCommand(1014, [this] { OnSearch(); });
    MapCommand(1135, [this] { OnPlay(); });
    MapCommand(1140, [this] { Pause(); });
    // edition 12: play and pause beside the row
    MapCommand(1090, [this] { OnPlay(); });
    MapCommand(1091, [this] { Pause(); });
    MapCommand(1062, [this] { OnStop(); });
    MapCommand(1005, [this] { OnDelete(); });
    MapCommand(1230, [this] { OnExport(); });
    MapCommand(1004, [this] { OnLine(); });
    MapCommand(1089, [this] { OnOpenFile(); });
    MapCommand(1366, [this] { SetFastMode(false); });
    MapCommand(1367, [this] { SetFastMode(true); });
    MapCommand(1410, [this] {
        // This warning appears once in the life of the pane, on the first tick; labelWarned_ is
        // not cleared when the box is unticked.
        if (IsDlgButtonChecked(1410) && !labelWarned_) {
            labelWarned_ = true;
            fdclient::ShowMsgTipById(31126);
        }
    });
    MapCommand(1298, [this] {
        // Unlike box 1410, this one asks at each tick, and any answer but OK takes the tick back.
        if (IsDlgButtonChecked(1298) && fdclient::ShowMsgTipById(31126, {}, 1) != IDOK) CheckDlgButton(1298, 0);
    });
}

// Stops the search again for a pane whose window was never created or destroyed. It must end
// before the members go, since it uses the pool of data_.
CDlgPaneTrackBackControl::~CDlgPaneTrackBackControl() {
    if (search_) {
        search_->Stop();
        search_->Close();
    }
}

BOOL CDlgPaneTrackBackControl::OnInitDialog() {
    CDialog::OnInitDialog();
    // The search needs the window to notify before a query starts, so this comes ahead of the
    // controls that can start one.
    search_->SetNotify(GetSafeHwnd());
    for (auto [id, text] : kLabels) SetDlgItemText(id, Text(text));
    const QDate today = QDate::currentDate();
    // With the two times below, the preset span is the whole of today, from 00:00:00 to 23:59:59.
    for (UINT id : {1326u, 1327u})
        if (auto* d = static_cast<CDateTimeCtrl*>(GetDlgItem(id))) {
            d->SetFormat(QStringLiteral("yyyy-MM-dd"));
            d->SetTime(QDateTime(today, QTime(0, 0)));
        }
    if (auto* t = static_cast<CDateTimeCtrl*>(GetDlgItem(1325))) {
        t->SetFormat(QStringLiteral("HH:mm:ss"));
        t->SetTime(QDateTime(today, QTime(0, 0, 0)));
    }
    if (auto* t = static_cast<CDateTimeCtrl*>(GetDlgItem(1324))) {
        t->SetFormat(QStringLiteral("HH:mm:ss"));
        t->SetTime(QDateTime(today, QTime(23, 59, 59)));
    }
    if (auto* c = static_cast<CComboBox*>(GetDlgItem(1313))) {
        for (const char* s : kIntervals) c->AddString(QString::fromLatin1(s));
        c->SetCurSel(0);
    }
    // The parking time in minutes; SearchTrack turns it into seconds, so the preset 3 becomes 180.
    SetDlgItemText(1000, QStringLiteral("3"));
    CheckDlgButton(1366, 1);
    if (auto* s = static_cast<CSliderCtrl*>(GetDlgItem(1406))) {
        // The same range that PlayPeriod clamps a speed to.
        s->SetRange(1, 10);
        s->SetPos(5);
    }
    if (auto* s = static_cast<CSliderCtrl*>(GetDlgItem(1407))) s->SetRange(0, 100);
    vehicles_ = std::make_unique<CDlgDevCombobox>(COMMONUI_GetUIColor(8), static_cast<ITrackVehicleTarget*>(this));
    // If the vehicle list can't be created the pane works on without it: vehicles_ is null and
    // OnSearch takes the vehicle from data_ instead.
    if (vehicles_->Create(IDD_DLG_DEV_COMBOBOX, this)) vehicles_->ShowWindow(SW_SHOW);
    else vehicles_.reset();
    SetMileageUnit(COMMONINI_ReadIniInt(31));
    SetupLook();
    PlaceButtonRow(GetClientRect().width());
    RefreshControls();
    return TRUE;
}

void CDlgPaneTrackBackControl::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    PlaceVehicleList();
    PlaceButtonRow(cx);
}

// Returns at once; the parent handles the message later, in the order posted. Notices sent from
// within a query handler therefore can't re-enter this pane before the handler is done.
void CDlgPaneTrackBackControl::PostParent(UINT msg, WPARAM w, LPARAM l) {
    if (CWnd* p = GetParent()) port::PostMessage(p->GetSafeHwnd(), msg, w, l);
}

// Waits until the parent has handled the message, unlike PostParent.
void CDlgPaneTrackBackControl::SendParent(UINT msg, WPARAM w, LPARAM l) {
    if (CWnd* p = GetParent()) p->SendMessage(msg, w, l);
}

// An unknown vehicle leaves the current choice as it is and empties text 1133; so does any vehicle
// in the kPwik edition. The parent is told the id in all cases.
void CDlgPaneTrackBackControl::SetTrackVehicle(fleetbase::VehicleId vehicleId) {
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    const bool e15 = COMMONVERSION_IsVersions(edition::kPwik) != 0;
    if (!e15 && vehicle) {
        data_.vehicleId = vehicleId;
        if (vehicles_) {
            vehicles_->SetCurDevID(vehicleId);
            vehicles_->SetText(QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 23)));
        }
    }
    SetDlgItemText(1133, vehicle && !e15 ? QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)) : QString());
    PostParent(WM_TRACK_VEHICLE, WPARAM(vehicleId.value));
}

void CDlgPaneTrackBackControl::SetTrackPlayInfo(const _tagTrackPlayInfo& info) {
    if (vehicles_) {
        vehicles_->SetText(QString::fromStdWString(info.vehicle));
        if (FleetHandle v = COMMONMGRVEHI_FindDevByName(info.vehicle)) {
            const fleetbase::VehicleId id = fdmap::VehicleIdOf(v);
            vehicles_->SetCurDevID(id);
            data_.vehicleId = id;
        }
    }
    // Each moment goes whole into both its date and its time control, because ReadSpan later takes
    // the day from one and the clock time from the other.
    const QDateTime b = FromSystemTime(info.begin), e = FromSystemTime(info.end);
    if (auto* d = static_cast<CDateTimeCtrl*>(GetDlgItem(1326))) d->SetTime(b);
    if (auto* d = static_cast<CDateTimeCtrl*>(GetDlgItem(1325))) d->SetTime(b);
    if (auto* d = static_cast<CDateTimeCtrl*>(GetDlgItem(1327))) d->SetTime(e);
    if (auto* d = static_cast<CDateTimeCtrl*>(GetDlgItem(1324))) d->SetTime(e);
}

void CDlgPaneTrackBackControl::GetTrackPlayInfo(_tagTrackPlayInfo& info) const {
    // Cleared first, so if ReadSpan fails its two times keep their defaults rather than the
    // caller's old values.
    info = _tagTrackPlayInfo{};
    ReadSpan(info.begin, info.end);
    if (vehicles_) info.vehicle = vehicles_->GetDevName().toStdWString();
}

void CDlgPaneTrackBackControl::SetMileageUnit(int unit) {
    // Units 1 and 2 have their own text; every other value, 0 included, falls to the third.
    SetDlgItemText(1318, Text(unit == 1 ? 39036 : unit == 2 ? 39055 : 39037));
}

// Joins each date control with its time control. All four must exist before anything is written,
// so on false the caller's values are untouched.
bool CDlgPaneTrackBackControl::ReadSpan(SYSTEMTIME& begin, SYSTEMTIME& end) const {
    auto* bd = static_cast<CDateTimeCtrl*>(GetDlgItem(1326));
    auto* bt = static_cast<CDateTimeCtrl*>(GetDlgItem(1325));
    auto* ed = static_cast<CDateTimeCtrl*>(GetDlgItem(1327));
    auto* et = static_cast<CDateTimeCtrl*>(GetDlgItem(1324));
    if (!bd || !bt || !ed || !et) return false;
    begin = ToSystemTime(bd->GetTime().date(), bt->GetTime().time());
    end = ToSystemTime(ed->GetTime().date(), et->GetTime().time());
    return true;
}

// ---- the query ----

void CDlgPaneTrackBackControl::OnSearch() {
    // The same button starts and stops: while a query runs, RefreshControls gives it the other
    // text and leaves it enabled.
    if (search_->IsSearching()) {
        StopSearch();
        return;
    }
    const fleetbase::VehicleId id = vehicles_ ? vehicles_->GetCurVehicleId() : data_.vehicleId;
    const FleetHandle vehicle = fleetbase::VehicleHandle(id);
    if (!id || (!COMMONVERSION_IsVersions(edition::kPwik) && !vehicle)) {
        fdclient::ShowMsgTipById(27094);
        return;
    }
    SYSTEMTIME begin, end;
    if (!ReadSpan(begin, end)) return;
    // An equal begin and end is refused too, as the span would be empty. The focus goes to the end
    // time for correction.
    if (FromSystemTime(begin) >= FromSystemTime(end)) {
        fdclient::ShowMsgTipById(27029);
        if (CWnd* t = GetDlgItem(1324)) GotoDlgCtrl(t);
        return;
    }
    if (COMMONVERSION_IsVersions(edition::kPwik)) return;
    SearchTrack(vehicle, begin, end);
}

void CDlgPaneTrackBackControl::StopSearch() {
    if (!search_->IsSearching()) return;
    // Set before the stop, so an error notice that the broken-off query still delivers is not
    // shown to the user.
    data_.stoppedByUser = true;
    // Stopped here and now: a query started before a posted stop arrived would be
    // stopped by it instead.
    search_->Stop();
    // Posted, so the controls are refreshed only after this method has finished clearing the
    // track.
    port::PostMessage(GetSafeHwnd(), WM_TRACK_STOP_QUERY, 0, 0);
    PostParent(WM_TRACK_BUSY, 0);
    Clear();
}

// Starts a query for a vehicle and resets all that belongs to the previous one. The old track is
// cleared and BeginQuery called before Start, so that the first points meet an empty track.
void CDlgPaneTrackBackControl::SearchTrack(FleetHandle vehicle, const SYSTEMTIME& begin, const SYSTEMTIME& end) {
    if (!vehicle) return;
    data_.vehicleId = fdmap::VehicleIdOf(vehicle);
    const int park = GetDlgItemInt(1000) * 60;
    int distance = 0;
    // With nothing selected the distance stays 0, as preset above.
    if (auto* c = static_cast<CComboBox*>(GetDlgItem(1313)); c && c->GetCurSel() >= 0)
        distance = TrackDistanceInterval(c->GetLBText(c->GetCurSel()).toStdString(), COMMONINI_ReadIniInt(31));
    // The server version decides both which vehicle text identifies the device (field 1 or 2) and
    // its encoding, UTF-8 or ANSI. The flag is kept in data_ so that the two choices agree.
    data_.v7 = COMMONSVRVER_IsSvrVerV7() != 0;
    const std::wstring devText = COMMONVEHICLE_GetDevStr(vehicle, data_.v7 ? 1 : 2);
    Clear();
    data_.BeginQuery();
    // Built now from the span actually queried and kept until OnQueryFinished saves the track
    // under it.
    data_.cacheName = TrackCacheName(port::WideToUtf8(COMMONVEHICLE_GetDevStr(vehicle, 1)), begin, end);
    PostParent(WM_TRACK_BUSY, 1);
    search_->SetParam(data_.v7 ? port::WideToUtf8(devText) : port::WideToAnsi(devText), begin, end, distance, park, 1);
    progressPos_ = 0;
    if (auto* s = static_cast<CSliderCtrl*>(GetDlgItem(1407))) {
        s->SetRange(0, 100);
        s->SetPos(0);
    }
    // Any result but 0 is a failure. The parent was already sent busy 1, so a 0 has to follow or
    // it would stay busy.
    if (search_->Start() != 0) {
        search_->Stop();
        PostParent(WM_TRACK_BUSY, 0);
    }
    RefreshControls();
}

// Takes all points waiting in the search at once, so one message may deliver many and a later one
// may find none. OnQueryMsg also calls it directly to empty the queue at the end of a query.
LRESULT CDlgPaneTrackBackControl::OnQueryPoint(LPARAM) {
    const uint32_t generation = search_->Generation();
    const auto batch = search_->TakePoints();
    size_t added = 0;
    for (const auto& rec : batch) {
        if (rec->generation != generation) continue;  // a stopped query's point
        // Take() hands the point out of its record; from here on data_ has it. Records skipped
        // above keep theirs.
        _VehicleTrack_S* p = rec->Take();
        data_.AddPoint(p, rec->dev);
        ++added;
        if (mode_ == 0) {
            // Sent, not posted, and only after data_ has the point, so the parent works with a
            // pointer that is in the track at that moment.
            if (CWnd* parent = GetParent()) parent->SendMessage(0x1601, WPARAM(p), 0);
        }
    }
    if (!added) return 0;
    const int progress = data_.Progress();
    // A negative value means no percentage can be given; the parent then gets the number of points
    // held instead. Otherwise a message goes out only on a change: at position 40, further points
    // that still make 40 post nothing.
    if (progress >= 0) {
        if (progress != progressPos_) port::PostMessage(GetSafeHwnd(), WM_TRACK_PROGRESS, WPARAM(progress), 0);
    } else {
        PostParent(WM_TRACK_COUNT_HELD, WPARAM(data_.Count()));
    }
    return 0;
}

LRESULT CDlgPaneTrackBackControl::OnQueryCount(LPARAM l) {
    auto rec = port::AdoptRecord<TrackCountRecord>(l);
    // A count left over from an earlier query must not become the total of this one, as the
    // progress would be measured against it.
    if (!rec || rec->generation != search_->Generation()) return 0;
    data_.total = rec->total;
    data_.totalKnown = true;
    PostParent(WM_TRACK_TOTAL, WPARAM(data_.total));
    return 0;
}

LRESULT CDlgPaneTrackBackControl::OnQueryMsg(WPARAM, LPARAM l) {
    auto rec = port::AdoptRecord<TrackMsgRecord>(l);
    if (!rec || rec->generation != search_->Generation()) return 0;
    // Code 1 reports an error with its value and code 3 the end of the track; other codes are
    // ignored.
    if (rec->code == 1) {
        if (!data_.stoppedByUser) {
            PostParent(WM_TRACK_BUSY, 0);
            search_->Stop();
            fdclient::ShowMsgTip(QStringLiteral("%1:%2").arg(Text(39620), QString::fromStdWString(IDIRErrorString(rec->value))));
            RefreshControls();
        }
        if (CWnd* s = GetDlgItem(1407)) s->EnableWindow(TRUE);
    } else if (rec->code == 3) {
        OnQueryPoint(0);  // points still queued behind the notice belong to this track
        OnQueryFinished();
    }
    return 0;
}

void CDlgPaneTrackBackControl::OnQueryFinished() {
    PostParent(WM_TRACK_BUSY, 0);
    // Stopped before RefreshControls below, which decides by IsSearching whether the controls are
    // locked.
    search_->Stop();
    // A track needs two points. A single one is handled like an empty result: it is cleared and
    // the user gets the message for nothing usable.
    if (data_.Count() >= 2) {
        // Remembered before the flag is set below. The total becomes the number really held: if
        // 500 were announced and 498 came, it is 498. The parent gets WM_TRACK_TOTAL only if no
        // count came before, but the held count in either case.
        const bool announced = data_.totalKnown;
        data_.total = int(data_.Count());
        data_.totalKnown = true;
        // In mode 1 the list is filled in one go here, whereas in mode 0 the parent gets each
        // point as it arrives.
        if (mode_ == 1 && pointList_) pointList_->AddPoints(data_.Points());
        if (!announced) PostParent(WM_TRACK_TOTAL, WPARAM(data_.total));
        FleetHandle vehicle = fleetbase::VehicleHandle(data_.vehicleId);
        // the file is written and flushed off this thread
        CFileGPS::Instance().SaveTrackLater(data_.vehicleId, port::WideToUtf8(COMMONVEHICLE_GetDevStr(vehicle, 1)),
                                            data_.cacheName, data_.Points());
        // Posted, so playback starts only after the controls and the mileage below are up to date.
        if (COMMONINI_ReadIniInt(135)) port::PostMessage(GetSafeHwnd(), WM_TRACK_AUTO_PLAY, 0, 0);
        RefreshControls();
        PostParent(WM_TRACK_COUNT_HELD, WPARAM(data_.Count()));
        ShowMileage();
    } else {
        data_.Clear();
        PostParent(WM_TRACK_BUSY, 0);
        RefreshControls();
        progressPos_ = 0;
        if (auto* s = static_cast<CSliderCtrl*>(GetDlgItem(1407))) s->SetPos(0);
        fdclient::ShowMsgTipById(39621);
    }
}

void CDlgPaneTrackBackControl::ShowMileage() {
    const auto& r = data_.Rules();
    // Needs two different plausible points; with none or just one the text stays as it was.
    if (r.lastPlausible < 0 || r.lastPlausible == r.firstPlausible) return;
    // The value stored at the last plausible point is shown as it is, with nothing subtracted for
    // the first: 12345 is passed on as 12.345.
    const int metres = data_.Points()[size_t(r.lastPlausible)]->nLiCheng;
    SetDlgItemText(1003, QString::fromStdWString(FormatLiCheng2String(metres / 1000.0, 1)));
}

void CDlgPaneTrackBackControl::RefreshControls() {
    const bool busy = search_->IsSearching();
    SetDlgItemText(1014, Text(busy ? 25031 : 27009));
    // The list leaves out 1014, which must stay usable to stop a query. When idle, all are enabled
    // first and the exceptions follow: play without points, and both sliders in mode 1. The order
    // matters, as this loop would undo them.
    for (UINT id : {1326u, 1325u, 1327u, 1324u, 1313u, 1000u, 1366u, 1367u, 1410u, 1298u, 1406u, 1407u, 1135u, 1140u,
                    1062u, 1005u, 1230u, 1004u, 1089u})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(busy ? FALSE : TRUE);
    if (vehicles_) vehicles_->EnableWindow(busy ? FALSE : TRUE);
    if (busy) return;
    if (CWnd* play = GetDlgItem(1135)) {
        play->SetWindowText(Text(playState_ == 1 ? 39606 : 39605));
        play->EnableWindow(data_.Count() > 0 ? TRUE : FALSE);
    }
    ShowPlayLook(playState_ == 1);
    if (mode_ == 1)
        for (UINT id : {1406u, 1407u})
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
}

int CDlgPaneTrackBackControl::ProgressPos() const { return progressPos_; }

BOOL CDlgPaneTrackBackControl::PreTranslateMessage(MSG* msg) {
    // Enter and Esc go on to the focused control; the pane itself closes on neither
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return msg->hwnd == m_hWnd;
    tips_.RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
}

void CDlgPaneTrackBackControl::OnDestroy() {
    // The query ends first, so it adds nothing more while the track is taken apart. Reset and
    // DeleteDrawn run while data_ still has its points, and the points go after them.
    search_->Stop();
    search_->Close();
    Reset();
    DeleteDrawn();
    data_.Clear();
    if (vehicles_) vehicles_->DestroyWindow();
    vehicles_.reset();
    CDialog::OnDestroy();
}

// Milliseconds between playback steps: speed 1 gives 1000, 3 gives 333, the preset 5 gives 200 and
// 10 gives 100. The clamp also keeps a speed of 0 from dividing by zero. A linked edition_ may
// replace the interval and is given the clamped speed.
int CDlgPaneTrackBackControl::PlayPeriod(int speed) const {
    speed = std::clamp(speed, 1, 10);
    int interval = 1000 / speed;
    if (edition_) edition_->GetPlaybackInterval(interval, speed);
    return interval;
}
