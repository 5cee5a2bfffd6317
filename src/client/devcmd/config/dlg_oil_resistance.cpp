/*
 * Keeps calibration records in a map keyed by vehicle identity and lets one list edit the record
 * of the vehicle shown. The download's callback puts raw bytes into a locked inbox and posts
 * messages; the window thread then decodes them into the map. Selecting a vehicle copies its
 * record into the list, and leaving it, saving or copying writes the list back into the map first.
 * A save sends the whole map in one request, so it is refused until a download has run to its end.
 * The save handle doubles as the busy flag: while it is set, no second save starts.
 */
#include "dlg_oil_resistance.h"

#include <QtGui/QCursor>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstring>
#include <utility>

#include "client/controls/msg_tip.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/controls/draw_helpers.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/winmsg.h"

namespace fdcfg {

using namespace portui;

namespace {

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

constexpr int kBottomArea = 115;  // below the list: threshold, status and the buttons
// Column cuts the cells to this many characters when it reads them back, and InsertRow cuts a new
// pair likewise before it tests the room, so the test measures the same text that StoreEdits joins
// later.
constexpr int kListMaxText = 1024;

// The static initialiser runs once per process, whichever dialog comes first. Both constructors
// call this in a comma expression ahead of the base class argument, so the templates are
// registered before the base constructor gets the id.
void RegisterTemplates() {
    static const bool done = [] {
        using K = CtlKind;
        using P = CDlgOilResistance;
        // Layout gives the list, the threshold row, the status and the buttons new places. The
        // three statistic time controls keep these ones, but OnInitDialog hides them.
        RegisterDialogTemplate({P::IDD, 420, 300, QString(), WS_CHILD, {
            {P::IDC_LIST, K::List, QString(), 0, 0, 420, 185, LVS_REPORT | LVS_SHOWSELALWAYS},
            {P::IDC_STAT_LABEL, K::Static, QString(), 8, 196, 60, 10},
            {P::IDC_STAT_TIME, K::Edit, QString(), 70, 194, 40, 12, ES_NUMBER},
            {P::IDC_STAT_UNIT, K::Static, QString(), 114, 196, 30, 10},
            {P::IDC_THRESHOLD_LABEL, K::Static, QString(), 8, 214, 80, 10},
            {P::IDC_THRESHOLD, K::Edit, QString(), 92, 212, 50, 12, ES_NUMBER},
            {P::IDC_THRESHOLD_UNIT, K::Static, QString(), 146, 214, 30, 10},
            {P::IDC_STATUS, K::Static, QString(), 8, 232, 400, 10},
            {P::IDC_ADD, K::Button, QString(), 60, 276, 56, 16},
            {P::IDC_DELETE, K::Button, QString(), 120, 276, 56, 16},
            {P::IDC_COPY, K::Button, QString(), 180, 276, 80, 16},
            {P::IDC_SAVE, K::Button, QString(), 264, 276, 56, 16},
            {P::IDC_CANCEL, K::Button, QString(), 324, 276, 56, 16}}});
        using A = CDlgAddResistance;
        // Ids 1001 and 1469 mean the fuel field and its label here, but the threshold and its
        // label on the page, so a lookup has to go through the right dialog.
        RegisterDialogTemplate({A::IDD, 200, 100, QString(), DS_POPUP_FRAMELESS, {
            {A::IDC_SCALE_LABEL, K::Static, QString(), 8, 30, 80, 10},
            {A::IDC_SCALE, K::Edit, QString(), 92, 28, 90, 12, ES_NUMBER},
            {A::IDC_FUEL_LABEL, K::Static, QString(), 8, 48, 80, 10},
            {A::IDC_FUEL, K::Edit, QString(), 92, 46, 90, 12, ES_NUMBER},
            {IDOK, K::DefButton, QString(), 74, 78, 52, 14},
            {IDCANCEL, K::Button, QString(), 130, 78, 52, 14}}});
        return true;
    }();
    (void)done;
}

bool Number(const QString& text, double& out) {
    bool ok = false;
    out = text.trimmed().toDouble(&ok);
    return ok;
}

FleetHandle Vehicle(fleetbase::VehicleId vehicleId) { return fleetbase::VehicleHandle(vehicleId); }

// Gives the key under which records_ is searched and written, cut to kOilIdnoSize. It is empty
// when there is no vehicle or the vehicle has no identity; StoreEdits and OnCopy store nothing
// under an empty key.
std::string VehicleIdno(FleetHandle vehicle) {
    const char* idno = vehicle ? COMMONVEHICLE_GetVehiIDNO(vehicle) : nullptr;
    return idno ? std::string(port::TruncateAnsi(idno, kOilIdnoSize)) : std::string();
}

std::string Narrow(const QString& text) { return port::WideToAnsi(text.toStdWString()); }

// The user value is the window handle and not the page, so the reply touches no member: its type
// travels as a message and the page reacts on the window thread.
void OnSaveReply(int type, void*, void* user) {
    port::PostMessage(HWND(reinterpret_cast<uintptr_t>(user)), CDlgOilResistance::WM_SAVE_REPLY, WPARAM(type), 0);
}

}  // namespace

// ---- the add / edit popup ----

CDlgAddResistance::CDlgAddResistance(CDlgOilResistance* page, CWnd* parent)
    : fdui::CDlgPopupBase((RegisterTemplates(), UINT(IDD)), parent), page_(page) {}

BOOL CDlgAddResistance::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    ok_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    ok_.SetImages(nullptr, nullptr);
    cancel_.SetImages(nullptr, nullptr);
    ok_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    SetDlgItemText(IDC_SCALE_LABEL, Tx(27087));
    SetDlgItemText(IDC_FUEL_LABEL, Tx(27088));
    SetWindowText(Tx(row_ < 0 ? 10034 : 10035));
    // Reads row_, so SetRow has to come before the window is made when a row is edited, as
    // OnEditRow does it ahead of DoModal. The adding popup is created with the default -1 and
    // starts with empty fields.
    if (row_ >= 0 && page_) {
        SetDlgItemText(IDC_SCALE, page_->list().GetItemText(row_, 0));
        SetDlgItemText(IDC_FUEL, page_->list().GetItemText(row_, 1));
    }
    return TRUE;
}

void CDlgAddResistance::OnOK() {
    const QString scale = GetDlgItemText(IDC_SCALE).trimmed(), fuel = GetDlgItemText(IDC_FUEL).trimmed();
    // An empty field makes OK do nothing, without a tip; the popup stays open as it is.
    if (scale.isEmpty() || fuel.isEmpty() || !page_) return;
    if (row_ < 0) {
        // A refused pair leaves both texts in their fields, so the operator can correct them
        // instead of typing them again.
        if (!page_->InsertRow(scale, fuel)) {
            fdclient::ShowMsgTipById(27089);
            return;
        }
        SetDlgItemText(IDC_SCALE, QString());  // ready for the next row
        SetDlgItemText(IDC_FUEL, QString());
        return;
    }
    if (!page_->ReplaceRow(row_, scale, fuel)) {
        fdclient::ShowMsgTipById(27089);
        return;
    }
    EndDialog(IDOK);
}

// ---- the page ----

CDlgOilResistance::CDlgOilResistance(CWnd* parent) : CDevConfigBase((RegisterTemplates(), UINT(IDD)), parent) {
    // Save and Cancel are not mapped here: their ids are IDOK and IDCANCEL, which the dialog base
    // routes to OnOK and OnCancel.
    MapCommand(IDC_ADD, [this] { OnAdd(); });
    MapCommand(IDC_DELETE, [this] { OnDelete(); });
    MapCommand(IDC_COPY, [this] { OnCopy(); });
    MapCommand(kCmdDelete, [this] { OnDelete(); });
    MapCommand(kCmdEdit, [this] {
        const std::vector<int> rows = list_.GetSelectedRows();
        if (!rows.empty()) OnEditRow(rows.front());
    });
    MapCommand(kCmdRemoveAll, [this] { OnRemoveAll(); });
    MapNotify(IDC_LIST, NM_DBLCLK, [this](NMHDR* h) {
        // iItem is negative when the click hit no row. That starts an add, provided the Add button
        // is enabled, which it is not without a vehicle or while a save runs.
        const int row = reinterpret_cast<NMITEMACTIVATE*>(h)->iItem;
        if (row >= 0) OnEditRow(row);
        else if (CWnd* add = GetDlgItem(IDC_ADD); add && add->IsWindowEnabled()) OnAdd();
        return LRESULT(0);
    });
    MapNotify(IDC_LIST, NM_RCLICK, [this](NMHDR* h) {
        ShowRowMenu(reinterpret_cast<NMITEMACTIVATE*>(h)->iItem);
        return LRESULT(0);
    });
    MapMessage(WM_DOWN_RECORDS, [this](WPARAM, LPARAM) {
        TakeDownloaded();
        return LRESULT(0);
    });
    MapMessage(WM_DOWN_FAILED, [this](WPARAM, LPARAM) {
        TakeDownloaded();
        StopDownload();
        // Tables that came before the failure can still be shown, but with loaded_ false SaveAll
        // refuses to send the incomplete set.
        loaded_ = false;
        SetDlgItemText(IDC_STATUS, Tx(60002));
        return LRESULT(0);
    });
    MapMessage(WM_DOWN_DONE, [this](WPARAM, LPARAM) {
        // The inbox is emptied before loaded_ is set, so the map holds the last records too by the
        // time a save is allowed.
        TakeDownloaded();
        StopDownload();
        loaded_ = true;
        SetDlgItemText(IDC_STATUS, Tx(60003));
        // a vehicle chosen while the tables were coming shows its table now, unless
        // the operator has begun one
        if (current_.IsValid() && list_.GetItemCount() == 0) SelectVehicle(current_);
        return LRESULT(0);
    });
    MapMessage(WM_SAVE_REPLY, [this](WPARAM w, LPARAM) {
        // ReleaseSave zeroes the handle at the first answer. If a second one follows before a new
        // save has begun, it ends here, so the tip and the closing of the host happen once.
        if (!saveHandle_) return LRESULT(0);
        ReleaseSave();
        EnableButtons(current_.IsValid());
        if (int(w) == 2) {
            fdclient::ShowMsgTipById(69515);
        } else {  // the platform's answer (a set answers like a record, then may report its end)
            fdclient::ShowMsgTipById(39012);
            if (!COMMONVERSION_IsVersions(edition::kFixedTop)) CloseHost();
        }
        return LRESULT(0);
    });
    MapMessage(WM_SELECT_VEHICLE, [this](WPARAM, LPARAM l) {
        const auto vehicle = FleetHandle(l);
        const int id = vehicle ? COMMONVEHICLE_GetDevInt(vehicle, 1) : -1;
        // An id of 0 becomes -1, the same value as for no vehicle handle, so both lead
        // SelectVehicle to the empty list.
        const fleetbase::VehicleId chosen(id ? id : -1);
        // The old vehicle's table has to be kept before SelectVehicle runs, because that empties
        // the list and moves current_, which StoreEdits compares with.
        if (current_.IsValid() && current_ != chosen) OnLeaveDevice(current_);
        SelectVehicle(chosen);
        return LRESULT(0);
    });
}

// After OnDestroy both calls find their handles at zero and do nothing; they matter when the page
// goes without that step.
CDlgOilResistance::~CDlgOilResistance() {
    StopDownload();
    ReleaseSave();
}

BOOL CDlgOilResistance::OnInitDialog() {
    CDevConfigBase::OnInitDialog();
    list_.SubclassDlgItem(IDC_LIST, this);
    const std::pair<fdui::CCxTextButton*, std::pair<UINT, int>> buttons[] = {
        {&copy_, {IDC_COPY, 30023}}, {&addButton_, {IDC_ADD, 10034}}, {&delete_, {IDC_DELETE, 10036}},
        {&save_, {IDC_SAVE, 30022}}, {&cancel_, {IDC_CANCEL, 10003}}};
    for (const auto& [button, idText] : buttons) {
        button->SubclassDlgItem(idText.first, this);
        button->SetImages(nullptr, nullptr);
        button->SetText(Tx(idText.second));
    }
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    list_.InsertColumn(0, Tx(27087), LVCFMT_CENTER, 180);
    list_.InsertColumn(1, Tx(27088), LVCFMT_CENTER, 180);
    list_.EnableSort(false);  // the rows keep their calibration order
    SetDlgItemText(IDC_STAT_LABEL, Tx(27090));
    SetDlgItemText(IDC_STAT_UNIT, Tx(27091));
    SetDlgItemText(IDC_THRESHOLD_LABEL, Tx(27099));
    SetDlgItemText(IDC_THRESHOLD_UNIT, Tx(39664));
    // The statistic time stays out of sight. Its field is still filled, but StoreEdits takes the
    // value from the held record and not from the field.
    for (UINT id : {UINT(IDC_STAT_LABEL), UINT(IDC_STAT_TIME), UINT(IDC_STAT_UNIT)})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    SetDlgItemText(IDC_STAT_TIME, QStringLiteral("30"));
    SetDlgItemText(IDC_THRESHOLD, QStringLiteral("2"));
    Layout();
    // From here on OnSize may lay out the page. Size messages that come earlier are passed to the
    // base class alone, as the controls are not yet attached.
    laidOut_ = true;
    LoadFromServer();
    // No vehicle is chosen yet, so there is no table to change; SelectVehicle enables the buttons
    // later.
    EnableButtons(false);
    return TRUE;
}

void CDlgOilResistance::Layout() {
    if (!list_.GetSafeHwnd()) return;
    const QRect c = GetClientRect();
    // The list takes what kBottomArea leaves. With a client height of 400 it is 285 high, the
    // threshold row starts at 297 and the status at 331; with a height of 100 the list shrinks to
    // 0 and the row starts at 12.
    list_.MoveWindow(0, 0, c.width(), std::max(0, c.height() - kBottomArea));
    const int top = std::max(0, c.height() - kBottomArea) + 12;
    const std::pair<UINT, QRect> rows[] = {
        {IDC_THRESHOLD_LABEL, QRect(8, top + 3, 120, 20)}, {IDC_THRESHOLD, QRect(132, top, 70, 24)},
        {IDC_THRESHOLD_UNIT, QRect(208, top + 3, 40, 20)}, {IDC_STATUS, QRect(8, top + 34, std::max(0, c.width() - 16), 20)}};
    for (const auto& [id, r] : rows)
        if (CWnd* w = GetDlgItem(id)) w->MoveWindow(r);
    fdui::LayoutButtonRowV(this, {&addButton_, &delete_, &copy_, &save_, &cancel_});
}

void CDlgOilResistance::OnSize(UINT type, int cx, int cy) {
    CDevConfigBase::OnSize(type, cx, cy);
    // with edition 18 (the settings window) the layout of the start stays
    if (laidOut_ && !COMMONVERSION_IsVersions(edition::kFixedTop)) Layout();
}

// Inside the settings window (edition 18) the page is white like the other pages.
void CDlgOilResistance::OnPaint(QPainter& dc) {
    if (COMMONVERSION_IsVersions(edition::kFixedTop)) dc.fillRect(GetClientRect(), Qt::white);
    else CDevConfigBase::OnPaint(dc);
}

BOOL CDlgOilResistance::OnCtlColor(CTLCOLOR* cc, CWnd* control, UINT kind) {
    // Gives static controls the white that OnPaint fills the page with in this edition; other
    // kinds and editions keep the base class's colours.
    if (cc && COMMONVERSION_IsVersions(edition::kFixedTop) && kind == CTLCOLOR_STATIC) {
        cc->transparent = true;
        cc->bkColor = QColor(Qt::white);
        return TRUE;
    }
    return CDevConfigBase::OnCtlColor(cc, control, kind);
}

QString CDlgOilResistance::status() const { return GetDlgItemText(IDC_STATUS); }

// ---- download ----

void CDlgOilResistance::LoadFromServer() {
    if (!GetSafeHwnd()) return;
    SetDlgItemText(IDC_STATUS, Tx(39803));
    // The old download is stopped before the inbox is cleared. The other way round, its worker
    // could still add records of the old run after the clearing.
    StopDownload();
    loaded_ = false;
    {
        std::lock_guard g(inboxLock_);
        inbox_.clear();
    }
    list_.DeleteAllItems();
    // Set before the download is opened, because OnDownRecord reads it to know where to post.
    notifyWnd_ = uintptr_t(GetSafeHwnd());
    PLATLINK_HANDLE h = 0;
    if (PLATLINK_USROpenDevOliResistance(&h) != 0 || !h) {
        SetDlgItemText(IDC_STATUS, Tx(60002));
        return;
    }
    // Stored before the start, so that StopDownload can close the handle when the start fails. The
    // callback is set before the start as well, so no early record is missed.
    downHandle_ = h;
    PLATLINK_USRSetDevOliResistanceCB(h, this, &OnDownRecord);
    if (PLATLINK_USRStartDevOliResistance(h) != 0) {
        StopDownload();
        SetDlgItemText(IDC_STATUS, Tx(60002));
    }
}

// On the download's worker: records wait in the inbox until the window thread takes
// them; the end is posted behind them.
void CDlgOilResistance::OnDownRecord(int type, void* record, void* user) {
    auto* self = static_cast<CDlgOilResistance*>(user);
    const auto wnd = HWND(self->notifyWnd_.load());
    if (type == 1) {
        if (!record) return;
        const auto* bytes = static_cast<const uint8_t*>(record);
        bool first = false;
        {
            std::lock_guard g(self->inboxLock_);
            // The record that finds the inbox empty posts the message and later ones ride on it.
            // Ten records that arrive before the window thread wakes cause one message; once
            // TakeDownloaded has swapped the inbox out, the next record posts again.
            first = self->inbox_.empty();
            // Copies the full record, so the window thread works on bytes of its own after this
            // callback has returned.
            self->inbox_.emplace_back(bytes, bytes + kOilResistanceSize);
        }
        if (first) port::PostMessage(wnd, WM_DOWN_RECORDS, 0, 0);
    } else if (type == 2) {
        port::PostMessage(wnd, WM_DOWN_FAILED, 0, 0);
    } else if (type == 3) {
        port::PostMessage(wnd, WM_DOWN_DONE, 0, 0);
    }
}

// Swaps the inbox out under the lock and decodes afterwards, so the download's worker waits for no
// more than the swap. With an empty inbox it does nothing, which lets the end and failure messages
// call it without a check.
void CDlgOilResistance::TakeDownloaded() {
    std::vector<std::vector<uint8_t>> got;
    {
        std::lock_guard g(inboxLock_);
        got.swap(inbox_);
    }
    for (const auto& bytes : got) {
        OilResistanceRecord r = OilResistanceRecord::Decode(bytes.data());
        // The map's key is copied from r.idno before r is moved into the value, since a pair
        // builds its first member first.
        records_.try_emplace(r.idno, std::move(r));  // the first record of an identity stays
    }
}

void CDlgOilResistance::StopDownload() {
    // May be called at any time: a zero handle means nothing is open.
    if (!downHandle_) return;
    PLATLINK_USRStopDevOliResistance(downHandle_);
    PLATLINK_USRCloseDevOliResistance(downHandle_);
    downHandle_ = 0;
}

// ---- the vehicle shown ----

void CDlgOilResistance::SelectVehicle(fleetbase::VehicleId vehicleId) {
    const FleetHandle vehicle = Vehicle(vehicleId);
    // Without a vehicle the page goes back to its idle state: buttons off, adding popup hidden,
    // list empty and current_ invalid, so that a later save or leave does not store an empty list
    // under the old vehicle.
    if (!vehicle) {
        EnableButtons(false);
        if (add_ && add_->GetSafeHwnd()) add_->ShowWindow(SW_HIDE);
        list_.DeleteAllItems();
        current_ = fleetbase::VehicleId();
        return;
    }
    list_.DeleteAllItems();
    const auto it = records_.find(VehicleIdno(vehicle));
    if (it == records_.end()) {
        SetDlgItemText(IDC_STAT_TIME, QStringLiteral("30"));
        SetDlgItemText(IDC_THRESHOLD, QStringLiteral("2"));
    } else {
        const std::vector<std::string> scales = SplitOilList(it->second.scales), fuels = SplitOilList(it->second.fuels);
        // Lists of unequal length count as one refusal from the start. Three scales and two fuels
        // give at most two rows, and the status line then tells that the table is not shown in
        // full.
        size_t refused = scales.size() != fuels.size() ? 1 : 0;
        for (size_t i = 0; i < std::min(scales.size(), fuels.size()); ++i)
            if (!InsertRow(QString::fromStdWString(port::AnsiToWide(scales[i])),
                           QString::fromStdWString(port::AnsiToWide(fuels[i]))))
                ++refused;
        SetDlgItemText(IDC_STAT_TIME, QString::number(it->second.statTime));
        SetDlgItemText(IDC_THRESHOLD, QString::number(it->second.threshold));
        // entries of the stored table that make no row are said, and kept unless the table is changed
        if (refused) SetDlgItemText(IDC_STATUS, Tx(27092));
    }
    // Has to follow the filling, because InsertRow sets edited_ for every row it accepts.
    edited_ = false;
    // Read back from the field, so that StoreEdits later compares two texts that took the same
    // way.
    shownThreshold_ = GetDlgItemText(IDC_THRESHOLD).trimmed();
    // A vehicle chosen while a save runs is shown with its buttons off; the save's answer enables
    // them.
    EnableButtons(!saveHandle_);
    current_ = vehicleId;
}

std::vector<QString> CDlgOilResistance::Column(int column) const {
    std::vector<QString> out;
    for (int row = 0; row < list_.GetItemCount(); ++row) out.push_back(list_.GetItemText(row, column).left(kListMaxText));
    return out;
}

int CDlgOilResistance::OnLeaveDevice(fleetbase::VehicleId vehicleId) {
    // The result is not used: when the threshold is refused, the operator has seen the tip, the
    // selection moves on and the record keeps its earlier content.
    StoreEdits(vehicleId);
    return 1;
}

bool CDlgOilResistance::StoreEdits(fleetbase::VehicleId vehicleId) {
    const FleetHandle vehicle = Vehicle(vehicleId);
    const std::string idno = VehicleIdno(vehicle);
    // Nothing can be stored without a key. That is no error of the operator, so the caller may go
    // on.
    if (idno.empty()) return true;
    // an untouched table stays exactly as the platform holds it
    const auto held = records_.find(idno);
    if (vehicleId == current_ && !edited_ && held != records_.end() &&
        GetDlgItemText(IDC_THRESHOLD).trimmed() == shownThreshold_)
        return true;
    // a threshold that is no whole number (an emptied one) is refused with its field
    // named, never stored as 0
    bool whole = false;
    // toInt takes whole numbers alone: "2" passes, while "2.5" and an empty field leave whole
    // false.
    const int32_t threshold = GetDlgItemText(IDC_THRESHOLD).trimmed().toInt(&whole);
    if (!whole) {
        fdclient::ShowMsgTip(Tx(27104).arg(Tx(27099)));
        return false;
    }
    OilResistanceRecord r;
    r.idno = idno;
    // the statistic time is not the page's to change: a stored table keeps its own
    r.statTime = held != records_.end() ? held->second.statTime : 0;
    r.threshold = threshold;
    if (vehicleId == current_ && !edited_ && held != records_.end()) {
        // only the threshold changed: the lists go back as stored, entries no row can
        // show included
        r.scales = held->second.scales;
        r.fuels = held->second.fuels;
    } else {
        // The rows were changed, or there is no stored table: both lists are built anew from the
        // cells, in the order shown.
        std::vector<std::string> scales, fuels;
        for (const QString& s : Column(0)) scales.push_back(Narrow(s));
        for (const QString& s : Column(1)) fuels.push_back(Narrow(s));
        JoinOilLists(scales, fuels, r.scales, r.fuels);
    }
    records_[idno] = std::move(r);
    return true;
}

// ---- rows ----

int CDlgOilResistance::InsertRow(const QString& scaleText, const QString& fuelText) {
    // From here to the insertion each refusal returns 0 with the list untouched, which ReplaceRow
    // relies on when it puts an old row back.
    const QString scale = scaleText.trimmed(), fuel = fuelText.trimmed();
    double r = 0, f = 0;
    if (scale.isEmpty() || fuel.isEmpty() || !Number(scale, r) || !Number(fuel, f)) return 0;
    const int n = list_.GetItemCount();
    auto scaleAt = [this](int row) {
        double v = 0;
        Number(list_.GetItemText(row, 0), v);
        return v;
    };
    auto fuelAt = [this](int row) {
        double v = 0;
        Number(list_.GetItemText(row, 1), v);
        return v;
    };
    int place = -1;
    if (n == 0) {
        place = 0;
    } else if (n == 1) {
        const double s0 = scaleAt(0);
        // One row gives no direction yet, so the second needs no more than a different scale
        // value. Values are compared as numbers: "10" and "10.0" are the same scale.
        if (r == s0) return 0;
        place = r < s0 ? 0 : 1;
    } else {
        // The first two rows tell the direction for the whole table: fuels 100 and 80 mean
        // falling, 50 and 90 rising.
        const bool falling = fuelAt(1) < fuelAt(0);
        for (int i = 0; i < n; ++i) {
            const double s = scaleAt(i);
            if (s == r) return 0;
            // Rows with a smaller scale are passed over, so the first larger one marks the place.
            // With rows (0, 0), (10, 50) and (20, 90), the pair (15, 70) stops at row 2: 90 is
            // above 70 and 50 below it, so it goes in there. The pair (15, 95) is refused, because
            // 90 is not above 95.
            if (s < r) continue;
            const double here = fuelAt(i);
            if (falling ? !(here < f) : !(here > f)) return 0;
            if (i > 0) {
                const double before = fuelAt(i - 1);
                if (falling ? f > before : !(f > before)) return 0;
            }
            place = i;
            break;
        }
        // The scale is larger than those in the list, so the last row is the one neighbour to
        // compare. After (20, 90) in a rising table, (30, 95) is appended and (30, 80) refused.
        if (place < 0) {
            const double last = fuelAt(n - 1);
            if (falling ? !(f < last) : !(f > last)) return 0;
            place = n;
        }
    }
    // a row the record has no room for is refused here, never dropped when it is saved
    std::vector<std::string> scales, fuels;
    for (const QString& s : Column(0)) scales.push_back(Narrow(s));
    for (const QString& s : Column(1)) fuels.push_back(Narrow(s));
    scales.push_back(Narrow(scale.left(kListMaxText)));
    fuels.push_back(Narrow(fuel.left(kListMaxText)));
    if (!OilListsFit(scales, fuels)) return 0;
    const int row = list_.InsertItem(place, scale);
    if (row < 0) return 0;
    // Set after the item exists, so a refused or failed insertion does not make an untouched table
    // count as edited.
    edited_ = true;
    list_.SetItemText(row, 1, fuel);
    return 1;
}

int CDlgOilResistance::ReplaceRow(int row, const QString& scale, const QString& fuel) {
    if (row < 0 || row >= list_.GetItemCount()) return 0;
    const QString oldScale = list_.GetItemText(row, 0), oldFuel = list_.GetItemText(row, 1);
    // The old row goes first, or its own scale would refuse a change of the fuel alone as a
    // duplicate. InsertRow then finds the place afresh: with scales 0, 10 and 20, changing the 10
    // to 25 moves the row from index 1 to 2.
    list_.DeleteItem(row);
    if (InsertRow(scale, fuel)) return 1;
    const int back = list_.InsertItem(row, oldScale);
    if (back >= 0) list_.SetItemText(back, 1, oldFuel);
    return 0;  // (the table is as it was: InsertRow marked nothing)
}

void CDlgOilResistance::OnAdd() {
    // The popup is made at the first press and kept in add_ for later ones. If its creation fails
    // it is dropped again, so the next press makes a new attempt.
    if (!add_) {
        add_ = std::make_unique<CDlgAddResistance>(this, this);
        if (!add_->Create(CDlgAddResistance::IDD, this)) {
            add_.reset();
            return;
        }
    }
    if (add_->IsWindowVisible()) return;
    add_->SetRow(-1);
    add_->SetWindowText(Tx(10034));
    add_->CenterWindow();
    add_->ShowWindow(SW_SHOW);
    add_->BringWindowToTop();
}

void CDlgOilResistance::OnEditRow(int row) {
    if (row < 0 || row >= list_.GetItemCount()) return;
    // The adding popup is hidden first: a row added from it meanwhile could shift the index that
    // the edit dialog holds.
    if (add_ && add_->GetSafeHwnd()) add_->ShowWindow(SW_HIDE);
    CDlgAddResistance edit(this, this);
    edit.SetRow(row);
    edit.DoModal();
}

void CDlgOilResistance::OnDelete() {
    std::vector<int> rows = list_.GetSelectedRows();
    if (rows.empty()) return;
    // Deleting from the highest index down keeps the remaining ones valid. With rows 1 and 3
    // selected, row 3 goes first; the other way round, index 3 would by then mean the former row
    // 4.
    std::sort(rows.begin(), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) list_.DeleteItem(*it);
    edited_ = true;
    // Selects the row above the first deleted one: row 0 after deleting 1 and 3, and again row 0
    // after deleting row 0. In an emptied list nothing is selected.
    const int next = std::max(0, rows.front() - 1);
    if (next < list_.GetItemCount()) {
        list_.SetItemState(next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        list_.SetSelectionMark(next);
    }
}

void CDlgOilResistance::OnRemoveAll() {
    list_.DeleteAllItems();
    // With this flag StoreEdits builds the record from the empty list instead of carrying the
    // stored lists over.
    edited_ = true;
}

void CDlgOilResistance::ShowRowMenu(int row) {
    if (list_.GetItemCount() == 0) return;
    CMenu menu;
    menu.CreatePopupMenu();
    // A click beside the rows offers the removal of all rows alone, since the other two commands
    // need a row.
    if (row >= 0) {
        menu.AppendMenu(MF_STRING, kCmdEdit, Tx(10035));
        menu.AppendMenu(MF_STRING, kCmdDelete, Tx(10036));
        menu.AppendMenu(MF_SEPARATOR);
    }
    menu.AppendMenu(MF_STRING, kCmdRemoveAll, Tx(39722));
    const QPoint at = QCursor::pos();
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x(), at.y(), this);
}

// ---- save and copy ----

void CDlgOilResistance::OnSave() {
    if (saveHandle_) return;
    // The list goes into the map first, because SaveAll reads the map and not the list. A refused
    // threshold ends the save here.
    if (current_.IsValid() && !StoreEdits(current_)) return;
    SaveAll();
}

void CDlgOilResistance::SaveAll() {
    if (saveHandle_) return;
    if (!loaded_) {
        fdclient::ShowMsgTipById(60038);
        return;
    }
    if (records_.empty()) return;
    std::vector<uint8_t> all;
    all.reserve(records_.size() * kOilResistanceSize);
    // The records go back to back in the map's key order; the platform is given their count and
    // not a byte length.
    for (const auto& [idno, r] : records_) {
        const std::vector<uint8_t> bytes = r.Encode();
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    // Switched off before the request. A failed start switches them back on below, a started save
    // leaves that to the WM_SAVE_REPLY handler.
    EnableButtons(false);
    PLATLINK_HANDLE h = 0;
    if (PLATLINK_MCSetDevOliResistance(all.data(), int(records_.size()), reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())),
                                       &OnSaveReply, &h) != 0 || !h) {
        EnableButtons(current_.IsValid());
        fdclient::ShowMsgTipById(69515);
        return;
    }
    // Early enough even for an immediate answer: OnSaveReply posts a message, and the window
    // thread takes it after this function has returned, when the handler finds the handle set.
    saveHandle_ = h;
}

void CDlgOilResistance::OnCopy() {
    if (!current_.IsValid() || saveHandle_) return;
    // Stored first, so that the copies match what the list shows now. A refused threshold ends the
    // copy before the picker opens.
    if (!StoreEdits(current_)) return;
    const auto it = records_.find(VehicleIdno(Vehicle(current_)));
    if (it == records_.end()) return;
    // A copy, because the map may change while the picker is open, and the loop below can
    // overwrite this very record when its own vehicle is picked.
    const OilResistanceRecord source = it->second;
    CDlgDevList picker(this);
    picker.m_bMultiSelect = 1;
    picker.m_bShowChannels = 0;
    if (picker.DoModal() != IDOK || picker.m_lstCheckedDevs.empty()) return;
    for (const fleetbase::VehicleId picked : picker.m_lstCheckedDevs) {
        const std::string idno = VehicleIdno(Vehicle(picked));
        if (idno.empty()) continue;
        OilResistanceRecord r = source;
        r.idno = idno;
        // a vehicle with a stored table keeps its own statistic time
        const auto own = records_.find(idno);
        r.statTime = own != records_.end() ? own->second.statTime : 0;
        records_[idno] = std::move(r);
    }
    SaveAll();
}

void CDlgOilResistance::ReleaseSave() {
    if (!saveHandle_) return;
    PLATLINK_CMDReleaseHandle(saveHandle_);
    saveHandle_ = 0;
}

void CDlgOilResistance::EnableButtons(bool enable) {
    for (UINT id : {UINT(IDC_COPY), UINT(IDC_ADD), UINT(IDC_DELETE), UINT(IDC_SAVE)})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable ? TRUE : FALSE);
}

// Posted and not sent, so the handler that asks for it returns before the host closes.
void CDlgOilResistance::CloseHost() {
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_CLOSE, 0, 0);
}

void CDlgOilResistance::OnCancel() {
    if (!COMMONVERSION_IsVersions(edition::kFixedTop)) CloseHost();
}

void CDlgOilResistance::OnDestroy() {
    StopDownload();  // its worker is gone before the window goes
    ReleaseSave();
    // The popup holds a plain pointer to this page, so it is destroyed while the page still
    // exists.
    if (add_ && add_->GetSafeHwnd()) add_->DestroyWindow();
    add_.reset();
    CDevConfigBase::OnDestroy();
}

}  // namespace fdcfg
