// The configuration plug-in of the operator's day for text-protocol recorders of
// factory type 57: a plug-in in file mode, as the parameter dialog runs it when the device's
// configuration file is fetched before the pages show. Its page shows two values of
// that file (the SIM card number of [device] and the name of [channel1]) in edit
// boxes; saving writes the whole file again with the values the boxes hold.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/devcmd/config/cfg_plugin_api.h"
#include "port/ui/portui.h"

#define CFG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace portui;

constexpr int kProtocol = 1, kFactoryType = 57;
constexpr UINT kViewTemplate = 23457, kViewId = 1000;

struct Field {
    const char* section;
    const char* key;
    UINT edit;
};
// the page's edit boxes: the SIM card number and the first channel's name
constexpr Field kFields[] = {{"device", "sim", 1101}, {"channel1", "name", 1102}};

// The file the page shows, line by line, and where each field's value sits in it.
struct Loaded {
    std::vector<std::string> lines;
    int at[2] = {-1, -1};
    std::string values[2];
} g_file;

CWnd* g_view = nullptr;

void Load(const char* path) {
    g_file = Loaded{};
    std::ifstream in(path ? path : "", std::ios::binary);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[' && line.back() == ']') section = line.substr(1, line.size() - 2);
        for (int i = 0; i < 2; ++i) {
            const std::string prefix = std::string(kFields[i].key) + "=";
            if (g_file.at[i] < 0 && section == kFields[i].section && line.rfind(prefix, 0) == 0) {
                g_file.at[i] = int(g_file.lines.size());
                g_file.values[i] = line.substr(prefix.size());
            }
        }
        g_file.lines.push_back(line);
    }
}

// The value the page's box holds (the loaded value when there is no page).
std::string Shown(int i) {
    CWnd* edit = g_view ? g_view->GetDlgItem(kFields[i].edit) : nullptr;
    return edit ? edit->GetWindowText().toStdString() : g_file.values[i];
}

bool Changed() {
    for (int i = 0; i < 2; ++i)
        if (g_file.at[i] >= 0 && Shown(i) != g_file.values[i]) return true;
    return false;
}

bool Write(const char* path) {
    if (!path || !*path || g_file.lines.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (size_t n = 0; n < g_file.lines.size(); ++n) {
        std::string line = g_file.lines[n];
        for (int i = 0; i < 2; ++i)
            if (g_file.at[i] == int(n)) line = std::string(kFields[i].key) + "=" + Shown(i);
        out << line << '\n';
    }
    return bool(out.flush());
}

class View final : public CDialog {
public:
    explicit View(CWnd* parent) : CDialog(kViewTemplate, parent) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        for (int i = 0; i < 2; ++i) SetDlgItemText(kFields[i].edit, QString::fromStdString(g_file.values[i]));
        return TRUE;
    }
    void OnDestroy() override {
        if (g_view == this) g_view = nullptr;
        CDialog::OnDestroy();
    }
    void PostNcDestroy() override { delete this; }
};

void RegisterView() {
    static const bool done = [] {
        using K = CtlKind;
        RegisterDialogTemplate({kViewTemplate, 300, 80, QString(), WS_CHILD, {
            {1001, K::Static, QStringLiteral("SIM card number"), 8, 10, 90, 10},
            {kFields[0].edit, K::Edit, QString(), 100, 8, 150, 14},
            {1002, K::Static, QStringLiteral("Name of channel 1"), 8, 30, 90, 10},
            {kFields[1].edit, K::Edit, QString(), 100, 28, 150, 14}}});
        return true;
    }();
    (void)done;
}

}  // namespace

CFG_EXPORT int MDVR_SetConfigFunction(MDVR_ParamExchangeCB, MDVR_CfgFileCB, void*) { return 1; }
CFG_EXPORT int MDVR_IsLoadConfigFile() { return 1; }
CFG_EXPORT int MDVR_GetDisplayWidth() { return 0; }
CFG_EXPORT int MDVR_GetDisplayHeight() { return 0; }
CFG_EXPORT int MDVR_SetLangPath(const char*) { return 1; }
CFG_EXPORT int MDVR_IsEnableDll(int protocol, int factoryType, int kind) {
    return protocol == kProtocol && factoryType == kFactoryType && kind == 0;
}
CFG_EXPORT int MDVR_DllPreTranslateMessage(void*) { return 0; }
CFG_EXPORT int MDVR_ActivePage() { return 1; }

CFG_EXPORT intptr_t MDVR_DisplayConfig(uintptr_t parent, const char* path) {
    Load(path);
    CWnd* host = CWnd::FromHandle(HWND(parent));
    if (!host) return 0;
    RegisterView();
    auto* view = new View(host);
    if (!view->Create(kViewTemplate, host)) {
        delete view;
        return 0;
    }
    view->SetDlgCtrlID(kViewId);
    view->MoveWindow(host->GetClientRect());
    view->ShowWindow(SW_SHOW);
    g_view = view;
    return intptr_t(view->GetSafeHwnd());
}

// The changed parameters: the whole file with the boxes' values, when one changed.
CFG_EXPORT int MDVR_SaveLocalCfgFile(const char* path, int) { return Changed() && Write(path) ? 1 : 0; }
CFG_EXPORT int MDVR_SaveLocalCfgFileAll(const char* path, int) { return Write(path) ? 1 : 0; }
