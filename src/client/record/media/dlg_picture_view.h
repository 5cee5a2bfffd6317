#pragma once
// One picture in a large zoomable view (wheel zooms, dragging moves a picture larger
// than the window), with a button that saves a copy where the operator chooses.
#include <string>

#include "client/alarm/ui/pic_zoom_ctrl.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

namespace fdrecord {

class CDlgPictureView : public fdui::CDlgPopupBase {
public:
    static constexpr portui::UINT IDD = 20125, IDC_PICTURE = 1001, IDC_SAVE = 1002;
    explicit CDlgPictureView(portui::CWnd* parent = nullptr);

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnCancel() override;

    // Loads and shows the picture; false when it does not load.
    bool ShowPicture(const std::string& path);
    const std::string& PicturePath() const { return path_; }
    CPicZoomCtrl& Picture() { return picture_; }
    // Copies the shown picture to `target`; false when nothing is shown or the copy failed.
    bool SaveTo(const std::string& target);

private:
    void OnSave();

    CPicZoomCtrl picture_;
    fdui::CCxTextButton save_;
    std::string path_;
};

}  // namespace fdrecord
