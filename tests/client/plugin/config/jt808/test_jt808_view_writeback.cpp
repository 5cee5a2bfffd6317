// The JT/T 808 configuration plug-in's view: what the operator did not touch goes back
// to the terminal as it held it (records, lists, server texts, photo periods), answers
// given twice, failed reads, the host let go while a page waits, where results show,
// the older server generation and the terminals the plug-in takes.
#include "jt808_view_fixture.h"

namespace jt808view {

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

}  // namespace jt808view
