// The main window's picture viewer, given an alarm picture's vehicle and channel as
// the alarm picture fetch gives them: its title, its caption and the name the picture
// is saved under name that channel, for each of a vehicle's two channels.
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <filesystem>

#include "client/topbar/dlg_snapshot.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"
#include "fleetbase/fleet/common_fleet.h"
#include "pane_main_fixture.h"
#include "port/codepage.h"

namespace {

class AlarmPictureChannel : public fdpanetest::PaneMainFixture {};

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

}  // namespace
