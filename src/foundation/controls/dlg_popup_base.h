#pragma once
// The base of the skinned popup dialogs: frame and body in the skin's colours, a title
// bar and a bottom bar, dragging by any empty spot of the body, static labels on the
// skin's control background, rounded corners unless the skin is flat, and four hooks.
#include <memory>

#include "foundation/controls/wnd_popo_title.h"
#include "port/ui/portui.h"

namespace fdui {

class CDlgPopupBase : public portui::CDialog {
public:
    explicit CDlgPopupBase(portui::UINT templateId, portui::CWnd* parent = nullptr);
    CDlgPopupBase(portui::DlgTemplate tpl, portui::CWnd* parent);
    ~CDlgPopupBase() override;

    // Called at the end of WM_CREATE; the result is not used.
    virtual int OnCreateEx(void* createParams);
    // Called while painting, after the background.
    virtual void OnPaintEx(QPainter& dc);
    // Called on every resize, after the bars are placed.
    virtual void OnSizeEx(portui::UINT type, int cx, int cy);
    // Moves a child to (x, y) of the dialog's client area, keeping its size.
    virtual void MoveCtrl(int x, int y, portui::CWnd* wnd);

    portui::BOOL OnInitDialog() override;
    int OnCreate() override;
    void OnPaint(QPainter& dc) override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    portui::LRESULT OnNcHitTest(QPoint screen) override;
    portui::BOOL OnCtlColor(portui::CTLCOLOR* cc, portui::CWnd* control, portui::UINT kind) override;
    void OnDestroy() override;

    CWndPopoTitle* GetTitleBar() const { return title_.get(); }
    CWndPopoTitle* GetBottomBar() const { return bottom_.get(); }
    int GetTitleHeight() const { return titleHeight_; }

protected:
    void SetTitleHeight(int h) { titleHeight_ = h; }
    // The configuration plug-in's older build: a fixed 30-pixel title bar, and every
    // static control, read-only edits too, on the control background.
    void UseOlderBuild() { olderBuild_ = true; titleHeight_ = 30; }

private:
    std::unique_ptr<CWndPopoTitle> title_;
    std::unique_ptr<CWndPopoTitle> bottom_;
    CWndShadow shadow_;
    COLORREF bottomColors_[2] = {0xFFFFFF, 0xE0E0E0};
    int titleHeight_ = 30;
    bool olderBuild_ = false;
};

}  // namespace fdui
