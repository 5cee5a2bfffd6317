// The alarm linkage form: how stored actions are shown, the checks before a save and
// the record built; the setup window with a vehicle of four channels.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "client/alarm/ui/alarm_action_form.h"
#include "client/alarm/ui/dlg_alarm_setup.h"
#include "fake_alarm_setup_services.h"
#include "client/controls/msg_tip.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/ui/testing/uitest.h"
#include "support/temp_dir.h"

namespace {

using alarmform::Values;

_tagAlarmActionParam Stored() {
    _tagAlarmActionParam r{};
    r.nVehiID = 7;
    r.nAlarmType = 2;
    r.nEnable = 1;
    r.nBeginTime = 0;
    r.nEndTime = 86399;
    r.action.nFlags = 0x13;  // preview, sound, record
    r.action.uPreviewChannels = 0x0FF1;  // channels 1, 5-12
    r.action.uRecordChannels = 0x3;
    std::strcpy(r.action.szSound, "siren.wav");
    r.action.nSoundCount = 2;
    r.action.nRecordSeconds = 60;
    r.action.nCloseSeconds = 30;
    r.action.nSnapCount = 20;    // above the maximum: shown as 3
    r.action.nSnapInterval = 0;  // out of range: shown as 5
    return r;
}

TEST(AlarmLinkageForm, StoredActionsAreShownWithinTheVehicle) {
    const Values v = alarmform::Show(Stored(), 4, 15);
    EXPECT_EQ(v.flags, 0x13);
    EXPECT_TRUE(v.preview[0]);
    EXPECT_FALSE(v.preview[4]);  // channel 5 does not exist on this vehicle
    EXPECT_EQ(v.snapCount, QStringLiteral("3"));
    EXPECT_EQ(v.snapInterval, QStringLiteral("5"));
    EXPECT_EQ(v.sound, QStringLiteral("siren.wav"));
}

TEST(AlarmLinkageForm, ChecksComeInTheirOrder) {
    struct Case {
        const char* name;
        std::function<void(Values&)> edit;
        int text, a, b;
    } cases[] = {
        {"sound without a file", [](Values& v) { v.sound.clear(); }, 30052, 0, 0},
        {"sound eleven times", [](Values& v) { v.soundCount = "11"; }, 30021, 0, 0},
        {"recording too short", [](Values& v) { v.recordSeconds = "29"; }, 30033, 30, 1800},
        {"closing too soon", [](Values& v) { v.flags |= 0x20, v.closeSeconds = "4"; }, 39030, 5, 1800},
        {"sixteen pictures", [](Values& v) { v.snapCount = "16"; }, 84702, 15, 0},
        {"pictures off, count still checked", [](Values& v) { v.flags &= ~0x40, v.snapCount = "0"; }, 84702, 15, 0},
        {"interval too long", [](Values& v) { v.snapInterval = "31"; }, 84703, 0, 0},
        {"not a number", [](Values& v) { v.recordSeconds = "6O"; }, 30033, 30, 1800},
        // a sound file whose name the record cannot hold: named, never kept cut
        {"a sound name of 44 bytes", [](Values& v) { v.sound = QString(40, QLatin1Char('s')) + ".wav"; }, 40095, 44, 31},
        {"sound off, its name of 32 bytes", [](Values& v) { v.flags &= ~0x02, v.sound = QString(28, QLatin1Char('s')) + ".wav"; }, 40095, 32, 31},
    };
    for (const auto& c : cases) {
        Values v = alarmform::Show(Stored(), 4, 15);
        c.edit(v);
        const auto p = alarmform::Validate(v, 15);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->textId, c.text) << c.name;
        EXPECT_EQ(p->a, c.a) << c.name;
        EXPECT_EQ(p->b, c.b) << c.name;
    }
    EXPECT_FALSE(alarmform::Validate(alarmform::Show(Stored(), 4, 15), 15));
}

TEST(AlarmLinkageForm, TheSavedRecordKeepsOnlyWhatTheVehicleHas) {
    Values v = alarmform::Show(Stored(), 4, 15);
    v.sound = QString(27, QLatin1Char('s')) + QStringLiteral(".wav");  // 31 bytes: whole
    v.beginSeconds = 8 * 3600;
    v.endSeconds = 9 * 3600;
    alarmform::Problem p;
    auto r = alarmform::Build(v, Stored(), 4, 15, &p);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->action.uPreviewChannels, 0x1u);  // channels 5-12 cleared
    EXPECT_EQ(r->action.nSnapCount, 3);
    EXPECT_EQ(r->action.nSnapInterval, 5);
    EXPECT_EQ(std::string(r->action.szSound), std::string(27, 's') + ".wav");
    EXPECT_EQ(r->nEnable, 1);
    EXPECT_EQ(r->nBeginTime, 8 * 3600);
    // an arming window that ends before it begins
    v.beginSeconds = 9 * 3600;
    v.endSeconds = 8 * 3600;
    EXPECT_FALSE(alarmform::Build(v, Stored(), 4, 15, &p));
    EXPECT_EQ(p.textId, 30026);
    v.soundCount.clear();
    EXPECT_FALSE(alarmform::Build(v, Stored(), 4, 15, &p));
    EXPECT_EQ(p.textId, 30021);
}

class AlarmSetupWindow : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home.path().c_str(), 1);
        LIBCOMMON_Initialize();
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int) {
            tips.push_back(text);
            return 1;
        });
        _tagGPSDevInfo info{};
        info.nID = 7;
        std::strcpy(info.szIDNO, "BUS-7");
        std::strcpy(info.szName, "Bus 7");
        info.nDevType = 1;
        info.ucChnCount = 4;
        vehicle = COMMONFACTORYVEHI_CreateObject(0);
        COMMONVEHICLE_SetDevInfo(vehicle, &info);
        COMMONVEHICLE_SetVehiIDNO(vehicle, "BUS-7");
        COMMONMGRVEHI_UpdateVehiInfo(&vehicle, 1, nullptr, 0);
        services.types = {fdtest::FakeAlarmSetupServices::Type(2, u"Overspeed"),
                          fdtest::FakeAlarmSetupServices::Type(11, u"Fatigue")};
        services.picked = {fleetbase::VehicleId(7), fleetbase::VehicleId(9)};
        dlg = std::make_unique<CDlgAlarmSetup>(services);
        ASSERT_TRUE(dlg->Create(CDlgAlarmSetup::IDD, nullptr));
        dlg->ShowWindow(portui::SW_SHOW);
    }
    void TearDown() override {
        dlg.reset();
        fdclient::SetMsgTipHookForTesting({});
        COMMONMGRVEHI_UpdateVehiInfo(nullptr, 0, nullptr, 0);
        COMMONFACTORYVEHI_DeleteObject(vehicle);
    }
    bool Enabled(portui::UINT id) { return dlg->GetDlgItem(id)->IsWindowEnabled(); }

    fdtest::TempDir home;
    FleetHandle vehicle = 0;
    // the stored record of every type; a save keeps the records of its one call
    struct Services : fdtest::FakeAlarmSetupServices {
        void GetAction(const _tagAlarmLinkInfo& key, _tagAlarmActionParam& r) override {
            r = Stored();
            r.nAlarmType = key.nType;
        }
        void SetAction(const _tagAlarmLinkInfo&, int n, const _tagAlarmActionParam* r) override {
            saved.assign(r, r + n);
        }
    } services;
    std::unique_ptr<CDlgAlarmSetup> dlg;
    std::vector<QString> tips;
    std::vector<_tagAlarmActionParam>& saved = services.saved;
    std::vector<int>& updated = services.updated;
    std::vector<int>& asked = services.asked;
    int& reloads = services.reloads;
    int& answer = services.answer;
};

TEST_F(AlarmSetupWindow, AVehicleOfFourChannelsIsEditedAndSaved) {
    EXPECT_FALSE(Enabled(CDlgAlarmSetup::kSave));  // nothing to edit before a vehicle is chosen
    ASSERT_TRUE(dlg->SelectVehicle(fleetbase::VehicleId(7)));
    ASSERT_EQ(dlg->Types().size(), 2u);
    EXPECT_TRUE(Enabled(1410));    // channel 1 of the preview row
    EXPECT_FALSE(Enabled(1414));   // channel 5 does not exist
    EXPECT_FALSE(dlg->Changed());
    dlg->CheckDlgButton(1411, 1);  // channel 2 as well
    dlg->SendMessage(portui::WM_COMMAND, 1411, 0);
    EXPECT_TRUE(dlg->Changed());
    // the stored sound is not in the (empty) sound folder: the save is refused
    ASSERT_FALSE(dlg->Save());
    ASSERT_FALSE(tips.empty());
    EXPECT_TRUE(saved.empty());
    dlg->CheckDlgButton(1198, 0);  // no sound
    ASSERT_TRUE(dlg->Save());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].nVehiID, 7);
    EXPECT_EQ(saved[0].nAlarmType, 2);
    EXPECT_EQ(saved[0].action.uPreviewChannels, 0x3u);
    EXPECT_EQ(saved[0].action.nFlags, 0x11);
    EXPECT_FALSE(dlg->Changed());
    // save and copy: one record per chosen vehicle, in one call
    dlg->SaveAndCopy();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].nVehiID, 9);
}

// A sound file whose name the record cannot hold is refused naming the sound, nothing
// saved; never kept cut to a name no file has (the alarm would sound nothing).
TEST_F(AlarmSetupWindow, ASoundWhoseNameTheRecordCannotHoldIsRefusedNotCut) {
    COMMONCONFIG_Initialize(1);  // the folders of a user, the program's sound folder
    const std::string folder = port::WideToUtf8(COMMONCONFIG_GetAlarmWavPath());
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder);
    const std::string name = std::string(40, 's') + ".wav";
    const std::filesystem::path file = std::filesystem::path(folder) / name;
    std::ofstream(file) << "RIFF";
    struct Remove {
        std::filesystem::path file;
        ~Remove() { std::filesystem::remove(file); }
    } remove{file};
    // the window lists the sound folder as it opens
    dlg = std::make_unique<CDlgAlarmSetup>(services);
    ASSERT_TRUE(dlg->Create(CDlgAlarmSetup::IDD, nullptr));
    dlg->ShowWindow(portui::SW_SHOW);
    ASSERT_TRUE(dlg->SelectVehicle(fleetbase::VehicleId(7)));
    auto* sounds = static_cast<portui::CComboBox*>(dlg->GetDlgItem(CDlgAlarmSetup::kSoundCombo));
    ASSERT_NE(sounds, nullptr);
    const int at = sounds->FindStringExact(-1, QString::fromStdString(name));
    ASSERT_GE(at, 0);
    sounds->SetCurSel(at);
    dlg->SendMessage(portui::WM_COMMAND, portui::MAKEWPARAM(CDlgAlarmSetup::kSoundCombo, portui::CBN_SELCHANGE),
                     portui::LPARAM(sounds->m_hWnd));
    tips.clear();
    EXPECT_FALSE(dlg->Save());
    ASSERT_EQ(tips.size(), 1u);
    QString want = QString::fromStdWString(CLanguage::GetInstance()->GetString(40095));
    want.replace(QStringLiteral("%s"), QString::fromStdWString(CLanguage::GetInstance()->GetString(30010)));
    want.replace(want.indexOf(QStringLiteral("%d")), 2, QStringLiteral("44"));
    want.replace(want.indexOf(QStringLiteral("%d")), 2, QStringLiteral("31"));
    EXPECT_EQ(tips[0], want);
    EXPECT_TRUE(saved.empty()) << "saved with the sound's name cut";
}

TEST_F(AlarmSetupWindow, UnsavedChangesAreAskedAbout) {
    ASSERT_TRUE(dlg->SelectVehicle(fleetbase::VehicleId(7)));
    dlg->CheckDlgButton(1411, 1);
    dlg->SendMessage(portui::WM_COMMAND, 1411, 0);
    // another type: Cancel drops the question's save, the old type's record goes to the plug-ins
    answer = portui::IDCANCEL;
    dlg->ChangeType(1);
    EXPECT_EQ(asked, std::vector<int>{30020});
    EXPECT_EQ(updated, std::vector<int>{2});
    EXPECT_FALSE(dlg->Changed());
    // closing with changes and Cancel keeps the window
    dlg->CheckDlgButton(1410, 0);
    dlg->SendMessage(portui::WM_COMMAND, 1410, 0);
    dlg->OnCancel();
    EXPECT_TRUE(dlg->IsWindowVisible());
    answer = portui::IDNO;
    dlg->OnCancel();
    uitest::RunPosted();
    EXPECT_EQ(asked.size(), 3u);
}

}  // namespace
