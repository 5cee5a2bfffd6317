// The offline senders against the simulator: a configuration sent while its device
// is offline waits at the platform and is carried out when the device comes online;
// failed saves and refused fences are told and nothing is sent; a running send is
// stopped on request; the task objects' messages and the blinking timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include <sys/stat.h>

#include "client/devcmd/offline/dlg_ofl_task.h"
#include "client/devcmd/offline/dlg_send_offline_dev_conf.h"
#include "client/devcmd/offline/dlg_send_wifi_area_conf.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "ofl_fixture.h"
#include "port/codepage.h"

namespace {

using namespace fdofl;
using ofltest::OflTest;

// The run of a sender ended (the last step shown, idle again) or failed at once.
bool RunEnded(COflSendBase& dlg, int ms = 15000) {
    return uitest::RunUntil([&] { return !dlg.working() && !dlg.uploader().handle() && !dlg.assigner().handle(); }, ms);
}

_tagGPSMapMarker Fence(int id, const char* name, const char* lats, const char* lngs) {
    _tagGPSMapMarker m;
    m.nID = id;
    m.nClass = 2;
    std::strncpy(m.szName, name, sizeof m.szName - 1);
    std::strncpy(m.szLatitude, lats, sizeof m.szLatitude - 1);
    std::strncpy(m.szLongitude, lngs, sizeof m.szLongitude - 1);
    return m;
}

TEST_F(OflTest, ConfigurationSentToAnOfflineDeviceWaitsUntilItComesOnline) {
    CfgTestState* s = nullptr;
    fdcfg::CPluginDeviceConfigEntity* plugin = Plugin(s);
    ASSERT_NE(plugin, nullptr);
    std::strcpy(s->saveText, "[net]\napn=offline\n");
    const std::wstring changed = port::Utf8ToWide(home_.str() + "changed.cfg");
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgSendOfflineDevConf&>(d);
        EXPECT_EQ(dlg.IsDlgButtonChecked(CDlgSendOfflineDevConf::IDC_CHANGED), 1);
        dlg.AddVehicles({fleetbase::VehicleId(2), fleetbase::VehicleId(2)});
        ASSERT_EQ(dlg.devices().GetItemCount(), 1);  // listed once
        EXPECT_EQ(dlg.devices().GetItemText(0, COflSendBase::kState), Text(40045));
        dlg.OnSend();
        EXPECT_EQ(dlg.currentStep(), COflSendBase::IDC_STEP_UPLOAD);
        EXPECT_TRUE(dlg.timer().running());
        ASSERT_TRUE(RunEnded(dlg));
        EXPECT_EQ(dlg.currentStep(), COflSendBase::IDC_STEP_FINISH);
        EXPECT_FALSE(dlg.timer().running());
        EXPECT_EQ(dlg.progress().GetPos(), 200);
        EXPECT_EQ(dlg.devices().GetItemText(0, COflSendBase::kProgress), QStringLiteral("100%"));
        EXPECT_EQ(dlg.devices().GetItemText(0, COflSendBase::kState), Text(40217));
        // the record: kind 3, the file's name, "v<local time>,<vehicle IDNO>"
        EXPECT_EQ(dlg.record().kind, 3);
        EXPECT_EQ(dlg.record().fileName, "changed.cfg");
        EXPECT_EQ(dlg.record().version.rfind('v', 0), 0u);
        EXPECT_EQ(dlg.record().version.size(), std::string("v2014.03.07.16.05.09,D200").size());
        EXPECT_EQ(dlg.record().version.substr(dlg.record().version.size() - 5), ",D200");  // the vehicle's IDNO attribute
        dlg.OnClose();
    });
    ShowSendOfflineDevConf(plugin, changed, port::Utf8ToWide(home_.str() + "all.cfg"), history_);
    EXPECT_EQ(s->save, 1);
    EXPECT_EQ(s->saveAll, 0);
    EXPECT_EQ(TipCount(40220), 1);

    // pending at the platform, the device's configuration untouched
    auto tasks = fleetsim::OfflineTasksOf(*sim);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].idno, "D200");
    EXPECT_EQ(tasks[0].kind, 3);
    EXPECT_FALSE(tasks[0].done);
    EXPECT_FALSE(fleetsim::DeviceConfigFile("D200"));

    // the device's task window shows the task
    auto showTask = [&](int expectedState, const QString& file) {
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            auto& dlg = static_cast<CDlgOflTask&>(d);
            ASSERT_TRUE(uitest::RunUntil([&] { return !dlg.busy(); }, 10000));
            EXPECT_TRUE(dlg.GetWindowText().endsWith(Text(expectedState))) << dlg.GetWindowText().toStdString();
            EXPECT_EQ(dlg.GetDlgItemText(CDlgOflTask::IDC_FILE), file);
            d.EndDialog(portui::IDCANCEL);
        });
        ShowOflTask(fleetbase::DeviceIdno("D200"));
    };
    showTask(40112, QStringLiteral("changed.cfg"));

    Online("D200");
    tasks = fleetsim::OfflineTasksOf(*sim);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(tasks[0].done);
    EXPECT_EQ(fleetsim::DeviceConfigFile("D200").value_or(""), "[net]\napn=offline\n");
    showTask(40123, QString());
}

TEST_F(OflTest, FailedSavesAreToldAndNothingIsSent) {
    CfgTestState* s = nullptr;
    fdcfg::CPluginDeviceConfigEntity* plugin = Plugin(s);
    ASSERT_NE(plugin, nullptr);
    struct Case {
        const char* name;
        bool all;
        int saveResult;
        int tip;
        bool readyFile = false;  // the file of all parameters was made ready (empty) for the plug-in
    } cases[] = {
        // all parameters: the plug-in answers success but writes no file, or leaves the
        // file made ready for it empty
        {"all, nothing written", true, 1, 40226},
        {"all, file left empty", true, 1, 40226, true},
        {"all, refused", true, 0, 40226},
        // changed parameters: the plug-in has nothing to write
        {"changed, nothing changed", false, 0, 60027},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tips.clear();
        s->saveResult = c.saveResult;
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            auto& dlg = static_cast<CDlgSendOfflineDevConf&>(d);
            dlg.AddVehicles({fleetbase::VehicleId(1)});
            dlg.CheckDlgButton(CDlgSendOfflineDevConf::IDC_CHANGED, c.all ? 0 : 1);
            dlg.CheckDlgButton(CDlgSendOfflineDevConf::IDC_ALL, c.all ? 1 : 0);
            dlg.OnSend();
            EXPECT_FALSE(dlg.working());
            EXPECT_EQ(dlg.uploader().handle(), 0u);
            EXPECT_EQ(dlg.devices().GetItemText(0, COflSendBase::kState), Text(40045));
            dlg.OnClose();
        });
        const std::string ready = home_.str() + "ready_all.cfg";
        if (c.readyFile) std::ofstream(ready, std::ios::binary | std::ios::trunc).close();
        ShowSendOfflineDevConf(plugin, port::Utf8ToWide(home_.str() + "changed.cfg"),
                               port::Utf8ToWide(c.readyFile ? ready : home_.str() + "missing/all.cfg"), history_);
        EXPECT_EQ(tips, std::vector<QString>{Text(c.tip)});
    }
    EXPECT_TRUE(sim->data().uploads().empty());
    EXPECT_TRUE(fleetsim::OfflineTasksOf(*sim).empty());
}

TEST_F(OflTest, SenderChecksItsListsAndStopsARunOnRequest) {
    const std::string file = home_.str() + "params.cfg";
    std::ofstream(file) << std::string(64 * 1024, 'p');
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgSendOfflineDevConf&>(d);
        // nothing checked: told, nothing sent; remove with nothing checked deletes nothing
        dlg.OnSend();
        dlg.AddVehicles({fleetbase::VehicleId(1), fleetbase::VehicleId(3)});
        dlg.OnInvert();
        dlg.OnRemove();
        EXPECT_EQ(dlg.devices().GetItemCount(), 2);
        EXPECT_EQ(tips, (std::vector<QString>{Text(40202), Text(40202)}));
        dlg.OnInvert();
        // a platform that refuses the tasks: the rows fail with the platform's error
        fleetsim::SetOfflineTasksResult(*sim, 5);
        dlg.OnSend();
        ASSERT_TRUE(RunEnded(dlg));
        EXPECT_EQ(dlg.devices().GetItemText(1, COflSendBase::kState), Text(39930));
        EXPECT_EQ(tips.back(), Text(69515) + QString::fromStdWString(GETErrorString(5)));
        EXPECT_EQ(dlg.currentStep(), COflSendBase::IDC_STEP_FINISH);
        // a run stopped on request: the second button keeps it, the first stops it
        fleetsim::SetOfflineTasksResult(*sim, 0);
        dlg.OnSend();
        ASSERT_TRUE(dlg.uploader().handle());
        const size_t before = tips.size();
        fdclient::SetMsgTipHookForTesting([&](const QString& text, const QString&, int) {
            tips.push_back(text);
            return int(portui::IDCANCEL);
        });
        dlg.OnSend();
        EXPECT_TRUE(dlg.working());
        fdclient::SetMsgTipHookForTesting([&](const QString& text, const QString&, int) {
            tips.push_back(text);
            return int(portui::IDOK);
        });
        dlg.OnSend();
        EXPECT_EQ(tips.size(), before + 2);
        EXPECT_EQ(tips.back(), Text(40213));
        EXPECT_FALSE(dlg.working());
        EXPECT_EQ(dlg.uploader().handle(), 0u);
        EXPECT_EQ(dlg.currentStep(), COflSendBase::IDC_STEP_START);
        dlg.OnClose();
    });
    ShowSendOfflineDevConf(nullptr, port::Utf8ToWide(file), port::Utf8ToWide(file), history_);
}

TEST_F(OflTest, ARunKeepsToTheVehiclesCheckedWhenItStarted) {
    const std::string file = home_.str() + "params.cfg";
    std::ofstream(file) << std::string(64 * 1024, 'p');
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgSendOfflineDevConf&>(d);
        dlg.AddVehicles({fleetbase::VehicleId(1), fleetbase::VehicleId(3), fleetbase::VehicleId(2)});
        dlg.devices().SetCheck(2, portui::FALSE);  // Van 2 stays out of the run
        dlg.OnSend();
        ASSERT_TRUE(dlg.working());
        // while the run works the list waits: no adding, removing or inverting
        for (portui::UINT id : {COflSendBase::IDC_ADD, COflSendBase::IDC_REMOVE, COflSendBase::IDC_INVERT})
            EXPECT_FALSE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
        dlg.OnRemove();
        dlg.OnInvert();
        dlg.AddVehicles({fleetbase::VehicleId(2)});
        EXPECT_EQ(dlg.devices().GetItemCount(), 3);
        // the check boxes change nothing of the run
        dlg.devices().SetCheck(0, portui::FALSE);
        dlg.devices().SetCheck(2, portui::TRUE);
        ASSERT_TRUE(RunEnded(dlg));
        EXPECT_EQ(dlg.devices().GetItemText(0, COflSendBase::kState), Text(40217));  // Van 1, unchecked meanwhile
        EXPECT_EQ(dlg.devices().GetItemText(1, COflSendBase::kState), Text(40217));  // Van 3
        EXPECT_EQ(dlg.devices().GetItemText(2, COflSendBase::kState), Text(40045));  // Van 2, checked meanwhile
        for (portui::UINT id : {COflSendBase::IDC_ADD, COflSendBase::IDC_REMOVE, COflSendBase::IDC_INVERT})
            EXPECT_TRUE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
        dlg.OnClose();
    });
    ShowSendOfflineDevConf(nullptr, port::Utf8ToWide(file), port::Utf8ToWide(file), history_);
    std::vector<std::string> sent;
    for (const auto& t : fleetsim::OfflineTasksOf(*sim)) sent.push_back(t.idno);
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"D100", "D300"}));
}

TEST_F(OflTest, AnUploadThatCannotStartIsToldAndLeavesTheSenderIdle) {
    // a name the platform client reads as a folder path: its upload cannot open it
    const std::string file = home_.str() + "params\\sent.cfg";
    std::ofstream(file) << "p";
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgSendOfflineDevConf&>(d);
        dlg.AddVehicles({fleetbase::VehicleId(1)});
        dlg.OnSend();
        EXPECT_FALSE(dlg.working());
        EXPECT_FALSE(dlg.timer().running());
        EXPECT_EQ(dlg.currentStep(), COflSendBase::IDC_STEP_START);
        EXPECT_TRUE(dlg.GetDlgItem(portui::IDOK)->IsWindowEnabled());
        EXPECT_EQ(dlg.uploader().handle(), 0u);
        dlg.OnClose();
    });
    ShowSendOfflineDevConf(nullptr, port::Utf8ToWide(file), port::Utf8ToWide(file), history_);
    EXPECT_EQ(tips, (std::vector<QString>{Text(40103) + QString::fromStdWString(GETErrorString(30))}));
    EXPECT_TRUE(fleetsim::OfflineTasksOf(*sim).empty());
}

TEST_F(OflTest, WifiAreasGoToTheDevicesAndUnequalListsAreRefused) {
    const _tagGPSMapMarker fences[] = {Fence(7, "A", "22.5,22.4", "113.9,113.8"), Fence(8, "B", "1", "2"),
                                       Fence(9, "Bad", "1,2,3", "4,5")};
    for (const auto& f : fences) COMMONMYMAP_AddMapMarker(&f);
    std::string folder;
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgSendWifiAreaConf&>(d);
        ASSERT_EQ(dlg.fences().GetItemCount(), 3);
        dlg.AddVehicles({fleetbase::VehicleId(2)});
        dlg.OnSend();  // no fence checked
        dlg.OnInvertFences();
        dlg.OnSend();  // the third fence is refused
        EXPECT_EQ(tips, (std::vector<QString>{Text(40214), Text(40228).arg(QStringLiteral("Bad"))}));
        EXPECT_FALSE(dlg.working());
        dlg.fences().SetCheck(2, portui::FALSE);
        dlg.OnSend();
        ASSERT_TRUE(RunEnded(dlg));
        EXPECT_EQ(dlg.record().kind, 4);
        EXPECT_EQ(dlg.record().fileName, "wifi_areas.xml");
        EXPECT_EQ(dlg.record().version.substr(dlg.record().version.find(',')), ",A B");
        folder = dlg.folder();
        struct stat st{};
        EXPECT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        dlg.OnClose();
    });
    ShowSendWifiAreaConf(history_);
    EXPECT_EQ(tips.back(), Text(40220));
    struct stat st{};
    EXPECT_NE(::stat(folder.c_str(), &st), 0);  // the private folder went with the window
    Online("D200");
    const std::string areas = fleetsim::OfflineTasksWifiAreas(*sim, "D200");
    EXPECT_NE(areas.find("<name>A</name>"), std::string::npos) << areas;
    EXPECT_NE(areas.find("<num>4</num>"), std::string::npos);
    EXPECT_EQ(areas.find("Bad"), std::string::npos);
}

TEST_F(OflTest, HistoryPageOpensOnlyWebLinksWithThePrivilege) {
    std::vector<std::vector<std::string>> opened;
    SetLinkRunnerForTesting([&](const std::string& program, const std::vector<std::string>& args) {
        EXPECT_EQ(program, "xdg-open");
        opened.push_back(args);
        return true;
    });
    _tagUserPrivilege none;
    none.nMode = 1;
    COMMONPRIVILEGE_SetUserPrivilege(none);
    std::string& url = history_.url;
    url = "https://fleet.example/index.html?userSession=s1&lang=en";
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        EXPECT_FALSE(d.GetDlgItem(COflSendBase::IDC_HISTORY)->IsWindowVisible());
        d.EndDialog(portui::IDCANCEL);
    });
    ShowSendOfflineDevConf(nullptr, L"", L"", history_);
    _tagUserPrivilege all;
    all.nMode = 0;
    COMMONPRIVILEGE_SetUserPrivilege(all);
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgSendOfflineDevConf&>(d);
        EXPECT_TRUE(d.GetDlgItem(COflSendBase::IDC_HISTORY)->IsWindowVisible());
        dlg.OnHistory();
        url = "file:///etc/passwd";
        dlg.OnHistory();
        url = "javascript:alert(1)";
        dlg.OnHistory();
        d.EndDialog(portui::IDCANCEL);
    });
    ShowSendOfflineDevConf(nullptr, L"", L"", history_);
    SetLinkRunnerForTesting(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::vector<std::string>{"https://fleet.example/index.html?userSession=s1&lang=en"});
}

TEST_F(OflTest, TaskObjectsReportOnTheWindowThread) {
    const std::string file = home_.str() + "up.bin";
    std::ofstream(file) << "data";
    // what the owner hears, in order
    struct Owner : IOflTaskListener, IOflTimerListener {
        std::vector<int> progress;
        int done = 0, finished = 0, ticks = 0;
        QString failure;
        void OnTaskProgress(xCallBackNotifierBase*, int p) override { progress.push_back(p); }
        void OnTaskDone(xCallBackNotifierBase*) override { ++done; }
        void OnTaskResult(xCallBackNotifierBase*, const QString& t) override { failure = t; }
        int OnTaskFinish(xCallBackNotifierBase*) override { return ++finished; }
        void OnTimerTick(xPUtilTimer*) override { ++ticks; }
    } owner;
    xOffLineFileUploader up(owner);
    std::vector<int>& progress = owner.progress;
    int& done = owner.done;
    int& finished = owner.finished;
    QString& failure = owner.failure;
    _tagOflUploadInfo info;
    info.kind = 2;
    ASSERT_TRUE(up.Start(file, info));
    up.OnMessage(3, 40);  // within 3 s of the start: not forwarded
    ASSERT_TRUE(uitest::RunUntil([&] { return done == 1; }, 10000));
    EXPECT_EQ(progress, std::vector<int>{100});
    EXPECT_GT(up.destFileId(), 0);
    EXPECT_EQ(up.GetResultText(), Text(40102));
    EXPECT_TRUE(up.handle());  // open until the owner finishes it
    EXPECT_EQ(up.Finish(false), 0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(up.handle(), 0u);
    EXPECT_EQ(up.Finish(true), 1);
    // a message after the finish is dropped
    up.OnMessage(2, 0);
    EXPECT_EQ(done, 1);

    // a failed upload: the error text of the code; neither done nor progress
    fleetsim::DataFaults f;
    f.uploadResult = 7;
    sim->data().SetFaults(f);
    progress.clear();
    // a file that cannot be read: no upload starts, and the text says why
    EXPECT_FALSE(up.Start("C:\\no\\such\\file.bin", info));
    EXPECT_EQ(up.sentPath(), "C:/no/such/file.bin");
    EXPECT_EQ(up.handle(), 0u);
    EXPECT_EQ(up.GetResultText(), Text(40103) + QString::fromStdWString(GETErrorString(30)));
    up.Finish(false);
    ASSERT_TRUE(up.Start(file, info));
    ASSERT_TRUE(uitest::RunUntil([&] { return !failure.isEmpty(); }, 10000));
    EXPECT_EQ(failure, Text(40103) + QString::fromStdWString(GETErrorString(7)));
    EXPECT_EQ(up.handle(), 0u);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(progress.empty());

    // the blinking timer: one system timer however often it is started
    xPUtilTimer timer(owner);
    int& ticks = owner.ticks;
    timer.period = 500;
    timer.Start(false);
    EXPECT_FALSE(timer.running());
    timer.Start(true);
    timer.Start(true);
    EXPECT_TRUE(timer.window()->HasTimer(xPUtilTimer::kTimerId));
    ASSERT_TRUE(uitest::FireTimer(*timer.window(), xPUtilTimer::kTimerId));
    EXPECT_EQ(ticks, 1);
    timer.Start(false);
    EXPECT_FALSE(timer.window()->HasTimer(xPUtilTimer::kTimerId));
}


// The end of an assignment reaches its owner only while that assignment runs: an end
// posted after a stop, or by a run that a newer one replaced, is dropped (and so are
// an earlier upload's messages).
TEST_F(OflTest, LateMessagesOfAStoppedOrReplacedRunAreDropped) {
    struct Owner : IOflTaskListener {
        int ends = 0, done = 0;
        QString result;
        void OnAssignEnd(xOffLineFileAssigner*) override { ++ends; }
        void OnTaskDone(xCallBackNotifierBase*) override { ++done; }
        void OnTaskResult(xCallBackNotifierBase*, const QString& t) override { result = t; }
    } owner;
    const QString lateFailure = Text(69515) + QString::fromStdWString(GETErrorString(77));
    xOffLineFileAssigner assign(owner);
    // never started: an end message is nobody's
    port::PostMessage(assign.window(), WM_OFL_TASK, 3, 0);
    uitest::RunPosted();
    EXPECT_EQ(owner.ends, 0) << "an end with no assignment running";
    // started, then stopped: its late end is dropped
    ASSERT_TRUE(assign.Start({"D200"}, 1, 1));
    const portui::HWND first = assign.window();
    assign.Finish(false);
    port::PostMessage(assign.window(), WM_OFL_TASK, 2, 77);
    uitest::RunPosted();
    EXPECT_EQ(owner.ends, 0) << "the end of a stopped assignment";
    EXPECT_NE(owner.result, lateFailure);
    // replaced by a newer run: the old run's end does not end the new one
    ASSERT_TRUE(assign.Start({"D200"}, 1, 1));
    EXPECT_NE(assign.window(), first);
    port::PostMessage(first, WM_OFL_TASK, 2, 77);
    uitest::RunPosted();
    EXPECT_NE(owner.result, lateFailure) << "the old run's failure taken as the new one's";
    assign.Finish(false);

    // an upload replaced by a newer one: the old one's messages are dropped
    const std::string file = home_.str() + "late.bin";
    std::ofstream(file) << "data";
    _tagOflUploadInfo info;
    info.kind = 2;
    xOffLineFileUploader up(owner);
    ASSERT_TRUE(up.Start(file, info));
    const portui::HWND oldUpload = up.window();
    up.Finish(false);
    ASSERT_TRUE(up.Start(file, info));
    const int doneBefore = owner.done;
    port::PostMessage(oldUpload, WM_OFL_TASK, 1, 77);
    uitest::RunPosted();
    EXPECT_NE(owner.result, Text(40103) + QString::fromStdWString(GETErrorString(77)));
    EXPECT_TRUE(up.handle() || owner.done > doneBefore) << "the new upload goes on";
    up.Finish(false);
}

}  // namespace
