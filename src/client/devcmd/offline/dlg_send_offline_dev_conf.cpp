/*
 * Supplies the device-configuration part of a common send dialog: its texts, its two choices and
 * the preparation of the file. The plug-in, when there is one, first writes the parameters to the
 * chosen path, and the result is then checked before path, version name and kind are handed back
 * through the output arguments.
 */
#include "dlg_send_offline_dev_conf.h"

#include <cstdio>

#include "client/controls/msg_tip.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/codepage.h"

namespace fdofl {

using namespace portui;

namespace {

// The parameter file is there to be read and holds parameters (a plug-in may answer
// success and write nothing: the file made ready for it is then still empty).
bool Readable(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const bool written = std::fgetc(f) != EOF;
    std::fclose(f);
    return written;
}

}  // namespace

CDlgSendOfflineDevConf::CDlgSendOfflineDevConf(fdcfg::CPluginDeviceConfigEntity* plugin,
                                               const std::wstring& changedPath, const std::wstring& allPath,
                                               IOflHistoryPage& history, CWnd* parent)
    : COflSendBase(IDD, history, parent), plugin_(plugin), path1_(changedPath), path2_(allPath) {}

void CDlgSendOfflineDevConf::InitOwnControls() {
    SetWindowText(Tx(60014));
    SetDlgItemText(IDC_GROUP, Tx(60028));
    SetDlgItemText(IDC_CHANGED, Tx(60029));
    SetDlgItemText(IDC_ALL, Tx(60030));
    // Sending only the changed parameters is the default choice.
    CheckDlgButton(IDC_CHANGED, 1);
    CheckDlgButton(IDC_ALL, 0);
}

// The outputs can be relied on only when this returns true; path may already be set when it fails.
bool CDlgSendOfflineDevConf::PrepareSend(std::string& path, std::string& versionName, int& kind) {
    const std::vector<int> rows = CheckedRows();
    if (rows.empty()) {
        fdclient::ShowMsgTipById(40202);
        return false;
    }
    const bool all = IsDlgButtonChecked(IDC_ALL) != 0;
    const std::wstring& file = all ? path2_ : path1_;
    if (plugin_) {
        // The file must be written before it is tested below. Without a plug-in, the file already
        // at the path is used.
        const int saved = all ? plugin_->SaveLocalCfgFileAll(&file, 1) : plugin_->SaveLocalCfgFile(&file, 1);
        if (!saved) {
            // nothing changed (changed parameters), or the file could not be written
            fdclient::ShowMsgTipById(all ? 40226 : 60027);
            return false;
        }
    }
    path = port::WideToUtf8(file);
    if (file.empty() || !Readable(path)) {
        fdclient::ShowMsgTipById(40226);
        return false;
    }
    // The rows are known not to be empty here. With several rows checked, the first one's vehicle
    // supplies the name for all.
    versionName = port::WideToUtf8(COMMONVEHICLE_GetDevStr(RowVehicle(rows.front()), 2));
    kind = kOflKindDevConf;
    return true;
}

bool ShowSendOfflineDevConf(fdcfg::CPluginDeviceConfigEntity* plugin, const std::wstring& changedPath,
                            const std::wstring& allPath, IOflHistoryPage& history, CWnd* parent) {
    CDlgSendOfflineDevConf dlg(plugin, changedPath, allPath, history, parent);
    return dlg.DoModal() == IDOK;
}

}  // namespace fdofl
