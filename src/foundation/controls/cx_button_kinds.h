#pragma once
// The picture button's variants: the pan-tilt-zoom pad's buttons report press and
// release to their parent, the menu buttons report the mouse entering them, text
// buttons fall back to their window text, long text buttons take wider pictures.
#include "foundation/controls/cx_button.h"

namespace fdui {

// To the parent: wParam the control id, lParam WM_LBUTTONDOWN or WM_LBUTTONUP.
inline constexpr portui::UINT WM_PTZ_BUTTON = portui::WM_USER + 257;  // 1281
// To the parent: wParam the control id, lParam 0, once per entry.
inline constexpr portui::UINT WM_MENU_BUTTON_ENTER = portui::WM_USER + 273;  // 1297

class CCxPTZButton : public CCxButton {
public:
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    // A window that takes the mouse while the button is held (a modal dialog coming
    // up) gets its release: the parent hears the release now (a PTZ move stops).
    void OnCancelMode() override;

private:
    bool held_ = false;
};

class CCxMenuButton : public CCxButton {
public:
    void OnMouseEnter() override;
};

class CCxTextButton : public CCxButton {
public:
    void DrawItem(QPainter& dc, portui::UINT itemState) override;
};

class CCxLongTextButton : public CCxTextButton {
public:
    void SetImages(const char* normal, const char* pressed, const char* hover = nullptr,
                   const char* disabled = nullptr) override;
};

}  // namespace fdui
