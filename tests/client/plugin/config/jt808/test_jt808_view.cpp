// The JT/T 808 configuration plug-in as the client runs it: loaded from the program
// folder, chosen for a terminal by the device parameter dialog, its view shown in the
// dialog and its pages exchanging parameter lists with the simulator's terminal.
#include <gtest/gtest.h>

#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <dlfcn.h>

#include <QtWidgets/QApplication>
#include <QtGui/QClipboard>
#include <QtGui/QInputMethodEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolTip>

#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "client/controls/dlg_loading.h"
#include "client/devcmd/config/cfg_plugin.h"
#include "client/devcmd/config/dlg_paramer_conf.h"
#include "devcmd_fixture.h"
#include "device_config.h"
#include "jt808_params.h"
#include "port/paths.h"
#include "client/windows/layout_check.h"

namespace {

using fdcfg::CDlgParamerConf;
using fdcfg::CPluginDeviceConfigMgr;
using portui::CDialog;
using portui::CWnd;

constexpr portui::UINT kTipDialog = 1008, kTipText = 1001, kPageBase = 20000;
constexpr portui::UINT kDevice = 1000, kMonitor = 1003, kCar = 1004, kServer = 1005, kAlarm = 1006, kPhoto = 1007,
                       kRegion = 1008;

// The plug-in's own texts, from its language file.
QString P(int id) {
    static const std::map<int, QString> texts = [] {
        std::map<int, QString> m;
        std::ifstream f(FD_SOURCE_DIR "/src/client/plugin/config/jt808/language/english");
        std::string line;
        while (std::getline(f, line)) {
            const size_t eq = line.find('=');
            if (line.empty() || line[0] == ';' || eq == std::string::npos) continue;
            std::string v = line.substr(eq + 1);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            m[std::stoi(line.substr(0, eq))] = QString::fromStdString(v);
        }
        return m;
    }();
    auto it = texts.find(id);
    return it == texts.end() ? QString() : it->second;
}

std::vector<uint8_t> Be(uint32_t v, int n) {
    std::vector<uint8_t> out;
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
    return out;
}
std::vector<uint8_t> Str(const std::string& s) { return {s.begin(), s.end()}; }

// The data of a recorded request record.
std::vector<uint8_t> Data(const fleetsim::ConfigExchange& e) {
    int32_t n = 0;
    std::memcpy(&n, e.record.data(), 4);
    return std::vector<uint8_t>(e.record.begin() + 4, e.record.begin() + 4 + std::clamp(n, 0, 1024));
}
class Jt808ViewTest : public devcmdtest::DevCmdTest {
protected:
    void SetUp() override {
        devcmdtest::DevCmdTest::SetUp();
        if (HasFatalFailure()) return;
        port::SetAppDirOverride(FD_BIN_DIR);  // the program folder with the built plug-in
        SetTerminal(10, 0);
        fleetsim::SetJt808Terminal("D100");
        fdclient::CDlgLoading::SetWaitLimitMs(3000);
    }
    void TearDown() override {
        fleetsim::ClearDeviceConfig();
        CPluginDeviceConfigMgr::Release();
        port::SetAppDirOverride("");
        fdclient::CDlgLoading::SetWaitLimitMs(0);
        devcmdtest::DevCmdTest::TearDown();
    }
    static void SetTerminal(int deviceId, int factory) {
        const FleetHandle d = COMMONMGRDEV_FindDvsDeviceByID(deviceId);
        ASSERT_NE(d, FleetHandle(0));
        COMMONDEV_GetDevRelationInfo(d)->ucProtocol = 6;
        COMMONDEV_GetDevRelationInfo(d)->ucFactoryType = uint8_t(factory);
    }

    // Every modal dialog of an action: the client's wait popup runs by itself, the
    // plug-in's message tips are read and closed.
    void Modals() {
        for (int i = 0; i < 4; ++i)
            uitest::ScriptNextModal([this](CDialog& d) {
                if (d.dlgTemplate().id == kTipDialog) {
                    pluginTips.push_back(d.GetDlgItemText(kTipText));
                    // the whole text shows: it wraps inside its label, above OK, inside the tip
                    CWnd* text = d.GetDlgItem(kTipText);
                    CWnd* ok = d.GetDlgItem(portui::IDOK);
                    auto* label = text ? qobject_cast<QLabel*>(text->widget()) : nullptr;
                    tipsWhole.push_back(label && ok && ok->widget() && label->wordWrap() &&
                                        label->heightForWidth(label->width()) <= label->height() &&
                                        d.widget()->rect().contains(label->geometry()) &&
                                        d.widget()->rect().contains(ok->widget()->geometry()) &&
                                        ok->widget()->y() >= label->geometry().bottom());
                    d.EndDialog(portui::IDOK);
                }
            }, 30000);
    }
    void Act(const std::function<void()>& fn) {
        Modals();
        fn();
        uitest::RunPosted();
        uitest::ClearModalScripts();
    }

    static CDialog* View(CDlgParamerConf& dlg) {
        CWnd* frame = dlg.GetDlgItem(CDlgParamerConf::IDC_FRAME);
        return frame ? dynamic_cast<CDialog*>(frame->GetDlgItem(1000)) : nullptr;
    }
    static CDialog& Page(CDialog& view, portui::UINT id) {
        auto* p = dynamic_cast<CDialog*>(view.GetDlgItem(kPageBase + id));
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }
    static QString Log(CDialog& view) {
        CWnd* status = view.GetDlgItem(1004);
        CWnd* log = status ? status->GetDlgItem(1009) : nullptr;
        return log ? log->GetWindowText() : QString();
    }
    static void Menu(CDialog& view, portui::UINT id) { uitest::Click(*view.GetDlgItem(1001), id); }
    // The line beside the get and set buttons, and whether set can be pressed.
    static QString Note(CDialog& view) { return view.GetDlgItemText(1005); }
    static bool SetEnabled(CDialog& view) { return view.GetDlgItem(1003)->IsWindowEnabled(); }

    // Opens the parameter dialog of D100 as the device menu does and runs `body` on
    // the view once its first get is over.
    void RunView(const std::function<void(CDlgParamerConf&, CDialog&)>& body) {
        uitest::ScriptNextModal([&](CDialog& d) {
            auto& dlg = static_cast<CDlgParamerConf&>(d);
            Modals();
            const bool shown = uitest::RunUntil([&] {
                CDialog* v = View(dlg);
                return v && (Log(*v).contains(P(15001)) || Log(*v).contains(P(15002)));
            }, 15000);
            uitest::RunPosted();
            uitest::ClearModalScripts();
            EXPECT_TRUE(shown) << (View(dlg) ? Log(*View(dlg)).toStdString() : std::string("no view"));
            if (shown) body(dlg, *View(dlg));
            if (d.GetSafeHwnd()) d.EndDialog(portui::IDCANCEL);
        }, 120000);
        fdcfg::ShowParamConfig(nullptr, fleetbase::DeviceId(10), 0);
    }
    std::vector<fleetsim::ConfigExchange> Sets() const {
        std::vector<fleetsim::ConfigExchange> out;
        for (const auto& e : fleetsim::ConfigExchanges("D100"))
            if (e.type == 1) out.push_back(e);
        return out;
    }

    std::vector<QString> pluginTips;
    std::vector<bool> tipsWhole;
};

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
TEST_F(Jt808ViewTest, WhatTheOperatorDidNotTouchInsideARecordGoesBackAsHeld) {
    SetTerminal(10, 24);
    std::vector<uint8_t> periods(40, 0);
    const uint8_t first[5] = {0x08, 0x00, 0x18, 0x00, 0x0A}, odd[5] = {0x24, 0x00, 0xFF, 0xFF, 0x07};
    std::copy(first, first + 5, periods.begin());
    std::copy(odd, odd + 5, periods.begin() + 5);
    std::copy(odd, odd + 5, periods.begin() + 35);
    auto with = [](std::vector<uint8_t> v, size_t at, std::vector<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), v.begin() + long(at));
        return v;
    };
    const QDate day = QDate::currentDate();
    struct Case {
        const char* what;
        portui::UINT page;
        uint32_t id;
        std::vector<uint8_t> held;
        std::function<void(CDialog&)> change;
        std::vector<uint8_t> stored;
    } cases[] = {
        {"a period's interval", kRegion, 0x1015, periods,
         [](CDialog& p) { p.SetDlgItemText(1010, QStringLiteral("20")); }, with(periods, 4, {0x14})},
        {"a period's end", kRegion, 0x1015, periods,
         [&](CDialog& p) {
             dynamic_cast<portui::CDateTimeCtrl*>(p.GetDlgItem(4056))->SetTime(QDateTime(day, QTime(19, 30)));
         },
         with(periods, 2, {0x19, 0x30})},
        {"a channel of a control word", kPhoto, 0x0064, Be(0xFFFFFFFFu, 4),
         [](CDialog& p) { p.CheckDlgButton(4000, portui::BST_UNCHECKED); }, Be(0xFFFFFFFEu, 4)},
        {"the interval of a control word", kPhoto, 0x0065, Be(0x00E0E0u | 1u << 16 | 200u << 17, 4),
         [](CDialog& p) { p.SetDlgItemText(1010, QStringLiteral("300")); }, Be(0x00E0E0u | 1u << 16 | 300u << 17, 4)},
    };
    RunView([&](CDlgParamerConf&, CDialog& view) {
        for (const Case& c : cases) {
            fleetsim::SetJt808Param("D100", c.id, c.held);
            Act([&] { Menu(view, c.page); });
            Act([&] { uitest::Click(view, 1002); });
            c.change(Page(view, c.page));
            Act([&] { uitest::Click(view, 1003); });
            EXPECT_TRUE(pluginTips.empty()) << c.what << " " << (pluginTips.empty() ? "" : pluginTips[0].toStdString());
            pluginTips.clear();
            EXPECT_EQ(fleetsim::Jt808Params("D100").at(c.id), c.stored) << c.what;
        }
    });
}

TEST_F(Jt808ViewTest, ServerTextsTakeAsciiOnly) {
    RunView([&](CDlgParamerConf&, CDialog& view) {
        Act([&] { Menu(view, kServer); });
        CDialog& page = Page(view, kServer);
        // typed: dropped without notice
        page.SetDlgItemText(1163, QString());
        uitest::TypeText(page, 1163, QStringLiteral("ap\u00E9n"));
        EXPECT_EQ(page.GetDlgItemText(1163), "apn");
        // composed through an input method: dropped with a warning
        auto* line = qobject_cast<QLineEdit*>(page.GetDlgItem(1163)->widget());
        ASSERT_NE(line, nullptr);
        line->setFocus();
        QInputMethodEvent ime;
        ime.setCommitString(QStringLiteral("x\u4E2D"));
        QApplication::sendEvent(line, &ime);
        uitest::RunPosted();
        EXPECT_EQ(page.GetDlgItemText(1163), "apnx");
        EXPECT_TRUE(QToolTip::text().contains(P(17003)));
        QToolTip::hideText();
        // pasted: the paste is undone with a warning
        QGuiApplication::clipboard()->setText(QStringLiteral("net\u00E9"));
        line->paste();
        uitest::RunPosted();
        EXPECT_EQ(page.GetDlgItemText(1163), "apnx");
        EXPECT_TRUE(QToolTip::text().contains(P(17003)));
        QToolTip::hideText();
        // a field holding the terminal's own GBK text keeps it when the operator types,
        // deletes or pastes beside it
        auto* apn = qobject_cast<QLineEdit*>(page.GetDlgItem(1161)->widget());
        ASSERT_NE(apn, nullptr);
        page.SetDlgItemText(1161, QStringLiteral("\u7F51\u7EDC"));
        uitest::TypeText(page, 1161, QStringLiteral("x"));
        EXPECT_EQ(page.GetDlgItemText(1161), QStringLiteral("\u7F51\u7EDCx"));
        apn->setFocus();
        apn->end(false);
        apn->backspace();
        EXPECT_EQ(page.GetDlgItemText(1161), QStringLiteral("\u7F51\u7EDC"));
        QGuiApplication::clipboard()->setText(QStringLiteral("-1"));
        apn->paste();
        EXPECT_EQ(page.GetDlgItemText(1161), QStringLiteral("\u7F51\u7EDC-1"));
        QGuiApplication::clipboard()->setText(QStringLiteral("\u4E2D"));
        apn->paste();
        uitest::RunPosted();
        EXPECT_EQ(page.GetDlgItemText(1161), QStringLiteral("\u7F51\u7EDC-1"));
        EXPECT_TRUE(QToolTip::text().contains(P(17003)));
        // the passwords show on request only
        auto* password = qobject_cast<QLineEdit*>(page.GetDlgItem(1166)->widget());
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        CWnd& show = *page.GetDlgItem(1177);
        const QPoint box(6, show.GetClientRect().height() / 2);  // on the check box itself
        uitest::MouseDown(show, box);
        uitest::MouseUp(show, box);
        EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    });
}

// A choice the page does not offer is kept as the terminal holds it until the operator
// makes one.
TEST_F(Jt808ViewTest, AValueOutsideAListGoesBackAsReadUntilTheOperatorChooses) {
    fleetsim::SetJt808Param("D100", 0x0070, Be(0, 4));
    fleetsim::SetJt808Param("D100", 0x0084, {5});
    RunView([&](CDlgParamerConf&, CDialog& view) {
        auto* colour = dynamic_cast<portui::CComboBox*>(Page(view, kDevice).GetDlgItem(1336));
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(colour->GetCurSel(), -1);  // no colour of the list is shown for 5
        Act([&] { uitest::Click(view, 1003); });
        EXPECT_EQ(fleetsim::Jt808Params("D100")[0x0084], std::vector<uint8_t>{5});
        Act([&] { Menu(view, kMonitor); });
        auto* quality = dynamic_cast<portui::CComboBox*>(Page(view, kMonitor).GetDlgItem(1329));
        ASSERT_NE(quality, nullptr);
        EXPECT_EQ(quality->GetCurSel(), -1);
        Act([&] { uitest::Click(view, 1003); });
        EXPECT_TRUE(pluginTips.empty());
        EXPECT_EQ(fleetsim::Jt808Params("D100")[0x0070], Be(0, 4));
        // the operator's choice goes out
        auto* box = qobject_cast<QComboBox*>(quality->widget());
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(2);
        emit box->activated(2);
        Act([&] { uitest::Click(view, 1003); });
        EXPECT_EQ(fleetsim::Jt808Params("D100")[0x0070], Be(3, 4));
    });
}

TEST_F(Jt808ViewTest, PhotoPeriodsAreOfferedToTheirFactoryAndChecked) {
    SetTerminal(10, 24);
    RunView([&](CDlgParamerConf&, CDialog& view) {
        EXPECT_TRUE(view.GetDlgItem(1001)->GetDlgItem(kRegion)->IsWindowVisible());
        const size_t before = fleetsim::ConfigExchanges("D100").size();
        Act([&] { Menu(view, kRegion); });
        // the periods the terminal keeps are read (it keeps none yet)
        ASSERT_EQ(fleetsim::ConfigExchanges("D100").size(), before + 1);
        EXPECT_EQ(Data(fleetsim::ConfigExchanges("D100").back()), (std::vector<uint8_t>{1, 0, 0, 0x10, 0x15}));
        EXPECT_TRUE(Log(view).section(QStringLiteral("\n"), 1, 1).endsWith(P(15001)));
        // untouched, nothing is written over what the terminal did not give
        Act([&] { uitest::Click(view, 1003); });
        ASSERT_EQ(Sets().size(), 1u);
        EXPECT_EQ(Data(Sets()[0]), std::vector<uint8_t>{0});
        EXPECT_EQ(fleetsim::Jt808Params("D100").count(0x1015), 0u);
        CDialog& page = Page(view, kRegion);
        auto* start = dynamic_cast<portui::CDateTimeCtrl*>(page.GetDlgItem(4048));
        auto* end = dynamic_cast<portui::CDateTimeCtrl*>(page.GetDlgItem(4056));
        ASSERT_TRUE(start && end);
        const QDate day = QDate::currentDate();
        start->SetTime(QDateTime(day, QTime(18, 0)));
        end->SetTime(QDateTime(day, QTime(8, 0)));
        Act([&] { uitest::Click(view, 1003); });
        ASSERT_EQ(pluginTips.size(), 1u);
        EXPECT_EQ(pluginTips[0], P(18004));
        EXPECT_EQ(Sets().size(), 1u);
        pluginTips.clear();
        start->SetTime(QDateTime(day, QTime(8, 0)));
        end->SetTime(QDateTime(day, QTime(18, 30)));
        page.SetDlgItemText(1010, QStringLiteral("300"));  // held at 255 as typed
        EXPECT_EQ(page.GetDlgItemText(1010), "255");
        Act([&] { uitest::Click(view, 1003); });
        EXPECT_TRUE(pluginTips.empty());
        const auto value = fleetsim::Jt808Params("D100")[0x1015];
        ASSERT_EQ(value.size(), 40u);
        EXPECT_EQ(std::vector<uint8_t>(value.begin(), value.begin() + 5), (std::vector<uint8_t>{0x08, 0x00, 0x18, 0x30, 0xFF}));
        // the arrows wrap round at the ends
        auto* spin = dynamic_cast<portui::CSpinButtonCtrl*>(page.GetDlgItem(4070));
        ASSERT_NE(spin, nullptr);
        spin->Step(+1);
        EXPECT_EQ(page.GetDlgItemText(1010), "0");
        spin->Step(-1);
        EXPECT_EQ(page.GetDlgItemText(1010), "255");
    });
}

// Every page read and set again untouched: the terminal then holds byte for byte what
// it held, values at the edges of their width, in GBK, outside a page's lists and
// bounds, and those the pages hide included.
TEST_F(Jt808ViewTest, AnUntouchedSetOfEveryPageLeavesTheTerminalHoldingWhatItHeld) {
    SetTerminal(10, 24);  // the interval page is offered too
    std::vector<uint8_t> periods(40, 0);
    for (size_t i = 0; i < periods.size(); ++i) periods[i] = uint8_t(0x99 + 3 * i);  // not all BCD
    const std::pair<uint32_t, std::vector<uint8_t>> edges[] = {
        {0x0001, Be(4294967295u, 4)},  // more digits than the page takes
        {0x0003, Be(0x80000000u, 4)},
        {0x0020, Be(7, 4)},  // outside the radios
        {0x0021, Be(9, 4)},
        {0x0081, Be(65535, 2)},
        {0x0083, {0xD4, 0xC1, 0x42, 0xD6, 0xD0}},  // GBK text
        {0x0084, {5}},                              // a colour the list does not offer
        {0x0050, Be(0x80000001u, 4)},
        {0x0051, Be(0xFFFFFFFFu, 4)},
        {0x0053, Be(0x80000000u, 4)},
        {0x0031, Be(70000, 4)},  // wider than the page writes it
        {0x0055, Be(400, 4)},    // above the page's own bound
        {0x002C, Be(0, 4)},      // the page asks for more than 0
        {0x0080, Be(0xFFFFFFFFu, 4)},
        {0x0045, Be(2, 4)},
        {0x0046, Be(0xFFFFFFFFu, 4)},
        {0x0070, Be(11, 4)},
        {0x0048, {0xB2, 0xE2, 0x31}},  // GBK
        {0x0010, {0xCD, 0xF8, 0xC2, 0xE7}},
        {0x0013, Str("bad_host")},  // not a name the page would take
        {0x0018, Be(0, 4)},
        {0x0019, Be(65535, 4)},
        {0x0064, Be(0xFFFFFFFFu, 4)},
        {0x0065, Be(1, 4)},  // interval 0, below the page's bound
        {0x1015, periods},
    };
    for (const auto& [id, value] : edges) fleetsim::SetJt808Param("D100", id, value);
    const auto held = fleetsim::Jt808Params("D100");
    RunView([&](CDlgParamerConf&, CDialog& view) {
        for (portui::UINT page : {kDevice, kMonitor, kCar, kServer, kAlarm, kPhoto, kRegion}) {
            Act([&] { Menu(view, page); });
            EXPECT_TRUE(SetEnabled(view)) << page;
            const size_t sets = Sets().size();
            Act([&] { uitest::Click(view, 1003); });
            EXPECT_TRUE(pluginTips.empty()) << page << " " << (pluginTips.empty() ? "" : pluginTips[0].toStdString());
            pluginTips.clear();
            EXPECT_EQ(Sets().size(), sets + 1) << page;
            EXPECT_TRUE(Note(view).endsWith(P(15001))) << page;
            const auto now = fleetsim::Jt808Params("D100");
            for (const auto& [id, value] : held) {
                auto it = now.find(id);
                EXPECT_TRUE(it != now.end() && it->second == value) << "page " << page << " id " << std::hex << id;
            }
            EXPECT_EQ(now.size(), held.size()) << page;
        }
    });
}

// A terminal that answers every parameter twice, a stale copy first: each page shows
// what a clean answer shows (the terminal's last word), and an untouched set leaves
// the terminal holding what it held.
TEST_F(Jt808ViewTest, ATerminalAnsweringEachParameterTwiceIsReadByItsLastCopy) {
    SetTerminal(10, 24);  // the interval page is offered too
    fleetsim::SetJt808Param("D100", 0x0083, {0xD4, 0xC1, 0x42, 0x31, 0x32});
    fleetsim::SetJt808Param("D100", 0x0040, Str("10086"));
    // what a page shows: its edits' texts, its boxes, its lists and its times
    auto shown = [](CDialog& page) {
        std::vector<QString> out;
        for (const portui::DlgItem& item : page.dlgTemplate().items) {
            switch (item.kind) {
                case portui::CtlKind::Edit:
                case portui::CtlKind::Combo: out.push_back(page.GetDlgItemText(item.id)); break;
                case portui::CtlKind::CheckBox:
                case portui::CtlKind::Radio: out.push_back(QString::number(page.IsDlgButtonChecked(item.id))); break;
                case portui::CtlKind::DateTime:
                    if (auto* t = dynamic_cast<portui::CDateTimeCtrl*>(page.GetDlgItem(item.id)))
                        out.push_back(t->GetTime().time().toString());
                    break;
                default: break;
            }
        }
        return out;
    };
    const auto held = fleetsim::Jt808Params("D100");
    {
        // the fault as the terminal answers a query of the plate: two items, the stale one first
        fleetsim::Jt808Faults dup;
        dup.duplicate = true;
        fleetsim::SetJt808Faults("D100", dup);
        std::vector<uint8_t> query(fleetsim::kParamRecord, 0);
        const int32_t n = 5;
        std::memcpy(query.data(), &n, 4);
        query[4] = 1;
        query[8] = 0x83;
        const auto reply = fleetsim::Jt808ParamReply("D100", 0, query);
        ASSERT_TRUE(reply.has_value());
        ASSERT_GT(reply->size(), 4u + 1 + 2 * (5 + 5));
        EXPECT_EQ((*reply)[4], 2);
        EXPECT_NE((*reply)[10], 0xD4);
        EXPECT_EQ((*reply)[20], 0xD4);
        fleetsim::SetJt808Faults("D100", {});
    }
    RunView([&](CDlgParamerConf&, CDialog& view) {
        for (portui::UINT page : {kDevice, kMonitor, kCar, kServer, kAlarm, kPhoto, kRegion}) {
            Act([&] { Menu(view, page); });
            Act([&] { uitest::Click(view, 1002); });
            const std::vector<QString> clean = shown(Page(view, page));
            fleetsim::Jt808Faults dup;
            dup.duplicate = true;
            fleetsim::SetJt808Faults("D100", dup);
            Act([&] { uitest::Click(view, 1002); });
            EXPECT_TRUE(pluginTips.empty()) << page;
            EXPECT_TRUE(Note(view).contains(P(15001))) << page << " " << Note(view).toStdString();
            EXPECT_EQ(shown(Page(view, page)), clean) << page;
            Act([&] { uitest::Click(view, 1003); });
            EXPECT_TRUE(Note(view).endsWith(P(15001))) << page << " " << Note(view).toStdString();
            EXPECT_EQ(fleetsim::Jt808Params("D100"), held) << page;
            fleetsim::SetJt808Faults("D100", {});
            pluginTips.clear();
        }
    });
}

// A page whose read failed says why and cannot be set; the pages read before stay
// settable until a read of theirs fails.
TEST_F(Jt808ViewTest, APageWhoseReadFailedCannotBeSet) {
    SetTerminal(10, 24);
    RunView([&](CDlgParamerConf&, CDialog& view) {
        fleetsim::DeviceConfigSwitch refuse;
        refuse.refuse = 22;
        fleetsim::SetDeviceConfigSwitch("D100", refuse);
        for (portui::UINT page : {kMonitor, kCar, kServer, kAlarm, kPhoto, kRegion}) {
            Act([&] { Menu(view, page); });
            EXPECT_FALSE(SetEnabled(view)) << page;
            EXPECT_TRUE(Note(view).endsWith(P(15028))) << page << " " << Note(view).toStdString();
            Page(view, page).SetDlgItemText(page == kRegion ? 1010 : page == kPhoto ? 4035 : 1215, QStringLiteral("5"));
            Act([&] { uitest::Click(view, 1003); });
            EXPECT_TRUE(Sets().empty()) << page;
        }
        Act([&] { Menu(view, kDevice); });
        EXPECT_TRUE(SetEnabled(view));
        // read again without success: what it shows may be stale, so it waits for a read
        Act([&] { uitest::Click(view, 1002); });
        EXPECT_FALSE(SetEnabled(view));
        fleetsim::SetDeviceConfigSwitch("D100", {});
        Act([&] { uitest::Click(view, 1002); });
        EXPECT_TRUE(SetEnabled(view));
        EXPECT_TRUE(Note(view).endsWith(P(15001)));
    });
    fleetsim::SetDeviceConfigSwitch("D100", {});
}

// The host closed while a page waits for the terminal (a forced logout, the close of
// the dialog): the page and its view go with it, nothing of them is touched afterwards.
TEST_F(Jt808ViewTest, EachPageLetsItsHostGoWhileItWaits) {
    SetTerminal(10, 24);
    struct Case {
        portui::UINT page;
        bool set;  // waiting for a set, else for a get
    };
    std::vector<Case> cases;
    for (portui::UINT page : {kDevice, kMonitor, kCar, kServer, kAlarm, kPhoto, kRegion})
        for (bool set : {false, true}) cases.push_back({page, set});
    for (const Case& c : cases) {
        fleetsim::SetDeviceConfigSwitch("D100", {});
        bool destroyed = false;
        RunView([&](CDlgParamerConf& dlg, CDialog& view) {
            if (c.set || c.page == kDevice) Act([&] { Menu(view, c.page); });
            const portui::HWND viewHandle = view.GetSafeHwnd();
            fleetsim::DeviceConfigSwitch silent;
            silent.noReply = true;  // the page waits until its host goes
            fleetsim::SetDeviceConfigSwitch("D100", silent);
            uitest::ScriptNextModal([&](CDialog& d) {
                if (d.dlgTemplate().id == kTipDialog) {
                    d.EndDialog(portui::IDOK);
                    return;
                }
                destroyed = true;
                dlg.DestroyWindow();
            }, 30000);
            if (c.set) uitest::Click(view, 1003);
            else if (c.page == kDevice) uitest::Click(view, 1002);
            else Menu(view, c.page);
            uitest::RunPosted();
            uitest::ClearModalScripts();
            EXPECT_TRUE(destroyed) << c.page << " " << c.set;
            EXPECT_EQ(CWnd::FromHandle(viewHandle), nullptr) << c.page << " " << c.set;
        });
    }
    fleetsim::SetDeviceConfigSwitch("D100", {});
}

// The outcome of a set is told beside the buttons and in a status log wide enough to
// read; a message tip opens over the window it speaks for.
TEST_F(Jt808ViewTest, ResultsAndTipsShowWhereTheOperatorLooks) {
    std::vector<QRect> tipRects;
    RunView([&](CDlgParamerConf& dlg, CDialog& view) {
        Page(view, kDevice).SetDlgItemText(1211, QStringLiteral("45"));
        Act([&] { uitest::Click(view, 1003); });
        const QString entry = P(12153) + P(14001) + P(12050) + P(15001);
        EXPECT_EQ(Note(view), entry);
        CWnd* note = view.GetDlgItem(1005);
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->IsWindowVisible());
        EXPECT_GE(note->GetClientRect().width(), note->widget()->fontMetrics().horizontalAdvance(entry));
        CWnd* status = view.GetDlgItem(1004);
        EXPECT_GE(status->GetClientRect().width(), 150);
        EXPECT_LE(note->GetWindowRect().right(), status->GetWindowRect().left());  // not under the log
        EXPECT_EQ(Log(view).section(QStringLiteral("\n"), 1, 1), entry);
        // a set the terminal did not take is told as failed, with the reason
        fleetsim::DeviceConfigSwitch refuse;
        refuse.refuse = 22;
        fleetsim::SetDeviceConfigSwitch("D100", refuse);
        Page(view, kDevice).SetDlgItemText(1211, QStringLiteral("50"));
        Act([&] { uitest::Click(view, 1003); });
        fleetsim::SetDeviceConfigSwitch("D100", {});
        EXPECT_EQ(Note(view), P(12153) + P(14001) + P(12050) + P(15002) + ": " + P(15029));
        EXPECT_TRUE(Log(view).section(QStringLiteral("\n"), 1, 1).endsWith(P(15002)));
        // a refused value: the tip stands over the dialog, not in a corner of the screen
        Page(view, kDevice).SetDlgItemText(1031, QStringLiteral("70000"));
        uitest::ScriptNextModal([&](CDialog& d) {
            tipRects.push_back(d.widget()->frameGeometry());
            d.EndDialog(portui::IDOK);
        }, 30000);
        uitest::Click(view, 1003);
        uitest::RunPosted();
        uitest::ClearModalScripts();
        ASSERT_EQ(tipRects.size(), 1u);
        const QRect host = dlg.widget()->window()->frameGeometry();
        EXPECT_LE((tipRects[0].center() - host.center()).manhattanLength(), 4)
            << tipRects[0].x() << "," << tipRects[0].y() << " host " << host.x() << "," << host.y();
    });
}

// On a server of the older generation a vehicle is its own device, named by the
// vehicle's identity: the terminal's parameters are reached under that name.
class Jt808OlderServerTest : public Jt808ViewTest {
protected:
    void SetUp() override {
        Jt808ViewTest::SetUp();
        if (HasFatalFailure()) return;
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
        std::vector<devcmdtest::VehicleSpec> specs = devcmdtest::DefaultFleet();
        for (auto& v : specs) v.device = v.idno;
        devcmdtest::LoadClientFleet(specs);
        SetTerminal(10, 0);
    }
};

TEST_F(Jt808OlderServerTest, TheTerminalIsReadAndSetUnderItsVehiclesName) {
    RunView([&](CDlgParamerConf&, CDialog& view) {
        EXPECT_TRUE(pluginTips.empty()) << (pluginTips.empty() ? "" : pluginTips[0].toStdString());
        EXPECT_EQ(Page(view, kDevice).GetDlgItemText(1031), "44");
        EXPECT_EQ(Page(view, kDevice).GetDlgItemText(1211), "30");
        Page(view, kDevice).SetDlgItemText(1211, QStringLiteral("45"));
        Act([&] { uitest::Click(view, 1003); });
        EXPECT_EQ(fleetsim::Jt808Params("D100")[0x0001], Be(45, 4));
    });
}

TEST(Jt808Plugin, AcceptsTerminalsOfKindSixOnly) {
    void* h = ::dlopen(FD_BIN_DIR "plugin/config/libcfgpanel_808/libcfgpanel_808.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << ::dlerror();
    auto enable = reinterpret_cast<FUN_MDVR_IsEnableDll>(::dlsym(h, "MDVR_IsEnableDll"));
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(enable(6, 24, 0), 1);
    EXPECT_EQ(enable(6, 0, 0), 1);
    EXPECT_EQ(enable(6, 24, 1), 0);
    EXPECT_EQ(enable(1, 10, 0), 0);
    EXPECT_EQ(::dlsym(h, "MDVR_SetDevChannelNum"), nullptr);  // by its decorated name only
    EXPECT_EQ(reinterpret_cast<FUN_MDVR_GetDisplayWidth>(::dlsym(h, "MDVR_GetDisplayWidth"))(), 1000);
    ::dlclose(h);
}

}  // namespace
