/*
 * Runs the search pane of the recording page: it takes vehicle, day, time span, file type,
 * location and record type, and turns them into one search object that reports back through window
 * messages. A started search locks the choices, tells the page, and sends the matching files on to
 * it until a finish, a failure or the user's stop leads to StopSearch. A token numbers the
 * searches so that late messages of an earlier one are dropped. Editions 12 and 18 are placed from
 * the window position settings, the others by a column layout measured from the dialog template.
 */
#include "dlg_rec_search_condition.h"

#include <functional>

#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include "client/controls/fit_texts.h"
#include "client/controls/msg_tip.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "client/shell/win_pos.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"
#include "foundation/controls/path_manager.h"
#include "port/codepage.h"
#include "rec_ui_util.h"

using namespace portui;

namespace fdrecord {

namespace {

// The static's initialiser runs on the first call, so later panes reuse the same registered
// template.
void RegisterTemplate() {
    static const bool done = [] {
        using C = CDlgRecSearchCondition;
        // The positions matter beyond the first display: LayOutColumn derives its insets, row
        // pitch and radio columns from them, so moving a control here also changes the stretched
        // layout.
        RegisterDialogTemplate({C::IDD, 160, 400, QString(), WS_CHILD, {
            {C::IDC_G_VEHICLE, CtlKind::GroupBox, QString(), 2, 2, 156, 36},
            {C::IDC_VEHICLE, CtlKind::Edit, QString(), 6, 14, 110, 14, ES_READONLY},
            {C::IDC_PICK, CtlKind::Button, QString(), 118, 14, 36, 14},
            {C::IDC_G_TIME, CtlKind::GroupBox, QString(), 2, 40, 156, 60},
            {C::IDC_L_DAY, CtlKind::Static, QString(), 6, 52, 40, 10},
            {C::IDC_DAY, CtlKind::DateTime, QString(), 48, 50, 106, 14},
            {C::IDC_L_BEGIN, CtlKind::Static, QString(), 6, 68, 40, 10},
            {C::IDC_BEGIN, CtlKind::DateTime, QString(), 48, 66, 106, 14},
            {C::IDC_L_END, CtlKind::Static, QString(), 6, 84, 40, 10},
            {C::IDC_END, CtlKind::DateTime, QString(), 48, 82, 106, 14},
            {C::IDC_G_FILETYPE, CtlKind::GroupBox, QString(), 2, 102, 156, 44},
            {C::IDC_FT_RECORD, CtlKind::Radio, QString(), 6, 114, 70, 10},
            {C::IDC_FT_PICTURE, CtlKind::Radio, QString(), 80, 114, 70, 10},
            {C::IDC_FT_LOG, CtlKind::Radio, QString(), 6, 130, 140, 10, 0, true},
            {C::IDC_G_LOCATION, CtlKind::GroupBox, QString(), 2, 148, 156, 44},
            {C::IDC_LOC_DEVICE, CtlKind::Radio, QString(), 6, 160, 70, 10},
            {C::IDC_LOC_STORAGE, CtlKind::Radio, QString(), 80, 160, 74, 10},
            {C::IDC_LOC_LOCAL, CtlKind::Radio, QString(), 6, 176, 70, 10},
            {C::IDC_LOC_DOWNLOAD, CtlKind::Radio, QString(), 80, 176, 74, 10},
            {C::IDC_G_RECTYPE, CtlKind::GroupBox, QString(), 2, 194, 156, 30},
            {C::IDC_RT_NORMAL, CtlKind::Radio, QString(), 6, 206, 48, 10},
            {C::IDC_RT_ALARM, CtlKind::Radio, QString(), 56, 206, 48, 10},
            {C::IDC_RT_ALL, CtlKind::Radio, QString(), 106, 206, 48, 10},
            {C::IDC_G_ALARM, CtlKind::GroupBox, QString(), 2, 226, 156, 30, 0, true},
            {C::IDC_ALARM, CtlKind::Combo, QString(), 6, 238, 148, 120, CBS_DROPDOWNLIST, true},
            {C::IDC_SEARCH, CtlKind::Button, QString(), 40, 262, 80, 16}}});
        return true;
    }();
    (void)done;
}

// Parallel to kLocationOf: the radio at index i stands for location i + 1. ApplyFileTypeTable
// indexes its enable flags in the same order, so the three have to change together.
constexpr UINT kLocationRadios[] = {CDlgRecSearchCondition::IDC_LOC_DEVICE, CDlgRecSearchCondition::IDC_LOC_STORAGE,
                                    CDlgRecSearchCondition::IDC_LOC_LOCAL, CDlgRecSearchCondition::IDC_LOC_DOWNLOAD};
constexpr int kLocationOf[] = {1, 2, 3, 4};

// Second of the day as the search arguments carry it, from 0 for 00:00:00 to 86399 for 23:59:59.
int Seconds(const QTime& t) { return t.hour() * 3600 + t.minute() * 60 + t.second(); }

using C = CDlgRecSearchCondition;
// SetupLook pairs these by index with groups_, so there must be an entry for every element of that
// array.
constexpr UINT kGroupIds[] = {C::IDC_G_VEHICLE, C::IDC_G_TIME,   C::IDC_G_LOCATION,
                              C::IDC_G_FILETYPE, C::IDC_G_RECTYPE, C::IDC_G_ALARM};
// Edition 12 writes these headings over its groups itself.
constexpr std::pair<UINT, int> kHeadings[] = {{C::IDC_G_VEHICLE, 39602}, {C::IDC_G_TIME, 20001},
                                              {C::IDC_G_LOCATION, 27020}, {C::IDC_G_FILETYPE, 27064},
                                              {C::IDC_G_RECTYPE, 27032}};
// The controls the edition layouts take from the window position settings.
constexpr UINT kPlacedIds[] = {C::IDC_G_VEHICLE, C::IDC_VEHICLE, C::IDC_PICK, C::IDC_G_TIME, C::IDC_L_DAY, C::IDC_DAY,
                               C::IDC_L_BEGIN, C::IDC_BEGIN, C::IDC_L_END, C::IDC_END, C::IDC_G_FILETYPE,
                               C::IDC_FT_RECORD, C::IDC_FT_PICTURE, C::IDC_FT_LOG, C::IDC_G_LOCATION,
                               C::IDC_LOC_DEVICE, C::IDC_LOC_STORAGE, C::IDC_LOC_LOCAL, C::IDC_LOC_DOWNLOAD,
                               C::IDC_G_RECTYPE, C::IDC_RT_NORMAL, C::IDC_RT_ALARM, C::IDC_RT_ALL, C::IDC_G_ALARM,
                               C::IDC_ALARM, C::IDC_SEARCH};
// Used twice: SetupLook moves the controls down by this much and OnPaint fills the freed strip, so
// both have to keep to the same height.
constexpr int kHeadingBand = 40;  // edition 12's heading band

}  // namespace

// The comma expression registers the template before the base class is given its id. Handlers are
// mapped here, ahead of the window, and the controls are attached in OnInitDialog.
CDlgRecSearchCondition::CDlgRecSearchCondition(CWnd* parent) : CDialog((RegisterTemplate(), UINT(IDD)), parent) {
    for (size_t i = 0; i < 4; ++i) {
        // Copied into the handler by value, because the loop variable is gone when the radio is
        // clicked.
        const int loc = kLocationOf[i];
        MapCommand(kLocationRadios[i], [this, loc] { SetLocation(loc); });
    }
    // File types are 2 for recordings, 1 for pictures and 4 for the device log. Record types are 0
    // for normal, 1 for alarm and -1 for all.
    MapCommand(IDC_FT_RECORD, [this] { SetFileType(2); });
    MapCommand(IDC_FT_PICTURE, [this] { SetFileType(1); });
    MapCommand(IDC_FT_LOG, [this] { SetFileType(4); });
    MapCommand(IDC_RT_NORMAL, [this] { SetRecordType(0); });
    MapCommand(IDC_RT_ALARM, [this] { SetRecordType(1); });
    MapCommand(IDC_RT_ALL, [this] { SetRecordType(-1); });
    MapCommand(IDC_PICK, [this] { PickVehicle(); });
    MapCommand(IDC_SEARCH, [this] { OnSearch(); });
    // the map objects of the vehicle may have changed since the last look
    MapControl(IDC_ALARM, CBN_DROPDOWN, [this] {
        // FillAlarmTypes puts the selection back by position, so opening the list keeps the chosen
        // row as long as the new list is long enough.
        if (COMMONVERSION_IsVersions(edition::kMapObjectRecords)) FillAlarmTypes();
    });
    // The message carries a record in its LPARAM, and adopting it here gives it an owner before
    // OnState decides whether it still concerns the current search.
    MapMessage(kMsgSearchState, [this](WPARAM, LPARAM l) {
        if (auto state = port::AdoptRecord<SearchState>(l)) OnState(*state);
        return LRESULT(0);
    });
    // Ownership passes on into OnResult, so a result it turns down is freed when that method
    // returns.
    MapMessage(kMsgSearchResult, [this](WPARAM, LPARAM l) {
        if (auto found = port::AdoptRecord<FoundFile>(l)) OnResult(std::move(found));
        return LRESULT(0);
    });
}

CDlgRecSearchCondition::~CDlgRecSearchCondition() = default;

// Attaches the controls, writes the texts, narrows the choices for the reduced edition and then
// sets the defaults: today from 00:00:00 to 23:59:59, recordings, all record types. The date
// controls are attached first because OnSize and SetRecordType take day_'s window as the sign that
// the pane can be laid out.
BOOL CDlgRecSearchCondition::OnInitDialog() {
    CDialog::OnInitDialog();
    day_.SubclassDlgItem(IDC_DAY, this);
    begin_.SubclassDlgItem(IDC_BEGIN, this);
    end_.SubclassDlgItem(IDC_END, this);
    alarm_.SubclassDlgItem(IDC_ALARM, this);
    // The heading of the record type group is a starting value; ApplyFileTypeTable rewrites it
    // whenever the file type changes.
    const std::pair<UINT, int> texts[] = {
        {IDC_PICK, 39602}, {IDC_L_DAY, 20001}, {IDC_L_BEGIN, 35005}, {IDC_L_END, 35006},
        {IDC_LOC_DEVICE, 27003}, {IDC_LOC_STORAGE, 27004}, {IDC_LOC_LOCAL, 27063}, {IDC_LOC_DOWNLOAD, 27075},
        {IDC_FT_RECORD, 27066}, {IDC_FT_PICTURE, 27065}, {IDC_FT_LOG, 33023}, {IDC_RT_NORMAL, 27001},
        {IDC_RT_ALARM, 27002}, {IDC_RT_ALL, 27005}, {IDC_SEARCH, 27009}, {IDC_G_VEHICLE, 39602},
        {IDC_G_TIME, 27030}, {IDC_G_LOCATION, 27098}, {IDC_G_FILETYPE, 27064}, {IDC_G_RECTYPE, 27032},
        {IDC_G_ALARM, 27097}};
    for (const auto& [id, text] : texts) SetDlgItemText(id, Tx(text));
    if (COMMONVERSION_IsVersions(edition::kMapObjectRecords)) SetDlgItemText(IDC_G_ALARM, Tx(70217));  // the vehicle's map objects
    // The reduced edition loses the download server. Outside its dark sub-edition the location,
    // file type and record type choices go as well, which leaves a search of local recordings,
    // location 3.
    if (COMMONVERSION_IsVersions(edition::kReduced)) {
        HideDownloadServer();
        if (!COMMONVERSION_IsSubVersions(edition::kSubDark)) {
            for (UINT id : {IDC_G_LOCATION, IDC_G_FILETYPE, IDC_G_RECTYPE, IDC_LOC_DEVICE, IDC_LOC_STORAGE, IDC_LOC_LOCAL,
                            IDC_LOC_DOWNLOAD, IDC_FT_RECORD, IDC_FT_PICTURE, IDC_FT_LOG, IDC_RT_NORMAL, IDC_RT_ALARM,
                            IDC_RT_ALL})
                if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
            // Assigned directly because the radios are set further down, by
            // SetLocation(location_).
            location_ = 3;
        }
    }
    const QDate today = QDate::currentDate();
    day_.SetFormat(QStringLiteral("yyyy-MM-dd"));
    begin_.SetFormat(QStringLiteral("HH:mm:ss"));
    end_.SetFormat(QStringLiteral("HH:mm:ss"));
    day_.SetTime(QDateTime(today, QTime(0, 0, 0)));
    begin_.SetTime(QDateTime(today, QTime(0, 0, 0)));
    end_.SetTime(QDateTime(today, QTime(23, 59, 59)));
    // Type 2 allows all four locations, so the location preset above survives this call. Type 1 or
    // 4 would move a preset of 3 back to the device.
    SetFileType(2);
    SetLocation(location_);
    // Also hides the alarm group, which belongs to record type 1, and in the column editions lays
    // the pane out again without it.
    SetRecordType(-1);
    FillAlarmTypes();
    SetupLook();
    return TRUE;
}

// The radios whose captions the pane paints itself in edition 18. SetupLook empties their own
// texts, PlaceFromWinPos narrows them and OnPaint writes the captions, so all three have to work
// from this one list. The log radio is not in it and keeps its own text.
const std::array<std::pair<UINT, int>, 9>& CDlgRecSearchCondition::DrawnRadioCaptions() {
    static const std::array<std::pair<UINT, int>, 9> captions = {{{IDC_LOC_DEVICE, 27003}, {IDC_LOC_STORAGE, 27004},
                                                                  {IDC_LOC_LOCAL, 27063}, {IDC_LOC_DOWNLOAD, 27075},
                                                                  {IDC_FT_RECORD, 27066}, {IDC_FT_PICTURE, 27065},
                                                                  {IDC_RT_NORMAL, 27001}, {IDC_RT_ALARM, 27002},
                                                                  {IDC_RT_ALL, 27005}}};
    return captions;
}

// Applies the edition's colours and button plates once, after the texts are set. It has to follow
// them, since edition 18 clears the radio captions that OnInitDialog wrote.
void CDlgRecSearchCondition::SetupLook() {
    const bool e12 = COMMONVERSION_IsVersions(edition::kFramed) != 0, e18 = COMMONVERSION_IsVersions(edition::kFixedTop) != 0;
    for (size_t i = 0; i < groups_.size(); ++i) {
        CXGroupBox& g = groups_[i];
        if (!g.SubclassDlgItem(kGroupIds[i], this)) continue;
        g.SetBackgroundColor(e12 ? 0xF0F0F0 : COMMONUI_GetUIColor(8));  // the caption on the pane's colour
        if (e18) {
            g.SetTextColor(RGB(255, 255, 255), false);
            g.SetBorderColor(COMMONVERSION_IsSubVersions(edition::kSubDark) ? 0x808080 : 0xA95936, false);
        } else {
            // colour 3 is the group's own colour, the same entry as the pane's
            // background: the caption is written in dark text on it
            g.SetTextColor(RGB(0, 0, 0), false);
        }
    }
    // Edition 18 attaches the two buttons to skinned ones and blanks the radios that OnPaint
    // labels.
    if (e18) {
        // white captions on the dark plates; a disabled button shows the normal plate
        const std::string& skin = fdui::CPathManager::Get().GetSkinPath();
        const std::string n = skin + "brix_btn_bk.jpg", p = skin + "brix_btn_bk_over.jpg",
                          h = skin + "brix_btn_bk_unenable.jpg";
        for (fdui::CCxTextButton* b : {&pickBtn_, &searchBtn_}) {
            if (!b->SubclassDlgItem(b == &pickBtn_ ? IDC_PICK : IDC_SEARCH, this)) continue;
            b->SetImages(n.c_str(), p.c_str(), h.c_str(), n.c_str());
            b->SetNormalTextColor(RGB(255, 255, 255));
            b->SetHoverTextColor(RGB(255, 255, 255));
            b->SetDisabledTextColor(RGB(255, 255, 255));
        }
        // the radios' captions are drawn by the pane, in white
        for (const auto& [id, text] : DrawnRadioCaptions()) SetDlgItemText(id, QString());
    }
    if (e12) {
        // the pane writes the groups' headings itself, under its heading band
        for (const auto& [id, text] : kHeadings)
            if (CWnd* g = GetDlgItem(id)) g->ShowWindow(SW_HIDE);
        // Makes room for the heading band: a control 20 pixels from the top ends up at 60. Window
        // rectangles are in screen coordinates and MoveWindow wants the pane's, hence the
        // conversion. The shift adds up if repeated, so this must run once per window.
        for (UINT id : kPlacedIds) {
            CWnd* w = GetDlgItem(id);
            if (!w) continue;
            QRect r = w->GetWindowRect();
            r.moveTopLeft(ScreenToClient(r.topLeft()));
            w->MoveWindow(r.translated(0, kHeadingBand));
        }
    }
}

// Moves the controls to the rectangles configured for the edition, looked up by control id. The
// rectangles are absolute, so repeated calls give the same result, and a control without an entry
// keeps its place.
void CDlgRecSearchCondition::PlaceFromWinPos() {
    for (UINT id : kPlacedIds) {
        CWnd* w = GetDlgItem(id);
        if (!w) continue;
        const WinPosRect r = GetWinPosRect("IDD_DLG_REC_SEARCH_CONDITION", std::to_string(id));
        if (r == WinPosRect{}) continue;  // not configured: stays where it is
        // The configured right and bottom lie just outside the control, while a QRect built from
        // two points includes its second one. A span from 10 to 110 thus becomes 10 to 109, which
        // is 100 pixels wide.
        w->MoveWindow(QRect(QPoint(int(r.left), int(r.top)), QPoint(int(r.right) - 1, int(r.bottom) - 1)));
    }
    if (!COMMONVERSION_IsVersions(edition::kFixedTop)) return;
    // each radio as wide as its box; the caption is drawn beside it
    for (const auto& [id, text] : DrawnRadioCaptions()) {
        CWnd* w = GetDlgItem(id);
        if (!w) continue;
        QRect r = w->GetWindowRect();
        r.moveTopLeft(ScreenToClient(r.topLeft()));
        // The 17 pixels match the offset at which OnPaint starts the caption. A wider radio would
        // cover the painted text.
        w->MoveWindow(r.left(), r.top(), 17, r.height());
    }
}

// Paints the background and whatever the edition's controls do not show themselves: the band and
// group headings in edition 12, the radio captions in edition 18. Positions are read from the
// controls at each paint, so the texts follow them after a move.
void CDlgRecSearchCondition::OnPaint(QPainter& dc) {
    const QRect c = GetClientRect();
    const bool e12 = COMMONVERSION_IsVersions(edition::kFramed) != 0, e18 = COMMONVERSION_IsVersions(edition::kFixedTop) != 0;
    if (e12) dc.fillRect(c, QColor(0xF0, 0xF0, 0xF0));
    else COMMONUI_DrawDlgRecSearch(dc, this);
    if (e12) {
        const std::string& skin = fdui::CPathManager::Get().GetSkinPath();
        const QRect band(c.left(), c.top(), c.width(), kHeadingBand);
        const QImage back(QString::fromStdString(skin + "page_left_top1-4.jpg"));
        // A skin picture that cannot be loaded is left out, and the title then starts further
        // left.
        if (!back.isNull()) dc.drawImage(band, back);
        int x = band.left() + 8;
        const QImage logo(QString::fromStdString(skin + "track_control_static_logo.png"));
        if (!logo.isNull()) {
            // The logo is fitted into a third of the band's width and 32 of its 40 pixels of
            // height. With a pane 240 wide, a 64 by 64 logo becomes 32 by 32, sits 4 pixels down
            // and moves the title from x 8 to 46.
            const QSize s = logo.size().scaled(QSize(band.width() / 3, band.height() - 8), Qt::KeepAspectRatio);
            dc.drawImage(QRect(QPoint(x, band.top() + (band.height() - s.height()) / 2), s), logo);
            x += s.width() + 6;
        }
        dc.setPen(Qt::black);
        dc.drawText(QRect(x, band.top(), std::max(0, band.right() - x), band.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Tx(11004));
        const QFontMetrics fm(dc.font());
        // The group boxes are hidden in this edition but still hold their rectangles, which say
        // where the headings go. The line under a heading spans the pane, not just the group.
        for (const auto& [id, text] : kHeadings) {
            CWnd* g = GetDlgItem(id);
            if (!g) continue;
            QRect r = g->GetWindowRect();
            r.moveTopLeft(ScreenToClient(r.topLeft()));
            dc.setPen(Qt::black);
            dc.drawText(QRect(r.left() + 4, r.top(), r.width() - 8, fm.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Tx(text));
            dc.setPen(QColor(0xDC, 0xDC, 0xDC));
            const int y = r.top() + fm.height() + 1;
            dc.drawLine(c.left() + 4, y, c.left() + c.width() - 5, y);
        }
    }
    if (e18) {
        dc.setPen(Qt::white);
        for (const auto& [id, text] : DrawnRadioCaptions()) {
            CWnd* w = GetDlgItem(id);
            // A hidden radio must not leave its caption behind, for example the download server's
            // after HideDownloadServer.
            if (!w || !w->IsWindowVisible()) continue;
            QRect r = w->GetWindowRect();
            r.moveTopLeft(ScreenToClient(r.topLeft()));
            // Drawing text at a point takes that point as the baseline, so the font's ascent is
            // added to get from the radio's top to it.
            dc.drawText(QPoint(r.left() + 17, r.top() + 2 + dc.fontMetrics().ascent()), Tx(text));
        }
    }
}

// A read-only edit asks for its colours as a static control does, so the vehicle field has to be
// excepted by its id.
BOOL CDlgRecSearchCondition::OnCtlColor(CTLCOLOR* cc, CWnd* control, UINT kind) {
    // labels on the pane's own background; the vehicle text keeps the standard look
    if (kind == CTLCOLOR_STATIC && cc && control && control->GetDlgCtrlID() != int(IDC_VEHICLE)) {
        cc->transparent = true;
        cc->textColor = COMMONVERSION_IsVersions(edition::kFixedTop) ? QColor(Qt::white) : QColor(Qt::black);
        return TRUE;
    }
    return CDialog::OnCtlColor(cc, control, kind);
}

// Sizes that arrive before OnInitDialog has attached the controls are ignored. After that,
// editions 12 and 18 take their configured places and the rest get the stretched column.
void CDlgRecSearchCondition::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!day_.GetSafeHwnd() || cx <= 0) return;
    if (COMMONVERSION_IsVersions(edition::kFramed) || COMMONVERSION_IsVersions(edition::kFixedTop)) {
        PlaceFromWinPos();
        if (COMMONVERSION_IsVersions(edition::kFramed)) SetWindowRoundRgn(this);
        Invalidate();
        return;
    }
    LayOutColumn(cx);
}

// Stacks the groups from top to bottom across the given width, leaving out hidden ones and
// widening buttons, labels and radios to fit their texts. It has to run again whenever a group or
// radio is shown or hidden, which the methods that do so see to in the column editions.
void CDlgRecSearchCondition::LayOutColumn(int cx) {
    CWnd* first = GetDlgItem(IDC_G_VEHICLE);
    if (!first || cx <= 0) return;
    auto placeOf = [this](UINT id) {
        CWnd* w = GetDlgItem(id);
        if (!w) return QRect();
        const QRect r = w->GetWindowRect();
        return QRect(ScreenToClient(r.topLeft()), r.size());
    };
    // Recorded on the first call, before anything has been moved. Measuring the current places on
    // later calls would feed each layout into the next and let the spacing drift.
    if (templatePlaces_.empty())
        for (UINT id : {IDC_G_VEHICLE, IDC_VEHICLE, IDC_PICK, IDC_G_TIME, IDC_L_DAY, IDC_DAY, IDC_G_FILETYPE, IDC_FT_RECORD,
                        IDC_FT_PICTURE, IDC_G_LOCATION, IDC_LOC_DEVICE, IDC_LOC_STORAGE, IDC_LOC_LOCAL, IDC_G_RECTYPE,
                        IDC_RT_NORMAL, IDC_RT_ALARM,
                        IDC_G_ALARM, IDC_ALARM, IDC_SEARCH})
            templatePlaces_[id] = placeOf(id);
    auto tpl = [this](UINT id) { return templatePlaces_[id]; };
    // Asks whether the control itself was hidden, not whether it is on screen, so a layout made
    // while the pane or its parent is still hidden counts the right controls.
    auto shown = [this](UINT id) {
        CWnd* w = GetDlgItem(id);
        return w && w->widget() && !w->widget()->isHidden();
    };
    auto need = [this](UINT id) {
        CWnd* w = GetDlgItem(id);
        return w ? fdclient::TextNeedWidth(*w) : 0;
    };
    auto place = [this](UINT id, int x, int y, int w, int h) {
        if (CWnd* c = GetDlgItem(id)) c->MoveWindow(x, y, std::max(1, w), h);
    };
    // the template's spacing
    const int margin = 4, width = std::max(120, cx - 2 * margin);
    // In template units the vehicle group gives an inset of 4, a head of 12, a tail of 10 and a
    // gap of 2. The lower limits keep the rows apart should the template give less.
    const int inset = std::max(4, tpl(IDC_VEHICLE).left() - tpl(IDC_G_VEHICLE).left());
    const int head = std::max(8, tpl(IDC_VEHICLE).top() - tpl(IDC_G_VEHICLE).top());
    const int tail = std::max(4, tpl(IDC_G_VEHICLE).bottom() - tpl(IDC_VEHICLE).bottom());
    // QRect's bottom is the last row inside the rectangle, hence the extra 1 to get the free space
    // between the two groups.
    const int gap = std::max(2, tpl(IDC_G_TIME).top() - tpl(IDC_G_VEHICLE).bottom() - 1);
    // The larger of a field's height plus 2 and the distance between two radio rows; in template
    // units both come to 16.
    const int pitch = std::max(tpl(IDC_DAY).height() + 2, tpl(IDC_LOC_LOCAL).top() - tpl(IDC_LOC_DEVICE).top());
    const int left = margin + inset, right = margin + width - inset;
    int y = tpl(IDC_G_VEHICLE).top();
    // a group box around rows laid out by `rows` from its first row's top; returns nothing
    auto group = [&](UINT id, const std::function<int(int)>& rows) {
        // Leaving y untouched lets the next group move up into the place of a hidden one.
        if (!shown(id)) return;
        const int top = y;
        // The callback gets the top of its first row and returns the bottom of its last. The box
        // is drawn around that, so it grows when radios wrap.
        const int bottom = rows(top + head);
        place(id, margin, top, width, bottom - top + tail);
        y = top + (bottom - top + tail) + gap;
    };
    group(IDC_G_VEHICLE, [&](int row) {
        const int h = tpl(IDC_VEHICLE).height();
        // The button grows to the left from the right margin when its text needs more room, and
        // the vehicle field gives up that width.
        const int pick = std::max(tpl(IDC_PICK).width(), need(IDC_PICK));
        place(IDC_PICK, right - pick, row, pick, tpl(IDC_PICK).height());
        place(IDC_VEHICLE, left, row, right - pick - 2 - left, h);
        return row + std::max(h, tpl(IDC_PICK).height());
    });
    group(IDC_G_TIME, [&](int row) {
        int label = tpl(IDC_L_DAY).width();
        // The three labels share the widest one's width so that the fields line up.
        for (UINT id : {IDC_L_DAY, IDC_L_BEGIN, IDC_L_END}) label = std::max(label, need(id));
        const int field = tpl(IDC_DAY).height();
        const std::pair<UINT, UINT> lines[] = {{IDC_L_DAY, IDC_DAY}, {IDC_L_BEGIN, IDC_BEGIN}, {IDC_L_END, IDC_END}};
        int bottom = row;
        for (const auto& [l, f] : lines) {
            const int lh = tpl(IDC_L_DAY).height();
            // Centres the lower label on its field: with heights 10 and 14 it starts 2 further
            // down.
            place(l, left, row + (field - lh) / 2, label, lh);
            place(f, left + label + 2, row, right - left - label - 2, field);
            // Taken before row moves on, so that the pitch after the last line does not add to the
            // group's height.
            bottom = row + field;
            row += pitch;
        }
        return bottom;
    });
    // radios side by side while they fit, else on the next row
    auto radios = [&](std::vector<UINT> ids) {
        // The ids are copied because the parameter of the outer lambda is gone by the time group
        // calls the inner one.
        return [&, ids](int row) {
            const int h = tpl(ids[0]).height();
            int x = left, bottom = row + h;
            const int column = std::max(20, tpl(ids[1]).left() - tpl(ids[0]).left());
            for (UINT id : ids) {
                if (!shown(id)) continue;
                const int w = std::min(right - left, std::max(need(id), 20));
                // A radio at the left edge stays on its row even if it fills it; otherwise a wide
                // one would leave an empty row above.
                if (x > left && x + w > right) {
                    x = left;
                    row += pitch;
                    bottom = row + h;
                }
                place(id, x, row, w, h);
                // the next one starts at the next column of the template's grid
                x = left + ((x + w + 4 - left + column - 1) / column) * column;
            }
            return bottom;
        };
    };
    group(IDC_G_FILETYPE, radios({IDC_FT_RECORD, IDC_FT_PICTURE, IDC_FT_LOG}));
    group(IDC_G_LOCATION, radios({IDC_LOC_DEVICE, IDC_LOC_STORAGE, IDC_LOC_LOCAL, IDC_LOC_DOWNLOAD}));
    group(IDC_G_RECTYPE, radios({IDC_RT_NORMAL, IDC_RT_ALARM, IDC_RT_ALL}));
    group(IDC_G_ALARM, [&](int row) {
        // The combo takes the date field's height, since its own template height of 120 is far
        // more than one row.
        const int h = tpl(IDC_DAY).height();
        place(IDC_ALARM, left, row, right - left, h);
        return row + h;
    });
    const int search = std::max(tpl(IDC_SEARCH).width(), need(IDC_SEARCH));
    place(IDC_SEARCH, margin + (width - search) / 2, y + gap + 4, search, tpl(IDC_SEARCH).height());
}

void CDlgRecSearchCondition::OnDestroy() {
    // A running search reports to this window, so it is stopped while the window and its controls
    // still exist.
    if (search_) StopSearch();
    CDialog::OnDestroy();
}

// Gives the vehicle group's rectangle in the pane's coordinates, or an empty one if the group does
// not exist.
QRect CDlgRecSearchCondition::GetLocationRect() const {
    CWnd* g = GetDlgItem(IDC_G_VEHICLE);
    if (!g) return {};
    const QRect r = g->GetWindowRect();
    return QRect(ScreenToClient(r.topLeft()), r.size());
}

// Sent, not posted: the page has handled the message by the time this returns, and OnSearch relies
// on that for the order of its steps.
void CDlgRecSearchCondition::SendToPage(UINT msg, WPARAM w, LPARAM l) {
    if (CWnd* p = GetParent()) p->SendMessage(msg, w, l);
}

// Stores the location and checks its radio, without testing it against the file type.
// ApplyFileTypeTable does that and calls back here when the location has to change.
void CDlgRecSearchCondition::SetLocation(int location) {
    location_ = location;
    for (size_t i = 0; i < 4; ++i) CheckDlgButton(kLocationRadios[i], kLocationOf[i] == location ? 1 : 0);
}

void CDlgRecSearchCondition::SetRecordType(int recordType) {
    recordType_ = recordType;
    CheckDlgButton(IDC_RT_NORMAL, recordType == 0);
    CheckDlgButton(IDC_RT_ALARM, recordType == 1);
    CheckDlgButton(IDC_RT_ALL, recordType == -1);
    // The alarm choice counts for record type 1 alone, as OnSearch uses code 0 for the other two.
    for (UINT id : {IDC_G_ALARM, IDC_ALARM})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(recordType == 1 ? SW_SHOW : SW_HIDE);
    // the alarm group takes its row below the record types, or gives it back
    if (day_.GetSafeHwnd() && !COMMONVERSION_IsVersions(edition::kFramed) && !COMMONVERSION_IsVersions(edition::kFixedTop))
        LayOutColumn(GetClientRect().width());
}

void CDlgRecSearchCondition::SetFileType(int fileType) {
    fileType_ = fileType;
    CheckDlgButton(IDC_FT_RECORD, fileType == 2);
    CheckDlgButton(IDC_FT_PICTURE, fileType == 1);
    CheckDlgButton(IDC_FT_LOG, fileType == 4);
    ApplyFileTypeTable();
}

// Enables the locations that the current file type can be searched in and moves the choice to the
// device if it is no longer among them. Switching from recordings to pictures with location 3
// chosen thus ends at location 1, while locations 2 and 4 stay.
void CDlgRecSearchCondition::ApplyFileTypeTable() {
    // enabled locations: device, storage, local, download server
    bool on[4] = {false, false, false, false};
    int caption = 31001;
    if (fileType_ == 2) {
        on[0] = on[1] = on[2] = on[3] = true;
        caption = 27032;
    } else if (fileType_ == 1) {
        on[0] = on[1] = on[3] = true;
        if (location_ == 3) SetLocation(1);
        caption = 27067;
    } else if (fileType_ == 4) {
        on[0] = true;
        if (location_ != 1) SetLocation(1);
        caption = 64107;
    }
    // A running search keeps all four locked, even if the file type is set again meanwhile.
    for (size_t i = 0; i < 4; ++i)
        if (CWnd* w = GetDlgItem(kLocationRadios[i])) w->EnableWindow(on[i] && !search_);
    SetDlgItemText(IDC_G_RECTYPE, Tx(caption));
}

// Takes the download server out of the choices, falling back to the device if it was selected, and
// closes the gap in the column editions.
void CDlgRecSearchCondition::HideDownloadServer() {
    downloadHidden_ = true;
    if (CWnd* w = GetDlgItem(IDC_LOC_DOWNLOAD)) w->ShowWindow(SW_HIDE);
    if (location_ == 4) SetLocation(1);
    if (!COMMONVERSION_IsVersions(edition::kFramed) && !COMMONVERSION_IsVersions(edition::kFixedTop)) LayOutColumn(GetClientRect().width());
}

// Shows or hides the log radio by the device log setting. With the log switched off, a chosen log
// type first falls back to recordings, so that no hidden type stays selected.
void CDlgRecSearchCondition::UpdateFileTypeControls() {
    CWnd* log = GetDlgItem(IDC_FT_LOG);
    if (COMMONINI_ReadIniInt(kIniDeviceLogSwitch)) {
        if (log) log->ShowWindow(SW_SHOW);
        if (!COMMONVERSION_IsVersions(edition::kFramed) && !COMMONVERSION_IsVersions(edition::kFixedTop)) LayOutColumn(GetClientRect().width());
        return;
    }
    if (fileType_ == 4) SetFileType(2);
    CWnd* rec = GetDlgItem(IDC_FT_RECORD);
    // A disabled recording radio means that the controls are locked, so the locations are locked
    // along with it.
    if (rec && !rec->IsWindowEnabled())
        for (UINT id : kLocationRadios)
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    if (log) log->ShowWindow(SW_HIDE);
    if (!COMMONVERSION_IsVersions(edition::kFramed) && !COMMONVERSION_IsVersions(edition::kFixedTop)) LayOutColumn(GetClientRect().width());
}

// Rebuilds the alarm list for the current vehicle, whose device values decide which kinds appear.
// The code to search for travels as item data, so the order and wording of the entries are free to
// change. The selection is kept as a position, not as a code, and falls back to the first entry
// when the new list is too short.
void CDlgRecSearchCondition::FillAlarmTypes() {
    const int remembered = alarm_.GetCurSel();
    alarm_.ResetContent();
    auto add = [&](const QString& text, int code) { alarm_.SetItemData(alarm_.AddString(text), UINT_PTR(code)); };
    const FleetHandle v = fleetbase::VehicleHandle(vehicleId_);
    if (COMMONVERSION_IsVersions(edition::kMapObjectRecords)) {
        // the user's map objects of every kind that belong to the vehicle's main device
        const FleetHandle dev = v ? COMMONVEHICLE_GetDevInfo(v, 1) : FleetHandle();
        if (dev) COMMONMYMAP_FillCombox(alarm_, -1, port::WideToUtf8(COMMONDEV_GetDevStr(dev, 2)).c_str());
        alarm_.SetCurSel(remembered >= 0 && remembered < alarm_.GetCount() ? remembered : 0);
        return;
    }
    add(Tx(35008), 0);
    // Without a vehicle each value reads as 0, so the tests below need no check of their own
    // before asking.
    auto value = [&](int n) { return v ? COMMONVEHICLE_GetDevInt(v, n) : 0; };
    // With setting 78 off the list is short: the general entry with code 0 and, if the vehicle's
    // value 52 is set, seven kinds. Two of those share code 11 under different texts.
    if (!COMMONINI_ReadIniInt(78)) {
        if (v && value(52))
            for (auto [t, c] : {std::pair{16127, 19}, {31013, 11}, {31000, 11}, {30999, 164}, {31011, 9}, {31024, 15},
                                {31142, 155}})
                add(Tx(t), c);
    } else {
        // For a value 15 of 8 the single entry with code 2 is replaced by two, numbered 1 and 5 in
        // their texts, with codes 2 and 48.
        if (v && value(15) == 8) {
            add(QStringLiteral("%1(%2)%3").arg(Tx(31004)).arg(1).arg(Tx(64008)), 2);
            add(QStringLiteral("%1(%2)%3").arg(Tx(31004)).arg(5).arg(Tx(64008)), 48);
        } else {
            add(Tx(31004), 2);
        }
        for (auto [t, c] : {std::pair{31005, 3}, {31006, 4}, {31012, 10}, {31024, 15}}) add(Tx(t), c);
        if (v && !value(53)) {
            add(Tx(31025), 18);
            if (value(52)) {
                const bool v7p6 = COMMONSVRVER_IsSvrVerV7() && value(57);
                for (auto [t, c] : {std::pair{31008, 6}, {31013, 11}, {31000, 11}, {31023, 14}, {31011, 9}, {31068, 46},
                                    {31069, 47}})
                    add(Tx(t), c);
                if (v7p6) add(Tx(30051), 216);
                for (auto [t, c] : {std::pair{31072, 49}, {30048, 151}, {30049, 153}, {31029, 29}, {31031, 31},
                                    {31033, 33}, {31030, 30}, {31032, 32}, {31034, 34}, {31142, 155}, {31143, 157},
                                    {31144, 159}, {31157, 162}, {31159, 166}, {30999, 164}})
                    add(Tx(t), c);
                // one entry per alarm input: the vehicle's alarm-input count (value 5)
                const int inputs = value(5);
                for (int i = 0; i < inputs; ++i) {
                    // The codes run in two stretches: inputs 0 to 7 take 19 to 26 and inputs 8 to
                    // 11 take 41 to 44, so input 9 gets 42.
                    const int code = i < 8 ? 19 + i : i < 12 ? 41 + (i - 8) : 0;
                    add(QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 6, i)), code);
                }
                if (v7p6) {
                    // Text and code advance together: 84100 gives 200 and 84115 gives 215. The
                    // second run below maps 31148 to 31153 onto 300 to 305 in the same way.
                    for (int t = 84100; t <= 84115; ++t) add(Tx(t), 200 + (t - 84100));
                    for (auto [t, c] : {std::pair{84117, 217}, {84118, 218}, {84119, 219}}) add(Tx(t), c);
                    for (int t = 31148; t <= 31153; ++t) add(Tx(t), 300 + (t - 31148));
                    for (auto [t, c] : {std::pair{31154, 306}, {31155, 307}, {31162, 309}, {31163, 310}, {31164, 308}})
                        add(Tx(t), c);
                }
            }
            add(Tx(31027), 27);
            add(Tx(31028), 28);
        } else if (v) {
            // a device of type 3: the common kinds only
        }
    }
    alarm_.SetCurSel(remembered >= 0 && remembered < alarm_.GetCount() ? remembered : 0);
}

// Brings the vehicle text, the device identity and the alarm list into line with vehicleId_ and
// channel_. It has to follow a change of either.
void CDlgRecSearchCondition::RefreshVehicle() {
    const FleetHandle v = fleetbase::VehicleHandle(vehicleId_);
    QString text;
    // Cleared first, so that a vehicle without a device does not keep the identity of the one
    // before.
    identity_ = fleetbase::DeviceIdno();
    if (v) {
        const QString name = QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1));
        // A negative channel stands for the whole vehicle and shows its name alone; otherwise the
        // channel's name follows in brackets.
        text = channel_ >= 0
                   ? QStringLiteral("%1(%2)").arg(name, QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 3, channel_)))
                   : name;
        if (const FleetHandle dev = COMMONVEHICLE_GetDevInfo(v, 1))
            identity_ = fleetbase::DeviceIdno(port::WideToUtf8(COMMONDEV_GetDevStr(dev, 2)));
    }
    SetDlgItemText(IDC_VEHICLE, text);
    FillAlarmTypes();
}

void CDlgRecSearchCondition::SetSearchDevice(fleetbase::VehicleId vehicleId, int channel) {
    // OnResult stamps the files with identity_, so changing the vehicle during a search would
    // label its results with the wrong device.
    if (search_) return;
    vehicleId_ = vehicleId;
    channel_ = channel;
    RefreshVehicle();
}

// Lets the user choose one vehicle or channel. Cancelling, or confirming without a vehicle, leaves
// the present choice as it was.
void CDlgRecSearchCondition::PickVehicle() {
    CDlgDevList picker(this);
    picker.m_bMultiSelect = 0;
    if (picker.DoModal() != IDOK || !picker.m_nChosenId) return;
    vehicleId_ = picker.m_nChosenId;
    channel_ = picker.m_nChosenChannel;
    SendToPage(kMsgVehicleChosen, WPARAM(vehicleId_.value), 0);
    RefreshVehicle();
}

// Fills the pane from a stretch of track and starts the search at once. The pane covers a single
// day, so the day comes from the begin and the end counts by its time alone.
void CDlgRecSearchCondition::SearchFromTrack(const QDateTime& begin, const QDateTime& end, const QString& name) {
    day_.SetTime(QDateTime(begin.date(), QTime(0, 0, 0)));
    begin_.SetTime(begin);
    const auto hms = [](const QTime& t) { return t.hour() * 10000 + t.minute() * 100 + t.second(); };
    // An end whose time is not later than the begin's is replaced by the end of the day. From
    // 22:10:00 to 01:05:00 compares 221000 with 10500, so the search runs to 23:59:59.
    end_.SetTime(hms(end.time()) > hms(begin.time()) ? end : QDateTime(begin.date(), QTime(23, 59, 59)));
    SetDlgItemText(IDC_VEHICLE, name);
    if (const FleetHandle v = COMMONMGRVEHI_FindDevByName(name.toStdWString())) {
        vehicleId_ = fleetbase::VehicleIdOf(v);
        channel_ = -1;
    }
    OnSearch();
}

// An empty list or no selection gives 0, the same code as the general first entry of the standard
// list.
int CDlgRecSearchCondition::SelectedAlarmCode() const {
    const int sel = alarm_.GetCurSel();
    return sel >= 0 ? int(alarm_.GetItemData(sel)) : 0;
}

// The search button is left out on purpose of the lock, since it stops the running search.
// Unlocking goes through the file type table, so that locations the type does not allow stay
// disabled.
void CDlgRecSearchCondition::EnableControls(bool enable) {
    for (UINT id : {IDC_PICK, IDC_DAY, IDC_BEGIN, IDC_END, IDC_FT_RECORD, IDC_FT_PICTURE, IDC_FT_LOG, IDC_RT_NORMAL,
                    IDC_RT_ALARM, IDC_RT_ALL, IDC_ALARM})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
    if (enable) ApplyFileTypeTable();
    else
        for (UINT id : kLocationRadios)
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
}

// Starts a search, or offers to stop the one that is running, as both use the same button. The
// span, vehicle, device and search object are settled first, and a return on any of them leaves
// the controls unlocked. After that the pane is locked, the page informed and the search started.
void CDlgRecSearchCondition::OnSearch() {
    if (search_) {
        if (fdclient::ShowMsgTipById(27025, {}, 1) == IDOK) StopSearch();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every way out, the early returns included, so that no override is
    // left on the application's stack.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const QDate day = day_.GetTime().date();
    // The time fields carry a date of their own, which is ignored: both ends are put on the chosen
    // day.
    const QDateTime b(day, begin_.GetTime().time()), e(day, end_.GetTime().time());
    beginStamp_ = b;
    // An empty span is refused as well, so 08:00:00 to 08:00:00 brings the message and puts the
    // focus on the end field.
    if (b >= e) {
        fdclient::ShowMsgTipById(27029);
        end_.SetFocus();
        return;
    }
    FleetHandle v = fleetbase::VehicleHandle(vehicleId_);
    // Without a vehicle the picker opens and the search goes on with its choice, or ends here if
    // there is still none.
    if (!v) {
        PickVehicle();
        v = fleetbase::VehicleHandle(vehicleId_);
        if (!v) return;
    }
    const FleetHandle dev = COMMONVEHICLE_GetDevInfo(v, 1);
    if (!dev) return;
    identity_ = fleetbase::DeviceIdno(port::WideToUtf8(COMMONDEV_GetDevStr(dev, 2)));
    // Fixed for the whole search: OnResult filters with this value and not with the list, which
    // may be refilled in the meantime.
    alarmCode_ = recordType_ == 1 ? SelectedAlarmCode() : 0;
    search_ = CreateSearch(location_, fileType_);
    if (!search_) return;
    // The new token is in place before Start, so a message from the new search is recognised from
    // the first one on, while those of earlier searches no longer match.
    search_->SetNotify(GetSafeHwnd(), kMsgSearchState, kMsgSearchResult, ++searchToken_);
    SearchArgs a;
    a.identity = identity_;
    a.channel = channel_;
    a.recordType = recordType_;
    a.year = day.year(), a.month = day.month(), a.day = day.day();
    a.beginSecond = Seconds(b.time());
    a.endSecond = Seconds(e.time());
    a.alarmType = alarmCode_;
    SetDlgItemText(IDC_SEARCH, Tx(27026));
    EnableControls(false);
    // The page hears of the new search and its alarm code before Start, so it has dealt with both
    // before the first result can reach it.
    SendToPage(kMsgSearchStarts, WPARAM(fileType_), LPARAM(alarmCode_));
    SendToPage(kMsgAlarmType, WPARAM(alarmCode_), 0);
    SendToPage(kMsgLoading, 1, 0);
    if (!search_->Start(a)) {
        // a refused start ends the search at once with the text of its error
        const int code = search_->refusal();
        StopSearch();
        fdclient::ShowMsgTip(Tx(27033) + QString::fromStdWString(GETErrorString(code)));
    }
}

// The one way back to the idle pane, whether the search finished, failed, was refused or was
// stopped. Without a search it simply resets the controls.
void CDlgRecSearchCondition::StopSearch() {
    SendToPage(kMsgLoading, 0, 0);
    if (search_) search_->Stop();
    // Has to come before EnableControls, because the file type table keeps the locations disabled
    // as long as search_ is set.
    search_.reset();
    SetDlgItemText(IDC_SEARCH, Tx(27009));
    EnableControls(true);
}

// Ends the search on a finish or a failure; other codes leave it running.
void CDlgRecSearchCondition::OnState(const SearchState& state) {
    // the notice of a search that was stopped (or replaced) is not this one's
    if (!search_ || !search_->open() || state.token != searchToken_) return;
    const int code = state.code, value = state.value;
    if (code == kSearchFinished) {
        StopSearch();
    } else if (code == kSearchFailed) {
        // The search is closed first, so the loading popup is told to go before the error message
        // appears.
        StopSearch();
        fdclient::ShowMsgTip(Tx(27033) + QString::fromStdWString(GETErrorString(value)));
    }
}

// Turns a found file into a record for the result pane, adding the device, file type and location
// of the search, and passes it on if it fits the chosen record type and alarm.
void CDlgRecSearchCondition::OnResult(std::unique_ptr<FoundFile> found) {
    // a stopped search's late results would be stamped with what is chosen now
    if (!search_ || found->token != searchToken_) return;
    auto out = std::make_unique<ResultRecord>();
    out->rec.file = found->file;
    out->rec.fileType = search_->fileType();
    out->rec.location = search_->location();
    out->rec.SetDeviceIdno(identity_);
    out->fullPath = std::move(found->fullPath);
    // With -1 every file passes. With 0 chosen, for instance, a file whose own record type is 1 is
    // dropped here and its record freed.
    if (recordType_ != -1 && recordType_ != out->rec.RecordType()) return;
    // the alarm bits name alarm kinds; a map object (edition 20) is the device's to match
    if (recordType_ == 1 && location_ == 1 && !COMMONVERSION_IsVersions(edition::kMapObjectRecords) &&
        !AlarmFilterPasses(alarmCode_, out->rec.AlarmBits()))
        return;
    // Release gives up the pointer before the message is sent, so this method must not touch the
    // record afterwards.
    SendToPage(kMsgSearchResult, reinterpret_cast<WPARAM>(out.release()), 0);  // the receiver owns it
}

}  // namespace fdrecord
