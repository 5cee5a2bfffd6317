// Stored logins, recent lists, message-tip sizes, strip texts and the program's
// arguments.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "client/app/dlg_countdown_tip.h"
#include "client/controls/dlg_msg_tip.h"
#include "client/app/dlg_real_bottom.h"
#include "client/app/login_store.h"
#include "client/app/client_app.h"
#include "client/app/tool_factories.h"
#include "client/app/tool_windows.h"
#include "port/ui/testing/uitest.h"
#include "fleetbase/settings/secret_store.h"
#include "port/profile.h"
#include "temp_dir.h"

using namespace fdapp;
using fdclient::MeasureMsgTip;
using fdclient::MsgTipSize;

namespace {
class MapStore : public ISecretStore {
public:
    explicit MapStore(bool persistent) : persistent_(persistent) {}
    bool Store(const std::wstring& k, const std::wstring& s) override {
        m[k] = s;
        return true;
    }
    std::optional<std::wstring> Find(const std::wstring& k) override {
        auto it = m.find(k);
        if (it == m.end()) return std::nullopt;
        return it->second;
    }
    bool Erase(const std::wstring& k) override {
        m.erase(k);
        return true;
    }
    bool Persistent() const override { return persistent_; }
    std::map<std::wstring, std::wstring> m;
    bool persistent_;
};

class LoginStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        port::AppProfile::SetPathOverride(dir.path().string() + "/profile.ini");
        store = std::make_shared<MapStore>(true);
        COMMONSECRET_SetStore(store);
    }
    void TearDown() override {
        COMMONSECRET_SetStore(nullptr);
        port::AppProfile::SetPathOverride("");
    }
    fdtest::TempDir dir;
    std::shared_ptr<MapStore> store;
};
}  // namespace

TEST(StoredLogin, OnlyThreePartsAreValid) {
    struct Case {
        const char* entry;
        bool valid;
        const char *user, *pwd, *server;
    } cases[] = {{"admin,secret,10.0.0.1", true, "admin", "secret", "10.0.0.1"},
                 {"admin,,10.0.0.1", true, "admin", "", "10.0.0.1"},
                 {"admin,pa,ss,10.0.0.1", false},
                 {"admin,secret,", false},
                 {"admin", false},
                 {"", false}};
    for (const auto& c : cases) {
        auto s = ParseStoredLogin(QString::fromUtf8(c.entry));
        ASSERT_EQ(s.has_value(), c.valid) << c.entry;
        if (!s) continue;
        EXPECT_EQ(s->user, QString::fromUtf8(c.user));
        EXPECT_EQ(s->password, QString::fromUtf8(c.pwd));
        EXPECT_EQ(s->server, QString::fromUtf8(c.server));
    }
}

TEST_F(LoginStoreTest, RecentListMovesRepeatsToTheTopAndKeepsThirty) {
    CRecentList list("Nuvix-Ostrel-IP");
    for (int i = 0; i < 35; ++i) list.AddItem(QStringLiteral("host%1").arg(i));
    list.AddItem(QStringLiteral("HOST30"));
    CRecentList again("Nuvix-Ostrel-IP");
    again.Load();
    ASSERT_EQ(again.Items().size(), 30);
    EXPECT_EQ(again.Items()[0], QStringLiteral("HOST30"));
    EXPECT_EQ(again.Items()[1], QStringLiteral("host34"));
    EXPECT_EQ(again.Items().count(QStringLiteral("host30")), 0);
    EXPECT_EQ(again.Items().last(), QStringLiteral("host5"));
}

TEST_F(LoginStoreTest, RememberedPasswordsLiveInTheSecretStoreOnly) {
    CLoginStore s;
    s.Load();
    s.Save("admin", "pw1", "10.0.0.1", 6605, true);
    s.Save("admin", "pw2", "10.0.0.1", 6605, true);  // same user and server: one entry
    s.Save("op", "x", "10.0.0.2", 6605, true);
    CLoginStore again;
    again.Load();
    ASSERT_EQ(again.logins.Items().size(), 2);
    for (const QString& e : again.logins.Items()) EXPECT_TRUE(ParseStoredLogin(e)->password.isEmpty()) << e.toStdString();
    FlushLoginStore();
    const std::string file = port::AppProfile::GetString("user-psw-ip", "#2");
    EXPECT_EQ(file, "admin,,10.0.0.1");
    auto found = again.Find("admin", 6605);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->password, QStringLiteral("pw2"));
    EXPECT_EQ(store->m.at(L"admin@10.0.0.1:6605"), L"pw2");
    // remember unchecked: the entry and the secret go
    again.Save("admin", "pw2", "10.0.0.1", 6605, false);
    EXPECT_FALSE(again.Find("admin", 6605));
    EXPECT_EQ(store->m.count(L"admin@10.0.0.1:6605"), 0u);
}

TEST_F(LoginStoreTest, AnOldClearPasswordMovesIntoTheStore) {
    port::AppProfile::WriteString("user-psw-ip", "#1", "admin,oldpw,10.0.0.1");
    port::AppProfile::WriteString("user-psw-ip", "#2", "bad,entry");
    CLoginStore s;
    s.Load();
    EXPECT_EQ(s.MigrateClearPasswords(6605), 1);
    FlushLoginStore();
    EXPECT_EQ(port::AppProfile::GetString("user-psw-ip", "#1"), "admin,,10.0.0.1");
    EXPECT_EQ(port::AppProfile::GetString("user-psw-ip", "#2"), "bad,entry");
    EXPECT_EQ(store->m.at(L"admin@10.0.0.1:6605"), L"oldpw");
    EXPECT_EQ(s.Find("admin", 6605)->password, QStringLiteral("oldpw"));
}

TEST_F(LoginStoreTest, WithoutAPersistentStoreNothingIsRemembered) {
    auto memory = std::make_shared<MapStore>(false);
    COMMONSECRET_SetStore(memory);
    EXPECT_FALSE(CLoginStore::CanRemember());
    port::AppProfile::WriteString("user-psw-ip", "#1", "admin,oldpw,10.0.0.1");
    CLoginStore s;
    s.Load();
    s.MigrateClearPasswords(6605);
    FlushLoginStore();
    // the clear password is not left in the file even when it has nowhere to go
    EXPECT_EQ(port::AppProfile::GetString("user-psw-ip", "#1"), "admin,,10.0.0.1");
    s.Save("admin", "pw", "10.0.0.1", 6605, true);
    EXPECT_TRUE(memory->m.empty());
    EXPECT_EQ(s.logins.Items().size(), 0);
}

TEST(UserFolder, ComponentsAreCleanedUnderTheBase) {
    EXPECT_EQ(UserFolderPath("/data/app", "admin", "10.0.0.1"), "/data/app/admin_10.0.0.1");
    const std::string evil = UserFolderPath("/data/app", "../../etc", "x/../y");
    EXPECT_EQ(evil.rfind("/data/app/", 0), 0u) << evil;
    EXPECT_EQ(evil.find('/', 10), std::string::npos) << evil;
}

TEST(MsgTip, SizeFollowsTheText) {
    struct Case {
        QString text;
        int width, lines;
    } cases[] = {{QStringLiteral("short"), 30, 3},
                 {QString(250, QLatin1Char('x')), 100, 3},
                 {QString(40, QLatin1Char('y')), 40, 3},
                 {QStringLiteral("a\nb\nc\n"), 30, 4},
                 {QStringLiteral("line\r\n").repeated(60), 30, 50}};
    for (const auto& c : cases) {
        const MsgTipSize s = MeasureMsgTip(c.text);
        EXPECT_EQ(s.width, c.width) << c.text.left(20).toStdString();
        EXPECT_EQ(s.lines, c.lines) << c.text.left(20).toStdString();
    }
}

TEST(CountdownTip, ForcedLogoutTexts) {
    const std::pair<int, int> cases[] = {{5, 50006}, {6, 50003}, {7, 50001}, {8, 50009}, {9, 50002},
                                         {10, 50008}, {11, 50010}, {12, 50011}, {3, 39659}, {99, 39659}};
    for (auto [state, text] : cases) EXPECT_EQ(CDlgCountdownTip::ForcedLogoutText(state), text) << state;
}

TEST(RealBottom, ElapsedAndRates) {
    EXPECT_TRUE(FormatElapsed(90061).endsWith(QStringLiteral(": 1 01:01:01")));
    EXPECT_TRUE(FormatElapsed(3599).endsWith(QStringLiteral(": 00:59:59")));
    FleetCounts none;
    EXPECT_FLOAT_EQ(LostRate(none), 0.0f);
    EXPECT_FLOAT_EQ(OnlineRate(none, false), 0.0f);
    EXPECT_FLOAT_EQ(OnlineRate(none, true), 100.0f);
    FleetCounts c{10, 5, 4, 1, 0};
    EXPECT_FLOAT_EQ(OnlineRate(c, true), 60.0f);
    EXPECT_FLOAT_EQ(OnlineRate(c, false), 50.0f);
    EXPECT_TRUE(FormatStatistics(c, true).contains(QStringLiteral(":60.00%")));
    EXPECT_TRUE(FormatStatistics(c, false).contains(QStringLiteral(":40.00%")));
}

TEST(AppOptions, Arguments) {
    AppOptions o;
    std::string err;
    ASSERT_TRUE(ParseAppOptions({"--server", "127.0.0.1", "--port", "6605", "--user", "admin", "--login"}, o, err));
    EXPECT_EQ(o.prefill.server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(o.prefill.port, 6605);
    EXPECT_TRUE(o.prefill.autoLogin);
    for (auto bad : std::vector<std::vector<std::string>>{{"--port", "70000"}, {"--port"}, {"--password", "x"}}) {
        AppOptions b;
        EXPECT_FALSE(ParseAppOptions(bad, b, err)) << bad[0];
    }
}

TEST(WebUrl, SessionIsMaskedAndLanguagesMap) {
    EXPECT_EQ(MaskSessionInUrl("http://h:8080/login.html?userSession=ABCDEF&ctype=1&lang=en"),
              "http://h:8080/login.html?userSession=***&ctype=1&lang=en");
    EXPECT_EQ(MaskSessionInUrl("http://h/x?userSession=ABC"), "http://h/x?userSession=***");
    EXPECT_EQ(CTavoClientApp::LangCode(L"Chinese Traditional"), "tw");
    EXPECT_EQ(CTavoClientApp::LangCode(L"klingon"), "en");
}

TEST(Restart, SpawnsTheProgramWithAnArgumentVector) {
    // this very test program, asked to list nothing
    const std::string self = CTavoClientApp::SelfExe();
    ASSERT_FALSE(self.empty());
    const int pid = CTavoClientApp::Spawn(self, {"--gtest_filter=NoSuchTest", "arg with spaces; rm -rf /"});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(CTavoClientApp::Spawn("/no/such/program", {}), -1);
}

TEST(AppKeys, EscAndEnterCloseNoDialogUnlessPassedOn) {
    CTavoClientApp app;
    auto key = [&](portui::UINT vk) {
        portui::MSG m;
        m.message = portui::WM_KEYDOWN;
        m.wParam = vk;
        return app.FilterKey(&m);
    };
    EXPECT_TRUE(key(portui::VK_ESCAPE));
    EXPECT_TRUE(key(portui::VK_RETURN));
    EXPECT_FALSE(key('A'));
    CTavoClientApp::SetPassKeys(false, true);
    EXPECT_FALSE(key(portui::VK_RETURN));
    EXPECT_TRUE(key(portui::VK_ESCAPE));
    CTavoClientApp::SetPassKeys(true, false);
    EXPECT_FALSE(key(portui::VK_ESCAPE));
    CTavoClientApp::SetPassKeys(false, false);
    // a key release counts as the operator's input
    const uint32_t before = app.LastInputTick();
    usleep(20000);
    portui::MSG up;
    up.message = portui::WM_KEYUP;
    app.FilterKey(&up);
    EXPECT_NE(app.LastInputTick(), before);
}

TEST(ToolWindows, TheWindowsBuiltSoFarOpenFromTheLaunchers) {
    uitest::App();
    fdapp::RegisterToolWindows();
    for (ToolId id : {ToolId::DevInfo, ToolId::AlarmPic, ToolId::DevSearchFence, ToolId::DevFence, ToolId::AreaUpload,
                      ToolId::AdminRegion}) {
        const ToolFactory make = GetToolFactory(id);
        ASSERT_TRUE(make) << GetToolInfo(id).className;
        std::unique_ptr<IToolWindow> tool = make(nullptr);
        ASSERT_TRUE(tool && tool->Wnd()) << GetToolInfo(id).className;
        EXPECT_FALSE(tool->Wnd()->IsWindowVisible());  // made hidden, shown by the launcher
    }
    // the command windows are the device tree wiring's to register
    EXPECT_FALSE(GetToolFactory(ToolId::CmdSend));
}

