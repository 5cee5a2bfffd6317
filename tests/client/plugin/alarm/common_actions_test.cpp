// The common plug-in's action files: defaults, per-vehicle records, round trips,
// the conversion of the older files and what a crash during a save leaves.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "client/plugin/alarm/common/arm_action.h"
#include "client/plugin/alarm/common/registry.h"
#include "fake_fleet.h"

using namespace alerttest;
using alertplug::common::_tagArmActionRecord;
using alertplug::common::_tagArmActionRecordOld;
using alertplug::common::CAlarmTypeRegistry;

namespace {

// Set in a child process: the next rename ends the process, as a crash would.
bool g_crashAtRename = false;

}  // namespace

// The test program's own definition takes the place of the C library's rename for calls bound to
// it, so a save can be stopped just before its new file replaces the old one. _exit runs no exit
// handlers and flushes no streams, which leaves the disk as a sudden end would. While the flag is
// false the call is passed on unchanged.
extern "C" int rename(const char* from, const char* to) {
    if (g_crashAtRename) _exit(3);
    using Fn = int (*)(const char*, const char*);
    // RTLD_NEXT looks up the definition that follows this one in the search order. Calling rename
    // by name here would recurse without end.
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

namespace {

// A file that is missing or cannot be opened reads as an empty string, not as an error, so callers
// check the size before they copy records out of the result.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next line of a test loads it. Existing content is replaced.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Copies the memory image of the value, which is the form the record files have. It suits plain
// structs without pointers.
template <typename T>
std::string Bytes(const T& value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

// An old record: entry 0 previews channel `channel`, plays "bell.wav" 4 times, records 60 s.
_tagArmActionRecordOld OldRecord(int vehiId, int channel, const char* sound = "bell.wav") {
    // Zeroing matters: the fields and entries not set below must read as empty, and the sound name
    // gets its terminator from these zeros.
    _tagArmActionRecordOld old{};
    old.nVehiID = vehiId;
    old.nEnable = 1;
    old.nBeginTime = 100;
    old.nEndTime = 200;
    uint8_t* e = old.entries[0];
    // Offsets are in bytes within the entry. memcpy writes the four bytes without needing the byte
    // array to be aligned for an int32_t.
    auto put = [e](size_t off, int32_t v) { std::memcpy(e + off, &v, 4); };
    put(0, 19);
    put(4, 1);
    put(8, channel);
    put(16, 1);
    // Copied without its terminator. The next value set sits at offset 52, so a name may have at
    // most 31 characters (20 + 32 = 52) to stay terminated and clear of it.
    std::memcpy(e + 20, sound, std::strlen(sound));
    put(52, 4);
    put(64, 1);
    // This field is two bytes wide, unlike the others. Writing it through put would also overwrite
    // the two bytes behind it.
    const uint16_t secs = 60;
    std::memcpy(e + 68, &secs, 2);
    return old;
}

// Gives each test an empty action folder and a fleet with one vehicle, id 10. PA_Initialize is
// left to the tests, because some must first place files for it to find, and others use a
// CArmAction of their own instead.
class CommonActions : public ::testing::Test {
protected:
    void SetUp() override {
        UseNumberedLanguage(dir_);
        folder_ = dir_.str() + "act/";
        std::filesystem::create_directories(folder_);
        alertplug::CPluginModule::Instance().SetActionFolder(std::u16string(folder_.begin(), folder_.end()));
        // 1 and 2 are the keys into fleet_.vehicles and fleet_.devices; 10 and 20 are the ids
        // passed to the exports.
        fleet_.AddVehicle(1, 10, 2, 20, "DEV20");
        fleet_.vehicles[1].ints[52] = 1;
        fleet_.devices[2].ints[48] = 1;
        fleet_.devices[2].ints[5] = 8;
    }

    // Everything but the id and the type is zero, including the enable flag and the whole action.
    // A test that stores such a parameter stores those zeros too.
    _tagAlarmActionParam Param(int vehiId, int type) {
        _tagAlarmActionParam p{};
        p.nVehiID = vehiId;
        p.nAlarmType = type;
        return p;
    }

    fdtest::TempDir dir_;
    std::string folder_;
    FakeFleet fleet_;
};

// Vehicle 10 is known but has nothing stored, so the answer must come from the default record.
TEST_F(CommonActions, VehicleWithoutRecordGetsTheFreshDefault) {
    ASSERT_EQ(PA_Initialize(), 0);
    // The parameter is both input and output. Code 76 is looked up as its start type 26 (76 - 50),
    // and that start code is written back.
    _tagAlarmActionParam p = Param(10, 76);  // end code of input 8
    ASSERT_EQ(PA_GetDevAction(&p), 0);
    EXPECT_EQ(p.nAlarmType, 26);
    EXPECT_EQ(p.nVehiID, 10);
    EXPECT_EQ(p.nEnable, 1);
    EXPECT_EQ(p.nEndTime, 86399);
    EXPECT_EQ(p.action.nSoundCount, 3);
    EXPECT_EQ(p.action.nRecordSeconds, 30);
    EXPECT_EQ(p.action.nCloseSeconds, 30);

    // Checks of the export, in order: negative id, unsupported, no slot, unknown vehicle.
    const std::pair<_tagAlarmActionParam, int> cases[] = {
        {Param(-1, 2), 1}, {Param(10, -2), 1}, {Param(10, 5), 1}, {Param(10, 16), 1},
        {Param(99, 2), 1}, {Param(10, 2), 0},  {Param(10, 52), 0}, {Param(10, 113), 1}};
    // The pairs are copied because the export writes into its parameter and the table is const.
    // Type 52 succeeds as the end code of type 2, which vehicle 10 supports.
    for (auto [param, result] : cases) EXPECT_EQ(PA_GetDevAction(&param), result) << param.nAlarmType;

    // Slots 45 and 75 of the fresh default stay zero.
    _tagAlarmActionParam d = Param(0, 216);
    ASSERT_EQ(PA_GetDefultAction(&d), 0);
    // Type 26 above reports a sound count of 3 from the same default, so a zero here tells an
    // unfilled slot from a filled one.
    EXPECT_EQ(d.action.nSoundCount, 0);
    d = Param(0, 310);
    ASSERT_EQ(PA_GetDefultAction(&d), 0);
    EXPECT_EQ(d.action.nSoundCount, 0);
    d = Param(0, 1);
    EXPECT_EQ(PA_GetDefultAction(&d), 1);  // registered, no slot
}

// Ids 7, 9 and 11 are not in the fake fleet, so storing does not depend on the vehicle being
// known. Types and actions of the second and third entry are ignored; just their ids count.
TEST_F(CommonActions, SetDevActionGivesEveryVehicleTheFirstEntryAndWritesOnce) {
    ASSERT_EQ(PA_Initialize(), 0);
    _tagAlarmActionParam entries[3] = {Param(7, 4), Param(9, 2), Param(11, 2)};
    entries[0].nEnable = 0;
    entries[0].nBeginTime = 5;
    entries[0].nEndTime = 6;
    entries[0].action.nFlags = 0x41;
    std::strcpy(entries[0].action.szSound, "siren.wav");
    ASSERT_EQ(PA_SetDevAction(3, entries), 0);

    const std::string file = ReadAll(folder_ + "action_ex");
    ASSERT_EQ(file.size(), 3 * sizeof(_tagArmActionRecord));
    int expectedId[] = {7, 9, 11};
    for (int i = 0; i < 3; ++i) {
        _tagArmActionRecord r;
        // Copied out because the string's buffer need not be aligned for the record type.
        std::memcpy(&r, file.data() + i * sizeof r, sizeof r);
        EXPECT_EQ(r.nVehiID, expectedId[i]);
        EXPECT_EQ(r.nEnable, 0);
        EXPECT_EQ(r.nBeginTime, 5);
        EXPECT_EQ(r.slots[17].nFlags, 0x41);  // slot of type 4
        EXPECT_STREQ(r.slots[17].szSound, "siren.wav");
        // Slot 16 belongs to type 2, which the other two entries name with a sound count of 0.
        // Finding 3 shows that their actions were not taken.
        EXPECT_EQ(r.slots[16].nSoundCount, 3);  // the rest comes from the default
    }
    // An unregistered first type stores nothing.
    _tagAlarmActionParam bad = Param(12, 500);
    // The call reports success even though nothing is stored, so the unchanged file size is the
    // real check.
    EXPECT_EQ(PA_SetDevAction(1, &bad), 0);
    EXPECT_EQ(ReadAll(folder_ + "action_ex").size(), 3 * sizeof(_tagArmActionRecord));
}

TEST_F(CommonActions, RoundTripThroughTheFiles) {
    ASSERT_EQ(PA_Initialize(), 0);
    _tagAlarmActionParam e = Param(10, 2);
    // Bit n stands for channel n + 1, so 0x5 selects channels 1 and 3.
    e.action.uPreviewChannels = 0x5;
    e.action.nSnapCount = 7;
    ASSERT_EQ(PA_SetDevAction(1, &e), 0);
    // The vehicle id of a default has no use as a key, yet it is stored and must come back as 3
    // below.
    _tagAlarmActionParam d = Param(3, 4);
    d.nEnable = 0;
    d.action.nSoundCount = 9;
    ASSERT_EQ(PA_SetDefultAction(&d), 0);

    // A new store reads what the old one wrote.
    alertplug::common::CArmAction store;
    // This object shares no memory with the store behind the exports, so whatever it returns was
    // read from the files.
    store.Load();
    ASSERT_NE(store.FindDevRecord(fleetbase::VehicleId(10)), nullptr);
    EXPECT_EQ(store.FindDevRecord(fleetbase::VehicleId(10))->slots[16].uPreviewChannels, 0x5u);
    EXPECT_EQ(store.FindDevRecord(fleetbase::VehicleId(10))->slots[16].nSnapCount, 7);
    EXPECT_EQ(store.GetDefault().nVehiID, 3);
    EXPECT_EQ(store.GetDefault().nEnable, 0);
    EXPECT_EQ(store.GetDefault().slots[17].nSoundCount, 9);

    // UpdateAction keeps nothing.
    _tagAlarmActionParam u = Param(10, 2);
    u.action.nSnapCount = 1;
    EXPECT_EQ(PA_UpdateAction(&u), 0);
    // The assignment inside the call resets u to a negative id and passes its address; that id is
    // refused with 1.
    EXPECT_EQ(PA_UpdateAction(&(u = Param(-1, 2))), 1);
    _tagAlarmActionParam g = Param(10, 2);
    ASSERT_EQ(PA_GetDevAction(&g), 0);
    // Still 7 from the earlier save, not the 1 given to PA_UpdateAction, although that call
    // answered 0.
    EXPECT_EQ(g.action.nSnapCount, 7);
}

// Loading has to cope with content that a normal save would not produce: a partial record at the
// end, path-like names, a name without terminator and a repeated id.
TEST_F(CommonActions, ShortAndOddFilesAndUnsafeSoundNames) {
    _tagArmActionRecord a{}, b{}, dup{};
    a.nVehiID = 1;
    b.nVehiID = 2;
    dup.nVehiID = 1;
    dup.nEnable = 77;
    std::strcpy(a.slots[0].szSound, "../../etc/passwd");
    std::memset(b.slots[0].szSound, 'x', 32);  // no terminator in the field
    std::strcpy(b.slots[1].szSound, "ok.wav");
    // Two whole records are followed by 200 bytes, far less than one record, since its slots alone
    // hold dozens of 32-byte names. The rest must be dropped without losing the two before it.
    WriteAll(folder_ + "action_ex", Bytes(a) + Bytes(b) + Bytes(dup) .substr(0, 100) + std::string(100, '\x7f'));
    alertplug::common::CArmAction store;
    store.Load();
    ASSERT_EQ(store.DevRecords().size(), 2u);
    EXPECT_STREQ(store.FindDevRecord(fleetbase::VehicleId(1))->slots[0].szSound, "");
    // All 32 bytes were filled, so the loader has to give up the last one for the terminator: 31
    // characters remain.
    EXPECT_EQ(std::strlen(store.FindDevRecord(fleetbase::VehicleId(2))->slots[0].szSound), 31u);
    EXPECT_STREQ(store.FindDevRecord(fleetbase::VehicleId(2))->slots[1].szSound, "ok.wav");

    // A duplicate id keeps the first record; memory wins over the file on reload.
    WriteAll(folder_ + "action_ex", Bytes(a) + Bytes(dup));
    alertplug::common::CArmAction again;
    again.Load();
    // The second record with id 1 carries 77 here; 0 proves that the first one was kept.
    EXPECT_EQ(again.FindDevRecord(fleetbase::VehicleId(1))->nEnable, 0);
}

// The ids are written as 5, 1, 9 and expected back as 1, 5, 9, so the new file is ordered by
// vehicle id.
TEST_F(CommonActions, OldFilesAreConvertedOnceAndDeletedLast) {
    WriteAll(folder_ + "action", Bytes(OldRecord(5, 3)) + Bytes(OldRecord(1, 12)) + Bytes(OldRecord(9, 33)));
    WriteAll(folder_ + "default", Bytes(OldRecord(0, 1, "a/b.wav")));
    // The old files must be in place before this call, because the conversion happens during it.
    ASSERT_EQ(PA_Initialize(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "action"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "default"));

    const std::string file = ReadAll(folder_ + "action_ex");
    ASSERT_EQ(file.size(), 3 * sizeof(_tagArmActionRecord));
    // A channel number becomes bit number channel - 1: channel 12 gives 1 << 11 and channel 3
    // gives 1 << 2. Channel 33 would need a bit beyond the 32 of the mask.
    const std::pair<int, uint32_t> expected[] = {{1, 1u << 11}, {5, 1u << 2}, {9, 0u}};  // channel 33 sets nothing
    for (size_t i = 0; i < 3; ++i) {
        _tagArmActionRecord r;
        std::memcpy(&r, file.data() + i * sizeof r, sizeof r);
        EXPECT_EQ(r.nVehiID, expected[i].first);
        EXPECT_EQ(r.nBeginTime, 100);
        EXPECT_EQ(r.slots[0].uPreviewChannels, expected[i].second);
        EXPECT_EQ(r.slots[0].nFlags, 0x01 | 0x02 | 0x10);
        EXPECT_EQ(r.slots[0].nSoundCount, 4);
        EXPECT_EQ(r.slots[0].nRecordSeconds, 60);
        EXPECT_STREQ(r.slots[0].szSound, "bell.wav");
    }
    _tagArmActionRecord def;
    const std::string defBytes = ReadAll(folder_ + "default_ex");
    ASSERT_EQ(defBytes.size(), sizeof def);
    std::memcpy(&def, defBytes.data(), sizeof def);
    EXPECT_STREQ(def.slots[0].szSound, "");  // a path is not a sound name
    EXPECT_EQ(def.slots[0].uPreviewChannels, 1u);

    // A reload converts nothing again and keeps the operator's default.
    _tagAlarmActionParam d = Param(0, 19);
    d.action.nSoundCount = 8;
    ASSERT_EQ(PA_SetDefultAction(&d), 0);
    ASSERT_EQ(PA_ReloadAlarmAction(), 0);
    _tagAlarmActionParam g = Param(0, 19);
    ASSERT_EQ(PA_GetDefultAction(&g), 0);
    // The old default said 4. Getting 8 after the reload shows that the converted value did not
    // come back over the later change.
    EXPECT_EQ(g.action.nSoundCount, 8);
}

// With both generations present, the current file wins: vehicle 5 from the old file is not merged
// in, and the old file is still removed.
TEST_F(CommonActions, OldFilesDoNotOverwriteCurrentFiles) {
    _tagArmActionRecord current{};
    current.nVehiID = 42;
    WriteAll(folder_ + "action_ex", Bytes(current));
    WriteAll(folder_ + "action", Bytes(OldRecord(5, 3)));
    ASSERT_EQ(PA_Initialize(), 0);
    auto* store = CAlarmTypeRegistry::Instance().Store();
    EXPECT_EQ(store->DevRecords().size(), 1u);
    EXPECT_NE(store->FindDevRecord(fleetbase::VehicleId(42)), nullptr);
    EXPECT_EQ(ReadAll(folder_ + "action_ex"), Bytes(current));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "action"));
}

TEST_F(CommonActions, OldFilesStayWhenTheConversionCannotBeWritten) {
    WriteAll(folder_ + "action", Bytes(OldRecord(5, 3)));
    // Without write permission on the folder, files in it can be read but none can be created,
    // renamed or deleted.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (access(folder_.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore folder modes";
    alertplug::common::CArmAction store;
    store.Load();
    // Restored before the checks, so that the folder can be cleaned up whatever their outcome.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    EXPECT_TRUE(std::filesystem::exists(folder_ + "action"));
    EXPECT_EQ(store.DevRecords().size(), 1u);  // the converted record is in memory
}

TEST_F(CommonActions, CrashBetweenWriteAndRenameLeavesTheOldFile) {
    ASSERT_EQ(PA_Initialize(), 0);
    _tagAlarmActionParam e = Param(10, 2);
    // A first complete save gives the file that has to survive the interrupted one.
    ASSERT_EQ(PA_SetDevAction(1, &e), 0);
    const std::string before = ReadAll(folder_ + "action_ex");
    ASSERT_EQ(before.size(), sizeof(_tagArmActionRecord));

    // Runs in the child process of the death test, so the flag and the changed store do not reach
    // the parent.
    auto saveAndCrash = [this] {
        _tagAlarmActionParam more[2] = {Param(10, 2), Param(11, 2)};
        more[0].action.nSnapCount = 5;
        g_crashAtRename = true;
        PA_SetDevAction(2, more);
        // Reached just when no rename took place. Exit code 0 then fails the expectation of 3, so
        // the test cannot pass without hitting the hook.
        _exit(0);
    };
    EXPECT_EXIT(saveAndCrash(), ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(ReadAll(folder_ + "action_ex"), before);
    alertplug::common::CArmAction store;
    store.Load();
    // One record, not two: the interrupted save's vehicle 11 is not picked up from anything the
    // child left in the folder.
    EXPECT_EQ(store.DevRecords().size(), 1u);
}

}  // namespace
