/*
 * Finds controls of a window whose text does not fit or that stick out of the visible area.
 * CheckLayout walks the tree of visible child widgets depth first; for each child, Walk tests the
 * place and then runs the text check for its widget type. Every check appends to one shared list
 * of faults, so a control can appear in it more than once. Sizes come from font metrics and style
 * metrics, with one pixel of slack, except for picture buttons, which are painted twice and
 * compared. That repaint changes the caption for a moment, so the checks need the GUI thread.
 */
#include "layout_check.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "foundation/controls/cx_button.h"
#include "port/ui/portui.h"

namespace fdwindows {

namespace {

using portui::CWnd;

// A widget wrapped by a CWnd is named by the wrapper's C++ class, which tells more than the Qt
// class below it; others, or a failed demangling, get the Qt class name.
QString ClassOf(const QWidget* w) {
    if (const CWnd* wnd = CWnd::FromWidget(w)) {
        int status = 0;
        // The demangled name is allocated with malloc, so it must be released with free, not
        // delete.
        std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*wnd).name(), nullptr, nullptr, &status),
                                                   std::free);
        if (status == 0 && name) return QString::fromUtf8(name.get());
    }
    return QString::fromLatin1(w->metaObject()->className());
}

// Takes the id of the nearest wrapped widget, starting with the widget itself, so an inner Qt part
// such as a header reports the control that holds it. 0 when there is none.
unsigned IdOf(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (const CWnd* wnd = CWnd::FromWidget(p)) return wnd->GetDlgCtrlID();
    return 0;
}

// For cut text, need and have are a width or height in pixels; for a control outside its window
// they are window coordinates of the crossed edge.
LayoutFault Fault(LayoutFault::Kind kind, const QWidget* w, const QString& text, int need, int have) {
    LayoutFault f;
    f.kind = kind;
    f.id = IdOf(w);
    f.control = ClassOf(w);
    f.text = text;
    f.need = need;
    f.have = have;
    return f;
}

// Mnemonic markers are not drawn.
QString Shown(QString text) {
    // Doubled markers are parked as \x01 first, or the removal below would take them too: "Save &&
    // E&xit" becomes "Save & Exit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The widest line counts, as line breaks in the text are drawn; an empty text gives 0.
int TextWidth(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// A label's text: plain, or the plain text of its markup.
QString LabelText(const QLabel* l) {
    const QString t = l->text();
    const bool rich = l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(t));
    return rich ? QTextDocumentFragment::fromHtml(t).toPlainText() : t;
}

void CheckLabel(const QLabel* l, std::vector<LayoutFault>& out) {
    // A label showing a picture or a movie draws no text.
    if (!l->pixmap().isNull() || l->movie()) return;
    const QString text = LabelText(l);
    if (text.trimmed().isEmpty()) return;
    // The label's own margin lies inside its contents rectangle and is taken off on all four
    // sides.
    const QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    const QFontMetrics fm(l->font());
    if (l->wordWrap()) {
        // wrapped text cut at the bottom
        const int need = fm.boundingRect(QRect(0, 0, std::max(1, r.width()), 100000), Qt::TextWordWrap, text).height();
        // With one pixel of slack, text 31 px high passes in a 30 px label and 32 px is reported.
        if (need > r.height() + 1) out.push_back(Fault(LayoutFault::Kind::TextCut, l, text, need, r.height()));
        // a single word wider than the label cannot wrap
        int widest = 0;
        for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            widest = std::max(widest, fm.horizontalAdvance(word));
        // Tested apart from the height, so one label can give two faults, the first in heights and
        // this one in widths.
        if (widest > r.width() + 1) out.push_back(Fault(LayoutFault::Kind::TextCut, l, text, widest, r.width()));
        return;
    }
    // A negative indent means that Qt chooses it; it is counted as 0 here.
    const int indent = l->indent() > 0 ? l->indent() : 0;
    const int need = TextWidth(fm, text) + indent;
    if (need > r.width() + 1) out.push_back(Fault(LayoutFault::Kind::TextCut, l, text, need, r.width()));
}

// Adds up indicator, spacing, icon and text. With 13 + 6 + 80 = 99 px, a button 98 px wide passes
// and one 97 px wide is reported.
void CheckIndicatorButton(const QAbstractButton* b, bool radio, std::vector<LayoutFault>& out) {
    const QString text = Shown(b->text());
    if (text.trimmed().isEmpty()) return;
    const QStyle* s = b->style();
    const int indicator = s->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, b);
    const int spacing = s->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing,
                                       nullptr, b);
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    const int need = indicator + spacing + icon + TextWidth(QFontMetrics(b->font()), text);
    if (need > b->width() + 1) out.push_back(Fault(LayoutFault::Kind::TextCut, b, text, need, b->width()));
}

// Columns where two pictures of the same size differ.
std::pair<int, int> ChangedColumns(const QImage& a, const QImage& b) {
    // Both stay -1 when the pictures are equal or differ in size; otherwise they are the first and
    // last differing columns, both included.
    int first = -1, last = -1;
    if (a.size() != b.size()) return {first, last};
    for (int y = 0; y < a.height(); ++y) {
        // Reading a row as QRgb needs 32 bits per pixel, so callers convert both pictures to
        // Format_RGB32 first.
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (ra[x] != rb[x]) {
                if (first < 0 || x < first) first = x;
                if (x > last) last = x;
            }
    }
    return {first, last};
}

// A picture button's caption is cut when its painted pixels reach the button's left
// or right edge: the button is painted with and without its caption and compared.
void CheckPictureButton(QAbstractButton* b, fdui::CCxButton* cx, std::vector<LayoutFault>& out) {
    // Kept with its markers, so the button gets back exactly this caption after the second
    // painting.
    const QString caption = cx->GetCaption();
    const QString shown = Shown(b->text());
    if (shown.trimmed().isEmpty() || b->width() < 4) return;
    const QImage with = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Keeps the two caption changes from reaching listeners. The earlier state is put back
    // afterwards, as the signals may have been blocked already.
    const bool signalsWereBlocked = b->blockSignals(true);
    cx->SetText(QString());
    const QImage without = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    cx->SetText(caption);
    b->blockSignals(signalsWereBlocked);
    const auto [first, last] = ChangedColumns(with, without);
    // The caption left no visible trace, so there is nothing to judge.
    if (first < 0) return;
    // pixels of the picture: the window may be scaled
    const double ratio = with.width() / double(std::max(1, b->width()));
    // One window pixel in picture pixels, rounded: a scale of 1.5 gives 2, a scale of 1 gives 1.
    const int edge = std::max(1, int(ratio + 0.5));
    // In a picture 200 columns wide with an edge of 2, a change in columns 0, 1, 198 or 199 is a
    // fault. The pixels decide, so the reported text width may be smaller than the button's.
    if (first < edge || last >= with.width() - edge)
        out.push_back(Fault(LayoutFault::Kind::TextCut, b, shown, TextWidth(QFontMetrics(b->font()), shown), b->width()));
}

// The style's buttons draw their caption inside the frame's contents.
void CheckPushButton(QAbstractButton* b, std::vector<LayoutFault>& out) {
    // A failed cast, also for a widget without a wrapper, gives null and leads on to the measured
    // check.
    if (auto* cx = dynamic_cast<fdui::CCxButton*>(CWnd::FromWidget(b))) return CheckPictureButton(b, cx, out);
    const QString shown = Shown(b->text());
    if (shown.trimmed().isEmpty()) return;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = shown;
    // Only a QPushButton is asked for the style's contents rectangle; tool buttons also come here
    // and get their width less 4 px.
    const int have = qobject_cast<QPushButton*>(b) ? b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width()
                                                    : b->width() - 4;
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    const int need = TextWidth(QFontMetrics(b->font()), shown) + icon;
    if (need > have + 1) out.push_back(Fault(LayoutFault::Kind::TextCut, b, shown, need, have));
}

// Makes two tests per tab: whether the bar shows it whole, and whether its text fits its length. A
// tab can fail both.
void CheckTabs(const QTabBar* t, std::vector<LayoutFault>& out) {
    const QFontMetrics fm(t->font());
    const bool vertical = t->shape() == QTabBar::RoundedWest || t->shape() == QTabBar::RoundedEast ||
                          t->shape() == QTabBar::TriangularWest || t->shape() == QTabBar::TriangularEast;
    const int hspace = t->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, t);
    for (int i = 0; i < t->count(); ++i) {
        if (!t->isTabVisible(i)) continue;
        const QString text = Shown(t->tabText(i));
        const QRect r = t->tabRect(i);
        // Tabs on the west or east side run downwards, so their length along the bar is their
        // height.
        const int length = vertical ? r.height() : r.width();
        // QRect's right and bottom are the last pixel inside. In a bar 200 px wide a tab whose
        // right is 200 still passes; 201 is reported as needing 202.
        const int extent = vertical ? t->height() : t->width();
        // a tab the bar cannot show whole
        if ((vertical ? r.bottom() : r.right()) >= extent + 1 || (vertical ? r.top() : r.left()) < 0)
            out.push_back(Fault(LayoutFault::Kind::TextCut, t, text, vertical ? r.bottom() + 1 : r.right() + 1, extent));
        if (text.trimmed().isEmpty()) continue;
        const int icon = t->tabIcon(i).isNull() ? 0 : t->iconSize().width() + 4;
        // Half of the style's tab space is counted: text 60, icon 16 + 4 and a space of 24 need 92
        // px, so a tab 90 px long is reported.
        const int need = fm.horizontalAdvance(text) + icon + hspace / 2;
        if (need > length + 1) out.push_back(Fault(LayoutFault::Kind::TextCut, t, text, need, length));
    }
}

void CheckHeader(const QHeaderView* h, std::vector<LayoutFault>& out) {
    if (!h->model() || h->orientation() != Qt::Horizontal) return;
    const QFontMetrics fm(h->font());
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    for (int v = 0; v < h->count(); ++v) {
        // The loop runs in the order shown on screen, while the section calls below take the
        // model's index; the two differ once columns are moved.
        const int logical = h->logicalIndex(v);
        if (h->isSectionHidden(logical) || h->sectionSize(logical) <= 0) continue;
        // sections scrolled out of the list's view are not shown
        const int pos = h->sectionViewportPosition(logical);
        // A section only partly in view is skipped as well.
        if (pos < 0 || pos + h->sectionSize(logical) > h->viewport()->width() + 1) continue;
        const QString text = h->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty()) continue;
        // The margin applies on both sides: text of 50 px with a margin of 4 needs 58.
        const int need = TextWidth(fm, text) + 2 * margin;
        if (need > h->sectionSize(logical) + 1)
            out.push_back(Fault(LayoutFault::Kind::TextCut, h, text, need, h->sectionSize(logical)));
    }
}

void CheckGroupBox(const QGroupBox* g, std::vector<LayoutFault>& out) {
    const QString text = Shown(g->title());
    if (text.trimmed().isEmpty()) return;
    // The title gets a fixed 8 px on top of its text width.
    const int need = TextWidth(QFontMetrics(g->font()), text) + 8;
    if (need > g->width() + 1) out.push_back(Fault(LayoutFault::Kind::TextCut, g, text, need, g->width()));
}

// The text that identifies a control in an outside-window fault; types other than these three give
// an empty one.
QString TextOf(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return LabelText(l);
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return Shown(b->text());
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return Shown(g->title());
    return QString();
}

// True for a widget whose place is decided by scrolling (inside a scroll area's
// viewport) or that belongs to a composite control drawn by Qt.
bool Scrolled(const QWidget* w, const QWidget* window) {
    // Climbs from the parent towards the window and stops at the first ancestor that is the
    // viewport of its own scroll area. The window itself is not tested as a viewport.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
            return true;
    return false;
}

void Walk(QWidget* window, QWidget* w, std::vector<LayoutFault>& out) {
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        // Visibility is asked relative to the window, so a window not yet shown can be checked
        // too. A skipped child takes its whole subtree with it, and child windows are left out.
        if (!child || child->isWindow() || !child->isVisibleTo(window) || child->size().isEmpty()) continue;
        // a control outside its window: the window's frame of reference, one pixel of slack
        if (!Scrolled(child, window) && CWnd::FromWidget(child)) {
            const QRect r(child->mapTo(window, QPoint(0, 0)), child->size());
            // what the window and the panes around the control leave visible of it
            QRect area = window->rect();
            // Each pane between the control and the window narrows the area, so a control inside
            // the window but beyond its own pane is still found.
            for (const QWidget* p = child->parentWidget(); p && p != window; p = p->parentWidget())
                area &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
            // (a pane of no size shows nothing of it: nothing is cut there)
            const bool right = r.right() > area.right() + 1, left = r.left() < area.left() - 1;
            const bool below = r.bottom() > area.bottom() + 1, above = r.top() < area.top() - 1;
            if (!area.isEmpty() && (right || left || below || above)) {
                // the edge it crosses: where it ends (or starts) and where the visible part does
                const int need = right ? r.right() + 1 : left ? r.left() : below ? r.bottom() + 1 : r.top();
                // One edge is reported, in the order right, left, below, above. In a window 300 px
                // wide, a control at x 250 with width 60 ends at 310, so need is 310 and have is
                // 300.
                const int have = right ? area.right() + 1 : left ? area.left() : below ? area.bottom() + 1 : area.top();
                out.push_back(Fault(LayoutFault::Kind::OutsideWindow, child, TextOf(child), need, have));
            }
        }
        // At most one text check runs per widget; a type not listed gets only the place test
        // above.
        if (auto* l = qobject_cast<QLabel*>(child)) CheckLabel(l, out);
        else if (auto* c = qobject_cast<QCheckBox*>(child)) CheckIndicatorButton(c, false, out);
        else if (auto* r = qobject_cast<QRadioButton*>(child)) CheckIndicatorButton(r, true, out);
        else if (auto* b = qobject_cast<QPushButton*>(child)) CheckPushButton(b, out);
        else if (auto* tb = qobject_cast<QToolButton*>(child)) CheckPushButton(tb, out);
        else if (auto* t = qobject_cast<QTabBar*>(child)) CheckTabs(t, out);
        else if (auto* h = qobject_cast<QHeaderView*>(child)) CheckHeader(h, out);
        else if (auto* g = qobject_cast<QGroupBox*>(child)) CheckGroupBox(g, out);
        // The window is passed on unchanged, so positions at every depth are measured against the
        // same frame.
        Walk(window, child, out);
    }
}

}  // namespace

// Gives for example: text cut QLabel (id 12) "Speed": needs 60 px, has 50 px.
QString LayoutFault::Describe() const {
    const QString what = kind == Kind::TextCut ? QStringLiteral("text cut") : QStringLiteral("outside its window");
    return QStringLiteral("%1 %2 (id %3) \"%4\": needs %5 px, has %6 px")
        .arg(what, control)
        .arg(id)
        .arg(text)
        .arg(need)
        .arg(have);
}

// A null window gives an empty list. The window's own text is not checked, only its descendants.
std::vector<LayoutFault> CheckLayout(QWidget* window) {
    std::vector<LayoutFault> out;
    if (!window) return out;
    Walk(window, window, out);
    return out;
}

}  // namespace fdwindows
