#pragma once
// Sending the parameters edited in a configuration plug-in to many devices that are
// not reachable now: the plug-in writes the changed (or all) parameters into a file,
// the file goes to the central server as an offline device configuration file and is
// assigned to every checked vehicle's main device as an offline task.
#include <string>

#include "client/devcmd/config/cfg_plugin.h"
#include "ofl_sender_base.h"

namespace fdofl {

class CDlgSendOfflineDevConf : public COflSendBase {
public:
    enum { IDD = 453 };
    static constexpr portui::UINT IDC_GROUP = 1204, IDC_CHANGED = 1202, IDC_ALL = 1203;

    CDlgSendOfflineDevConf(fdcfg::CPluginDeviceConfigEntity* plugin, const std::wstring& changedPath,
                           const std::wstring& allPath, IOflHistoryPage& history, portui::CWnd* parent = nullptr);

protected:
    bool PrepareSend(std::string& path, std::string& versionName, int& kind) override;
    void InitOwnControls() override;

private:
    fdcfg::CPluginDeviceConfigEntity* plugin_;
    std::wstring path1_, path2_;
};

// Runs the sender modally for the plug-in and its two parameter files; true when it
// ended with OK (it never does: it is closed with the close button).
bool ShowSendOfflineDevConf(fdcfg::CPluginDeviceConfigEntity* plugin, const std::wstring& changedPath,
                            const std::wstring& allPath, IOflHistoryPage& history, portui::CWnd* parent = nullptr);

}  // namespace fdofl
