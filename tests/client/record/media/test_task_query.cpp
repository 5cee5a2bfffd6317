// The download tasks of a vehicle against the simulator: paging, adding, deleting
// and the platform's refusals.
#include <QtCore/QDateTime>

#include "client/devtree/dialogs/dlg_dev_list.h"
#include "client/record/media/dlg_add_task.h"
#include "client/record/media/dlg_task_query.h"
#include "media_fixture.h"

using namespace portui;
using fdrecord::CDlgAddTask;
using fdrecord::CDlgTaskQuery;

namespace {

// Every test drives the dialog through its handlers instead of mouse clicks, and pumps until it is
// no longer busy before reading a list that a reply fills. The add form is modal, so its answer
// has to be scripted before OnAdd is called; OnAdd returns only after that form has closed.
class TaskQuery : public mediatest::MediaTest {
protected:
    void TearDown() override {
        // The window goes before its object, and both go before the base fixture is torn down.
        // holder_ is still null in a test that never called Open, such as the modal one at the
        // end.
        if (holder_ && holder_->GetSafeHwnd()) holder_->DestroyWindow();
        holder_.reset();
        mediatest::MediaTest::TearDown();
    }
    CDlgTaskQuery& Open() {
        // A unique_ptr can only be handed over like this by reference, so the fixture keeps the
        // owner and tests work with a plain reference.
        CDlgTaskQuery* dlg = fdrecord::ShowDownloadTasks(holder_, nullptr, fleetbase::VehicleId(1));
        EXPECT_NE(dlg, nullptr);
        return *dlg;
    }
    // Gives up after 30 seconds and returns false, so a reply that never arrives fails the test
    // instead of hanging it.
    bool Wait(CDlgTaskQuery& dlg) { return uitest::RunUntil([&] { return !dlg.IsBusy(); }, 30000); }
    bool Query(CDlgTaskQuery& dlg) {
        dlg.OnQuery();
        return Wait(dlg);
    }
    static std::vector<QString> Numbers(CDlgTaskQuery& dlg) {
        std::vector<QString> out;
        // Column 0 holds the running number of the row across pages, not the platform's task id.
        for (int i = 0; i < dlg.List().GetItemCount(); ++i) out.push_back(dlg.List().GetItemText(i, 0));
        return out;
    }
    static bool Enabled(CDlgTaskQuery& dlg, UINT id) { return dlg.GetDlgItem(id)->IsWindowEnabled(); }
    // The add form answered by `fill`, then OK.
    static void ScriptAddForm(std::function<void(CDlgAddTask&)> fill = {}) {
        // The callback is captured by value because it runs later, inside OnAdd, when this
        // function has already returned.
        uitest::ScriptNextModal([fill](CDialog& d) {
            auto& form = static_cast<CDlgAddTask&>(d);
            // Calling an empty std::function throws, and the default argument is empty, meaning
            // the form is accepted as it opens.
            if (fill) fill(form);
            form.OnOK();
        });
    }

    std::unique_ptr<CDlgTaskQuery> holder_;
};

TEST_F(TaskQuery, FortyFiveTasksMakeThreePagesNumberedOnward) {
    fleetsim::AddDownloadTasks("V1", 45);
    fleetsim::AddDownloadTasks("V2", 3);  // another vehicle's tasks are not listed
    CDlgTaskQuery& dlg = Open();
    // With 20 rows to a page, 45 tasks give pages of 20, 20 and 5.
    ASSERT_TRUE(Query(dlg));
    EXPECT_EQ(dlg.GetTotal(), 45);
    ASSERT_EQ(dlg.List().GetItemCount(), 20);
    EXPECT_EQ(Numbers(dlg).front(), "1");
    EXPECT_EQ(Numbers(dlg).back(), "20");
    EXPECT_EQ(dlg.List().GetItemText(0, 1), "V1");
    EXPECT_EQ(dlg.List().GetItemText(0, 2), "task 1");
    EXPECT_FALSE(Enabled(dlg, CDlgTaskQuery::IDC_PREV));
    EXPECT_TRUE(Enabled(dlg, CDlgTaskQuery::IDC_NEXT));
    dlg.OnNextPage();
    ASSERT_TRUE(Wait(dlg));
    ASSERT_EQ(dlg.List().GetItemCount(), 20);
    // Numbering continues over pages: the second page has index 1, so its first row is 1 * 20 + 1
    // = 21.
    EXPECT_EQ(Numbers(dlg).front(), "21");
    EXPECT_EQ(dlg.List().GetItemText(0, 2), "task 21");
    EXPECT_TRUE(Enabled(dlg, CDlgTaskQuery::IDC_PREV));
    dlg.OnNextPage();
    ASSERT_TRUE(Wait(dlg));
    ASSERT_EQ(dlg.List().GetItemCount(), 5);
    EXPECT_EQ(Numbers(dlg).back(), "45");
    EXPECT_FALSE(Enabled(dlg, CDlgTaskQuery::IDC_NEXT));
    dlg.OnPrevPage();
    ASSERT_TRUE(Wait(dlg));
    EXPECT_EQ(Numbers(dlg).front(), "21");
}

TEST_F(TaskQuery, FortyTasksShowTwoFullPagesAndNoEmptyThird) {
    fleetsim::AddDownloadTasks("V1", 40);
    CDlgTaskQuery& dlg = Open();
    ASSERT_TRUE(Query(dlg));
    // Page indexes start at 0, so 40 tasks end at index 1. A plain 40 / 20 would give 2 and lead
    // to an empty page.
    EXPECT_EQ(dlg.GetLastPageIndex(), 1);
    // the status column says what state a task is in
    portui::LVCOLUMN column;
    column.mask = LVCF_TEXT;
    ASSERT_TRUE(dlg.List().GetColumn(6, &column));
    EXPECT_EQ(column.pszText, Text(82505));
    EXPECT_EQ(dlg.List().GetItemText(0, 6), QStringLiteral("Not started"));
    dlg.OnNextPage();
    ASSERT_TRUE(Wait(dlg));
    EXPECT_EQ(dlg.List().GetItemCount(), 20);
    EXPECT_EQ(Numbers(dlg).back(), "40");
    EXPECT_FALSE(Enabled(dlg, CDlgTaskQuery::IDC_NEXT));
    // The call bypasses the disabled button, so the handler itself must stop at the last page.
    dlg.OnNextPage();  // nothing beyond the last full page
    ASSERT_TRUE(Wait(dlg));
    EXPECT_EQ(dlg.GetPageIndex(), 1);
    EXPECT_EQ(dlg.List().GetItemCount(), 20);
}

TEST_F(TaskQuery, RefusedCommandsEndTheWaitWithTheirTextAndLeaveTheList) {
    fleetsim::AddDownloadTasks("V1", 2);
    CDlgTaskQuery& dlg = Open();
    ASSERT_TRUE(Query(dlg));
    // Refusal is switched on only after the query, so there are two listed rows that a refused
    // command could wrongly change.
    fleetsim::SetDownloadTaskRefusal(true);
    ScriptAddForm();
    dlg.OnAdd();
    ASSERT_TRUE(Wait(dlg)) << "the refused add never ended";
    EXPECT_TRUE(TipShown(69515));
    EXPECT_EQ(dlg.List().GetItemCount(), 2);
    EXPECT_TRUE(Enabled(dlg, CDlgTaskQuery::IDC_ADD));
    // Both refusals show the same text, so without this the tip of the add would satisfy the check
    // on the delete.
    tips.clear();
    dlg.List().SetSelected(0);
    dlg.OnDelete();
    ASSERT_TRUE(Wait(dlg)) << "the refused delete never ended";
    EXPECT_TRUE(TipShown(69515));
    EXPECT_EQ(dlg.List().GetItemCount(), 2);
    EXPECT_EQ(fleetsim::DownloadTasks().size(), 2u);
}

TEST_F(TaskQuery, AddedTaskJoinsTheListAndCannotBeDeletedBeforeItIsNumbered) {
    CDlgTaskQuery& dlg = Open();
    ASSERT_TRUE(Query(dlg));
    ScriptAddForm([](CDlgAddTask& form) { form.SetDlgItemText(CDlgAddTask::IDC_LABEL, "evening"); });
    dlg.OnAdd();
    ASSERT_TRUE(Wait(dlg));
    EXPECT_TRUE(TipShown(69514));
    ASSERT_EQ(dlg.List().GetItemCount(), 1);
    EXPECT_EQ(dlg.List().GetItemText(0, 2), "evening");
    // The row is shown from what was entered, and -1 marks it as having no platform number yet.
    EXPECT_EQ(dlg.Rows()[0].id, -1);
    ASSERT_EQ(fleetsim::DownloadTasks().size(), 1u);
    // The count is taken before the delete so that the comparison below can prove the refusal was
    // decided locally. For the same reason no wait follows OnDelete.
    const int commands = fleetsim::DownloadTaskCommands();
    tips.clear();
    dlg.List().SetSelected(0);
    dlg.OnDelete();
    EXPECT_TRUE(TipShown(69515));
    EXPECT_EQ(fleetsim::DownloadTaskCommands(), commands);  // nothing was sent
    // a new query numbers it; then it can go
    ASSERT_TRUE(Query(dlg));
    ASSERT_EQ(dlg.List().GetItemCount(), 1);
    EXPECT_GT(dlg.Rows()[0].id, 0);
    dlg.List().SetSelected(0);
    dlg.OnDelete();
    ASSERT_TRUE(Wait(dlg));
    EXPECT_EQ(dlg.List().GetItemCount(), 0);
    EXPECT_TRUE(fleetsim::DownloadTasks().empty());
}

// A label or description that fits its box in characters but not the task record in
// bytes (a Chinese character takes three) is refused naming the field, the form stays
// and nothing is added; never added cut at a byte, partway through a character.
TEST_F(TaskQuery, ALabelLongerInBytesThanTheTaskCarriesIsRefusedNamingIt) {
    CDlgTaskQuery& dlg = Open();
    ASSERT_TRUE(Query(dlg));
    // U+4E2D takes three bytes in UTF-8, so the text is 300 bytes against a limit of 255 while
    // being only 100 characters.
    const QString wide(100, QChar(0x4E2D));  // 100 characters, 300 bytes
    for (const auto& [field, caption] : {std::pair{CDlgAddTask::IDC_LABEL, 82501}, {CDlgAddTask::IDC_NOTE, 82503}}) {
        SCOPED_TRACE(caption);
        tips.clear();
        bool stayed = false;
        // The init capture copies the field id, since C++17 does not let a lambda capture a
        // structured binding directly.
        uitest::ScriptNextModal([&, field = field](CDialog& d) {
            auto& form = static_cast<CDlgAddTask&>(d);
            form.SetDlgItemText(field, wide);
            // Reading the text back shows that the edit box did not shorten it, so the refusal
            // must come from the byte count.
            EXPECT_EQ(form.GetDlgItemText(field), wide);
            form.OnOK();
            stayed = form.IsWindowVisible();
            // The form has to be closed here, or OnAdd would stay in its modal loop.
            if (stayed) form.EndDialog(IDCANCEL);
        });
        dlg.OnAdd();
        // The condition is never true, so this is a plain 200 ms pause that gives a wrongly sent
        // add time to reach the simulator.
        uitest::RunUntil([] { return false; }, 200);
        EXPECT_TRUE(stayed) << "the form closed";
        QString want = Text(40095).replace(QStringLiteral("%s"), Text(caption));
        // Each replacement takes the first remaining %d, two characters long: the first becomes
        // the actual size, the second the limit.
        want.replace(want.indexOf(QStringLiteral("%d")), 2, QStringLiteral("300"));
        want.replace(want.indexOf(QStringLiteral("%d")), 2, QStringLiteral("255"));
        EXPECT_NE(std::find(tips.begin(), tips.end(), want), tips.end());
        EXPECT_TRUE(fleetsim::DownloadTasks().empty()) << "added cut";
    }
}

TEST_F(TaskQuery, OneAddGivesTheTaskToEveryPickedVehicle) {
    CDlgTaskQuery& dlg = Open();
    ASSERT_TRUE(Query(dlg));
    uitest::ScriptNextModal([](CDialog& d) {
        auto& form = static_cast<CDlgAddTask&>(d);
        form.SetDlgItemText(CDlgAddTask::IDC_LABEL, "fleet");
        // The picker opens from within the form, so its answer is scripted inside the form's own
        // script, just before OnSelectDevices needs it.
        uitest::ScriptNextModal([](CDialog& p) {
            auto& picker = static_cast<CDlgDevList&>(p);
            // Picked as 2, 1, 3 but expected as V1, V2, V3: the form's own vehicle comes first and
            // must not get the task twice.
            picker.m_lstCheckedDevs = {fleetbase::VehicleId(2), fleetbase::VehicleId(1), fleetbase::VehicleId(3)};  // the form's own vehicle among them
            picker.EndDialog(IDOK);
        });
        form.OnSelectDevices();
    });
    dlg.OnAdd();
    ASSERT_TRUE(Wait(dlg));
    EXPECT_TRUE(TipShown(69514));
    std::vector<std::string> owners;
    for (const auto& t : fleetsim::DownloadTasks()) {
        fdrecmedia::DloadTaskRecord r;
        ASSERT_TRUE(r.Decode(t.data(), t.size()));
        EXPECT_EQ(r.label, "fleet");
        owners.push_back(r.idno);
    }
    EXPECT_EQ(owners, (std::vector<std::string>{"V1", "V2", "V3"}));
    ASSERT_EQ(dlg.List().GetItemCount(), 1);  // this vehicle's list shows its own task
    EXPECT_EQ(dlg.List().GetItemText(0, 1), "V1");
}

TEST_F(TaskQuery, AlarmTypesAreSentOnlyWithAlarmRecordingTypes) {
    CDlgTaskQuery& dlg = Open();
    ASSERT_TRUE(Query(dlg));
    ScriptAddForm([](CDlgAddTask& form) {
        auto* type = static_cast<CComboBox*>(form.GetDlgItem(CDlgAddTask::IDC_TYPE));
        auto* alarms = static_cast<CListCtrl*>(form.GetDlgItem(CDlgAddTask::IDC_ALARMS));
        // The list index is one below the type, so index 3 is type 4 and index 1 is type 2.
        type->SetCurSel(3);  // type 4
        alarms->SetCheck(0);
        alarms->SetCheck(2);
        // Each checked row sets the bit of its index: rows 0 and 2 give 1 | 4 = 5.
        EXPECT_EQ(form.CheckedAlarmTypes(), 1 | 4);
        type->SetCurSel(1);  // type 2: the checks stay but are not sent
    });
    dlg.OnAdd();
    ASSERT_TRUE(Wait(dlg));
    const auto tasks = fleetsim::DownloadTasks();
    ASSERT_EQ(tasks.size(), 1u);
    fdrecmedia::DloadTaskRecord r;
    ASSERT_TRUE(r.Decode(tasks[0].data(), tasks[0].size()));
    EXPECT_EQ(r.recordType, 2);
    EXPECT_EQ(r.alarmMask, 0);
    EXPECT_EQ(r.idno, "V1");
    // The script leaves the channel alone, so this is the form's default.
    EXPECT_EQ(r.channel, fdrecmedia::kAllChannels);
}

TEST_F(TaskQuery, TaskInThePastIsRefusedAndTheFormStaysOpen) {
    CDlgTaskQuery& dlg = Open();
    ASSERT_TRUE(Query(dlg));
    bool stayed = false;
    uitest::ScriptNextModal([&](CDialog& d) {
        auto& form = static_cast<CDlgAddTask&>(d);
        // A whole day back keeps the span in the past whatever time the test runs; 8:00 to 9:00
        // today would not.
        const QDate yesterday = QDate::currentDate().addDays(-1);
        static_cast<CDateTimeCtrl*>(form.GetDlgItem(CDlgAddTask::IDC_DATE))->SetTime(QDateTime(yesterday, QTime(0, 0)));
        static_cast<CDateTimeCtrl*>(form.GetDlgItem(CDlgAddTask::IDC_BEGIN))->SetTime(QDateTime(yesterday, QTime(8, 0)));
        static_cast<CDateTimeCtrl*>(form.GetDlgItem(CDlgAddTask::IDC_END))->SetTime(QDateTime(yesterday, QTime(9, 0)));
        form.OnOK();
        // Read before EndDialog, which ends the modal state whether or not OnOK refused.
        stayed = form.IsRunningModal();
        form.EndDialog(IDCANCEL);
    });
    dlg.OnAdd();
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(TipShown(27116));
    EXPECT_TRUE(fleetsim::DownloadTasks().empty());
    EXPECT_FALSE(dlg.IsBusy());
}

}  // namespace

namespace {

TEST_F(TaskQuery, DeviceTreeRunsTheListModallyAndEscEndsIt) {
    fleetsim::AddDownloadTasks("V1", 3);
    // Stays -1 if the script never runs, which the final check would then report.
    int rows = -1;
    uitest::ScriptNextModal([&](CDialog& d) {
        auto& dlg = static_cast<CDlgTaskQuery&>(d);
        dlg.OnQuery();
        uitest::RunUntil([&] { return !dlg.IsBusy(); }, 30000);
        // The count must be taken inside the script, because the dialog is finished once
        // RunDownloadTasks returns.
        rows = dlg.List().GetItemCount();
        dlg.OnCancel();
    });
    EXPECT_EQ(fdrecord::RunDownloadTasks(nullptr, fleetbase::VehicleId(1)), IDCANCEL);
    EXPECT_EQ(rows, 3);
}

}  // namespace
