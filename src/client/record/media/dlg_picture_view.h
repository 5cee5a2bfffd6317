#pragma once
// One picture in a large zoomable view (wheel zooms, dragging moves a picture larger
// than the window), with a button that saves a copy where the operator chooses.
#include <memory>
#include <string>

#include "client/alarm/ui/pic_zoom_ctrl.h"
#include "client/alarm/ui/picture_decoder.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

namespace fdrecord {

class CDlgPictureView : public fdui::CDlgPopupBase {
public:
    static constexpr portui::UINT IDD = 20125, IDC_PICTURE = 1001, IDC_SAVE = 1002;
    static constexpr portui::UINT kMsgDecoded = 0x1408;  // a CPictureDecoder::Result record
    explicit CDlgPictureView(portui::CWnd* parent = nullptr);

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnCancel() override;

    // Shows the window for the picture and decodes it on a worker (a large picture
    // never holds up the window); false when the file is no picture this window can
    // read. A picture whose data turns out not to decode is said to the operator.
    bool ShowPicture(const std::string& path);
    const std::string& PicturePath() const { return path_; }
    CPicZoomCtrl& Picture() { return picture_; }
    // Copies the shown picture to `target`; false when nothing is shown or the copy failed.
    bool SaveTo(const std::string& target);

private:
    void OnSave();
    void OnDecoded(std::unique_ptr<CPictureDecoder::Result> result);

    CPicZoomCtrl picture_;
    fdui::CCxTextButton save_;
    std::string path_;
    CPictureDecoder decoder_;
    uint32_t request_ = 0;  // the decode the window waits for (0: none)
};

}  // namespace fdrecord
