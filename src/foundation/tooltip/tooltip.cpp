// The tool tip window: tools, relayed messages, timers and states.
#include "foundation/tooltip/tooltip.h"

#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "foundation/tooltip/compositor.h"
#include "foundation/tooltip/system_colours.h"

using namespace portui;

namespace {

// Turns the input events of the parent's window and of the tip into the messages a host
// relays (the window layer pre-translates keys only).
class InputRelay : public QObject {
public:
    InputRelay(CPPToolTip* tip, QWidget* host) : tip_(tip), host_(host) {}

    // Watches without consuming: each path returns false, so the event still reaches its target.
    // Events without a matching message leave at the default case.
    bool eventFilter(QObject* watched, QEvent* event) override {
        UINT message = 0;
        QPoint global;
        switch (event->type()) {
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                auto* me = static_cast<QMouseEvent*>(event);
                global = me->globalPosition().toPoint();
                if (event->type() == QEvent::MouseMove) message = WM_MOUSEMOVE;
                else if (me->button() == Qt::LeftButton)
                    message = event->type() == QEvent::MouseButtonPress ? WM_LBUTTONDOWN : WM_LBUTTONDBLCLK;
                else if (me->button() == Qt::RightButton)
                    message = event->type() == QEvent::MouseButtonPress ? WM_RBUTTONDOWN : WM_RBUTTONDBLCLK;
                else message = WM_MBUTTONDOWN;
                break;
            }
            case QEvent::Wheel:
                message = WM_MOUSEWHEEL;
                global = static_cast<QWheelEvent*>(event)->globalPosition().toPoint();
                break;
            case QEvent::KeyPress:
                message = WM_KEYDOWN;
                // A key event carries no position, so the cursor's is used.
                global = QCursor::pos();
                break;
            default: return false;
        }
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !host_ || !tip_->widget()) return false;
        // The filter is installed on the whole application and sees events of unrelated windows
        // too. Only the tip, the host and the widgets inside the host may pass.
        if (w != tip_->widget() && w != host_ && !host_->isAncestorOf(w)) return false;
        MSG msg{tip_->GetSafeHwnd(), message, 0, 0, global};
        tip_->RelayEvent(&msg);
        return false;
    }

private:
    CPPToolTip* tip_;
    // Becomes null when the host widget is destroyed, which eventFilter tests. The tip needs no
    // such guard, because it owns this relay and releases it first.
    QPointer<QWidget> host_;
};

}  // namespace

CPPToolTip::CPPToolTip() : drawer_(std::make_unique<CPPHtmlDrawer>()) {
    defaultBehaviour_ = 0;
    defaultPlacement_ = 16;
    // No window exists yet, so the setters below only store values that Create and the later show
    // steps build on.
    const COLORREF info = GetSysColour(COLOR_INFOBK);
    SetBackgroundColours(info, info, info);
    SetBackgroundEffect(0, 0);
    SetBorderFrame(GetSysColour(COLOR_INFOTEXT), 1, 1);
    SetShadowParams(6, 6, 50, true, 7, 7);
    SetTiming(TIME_INITIAL, 500);
    SetTiming(TIME_AUTOPOP, 5000);
    SetTiming(TIME_FADEIN, 0);
    SetTiming(TIME_FADEOUT, 0);
    animationPeriod_ = 100;
    transparency_ = 0;
    SetGeometryDefaults(true);
    drawer_->m_maxWidth = 0;
}

CPPToolTip::~CPPToolTip() {
    FreeDrawingResources();
    tools_.clear();
    borderBrush_.reset();
    // Both watchers call back into this object, so they go before the window does. The drawer goes
    // last, because OnTimer and OnSetCursor use it while the window exists.
    appWatch_.reset();
    inputWatch_.reset();
    if (widget()) CWnd::DestroyWindow();
    drawer_.reset();
}

// Fails when a window already exists. Without a parent no event filter is installed, and input
// then arrives only through PreTranslateMessage or a direct RelayEvent.
BOOL CPPToolTip::Create(CWnd* parent, BOOL balloon) {
    if (widget()) return FALSE;
    parent_ = parent ? parent->GetSafeHwnd() : 0;
    if (!CWnd::Create(parent, QRect(0, 0, 0, 0), 0, WS_POPUP)) return FALSE;
    QWidget* w = widget();
    // A tool-tip window: no frame, no focus, no task bar entry, above the others.
    w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                      Qt::WindowDoesNotAcceptFocus);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_NoSystemBackground);
    if (CanShowShadow()) w->setAttribute(Qt::WA_TranslucentBackground);
    // Overwrites geometry set before this call, so SetGeometryValue belongs after Create. For a
    // tip that is not a balloon, entries 7 and 8 keep their values.
    SetGeometryDefaults(balloon != FALSE);
    // A hover change in the drawer travels as a window message to the handler mapped below, which
    // repaints the tip with its transparency reset to 0.
    drawer_->SetHoverNotify([this](int index) { SendMessage(UDM_LINK_HOVER, static_cast<WPARAM>(index), 0); });
    drawer_->SetCursorSetter([](Qt::CursorShape shape) { portui::SetCursor(shape); });
    MapMessage(UDM_LINK_HOVER, [this](WPARAM, LPARAM) -> LRESULT {
        transparency_ = 0;
        PaintTip(nullptr, 0);
        return 1;
    });
    appWatch_ = std::make_unique<QObject>();
    // The tip stays above other windows, so it has to vanish when another program becomes active.
    // appWatch_ is the connection's context: resetting it ends the connection.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, appWatch_.get(),
                     [this](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive && widget()) HideNow();
                     });
    if (parent && parent->widget()) {
        inputWatch_ = std::make_unique<InputRelay>(this, parent->widget());
        // Child widgets receive their own mouse events, so a filter on the parent alone would miss
        // them.
        qApp->installEventFilter(inputWatch_.get());
    }
    SetTiming(TIME_ANIMATION, animationPeriod_);
    return TRUE;
}

// Leaves tools_ filled, unlike the destructor, so the same tools can serve after another Create.
BOOL CPPToolTip::DestroyWindow() {
    HideNow();
    KillTimer(TIMER_ANIMATION);
    appWatch_.reset();
    inputWatch_.reset();
    return CWnd::DestroyWindow();
}

// Tools are kept per window and told apart by their bounds: adding one with equal bounds replaces
// the earlier text and id. Null bounds stand for the whole window, but only while it is the
// window's single tool.
void CPPToolTip::AddTool(CWnd* tool, const QString& text, const QRect* bounds, uint32_t id) {
    if (!tool) return;
    ToolInfo info{id, bounds ? *bounds : QRect(), text};
    auto& list = tools_[tool->GetSafeHwnd()];
    for (ToolInfo& existing : list) {
        if (existing.bounds == info.bounds) {
            existing = info;
            return;
        }
    }
    list.push_back(info);
}

const std::vector<CPPToolTip::ToolInfo>* CPPToolTip::ToolsOf(HWND wnd) const {
    const auto it = tools_.find(wnd);
    return it == tools_.end() ? nullptr : &it->second;
}

void CPPToolTip::SetGeometryDefaults(bool balloon) {
    geometry_[0] = 0;
    geometry_[1] = 0;
    geometry_[2] = balloon ? 12 : 4;
    geometry_[3] = balloon ? 12 : 4;
    geometry_[4] = 12;
    geometry_[5] = 16;
    geometry_[6] = balloon ? 16 : 0;
    if (balloon) {
        geometry_[7] = 0;
        geometry_[8] = 0;
    }
}

void CPPToolTip::SetGeometryValue(int index, int value) {
    if (index >= 0 && index < 9) geometry_[index] = value;
}

void CPPToolTip::SetBackgroundColours(COLORREF begin, COLORREF middle, COLORREF end) {
    colourBegin_ = begin;
    colourMiddle_ = middle;
    colourEnd_ = end;
}

void CPPToolTip::SetBackgroundEffect(int effect, int granularity) {
    effect_ = effect;
    granularity_ = std::clamp(granularity, 0, 255);
}

void CPPToolTip::SetBorderFrame(std::optional<COLORREF> brush, int width, int height) {
    borderBrush_.reset();
    frameWidth_ = frameHeight_ = 0;
    // Both sizes must be nonzero: width 2 with height 0 leaves no frame at all, and the previous
    // one is already cleared.
    if (brush && width != 0 && height != 0) {
        borderBrush_ = brush;
        frameWidth_ = width;
        frameHeight_ = height;
    }
}

void CPPToolTip::SetShadowParams(int offsetX, int offsetY, int darkness, bool blurred, int blurW, int blurH) {
    shadowX_ = offsetX;
    shadowY_ = offsetY;
    shadowDarkness_ = std::min(darkness, 100);
    shadowBlurred_ = blurred;
    shadowBlurW_ = blurW;
    shadowBlurH_ = blurH;
}

// The delays and the display time are only stored and count from the next time their timer is set.
// The animation period also acts on a visible tip, where 0 stops the stepping.
void CPPToolTip::SetTiming(int kind, int ms) {
    switch (kind) {
        case TIME_AUTOPOP: displayTime_ = ms; break;
        case TIME_INITIAL: initialDelay_ = ms; break;
        case TIME_FADEIN: fadeIn_ = ms; break;
        case TIME_FADEOUT: fadeOut_ = ms; break;
        case TIME_ANIMATION:
            animationPeriod_ = ms;
            // the timer runs while a tip is shown (a hidden tip has nothing to step)
            if (!widget() || !widget()->isVisible()) break;
            KillTimer(TIMER_ANIMATION);
            if (ms != 0) SetTimer(TIMER_ANIMATION, static_cast<UINT>(ms));
            break;
        default: break;
    }
}

// ---- relayed messages ----------------------------------------------------------------

BOOL CPPToolTip::PreTranslateMessage(MSG* msg) {
    RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

// Expects msg->pt in screen coordinates. Mouse moves decide between hiding, keeping, moving and
// scheduling a tip; buttons, keys and the wheel hide it at once.
LRESULT CPPToolTip::RelayEvent(MSG* msg) {
    if (!msg || !widget()) return 0;
    switch (msg->message) {
        case WM_MOUSEMOVE: {
            // The same position can arrive more than once, for example through both the filter and
            // PreTranslateMessage. Handling it again could hide a tip although the mouse stands
            // still.
            if (msg->pt == lastMouse_) return 0;
            lastMouse_ = msg->pt;
            CWnd* parent = CWnd::FromHandle(parent_);
            const QPoint client = parent ? parent->ScreenToClient(msg->pt) : msg->pt;
            // Over the tip itself no tool is looked up. A tip that follows the mouse is exempt,
            // since it may lie under the pointer and would otherwise hide itself.
            if (IsCursorOverTip(msg->pt) && !(displayed_.behaviour & PPTOOLTIP_TRACKING_MOUSE)) {
                if (displayed_.behaviour & PPTOOLTIP_NOCLOSE_OVER) RestartHideTimer();
                else BeginHide();
                return 0;
            }
            HWND wnd = 0;
            ToolInfo info;
            if (!FindToolAt(client, wnd, info)) {
                // Off all tools, the shown tool is forgotten so that coming back to it counts as a
                // new visit, and a show still waiting for its delay is cancelled.
                ForgetDisplayed();
                KillTimer(TIMER_SHOW);
                BeginHide();
                return 0;
            }
            // Still on the tool last shown. With none of the three flags set the tip hides on the
            // first move and, as displayed_ still matches, stays away until the pointer leaves the
            // tool. PPTOOLTIP_MULTIPLE_SHOW schedules it again instead.
            if (wnd == displayed_.hwnd && info.bounds == displayed_.info.bounds) {
                if (displayed_.behaviour & PPTOOLTIP_TRACKING_MOUSE) {
                    RestartHideTimer();
                    MoveToPoint(msg->pt);
                } else if (displayed_.behaviour & PPTOOLTIP_NOCLOSE_MOUSEMOVE) {
                    RestartHideTimer();
                } else if (!(displayed_.behaviour & PPTOOLTIP_MULTIPLE_SHOW)) {
                    BeginHide();
                } else {
                    ScheduleShow(wnd, info, true);
                }
                return 0;
            }
            ScheduleShow(wnd, info, true);
            return 0;
        }
        case WM_LBUTTONDOWN:
            // The click must reach the drawer before HideNow, because the hit test fails once the
            // tip is hidden.
            if (IsCursorOverTip(msg->pt)) drawer_->ClickAt(widget()->mapFromGlobal(msg->pt));
            HideNow();
            return 0;
        case 0x00A1: case 0x00A3: case 0x00A4: case 0x00A6: case 0x00A7: case 0x00A9:  // non-client buttons
        case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN: case 0x0209: /* WM_MBUTTONDBLCLK */ case WM_MOUSEWHEEL:
            HideNow();
            return 0;
        default: return 0;
    }
}

bool CPPToolTip::FindToolAt(QPoint client, HWND& wnd, ToolInfo& info) const {
    CWnd* parent = CWnd::FromHandle(parent_);
    if (!parent || !parent->widget()) return false;
    QWidget* host = parent->widget();
    if (!host->rect().contains(client)) return false;
    QWidget* at = host;
    const QObjectList& children = host->children();
    // Later children are stacked above earlier ones, so walking backwards meets the topmost first.
    // Child windows are left out because their geometry is in screen coordinates. Only direct
    // children are tried; a deeper widget counts as the child that contains it.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        if (child && !child->isWindow() && child->geometry().contains(client)) {
            at = child;
            break;
        }
    }
    if (!at->isVisible()) return false;
    CWnd* tool = CWnd::FromWidget(at);
    if (!tool) return false;
    if (!FindToolInWindow(tool->GetSafeHwnd(), client, info)) return false;
    wnd = tool->GetSafeHwnd();
    return true;
}

bool CPPToolTip::FindToolInWindow(HWND wnd, QPoint client, ToolInfo& info) const {
    const auto it = tools_.find(wnd);
    if (it == tools_.end() || it->second.empty()) return false;
    const auto& list = it->second;
    // A single tool with empty bounds covers its whole window. Beside other tools, one added
    // without bounds contains no point and is passed over.
    if (list.size() == 1 && list[0].bounds.isEmpty()) {
        info = list[0];
        return true;
    }
    QPoint p = client;
    if (wnd != parent_) {
        CWnd* parent = CWnd::FromHandle(parent_);
        CWnd* tool = CWnd::FromHandle(wnd);
        if (!parent || !tool) return false;
        // The point is relative to the parent, while bounds are relative to the tool's own window,
        // so it is converted by way of the screen.
        p = tool->ScreenToClient(parent->ClientToScreen(client));
    }
    // A scrolling view counts its tools in the coordinates of its whole content.
    if (CWnd* tool = CWnd::FromHandle(wnd)) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(tool->widget())) {
            // With the view scrolled down by 200, a point at y 30 is tested as y 230.
            p += QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
        }
    }
    // Where bounds overlap, the tool added first wins.
    for (const ToolInfo& t : list) {
        if (t.bounds.contains(p)) {
            info = t;
            return true;
        }
    }
    return false;
}

// ---- showing and hiding ----------------------------------------------------------------

void CPPToolTip::ScheduleShow(HWND wnd, const ToolInfo& info, bool useDelay) {
    // Cleared before BeginHide, since that runs on into FinishHide, which would start the older
    // queued show.
    pendingShow_ = false;
    if (state_ == 1 || state_ == 2) BeginHide();
    next_.hwnd = wnd;
    next_.info = info;
    // Reached while a hide is still under way. The request is queued, and FinishHide starts it,
    // with or without the delay.
    if (state_ != 0) {
        pendingShow_ = true;
        pendingDelay_ = useDelay && initialDelay_ != 0;
    } else if (useDelay && initialDelay_ != 0) {
        SetTimer(TIMER_SHOW, static_cast<UINT>(initialDelay_));
    } else {
        ShowStep();
    }
}

void CPPToolTip::BeginHide() {
    // state_ is 0 when hidden, 1 while being shown, 2 when shown and 3 while being hidden. Only a
    // tip in state 1 or 2 has anything to hide.
    if (state_ == 1 || state_ == 2) HideStep();
}

// The behaviour flags stay, because FinishHide may still read them after this call.
void CPPToolTip::ForgetDisplayed() {
    displayed_.hwnd = 0;
    displayed_.info.bounds = QRect();
}

// Works from any state and bypasses FinishHide, so no queued show starts. Stopping TIMER_SHOW also
// keeps a tip that was still waiting from appearing after a click or key.
void CPPToolTip::HideNow() {
    state_ = 0;
    KillTimer(TIMER_SHOW);
    KillTimer(TIMER_HIDE);
    KillTimer(TIMER_HIDING);
    KillTimer(TIMER_ANIMATION);
    if (widget() && widget()->isVisible()) {
        if (displayed_.behaviour & PPTOOLTIP_MULTIPLE_SHOW) ForgetDisplayed();
        ShowWindow(SW_HIDE);
    }
}

void CPPToolTip::StopTimers() {
    KillTimer(TIMER_SHOW);
    KillTimer(TIMER_HIDE);
    KillTimer(TIMER_HIDING);
}

void CPPToolTip::RestartHideTimer() {
    // A display time of 0 or PPTOOLTIP_DISABLE_AUTOPOP leaves the tip up until input hides it.
    if (displayTime_ != 0 && !(displayed_.behaviour & PPTOOLTIP_DISABLE_AUTOPOP)) {
        SetTimer(TIMER_HIDE, static_cast<UINT>(displayTime_));
    }
}

bool CPPToolTip::IsCursorOverTip(QPoint screen) const {
    QWidget* w = widget();
    if (!w || !w->isVisible()) return false;
    const QPoint local = screen - w->geometry().topLeft();
    if (!w->rect().contains(local)) return false;
    // The region is relative to the tip's corner. When one is set, the parts of the rectangle
    // outside it do not count as the tip; an empty region means the whole rectangle does.
    return windowRegion_.isEmpty() || windowRegion_.contains(local);
}

void CPPToolTip::MoveToPoint(QPoint screen) {
    if (!widget()) return;
    MoveWindow(screen.x(), screen.y(), widget()->width(), widget()->height(), TRUE);
}

void CPPToolTip::ShowStep() {
    KillTimer(TIMER_SHOW);
    // The pointer may have moved on without a relayed message, for instance out of the program's
    // windows. The tool chosen earlier is then out of date and is not shown.
    if (CursorPos() != lastMouse_) {
        BeginHide();
        return;
    }
    if (state_ != 0) return;
    // State 1 covers the time inside DisplayTool, so a nested ShowStep returns at the test above.
    state_ = 1;
    DisplayTool(lastMouse_);
    state_ = 2;
    if (displayTime_ != 0 && !(next_.behaviour & PPTOOLTIP_DISABLE_AUTOPOP)) {
        SetTimer(TIMER_HIDE, static_cast<UINT>(displayTime_));
    }
}

void CPPToolTip::HideStep() {
    KillTimer(TIMER_SHOW);
    KillTimer(TIMER_HIDE);
    if (state_ == 3) return;
    // Set before FinishHide so that a nested HideStep returns early. FinishHide follows in the
    // same call, so this state is brief.
    state_ = 3;
    transparency_ = 100;
    FinishHide();
}

void CPPToolTip::FinishHide() {
    KillTimer(TIMER_HIDING);
    if (displayed_.behaviour & PPTOOLTIP_MULTIPLE_SHOW) ForgetDisplayed();
    KillTimer(TIMER_ANIMATION);
    ShowWindow(SW_HIDE);
    // Must come before the queued show, because ShowStep does nothing unless state_ is 0.
    state_ = 0;
    if (pendingShow_) {
        pendingShow_ = false;
        if (pendingDelay_) SetTimer(TIMER_SHOW, static_cast<UINT>(initialDelay_));
        else ShowStep();
    }
}

void CPPToolTip::OnTimer(UINT_PTR id) {
    switch (id) {
        case TIMER_SHOW: ShowStep(); break;
        case TIMER_HIDE: HideStep(); break;
        case TIMER_HIDING: FinishHide(); break;
        case TIMER_ANIMATION:
            // StepAnimations is tested last, so its counters stand still while the tip is hidden
            // or still being shown.
            if (widget() && widget()->isVisible() && state_ == 2 && drawer_->StepAnimations()) {
                PaintTip(nullptr, transparency_);
            }
            break;
        default: CWnd::OnTimer(id); break;
    }
}

BOOL CPPToolTip::OnSetCursor(CWnd*, UINT, UINT) {
    const QPoint p = widget() ? widget()->mapFromGlobal(CursorPos()) : QPoint();
    // The arrow is the fallback for points where the drawer reports no link. TRUE then tells the
    // caller that the cursor is settled.
    if (!drawer_->TrackLinkHover(p)) portui::SetCursor(Qt::ArrowCursor);
    return TRUE;
}

QPoint CPPToolTip::CursorPos() const { return QCursor::pos(); }

QRect CPPToolTip::VirtualScreen() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Spans all monitors of the virtual desktop, so its left or top can be negative. The fixed
    // size serves only when there is no screen.
    return screen ? screen->virtualGeometry() : QRect(0, 0, 1920, 1080);
}

bool CPPToolTip::CanShowShadow() const { return HasCompositor(); }
