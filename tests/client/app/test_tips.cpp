// The message tip and the countdown tip as windows; the main window's guard
// against a second equal tip and its settings-change questions.
#include <QtWidgets/QLabel>

#include "app_fixture.h"
#include "client/app/dlg_countdown_tip.h"
#include "client/controls/dlg_msg_tip.h"

using namespace fdapptest;
using namespace portui;

TEST_F(AppFixture, MessageTipSizeAndKeysByStyle) {
    struct Case {
        int style;
        int key;
        int result;
    } cases[] = {{0, Qt::Key_Escape, IDOK}, {4, Qt::Key_Escape, IDYES}, {1, Qt::Key_Escape, IDCANCEL},
                 {1, Qt::Key_Return, IDOK}, {3, Qt::Key_Space, IDYES}};
    for (const auto& c : cases) {
        fdclient::CDlgMsgTip tip(c.style);
        tip.SetMsg(QString(250, QLatin1Char('x')), QStringLiteral("caption"));
        QSize size;
        uitest::ScriptNextModal([&](CDialog& d) {
            size = d.GetWindowRect().size();
            uitest::PressKey(d, c.key);
        });
        EXPECT_EQ(tip.DoModal(), c.result) << c.style << " " << c.key;
        EXPECT_EQ(size, QSize((100 + 20) * 6, 3 * 13 + 135)) << c.style;
    }
    // style 3 has its No button
    fdclient::CDlgMsgTip tip(3);
    tip.SetMsg(QStringLiteral("<b>plain</b>"), QString());
    uitest::ScriptNextModal(uitest::PressButton(7));
    EXPECT_EQ(tip.DoModal(), IDNO);
}

// What a countdown tip did to the program.
struct CountdownActions final : fdapp::ICountdownActions {
    void CloseAll() override { closedAll = true; }
    void TouchInput() override { touched = true; }
    bool closedAll = false, touched = false;
};

TEST_F(AppFixture, CountdownTipCountsAndActsByKind) {
    // a call request left alone ends declined and posts nothing
    CountdownActions acts;
    fdapp::CDlgCountdownTip call(acts);
    call.SetType(fdapp::CDlgCountdownTip::kCall);
    call.SetParam(7);
    call.SetText1(QStringLiteral("<b>Bus 101</b><img src=\"http://x/y.png\">"));
    call.SetText2(QStringLiteral("12:00"));
    QStringList lines;
    bool plain = false;
    uitest::ScriptNextModal([&](CDialog& d) {
        // a device's name is shown as it is, never as markup
        auto* label = qobject_cast<QLabel*>(d.GetDlgItem(1076)->widget());
        plain = label && label->textFormat() == Qt::PlainText && label->text().contains(QStringLiteral("<b>"));
        lines << d.GetDlgItemText(1077);
        for (int i = 0; i < 3; ++i) {
            uitest::FireTimer(d, 4095);
            lines << d.GetDlgItemText(1077);
        }
        uitest::FireTimer(d, 255);
    });
    EXPECT_EQ(call.DoModal(), IDCANCEL);
    EXPECT_TRUE(plain);
    EXPECT_FALSE(acts.closedAll);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("10")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("7")));
    // idle logout: Cancel keeps the program and restarts the idle time
    fdapp::CDlgCountdownTip idle(acts);
    idle.SetType(fdapp::CDlgCountdownTip::kIdleLogout);
    uitest::ScriptNextModal(uitest::PressButton(2));
    EXPECT_EQ(idle.DoModal(), IDCANCEL);
    EXPECT_TRUE(acts.touched);
    EXPECT_FALSE(acts.closedAll);
    // ... and the end of its countdown closes everything
    CountdownActions acts2;
    fdapp::CDlgCountdownTip idle2(acts2);
    idle2.SetType(fdapp::CDlgCountdownTip::kIdleLogout);
    uitest::ScriptNextModal([](CDialog& d) { uitest::FireTimer(d, 255); });
    EXPECT_EQ(idle2.DoModal(), IDOK);
    EXPECT_TRUE(acts2.closedAll);
    EXPECT_FALSE(acts2.touched);
}

TEST_F(AppFixture, EqualModalTipsAreNotOpenedTwice) {
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000));
    int second = -1, other = -1;
    uitest::ScriptNextModal([&](CDialog& d) {
        second = main->ShowCountdownTip(2, 0, true, 7, QStringLiteral("Bus"), QStringLiteral("now"));
        // a call from another device opens its own tip
        uitest::ScriptNextModal(uitest::PressButton(2));
        other = main->ShowCountdownTip(2, 0, true, 8, QStringLiteral("Van"), QStringLiteral("now"));
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(main->ShowCountdownTip(2, 0, true, 7, QStringLiteral("Bus"), QStringLiteral("now")), IDCANCEL);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(other, IDCANCEL);
    // settings that need a restart
    EXPECT_EQ(main->AskSettingChange(0, 3), IDNO);
    main->RestartIfSettingsPending();
    uitest::RunPosted();
    EXPECT_TRUE(main->m_hWnd);  // nothing pending: no restart, no close
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
}
