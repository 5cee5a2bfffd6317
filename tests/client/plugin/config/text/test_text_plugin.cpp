// The plug-in as the program loads it: its exports, its view in the parameter dialog,
// the protocol's refusals, the device's faults, and the network, video, alarm and
// control pages against the simulator's text-parameter device.
#include <QtWidgets/QLineEdit>

#include "text_plugin_fixture.h"

namespace cfgtexttest {
namespace {

// Joins the bytes of the .log files under home, subfolders included, into one string. With the
// error code passed to the iterator, a folder that cannot be opened gives an empty string instead
// of an exception, so a caller that wants to prove a text absent must first find something it
// knows to be there.
std::string ReadLogs(const fs::path& home) {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(home, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".log") continue;
        std::ifstream f(e.path(), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        all += s.str();
    }
    return all;
}

TEST_F(TextPluginTest, ExportsAnswerTheHost) {
    auto* mgr = fdcfg::CPluginDeviceConfigMgr::GetInstance();
    // The plug-ins must be loaded before the map is searched. The map is keyed by the library's
    // file name, and the lookup is an ASSERT because the next statement dereferences the iterator.
    mgr->LoadPlugins();
    auto it = mgr->plugins().find("libcfgpanel_a.so");
    ASSERT_NE(it, mgr->plugins().end());
    const fdcfg::CPluginDeviceConfigEntity& p = *it->second;
    EXPECT_EQ(p.GetDisplayWidth(), 735);
    EXPECT_EQ(p.GetDisplayHeight(), 600);
    EXPECT_EQ(p.IsLoadConfigFile(), 0);
    EXPECT_EQ(p.ActivePage(), 1);
    EXPECT_FALSE(p.HasSetDevChannelNum());  // only under its decorated name
    // Each row is protocol, factory, kind and the expected answer. The pair 1/10 is accepted with
    // kind 0 as well as 77, so the kind does not decide; changing either of the first two numbers
    // gives false.
    const std::tuple<int, int, int, bool> enable[] = {{1, 10, 0, true},  {1, 10, 77, true}, {1, 11, 0, false},
                                                      {6, 10, 0, false}, {0, 10, 0, false}};
    for (auto [protocol, factory, kind, want] : enable)
        EXPECT_EQ(p.IsEnableDll(protocol, factory, kind), want) << protocol << "/" << factory;
    // Addresses are compared: the search by numbers has to return the very entity that was found
    // by file name, not merely one with equal answers.
    EXPECT_EQ(mgr->FindPlugin(1, 10, 0), &p);
    // keys other than Tab are the host's; nothing of this plug-in is targeted here
    MSG key;
    key.message = 0x100;
    key.wParam = 0x41;
    EXPECT_EQ(p.DllPreTranslateMessage(&key), 0);
}

// Tells a fetch from a page that is merely shown again by counting the exchanges with the device,
// since both look the same on the screen.
TEST_F(TextPluginTest, OpensOnTheNetworkPageAndFetchesEachPageOnce) {
    WithDialog([&] {
        // Nothing has been clicked yet, so this request can only come from opening the dialog.
        EXPECT_NE(LastRequest().find("<NETWORK_S Action=\"get\""), std::string::npos);
        EXPECT_EQ(Shown(kNetwork.dialog, 1090), "192.168.1.88");
        EXPECT_EQ(Shown(kNetwork.dialog, 1101), "6608");
        EXPECT_EQ(Shown(kNetwork.dialog, 1113), "WPAPSK");
        EXPECT_EQ(Shown(kNetwork.dialog, 1114), "AES");
        EXPECT_EQ(Shown(kNetwork.dialog, 1337), "3gnet");  // the access point is a text
        // The count is taken after the opening fetch, so the later ones are relative to it: first
        // + 1 after the video page, still first + 1 back on the network page, first + 2 after an
        // explicit Get, which asks the device even when the page is loaded.
        const size_t first = Exchanges();
        Select(kVideo);
        EXPECT_EQ(Exchanges(), first + 1);
        EXPECT_NE(LastRequest().find("<VIDEO_S Action=\"get\""), std::string::npos);
        Select(kNetwork);
        EXPECT_EQ(Exchanges(), first + 1);  // loaded: no second fetch
        Get();
        EXPECT_EQ(Exchanges(), first + 2);
        EXPECT_TRUE(pluginTips.empty());
        // the view fills the host's frame: tabs 128 wide, a 50-pixel strip for the buttons
        EXPECT_EQ(Tabs()->GetClientRect().width(), 128);
        EXPECT_EQ(SetupPane()->GetClientRect().height() - Page(kNetwork.dialog)->GetClientRect().height(), 50);
    });
}

// Follows one set of edits through the whole circle: typed on the page, saved to the simulated
// device, fetched again, and finally looked for in the log files.
TEST_F(TextPluginTest, NetworkChangesAreSavedAndReadBackWithoutSecretsInTheLog) {
    WithDialog([&] {
        Type(kNetwork.dialog, 1101, QStringLiteral("7701"));
        // choosing an encryption or a network type keeps what the operator typed
        Choose(kNetwork.dialog, 1113, QStringLiteral("WEB"));
        // The port was typed before the choice on purpose: if the choice refilled the whole page,
        // 6608 would be back. Only the dependent list may change, here from AES to ASCII.
        EXPECT_EQ(Shown(kNetwork.dialog, 1101), "7701");
        EXPECT_EQ(Shown(kNetwork.dialog, 1114), "ASCII");
        Choose(kNetwork.dialog, 1114, QStringLiteral("HEX"));
        Choose(kNetwork.dialog, 1137, QStringLiteral("EVDO"));
        // Choosing EVDO fills in the number and the access point of that network type, replacing
        // the 3gnet fetched at the start, while the typed port has to survive this second choice
        // too.
        EXPECT_EQ(Shown(kNetwork.dialog, 1310), "#777");
        EXPECT_EQ(Shown(kNetwork.dialog, 1337), "ctnet");
        EXPECT_EQ(Shown(kNetwork.dialog, 1101), "7701");
        // The secrets are unusual words so that the search through the logs at the end cannot hit
        // them by chance.
        Type(kNetwork.dialog, 1125, QStringLiteral("Secret-Wifi-77"));
        Type(kNetwork.dialog, 1133, QStringLiteral("fleet"));
        Type(kNetwork.dialog, 1134, QStringLiteral("Dial-Pass-99"));
        Set();
        EXPECT_EQ(LastTip(), T(21004));
        // DeviceValue looks at the simulator's side, where lists are stored as numbers: WEB
        // arrives as 0, HEX as 1 and EVDO as 1, while texts such as ctnet arrive as shown.
        EXPECT_EQ(DeviceValue("NETWORK_S", "MainServerPort"), "7701");
        EXPECT_EQ(DeviceValue("NETWORK_S", "WifiEncrytion"), "0");
        EXPECT_EQ(DeviceValue("NETWORK_S", "WifiEncrytionType"), "1");
        EXPECT_EQ(DeviceValue("NETWORK_S", "MIDType"), "1");
        EXPECT_EQ(DeviceValue("NETWORK_S", "MIDAp"), "ctnet");
        EXPECT_EQ(DeviceValue("NETWORK_S", "WifiSecretKey"), "Secret-Wifi-77");
        EXPECT_EQ(DeviceValue("NETWORK_S", "MIDPassword"), "Dial-Pass-99");
        EXPECT_EQ(DeviceValue("NETWORK_S", "LocalIP"), "192.168.1.88");
        // read back
        fleetsim::SetTextParamValue(kDevice, "NETWORK_S", "MIDCenterNum", "*98#");
        // The number was changed on the device after the save, so the page must now show *98#. Had
        // filling in EVDO run the same preset as choosing it, #777 would stand there instead.
        Get();
        EXPECT_EQ(Shown(kNetwork.dialog, 1101), "7701");
        EXPECT_EQ(Shown(kNetwork.dialog, 1113), "WEB");
        EXPECT_EQ(Shown(kNetwork.dialog, 1114), "HEX");
        EXPECT_EQ(Shown(kNetwork.dialog, 1137), "EVDO");
        EXPECT_EQ(Shown(kNetwork.dialog, 1310), "*98#");  // no preset after a fetch
        // secrets are typed hidden and shown on request
        auto* key = qobject_cast<QLineEdit*>(Item(kNetwork.dialog, 1125)->widget());
        // The cast gives null for any other kind of widget, and the pointer is used right below,
        // so the test has to stop here in that case.
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->echoMode(), QLineEdit::Password);
        Click(kNetwork.dialog, 1401);
        EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    });
    // The marker of the save is looked for first: with empty or unread logs the searches for the
    // secrets would succeed without proving anything.
    const std::string logs = ReadLogs(home_.path());
    EXPECT_NE(logs.find("[CDlgNetSet_Set]"), std::string::npos);
    // Two of these were typed above; the third was not typed in this test, so the search also
    // covers a secret that did not come from the operator's input here.
    for (const char* secret : {"Secret-Wifi-77", "Dial-Pass-99", "depot-wifi-key"})
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

// Both refusals must come before anything is sent, which is why the exchange count is compared as
// well as the tips.
TEST_F(TextPluginTest, RequestsThatCannotBeSentSafelyAreRefused) {
    WithDialog([&] {
        const size_t before = Exchanges();
        // a text that would change the request's structure
        Type(kNetwork.dialog, 1121, QStringLiteral("depot\" MIDPassword=\"x"));
        // The typed quote would end the SSID early, and the rest would then read as a MIDPassword
        // pair of its own.
        Set();
        EXPECT_EQ(Exchanges(), before);
        // An ASSERT, since both entries are indexed next. The cause comes first and the general
        // failure of the save second.
        ASSERT_EQ(pluginTips.size(), 2u);
        EXPECT_TRUE(pluginTips[0].contains(T(21301)));
        EXPECT_TRUE(pluginTips[0].startsWith(T(16009) + " - SSID: ")) << pluginTips[0].toStdString();  // the field named
        EXPECT_EQ(pluginTips[1], T(21003));
        // a request of 1024 bytes or more
        pluginTips.clear();
        // The letters are harmless and 600 of them are below 1024; it is the template and the
        // other fields added to them that take the request over the limit.
        Type(kNetwork.dialog, 1121, QString(600, QLatin1Char('s')));
        Set();
        EXPECT_EQ(Exchanges(), before);
        ASSERT_EQ(pluginTips.size(), 2u);
        EXPECT_EQ(pluginTips[0], T(21300));
        EXPECT_EQ(DeviceValue("NETWORK_S", "WifiSSID"), "depot");
    });
}

TEST_F(TextPluginTest, DeviceFaultsAreReported) {
    fleetsim::TextParamFaults f;
    // The fault has to be in place before WithDialog, because opening the dialog already makes the
    // first fetch.
    f.missingKey = "MIDPassword";
    fleetsim::SetTextParamFaults(kDevice, f);
    WithDialog([&] {
        // the first fetch lacks a key: it fails, shows nothing of the reply and says why
        EXPECT_EQ(LastTip(), T(21005));
        EXPECT_EQ(Shown(kNetwork.dialog, 1101), "");
        EXPECT_EQ(Shown(kNetwork.dialog, 1133), "");  // the dial-up account starts empty
        EXPECT_EQ(Shown(kNetwork.dialog, 1134), "");
        // The message carries a placeholder that is filled with the name of the key the reply
        // lacked.
        EXPECT_EQ(Status(), T(21314).arg(QStringLiteral("MIDPassword")));
        // With no complete reply on the page, saving stays disabled; otherwise the empty fields
        // could be written over the device's values.
        EXPECT_FALSE(SetEnabled());
        // the status line can be read: below the page, left of the buttons, wide enough
        const QRect status = SetupPane()->GetDlgItem(1011)->widget()->geometry();
        // Both rectangles are geometries of items in the same pane, so their edges can be compared
        // directly.
        const QRect get = SetupPane()->GetDlgItem(1009)->widget()->geometry();
        EXPECT_TRUE(SetupPane()->GetDlgItem(1011)->IsWindowVisible());
        EXPECT_GE(status.top(), Page(kNetwork.dialog)->widget()->geometry().bottom());
        EXPECT_LT(status.right(), get.left());
        EXPECT_GE(status.width(), 150);
        EXPECT_GE(status.height(), 30);
        // a full record without a terminating zero is read to its end
        f.missingKey.clear();
        // The same structure is passed again with each change, so a fault that is over must be
        // cleared in it, or it would still apply together with the new one.
        f.fullReply = true;
        fleetsim::SetTextParamFaults(kDevice, f);
        Get();
        EXPECT_EQ(Shown(kNetwork.dialog, 1101), "6608");
        EXPECT_EQ(Shown(kNetwork.dialog, 1121), "depot");
        // A good fetch has to undo both marks of the failed one: the status text goes and saving
        // is possible again.
        EXPECT_EQ(Status(), "");
        EXPECT_TRUE(SetEnabled());
        // the device refuses a setting: the refusal is shown, nothing changes
        f.fullReply = false;
        f.resultZero = true;
        fleetsim::SetTextParamFaults(kDevice, f);
        Type(kNetwork.dialog, 1101, QStringLiteral("9000"));
        Set();
        EXPECT_EQ(LastTip(), T(21003));
        // 9000 was typed but refused, so the device must still hold its earlier 6608.
        EXPECT_EQ(DeviceValue("NETWORK_S", "MainServerPort"), "6608");
    });
}

TEST_F(TextPluginTest, NoAnswerFailsTheFetchAfterTheHostsMessage) {
    fdclient::CDlgLoading::SetWaitLimitMs(800);
    WithDialog([&] {
        // The fault is set only once the dialog is open, so the network page loads normally and
        // the video page is the first to go unanswered.
        fleetsim::TextParamFaults f;
        f.noReply = true;
        fleetsim::SetTextParamFaults(kDevice, f);
        // The host's messages and the plug-in's are collected in two lists. Both are emptied so
        // that whatever they hold afterwards belongs to the fetch that follows.
        tips.clear();
        pluginTips.clear();
        Select(kVideo);
        EXPECT_FALSE(tips.empty());  // the host's own error first
        EXPECT_EQ(LastTip(), T(21005));
        // not loaded: the next visit tries again
        f.noReply = false;
        fleetsim::SetTextParamFaults(kDevice, f);
        // The network page is already loaded, so going there costs no fetch; it only makes the
        // next selection of the video page a new visit.
        Select(kNetwork);
        Select(kVideo);
        EXPECT_NE(LastRequest().find("<VIDEO_S Action=\"get\""), std::string::npos);
        // The failed attempt had sent a video request as well, so it is this value that shows the
        // second attempt was made and answered.
        EXPECT_EQ(Shown(kVideo.dialog, 1173), "4D1");
    });
}

TEST_F(TextPluginTest, VideoPageListsFollowTheirChoicesAndRoundTrip) {
    // The values are planted before the video page is first selected, because that visit makes its
    // only automatic fetch.
    fleetsim::SetTextParamValue(kDevice, "VIDEO_S", "ImageQuality", "2");
    fleetsim::SetTextParamValue(kDevice, "VIDEO_S", "ChildCodeRate", "10");
    fleetsim::SetTextParamValue(kDevice, "VIDEO_S", "FrameRate", "25");
    fleetsim::SetTextParamValue(kDevice, "VIDEO_S", "VideoStandard", "1");
    fleetsim::SetTextParamValue(kDevice, "VIDEO_S", "ChanelFrame3", "29");
    fleetsim::SetTextParamValue(kDevice, "VIDEO_S", "SplitTime", "4");
    WithDialog([&] {
        Select(kVideo);
        EXPECT_EQ(Shown(kVideo.dialog, 1181), T(18025));
        EXPECT_EQ(Shown(kVideo.dialog, 1183), "136");
        // The device was given FrameRate 25, yet 13 is shown: this field is worked out from the
        // code rate chosen above it, here 136.
        EXPECT_EQ(Shown(kVideo.dialog, 1088), "13");  // from the rate, not the reply
        EXPECT_EQ(ComboOf(kVideo.dialog, 1158)->GetCount(), 30);
        // Frame rates are stored counting from zero: the 29 planted for channel 3 shows as 30, and
        // the 12 chosen below is saved as 11.
        EXPECT_EQ(Shown(kVideo.dialog, 1201), "30");
        EXPECT_EQ(Shown(kVideo.dialog, 1158), "25");  // each channel its own
        EXPECT_EQ(Shown(kVideo.dialog, 1186), "60");
        Choose(kVideo.dialog, 1173, QStringLiteral("4CIF"));
        // A new resolution brings its own list of code rates with 1200 selected, so the rate has
        // to be chosen after the resolution.
        EXPECT_EQ(Shown(kVideo.dialog, 1172), "1200");
        Choose(kVideo.dialog, 1172, QStringLiteral("1000"));
        Choose(kVideo.dialog, 1201, QStringLiteral("12"));
        // The choice was made on one channel's list only, and all four must follow it.
        for (UINT id : {1158u, 1200u, 1201u, 1202u}) EXPECT_EQ(Shown(kVideo.dialog, id), "12") << id;
        Choose(kVideo.dialog, 1194, QStringLiteral("4"));
        // The 4 just chosen does not have to stay: the list must end up equal to that of channel
        // 1, whatever that one shows.
        EXPECT_EQ(Shown(kVideo.dialog, 1194), Shown(kVideo.dialog, 1156));  // channel 1 leads
        Choose(kVideo.dialog, 1186, QStringLiteral("15"));
        const size_t before = Exchanges();
        // 1801 is one above the 1800 that is accepted below, 29 is too small, and the last two are
        // not whole numbers at all.
        for (const char* bad : {"29", "1801", "", "3a"}) {
            pluginTips.clear();
            Type(kVideo.dialog, 1089, QString::fromLatin1(bad));
            Set();
            EXPECT_EQ(Exchanges(), before) << bad;
            ASSERT_FALSE(pluginTips.empty());
            EXPECT_EQ(pluginTips.front(), T(21001) + ":[" + QString::fromLatin1(bad) + "]," + T(20000));
        }
        Type(kVideo.dialog, 1089, QStringLiteral("1800"));
        Set();
        EXPECT_EQ(LastTip(), T(21004));
        // Lists are saved as positions: 4CIF as 3, 1000 as 1, 12 frames as 11 and 15 as 1. The
        // alarm time is an edit field and goes out as the number typed.
        EXPECT_EQ(DeviceValue("VIDEO_S", "MainResolution"), "3");
        EXPECT_EQ(DeviceValue("VIDEO_S", "MainCodeRate"), "1");
        EXPECT_EQ(DeviceValue("VIDEO_S", "ChanelFrame4"), "11");
        EXPECT_EQ(DeviceValue("VIDEO_S", "SplitTime"), "1");
        EXPECT_EQ(DeviceValue("VIDEO_S", "AlarmVedioTime"), "1800");
        // The code rate was not touched, so it has to return exactly as planted.
        EXPECT_EQ(DeviceValue("VIDEO_S", "ChildCodeRate"), "10");
        Get();
        EXPECT_EQ(Shown(kVideo.dialog, 1173), "4CIF");
        EXPECT_EQ(Shown(kVideo.dialog, 1172), "1000");
        EXPECT_EQ(Shown(kVideo.dialog, 1089), "1800");
    });
}

TEST_F(TextPluginTest, AlarmPageChecksThresholdsAndCalibrates) {
    // A whole number is shown with a decimal, 2 as 2.0, and a text that is no number at all is
    // shown as 0.0.
    fleetsim::SetTextParamValue(kDevice, "ALARM_S", "AlarmValueX", "2");
    fleetsim::SetTextParamValue(kDevice, "ALARM_S", "AlarmValueY", "abc");
    fleetsim::SetTextParamValue(kDevice, "ALARM_S", "FunIN3", "1");
    WithDialog([&] {
        Select(kAlarm);
        EXPECT_EQ(Shown(kAlarm.dialog, 1196), "2.0");
        EXPECT_EQ(Shown(kAlarm.dialog, 1197), "0.0");
        EXPECT_EQ(Shown(kAlarm.dialog, 1236), T(13017));
        const size_t before = Exchanges();
        // Each row breaks one rule: minimum speed above maximum, Y too large, Y without a leading
        // digit, Y with two points, a letter in the speed, and an IN7 minimum of 100 above its
        // maximum of 50. The last tip is built with fromUtf8 because it contains Chinese
        // characters.
        struct Case {
            const char *maxSpeed, *minSpeed, *y, *min7, *max7;
            QString tip;
        } refused[] = {{"80", "90", "1.0", "0", "0", T(13004) + ": " + T(20003)},
                       {"80", "8", "10", "0", "0", T(13008) + " Y: " + T(20001)},
                       {"80", "8", ".5", "0", "0", T(13008) + " Y: " + T(20001)},
                       {"80", "8", "1.2.3", "0", "0", T(13008) + " Y: " + T(20001)},
                       {"8a", "8", "1", "0", "0", T(13003) + ":[8a]," + T(20000)},
                       {"80", "8", "1", "100", "50", QString::fromUtf8("IN7 报警范围: ") + T(20003)}};
        for (const Case& c : refused) {
            pluginTips.clear();
            // All five fields are typed for each row, so no bad value from the row before can
            // cause the refusal.
            Type(kAlarm.dialog, 1191, QString::fromLatin1(c.maxSpeed));
            Type(kAlarm.dialog, 1089, QString::fromLatin1(c.minSpeed));
            Type(kAlarm.dialog, 1197, QString::fromLatin1(c.y));
            Type(kAlarm.dialog, 1088, QString::fromLatin1(c.min7));
            Type(kAlarm.dialog, 1090, QString::fromLatin1(c.max7));
            Set();
            EXPECT_EQ(Exchanges(), before) << c.maxSpeed << " " << c.y;
            ASSERT_FALSE(pluginTips.empty());
            EXPECT_EQ(pluginTips.front(), c.tip) << c.maxSpeed << " " << c.y;
        }
        // The same limit seen from its allowed side: 80 and 80 pass where 80 and 90 were refused,
        // so a minimum may equal its maximum. Likewise 9.9 passes where 10 did not.
        Type(kAlarm.dialog, 1191, QStringLiteral("80"));
        Type(kAlarm.dialog, 1089, QStringLiteral("80"));
        Type(kAlarm.dialog, 1197, QStringLiteral("9.9"));
        Type(kAlarm.dialog, 1088, QStringLiteral("5"));
        Type(kAlarm.dialog, 1090, QStringLiteral("50"));
        Type(kAlarm.dialog, 1091, QStringLiteral("0"));
        Type(kAlarm.dialog, 1092, QStringLiteral("0"));
        Choose(kAlarm.dialog, 1236, T(13019));
        Set();
        EXPECT_EQ(LastTip(), T(21004));
        EXPECT_EQ(DeviceValue("ALARM_S", "MinSpeedValue"), "80");
        EXPECT_EQ(DeviceValue("ALARM_S", "AlarmValueY"), "9.9");
        EXPECT_EQ(DeviceValue("ALARM_S", "AlarmMinValueIN7"), "5");
        EXPECT_EQ(DeviceValue("ALARM_S", "AlarmMinValueIN8"), "0");
        EXPECT_EQ(DeviceValue("ALARM_S", "FunIN3"), "2");
        // thresholds left alone go back as the device gave them, not as shown
        EXPECT_EQ(DeviceValue("ALARM_S", "AlarmValueX"), "2");
        EXPECT_EQ(DeviceValue("ALARM_S", "AlarmValueZ"), "3.0");
        // calibration: one request, its result shown
        Click(kAlarm.dialog, 1313);
        EXPECT_EQ(LastTip(), T(13035) + T(21007));
        // The list of commands is checked for its length too, so a click that sent the calibration
        // twice would fail here.
        const auto commands = fleetsim::TextParamCommands(kDevice);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0], "CORRECT_S Correct=1");
        fleetsim::TextParamFaults f;
        // With a zero result the same click must report failure: the title of the tip stays and
        // only the second part changes.
        f.resultZero = true;
        fleetsim::SetTextParamFaults(kDevice, f);
        Click(kAlarm.dialog, 1313);
        EXPECT_EQ(LastTip(), T(13035) + T(21008));
    });
}

TEST_F(TextPluginTest, ControlPageDaysDelayAndTimes) {
    fleetsim::SetTextParamValue(kDevice, "CONTROL_S", "SwitchMode", "2");
    fleetsim::SetTextParamValue(kDevice, "CONTROL_S", "Everyday", "1");
    // The time is given without leading zeros, so the test sees both that it is read as five past
    // eight and that it is not rewritten to 08:05 when saved.
    fleetsim::SetTextParamValue(kDevice, "CONTROL_S", "TimingStartup", "8:5");
    fleetsim::SetTextParamValue(kDevice, "CONTROL_S", "SaveDays", "30");
    WithDialog([&] {
        Select(kControl);
        // The static_cast is not checked at run time, so the helper may only be given the numbers
        // of check boxes.
        auto checked = [&](UINT id) { return static_cast<CButton*>(Item(kControl.dialog, id))->GetCheck() == BST_CHECKED; };
        EXPECT_TRUE(checked(1266));
        // With every day on, the seven weekday boxes are both cleared and disabled.
        for (UINT id : {1271u, 1273u, 1272u, 1267u, 1268u, 1269u, 1270u}) {
            EXPECT_FALSE(checked(id)) << id;
            EXPECT_FALSE(Enabled(kControl.dialog, id)) << id;
        }
        EXPECT_FALSE(Enabled(kControl.dialog, 1261));
        EXPECT_EQ(Shown(kControl.dialog, 1190), "30");
        auto* startup = dynamic_cast<CDateTimeCtrl*>(Item(kControl.dialog, 1263));
        ASSERT_NE(startup, nullptr);
        EXPECT_EQ(startup->GetTime().time().hour(), 8);
        EXPECT_EQ(startup->GetTime().time().minute(), 5);
        const size_t before = Exchanges();
        // The field is disabled in this mode, as checked above, yet its text is still examined and
        // blocks the save. 2 is too small, and 241 is one above the 240 accepted below.
        for (const char* bad : {"2", "241", "12a", ""}) {
            pluginTips.clear();
            Type(kControl.dialog, 1261, QString::fromLatin1(bad));
            Set();
            EXPECT_EQ(Exchanges(), before) << bad;
            ASSERT_FALSE(pluginTips.empty());
            EXPECT_EQ(pluginTips.front(), T(14011) + ":[" + QString::fromLatin1(bad) + "]," + T(20000));
        }
        Type(kControl.dialog, 1261, QStringLiteral("240"));
        Click(kControl.dialog, 1266);  // every day off: the weekdays come back
        EXPECT_TRUE(Enabled(kControl.dialog, 1271));
        // Works only after every day has been switched off, since the weekday boxes are disabled
        // until then.
        Click(kControl.dialog, 1271);
        Set();
        EXPECT_EQ(LastTip(), T(21004));
        EXPECT_EQ(DeviceValue("CONTROL_S", "DelayTime"), "240");
        EXPECT_EQ(DeviceValue("CONTROL_S", "Everyday"), "0");
        EXPECT_EQ(DeviceValue("CONTROL_S", "Monday"), "1");
        EXPECT_EQ(DeviceValue("CONTROL_S", "SwitchMode"), "2");
        EXPECT_EQ(DeviceValue("CONTROL_S", "TimingStartup"), "8:5");  // the picker was left alone
        EXPECT_EQ(DeviceValue("CONTROL_S", "SaveDays"), "30");
        // ignition mode: the days are cleared and disabled
        Choose(kControl.dialog, 1193, T(14024));
        // Monday was on a moment ago, so this shows that the change of mode clears the days and
        // does not just grey them out.
        EXPECT_FALSE(checked(1271));
        EXPECT_FALSE(Enabled(kControl.dialog, 1266));
        EXPECT_TRUE(Enabled(kControl.dialog, 1195));
    });
}

}  // namespace
}  // namespace cfgtexttest
