// The alarm picture viewer: picture addresses kept on the web server's host, local
// names cleaned, and the paging and downloads against fleetsim's web server.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "client/alarm/ui/dlg_alarm_pic.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/settings/records.h"
#include "foundation/language.h"
#include "port/ui/testing/uitest.h"
#include "support/temp_dir.h"
#include "web_server.h"

namespace {

TEST(AlarmPictureNames, AddressesStayOnTheWebServer) {
    struct Case {
        const char *web, *path, *want;
    } cases[] = {
        {"http://10.0.0.1:6080/", "/pic/a.jpg", "http://10.0.0.1:6080/pic/a.jpg"},
        {"http://10.0.0.1:6080", "pic/a b.jpg", "http://10.0.0.1:6080/pic/a%20b.jpg"},
        {"http://h:81/", "@evil.example/x.jpg", "http://h:81/@evil.example/x.jpg"},  // a path, not a host
        {"http://h:81/", "//evil.example/x.jpg", "http://h:81/evil.example/x.jpg"},
        {"http://h:81/", "x.jpg?a=1#f", "http://h:81/x.jpg%3Fa=1%23f"},
        {"ftp://h/", "/a.jpg", ""},
        {"", "/a.jpg", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDlgAlarmPic::PictureUrl(QString::fromUtf8(c.web), QString::fromUtf8(c.path)).toStdString(), c.want)
            << c.web << " + " << c.path;
}

TEST(AlarmPictureNames, LocalNamesAreCleanedPictureNames) {
    struct Case {
        const char *path, *want;
    } cases[] = {
        {"dir/pic.jpg", "pic.jpg"},
        {"x\\../../../../tmp/evil.jpg", "evil.jpg"},
        {"a/.hidden.jpeg", "_hidden.jpeg"},
        {"a/tool.exe", ""},
        {"a/b/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CDlgAlarmPic::LocalName(QString::fromUtf8(c.path)).toStdString(), c.want) << c.path;
    // a name that climbs with backslashes stays one plain name
    const QString n = CDlgAlarmPic::LocalName(QStringLiteral("a/..\\..\\evil.PNG"));
    EXPECT_TRUE(n.endsWith(QLatin1String("evil.PNG")));
    EXPECT_FALSE(n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\')) || n.startsWith(QLatin1Char('.')));
}

class PictureViewer : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home.path().c_str(), 1);
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        ASSERT_TRUE(web.Start(0, "127.0.0.1"));
        _tagGPSAppInfo info;
        info.nWebPort = web.port();
        std::strcpy(info.szWebSvrIP, "127.0.0.1");
        COMMONAPP_SetAppInfo(info);
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        QByteArray jpg;
        QBuffer buf(&jpg);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG");
        web.SetFile("a.jpg", jpg.toStdString());
        web.SetFile("b.png", fleetsim::WebServer::MakePng(32, 32));
        web.SetFile("c.jpg", "this is not a picture");
        dlg = std::make_unique<CDlgAlarmPic>();
        ASSERT_TRUE(dlg->Create(CDlgAlarmPic::IDD, nullptr));
        dlg->ShowWindow(portui::SW_SHOW);
    }
    void TearDown() override {
        dlg.reset();
        web.Stop();
    }
    _tagGPSVehicleAlarm Alarm(const char* paths) {
        _tagGPSVehicleAlarm a{};
        std::strcpy(a.szDevIDNO, "50001");
        a.nAlarmType = 38;
        // may fill the field without a terminator
        std::memcpy(a.szImgFile, paths, std::min(sizeof a.szImgFile, std::strlen(paths)));
        return a;
    }
    // Waits until the download and the decoding of the picture shown have ended.
    bool WaitIdle() {
        return uitest::RunUntil([&] { return !dlg->IsDownloading() && !dlg->IsDecoding(); }, 15000);
    }
    QString Position() const { return dlg->GetDlgItemText(CDlgAlarmPic::kPosition); }

    fdtest::TempDir home;
    fleetsim::WebServer web;
    std::unique_ptr<CDlgAlarmPic> dlg;
};

TEST_F(PictureViewer, PagesThroughPicturesDownloadingEachOnce) {
    dlg->SetAlarm(Alarm("pics/a.jpg;nopath.jpg;pics/b.png"));
    ASSERT_EQ(dlg->Urls().size(), 2);
    EXPECT_EQ(Position(), QStringLiteral("1/2"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(dlg->IsDownloaded(0));
    EXPECT_EQ(dlg->Picture().Picture().size(), QSize(64, 48));
    {
        // painted where the operator looks: the picture in the middle of its control
        uitest::RunPosted();
        const QRect area = dlg->Picture().GetClientRect();
        ASSERT_GT(area.width(), 64);
        const QImage shown = uitest::Render(dlg->Picture());
        const QColor centre = shown.pixel(area.center());
        const QColor want(Qt::darkCyan);
        EXPECT_LT(std::abs(centre.red() - want.red()) + std::abs(centre.green() - want.green()) +
                      std::abs(centre.blue() - want.blue()), 40)
            << centre.name().toStdString();
        EXPECT_EQ(QColor(shown.pixel(2, 2)), QColor(Qt::white));  // around the picture
    }
    // the file lies in the viewer's private folder under its own name
    const std::string file = dlg->TempFolder() + "a.jpg";
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::status(dlg->TempFolder()).permissions() & std::filesystem::perms::others_all,
              std::filesystem::perms::none);
    dlg->Next();
    EXPECT_EQ(Position(), QStringLiteral("2/2"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(dlg->Picture().Picture().size(), QSize(32, 32));
    dlg->Next();  // from the last back to the first, already here
    EXPECT_EQ(Position(), QStringLiteral("1/2"));
    EXPECT_FALSE(dlg->IsDownloading());
    EXPECT_EQ(dlg->Downloads(), 2);
    dlg->Previous();
    EXPECT_EQ(dlg->Current(), 1);
    EXPECT_TRUE(dlg->GetDlgItem(CDlgAlarmPic::kPrev)->IsWindowEnabled());
}

// The address shows the alarm's position at once and the geocoder's address when it
// answers; an answer for the alarm shown before is dropped.
TEST_F(PictureViewer, TheAddressFollowsTheGeocodersAnswerForTheAlarmShown) {
    _tagGPSVehicleAlarm a = Alarm("pics/a.jpg");
    a.Gps.nLongitude = 114057868;
    a.Gps.nLatitude = 22543099;
    dlg->SetAlarm(a);
    EXPECT_EQ(dlg->GetDlgItemText(CDlgAlarmPic::kAddress), QString::fromStdWString(FormatGPSToStr(a.Gps)));
    const int first = dlg->AddressRequest();
    dlg->SetAlarm(Alarm("pics/b.png"));
    auto answer = [&](int request, const wchar_t* text) {
        auto r = std::make_unique<CDlgAlarmPic::AddressAnswer>();
        r->request = request;
        r->found = true;
        r->address = text;
        port::PostRecord(dlg->m_hWnd, CDlgAlarmPic::kMsgAddress, 0, std::move(r));
        uitest::RunPosted();
    };
    answer(first, L"Old Quay 1");  // the alarm before
    EXPECT_NE(dlg->GetDlgItemText(CDlgAlarmPic::kAddress), QStringLiteral("Old Quay 1"));
    answer(dlg->AddressRequest(), L"Harbour Road 7");
    EXPECT_EQ(dlg->GetDlgItemText(CDlgAlarmPic::kAddress), QStringLiteral("Harbour Road 7"));
    WaitIdle();
}

TEST_F(PictureViewer, OnePictureKeepsPagingOffAndBadFilesAreNotShown) {
    dlg->SetAlarm(Alarm("pics/c.jpg"));
    ASSERT_EQ(dlg->Urls().size(), 1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(dlg->GetDlgItem(CDlgAlarmPic::kPrev)->IsWindowEnabled());
    EXPECT_FALSE(dlg->GetDlgItem(CDlgAlarmPic::kNext)->IsWindowEnabled());
    EXPECT_FALSE(dlg->IsDownloaded(0));  // not a picture: the loading picture stays
    // a missing file: the again button tries once more
    dlg->SetAlarm(Alarm("pics/missing.jpg"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(dlg->IsDownloaded(0));
    const int before = dlg->Downloads();
    dlg->SendMessage(portui::WM_COMMAND, CDlgAlarmPic::kAgain, 0);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(dlg->Downloads(), before + 1);
}

TEST_F(PictureViewer, PathsFillingTheFieldAreReadWithinIt) {
    std::string paths(400, 'x');
    paths.replace(0, 9, "pics/a.jp");
    dlg->SetAlarm(Alarm(paths.c_str()));  // 320 bytes, no terminator, not a picture name
    EXPECT_TRUE(dlg->Urls().isEmpty());
    EXPECT_EQ(Position(), QStringLiteral("0/0"));
}

TEST_F(PictureViewer, ClosingDuringADownloadCancelsIt) {
    fleetsim::WebBehaviour slow;
    slow.stallMs = 3000;
    web.SetBehaviour(slow);
    dlg->SetAlarm(Alarm("pics/a.jpg"));
    ASSERT_TRUE(dlg->IsDownloading());
    dlg->SendMessage(portui::WM_COMMAND, CDlgAlarmPic::kClose, 0);
    EXPECT_FALSE(dlg->IsDownloading());
    EXPECT_FALSE(dlg->IsWindowVisible());
}

// A new alarm while a picture is still coming: the old download is dropped (what it
// still reports changes nothing) and the new alarm's own picture is fetched.
TEST_F(PictureViewer, ANewAlarmDuringADownloadFetchesItsOwnPicture) {
    fleetsim::WebBehaviour slow;
    slow.stallMs = 1500;
    web.SetBehaviour(slow);
    for (const char* next : {"", "pics/b.png"}) {  // an alarm without pictures, then one with
        SCOPED_TRACE(next);
        dlg->SetAlarm(Alarm("pics/a.jpg"));
        ASSERT_TRUE(dlg->IsDownloading());
        dlg->SetAlarm(Alarm(next));
        web.SetBehaviour(fleetsim::WebBehaviour{});
        ASSERT_TRUE(WaitIdle());
        uitest::RunUntil([] { return false; }, 300);  // whatever the dropped download posted is handled
        if (!*next) {
            EXPECT_TRUE(dlg->Files().isEmpty());
            EXPECT_FALSE(dlg->IsDownloading());
        } else {
            ASSERT_EQ(dlg->Files().size(), 1);
            EXPECT_TRUE(dlg->IsDownloaded(0));
            EXPECT_EQ(dlg->Picture().Picture().size(), QSize(32, 32));
        }
        web.SetBehaviour(slow);
    }
}

// Two pictures of different folders with the same last name are two files.
TEST_F(PictureViewer, PicturesSharingALastNameKeepTheirOwnFiles) {
    dlg->SetAlarm(Alarm("day1/a.jpg;day2/a.jpg;day3/A.jpg"));
    ASSERT_EQ(dlg->Files().size(), 3);
    EXPECT_NE(dlg->Files()[0], dlg->Files()[1]);
    EXPECT_NE(dlg->Files()[1], dlg->Files()[2]);
    EXPECT_NE(dlg->Files()[0], dlg->Files()[2]);
    ASSERT_TRUE(WaitIdle());
    dlg->Next();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(dlg->IsDownloaded(1));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(std::filesystem::exists(dlg->TempFolder() + dlg->Files()[i].toStdString())) << i;
}

}  // namespace

namespace {

TEST_F(PictureViewer, TheSimulatorsOwnAlarmPicturesDownload) {
    dlg->SetAlarm(Alarm("alarmpic/alarm_a.png;alarmpic/alarm_b.png"));  // as its type-38 alarms name them
    ASSERT_EQ(dlg->Urls().size(), 2);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(dlg->Picture().Picture().size(), QSize(320, 240));
}

}  // namespace

namespace {

// A large picture is decoded off the window thread: the window goes on handling its
// messages between the end of the download and the picture showing, and a picture
// decoded for an alarm the operator has left is never shown over the next one.
TEST_F(PictureViewer, ALargePictureIsDecodedWhileTheWindowGoesOn) {
    QImage big(3200, 3200, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x) line[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    }
    QByteArray jpg;
    QBuffer buf(&jpg);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(big.save(&buf, "JPG", 90));
    web.SetFile("big.jpg", jpg.toStdString());

    dlg->SetAlarm(Alarm("pics/big.jpg"));
    bool sawDownloadedNotShown = false;
    ASSERT_TRUE(uitest::RunUntil(
        [&] {
            const bool shown = dlg->Picture().Picture().size() == big.size();
            if (dlg->IsDownloaded(0) && !dlg->IsDownloading() && !shown) sawDownloadedNotShown = true;
            return shown;
        },
        30000));
    EXPECT_TRUE(sawDownloadedNotShown) << "the picture was decoded within the download's message";

    // the big picture again (decoding), then another alarm before it is shown
    dlg->SetAlarm(Alarm("pics/big.jpg"));
    ASSERT_TRUE(uitest::RunUntil([&] { return dlg->IsDownloaded(0) && !dlg->IsDownloading(); }, 15000));
    dlg->SetAlarm(Alarm("pics/b.png"));
    ASSERT_TRUE(WaitIdle());
    uitest::RunUntil([] { return false; }, 500);  // what the first decode still posts is handled
    EXPECT_EQ(dlg->Picture().Picture().size(), QSize(32, 32));
}

}  // namespace
