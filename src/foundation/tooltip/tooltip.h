#pragma once
// CPPToolTip: a rich tool tip for registered tool windows. The host relays its mouse and
// key messages (RelayEvent, normally from PreTranslateMessage); the tip decides which
// tool is under the cursor, shows its markup after the initial delay next to the cursor,
// keeps it on the virtual screen, hides it after the display time, on a key, a button
// or a wheel, and when the application loses the focus.
//
// The window is a frameless tool-tip window that never takes the focus and stays on
// top. Its soft shadow needs a compositing manager; without one the body is drawn
// alone.
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QRegion>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/tooltip/html_drawer.h"
#include "port/ui/portui.h"

class CPPToolTip : public portui::CWnd {
public:
    using UINT = portui::UINT;
    using BOOL = portui::BOOL;
    using HWND = portui::HWND;
    using COLORREF = portui::COLORREF;
    using UINT_PTR = portui::UINT_PTR;

    // Behaviour flags.
    static constexpr UINT PPTOOLTIP_MULTIPLE_SHOW = 0x01, PPTOOLTIP_TRACKING_MOUSE = 0x02,
                          PPTOOLTIP_NOCLOSE_MOUSEMOVE = 0x04, PPTOOLTIP_NOCLOSE_OVER = 0x08,
                          PPTOOLTIP_DISABLE_AUTOPOP = 0x10;
    // Timers and messages of the tip window.
    static constexpr UINT_PTR TIMER_SHOW = 256, TIMER_HIDE = 257, TIMER_HIDING = 259, TIMER_ANIMATION = 260;
    static constexpr UINT UDM_LINK_HOVER = portui::WM_USER + 101;
    // Kinds of SetTiming.
    static constexpr int TIME_AUTOPOP = 2, TIME_INITIAL = 3, TIME_FADEIN = 4, TIME_FADEOUT = 5, TIME_ANIMATION = 6;

    struct ToolInfo {
        uint32_t id = 0;
        QRect bounds;  // client coordinates of the tool window; empty: the whole window
        QString text;  // markup
    };

    CPPToolTip();
    ~CPPToolTip() override;

    // Creates the tip window for tools of `parent`. Mouse, key and wheel input of the
    // parent's window and of the tip itself is relayed to the tip as it arrives, so a host
    // that also relays from PreTranslateMessage changes nothing.
    BOOL Create(CWnd* parent, BOOL balloon = portui::TRUE);
    void AddTool(CWnd* tool, const QString& text, const QRect* bounds = nullptr, uint32_t id = 0);
    void SetDefaultBehaviourFlags(UINT flags) { defaultBehaviour_ = flags; }
    void SetDefaultPlacement(UINT code) { defaultPlacement_ = code; }
    portui::LRESULT RelayEvent(portui::MSG* msg);
    // Hides the tip at once and forgets a tip waiting to be shown.
    void HideTooltip() { HideNow(); }
    BOOL PreTranslateMessage(portui::MSG* msg) override;
    BOOL DestroyWindow();
    virtual void DrawBorder(QPainter& dc, const QRegion& region);

    void SetGeometryDefaults(bool balloon);
    void SetGeometryValue(int index, int value);
    int GeometryValue(int index) const { return index >= 0 && index < 9 ? geometry_[index] : 0; }
    void SetBackgroundColours(COLORREF begin, COLORREF middle, COLORREF end);
    void SetBackgroundEffect(int effect, int granularity);
    // Border colour; no colour (nullopt) or a zero size means no border.
    void SetBorderFrame(std::optional<COLORREF> brush, int width, int height);
    void SetShadowParams(int offsetX, int offsetY, int darkness, bool blurred, int blurW, int blurH);
    void SetTiming(int kind, int ms);

    // Placement on the virtual screen: the final code; fills the anchor offset and the
    // window rectangle, and may move the body and text rectangles.
    UINT FitPlacement(UINT code, QPoint anchor, QPoint& offset, QRect& body, QRect& window, QRect& text) const;
    QRegion BuildWindowRegion(UINT code, QPoint offset, int width, int height) const;
    void DisplayTool(QPoint anchor);
    // Paints the tip at `transparency` (0 opaque .. 100); without a painter the window
    // is asked to repaint.
    void PaintTip(QPainter* dc, int transparency);
    void FreeDrawingResources();

    // State for owners and tests.
    int State() const { return state_; }
    HWND DisplayedToolWindow() const { return displayed_.hwnd; }
    const ToolInfo& DisplayedTool() const { return displayed_.info; }
    HWND NextToolWindow() const { return next_.hwnd; }
    const ToolInfo& NextTool() const { return next_.info; }
    UINT FinalPlacement() const { return finalCode_; }
    QRect BodyRect() const { return bodyRect_; }
    QRect TextRect() const { return textRect_; }
    QRect WindowRect() const { return windowRect_; }
    QRegion WindowRegion() const { return windowRegion_; }
    bool ShadowShown() const { return shadowShown_; }
    CPPHtmlDrawer& Drawer() { return *drawer_; }
    const std::vector<ToolInfo>* ToolsOf(HWND wnd) const;
    // The last composed frame (window size), as painted.
    const QImage& LastFrame() const { return lastFrame_; }

    bool FindToolAt(QPoint parentClient, HWND& wnd, ToolInfo& info) const;
    bool FindToolInWindow(HWND wnd, QPoint parentClient, ToolInfo& info) const;

protected:
    // Cursor position, the virtual screen and whether a shadow can be shown; tests
    // replace them.
    virtual QPoint CursorPos() const;
    virtual QRect VirtualScreen() const;
    virtual bool CanShowShadow() const;

    void OnPaint(QPainter& dc) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;

private:
    struct ToolRef {
        HWND hwnd = 0;
        ToolInfo info;
        UINT behaviour = 0;
        UINT placement = 0;
    };

    void ScheduleShow(HWND wnd, const ToolInfo& info, bool useDelay);
    void BeginHide();
    void HideNow();
    void StopTimers();
    void RestartHideTimer();
    bool IsCursorOverTip(QPoint screen) const;
    void MoveToPoint(QPoint screen);
    void ForgetDisplayed();
    void ShowStep();
    void HideStep();
    void FinishHide();

    std::unique_ptr<CPPHtmlDrawer> drawer_;
    std::map<HWND, std::vector<ToolInfo>> tools_;
    HWND parent_ = 0;
    int state_ = 0;
    QPoint lastMouse_{-100000, -100000};
    ToolRef next_;
    ToolRef displayed_;
    bool pendingShow_ = false;
    bool pendingDelay_ = false;
    int transparency_ = 0;

    UINT defaultBehaviour_ = 0;
    UINT defaultPlacement_ = 16;
    COLORREF colourBegin_ = 0, colourMiddle_ = 0, colourEnd_ = 0;
    int effect_ = 0;
    int granularity_ = 0;
    std::optional<COLORREF> borderBrush_;
    int frameWidth_ = 0, frameHeight_ = 0;
    int shadowX_ = 6, shadowY_ = 6, shadowDarkness_ = 50;
    bool shadowBlurred_ = true;
    int shadowBlurW_ = 7, shadowBlurH_ = 7;
    int initialDelay_ = 500, displayTime_ = 5000, fadeIn_ = 0, fadeOut_ = 0, animationPeriod_ = 100;
    int geometry_[9] = {};

    // drawing state
    UINT finalCode_ = 0;
    QRect textRect_, bodyRect_, windowRect_;
    QRegion region_;         // the body
    QRegion windowRegion_;   // the body and its shadow
    QImage background_;
    QImage lastFrame_;
    QImage work_;            // paint buffers, kept between paints
    QImage shadowLayer_;     // the shadow of the current tip at shadowLayerLevel_
    int shadowLayerLevel_ = -1;
    bool shadowShown_ = false;
    std::unique_ptr<QObject> appWatch_;
    std::unique_ptr<QObject> inputWatch_;
};
