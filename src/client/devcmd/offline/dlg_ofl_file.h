/*
 * Both dialogs are used the same way: the device identity is set first, the dialog is run modally,
 * and the result is read through the accessors afterwards. Platform callbacks reach them only
 * through their own window messages, so the members are changed on the window's thread. Each owns
 * one platform handle, which is closed with the window or, at the latest, in the destructor.
 */
#pragma once
// The offline files the central server holds for one device's family in a time range
// (CDlgOflFile): listed, filtered by name, one chosen with a double-click; and the
// upload of a new offline file with its version texts (CDlgOflFileAdd).
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <memory>
#include <string>
#include <vector>

#include "client/controls/my_edit_browse_ctrl.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "ofl_records.h"
#include "platlink/platlink.h"

namespace fdofl {

class CDlgOflFile : public fdui::CDlgPopupBase {
public:
    enum { IDD = 417 };
    static constexpr portui::UINT IDC_NAME = 1000, IDC_BEGIN = 1222, IDC_END = 1223, IDC_REFRESH = 1089,
                                  IDC_UPLOAD = 1014, IDC_DELETE = 1004, IDC_LIST = 1414, IDC_NAME_LABEL = 1570,
                                  IDC_HINT = 1571;
    // Public because the callback that posts it is a free function outside the class.
    static constexpr portui::UINT WM_QUERY_MSG = portui::WM_USER + 6656;
    // The order is the column order of the list control.
    enum Column { kNumber, kName, kVersionName, kVersionNumber, kStored };

    explicit CDlgOflFile(portui::CWnd* parent = nullptr);
    ~CDlgOflFile() override;

    // Has to be called before the dialog runs, since OnInitDialog starts a query with this
    // identity at once.
    void SetDevIDNO(const fleetbase::DeviceIdno& idno);
    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;
    void DoDataExchange(portui::CDataExchange* dx) override;

    void Query();
    void OnUploadFile();
    void SetTitleState(const QString& extra);

    // The file chosen by a double-click (zero until one is chosen).
    const _tagOflFileInfo& chosen() const { return chosen_; }
    int rowCount() const { return int(rows_.size()); }
    // The pointer holds until the rows are cleared by the next query or by closing the window.
    const _tagOflFileInfo* row(int index) const;
    QString Cell(int row, int column) const;
    void Choose(int row);
    bool querying() const { return querying_; }
    QDateTime begin() const { return begin_; }
    QDateTime end() const { return end_; }
    // Meant for the time before the dialog runs; afterwards Query takes the range from the date
    // controls again.
    void SetRange(const QDateTime& begin, const QDateTime& end) { begin_ = begin, end_ = end; }
    void SetNameFilter(const QString& filter) { name_ = filter; }
    portui::CListCtrl& list() { return list_; }

private:
    void OnQueryMessage(int type, portui::LPARAM lParam);
    void ClearRows();
    void CloseQuery();
    void EnableControls(bool enable);

    fleetbase::DeviceIdno idno_;
    QDateTime begin_, end_;
    QString name_;
    PLATLINK_HANDLE query_ = 0;
    // Separate from query_, which stays non-zero after the last record until the query is closed.
    bool querying_ = false;
    _tagOflFileInfo chosen_;
    // Each row has its own allocation, so growth of the vector does not move rows already handed
    // out.
    std::vector<std::unique_ptr<_tagOflFileInfo>> rows_;
    portui::CListCtrl list_;
    fdui::CCxTextButton refresh_, upload_, delete_;
};

class CDlgOflFileAdd : public fdui::CDlgPopupBase {
public:
    enum { IDD = 419 };
    static constexpr portui::UINT IDC_FILE = 1547, IDC_VERSION_NAME = 1000, IDC_VERSION_NUMBER = 1001,
                                  IDC_UPLOAD = 1199, IDC_CANCEL = 1554;
    static constexpr portui::UINT WM_UPLOAD_MSG = portui::WM_USER + 6912;

    explicit CDlgOflFileAdd(portui::CWnd* parent = nullptr);
    ~CDlgOflFileAdd() override;

    void SetDevIDNO(const fleetbase::DeviceIdno& idno);
    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;
    void DoDataExchange(portui::CDataExchange* dx) override;

    void OnFileChosen();
    void OnUpload();
    void SetTitleState(const QString& extra);

    PLATLINK_HANDLE handle() const { return upload_; }
    const QString& titleState() const { return state_; }
    // The record and path of the last upload started.
    const _tagOflUploadInfo& record() const { return info_; }
    // UTF-8, with forward slashes whatever the operator picked.
    const std::string& sentPath() const { return sentPath_; }
    CMyEditBrowseCtrl& fileEdit() { return file_; }

private:
    void OnUploadMessage(int message, int value);
    void CloseUpload();
    void EnableControls(bool enable);

    fleetbase::DeviceIdno idno_;
    QString path_, versionName_, versionNumber_;
    // Zero means no upload; messages that arrive then are treated as late ones.
    PLATLINK_HANDLE upload_ = 0;
    // Time of the last progress shown in the title, or of construction before that.
    uint32_t tick_ = 0;
    QString state_;
    // False until the first SetTitleState, when state_ does not yet describe the title.
    bool stateSet_ = false;
    _tagOflUploadInfo info_;
    std::string sentPath_;
    CMyEditBrowseCtrl file_;
    fdui::CCxTextButton uploadButton_, cancel_;
};

}  // namespace fdofl
