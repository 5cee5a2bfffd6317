/*
 * Gives the offline windows their dialog layouts, their language texts, a painted progress bar and
 * the opener for the history page. The layouts have to be registered before a dialog with one of
 * these ids is constructed, which the sender base does while building its own base class. A
 * history link is checked first and then goes either to a runner set by a test or to a newly
 * spawned process.
 */
#include "ofl_controls.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QtCore/QUrl>

#include <algorithm>
#include <thread>
#include <QtGui/QPainter>

#include "foundation/language.h"
#include "foundation/log_file.h"

extern char** environ;

namespace fdofl {

using namespace portui;

namespace {

// A function-local static exists from its first use, whatever the order of static initialisation.
// It starts empty, which makes OpenHistoryLink spawn a real process.
std::function<bool(const std::string&, const std::vector<std::string>&)>& LinkRunner() {
    static std::function<bool(const std::string&, const std::vector<std::string>&)> r;
    return r;
}

// The argv entries point into `program` and `args`, which outlive the call, and the null at the
// end is required by posix_spawnp. No shell is involved, so characters such as & in an argument
// arrive unchanged. True says only that the process was started; its exit status is dropped.
bool Spawn(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    // the opener returns at once; reap it without holding up the window
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

// Later calls return at once. The flag is a plain bool, so callers must share one thread. The
// control ids have to match the constants of the dialog classes: 1257, for example, is IDC_FENCES
// of the Wi-Fi area sender.
void RegisterOfflineTemplates() {
    static bool done = false;
    if (done) return;
    done = true;
    using K = CtlKind;
    // offline device configuration sender (453) and Wi-Fi area sender (33161): the
    // device list with its buttons, the step labels, the progress bar
    auto sender = [](UINT idd, bool fences) {
        // The fence block ends at 94 + 14 = 108, so the device part starts at 112 below it, or at
        // 24 when there are no fences.
        const int top = fences ? 112 : 24;
        DlgTemplate t{idd, 420, fences ? 330 : 240, QString(), DS_POPUP_FRAMELESS, {}};
        if (fences) {
            t.items.push_back({1581, K::Static, QString(), 8, 24, 200, 10});
            t.items.push_back({1257, K::List, QString(), 8, 36, 404, 56, LVS_REPORT | LVS_SHOWSELALWAYS});
            t.items.push_back({1004, K::Button, QString(), 8, 94, 54, 14});
        }
        t.items.push_back({1582, K::Static, QString(), 8, top, 200, 10});
        t.items.push_back({1579, K::List, QString(), 8, top + 12, 404, 110, LVS_REPORT | LVS_SHOWSELALWAYS});
        // The device list ends at top + 12 + 110 = top + 122, and the buttons follow 4 units
        // lower. With fences the row is at 238, the steps at 262 and the bottom buttons end at 308
        // of 330; without them these are 150, 174 and 220 of 240.
        const int row = top + 126;
        t.items.push_back({1014, K::Button, QString(), 8, row, 54, 14});
        t.items.push_back({1451, K::Button, QString(), 66, row, 54, 14});
        t.items.push_back({1090, K::Button, QString(), 124, row, 54, 14});
        t.items.push_back({1089, K::Button, QString(), 182, row, 54, 14});
        if (!fences) {
            t.items.push_back({1204, K::GroupBox, QString(), 240, row - 6, 172, 24});
            t.items.push_back({1202, K::Radio, QString(), 246, row + 4, 80, 10});
            t.items.push_back({1203, K::Radio, QString(), 328, row + 4, 80, 10});
        }
        const int steps = row + 24;
        // Four labels 96 wide, at 8, 110, 212 and 314. Their ids run on from 1583 because the
        // sender base sets their texts by counting up from the first one.
        for (int i = 0; i < 4; ++i)
            t.items.push_back({UINT(1583 + i), K::Static, QString(), 8 + 102 * i, steps, 96, 10});
        t.items.push_back({1580, K::Custom, QString(), 8, steps + 14, 404, 10});
        t.items.push_back({IDOK, K::DefButton, QString(), 300, steps + 32, 54, 14});
        t.items.push_back({IDCANCEL, K::Button, QString(), 358, steps + 32, 54, 14});
        return t;
    };
    RegisterDialogTemplate(sender(453, false));
    RegisterDialogTemplate(sender(33161, true));
    // offline file list (417)
    RegisterDialogTemplate({417, 460, 250, QString(), DS_POPUP_FRAMELESS, {
        {1222, K::DateTime, QString(), 8, 24, 96, 12},
        {1223, K::DateTime, QString(), 108, 24, 96, 12},
        {1570, K::Static, QString(), 210, 26, 56, 10},
        {1000, K::Edit, QString(), 268, 24, 90, 12},
        {1571, K::Static, QString(), 8, 40, 300, 10},
        {1089, K::Button, QString(), 362, 24, 44, 14},
        {1414, K::List, QString(), 8, 54, 444, 166, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA},
        {1014, K::Button, QString(), 346, 228, 52, 14},
        {1004, K::Button, QString(), 400, 228, 52, 14, 0, true, true},
        {IDCANCEL, K::Button, QString(), 8, 228, 52, 14, 0, true}}});
    // offline file upload (419)
    RegisterDialogTemplate({419, 300, 120, QString(), DS_POPUP_FRAMELESS, {
        {1553, K::Static, QString(), 8, 26, 64, 10},
        {1547, K::Edit, QString(), 76, 24, 216, 12},
        {1549, K::Static, QString(), 8, 44, 64, 10},
        {1000, K::Edit, QString(), 76, 42, 216, 12},
        {1550, K::Static, QString(), 8, 62, 64, 10},
        {1001, K::Edit, QString(), 76, 60, 216, 12},
        {1199, K::DefButton, QString(), 180, 96, 54, 14},
        {1554, K::Button, QString(), 238, 96, 54, 14}}});
    // offline task of a device (413)
    RegisterDialogTemplate({413, 300, 140, QString(), DS_POPUP_FRAMELESS, {
        {1548, K::Static, QString(), 8, 26, 64, 10},
        {1000, K::Edit, QString(), 76, 24, 216, 12, ES_READONLY},
        {1549, K::Static, QString(), 8, 44, 64, 10},
        {1001, K::Edit, QString(), 76, 42, 216, 12, ES_READONLY},
        {1550, K::Static, QString(), 8, 62, 64, 10},
        {1002, K::Edit, QString(), 76, 60, 216, 12, ES_READONLY},
        {1551, K::Static, QString(), 8, 80, 64, 10},
        {1004, K::Edit, QString(), 76, 78, 216, 12, ES_READONLY},
        {1014, K::Button, QString(), 8, 114, 52, 14},
        {3, K::Button, QString(), 64, 114, 52, 14},
        {1090, K::Button, QString(), 120, 114, 52, 14},
        {1543, K::Button, QString(), 176, 114, 52, 14},
        {1089, K::Button, QString(), 232, 114, 52, 14},
        {1554, K::Button, QString(), 232, 96, 52, 14, 0, true}}});
}

void COflProgress::SetRange(int low, int high) {
    low_ = low;
    // The range is at least 1 wide, so OnPaint never divides by zero: SetRange(5, 5) becomes 5 to
    // 6.
    high_ = high > low ? high : low + 1;
    // The position is kept when it still fits, otherwise moved to the nearer end: 150 becomes 100
    // under a new range of 0 to 100.
    pos_ = std::clamp(pos_, low_, high_);
    Invalidate();
}

void COflProgress::SetPos(int pos) {
    pos_ = std::clamp(pos, low_, high_);
    Invalidate();
}

void COflProgress::OnPaint(QPainter& dc) {
    const QRect r = GetClientRect();
    dc.fillRect(r, QColor(0xE6, 0xE6, 0xE6));
    // The product is taken in 64 bits so that it cannot overflow. A bar 300 wide at position 50 of
    // 0 to 200 is filled for 75 pixels.
    const int filled = int(int64_t(r.width()) * (pos_ - low_) / (high_ - low_));
    dc.fillRect(QRect(r.left(), r.top(), filled, r.height()), QColor(0x2F, 0x8F, 0x4F));
    dc.setPen(QColor(0xA0, 0xA0, 0xA0));
    // With a one pixel pen drawRect reaches one pixel beyond the given width and height, so the
    // frame is drawn one smaller to stay inside.
    dc.drawRect(r.adjusted(0, 0, -1, -1));
}

bool OpenHistoryLink(const std::string& url) {
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    // The scheme was put in lower case above, so "HTTPS" passes, while a file: link or an http
    // link without a host is refused.
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || u.host().isEmpty()) {
        if (CLogFile* log = CLogFile::GetInstance()) log->WriteLog(2, L"offline history: the link was refused");
        return false;
    }
    // The encoded form has spaces and non-ASCII characters as percent codes, and it begins with
    // the scheme, so the opener cannot take it for an option.
    const std::vector<std::string> args{u.toString(QUrl::FullyEncoded).toStdString()};
    if (LinkRunner()) return LinkRunner()("xdg-open", args);
    return Spawn("xdg-open", args);
}

// An empty function brings back the real process start.
void SetLinkRunnerForTesting(std::function<bool(const std::string&, const std::vector<std::string>&)> runner) {
    LinkRunner() = std::move(runner);
}

}  // namespace fdofl
