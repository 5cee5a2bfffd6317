// The page plug-ins: found in the program's plug-in folder, refused when others may
// write them, and attached to a report pane in the order the plug-ins rely on.
#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>

#include "client/topbar/dlg_pane_report.h"
#include "client/topbar/plugin_report_mgr.h"
#include "port/paths.h"
#include "topbar_fixture.h"

using namespace topbartest;
using namespace fdtopbar;

namespace {

// Joined without a separator, so GetAppDir has to end in a slash. The result ends in one too,
// because the tests append "libclientext_test/" straight to it.
std::string PageFolder() { return port::GetAppDir() + "plugin/page/"; }

// Reads the test plug-in's own log of the calls it got, through a function the library exports.
// The result refers to the list behind that export and is no copy, so it must not be read after
// UnloadAll. A library without the export gives an empty list.
const std::vector<std::string>& Calls(CPluginReportMgr& mgr) {
    // RTLD_NOLOAD gives a handle only for a library that is already in the process, so this finds
    // the one the manager loaded and loads nothing itself. The dlclose below gives back just this
    // extra reference.
    void* h = ::dlopen(mgr.GetFileName(0).c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(h, nullptr);
    auto fn = reinterpret_cast<const std::vector<std::string>* (*)()>(::dlsym(h, "TestPlugin_Calls"));
    static const std::vector<std::string> none;
    const auto* calls = fn ? fn() : &none;
    ::dlclose(h);
    return *calls;
}

// Looks up an exported function, or gives nullptr if the library is not loaded or lacks the name.
// The pointer outlives the dlclose because the manager keeps its own reference; it goes stale once
// the manager unloads the library.
template <typename Fn>
Fn PluginFn(CPluginReportMgr& mgr, const char* name) {
    void* h = ::dlopen(mgr.GetFileName(0).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return nullptr;
    auto fn = reinterpret_cast<Fn>(::dlsym(h, name));
    ::dlclose(h);
    return fn;
}

// Empties the log that an earlier load may have left in the process, and does nothing if the
// library is not loaded. Call it before LoadPluginsFrom, so that the log holds the calls of the
// new load alone.
void ClearRecord() {
    const std::string lib = PageFolder() + "libclientext_test/libclientext_test.so";
    if (void* h = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        if (auto clear = reinterpret_cast<void (*)()>(::dlsym(h, "TestPlugin_Clear"))) clear();
        ::dlclose(h);
    }
}

// The main window as a page sees it: a fixed web address, reloads counted.
class ReportHost : public IReportPaneHost {
public:
    explicit ReportHost(std::string url) : url_(std::move(url)) {}
    std::string ReportWebUrl() const override { return url_; }
    void ReloadDevices() override { ++reloads; }
    std::string Edition19ReportUrl() const override { return {}; }
    std::string Edition24ReportUrl() const override { return {}; }
    int reloads = 0;

private:
    std::string url_;
};

class ReportPane : public TopbarFixture {};

}  // namespace

TEST_F(ReportPane, PluginGetsSessionAddressThenItsViewThenTheVehicles) {
    LoadFleet({MakeVehicle(11, "V11", "truck"), MakeVehicle(12, "V12", "bus")});
    // the record starts with this manager's load (another window may have loaded the library)
    const std::string lib = PageFolder() + "libclientext_test/libclientext_test.so";
    if (void* h = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        if (auto clear = reinterpret_cast<void (*)()>(::dlsym(h, "TestPlugin_Clear"))) clear();
        ::dlclose(h);
    }
    CPluginReportMgr mgr;
    mgr.LoadPluginsFrom(PageFolder());
    ASSERT_EQ(mgr.GetCount(), 1);
    ASSERT_NE(mgr.GetEntity(0), nullptr);
    EXPECT_EQ(mgr.BtnCaption(0), QStringLiteral("Reports"));

    portui::CWnd host;
    ASSERT_TRUE(host.Create(nullptr, QRect(0, 0, 400, 300), 0, portui::WS_POPUP));
    ReportHost page("http://127.0.0.1:6080/login.html?userSession=S1&ctype=1&lang=en");
    int& reloads = page.reloads;
    CDlgPaneReport pane(page);
    ASSERT_TRUE(pane.CreatePane(&host));
    pane.AttachPlugin(mgr.GetEntity(0));
    // The address has to come before the view opens, and the vehicles follow once the view is
    // placed. SetDevList logs the number of vehicles and then their names.
    const std::vector<std::string> want = {
        "SetMoudle", "SetLangPath", "Initialize",
        "SetURL http://127.0.0.1:6080/login.html?userSession=S1&ctype=1&lang=en 0", "OpenHandle window", "MoveWnd",
        "SetDevList 2 V11 V12"};
    EXPECT_EQ(Calls(mgr), want);
    // the plug-in says device data changed: the tree reloads, except for -2
    pane.SendMessage(kMsgReportReload, 0, -2);
    pane.SendMessage(kMsgReportReload, 0, -1);
    EXPECT_EQ(reloads, 1);
    pane.SendPluginMsg(nullptr, 2);
    EXPECT_EQ(Calls(mgr).back(), "MSG 33554433 2");
    // The pane goes before UnloadAll, as the view inside it belongs to the library that is about
    // to be unloaded.
    pane.DestroyWindow();
    mgr.UnloadAll();
}

TEST_F(ReportPane, PluginsOthersMayWriteAreRefused) {
    fdtest::TempDir base;
    // Same layout as the real plug-in folder: a subfolder holding a library of the same name. It
    // gets mode 0755 whatever the umask, so the library file's own mode is what the first check
    // turns on.
    const std::string folder = base.str() + "libclientext_copy/";
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    const std::string copy = folder + "libclientext_copy.so";
    std::filesystem::copy_file(PageFolder() + "libclientext_test/libclientext_test.so", copy);
    ::chmod(copy.c_str(), 0775);  // group-writable
    EXPECT_FALSE(IsSafePageLibrary(copy));
    CPluginReportMgr mgr;
    mgr.LoadPluginsFrom(base.str());
    EXPECT_EQ(mgr.GetCount(), 1);  // the folder counts, its library does not load
    EXPECT_EQ(mgr.GetEntity(0), nullptr);
    ::chmod(copy.c_str(), 0755);
    ::symlink(copy.c_str(), (folder + "libclientext_link.so").c_str());
    // The link points at the copy that has just lost its group write bit and passes on the next
    // line, so it is refused for being a link.
    EXPECT_FALSE(IsSafePageLibrary(folder + "libclientext_link.so"));
    EXPECT_TRUE(IsSafePageLibrary(copy));
    // the report pane without a plug-in stays empty
    ReportHost page("");
    CDlgPaneReport pane(page);
    pane.AttachPlugin(nullptr);
    EXPECT_EQ(pane.plugin(), nullptr);
}

TEST(PageAddress, OnlyHttpAndHttpsAddressesGoToAPlugin) {
    const struct {
        const char16_t* url;
        bool ok;
    } cases[] = {
        {u"http://127.0.0.1:6080/login.html?userSession=S1", true},
        {u"HTTPS://reports.example/x", true},
        {u"file:///etc/passwd", false},
        {u"javascript:alert(1)", false},
        {u"ftp://host/", false},
        {u"http://", false},
        {u"http:///path", false},
        {u"http://host/\r\nSet-Cookie: x", false},
        {u"http://host/a\nb", false},
        {u"", false},
        {u" http://host/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWebAddress(c.url), c.ok) << QString::fromStdU16String(c.url).toStdString();
}

TEST_F(ReportPane, AnAddressThatIsNotWebIsKeptFromThePluginAndTheViewStillOpens) {
    LoadFleet({MakeVehicle(11, "V11", "truck")});
    ClearRecord();
    CPluginReportMgr mgr;
    mgr.LoadPluginsFrom(PageFolder());
    ASSERT_NE(mgr.GetEntity(0), nullptr);
    portui::CWnd host;
    ASSERT_TRUE(host.Create(nullptr, QRect(0, 0, 400, 300), 0, portui::WS_POPUP));
    ReportHost page("file:///etc/passwd?userSession=S1");
    CDlgPaneReport pane(page);
    ASSERT_TRUE(pane.CreatePane(&host));
    pane.AttachPlugin(mgr.GetEntity(0));
    // The list of the first test without its SetURL entry: the refusal drops that one call and the
    // later steps still run.
    const std::vector<std::string> want = {"SetMoudle", "SetLangPath", "Initialize", "OpenHandle window", "MoveWnd",
                                           "SetDevList 1 V11"};
    EXPECT_EQ(Calls(mgr), want);
    // the entity itself refuses such an address too
    EXPECT_EQ(mgr.GetEntity(0)->SetURL(u"javascript:alert(1)", 0), 1);
    // The log did not grow, so the entity turned the address away before it reached the library.
    EXPECT_EQ(Calls(mgr).size(), want.size());
    pane.DestroyWindow();
    mgr.UnloadAll();
}

TEST_F(ReportPane, ThePluginsViewFollowsThePane) {
    LoadFleet({MakeVehicle(11, "V11", "truck")});
    ClearRecord();
    CPluginReportMgr mgr;
    mgr.LoadPluginsFrom(PageFolder());
    ASSERT_NE(mgr.GetEntity(0), nullptr);
    portui::CWnd host;
    ASSERT_TRUE(host.Create(nullptr, QRect(0, 0, 500, 400), 0, portui::WS_POPUP));
    ReportHost page("");
    CDlgPaneReport pane(page);
    ASSERT_TRUE(pane.CreatePane(&host));
    pane.AttachPlugin(mgr.GetEntity(0));
    // Attaching already logged a MoveWnd, so the count is kept to show that the resize adds a
    // further call.
    const size_t before = Calls(mgr).size();
    pane.MoveWindow(QRect(0, 0, 320, 210));
    uitest::RunPosted();
    const auto& calls = Calls(mgr);
    ASSERT_GT(calls.size(), before);
    EXPECT_EQ(calls.back(), "MoveWnd");  // with the view the plug-in opened
    auto viewRect = PluginFn<bool (*)(int*)>(mgr, "TestPlugin_ViewRect");
    ASSERT_NE(viewRect, nullptr);
    int r[4] = {};
    if (!viewRect(r)) GTEST_SKIP() << "this build of the test plug-in opens no view";
    // The view has to fill the pane's client area. The pane takes nothing for a border, so a 320 x
    // 210 window leaves a client area of the same size.
    const QRect client = pane.GetClientRect();
    EXPECT_EQ(QRect(r[0], r[1], r[2], r[3]), client);
    EXPECT_EQ(client.size(), QSize(320, 210));
    pane.DestroyWindow();
    uitest::RunPosted();
    // Asked before UnloadAll, since viewRect points into the library.
    EXPECT_FALSE(viewRect(r));  // the view went with the pane
    mgr.UnloadAll();
}
