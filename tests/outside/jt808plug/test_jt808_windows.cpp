// The JT/T 808 windows: what each window sends is read back by a decoder written from
// the 2013 standard (big-endian words, GBK texts), at the simulator, after the
// operator used the window inside the client's host.
#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include "client/alarm/alarm_plugin_mgr.h"
#include "client/alarm/ui/jt808_windows.h"
#include "client/shell/lang_text.h"
#include "devcmd_fixture.h"
#include "fleetsim_support.h"
#include "fleetbase/common_settings.h"
#include "jt808_bodies.h"
#include "outside/jt808plug/jt808_body.h"
#include "outside/jt808plug/jt808plug.h"
#include "port/paths.h"

namespace {

// ---- a decoder from the standard ----------------------------------------------------

struct Reader {
    // Only a reference is kept, so the vector has to outlive the reader.
    const std::vector<uint8_t>& b;
    size_t at = 0;
    bool ok = true;
    // Reads a big-endian number: each byte moves the earlier ones up by eight bits, so 0x12 0x34
    // gives 0x12, then 0x1234. At most four bytes fit the result. Running out of bytes returns 0
    // and clears ok, which stays clear, so a caller can check once after several reads.
    uint32_t Take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            if (at >= b.size()) {
                ok = false;
                return 0;
            }
            v = (v << 8) | b[at++];
        }
        return v;
    }
    // Takes whatever Take has left and moves to the end. With nothing left it gives an empty
    // string and leaves ok alone.
    std::string Rest() {
        std::string s(b.begin() + long(at), b.end());
        at = b.size();
        return s;
    }
};

// A GBK character of one or two bytes needs at most three in UTF-8, so three times the input is
// room enough even when every byte is a character.
std::string GbkToUtf8(const std::string& gbk) {
    iconv_t cd = ::iconv_open("UTF-8", "GBK");
    std::string out(gbk.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(gbk.data());
    char* o = out.data();
    size_t il = gbk.size(), ol = out.size();
    // iconv lowers ol by what it writes, so the size of the buffer less ol is the length of the
    // result.
    const size_t r = ::iconv(cd, &in, &il, &o, &ol);
    ::iconv_close(cd);
    // A text that ends in half a character fails here too, and the marker then differs from
    // whatever text a test expects.
    if (r == size_t(-1)) return "<not GBK>";
    out.resize(out.size() - ol);
    return out;
}

struct AlarmConfirm {
    uint16_t serial;
    uint32_t types;
};
AlarmConfirm Decode8203(const std::vector<uint8_t>& b) {
    Reader r{b};
    // The braces matter: a braced list is evaluated from left to right, so the two bytes of the
    // serial are read before the four bytes of the types.
    AlarmConfirm c{uint16_t(r.Take(2)), r.Take(4)};
    // ok catches a body that is too short, the position one that is too long. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(r.ok && r.at == b.size()) << "0x8203 is 6 bytes";
    return c;
}
struct TextMessage {
    uint8_t flag;
    std::string text;  // UTF-8
};
// The first byte is the flag and all the rest is text, with no length or terminator expected
// between or after them.
TextMessage Decode8300(const std::vector<uint8_t>& b) {
    Reader r{b};
    TextMessage t;
    t.flag = uint8_t(r.Take(1));
    EXPECT_TRUE(r.ok);
    t.text = GbkToUtf8(r.Rest());
    return t;
}

// ---- bodies ------------------------------------------------------------------------

TEST(Jt808Bodies, EachBodyReadsBackFieldByField) {
    // The two bytes of 0x1234 differ, so a swapped order would show. Bit 5 goes in with bits 0 and
    // 28 and must not come out.
    const AlarmConfirm c = Decode8203(jt808::AlarmConfirmBody(0x1234, (1u << 0) | (1u << 28) | (1u << 5)));
    EXPECT_EQ(c.serial, 0x1234);
    EXPECT_EQ(c.types, (1u << 0) | (1u << 28)) << "bit 5 cannot be confirmed by hand";

    // All eight bits go in to show which ones the body lets through: 0x3d is 0011 1101. The text
    // mixes two-byte and one-byte characters.
    const TextMessage t = Decode8300(jt808::TextMessageBody(0xff, u"回到车场 now"));
    EXPECT_EQ(t.flag, 0x3d) << "reserved bits 1, 6 and 7 stay clear";
    EXPECT_EQ(t.text, "回到车场 now");

    // The braces make a vector with one element of that value, so the length of the body is
    // checked along with its content.
    EXPECT_EQ(jt808::VehicleControlBody(true), std::vector<uint8_t>{1});
    EXPECT_EQ(jt808::VehicleControlBody(false), std::vector<uint8_t>{0});
}

TEST(Jt808Bodies, LongTextsAreCutOnACharacterAndUnknownCharactersBecomeMarks) {
    const auto body = jt808::TextMessageBody(0, std::u16string(200, u'中'));  // 400 GBK bytes
    // 127 characters take 254 bytes and a 128th would need 256, over the limit of 255. The one
    // added to 254 is the flag byte.
    ASSERT_EQ(body.size(), 1 + 254u) << "127 whole characters, not 127 and a half";
    // Each of these characters takes three bytes in UTF-8, so 381 are expected.
    EXPECT_EQ(Decode8300(body).text.size(), 127u * 3);
    // The character outside GBK is two UTF-16 units but becomes a single mark, not one for each
    // unit.
    EXPECT_EQ(jt808::ToGbk(u"a\U0001F600b"), "a?b");
    std::string gbk = "kept";
    // The exact conversion refuses instead of putting in a mark, and a refusal leaves the caller's
    // string as it was.
    EXPECT_FALSE(jt808::ToGbkExact(u"a\U0001F600b", gbk));
    EXPECT_EQ(gbk, "kept");
    // A question mark that is really in the text must not be taken for a replacement mark.
    ASSERT_TRUE(jt808::ToGbkExact(u"why? 中", gbk));
    EXPECT_EQ(gbk, jt808::ToGbk(u"why? 中"));
}

TEST(Jt808Bodies, OnlyTheClientsOwnTypesAreMadeAndEveryTypeHasASize) {
    for (int type = 0; type < 36; ++type) {
        // The size functions take the type by address, so the loop value is copied to a variable
        // of the exact width.
        const int32_t t = type;
        EXPECT_EQ(jt808::IsWindowTypeMade(type), type == 11 || type == 12 || type == 19 || type == 35) << type;
        EXPECT_GT(Dll_GetWindowWidth(&t), 0);
        EXPECT_GT(Dll_GetWindowHeight(&t), 0);
    }
    // Starts at a value other than 0, so that the 0 found afterwards proves the call wrote it.
    uint64_t window = 7;
    EXPECT_EQ(Dll_CreateWindow(0, &window, 3), 1);
    EXPECT_EQ(window, 0u);
}

// ---- the windows in the host, against the simulator ----------------------------------

template <typename W>
W* Child(portui::CDialog& dlg, const char* name) {
    // The search goes through all levels below the host's widget, so it also finds controls in the
    // library's window. It gives null when no child has both this name and this type.
    return dlg.widget() ? dlg.widget()->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

// The record starts zeroed because strncpy adds no terminator when it stops at its limit of 31 or
// 35 characters.
_tagGPSVehicleAlarm AlarmOf(const char* device, const char* guid) {
    _tagGPSVehicleAlarm a{};
    std::strncpy(a.szDevIDNO, device, 31);
    std::strncpy(a.szGuid, guid, 35);
    a.nAlarmType = 2;
    return a;
}

// The logged-in session the windows open with: an operator and the event pane.
class SessionStandIn final : public IJt808Session {
public:
    std::wstring LoginUser() const override { return user; }
    port::HWND EventPaneWnd() const override { return pane; }

    std::wstring user = L"operator";
    // Stays 0 until the fixture has created its pane and stores the handle here.
    port::HWND pane = 0;
};

// Adds an event pane and a session to the base fixture. Tests open a window through Run, then look
// at what the simulator received and what the pane was told.
class Jt808Window : public devcmdtest::DevCmdTest {
protected:
    void SetUp() override {
        DevCmdTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the setup would go on over a half-built base.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(pane.Create(nullptr, QRect(0, 0, 50, 50), 0, portui::WS_POPUP));
        // The handle exists only once the pane has been created.
        session.pane = pane.m_hWnd;
        JT808PLUG_SetReadyDelayMs(0);
    }
    void TearDown() override {
        // Both settings outlive the fixture object. TearDown also runs after a failed test, so a
        // changed delay or limit does not reach the next one.
        JT808PLUG_SetReadyDelayMs(0);
        CDlgDB::SetReadyLimitMs(15000);
        // The pane goes before the base is torn down, the reverse of the order in SetUp.
        pane.DestroyWindow();
        DevCmdTest::TearDown();
    }
    // Runs the host modally; `use` works the library's window once it is ready.
    void Run(std::function<void()> open, std::function<void(portui::CDialog&)> use) {
        // The script has to be in place before open is called, since open does not return until
        // the dialog has ended. For the same reason the captured references stay valid while the
        // script runs.
        uitest::ScriptNextModal([&](portui::CDialog& dlg) {
            // The cast holds only if open shows a CDlgDB, so Run is not for other dialogs.
            auto& host = static_cast<CDlgDB&>(dlg);
            ASSERT_TRUE(uitest::RunUntil([&] { return host.libraryWindow() != 0; }, 5000));
            // the loading popup shows until the library says its window is ready
            ASSERT_TRUE(uitest::FireTimer(host, CDlgDB::kTimerReady));
            ASSERT_TRUE(uitest::RunUntil([&] { return !host.loading()->IsWindowVisible(); }, 5000));
            use(dlg);
            dlg.EndDialog(portui::IDOK);
        });
        // Blocks until the script has ended the dialog, so the caller can look at the results
        // straight after Run.
        open();
    }
    portui::CWnd pane;
    SessionStandIn session;
};

TEST_F(Jt808Window, AlarmHandlingReportSendsItsBodyAndTellsTheEventPane) {
    // the identity text is only valid while the message is delivered
    std::vector<std::pair<portui::WPARAM, std::string>> told;
    // Copies the text inside the handler, reading at most 36 characters even if no terminator
    // comes earlier.
    pane.MapMessage(CDlgDB::WM_PLUGIN_RESULT, [&](portui::WPARAM w, portui::LPARAM l) {
        told.emplace_back(w, std::string(reinterpret_cast<const char*>(l), strnlen(reinterpret_cast<const char*>(l), 36)));
        return portui::LRESULT(0);
    });
    const _tagGPSVehicleAlarm alarm = AlarmOf("D200", "GUID-0001");
    Run([&] { OpenJt808Window(35, alarm, session, nullptr); },
        [&](portui::CDialog& dlg) {
            EXPECT_EQ(dlg.GetWindowText(), Text(83044));
            auto* send = Child<QPushButton>(dlg, "send");
            ASSERT_NE(send, nullptr);
            send->click();  // nothing chosen: nothing goes
            EXPECT_EQ(Child<QLabel>(dlg, "status")->text(), QStringLiteral("Choose the alarms to confirm."));
            // 513 is 0x0201; with its bytes swapped it would read back as 258.
            Child<QSpinBox>(dlg, "serial")->setValue(513);
            // The number in a box's name is its bit in the types: a0 and a21 come back below as
            // bits 0 and 21.
            Child<QCheckBox>(dlg, "a0")->setChecked(true);
            Child<QCheckBox>(dlg, "a21")->setChecked(true);
            send->click();
            // The button is enabled again once the answer is in, so the status is read only after
            // that.
            ASSERT_TRUE(uitest::RunUntil([&] { return send->isEnabled(); }, 10000));
            EXPECT_EQ(Child<QLabel>(dlg, "status")->text(), QStringLiteral("The terminal took the command."));
        });
    const auto bodies = fleetsim::Jt808Bodies(sim->mgr());
    // A single body also shows that the first click, with nothing chosen, sent nothing.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].device, "D200");
    EXPECT_EQ(bodies[0].message, 0x8203);
    const AlarmConfirm c = Decode8203(bodies[0].body);
    EXPECT_EQ(c.serial, 513);
    EXPECT_EQ(c.types, (1u << 0) | (1u << 21));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, 1u);  // processed
    EXPECT_EQ(told[0].second, "GUID-0001");
}

TEST_F(Jt808Window, TextMessageAndVehicleControlGoToTheVehiclesDevice) {
    int told = 0;
    pane.MapMessage(CDlgDB::WM_PLUGIN_RESULT, [&](portui::WPARAM, portui::LPARAM) {
        ++told;
        return portui::LRESULT(0);
    });
    Run([&] { OpenJt808VehicleWindow(12, fleetbase::VehicleId(3), session, nullptr); },
        [&](portui::CDialog& dlg) {
            EXPECT_EQ(dlg.GetWindowText(), Text(83015));
            Child<QPlainTextEdit>(dlg, "text")->setPlainText(QStringLiteral("请回到车场"));
            Child<QCheckBox>(dlg, "speak")->setChecked(true);
            Child<QPushButton>(dlg, "send")->click();
            // Run ends the dialog as soon as this script returns, so the answer is awaited here.
            ASSERT_TRUE(uitest::RunUntil([&] { return Child<QPushButton>(dlg, "send")->isEnabled(); }, 10000));
        });
    fleetsim::SetDeviceCommandAnswer("D100", 7, 0);  // the terminal refuses
    Run([&] { OpenJt808VehicleWindow(19, fleetbase::VehicleId(1), session, nullptr); },
        [&](portui::CDialog& dlg) {
            // Unlock is the false case of the vehicle control body, a single 0 byte.
            Child<QRadioButton>(dlg, "unlock")->setChecked(true);
            Child<QPushButton>(dlg, "send")->click();
            ASSERT_TRUE(uitest::RunUntil([&] { return Child<QPushButton>(dlg, "send")->isEnabled(); }, 10000));
            EXPECT_TRUE(Child<QLabel>(dlg, "status")->text().contains(QStringLiteral("did not take")));
            // a result without an alarm record stays with the host
            dlg.SendMessage(CDlgDB::WM_PLUGIN_RESULT, 0, 1);
        });
    // A window opened for a vehicle has no alarm to mark as processed, so neither the two commands
    // nor the result sent by hand may reach the pane.
    EXPECT_EQ(told, 0);
    const auto bodies = fleetsim::Jt808Bodies(sim->mgr());
    // The refused command is counted too: it reached the simulator, and only the answer was a
    // refusal.
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].device, "D300");
    EXPECT_EQ(bodies[0].message, 0x8300);
    const TextMessage t = Decode8300(bodies[0].body);
    // The script ticked only speak, so display was already on when the window opened.
    EXPECT_EQ(t.flag, jt808::kTextDisplay | jt808::kTextSpeak);
    EXPECT_EQ(t.text, "请回到车场");
    EXPECT_EQ(bodies[1].device, "D100");
    EXPECT_EQ(bodies[1].message, 0x8500);
    EXPECT_EQ(bodies[1].body, std::vector<uint8_t>{0});
}

TEST_F(Jt808Window, ATextLongerThanATerminalTakesIsRefusedWithItsSize) {
    Run([&] { OpenJt808VehicleWindow(12, fleetbase::VehicleId(3), session, nullptr); },
        [&](portui::CDialog& dlg) {
            auto* send = Child<QPushButton>(dlg, "send");
            // 128 Chinese characters are 256 GBK bytes: one more than a terminal takes
            Child<QPlainTextEdit>(dlg, "text")->setPlainText(QString(128, QChar(u'中')));
            send->click();
            // A refused text starts no command, so the button stays enabled and the status can be
            // read at once, without waiting.
            EXPECT_TRUE(send->isEnabled());
            EXPECT_EQ(Child<QLabel>(dlg, "status")->text(),
                      QStringLiteral("The text takes 256 bytes; a terminal takes at most 255. Nothing was sent."));
            // a character without a GBK form is never sent as a mark
            Child<QPlainTextEdit>(dlg, "text")->setPlainText(QStringLiteral("go \u0E01"));
            send->click();
            EXPECT_EQ(Child<QLabel>(dlg, "status")->text(),
                      QStringLiteral("The text holds a character a terminal cannot show. Nothing was sent."));
            // the longest text that fits goes whole
            Child<QPlainTextEdit>(dlg, "text")->setPlainText(QString(127, QChar(u'中')) + QStringLiteral("a"));
            // 127 characters of two bytes and one of a single byte make exactly 255.
            send->click();
            ASSERT_TRUE(uitest::RunUntil([&] { return send->isEnabled(); }, 10000));
            EXPECT_EQ(Child<QLabel>(dlg, "status")->text(), QStringLiteral("The terminal took the command."));
        });
    const auto bodies = fleetsim::Jt808Bodies(sim->mgr());
    // Only the last of the three texts went out.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(QString::fromStdString(Decode8300(bodies[0].body).text), QString(127, QChar(u'中')) + QStringLiteral("a"));
}

TEST_F(Jt808Window, ALibraryThatNeverAnswersEndsTheLoadingPopupWithATimeOut) {
    // With -1 the library never reports ready. The limit is cut to 300 ms so the test need not sit
    // through the usual 15000.
    JT808PLUG_SetReadyDelayMs(-1);
    CDlgDB::SetReadyLimitMs(300);
    const _tagGPSVehicleAlarm alarm = AlarmOf("D100", "GUID-0002");
    // Scripted directly and not through Run, because the popup must be seen still showing before
    // the timer is fired.
    uitest::ScriptNextModal([&](portui::CDialog& dlg) {
        auto& host = static_cast<CDlgDB&>(dlg);
        ASSERT_TRUE(uitest::RunUntil([&] { return host.libraryWindow() != 0; }, 5000));
        EXPECT_TRUE(host.loading()->IsWindowVisible());
        EXPECT_EQ(dlg.GetWindowText(), Text(84134)) << "the alarm handling window says what it is for";
        ASSERT_TRUE(uitest::FireTimer(host, CDlgDB::kTimerReady));
        ASSERT_TRUE(uitest::RunUntil([&] { return !host.loading()->IsWindowVisible(); }, 5000));
        // the host keeps its size: the library's, or more where the words need it
        const QRect r = host.GetWindowRect();
        // Has to be the type opened at the end of this test, or the sizes compared belong to
        // another window.
        const int32_t type = 11;
        EXPECT_GE(r.width(), Dll_GetWindowWidth(&type));
        EXPECT_GE(r.height(), Dll_GetWindowHeight(&type));
        host.MoveWindow(r.x(), r.y(), 100, 100);
        // The move asks for 100 by 100, and the size must come out unchanged.
        EXPECT_EQ(host.GetWindowRect().size(), r.size());
        dlg.EndDialog(portui::IDCANCEL);
    });
    // True although the script cancelled the dialog: the result tells that the window was opened,
    // not how it was closed.
    EXPECT_TRUE(OpenJt808Window(11, alarm, session, nullptr));
}

// The alarm handling window shows the alarm in words, never its identity text, and the
// language file it hands the library is one file under the data root: a program that
// replaces itself on a restart leaves no folder of its own in the temporary folder.
TEST_F(Jt808Window, AlarmHandlingShowsTheAlarmInWordsAndItsLanguageFileStaysUnderTheDataRoot) {
    const QDir tmp(QDir::tempPath());
    // a temporary folder of the process's own is named after the program
    const QStringList mine{QCoreApplication::applicationName() + QStringLiteral("-*")};
    // Taken before any window opens, so folders left by earlier runs do not count against this
    // one.
    const QStringList before = tmp.entryList(mine, QDir::Dirs);
    // the plug-ins of the build's program folder, as the program loads them from its own
    if (CAlarmPluginMgr::Instance().Count() == 0) {
        // The manager is shared by the whole process, so an earlier test may have filled it
        // already; loading is done only when it is empty.
        CAlarmPluginMgr::Setup s;
        s.root = FD_BIN_DIR "/plugin/alarm/";
        s.language = u"english";
        const std::string actions = FD_BUILD_DIR "/jt808_alarm_actions/";
        std::filesystem::create_directories(actions);
        s.actionPath = QString::fromStdString(actions).toStdU16String();
        CAlarmPluginMgr::Instance().LoadPlugins(s);
    }
    ASSERT_GT(CAlarmPluginMgr::Instance().Count(), 0u) << "the alarm plug-ins are built into " FD_BIN_DIR;
    const _tagGPSVehicleAlarm alarm = AlarmOf("D100", "GUID-0004");
    // Two rounds, so that a folder left behind by a second opening would show as well.
    for (int round = 0; round < 2; ++round) {
        Run([&] { OpenJt808Window(11, alarm, session, nullptr); },
            [&](portui::CDialog& dlg) {
                QStringList labels;
                for (QLabel* l : dlg.widget()->findChildren<QLabel*>()) labels << l->text();
                // The bar between the labels keeps a match from running over from the end of one
                // label into the next.
                const QString shown = labels.join(u'|');
                EXPECT_FALSE(shown.contains(QStringLiteral("GUID-0004"))) << shown.toStdString();
                const QString words = QString::fromStdWString(AlarmWords(alarm));
                // Every string contains the empty one, so without this the next check could pass
                // on nothing.
                ASSERT_FALSE(words.isEmpty());
                EXPECT_TRUE(shown.contains(words)) << shown.toStdString();
            });
    }
    EXPECT_EQ(tmp.entryList(mine, QDir::Dirs), before);
    const QString file = QString::fromStdString(port::GetDataRoot() + "tmp/jt808-language");
    // The file under the data root is expected only when the client's own path for 808 leads to no
    // file.
    if (!QFileInfo(QString::fromStdWString(COMMONLANG_GetMDVRConfigLangPath(L"808"))).isFile()) {
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    }
    // what the plug-ins keep stays reachable for the leak checker until the process ends
    fdtest::KeepLoadedModules();
}

TEST_F(Jt808Window, TheWindowsSpeakTheClientsLanguageAndShowTheirWordsWhole) {
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        CLanguage::GetInstance()->SetLangFile(std::string(FD_SOURCE_DIR "/res/Language/") + language);
        // Proves that the switch took effect. If the English texts stayed loaded, the window and
        // Text would still agree and the Chinese round would show nothing.
        ASSERT_EQ(Text(83101) == QStringLiteral("Send"), std::string(language) == "english") << "the texts of " << language;
        Run([&] { OpenJt808VehicleWindow(12, fleetbase::VehicleId(3), session, nullptr); },
            [&](portui::CDialog& dlg) {
                EXPECT_EQ(Child<QPushButton>(dlg, "send")->text(), Text(83101));
                EXPECT_TRUE(Child<QLabel>(dlg, "terminal")->text().startsWith(Text(83100)));
                const std::pair<const char*, int> flags[] = {
                    {"emergency", 83106}, {"display", 83107}, {"speak", 83108}, {"advert", 83109}};
                for (const auto& [name, text] : flags) {
                    auto* c = Child<QCheckBox>(dlg, name);
                    ASSERT_NE(c, nullptr) << name;
                    EXPECT_EQ(c->text(), Text(text));
                    // the type's size is too small for these words in English: the host grows
                    EXPECT_GE(c->width(), c->sizeHint().width()) << name;
                }
            });
        Run([&] { OpenJt808VehicleWindow(19, fleetbase::VehicleId(1), session, nullptr); },
            [&](portui::CDialog& dlg) {
                EXPECT_EQ(Child<QRadioButton>(dlg, "lock")->text(), Text(83110));
                EXPECT_EQ(Child<QRadioButton>(dlg, "unlock")->text(), Text(83111));
            });
    }
    // The language belongs to the whole process, and other tests here compare status lines with
    // English literals.
    CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
}

TEST_F(Jt808Window, TypesNotMadeHereAreRefusedWithANotice) {
    const _tagGPSVehicleAlarm alarm = AlarmOf("D100", "GUID-0003");
    // No modal script is set, since a refused type opens no dialog. Neither 32 nor 0 is among the
    // types made: 11, 12, 19 and 35.
    EXPECT_FALSE(OpenJt808Window(32, alarm, session, nullptr));
    EXPECT_FALSE(OpenJt808VehicleWindow(0, fleetbase::VehicleId(1), session, nullptr));
    // One notice for each refusal, whether the window was asked for with an alarm or with a
    // vehicle.
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0], Text(90002));
    EXPECT_TRUE(fleetsim::Jt808Bodies(sim->mgr()).empty());
}

}  // namespace
