#pragma once
// The offline task of one device (CDlgOflTask): the file the device fetches the next
// time it can, shown with its versions and the time the task was set; the file is
// chosen from the server's offline files, and the task saved, deleted or copied to
// other devices.
#include <QtCore/QString>

#include <string>
#include <vector>

#include "foundation/controls/cx_button_kinds.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/dlg_popup_base.h"
#include "ofl_records.h"
#include "platlink/platlink.h"

namespace fdofl {

class CDlgOflTask : public fdui::CDlgPopupBase {
public:
    enum { IDD = 413 };
    static constexpr portui::UINT IDC_FILE = 1000, IDC_VERSION_NAME = 1001, IDC_VERSION_NUMBER = 1002,
                                  IDC_TIME = 1004, IDC_COPY = 1014, IDC_SAVE = 3, IDC_GET_FILE = 1090,
                                  IDC_CANCEL = 1554, IDC_REFRESH = 1543, IDC_DELETE = 1089;
    static constexpr portui::UINT WM_COMMAND_MSG = portui::WM_USER + 6400, WM_QUERY_MSG = portui::WM_USER + 6401;

    explicit CDlgOflTask(portui::CWnd* parent = nullptr);
    ~CDlgOflTask() override;

    void SetDevIDNO(const fleetbase::DeviceIdno& idno);
    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;

    void OnGetFile();
    void OnSave();
    void OnCopy();
    void OnDelete();
    void OnRefresh();
    void Query();
    void SetTitleState(const QString& extra);

    const _tagOflDevTask& task() const { return task_; }
    const _tagOflFileInfo& file() const { return file_; }
    bool taskExists() const { return taskExists_; }
    bool busy() const { return query_ || command_; }
    const QString& titleText() const { return title_; }

private:
    void OnQueryMessage(int type, portui::LPARAM lParam);
    // `noCommand`: the platform client gave no command object (a failure at once).
    void OnCommandMessage(int message, bool noCommand = false);
    void ShowTask();
    void EnableControls(bool on);
    void ReleaseQuery();
    void ReleaseCommand();

    QString title_;
    PLATLINK_HANDLE query_ = 0, command_ = 0;
    bool loaded_ = false, deletePending_ = false, savePending_ = false, taskExists_ = false;
    OflTime saveTime_;
    _tagOflDevTask task_;
    _tagOflFileInfo file_;
    std::vector<char> idnos_;  // 32-byte identities of the last copy or delete
    fleetbase::DeviceIdno idno_;
    fdui::CCxTextButton copy_, save_, getFile_, cancel_, refresh_, delete_;
};

// Runs the offline task window of the device modally.
void ShowOflTask(const fleetbase::DeviceIdno& deviceIdno, portui::CWnd* parent = nullptr);

}  // namespace fdofl
