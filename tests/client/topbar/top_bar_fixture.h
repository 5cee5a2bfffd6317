#pragma once
// The top bar made over a plain main window, with a host that records what the bar
// asked of the main window.
#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>

#include <memory>
#include <utility>
#include <vector>

#include "client/topbar/dlg_top_tag.h"
#include "topbar_fixture.h"

namespace topbartest {

using portui::CWnd;
using portui::WS_POPUP;
using portui::SW_SHOW;

// The main window as the bar sees it: what it was asked to do.
class RecordingHost : public fdtopbar::ITopTagHost {
public:
    void SwitchLayout(int type, int subType) override { switches.emplace_back(type, subType); }
    void ToggleFullScreen() override { ++fullScreens; }
    void RequestRestart() override { ++restarts; }
    QString LoginUserName() const override { return QStringLiteral("admin"); }
    int AccountKind() const override { return accountKind; }
    std::string WebUrlSession(int) const override { return {}; }
    void RunSystemSet(CWnd*) override { ++systemSets; }
    void RunDevConfigFuel(CWnd*) override { ++fuelConfigs; }
    fdalarm::IAlarmEdition* AlarmEdition() const override { return nullptr; }
    std::vector<std::pair<int, int>> switches;
    int fullScreens = 0, restarts = 0, systemSets = 0, fuelConfigs = 0, accountKind = 0;
};

class TopBar : public TopbarFixture {
protected:
    void Make() {
        ASSERT_TRUE(main.Create(nullptr, QRect(0, 0, 1200, 700), 0, WS_POPUP));
        bar = std::make_unique<fdtopbar::CDlgTopTag>(host);
        ASSERT_TRUE(bar->CreateBar(&main));
        bar->MoveWindow(0, 0, 1200, 68);
        main.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        if (bar && bar->widget()) bar->DestroyWindow();
        if (main.widget()) main.DestroyWindow();
        TopbarFixture::TearDown();
    }
    CWnd main;
    RecordingHost host;
    std::unique_ptr<fdtopbar::CDlgTopTag> bar;
    std::vector<std::pair<int, int>>& switches = host.switches;
};

// A mouse move inside a shown menu, at a screen point.
inline void MoveTo(QMenu* menu, QPoint global) {
    QMouseEvent e(QEvent::MouseMove, QPointF(menu->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &e);
}

}  // namespace topbartest
