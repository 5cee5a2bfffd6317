#pragma once
// The polling set-up dialog of one video window: the page's windows with the given
// one selected, the device tree, an empty polling list whose dwell times (15 to 300
// seconds) are edited in place, the default polling time and the preview type. It
// changes nothing in the video windows.
#include <memory>

#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/edit_list.h"

namespace fdtopbar {

inline constexpr portui::UINT IDD_VIEW_MGR = 153;
inline constexpr portui::UINT kMsgEditQuery = 0x1001, kMsgEditEnd = 0x1002;

class CDlgViewMgr : public fdui::CDlgPopupBase {
public:
    explicit CDlgViewMgr(portui::CWnd* parent = nullptr);
    void SetWndIndex(int index) { wndIndex_ = index; }
    int wndIndex() const { return wndIndex_; }
    // Opens the dialog for a window; a second open while one runs does nothing (0).
    static int Run(portui::CWnd* parent, int windowIndex);

    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;
    // A channel item (image equal to its selected image, 5 to 9) is accepted.
    static bool IsChannelItem(int image, int selectedImage);
    static bool AcceptDwell(const QString& text, int& value);
    void MoveRow(int delta);
    fdui::CEditList& list() { return list_; }
    portui::CTreeCtrl* tree() const;
    bool AddSelectedChannel();

private:
    fdui::CEditList list_;
    std::unique_ptr<portui::CImageList> images_;
    int wndIndex_ = 0;
};

}  // namespace fdtopbar
