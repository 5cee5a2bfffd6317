// The about (disk format, factory reset), pan-tilt-zoom, user and security, parking and
// fatigue, other settings and custom data pages against the simulator's device.
#include <QtWidgets/QLineEdit>

#include "text_plugin_fixture.h"

namespace cfgtexttest {
namespace {

TEST_F(TextPluginTest, AboutPageShowsTheDeviceAndSavesItsSwitches) {
    // The values are planted before the page is selected, because selecting it is what fetches
    // them.
    fleetsim::SetTextParamValue(kDevice, "ABOUT_S", "Individuation", "1");
    fleetsim::SetTextParamValue(kDevice, "ABOUT_S", "LangSwitch", "5");
    fleetsim::SetTextParamValue(kDevice, "ABOUT_S", "MCUVersion", "");
    WithDialog([&] {
        Select(kAbout);
        EXPECT_EQ(Shown(kAbout.dialog, 1234), T(12014));
        // A code without a list item leaves the box empty instead of falling back to some other
        // language.
        EXPECT_EQ(Shown(kAbout.dialog, 1187), "");  // no such language item
        EXPECT_EQ(Shown(kAbout.dialog, 1091), "A5.2.18");
        // An empty value is not a missing one: the page still loads and shows its other values.
        // The next test covers a key that is absent.
        EXPECT_EQ(Shown(kAbout.dialog, 1092), "");
        EXPECT_EQ(Shown(kAbout.dialog, 1098), "8000MB");
        // The list items are texts but the device stores codes. Choosing CH has to arrive as 0,
        // replacing the planted 5.
        Choose(kAbout.dialog, 1187, QStringLiteral("CH"));
        Choose(kAbout.dialog, 1234, T(12013));
        Set();
        EXPECT_EQ(LastTip(), T(21004));
        EXPECT_EQ(DeviceValue("ABOUT_S", "LangSwitch"), "0");
        EXPECT_EQ(DeviceValue("ABOUT_S", "Individuation"), "0");
    });
}

TEST_F(TextPluginTest, AboutPageMissingKeyFailsTheFetch) {
    fleetsim::TextParamFaults f;
    f.missingKey = "DiscSurplus3";
    fleetsim::SetTextParamFaults(kDevice, f);
    WithDialog([&] {
        // Opening the dialog may already have left tips, so the list is cleared to make the last
        // tip belong to this page's fetch.
        pluginTips.clear();
        Select(kAbout);
        EXPECT_EQ(LastTip(), T(21005));
        // This field shows a version when the fetch succeeds. One missing key keeps it empty, so a
        // failed reply is not shown in part.
        EXPECT_EQ(Shown(kAbout.dialog, 1091), "");
        EXPECT_EQ(Status(), T(21314).arg(QStringLiteral("DiscSurplus3")));
        // nothing of the page can be sent: neither its settings nor its commands
        EXPECT_FALSE(SetEnabled());
        EXPECT_FALSE(Enabled(kAbout.dialog, 1315));
        EXPECT_FALSE(Enabled(kAbout.dialog, 1316));
    });
}

TEST_F(TextPluginTest, FormatAndFactoryResetNeedConfirmationAndReportTheDevice) {
    WithDialog([&] {
        Select(kAbout);
        Choose(kAbout.dialog, 1249, T(12015));
        // The counter is the proof that nothing was sent: it must not move while both commands are
        // declined.
        const size_t before = Exchanges();
        // declined: nothing is sent
        answers = {IDCANCEL};
        pluginTips.clear();
        Click(kAbout.dialog, 1315);
        // One tip means that only the question came up, with no result message after a refusal.
        // ASSERT protects the index in the next line.
        ASSERT_EQ(pluginTips.size(), 1u);
        EXPECT_EQ(pluginTips[0], T(21303));
        EXPECT_EQ(Exchanges(), before);
        answers = {IDCANCEL};
        Click(kAbout.dialog, 1316);
        EXPECT_EQ(Exchanges(), before);
        // confirmed
        answers = {IDOK};
        // The answer is set again before each click, so every confirmation in this test has its
        // own.
        Click(kAbout.dialog, 1315);
        EXPECT_EQ(LastTip(), T(12016) + T(21007));
        // The match is exact, including the two spaces after FORMAT_S. SelectDisk 2 stems from the
        // list item chosen at the start.
        EXPECT_NE(LastRequest().find("<FORMAT_S  Action=\"set\"  Format=\"1\" SelectDisk=\"2\" />"), std::string::npos);
        // 77 differs from the default of 1, so reading 1 after the reset shows that the device
        // really went back to its defaults.
        fleetsim::SetTextParamValue(kDevice, "PTZ_S", "CodeCh1", "77");
        answers = {IDOK};
        Click(kAbout.dialog, 1316);
        EXPECT_EQ(LastTip(), T(12017) + T(21007));
        EXPECT_EQ(DeviceValue("PTZ_S", "CodeCh1"), "1");  // the device's defaults again
        // The simulator lists the commands in the order it carried them out. The two declined
        // clicks left no entry.
        EXPECT_EQ(fleetsim::TextParamCommands(kDevice),
                  (std::vector<std::string>{"FORMAT_S Format=1 SelectDisk=2", "ORIGINAL_S Original=1"}));
        // a refusing device: the failure is reported
        fleetsim::TextParamFaults f;
        f.resultZero = true;
        fleetsim::SetTextParamFaults(kDevice, f);
        answers = {IDOK};
        Click(kAbout.dialog, 1315);
        EXPECT_EQ(LastTip(), T(12016) + T(21008));
        answers = {IDOK};
        Click(kAbout.dialog, 1316);
        EXPECT_EQ(LastTip(), T(12017) + T(21008));
        // Still the two commands from before: the refused ones were reported to the user but not
        // carried out.
        EXPECT_EQ(fleetsim::TextParamCommands(kDevice).size(), 2u);
    });
}

TEST_F(TextPluginTest, PtzBaudListMapsEveryCodeBothWays) {
    const char* const rates[] = {"600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    WithDialog([&] {
        Select(kPtz);
        // The position in rates is the device's code, so code 4 stands for 9600. Channel 1 tests
        // code to text and channel 2 text to code, which keeps a rate shown by the fetch from
        // passing for the one chosen.
        for (int code = 0; code < 9; ++code) {
            fleetsim::SetTextParamValue(kDevice, "PTZ_S", "BurdCh1", std::to_string(code));
            // The value was changed behind the open page, so it must be fetched again before the
            // list can show it.
            Get();
            EXPECT_EQ(Shown(kPtz.dialog, 1338), rates[code]) << code;
            Choose(kPtz.dialog, 1339, QString::fromLatin1(rates[code]));
            Set();
            EXPECT_EQ(DeviceValue("PTZ_S", "BurdCh2"), std::to_string(code)) << rates[code];
        }
        // Counted after nine fetches, so this also fails if a fetch adds its items to the list
        // again.
        EXPECT_EQ(ComboOf(kPtz.dialog, 1340)->GetCount(), 9);
    });
}

TEST_F(TextPluginTest, PtzAddressesAndProtocolsRoundTrip) {
    fleetsim::SetTextParamValue(kDevice, "PTZ_S", "ProCh2", "1");
    WithDialog([&] {
        Select(kPtz);
        EXPECT_EQ(Shown(kPtz.dialog, 1343), "Pelco_P");
        EXPECT_EQ(Shown(kPtz.dialog, 1089), "2");
        const size_t before = Exchanges();
        // One value above a byte's range, one with a letter and one with a sign. Each must be
        // stopped before anything is sent.
        for (const char* bad : {"256", "1a", "-1"}) {
            // Cleared in each round, since front() would otherwise still return the tip of the
            // first bad value.
            pluginTips.clear();
            Type(kPtz.dialog, 1090, QString::fromLatin1(bad));
            Set();
            EXPECT_EQ(Exchanges(), before) << bad;
            ASSERT_FALSE(pluginTips.empty());
            // The 3 in the tip is the channel: field 1090 holds the third address. The rejected
            // text is quoted as it was typed.
            EXPECT_EQ(pluginTips.front(), T(14001) + "3 " + T(19003) + ":[" + QString::fromLatin1(bad) + "]," + T(20000));
        }
        // An empty address is allowed and is saved as an empty value, not as 0. 255 is the largest
        // address accepted, next to the 256 refused above.
        Type(kPtz.dialog, 1088, QString());
        Type(kPtz.dialog, 1090, QStringLiteral("255"));
        Choose(kPtz.dialog, 1345, QStringLiteral("Pelco_P"));
        Set();
        EXPECT_EQ(LastTip(), T(21004));
        EXPECT_EQ(DeviceValue("PTZ_S", "CodeCh1"), "");
        EXPECT_EQ(DeviceValue("PTZ_S", "CodeCh3"), "255");
        EXPECT_EQ(DeviceValue("PTZ_S", "ProCh4"), "1");
    });
}

TEST_F(TextPluginTest, UserPageReadsWholeKeysAndChecksBeforeSaving) {
    // Dashes in the number and a colour code of 9 are unusual values, planted to see how the page
    // shows them and whether saving leaves them intact.
    fleetsim::SetTextParamValue(kDevice, "USERSAFE_S", "DevPhone", "138-0000-0001");
    fleetsim::SetTextParamValue(kDevice, "USERSAFE_S", "CarColor", "9");
    WithDialog([&] {
        Select(kUserSafe);
        // the reply lists AutionDevID first: DevID is still the device's own number
        EXPECT_EQ(Shown(kUserSafe.dialog, 1276), "10001");
        // Neither number field shows a dash, though DevPhone has two. The dashes are a matter of
        // display only, as the check after saving shows.
        EXPECT_EQ(Shown(kUserSafe.dialog, 1089), "013800000001");
        EXPECT_EQ(Shown(kUserSafe.dialog, 1090), "13800000001");
        EXPECT_EQ(Shown(kUserSafe.dialog, 1293), T(17025));
        // switch off: the passwords are disabled, their confirmations match
        for (UINT id : {1297u, 1298u, 1299u, 1300u}) EXPECT_FALSE(Enabled(kUserSafe.dialog, id)) << id;
        EXPECT_EQ(Shown(kUserSafe.dialog, 1299), "111111");
        // The echo mode belongs to the Qt widget, so the test reaches past the dialog item to it.
        // The ASSERT guards the calls through this pointer.
        auto* password = qobject_cast<QLineEdit*>(Item(kUserSafe.dialog, 1297)->widget());
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        Click(kUserSafe.dialog, 1403);
        EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
        const size_t before = Exchanges();
        pluginTips.clear();
        // Four digits are too short for this number and five are enough, as the next attempt
        // shows.
        Type(kUserSafe.dialog, 1276, QStringLiteral("1234"));
        Set();
        ASSERT_FALSE(pluginTips.empty());
        EXPECT_EQ(pluginTips.front(), T(17001) + ":[1234]," + T(20000));
        pluginTips.clear();
        Type(kUserSafe.dialog, 1276, QStringLiteral("12345"));
        // The confirmation still holds the fetched 111111, so changing the password alone makes
        // the two differ. The number is valid by now, which leaves the mismatch as the first tip.
        Type(kUserSafe.dialog, 1297, QStringLiteral("2468"));
        Set();
        ASSERT_FALSE(pluginTips.empty());
        EXPECT_EQ(pluginTips.front(), T(20004));
        // The counter was read before both refused attempts, so this one check covers the two of
        // them.
        EXPECT_EQ(Exchanges(), before);
        Type(kUserSafe.dialog, 1299, QStringLiteral("2468"));
        // Turning the switch on enables the password fields. The password was typed while they
        // were still disabled and is saved all the same.
        Choose(kUserSafe.dialog, 1296, T(11004));
        EXPECT_TRUE(Enabled(kUserSafe.dialog, 1297));
        Set();
        EXPECT_EQ(LastTip(), T(21004));
        EXPECT_EQ(DeviceValue("USERSAFE_S", "DevID"), "12345");
        EXPECT_EQ(DeviceValue("USERSAFE_S", "DevPhone"), "138-0000-0001");  // left alone: as the device gave it
        EXPECT_EQ(DeviceValue("USERSAFE_S", "UserPassword"), "2468");
        EXPECT_EQ(DeviceValue("USERSAFE_S", "PassSwitch"), "1");
        // The code is returned as it was fetched, because nobody chose another colour.
        EXPECT_EQ(DeviceValue("USERSAFE_S", "CarColor"), "9");
        // the get request carries the typed number
        Get();
        EXPECT_NE(LastRequest().find("DevID=\"12345\""), std::string::npos);
    });
}

TEST_F(TextPluginTest, ParkingAndFatigueLimitsRoundTrip) {
    // The list has no item for 2, so its box stays empty, and saving must not turn that into a
    // value of its own.
    fleetsim::SetTextParamValue(kDevice, "STOPTIME_S", "TireDevEnable", "2");
    WithDialog([&] {
        Select(kStopTime);
        EXPECT_EQ(Shown(kStopTime.dialog, 1331), "");
        EXPECT_EQ(Shown(kStopTime.dialog, 1089), "240");
        pluginTips.clear();
        const size_t before = Exchanges();
        Type(kStopTime.dialog, 1088, QStringLiteral("99999"));
        Type(kStopTime.dialog, 1090, QStringLiteral("12a"));
        Set();
        EXPECT_EQ(Exchanges(), before);
        ASSERT_FALSE(pluginTips.empty());
        // The first tip is about 12a although 99999 was typed into an earlier field, so that
        // number did not raise a tip before it.
        EXPECT_EQ(pluginTips.front(), T(21104) + ":[12a]," + T(20000));
        // An emptied limit is saved as empty, in the same way as an empty address on the
        // pan-tilt-zoom page.
        Type(kStopTime.dialog, 1088, QString());
        Type(kStopTime.dialog, 1090, QStringLiteral("45"));
        Choose(kStopTime.dialog, 1326, T(11000));
        Set();
        EXPECT_EQ(LastTip(), T(21004));
        EXPECT_EQ(DeviceValue("STOPTIME_S", "StopOverTime"), "");
        EXPECT_EQ(DeviceValue("STOPTIME_S", "MinSleepTime"), "45");
        EXPECT_EQ(DeviceValue("STOPTIME_S", "StopOverTimeEnable"), "1");
        EXPECT_EQ(DeviceValue("STOPTIME_S", "TireDevEnable"), "2");  // a value the list lacks stays
    });
}

TEST_F(TextPluginTest, OtherSettingsIntervalAndSerialPort) {
    // This list can be typed into, so a port without an item is shown as its bare number, where
    // the other lists stay empty.
    fleetsim::SetTextParamValue(kDevice, "OTHER_S", "SerialPort", "7");
    WithDialog([&] {
        Select(kOther);
        EXPECT_EQ(Shown(kOther.dialog, 1343), "7");
        EXPECT_EQ(Shown(kOther.dialog, 1088), "30");
        const size_t before = Exchanges();
        pluginTips.clear();
        // 301 is one above the largest interval. The 300 typed next is accepted and finally saved.
        Type(kOther.dialog, 1088, QStringLiteral("301"));
        Set();
        EXPECT_EQ(Exchanges(), before);
        ASSERT_FALSE(pluginTips.empty());
        EXPECT_EQ(pluginTips.front(), T(21200) + ":[301]," + T(20000));
        // a serial-port text typed into the list that is none of its items
        Type(kOther.dialog, 1088, QStringLiteral("300"));
        pluginTips.clear();
        // Typed straight into the Qt box, because the text has to be one that no list item offers.
        // The interval is valid at this point, so the refusal can only concern the port.
        qobject_cast<QComboBox*>(ComboOf(kOther.dialog, 1343)->widget())->setEditText(QStringLiteral("12"));
        Set();
        EXPECT_EQ(Exchanges(), before);
        ASSERT_FALSE(pluginTips.empty());
        EXPECT_EQ(pluginTips.front(), T(21209) + ": " + T(21311));
        // Picking a real item clears the refusal, and its text reaches the device as code 1.
        Choose(kOther.dialog, 1343, T(21205));
        Set();
        EXPECT_EQ(LastTip(), T(21004));
        EXPECT_EQ(DeviceValue("OTHER_S", "GpsInterval"), "300");
        EXPECT_EQ(DeviceValue("OTHER_S", "SerialPort"), "1");
    });
}

TEST_F(TextPluginTest, CustomDataGoesRawWithinTheRecord) {
    WithDialog([&] {
        Select(kCustom);
        EXPECT_EQ(Shown(kCustom.dialog, 1048), "ECHO ");  // opened with an empty input
        // The quotes inside the text are sent without escaping, so a reader that stopped at the
        // first quote would cut the value after GET and a space.
        Type(kCustom.dialog, 1049, QStringLiteral("GET \"speed\""));
        Get();
        EXPECT_NE(LastRequest().find("CustomDataInput=\"GET \"speed\"\">"), std::string::npos);
        // the output runs to the last quote of the reply
        EXPECT_EQ(Shown(kCustom.dialog, 1048), "ECHO GET \"speed\"");
        const size_t before = Exchanges();
        pluginTips.clear();
        // 1100 characters are more than the record takes. The text is refused whole and not
        // shortened.
        Type(kCustom.dialog, 1049, QString(1100, QLatin1Char('d')));
        Set();
        EXPECT_EQ(Exchanges(), before);
        ASSERT_FALSE(pluginTips.empty());
        EXPECT_EQ(pluginTips.front(), T(21306));
        // Fetching is refused as well, because the get request carries the input too.
        Get();
        EXPECT_EQ(Exchanges(), before);
        // The doubled backslashes put the characters \r\n into the field as typed text, not as a
        // line break. The echo comes back with them turned into one.
        Type(kCustom.dialog, 1049, QStringLiteral("line\\r\\nnext"));
        Get();
        EXPECT_EQ(Shown(kCustom.dialog, 1048), "ECHO line\nnext");  // a real line break in the edit
        // saved only when the device answers that it took the data
        Set();
        EXPECT_EQ(LastTip(), T(21004));
        fleetsim::TextParamFaults f;
        f.resultZero = true;
        fleetsim::SetTextParamFaults(kDevice, f);
        Set();
        // The same text was saved a moment ago, so the different tip comes from the device's
        // answer alone.
        EXPECT_EQ(LastTip(), T(21003));
    });
}

}  // namespace
}  // namespace cfgtexttest
