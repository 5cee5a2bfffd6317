// The device login entry: the rules of OK as a table, presets from the login store,
// and what is written to the store.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>

#include "client/devtree/dev_user_info.h"
#include "client/devtree/dialogs/dlg_dev_user_info.h"
#include "fleet_fixture.h"
#include "fleetbase/settings/secret_store.h"
#include "support/temp_dir.h"

namespace {

using namespace portui;

// Keeps secrets in memory so that the tests can count them and no real secret store is touched.
// Erase reports success even for a key that was not there.
class MemSecrets final : public ISecretStore {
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

class LoginEntry : public dialogstest::FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        // The fixture keeps its own shared pointer to the store so that a test can look into it
        // afterwards. Logins are loaded from an empty temporary folder, so each test starts with
        // none.
        COMMONSECRET_SetStore(secrets);
        CDevUserInfo::Instance().Load(dir.str());
    }
    void TearDown() override {
        COMMONSECRET_SetStore(nullptr);
        FleetTest::TearDown();
    }
    // Runs the dialog: types the texts, presses OK; returns whether it ended with OK.
    bool Run(CDlgDevUserInfo& dlg, const QString& user, const QString& password, int* saveBox = nullptr) {
        bool ended = false;
        // The script has to be queued before DoModal, which blocks until the dialog ends.
        uitest::ScriptNextModal([&](CDialog& d) {
            if (saveBox) *saveBox = d.IsDlgButtonChecked(CDlgDevUserInfo::IDC_SAVE);
            d.SetDlgItemText(CDlgDevUserInfo::IDC_USER, user);
            d.SetDlgItemText(CDlgDevUserInfo::IDC_PASSWORD, password);
            d.OnOK();
            // A refused OK leaves the dialog open. Without this cancel DoModal would not return,
            // and the refused rows of the table would hang.
            if (d.IsRunningModal()) d.EndDialog(IDCANCEL);
        });
        ended = dlg.DoModal() == IDOK;
        return ended;
    }
    std::shared_ptr<MemSecrets> secrets = std::make_shared<MemSecrets>();
    fdtest::TempDir dir;
};

TEST_F(LoginEntry, OkRulesAsATable) {
    struct Case {
        const char* user;
        const char* password;
        // Names and passwords may have at most 6 characters: "123456" passes, while "1234567" and
        // "abcdefg" give 39734. A space, underscore or hyphen gives 39735, and an empty field
        // 39733.
        int tip;  // 0: accepted
    } cases[] = {
        {"admin", "123456", 0},    {"abcdefg", "1", 39734},  {"abcdefghij", "1", 39734}, {"admin", "1234567", 39734},
        {"ad min", "1", 39735},    {"ad_min", "1", 39735},   {"admin", "12-4", 39735},   {"", "123", 39733},
        {"admin", "", 39733},      {"Ab9", "Zz0", 0},
    };
    for (const auto& c : cases) {
        // Tips pile up in the fixture, so they are cleared for each row; otherwise the count of
        // exactly one would fail from the second refusal on.
        tips.clear();
        CDlgDevUserInfo dlg;
        dlg.SetDevUser(fleetbase::VehicleId(1), QStringLiteral("x"), QString());
        const bool ok = Run(dlg, c.user, c.password);
        EXPECT_EQ(ok, c.tip == 0) << c.user << "/" << c.password;
        // This tip is checked by its digit and not as a whole, because the limit of 6 is filled
        // into the text.
        if (c.tip == 39734) {
            ASSERT_EQ(tips.size(), 1u) << c.user;
            EXPECT_TRUE(tips[0].contains(u'6')) << tips[0].toStdString();
        } else if (c.tip) {
            ASSERT_EQ(tips.size(), 1u) << c.user;
            EXPECT_EQ(tips[0], Text(c.tip));
        } else {
            EXPECT_TRUE(tips.empty());
            EXPECT_EQ(dlg.GetUserName(), c.user);
            EXPECT_EQ(dlg.GetPassword(), c.password);
        }
    }
}

TEST_F(LoginEntry, PresetsComeFromTheStoreAndOnlyAChangedLoginIsSaved) {
    // no stored login: the default user, an empty password, the save box unticked
    int saveBox = -1;
    {
        CDlgDevUserInfo dlg;
        dlg.PresetFromStore(fleetbase::VehicleId(1));
        // The save box must be ticked before OK, which the Run helper does not do, so this dialog
        // has its own script. The user field is left alone to show that the preset name is what
        // gets saved.
        uitest::ScriptNextModal([&](CDialog& d) {
            saveBox = d.IsDlgButtonChecked(CDlgDevUserInfo::IDC_SAVE);
            EXPECT_EQ(d.GetDlgItemText(CDlgDevUserInfo::IDC_USER), "tundo");
            EXPECT_EQ(d.GetDlgItemText(CDlgDevUserInfo::IDC_PASSWORD), "");
            d.CheckDlgButton(CDlgDevUserInfo::IDC_SAVE, 1);
            d.SetDlgItemText(CDlgDevUserInfo::IDC_PASSWORD, "1234");
            d.OnOK();
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(saveBox, 0);
    }
    std::wstring user, pw;
    ASSERT_EQ(CDevUserInfo::Instance().GetDevUser(fleetbase::VehicleId(1), user, pw), 1);
    EXPECT_EQ(user, L"tundo");
    EXPECT_EQ(pw, L"1234");
    EXPECT_EQ(secrets->kept.size(), 1u);

    // the stored login is preset (password masked), the box ticked; OK unchanged writes nothing
    const auto file = dir.str() + "DevUserInfo";
    // The login stays loaded in the singleton while its file is removed. Any later write would
    // create the file again, so its absence at the end proves that an unchanged login was not
    // saved.
    ASSERT_EQ(::unlink(file.c_str()), 0);
    CDlgDevUserInfo again;
    again.PresetFromStore(fleetbase::VehicleId(1));
    ASSERT_TRUE(Run(again, "tundo", "1234", &saveBox));
    EXPECT_EQ(saveBox, 1);
    EXPECT_NE(::access(file.c_str(), F_OK), 0);
}

}  // namespace
