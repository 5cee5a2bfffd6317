// The device parameter dialog opened as the device menu opens it, with the test
// plug-ins of the program folder and the simulator's per-device parameter store:
// exchanges in callback mode (replies, timeouts, late replies, refusals, lengths),
// configuration files through the plug-in's file callback, and file mode.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "client/controls/dlg_loading.h"
#include "client/devcmd/config/cfg_plugin.h"
#include "client/devcmd/config/dlg_paramer_conf.h"
#include "client/devcmd/config/dlg_paramer_conf_dev_sel.h"
#include "client/devcmd/config/dlg_paramer_mut_conf.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "devcmd_fixture.h"
#include "device_config.h"
#include "fleetbase/settings/privilege.h"
#include "port/codepage.h"
#include "platlink/platlink.h"
#include "port/paths.h"
#include "port/winmsg.h"
#include "test_cfg_plugin.h"

namespace {

namespace fs = std::filesystem;
using fdcfg::CDlgParamerConf;
using fdcfg::CPluginDeviceConfigMgr;

template <typename Fn>
Fn PluginFn(const char* name, const char* symbol) {
    const std::string path = port::GetAppDir() + "plugin/config/libcfgpanel_" + name + "/libcfgpanel_" + name + ".so";
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return nullptr;
    auto fn = reinterpret_cast<Fn>(::dlsym(h, symbol));
    ::dlclose(h);
    return fn;
}
CfgTestState* State(const char* name) {
    auto fn = PluginFn<FUN_CFGTEST_State>(name, "CFGTEST_State");
    return fn ? fn() : nullptr;
}
// A page of plug-in `name` asks for an exchange.
// The loading popup it shows runs by itself; a popup that ended before it showed
// leaves its script unused, which is dropped afterwards.
int Exchange(const char* name, int type, const _tagMDVRParamBuf& req, _tagMDVRParamBuf& reply) {
    auto fn = PluginFn<FUN_CFGTEST_Exchange>(name, "CFGTEST_Exchange");
    uitest::ScriptNextModal([](portui::CDialog&) {}, 30000);
    const int r = fn ? fn(type, &req, &reply) : -2;
    uitest::ClearModalScripts();
    return r;
}
int FileCall(const char* name, int upload, const std::string& path) {
    auto fn = PluginFn<FUN_CFGTEST_File>(name, "CFGTEST_File");
    uitest::ScriptNextModal([](portui::CDialog&) {}, 30000);
    const int r = fn ? fn(upload, path.c_str()) : -2;
    uitest::ClearModalScripts();
    return r;
}

_tagMDVRParamBuf Buf(const std::string& text) {
    _tagMDVRParamBuf b{};
    b.nLength = int32_t(text.size());
    std::memcpy(b.szData, text.data(), text.size());
    return b;
}
std::string BufText(const _tagMDVRParamBuf& b) {
    return std::string(reinterpret_cast<const char*>(b.szData), size_t(std::clamp(b.nLength, 0, 1024)));
}
_tagMDVRParamBuf Untouched() {
    _tagMDVRParamBuf b;
    std::memset(&b, 0xAB, sizeof b);
    return b;
}
bool Same(const _tagMDVRParamBuf& a, const _tagMDVRParamBuf& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class ParamDialogTest : public devcmdtest::DevCmdTest {
protected:
    void SetUp() override {
        devcmdtest::DevCmdTest::SetUp();
        if (HasFatalFailure()) return;
        // D100 (device 10) is configured by the callback plug-ins, D200 (20) by the file one
        SetProtocol(10, 7);
        SetProtocol(20, 8);
        fdclient::CDlgLoading::SetWaitLimitMs(3000);
    }
    void TearDown() override {
        fleetsim::ClearDeviceConfig();
        CPluginDeviceConfigMgr::Release();
        fdclient::CDlgLoading::SetWaitLimitMs(0);
        CDlgParamerConf::SetTransferIdleLimitMs(0);
        devcmdtest::DevCmdTest::TearDown();
    }
    static void SetProtocol(int deviceId, uint8_t protocol) {
        const FleetHandle d = COMMONMGRDEV_FindDvsDeviceByID(deviceId);
        ASSERT_NE(d, FleetHandle(0));
        COMMONDEV_GetDevRelationInfo(d)->ucProtocol = protocol;
    }
    // Opens the dialog of `deviceId` the way the device menu does and runs `body`
    // once the plug-in shows its pages; then closes it.
    void RunDialog(int deviceId, const std::function<void(CDlgParamerConf&)>& body, bool close = true,
                   fdcfg::IOfflineConfigSender* offline = nullptr) {
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            auto& dlg = static_cast<CDlgParamerConf&>(d);
            body(dlg);
            if (close && d.GetSafeHwnd()) d.EndDialog(portui::IDCANCEL);
        }, 60000);
        fdcfg::ShowParamConfig(nullptr, fleetbase::DeviceId(deviceId), 0, offline);
        EXPECT_EQ(uitest::UnusedModalScripts(), 0);
    }
    bool WaitShown(const char* plugin) {
        return uitest::RunUntil([&] { return State(plugin) && State(plugin)->display > 0; }, 5000);
    }
};

TEST_F(ParamDialogTest, CallbackModeShowsThePagesAndExchangesWithTheDevice) {
    RunDialog(10, [&](CDlgParamerConf& dlg) {
        ASSERT_TRUE(WaitShown("808"));
        CfgTestState* s = State("808");
        EXPECT_EQ(s->setConfig, 1);
        EXPECT_EQ(s->user, &dlg);
        EXPECT_EQ(s->displayPath, std::string());  // callback mode: an empty path
        EXPECT_NE(s->displayParent, 0u);
        EXPECT_EQ(s->devType, 1);
        EXPECT_EQ(s->setChannels, 0);  // only under a decorated name: not passed
        EXPECT_EQ(CPluginDeviceConfigMgr::GetInstance()->GetActive(), dlg.plugin());
        EXPECT_EQ(State("a")->display, 0);  // the later name is not used
        // a setting is kept by the device, a query then reads it back unchanged
        const std::string jt808 = std::string("\x01\x00\x00\x00\x10\x04\x00\x00\x00\x1e", 10);
        _tagMDVRParamBuf reply = Untouched();
        EXPECT_EQ(Exchange("808", 1, Buf(jt808), reply), 1);
        EXPECT_EQ(BufText(reply), jt808);
        reply = Untouched();
        EXPECT_EQ(Exchange("808", 0, Buf(""), reply), 1);  // an empty request is still sent
        EXPECT_EQ(BufText(reply), jt808);
        // a reply set for a text request comes back as it is
        fleetsim::SetConfigReply("D100", fleetsim::ParamRecord("GET video"), fleetsim::ParamRecord("video=1;fps=25"));
        EXPECT_EQ(Exchange("808", 0, Buf("GET video"), reply), 1);
        EXPECT_EQ(BufText(reply), "video=1;fps=25");
        const auto sent = fleetsim::ConfigExchanges("D100");
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].type, 1);
        EXPECT_EQ(sent[1].type, 0);
        EXPECT_EQ(dlg.resultFlag(), 1);
    });
    EXPECT_EQ(CPluginDeviceConfigMgr::GetInstance()->GetActive(), nullptr);  // cleared with the dialog
    EXPECT_TRUE(tips.empty());
}

TEST_F(ParamDialogTest, FailedExchangesReturnZeroWithTheirErrorAndLeaveTheReplyUntouched) {
    struct Case {
        const char* what;
        fleetsim::DeviceConfigSwitch sw;
        int32_t requestLength;   // INT32_MIN: the request's own
        int32_t replyLength;     // the device's reply length field, -1: a normal reply
        int error;
        bool reachesDevice;
    } cases[] = {
        {"no reply", {true, 0, 0}, INT32_MIN, -1, 101, true},
        {"refused", {false, 0, 5}, INT32_MIN, -1, 5, true},
        {"request length 1025", {}, 1025, -1, CDlgParamerConf::kErrBadLength, false},
        {"negative request length", {}, -5, -1, CDlgParamerConf::kErrBadLength, false},
        {"reply length 1025", {}, INT32_MIN, 1025, CDlgParamerConf::kErrBadLength, true},
    };
    RunDialog(10, [&](CDlgParamerConf& dlg) {
        ASSERT_TRUE(WaitShown("808"));
        for (const auto& c : cases) {
            fleetsim::ClearDeviceConfig();
            tips.clear();
            fleetsim::SetDeviceConfigSwitch("D100", c.sw);
            _tagMDVRParamBuf req = Buf("GET all");
            if (c.requestLength != INT32_MIN) req.nLength = c.requestLength;
            if (c.replyLength >= 0)
                fleetsim::SetConfigReply("D100", fleetsim::ParamRecord("GET all"), fleetsim::ParamRecord("x", c.replyLength));
            _tagMDVRParamBuf reply = Untouched();
            EXPECT_EQ(Exchange("808", 0, req, reply), 0) << c.what;
            EXPECT_TRUE(Same(reply, Untouched())) << c.what;
            EXPECT_EQ(dlg.errorCode(), c.error) << c.what;
            EXPECT_EQ(fleetsim::ConfigExchanges("D100").size(), c.reachesDevice ? 1u : 0u) << c.what;
            ASSERT_EQ(tips.size(), 1u) << c.what;
            EXPECT_EQ(tips[0], QString::fromStdWString(IDIRErrorString(c.error))) << c.what;
        }
    });
}

// An exchange the platform client refuses at once (the session is gone) went nowhere:
// its reason is said at once, without a wait for a reply that cannot come.
TEST_F(ParamDialogTest, AnExchangeRefusedAtOnceIsSaidWithoutWaiting) {
    RunDialog(10, [&](CDlgParamerConf& dlg) {
        ASSERT_TRUE(WaitShown("808"));
        tips.clear();
        ASSERT_TRUE(sim->SendPush(7));
        ASSERT_TRUE(uitest::RunUntil([] {
            char host[256], session[256];
            unsigned short port = 0;
            return PLATLINK_GetDirSvr(host, sizeof host, &port, session, sizeof session) != 0;
        }, 5000));
        int waits = 0;
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            if (d.dlgTemplate().id == fdclient::CDlgLoading::IDD) ++waits;
            d.EndDialog(portui::IDCANCEL);
        });
        _tagMDVRParamBuf reply = Untouched();
        EXPECT_EQ(Exchange("808", 0, Buf("GET all"), reply), 0);
        uitest::ClearModalScripts();
        EXPECT_EQ(waits, 0);
        EXPECT_TRUE(Same(reply, Untouched()));
        EXPECT_EQ(dlg.errorCode(), 101);
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], QString::fromStdWString(IDIRErrorString(101)));
    });
}

TEST_F(ParamDialogTest, AReplyThatComesAfterItsWaitDoesNotEndTheNextExchange) {
    RunDialog(10, [&](CDlgParamerConf&) {
        ASSERT_TRUE(WaitShown("808"));
        fleetsim::SetConfigReply("D100", fleetsim::ParamRecord("first"), fleetsim::ParamRecord("reply to first"));
        fleetsim::SetConfigReply("D100", fleetsim::ParamRecord("second"), fleetsim::ParamRecord("reply to second"));
        // the first reply comes 4.5 s late, after its 3 s wait; the second exchange
        // starts at 3 to 4 s and its reply comes 2.5 s after it
        fleetsim::SetDeviceConfigSwitch("D100", {false, 4500, 0});
        _tagMDVRParamBuf reply = Untouched();
        EXPECT_EQ(Exchange("808", 0, Buf("first"), reply), 0);
        EXPECT_TRUE(Same(reply, Untouched()));
        fleetsim::SetDeviceConfigSwitch("D100", {false, 2500, 0});
        EXPECT_EQ(Exchange("808", 0, Buf("second"), reply), 1);
        EXPECT_EQ(BufText(reply), "reply to second");
    });
}

TEST_F(ParamDialogTest, TheFileCallbackDownloadsAndUploadsTheConfigurationFileByteForByte) {
    std::string config = "[net]\nserver=10.0.0.1\r\n";
    for (int i = 0; i < 3000; ++i) config += char(i * 7);  // binary, several packets long
    fleetsim::SetDeviceConfigFile("D100", config);
    const std::string down = home_.str() + "down.cfg", up = home_.str() + "up.cfg";
    RunDialog(10, [&](CDlgParamerConf& dlg) {
        ASSERT_TRUE(WaitShown("808"));
        EXPECT_EQ(FileCall("808", 0, down), 1);
        EXPECT_TRUE(ReadFile(down) == config);
        const std::string edited = config + "edited=1\n";
        std::ofstream(up, std::ios::binary) << edited;
        EXPECT_EQ(FileCall("808", 1, up), 1);
        EXPECT_TRUE(fleetsim::DeviceConfigFile("D100").value_or("") == edited);
        EXPECT_FALSE(dlg.transferRunning());
    });
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0], Text(60035));
    EXPECT_EQ(tips[1], Text(60034));
}

TEST_F(ParamDialogTest, AFileTransferThatStaysSilentEndsWithError101) {
    // only here a short silence limit: a busy machine may leave a live transfer quiet
    // for longer than that
    CDlgParamerConf::SetTransferIdleLimitMs(1500);
    fleetsim::SetDeviceConfigSwitch("D100", {true, 0, 0});
    RunDialog(10, [&](CDlgParamerConf& dlg) {
        ASSERT_TRUE(WaitShown("808"));
        EXPECT_EQ(FileCall("808", 0, home_.str() + "never.cfg"), 0);
        EXPECT_EQ(dlg.errorCode(), 101);
        EXPECT_FALSE(dlg.transferRunning());
    });
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], QString::fromStdWString(IDIRErrorString(101)));
}

// A peer that only repeats a status (the download's "running", the setting's same
// progress) moves nothing: the transfer still ends at the idle limit, with its word,
// while the repeats go on.
TEST_F(ParamDialogTest, ATransferThatOnlyRepeatsAStatusEndsAtTheIdleLimit) {
    CDlgParamerConf::SetTransferIdleLimitMs(1500);
    struct Case {
        const char* what;
        int upload;
        fleetsim::DeviceConfigSwitch sw;  // the device stays quiet beyond the repeats
        portui::UINT message;             // what the platform client posts for each repeat
        int type, param;
    } cases[] = {
        {"download", 0, {true, 0, 0}, CDlgParamerConf::WM_DOWNLOAD_MSG, 2, 0},
        {"setting", 1, {false, 9000, 0}, CDlgParamerConf::WM_SETCFG_MSG, 3, 50},
    };
    const std::string up = home_.str() + "up.cfg";
    std::ofstream(up, std::ios::binary) << "[net]\nserver=10.0.0.2\n";
    RunDialog(10, [&](CDlgParamerConf& dlg) {
        ASSERT_TRUE(WaitShown("808"));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            tips.clear();
            fleetsim::SetDeviceConfigSwitch("D100", c.sw);
            // the repeats come as the platform client's callback posts them, from its
            // worker, until the transfer has ended (or for long enough to outlast a
            // limit that does not hold)
            std::mutex lock;
            std::condition_variable wake;
            bool stop = false;
            std::atomic<bool> repeating{true};
            const portui::HWND window = dlg.GetSafeHwnd();
            std::thread peer([&] {
                std::unique_lock g(lock);
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(7);
                while (!stop && std::chrono::steady_clock::now() < end) {
                    port::PostMessage(window, c.message, portui::WPARAM(c.type), portui::LPARAM(c.param));
                    wake.wait_for(g, std::chrono::milliseconds(200));
                }
                repeating = false;
            });
            const int result = FileCall("808", c.upload, c.upload ? up : home_.str() + "never.cfg");
            const bool endedWhileRepeating = repeating;
            {
                std::lock_guard g(lock);
                stop = true;
            }
            wake.notify_all();
            peer.join();
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(endedWhileRepeating);
            EXPECT_EQ(dlg.errorCode(), 101);
            EXPECT_FALSE(dlg.transferRunning());
            ASSERT_EQ(tips.size(), 1u);
            EXPECT_EQ(tips[0], QString::fromStdWString(IDIRErrorString(101)));
            uitest::RunPosted(300);  // the repeats still queued find no transfer
        }
    });
}

TEST_F(ParamDialogTest, FileModeDownloadsEditsUploadsAndSetsTheConfigurationFile) {
    const std::string config = "[device]\nname=D200\nfps=25\n";
    fleetsim::SetDeviceConfigFile("D200", config);
    std::string folder, path1;
    RunDialog(20, [&](CDlgParamerConf& dlg) {
        ASSERT_TRUE(dlg.fileMode());
        ASSERT_TRUE(WaitShown("file"));
        CfgTestState* s = State("file");
        path1 = s->displayPath;
        folder = dlg.tempFolder();
        EXPECT_EQ(path1, port::WideToUtf8(dlg.downloadPath()));
        EXPECT_EQ(ReadFile(path1), config);
        // the temporary files live in a folder of the user's own
        struct stat st{};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(path1.rfind(folder + "/", 0), 0u);
        // nothing changed: nothing is sent
        s->saveResult = 0;
        dlg.OnConfigure();
        EXPECT_EQ(tips.back(), Text(60027));
        EXPECT_FALSE(dlg.transferRunning());
        // "saved" with nothing written: nothing is sent either
        s->saveResult = 1;
        s->saveText[0] = '\0';
        dlg.OnConfigure();
        EXPECT_EQ(tips.back(), Text(40226));
        EXPECT_FALSE(dlg.transferRunning());
        // an edit is uploaded from the second file and set on the device
        std::strcpy(s->saveText, "[device]\nname=D200\nfps=15\n");
        dlg.OnConfigure();
        EXPECT_EQ(s->saveFlag, 0);
        EXPECT_TRUE(dlg.transferRunning());
        // success ends the dialog
        EXPECT_TRUE(uitest::RunUntil([&] { return !dlg.GetSafeHwnd() || !dlg.transferRunning(); }, 10000));
    }, false);
    EXPECT_EQ(fleetsim::DeviceConfigFile("D200").value_or(""), "[device]\nname=D200\nfps=15\n");
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.back(), Text(60008));
    EXPECT_FALSE(fs::exists(folder));  // temporary files go with the dialog
}

TEST_F(ParamDialogTest, FileModeDownloadFailureShowsItsErrorAndCloses) {
    fleetsim::SetDeviceConfigSwitch("D200", {false, 0, 36});
    RunDialog(20, [&](CDlgParamerConf& dlg) {
        EXPECT_TRUE(uitest::RunUntil([&] { return !dlg.transferRunning() && !tips.empty(); }, 10000));
        uitest::RunPosted(500);
    }, false);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(10525) + Text(63012));
    EXPECT_EQ(State("file")->display, 0);
}

TEST_F(ParamDialogTest, SaveToSeveralDevicesTakesTheCheckedVehiclesMainDevices) {
    fleetsim::SetDeviceConfigFile("D200", "[device]\n");
    RunDialog(20, [&](CDlgParamerConf& dlg) {
        ASSERT_TRUE(WaitShown("file"));
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            auto& sel = static_cast<fdcfg::CDlgPrarmerConfDevSel&>(d);
            // nothing checked: nothing happens
            sel.OnOK();
            EXPECT_TRUE(d.GetSafeHwnd());
            auto& mgr = fddevtree::CDevCtrlMgr::Instance();
            for (int vehicle : {1, 3}) {
                const portui::HTREEITEM item = mgr.FindDevItem(&sel.tree(), fleetbase::VehicleId(vehicle));
                ASSERT_NE(item, nullptr) << vehicle;
                sel.tree().SetItemCheck(item, fdui::kTreeChecked << 12);
            }
            uitest::ScriptNextModal([&](portui::CDialog& m) {
                auto& save = static_cast<fdcfg::CDlgParamerMutConf&>(m);
                ASSERT_EQ(save.list().GetItemCount(), 2);
                EXPECT_EQ(save.list().GetItemData(0), 1u);
                EXPECT_EQ(save.list().GetItemData(1), 3u);
                m.EndDialog(portui::IDCANCEL);
            });
            sel.OnOK();
        });
        dlg.OnSaveToDevices();
        EXPECT_EQ(State("file")->saveFlag, 1);  // the check file was saved with flag 1
    });
}

// The sender of edition 21 as the main window hands it over: what it was given.
struct OfflineSenderCalls : fdcfg::IOfflineConfigSender {
    void Run(portui::CWnd* parent, fdcfg::CPluginDeviceConfigEntity* plugin, const std::wstring& first,
             const std::wstring& second) override {
        calls.push_back({parent, plugin, first, second});
    }
    struct Call {
        portui::CWnd* parent;
        fdcfg::CPluginDeviceConfigEntity* plugin;
        std::wstring first, second;
    };
    std::vector<Call> calls;
};

TEST_F(ParamDialogTest, WithEdition21TheParametersGoToTheOfflineSender) {
    fleetsim::SetDeviceConfigFile("D200", "[device]\n");
    const std::string versions = home_.write("Versions.ini", "[VERSIONS]\nClient=2097152\n");  // edition bit 21
    fleetbase::CVersionsMgr::Instance().Load(versions);
    OfflineSenderCalls sender;
    RunDialog(20, [&](CDlgParamerConf& dlg) {
        ASSERT_TRUE(WaitShown("file"));
        dlg.OnSaveToDevices();  // no device selection is shown (a modal without script would fail)
        ASSERT_EQ(sender.calls.size(), 1u);
        EXPECT_EQ(sender.calls[0].parent, &dlg);
        EXPECT_EQ(sender.calls[0].plugin, dlg.plugin());
        EXPECT_EQ(sender.calls[0].first, dlg.downloadPath());
        EXPECT_EQ(sender.calls[0].second, dlg.uploadPath());
    }, true, &sender);
    fleetbase::CVersionsMgr::Instance().Load(home_.write("Versions.ini", "[VERSIONS]\nClient=0\n"));
}

TEST_F(ParamDialogTest, AConfigurationFileLargerThanTheDialogTakesIsRefusedNeverCut) {
    // sixteen megabytes take a while on a busy machine: the program's own wait limit,
    // not the fixture's short one (which the stall tests need)
    fdclient::CDlgLoading::SetWaitLimitMs(0);
    constexpr size_t kLimit = 16u << 20;
    struct Case {
        const char* name;
        size_t size;
        bool taken;
    } cases[] = {{"at the limit", kLimit, true}, {"one byte more", kLimit + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string config(c.size, 'x');
        config.front() = '[', config.back() = ']';
        fleetsim::SetDeviceConfigFile("D100", config);
        const std::string down = home_.str() + "big.cfg";
        tips.clear();
        RunDialog(10, [&](CDlgParamerConf& dlg) {
            ASSERT_TRUE(WaitShown("808"));
            EXPECT_EQ(FileCall("808", 0, down), c.taken ? 1 : 0);
            EXPECT_FALSE(dlg.transferRunning());
            if (c.taken) {
                EXPECT_TRUE(ReadFile(down) == config);
            }
        });
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], c.taken ? Text(60035) : Text(60036));
    }
    // in file mode the plug-in is never shown a cut file: the dialog says why and closes
    fleetsim::SetDeviceConfigFile("D200", std::string(kLimit + 4096, 'y'));
    tips.clear();
    RunDialog(20, [&](CDlgParamerConf& dlg) {
        EXPECT_TRUE(uitest::RunUntil([&] { return !dlg.transferRunning() && !tips.empty(); }, 20000));
        uitest::RunPosted(300);
    }, false);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(60036));
    EXPECT_EQ(State("file")->display, 0);
}

TEST_F(ParamDialogTest, ASettingThatCannotStartIsReportedAndTheButtonIsFreeAgain) {
    fleetsim::SetDeviceConfigFile("D200", "[device]\nfps=25\n");
    const FleetHandle dev = COMMONMGRDEV_FindDvsDeviceByID(20);
    ASSERT_NE(dev, FleetHandle(0));
    char* idno = COMMONDEV_GetDevRelationInfo(dev)->szDevIDNO;
    RunDialog(20, [&](CDlgParamerConf& dlg) {
        ASSERT_TRUE(WaitShown("file"));
        CfgTestState* s = State("file");
        s->saveResult = 1;
        std::strcpy(s->saveText, "[device]\nfps=15\n");
        dlg.OnConfigure();
        ASSERT_TRUE(dlg.transferRunning());
        // the device leaves the fleet while its file is uploaded: there is nothing to set
        idno[0] = 0;
        EXPECT_TRUE(uitest::RunUntil([&] { return !dlg.transferRunning() && !tips.empty(); }, 10000));
        std::strcpy(idno, "D200");
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], QString::fromStdWString(GETErrorString(101)));
        EXPECT_EQ(dlg.GetDlgItemText(CDlgParamerConf::IDC_CONFIGURE), Text(60007));
        EXPECT_EQ(dlg.GetDlgItemText(CDlgParamerConf::IDC_STATUS), Text(60006));
        EXPECT_EQ(dlg.resultFlag(), 0);
        EXPECT_TRUE(dlg.GetSafeHwnd());  // open for another try
    });
    EXPECT_EQ(fleetsim::DeviceConfigFile("D200").value_or(""), "[device]\nfps=25\n");
}

TEST_F(ParamDialogTest, AnExchangeWhoseDialogClosesWhileItWaitsHandsNothingBack) {
    fleetsim::SetDeviceConfigSwitch("D100", {false, 300, 0});
    int result = -1;
    _tagMDVRParamBuf reply = Untouched();
    RunDialog(10, [&](CDlgParamerConf& dlg) {
        ASSERT_TRUE(WaitShown("808"));
        auto exchange = PluginFn<FUN_CFGTEST_Exchange>("808", "CFGTEST_Exchange");
        ASSERT_NE(exchange, nullptr);
        // the window goes (as at a forced logout) while the page waits for its reply
        uitest::ScriptNextModal([&](portui::CDialog&) { dlg.DestroyWindow(); }, 30000);
        const _tagMDVRParamBuf req = Buf("GET all");
        result = exchange(0, &req, &reply);
        uitest::ClearModalScripts();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Same(reply, Untouched()));
    EXPECT_TRUE(tips.empty());
    uitest::RunPosted(500);  // the reply that still comes finds nothing
    EXPECT_TRUE(tips.empty());
}

}  // namespace
