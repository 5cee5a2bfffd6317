/*
 * Stacks short-lived message windows up the right edge of the work area. The manager's Show builds
 * a toast, has it measure itself, creates its window, starts its timer and appends it to a deque
 * that owns it. The timer or a click on the cross marks the toast expired, hides it and queues
 * Reap on the event loop, which frees it and restacks the rest.
 */
#include "popup_toast.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>


using namespace portui;

namespace {
constexpr UINT_PTR kTimerClose = 1;
constexpr int kBodyMaxW = 492, kBodyMaxH = 110;  // the body's rectangle (8, 20, 500, 130)
}  // namespace

std::wstring PadBodyForTitle(const std::wstring& body, const std::wstring& title) {
    // Equal lengths return here too, so the unsigned subtraction below cannot wrap.
    if (title.size() <= body.size()) return body;
    const size_t diff = title.size() - body.size();
    // Rounds up: a 10-character title over a 3-character body differs by 7, and (7 + 3) / 4 gives
    // 2 tabs.
    return body + std::wstring((diff + 3) / 4, L'\t');
}

CPopupToast::CPopupToast(const QString& body, const QString& title) : body_(body), title_(title) {}

// Has to run before the first paint, because OnPaint draws into the rectangles set here. The width
// comes from the body alone, which is why Show pads a short body for a long title.
QSize CPopupToast::Layout() {
    QFont font = QApplication::font();
    const QFontMetrics fm(font);
    // tabs widen the text as on the kit's popups
    const QRect laid = fm.boundingRect(QRect(0, 0, kBodyMaxW, kBodyMaxH), Qt::TextWordWrap | Qt::TextExpandTabs, body_);
    const int w = std::max(laid.width(), 40);
    const int h = std::min(laid.height(), kBodyMaxH);
    bodyRect_ = QRect(8, 20, w, h);
    titleRect_ = QRect(0, 2, w, 16);
    closeRect_ = QRect(w + 2, 6, 16, 16);
    // A body of 100 by 30 gives a 120 by 60 window, with the close area starting at x = 102.
    return QSize(w + 20, h + 30);
}

void CPopupToast::OnPaint(QPainter& dc) {
    const QRect all(0, 0, widget() ? widget()->width() : 0, widget() ? widget()->height() : 0);
    dc.fillRect(all, QColor(255, 255, 255));
    dc.setPen(QColor(160, 160, 160));
    // A one-pixel outline extends one past the rectangle's size, so it is shrunk to keep the right
    // and bottom edges visible.
    dc.drawRect(all.adjusted(0, 0, -1, -1));
    QFont bold = QApplication::font();
    bold.setBold(true);
    dc.setFont(bold);
    dc.setPen(QColor(255, 0, 0));
    dc.drawText(titleRect_.adjusted(8, 0, 8, 0), Qt::AlignLeft | Qt::AlignVCenter, title_);
    dc.setFont(QApplication::font());
    dc.setPen(QColor(0, 0, 0));
    dc.drawText(bodyRect_, Qt::TextWordWrap | Qt::TextExpandTabs, body_);
    dc.setPen(QPen(QColor(96, 96, 96), 1.5));
    // The cross is inset by 4, so the clickable area is larger than what is drawn.
    const QRect x = closeRect_.adjusted(4, 4, -4, -4);
    dc.drawLine(x.topLeft(), x.bottomRight());
    dc.drawLine(x.topRight(), x.bottomLeft());
}

void CPopupToast::Expire() {
    // The timer and a click can both get here; the second one must not queue another Reap.
    if (expired_) return;
    expired_ = true;
    KillTimer(kTimerClose);
    ShowWindow(SW_HIDE);
    // The window is deleted outside its own handler.
    QTimer::singleShot(0, qApp, [] { CToastManager::Instance().Reap(); });
}

void CPopupToast::OnTimer(UINT_PTR id) {
    if (id == kTimerClose) Expire();
}

void CPopupToast::OnLButtonUp(UINT, QPoint p) {
    if (closeRect_.contains(p)) Expire();
}

CToastManager& CToastManager::Instance() {
    static CToastManager manager;
    return manager;
}

void CToastManager::Show(const std::wstring& body, const std::wstring& title) {
    // Expired toasts go first so that they don't use up places and push out a live one.
    Reap();
    while (toasts_.size() >= kMaxOnScreen) toasts_.pop_front();
    auto toast = std::make_unique<CPopupToast>(QString::fromStdWString(PadBodyForTitle(body, title)),
                                               QString::fromStdWString(title));
    const QSize size = toast->Layout();
    // On failure the toast is freed on return, as the deque does not hold it yet.
    if (!toast->CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, nullptr, QRect(QPoint(0, 0), size), 0, WS_POPUP)) return;
    toast->SetTimer(kTimerClose, CPopupToast::kShowMs);
    toasts_.push_back(std::move(toast));
    Place();
}

size_t CToastManager::Count() {
    size_t n = 0;
    // An expired toast stays in the deque until Reap runs, so the deque's size can be larger than
    // this count.
    for (auto& t : toasts_)
        if (!t->Expired()) ++n;
    return n;
}

void CToastManager::CloseAll() { toasts_.clear(); }

void CToastManager::Reap() {
    for (auto it = toasts_.begin(); it != toasts_.end();) {
        if ((*it)->Expired()) it = toasts_.erase(it);
        else ++it;
    }
    Place();
}

void CToastManager::Place() {
    // Newest at the bottom, older ones stacked above it.
    const QRect work = GetWorkArea();
    int bottom = work.bottom() - 4;
    // Walks from the newest up. With heights 60 and then 80, the tops lie 60 and 144 above the
    // starting line, counting the gap of 4.
    for (auto it = toasts_.rbegin(); it != toasts_.rend(); ++it) {
        CPopupToast& t = **it;
        if (t.Expired() || !t.widget()) continue;
        const QSize s = t.widget()->size();
        t.MoveWindow(work.right() - 4 - s.width(), bottom - s.height(), s.width(), s.height());
        // SW_SHOWNA shows the window without activating it, so the user's typing keeps its focus.
        if (!t.IsWindowVisible()) t.ShowWindow(SW_SHOWNA);
        bottom -= s.height() + 4;
    }
}

void ShowPopupTip(const std::wstring& body, const std::wstring& title) {
    CToastManager::Instance().Show(body, title);
}
