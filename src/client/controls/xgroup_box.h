#pragma once
// A group frame with its own caption, text, background and border colours and a flat
// or etched border, painted completely by the control with the parent's picture
// showing inside the frame. It takes over a template's group box or static.
#include <QtCore/QRect>
#include <QtCore/QString>

#include <memory>

#include "port/ui/portui.h"

// The visual-styles functions the group box asks for. This desktop offers no themes:
// opening gives no handle, the "active" questions answer 0 and the drawing functions
// fail (E_FAIL), so callers take their classic drawing.
class CXThemeHelper {
public:
    static constexpr long E_FAIL_ = static_cast<long>(0x80004005L);
    static CXThemeHelper& Get();
    ~CXThemeHelper();
    void* OpenThemeData(const char* classList);
    long CloseThemeData(void* theme);
    long DrawThemeBackground(void* theme, QPainter& dc, int part, int state, const QRect& rect);
    long GetThemeColor(void* theme, int part, int state, int prop, portui::COLORREF* colour);
    int IsThemeActive() const { return 0; }
    int IsAppThemed() const { return 0; }
    void* theme = nullptr;

private:
    CXThemeHelper() = default;
};

class CXGroupBox : public portui::CStatic {
public:
    using COLORREF = portui::COLORREF;

    CXGroupBox();
    ~CXGroupBox() override;

    CXGroupBox& SetBackgroundColor(COLORREF c);
    CXGroupBox& SetTextColor(COLORREF c, bool redraw = true);
    CXGroupBox& SetBorderColor(COLORREF c, bool redraw = true);  // -1: the default
    CXGroupBox& SetBorderStyle(int style, bool redraw = true);   // 1 etched, other values flat
    // Text, or a text number (a value up to 0xFFFF) looked up in the language file.
    CXGroupBox& SetWindowText(const QString& text, bool redraw = true);
    CXGroupBox& SetWindowText(unsigned textId, bool redraw = true);

    COLORREF GetTextColor() const { return textColor_; }
    QSize GetCaptionSize() const { return QSize(captionWidth_, captionHeight_); }
    bool IsThemed() const { return themed_; }

    void PreSubclassWindow() override;
    int OnCreate() override;

private:
    void Setup();
    void Paint(QPainter& dc);
    void Redraw();

    std::unique_ptr<portui::CFont> font_;
    COLORREF textColor_;
    COLORREF bkColor_;
    COLORREF borderColor_ = static_cast<COLORREF>(-1);
    int borderStyle_ = 1;
    int captionMargin_ = 8;
    int captionWidth_ = 0, captionHeight_ = 0;
    QRect lastFrame_;
    bool themed_ = false;
};
