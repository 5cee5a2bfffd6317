// The main window's picture viewer, given an alarm picture's vehicle and channel as
// the alarm picture fetch gives them: its title, its caption and the name the picture
// is saved under name that channel, for each of a vehicle's two channels.
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <cstring>
#include <filesystem>
#include <memory>

#include "client/alarm/alarm_record.h"
#include "client/app/main_launchers.h"
#include "client/app/main_tools.h"
#include "client/app/picture_download.h"
#include "client/app/tool_windows.h"
#include "client/alarm/ui/dlg_alarm_pic.h"
#include "client/topbar/dlg_snapshot.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"
#include "fleetbase/fleet/common_fleet.h"
#include "pane_main_fixture.h"
#include "port/codepage.h"

namespace {

class AlarmPictureChannel : public fdpanetest::PaneMainFixture {
protected:
    // The newer platform generation, where a vehicle's devices have identities of their own.
    void LogInNewerGeneration() {
        fdui::CPathManager::SetAppDirForTesting(FD_BIN_DIR "/");
        StartSim(fdapptest::SampleFleet());
        sim->SetServerVersion(2);
        main = MakeMain("admin", "admin");
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
        PLATLINK_MCStartWork();
        working = true;
        ASSERT_TRUE(COMMONSVRVER_IsSvrVerV7());
    }
};

TEST_F(AlarmPictureChannel, TitleCaptionAndSavedNameNameTheGivenChannel) {
    LogIn();
    fdtopbar::CDlgSnapshot* viewer = main->GetDlgSnapshot();
    ASSERT_NE(viewer, nullptr);
    const std::string saved = dir.path().string() + "/pictures";
    COMMONINI_WriteIniStr(23, port::Utf8ToWide(saved));
    const fleetbase::VehicleId bus(1);  // BUS-101: channels "Front" and "Cabin"
    const FleetHandle v = fleetbase::VehicleHandle(bus);
    ASSERT_TRUE(v);
    const QString name = QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1));
    QStringList seen;
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        const QString chn = QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 3, channel));
        ASSERT_FALSE(chn.isEmpty());
        seen << chn;
        const std::string picture = dir.path().string() + "/alarm" + std::to_string(channel) + ".jpg";
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::blue);
        ASSERT_TRUE(img.save(QString::fromStdString(picture)));
        // as the alarm picture fetch hands it over
        viewer->SetDevChn(bus, channel);
        viewer->SetExtraTitle(QString());
        viewer->UpdateCaption();
        viewer->SetPicture(picture);
        EXPECT_EQ(viewer->GetWindowText(), name + QStringLiteral("-") + chn);
        EXPECT_TRUE(viewer->caption().contains(chn)) << viewer->caption().toStdString();
        // saved to the capture folder under the channel's name (the vehicle's in the
        // edition that names pictures by vehicle)
        viewer->SetCapturedFile(picture);
        viewer->SaveToCaptureFolder();
        const std::string path = viewer->picturePath();
        ASSERT_NE(path, picture) << "not saved";
        EXPECT_EQ(path.rfind(saved, 0), 0u) << path;
        const QString file = QString::fromStdString(std::filesystem::path(path).filename().string());
        const QString expected = COMMONVERSION_IsVersions(edition::kUndefine) ? name : chn;
        EXPECT_TRUE(file.startsWith(expected)) << file.toStdString();
    }
    EXPECT_NE(seen[0], seen[1]);
}

// A download that writes a small picture where it is asked to and finishes at once.
class PictureDown : public IDownFile {
public:
    void SetMsgCallback(MsgCallback cb) override { cb_ = std::move(cb); }
    int Start(const _tagGPSFile&, const std::string& path) override {
        QImage img(16, 12, QImage::Format_RGB32);
        img.fill(Qt::green);
        if (!img.save(QString::fromStdString(path), "PNG")) return 0;
        if (cb_) cb_(3);
        return 1;
    }
    int Stop() override { return 1; }

private:
    MsgCallback cb_;
};

// An alarm's picture fetched as the alarm dispatch asks the main window's launchers:
// the viewer names the channel of the device that took it as its vehicle numbers it,
// the main device's channels first (Van 201: the channel 0 of its other device is the
// vehicle's second channel, not its terminal's first).
TEST_F(AlarmPictureChannel, FetchedPictureNamesTheChannelOfTheDeviceThatTookIt) {
    LogInNewerGeneration();
    if (HasFatalFailure()) return;
    fdtopbar::CDlgSnapshot* viewer = main->GetDlgSnapshot();
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(main->GetMainTools(), nullptr);
    COMMONINI_WriteIniStr(22, port::Utf8ToWide(dir.path().string() + "/down"));
    SetDownFileFactory([](int) { return std::make_unique<PictureDown>(); });
    struct Reset {
        ~Reset() { SetDownFileFactory(nullptr); }
    } reset;
    // Bus 101 has one device; Van 201 two, its terminal 50003 the main one
    struct Case {
        const char* device;
        int channel;  // byte 148: the device's channel
    } cases[] = {{"50001", 1}, {"50003", 0}, {"50004", 0}};
    const FleetHandle van = fleetbase::VehicleHandle(fleetbase::VehicleId(3));
    ASSERT_TRUE(van);
    ASSERT_STREQ(COMMONVEHICLE_GetMainDevIDNO(van), "50003");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // the name the fleet gives the device's channel, and the vehicle it is in
        const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByIDNO(c.device);
        const FleetHandle vehicle = COMMONMGRVEHI_FindVehicleFromDev(c.device);
        ASSERT_TRUE(device && vehicle);
        const std::wstring chn = COMMONDEV_GetDevStr(device, 3, c.channel);
        const QString title = QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1) + L"-" + chn);
        if (std::string(c.device) == "50004") {
            ASSERT_NE(chn, COMMONVEHICLE_GetDevStr(vehicle, 3, c.channel)) << "the other device's channel reads as the main one's";
        }
        _tagGPSVehicleAlarm a{};
        std::strncpy(a.szDevIDNO, c.device, sizeof a.szDevIDNO - 1);
        std::strncpy(a.szGuid, c.device, sizeof a.szGuid - 1);
        const std::string file = std::string("picture-") + c.device + ".jpg";
        std::strncpy(a.szImgFile, file.c_str(), sizeof a.szImgFile - 1);
        a.nAlarmType = 130;
        a.nParam[0] = c.channel;
        a.nParam[2] = 1;
        viewer->ShowWindow(portui::SW_HIDE);
        // the download dialog (its download finishes at once, before a script could run)
        uitest::ScriptNextModal([](portui::CDialog&) {});
        main->GetMainTools()->launchers().ShowDevicePicture(a);
        uitest::ClearModalScripts();
        EXPECT_TRUE(tips.empty()) << tips.back().toStdString();
        EXPECT_EQ(std::filesystem::path(viewer->picturePath()).filename().string(), file);
        EXPECT_TRUE(viewer->IsWindowVisible());
        EXPECT_EQ(viewer->GetWindowText(), title);
    }
    // a record naming no channel (a negative one): the viewer names the picture's
    // vehicle and no channel, not the vehicle and channel of the picture before
    const FleetHandle bus = COMMONMGRVEHI_FindVehicleFromDev("50001");
    ASSERT_TRUE(bus);
    _tagGPSVehicleAlarm a{};
    std::strncpy(a.szDevIDNO, "50001", sizeof a.szDevIDNO - 1);
    std::strncpy(a.szImgFile, "no-channel.jpg", sizeof a.szImgFile - 1);
    a.nAlarmType = 130;
    a.nParam[0] = -1;
    a.nParam[2] = 1;
    uitest::ScriptNextModal([](portui::CDialog&) {});
    main->GetMainTools()->launchers().ShowDevicePicture(a);
    uitest::ClearModalScripts();
    EXPECT_EQ(std::filesystem::path(viewer->picturePath()).filename().string(), "no-channel.jpg");
    EXPECT_EQ(viewer->GetWindowText(), QString::fromStdWString(COMMONVEHICLE_GetDevStr(bus, 1)));
    EXPECT_TRUE(viewer->caption().contains(QString::fromStdWString(COMMONVEHICLE_GetDevStr(bus, 2))))
        << viewer->caption().toStdString();
}

// The alarm picture window the map's alarm marker opens (through the launchers): an
// alarm of a device the fleet does not know names that device, not the vehicle of
// the alarm shown before.
TEST_F(AlarmPictureChannel, AlarmPictureWindowNeverKeepsTheVehicleOfTheAlarmBefore) {
    LogInNewerGeneration();
    if (HasFatalFailure()) return;
    IToolWindow* tool = main->GetMainTools()->launchers().GetDlgAlarmPic();
    auto* pic = tool ? dynamic_cast<CDlgAlarmPic*>(tool->Wnd()) : nullptr;
    ASSERT_NE(pic, nullptr);
    auto alarm = [](const char* device) {
        _tagGPSVehicleAlarm a{};
        std::strncpy(a.szDevIDNO, device, sizeof a.szDevIDNO - 1);
        a.nAlarmType = 38;
        return a;
    };
    pic->SetAlarm(alarm("50001"));
    const QString bus = pic->GetDlgItemText(CDlgAlarmPic::kVehicle);
    ASSERT_FALSE(bus.isEmpty());
    pic->SetAlarm(alarm("77777"));
    const QString stranger = pic->GetDlgItemText(CDlgAlarmPic::kVehicle);
    EXPECT_NE(stranger, bus) << "the unknown device's alarm reads as the vehicle of the alarm before";
    EXPECT_EQ(stranger, QStringLiteral("77777"));
}

}  // namespace
