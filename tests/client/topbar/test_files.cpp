// Files the shell writes: snapshots filed under cleaned names without ever
// overwriting, copies that replace their target only when whole, and the server logo
// and logo.ini downloads (a download cut short, too large or refused keeps the old
// file).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QDateTime>

#include <atomic>
#include <fstream>
#include <sstream>

#include "client/topbar/logo_downloads.h"
#include "client/topbar/topbar_files.h"
#include "client/topbar/snapshot_files.h"
#include "sim_fixture.h"
#include "platform_link.h"
#include "temp_dir.h"
#include "web_server.h"

using namespace fdtopbar;

namespace {
// An unopenable file reads as an empty string, so a lost target shows up as a text mismatch rather
// than an error.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

TEST(SnapshotFiles, NamesAreCleanedComponentsUnderTheCaptureFolder) {
    const QDate day(2026, 12, 14);
    EXPECT_EQ(MakeCaptureFolder("/cap", "Bus 1", fleetbase::VehicleIdno("BUS-101"), day), "/cap/Bus 1(BUS-101)/2026-12-14/");
    const std::string evil = MakeCaptureFolder("/cap/", "../../etc", fleetbase::VehicleIdno("x/y"), day);
    EXPECT_EQ(evil.rfind("/cap/", 0), 0u);
    EXPECT_EQ(evil.find("/.."), std::string::npos);  // no component climbs up
    // Two slashes from /cap/, one after the vehicle's component and one after the day make 4; a
    // slash let through from "../../etc" or "x/y" would raise the count.
    EXPECT_EQ(std::count(evil.begin(), evil.end(), '/'), 4);
    const QDateTime t(day, QTime(8, 5, 9));
    // The flag picks the form: false puts the channel first with packed digits, true the vehicle
    // first with dashed groups. Both pad to two digits, so 8:05:09 becomes 080509 or 08-05-09.
    EXPECT_EQ(MakeSnapshotBaseName(false, "Bus", "CH1", t), "CH1-20261214-080509");
    EXPECT_EQ(MakeSnapshotBaseName(true, "Bus", "CH1", t), "Bus 2026-12-14 08-05-09");
    EXPECT_EQ(MakeSnapshotBaseName(false, "Bus", "../CH/1", t).find('/'), std::string::npos);
}

TEST(SnapshotFiles, SecondSnapshotInTheSameSecondGetsASuffixAndNothingIsOverwritten) {
    fdtest::TempDir dir;
    const std::string folder = dir.str() + "cap/Bus(1)/2026-12-14/";
    const std::string a = dir.write("a.bmp", "first");
    const std::string b = dir.write("b.bmp", "second");
    // The test never creates this folder, so filing has to make the whole path. Both calls pass
    // the same base name: the first gets it plain, the second finds it taken and puts _1 before
    // the extension, which is .BMP although the sources end in .bmp.
    const std::string first = FileCapturedPicture(a, folder, "CH1-20261214-080509");
    const std::string second = FileCapturedPicture(b, folder, "CH1-20261214-080509");
    EXPECT_EQ(first, folder + "CH1-20261214-080509.BMP");
    EXPECT_EQ(second, folder + "CH1-20261214-080509_1.BMP");
    EXPECT_EQ(Read(first), "first");
    EXPECT_EQ(Read(second), "second");
    // a missing captured file moves nothing
    EXPECT_EQ(FileCapturedPicture(dir.str() + "none.bmp", folder, "x"), "");
}

TEST(ShellFiles, CopyReplacesOnlyWhenWhole) {
    fdtest::TempDir dir;
    const std::string target = dir.write("logo.png", "old");
    const std::string src = dir.write("new.png", "new picture");
    EXPECT_TRUE(CopyFileReplacing(src, target));
    EXPECT_EQ(Read(target), "new picture");
    // an unreadable source leaves the target as it was
    EXPECT_FALSE(CopyFileReplacing(dir.str() + "missing.png", target));
    EXPECT_EQ(Read(target), "new picture");
    // a folder that cannot be written leaves it too
    const std::string ro = dir.str() + "ro/";
    ::mkdir(ro.c_str(), 0700);
    const std::string kept = ro + "logo.png";
    { std::ofstream(kept) << "kept"; }
    ::chmod(ro.c_str(), 0500);
    // Mode 0500 lets the folder be listed but takes no new or renamed entry, so no replacement can
    // be put in place there. Root is not held back by mode bits, so the refusal is checked for
    // other users only.
    if (::geteuid() != 0) {
        EXPECT_FALSE(CopyFileReplacing(src, kept));
        EXPECT_EQ(Read(kept), "kept");
    }
    ::chmod(ro.c_str(), 0700);
    // no temporary files stay behind
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 2);
}

namespace {
// Queues the progress pairs a download posts and hands them over on the test's own thread; the
// lock lets the sink run on another one. The sink keeps a bare pointer to this object, which must
// outlive the downloads: both tests declare it first, and locals are destroyed in reverse order.
struct Posted {
    std::mutex mu;
    std::vector<std::pair<int, int>> got;
    CLogoDownloads::Post Sink() {
        return [this](int s, int v) {
            std::lock_guard g(mu);
            got.emplace_back(s, v);
        };
    }
    // Feeds what arrived to the downloads until one ends.
    CLogoDownloads::Outcome Drain(CLogoDownloads& d) {
        CLogoDownloads::Outcome out = CLogoDownloads::Outcome::kNone;
        EXPECT_TRUE(fdtest::WaitFor([&] {
            // The queue is swapped out under the lock and fed without it, so a slow OnProgress
            // does not hold up posting and a post made from inside it would not deadlock.
            std::vector<std::pair<int, int>> now;
            {
                std::lock_guard g(mu);
                now.swap(got);
            }
            for (auto [s, v] : now) {
                auto o = d.OnProgress(s, v);
                if (o != CLogoDownloads::Outcome::kNone) out = o;
            }
            return !d.running();
        }));
        return out;
    }
};
}  // namespace

TEST(LogoDownloads, CutShortOrTooLargeKeepsTheOldLogo) {
    fdtest::TempDir dir;
    const std::string logo = dir.write("svrlogo.png", "old logo");
    const std::string tmp = dir.str() + "svrlogo.png.tmp";
    fleetsim::CutShortWebServer cut(5000, 1200);
    ASSERT_TRUE(cut.Start());
    Posted p;
    CLogoDownloads d(p.Sink());
    ASSERT_TRUE(d.StartLogo("http://127.0.0.1:" + std::to_string(cut.port()) + "/logo.png", logo, tmp));
    EXPECT_TRUE(d.logoMark());
    EXPECT_FALSE(d.StartSysName("http://127.0.0.1:1/logo.ini", dir.str() + "logo.ini"));  // one at a time
    EXPECT_EQ(p.Drain(d), CLogoDownloads::Outcome::kFailed);
    EXPECT_EQ(Read(logo), "old logo");
    EXPECT_FALSE(FileExists(tmp));

    // The same object starts again, so a failed download must leave it free for the next. This
    // server's file is ten bytes over the limit, which makes size the reason to fail.
    fleetsim::WebServer web;
    ASSERT_TRUE(web.Start(0, "127.0.0.1"));
    web.SetFile("logo.png", std::string(CLogoDownloads::kLogoLimit + 10, 'p'));
    ASSERT_TRUE(d.StartLogo("http://127.0.0.1:" + std::to_string(web.port()) + "/logo.png", logo, tmp));
    EXPECT_EQ(p.Drain(d), CLogoDownloads::Outcome::kFailed);
    EXPECT_EQ(Read(logo), "old logo");
    // only web addresses are fetched
    EXPECT_FALSE(d.StartLogo("file:///etc/passwd", logo, tmp));
    web.Stop();
}

TEST(LogoDownloads, WholeDownloadsReplaceLogoThenLogoIni) {
    fdtest::TempDir dir;
    const std::string logo = dir.write("svrlogo.png", "old logo");
    const std::string ini = dir.write("logo.ini", "[NAME]\r\nNAME=Old\r\n");
    fleetsim::WebServer web;
    ASSERT_TRUE(web.Start(0, "127.0.0.1"));
    const std::string base = "http://127.0.0.1:" + std::to_string(web.port()) + "/product/velmor/install/";
    Posted p;
    CLogoDownloads d(p.Sink());
    ASSERT_TRUE(d.StartLogo(base + "logo.png", logo, dir.str() + "svrlogo.png.tmp"));
    EXPECT_EQ(p.Drain(d), CLogoDownloads::Outcome::kLogoReplaced);
    // A PNG file opens with byte 0x89 and then the letters PNG, so positions 1 to 3 tell the new
    // picture from "old logo".
    EXPECT_EQ(Read(logo).substr(1, 3), "PNG");
    ASSERT_TRUE(d.StartSysName(base + "logo.ini", ini));
    // The mark follows the kind of download under way: true after StartLogo, false once
    // StartSysName has begun.
    EXPECT_FALSE(d.logoMark());
    EXPECT_EQ(p.Drain(d), CLogoDownloads::Outcome::kIniReplaced);
    EXPECT_NE(Read(ini).find("Fleet platform"), std::string::npos);
    web.Stop();
}
