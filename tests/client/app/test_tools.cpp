// The launchers' helpers, the capture, the record popups, the cover prompt, the
// alarm sound file reader and the alarm picture queue.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <algorithm>
#include <typeinfo>
#include <filesystem>
#include <fstream>

#include "client/app/alarm_pic_list.h"
#include "client/video/dlg_video_cover_tip.h"
#include "client/app/main_launchers.h"
#include "client/record/media/dlg_download.h"
#include "client/topbar/dlg_snapshot.h"
#include "client/devcmd/transfer/dlg_dev_upgrade.h"
#include "client/devcmd/transfer/dlg_equipment_promote.h"
#include "client/devcmd/transfer/dlg_send_file_to_dev.h"
#include "client/alarm/play_wav.h"
#include "port/codepage.h"
#include "port/paths.h"
#include "main_tools_fixture.h"

namespace fdtest {
namespace {

using ToolsTest = MainToolsFixture;

TEST_F(ToolsTest, PeerFileNamesStayUnderTheirFolder) {
    EXPECT_EQ(SafePeerFileName("x\\../../../../tmp/evil.jpg"), "evil.jpg");
    EXPECT_EQ(SafePeerFileName("C:\\pics\\a.jpg"), "a.jpg");
    EXPECT_EQ(SafePeerFileName(".."), port::CleanPathComponent(".."));
    EXPECT_NE(SafePeerFileName("dir/"), "");
    _tagGPSVehicleAlarm a = Alarm(1, 130);
    std::strcpy(a.szImgFile, "x\\../../../../tmp/evil.jpg");
    const std::string base = home_.str() + "down/";
    const std::string path = AlarmPictureLocalPath(base, AlarmPictureFile(a));
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(port::IsUnder(base, path)) << path;
    EXPECT_EQ(std::filesystem::path(path).filename(), "evil.jpg");
}

TEST_F(ToolsTest, RecordPopupTextsAreReadWithinTheirFields) {
    _tagGPSVehicleAlarm a = Alarm(1, 7);
    std::memset(a.szDesc, 'd', sizeof a.szDesc);       // no terminator
    std::memset(a.szImgFile, 'i', sizeof a.szImgFile);  // no terminator: 320 bytes, not 512
    a.nParam[1] = 42;
    const RecordPopupFields f = ReadRecordPopupFields(a);
    EXPECT_EQ(f.value152, 42);
    EXPECT_EQ(f.text164, std::wstring(40, L'd'));
    EXPECT_EQ(f.text428, std::wstring(320, L'i'));
}

TEST_F(ToolsTest, RecordPopupInformationRecordKeepsEachTextInItsField) {
    _tagGPSVehicleAlarm a = Alarm(1, 7);
    std::memset(a.szDesc, 'd', sizeof a.szDesc);
    std::memset(a.szImgFile, 'i', sizeof a.szImgFile);
    a.nParam[1] = 0x01020304;
    const std::vector<uint8_t> info = RecordPopupInfo(ReadRecordPopupFields(a));
    ASSERT_EQ(info.size(), 596u);
    int32_t value = 0;
    std::memcpy(&value, info.data(), 4);
    EXPECT_EQ(value, 0x01020304);
    std::u16string text(40, u'\0');
    std::memcpy(text.data(), info.data() + 4, 80);
    EXPECT_EQ(text, std::u16string(40, u'd'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.data()) + 84), std::string(320, 'i'));
    // a text as long as its field still ends in a terminator inside the record
    a.nParam[1] = 0;
    RecordPopupFields f;
    f.text428 = std::wstring(600, L'x');
    const std::vector<uint8_t> full = RecordPopupInfo(f);
    EXPECT_EQ(full[595], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(full.data()) + 84), std::string(511, 'x'));
}

// Launchers without the session's tool table (no session is wired) open nothing and
// name the window they could not make; none says a window is "not available yet".
TEST_F(ToolsTest, LaunchersWithoutTheSessionsTableNameTheWindowTheyCannotMake) {
    CMainLaunchers launchers(nullptr, *transfers);
    launchers.Link(linkLaunchers.get());
    EXPECT_FALSE(launchers.ShowCmdSend());
    EXPECT_EQ(launchers.GetDlgSendSMS(), nullptr);
    launchers.ShowRecordPopup(Alarm(1, 7));
    EXPECT_EQ(launchers.ShowViewMgr(0), 0);
    const std::vector<std::string> named = {"CDlgCmdSend", "CDlgSendSMS", "CDlgDB", "CDlgViewMgr"};
    ASSERT_EQ(tips.size(), named.size());
    for (size_t i = 0; i < named.size(); ++i) {
        EXPECT_NE(port::WideToUtf8(tips[i]).find(named[i]), std::string::npos) << port::WideToUtf8(tips[i]);
        EXPECT_NE(tips[i], LangText(90001));
    }
}

TEST_F(ToolsTest, TableToolWindowIsMadeOnceAndReportsWhetherItWasVisible) {
    struct Tool : IToolWindow {
        portui::CWnd wnd;
        std::vector<fddevcmd::CmdTarget> targets;
        Tool() { wnd.Create(nullptr, QRect(0, 0, 50, 50), 0, portui::WS_POPUP); }
        portui::CWnd* Wnd() override { return &wnd; }
        void AddTarget(const fddevcmd::CmdTarget& target, int) override { targets.push_back(target); }
    };
    int made = 0;
    Tool* last = nullptr;
    ToolTable table;
    table.Set(ToolId::AreaUpload, [&](portui::CWnd*) {
        ++made;
        auto t = std::make_unique<Tool>();
        last = t.get();
        return t;
    });
    CMainLaunchers launchers(nullptr, *transfers);
    launchers.Link(linkLaunchers.get());
    launchers.SetTools(&table);
    EXPECT_FALSE(launchers.ShowAreaUpload());
    EXPECT_TRUE(launchers.ShowAreaUpload());
    launchers.AreaUploadAddTarget(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10)));
    EXPECT_EQ(made, 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->targets, (std::vector<fddevcmd::CmdTarget>{fddevcmd::CmdTarget::Device(fleetbase::DeviceId(10))}));
    // a table missing a maker names that window's class
    const std::vector<std::string> missing = table.Missing();
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "CDlgAreaUpload"), 0);
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "CDlgDevFence"), 1);
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "CDlgViewMgr"), 1);
}

// The map's device menu asks the launchers for the upgrade windows: they are the
// transfer windows, shown with the device as their target and no word of a window
// that is missing.
TEST_F(ToolsTest, UpgradeAndFileWindowsOpenThroughTheTransferWindows) {
    CMainLaunchers launchers(nullptr, *transfers);
    launchers.Link(linkLaunchers.get());
    EXPECT_FALSE(launchers.ShowDevUpgrade());
    launchers.DevUpgradeAddTarget(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(100)));
    ASSERT_NE(transfers->devUpgrade(), nullptr);
    EXPECT_TRUE(transfers->devUpgrade()->IsWindowVisible());
    EXPECT_FALSE(launchers.ShowEquipmentPromote());
    EXPECT_TRUE(launchers.ShowEquipmentPromote());  // visible already
    launchers.EquipmentPromoteAddTarget(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(100)));
    ASSERT_NE(transfers->equipmentPromote(), nullptr);
    EXPECT_TRUE(transfers->equipmentPromote()->IsWindowVisible());
    EXPECT_FALSE(launchers.ShowSendFileToDev());
    launchers.SendFileToDevAddTarget(fddevcmd::CmdTarget::Device(fleetbase::DeviceId(100)));
    ASSERT_NE(transfers->sendFileToDev(), nullptr);
    EXPECT_TRUE(transfers->sendFileToDev()->IsWindowVisible());
    EXPECT_TRUE(tips.empty()) << (tips.empty() ? std::string() : port::WideToUtf8(tips[0]));
}

TEST_F(ToolsTest, CaptureFilesOfTheSameSecondGetANumber) {
    CMainLaunchers launchers(nullptr, *transfers);
    launchers.Link(linkLaunchers.get());
    launchers.SetCaptureFolder(home_.str() + "cap");
    std::vector<std::string> names;
    // three in a row; at most two seconds can pass, so two share a second
    for (int i = 0; i < 3; ++i) names.push_back(std::filesystem::path(launchers.MakeCaptureFile(fleetbase::VehicleId(1), 0)).stem().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    bool suffixed = false;
    for (auto& n : names) suffixed |= n.size() > 2 && n.compare(n.size() - 2, 2, "_1") == 0;
    EXPECT_TRUE(suffixed);
    EXPECT_EQ(names[0].rfind("Van 1_1_", 0), 0u);
    const auto perms = std::filesystem::status(home_.str() + "cap").permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all), std::filesystem::perms::none);
}

TEST_F(ToolsTest, CaptureWhileOneRunsIsQueuedAndAFailedOneGivesNoPicture) {
    // the capture's end comes back to the main window the launchers belong to
    CMainLaunchers launchers(mainWnd.get(), *transfers);
    launchers.Link(linkLaunchers.get());
    launchers.SetCaptureFolder(home_.str() + "cap");
    // channel 9 is on no device: the capture starts and fails at once
    EXPECT_EQ(launchers.CaptureDevicePicture(fleetbase::VehicleId(1), 9), 1);
    EXPECT_EQ(launchers.CaptureDevicePicture(fleetbase::VehicleId(1), 1), 0);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], LangText(24011));
    EXPECT_EQ(CCaptureSchedule::Instance().Size(), 1u);
    uitest::RunPosted();
    ASSERT_EQ(mainWnd->Count(kMsgCaptureDone), 1);
    EXPECT_EQ(mainWnd->messages.back().w, 1u);
    launchers.OnCaptureDone(1);
    uitest::RunPosted();
    EXPECT_FALSE(launchers.captureRunning());
    EXPECT_EQ(CCaptureSchedule::Instance().m_nBusy, 0);
    EXPECT_EQ(eventPane->Count(kMsgCaptureState), 2);  // started, failed
    EXPECT_EQ(eventPane->Count(kMsgCapturePicture), 0);
    // the queued one starts from the timer
    launchers.OnCaptureTimer();
    EXPECT_TRUE(launchers.captureRunning());
    // a late word of the first capture's session does not end the second one, which
    // answers on the other message
    launchers.OnCaptureDone(1, kMsgCaptureDone);
    EXPECT_TRUE(launchers.captureRunning());
    launchers.OnCaptureDone(1, kMsgCaptureDoneAlt);
    EXPECT_FALSE(launchers.captureRunning());
}

TEST_F(ToolsTest, CoverPromptStoresAPermanentAnswer) {
    struct Case {
        int button;
        bool tick;
        int ask, cover;
        bool result;
    };
    const Case cases[] = {{portui::IDOK, true, 0, 1, true}, {portui::IDCANCEL, true, 0, 0, false}, {portui::IDOK, false, 1, 5, true}};
    for (const Case& c : cases) {
        COMMONINI_WriteIniInt(6, 1);
        COMMONINI_WriteIniInt(7, 5);
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            if (c.tick) d.CheckDlgButton(CDlgVideoCoverTip::kIdNoAsk, 1);
            uitest::PressButton(portui::UINT(c.button))(d);
        });
        EXPECT_EQ(CDlgVideoCoverTip::AskCover(), c.result);
        EXPECT_EQ(COMMONINI_ReadIniInt(6), c.ask);
        EXPECT_EQ(COMMONINI_ReadIniInt(7), c.cover);
    }
}

TEST(WavTest, ParsesPcmAndRefusesTheRest) {
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(v >> (8 * i));
        return s;
    };
    auto wav = [&](uint16_t tag, uint16_t bits, uint32_t dataLen, size_t have) {
        return "RIFF" + le(36 + dataLen, 4) + "WAVE" + "LIST" + le(3, 4) + "abc" + std::string(1, '\0') + "fmt " +
               le(16, 4) + le(tag, 2) + le(2, 2) + le(8000, 4) + le(32000, 4) + le(4, 2) + le(bits, 2) + "data" +
               le(dataLen, 4) + std::string(have, 'x');
    };
    auto parse = [](const std::string& s) { return ParseWav(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
    auto ok = parse(wav(1, 16, 400, 400));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->channels, 2);
    EXPECT_EQ(ok->pcm.size(), 400u);
    auto cut = parse(wav(1, 16, 400, 10));  // the data chunk claims more than is there
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->pcm.size(), 8u);  // whole frames only
    EXPECT_FALSE(parse(wav(3, 32, 400, 400)));  // float
    EXPECT_FALSE(parse(wav(1, 24, 400, 400)));
    EXPECT_FALSE(parse("RIFF"));
    EXPECT_FALSE(parse(std::string("RIFF\0\0\0\0WAVEdata\xff\xff\xff\xff", 20)));  // data before format
}

class FakeDown : public IDownFile {
public:
    static inline std::vector<std::string> targets;
    static inline bool fail = false;
    // held: the download's end comes when the test calls `cb` of `last`
    static inline bool hold = false;
    static inline FakeDown* last = nullptr;
    static inline int stops = 0;
    MsgCallback cb;
    bool ran = false;
    ~FakeDown() override {
        if (last == this) last = nullptr;
    }
    void SetMsgCallback(MsgCallback c) override { cb = std::move(c); }
    int Start(const _tagGPSFile&, const std::string& path) override {
        targets.push_back(path);
        ran = true;
        last = this;
        if (!fail) {
            QImage img(8, 8, QImage::Format_RGB32);
            img.fill(Qt::red);
            img.save(QString::fromStdString(path), "PNG");
        }
        if (!hold) cb(fail ? 1 : 3);
        return 1;
    }
    int Stop() override {
        if (!ran) return 0;
        ran = false;
        ++stops;
        return 1;
    }
};

struct Owner : IAlarmPicOwner {
    int redraws = 0;
    std::wstring status;
    void RedrawView() override { ++redraws; }
    void SetStatusText(const std::wstring& t) override { status = t; }
};

class PicListTest : public MainToolsFixture {
protected:
    void SetUp() override {
        MainToolsFixture::SetUp();
        COMMONINI_WriteIniStr(22, port::Utf8ToWide(home_.str() + "down"));
        FakeDown::targets.clear();
        FakeDown::fail = false;
        FakeDown::hold = false;
        FakeDown::stops = 0;
        SetDownFileFactory([](int) { return std::make_unique<FakeDown>(); });
    }
    void TearDown() override {
        SetDownFileFactory(nullptr);
        MainToolsFixture::TearDown();
    }
    // A picture file record as an alarm hands it over: it names its device.
    static _tagGPSFile File(const char* name, const char* idno = "D100", int channel = 1) {
        _tagGPSFile f;
        std::strncpy(f.szFileName, name, 242);
        std::strncpy(f.szVehiIDNO, idno, 31);
        f.nValue308 = uint32_t(channel);
        f.nYear = 2026;
        f.nMonth = 12;
        f.nDay = 14;
        return f;
    }
};

TEST_F(PicListTest, PicturesAreFetchedOneAfterTheOtherAndShownWithTheirVehicle) {
    Owner owner;
    CAlarmPicList list(&owner);
    list.SetPollInterval(std::chrono::milliseconds(10));
    EXPECT_EQ(list.StopThread(), 0);  // never started: nothing changes
    list.Enqueue(File("/pics/a.jpg"));
    list.Enqueue(File("x\\../../../../tmp/evil.jpg"));
    EXPECT_EQ(list.Start(), 1);
    EXPECT_EQ(list.Start(), 0);
    const bool shown = uitest::RunUntil([&] { return owner.redraws >= 2; }, 10000);
    ASSERT_TRUE(shown) << FakeDown::targets.size() << " " << list.FetchedSize() << " " << list.ShownPath();
    ASSERT_EQ(FakeDown::targets.size(), 2u);
    const std::string base = home_.str() + "down";
    for (const auto& t : FakeDown::targets) EXPECT_TRUE(port::IsUnder(base, t)) << t;
    EXPECT_EQ(std::filesystem::path(FakeDown::targets[1]).filename(), "Van 1_evil.jpg");
    EXPECT_TRUE(list.HasPicture());
    EXPECT_EQ(owner.status.rfind(L"Van 1", 0), 0u);
    EXPECT_EQ(list.StopThread(), 1);
    EXPECT_FALSE(list.HasPicture());
}

TEST_F(PicListTest, FailedDownloadsLeaveNothingAndWithoutOwnerNothingIsShown) {
    FakeDown::fail = true;
    {
        CAlarmPicList list(nullptr);
        list.SetPollInterval(std::chrono::milliseconds(10));
        list.Enqueue(File("a.jpg"));
        list.Enqueue(File("b.jpg"));
        list.Start();
        ASSERT_TRUE(uitest::RunUntil([&] { return FakeDown::targets.size() == 2 && list.QueueSize() == 0; }, 10000));
        uitest::RunPosted(100);
        EXPECT_EQ(list.FetchedSize(), 0u);
    }
    FakeDown::fail = false;
    CAlarmPicList list(nullptr);
    list.SetPollInterval(std::chrono::milliseconds(10));
    list.Enqueue(File("c.jpg"));
    list.Start();
    ASSERT_TRUE(uitest::RunUntil([&] { return !list.ShownPath().empty(); }, 10000));
    EXPECT_EQ(list.FetchedSize(), 0u);
    EXPECT_FALSE(list.HasPicture());
}

// The alarm picture comes through the download dialog, modal with its Stop button; a
// second request while one runs waits its turn; the viewer names the alarm's vehicle
// and the channel of byte 148, and opens only for a device the fleet knows.
TEST_F(PicListTest, AlarmPicturesRunOneByOneInTheDownloadDialogAndShowTheirChannel) {
    fdtopbar::CDlgSnapshot viewer;
    ASSERT_TRUE(viewer.Create(fdtopbar::IDD_SNAPSHOT, nullptr));
    viewer.ShowWindow(portui::SW_HIDE);
    CMainLaunchers launchers(mainWnd.get(), *transfers, &viewer);
    launchers.Link(linkLaunchers.get());
    auto picture = [](int vehicle, const char* idno, int channel, const char* file) {
        _tagGPSVehicleAlarm a = Alarm(vehicle, 130);
        std::strncpy(a.szDevIDNO, idno, 31);
        std::strncpy(a.szImgFile, file, sizeof a.szImgFile - 1);
        a.nParam[0] = channel;  // byte 148: the picture's channel
        a.nParam[2] = 1;
        return a;
    };
    FakeDown::hold = true;
    std::vector<std::string> dialogs;
    // the first download: a second request meanwhile waits, then the first finishes
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        dialogs.push_back(typeid(d).name());
        EXPECT_NE(dynamic_cast<fdrecord::CDlgDownload*>(&d), nullptr);
        EXPECT_NE(uitest::Control(d, portui::IDCANCEL), nullptr) << "the dialog has its Stop button";
        launchers.ShowDevicePicture(picture(3, "D102", 1, "second.jpg"));
        EXPECT_EQ(launchers.PicturesWaiting(), 1u);
        EXPECT_EQ(FakeDown::targets.size(), 1u) << "the second waits, it does not start beside the first";
        ASSERT_NE(FakeDown::last, nullptr);
        FakeDown::last->cb(3);
    });
    // the second: the operator stops it
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        dialogs.push_back(typeid(d).name());
        EXPECT_EQ(FakeDown::targets.size(), 2u);
        d.SendMessage(portui::WM_COMMAND, portui::IDCANCEL, 0);
    });
    launchers.ShowDevicePicture(picture(2, "D101", 2, "first.jpg"));
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(launchers.PicturesWaiting(), 0u);
    ASSERT_EQ(FakeDown::targets.size(), 2u);
    EXPECT_EQ(std::filesystem::path(FakeDown::targets[0]).filename(), "first.jpg");
    EXPECT_GE(FakeDown::stops, 2) << "both downloads were ended";
    // the finished one is shown with its vehicle and its channel (the third: 2 counted
    // from 0); the stopped one is not
    EXPECT_TRUE(viewer.IsWindowVisible());
    EXPECT_EQ(viewer.vehicle(), fleetbase::VehicleId(2));
    EXPECT_EQ(viewer.picturePath(), FakeDown::targets[0]);
    fdtopbar::CDlgSnapshot reference;
    ASSERT_TRUE(reference.Create(fdtopbar::IDD_SNAPSHOT, nullptr));
    reference.SetDevChn(fleetbase::VehicleId(2), 2);
    reference.UpdateCaption();
    EXPECT_FALSE(viewer.caption().isEmpty());
    EXPECT_EQ(viewer.caption(), reference.caption());
    reference.SetDevChn(fleetbase::VehicleId(2), 0);
    reference.UpdateCaption();
    EXPECT_NE(viewer.caption(), reference.caption()) << "not channel 1 for every picture";
    reference.DestroyWindow();
    // a device the fleet does not know: fetched and saved, no viewer, a word why
    viewer.ShowWindow(portui::SW_HIDE);
    FakeDown::hold = false;
    uitest::ScriptNextModal([](portui::CDialog&) {});
    tips.clear();
    launchers.ShowDevicePicture(picture(1, "D999", 0, "stranger.jpg"));
    EXPECT_EQ(FakeDown::targets.size(), 3u);
    EXPECT_FALSE(viewer.IsWindowVisible());
    EXPECT_EQ(tips, std::vector<std::wstring>{LangText(90044)});
    uitest::ClearModalScripts();
    viewer.DestroyWindow();
}

// The same alarm pushed again while its picture downloads or waits (a server sends
// it once more) fetches the picture once: no second modal download of one file. A
// different picture of the same device still waits its turn.
TEST_F(PicListTest, AnAlarmPushedAgainWhileItsPictureComesIsFetchedOnce) {
    fdtopbar::CDlgSnapshot viewer;
    ASSERT_TRUE(viewer.Create(fdtopbar::IDD_SNAPSHOT, nullptr));
    viewer.ShowWindow(portui::SW_HIDE);
    CMainLaunchers launchers(mainWnd.get(), *transfers, &viewer);
    launchers.Link(linkLaunchers.get());
    auto picture = [](const char* file) {
        _tagGPSVehicleAlarm a = Alarm(2, 130);
        std::strncpy(a.szDevIDNO, "D101", 31);
        std::strncpy(a.szImgFile, file, sizeof a.szImgFile - 1);
        a.nParam[0] = 1;
        a.nParam[2] = 1;
        return a;
    };
    FakeDown::hold = true;
    int dialogs = 0;
    uitest::ScriptNextModal([&](portui::CDialog&) {
        ++dialogs;
        launchers.ShowDevicePicture(picture("one.jpg"));  // the running one again
        launchers.ShowDevicePicture(picture("two.jpg"));
        launchers.ShowDevicePicture(picture("two.jpg"));  // the waiting one again
        EXPECT_EQ(launchers.PicturesWaiting(), 1u);
        ASSERT_NE(FakeDown::last, nullptr);
        FakeDown::last->cb(3);
    });
    uitest::ScriptNextModal([&](portui::CDialog&) {
        ++dialogs;
        ASSERT_NE(FakeDown::last, nullptr);
        FakeDown::last->cb(3);
    });
    launchers.ShowDevicePicture(picture("one.jpg"));
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);
    ASSERT_EQ(FakeDown::targets.size(), 2u) << "a picture was fetched twice";
    EXPECT_EQ(std::filesystem::path(FakeDown::targets[0]).filename(), "one.jpg");
    EXPECT_EQ(std::filesystem::path(FakeDown::targets[1]).filename(), "two.jpg");
    EXPECT_EQ(launchers.PicturesWaiting(), 0u);
    // once it came, the same picture asked again is fetched again
    FakeDown::hold = false;
    uitest::ScriptNextModal([](portui::CDialog&) {});
    launchers.ShowDevicePicture(picture("one.jpg"));
    EXPECT_EQ(FakeDown::targets.size(), 3u);
    uitest::ClearModalScripts();
    viewer.DestroyWindow();
}

}  // namespace
}  // namespace fdtest
