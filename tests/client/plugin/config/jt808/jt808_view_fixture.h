#pragma once
// The JT/T 808 configuration plug-in as the client runs it: loaded from the program
// folder, chosen for a terminal by the device parameter dialog, its view shown in the
// dialog and its pages exchanging parameter lists with the simulator's terminal. The
// fixture and helpers of its tests.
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

namespace jt808view {

using fdcfg::CDlgParamerConf;
using fdcfg::CPluginDeviceConfigMgr;
using portui::CDialog;
using portui::CWnd;

constexpr portui::UINT kTipDialog = 1008, kTipText = 1001, kPageBase = 20000;
constexpr portui::UINT kDevice = 1000, kMonitor = 1003, kCar = 1004, kServer = 1005, kAlarm = 1006, kPhoto = 1007,
                       kRegion = 1008;

// The plug-in's own texts, from its language file.
inline QString P(int id) {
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

inline std::vector<uint8_t> Be(uint32_t v, int n) {
    std::vector<uint8_t> out;
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
    return out;
}
inline std::vector<uint8_t> Str(const std::string& s) { return {s.begin(), s.end()}; }

// The data of a recorded request record.
inline std::vector<uint8_t> Data(const fleetsim::ConfigExchange& e) {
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

}  // namespace jt808view
