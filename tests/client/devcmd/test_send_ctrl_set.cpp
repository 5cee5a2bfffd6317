// The vehicle control confirmation: the operator's password travels exactly (as the
// digest of its bytes in the platform's code page) or is refused with its field
// named; a command that cannot go is said; Esc and Enter in the password box end the
// confirmation as they should.
#include <gtest/gtest.h>

#include <QtWidgets/QLineEdit>

#include <functional>
#include <string>
#include <vector>

#include "client/controls/pass_keys.h"
#include "client/devcmd/dlg_send_ctrl_set.h"
#include "devcmd_fixture.h"
#include "device_commands.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "platlink/platlink.h"

namespace {

using portui::CDialog;

class ControlConfirmTest : public devcmdtest::DevCmdTest {};

TEST_F(ControlConfirmTest, ACommandGoesExactlyOrIsRefusedAndSaid) {
    const QString passwordRefusal = Text(40090).replace(QStringLiteral("%s"), Text(10102));
    struct Case {
        const char* what;
        QString password;
        bool session;        // the platform client still works
        bool sent;           // the command reached the device
        QString digest;      // of the password's bytes, when sent
        bool dialogStays;    // OK is refused and the confirmation stays open
        std::function<QString()> tip;  // what the operator is told; empty: nothing
    } cases[] = {
        {"plain", QStringLiteral("admin"), true, true, "21232F297A57A5A743894A0E4A801FC3", false, {}},
        // a character the code page holds goes as its bytes there (GBK: B2 E2)
        {"code page", QString::fromUtf8("\u6D4B1"), true, true, "", false, {}},
        // a character it lacks: never the digest of "p?ss"
        {"outside the code page", QString::fromUtf8("p\u0E01ss"), true, false, "", true,
         [&] { return passwordRefusal; }},
        // the platform client refuses at once (the session is gone): said, not swallowed;
        // the last row, the session stays gone
        {"no session", QStringLiteral("admin"), false, false, "", false,
         [] { return QString::fromStdWString(IDIRErrorString(101)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tips.clear();
        const size_t before = fleetsim::ControlCommands(sim->mgr()).size();
        if (!c.session) {
            // the platform ends the session: every command is refused at once
            ASSERT_TRUE(sim->SendPush(7));
            ASSERT_TRUE(uitest::RunUntil([] {
                char host[256], session[256];
                unsigned short port = 0;
                return PLATLINK_GetDirSvr(host, sizeof host, &port, session, sizeof session) != 0;
            }, 5000));
        }
        bool stayed = false;
        uitest::ScriptNextModal([&](CDialog& d) {
            d.SetDlgItemText(fddevcmd::CDlgSendCtrlSet::IDC_PASSWORD, c.password);
            d.OnOK();
            stayed = d.GetSafeHwnd() && d.IsWindowVisible();
            if (c.dialogStays) d.EndDialog(portui::IDCANCEL);
        });
        const uint32_t code = fddevcmd::PackControlCode(14, 1, -1);
        const bool ok = fddevcmd::ConfirmAndSendControl(nullptr, fleetbase::VehicleId(1), fleetbase::DeviceIdno("D100"), code);
        EXPECT_EQ(ok, c.sent);
        EXPECT_EQ(stayed, c.dialogStays);
        if (c.sent) {
            ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::ControlCommands(sim->mgr()).size() > before; }, 5000));
            const auto sent = fleetsim::ControlCommands(sim->mgr()).back();
            EXPECT_EQ(sent.device, "D100");
            EXPECT_EQ(sent.code, code);
            if (!c.digest.isEmpty()) EXPECT_EQ(QString::fromStdString(sent.passwordDigest), c.digest);
            else EXPECT_EQ(sent.passwordDigest.size(), 32u);
            EXPECT_TRUE(tips.empty());
        } else {
            uitest::RunPosted(300);
            EXPECT_EQ(fleetsim::ControlCommands(sim->mgr()).size(), before);
            ASSERT_EQ(tips.size(), 1u);
            const QString expected = c.tip();
            if (!expected.isEmpty()) EXPECT_EQ(tips[0], expected);
            else EXPECT_FALSE(tips[0].isEmpty());
        }
    }
    // no device to send to: said before anything opens
    tips.clear();
    EXPECT_FALSE(fddevcmd::ConfirmAndSendControl(nullptr, fleetbase::VehicleId(1), fleetbase::DeviceIdno(""), 14));
    EXPECT_EQ(tips.size(), 1u);
}

// Esc in the password box cancels, Enter confirms: the confirmation takes both keys
// before the program's own key handling, which keeps them from other dialogs.
TEST_F(ControlConfirmTest, EscCancelsAndEnterConfirmsFromThePasswordBox) {
    struct Case {
        int key;
        QString password;
        portui::INT_PTR result;
    } cases[] = {
        {portui::VK_ESCAPE, QStringLiteral("admin"), portui::IDCANCEL},
        {portui::VK_RETURN, QStringLiteral("admin"), portui::IDOK},
    };
    for (const Case& c : cases) {
        fddevcmd::CDlgSendCtrlSet dlg;
        dlg.m_vehicleId = fleetbase::VehicleId(1);
        dlg.SetControl(14, 1);
        bool taken = false;
        uitest::ScriptNextModal([&](CDialog& d) {
            d.SetDlgItemText(fddevcmd::CDlgSendCtrlSet::IDC_PASSWORD, c.password);
            portui::MSG msg{};
            msg.hwnd = d.GetDlgItem(fddevcmd::CDlgSendCtrlSet::IDC_PASSWORD)->m_hWnd;
            msg.message = portui::WM_KEYDOWN;
            msg.wParam = portui::WPARAM(c.key);
            taken = d.PreTranslateMessage(&msg) != portui::FALSE;
            if (d.GetSafeHwnd() && d.IsWindowVisible()) d.EndDialog(portui::IDABORT);  // the key did nothing
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.key;
        EXPECT_TRUE(taken) << c.key;
    }
}

// While the confirmation is open the program passes Esc and Enter on to it (in full
// screen Esc would otherwise leave full screen); once it is closed, however, neither
// is passed on any more.
TEST_F(ControlConfirmTest, EscAndEnterArePassedOnOnlyWhileTheConfirmationIsOpen) {
    struct Case {
        int key;
        portui::INT_PTR result;
    } cases[] = {
        {portui::VK_RETURN, portui::IDOK},
        {portui::VK_ESCAPE, portui::IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_FALSE(fdclient::PassEsc());
        ASSERT_FALSE(fdclient::PassEnter());
        fddevcmd::CDlgSendCtrlSet dlg;
        dlg.m_vehicleId = fleetbase::VehicleId(1);
        dlg.SetControl(14, 1);
        bool escWhileOpen = false, enterWhileOpen = false;
        uitest::ScriptNextModal([&](CDialog& d) {
            escWhileOpen = fdclient::PassEsc();
            enterWhileOpen = fdclient::PassEnter();
            d.SetDlgItemText(fddevcmd::CDlgSendCtrlSet::IDC_PASSWORD, QStringLiteral("admin"));
            portui::MSG msg{};
            msg.hwnd = d.GetDlgItem(fddevcmd::CDlgSendCtrlSet::IDC_PASSWORD)->m_hWnd;
            msg.message = portui::WM_KEYDOWN;
            msg.wParam = portui::WPARAM(c.key);
            d.PreTranslateMessage(&msg);
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_TRUE(escWhileOpen);
        EXPECT_TRUE(enterWhileOpen);
        // closed, the dialog object still alive: the keys go back to the program
        EXPECT_FALSE(fdclient::PassEsc());
        EXPECT_FALSE(fdclient::PassEnter());
    }
}

}  // namespace
