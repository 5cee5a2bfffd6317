// The track point list's charts and export: the bars each chart draws on its scale up
// to the played point, the tip of the point under the mouse, the pane's messages
// that feed and empty the charts, and the spreadsheet's rows cell by cell.
#include <unzip.h>

#include <QtGui/QImage>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "client/controls/list_excel_export.h"
#include "client/map/ui/dlg_pane_track_back_control.h"
#include "client/map/ui/dlg_pane_track_info.h"
#include "map_ui_fixture.h"

namespace {

using mapuitest::PlatformFixture;

// Keeps the positions as they arrived.
class AsReceived final : public ITrackConverter {
public:
    void Convert(_VehicleTrack_S&, bool) const override {}
};
const AsReceived kAsReceived;

// A point of vehicle 1 at a given minute with a speed (0.1 km/h) and a fuel level
// (hundredths).
_VehicleTrack_S Point(int minute, uint32_t speedTenths, uint32_t oilHundredths) {
    _VehicleTrack_S p{};
    std::strcpy(p.szVehiIDNO, "V1");
    p.Gps.uiStatus1 = 1;
    p.Gps.nLongitude = 116300000 + minute * 100;
    p.Gps.nLatitude = 39900000;
    p.Gps.uiSpeed = (oilHundredths << 14) | (speedTenths & 0x3FFF);
    p.Gps.Time = _tagGPSTime::Make(2026, 12, 1, 8 + minute / 60, minute % 60, 0);
    return p;
}

bool IsColour(QRgb px, int r, int g, int b) {
    return std::abs(qRed(px) - r) < 40 && std::abs(qGreen(px) - g) < 40 && std::abs(qBlue(px) - b) < 40;
}

// The cells of the first sheet: "B2" -> text (shared or inline strings, numbers).
std::map<std::string, std::string> ReadSheet(const std::string& path) {
    std::map<std::string, std::string> cells;
    unzFile z = unzOpen(path.c_str());
    if (!z) return cells;
    auto read = [&](const char* name) {
        std::string xml;
        if (unzLocateFile(z, name, 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
            char buf[65536];
            int n;
            while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) xml.append(buf, size_t(n));
            unzCloseCurrentFile(z);
        }
        return xml;
    };
    std::vector<std::string> shared;
    const std::string strings = read("xl/sharedStrings.xml");
    const std::regex si(R"(<si>(?:<t[^>]*>([^<]*)</t>)?</si>)");
    for (auto it = std::sregex_iterator(strings.begin(), strings.end(), si); it != std::sregex_iterator(); ++it)
        shared.push_back((*it)[1]);
    const std::string sheet = read("xl/worksheets/sheet1.xml");
    const std::regex cell(R"re(<c r="([A-Z]+[0-9]+)"([^>]*)>(?:<v>([^<]*)</v>|<is><t[^>]*>([^<]*)</t></is>))re");
    for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), cell); it != std::sregex_iterator(); ++it) {
        const std::string attrs = (*it)[2], value = (*it)[3];
        if (attrs.find("t=\"s\"") != std::string::npos) {
            const size_t index = std::stoul(value);
            cells[(*it)[1]] = index < shared.size() ? shared[index] : std::string();
        } else if (attrs.find("inlineStr") != std::string::npos) {
            cells[(*it)[1]] = (*it)[4];
        } else {
            cells[(*it)[1]] = value;
        }
    }
    unzClose(z);
    return cells;
}

std::string Xml(const QString& text) {
    return text.toHtmlEscaped().replace(QStringLiteral("&quot;"), QStringLiteral("\"")).toStdString();
}

class TrackCharts : public PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        host_ = std::make_unique<portui::CWnd>();
        ASSERT_TRUE(host_->Create(nullptr, QRect(0, 0, 800, 400), 0, portui::WS_VISIBLE));
    }
    void TearDown() override {
        if (info_) info_->DestroyWindow();
        info_.reset();
        host_.reset();
        uitest::RunPosted(200);
        PlatformFixture::TearDown();
    }
    // The point list pane over `data`, `count` rows.
    void MakePane(CTrackData& data) {
        info_ = std::make_unique<CDlgPaneTrackInfo>();
        ASSERT_TRUE(info_->Create(CDlgPaneTrackInfo::IDD, host_.get()));
        info_->MoveWindow(QRect(0, 0, 800, 400));
        info_->SetTrack(&data);
        info_->ShowWindow(portui::SW_SHOW);
    }

    std::unique_ptr<portui::CWnd> host_;
    std::unique_ptr<CDlgPaneTrackInfo> info_;
};

TEST_F(TrackCharts, BarsUpToThePlayedPointOnTheirScales) {
    // the plot's height is a multiple of 10: 125 and 126 pixels high give 100
    for (int h : {125, 126}) {
        const auto f = CWndTrackChart::FrameOf(QRect(0, 0, 400, h));
        EXPECT_EQ(f.top, h == 125 ? 20 : 21);
        EXPECT_EQ(f.bottom - f.top, 100);
    }
    CWndTrackSpeed speed;
    CWndTrackYouliang fuel;
    for (CWndTrackChart* c : {static_cast<CWndTrackChart*>(&speed), static_cast<CWndTrackChart*>(&fuel)})
        ASSERT_TRUE(c->Create(host_.get(), QRect(0, 0, 230, 125), 300, portui::WS_CHILD | portui::WS_VISIBLE));
    // speeds 100, 250 and 0 km/h; fuel 4.50, 9.00 and 1.00 l
    const _VehicleTrack_S pts[] = {Point(0, 1000, 450), Point(1, 2500, 900), Point(2, 0, 100)};
    for (CWndTrackChart* c : {static_cast<CWndTrackChart*>(&speed), static_cast<CWndTrackChart*>(&fuel)}) {
        c->SetTotal(3);
        for (const auto& p : pts) c->AddPoint(p);
    }
    EXPECT_EQ(speed.Label(1), QStringLiteral("180"));
    EXPECT_EQ(speed.Label(10), QStringLiteral("0"));
    EXPECT_EQ(speed.BarHeight(0, 100), 50) << "100 km/h is half the scale of 200";
    EXPECT_EQ(speed.BarHeight(1, 100), 125) << "above 200 the bar passes the plot";
    // fuel: no scale before the track is complete (16000 -> steps of 18 l), then the
    // largest level: 9.00 l gives steps of 1 l and 4.50 l fills 45 %
    EXPECT_EQ(fuel.Label(1), QStringLiteral("162"));
    fuel.Prepare(0);
    EXPECT_EQ(fuel.FuelMax(), 900);
    EXPECT_EQ(fuel.Label(1), QStringLiteral("9"));
    EXPECT_EQ(fuel.BarHeight(0, 100), 45);
    fuel.Clear();
    EXPECT_EQ(fuel.Label(1), QStringLiteral("162")) << "an empty chart uses the scale of 16000";
    for (const auto& p : pts) fuel.AddPoint(p);
    fuel.AddPoint(Point(3, 0, 901));
    fuel.Prepare(0);
    EXPECT_EQ(fuel.Label(1), QStringLiteral("18"));

    // only the bars up to the played point are drawn (green), before playback the first
    speed.SetCursor(-1);
    auto green = [&](int i) {
        const auto f = CWndTrackChart::FrameOf(speed.GetClientRect());
        const QImage img = uitest::Render(speed);
        const int x = f.left + i * (f.right - f.left) / 3;
        return IsColour(img.pixel(x, f.bottom - 5), 0, 0x80, 0);
    };
    EXPECT_TRUE(green(0));
    EXPECT_FALSE(green(1));
    speed.SetCursor(1);
    EXPECT_TRUE(green(1));

    // the tip: the point under the mouse (not the one two to its left), with its time
    // and value; fuel in litres with two decimals
    const auto f = CWndTrackChart::FrameOf(speed.GetClientRect());
    const int x2 = f.left + 2 * (f.right - f.left) / 3;
    EXPECT_EQ(speed.TipIndex(x2), 2);
    EXPECT_EQ(speed.TipIndex(x2 - 3), 2);
    EXPECT_EQ(speed.TipIndex(f.left), -1);
    EXPECT_TRUE(speed.TipText(2).startsWith(QStringLiteral("2026-12-01 08:02:00 "))) << speed.TipText(2).toStdString();
    EXPECT_TRUE(fuel.TipText(0).contains(QStringLiteral(" 4.50"))) << fuel.TipText(0).toStdString();
    fuel.AddPoint(Point(4, 0, 1205));
    EXPECT_TRUE(fuel.TipText(4).contains(QStringLiteral(" 12.05")));
}

TEST_F(TrackCharts, ThePaneFeedsAndEmptiesBothCharts) {
    CTrackData data;
    MakePane(data);
    using C = CDlgPaneTrackBackControl;
    info_->SendMessage(C::WM_TRACK_TOTAL, 3, 0);
    std::vector<_VehicleTrack_S> points = {Point(0, 100, 500), Point(1, 300, 400), Point(2, 200, 300)};
    for (auto& p : points) info_->SendMessage(0x1601, portui::WPARAM(&p), 0);
    EXPECT_EQ(info_->SpeedChart().Total(), 3);
    EXPECT_EQ(info_->SpeedChart().Values(), (std::vector<double>{10, 30, 20}));
    EXPECT_EQ(info_->FuelChart().Values(), (std::vector<double>{5, 4, 3}));
    info_->SendMessage(C::WM_TRACK_CURRENT, 1, 0);
    EXPECT_EQ(info_->SpeedChart().Cursor(), 1);
    EXPECT_EQ(info_->FuelChart().Cursor(), 1);
    info_->SendMessage(C::WM_TRACK_PLAY_STATE, 0, 0);  // stopped: drawn from the start
    EXPECT_EQ(info_->SpeedChart().Cursor(), -1);
    info_->SendMessage(C::WM_TRACK_CLEAR, 0, 0);
    EXPECT_TRUE(info_->SpeedChart().Values().empty());
    EXPECT_TRUE(info_->FuelChart().Values().empty());
    EXPECT_EQ(info_->SpeedChart().Total(), 0);
}

TEST_F(TrackCharts, TheExportWritesEveryRowAsTheListShowsIt) {
    CTrackData data(kAsReceived);
    data.vehicleId = fleetbase::VehicleId(1);
    data.cacheName = "Van 1 2026-12-01 08-00-00~2026-12-01 08-02-00.gps";
    data.BeginQuery();
    for (int i = 0; i < 3; ++i) {
        _VehicleTrack_S* p = data.Pool().Alloc();
        *p = Point(i, uint32_t(100 * (i + 1)), 0);
        data.AddPoint(p, TrackDevRecord{});
    }
    MakePane(data);
    info_->SendMessage(CDlgPaneTrackBackControl::WM_TRACK_COUNT_HELD, 3, 0);
    ASSERT_EQ(info_->List().GetItemCount(), 3);
    QString named;
    const std::string out = (home_.path() / "track.xlsx").string();
    CListExcelExport::SetSaveDialog([&](const QString& name, const QString&, const QString&, QString* path) {
        named = name;
        *path = QString::fromStdString(out);
        return true;
    });
    info_->SendMessage(CDlgPaneTrackBackControl::WM_TRACK_EXPORT, 0, 0);
    CListExcelExport::SetSaveDialog({});
    EXPECT_TRUE(named.startsWith(QStringLiteral("Van 1 2026-12-01 08-00-00~2026-12-01 08-02-00"))) << named.toStdString();
    const auto cells = ReadSheet(out);
    ASSERT_FALSE(cells.empty());
    // the heading, then one row per point with the list's texts
    EXPECT_EQ(cells.at("A1"), Xml(Word(39649)));
    EXPECT_EQ(cells.at("B1"), Xml(Word(20001)));
    for (int row = 0; row < 3; ++row) {
        const std::string r = std::to_string(row + 2);
        EXPECT_EQ(cells.at("A" + r), Xml(info_->RowText(row, 0))) << row;
        EXPECT_EQ(cells.at("B" + r), Xml(info_->RowText(row, 1))) << row;
        EXPECT_EQ(cells.at("D" + r), Xml(info_->RowText(row, 3))) << row;
    }
    EXPECT_EQ(cells.count("A5"), 0u);
    EXPECT_EQ(info_->RowText(2, 0), QStringLiteral("3"));
}

}  // namespace
