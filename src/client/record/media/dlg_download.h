#pragma once
// The small progress dialog that runs one download: either a download object (a
// snapshot; the dialog may stay hidden and tells the main window of the end with
// 0x7E9, which then ends it and frees the object) or a recording-file download, run
// modally, whose end code tells the caller the result (IDOK finished, IDCANCEL failed
// or stopped).
#include <string>

#include "client/record/down_file.h"
#include "down_snapshot.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "port/gps_file.h"

namespace fdrecord {

class CDlgDownload : public fdui::CDlgPopupBase {
public:
    static constexpr portui::UINT IDD = 177;
    static constexpr portui::UINT IDC_TEXT = 1110;

    explicit CDlgDownload(portui::CWnd* parent = nullptr);
    ~CDlgDownload() override;

    // A file download run when the dialog opens (nothing is owned).
    void SetDownload(CDownFile* down, const _tagGPSFile& file, const std::string& localPath);
    // A download object run when the dialog opens (not owned).
    void SetObject(CDownObject* object) { object_ = object; }
    // Where an object's end goes (nothing is posted unless it is set).
    void SetEndWindow(portui::HWND wnd) { endWnd_ = wnd; }

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    portui::LRESULT OnRunObject(portui::LPARAM l);
    portui::LRESULT OnDownNotify(portui::WPARAM w, portui::LPARAM l);
    void StopAll();
    void PostEnd(int code);

    fdui::CCxTextButton stop_;
    CDownObject* object_ = nullptr;
    CDownFile* down_ = nullptr;
    _tagGPSFile file_;
    std::string path_;
    portui::HWND endWnd_ = 0;
    bool ended_ = false;
};

}  // namespace fdrecord
