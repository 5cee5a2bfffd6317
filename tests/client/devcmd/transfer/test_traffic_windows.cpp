// The mobile data traffic settings, the correction of the month's use and the traffic
// statistics with their export, against the simulator's traffic records.
#include <QtCore/QDate>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QGroupBox>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <thread>

#include "client/controls/fit_texts.h"
#include "client/controls/list_excel_export.h"
#include "client/devcmd/transfer/dlg_dev_3g_config.h"
#include "client/devcmd/transfer/dlg_dev_3g_flow_statistic.h"
#include "client/devcmd/transfer/transfer_rules.h"
#include "platlink/timings.h"
#include "sim_util.h"
#include "transfer_fixture.h"
#include "xlsx_reader.h"

namespace {

using namespace fdtransfer;
using transfertest::TransferTest;

// Builds the bytes of one device record for the simulator. The arguments set the values the tests
// vary; the reminders, the day limit and the percents are fixed, with the daily reminder on and
// the monthly one off.
std::vector<uint8_t> FlowRecord(float today, float month, float package, int settle, int monitor = 1) {
    NetFlowParam p;
    // The bytes are filled with a running pattern before the fields are set, so byte 32 holds 0x60
    // and byte 72 holds 0x88. Bytes that Encode does not overwrite stay recognisable, and a save
    // that loses or shifts them shows in the comparison with the earlier record.
    for (size_t i = 0; i < p.raw.size(); ++i) p.raw[i] = uint8_t(0x40 + i);
    p.monitor = monitor;
    p.dayRemind = 1;
    p.monthRemind = 0;
    p.dayLimit = 100;
    p.monthPackage = package;
    p.dayPercent = 80;
    p.monthPercent = 90;
    p.settlementDay = settle;
    p.usedToday = today;
    p.usedMonth = month;
    const auto b = p.Encode();
    return {b.begin(), b.end()};
}

// Runs the settings window of vehicle 1 against device D100 of the simulator. The window belongs
// to the fixture and exists only after Open, so a test can change the simulator's record or make
// it refuse commands before the first read.
class TrafficSettings : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        const QDate today = QDate::currentDate();
        // Settlement falls on today's date, so the expected number of days left is the length of
        // the current month whenever the test runs.
        fleetsim::SetNetFlowRecord("D100", FlowRecord(12.5f, 300.25f, 1024.0f, today.day()));
    }
    void TearDown() override {
        // A test that stopped before Open has no window. Otherwise the window goes first, while
        // the base fixture is still up.
        if (dlg) dlg->DestroyWindow();
        dlg.reset();
        TransferTest::TearDown();
    }
    void Open() {
        dlg = std::make_unique<CDlgDev3gConfig>();
        dlg->SetDevice(Device(1));
        ASSERT_TRUE(dlg->Create(CDlgDev3gConfig::IDD, nullptr));
        // 68024 is the status while the read is running. The wait ends on any other text, a failed
        // read included, so each test checks for itself how the read ended.
        ASSERT_TRUE(Until([this] { return Status() != Text(68024); }));
    }
    QString Status() { return dlg->GetDlgItemText(CDlgDev3gConfig::IDC_STATUS); }
    void Monitor(int index) {
        static_cast<portui::CComboBox*>(dlg->GetDlgItem(CDlgDev3gConfig::IDC_MONITOR))->SetCurSel(index);
    }
    int Writes() {
        int n = 0;
        // A comparison adds 1 or 0, so only commands 6040 count. The read that Open causes is in
        // none of the expected totals.
        for (int c : fleetsim::NetFlowCommands("D100")) n += c == 6040;
        return n;
    }
    // Decodes what the simulator holds now, which shows what really arrived there and not what the
    // window displays. The result is empty if the record is too short to decode.
    std::optional<NetFlowParam> SimRecord() {
        const auto bytes = fleetsim::NetFlowRecord("D100");
        return NetFlowParam::Decode(bytes.data(), bytes.size());
    }
    std::unique_ptr<CDlgDev3gConfig> dlg;
};

TEST_F(TrafficSettings, ReadShowsTheCountersAndDaysToSettlement) {
    Open();
    EXPECT_EQ(Status(), Text(68022));
    EXPECT_EQ(dlg->GetDlgItemText(1000), QStringLiteral("12.50"));
    EXPECT_EQ(dlg->GetDlgItemText(1001), QStringLiteral("300.25"));
    // What is left of the package: 1024 - 300.25 = 723.75.
    EXPECT_EQ(dlg->GetDlgItemText(1002), QStringLiteral("723.75"));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(dlg->GetDlgItemText(1004), QString::number(today.daysInMonth()));  // today is the settlement day
    EXPECT_EQ(dlg->GetDlgItemText(1005), QStringLiteral("1024"));
    // The check boxes follow the two reminder flags of FlowRecord: daily 1, monthly 0.
    EXPECT_EQ(dlg->IsDlgButtonChecked(1403), 1);
    EXPECT_EQ(dlg->IsDlgButtonChecked(1404), 0);
    EXPECT_TRUE(dlg->GetDlgItem(1005)->IsWindowEnabled());
    // the remaining budget may be negative
    fleetsim::SetNetFlowRecord("D100", FlowRecord(1, 1500.5f, 1024.0f, 1));
    dlg->ReadStatistics();
    // The status already read 68022 before this second read, so it cannot tell alone that the new
    // record has arrived; the wait asks for the new month value as well.
    ASSERT_TRUE(Until([this] { return Status() == Text(68022) && dlg->GetDlgItemText(1001) == "1500.50"; }));
    // 1024 - 1500.5 = -476.5, shown with its sign and not cut off at zero.
    EXPECT_EQ(dlg->GetDlgItemText(1002), QStringLiteral("-476.50"));
}

TEST_F(TrafficSettings, EveryCaptionShowsItsWholeTextAndNothingOverlaps) {
    Open();
    QWidget* window = dlg->widget();
    ASSERT_TRUE(window);
    // Both group boxes are measured in the window's own coordinates, like the captions below, so
    // their rectangles can be compared directly.
    const QRect reminders = dlg->GetDlgItem(1405)->widget()->geometry();
    const QRect settings = dlg->GetDlgItem(1286)->widget()->geometry();
    // captions, units (the settlement day's " (day of the month)" among them) and the reminders' check boxes
    for (portui::UINT id : {1273u, 1274u, 1275u, 1261u, 1263u, 1264u, 1265u, 1266u, 1276u, 1277u, 1278u, 1262u, 1267u,
                            1268u, 1269u, 1403u, 1404u}) {
        portui::CWnd* c = dlg->GetDlgItem(id);
        ASSERT_TRUE(c && c->widget()) << id;
        const QRect r = c->widget()->geometry();
        const QString text = c->GetWindowText();
        EXPECT_FALSE(text.trimmed().isEmpty()) << id;
        // The width must hold the bare text in the control's own font, and on the next line also
        // what the client's own measure asks for.
        EXPECT_GE(r.width(), QFontMetrics(c->widget()->font()).horizontalAdvance(text)) << id << " " << text.toStdString();
        EXPECT_GE(r.width(), fdclient::TextNeedWidth(*c)) << id;
        EXPECT_TRUE(window->rect().contains(r)) << id;
        const bool reminder = id == 1403 || id == 1404;
        // Works in both directions: the two reminder check boxes must touch the reminders box, and
        // each other control of the list must stay clear of it.
        EXPECT_EQ(reminders.intersects(r), reminder) << id;
    }
    EXPECT_TRUE(settings.contains(dlg->GetDlgItem(1267)->widget()->geometry()));
    EXPECT_TRUE(settings.contains(reminders));
    // no two controls share a spot (a group box lies under what it holds)
    std::vector<QWidget*> shown;
    // Only direct children that are not hidden take part. Separate windows and group boxes are
    // left out, as a group box covers its contents by design.
    for (QObject* o : window->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && !w->isHidden() && !qobject_cast<QGroupBox*>(w))
            shown.push_back(w);
    // Starting j after i compares each pair once and never a control with itself. Rectangles that
    // merely stand side by side do not intersect, so controls may touch.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << portui::CWnd::FromWidget(shown[i])->GetDlgCtrlID() << " " << portui::CWnd::FromWidget(shown[j])->GetDlgCtrlID();
}

// The record comes with monitoring on, which is what makes OnOK check the fields. A refused value
// must give its own tip and send nothing to the device.
TEST_F(TrafficSettings, ValuesOutOfRangeAreRefusedWhileMonitoring) {
    Open();
    struct Case {
        portui::UINT id;
        const char* text;
        int tip;
    };
    // Settlement days 0 and 32 lie just outside 1 to 31, and 1024001 is a package that is too
    // large. The daily percent of 100 is refused because the daily reminder is on in the record.
    const Case cases[] = {{1007, "0", 68027},       {1007, "32", 68027},       {1005, "1024001", 68042},
                          {1006, "x", 68043},       {1008, "100", 68044}};
    // Each round first puts good values in the four fields and then spoils one, so the tip can
    // only come from that field. Clearing the tips keeps an earlier round from satisfying the
    // check.
    for (const Case& c : cases) {
        dlg->SetDlgItemText(1007, QStringLiteral("5"));
        dlg->SetDlgItemText(1005, QStringLiteral("500"));
        dlg->SetDlgItemText(1006, QStringLiteral("50"));
        dlg->SetDlgItemText(1008, QStringLiteral("10"));
        dlg->SetDlgItemText(c.id, QString::fromLatin1(c.text));
        tips.clear();
        dlg->OnOK();
        EXPECT_TRUE(TipShown(c.tip)) << c.id << " " << c.text;
    }
    // Lets queued work run first, so that a save started by mistake would have its chance to be
    // counted.
    uitest::RunPosted();
    EXPECT_EQ(Writes(), 0);
    // the monthly percent is only checked with its reminder on
    dlg->SetDlgItemText(1008, QStringLiteral("10"));
    // The monthly reminder is off in the record, so 250 passes unchecked and reaches the device as
    // typed.
    dlg->SetDlgItemText(1009, QStringLiteral("250"));
    dlg->OnOK();
    ASSERT_TRUE(Until([this] { return Status() == Text(68025); }));
    EXPECT_EQ(Writes(), 1);
    EXPECT_EQ(SimRecord()->monthPercent, 250);
}

// With monitoring off the range checks do not stop the save, but the settlement day is still
// brought into range before it is sent.
TEST_F(TrafficSettings, MonitoringOffWritesTheValuesAsParsedAndKeepsTheRestOfTheRecord) {
    const std::vector<uint8_t> before = fleetsim::NetFlowRecord("D100");
    Open();
    Monitor(0);
    dlg->SetDlgItemText(1007, QStringLiteral("32"));
    dlg->SetDlgItemText(1005, QStringLiteral("2048"));
    dlg->OnOK();
    ASSERT_TRUE(Until([this] { return Status() == Text(68025); }));
    const auto r = SimRecord();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->monitor, 0);
    // The typed 32 is no valid day and is sent as 1.
    EXPECT_EQ(r->settlementDay, 1);
    EXPECT_FLOAT_EQ(r->monthPackage, 2048.0f);
    // Bytes 32 to 63 and those from 72 on are not interpreted and must come back as read. The gap
    // from 64 to 71 holds the two usage counters, and the settings lie below 32.
    for (size_t i = 32; i < 64; ++i) EXPECT_EQ(r->raw[i], before[i]) << i;
    for (size_t i = 72; i < NetFlowParam::kSize; ++i) EXPECT_EQ(r->raw[i], before[i]) << i;
    EXPECT_EQ(dlg->GetDlgItemText(portui::IDOK), Text(60007));
}

// Goes through a refused read, a good read and a refused save. A failed read leaves the fields
// disabled, while a failed save keeps them enabled with the typed text, so the user can try again.
TEST_F(TrafficSettings, FailuresAreShownInTheStatusLine) {
    fleetsim::SetNetFlowRefuse("D100", 9);
    Open();
    EXPECT_EQ(Status(), Text(68023) + ErrorText(9));
    EXPECT_FALSE(dlg->GetDlgItem(1005)->IsWindowEnabled());
    fleetsim::SetNetFlowRefuse("D100", 0);
    dlg->ReadStatistics();
    ASSERT_TRUE(Until([this] { return Status() == Text(68022); }));
    // The refusal is switched on again only after a good read, so the failure that follows belongs
    // to the save.
    fleetsim::SetNetFlowRefuse("D100", 9);
    dlg->SetDlgItemText(1005, QStringLiteral("77"));
    dlg->OnOK();
    ASSERT_TRUE(Until([this] { return Status() != Text(68022); }));
    EXPECT_EQ(Status(), Text(68026) + ErrorText(9));
    EXPECT_EQ(dlg->GetDlgItemText(1005), QStringLiteral("77"));
    EXPECT_TRUE(dlg->GetDlgItem(1005)->IsWindowEnabled());
}

TEST_F(TrafficSettings, CorrectionSendsTheWholeMegabytes) {
    Open();
    // OnAdjust runs a modal dialog and returns only when it closes, so the script has to be in
    // place before the call. A refused number gives one tip and leaves the dialog open for the
    // next try.
    uitest::ScriptNextModal([this](portui::CDialog& d) {
        for (const char* bad : {".5", "5.", "1.2.3"}) {
            tips.clear();
            d.SetDlgItemText(1000, QString::fromLatin1(bad));
            d.OnOK();
            EXPECT_EQ(tips.size(), 1u) << bad;
            if (!tips.empty()) {
                EXPECT_EQ(tips[0], QStringLiteral("Enter a number from 0 to 10240.")) << bad;
            }
        }
        d.SetDlgItemText(1000, QStringLiteral("12.75"));
        d.OnOK();
    });
    dlg->OnAdjust();
    EXPECT_EQ(dlg->GetDlgItemText(1001), QStringLiteral("12.75"));
    // The window goes on with the exact number, 1024 - 12.75 = 1011.25, while the device gets 12:
    // the fraction is dropped on sending.
    EXPECT_EQ(dlg->GetDlgItemText(1002), QStringLiteral("1011.25"));
    EXPECT_FLOAT_EQ(SimRecord()->usedMonth, 12.0f);
    EXPECT_TRUE(TipShown(68031));
}

// ---- statistics ----

class TrafficStatistics : public TransferTest {
protected:
    // Vehicle i is called "Van i" and has device "D" followed by i * 100, so Van 12 has D1200. The
    // tests rely on this to get from a row or a datagram back to the vehicle.
    std::vector<devcmdtest::VehicleSpec> Fleet() const override {
        std::vector<devcmdtest::VehicleSpec> specs;
        for (int i = 1; i <= kVehicles; ++i) {
            names.push_back("V" + std::to_string(i));
            const char* idno = names.back().c_str();
            names.push_back("Van " + std::to_string(i));
            const char* name = names.back().c_str();
            names.push_back("D" + std::to_string(i * 100));
            const char* dev = names.back().c_str();
            specs.push_back({i, idno, name, dev, "13800000000", i != kOffline});
        }
        return specs;
    }
    void TearDown() override {
        if (dlg) dlg->DestroyWindow();
        dlg.reset();
        // The save dialog hook is static and its function refers to locals of the test, so it must
        // not outlive the test.
        CListExcelExport::SetSaveDialog({});
        TransferTest::TearDown();
    }
    std::vector<FleetHandle> Vehicles(int count) {
        std::vector<FleetHandle> v;
        for (int i = 1; i <= count; ++i) v.push_back(COMMONMGRVEHI_FindDvsDeviceByID(i));
        return v;
    }
    // Sets the vehicles before Create, because creating the window already starts the reads.
    // Returns without waiting for answers, unlike Open of the settings fixture.
    void Open(int vehicles) {
        dlg = std::make_unique<CDlgDev3gFlowStatistic>();
        dlg->SetVehicles(Vehicles(vehicles));
        ASSERT_TRUE(dlg->Create(CDlgDev3gFlowStatistic::IDD, nullptr));
    }
    static bool IsTrafficRead(const uint8_t* data, size_t n) {
        // The length is checked before any byte is looked at. A match also guarantees the 32 bytes
        // of device id behind the head, which a hook may then read.
        return n >= fleetsim::kHead + 32 && data[5] == 6 && data[6] == 38 && data[7] == 0;
    }
    // The platform neither resends nor gives up on a command while it lives.
    struct NoResends {
        // The timings are shared by the process, so they are copied first and put back by the
        // destructor. One hour for both is far beyond the 60 seconds the tests wait. Create it
        // before the window, whose reads start at once.
        NoResends() : saved(platlink::GetTimings()) {
            platlink::GetTimings().mngResendMs = 3600000;
            platlink::GetTimings().mngTimeoutMs = 3600000;
        }
        ~NoResends() { platlink::GetTimings() = saved; }
        const platlink::Timings saved;
    };
    static constexpr int kVehicles = 1001, kOffline = 7;
    // Only against a hang: the waits end on their conditions.
    static constexpr int kHangGuardMs = 600000;
    // Owns the texts behind the pointers handed out in the specs. A deque does not move its
    // elements when it grows at the end, whereas a vector would leave earlier pointers dangling.
    // Mutable because Fleet is const.
    mutable std::deque<std::string> names;
    std::unique_ptr<CDlgDev3gFlowStatistic> dlg;
};

TEST_F(TrafficStatistics, ThousandRowsExportAsSpreadsheetWithTheirNumbers) {
    dlg = std::make_unique<CDlgDev3gFlowStatistic>();
    dlg->SetVehicles(Vehicles(kVehicles));
    ASSERT_TRUE(dlg->Create(CDlgDev3gFlowStatistic::IDD, nullptr));
    EXPECT_EQ(dlg->readerCount(), size_t(kVehicles));
    // every read has its answer (a loaded machine may need the platform's resends):
    // each online device has its row, the offline one none
    ASSERT_TRUE(Until([this] { return dlg->readsUnanswered() == 0; }, kHangGuardMs));
    EXPECT_EQ(dlg->list().GetItemCount(), kVehicles - 1);
    // the status line counts the answers and the device that could not be read
    EXPECT_EQ(dlg->GetDlgItemText(CDlgDev3gFlowStatistic::IDC_STATUS),
              Text(68046).arg(kVehicles - 1).arg(kVehicles).arg(1).arg(0));

    const std::string out = home_.str() + "traffic.xlsx";
    // Stands in for the file chooser: it fills in the path and returns true, as if the user had
    // accepted.
    CListExcelExport::SetSaveDialog([&](const QString&, const QString&, const QString&, QString* p) {
        *p = QString::fromStdString(out);
        return true;
    });
    dlg->OnExport();
    const clists_test::Sheet sheet = clists_test::ReadXlsx(out);
    ASSERT_TRUE(sheet.opened);
    ASSERT_EQ(sheet.rows.size(), size_t(kVehicles));  // the heading and 1,000 rows
    EXPECT_EQ(sheet.rows[0].size(), 5u);              // the two hidden columns stay out
    EXPECT_EQ(sheet.rows[0][1], Text(68003));
    std::map<QString, int> seen;
    for (size_t r = 1; r < sheet.rows.size(); ++r) {
        const auto& row = sheet.rows[r];
        ASSERT_EQ(row.size(), 5u) << r;
        // Cuts off "Van " to get the number; text that is no number gives 0 and stops the test on
        // the next line.
        const int vehicle = row[0].mid(4).toInt();
        ASSERT_GT(vehicle, 0) << row[0].toStdString();
        ++seen[row[0]];
        const auto bytes = fleetsim::NetFlowRecord("D" + std::to_string(vehicle * 100));
        const auto rec = NetFlowParam::Decode(bytes.data(), bytes.size());
        ASSERT_TRUE(rec);
        EXPECT_EQ(row[1], QString::asprintf("%0.2f", rec->usedToday)) << r;
        EXPECT_EQ(row[2], QString::asprintf("%0.2f", rec->usedMonth)) << r;
        EXPECT_EQ(row[3], QString::asprintf("%0.2f", rec->dayLimit)) << r;
        EXPECT_EQ(row[4], QString::asprintf("%0.2f", rec->monthPackage)) << r;
    }
    // 1,000 rows with 1,000 different names mean that no vehicle appears twice.
    EXPECT_EQ(seen.size(), size_t(kVehicles - 1));
    EXPECT_EQ(seen.count(QStringLiteral("Van 7")), 0u);
}

// A server that takes a millisecond per traffic read keeps only so many datagrams
// waiting; with resends switched off, a read the window sent faster than the server
// could take them would never be answered.
TEST_F(TrafficStatistics, EveryReadIsAnsweredByAServerSlowerThanTheWindow) {
    NoResends noResends;
    // Counted in the hook and read by the waiting test, so it is atomic.
    std::atomic<int> reads{0};
    sim->SetDatagramHook([&reads](const uint8_t* data, size_t n, const auto&) {
        if (IsTrafficRead(data, n)) {
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // False passes the datagram on to the simulator, which answers it as usual; the hook only
        // adds the delay.
        return false;
    });
    Open(kVehicles);
    // the offline device's read goes out last (online devices first): wait for it too
    const bool all =
        Until([this, &reads] { return dlg->list().GetItemCount() == kVehicles - 1 && reads.load() >= kVehicles; }, 60000);
    // Removed before the checks and before the counter it refers to goes out of scope.
    sim->SetDatagramHook({});
    EXPECT_TRUE(all) << dlg->list().GetItemCount() << " rows, " << reads << " reads taken";
    EXPECT_EQ(reads.load(), kVehicles);  // each device read once, the offline one too
}

// The first hundred devices never answer and the platform waits for them as long as
// the test runs: the reads of the others still go out and fill the list.
TEST_F(TrafficStatistics, DevicesThatNeverAnswerDoNotHoldUpTheOthers) {
    NoResends noResends;
    sim->SetDatagramHook([](const uint8_t* data, size_t n, const auto&) {
        if (!IsTrafficRead(data, n)) return false;
        const std::string idno = fleetsim::Text(data + fleetsim::kHead, 32);
        // The number after the "D" is 100 times the vehicle's, so up to 10000 means vehicles 1 to
        // 100. True swallows the datagram.
        return std::stoi(idno.substr(1)) <= 100 * 100;  // taken, never answered
    });
    Open(kVehicles);
    // 1001 - 100 = 901 rows. The offline vehicle 7 is one of the silent hundred and needs no
    // further deduction.
    const bool all = Until([this] { return dlg->list().GetItemCount() == kVehicles - 100; }, 60000);
    sim->SetDatagramHook({});
    EXPECT_TRUE(all) << dlg->list().GetItemCount() << " rows";
    for (int row = 0; row < dlg->list().GetItemCount(); ++row)
        EXPECT_GT(dlg->list().GetItemText(row, 0).mid(4).toInt(), 100) << row;
}

TEST_F(TrafficStatistics, ClosingWhileReadsArePendingDropsTheirReplies) {
    dlg = std::make_unique<CDlgDev3gFlowStatistic>();
    dlg->SetVehicles(Vehicles(50));
    ASSERT_TRUE(dlg->Create(CDlgDev3gFlowStatistic::IDD, nullptr));
    dlg->DestroyWindow();
    dlg.reset();
    // The condition never holds, so events simply run for half a second while late replies come
    // in. The test passes if none of them reaches for the destroyed window.
    uitest::RunUntil([] { return false; }, 500);
    SUCCEED();
}

}  // namespace
