// The device search box under the program's own application object (its key filter
// and dialog key guard), as the operator types into it: a typed name and Enter choose
// the vehicle, the dialog around the box stays open.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/app/client_app.h"
#include "client/controls/dlg_dev_combobox.h"
#include "fleetbase/fleet/common_fleet.h"

namespace {

constexpr portui::UINT kKeysDialog = 39001;

FleetHandle Vehicle(int id, const char* idno, const char* name) {
    const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
    _tagGPSDevInfo info;
    info.nID = id;
    std::strncpy(info.szIDNO, idno, 31);
    std::strncpy(info.szName, name, 31);
    info.nDevType = 1;
    COMMONVEHICLE_SetDevInfo(v, &info);
    COMMONVEHICLE_SetVehiIDNO(v, idno);
    return v;
}

// A dialog with a default button and the search box, as the panes hold one.
class CDlgWithBox : public portui::CDialog {
public:
    CDlgWithBox() : CDialog(kKeysDialog, nullptr) {
        MapMessage(WM_DEVCOMBO_SELENDOK, [this](portui::WPARAM w, portui::LPARAM) -> portui::LRESULT {
            chosen.push_back(static_cast<int>(w));
            return 0;
        });
    }
    portui::BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        box = std::make_unique<CDlgDevCombobox>(this);
        box->Create(IDD_DLG_DEV_COMBOBOX, this);
        box->MoveWindow(10, 10, 240, 30, portui::TRUE);
        box->ShowWindow(portui::SW_SHOW);
        return portui::TRUE;
    }
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }

    std::unique_ptr<CDlgDevCombobox> box;
    std::vector<int> chosen;
    int oks = 0, cancels = 0;
};

// Handles the events until `done` holds (10 s at most); the program's application is
// the only one, so the test layer's loops are not used.
template <class Done>
bool Until(Done done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A key to where the keyboard goes: the shown list, else the focus, else the edit
// (a display without a window manager may give the window no focus).
void Press(QWidget* edit, int key, const QString& text = {}) {
    QWidget* to = QApplication::activePopupWidget();
    if (to && to->focusWidget()) to = to->focusWidget();
    if (!to) to = QApplication::focusWidget();
    if (!to) to = edit;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
    QCoreApplication::processEvents();
}

// Types `name` and Enter into the box; what went wrong, one line each.
std::string TypeNameAndEnter(const QString& name, int expected) {
    static int argc = 1;
    static char program[] = "fleetdesk-search-keys";
    static char* argv[] = {program, nullptr};
    fdapp::CTavoClientApp app;
    std::unique_ptr<portui::CWinApp> winApp = app.MakeWinApp(argc, argv);
    std::vector<FleetHandle> fleet = {Vehicle(11, "V11", "truck one"), Vehicle(13, "V13", "truck three"),
                                      Vehicle(14, "V14", "van four")};
    COMMONMGRVEHI_UpdateVehiInfo(fleet.data(), static_cast<int>(fleet.size()), nullptr, 0);
    for (FleetHandle v : fleet) COMMONFACTORYVEHI_DeleteObject(v);
    using portui::CtlKind;
    portui::RegisterDialogTemplate({kKeysDialog, 300, 120, "Keys", portui::WS_POPUP, {
        {portui::IDOK, CtlKind::DefButton, "OK", 10, 100, 50, 14},
        {portui::IDCANCEL, CtlKind::Button, "Cancel", 70, 100, 50, 14},
    }});
    std::string problems;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) problems += "keys: " + what + "\n";
    };
    CDlgWithBox dlg;
    if (!dlg.Create(kKeysDialog)) return "keys: the dialog was not made\n";
    dlg.ShowWindow(portui::SW_SHOW);
    dlg.widget()->activateWindow();
    auto* combo = qobject_cast<QComboBox*>(dlg.box->Combo().widget());
    if (!combo || !combo->lineEdit()) return "keys: no search box\n";
    combo->lineEdit()->setFocus();
    QCoreApplication::processEvents();
    for (QChar c : name) {
        Press(combo->lineEdit(), c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A + (c.toUpper().unicode() - 'A'), QString(c));
        Until([&] { return !dlg.box->IsSearching(); });
    }
    check(combo->lineEdit()->text() == name, "the typed text is \"" + combo->lineEdit()->text().toStdString() + "\"");
    Press(combo->lineEdit(), Qt::Key_Return, QStringLiteral("\r"));
    Until([&] { return !dlg.box->IsSearching(); });
    QCoreApplication::processEvents();
    check(dlg.chosen == (expected ? std::vector<int>{expected} : std::vector<int>{}),
          "Enter chose " + std::to_string(dlg.chosen.size()) + " vehicles" +
              (dlg.chosen.empty() ? std::string() : ", the first " + std::to_string(dlg.chosen.front())));
    if (expected) check(QApplication::activePopupWidget() == nullptr, "Enter left the list open");
    check(dlg.oks == 0 && dlg.cancels == 0, "Enter closed the dialog");
    dlg.DestroyWindow();
    return problems;
}

void ExpectKeys(const QString& name, int expected) {
    // the program's application object is one per process: made in a fresh one
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string problems = TypeNameAndEnter(name, expected);
            std::fputs(problems.empty() ? "keys: all reached\n" : problems.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "keys: all reached");
}

TEST(DevComboKeys, ATypedNameAndEnterChooseItsVehicle) { ExpectKeys(QStringLiteral("van four"), 14); }

TEST(DevComboKeys, EnterOnATextOfSeveralVehiclesChoosesNone) { ExpectKeys(QStringLiteral("truck"), 0); }

}  // namespace
