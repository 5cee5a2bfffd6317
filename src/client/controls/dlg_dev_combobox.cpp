#include "dlg_dev_combobox.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <thread>

#include "client/settings/skin_path.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/controls/draw_helpers.h"

using namespace portui;

DevSearchListHooks& SearchListHooks() {
    static DevSearchListHooks hooks;
    return hooks;
}

void SetDevSearchListHooks(DevSearchListHooks hooks) { SearchListHooks() = std::move(hooks); }

namespace {

constexpr int kVehicleIdAttr = 1, kVehicleTextAttr = 23;

bool RegisterTemplate() {
    // the combo box itself (1538, 120 x 31 units, drop-down, sorted) is made by the
    // dialog: its list is backed by the fleet rows
    RegisterDialogTemplate({IDD_DLG_DEV_COMBOBOX, 148, 14, QString(), WS_CHILD, {}});
    return true;
}

// Rows of the list for a block of vehicle handles (empty handles skipped); the block
// is released. A whole fleet's texts are read by a few threads at once (the fleet
// model answers from any thread).
std::vector<CDevSearchCombo::Row> RowsOf(FleetHandle* handles, int count) {
    std::vector<CDevSearchCombo::Row> rows(static_cast<size_t>(std::max(0, count)));
    auto fill = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (!handles[i]) continue;
            rows[static_cast<size_t>(i)] = {QString::fromStdWString(COMMONVEHICLE_GetDevStr(handles[i], kVehicleTextAttr)),
                                            COMMONVEHICLE_GetDevInt(handles[i], kVehicleIdAttr)};
        }
    };
    const int threads = count < 4096 ? 1 : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    std::vector<std::thread> workers;
    const int step = (count + threads - 1) / std::max(1, threads);
    for (int t = 1; t < threads; ++t) workers.emplace_back(fill, std::min(count, t * step), std::min(count, (t + 1) * step));
    fill(0, std::min(count, step));
    for (std::thread& w : workers) w.join();
    std::vector<CDevSearchCombo::Row> out;
    out.reserve(rows.size());
    for (int i = 0; i < count; ++i)
        if (handles[i]) out.push_back(std::move(rows[static_cast<size_t>(i)]));
    if (count > 0) LIBCOMMON_Release(handles);
    return out;
}

}  // namespace

CDlgDevCombobox::CDlgDevCombobox(CWnd* parent, ITrackVehicleTarget* track)
    : CDialog((RegisterTemplate(), IDD_DLG_DEV_COMBOBOX), parent), track_(track), bkColor_(COMMONUI_GetUIColor(8)) {
    MapHandlers();
}

CDlgDevCombobox::CDlgDevCombobox(COLORREF background, ITrackVehicleTarget* track)
    : CDialog((RegisterTemplate(), IDD_DLG_DEV_COMBOBOX), nullptr), track_(track), bkColor_(background) {
    MapHandlers();
}

CDlgDevCombobox::~CDlgDevCombobox() {
    if (search_ && search_->GetSafeHwnd()) search_->DestroyWindow();
    search_.reset();
    image_.reset();
}

void CDlgDevCombobox::MapHandlers() {
    MapControl(IDC_DEV_COMBO, CBN_EDITCHANGE, [this] { OnEditChange(); });
    MapControl(IDC_DEV_COMBO, CBN_DROPDOWN, [this] { OnDropDown(); });
    MapControl(IDC_DEV_COMBO, CBN_SELCHANGE, [this] { OnSelChange(); });
    MapControl(IDC_DEV_COMBO, CBN_SELENDOK_, [this] { OnSelEndOk(); });
    MapControl(IDC_DEV_COMBO, CBN_KILLFOCUS_, [this] { OnKillFocusCombo(); });
}

bool CDlgDevCombobox::Edition15() const { return COMMONVERSION_IsVersions(15) != 0; }

int CDlgDevCombobox::OnCreate() {
    if (CDialog::OnCreate() == -1) return -1;
    if (!search_ && SearchListHooks().make) search_ = SearchListHooks().make(this);
    return 0;
}

BOOL CDlgDevCombobox::OnInitDialog() {
    CDialog::OnInitDialog();
    const QRect r = MapDialogRect(QRect(0, 0, 120, 31));
    combo_.Create(this, QRect(0, 0, r.width(), 20), IDC_DEV_COMBO, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN);
    if (combo_.widget()) combo_.MoveWindow(0, 0, r.width(), combo_.widget()->sizeHint().height(), TRUE);
    image_.reset(fdui::CreateImgObject(1));
    if (image_) image_->Load(fdclient::GetSkinPath() + "search.png");
    if (COMMONVERSION_IsVersions(0) && !COMMONVERSION_IsSubVersions(0)) showIcon_ = 0;
    const QRect client = GetClientRect();
    OnSize(SIZE_RESTORED, client.width(), client.height());
    return TRUE;
}

void CDlgDevCombobox::OnDestroy() {
    if (search_ && search_->GetSafeHwnd()) search_->DestroyWindow();
    CDialog::OnDestroy();
}

void CDlgDevCombobox::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!combo_.GetSafeHwnd()) return;
    // the combo box's own height, inside the box it is given
    const int hint = combo_.widget() ? combo_.widget()->sizeHint().height() : 0;
    const int h = hint > 0 && cy > 0 ? std::min(hint, cy) : hint > 0 ? hint : cy;
    combo_.MoveWindow(0, 0, std::max(0, cx - (showIcon_ ? 20 : 0)), h, TRUE);
}

void CDlgDevCombobox::OnPaint(QPainter& dc) {
    fdui::FillWindowRect(dc, this, bkColor_);
    if (showIcon_ && image_ && image_->IsValid() && combo_.GetSafeHwnd()) {
        const int left = combo_.GetClientRect().width() + 4;
        iconRect_ = QRect(left, 3, image_->GetWidth(), image_->GetHeight());
        image_->Draw(dc, iconRect_.left(), iconRect_.top(), -1, -1);
    }
}

BOOL CDlgDevCombobox::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    if (showIcon_ && !iconRect_.isEmpty() && iconRect_.contains(ScreenToClient(GetCursorPos()))) {
        portui::SetCursor(Qt::PointingHandCursor);
        return TRUE;
    }
    return CDialog::OnSetCursor(wnd, hitTest, message);
}

void CDlgDevCombobox::OnLButtonDown(UINT flags, QPoint p) {
    if (showIcon_ && !iconRect_.isEmpty() && iconRect_.contains(p) && search_ && search_->GetSafeHwnd()) {
        if (SearchListHooks().reset) SearchListHooks().reset(search_.get());
        const QPoint at = ClientToScreen(QPoint(0, GetClientRect().bottom() + 1));
        const QRect r = search_->GetWindowRect();
        search_->MoveWindow(at.x(), at.y(), r.width(), r.height(), TRUE);
        search_->ShowWindow(SW_SHOW);
    }
    CDialog::OnLButtonDown(flags, p);
}

void CDlgDevCombobox::SetText(const QString& text) {
    combo_.SetEditText(text);
    // a name the program puts in shows from its start, as an edit shows set text
    combo_.SetEditSel(0, 0);
}

void CDlgDevCombobox::SetCurDevID(int id) {
    curId_ = id;
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_DEVCOMBO_SELCHANGE, static_cast<WPARAM>(id), 0);
}

QString CDlgDevCombobox::GetDevName() const {
    const QString text = combo_.GetWindowText();
    const auto at = text.indexOf(QLatin1Char('('));
    return at < 0 ? text : text.left(at);
}

int CDlgDevCombobox::GetCurDevID() {
    const QString text = combo_.GetWindowText();
    if (text == chosenText_ || Edition15()) return curId_;
    const auto at = text.lastIndexOf(QLatin1Char('('));
    const QString name = at < 0 ? text : text.left(at);
    const FleetHandle v = COMMONMGRVEHI_FindDevByName(name.toStdWString());
    curId_ = v ? COMMONVEHICLE_GetDevInt(v, kVehicleIdAttr) : -1;
    return curId_;
}

BOOL CDlgDevCombobox::SetEditSel(int start, int end) { return combo_.SetEditSel(start, end); }

void CDlgDevCombobox::OnEditChange() {
    typing_ = 1;
    const QString text = combo_.GetWindowText().trimmed();
    combo_.DeleteAll();
    if (!text.isEmpty()) {
        if (!Edition15()) {
            FleetHandle* found = nullptr;
            int count = 0;
            COMMONMGRVEHI_SearchDevice(text.toStdWString(), &found, count);
            combo_.SetRows(RowsOf(found, count));
        }
        if (combo_.GetCount() > 0) {
            combo_.ShowDropDown(true);
            combo_.SetEditText(text);
        } else {
            typing_ = 0;
        }
    }
}

void CDlgDevCombobox::OnDropDown() {
    if (typing_) {
        typing_ = 0;  // the list holds the search results
        return;
    }
    combo_.DeleteAll();
    if (Edition15()) return;
    FleetHandle* all = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&all, count, 17, 4369, 17);
    combo_.SetRows(RowsOf(all, count));
}

void CDlgDevCombobox::Choose(int index, UINT message) {
    if (index < 0) return;
    curId_ = static_cast<int>(static_cast<uint32_t>(combo_.GetItemData(index)));
    chosenText_ = combo_.GetLBText(index);
    if (CWnd* parent = GetParent()) parent->SendMessage(message, static_cast<WPARAM>(curId_), 0);
}

void CDlgDevCombobox::OnSelChange() {
    Choose(combo_.GetCurSel(), WM_DEVCOMBO_SELCHANGE);
    if (track_) track_->SetTrackVehicle(fleetbase::VehicleId(curId_));
}

void CDlgDevCombobox::OnSelEndOk() { Choose(combo_.GetCurSel(), WM_DEVCOMBO_SELENDOK); }

void CDlgDevCombobox::OnKillFocusCombo() {
    const QString text = combo_.GetWindowText();
    combo_.DeleteAll();
    combo_.SetEditText(text);
}
