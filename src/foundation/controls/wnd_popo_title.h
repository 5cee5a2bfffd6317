#pragma once
// The title bar and the bottom bar of a skinned popup dialog: the title bar shows the
// dialog's caption and a close button; both paint the skin's gradient and move the
// dialog when dragged.
#include <QtCore/QPoint>
#include <QtCore/QString>

#include "foundation/controls/cx_button.h"
#include "port/ui/portui.h"

namespace fdui {

class CWndPopoTitle : public portui::CWnd {
public:
    static constexpr portui::UINT kBarId = 300;
    static constexpr portui::UINT kCloseId = 2000;

    CWndPopoTitle();
    ~CWndPopoTitle() override;

    void SetColors(COLORREF first, COLORREF second) { colors_[0] = first; colors_[1] = second; }
    // Before the window is created.
    void SetBottomBar(bool bottom) { bottomBar_ = bottom; }
    bool IsBottomBar() const { return bottomBar_; }
    void SetHeight(int height) { height_ = height; }
    int GetHeight() const { return height_; }
    CCxButton* GetCloseButton() { return closeBtn_.GetSafeHwnd() ? &closeBtn_ : nullptr; }
    bool IsDragging() const { return dragging_; }

    int OnCreate() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    // A window that takes the mouse (a modal dialog coming up) ends a drag of the popup.
    void OnCancelMode() override;
    void OnDestroy() override;

private:
    void DrawCaption(QPainter& dc, const QRect& client);
    void MoveParent(QPoint screen);
    void OnCloseButton();

    CCxButton closeBtn_;
    bool dragging_ = false;
    QPoint last_;
    bool bottomBar_ = false;
    COLORREF colors_[2] = {0xB4B4B4, 0xFFFFFF};
    QString logo_ = QStringLiteral("logo.png");
    int height_ = 30;
};

// The popup's drop shadow. Nothing in the program turns it on: it stays an inactive
// attachment and no shadow is drawn.
class CWndShadow {
public:
    virtual ~CWndShadow() = default;
    // Does nothing (no shadow window class is registered).
    void Create(portui::CWnd* owner);
    bool IsActive() const { return owner_ != 0; }

private:
    portui::HWND owner_ = 0;
};

}  // namespace fdui
