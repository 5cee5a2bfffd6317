// The browse edit (filter, cancel, chosen file) and the time range picker (limits,
// tips, equal limits, cancel).
#include <gtest/gtest.h>

#include "client/controls/msg_tip.h"

#include <QtCore/QFile>

#include "client/controls/dlg_time_range.h"
#include "client/controls/fit_texts.h"
#include "client/controls/my_edit_browse_ctrl.h"
#include "foundation/language.h"
#include "port/ui/testing/uitest.h"
#include "temp_dir.h"

namespace {

using namespace portui;
using namespace uitest;

// The edit gets a real parent because its chosen-file message goes there, and it starts with the
// text "old" so that a press that changes nothing can be told from one that writes a path.
class Browse : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(parent_.Create(nullptr, QRect(0, 0, 300, 100), 0, WS_POPUP));
        ASSERT_TRUE(edit_.Create(&parent_, QRect(5, 5, 200, 22), 7, WS_CHILD | WS_VISIBLE));
        edit_.SetWindowText(QStringLiteral("old"));
    }
    void TearDown() override { CMyEditBrowseCtrl::SetFileDialogForTesting(nullptr); }
    // Counts the chosen-file messages still waiting in the queue: the spy goes up first, then the
    // queue is run. A message delivered before this call is missed, so call it straight after the
    // press.
    int Posted() {
        MessageSpy spy(parent_.GetSafeHwnd(), {WM_EDITBROWSE_FILECHOSEN});
        RunPosted();
        return static_cast<int>(spy.messages().size());
    }
    CWnd parent_;
    CMyEditBrowseCtrl edit_;
};

TEST_F(Browse, FiltersInTheDialogsNotation) {
    EXPECT_EQ(edit_.GetFileFilter(), QStringLiteral("All Files (*.*)|*.*||"));
    // The pairs of label and pattern split by | become Qt's "label (patterns)". The label keeps
    // its own brackets, and *.* turns into *.
    EXPECT_EQ(CMyEditBrowseCtrl::ToDialogFilter(edit_.GetFileFilter()), QStringLiteral("All Files (*.*) (*)"));
    // Two pairs here: the semicolon between *.bin and *.img becomes a space, and the pairs are
    // joined with ;; as Qt expects.
    EXPECT_EQ(CMyEditBrowseCtrl::ToDialogFilter(QStringLiteral("Firmware (*.bin;*.img)|*.bin;*.img|All|*.*||")),
              QStringLiteral("Firmware (*.bin;*.img) (*.bin *.img);;All (*)"));
}

TEST_F(Browse, CancelKeepsTheTextAndAChosenFileIsPosted) {
    QString offered;
    CMyEditBrowseCtrl::SetFileDialogForTesting([&](const QString& f) -> std::optional<QString> {
        offered = f;
        return std::nullopt;
    });
    edit_.SetFileFilter(QStringLiteral("Text (*.txt)|*.txt||"));
    edit_.PressBrowseButton();
    EXPECT_EQ(offered, QStringLiteral("Text (*.txt) (*.txt)"));
    EXPECT_EQ(edit_.GetWindowText(), QStringLiteral("old"));
    EXPECT_EQ(Posted(), 0);

    // only an existing file is taken
    fdtest::TempDir tmp;
    // The name is only built, never written to disk, so the dialog "chooses" a file that does not
    // exist. The press must then act like a cancel.
    const QString missing = QString::fromStdString(tmp.str()) + QStringLiteral("missing.txt");
    CMyEditBrowseCtrl::SetFileDialogForTesting([&](const QString&) -> std::optional<QString> { return missing; });
    edit_.PressBrowseButton();
    EXPECT_EQ(edit_.GetWindowText(), QStringLiteral("old"));
    EXPECT_EQ(Posted(), 0);

    // This file is really created. Its name has a space and a two-byte UTF-8 letter, so a path
    // that lost its encoding on the way would not compare equal.
    const QString path = QString::fromStdString(tmp.write("fw \xC3\xBC.txt", "x"));
    CMyEditBrowseCtrl::SetFileDialogForTesting([&](const QString&) -> std::optional<QString> { return path; });
    edit_.PressBrowseButton();
    EXPECT_EQ(edit_.GetWindowText(), path);
    EXPECT_EQ(Posted(), 1);
}

TEST(SecondsToHms, SplitsAndCaps) {
    // 45001 is 12 * 3600 + 30 * 60 + 1, so 12:30:01. 90000 seconds are 25 hours and must stop at
    // 23:59:59, not wrap round to 1:00:00.
    struct Case {
        uint32_t s;
        int h, m, sec;
    } cases[] = {{0, 0, 0, 0}, {36000, 10, 0, 0}, {45001, 12, 30, 1}, {86399, 23, 59, 59}, {90000, 23, 59, 59}};
    for (const Case& c : cases) {
        const Hms t = SecondsToHms(c.s);
        EXPECT_EQ(t.hours, c.h);
        EXPECT_EQ(t.minutes, c.m);
        EXPECT_EQ(t.seconds, c.sec);
    }
}

class TimeRange : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // Must come before the tests build their tables, since those call Text() for the tips they
        // expect.
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    }
    // A script left over from a failed test would otherwise run on the next test's dialog.
    void TearDown() override { ClearModalScripts(); }
    static QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
};

TEST_F(TimeRange, EveryWordTheDialogShowsIsThere) {
    // The other tests compare the dialog's words with Text(id). Were a word missing, both sides
    // could be empty and still match, so presence is checked here by itself.
    for (int id : {10001, 10003, 35005, 35006, 80200, 80201, 80202, 80203}) EXPECT_FALSE(Text(id).isEmpty()) << id;
}

TEST_F(TimeRange, ChosenRangeIsCheckedAgainstTheLimits) {
    // The first two rows miss a limit by one second, at the start and at the end. The next two
    // have an end equal to the start or one second before it; both get the same tip.
    struct Case {
        QTime start, end;
        QString wantTip;  // empty: accepted
    } cases[] = {
        {QTime(9, 59, 59), QTime(12, 0, 0), Text(80201) + QStringLiteral("10:00:00")},
        {QTime(10, 0, 0), QTime(12, 30, 1), Text(80202) + QStringLiteral("12:30:00")},
        {QTime(11, 0, 0), QTime(11, 0, 0), Text(80203)},
        {QTime(11, 0, 1), QTime(11, 0, 0), Text(80203)},
        {QTime(10, 0, 0), QTime(12, 30, 0), QString()},  // exactly at both limits
    };
    for (const Case& c : cases) {
        _tagGPSFile record;
        // The limits are 36000 and 45000 seconds, which the dialog must show as 10:00:00 and
        // 12:30:00.
        record.nBeginSecond = 10 * 3600;
        record.nEndSecond = 12 * 3600 + 30 * 60;
        CCDlgTimeRangle dlg;
        dlg.SetTimeRange(&record);
        QString tip;
        bool tipShown = false;
        // The script is queued now and runs inside DoModal() below, once the dialog is open, so
        // what it captures must live until then.
        ScriptNextModal([&](CDialog& d) {
            EXPECT_EQ(d.GetDlgItemText(1531), QStringLiteral("(>=10:00:00)"));
            EXPECT_EQ(d.GetDlgItemText(1532), QStringLiteral("(=<12:30:00)"));
            auto* start = dynamic_cast<CDateTimeCtrl*>(d.GetDlgItem(1481));
            auto* end = dynamic_cast<CDateTimeCtrl*>(d.GetDlgItem(1482));
            ASSERT_TRUE(start && end);
            // Both pickers get the same date, so only the time of day can make them differ.
            start->SetTime(QDateTime(QDate(1899, 12, 30), c.start));
            end->SetTime(QDateTime(QDate(1899, 12, 30), c.end));
            // The hook catches the tip in place of a message box, which would need a script of its
            // own. It is taken off right after the command because it refers to locals of this
            // loop pass.
            fdclient::SetMsgTipHookForTesting([&](const QString& text, const QString&, int) {
                tipShown = true;
                tip = text;
                return int(IDOK);
            });
            // SendMessage returns after the command has been handled, so the range has been
            // checked and the tip recorded by the next line.
            d.SendMessage(WM_COMMAND, 1014, 0);
            fdclient::SetMsgTipHookForTesting({});
            // A refused range leaves the dialog open, and without this DoModal() would not return.
            // An accepted one has already ended it, and its IDOK must not be overwritten.
            if (d.IsRunningModal()) d.EndDialog(IDCANCEL);
        });
        const INT_PTR result = dlg.DoModal();
        if (c.wantTip.isEmpty()) {
            EXPECT_EQ(result, IDOK);
            EXPECT_FALSE(tipShown);
            EXPECT_EQ(dlg.GetBeginTime(), 10u * 3600);
            EXPECT_EQ(dlg.GetEndTime(), 12u * 3600 + 30 * 60);
        } else {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_TRUE(tipShown);
            EXPECT_EQ(tip, c.wantTip);
            EXPECT_EQ(dlg.GetBeginTime(), 10u * 3600);  // cancel leaves the limits
        }
    }
}

TEST_F(TimeRange, NarrowedRangeIsTaken) {
    CCDlgTimeRangle dlg;
    dlg.SetTimeRange(3600, 7200);
    ScriptNextModal([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(1529), Text(35005));
        // the labels show their whole words, the pickers after them
        for (auto [label, picker] : {std::pair{1529u, 1481u}, std::pair{1530u, 1482u}}) {
            QWidget* l = d.GetDlgItem(label)->widget();
            EXPECT_GE(l->width(), fdclient::TextNeedWidth(*d.GetDlgItem(label))) << label;
            // Qt's right() is the last pixel inside the rectangle, so a greater x means that
            // picker and label do not overlap.
            EXPECT_GT(d.GetDlgItem(picker)->widget()->x(), l->geometry().right()) << picker;
        }
        dynamic_cast<CDateTimeCtrl*>(d.GetDlgItem(1481))->SetTime(QDateTime(QDate(1899, 12, 30), QTime(1, 10, 0)));
        dynamic_cast<CDateTimeCtrl*>(d.GetDlgItem(1482))->SetTime(QDateTime(QDate(1899, 12, 30), QTime(1, 40, 5)));
        d.SendMessage(WM_COMMAND, 1014, 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // 1:10:00 is 3600 + 600 = 4200 and 1:40:05 is 3600 + 2400 + 5 = 6005; both lie inside 3600 to
    // 7200.
    EXPECT_EQ(dlg.GetBeginTime(), 4200u);
    EXPECT_EQ(dlg.GetEndTime(), 6005u);
}

TEST_F(TimeRange, EqualLimitsConfirmAtOnce) {
    CCDlgTimeRangle dlg;
    dlg.SetTimeRange(5000, 5000);
    // The script does nothing, so IDOK can only come from the dialog itself: with equal limits
    // there is nothing to choose.
    ScriptNextModal([](CDialog&) {});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetBeginTime(), 5000u);
    EXPECT_EQ(dlg.GetEndTime(), 5000u);
    ClearModalScripts();
}

}  // namespace
