#pragma once
// CButtonST: an owner-drawn push button with two icons (one at rest, one for hover and
// press), an optional caption, a flat look that raises a border only while the mouse is
// over it, an optional transparent mode that shows the parent's background behind the
// picture, and a check-box mode.
#include <QtCore/QRect>
#include <QtGui/QImage>

#include "port/ui/portui.h"

class QPainter;

namespace fdui {

class CButtonST : public portui::CButton {
public:
    // Icon 1 special values: none, a darker or a grey copy of icon 0.
    static constexpr int kNoIcon = 0, kDarkerIcon = -3, kGrayIcon = -2;
    // Colour pairs.
    enum { kHoverOrPressed = 0, kResting = 1, kFocused = 2 };
    // Messages and answers of the platform's buttons.
    static constexpr portui::UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_SETSTYLE = 0x00F4,
                                  WM_GETDLGCODE = 0x0087, WM_SYSCOLORCHANGE = 0x0015;
    static constexpr portui::LRESULT DLGC_DEFPUSHBUTTON = 0x10, DLGC_UNDEFPUSHBUTTON = 0x20, DLGC_BUTTON = 0x2000;
    static constexpr portui::DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1;

    CButtonST();
    ~CButtonST() override;

    // 0, or 1 when an icon cannot be read (a null picture). `icon1` may be null.
    int SetIcons(const QImage& icon0, const QImage& icon1);
    // Icon 1 as kNoIcon, kDarkerIcon or kGrayIcon.
    int SetIcons(const QImage& icon0, int icon1Special);
    // Icons from the program's resource table, at the given size (0: the picture's own);
    // id1 may be 0, kDarkerIcon or kGrayIcon.
    int LoadIconsById(int id0, int width0, int height0, int id1, int width1, int height1);
    int SetIconIds(int id0, int id1) { return LoadIconsById(id0, 0, 0, id1, 0, 0); }

    int SetFlat(int flat, int repaint = 1);
    int SetDrawBorder(int draw, int repaint = 1);
    // Switches transparent mode on and drops the cached background, so the next paint
    // takes the parent's pixels again.
    void RefreshBackground(int repaint = 1);
    void SetCheckState(int checked, int repaint = 1);
    int GetCheckState() const { return checked_ ? 1 : 0; }
    // 0: the picture moves (1, 1) while pressed; 1: (0, 2); other styles return 6.
    int SetPressedOffsetStyle(int style, int repaint = 1);
    void SetSystemColours(int repaint = 1);
    void SetColour(int pair, portui::COLORREF background, portui::COLORREF text);

    // State for owners and tests.
    bool IsFlat() const { return flat_; }
    bool IsHover() const { return hover_; }
    bool IsDefaultButton() const { return default_; }
    bool IsCheckBoxMode() const { return checkBox_; }
    bool IsTransparent() const { return transparent_; }
    QPoint PressedOffset() const { return pressedOffset_; }
    const QImage& Icon(int index) const { return icons_[index & 1]; }
    bool HasBackgroundCache() const { return !backgroundCache_.isNull(); }
    portui::LRESULT OnGetDlgCode();
    void OnSysColorChange();
    void CancelHover();

    void PreSubclassWindow() override;
    int OnCreate() override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;
    void DrawItem(portui::DRAWITEMSTRUCT* dis) override;
    portui::BOOL OnSetCursor(portui::CWnd* wnd, portui::UINT hitTest, portui::UINT message) override;
    void OnKillFocus(portui::CWnd* next) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnMouseLeave() override;
    void OnCancelMode() override;
    void OnEnable(portui::BOOL enable) override;
    void OnActivateApp(portui::BOOL active, portui::DWORD threadId) override;
    portui::BOOL OnChildNotify(portui::UINT message, portui::WPARAM wParam, portui::LPARAM lParam,
                               portui::LRESULT* result) override;

    virtual void DrawBackground(QPainter& dc, QRect& rect);
    virtual void DrawButtonBorder(QPainter& dc, QRect& rect);
    virtual void DrawIconImage(QPainter& dc, const QString& title, const QRect& item, QRect& caption);
    virtual void DrawBitmapImage(QPainter& dc, const QString& title, const QRect& item, QRect& caption);
    virtual void DrawCaption(QPainter& dc, const QString& title, const QRect& caption);

    // The picture's rectangle for alignment 0; moves the caption's left edge when there
    // is a caption.
    QRect PlaceImage(const QString& title, const QRect& item, QSize image, QRect& caption) const;
    // A darker (kDarkerIcon) or grey (kGrayIcon) copy of an icon; black stays black and
    // the icon's transparency is kept.
    static QImage DeriveIcon(const QImage& icon, int kind);

private:
    void Setup();
    void DrawTransparentBackground(QPainter& dc);
    void MoveFocusFromDisabled();

    bool flat_ = true;
    bool drawBorder_ = true;
    bool hover_ = false;
    bool pressed_ = false, focus_ = false, disabled_ = false;
    bool default_ = false;
    bool checkBox_ = false;
    bool checked_ = false;
    bool trackAlways_ = true;
    bool transparent_ = false;
    bool drawFocusOnFlat_ = false;
    int alignment_ = 0;
    QPoint margins_{3, 3};
    QPoint pressedOffset_{1, 1};
    portui::COLORREF colours_[3][2] = {};
    QImage icons_[2];
    portui::DWORD recordedStyle_ = 31;
    QImage backgroundCache_;
    bool setUp_ = false;
};

}  // namespace fdui
