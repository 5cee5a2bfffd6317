/*
 * Draws the status strip and keeps its fleet counts fresh without counting on the window's thread.
 * OnTimer and OnShowWindow ask CountsDue and call RefreshCounts, which hands a job to the worker
 * thread; the job fills a shared FleetCounts and posts kMsgCountsReady, whose handler copies the
 * numbers, clears busy_ and repaints. OnPaint records where it drew the texts, and the mouse
 * handlers test against those rectangles, so the links are where the last paint put them.
 */
#include "dlg_real_bottom.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "app_texts.h"
#include "edition_behaviours.h"
#include "client/devtree/dialogs/dlg_dev_costs_total.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/status/fleet_tally.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/controls/global_font.h"
#include "foundation/controls/path_manager.h"
#include "port/page_warmer.h"
#include "port/tick.h"
#include "port/winmsg.h"

namespace fdapp {

using namespace portui;

namespace {
constexpr UINT_PTR kTimerSecond = 1;
constexpr uint32_t kRefreshMs = 15000;

// The default source, run on the worker. The states come from the fleet's tally, while kind comes
// from a separate device query of which only the count is used; its array is released at once.
FleetCounts FleetbaseCounts() {
    FleetCounts c;
    const fleetbase::status::FleetTally t = fleetbase::status::TallyFleet();
    c.total = t.total, c.online = t.online, c.lost = t.lost, c.diskAlarm = t.diskAlarm, c.alarm = t.alarm;
    FleetHandle* array = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&array, count, 0x11, 0x111, 0x100);
    c.kind = count;
    if (array) LIBCOMMON_Release(array);
    return c;
}
std::atomic<CDlgRealBottom::CountSource> g_source{&FleetbaseCounts};
}  // namespace

// Null puts the default back. RefreshCounts reads the source once per request, so a change applies
// from the next count and not to one already posted.
void CDlgRealBottom::SetCountSource(CountSource source) { g_source = source ? source : &FleetbaseCounts; }

// 93784 s is one day (86400) and 7384 s, shown as "1 02:03:04" after the caption. Below a day the
// day number is left out.
QString FormatElapsed(uint32_t s) {
    const uint32_t d = s / 86400;
    const uint32_t r = s % 86400;
    auto two = [](uint32_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString hms = two(r / 3600) + QLatin1Char(':') + two(r / 60 % 60) + QLatin1Char(':') + two(r % 60);
    if (d == 0) return AppText(39060) + QStringLiteral(": ") + hms;
    return AppText(39060) + QStringLiteral(": %1 ").arg(d) + hms;
}

// An empty fleet gives 0 instead of a division by zero.
float LostRate(const FleetCounts& c) { return c.total > 0 ? float(c.lost) * 100.0f / float(c.total) : 0.0f; }

// The two ways differ when some vehicles are neither online nor lost: of 8 with 4 online and 3
// lost, the direct rate is 50 and the rate from the lost ones 62.5. An empty fleet gives 0 and 100
// respectively.
float OnlineRate(const FleetCounts& c, bool onlineFromLost) {
    if (onlineFromLost) return 100.0f - LostRate(c);
    return c.total > 0 ? float(c.online) * 100.0f / float(c.total) : 0.0f;
}

QString FormatStatistics(const FleetCounts& c, bool onlineFromLost) {
    QString s;
    s += QStringLiteral("    %1:%2").arg(AppText(39065)).arg(c.online);
    s += QStringLiteral(" / %1:%2").arg(AppText(39063)).arg(c.lost);
    s += QStringLiteral(" / %1:%2").arg(AppText(10082)).arg(c.kind);
    s += QStringLiteral(" / %1:%2").arg(AppText(39066)).arg(c.total);
    // The closing percent sign has no digit after it, so arg() leaves it in the text.
    s += QStringLiteral("    %1:%2%").arg(AppText(39062)).arg(double(OnlineRate(c, onlineFromLost)), 0, 'f', 2);
    s += QStringLiteral(" / %1:%2%").arg(AppText(39064)).arg(double(LostRate(c)), 0, 'f', 2);
    return s;
}

// Text 39090 has to hold the %1 that takes the time. Of the counts only the total is used.
QString FormatServerLost(const FleetCounts& c, const QDateTime& since) {
    return QStringLiteral("    ") + AppText(39090).arg(since.toString(QStringLiteral("HH:mm:ss"))) +
           QStringLiteral(" / %1:%2").arg(AppText(39066)).arg(c.total);
}

QString FormatClock(const QDateTime& t) {
    static constexpr int kWeekday[7] = {80104, 80105, 80106, 80107, 80108, 80109, 80103};  // Monday first
    const QDate d = t.date();
    const QTime h = t.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Qt numbers the weekdays from Monday 1 to Sunday 7, so adding 6 modulo 7 gives index 0 for
    // Monday and 6 for Sunday, the table's last entry.
    return two(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day()) + QStringLiteral("  ") +
           AppText(kWeekday[(d.dayOfWeek() + 6) % 7]) + QStringLiteral("  ") + two(h.hour()) + QLatin1Char(':') +
           two(h.minute()) + QLatin1Char(':') + two(h.second());
}

// Vehicles without an identity are left out, and of two with the same identity emplace keeps the
// first. The map holds the handles themselves, so the array can be released before returning.
std::map<std::string, FleetHandle> AllVehiclesByIdentity() {
    std::map<std::string, FleetHandle> vehicles;
    FleetHandle* array = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&array, count, 0x11, 0x1111, 0x11);
    for (int i = 0; i < count && array; ++i)
        if (const char* idno = COMMONVEHICLE_GetVehicleIDNOForChar(array[i])) vehicles.emplace(idno, array[i]);
    if (array) LIBCOMMON_Release(array);
    return vehicles;
}

// A worker with room for one waiting job: Post replaces a job that has not been taken yet. The
// mutex guards job and stop.
struct CDlgRealBottom::CountThread {
    std::mutex mu;
    std::condition_variable cv;
    std::function<void()> job;
    bool stop = false;
    // Declared last so that the mutex, the condition variable and the flags exist before Run
    // starts using them.
    std::thread thread;

    CountThread() : thread([this] { Run(); }) {}
    ~CountThread() {
        {
            std::lock_guard lock(mu);
            // Set under the lock, so the worker cannot miss it between testing its condition and
            // going to sleep.
            stop = true;
        }
        cv.notify_one();
        thread.join();  // a count under way ends first
    }
    void Post(std::function<void()> next) {
        {
            std::lock_guard lock(mu);
            job = std::move(next);
        }
        cv.notify_one();
    }
    void Run() {
        fdport::LowerThisThreadPriority();  // the window's thread first: a count walks the whole fleet
        std::unique_lock lock(mu);
        for (;;) {
            // The condition also covers a job posted before the wait began and a wake-up without
            // cause. Stop is tested first, so a job still waiting at the end is dropped.
            cv.wait(lock, [this] { return stop || job; });
            if (stop) return;
            // The slot is emptied under the lock and the job run without it, so Post never makes
            // the window's thread wait for a count.
            std::function<void()> now = std::exchange(job, nullptr);
            lock.unlock();
            now();
            lock.lock();
        }
    }
};

// Dating the last refresh 10 s back makes the time rule due 5 s after the start instead of 15.
// Near tick 0 the subtraction wraps, which the unsigned difference in CountsDue undoes.
CDlgRealBottom::CDlgRealBottom(CWnd* parent)
    : CDialog(IDD_REAL_BOTTOM, parent), startTick_(port::GetTickCount()), lastRefresh_(startTick_ - 10000) {
    // Runs on the window's thread, so counts_ is written and painted on the same thread.
    MapMessage(kMsgCountsReady, [this](WPARAM, LPARAM) {
        if (pending_) counts_ = *pending_;
        ++received_;
        JoinWorker();
        Invalidate();
        return LRESULT(0);
    });
}

// Resetting the worker here waits for a count under way while the strip's other members still
// exist.
CDlgRealBottom::~CDlgRealBottom() { counter_.reset(); }

// Waits for nothing, as the thread is kept between counts; clearing the flag lets RefreshCounts
// post the next one.
void CDlgRealBottom::JoinWorker() { busy_ = false; }

BOOL CDlgRealBottom::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!counter_) counter_ = std::make_unique<CountThread>();
    if (!COMMONVERSION_IsVersions(edition::kReduced)) SetTimer(kTimerSecond, 1000);
    return TRUE;
}

void CDlgRealBottom::RefreshCounts() {
    // no window, no count: its answer would go nowhere, and the strip would wait for it
    // (and count nothing more) once its window is made
    if (!m_hWnd) return;
    // Tests and sets in one step; the flag stays up until the answer is handled or the window is
    // destroyed.
    if (busy_.exchange(true)) return;
    if (!counter_) counter_ = std::make_unique<CountThread>();
    lastRefresh_ = port::GetTickCount();
    // Noted before the count begins: a change that arrives while the worker counts makes the
    // serials differ, and the next second counts again.
    countedChanges_ = fleetbase::status::CFleetCountBoard::Instance().Changes();
    // The job holds its own reference, so the worker has somewhere to write even if the strip
    // drops pending_ meanwhile.
    auto out = std::make_shared<FleetCounts>();
    pending_ = out;
    // The job gets copies of the window handle and the source and touches no member of the strip
    // from the worker.
    const HWND self = m_hWnd;
    CountSource source = g_source.load();
    counter_->Post([out, self, source] {
        *out = source();
        port::PostMessage(self, kMsgCountsReady, 0, 0);
    });
}

// The subtraction holds across the tick counter's wrap: from 4294967000 to 15000 it gives 15296,
// which is due.
bool CDlgRealBottom::CountsDue() const {
    // (unsigned: a strip out of sight for weeks is still due when it is shown again)
    const uint32_t since = port::GetTickCount() - lastRefresh_;
    return fleetbase::status::CFleetCountBoard::Instance().Changes() != countedChanges_ || since >= kRefreshMs;
}

void CDlgRealBottom::OnTimer(UINT_PTR id) {
    if (id != kTimerSecond) return CDialog::OnTimer(id);
    // a strip out of sight counts nothing: it counts again the moment it is shown
    if (!IsWindowVisible()) return;
    if (CountsDue()) RefreshCounts();
    // Repaints every second even without new counts, because the running time moves on.
    Invalidate();
}

void CDlgRealBottom::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // the reduced edition's strip draws no counts and has no counting second: it counts
    // nothing (a count taken at a showing would be the strip's figure for good)
    if (COMMONVERSION_IsVersions(edition::kReduced)) return;
    if (show && IsWindowVisible() && CountsDue()) RefreshCounts();
}

void CDlgRealBottom::OnPaint(QPainter& dc) {
    const QRect c = GetClientRect();
    COMMONUI_DrawDlgBottom(dc, c);
    if (COMMONVERSION_IsVersions(edition::kReduced)) return;
    dc.setFont(fdui::CGlobalFont::GetNormalFont()->qfont());
    // edition 12 draws the strip on the skin's light bar under the top bar: its texts
    // and the clock take the skin's caption colour of that bar
    const bool framed = COMMONVERSION_IsVersions(edition::kFramed) != 0;
    const bool white = COMMONVERSION_IsVersions(edition::kPwik) || COMMONVERSION_IsVersions(edition::kFixedTop);
    const QColor color = framed ? ToQColor(COMMONUI_GetUIColor(12)) : white ? QColor(Qt::white)
                                                                        : ToQColor(fdui::CPathManager::Get().GetPopupTextColor());
    const QString elapsed = FormatElapsed((port::GetTickCount() - startTick_) / 1000);
    // Both stay empty in the editions without statistics. An empty text gives an empty rectangle,
    // and so no link; the disk text is also empty while the session is away.
    QString disk, stats;
    const auto& board = fleetbase::status::CFleetCountBoard::Instance();
    const std::time_t lostSince = board.LostSince();
    if (lostSince != 0) {
        // the platform is away: no state it gave holds, whatever the last count says
        stats = FormatServerLost(counts_, QDateTime::fromSecsSinceEpoch(lostSince));
    } else if (!COMMONVERSION_IsVersions(edition::kCallStatus) && !COMMONVERSION_IsVersions(edition::kNoStatistics)) {
        disk = QStringLiteral("    %1:%2").arg(AppText(39061)).arg(counts_.diskAlarm);
        stats = FormatStatistics(counts_, COMMONVERSION_IsVersions(edition::kSkin5) || COMMONVERSION_IsVersions(edition::kLostRate));
    }
    // Keeps the full text, before any shortening to fit.
    statsText_ = stats;
    statsCounts_ = lostSince == 0;
    const QFontMetrics fm = dc.fontMetrics();  // the painter's device, as the text is drawn
    const int w1 = fm.horizontalAdvance(elapsed), w2 = fm.horizontalAdvance(disk), w3 = fm.horizontalAdvance(stats);
    const int a = w1 + w2 + w3;
    if (framed) {
        const QString clock = FormatClock(QDateTime::currentDateTime());
        dc.setPen(color);
        dc.drawText(QRect(c.left() + 27, c.top(), fm.horizontalAdvance(clock), c.height()), Qt::AlignCenter, clock);
    }
    // Texts of 600 in a strip of 1000 start at 200. Texts as wide as the strip or wider come out
    // left of its edge, and the max below moves them to 2 from the left.
    int x = a < c.width() ? (c.width() - a) / 2 + c.left() : c.right() - a - 15;
    // a strip too narrow for all three keeps their starts: the statistics end in "…"
    // and show whole in the strip's tip
    x = std::max(x, c.left() + 2);
    // What is left for the statistics after the other two texts, two gaps of 5 and a margin of 2.
    // In a strip 500 wide, with x = 2 and texts of 120 and 80, that is 497 - 212 = 285.
    const int room = c.right() - 2 - (x + w1 + 5 + w2 + 5);
    const QString shownStats = w3 > room ? fm.elidedText(stats, Qt::ElideRight, std::max(0, room)) : stats;
    const QString tip = shownStats != stats ? stats : QString();
    // This runs at every repaint, so the tip is set only when it changes; a text that fits clears
    // it.
    if (widget() && widget()->toolTip() != tip) widget()->setToolTip(tip);
    dc.setPen(color);
    elapsedRect_ = QRect(x, c.top(), w1, c.height());
    dc.drawText(elapsedRect_, Qt::AlignCenter, elapsed);
    x += w1 + 5;
    dc.setPen(QColor(255, 0, 0));
    diskRect_ = QRect(x, c.top(), w2, c.height());
    dc.drawText(diskRect_, Qt::AlignCenter, disk);
    x += w2 + 5;
    dc.setPen(lostSince != 0 ? QColor(255, 0, 0) : color);
    // Takes the width of the shortened text, so the link covers only what is drawn.
    statsRect_ = QRect(x, c.top(), fm.horizontalAdvance(shownStats), c.height());
    dc.drawText(statsRect_, Qt::AlignCenter, shownStats);
}

BOOL CDlgRealBottom::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    // The cursor position is in screen coordinates and the link rectangles are in the client's.
    // Returning TRUE keeps the default handling from setting its own cursor.
    if (OnLink(ScreenToClient(GetCursorPos()))) {
        portui::SetCursor(Qt::PointingHandCursor);
        return TRUE;
    }
    return CDialog::OnSetCursor(wnd, hitTest, message);
}

// Tests the drawn text and the present state: if the session is lost after the last paint, the old
// counts stop being a link before the next repaint.
bool CDlgRealBottom::StatisticsIsLink() const {
    return statsCounts_ && fleetbase::status::CFleetCountBoard::Instance().LostSince() == 0;
}

bool CDlgRealBottom::OnLink(QPoint p) const {
    return (!diskRect_.isEmpty() && diskRect_.contains(p)) ||
           (StatisticsIsLink() && !statsRect_.isEmpty() && statsRect_.contains(p));
}

void CDlgRealBottom::OnLButtonDown(UINT flags, QPoint p) {
    // a press on a link is the strip's own (its release opens the window); elsewhere
    // it goes on to the bar, which drags the main window
    if (!OnLink(p)) CDialog::OnLButtonDown(flags, p);
}

// Makes the same tests as OnLink, but needs to know which text was hit: 5 for the disk alarms, 0
// for the statistics. The vehicles are gathered anew at each click.
void CDlgRealBottom::OnLButtonUp(UINT flags, QPoint p) {
    int kind = -1;
    if (!diskRect_.isEmpty() && diskRect_.contains(p)) kind = 5;
    else if (StatisticsIsLink() && !statsRect_.isEmpty() && statsRect_.contains(p)) kind = 0;
    if (kind >= 0) ShowCostsTotal(kind, AllVehiclesByIdentity(), AppText(11003));
    CDialog::OnLButtonUp(flags, p);
}

// Null also when the object is still there but its window has been closed for good.
CWnd* CDlgRealBottom::costsTotalWindow() const { return costs_ && costs_->GetSafeHwnd() ? costs_.get() : nullptr; }

void CDlgRealBottom::ShowCostsTotal(int kind, std::map<std::string, FleetHandle> vehicles, const QString& title) {
    if (!costs_) {
        auto made = std::make_unique<CDlgDevCostsTotal>();
        // costs_ is set only after the window was created, so a failed attempt leaves it null and
        // the next click tries again.
        if (!made->Create(CDlgDevCostsTotal::IDD, nullptr)) return;
        made->ShowWindow(SW_HIDE);
        costs_ = std::move(made);
    }
    costs_->SetCurTab(kind);
    costs_->SetVehicles(std::move(vehicles));
    costs_->UpdateTitle(title);
    // Comes last, once the window has its new category, vehicles and title, and uses the tab the
    // window reports by then.
    costs_->SelectTab(costs_->GetCurTab(), true);
    // A window already in sight keeps the place the user gave it; only a hidden one is centred.
    if (!costs_->IsWindowVisible()) {
        costs_->CenterWindow();
        costs_->ShowWindow(SW_SHOW);
    }
}

// The statistics window was created without a parent, so it is destroyed here explicitly. The
// worker is kept for a window made again, and clearing the busy flag lets that one count even if
// an answer to the old window never arrives.
void CDlgRealBottom::OnDestroy() {
    if (costs_ && costs_->GetSafeHwnd()) costs_->DestroyWindow();
    costs_.reset();
    KillTimer(kTimerSecond);
    JoinWorker();
    CDialog::OnDestroy();
}

}  // namespace fdapp
