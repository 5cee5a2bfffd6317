// State images: the icon state of a vehicle as a table of cases, the tree index and
// map icon that follow from it, the channel icons, and the image list's order with
// a missing picture.
#include "fbui_fixture.h"

#include <QtGui/QColor>
#include <QtGui/QPainter>

#include <filesystem>
#include <map>

#include "fleetbase/ui/dev_image.h"
#include "port/ui/portui.h"

namespace fbuitest {
namespace {

using fleetbase::ui::CDevImage;

// Bits of uiStatus1. The tables below OR them together, and a case without kValid is a record with
// no usable position. Gps() adds kDiskOk itself unless told not to.
constexpr uint32_t kValid = 1u << 0;
constexpr uint32_t kAcc = 1u << 1;
constexpr uint32_t kStopped = 1u << 13;
constexpr uint32_t kDiskOk = 1u << 8;  // disk 1 present: records without it carry a disk alarm

// Fixture that builds vehicles through the handle functions. Each handle from Vehicle() is kept in
// vehicles_ and deleted in TearDown, so a test body deletes only the devices it creates itself.
class StateImages : public FbuiTest {
protected:
    void SetUp() override {
        FbuiTest::SetUp();
        StartUp();
    }
    void TearDown() override {
        // The vehicles go before the base fixture tears down what they were created under.
        for (FleetHandle v : vehicles_) COMMONFACTORYVEHI_DeleteObject(v);
        FbuiTest::TearDown();
    }

    // A vehicle of one device with the icon type byte, online or not, and a record.
    FleetHandle Vehicle(int iconType, bool online, const _tagGPSVehicleGps& gps) {
        // Numbered by the vehicles made so far in this test, so the first one is V1 with device
        // D1. The count rises only at the end of this method; a test that wants the device's name
        // afterwards uses vehicles_.size() as it then stands.
        const int id = int(vehicles_.size()) + 1;
        const std::string idno = "V" + std::to_string(id), dev = "D" + std::to_string(id);
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        _tagGPSDevInfo info;
        info.nID = id;
        std::strncpy(info.szIDNO, idno.c_str(), 31);
        info.nDevType = 1;
        // The icon type travels as one byte, so a case may use 0 to 255. It reads back through
        // GetDevInt with attribute 5.
        info.ucIOInCount = uint8_t(iconType);
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, idno.c_str());
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        _tagGPSVehiDevRelation r;
        // The relation gets a number apart from the vehicle's own, such as 101 for vehicle 1.
        r.nID = 100 + id;
        std::strncpy(r.szDevIDNO, dev.c_str(), 31);
        std::strncpy(r.szVehiIDNO, idno.c_str(), 31);
        std::strncpy(r.szChnList, "1,2", 39);
        r.nDevType = 1;
        COMMONDEV_SetDevRelationInfo(d, &r);
        // The vehicle has just this one device, so its online flag decides whether the vehicle
        // counts as online.
        COMMONDEV_SetOnline(d, online ? 1 : 0);
        COMMONVEHICLE_AddDevice(v, d);
        // Only the local handle is given up here. The vehicle still lists the device after this,
        // which is why GetDevice can find it by name later.
        COMMONFACTORYDEV_DeleteObject(d);
        _GPSVehicleState state;
        std::strncpy(state.szDevIDNO, dev.c_str(), 31);
        // The caller's record is copied first, then time and position are overwritten. In the
        // other order the copy would wipe them out. Of the caller's record, therefore, the status,
        // input and parking values count, not its time or place.
        state.Gps = gps;
        state.Gps.Time = _tagGPSTime::Make(2026, 12, 1, 8, 0, 0);
        state.Gps.nLongitude = 113000000;
        state.Gps.nLatitude = 22000000;
        COMMONVEHICLE_UpdateVehiRunning(v, &state, 1);
        vehicles_.push_back(v);
        return v;
    }

    std::vector<FleetHandle> vehicles_;
};

// Builds the part of a record that the state rules read. Gps(kValid) yields status 0x101, bit 0
// plus the disk bit, while diskOk = false passes status1 through unchanged and so leaves the disk
// alarm in.
_tagGPSVehicleGps Gps(uint32_t status1, uint32_t io = 0, int park = 0, bool diskOk = true) {
    _tagGPSVehicleGps g;
    g.uiStatus1 = status1 | (diskOk ? kDiskOk : 0u);
    g.uiIOStatus = io;
    g.nParkTime = park;
    return g;
}

// The rows also fix which rule wins when several apply: offline comes first, then the input names,
// then an alarm, then an invalid position, and only then stopped or moving. A new rule needs a row
// for each neighbour it could clash with.
TEST_F(StateImages, IconStateTreeIndexAndMapIcon) {
    struct Case {
        const char* what;
        int iconType;
        bool online;
        _tagGPSVehicleGps gps;
        int ioStatusAlarm;  // vehicle attribute 39
        int ioNames;        // settings item 82
        // The tree index is 15 + (icon type - 1) * 10 + state, so type 2 in state 1 gives 15 + 10
        // + 1 = 26 and type 10 in state 2 gives 107. The map icon depends on the state alone:
        // states 0 to 6 map to 3, 1, 0, 2, 10, 9 and 11.
        int state, tree, map;
    } cases[] = {
        {"offline whatever its record says", 2, false, Gps(kValid | kStopped | kAcc, 1u << 16, 500), 1, 1, 1, 26, 1},
        {"online and moving", 2, true, Gps(kValid), 0, 0, 2, 27, 0},
        {"online without a valid position", 2, true, Gps(0), 0, 0, 3, 28, 2},
        {"stopped, engine off", 2, true, Gps(kValid | kStopped), 0, 0, 4, 29, 10},
        {"stopped, engine on, parked past the limit", 2, true, Gps(kValid | kStopped | kAcc, 0, 181), 0, 0, 5, 30, 9},
        {"stopped, engine on, parked up to the limit", 2, true, Gps(kValid | kStopped | kAcc, 0, 180), 0, 0, 2, 27, 0},
        {"input alarm status", 2, true, Gps(kValid), 1, 0, 0, 25, 3},
        {"alarm in the record (no disk)", 2, true, Gps(kValid | kStopped, 0, 0, false), 0, 0, 0, 25, 3},
        {"alarm beats an invalid position", 2, true, Gps(0), 1, 0, 0, 25, 3},
        {"input names on: input bit 16 beats the alarm", 2, true, Gps(kValid, 1u << 16), 1, 1, 6, 31, 11},
        {"input names on: status bit 27", 2, true, Gps(0x08000000u | kValid), 0, 1, 6, 31, 11},
        {"input names on, no input bits", 2, true, Gps(kValid, 1u << 15 | 1u << 28), 0, 1, 2, 27, 0},
        {"input names off: input bits ignored", 2, true, Gps(kValid, 1u << 16), 0, 0, 2, 27, 0},
        {"icon type 1", 1, true, Gps(kValid), 0, 0, 2, 17, 0},
        {"icon type 10", 10, true, Gps(kValid), 0, 0, 2, 107, 0},
        {"icon type 10 offline", 10, false, Gps(kValid), 0, 0, 1, 106, 1},
        {"icon type 0 counts as 1", 0, true, Gps(kValid), 0, 0, 2, 17, 0},
        {"icon type 11 counts as 1", 11, true, Gps(kValid), 0, 0, 2, 17, 0},
        {"icon type 255 counts as 1", 255, false, Gps(kValid), 0, 0, 1, 16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written for every row, zero included, because the setting would otherwise carry over
        // from the row before.
        COMMONINI_WriteIniInt(82, c.ioNames);
        // A new vehicle per row, so that no state or alarm stored by an earlier row can leak into
        // this one.
        const FleetHandle v = Vehicle(c.iconType, c.online, c.gps);
        COMMONVEHICLE_SetIOStatusAlarm(v, c.ioStatusAlarm);
        // Types 0, 11 and 255 are stored as given. They count as type 1 only when the tree index
        // is worked out.
        EXPECT_EQ(COMMONVEHICLE_GetDevInt(v, 5), c.iconType);  // the byte as stored
        // This call works out the state and also stores it in the vehicle, so it has to run before
        // attribute 13 is read.
        EXPECT_EQ(COMMONDEVIMG_GetDevCurState(v), c.state);
        EXPECT_EQ(COMMONVEHICLE_GetDevInt(v, 13), c.state);  // stored back
        EXPECT_EQ(COMMONDEVIMG_GetDevIcon(v), c.tree);
        EXPECT_EQ(COMMONDEVIMG_GetDevMapImg(v), c.map);
        // Indexes below 15 belong to the root, group and channel pictures, so a vehicle must not
        // land there.
        EXPECT_GE(c.tree, 15);
        EXPECT_LT(c.tree, kDevImgCount);
    }
}

// A vehicle of two devices follows one; the alarm the device beside it reports shows on
// the vehicle while that device is online, and only that device ends it.
TEST_F(StateImages, TheAlarmOfTheDeviceBesideTheFollowedOneShows) {
    const FleetHandle v = Vehicle(2, true, Gps(kValid));
    // Read after Vehicle() has added its handle, so the count equals the number in the device's
    // name.
    const std::string followedIdno = "D" + std::to_string(vehicles_.size());
    {
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        _tagGPSVehiDevRelation r;
        r.nID = 900;
        std::strncpy(r.szDevIDNO, "D-beside", 31);
        std::strncpy(r.szVehiIDNO, COMMONVEHICLE_GetVehiIDNO(v), 31);
        std::strncpy(r.szChnList, "1,2", 39);
        r.nDevType = 1;
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONDEV_SetOnline(d, 1);
        // Added second, so the vehicle goes on following the device that Vehicle() gave it.
        COMMONVEHICLE_AddDevice(v, d);
        COMMONFACTORYDEV_DeleteObject(d);
    }
    // Both handles are looked up through the vehicle, since the one used to create the device is
    // already deleted. The test does not delete them.
    const FleetHandle beside = COMMONVEHICLE_GetDevice(v, "D-beside");
    const FleetHandle followed = COMMONVEHICLE_GetDevice(v, followedIdno.c_str());
    ASSERT_NE(beside, 0u);
    ASSERT_NE(followed, 0u);
    {
        // the device beside reported once, without an alarm (its disk present)
        _GPSVehicleState state;
        std::strncpy(state.szDevIDNO, "D-beside", 31);
        state.Gps = Gps(kValid);
        // An hour before the 8:00 record that Vehicle() gave the followed device, so this one is
        // the older of the two.
        state.Gps.Time = _tagGPSTime::Make(2026, 12, 1, 7, 0, 0);
        COMMONDEV_UpdateVehiRunning(beside, &state, 1);
    }
    // The starting point is moving, state 2. Any 0 further down can then come only from the side
    // alarm.
    ASSERT_EQ(COMMONDEVIMG_GetDevCurState(v), 2);
    // The result tells whether the call changed what is shown: 1 for a change, 0 when nothing
    // happened.
    EXPECT_EQ(COMMONVEHICLE_SetSideAlarm(v, beside, 1), 1);
    EXPECT_EQ(COMMONVEHICLE_SetSideAlarm(v, beside, 1), 0);  // already shown
    EXPECT_EQ(COMMONDEVIMG_GetDevCurState(v), 0);
    EXPECT_EQ(COMMONVEHICLE_SetSideAlarm(v, followed, 0), 0);  // not the followed device's to end
    EXPECT_EQ(COMMONDEVIMG_GetDevCurState(v), 0);
    // Going offline hides the alarm without clearing it: once the device is online again the alarm
    // shows with no new SetSideAlarm call.
    COMMONDEV_SetOnline(beside, 0);
    EXPECT_EQ(COMMONDEVIMG_GetDevCurState(v), 2) << "an offline device's last alarm still shows";
    COMMONDEV_SetOnline(beside, 1);
    EXPECT_EQ(COMMONDEVIMG_GetDevCurState(v), 0);
    // The device that raised the alarm ends it, so this counts as a change and the vehicle is back
    // to moving.
    EXPECT_EQ(COMMONVEHICLE_SetSideAlarm(v, beside, 0), 1);
    EXPECT_EQ(COMMONDEVIMG_GetDevCurState(v), 2);
    // a device the vehicle does not list marks nothing
    const FleetHandle stranger = COMMONFACTORYDEV_CreateObject(1);
    EXPECT_EQ(COMMONVEHICLE_SetSideAlarm(v, stranger, 1), 0);
    EXPECT_EQ(COMMONDEVIMG_GetDevCurState(v), 2);
    // No vehicle took this device, so the test has to delete it.
    COMMONFACTORYDEV_DeleteObject(stranger);
}

// The stored state survives only if three things meet: edition bit 18, settings item 120 switched
// on, and a record without a valid position. If either of the first two fails, the missing
// position gives state 3 as usual.
TEST_F(StateImages, Edition18KeepsTheStoredStateForAMissingPosition) {
    struct Case {
        const char* what;
        uint32_t edition;
        int keep;  // settings item 120
        uint32_t status1;
        int previous;  // -1: none stored yet (2 at start)
        int state;
    } cases[] = {
        {"start value", 1u << 18, 1, 0, -1, 2},
        {"stored engine-off state", 1u << 18, 1, 0, 4, 4},
        {"switch off", 1u << 18, 0, 0, 4, 3},
        {"other edition", 1u << 17, 1, 0, 4, 3},
        {"valid position is decided as usual", 1u << 18, 1, kValid | kStopped, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetEdition(c.edition, 0);
        COMMONINI_WriteIniInt(120, c.keep);
        // Gps() sets the disk bit here too; without it the alarm rule would decide and the
        // position would never be looked at.
        const FleetHandle v = Vehicle(3, true, Gps(c.status1));
        // Has to come before the state is asked for, as that call overwrites the stored value.
        // With -1 nothing is written and the vehicle keeps its start value.
        if (c.previous >= 0) COMMONVEHICLE_SetVehiState(v, c.previous);
        EXPECT_EQ(COMMONDEVIMG_GetDevCurState(v), c.state);
        EXPECT_EQ(COMMONVEHICLE_GetDevInt(v, 13), c.state);
        // For icon type 3 the index is 15 + 20 + state, here written as 30 + state + 5; state 4
        // gives 39.
        EXPECT_EQ(COMMONDEVIMG_GetDevIcon(v), 30 + c.state + 5);
    }
}

TEST_F(StateImages, NullHandlesAndChannelAndGpsRules) {
    // Zero is no error mark: it is also the alarm state, the index of root.bmp and the map icon of
    // a moving vehicle. A caller cannot tell a null handle from the result.
    EXPECT_EQ(COMMONDEVIMG_GetDevCurState(0), 0);
    EXPECT_EQ(COMMONDEVIMG_GetDevIcon(0), 0);
    EXPECT_EQ(COMMONDEVIMG_GetDevMapImg(0), 0);

    // Three arguments and the expected icon, for all eight combinations. With the first argument
    // set, the second picks 7 or 9 and the third is ignored; with it clear, the third picks 8 or 5
    // and the second is ignored.
    const int channel[][4] = {{0, 0, 0, 5}, {0, 1, 0, 5}, {0, 0, 1, 8}, {0, 1, 1, 8},
                              {1, 0, 0, 9}, {1, 0, 1, 9}, {1, 1, 0, 7}, {1, 1, 1, 7}};
    for (const auto& c : channel) EXPECT_EQ(COMMONDEVIMG_GetChnIcon(c[0], c[1], c[2]), c[3]) << c[0] << c[1] << c[2];

    // Valid means bit 0 of the first value set and bit 18 of the second clear. The next row sets
    // every other bit to show that none of them matters.
    EXPECT_EQ(COMMONDEVIMG_IsGpsValid(1, 0), 1);
    EXPECT_EQ(COMMONDEVIMG_IsGpsValid(0xFFFFFFFFu, ~(1u << 18)), 1);
    EXPECT_EQ(COMMONDEVIMG_IsGpsValid(1, 1u << 18), 0);
    EXPECT_EQ(COMMONDEVIMG_IsGpsValid(2, 0), 0);
}

// ---------------------------------------------------------------------------
// The image list

// A colour of its own for every file name, white in the top-left corner.
QColor FileColor(const std::string& name) {
    // Each channel takes seven bits of the hash plus 40, so it lies between 40 and 167. No file
    // colour can be white, which the list turns transparent.
    const size_t h = std::hash<std::string>{}(name);
    return QColor(int(h & 0x7F) + 40, int((h >> 8) & 0x7F) + 40, int((h >> 16) & 0x7F) + 40);
}

void WriteBmp(const std::string& path, const QColor& colour, int width = 18) {
    QImage img(width, 16, QImage::Format_RGB32);
    img.fill(colour);
    // The format has no alpha, so if this pixel is transparent in the list, the list's colour mask
    // did it.
    img.setPixelColor(0, 0, Qt::white);
    // A failed assertion here leaves only this helper; the calling test runs on.
    ASSERT_TRUE(img.save(QString::fromStdString(path), "BMP"));
}

TEST_F(StateImages, ListKeepsItsOrderWhenAPictureIsMissing) {
    const std::string common = program_.str() + "Theme/Common/";
    std::filesystem::create_directories(common);
    const std::vector<std::string> files = CDevImage::ImageFiles();
    ASSERT_EQ(files.size(), size_t(kDevImgCount));
    // Every picture is written first and two are then removed, so exactly these two are missing
    // and every other index can be checked by colour.
    for (const std::string& f : files) WriteBmp(common + f, FileColor(f));
    std::filesystem::remove(common + "3_online.bmp");  // index 15 + 20 + 2 = 37
    std::filesystem::remove(common + "chn_alarm.bmp");  // index 6

    portui::CImageList list;
    ASSERT_TRUE(list.Create(18, 16));
    COMMONDEVIMG_InitDevStateImgList(list);
    // A missing picture still takes its place. If it were skipped, each picture after
    // chn_alarm.bmp would move down by one and the fixed indexes would show the wrong icon.
    ASSERT_EQ(list.GetImageCount(), kDevImgCount);
    for (int i = 0; i < kDevImgCount; ++i) {
        const QImage img = list.GetImage(i);
        ASSERT_EQ(img.size(), QSize(18, 16)) << i;
        const std::string& f = files[size_t(i)];
        if (f == "3_online.bmp" || f == "chn_alarm.bmp") {
            // The centre of an 18 x 16 picture. A real file has its own colour here, a placeholder
            // nothing.
            EXPECT_EQ(img.pixelColor(9, 8).alpha(), 0) << "placeholder at " << i;
        } else {
            EXPECT_EQ(img.pixelColor(9, 8), FileColor(f)) << f << " at " << i;
            EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0) << "white is transparent: " << f;
        }
    }
    // the file names of the index rule
    EXPECT_EQ(files[0], "root.bmp");
    EXPECT_EQ(files[4], "group.bmp");
    EXPECT_EQ(files[8], "chn_videoing.bmp");
    EXPECT_EQ(files[14], "chn_record_faild.bmp");
    EXPECT_EQ(files[15], "1_alarm.bmp");
    // TreeIndex(2, 5) is 15 + 10 + 5 = 30, and TreeIndex(10, 6) below is 15 + 90 + 6 = 111.
    EXPECT_EQ(files[CDevImage::TreeIndex(2, 5)], "2_stopaccon.bmp");
    EXPECT_EQ(files[CDevImage::TreeIndex(10, 6)], "10_IOName.bmp");
    // The tenth picture of type 10: 15 + 90 + 9 = 114.
    EXPECT_EQ(files[114], "10_parkaccon.bmp");
}

TEST_F(StateImages, AddBmpAppendsOnlyWhatLoads) {
    const std::string path = program_.str() + "one.bmp";
    WriteBmp(path, QColor(10, 20, 30));
    portui::CImageList list;
    ASSERT_TRUE(list.Create(18, 16));
    // The mask colour is laid out as 0x00BBGGRR: 0x0A is red 10, 0x14 green 20 and 0x1E blue 30,
    // the colour the file was filled with.
    EXPECT_EQ(COMMONDEVIMG_AddBmp(QString::fromStdString(path).toStdWString(), 0x001E140A, list), 1);
    ASSERT_EQ(list.GetImageCount(), 1);
    EXPECT_EQ(list.GetImage(0).pixelColor(5, 5).alpha(), 0);  // the given colour is masked out
    // White stays opaque here, since the mask is the colour passed in and not a fixed white.
    EXPECT_EQ(list.GetImage(0).pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(COMMONDEVIMG_AddBmp(QString::fromStdString(program_.str() + "none.bmp").toStdWString(), 0xFFFFFF, list),
              0);
    // A file that exists but is no picture gets the same answer as a missing one, 0, and the list
    // does not grow.
    std::string junk = program_.write("junk.bmp", "not a picture");
    EXPECT_EQ(COMMONDEVIMG_AddBmp(QString::fromStdString(junk).toStdWString(), 0xFFFFFF, list), 0);
    EXPECT_EQ(list.GetImageCount(), 1);
}

TEST_F(StateImages, TheGeneratedSkinHasEveryStateImage) {
    // Switches from the temporary program folder to FD_PROGRAM_DIR, and must come before the list
    // is filled, because the pictures are looked up from there.
    fdui::CPathManager::SetAppDirForTesting(FD_PROGRAM_DIR "/");
    portui::CImageList list;
    ASSERT_TRUE(list.Create(18, 16));
    COMMONDEVIMG_InitDevStateImgList(list);
    ASSERT_EQ(list.GetImageCount(), kDevImgCount);
    // One cell is 20 x 18, an 18 x 16 picture with a margin of one pixel. Row 0 holds the first 15
    // pictures and each row below it the ten of one icon type.
    QImage sheet(15 * 20, 11 * 18, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int i = 0; i < kDevImgCount; ++i) {
        const QImage img = list.GetImage(i);
        // The count alone proves nothing here, as a missing picture leaves a transparent
        // placeholder. One visible pixel is enough, and both loops stop at it.
        bool drawn = false;
        for (int y = 0; y < img.height() && !drawn; ++y)
            for (int x = 0; x < img.width() && !drawn; ++x) drawn = img.pixelColor(x, y).alpha() != 0;
        EXPECT_TRUE(drawn) << "image " << i << " is empty";
        // Index 37, for example, lands in row 1 + 22 / 10 = 3 and column 22 % 10 = 2.
        const int row = i < 15 ? 0 : 1 + (i - 15) / 10, col = i < 15 ? i : (i - 15) % 10;
        list.Draw(p, i, QPoint(col * 20 + 1, row * 18 + 1));
    }
    // Ends painting on the sheet before it is scaled and saved.
    p.end();
    std::filesystem::create_directories(FD_RENDER_DIR);
    sheet.scaled(sheet.size() * 3).save(FD_RENDER_DIR "/state_images.png");
}

}  // namespace
}  // namespace fbuitest
