// The JT/T 808 configuration plug-in's view: opening, reading and setting every page,
// reply faults, refused and cleared values, texts kept whole.
#include "jt808_view_fixture.h"

namespace jt808view {

TEST_F(Jt808ViewTest, OpensOnTheDevicePageReadFromTheTerminal) {
    RunView([&](CDlgParamerConf& dlg, CDialog& view) {
        EXPECT_EQ(dlg.plugin(), CPluginDeviceConfigMgr::GetInstance()->plugins().at("libcfgpanel_808.so").get());
        // the registration parameters were asked for
        const auto sent = fleetsim::ConfigExchanges("D100");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].type, 0);
        // everything the page sets: registration, link and report parameters
        std::vector<uint8_t> query = {13};
        for (uint32_t id : {0x81u, 0x82u, 0x83u, 0x84u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0x20u, 0x21u}) {
            const auto b = Be(id, 4);
            query.insert(query.end(), b.begin(), b.end());
        }
        EXPECT_EQ(Data(sent[0]), query);
        CDialog& device = Page(view, kDevice);
        EXPECT_TRUE(device.IsWindowVisible());
        EXPECT_EQ(device.GetDlgItemText(1031), "44");
        EXPECT_EQ(device.GetDlgItemText(1033), "300");
        EXPECT_EQ(device.GetDlgItemText(1035), "B12345");
        EXPECT_EQ(device.GetDlgItemText(1211), "30");  // the link values the terminal holds
        EXPECT_EQ(device.GetDlgItemText(1210), "3");
        EXPECT_TRUE(SetEnabled(view));
        // the log: the result entry above its start entry
        const QString log = Log(view);
        const qsizetype result = log.indexOf(P(15001)), start = log.indexOf(QStringLiteral("......"));
        EXPECT_GE(result, 0);
        EXPECT_GT(start, result);
        EXPECT_TRUE(log.contains(P(14001)));
        // the menu from the top: device, call, vehicle, server, alarm, photo; no interval
        CWnd* menu = view.GetDlgItem(1001);
        std::vector<std::pair<int, portui::UINT>> shown;
        for (portui::UINT id : {kDevice, kMonitor, kCar, kServer, kAlarm, kPhoto, kRegion}) {
            CWnd* b = menu->GetDlgItem(id);
            ASSERT_NE(b, nullptr);
            if (b->IsWindowVisible()) shown.emplace_back(b->GetWindowRect().top(), id);
        }
        std::sort(shown.begin(), shown.end());
        std::vector<portui::UINT> order;
        for (auto& s : shown) order.push_back(s.second);
        EXPECT_EQ(order, (std::vector<portui::UINT>{kDevice, kMonitor, kCar, kServer, kAlarm, kPhoto}));
    });
    EXPECT_TRUE(pluginTips.empty());
    EXPECT_TRUE(tips.empty());
}

// Each page: reached from the menu (which reads it), a field changed, set, and the
// terminal keeps the new value in its encoding.
TEST_F(Jt808ViewTest, EveryPageReadsAndSetsItsParametersAtTheTerminal) {
    struct Case {
        portui::UINT page;
        std::vector<std::pair<portui::UINT, QString>> edits;
        uint32_t id;
        std::vector<uint8_t> stored;
    } cases[] = {
        {kDevice, {{1211, "45"}}, 0x0001, Be(45, 4)},
        {kDevice, {{1035, "A7"}}, 0x0083, Str("A7")},
        // a plate in the terminal's code page (GBK)
        {kDevice, {{1035, QString::fromUtf8("\u7CA4B\u4E2D")}}, 0x0083, {0xD4, 0xC1, 0x42, 0xD6, 0xD0}},
        {kCar, {{1181, "90"}}, 0x0055, Be(90, 4)},
        {kAlarm, {{1215, "600"}}, 0x0031, Be(600, 2)},
        // alarm words with the top bit set keep every bit
        {kAlarm, {{1200, "2147483649"}}, 0x0050, Be(0x80000001u, 4)},
        {kAlarm, {{1202, "4294967295"}}, 0x0051, Be(0xFFFFFFFFu, 4)},
        {kCar, {{1182, "3000000000"}}, 0x0080, Be(3000000000u, 4)},
        // limits above 2^31 pass
        {kMonitor, {{1084, "3000000000"}}, 0x0046, Be(3000000000u, 4)},
        {kMonitor, {{1091, "13812345678"}}, 0x0048, Str("13812345678")},
        {kServer, {{1168, "gps-1.example.com"}}, 0x0013, Str("gps-1.example.com")},
        {kServer, {{1015, "7000"}}, 0x0018, Be(7000, 4)},
        {kPhoto, {{4035, "5"}, {1010, "100"}}, 0x0064, Be(5u << 17, 4)},  // the unit read back: 0
    };
    RunView([&](CDlgParamerConf&, CDialog& view) {
        std::set<portui::UINT> visited = {kDevice};
        for (const Case& c : cases) {
            const size_t before = fleetsim::ConfigExchanges("D100").size();
            Act([&] { Menu(view, c.page); });
            CDialog& page = Page(view, c.page);
            EXPECT_TRUE(page.IsWindowVisible()) << c.page;
            // a page's first visit reads it, a later one does not
            const auto sent = fleetsim::ConfigExchanges("D100");
            ASSERT_EQ(sent.size(), before + (visited.insert(c.page).second ? 1 : 0)) << c.page;
            for (const auto& [id, text] : c.edits) page.SetDlgItemText(id, text);
            Act([&] { uitest::Click(view, 1003); });
            EXPECT_TRUE(pluginTips.empty()) << c.page << " " << (pluginTips.empty() ? "" : pluginTips[0].toStdString());
            pluginTips.clear();
            EXPECT_EQ(fleetsim::Jt808Params("D100")[c.id], c.stored) << std::hex << c.id;
            EXPECT_TRUE(Log(view).startsWith(QStringLiteral("["))) << c.page;
            EXPECT_TRUE(Log(view).section(QStringLiteral("\n"), 1, 1).endsWith(P(15001))) << c.page;
        }
    });
}

// A malformed reply or a failed exchange: a clear message, the page keeps what it
// showed, and nothing is set afterwards.
TEST_F(Jt808ViewTest, EachReplyFaultEndsInAMessageAndNothingIsSentAfterIt) {
    struct Case {
        const char* what;
        fleetsim::Jt808Faults faults;
        int pluginText;  // 0: the client's own error tip
    } cases[] = {
        {"count 0x80", {0x80, false, false, false}, 15020},
        {"items of length 0", {-1, true, false, false}, 15021},
        {"last item cut", {-1, false, true, false}, 15020},
        {"longer than 1024", {-1, false, false, true}, 0},
    };
    for (const Case& c : cases) {
        fleetsim::ClearDeviceConfig();
        fleetsim::SetJt808Terminal("D100");
        fleetsim::SetJt808Faults("D100", c.faults);
        pluginTips.clear();
        tips.clear();
        RunView([&](CDlgParamerConf&, CDialog& view) {
            EXPECT_TRUE(Log(view).section(QStringLiteral("\n"), 1, 1).endsWith(P(15002))) << c.what;
            if (c.pluginText) {
                ASSERT_EQ(pluginTips.size(), 1u) << c.what;
                EXPECT_EQ(pluginTips[0], P(c.pluginText)) << c.what;
                EXPECT_TRUE(tips.empty()) << c.what;
            } else {
                EXPECT_TRUE(pluginTips.empty()) << c.what;
                EXPECT_EQ(tips.size(), 1u) << c.what;
            }
            EXPECT_EQ(Page(view, kDevice).GetDlgItemText(1031), QString()) << c.what;
            // the window says why, and set cannot be pressed
            EXPECT_TRUE(Note(view).endsWith(c.pluginText ? P(c.pluginText) : P(15028))) << Note(view).toStdString();
            EXPECT_TRUE(Note(view).contains(P(15002))) << c.what;
            EXPECT_FALSE(SetEnabled(view)) << c.what;
            pluginTips.clear();
            Page(view, kDevice).SetDlgItemText(1211, QStringLiteral("45"));
            Act([&] { uitest::Click(view, 1003); });
            EXPECT_TRUE(Sets().empty()) << c.what;
        });
    }
}

// A value a page refuses: its message names the field, the focus goes there and
// nothing is sent; a range balloon warns when the edit is left.
TEST_F(Jt808ViewTest, RefusedValuesAreNamedAndNotSent) {
    struct Case {
        portui::UINT page, edit;
        const char* text;
        QString message;
        const char* balloon;  // the range the balloon names when the edit is left; null: none
        std::pair<portui::UINT, const char*> other = {0, nullptr};  // a field checked before, made valid
    } cases[] = {
        {kDevice, 1031, "70000", P(12044) + ":" + P(15000), "0~65535"},
        {kDevice, 1211, "1234567", P(13000) + ":" + P(15000), nullptr},
        // no form in GBK
        {kDevice, 1035, "B\xF0\x9F\x98\x80", P(12046) + ":" + P(15017), nullptr},
        {kMonitor, 1091, "139\xE0\xB8\x81", P(12064) + ":" + P(15017), nullptr},
        {kAlarm, 1200, "4294967296", P(12003) + ":" + P(15000), nullptr},
        {kServer, 1015, "0", P(12127) + ":" + P(15000), nullptr},
        // an account or a password the code page cannot hold is named, never sent as "?"
        {kServer, 1172, "u\xF0\x9F\x98\x80", P(17010) + ":" + P(15017), nullptr},
        {kServer, 1174, "p\xE0\xB8\x81ss", P(17011) + ":" + P(15017), nullptr},
        {kCar, 1181, "301", P(16500) + ":" + P(15000), "0~300"},
        {kCar, 1175, "180", P(12031) + ":" + P(15000), "0~179"},
        {kCar, 1166, "0", P(12026) + ":" + P(15000) + "(>0)", nullptr},
        {kAlarm, 1215, "65536", P(16603) + ":" + P(15000), "0~65535"},
        {kMonitor, 1084, "007", P(12062) + ":" + P(15000), nullptr},
        {kMonitor, 1097, "256", P(12068) + ":" + P(15000), "0~255"},
        {kServer, 1015, "65536", P(12127) + ":" + P(15000), "0~65535"},
        {kServer, 1168, "nodot", P(12144) + ":" + P(15016), nullptr},
        {kPhoto, 4035, "4", P(17510) + ":" + P(15000), nullptr},
        {kPhoto, 1010, "99", P(17515) + ":" + P(15000), nullptr, {4035, "5"}},
    };
    RunView([&](CDlgParamerConf&, CDialog& view) {
        for (const Case& c : cases) {
            Act([&] { Menu(view, c.page); });
            CDialog& page = Page(view, c.page);
            const QString before = page.GetDlgItemText(c.edit);
            if (c.other.first) page.SetDlgItemText(c.other.first, QString::fromLatin1(c.other.second));
            page.SetDlgItemText(c.edit, QString::fromUtf8(c.text));
            QToolTip::hideText();
            CWnd* edit = page.GetDlgItem(c.edit);
            page.SendMessage(portui::WM_COMMAND, portui::MAKEWPARAM(c.edit, portui::EN_KILLFOCUS),
                             portui::LPARAM(edit->GetSafeHwnd()));
            if (c.balloon) EXPECT_TRUE(QToolTip::text().endsWith(P(17002) + c.balloon)) << c.text;
            else EXPECT_FALSE(QToolTip::isVisible()) << c.text;
            pluginTips.clear();
            tipsWhole.clear();
            Act([&] { uitest::Click(view, 1003); });
            ASSERT_EQ(pluginTips.size(), 1u) << c.text;
            EXPECT_EQ(pluginTips[0], c.message);
            ASSERT_EQ(tipsWhole.size(), pluginTips.size());
            EXPECT_TRUE(tipsWhole[0]) << c.text;
            EXPECT_TRUE(Sets().empty()) << c.text;
            EXPECT_TRUE(Log(view).section(QStringLiteral("\n"), 1, 1).endsWith(P(15002))) << c.text;
            page.SetDlgItemText(c.edit, before);
        }
    });
}

// Every caption, label and menu button of the view has its text from the plug-in's
// language file.
TEST_F(Jt808ViewTest, EveryLabelHasItsText) {
    RunView([&](CDlgParamerConf&, CDialog& view) {
        for (portui::UINT id : {kDevice, kMonitor, kCar, kServer, kAlarm, kPhoto, kRegion}) {
            CDialog& page = Page(view, id);
            for (const portui::DlgItem& item : page.dlgTemplate().items) {
                using K = portui::CtlKind;
                if (item.kind != K::Static && item.kind != K::GroupBox && item.kind != K::CheckBox &&
                    item.kind != K::Radio)
                    continue;
                EXPECT_FALSE(page.GetDlgItemText(item.id).isEmpty()) << "page " << id << " control " << item.id;
            }
            EXPECT_FALSE(view.GetDlgItem(1001)->GetDlgItem(id)->GetWindowText().trimmed().isEmpty()) << id;
        }
        EXPECT_EQ(view.GetDlgItem(1002)->GetWindowText(), P(16600));
        EXPECT_EQ(view.GetDlgItem(1003)->GetWindowText(), P(16601));
    });
}

// Every page's captions fit their controls ("TCP reply time-out (s)", "(at most 10
// characters)" were cut) and no control lies outside its page.
TEST_F(Jt808ViewTest, EveryPageKeepsItsTextsWholeAndItsControlsInside) {
    RunView([&](CDlgParamerConf&, CDialog& view) {
        for (portui::UINT id : {kDevice, kMonitor, kCar, kServer, kAlarm, kPhoto, kRegion}) {
            CDialog& page = Page(view, id);
            ASSERT_TRUE(page.widget());
            if (QLayout* l = page.widget()->layout()) l->activate();
            for (const fdwindows::LayoutFault& f : fdwindows::CheckLayout(page.widget()))
                ADD_FAILURE() << "page " << id << ": " << f.Describe().toStdString();
        }
    });
}

TEST_F(Jt808ViewTest, AnEmptyServerPageLeavesTheServerAddressesAlone) {
    for (uint32_t id = 0x0010; id <= 0x0017; ++id) fleetsim::SetJt808Param("D100", id, {});
    const auto before = fleetsim::Jt808Params("D100");
    RunView([&](CDlgParamerConf&, CDialog& view) {
        Act([&] { Menu(view, kServer); });
        CDialog& page = Page(view, kServer);
        EXPECT_EQ(page.GetDlgItemText(1168), QString());
        // the empty texts go back as the terminal holds them
        Act([&] { uitest::Click(view, 1003); });
        ASSERT_EQ(Sets().size(), 1u);
        const std::vector<uint8_t> data = Data(Sets()[0]);
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(data[0], 10);
        EXPECT_EQ(fleetsim::Jt808Params("D100"), before);
        // a host name that is not one is refused before anything is sent
        page.SetDlgItemText(1168, QStringLiteral("bad_host.example.com"));
        Act([&] { uitest::Click(view, 1003); });
        ASSERT_EQ(pluginTips.size(), 1u);
        EXPECT_EQ(pluginTips[0], P(12144) + ":" + P(15016));
        EXPECT_EQ(Sets().size(), 1u);
    });
}

// A second read shows what the terminal holds then, on every page: a text it emptied
// shows empty, a value it no longer sends shows empty and is named beside the buttons,
// and an untouched set does not bring back what was shown before.
TEST_F(Jt808ViewTest, ASecondReadReplacesEveryShownValue) {
    struct Case {
        portui::UINT page, edit;
        uint32_t id;
        QString first;
        int missingLabel;  // 0: the terminal empties the text; else it stops sending it
    } cases[] = {
        {kDevice, 1035, 0x0083, "B12345", 0},
        {kDevice, 1211, 0x0001, "30", 13000},
        {kMonitor, 1259, 0x0040, "10086", 0},  // the platform numbers are read too
        {kMonitor, 1257, 0x0041, "10010", 12173},
        {kMonitor, 1091, 0x0048, "13900000000", 0},
        {kCar, 1181, 0x0055, "120", 16500},
        {kAlarm, 1215, 0x0031, "500", 16603},
        {kServer, 1176, 0x0017, "backup.example.com", 0},
        {kServer, 1015, 0x0018, "6608", 17013},
        {kPhoto, 4035, 0x0064, "0", 17501},
    };
    RunView([&](CDlgParamerConf&, CDialog& view) {
        for (const Case& c : cases) {
            Act([&] { Menu(view, c.page); });
            Act([&] { uitest::Click(view, 1002); });
            CDialog& page = Page(view, c.page);
            EXPECT_EQ(page.GetDlgItemText(c.edit), c.first) << std::hex << c.id;
            const auto held = fleetsim::Jt808Params("D100").at(c.id);
            if (c.missingLabel) fleetsim::EraseJt808Param("D100", c.id);
            else fleetsim::SetJt808Param("D100", c.id, {});
            Act([&] { uitest::Click(view, 1002); });
            EXPECT_TRUE(pluginTips.empty()) << std::hex << c.id;
            EXPECT_EQ(page.GetDlgItemText(c.edit), QString()) << std::hex << c.id;
            EXPECT_TRUE(Note(view).contains(P(15001))) << Note(view).toStdString();
            if (c.missingLabel)
                EXPECT_TRUE(Note(view).contains(P(15032)) && Note(view).contains(P(c.missingLabel)))
                    << std::hex << c.id << " " << Note(view).toStdString();
            else
                EXPECT_FALSE(Note(view).contains(P(15032))) << std::hex << c.id << " " << Note(view).toStdString();
            Act([&] { uitest::Click(view, 1003); });
            EXPECT_TRUE(pluginTips.empty()) << std::hex << c.id;
            pluginTips.clear();
            const auto now = fleetsim::Jt808Params("D100");
            if (c.missingLabel) EXPECT_EQ(now.count(c.id), 0u) << std::hex << c.id;
            else EXPECT_EQ(now.at(c.id), std::vector<uint8_t>{}) << std::hex << c.id;
            fleetsim::SetJt808Param("D100", c.id, held);  // the next row starts from a whole table
        }
    });
}

// A value longer than its field takes from the operator (more digits than the page's
// bound, a text longer than it lets one type) shows whole: the field never shows a
// shortened value the terminal does not hold. Changed, it is checked as typed.
TEST_F(Jt808ViewTest, AValueLongerThanItsFieldShowsWhole) {
    const std::string longHost(60, 'h');
    struct Case {
        portui::UINT page, edit;
        uint32_t id;
        std::vector<uint8_t> value;
        QString shown;
        int label;  // the field named when the shown text is set as it stands (0: it is taken)
    } cases[] = {
        {kDevice, 1211, 0x0001, Be(4294967295u, 4), "4294967295", 13000},
        {kDevice, 1031, 0x0081, Be(4000000, 4), "4000000", 12044},
        {kDevice, 1035, 0x0083, {0xD4, 0xC1, 0x42, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39},
         QString::fromUtf8("\xe7\xb2\xa4" "B123456789"), 0},
        {kCar, 1181, 0x0055, Be(1000, 4), "1000", 16500},
        {kCar, 1175, 0x0030, Be(1790, 4), "1790", 12031},
        {kAlarm, 1215, 0x0031, Be(100000, 4), "100000", 16603},
        {kMonitor, 1097, 0x0071, Be(1000, 4), "1000", 12068},
        {kMonitor, 1091, 0x0048, Str("1390000000012345"), "1390000000012345", 0},
        {kServer, 1015, 0x0018, Be(123456, 4), "123456", 12127},
        {kServer, 1168, 0x0013, Str(longHost + ".example.com"), QString::fromStdString(longHost + ".example.com"), 0},
    };
    for (const Case& c : cases) fleetsim::SetJt808Param("D100", c.id, c.value);
    RunView([&](CDlgParamerConf&, CDialog& view) {
        for (const Case& c : cases) {
            Act([&] { Menu(view, c.page); });
            Act([&] { uitest::Click(view, 1002); });
            CDialog& page = Page(view, c.page);
            EXPECT_EQ(page.GetDlgItemText(c.edit), c.shown) << std::hex << c.id;
            // untouched, it goes back as held
            size_t sets = Sets().size();
            Act([&] { uitest::Click(view, 1003); });
            EXPECT_TRUE(pluginTips.empty()) << std::hex << c.id;
            EXPECT_EQ(Sets().size(), sets + 1) << std::hex << c.id;
            EXPECT_EQ(fleetsim::Jt808Params("D100").at(c.id), c.value) << std::hex << c.id;
            pluginTips.clear();
            if (!c.label) continue;
            // a number beyond the page's bound, changed: refused by name, nothing sent
            QString changed = c.shown;
            changed.back() = changed.back() == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
            page.SetDlgItemText(c.edit, changed);
            sets = Sets().size();
            Act([&] { uitest::Click(view, 1003); });
            EXPECT_EQ(Sets().size(), sets) << std::hex << c.id;
            EXPECT_TRUE(!pluginTips.empty() && pluginTips[0].startsWith(P(c.label))) << std::hex << c.id;
            EXPECT_EQ(fleetsim::Jt808Params("D100").at(c.id), c.value) << std::hex << c.id;
            pluginTips.clear();
            page.SetDlgItemText(c.edit, c.shown);
        }
    });
}

// A field the operator cleared: a text goes out with length 0, a number is refused
// with the field named and nothing is sent.
TEST_F(Jt808ViewTest, AClearedFieldIsSentEmptyOrRefusedByName) {
    SetTerminal(10, 24);
    fleetsim::SetJt808Param("D100", 0x0049, Str("10086"));
    fleetsim::SetJt808Param("D100", 0x0015, Str("buser"));
    fleetsim::SetJt808Param("D100", 0x1015, std::vector<uint8_t>(40, 0x05));
    struct Case {
        portui::UINT page, edit;
        uint32_t id;
        QString refusal;  // empty: sent empty
    } cases[] = {
        {kMonitor, 1094, 0x0049, {}},
        {kMonitor, 1091, 0x0048, {}},
        {kMonitor, 1259, 0x0040, {}},
        {kServer, 1176, 0x0017, {}},
        {kServer, 1172, 0x0015, {}},
        {kDevice, 1035, 0x0083, {}},
        {kDevice, 1211, 0x0001, P(13000) + ":" + P(15034)},
        {kDevice, 1031, 0x0081, P(12044) + ":" + P(15034)},
        {kCar, 1181, 0x0055, P(16500) + ":" + P(15034)},
        {kCar, 1166, 0x002C, P(12026) + ":" + P(15034)},
        {kAlarm, 1215, 0x0031, P(16603) + ":" + P(15034)},
        {kMonitor, 1084, 0x0046, P(12062) + ":" + P(15034)},
        {kMonitor, 1097, 0x0071, P(12068) + ":" + P(15034)},
        {kServer, 1015, 0x0018, P(12127) + ":" + P(15034)},
        {kPhoto, 4035, 0x0064, P(17510) + ":" + P(15034)},
        {kRegion, 1010, 0x1015, P(18003) + ":" + P(15034)},
    };
    RunView([&](CDlgParamerConf&, CDialog& view) {
        for (const Case& c : cases) {
            Act([&] { Menu(view, c.page); });
            Act([&] { uitest::Click(view, 1002); });
            CDialog& page = Page(view, c.page);
            ASSERT_FALSE(page.GetDlgItemText(c.edit).isEmpty()) << std::hex << c.id;
            const auto held = fleetsim::Jt808Params("D100").at(c.id);
            const size_t sets = Sets().size();
            page.SetDlgItemText(c.edit, QString());
            Act([&] { uitest::Click(view, 1003); });
            if (c.refusal.isEmpty()) {
                EXPECT_TRUE(pluginTips.empty()) << std::hex << c.id;
                EXPECT_EQ(fleetsim::Jt808Params("D100").at(c.id), std::vector<uint8_t>{}) << std::hex << c.id;
                EXPECT_TRUE(Note(view).endsWith(P(15001))) << Note(view).toStdString();
            } else {
                EXPECT_EQ(pluginTips, std::vector<QString>{c.refusal}) << std::hex << c.id;
                EXPECT_EQ(Sets().size(), sets) << std::hex << c.id;
                EXPECT_EQ(fleetsim::Jt808Params("D100").at(c.id), held) << std::hex << c.id;
                EXPECT_TRUE(Note(view).contains(P(15002))) << Note(view).toStdString();
            }
            pluginTips.clear();
        }
    });
}

// A set writes back what the operator did not touch inside a record as the terminal
// holds it: a photo period the rows cannot show, the bits of a control word no control
// changed.

}  // namespace jt808view
