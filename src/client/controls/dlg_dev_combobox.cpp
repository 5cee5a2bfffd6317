#include "dlg_dev_combobox.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "client/settings/skin_path.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/controls/draw_helpers.h"
#include "port/winmsg.h"

using namespace portui;

namespace {

IVehicleSearchLists* g_searchLists = nullptr;  // GUI thread only

constexpr int kVehicleIdAttr = 1, kVehicleTextAttr = 23;
// Posted by the box's search thread: an answer is ready (wParam its generation).
constexpr UINT WM_DEVCOMBO_ANSWER = 0x1635;

bool RegisterTemplate() {
    // the combo box itself (1538, 120 x 31 units, drop-down, sorted) is made by the
    // dialog: its list is backed by the fleet rows
    RegisterDialogTemplate({IDD_DLG_DEV_COMBOBOX, 148, 14, QString(), WS_CHILD, {}});
    return true;
}

// Rows of the list for a block of vehicle handles (empty handles skipped); the block
// is released. A whole fleet's texts are read by a few threads at once (the fleet
// model answers from any thread). When `cut` turns true the reading stops early and
// the rows are incomplete.
std::vector<CDevSearchCombo::Row> RowsOf(FleetHandle* handles, int count, const std::function<bool()>& cut = {}) {
    std::vector<CDevSearchCombo::Row> rows(static_cast<size_t>(std::max(0, count)));
    auto fill = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (cut && i % 1024 == 0 && cut()) return;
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

void RegisterVehicleSearchLists(IVehicleSearchLists* lists) { g_searchLists = lists; }
bool IsVehicleSearchListsRegistered() { return g_searchLists != nullptr; }

// The box's search thread: it searches the latest text asked for, skipping texts that
// were replaced before it got to them, cuts a search short when a newer text is asked
// (or the asking is dropped), and posts to the box when an answer is ready. The box
// takes the answer on the GUI thread.
class CDlgDevCombobox::Searcher {
public:
    struct Answer {
        uint64_t generation = 0;
        QString text;
        std::vector<CDevSearchCombo::Row> rows;  // in list order
    };

    explicit Searcher(port::HWND box) : box_(box), thread_([this] { Run(); }) {}
    ~Searcher() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wanted_.store(0);
        wake_.notify_all();
        thread_.join();
    }
    void Ask(uint64_t generation, const QString& text) {
        {
            std::lock_guard lock(mutex_);
            asked_ = Answer{generation, text, {}};
        }
        wanted_.store(generation);
        wake_.notify_all();
    }
    // Nothing asked before `generation` is wanted any more.
    void Drop(uint64_t generation) {
        {
            std::lock_guard lock(mutex_);
            asked_.reset();
            answer_.reset();
        }
        wanted_.store(generation);
    }
    // The ready answer, once.
    std::optional<Answer> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(answer_, std::nullopt);
    }

private:
    void Run() {
        for (;;) {
            Answer job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || asked_; });
                if (stop_) return;
                job = std::move(*asked_);
                asked_.reset();
            }
            const uint64_t generation = job.generation;
            auto cut = [this, generation] { return wanted_.load() != generation; };
            FleetHandle* found = nullptr;
            int count = 0;
            COMMONMGRVEHI_SearchDevice(job.text.toStdWString(), &found, count);
            if (cut()) {
                if (count > 0) LIBCOMMON_Release(found);
                continue;
            }
            std::vector<CDevSearchCombo::Row> rows = RowsOf(found, count, cut);
            if (cut()) continue;
            job.rows = CDevSearchCombo::Sorted(std::move(rows));
            {
                std::lock_guard lock(mutex_);
                if (cut()) continue;
                answer_ = std::move(job);
            }
            port::PostMessage(box_, WM_DEVCOMBO_ANSWER, static_cast<port::WPARAM>(generation), 0);
        }
    }

    const port::HWND box_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Answer> asked_;   // the text waiting for the thread
    std::optional<Answer> answer_;  // ready for the box
    std::atomic<uint64_t> wanted_{0};
    bool stop_ = false;
    std::thread thread_;  // last: starts once the rest is made
};

CDlgDevCombobox::CDlgDevCombobox(CWnd* parent, ITrackVehicleTarget* track)
    : CDialog((RegisterTemplate(), IDD_DLG_DEV_COMBOBOX), parent), track_(track), bkColor_(COMMONUI_GetUIColor(8)) {
    MapHandlers();
}

CDlgDevCombobox::CDlgDevCombobox(COLORREF background, ITrackVehicleTarget* track)
    : CDialog((RegisterTemplate(), IDD_DLG_DEV_COMBOBOX), nullptr), track_(track), bkColor_(background) {
    MapHandlers();
}

CDlgDevCombobox::~CDlgDevCombobox() {
    searcher_.reset();
    if (search_ && search_->Window().GetSafeHwnd()) search_->Window().DestroyWindow();
    search_.reset();
    image_.reset();
}

void CDlgDevCombobox::MapHandlers() {
    MapControl(IDC_DEV_COMBO, CBN_EDITCHANGE, [this] { OnEditChange(); });
    MapControl(IDC_DEV_COMBO, CBN_DROPDOWN, [this] { OnDropDown(); });
    MapControl(IDC_DEV_COMBO, CBN_SELCHANGE, [this] { OnSelChange(); });
    MapControl(IDC_DEV_COMBO, CBN_SELENDOK_, [this] { OnSelEndOk(); });
    MapControl(IDC_DEV_COMBO, CBN_KILLFOCUS_, [this] { OnKillFocusCombo(); });
    MapControl(IDC_DEV_COMBO, CBN_EDITENTER_, [this] { OnEnter(); });
    MapMessage(WM_DEVCOMBO_ANSWER, [this](WPARAM, LPARAM) -> LRESULT {
        OnSearchAnswer();
        return 0;
    });
}

bool CDlgDevCombobox::Edition15() const { return COMMONVERSION_IsVersions(edition::kPwik) != 0; }

int CDlgDevCombobox::OnCreate() { return CDialog::OnCreate(); }

BOOL CDlgDevCombobox::OnInitDialog() {
    CDialog::OnInitDialog();
    const QRect r = MapDialogRect(QRect(0, 0, 120, 31));
    combo_.Create(this, QRect(0, 0, r.width(), 20), IDC_DEV_COMBO, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN);
    if (combo_.widget()) combo_.MoveWindow(0, 0, r.width(), combo_.widget()->sizeHint().height(), TRUE);
    image_.reset(fdui::CreateImgObject(1));
    if (image_) image_->Load(fdclient::GetSkinPath() + "search.png");
    if (COMMONVERSION_IsVersions(edition::kReduced) && !COMMONVERSION_IsSubVersions(edition::kSubDark)) showIcon_ = 0;
    const QRect client = GetClientRect();
    OnSize(SIZE_RESTORED, client.width(), client.height());
    return TRUE;
}

void CDlgDevCombobox::OnDestroy() {
    searcher_.reset();
    searching_ = chooseOnAnswer_ = false;
    if (search_ && search_->Window().GetSafeHwnd()) search_->Window().DestroyWindow();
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
    if (showIcon_ && !iconRect_.isEmpty() && iconRect_.contains(p)) OpenSearchList();
    CDialog::OnLButtonDown(flags, p);
}

void CDlgDevCombobox::OpenSearchList() {
    if (!search_ && g_searchLists) search_ = g_searchLists->MakeSearchList(*this);
    if (!search_ || !search_->Window().GetSafeHwnd()) return;
    search_->Reset();
    CDialog& list = search_->Window();
    const QPoint at = ClientToScreen(QPoint(0, GetClientRect().bottom() + 1));
    const QRect r = list.GetWindowRect();
    list.MoveWindow(at.x(), at.y(), r.width(), r.height(), TRUE);
    list.ShowWindow(SW_SHOW);
}

void CDlgDevCombobox::SetText(const QString& text) {
    combo_.SetEditText(text);
    // a name the program puts in shows from its start, as an edit shows set text
    combo_.SetEditSel(0, 0);
}

void CDlgDevCombobox::SetCurDevID(fleetbase::VehicleId vehicle) {
    curVehicle_ = vehicle;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_DEVCOMBO_SELCHANGE, static_cast<WPARAM>(vehicle.value), 0);
}

QString CDlgDevCombobox::GetDevName() const {
    const QString text = combo_.GetWindowText();
    const auto at = text.indexOf(QLatin1Char('('));
    return at < 0 ? text : text.left(at);
}

fleetbase::VehicleId CDlgDevCombobox::GetCurVehicleId() {
    const QString text = combo_.GetWindowText();
    if (text == chosenText_ || Edition15()) return curVehicle_;
    const auto at = text.lastIndexOf(QLatin1Char('('));
    const QString name = at < 0 ? text : text.left(at);
    const FleetHandle v = COMMONMGRVEHI_FindDevByName(name.toStdWString());
    curVehicle_ = fleetbase::VehicleId(v ? COMMONVEHICLE_GetDevInt(v, kVehicleIdAttr) : -1);
    return curVehicle_;
}

BOOL CDlgDevCombobox::SetEditSel(int start, int end) { return combo_.SetEditSel(start, end); }

void CDlgDevCombobox::OnEditChange() {
    typing_ = 1;
    chooseOnAnswer_ = false;
    const QString text = combo_.GetWindowText().trimmed();
    if (text.isEmpty() || Edition15() || !GetSafeHwnd()) {
        DropSearch();
        combo_.DeleteAll();
        if (!text.isEmpty()) typing_ = 0;  // nothing is searched
        return;
    }
    // the list keeps the last answer until the answer of this text comes
    if (!searcher_) searcher_ = std::make_unique<Searcher>(GetSafeHwnd());
    searching_ = true;
    searcher_->Ask(++asked_, text);
}

void CDlgDevCombobox::DropSearch() {
    searching_ = chooseOnAnswer_ = false;
    ++asked_;
    if (searcher_) searcher_->Drop(asked_);
}

void CDlgDevCombobox::OnSearchAnswer() {
    if (!searcher_) return;
    std::optional<Searcher::Answer> answer = searcher_->Take();
    // an answer for a text that is no longer asked for, or no longer in the edit, is dropped
    if (!answer || answer->generation != asked_ || !searching_) return;
    searching_ = false;
    const QString text = answer->text;
    if (combo_.GetWindowText().trimmed() != text) {
        chooseOnAnswer_ = false;
        return;
    }
    combo_.SetSortedRows(std::move(answer->rows));
    if (combo_.GetCount() > 0) {
        combo_.ShowDropDown(true);
        combo_.SetEditText(text);
    } else {
        typing_ = 0;
        if (combo_.IsDroppedDown()) combo_.ShowDropDown(false);  // no empty list stays open
    }
    if (std::exchange(chooseOnAnswer_, false)) ChooseTyped();
}

void CDlgDevCombobox::OnEnter() {
    if (combo_.GetWindowText().trimmed().isEmpty()) return;
    if (searching_) {  // chosen when the answer of the text comes
        chooseOnAnswer_ = true;
        combo_.TakeEnter();
        return;
    }
    if (combo_.FindTyped(combo_.GetWindowText()) < 0) return;
    combo_.TakeEnter();
    ChooseTyped();
}

void CDlgDevCombobox::ChooseTyped() {
    const int row = combo_.FindTyped(combo_.GetWindowText());
    if (row < 0) return;
    combo_.ShowDropDown(false);
    combo_.SetCurSel(row);
    OnSelChange();
    OnSelEndOk();
}

void CDlgDevCombobox::OnDropDown() {
    if (typing_) {
        typing_ = 0;  // the list holds the search results
        return;
    }
    DropSearch();
    combo_.DeleteAll();
    if (Edition15()) return;
    FleetHandle* all = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&all, count, 17, 4369, 17);
    combo_.SetRows(RowsOf(all, count));
}

void CDlgDevCombobox::Choose(int index, UINT message) {
    if (index < 0) return;
    curVehicle_ = fleetbase::VehicleId(static_cast<int32_t>(static_cast<uint32_t>(combo_.GetItemData(index))));
    chosenText_ = combo_.GetLBText(index);
    if (CWnd* parent = GetParent()) parent->SendMessage(message, static_cast<WPARAM>(curVehicle_.value), 0);
}

void CDlgDevCombobox::OnSelChange() {
    Choose(combo_.GetCurSel(), WM_DEVCOMBO_SELCHANGE);
    if (track_) track_->SetTrackVehicle(curVehicle_);
}

void CDlgDevCombobox::OnSelEndOk() { Choose(combo_.GetCurSel(), WM_DEVCOMBO_SELENDOK); }

void CDlgDevCombobox::OnKillFocusCombo() {
    DropSearch();
    const QString text = combo_.GetWindowText();
    combo_.DeleteAll();
    combo_.SetEditText(text);
}
