// The offline file list, the offline file upload and a device's offline task against
// the simulator's offline store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/devcmd/offline/dlg_ofl_file.h"
#include "client/devcmd/offline/dlg_ofl_task.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "ofl_fixture.h"

namespace {

using namespace fdofl;
using ofltest::OflTest;

// The dialogs here run modally, with a queued script playing the user. ScriptNextModal must come
// before the call that opens the window, and a window opened from inside a script needs its own
// script queued first in the same way.
class OflFileTest : public OflTest {
protected:
    // A 232-byte record of an offline file for the family of the client's device `idno`.
    std::vector<uint8_t> RecordFor(const char* idno, const std::string& name, const std::string& version,
                                   int kind = kOflKindDownload, int protocolShift = 0) {
        // The family values are read from the client's own device object, so the record agrees
        // with what the client knows of that device. A protocolShift of 1 changes the protocol
        // alone, which is enough to place the file in another family.
        const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByIDNO(idno);
        _tagOflUploadInfo info;
        info.fileName = name;
        info.kind = kind;
        info.protocol = uint8_t(COMMONDEV_GetDevInt(device, 9) + protocolShift);
        info.factoryType = uint8_t(COMMONDEV_GetDevInt(device, 10));
        info.devType = uint8_t(COMMONDEV_GetDevInt(device, 3));
        info.devValue4 = uint8_t(COMMONDEV_GetDevInt(device, 4));
        info.version = version;
        // Encode gets a bare pointer and no length, so the buffer must have its full size
        // beforehand.
        std::vector<uint8_t> rec(_tagOflUploadInfo::kSize);
        info.Encode(rec.data());
        return rec;
    }
    // Returns false when the query is still running after 10 seconds, so callers assert the result
    // before they read rows.
    static bool Idle(CDlgOflFile& dlg) { return uitest::RunUntil([&] { return !dlg.querying(); }, 10000); }
};

TEST_F(OflFileTest, ListShowsTheFamilysFilesFilteredByNameAndTime) {
    // Of the four files two should be listed: the third differs in protocol and the fourth in
    // kind.
    const int32_t fw = fleetsim::OfflineTasksAddFile(*sim, RecordFor("D100", "fw-1.bin", "v1.0,north"), "one");
    fleetsim::OfflineTasksAddFile(*sim, RecordFor("D100", "maps.pak", "nocomma"), "two");
    fleetsim::OfflineTasksAddFile(*sim, RecordFor("D100", "other.bin", "v9,x", kOflKindDownload, 1), "family");
    fleetsim::OfflineTasksAddFile(*sim, RecordFor("D100", "conf.cfg", "v2,y", kOflKindDevConf), "kind");
    // The script runs inside DoModal further down. A failing ASSERT in it leaves the lambda alone,
    // not the test function.
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgOflFile&>(d);
        // the default range: seven days back at 00:00:00 to today at 23:59:59
        EXPECT_EQ(dlg.end().time(), QTime(23, 59, 59));
        EXPECT_EQ(dlg.begin().time(), QTime(0, 0, 0));
        EXPECT_EQ(dlg.begin().date().daysTo(dlg.end().date()), 7);
        ASSERT_TRUE(Idle(dlg));
        EXPECT_TRUE(dlg.GetWindowText().endsWith(Text(40104)));
        ASSERT_EQ(dlg.rowCount(), 2);
        EXPECT_EQ(dlg.list().GetItemCount(), 2);
        // Rows are numbered from 1, and the two parts of "v1.0,north" appear in swapped order: the
        // name in column 2, the number in column 3.
        const QString row0[] = {QStringLiteral("1"), QStringLiteral("fw-1.bin"), QStringLiteral("north"),
                                QStringLiteral("v1.0")};
        for (int c = 0; c < 4; ++c) EXPECT_EQ(dlg.Cell(0, c), row0[c]) << c;
        // Without a comma the whole version text counts as the number and the name stays empty.
        EXPECT_EQ(dlg.Cell(1, CDlgOflFile::kVersionNumber), QStringLiteral("nocomma"));
        EXPECT_EQ(dlg.Cell(1, CDlgOflFile::kVersionName), QString());
        // by name
        dlg.SetNameFilter(QStringLiteral("FW"));
        // As in MFC, FALSE moves values from the members to the controls. It follows each change
        // of filter or range, before the query.
        dlg.UpdateData(portui::FALSE);
        dlg.Query();
        ASSERT_TRUE(Idle(dlg));
        // "FW" finds "fw-1.bin": the filter ignores case and accepts a part of the name.
        ASSERT_EQ(dlg.rowCount(), 1);
        // a range that ended yesterday holds none of them
        dlg.SetNameFilter(QString());
        dlg.SetRange(dlg.begin(), dlg.end().addDays(-1));
        dlg.UpdateData(portui::FALSE);
        dlg.Query();
        ASSERT_TRUE(Idle(dlg));
        EXPECT_EQ(dlg.rowCount(), 0);
        // the begin after the end: told, no query
        dlg.SetRange(dlg.end(), dlg.begin());
        dlg.UpdateData(portui::FALSE);
        dlg.Query();
        // The comparison takes in the whole list, so it also shows that the earlier queries, even
        // the one with no rows, gave no message.
        EXPECT_EQ(tips, std::vector<QString>{Text(27029)});
        EXPECT_FALSE(dlg.querying());
        // begin() and end() are still swapped here. If today is the 20th, they are the 19th and
        // the 13th, so the new range runs from the 6th to the 26th and takes in today's files
        // again.
        dlg.SetRange(dlg.end().addDays(-7), dlg.begin().addDays(7));
        dlg.UpdateData(portui::FALSE);
        dlg.Query();
        ASSERT_TRUE(Idle(dlg));
        ASSERT_EQ(dlg.rowCount(), 2);
        // Choosing a row also closes the window with OK, which is why this script has no EndDialog
        // and DoModal returns IDOK.
        dlg.Choose(0);
    });
    CDlgOflFile list;
    // The device has to be set before DoModal, since the script finds the first query already
    // under way when the window opens.
    list.SetDevIDNO(fleetbase::DeviceIdno("D100"));
    ASSERT_EQ(list.DoModal(), portui::IDOK);
    EXPECT_EQ(list.chosen().fileId, fw);
    EXPECT_EQ(list.chosen().info.fileName, "fw-1.bin");
}

TEST_F(OflFileTest, UploadedFileJoinsTheList) {
    const std::string dir = home_.str() + "fw/";
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the upload reads them.
    std::ofstream(dir + "a-b-1.bin") << "firmware bytes";
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgOflFile&>(d);
        ASSERT_TRUE(Idle(dlg));
        EXPECT_EQ(dlg.rowCount(), 0);
        // Queued from inside the first script because OnUploadFile, called below, opens the second
        // window modally on top of the list.
        uitest::ScriptNextModal([&](portui::CDialog& a) {
            auto& add = static_cast<CDlgOflFileAdd&>(a);
            a.SetDlgItemText(CDlgOflFileAdd::IDC_FILE, QString::fromStdString(dir + "a-b-1.bin"));
            add.OnUpload();  // no versions yet
            EXPECT_EQ(tips, std::vector<QString>{Text(40124)});
            EXPECT_EQ(add.handle(), 0u);
            a.SetDlgItemText(CDlgOflFileAdd::IDC_VERSION_NAME, QStringLiteral("spring"));
            a.SetDlgItemText(CDlgOflFileAdd::IDC_VERSION_NUMBER, QStringLiteral("v2.1"));
            add.OnUpload();
            // The upload is still running at this point, and the disabled button keeps the user
            // from starting a second one.
            EXPECT_TRUE(add.handle());
            EXPECT_FALSE(a.GetDlgItem(CDlgOflFileAdd::IDC_UPLOAD)->IsWindowEnabled());
            EXPECT_EQ(add.record().fileName, "a-b-1.bin");
            // The number goes before the comma and the name after it, whichever was typed first.
            EXPECT_EQ(add.record().version, "v2.1,spring");
            EXPECT_EQ(add.record().kind, 2);
            // the dialog ends itself with OK when the upload has finished
        });
        dlg.OnUploadFile();
        // No Query call is needed: the list asks again by itself once the upload window has closed
        // with OK.
        ASSERT_TRUE(Idle(dlg));
        ASSERT_EQ(dlg.rowCount(), 1);
        EXPECT_EQ(dlg.Cell(0, CDlgOflFile::kName), QStringLiteral("a-b-1.bin"));
        EXPECT_EQ(dlg.Cell(0, CDlgOflFile::kVersionName), QStringLiteral("spring"));
        d.EndDialog(portui::IDCANCEL);
    });
    CDlgOflFile list;
    list.SetDevIDNO(fleetbase::DeviceIdno("D100"));
    // Cancelling the list does not take back the upload, which the simulator holds with its 14
    // bytes.
    EXPECT_EQ(list.DoModal(), portui::IDCANCEL);
    ASSERT_EQ(sim->data().uploads().size(), 1u);
    EXPECT_EQ(sim->data().uploads()[0].data.size(), std::string("firmware bytes").size());
}

// One window goes through the whole life of a task, and each stage builds on the one before: the
// copy needs the saved task, and the final counts need the copies.
TEST_F(OflFileTest, TaskIsChosenSavedCopiedAndDeleted) {
    const int32_t fw = fleetsim::OfflineTasksAddFile(*sim, RecordFor("D100", "fw-2.bin", "v2,summer"), "x");
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgOflTask&>(d);
        ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.busy(); }, 10000));
        EXPECT_TRUE(dlg.GetWindowText().startsWith(QStringLiteral("Van 1(D100) - ") + Text(40100)));
        EXPECT_TRUE(dlg.GetWindowText().endsWith(Text(40123)));
        EXPECT_FALSE(d.GetDlgItem(CDlgOflTask::IDC_SAVE)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(CDlgOflTask::IDC_DELETE)->IsWindowEnabled());
        // Direct calls pass by the disabled buttons, so the handlers themselves must refuse an
        // empty task, each with its own message.
        dlg.OnSave();
        dlg.OnDelete();
        EXPECT_EQ(tips, (std::vector<QString>{Text(40125), Text(40126)}));
        tips.clear();
        // choose the file from the list
        uitest::ScriptNextModal([&](portui::CDialog& l) {
            auto& list = static_cast<CDlgOflFile&>(l);
            ASSERT_TRUE(Idle(list));
            list.Choose(0);
        });
        dlg.OnGetFile();
        // Picking a file fills in the task shown and enables saving; the platform gets it with
        // OnSave.
        EXPECT_EQ(dlg.task().fileId, fw);
        EXPECT_EQ(d.GetDlgItemText(CDlgOflTask::IDC_VERSION_NAME), QStringLiteral("summer"));
        EXPECT_TRUE(d.GetDlgItem(CDlgOflTask::IDC_SAVE)->IsWindowEnabled());
        dlg.OnSave();
        ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.busy(); }, 10000));
        EXPECT_EQ(tips, std::vector<QString>{Text(69514)});
        // 19 is the length of a time such as "2024-01-02 03:04:05", so the window now shows a full
        // stored time.
        EXPECT_EQ(d.GetDlgItemText(CDlgOflTask::IDC_TIME).size(), 19);
        auto tasks = fleetsim::OfflineTasksOf(*sim);
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_EQ(tasks[0].idno, "D100");
        EXPECT_EQ(tasks[0].fileId, fw);
        // copying with no device picked sends nothing; with two, both get the task
        uitest::ScriptNextModal(uitest::EndWith(portui::IDOK));
        dlg.OnCopy();
        EXPECT_TRUE(fleetsim::OfflineTasksRequests(*sim, 78).empty());
        uitest::ScriptNextModal([](portui::CDialog& p) {
            // Vehicles 2 and 3 carry D200 and D300. D200 is offline in this fixture and still gets
            // its task, making three together with D100's own.
            static_cast<CDlgDevList&>(p).m_lstCheckedDevs = {fleetbase::VehicleId(2), fleetbase::VehicleId(3)};
            p.EndDialog(portui::IDOK);
        });
        dlg.OnCopy();
        ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.busy(); }, 10000));
        EXPECT_EQ(fleetsim::OfflineTasksOf(*sim).size(), 3u);
        // deleting clears the task but keeps the device
        dlg.OnDelete();
        ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.busy(); }, 10000));
        EXPECT_EQ(d.GetDlgItemText(CDlgOflTask::IDC_FILE), QString());
        EXPECT_EQ(dlg.task().idno, "D100");
        // The IDNO stays so that another file can be saved for the same device; whether a task
        // exists is tracked apart from it.
        EXPECT_FALSE(dlg.taskExists());
        EXPECT_EQ(fleetsim::OfflineTasksOf(*sim).size(), 2u);
        d.EndDialog(portui::IDCANCEL);
    });
    ShowOflTask(fleetbase::DeviceIdno("D100"));
}

// The simulator answers task commands with 9. The chosen file must survive the refusal so the user
// can try again, while the empty time and taskExists() show that nothing was stored.
TEST_F(OflFileTest, RefusedTaskCommandKeepsWhatIsShown) {
    const int32_t fw = fleetsim::OfflineTasksAddFile(*sim, RecordFor("D100", "fw-3.bin", "v3,autumn"), "x");
    fleetsim::SetOfflineTasksResult(*sim, 9);
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgOflTask&>(d);
        ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.busy(); }, 10000));
        uitest::ScriptNextModal([&](portui::CDialog& l) {
            auto& list = static_cast<CDlgOflFile&>(l);
            ASSERT_TRUE(Idle(list));
            list.Choose(0);
        });
        dlg.OnGetFile();
        dlg.OnSave();
        ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.busy(); }, 20000));
        EXPECT_EQ(tips, std::vector<QString>{Text(69515)});
        EXPECT_EQ(dlg.task().fileId, fw);
        EXPECT_EQ(d.GetDlgItemText(CDlgOflTask::IDC_TIME), QString());
        EXPECT_FALSE(dlg.taskExists());
        d.EndDialog(portui::IDCANCEL);
    });
    ShowOflTask(fleetbase::DeviceIdno("D100"));
    EXPECT_TRUE(fleetsim::OfflineTasksOf(*sim).empty());
}

}  // namespace
