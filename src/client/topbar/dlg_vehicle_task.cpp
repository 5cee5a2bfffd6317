/*
 * Runs one background task query for a vehicle and turns its raw records into list rows the
 * operator can pick from. SetTaskInfo starts the loader, which reports back by window message;
 * OnLoaderMessage takes the rows and drops the loader. OnOK stores the picked task's id and calls
 * the player, which can read the whole record back through GetSelTask. The dialog window must
 * exist before SetTaskInfo, because the loader is given its handle.
 */
#include "dlg_vehicle_task.h"

#include <cstring>

#include "topbar_templates.h"
#include "topbar_texts.h"
#include "port/codepage.h"

namespace fdtopbar {

using namespace portui;

namespace {
uint32_t U32(const VehicleTaskRecord& r, size_t off) {
    return uint32_t(r[off]) | uint32_t(r[off + 1]) << 8 | uint32_t(r[off + 2]) << 16 | uint32_t(r[off + 3]) << 24;
}
// Packed times compare field by field from the year down.
uint64_t Order(uint32_t t) {
    // The year sits in the lowest bits and the seconds in the highest, so comparing raw values
    // would rank by seconds first. Rebuilt here, 00:00:59 gives 59 and 00:01:00 gives 64 on the
    // same day, the right order.
    const uint64_t y = t & 0x3F, mo = (t >> 6) & 0x0F, d = (t >> 10) & 0x1F, h = (t >> 15) & 0x1F,
                   mi = (t >> 20) & 0x3F, s = (t >> 26) & 0x3F;
    return ((((y * 16 + mo) * 32 + d) * 32 + h) * 64 + mi) * 64 + s;
}
QString TimeText(uint32_t t) {
    // The year counts from 2000: 5336 is 24 + (3 << 6) + (5 << 10) and reads 2024-03-05 00:00:00.
    // Nothing is range-checked, so 0 reads 2000-00-00 00:00:00.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", int(t & 0x3F) + 2000, int((t >> 6) & 0x0F),
                             int((t >> 10) & 0x1F), int((t >> 15) & 0x1F), int((t >> 20) & 0x3F), int((t >> 26) & 0x3F));
}
}  // namespace

int32_t TaskId(const VehicleTaskRecord& r) { return int32_t(U32(r, 0)); }
std::string TaskIdno(const VehicleTaskRecord& r) {
    const char* s = reinterpret_cast<const char*>(r.data() + 44);
    // The length is capped at 764 bytes, so text without a terminator cannot run on into the begin
    // time at 808.
    return std::string(s, strnlen(s, 808 - 44));
}
uint32_t TaskBegin(const VehicleTaskRecord& r) { return U32(r, 808); }
uint32_t TaskEnd(const VehicleTaskRecord& r) {
    const uint32_t a = U32(r, 812), b = U32(r, 816);
    // A zero field orders lowest, so a record with just one end time filled yields that one.
    return Order(b) > Order(a) ? b : a;
}

CDlgVehicleTask::CDlgVehicleTask(IVehicleTaskPlayer& player, CWnd* parent)
    : CDlgPopupBase(TopbarTemplate(IDD_VEHICLE_TASK), parent), player_(player) {
    MapMessage(kMsgTaskLoader, [this](WPARAM w, LPARAM) {
        OnLoaderMessage(w);
        return LRESULT(0);
    });
    MapNotify(1257, NM_CLICK, [this](NMHDR*) {
        // A click on empty space leaves no row selected and disables OK again.
        ok_.EnableWindow(list_.GetNextItem(-1, LVNI_SELECTED) >= 0 ? TRUE : FALSE);
        return LRESULT(0);
    });
    MapNotify(1257, NM_DBLCLK, [this](NMHDR*) {
        OnOK();
        return LRESULT(0);
    });
}

CDlgVehicleTask::~CDlgVehicleTask() { EndLoader(); }

BOOL CDlgVehicleTask::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    ok_.SubclassDlgItem(1, this);
    cancel_.SubclassDlgItem(2, this);
    ok_.EnableWindow(FALSE);
    ok_.SetWindowText(Text(10001));
    cancel_.SetWindowText(Text(10003));
    list_.SubclassDlgItem(1257, this);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    const std::pair<int, int> cols[] = {{39649, 50}, {31098, 200}, {35005, 140}, {35006, 140}, {39784, 80}, {61004, 80}};
    // FillList writes by column position, so a change of order here must be matched there.
    for (int i = 0; i < 6; ++i) list_.InsertColumn(i, Text(cols[i].first), LVCFMT_LEFT, cols[i].second);
    list_.InsertColumn(6, QStringLiteral("Pad"), LVCFMT_LEFT, 95);
    return TRUE;
}

void CDlgVehicleTask::SetTaskInfo(const VehicleTaskRequest& request) {
    const std::string vehicle = request.vehicle.substr(0, 39);
    SetWindowText(Text(1000) + QStringLiteral(" - ") + QString::fromStdWString(port::AnsiToWide(vehicle)));
    // While a query is running no second one starts; a repeated call then changes the title and
    // empties the list.
    if (!loader_) {
        loader_ = std::make_unique<CLoadThread>();
        loader_->SetNotify(m_hWnd, kMsgTaskLoader);
        // the task query of the vehicle over the span (custom query kind 3)
        const std::wstring span = request.begin.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdWString() +
                                  L"~" + request.end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdWString();
        loader_->StartCustomQuery(0, 3, 0, port::AnsiToWide(vehicle), span, nullptr, 0);
    }
    list_.DeleteAllItems();
}

void CDlgVehicleTask::OnLoaderMessage(WPARAM step) {
    if (step == 15) {
        // The rows must be taken before EndLoader, which destroys the loader that holds them.
        if (loader_) TakeRows(loader_->CustomRows());
        EndLoader();
    } else if (step == 2) {
        EndLoader();
    }
}

void CDlgVehicleTask::TakeRows(std::vector<VehicleTaskRecord> rows) {
    records_ = std::move(rows);
    FillList();
}

void CDlgVehicleTask::FillList() {
    list_.DeleteAllItems();
    for (size_t i = 0; i < records_.size(); ++i) {
        const VehicleTaskRecord& r = records_[i];
        const int row = list_.InsertItem(int(i), QString::number(i + 1));
        list_.SetItemText(row, 1, QString::number(TaskId(r)));
        list_.SetItemText(row, 2, TimeText(TaskBegin(r)));
        list_.SetItemText(row, 3, TimeText(TaskEnd(r)));
        list_.SetItemText(row, 5, QString::fromStdString(TaskIdno(r)));
        list_.SetItemData(row, UINT_PTR(uint32_t(TaskId(r))));
    }
}

void CDlgVehicleTask::EndLoader() {
    if (!loader_) return;
    loader_->StopCustomQuery();
    loader_.reset();
}

VehicleTaskRecord CDlgVehicleTask::GetSelTask() const {
    for (const VehicleTaskRecord& r : records_)
        if (TaskId(r) == selId_) return r;
    // Without a match the caller gets a zero-filled record, whose task id is 0.
    return VehicleTaskRecord{};
}

void CDlgVehicleTask::OnOK() {
    const int row = list_.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    // The id was stored as unsigned 32 bits and is narrowed back the same way, so a negative id
    // survives the trip.
    selId_ = int32_t(uint32_t(list_.GetItemData(row)));
    player_.PlayVehicleTask(*this);
}

BOOL CDlgVehicleTask::DestroyWindow() {
    // The loader posts to this window, so it is stopped before the window goes.
    EndLoader();
    return CDlgPopupBase::DestroyWindow();
}

}  // namespace fdtopbar
