#pragma once
// The video area of a video window: the decoder draws into its native surface (shown
// once a picture arrived); while idle it shows the logo, the window's text and the
// centred image button that reopens the remembered channel; while the shown
// channel's stream delivers nothing it shows that the signal is lost. Mouse input selects the
// window, draws a selection rectangle, starts window drags and opens the menu.
#include <memory>
#include <string>

#include "foundation/controls/cx_button.h"
#include "port/ui/portui.h"

class CPVFrameWnd;
class CPVVideoWnd;

// The native surface; its mouse input goes to the video area.
class CPVSurface : public portui::CVideoWnd {
public:
    explicit CPVSurface(CPVVideoWnd* area) : m_pArea(area) {}
    void OnLButtonDown(portui::UINT f, QPoint p) override;
    void OnLButtonUp(portui::UINT f, QPoint p) override;
    void OnLButtonDblClk(portui::UINT f, QPoint p) override;
    void OnMouseMove(portui::UINT f, QPoint p) override;
    void OnRButtonDown(portui::UINT f, QPoint p) override;
    void OnMButtonUp(portui::UINT f, QPoint p) override;
    void OnShowWindow(portui::BOOL show, portui::UINT status) override;
    void OnExpose() override;

private:
    CPVVideoWnd* m_pArea;
};

class CPVVideoWnd : public portui::CWnd {
public:
    static constexpr portui::UINT kImageButtonId = 2002;
    static constexpr portui::UINT_PTR kSignalTimer = 3;
    // Posted (coalesced) after the surface's size or visibility changed: the decoder
    // reads the surface's size again once the window system has it.
    static constexpr portui::UINT kMsgAdjustSurface = 0x1420;
    // Posted (coalesced) when a part of the surface that was covered shows again: the
    // decoder draws its last picture again (a paused or stalled stream draws no other).
    static constexpr portui::UINT kMsgRedrawSurface = 0x1421;

    CPVVideoWnd();
    ~CPVVideoWnd() override;

    void SetOwner(CPVFrameWnd* owner) { m_pOwner = owner; }
    void SetPart(int part) { m_nPart = part; }
    int Part() const { return m_nPart; }
    void SetText(const std::wstring& text);
    const std::wstring& Text() const { return m_strText; }
    void SetBusy(bool busy);
    bool IsBusy() const { return m_bBusy; }
    void ShowImageButton(bool show);
    bool IsImageButtonShown() const { return m_bShowButton; }
    // While the signal is lost the surface stays hidden; a show asked for meanwhile
    // comes when the signal is back. Also while the window is hidden (its page or its
    // layout's windows are not shown): the surface keeps what was asked for when the
    // window shows again.
    void ShowSurface(bool show);
    // The surface is on the screen.
    bool IsSurfaceShown() const;
    // The shown channel's session delivers nothing (checked each second while busy):
    // the area shows the loss over its background instead of the last picture.
    bool IsSignalLost() const { return m_bSignalLost; }
    void CheckSignal();
    // The native surface's window id (the surface is made on first use).
    unsigned long NativeId();
    // The native surface (null until it is made).
    CPVSurface* Surface() const { return m_surface.get(); }
    // Asks for kMsgAdjustSurface (one pending at most).
    void ScheduleAdjust();
    // Asks for kMsgRedrawSurface (one pending at most).
    void ScheduleRedraw();
    void SetSelectMode(bool on) { m_bSelectMode = on; }
    portui::CWnd* ImageButton() { return m_button.get(); }
    QRect SelectionRect() const { return m_rcSel; }
    bool IsSelectionShown() const { return m_bSelShown; }

    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    void OnLButtonDblClk(portui::UINT flags, QPoint p) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnRButtonDown(portui::UINT flags, QPoint p) override;
    void OnMButtonUp(portui::UINT flags, QPoint p) override;
    // Lines of the text as painted and the top of the first line.
    static int TextTop(int height, int lines, int lineHeight, bool lower);

private:
    void OnImageButton();
    void EnsureButton();
    void EnsureSurface();
    void AdjustSurface();
    void RedrawSurface();
    void UpdateSelection(QPoint p);
    // The surface is to be shown with its window (what was asked, on the screen or not).
    bool IsSurfaceSetToShow() const;

    CPVFrameWnd* m_pOwner = nullptr;
    int m_nPart = -1;
    std::wstring m_strText;
    bool m_bBusy = false;
    bool m_bSelectMode = false;
    bool m_bDrag = false;
    QPoint m_ptStart;
    QRect m_rcSel;
    bool m_bSelShown = false;
    bool m_bShowButton = false;
    bool m_bSignalLost = false;
    bool m_bSurfaceWanted = false;  // the surface to show again when the signal is back
    std::unique_ptr<fdui::CCxButton> m_button;
    std::unique_ptr<CPVSurface> m_surface;
};
