// The up-down (spin) control.
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QToolButton>

#include "port/ui/wnd_internal.h"

namespace portui {

// The buttons keep no pointer to the control: each click looks it up from the widget and does
// nothing when none is found.
QWidget* MakeSpin(DWORD style, QWidget* parent) {
    auto* w = new QWidget(parent);
    bool horz = style & UDS_HORZ;
    QBoxLayout* box = horz ? static_cast<QBoxLayout*>(new QHBoxLayout(w)) : new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // the first button steps down in a horizontal control, up in a vertical one
    auto add = [&](Qt::ArrowType arrow, int delta) {
        auto* b = new QToolButton(w);
        b->setArrowType(arrow);
        b->setAutoRepeat(true);
        // A click leaves the keyboard focus where it is, for example in the buddy.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setProperty("portui_delta", delta);
        QObject::connect(b, &QToolButton::clicked, w, [w, delta] {
            if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(CWnd::FromWidget(w))) spin->Step(delta);
        });
        box->addWidget(b);
    };
    if (horz) {
        add(Qt::LeftArrow, -1);
        add(Qt::RightArrow, +1);
    } else {
        add(Qt::UpArrow, +1);
        add(Qt::DownArrow, -1);
    }
    return w;
}

QWidget* CSpinButtonCtrl::CreateWidget(QWidget* parent) { return MakeSpin(style_, parent); }

namespace {
// UDS_ARROWKEYS: the Up and Down keys in the buddy step the control.
class ArrowKeys : public QObject {
public:
    // The spin is held by handle and looked up at each key; if it is not found, the key goes on to
    // the buddy.
    ArrowKeys(HWND spin, QObject* parent) : QObject(parent), spin_(spin) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
        auto* spin = dynamic_cast<CSpinButtonCtrl*>(CWnd::FromHandle(spin_));
        if (!spin) return false;
        spin->Step(key == Qt::Key_Up ? +1 : -1);
        return true;
    }
    HWND spin_;
};
}  // namespace

// The bounds are sorted first because std::clamp needs low before high: with lower 100 and upper
// 0, 120 becomes 100.
int CSpinButtonCtrl::Clamp(int pos) const {
    int lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
    return std::clamp(pos, lo, hi);
}

void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    pos_ = Clamp(pos_);
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    lower = lower_;
    upper = upper_;
}

// The old position is read before pos_ changes, since GetPos32 may fall back on pos_.
int CSpinButtonCtrl::SetPos32(int pos) {
    int old = GetPos32();
    pos_ = Clamp(pos);
    ShowInBuddy();
    return old;
}

// With UDS_SETBUDDYINT the buddy's text counts before pos_, so a typed "1,250" loses its comma and
// gives 1250. Text that is no number, or is outside the range, sets error and gives the last pos_.
int CSpinButtonCtrl::GetPos32(BOOL* error) const {
    if (error) *error = FALSE;
    if ((style_ & UDS_SETBUDDYINT) && GetBuddy()) {
        QString text = GetBuddy()->GetWindowText().trimmed();
        text.remove(QLatin1Char(','));
        bool ok = false;
        int v = base_ == 16 ? text.toInt(&ok, 16) : text.toInt(&ok, 10);
        if (ok && v == Clamp(v)) return v;
        if (error) *error = TRUE;
    }
    return pos_;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    CWnd* old = GetBuddy();
    if (old && old->widget())
        for (auto* keys : old->widget()->findChildren<ArrowKeys*>(Qt::FindDirectChildrenOnly)) delete keys;
    buddy_ = buddy ? HWND(buddy->m_hWnd) : 0;
    // The filter is a child of the buddy's widget and so is deleted with it.
    if (buddy && buddy->widget() && (style_ & UDS_ARROWKEYS))
        buddy->widget()->installEventFilter(new ArrowKeys(m_hWnd, buddy->widget()));
    ShowInBuddy();
    return old;
}

CWnd* CSpinButtonCtrl::GetBuddy() const { return FromHandle(buddy_); }

// Zero means the base was refused and nothing changed; otherwise the text is rewritten from pos_.
int CSpinButtonCtrl::SetBase(int base) {
    if (base != 10 && base != 16) return 0;
    int old = base_;
    base_ = base;
    ShowInBuddy();
    return old;
}

void CSpinButtonCtrl::ShowInBuddy() {
    if (!(style_ & UDS_SETBUDDYINT)) return;
    CWnd* buddy = GetBuddy();
    if (!buddy) return;
    // 255 gives 0x00FF in base 16, the replace undoing toUpper on the prefix. The locale is fixed
    // so that the group separator is the comma GetPos32 removes.
    QString text = base_ == 16 ? QStringLiteral("0x%1").arg(pos_, 4, 16, QLatin1Char('0')).toUpper().replace("0X", "0x")
                   : (style_ & UDS_NOTHOUSANDS) ? QString::number(pos_)
                                                 : QLocale(QLocale::English).toString(pos_);
    buddy->SetWindowText(text);
}

void CSpinButtonCtrl::Step(int delta) {
    if (!widget_) return;
    // a range given upside down turns the arrows round
    int dir = lower_ <= upper_ ? delta : -delta;
    pos_ = GetPos32();
    NMUPDOWN nm;
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = pos_;
    nm.iDelta = dir;
    HWND h = m_hWnd;
    // The handler can change nm.iDelta, which is read again below, or destroy the control; hence
    // the handle saved beforehand and checked before a member is touched.
    if (NotifyParentEx(this, &nm.hdr) != 0) return;  // the parent said no
    if (FromHandle(h) != this) return;
    int lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
    // The wider type keeps a step at the int limits from overflowing. In a range 0 to 10, a step
    // up from 10 gives 11, which becomes 0 with UDS_WRAP and 10 without.
    long long next = static_cast<long long>(pos_) + nm.iDelta;
    if (next > hi) next = (style_ & UDS_WRAP) ? lo : hi;
    if (next < lo) next = (style_ & UDS_WRAP) ? hi : lo;
    pos_ = static_cast<int>(next);
    ShowInBuddy();
    UINT msg = (style_ & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    SendMessageToParent(msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<unsigned>(pos_)), static_cast<LPARAM>(m_hWnd));
    // The parent's handler for the first message may have destroyed the control.
    if (FromHandle(h) == this) SendMessageToParent(msg, MAKEWPARAM(SB_ENDSCROLL, static_cast<unsigned>(pos_)), static_cast<LPARAM>(m_hWnd));
}

}  // namespace portui
