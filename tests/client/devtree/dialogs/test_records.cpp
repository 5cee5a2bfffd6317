// The device status record, the statistics popup's lost duration, group names as the
// store keeps them, language-text formatting, and the device login store with its
// secret store.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>

#include "client/devtree/dev_user_info.h"
#include "client/devtree/dialogs/costs_category.h"
#include "client/devtree/dialogs/dev_status_record.h"
#include "client/devtree/dialogs/dialogs_util.h"
#include "client/devtree/dialogs/channel_groups.h"
#include "fleetbase/settings/secret_store.h"
#include "port/codepage.h"
#include "support/temp_dir.h"

namespace {

using devtree_dialogs::DevStatusRecord;

// Writes four bytes in the host's byte order; memcpy avoids an unaligned store. The caller keeps
// `at + 4` within the record.
void Put32(std::vector<uint8_t>& r, size_t at, int32_t v) { std::memcpy(&r[at], &v, 4); }

// A zeroed record with just the fields these tests read. Disk entries start at 288, eight bytes
// each: the total, then the free space, both in hundredths.
std::vector<uint8_t> Record() {
    std::vector<uint8_t> r(DevStatusRecord::kSize, 0);
    // Exactly the 12 characters, without the terminator; the zeros already in the record end the
    // text.
    std::memcpy(&r[64], "SD1|HDD1|USB", 12);
    r[128] = 1;
    // The number of disk entries, so entries 0 to 2 are read.
    r[132] = 3;
    r[133] = 20;
    Put32(r, 288, 0);         // entry 0 empty: skipped, its name not taken by the next row
    // Entry 1: 6400000 is shown as 64000.00, and the free 123456 below as 1234.56.
    Put32(r, 296, 6400000);
    Put32(r, 300, 123456);
    Put32(r, 304, int32_t(0x7F000000 | 320000));  // only the low 24 bits count
    Put32(r, 308, 99);
    return r;
}

TEST(DevStatusRecord, FieldsAreBoundedAndDisksNumberedByTheirRows) {
    auto bytes = Record();
    // Fills the field up to the disk names at 64, so a read that waits for a zero would run on
    // into "SD1".
    std::memset(&bytes[0], 'F', 64);      // a firmware text without terminator
    std::memset(&bytes[184], 'A', 32);    // an address without terminator
    const auto rec = DevStatusRecord::Parse(bytes.data(), bytes.size());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->firmware, std::string(64, 'F'));
    EXPECT_EQ(rec->wirelessAddress, std::string(32, 'A'));
    const auto rows = devtree_dialogs::DiskRows(*rec);
    ASSERT_EQ(rows.size(), 2u);
    // The number is the entry's own index, not the row's position: entry 0 is skipped, so the
    // first row is 1 and takes the second name, HDD1.
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[0].total, "64000.00");
    EXPECT_EQ(rows[0].free, "1234.56");
    EXPECT_EQ(rows[0].name, "HDD1");
    EXPECT_EQ(rows[1].number, 2);
    // 0x7F000000 | 320000 without its top byte is 320000, shown as 3200.00.
    EXPECT_EQ(rows[1].total, "3200.00");
    EXPECT_EQ(rows[1].name, "USB");
    // One byte short is refused outright rather than parsed in part.
    EXPECT_FALSE(DevStatusRecord::Parse(bytes.data(), bytes.size() - 1));
}

TEST(DevStatusRecord, DiskCountIsClampedAndNamesMayBeMissing) {
    struct Case {
        // Signed on purpose: -3 is stored as byte 253, which read as unsigned would clamp to 8
        // instead of 0.
        int8_t count;
        int entries;
    } cases[] = {{-3, 0}, {0, 0}, {5, 5}, {8, 8}, {9, 8}, {127, 8}};
    for (const auto& c : cases) {
        auto bytes = Record();
        bytes[132] = uint8_t(c.count);
        // Gives all eight entries a non-zero total, so none is skipped and the row count equals
        // the clamped entry count.
        for (int i = 0; i < 8; ++i) Put32(bytes, 288 + 8 * size_t(i), 100);
        const auto rec = DevStatusRecord::Parse(bytes.data(), bytes.size());
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->diskEntries, c.entries) << int(c.count);
        EXPECT_EQ(int(devtree_dialogs::DiskRows(*rec).size()), c.entries) << int(c.count);
    }
    const auto rec = DevStatusRecord::Parse(Record().data(), DevStatusRecord::kSize);
    // The record names three disks; an index past them gives an empty text.
    EXPECT_EQ(rec->DiskName(5), "");
}

// Types 0 to 5 have names; a value on either side gives an empty string, not null, which
// EXPECT_STREQ would tell apart.
TEST(DevStatusRecord, WirelessTypesAndChannelBits) {
    EXPECT_STREQ(devtree_dialogs::WirelessTypeName(0), "2G");
    EXPECT_STREQ(devtree_dialogs::WirelessTypeName(5), "FDD");
    EXPECT_STREQ(devtree_dialogs::WirelessTypeName(6), "");
    EXPECT_STREQ(devtree_dialogs::WirelessTypeName(-1), "");
    EXPECT_TRUE(devtree_dialogs::ChannelBit(0xFFFFFFFF, 15));
    EXPECT_FALSE(devtree_dialogs::ChannelBit(0xFFFFFFFF, 16));  // channels from 16 on read "no"
    EXPECT_FALSE(devtree_dialogs::ChannelBit(0x1, 1));
}

TEST(CostsPopup, LostDurationTexts) {
    // 90061 = 86400 + 3600 + 60 + 1: one day, then one each of hours, minutes and seconds. Below a
    // full day the day part is dropped; zero and negative durations give no text.
    EXPECT_EQ(devtree_dialogs::FormatLostDuration(90061, "days"), "1 days 01:01:01");
    EXPECT_EQ(devtree_dialogs::FormatLostDuration(3661, "days"), "01:01:01");
    EXPECT_EQ(devtree_dialogs::FormatLostDuration(0, "days"), "");
    EXPECT_EQ(devtree_dialogs::FormatLostDuration(-5, "days"), "");
}

TEST(ChannelGroupNames, StoredNameFitsItsBytesAndEndsOnACharacter) {
    const std::wstring ascii(40, L'a');
    // 31 characters plus a terminator fill the 32 bytes checked on the drag data below.
    EXPECT_EQ(devtree_dialogs::StoredGroupName(ascii), std::wstring(31, L'a'));
    // characters of two or more bytes in the code page are never split
    std::wstring wide;
    // Far more than 31 bytes: at two bytes a character 15 fit (30 bytes), at three 10 fit (30
    // bytes), so the cut must stop short of the limit.
    for (int i = 0; i < 31; ++i) wide += L'\u4E2D';
    const std::wstring stored = devtree_dialogs::StoredGroupName(wide);
    const std::string ansi = port::WideToAnsi(stored);
    EXPECT_LE(ansi.size(), 31u);
    EXPECT_EQ(port::AnsiToWide(ansi), stored);  // it reads back as the same text
    // An empty name would pass the checks above, so it is ruled out here.
    EXPECT_GT(stored.size(), 0u);
    const auto drag = devtree_dialogs::GroupDragBytes(wide);
    ASSERT_EQ(drag.size(), 32u);
    // The last byte must be zero, as the next line reads the buffer as a terminated string.
    EXPECT_EQ(drag[31], 0);
    EXPECT_EQ(std::string(drag.data()), ansi);
}

TEST(LanguageTexts, PlaceholdersAreFilledInOrderAndNothingElseIsRead) {
    EXPECT_EQ(devtree_dialogs::FormatText(QStringLiteral("In window %d of %s"), {"3", "page"}), "In window 3 of page");
    // With one argument the first %d takes "1" and the second becomes empty, hence the two spaces.
    // %% gives one percent sign, and the unknown %n stays as text.
    EXPECT_EQ(devtree_dialogs::FormatText(QStringLiteral("100%% %d %d %n"), {"1"}), "100% 1  %n");
    EXPECT_EQ(devtree_dialogs::FormatText(QStringLiteral("%ls!"), {"x"}), "x!");
}

// Keeps secrets in memory. Store overwrites an existing key, and Erase reports success even for a
// key it does not hold.
class FakeSecrets final : public ISecretStore {
public:
    bool Store(const std::wstring& k, const std::wstring& s) override {
        kept[k] = s;
        return true;
    }
    std::optional<std::wstring> Find(const std::wstring& k) override {
        auto it = kept.find(k);
        return it == kept.end() ? std::nullopt : std::optional<std::wstring>(it->second);
    }
    bool Erase(const std::wstring& k) override {
        kept.erase(k);
        return true;
    }
    std::map<std::wstring, std::wstring> kept;
};

// A file that cannot be opened reads as an empty string.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DevLoginStore, ASavedLoginRoundTripsWithThePasswordInTheStoreOfItsFolder) {
    auto secrets = std::make_shared<FakeSecrets>();
    COMMONSECRET_SetStore(secrets);
    fdtest::TempDir a, b;
    {
        // This scope ends the first store before the next one loads, so the login can only come
        // back from the file and the secret store.
        CDevUserInfo store;
        store.Load(a.str());
        store.SetDevUser(fleetbase::VehicleId(7), L"admin", L"pw1234");
        const std::string bytes = FileBytes(a.str() + "DevUserInfo");
        // One login is 20 bytes: the user name starts at 4 and the eight password bytes at 12.
        ASSERT_EQ(bytes.size(), 20u);
        EXPECT_EQ(bytes.substr(4, 5), "admin");
        EXPECT_EQ(bytes.substr(12, 8), std::string(8, '\0'));  // no password in the file
        struct stat st{};
        ASSERT_EQ(::stat((a.str() + "DevUserInfo").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    CDevUserInfo again;
    again.Load(a.str());
    std::wstring user, pw;
    ASSERT_EQ(again.GetDevUser(fleetbase::VehicleId(7), user, pw), 1);
    EXPECT_EQ(user, L"admin");
    EXPECT_EQ(pw, L"pw1234");
    // another user's folder has its own key: the same device id there knows no password
    CDevUserInfo other;
    other.Load(b.str());
    other.SetDevUser(fleetbase::VehicleId(7), L"admin", L"");
    EXPECT_NE(other.SecretKey(fleetbase::VehicleId(7)), again.SecretKey(fleetbase::VehicleId(7)));
    ASSERT_EQ(other.GetDevUser(fleetbase::VehicleId(7), user, pw), 1);
    EXPECT_EQ(pw, L"");
    // Saving an empty password under the other folder's key must leave this folder's password as
    // it was.
    ASSERT_EQ(again.GetDevUser(fleetbase::VehicleId(7), user, pw), 1);
    EXPECT_EQ(pw, L"pw1234");
    COMMONSECRET_SetStore(nullptr);
}

TEST(DevLoginStore, AFailedSaveKeepsTheOldFile) {
    auto secrets = std::make_shared<FakeSecrets>();
    COMMONSECRET_SetStore(secrets);
    fdtest::TempDir dir;
    CDevUserInfo store;
    store.Load(dir.str());
    store.SetDevUser(fleetbase::VehicleId(1), L"u1", L"p1");
    // Read without a call to Save: SetDevUser has already written the file.
    const std::string before = FileBytes(dir.str() + "DevUserInfo");
    // the file beside it cannot be made: a folder stands in its place
    ASSERT_EQ(::mkdir((dir.str() + "DevUserInfo.new").c_str(), 0700), 0);
    store.SetDevUser(fleetbase::VehicleId(2), L"u2", L"p2");
    // The failure is reported, and the file holding the first login stays the same byte for byte.
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(FileBytes(dir.str() + "DevUserInfo"), before);
    COMMONSECRET_SetStore(nullptr);
}

}  // namespace
