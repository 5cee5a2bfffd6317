#pragma once
// CSkinComboBox: a combo box that paints its own closed face: a flat field, near-white
// when enabled and grey when disabled, with the window text in its own font; no border
// and no drop-down arrow. The items of the drop-down list are left to the deriving
// class or the owner.
#include "port/ui/portui.h"

class QPainter;

namespace fdui {

class CSkinComboBox : public portui::CComboBox {
public:
    static constexpr portui::COLORREF kEnabledFace = 0xFBFAFB;
    static constexpr portui::COLORREF kDisabledFace = 0xC8D0D4;
    static constexpr portui::DWORD CBS_OWNERDRAWVARIABLE = 0x20;

    CSkinComboBox();
    ~CSkinComboBox() override;

    // Creates the combo box as a drop-down list with variable owner-drawn items that
    // keeps its strings (style bits 0x4 and 0x8 cleared).
    portui::BOOL Create(portui::DWORD style, const QRect& rect, portui::CWnd* parent, portui::UINT id);

    // The closed face (the paint handler).
    void OnPaint(QPainter& dc) override;
    void OnSetFocus(portui::CWnd* old) override { CComboBox::OnSetFocus(old); }
    void PreSubclassWindow() override;
    int OnCreate() override;

    const portui::CFont& FaceFont() const { return font_; }

private:
    void TakePainting();
    portui::CFont font_;
};

}  // namespace fdui
