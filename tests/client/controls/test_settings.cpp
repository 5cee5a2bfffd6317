// Hot keys over the window layer's global hot keys, the mirroring store and the about
// box's version text.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>

#include <atomic>
#include <cwchar>

#include "client/settings/about_dlg.h"
#include "client/settings/dlg_hotkey_set.h"
#include "client/settings/hot_key.h"
#include "client/settings/skin_path.h"
#include "client/settings/video_mirror_config.h"
#include "fleetbase/settings_fixture.h"
#include "foundation/controls/path_manager.h"
#include "foundation/language.h"
#include "port/ui/testing/uitest.h"

using namespace fdclient;

namespace {

// The X server's key grabs, simulated: refuses the keys it is told to.
struct FakeGrabber : portui::HotKeyGrabber {
    // While set, Grab turns keys away and records nothing, so grabbed lists just the keys that
    // were really granted.
    bool refuse = false;
    std::vector<std::pair<portui::UINT, portui::UINT>> grabbed;
    bool Grab(portui::UINT mods, portui::UINT vk) override {
        if (refuse) return false;
        grabbed.emplace_back(mods, vk);
        return true;
    }
    void Ungrab(portui::UINT mods, portui::UINT vk) override {
        // Removes every equal pair; giving back a key that was never granted changes nothing.
        std::erase(grabbed, std::make_pair(mods, vk));
    }
};

std::atomic<int> g_held{0};  // modifiers held: 1 Ctrl, 2 Alt, 4 Shift
// Stands in for the keyboard state, so a test picks the held modifiers by setting g_held. Other
// virtual keys read as not held. With g_held at 5, Ctrl and Shift are down and Alt is up.
bool HeldModifier(portui::UINT vk) {
    // Read once, so that all three comparisons see the same set of modifiers.
    const int m = g_held.load();
    return (vk == portui::VK_CONTROL && (m & 1)) || (vk == portui::VK_MENU && (m & 2)) ||
           (vk == portui::VK_SHIFT && (m & 4));
}

// Runs the hot key code without a real X server or keyboard: grabs go to grabber_ and modifier
// state comes from g_held. target_ is the window that gets the capture command, main_ the one told
// of system-wide presses; keeping them apart lets a spy on each show which path a key took.
class HotKeyTest : public fdtest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        uitest::App();
        StartUp();
        // Must be in place before a test makes a hot key system-wide, since that is the moment the
        // key is grabbed.
        portui::SetHotKeyGrabber(&grabber_);
        CHotKey::SetModifierReaderForTesting(&HeldModifier);
        g_held = 0;
        target_.Create(nullptr, QRect(0, 0, 50, 50), 0, portui::WS_POPUP);
        main_.Create(nullptr, QRect(0, 0, 50, 50), 0, portui::WS_POPUP);
        CHotKey::SetDefaultWindow(main_.GetSafeHwnd());
        fdui::CPathManager::SetAppDirForTesting(FD_PROGRAM_DIR "/");  // the generated skin
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    }
    void TearDown() override {
        // Comes first, while grabber_ is still installed, so that the grabs held by entries are
        // given back to it. The hooks are then reset before the fixture's members are destroyed,
        // leaving no pointer to a dead grabber.
        CHotKeyManager::Get().RemoveAll();
        CHotKey::SetDefaultWindow(0);
        CHotKey::SetModifierReaderForTesting(nullptr);
        portui::SetHotKeyGrabber(nullptr);
        fdui::CPathManager::SetAppDirForTesting(Program());
        target_.DestroyWindow();
        main_.DestroyWindow();
        // Drains what was posted to the two windows, so that nothing queued here turns up in the
        // next test.
        uitest::RunPosted();
        SettingsTest::TearDown();
    }
    // The capture commands the target received.
    size_t Captures(uitest::MessageSpy& spy) {
        // The command is posted, not sent, so the queue has to run before the spy can have seen
        // it.
        uitest::RunPosted();
        size_t n = 0;
        // Other commands may share WM_COMMAND; the comparison adds 1 only for the capture command.
        for (const auto& m : spy.Of(portui::WM_COMMAND)) n += m.wParam == kCaptureCommand;
        return n;
    }
    // Builds a bare key press. It carries no modifiers: these are read through HeldModifier when
    // the message is pre-translated.
    portui::MSG KeyDown(portui::UINT vk) {
        portui::MSG msg;
        msg.message = portui::WM_KEYDOWN;
        msg.wParam = vk;
        return msg;
    }

    FakeGrabber grabber_;
    portui::CWnd target_, main_;
};

}  // namespace

// Without a stored setting the entry still exists with its default key, but pressing that key
// posts no command and nothing is grabbed.
TEST_F(HotKeyTest, CaptureKeyIsCtrlRAndDisabledWithoutASetting) {
    InstallCaptureHotKey(target_.GetSafeHwnd());
    CHotKey* e = CHotKeyManager::Get().Find(kHotKeyCapture);
    ASSERT_NE(e, nullptr);
    uint16_t key = 0, mods = 0;
    e->GetHotKey(&key, &mods);
    EXPECT_EQ(key, 0x52);
    EXPECT_EQ(mods, portui::HOTKEYF_CONTROL);
    EXPECT_FALSE(e->IsEnabled());
    uitest::MessageSpy spy(target_.GetSafeHwnd());
    g_held = 1;
    const portui::MSG msg = KeyDown(0x52);
    EXPECT_EQ(CHotKeyManager::Get().PreTranslateKey(&msg), 0);
    EXPECT_EQ(Captures(spy), 0u);
    EXPECT_TRUE(grabber_.grabbed.empty());
}

TEST_F(HotKeyTest, SystemWideKeyIsGrabbedAndARefusedGrabFallsBackToTheProgram) {
    struct Case {
        const char* name;
        bool refuse;
        bool registered;  // grabbed on the X server
        int preTranslated;  // served by the in-program pre-translation
    };
    for (const Case& c : {Case{"grab accepted", false, true, 0}, Case{"grab refused", true, false, 1}}) {
        SCOPED_TRACE(c.name);
        // Each pass reuses the same id, which Add would refuse if the entry of the previous pass
        // were still there. It also returns the first pass's grab before the grabber starts
        // refusing.
        CHotKeyManager::Get().RemoveAll();
        grabber_.refuse = c.refuse;
        CHotKey entry(kHotKeyCapture);
        // The first flag is Ctrl, so the key is Ctrl+R (0x52); a press is to reach target_ as
        // WM_COMMAND with the capture command.
        entry.SetTarget(true, false, false, false, 0x52, target_.GetSafeHwnd(), portui::WM_COMMAND,
                        kCaptureCommand, 0);
        entry.SetEnabled(true);
        // The return value tells whether the grab succeeded. A refusal does not undo the wish:
        // IsGlobal stays true while IsRegistered is false, and that pair is what sends the key
        // through pre-translation instead.
        EXPECT_EQ(entry.SetGlobal(true), c.registered ? 1 : 0);
        EXPECT_TRUE(entry.IsGlobal());
        EXPECT_EQ(entry.IsRegistered(), c.registered);
        ASSERT_EQ(CHotKeyManager::Get().Add(entry), 0);
        // Still one grab after Add: putting an already registered entry into the manager does not
        // leave a second one behind.
        EXPECT_EQ(grabber_.grabbed.size(), c.registered ? 1u : 0u);

        uitest::MessageSpy spy(target_.GetSafeHwnd());
        g_held = 1;
        const portui::MSG msg = KeyDown(0x52);
        // A grabbed key is left alone here, because it arrives through WM_HOTKEY; serving it in
        // both places would run the capture twice for one press.
        EXPECT_EQ(CHotKeyManager::Get().PreTranslateKey(&msg), c.preTranslated);
        EXPECT_EQ(Captures(spy), size_t(c.preTranslated));
        // Shift as well: not the same key
        g_held = 1 | 4;
        EXPECT_EQ(CHotKeyManager::Get().PreTranslateKey(&msg), 0);
        if (c.registered) {
            // the grab reports to the main window, whose handler finds the entry by id
            uitest::MessageSpy hot(main_.GetSafeHwnd(), {portui::WM_HOTKEY});
            // Plays the X server's report of the grabbed key. The path is then WM_HOTKEY to main_,
            // the entry's id in wParam, a lookup by that id, and PostTargetMessage to target_.
            portui::HotKeyPressed(portui::MOD_CONTROL, 0x52);
            uitest::RunPosted();
            ASSERT_EQ(hot.messages().size(), 1u);
            CHotKey* found = CHotKeyManager::Get().Find(int(hot.messages()[0].wParam));
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->PostTargetMessage(), 1);
            EXPECT_EQ(Captures(spy), 1u);
        }
    }
    CHotKeyManager::Get().RemoveAll();
    EXPECT_TRUE(grabber_.grabbed.empty());  // every grab given back
}

// The two clashes are treated differently. Entry c repeats id 1 and is refused with -1; entry b
// has its own id but repeats Ctrl+A, so it is kept and loses its key.
TEST_F(HotKeyTest, ManagerRefusesDuplicateIdsAndClearsADuplicateKey) {
    CHotKey a(1), b(2), c(1);
    a.SetKey(true, false, false, false, 0x41);
    b.SetKey(true, false, false, false, 0x41);
    EXPECT_EQ(CHotKeyManager::Get().Add(a), 0);
    EXPECT_EQ(CHotKeyManager::Get().Add(c), -1);
    EXPECT_EQ(CHotKeyManager::Get().Add(b), 0);
    CHotKey* second = CHotKeyManager::Get().Find(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetKey(), 0);
    // The low four flag bits are cleared together with the key, so no modifier is left without
    // one.
    EXPECT_EQ(second->GetFlags() & 0x0F, 0);
    EXPECT_EQ(CHotKeyManager::Get().Find(-1), nullptr);
    EXPECT_EQ(CHotKeyManager::Get().Find(3), nullptr);
}

// The stored text is four decimal numbers joined by underscores: enabled, system-wide, key,
// modifiers. So 1_0_116_4 is enabled, not marked system-wide, key 0x74 with Alt. Too few fields,
// an empty text or a field that is not a number makes the load fail.
TEST_F(HotKeyTest, StoredSettingsAreReadOnlyWhenWhole) {
    struct Case {
        const wchar_t* text;
        bool ok;
    };
    for (const Case& c : {Case{L"1_0_116_4", true}, Case{L"1_0_82", false}, Case{L"", false},
                          Case{L"x_0_82_2", false}, Case{L"0_1_65_3", true}}) {
        COMMONINI_WriteIniStrEx(kHotKeySettingItem, kHotKeyCapture, c.text);
        bool en = false, gl = false;
        uint16_t key = 0, mods = 0;
        EXPECT_EQ(LoadHotKeySetting(kHotKeyCapture, &en, &gl, &key, &mods), c.ok) << c.text;
    }
    // 0x70 is written as 112, and modifiers 6 are Ctrl (2) plus Alt (4). These are the HOTKEYF
    // bits, numbered differently from the bits in g_held.
    ASSERT_TRUE(SaveHotKeySetting(kHotKeyCapture, true, true, 0x70, 6));
    EXPECT_EQ(COMMONINI_ReadIniStrEx(kHotKeySettingItem, kHotKeyCapture), L"1_1_112_6");
    // the stored form overrides the defaults when the video area starts
    InstallCaptureHotKey(target_.GetSafeHwnd());
    CHotKey* e = CHotKeyManager::Get().Find(kHotKeyCapture);
    ASSERT_NE(e, nullptr);
    uint16_t key = 0, mods = 0;
    e->GetHotKey(&key, &mods);
    EXPECT_EQ(key, 0x70);
    EXPECT_EQ(mods, 6);
    EXPECT_TRUE(e->IsEnabled());
    // The stored system-wide flag is acted on during installation: the key is already grabbed,
    // with no further call.
    EXPECT_TRUE(e->IsRegistered());
}

TEST_F(HotKeyTest, DialogStoresAltF5AsEnabledAndGoesSystemWide) {
    InstallCaptureHotKey(target_.GetSafeHwnd());
    // DoModal blocks until the dialog closes, so the operator's steps are queued beforehand and
    // run inside it.
    uitest::ScriptNextModal([](portui::CDialog& dlg) {
        auto* hk = dynamic_cast<portui::CHotKeyCtrl*>(uitest::Control(dlg, CDlgHotkeySet::IDC_HOTKEY));
        ASSERT_NE(hk, nullptr);
        EXPECT_FALSE(hk->IsWindowEnabled());  // the entry starts disabled
        EXPECT_FALSE(dlg.GetDlgItemText(CDlgHotkeySet::IDC_ENABLE).isEmpty());
        // the operator ticks the box
        dlg.CheckDlgButton(CDlgHotkeySet::IDC_ENABLE, portui::BST_CHECKED);
        // Setting the check mark alone does not tell the dialog anything; the click notification
        // is what makes it enable the key field.
        dlg.SendMessage(portui::WM_COMMAND, portui::MAKEWPARAM(CDlgHotkeySet::IDC_ENABLE, portui::BN_CLICKED),
                        portui::LPARAM(dlg.GetDlgItem(CDlgHotkeySet::IDC_ENABLE)->GetSafeHwnd()));
        EXPECT_TRUE(hk->IsWindowEnabled());
        hk->SetHotKey(0x74, portui::HOTKEYF_ALT);
        uitest::PressButton(1)(dlg);
    });
    CDlgHotkeySet dlg;
    EXPECT_EQ(dlg.DoModal(), portui::IDOK);
    // The second field is 0 although the entry below is system-wide: that comes from the key
    // combination, not from the stored flag.
    EXPECT_EQ(COMMONINI_ReadIniStrEx(kHotKeySettingItem, kHotKeyCapture), L"1_0_116_4");
    CHotKey* e = CHotKeyManager::Get().Find(kHotKeyCapture);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsEnabled());
    EXPECT_TRUE(e->IsGlobal());  // Alt without Ctrl always goes system-wide
    EXPECT_TRUE(e->IsRegistered());
    ASSERT_EQ(grabber_.grabbed.size(), 1u);
    EXPECT_EQ(grabber_.grabbed[0], std::make_pair(portui::MOD_ALT, portui::UINT(0x74)));
}

TEST_F(HotKeyTest, DialogWithAnEmptyKeyOrCancelChangesNothing) {
    InstallCaptureHotKey(target_.GetSafeHwnd());
    uitest::ScriptNextModal([](portui::CDialog& dlg) {
        auto* hk = dynamic_cast<portui::CHotKeyCtrl*>(uitest::Control(dlg, CDlgHotkeySet::IDC_HOTKEY));
        ASSERT_NE(hk, nullptr);
        hk->SetHotKey(0, 0);
        dlg.CheckDlgButton(CDlgHotkeySet::IDC_ENABLE, 1);
        uitest::PressButton(1)(dlg);
    });
    // Scripts are used up one per dialog, in the order queued: the first run presses OK with an
    // empty key, the second presses Cancel.
    uitest::ScriptNextModal(uitest::PressButton(2));
    for (int run = 0; run < 2; ++run) {
        CDlgHotkeySet dlg;
        EXPECT_EQ(dlg.DoModal(), run == 0 ? portui::IDOK : portui::IDCANCEL);
    }
    // Even the OK run, which closes normally with the box ticked, writes no setting when the key
    // is 0.
    EXPECT_EQ(COMMONINI_ReadIniStrEx(kHotKeySettingItem, kHotKeyCapture), L"");
    EXPECT_FALSE(CHotKeyManager::Get().Find(kHotKeyCapture)->IsEnabled());
}

// ---- mirroring store -------------------------------------------------------------------

namespace {

class MirrorTest : public fdtest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        StartUp();
        COMMONAPP_SetLoginInfo(L"10.0.0.1", 6605, nullptr, L"op", L"pw");
        COMMONCONFIG_Initialize(1);
    }
    CVideoMirrorConfig config_;
};

// Set by a test: the next rename of this process kills it (a crash between the write
// of the new file and its rename over the old one).
std::atomic<bool> g_killAtRename{false};

}  // namespace

// Defined in the test program with the C library's signature, so the store's calls to rename land
// here first. With the flag off it just passes the call on.
extern "C" int rename(const char* from, const char* to) {
    // SIGKILL cannot be caught, so no handler, destructor or buffer flush runs, and the real
    // rename has not happened yet.
    if (g_killAtRename.load()) ::kill(::getpid(), SIGKILL);
    using Fn = int (*)(const char*, const char*);
    // RTLD_NEXT looks up the next definition after this one; calling rename by name would recurse
    // into this function.
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

// Modes are stored in section CONFIG under vehicle and channel joined by an underscore, so vehicle
// 1024, channel 0, mode 1 becomes 1024_0=1.
TEST_F(MirrorTest, ModesRoundTripPerChannel) {
    EXPECT_EQ(config_.GetPath(), port::WideToUtf8(COMMONCONFIG_GetPreviewPath()) + "Mirroring.ini");
    EXPECT_EQ(config_.GetMirror(fleetbase::VehicleId(1024), 0), 0);
    ASSERT_TRUE(config_.SetMirror(fleetbase::VehicleId(1024), 0, 1));
    ASSERT_TRUE(config_.SetMirror(fleetbase::VehicleId(1024), 1, 2));
    EXPECT_EQ(config_.GetMirror(fleetbase::VehicleId(1024), 0), 1);
    EXPECT_EQ(config_.GetMirror(fleetbase::VehicleId(1024), 1), 2);
    EXPECT_EQ(port::GetProfileString("CONFIG", "1024_0", "", config_.GetPath()), "1");
    // mode 3 deletes the key; a hand-edited 3 reads as 0
    ASSERT_TRUE(config_.SetMirror(fleetbase::VehicleId(1024), 1, 3));
    // The default "none" tells a deleted key from one that is present but empty or 0.
    EXPECT_EQ(port::GetProfileString("CONFIG", "1024_1", "none", config_.GetPath()), "none");
    ASSERT_TRUE(port::WriteProfileString("CONFIG", "7_2", "3", config_.GetPath()));
    EXPECT_EQ(config_.GetMirror(fleetbase::VehicleId(7), 2), 0);
    EXPECT_EQ(config_.GetMirror(fleetbase::VehicleId(1024), 0), 1);  // the other channel kept its mode
}

TEST_F(MirrorTest, ClearingAChannelWithoutAKeyLeavesTheFileAlone) {
    ASSERT_TRUE(config_.SetMirror(fleetbase::VehicleId(5), 0, 2));
    const std::string before = ReadFile(config_.GetPath());
    struct stat st1;
    ASSERT_EQ(stat(config_.GetPath().c_str(), &st1), 0);
    ASSERT_TRUE(config_.SetMirror(fleetbase::VehicleId(5), 1, 0));
    struct stat st2;
    ASSERT_EQ(stat(config_.GetPath().c_str(), &st2), 0);
    EXPECT_EQ(ReadFile(config_.GetPath()), before);
    // Equal contents would not prove this: a rewrite through a new file and a rename could yield
    // the same bytes, but under another inode.
    EXPECT_EQ(st1.st_ino, st2.st_ino);  // not rewritten
}

TEST_F(MirrorTest, AKillBetweenWriteAndRenameKeepsTheOldFile) {
    ASSERT_TRUE(config_.SetMirror(fleetbase::VehicleId(9), 0, 1));
    ASSERT_TRUE(config_.SetMirror(fleetbase::VehicleId(9), 1, 2));
    const std::string path = config_.GetPath();
    const std::string before = ReadFile(path);
    for (int mode : {0, 1, 2}) {
        // The child has its own copy of memory, so the flag it sets never arms the rename in the
        // test process.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g_killAtRename = true;
            // Channel 0 already holds 1, so mode 1 is replaced by 2 to make the call a real change
            // that gets as far as the rename.
            config_.SetMirror(fleetbase::VehicleId(9), 0, mode == 1 ? 2 : mode);
            _exit(0);  // not reached: the rename killed the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << mode;
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        // Drops cached profile data, so that the modes checked below come from the file on disk.
        port::FlushProfileCache();
        EXPECT_EQ(ReadFile(path), before) << mode;
        EXPECT_EQ(config_.GetMirror(fleetbase::VehicleId(9), 0), 1);
        EXPECT_EQ(config_.GetMirror(fleetbase::VehicleId(9), 1), 2);
    }
}

// ---- about box and skin folder ---------------------------------------------------------

class AboutTest : public fdtest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        uitest::App();
        StartUp();
    }
};

TEST_F(AboutTest, VersionTextFromTheSettingOrCompiledIn) {
    wchar_t buf[CAboutDlg::kVersionChars];
    // Goes in as the buffer's capacity and comes back as the text's length without the terminator,
    // so it has to be set again before each call.
    int len = CAboutDlg::kVersionChars;
    ASSERT_EQ(CAboutDlg::GetVersionText(buf, &len), 1);
    const std::wstring built = CAboutDlg::BuiltInVersion();
    EXPECT_EQ(std::wstring(buf), built);
    EXPECT_EQ(len, int(built.size()));
    // "<version> <yyyymmdd>"
    const size_t space = built.find(L' ');
    ASSERT_NE(space, std::wstring::npos);
    EXPECT_EQ(built.size() - space - 1, 8u);
    // too small a buffer: the needed length and 0
    len = 4;
    EXPECT_EQ(CAboutDlg::GetVersionText(buf, &len), 0);
    EXPECT_EQ(len, int(built.size()));
    // the version the upgrade wrote wins
    ASSERT_EQ(COMMONINI_WriteIniStr(117, L"7.6.0.4 20160129"), 1);
    len = CAboutDlg::kVersionChars;
    ASSERT_EQ(CAboutDlg::GetVersionText(buf, &len), 1);
    EXPECT_EQ(std::wstring(buf), L"7.6.0.4 20160129");
    EXPECT_EQ(len, 16);
}

TEST_F(AboutTest, BoxShowsTheVersionAndTheSkinsLogo) {
    struct Case {
        const char* name;
        std::string program;
        bool logo;
    };
    for (const Case& c : {Case{"generated skin", FD_PROGRAM_DIR "/", true}, Case{"no pictures", Program(), false}}) {
        SCOPED_TRACE(c.name);
        fdui::CPathManager::SetAppDirForTesting(c.program);
        EXPECT_EQ(GetSkinPath(), fdui::CPathManager::Get().GetSkinPath());
        uitest::ScriptNextModal([&c](portui::CDialog& dlg) {
            auto& about = static_cast<CAboutDlg&>(dlg);
            EXPECT_EQ(about.GetDlgItemText(CAboutDlg::IDC_VERSION),
                      QString::fromStdWString(CAboutDlg::BuiltInVersion()));
            EXPECT_EQ(about.IsLogoLoaded(), c.logo);  // a missing about_logo.png leaves the area blank
            const QRect logo = about.GetLogoRect();
            EXPECT_EQ(logo.size(), QSize(50, 50));
            const QPoint line = about.ScreenToClient(about.GetDlgItem(CAboutDlg::IDC_TEXT)->GetWindowRect().topLeft());
            // The logo is placed from the text control, 53 to the left and 15 up; being 50 wide,
            // it ends 3 pixels short of the text.
            EXPECT_EQ(logo.topLeft(), line - QPoint(53, 15));
            const QImage shot = uitest::Render(about);
            ASSERT_FALSE(shot.isNull());
            // the logo area is painted only when the picture loaded
            const QColor body = shot.pixelColor(logo.left() - 2, logo.center().y());
            bool differs = false;
            // Samples every fifth pixel, 10 by 10 points over the 50 by 50 area, and stops at the
            // first one that differs from the dialog's colour just left of the logo.
            for (int y = logo.top(); y <= logo.bottom() && !differs; y += 5)
                for (int x = logo.left(); x <= logo.right() && !differs; x += 5)
                    differs = shot.pixelColor(x, y) != body;
            EXPECT_EQ(differs, c.logo);
            // Command 1 is OK; it closes the box, so DoModal below returns IDOK.
            about.SendMessage(portui::WM_COMMAND, portui::MAKEWPARAM(1, portui::BN_CLICKED), 0);
        });
        CAboutDlg about;
        EXPECT_EQ(about.DoModal(), portui::IDOK);
    }
    fdui::CPathManager::SetAppDirForTesting(Program());
}
