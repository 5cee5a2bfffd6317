#pragma once
// Picture push buttons of the skinned windows: a picture per state (normal, hover,
// pressed, disabled) from the skin folder with the caption drawn over it in a state
// colour, and the hand cursor. Hover lasts from the first mouse move over the button to
// the leave notice (TrackMouseEvent).
#include <QtCore/QString>

#include <array>
#include <memory>

#include "foundation/controls/img_base.h"
#include "port/ui/portui.h"

namespace fdui {

using portui::COLORREF;

class CCxButton : public portui::CButton {
public:
    enum { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

    CCxButton();
    ~CCxButton() override;

    // Pictures by path; with normal and pressed both given, hover defaults to pressed
    // and disabled to normal; otherwise the skin's "btn_bk" set is taken. The button
    // takes the normal picture's size.
    virtual void SetImages(const char* normal, const char* pressed, const char* hover = nullptr,
                           const char* disabled = nullptr);
    // The mouse came over the button (the base does nothing). Leaving is told by the
    // window layer's OnMouseLeave; a subclass that overrides it calls this class's.
    virtual void OnMouseEnter() {}

    // Caption; null sets a single blank (the alternate caption then shows).
    void SetText(const char16_t* text);
    void SetText(const QString& text) { SetText(reinterpret_cast<const char16_t*>(text.utf16())); }
    void SetAltText(const QString& text) { altCaption_ = text; }
    void UpdateWindowText();
    const QString& GetCaption() const { return caption_; }

    void SetHoverTextColor(COLORREF c) { hoverColor_ = c; }
    void SetNormalTextColor(COLORREF c) { normalColor_ = c; }
    void SetDisabledTextColor(COLORREF c) { disabledColor_ = c; }
    void SetTextPos(int x, int y) { textX_ = x; textY_ = y; }
    void SetChecked(bool checked);
    bool IsChecked() const { return checked_; }
    void SetBold(bool bold) { bold_ = bold; }
    using portui::CButton::SetFont;
    // The button's own font: the icon-title font with these four values.
    void SetFont(int charSet, int height, int weight, const QString& face);

    int GetDrawState(portui::UINT itemState) const;
    QString GetDrawText(int index) const;
    bool IsHovering() const { return hover_; }
    CImgBase* GetImage(int index) const { return images_[static_cast<size_t>(index)].get(); }

    void DrawItem(QPainter& dc, portui::UINT itemState) override;
    // A dialog's owner-drawn button taken over by this class is drawn by it.
    void PreSubclassWindow() override;
    portui::BOOL OnSetCursor(portui::CWnd* wnd, portui::UINT hitTest, portui::UINT message) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnMouseLeave() override;

protected:
    void PaintButton(QPainter& dc, portui::UINT itemState, bool windowTextFallback);
    void TrackMouse(QPoint p);

private:
    std::array<std::unique_ptr<CImgBase>, 4> images_;
    QString caption_;
    QString altCaption_;
    int textX_ = -1, textY_ = -1;
    bool checked_ = false;
    COLORREF hoverColor_ = 0x000000;
    COLORREF normalColor_ = 0x000000;
    COLORREF disabledColor_ = 0x7F7F7F;
    bool bold_ = false;
    std::unique_ptr<portui::CFont> ownFont_;
    bool hover_ = false;
};

}  // namespace fdui
