#pragma once
// The base of the client's skinned dialogs and panes: a skin image over the whole
// client area, then the derived class's items, painted in one off-screen pass. Esc and
// Enter reach the focused control but never close the dialog or press its default
// button.
#include "mem_dc_ex.h"
#include "foundation/controls/tip_smart.h"
#include "foundation/controls/img_base.h"
#include "port/ui/portui.h"

namespace fdclient {

using ::CMemDCEx;

class CSkinPngDlg : public portui::CDialog {
public:
    CSkinPngDlg(portui::UINT templateId, portui::CWnd* parent = nullptr);
    ~CSkinPngDlg() override;

    // The image over the client area; 1 without an image, 0 for an image that is not
    // valid, else the image's drawing result.
    virtual int DrawSkin(QPainter& dc);
    virtual void DrawItems(QPainter& dc);
    // Keeps the pointer (not owned); no repaint.
    virtual void SetSkin(fdui::CImgBase* image);
    // Called only with edition switch 18.
    virtual void DrawExtra(CMemDCEx* dc);

    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;
    portui::BOOL OnCommand(portui::WPARAM wParam, portui::LPARAM lParam) override;
    void OnPaint(QPainter& dc) override;

    fdui::CImgBase* GetSkin() const { return skin_; }
    fdui::CTipSmart& Tip() { return tip_; }

protected:
    fdui::CImgBase* skin_ = nullptr;
    fdui::CTipSmart tip_;
    fdui::CImgBase* extra_ = nullptr;

private:
    bool dialogKeyPending_ = false;
};

}  // namespace fdclient
