/*
 * Shows a long list of strings a screenful at a time and keeps a scroll bar in step with it
 * through one number, the index of the top row. Scroll requests end in Scroll, which moves the
 * list with SetTopIndex and then the bar; a selection or top index set on the list travels the
 * other way through SetScrollPos. Hovering selects a row, and releasing the button over the list
 * posts the choice and a closing request to the combo. When the mouse moves outside its own area,
 * either window gives up the capture and tells the parent to take it.
 */
#include "drop_list_box.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <unordered_map>

#include "adv_combo_box.h"

using namespace portui;

// ---- scroll bar ---------------------------------------------------------------------

CDropScrollBar::CDropScrollBar() {
    // The capture passes between the windows by message: each takes it for itself, while
    // ReleaseCapture names no window, so a release must come before the next owner's SetCapture
    // and not after it.
    MapMessage(WM_SET_DROPDOWN_CAPTURE, [this](WPARAM, LPARAM) -> LRESULT {
        SetCapture();
        return 0;
    });
    MapMessage(WM_RELEASE_DROPDOWN_CAPTURE, [](WPARAM, LPARAM) -> LRESULT {
        ReleaseCapture();
        return 0;
    });
}
CDropScrollBar::~CDropScrollBar() = default;

QWidget* CDropScrollBar::CreateWidget(QWidget* parent) {
    auto* bar = new QScrollBar(Qt::Vertical, parent);
    const HWND self = GetSafeHwnd();
    // Qt emits actionTriggered when sliderPosition has moved but value has not, so the step and
    // page cases still count from the old value, and a drag has to pass sliderPosition along.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this, bar, self](int action) {
        if (CWnd::FromHandle(self) != this && self != 0) return;
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub: Scroll(0); break;
            case QAbstractSlider::SliderSingleStepAdd: Scroll(1); break;
            case QAbstractSlider::SliderPageStepSub: Scroll(2); break;
            case QAbstractSlider::SliderPageStepAdd: Scroll(3); break;
            case QAbstractSlider::SliderMove: Scroll(SB_THUMBTRACK, bar->sliderPosition()); break;
            default: break;
        }
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [this] { Scroll(SB_ENDSCROLL); });
    return bar;
}

void CDropScrollBar::AttachListBox(CDropListBox* list) {
    list_ = list;
    auto* bar = qobject_cast<QScrollBar*>(widget());
    if (!bar || !list) return;
    const int count = list->GetCount();
    // Rows and size must be in place before this call, as the page comes from the list's height.
    // With 100 rows and a page of 10 the maximum is 100 - 1 - 9 = 90, which puts row 99 on the
    // last line.
    const int page = list->GetBottomIndex() - list->GetTopIndex();
    QSignalBlocker block(bar);
    bar->setRange(0, std::max(0, count - 1 - std::max(0, page - 1)));
    bar->setPageStep(std::max(1, page));
    bar->setValue(0);
    bar->setEnabled(count > page);
    bar->update();
}

void CDropScrollBar::SetScrollPos(int pos) {
    if (auto* bar = qobject_cast<QScrollBar*>(widget())) {
        QSignalBlocker block(bar);
        bar->setValue(pos);
    }
}
int CDropScrollBar::GetScrollPos() const {
    auto* bar = qobject_cast<QScrollBar*>(widget());
    return bar ? bar->value() : 0;
}
void CDropScrollBar::SetPage(int page) {
    if (auto* bar = qobject_cast<QScrollBar*>(widget())) {
        QSignalBlocker block(bar);
        bar->setPageStep(std::max(1, page));
        if (list_) bar->setRange(0, std::max(0, list_->GetCount() - std::max(1, page)));
        bar->setEnabled(list_ && list_->GetCount() > page);
    }
}
int CDropScrollBar::GetPage() const {
    auto* bar = qobject_cast<QScrollBar*>(widget());
    return bar ? bar->pageStep() : 0;
}
int CDropScrollBar::GetMaximum() const {
    auto* bar = qobject_cast<QScrollBar*>(widget());
    return bar ? bar->maximum() : 0;
}

void CDropScrollBar::Scroll(UINT code, int pos) {
    auto* bar = qobject_cast<QScrollBar*>(widget());
    if (!bar || !list_) return;
    int p = bar->value();
    switch (code) {
        case 0: p = std::max(bar->minimum(), p - 1); break;
        case 1: p = std::min(bar->maximum(), p + 1); break;
        case 2: p = std::clamp(p - bar->pageStep(), bar->minimum(), bar->maximum()); break;
        case 3: p = std::clamp(p + bar->pageStep(), bar->minimum(), bar->maximum()); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: p = std::clamp(pos, bar->minimum(), bar->maximum()); break;
        case SB_ENDSCROLL:
            ReleaseCapture();
            if (CWnd* drop = GetParent()) drop->PostMessage(WM_SET_DROPDOWN_CAPTURE, 0, 0);
            return;
        default: return;
    }
    // The false keeps the list from moving the bar, which the next line sets to the same clamped
    // position.
    list_->SetTopIndex(p, false);
    SetScrollPos(p);
}

void CDropScrollBar::OnMouseMove(UINT flags, QPoint p) {
    if (!GetClientRect().contains(p)) {
        ReleaseCapture();
        if (CWnd* drop = GetParent()) drop->SendMessage(WM_SET_DROPDOWN_CAPTURE, 0, 0);
    }
    CWnd::OnMouseMove(flags, p);
}

void CDropScrollBar::OnLButtonDown(UINT flags, QPoint p) {
    if (!GetClientRect().contains(p)) {
        ReleaseCapture();
        if (CWnd* drop = GetParent()) drop->SendMessage(WM_SET_DROPDOWN_CAPTURE, 0, 0);
    }
    CWnd::OnLButtonDown(flags, p);
}

// ---- list ---------------------------------------------------------------------------

CDropListBox::CDropListBox(CAdvComboBox* combo, CDropScrollBar* scroll) : combo_(combo), scroll_(scroll) {
    MapMessage(WM_SET_DROPDOWN_CAPTURE, [this](WPARAM, LPARAM) -> LRESULT {
        SetCapture();
        return 0;
    });
    MapMessage(WM_RELEASE_DROPDOWN_CAPTURE, [](WPARAM, LPARAM) -> LRESULT {
        ReleaseCapture();
        return 0;
    });
}
CDropListBox::~CDropListBox() = default;

QFont CDropListBox::Font() const {
    if (combo_ && combo_->GetComboFont() && combo_->GetComboFont()->IsValid()) return combo_->GetComboFont()->qfont();
    return QApplication::font();
}

int CDropListBox::OnCreate() {
    // The row height is fixed here from the font, so a later font change in the combo does not
    // alter it; a font 14 high gives rows of 16.
    itemHeight_ = QFontMetrics(Font()).height() + 2;
    if (widget()) widget()->setFont(Font());
    return CWnd::OnCreate();
}

int CDropListBox::AddItem(const QString& item) {
    rows_.push_back(item);
    if (GetSafeHwnd()) Invalidate(FALSE);
    return static_cast<int>(rows_.size()) - 1;
}

void CDropListBox::AddItems(const std::vector<QString>& items) {
    rows_.insert(rows_.end(), items.begin(), items.end());
    if (GetSafeHwnd()) Invalidate(FALSE);
}

QString CDropListBox::GetText(int index) const {
    return index >= 0 && index < GetCount() ? rows_[static_cast<size_t>(index)] : QString();
}

// Counts whole rows: 165 pixels at 16 a row give 10. GetBottomIndex is thus one past the last
// whole row and can exceed the row count.
int CDropListBox::GetVisibleCount() const { return itemHeight_ > 0 ? GetClientRect().height() / itemHeight_ : 0; }
int CDropListBox::GetBottomIndex() const { return top_ + GetVisibleCount(); }

// Passing -1 clears the selection; an index out of range leaves it alone and also returns -1.
int CDropListBox::SelectItem(int index) {
    if (index < -1 || index >= GetCount()) return -1;
    sel_ = index;
    // the list box keeps the selection in view
    const int visible = std::max(1, GetVisibleCount());
    // With rows 5 to 14 in view, choosing 15 makes the top 6 and choosing 3 makes it 3.
    if (sel_ >= 0 && sel_ < top_) top_ = sel_;
    else if (sel_ >= top_ + visible) top_ = sel_ - visible + 1;
    if (scroll_) scroll_->SetScrollPos(top_);
    if (GetSafeHwnd()) Invalidate(FALSE);
    return sel_;
}

int CDropListBox::SetTopIndex(int index, bool moveScrollBar) {
    // cachedTop_ keeps the index as asked and top_ the clamped one: asking for 95 of 100 rows with
    // 10 visible gives 95 and 90, and the next mouse move sees the difference and sets the bar to
    // 90.
    cachedTop_ = index;
    const int visible = std::max(1, GetVisibleCount());
    top_ = std::clamp(index, 0, std::max(0, GetCount() - visible));
    if (moveScrollBar && scroll_) scroll_->SetScrollPos(index);
    if (GetSafeHwnd()) Invalidate(FALSE);
    return 0;
}

QSize CDropListBox::MeasureItemText(const QString& text) const {
    QFontMetrics fm(Font());
    return QSize(fm.horizontalAdvance(text), fm.height());
}

// The widest row. Rows of simple scripts are measured by adding cached advances of
// their characters (no shaping), which keeps 10,000 rows within a few milliseconds;
// rows with joining or combining characters are measured whole.
int CDropListBox::MaxItemWidth() const {
    QFontMetrics fm(Font());
    std::unordered_map<char16_t, int> advance;
    int widest = 0;
    for (const QString& row : rows_) {
        int width = 0;
        bool simple = true;
        for (QChar c : row) {
            const char16_t u = c.unicode();
            // A surrogate is half a character and a mark joins its neighbour, so their single
            // widths cannot be added; one such character sends the whole row to the full
            // measurement below.
            if ((u >= 0x0590 && u < 0x1D00) || c.isSurrogate() || c.isMark() || (u >= 0x200B && u <= 0x206F)) {
                simple = false;
                break;
            }
            auto it = advance.find(u);
            if (it == advance.end()) it = advance.emplace(u, fm.horizontalAdvance(c)).first;
            width += it->second;
        }
        if (!simple) width = fm.horizontalAdvance(row);
        widest = std::max(widest, width);
    }
    return widest;
}

void CDropListBox::OnPaint(QPainter& dc) {
    const QRect client = GetClientRect();
    const QPalette pal = QApplication::palette();
    dc.fillRect(client, pal.color(QPalette::Base));
    dc.setFont(Font());
    // One row beyond the whole ones, to fill the strip left at the bottom; the row count caps it.
    const int last = std::min(GetCount(), top_ + GetVisibleCount() + 1);
    for (int i = top_; i < last; ++i) {
        const QRect row(0, (i - top_) * itemHeight_, client.width(), itemHeight_);
        const bool selected = i == sel_;
        if (selected) dc.fillRect(row, pal.color(QPalette::Highlight));
        dc.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        dc.drawText(row.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    rows_[static_cast<size_t>(i)]);
    }
}

void CDropListBox::OnMouseMove(UINT flags, QPoint p) {
    if (!GetClientRect().contains(p)) {
        ReleaseCapture();
        if (CWnd* drop = DropWnd()) drop->SendMessage(WM_SET_DROPDOWN_CAPTURE, 0, 0);
    }
    if (itemHeight_ > 0 && p.y() >= 0) {
        // The row under the pointer: top 20 and y 40 at 16 a row give 22. On a partly shown last
        // row, SelectItem also scrolls by one to bring it into view.
        const int row = top_ + p.y() / itemHeight_;
        if (row < GetCount() && row != sel_ && GetClientRect().contains(p)) SelectItem(row);
    }
    if (top_ != cachedTop_) {
        cachedTop_ = top_;
        if (scroll_) scroll_->SetScrollPos(top_);
    }
    CWnd::OnMouseMove(flags, p);
}

void CDropListBox::OnLButtonDown(UINT flags, QPoint p) {
    if (!GetClientRect().contains(p)) {
        // a press outside goes to the drop-down window, which closes
        ReleaseCapture();
        if (CWnd* drop = DropWnd()) {
            const QPoint q = drop->ScreenToClient(ClientToScreen(p));
            drop->SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(q.x(), q.y()));
        }
        return;
    }
    CWnd::OnLButtonDown(flags, p);
}

void CDropListBox::OnLButtonUp(UINT, QPoint p) {
    if (!GetClientRect().contains(p)) {
        ReleaseCapture();
        if (CWnd* drop = DropWnd()) drop->SendMessage(WM_SET_DROPDOWN_CAPTURE, 0, 0);
        return;
    }
    if (combo_) {
        // Both messages are posted, so this handler ends before the combo acts, and the choice is
        // queued ahead of the closing. With nothing selected the combo gets just the closing
        // request.
        if (sel_ >= 0) combo_->PostMessage(WM_SELECTITEM, static_cast<WPARAM>(sel_), 0);
        ReleaseCapture();
        combo_->PostMessage(WM_DESTROY_DROPLIST, 0, 0);
    }
}
