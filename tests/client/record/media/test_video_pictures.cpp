// The picture modes of the video windows, reached through the video area as the
// device pane and the alarm dispatch reach it: a vehicle's pictures downloaded from
// the simulator as they are announced and painted in a video window, one picture
// file in a window, and command 32966 back to the idle window.
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "client/alarm/alarm_record.h"
#include "client/record/media/picture_play.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/pv_frame_wnd.h"
#include "client/video/pv_view_wnd.h"
#include "fleetbase/common_settings.h"
#include "media_fixture.h"

using namespace portui;
using mediatest::NearColor;

namespace {

const QColor kDeviceColor(30, 170, 60);

class VideoPictures : public mediatest::MediaTest {
protected:
    void SetUp() override {
        mediatest::MediaTest::SetUp();
        COMMONINI_WriteIniInt(79, 0);
        COMMONINI_WriteIniInt(36, 1);
        // the device's pictures are one known colour
        fleetsim::ServeMediaFilesThrough<fleetsim::MediaSessions, fleetsim::Recording>(
            media->sessions(),
            [](const std::string&, int, int w, int h) { return mediatest::SolidJpeg(w, h, kDeviceColor); },
            [](int w, int h) { return fleetsim::EncodeTestPattern(w, h, 3, 3); });
        parent_ = std::make_unique<CWnd>();
        ASSERT_TRUE(parent_->Create(nullptr, QRect(0, 0, 1024, 700), 0, WS_POPUP | WS_VISIBLE));
    }
    void TearDown() override {
        if (area_ && area_->GetSafeHwnd()) area_->DestroyWindow();
        area_.reset();
        parent_.reset();
        mediatest::MediaTest::TearDown();
    }
    // The video area as the main window makes it, with the picture modes it hands in.
    CDlgPanePreview& MakeArea(bool withPictures = true) {
        area_ = std::make_unique<CDlgPanePreview>();
        EXPECT_TRUE(area_->CreatePane(parent_.get(), parent_->GetClientRect()));
        if (withPictures) area_->SetPictureModes(fdrecord::VideoPictureModes());
        area_->InitPages();
        uitest::RunPosted();
        return *area_;
    }
    // The alarm with which device D100 announces a picture of a channel.
    _tagGPSVehicleAlarm PictureAlarm(int channel) {
        fleetsim::MediaFileAlarm file;
        file.device = "D100";
        file.channel = channel;
        const size_t size = fleetsim::MakeMediaFile(file);
        const std::string path = fleetsim::MediaFilePath(file);
        _tagGPSVehicleAlarm a{};
        std::strncpy(a.szDevIDNO, "D100", sizeof a.szDevIDNO - 1);
        std::strncpy(a.szImgFile, path.c_str(), sizeof a.szImgFile - 1);
        a.nParam[0] = channel;
        a.nParam[1] = int32_t(size);
        a.nParam[2] = 2;  // on the platform's server
        a.nParam[3] = 1;  // a picture
        const uint32_t t = 26u | 6u << 6 | 15u << 10 | 12u << 15 | 30u << 20 | 45u << 26;
        std::memcpy(static_cast<void*>(&a.Time2), &t, sizeof t);
        return a;
    }
    // The colour painted in the middle of a window's view.
    static QRgb Centre(CPVFrameWnd& w) {
        const QImage shown = uitest::Render(w.View());
        return shown.pixel(w.View().GetClientRect().center());
    }

    std::unique_ptr<CWnd> parent_;
    std::unique_ptr<CDlgPanePreview> area_;
};

TEST_F(VideoPictures, AnnouncedPicturesArePaintedInTheVehiclesPictureWindowUntil32966) {
    CDlgPanePreview& area = MakeArea();
    CDlgPaneView* page = area.GetCurPageView();
    ASSERT_NE(page, nullptr);
    page->SelectWindow(2);
    ASSERT_EQ(area.StartPicturePreview(fleetbase::VehicleId(1)), 1);  // vehicle 1 (device D100)
    CPVFrameWnd& w = *page->GetFrameWnd(2);
    ASSERT_EQ(w.Mode(), kPVModePictures);
    EXPECT_FALSE(w.View().Video().IsWindowVisible());
    EXPECT_EQ(area.StartPicturePreview(fleetbase::VehicleId(999)), 0);  // an unknown vehicle: no window is taken
    EXPECT_EQ(page->GetFrameWnd(0)->Mode(), kPVModeIdle);

    // the alarm dispatch's announcement reaches the window of the device's vehicle
    const FleetHandle d100 = COMMONMGRDEV_FindDvsDeviceByIDNO("D100");
    ASSERT_TRUE(d100);
    area.OnNewPicture(d100, PictureAlarm(1));
    ASSERT_TRUE(uitest::RunUntil([&] { return NearColor(Centre(w), kDeviceColor); }, 30000))
        << QColor(Centre(w)).name().toStdString();
    mediatest::SaveScreen(uitest::Render(*area.GetCurPageView()), "video_pictures");
    const std::wstring title = w.Title().CenterText();
    EXPECT_EQ(title.rfind(L"Van 1 - ", 0), 0u) << QString::fromStdWString(title).toStdString();
    area.RefreshTitlesAll();  // a fleet change keeps the picture window's title
    EXPECT_EQ(w.Title().CenterText(), title);

    // the window's menu offers the way back, without the preview submenu
    uitest::ChooseNextMenu(fdrecord::CPicturePlay::kMenuCommand);
    uitest::RightClick(w.View(), w.View().GetClientRect().center());
    ASSERT_FALSE(uitest::ShownMenus().empty());
    const std::vector<UINT> items = uitest::ShownMenus().back();
    EXPECT_NE(std::find(items.begin(), items.end(), fdrecord::CPicturePlay::kMenuCommand), items.end());
    uitest::RunPosted();
    EXPECT_EQ(w.Mode(), kPVModeIdle);
    EXPECT_FALSE(w.Slideshow()->IsRunning());
    EXPECT_TRUE(w.View().Video().IsWindowVisible());
    EXPECT_TRUE(w.Title().CenterText().empty());
    EXPECT_FALSE(NearColor(Centre(w), kDeviceColor));
}

TEST_F(VideoPictures, DevicePaneStopClosesThePictureWindowOfThatVehicle) {
    CDlgPanePreview& area = MakeArea();
    CDlgPaneView* page = area.GetCurPageView();
    page->SelectWindow(0);
    ASSERT_EQ(area.StartPicturePreview(fleetbase::VehicleId(2)), 1);
    ASSERT_EQ(area.StartPicturePreview(fleetbase::VehicleId(1)), 1);
    CPVFrameWnd* first = page->GetFrameWnd(0);
    CPVFrameWnd* second = page->GetFrameWnd(1);
    ASSERT_EQ(first->Mode(), kPVModePictures);
    ASSERT_EQ(second->Mode(), kPVModePictures);
    EXPECT_EQ(area.StopPicturePreview(fleetbase::VehicleId(1)), 1);
    EXPECT_EQ(second->Mode(), kPVModeIdle);
    EXPECT_EQ(first->Mode(), kPVModePictures);  // another vehicle's pictures go on
    EXPECT_EQ(area.StopPicturePreview(fleetbase::VehicleId(1)), 0);
    // a new picture of vehicle 1 no longer reaches any window
    area.OnNewPicture(fleetbase::VehicleId(1), PictureFileOfAlarm(PictureAlarm(0)));
    EXPECT_EQ(second->Mode(), kPVModeIdle);
}

TEST_F(VideoPictures, ChannelDroppedOnAPictureWindowEndsItsPictures) {
    CDlgPanePreview& area = MakeArea();
    CDlgPaneView* page = area.GetCurPageView();
    page->SelectWindow(0);
    ASSERT_EQ(area.StartPicturePreview(fleetbase::VehicleId(1)), 1);
    CPVFrameWnd& w = *page->GetFrameWnd(0);
    ASSERT_EQ(w.Mode(), kPVModePictures);
    uitest::FeedDrop(w.View(), {{"V_DEV_CHN_DRAG", EncodeChannelDrop(fleetbase::VehicleId(2), 1)}}, w.View().GetClientRect().center());
    EXPECT_NE(w.Mode(), kPVModePictures);
    EXPECT_FALSE(w.Slideshow()->IsRunning());
    EXPECT_TRUE(w.View().Video().IsWindowVisible());
    w.ClosePreview();
}

TEST_F(VideoPictures, OnePictureFileIsShownUntil32966AndABadFileLeavesTheWindowIdle) {
    CDlgPanePreview& area = MakeArea();
    const std::string red = (home_.path() / "red.png").string(), bad = (home_.path() / "bad.jpg").string();
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString(red)));
    { std::ofstream(bad) << "not a picture"; }
    CPVFrameWnd& w = *area.GetCurPageView()->GetFrameWnd(0);
    EXPECT_EQ(area.ShowPictureFile(0, 0, bad), 0);
    EXPECT_EQ(w.Mode(), kPVModeIdle);
    ASSERT_EQ(area.ShowPictureFile(0, 0, red), 1);
    EXPECT_EQ(w.Mode(), kPVModePicture);
    EXPECT_EQ(w.Title().CenterText(), L"red.png");
    uitest::RunPosted();
    EXPECT_TRUE(NearColor(Centre(w), QColor(Qt::red))) << QColor(Centre(w)).name().toStdString();
    w.SendMessage(WM_COMMAND, fdrecord::CPicturePlay::kMenuCommand, 0);
    EXPECT_EQ(w.Mode(), kPVModeIdle);
    EXPECT_TRUE(w.View().Video().IsWindowVisible());
}

TEST_F(VideoPictures, AreaWithoutPictureModesRefusesPicturePreviews) {
    CDlgPanePreview& area = MakeArea(false);
    EXPECT_FALSE(area.HasPictureModes());
    EXPECT_EQ(area.StartPicturePreview(fleetbase::VehicleId(1)), 0);
    EXPECT_EQ(area.GetCurPageView()->GetFrameWnd(0)->Mode(), kPVModeIdle);
}

// The layout buttons of every page follow the window count of setting 80 and each
// page's column mode when the toolbars are updated.
TEST_F(VideoPictures, ToolbarsFollowTheWindowCountAndColumnModeOfEveryPage) {
    COMMONINI_WriteIniInt(80, 6);
    CDlgPanePreview& area = MakeArea();
    area.SelectPage(1);
    CDlgPaneView* first = area.GetPageView(0);
    CDlgPaneView* second = area.GetPageView(1);
    ASSERT_TRUE(first && second);
    auto shown = [](CDlgPaneView* page, UINT id) {
        CWnd* b = page->GetDlgItem(id);
        return b && b->widget() && !b->widget()->isHidden();
    };
    EXPECT_TRUE(shown(first, 1403));   // 6 windows
    EXPECT_FALSE(shown(first, 1402));  // 8 windows: more than setting 80 allows
    COMMONINI_WriteIniInt(80, 10);
    second->SetColumnMode(true);
    area.UpdateToolbarAll();
    for (UINT id : {1403u, 1402u, 1404u, 1004u}) {
        EXPECT_TRUE(shown(first, id)) << id;
        EXPECT_FALSE(shown(second, id)) << id;  // column mode hides the layout buttons
    }
}

TEST(PictureOfAlarm, TheAlarmsPictureFieldsBecomeTheFileRecord) {
    _tagGPSVehicleAlarm a{};
    std::memset(a.szImgFile, 'x', sizeof a.szImgFile);  // a field without its terminator
    std::strncpy(a.szDevIDNO, "D100", sizeof a.szDevIDNO - 1);
    a.nParam[0] = 3;
    a.nParam[1] = 4096;
    a.nParam[2] = 2;
    a.nParam[3] = 1;
    const uint32_t t = 26u | 6u << 6 | 15u << 10 | 12u << 15 | 30u << 20 | 45u << 26;
    std::memcpy(static_cast<void*>(&a.Time2), &t, sizeof t);
    const _tagGPSFile f = PictureFileOfAlarm(a);
    EXPECT_EQ(std::string(f.szFileName), std::string(242, 'x'));
    EXPECT_STREQ(f.szVehiIDNO, "D100");
    EXPECT_EQ(f.nValue308, 3u);
    EXPECT_EQ(f.nFileSize, 4096u);
    EXPECT_EQ(f.nLocation, 2u);
    EXPECT_EQ(f.nValue316, 1u);
    EXPECT_EQ(f.nYear, 2026);
    EXPECT_EQ(f.nMonth, 6);
    EXPECT_EQ(f.nDay, 15);
    EXPECT_EQ(f.nBeginSecond, 12u * 3600 + 30u * 60 + 45u);
}

}  // namespace
