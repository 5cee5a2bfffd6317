// Track points and the track cache: plausibility and mileage, saving without
// overwriting or leaving cut files, loading both file kinds, listing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "client/map/track_cache.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

_tagGPSTime At(int h, int m, int s) {
    _tagGPSTime t;
    // The packed time has the year in the lowest six bits, then the month from bit 6, the day from
    // 10, the hour from 15, the minute from 20 and the second from 26. The second is made unsigned
    // before the shift, since 32 << 26 no longer fits a signed int.
    t.uiTime = uint32_t(26 | (3 << 6) | (9 << 10) | (h << 15) | (m << 20)) | (uint32_t(s) << 26);
    return t;
}

// A valid point `metresNorth` north of 22.5 N 114 E.
_VehicleTrack_S Point(double metresNorth, _tagGPSTime time, uint32_t odometer, bool valid = true) {
    // Starting from zeroes gives the fields not set here a known value, which the whole-record
    // comparisons below depend on.
    _VehicleTrack_S p{};
    std::snprintf(p.szVehiIDNO, sizeof p.szVehiIDNO, "%s", "BUS7");
    p.Gps.Time = time;
    p.Gps.uiStatus1 = valid ? 1u : 0u;
    p.Gps.nLongitude = 114000000;
    // Positions are in millionths of a degree, with 111319.49 metres to a degree: 100 m north
    // becomes 898 units after rounding. That rounding is why distances are compared with a small
    // tolerance.
    p.Gps.nLatitude = 22500000 + int32_t(metresNorth / 111319.49 * 1e6 + 0.5);
    p.Gps.uiMileage = odometer;
    return p;
}

TEST(TrackRules, PlausibilityAndMileage) {
    // In the odometer case the drop from 5100 to 5090 adds nothing, so the mileage stays at 100.
    // When the first odometer is 0, the later readings 7000 and 9000 are ignored and the distances
    // 100 and 200 add up to 300. In the invalid-point case the third point is 49.9 km from its
    // neighbour after 5 s, hence implausible, yet its mileage is measured from the first point,
    // giving 100. In the last case 2999999999 exceeds INT32_MAX and is capped.
    struct Case {
        const char* name;
        std::vector<_VehicleTrack_S> pts;
        std::vector<int> unvalid, mileage;
        int distanceMode;
    } cases[] = {
        {"odometer mode",
         {Point(0, At(8, 0, 0), 5000), Point(100, At(8, 0, 10), 5100), Point(200, At(8, 0, 20), 5090)},
         {0, 0, 0}, {0, 100, 100}, 0},
        {"first odometer 0: distance for the whole track",
         {Point(0, At(8, 0, 0), 0), Point(100, At(8, 0, 10), 7000), Point(300, At(8, 0, 20), 9000)},
         {0, 0, 0}, {0, 100, 300}, 1},
        {"1 km in 10 s is implausible; the same time is not",
         {Point(0, At(8, 0, 0), 1), Point(1000, At(8, 0, 10), 1), Point(5000, At(8, 0, 10), 1)},
         {0, 1, 0}, {0, 0, 0}, 0},
        {"invalid points are skipped as references",
         {Point(0, At(8, 0, 0), 0), Point(50000, At(8, 0, 5), 0, false), Point(100, At(8, 0, 10), 0)},
         {0, 0, 1}, {0, 0, 100}, 1},  // plausibility is against the point just before
        {"an odometer jump past the field's range stays at its largest value",
         {Point(0, At(8, 0, 0), 1), Point(100, At(8, 0, 10), 3000000000u), Point(200, At(8, 0, 20), 3000000100u)},
         {0, 0, 0}, {0, INT32_MAX, INT32_MAX}, 0},
    };
    for (Case& c : cases) {
        // The rules carry state from point to point, such as the distance mode, so each case needs
        // a fresh object.
        track::Rules rules;
        std::vector<_VehicleTrack_S*> ptrs;
        for (size_t i = 0; i < c.pts.size(); ++i) {
            ptrs.push_back(&c.pts[i]);
            // The list grows by one before each call, so a point is judged with only the points up
            // to it present, as when a track arrives piece by piece.
            rules.Apply(ptrs, i, track::Rules::kQuery);
        }
        for (size_t i = 0; i < c.pts.size(); ++i) {
            EXPECT_EQ(c.pts[i].nUnValid, c.unvalid[i]) << c.name << " #" << i;
            EXPECT_NEAR(c.pts[i].nLiCheng, c.mileage[i], 1) << c.name << " #" << i;
        }
        EXPECT_EQ(rules.distanceMode, c.distanceMode) << c.name;
    }
}

class TrackCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cache_.InitPath(dir_.str(), "10.0.0.1", "admin")); }
    std::vector<_VehicleTrack_S*> Track(int n) {
        // Resizing comes before any address is taken, as a later one could move the records. The
        // next call reuses the same store, so pointers from an earlier call must not be used after
        // it.
        store_.resize(size_t(n));
        std::vector<_VehicleTrack_S*> out;
        for (int i = 0; i < n; ++i) {
            // Neighbouring points are 10 m and one second apart.
            store_[size_t(i)] = Point(i * 10.0, At(8, i / 60, i % 60), uint32_t(i));
            out.push_back(&store_[size_t(i)]);
        }
        return out;
    }
    fdtest::TempDir dir_;
    CFileGPS cache_;
    std::vector<_VehicleTrack_S> store_;
    CObjPool<_VehicleTrack_S> pool_{1024, 4096};
};

TEST_F(TrackCacheTest, SavedTracksLoadBackAndAreNeverOverwritten) {
    EXPECT_EQ(cache_.Folder(), dir_.str() + "GPSData/10.0.0.1-admin/");
    const std::string name = "BUS7 2026-03-09 08-00-00~2026-03-09 09-00-00.gps";
    // A track without points is refused and leaves no file behind; otherwise the save under the
    // same name on the next line would be refused too.
    EXPECT_FALSE(cache_.SaveTrack(fleetbase::VehicleId(7), "BUS7", name, {}));
    ASSERT_TRUE(cache_.SaveTrack(fleetbase::VehicleId(7), "BUS7", name, Track(300)));
    // A header of 60 bytes is followed by 160 bytes for each point, 48060 in all.
    EXPECT_EQ(fs::file_size(cache_.Folder() + name), 60u + 160u * 300);
    EXPECT_FALSE(cache_.SaveTrack(fleetbase::VehicleId(8), "OTHER", name, Track(5)));  // the first file stays
    fleetbase::VehicleId id;
    ASSERT_TRUE(cache_.ReadHeader(name, id));
    EXPECT_EQ(id, fleetbase::VehicleId(7));

    // a cut last record is not read
    { std::ofstream(cache_.Folder() + name, std::ios::app | std::ios::binary) << std::string(100, 'x'); }
    std::vector<_VehicleTrack_S*> loaded;
    std::string text;
    track::Rules rules;
    // The value -1 is a marker: it would change if loading ran the rules over the points.
    rules.firstPlausible = -1;
    ASSERT_TRUE(cache_.LoadTrack(name, loaded, id, text, pool_, rules));
    // The 100 bytes added at the end are less than one record of 160, so the count stays at 300.
    ASSERT_EQ(loaded.size(), 300u);
    EXPECT_EQ(text, "BUS7");
    EXPECT_EQ(std::memcmp(loaded[299], &store_[299], 160), 0);
    EXPECT_EQ(rules.firstPlausible, -1);  // current files are taken as stored
    // Loaded records come from the pool passed in, and the caller has to give them back.
    for (auto* p : loaded) pool_.Free(p);
    // nothing but the file itself was left in the folder
    int entries = 0;
    for (auto& e : fs::directory_iterator(cache_.Folder())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

// Saving in the background copies the points at once (the caller may free them) and
// writes the same file; an existing file stays and the refusal is counted.
TEST_F(TrackCacheTest, BackgroundSavesCopyThePointsAndWriteTheSameFile) {
    const std::string name = "BUS7 later.gps";
    {
        std::vector<_VehicleTrack_S*> points = Track(20000);
        ASSERT_TRUE(cache_.SaveTrackLater(fleetbase::VehicleId(7), "BUS7", name, points));
        // This may run while the file is still being written. A save that kept the caller's
        // pointers would then store zeroed records.
        store_.assign(store_.size(), _VehicleTrack_S{});  // the caller's records change at once
    }
    // Waiting must come before the file is looked at. The result is the number of saves that were
    // refused.
    EXPECT_EQ(cache_.WaitSaved(), 0);
    EXPECT_EQ(fs::file_size(cache_.Folder() + name), 60u + 160u * 20000);
    std::vector<_VehicleTrack_S*> loaded;
    std::string text;
    fleetbase::VehicleId id;
    track::Rules rules;
    ASSERT_TRUE(cache_.LoadTrack(name, loaded, id, text, pool_, rules));
    ASSERT_EQ(loaded.size(), 20000u);
    // The store was cleared above, so the expected last point is built anew with the formula used
    // by Track.
    const _VehicleTrack_S want = Point(19999 * 10.0, At(8, 19999 / 60, 19999 % 60), 19999u);
    EXPECT_EQ(std::memcmp(loaded.back(), &want, 160), 0);
    for (auto* p : loaded) pool_.Free(p);
    // An empty track is refused by the call itself, whereas the name already taken in the next
    // save is accepted here and only shows up as a refusal in WaitSaved.
    EXPECT_FALSE(cache_.SaveTrackLater(fleetbase::VehicleId(7), "BUS7", name, {}));
    ASSERT_TRUE(cache_.SaveTrackLater(fleetbase::VehicleId(8), "OTHER", name, Track(5)));
    EXPECT_EQ(cache_.WaitSaved(), 1);  // the first file stays
    ASSERT_TRUE(cache_.ReadHeader(name, id));
    EXPECT_EQ(id, fleetbase::VehicleId(7));
}

TEST_F(TrackCacheTest, NamesFromOutsideStayInsideTheFolder) {
    // The save succeeds, but the folder lies two levels below the temporary directory, so
    // following the name literally would have put the file where the next line looks for it.
    ASSERT_TRUE(cache_.SaveTrack(fleetbase::VehicleId(1), "x", "../../escape.gps", Track(2)));
    EXPECT_FALSE(fs::exists(dir_.path() / "escape.gps"));
    fleetbase::VehicleId id;
    EXPECT_FALSE(cache_.ReadHeader("../../escape.gps", id));
    EXPECT_FALSE(cache_.DeleteFile("../GPSData"));
    CFileGPS other;
    ASSERT_TRUE(other.InitPath(dir_.str(), "../..", "/etc"));
    // The folder ends in a slash, so the first parent_path only removes that and the second goes
    // up one level. The result must be GPSData itself, whatever the server and user texts contain.
    EXPECT_EQ(fs::path(other.Folder()).parent_path().parent_path(), dir_.path() / "GPSData");
}

TEST_F(TrackCacheTest, AWriteThatFailsHalfwayLeavesNothing) {
    // a file size limit cuts the write short, as a full disk would
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // The track needs 48060 bytes, so the write hits the limit partway. With SIGXFSZ ignored it
    // fails with an error instead of ending the process. Only the soft limit is lowered, which
    // allows the old one to be restored.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept so that the limit can be lifted before anything is checked or reported.
    const bool saved = cache_.SaveTrack(fleetbase::VehicleId(1), "x", "cut.gps", Track(300));
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(fs::is_empty(cache_.Folder()));
    EXPECT_TRUE(cache_.SaveTrack(fleetbase::VehicleId(1), "x", "cut.gps", Track(300)));  // and a later save works
}

TEST_F(TrackCacheTest, OlderFilesAreConvertedPointByPoint) {
    const std::string name = "old.gps";
    std::ofstream f(cache_.Folder() + name, std::ios::binary);
    // The older header has the magic at the start, the vehicle text at 16 and the id at 56. The
    // zeroes around the text terminate it, as only its letters are copied.
    uint8_t head[60] = {};
    std::memcpy(head, CFileGPS::kOldMagic, sizeof CFileGPS::kOldMagic);
    std::memcpy(head + 16, "OLDBUS", 6);
    const int id = 42;
    std::memcpy(head + 56, &id, 4);
    f.write(reinterpret_cast<const char*>(head), 60);
    const _VehicleTrack_S pts[] = {Point(0, At(8, 0, 0), 0), Point(100, At(8, 0, 10), 0),
                                   Point(5000, At(8, 0, 20), 0), Point(5100, At(8, 0, 30), 0)};
    for (const auto& p : pts) {
        // An older record takes 752 bytes, of which the loader's results here depend on the
        // vehicle text at 4 and the 72 bytes of position data at 72.
        uint8_t rec[752] = {};
        std::memcpy(rec + 4, "OLDBUS-IDNO", 11);
        std::memcpy(rec + 72, &p.Gps, 72);
        f.write(reinterpret_cast<const char*>(rec), 752);
    }
    // Closing flushes the stream; without it the loader could find a shorter file.
    f.close();
    std::vector<_VehicleTrack_S*> loaded;
    std::string text;
    fleetbase::VehicleId vid;
    track::Rules rules;
    ASSERT_TRUE(cache_.LoadTrack(name, loaded, vid, text, pool_, rules));
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(vid, fleetbase::VehicleId(42));
    EXPECT_EQ(text, "OLDBUS");
    EXPECT_STREQ(loaded[0]->szVehiIDNO, "OLDBUS-IDNO");
    EXPECT_EQ(rules.distanceMode, 1);  // the first two odometers are 0
    EXPECT_EQ(loaded[2]->nUnValid, 1);  // 4.9 km in 10 s
    EXPECT_EQ(loaded[3]->nUnValid, 0);
    // The implausible hop still counts towards the mileage: 100 + 4900 + 100 metres.
    EXPECT_NEAR(loaded[3]->nLiCheng, 5100, 2);
    EXPECT_EQ(rules.firstPlausible, 0);
    EXPECT_EQ(rules.lastPlausible, 3);
    for (auto* p : loaded) pool_.Free(p);
}

TEST_F(TrackCacheTest, ListingTakesOneFolderLevelAndKnownVehicles) {
    ASSERT_TRUE(cache_.SaveTrack(fleetbase::VehicleId(1), "a", "a.gps", Track(2)));
    ASSERT_TRUE(cache_.SaveTrack(fleetbase::VehicleId(2), "b", "b.gps", Track(2)));
    fs::create_directories(cache_.Folder() + "sub");
    fs::create_directories(cache_.Folder() + ".hidden");
    // The copies carry vehicle 1 in their headers, so the filter would accept them and only their
    // place decides: one level down is listed, a hidden folder is not.
    fs::copy_file(cache_.Folder() + "a.gps", cache_.Folder() + "sub/c.gps");
    fs::copy_file(cache_.Folder() + "a.gps", cache_.Folder() + ".hidden/d.gps");
    fs::create_symlink(cache_.Folder() + "a.gps", cache_.Folder() + "link.gps");
    { std::ofstream(cache_.Folder() + "junk.gps") << "not a track"; }
    auto listed = cache_.ListFiles([](fleetbase::VehicleId id) { return id == fleetbase::VehicleId(1); });
    std::vector<std::string> names;
    for (auto& l : listed) names.push_back(l.name);
    // The listing order is not relied on, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.gps", "sub/c.gps"}));
    EXPECT_EQ(listed[0].written.size(), 19u);
    // A listed name is relative to the folder and can be passed back as it is to delete the file.
    EXPECT_TRUE(cache_.DeleteFile("sub/c.gps"));
    EXPECT_FALSE(fs::exists(cache_.Folder() + "sub/c.gps"));
}

}  // namespace
