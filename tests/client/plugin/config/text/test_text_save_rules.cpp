// What a save may send, page by page, against the simulator's device: a read left
// untouched goes back byte for byte (wide numbers, code-page text, values the lists
// lack, values hidden by the page's state); nothing can be sent before a read
// succeeded; a typed value the device cannot take is refused with its field named and
// a secret never shown; the host may go while a page waits for its reply.
#include "text_plugin_fixture.h"

namespace cfgtexttest {
namespace {

// "粤B中" and "粤B12345" in the device's code page (CP936)
const std::string kGbkSsid = "\xD4\xC1"
                             "B\xD6\xD0";
const std::string kGbkPlate = "\xD4\xC1"
                              "B12345";

using Group = std::vector<std::pair<std::string, std::string>>;

struct PageCase {
    PageId page;
    const char* group;
    Group edges;  // device values at the edges of what the page can show
};

std::vector<PageCase> EdgeCases() {
    return {
        {kNetwork, "NETWORK_S",
         {{"VideoProtocol", "2147483648"}, {"WifiEncrytion", "4294967295"}, {"WifiSSID", kGbkSsid},
          {"LocalIP", "999.300.1.1"}, {"MainServerPort", "99999999"}, {"MIDUsername", "\xB3\xB5\xB6\xD3"}}},
        {kVideo, "VIDEO_S",
         {{"MainResolution", "7"}, {"ChildCodeRate", "4294967295"}, {"FrameRate", "25"}, {"ChanelFrame3", "29"},
          {"SplitTime", "0"}, {"AlarmVedioTime", "20"}}},
        {kAlarm, "ALARM_S",
         {{"FunIN3", "2147483648"}, {"AlarmValueX", "2"}, {"AlarmValueY", "abc"}, {"MaxSpeedValue", "1000"},
          {"AlarmLevelIN6", "-1"}}},
        {kControl, "CONTROL_S",
         {{"SwitchMode", "1"}, {"Monday", "1"}, {"Sunday", "1"}, {"TimingStartup", "8:5"}, {"SaveDays", "31"},
          {"DelayTime", "2"}, {"ImgCh4", "4294967295"}}},
        {kPtz, "PTZ_S", {{"BurdCh1", "9"}, {"CodeCh2", "300"}, {"ProCh3", "4294967295"}}},
        {kUserSafe, "USERSAFE_S",
         {{"DevPhone", "138-0000-0001"}, {"Plate", kGbkPlate}, {"CarColor", "5"}, {"PassSwitch", "2147483648"}}},
        {kStopTime, "STOPTIME_S", {{"TireDevEnable", "2"}, {"StopOverTime", "100000"}}},
        {kAbout, "ABOUT_S", {{"Individuation", "4294967295"}, {"LangSwitch", "5"}}},
        {kOther, "OTHER_S", {{"SerialPort", "10"}, {"GpsInterval", "301"}}},
    };
}

// The parameter group a page reads and writes.
const char* DeviceGroup(const PageId& page) {
    for (const PageCase& c : EdgeCases())
        if (c.page.dialog == page.dialog) return c.group;
    return "";
}

TEST_F(TextPluginTest, UntouchedSaveKeepsEveryValueByteForByte) {
    const auto cases = EdgeCases();
    for (const PageCase& c : cases)
        for (const auto& [key, value] : c.edges) fleetsim::SetTextParamValue(kDevice, c.group, key, value);
    WithDialog([&] {
        for (const PageCase& c : cases) {
            SCOPED_TRACE(c.group);
            const Group held = fleetsim::TextParamGroup(kDevice, c.group);
            for (const auto& [key, value] : c.edges) ASSERT_EQ(DeviceValue(c.group, key.c_str()), value) << key;
            Select(c.page);
            ASSERT_TRUE(SetEnabled()) << Status().toStdString();
            const size_t before = Exchanges();
            pluginTips.clear();
            Set();
            EXPECT_EQ(LastTip(), T(21004));
            EXPECT_EQ(Exchanges(), before + 1);
            EXPECT_NE(LastRequest().find("Action=\"set\""), std::string::npos);
            EXPECT_EQ(fleetsim::TextParamGroup(kDevice, c.group), held);
            // a second save after the first still sends what the device holds
            Set();
            EXPECT_EQ(fleetsim::TextParamGroup(kDevice, c.group), held);
        }
        // code-page text is shown as the operator reads it
        Select(kNetwork);
        EXPECT_EQ(Shown(kNetwork.dialog, 1121), QString::fromUtf8("粤B中"));
    });
}

TEST_F(TextPluginTest, TypedTextGoesInTheDevicesCodePage) {
    WithDialog([&] {
        Type(kNetwork.dialog, 1121, QString::fromUtf8("粤B中"));
        Set();
        EXPECT_EQ(LastTip(), T(21004));
        EXPECT_EQ(DeviceValue("NETWORK_S", "WifiSSID"), kGbkSsid);
        Select(kUserSafe);
        Type(kUserSafe.dialog, 1060, QString::fromUtf8("粤B12345"));
        Set();
        EXPECT_EQ(LastTip(), T(21004));
        EXPECT_EQ(DeviceValue("USERSAFE_S", "Plate"), kGbkPlate);
        Get();
        EXPECT_EQ(Shown(kUserSafe.dialog, 1060), QString::fromUtf8("粤B12345"));
    });
}

// A page whose read failed sends nothing: Set is disabled (and refuses when pressed),
// its commands too, and the page area says why.
TEST_F(TextPluginTest, NothingIsSentBeforeAReadSucceeded) {
    struct Case {
        PageId page;
        const char* missing;  // a key the device leaves out of its reply
        std::vector<UINT> commands;
    } cases[] = {{kNetwork, "MainServerIP", {}},  {kVideo, "AlarmVedioTime", {}},   {kAlarm, "AlarmValueZ", {1313}},
                 {kControl, "ImgCh4", {}},        {kPtz, "CodeCh4", {}},           {kUserSafe, "AdminPassword", {}},
                 {kStopTime, "MinSleepTime", {}}, {kAbout, "DiscTotal", {1315, 1316}}, {kOther, "SerialPort", {}}};
    fleetsim::TextParamFaults f;
    f.missingKey = cases[0].missing;
    fleetsim::SetTextParamFaults(kDevice, f);
    WithDialog([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.missing);
            f.missingKey = c.missing;
            fleetsim::SetTextParamFaults(kDevice, f);
            pluginTips.clear();
            if (c.page.dialog == kNetwork.dialog) Get();
            else Select(c.page);
            EXPECT_EQ(LastTip(), T(21005));
            EXPECT_EQ(Status(), T(21314).arg(QString::fromLatin1(c.missing)));
            EXPECT_FALSE(SetEnabled());
            const Group held = fleetsim::TextParamGroup(kDevice, DeviceGroup(c.page));
            const size_t before = Exchanges();
            Set();
            for (UINT id : c.commands) {
                EXPECT_FALSE(Enabled(c.page.dialog, id)) << id;
                answers = {IDOK};
                Click(c.page.dialog, id);
                answers.clear();
            }
            EXPECT_EQ(Exchanges(), before);
            EXPECT_EQ(fleetsim::TextParamGroup(kDevice, DeviceGroup(c.page)), held);
        }
        // a read that fails after one that succeeded takes the save away again
        f.missingKey.clear();
        fleetsim::SetTextParamFaults(kDevice, f);
        Get();
        EXPECT_TRUE(SetEnabled());
        EXPECT_EQ(Status(), "");
        f.noReply = true;
        fleetsim::SetTextParamFaults(kDevice, f);
        fdclient::CDlgLoading::SetWaitLimitMs(500);
        Get();
        EXPECT_FALSE(SetEnabled());
        EXPECT_EQ(Status(), T(21313));
    });
    // the custom data page: its read is its exchange
    f = fleetsim::TextParamFaults();
    fleetsim::SetTextParamFaults(kDevice, f);
    fdclient::CDlgLoading::SetWaitLimitMs(10000);
    WithDialog([&] {
        f.noReply = true;
        fleetsim::SetTextParamFaults(kDevice, f);
        fdclient::CDlgLoading::SetWaitLimitMs(500);
        Select(kCustom);
        EXPECT_FALSE(SetEnabled());
        const size_t before = Exchanges();
        Set();
        EXPECT_EQ(Exchanges(), before);
    });
}

// A reply cut inside a value (it did not fit the record) is no read: the value would
// otherwise go back empty.
TEST_F(TextPluginTest, AReplyCutInsideAValueIsNoRead) {
    fleetsim::SetTextParamValue(kDevice, "ALARM_S", "AlarmValueZ", std::string(400, '7'));
    WithDialog([&] {
        Select(kAlarm);
        EXPECT_EQ(LastTip(), T(21005));
        EXPECT_EQ(Status(), T(21315).arg(QStringLiteral("AlarmValueZ")));
        EXPECT_FALSE(SetEnabled());
    });
}

// The device's reply is read by its structure: a text value that holds another key's
// name is that text, and an untouched save sends every value as the device holds it.
TEST_F(TextPluginTest, AValueHoldingAnotherKeysNameStaysThatValue) {
    struct Case {
        PageId page;
        const char* group;
        const char* key;
        const char* value;
    } cases[] = {
        {kNetwork, "NETWORK_S", "WifiSSID", "Depot MIDType="},
        {kNetwork, "NETWORK_S", "MIDAp", "apn MIDUsername="},
        {kUserSafe, "USERSAFE_S", "Plate", "B1 CarColor="},
        {kPtz, "PTZ_S", "CodeCh1", "ProCh2="},
    };
    for (const Case& c : cases) fleetsim::SetTextParamValue(kDevice, c.group, c.key, c.value);
    WithDialog([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            const Group held = fleetsim::TextParamGroup(kDevice, c.group);
            Select(c.page);
            Get();
            ASSERT_TRUE(SetEnabled()) << Status().toStdString();
            Set();
            EXPECT_EQ(LastTip(), T(21004));
            EXPECT_EQ(fleetsim::TextParamGroup(kDevice, c.group), held);
        }
    });
}

// A value the device sends for a key that a save puts into a number is a number, or
// the read fails with the field named and nothing can be saved.
TEST_F(TextPluginTest, ANonNumberWhereTheDeviceKeepsANumberFailsTheRead) {
    struct Case {
        PageId page;
        const char* group;
        const char* key;
        const char* value;
        int field;
    } cases[] = {
        {kAbout, "ABOUT_S", "LangSwitch", "x1", 12002},
        {kOther, "OTHER_S", "SerialPort", "COM1", 21209},
        {kStopTime, "STOPTIME_S", "TireDevEnable", "", 21105},
        {kNetwork, "NETWORK_S", "MIDType", "1.5", 0},
        {kVideo, "VIDEO_S", "SplitTime", "-", 0},
    };
    for (const Case& c : cases) fleetsim::SetTextParamValue(kDevice, c.group, c.key, c.value);
    WithDialog([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            Select(c.page);
            Get();
            EXPECT_FALSE(SetEnabled());
            if (c.field) EXPECT_EQ(Status(), T(21318).arg(T(c.field)));
            else EXPECT_TRUE(Status().endsWith(T(21318).mid(2))) << Status().toStdString();
            const size_t before = Exchanges();
            Set();
            EXPECT_EQ(Exchanges(), before);
        }
    });
}

TEST_F(TextPluginTest, TypedValuesTheDeviceCannotTakeAreRefusedWithTheirField) {
    struct Case {
        PageId page;
        UINT id;
        QString typed;
        QString field;        // the name the refusal starts with
        bool secret = false;  // the typed text must not show
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    auto in = [&](int group, const QString& label) { return T(group) + " - " + label; };
    const Case cases[] = {
        {kNetwork, 1099, QStringLiteral("999.300.1.1"), T(16005)},
        {kNetwork, 1090, QStringLiteral("10.0.0"), in(16000, QStringLiteral("IP"))},
        {kNetwork, 1101, QStringLiteral("99999999"), in(16005, T(16008))},
        {kNetwork, 1108, QStringLiteral("0"), in(16006, T(16008))},
        {kNetwork, 1109, QString(), in(16007, T(16008))},
        {kNetwork, 1121, QStringLiteral("depot") + emoji, in(16009, QStringLiteral("SSID"))},
        {kNetwork, 1125, QStringLiteral("Wifi-Secret-") + emoji, T(16015), true},
        {kNetwork, 1125, QStringLiteral("Wifi-Secret-\"x"), T(16015), true},
        {kNetwork, 1134, QStringLiteral("Dial-Secret-") + emoji, in(16016, T(16018)), true},
        {kVideo, 1089, QStringLiteral("29"), T(21001)},
        {kUserSafe, 1060, QStringLiteral("AB") + emoji, T(17007)},
        {kUserSafe, 1297, QStringLiteral("12a4"), T(17017), true},
    };
    WithDialog([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            Select(c.page);
            Get();  // the page as the device holds it
            const char* group = DeviceGroup(c.page);
            const Group held = fleetsim::TextParamGroup(kDevice, group);
            const size_t before = Exchanges();
            pluginTips.clear();
            Type(c.page.dialog, c.id, c.typed);
            Set();
            EXPECT_EQ(Exchanges(), before);
            EXPECT_EQ(fleetsim::TextParamGroup(kDevice, group), held);
            ASSERT_EQ(pluginTips.size(), 2u);
            EXPECT_TRUE(pluginTips[0].startsWith(c.field + ":")) << pluginTips[0].toStdString();
            EXPECT_EQ(pluginTips[1], T(21003));
            if (c.secret) {
                EXPECT_FALSE(pluginTips[0].contains(QStringLiteral("Secret"))) << pluginTips[0].toStdString();
                EXPECT_FALSE(pluginTips[0].contains(QStringLiteral("12a4"))) << pluginTips[0].toStdString();
            } else if (!c.typed.isEmpty()) {
                EXPECT_TRUE(pluginTips[0].contains(c.typed)) << pluginTips[0].toStdString();
            }
        }
        // the tips open over the host's window, centred on it, and show their texts whole
        for (size_t i = 0; i < tipsWhole.size(); ++i) EXPECT_TRUE(tipsWhole[i]) << pluginTips[i].toStdString();
        ASSERT_FALSE(tipOffsets.empty());
        for (int offset : tipOffsets) EXPECT_LE(offset, 2);
    });
}

// The host goes (a forced logout, its closing) while a page waits for its reply: the
// page, the page area and the view go with it and nothing touches them afterwards.
TEST_F(TextPluginTest, HostGoingWhileAPageWaitsLeavesNothingBehind) {
    const PageId pages[] = {kVideo, kAlarm, kControl, kPtz, kUserSafe, kStopTime, kAbout, kOther, kCustom, kNetwork};
    fleetsim::TextParamFaults quiet;
    quiet.noReply = true;
    for (const PageId& page : pages) {
        for (bool saving : {false, true}) {
            SCOPED_TRACE(std::to_string(page.dialog) + (saving ? " set" : " get"));
            fleetsim::SetTextParamFaults(kDevice, fleetsim::TextParamFaults());
            bool waited = false;
            WithDialog([&] {
                Select(page);
                if (saving && !SetEnabled()) return ADD_FAILURE() << "the page was not read";
                fleetsim::SetTextParamFaults(kDevice, quiet);
                onWait = [&] {
                    waited = true;
                    DestroyHost();
                };
                if (saving) Set();
                else Get();
                EXPECT_EQ(View(), nullptr);
            });
            EXPECT_TRUE(waited);
        }
    }
    // the commands of the alarm and about pages wait the same way
    const std::pair<PageId, UINT> commands[] = {{kAlarm, 1313}, {kAbout, 1315}, {kAbout, 1316}};
    for (const auto& command : commands) {
        const PageId page = command.first;
        const UINT button = command.second;
        SCOPED_TRACE(button);
        fleetsim::SetTextParamFaults(kDevice, fleetsim::TextParamFaults());
        bool waited = false;
        WithDialog([&] {
            Select(page);
            fleetsim::SetTextParamFaults(kDevice, quiet);
            onWait = [&] {
                waited = true;
                DestroyHost();
            };
            answers = {IDOK};
            Click(page.dialog, button);
            EXPECT_EQ(View(), nullptr);
        });
        EXPECT_TRUE(waited);
    }
    // the first page is read once the view is made
    fleetsim::SetTextParamFaults(kDevice, quiet);
    bool waited = false;
    onWait = [&] {
        waited = true;
        DestroyHost();
    };
    fdcfg::ShowParamConfig(nullptr, fleetbase::DeviceId(10), 0);
    dlg_ = nullptr;
    EXPECT_TRUE(waited);
}

}  // namespace
}  // namespace cfgtexttest
