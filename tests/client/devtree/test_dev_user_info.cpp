// The device login store: the file's 20-byte records, the length rules, and
// passwords kept in the secret store rather than the file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "client/devtree/dev_user_info.h"
#include "fleetbase/settings/secret_store.h"
#include "temp_dir.h"

namespace {

// Checks CDevUserInfo against an in-memory secret store and a temporary folder. The fixture
// installs the map-backed store before each test and takes it out afterwards, so a password saved
// through one CDevUserInfo can be read by another. The tests go through Load, SetDevUser and
// GetDevUser, then read the raw file and the map to see where each value ended up.
class KeptSecrets : public ISecretStore {
public:
    bool Store(const std::wstring& k, const std::wstring& s) override {
        kept[k] = s;
        return true;
    }
    std::optional<std::wstring> Find(const std::wstring& k) override {
        auto it = kept.find(k);
        if (it == kept.end()) return std::nullopt;
        return it->second;
    }
    bool Erase(const std::wstring& k) override {
        kept.erase(k);
        return true;
    }
    std::map<std::wstring, std::wstring> kept;
};

// Binary mode keeps the zero padding and record offsets exact; a file that cannot be opened yields
// an empty string.
std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class DevUserInfoTest : public ::testing::Test {
protected:
    void SetUp() override { COMMONSECRET_SetStore(secrets_); }
    void TearDown() override { COMMONSECRET_SetStore(nullptr); }
    // The fixture holds its own reference so a test can look into the map; gtest builds a new
    // fixture, and so an empty map, for each test.
    std::shared_ptr<KeptSecrets> secrets_ = std::make_shared<KeptSecrets>();
    fdtest::TempDir dir_;
};

TEST_F(DevUserInfoTest, RoundTripWithTheLengthRules) {
    CDevUserInfo store;
    store.Load(dir_.str());
    EXPECT_EQ(store.Count(), 0u);
    struct Case {
        int id;
        std::wstring user, pw, userBack, pwBack;
    } cases[] = {
        {5, L"operator", L"12345678", L"operat", L"123456"},  // 7 kept, 6 read back
        {2, L"", L"", L"", L""},
        {9, L"ab", L"x", L"ab", L"x"},
    };
    for (auto& c : cases) store.SetDevUser(fleetbase::VehicleId(c.id), c.user, c.pw);
    store.SetDevUser(fleetbase::VehicleId(9), L"cd", L"y");  // replaces
    cases[2].userBack = L"cd";
    cases[2].pwBack = L"y";
    // A second object reads the same folder with no Save call in between, so SetDevUser itself
    // must have written the file.
    CDevUserInfo again;
    again.Load(dir_.str());
    EXPECT_EQ(again.Count(), 3u);
    for (auto& c : cases) {
        std::wstring user, pw;
        ASSERT_EQ(again.GetDevUser(fleetbase::VehicleId(c.id), user, pw), 1) << c.id;
        EXPECT_EQ(user, c.userBack) << c.id;
        EXPECT_EQ(pw, c.pwBack) << c.id;
    }
    std::wstring u, p;
    EXPECT_EQ(again.GetDevUser(fleetbase::VehicleId(77), u, p), 0);

    // the file: three records in id order, user names only
    const std::string bytes = FileBytes(dir_.str() + "DevUserInfo");
    // Four SetDevUser calls leave three records, since id 9 was set twice: 3 * 20 = 60 bytes.
    ASSERT_EQ(bytes.size(), 60u);
    int32_t first;
    std::memcpy(&first, bytes.data(), 4);
    EXPECT_EQ(first, 2);
    // Id 5 sorts second, so its record starts at 20 and its user name at 20 + 4 = 24; the eighth
    // byte is the terminator.
    EXPECT_EQ(bytes.substr(24, 8), std::string("operato\0", 8));
    for (size_t at = 0; at < 60; at += 20) EXPECT_EQ(bytes.substr(at + 12, 8), std::string(8, '\0'));
    EXPECT_EQ(bytes.find("1234"), std::string::npos);
}

TEST_F(DevUserInfoTest, ClearPasswordsOfAnOlderFileMoveIntoTheSecretStore) {
    std::string bytes;
    auto rec = [&](int32_t id, const char* user, const char* pw) {
        char r[20] = {};
        std::memcpy(r, &id, 4);
        // strncpy fills the rest of the 8-byte field with zeros.
        std::strncpy(r + 4, user, 8);
        std::strncpy(r + 12, pw, 8);
        bytes.append(r, 20);
    };
    rec(3, "adm", "secret1");
    rec(3, "dup", "other");  // an id keeps its first record
    rec(4, "u", "");
    bytes.append("short");   // a cut last record is ignored
    dir_.write("DevUserInfo", bytes);
    CDevUserInfo store;
    store.Load(dir_.str());
    // The 65 bytes hold three whole records and 5 stray bytes; the repeated id 3 leaves two
    // entries.
    EXPECT_EQ(store.Count(), 2u);
    std::wstring user, pw;
    ASSERT_EQ(store.GetDevUser(fleetbase::VehicleId(3), user, pw), 1);
    EXPECT_EQ(user, L"adm");
    EXPECT_EQ(pw, L"secret");
    // The secret store holds all seven characters, while GetDevUser returns six.
    EXPECT_EQ(secrets_->kept.at(store.SecretKey(fleetbase::VehicleId(3))), L"secret1");
    // Load alone must have rewritten the file without the password, as nothing here calls Save.
    EXPECT_EQ(FileBytes(dir_.str() + "DevUserInfo").find("secret"), std::string::npos);
}

TEST_F(DevUserInfoTest, AFolderThatCannotBeWrittenKeepsTheStoreInMemory) {
    CDevUserInfo store;
    store.Load(dir_.str() + "missing/folder/");
    store.SetDevUser(fleetbase::VehicleId(1), L"u", L"p");
    std::wstring user, pw;
    EXPECT_EQ(store.GetDevUser(fleetbase::VehicleId(1), user, pw), 1);
    // Save reports the failure, yet the login set above stays readable, and the missing folder is
    // not created.
    EXPECT_FALSE(store.Save());
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing"));
}

}  // namespace
