// Passing parameters to several devices: one upload, a setting per vehicle with its
// own result, and a retry that only sets the vehicles not yet set.
#include <gtest/gtest.h>

#include <QtCore/QTimer>

#include <dlfcn.h>

#include <cstring>

#include "client/devcmd/config/cfg_plugin.h"
#include "client/devcmd/config/dlg_paramer_conf.h"
#include "client/devcmd/config/dlg_paramer_conf_dev_sel.h"
#include "client/devcmd/config/dlg_paramer_mut_conf.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "devcmd_fixture.h"
#include "device_config.h"
#include "port/codepage.h"
#include "sim_data.h"
#include "test_cfg_plugin.h"

namespace {

using fdcfg::CDlgParamerMutConf;
using fdcfg::CPluginDeviceConfigMgr;

class MutConfTest : public devcmdtest::DevCmdTest {
protected:
    void TearDown() override {
        fleetsim::ClearDeviceConfig();
        CPluginDeviceConfigMgr::Release();
        devcmdtest::DevCmdTest::TearDown();
    }
};

TEST_F(MutConfTest, EachVehicleGetsTheFileOnceAndARetrySetsOnlyTheFailedOnes) {
    CPluginDeviceConfigMgr* mgr = CPluginDeviceConfigMgr::GetInstance();
    mgr->LoadPlugins();
    fdcfg::CPluginDeviceConfigEntity* plugin = mgr->FindPlugin(8, 0, 0);
    ASSERT_NE(plugin, nullptr);
    void* h = ::dlopen(plugin->GetPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    CfgTestState* s = reinterpret_cast<FUN_CFGTEST_State>(::dlsym(h, "CFGTEST_State"))();
    ::dlclose(h);
    // nothing changed: only "all parameters" can be chosen
    s->saveResult = 0;
    std::strcpy(s->saveText, "[net]\napn=fleet\n");
    std::vector<fleetbase::DeviceId> ids{fleetbase::DeviceId(10), fleetbase::DeviceId(20), fleetbase::DeviceId(30)};
    fleetsim::SetDeviceConfigSwitch("D200", {false, 0, 5});
    // the end of a run counts the vehicles that took the file and those that did not
    auto summary = [](int took, int refused) { return Text(60039).arg(took).arg(refused); };
    auto rowsDone = [&](CDlgParamerMutConf& dlg, int took, int refused) {
        return uitest::RunUntil([&] { return !dlg.running() && dlg.status() == summary(took, refused); }, 10000);
    };
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgParamerMutConf&>(d);
        EXPECT_EQ(dlg.mode(), 1);
        EXPECT_FALSE(d.GetDlgItem(CDlgParamerMutConf::IDC_CHANGED)->IsWindowEnabled());
        ASSERT_EQ(dlg.list().GetItemCount(), 3);
        s->saveResult = 1;
        dlg.OnConfigure();
        ASSERT_TRUE(rowsDone(dlg, 2, 1)) << dlg.status().toStdString();
        EXPECT_EQ(dlg.list().GetItemText(0, CDlgParamerMutConf::kMarker), QStringLiteral("SUCCESS"));
        EXPECT_EQ(dlg.list().GetItemText(1, CDlgParamerMutConf::kMarker), QString());
        EXPECT_EQ(dlg.list().GetItemText(1, CDlgParamerMutConf::kState), QString::fromStdWString(GETErrorString(5)));
        EXPECT_EQ(dlg.list().GetItemText(2, CDlgParamerMutConf::kProgress), QStringLiteral("100%"));
        EXPECT_EQ(fleetsim::DeviceConfigFile("D100").value_or(""), "[net]\napn=fleet\n");
        EXPECT_EQ(fleetsim::DeviceConfigFile("D300").value_or(""), "[net]\napn=fleet\n");
        EXPECT_FALSE(fleetsim::DeviceConfigFile("D200"));
        // the retry sets the failed vehicle with the file already uploaded
        fleetsim::SetDeviceConfigFile("D100", "untouched");
        fleetsim::SetDeviceConfigSwitch("D200", {});
        const size_t saves = size_t(s->save);
        dlg.OnConfigure();
        ASSERT_TRUE(rowsDone(dlg, 3, 0)) << dlg.status().toStdString();
        EXPECT_EQ(size_t(s->save), saves);  // nothing saved or uploaded again
        EXPECT_EQ(fleetsim::DeviceConfigFile("D200").value_or(""), "[net]\napn=fleet\n");
        EXPECT_EQ(fleetsim::DeviceConfigFile("D100").value_or(""), "untouched");
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(dlg.list().GetItemText(row, CDlgParamerMutConf::kMarker), QStringLiteral("SUCCESS")) << row;
        d.EndDialog(portui::IDOK);
    }, 30000);
    CDlgParamerMutConf dlg;
    dlg.SetPlugin(plugin);
    dlg.SetDevices(&ids);
    ASSERT_TRUE(dlg.SetPaths(L"source", port::Utf8ToWide(home_.str() + "changed.cfg")));
    dlg.DoModal();
    // the tips say the same, never that the parameters were set when a vehicle refused
    EXPECT_EQ(tips, (std::vector<QString>{summary(2, 1), summary(3, 0)}));
}

// The plug-in answers that it saved the parameters but the file made ready for it stays
// empty: nothing is uploaded or set, the press is said to have written no file, and the
// next press, once parameters are written, runs the vehicles.
TEST_F(MutConfTest, AFileThePluginLeftEmptyGoesToNoVehicle) {
    CPluginDeviceConfigMgr* mgr = CPluginDeviceConfigMgr::GetInstance();
    mgr->LoadPlugins();
    fdcfg::CPluginDeviceConfigEntity* plugin = mgr->FindPlugin(8, 0, 0);
    ASSERT_NE(plugin, nullptr);
    void* h = ::dlopen(plugin->GetPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    CfgTestState* s = reinterpret_cast<FUN_CFGTEST_State>(::dlsym(h, "CFGTEST_State"))();
    ::dlclose(h);
    s->saveResult = 0;  // only "all parameters"
    s->saveText[0] = '\0';
    std::vector<fleetbase::DeviceId> ids{fleetbase::DeviceId(10), fleetbase::DeviceId(20)};
    const size_t uploads = sim->data().uploads().size();
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgParamerMutConf&>(d);
        s->saveResult = 1;  // "saved", and nothing written
        dlg.OnConfigure();
        EXPECT_FALSE(dlg.running());
        EXPECT_EQ(tips, std::vector<QString>{Text(40226)});
        for (int row = 0; row < 2; ++row)
            EXPECT_EQ(dlg.list().GetItemText(row, CDlgParamerMutConf::kState), Text(60016)) << row;
        EXPECT_TRUE(d.GetDlgItem(CDlgParamerMutConf::IDC_SELECT)->IsWindowEnabled());
        EXPECT_EQ(sim->data().uploads().size(), uploads);  // nothing went to the server
        std::strcpy(s->saveText, "[net]\napn=fleet\n");
        dlg.OnConfigure();
        EXPECT_TRUE(uitest::RunUntil([&] { return !dlg.running() && dlg.status() == Text(60039).arg(2).arg(0); },
                                     10000))
            << dlg.status().toStdString();
        d.EndDialog(portui::IDOK);
    }, 30000);
    CDlgParamerMutConf dlg;
    dlg.SetPlugin(plugin);
    dlg.SetDevices(&ids);
    ASSERT_TRUE(dlg.SetPaths(L"source", port::Utf8ToWide(home_.str() + "changed.cfg")));
    dlg.DoModal();
    EXPECT_EQ(fleetsim::DeviceConfigFile("D100").value_or(""), "[net]\napn=fleet\n");
}

// A vehicle whose setting never ends: its row fails with its reason once nothing moved
// for the idle limit (a progress the device only repeats moves nothing), the run goes
// on with the next vehicle and the summary counts it.
TEST_F(MutConfTest, AVehicleThatNeverAnswersFailsItsRowAndTheRunGoesOn) {
    CPluginDeviceConfigMgr* mgr = CPluginDeviceConfigMgr::GetInstance();
    mgr->LoadPlugins();
    fdcfg::CPluginDeviceConfigEntity* plugin = mgr->FindPlugin(8, 0, 0);
    ASSERT_NE(plugin, nullptr);
    void* h = ::dlopen(plugin->GetPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    CfgTestState* s = reinterpret_cast<FUN_CFGTEST_State>(::dlsym(h, "CFGTEST_State"))();
    ::dlclose(h);
    struct Case {
        const char* what;
        bool repeats;  // the running setting's device repeats one progress every 200 ms
    } cases[] = {{"silent", false}, {"repeats a progress", true}};
    fdcfg::CDlgParamerConf::SetTransferIdleLimitMs(4000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s->saveResult = 0;  // only "all parameters"
        std::strcpy(s->saveText, "[net]\napn=fleet\n");
        std::vector<fleetbase::DeviceId> ids{fleetbase::DeviceId(10), fleetbase::DeviceId(20),
                                             fleetbase::DeviceId(30)};
        fleetsim::SetDeviceConfigSwitch("D200", {false, 9000, 0});  // answers long after the limit
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            auto& dlg = static_cast<CDlgParamerMutConf&>(d);
            // the progress message as the platform client's callback hands it on, to
            // whichever setting runs
            QTimer repeat;
            if (c.repeats) {
                QObject::connect(&repeat, &QTimer::timeout, [&dlg] {
                    if (dlg.runState() == CDlgParamerMutConf::RunState::Setting && dlg.transferToken())
                        dlg.SendMessage(CDlgParamerMutConf::WM_SETCFG_MSG, portui::WPARAM(dlg.transferToken()),
                                        portui::LPARAM(int64_t(3) << 32 | 50));  // type 3, 50 %
                });
                repeat.start(200);
            }
            s->saveResult = 1;
            dlg.OnConfigure();
            EXPECT_TRUE(uitest::RunUntil([&] { return !dlg.running(); }, 30000)) << dlg.status().toStdString();
            repeat.stop();
            EXPECT_EQ(dlg.status(), Text(60039).arg(2).arg(1));
            EXPECT_EQ(dlg.list().GetItemText(1, CDlgParamerMutConf::kState),
                      QString::fromStdWString(GETErrorString(101)));
            EXPECT_EQ(dlg.list().GetItemText(2, CDlgParamerMutConf::kMarker), QStringLiteral("SUCCESS"));
            d.EndDialog(portui::IDOK);
        }, 60000);
        CDlgParamerMutConf dlg;
        dlg.SetPlugin(plugin);
        dlg.SetDevices(&ids);
        ASSERT_TRUE(dlg.SetPaths(L"source", port::Utf8ToWide(home_.str() + "changed.cfg")));
        dlg.DoModal();
        EXPECT_EQ(fleetsim::DeviceConfigFile("D300").value_or(""), "[net]\napn=fleet\n");
    }
    fdcfg::CDlgParamerConf::SetTransferIdleLimitMs(0);
}

TEST_F(MutConfTest, ThePressDuringARetryStopsItAndEveryOutcomeLandsOnItsOwnVehicle) {
    CPluginDeviceConfigMgr* mgr = CPluginDeviceConfigMgr::GetInstance();
    mgr->LoadPlugins();
    fdcfg::CPluginDeviceConfigEntity* plugin = mgr->FindPlugin(8, 0, 0);
    ASSERT_NE(plugin, nullptr);
    void* h = ::dlopen(plugin->GetPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    CfgTestState* s = reinterpret_cast<FUN_CFGTEST_State>(::dlsym(h, "CFGTEST_State"))();
    ::dlclose(h);
    s->saveResult = 0;  // only "all parameters"
    std::strcpy(s->saveText, "[net]\napn=fleet\n");
    std::vector<fleetbase::DeviceId> ids{fleetbase::DeviceId(10), fleetbase::DeviceId(20), fleetbase::DeviceId(30)};
    // the first run: D100 and D200 refuse, D300 takes the file
    fleetsim::SetDeviceConfigSwitch("D100", {false, 0, 5});
    fleetsim::SetDeviceConfigSwitch("D200", {false, 0, 5});
    auto rowsDone = [](CDlgParamerMutConf& dlg, int took, int refused) {
        return uitest::RunUntil([&] {
            return !dlg.running() && dlg.status() == Text(60039).arg(took).arg(refused);
        }, 20000);
    };
    auto marker = [](CDlgParamerMutConf& dlg, int row) { return dlg.list().GetItemText(row, CDlgParamerMutConf::kMarker); };
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgParamerMutConf&>(d);
        s->saveResult = 1;
        dlg.OnConfigure();
        ASSERT_TRUE(rowsDone(dlg, 1, 2)) << dlg.status().toStdString();
        ASSERT_EQ(marker(dlg, 2), QStringLiteral("SUCCESS"));
        // the retry: D100 still refuses, D200 now takes the file; both answer late
        fleetsim::SetDeviceConfigSwitch("D100", {false, 800, 5});
        fleetsim::SetDeviceConfigSwitch("D200", {false, 800, 0});
        dlg.OnConfigure();
        // the setting of D200 has reached the platform (its first was in the first run)
        auto settingsOf = [&](const char* device) {
            size_t n = 0;
            for (const auto& u : sim->data().uploads())
                if (u.ended && u.request.size() >= 36 && u.request[0] == 4 &&
                    std::strncmp(reinterpret_cast<const char*>(&u.request[4]), device, 32) == 0)
                    ++n;
            return n;
        };
        ASSERT_TRUE(uitest::RunUntil([&] {
            return dlg.list().GetItemText(1, CDlgParamerMutConf::kState) == Text(60023) && settingsOf("D200") == 2;
        }, 10000));
        EXPECT_EQ(dlg.list().GetItemText(0, CDlgParamerMutConf::kState), QString::fromStdWString(GETErrorString(5)));
        // pressed while D200 is being set: the run stops there, nothing starts over it
        dlg.OnConfigure();
        EXPECT_EQ(dlg.runState(), CDlgParamerMutConf::RunState::Stopping);
        EXPECT_FALSE(dlg.running());
        EXPECT_EQ(d.GetDlgItemText(CDlgParamerMutConf::IDC_CONFIGURE), Text(60007));
        EXPECT_EQ(dlg.list().GetItemText(1, CDlgParamerMutConf::kState), Text(60012));
        // whatever the stopped setting still brings lands nowhere
        ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::DeviceConfigFile("D200").has_value(); }, 10000));
        uitest::RunPosted(300);
        EXPECT_EQ(marker(dlg, 0), QString());
        EXPECT_EQ(marker(dlg, 1), QString());
        // the next press resumes: each row gets its own device's outcome
        fleetsim::SetDeviceConfigFile("D200", "old");
        dlg.OnConfigure();
        EXPECT_TRUE(dlg.running());
        ASSERT_TRUE(rowsDone(dlg, 2, 1)) << dlg.status().toStdString();
        EXPECT_EQ(marker(dlg, 0), QString());
        EXPECT_EQ(dlg.list().GetItemText(0, CDlgParamerMutConf::kState), QString::fromStdWString(GETErrorString(5)));
        EXPECT_EQ(marker(dlg, 1), QStringLiteral("SUCCESS"));
        EXPECT_EQ(marker(dlg, 2), QStringLiteral("SUCCESS"));
        EXPECT_EQ(dlg.runState(), CDlgParamerMutConf::RunState::Idle);
        // a later retry still tries the refusing vehicle, and only it
        fleetsim::SetDeviceConfigSwitch("D100", {});
        fleetsim::SetDeviceConfigSwitch("D200", {});
        fleetsim::SetDeviceConfigFile("D200", "kept");
        dlg.OnConfigure();
        ASSERT_TRUE(rowsDone(dlg, 3, 0)) << dlg.status().toStdString();
        EXPECT_EQ(marker(dlg, 0), QStringLiteral("SUCCESS"));
        d.EndDialog(portui::IDOK);
    }, 60000);
    CDlgParamerMutConf dlg;
    dlg.SetPlugin(plugin);
    dlg.SetDevices(&ids);
    ASSERT_TRUE(dlg.SetPaths(L"source", port::Utf8ToWide(home_.str() + "changed.cfg")));
    dlg.DoModal();
    EXPECT_EQ(fleetsim::DeviceConfigFile("D100").value_or(""), "[net]\napn=fleet\n");
    EXPECT_EQ(fleetsim::DeviceConfigFile("D200").value_or(""), "kept");
}

TEST_F(MutConfTest, TheSelectButtonAddsOnlyVehiclesNotListedYet) {
    std::vector<fleetbase::DeviceId> ids{fleetbase::DeviceId(10)};
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        auto& dlg = static_cast<CDlgParamerMutConf&>(d);
        ASSERT_EQ(dlg.list().GetItemCount(), 1);
        EXPECT_TRUE(d.GetDlgItem(CDlgParamerMutConf::IDC_SELECT)->IsWindowVisible());
        uitest::ScriptNextModal([&](portui::CDialog& s) {
            auto& sel = static_cast<fdcfg::CDlgPrarmerConfDevSel&>(s);
            auto& mgr = fddevtree::CDevCtrlMgr::Instance();
            for (int vehicle : {1, 3}) {  // vehicle 1 is listed already
                const portui::HTREEITEM item = mgr.FindDevItem(&sel.tree(), fleetbase::VehicleId(vehicle));
                ASSERT_NE(item, nullptr) << vehicle;
                sel.tree().SetItemCheck(item, fdui::kTreeChecked << 12);
            }
            sel.OnOK();
        });
        d.SendMessage(portui::WM_COMMAND, CDlgParamerMutConf::IDC_SELECT, 0);
        ASSERT_EQ(dlg.list().GetItemCount(), 2);
        EXPECT_EQ(dlg.list().GetItemData(0), 1u);
        EXPECT_EQ(dlg.list().GetItemData(1), 3u);
        EXPECT_EQ(dlg.list().GetItemText(1, CDlgParamerMutConf::kState), Text(60016));
        // the same choice again adds nothing
        uitest::ScriptNextModal([&](portui::CDialog& s) {
            auto& sel = static_cast<fdcfg::CDlgPrarmerConfDevSel&>(s);
            const portui::HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&sel.tree(), fleetbase::VehicleId(3));
            ASSERT_NE(item, nullptr);
            sel.tree().SetItemCheck(item, fdui::kTreeChecked << 12);
            sel.OnOK();
        });
        d.SendMessage(portui::WM_COMMAND, CDlgParamerMutConf::IDC_SELECT, 0);
        EXPECT_EQ(dlg.list().GetItemCount(), 2);
        d.EndDialog(portui::IDCANCEL);
    });
    CDlgParamerMutConf dlg;
    dlg.SetDevices(&ids);
    ASSERT_TRUE(dlg.SetPaths(L"source", port::Utf8ToWide(home_.str() + "changed.cfg")));
    dlg.DoModal();
    EXPECT_EQ(ids, (std::vector<fleetbase::DeviceId>{fleetbase::DeviceId(10), fleetbase::DeviceId(30)}));
}

}  // namespace
