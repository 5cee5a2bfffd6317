/*
 * Builds the Qt widget behind each kind of dialog control, and the wrapper object through which
 * the program reads and changes it. The factory functions tie Qt signals to the message layer: a
 * handler looks up the wrapper that owns the widget and has its parent told with a notification
 * code or a scroll message. Wrapper methods cast widget_ to the Qt class they expect and fall back
 * to a neutral result when the cast fails. Program changes to tabs and dates are marked on the
 * widget itself, so that their handlers stay silent. Length limits are enforced by a validator
 * wrapped around the box's own one.
 */
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtGui/QDropEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QKeySequenceEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolTip>

#include <functional>

#include "port/ui/edit_limit.h"
#include "port/ui/listview.h"
#include "port/ui/treeview.h"
#include "port/ui/wnd_internal.h"

namespace portui {
namespace {

// Qt::UserRole itself is where QComboBox puts the user data given to addItem, so the program's
// item data has a role of its own.
constexpr int kDataRole = Qt::UserRole + 1;

// Gives null for a widget without a wrapper, so the signal handlers test the result before they
// notify.
CWnd* Owner(const QWidget* w) { return CWnd::FromWidget(w); }

// A property that tells the notification code a change comes from the program.
struct Quiet {
    // The mark is a plain on/off value, not a count: when an inner Quiet on the same widget ends,
    // the outer one no longer holds. The widget must outlive the object, as the destructor writes
    // to it.
    explicit Quiet(QWidget* w) : w_(w) { w_->setProperty("portui_quiet", true); }
    ~Quiet() { w_->setProperty("portui_quiet", false); }
    QWidget* w_;
};
bool IsQuiet(const QWidget* w) { return w->property("portui_quiet").toBool(); }

// Check boxes and radio buttons that their program draws (owner-drawn) are hit
// anywhere in their rectangle, as a push button is; otherwise only on the box and the
// caption.
template <typename Base>
class HitWholeWhenOwnerDrawn : public Base {
public:
    using Base::Base;

protected:
    // The flag is read on each hit test, so SetOwnerDraw works on a live widget. The this-> is
    // needed because rect() comes from a base that depends on the template parameter.
    bool hitButton(const QPoint& pos) const override {
        CWnd* o = CWnd::FromWidget(this);
        if (o && o->impl()->ownerDraw) return this->rect().contains(pos);
        return Base::hitButton(pos);
    }
};

QWidget* MakeButton(CtlKind kind, QWidget* parent) {
    QAbstractButton* b;
    switch (kind) {
        case CtlKind::CheckBox: b = new HitWholeWhenOwnerDrawn<QCheckBox>(parent); break;
        case CtlKind::Radio: b = new HitWholeWhenOwnerDrawn<QRadioButton>(parent); break;
        default: {
            auto* pb = new QPushButton(parent);
            // Inside a QDialog push buttons are auto-default, and the one with the focus would
            // take the Enter key. With this off, Enter stays with the button made as DefButton.
            pb->setAutoDefault(false);
            pb->setDefault(kind == CtlKind::DefButton);
            b = pb;
        }
    }
    // clicked comes from the user's click, not from setChecked(), so CButton::SetCheck sends no
    // BN_CLICKED.
    QObject::connect(b, &QAbstractButton::clicked, b, [b] {
        if (CWnd* o = Owner(b)) NotifyParent(o, BN_CLICKED);
    });
    return b;
}

QWidget* MakeEdit(DWORD style, QWidget* parent) {
    if (style & ES_MULTILINE) {
        auto* e = new QPlainTextEdit(parent);
        e->setReadOnly(style & ES_READONLY);
        // textChanged also fires for text set by the program, so SetWindowText leads to EN_CHANGE
        // as typing does. The single-line box below behaves the same way.
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [e] {
            if (CWnd* o = Owner(e)) NotifyParent(o, EN_CHANGE);
        });
        return e;
    }
    auto* e = new QLineEdit(parent);
    if (style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
    e->setReadOnly(style & ES_READONLY);
    // The star lets the box be empty. SetLimitText later wraps this validator instead of dropping
    // it, so a number box with a limit keeps refusing letters.
    if (style & ES_NUMBER)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    QObject::connect(e, &QLineEdit::textChanged, e, [e] {
        if (CWnd* o = Owner(e)) NotifyParent(o, EN_CHANGE);
    });
    return e;
}

QWidget* MakeCombo(DWORD style, QWidget* parent) {
    auto* cb = new QComboBox(parent);
    // The low two bits of the style hold the combo type. CBS_DROPDOWNLIST is 3, which differs from
    // CBS_DROPDOWN (2), so such a box stays a closed list.
    cb->setEditable((style & 0x3) == CBS_DROPDOWN);
    // activated is emitted when the user picks an item, even the one already current, and not for
    // setCurrentIndex(). SetCurSel therefore sends no CBN_SELCHANGE.
    QObject::connect(cb, &QComboBox::activated, cb, [cb](int) {
        if (CWnd* o = Owner(cb)) NotifyParent(o, CBN_SELCHANGE);
    });
    // Just an editable combo has a line edit. textEdited, unlike textChanged, leaves out text set
    // by the program.
    if (cb->lineEdit())
        QObject::connect(cb->lineEdit(), &QLineEdit::textEdited, cb, [cb] {
            if (CWnd* o = Owner(cb)) NotifyParent(o, CBN_EDITCHANGE);
        });
    return cb;
}

QWidget* MakeSlider(DWORD style, QWidget* parent) {
    auto* s = new QSlider((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    // The code goes in the low word and the position in the high word: a drag to 40 sends
    // SB_THUMBTRACK with 40. sliderPosition() is used because value() is not yet updated while
    // actionTriggered is being handled.
    auto send = [s](UINT code) {
        CWnd* o = Owner(s);
        if (!o) return;
        UINT msg = s->orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
        o->SendMessageToParent(msg, MAKEWPARAM(code, static_cast<unsigned>(s->sliderPosition())),
                               static_cast<LPARAM>(o->m_hWnd));
    };
    // actionTriggered stands for user actions; setValue() does not emit it, so SetPos sends no
    // scroll message. Line and page steps are sent as SB_THUMBPOSITION.
    QObject::connect(s, &QAbstractSlider::actionTriggered, s, [send](int action) {
        send(action == QAbstractSlider::SliderMove ? SB_THUMBTRACK : SB_THUMBPOSITION);
    });
    QObject::connect(s, &QAbstractSlider::sliderReleased, s, [send] { send(SB_ENDSCROLL); });
    return s;
}

QWidget* MakeTab(QWidget* parent) {
    auto* t = new QTabBar(parent);
    QObject::connect(t, &QTabBar::currentChanged, t, [t](int) {
        // currentChanged also fires when the program selects, inserts or removes tabs; the wrapper
        // methods that do so hold a Quiet to stop the message here.
        if (IsQuiet(t)) return;
        NMHDR hdr;
        hdr.code = TCN_SELCHANGE;
        if (CWnd* o = Owner(t)) NotifyParentEx(o, &hdr);
    });
    return t;
}

QWidget* MakeDateTime(QWidget* parent) {
    auto* d = new QDateTimeEdit(QDateTime::currentDateTime(), parent);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QObject::connect(d, &QDateTimeEdit::dateTimeChanged, d, [d] {
        if (IsQuiet(d)) return;
        NMHDR hdr;
        hdr.code = DTN_DATETIMECHANGE;
        if (CWnd* o = Owner(d)) NotifyParentEx(o, &hdr);
    });
    return d;
}

// Unfinished input matches too, such as an empty text or two fields, so readers must expect fewer
// than four parts. GetAddress counts the filled ones.
QWidget* MakeIp(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    // four fields of up to three digits; the value of each is checked on reading
    e->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^(\\d{0,3})(\\.(\\d{0,3})){0,3}$")), e));
    QObject::connect(e, &QLineEdit::textChanged, e, [e] {
        if (CWnd* o = Owner(e)) NotifyParent(o, EN_CHANGE);
    });
    return e;
}

}  // namespace

// The class made here must be the one the wrapper from MakeWrapper casts to, so a new CtlKind
// needs a case in both. Without a default label a compiler can warn about a forgotten kind; the
// line after the switch then yields a plain widget.
QWidget* MakeControlWidget(CtlKind kind, DWORD style, QWidget* parent) {
    switch (kind) {
        case CtlKind::Button:
        case CtlKind::DefButton:
        case CtlKind::CheckBox:
        case CtlKind::Radio: return MakeButton(kind, parent);
        case CtlKind::GroupBox: return new QGroupBox(parent);
        case CtlKind::Edit: return MakeEdit(style, parent);
        case CtlKind::Combo: return InstallPaintHook(MakeCombo(style, parent));
        case CtlKind::Static: return InstallPaintHook(new QLabel(parent));
        case CtlKind::Slider: return InstallPaintHook(MakeSlider(style, parent));
        case CtlKind::Tab: return MakeTab(parent);
        case CtlKind::DateTime: return MakeDateTime(parent);
        case CtlKind::IPAddress: return MakeIp(parent);
        case CtlKind::HotKey: return new QKeySequenceEdit(parent);
        case CtlKind::List: return MakeListWidget(style, parent);
        case CtlKind::Tree: return MakeTreeWidget(style, parent);
        case CtlKind::Custom: return new QWidget(parent);
        case CtlKind::Spin: return MakeSpin(style, parent);
    }
    return new QWidget(parent);
}

// The wrapper has no widget yet. A group box shares CButton although QGroupBox is no
// QAbstractButton, so there GetCheck gives BST_UNCHECKED and SetCheck does nothing.
std::unique_ptr<CWnd> MakeWrapper(CtlKind kind) {
    switch (kind) {
        case CtlKind::Button:
        case CtlKind::DefButton:
        case CtlKind::CheckBox:
        case CtlKind::Radio:
        case CtlKind::GroupBox: return std::make_unique<CButton>();
        case CtlKind::Edit: return std::make_unique<CEdit>();
        case CtlKind::Combo: return std::make_unique<CComboBox>();
        case CtlKind::Static: return std::make_unique<CStatic>();
        case CtlKind::Slider: return std::make_unique<CSliderCtrl>();
        case CtlKind::Tab: return std::make_unique<CTabCtrl>();
        case CtlKind::DateTime: return std::make_unique<CDateTimeCtrl>();
        case CtlKind::IPAddress: return std::make_unique<CIPAddressCtrl>();
        case CtlKind::HotKey: return std::make_unique<CHotKeyCtrl>();
        case CtlKind::List: return std::make_unique<CListCtrl>();
        case CtlKind::Tree: return std::make_unique<CTreeCtrl>();
        case CtlKind::Custom: return std::make_unique<CWnd>();
        case CtlKind::Spin: return std::make_unique<CSpinButtonCtrl>();
    }
    return std::make_unique<CWnd>();
}

// ---- window text of any control ------------------------------------------------

void CWnd::SetWindowText(const QString& text) {
    if (!widget_) return;
    if (auto* b = qobject_cast<QAbstractButton*>(widget_)) b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(widget_)) g->setTitle(text);
    else if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(widget_)) p->setPlainText(text);
    else if (auto* l = qobject_cast<QLabel*>(widget_)) l->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(widget_)) {
        // A closed list can show just its own items, so the text picks the item that equals it,
        // case ignored. With no match findText gives -1, which clears the selection.
        if (c->isEditable()) c->setEditText(text);
        else c->setCurrentIndex(c->findText(text, Qt::MatchFixedString));
    } else widget_->setWindowTitle(text);
    // A child control also carries the text as its window title, which Qt does not draw. That copy
    // is not refreshed when the user edits, so GetWindowText asks the control first.
    if (!qobject_cast<QLabel*>(widget_) && !widget_->isWindow()) widget_->setWindowTitle(text);
}

// Tests the classes in the same order as SetWindowText and reads the live control, so text the
// user typed is included. The window title serves just the classes not named here.
QString CWnd::GetWindowText() const {
    if (!widget_) return {};
    if (auto* b = qobject_cast<QAbstractButton*>(widget_)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(widget_)) return g->title();
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(widget_)) return p->toPlainText();
    if (auto* l = qobject_cast<QLabel*>(widget_)) return l->text();
    if (auto* c = qobject_cast<QComboBox*>(widget_)) return c->currentText();
    return widget_->windowTitle();
}

// ---- buttons --------------------------------------------------------------------

QWidget* CButton::CreateWidget(QWidget* parent) {
    // The low four bits are one value, not separate flags: 2 and 3 give a check box, 4 and 9 a
    // radio button, and the rest, BS_OWNERDRAW among them, a push button.
    CtlKind kind = CtlKind::Button;
    if ((style_ & 0xF) == 0x3 || (style_ & 0xF) == 0x2) kind = CtlKind::CheckBox;
    if ((style_ & 0xF) == 0x9 || (style_ & 0xF) == 0x4) kind = CtlKind::Radio;
    QWidget* w = MakeButton(kind, parent);
    if ((style_ & 0xF) == BS_OWNERDRAW) impl()->ownerDraw = true;
    return w;
}
int CButton::GetCheck() const {
    auto* b = qobject_cast<QAbstractButton*>(widget_);
    // This must come before the isChecked() test: a partly checked box also counts as checked
    // there and would be reported as BST_CHECKED.
    if (auto* cb = qobject_cast<QCheckBox*>(widget_); cb && cb->checkState() == Qt::PartiallyChecked) return BST_INDETERMINATE;
    return b && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}
void CButton::SetCheck(int check) {
    if (auto* cb = qobject_cast<QCheckBox*>(widget_)) {
        // Tristate stays on afterwards, so from then on the user's clicks pass through the third
        // state too.
        if (check == BST_INDETERMINATE) cb->setTristate(true);
        cb->setCheckState(check == BST_CHECKED ? Qt::Checked : check == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked);
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget_)) {
        // setChecked() is ignored on a button that is not checkable, so the first non-zero check
        // turns a plain push button into a toggle; zero leaves it as it is.
        if (!b->isCheckable()) b->setCheckable(check != 0);
        QButtonGroup* group = b->group();
        // the program may leave a group with no radio checked, as the user cannot
        const bool release = check != BST_CHECKED && group && group->exclusive() && b->isChecked();
        // An exclusive group ignores the unchecking of its checked button. Exclusivity is lifted
        // for this one change and restored at once, so the user's next click again leaves a single
        // radio checked.
        if (release) group->setExclusive(false);
        b->setChecked(check == BST_CHECKED);
        if (release) group->setExclusive(true);
    }
}
void CButton::SetOwnerDraw(bool on) {
    impl()->ownerDraw = on;
    if (widget_) widget_->update();
}
bool CButton::IsPressed() const {
    auto* b = qobject_cast<QAbstractButton*>(widget_);
    return b && b->isDown();
}

// ---- edits --------------------------------------------------------------------

QWidget* CEdit::CreateWidget(QWidget* parent) { return MakeEdit(style_, parent); }
void CEdit::PreSubclassWindow() {}
void CEdit::HookLimit() {}
namespace {
// Built on first use, so SetEditLimitWord may be called at any time, even during static
// initialisation. While it is empty, Said shows no tooltip.
std::function<QString(int)>& EditLimitWord() {
    static std::function<QString(int)> word;
    return word;
}

// Typing or pasting past the limit is refused whole (never cut) and said: the owner
// gets EN_MAXTEXT, the box shows the program's word. Text set by the program keeps
// its length (the box does not undo it), and that is not said.
class LimitValidator : public QValidator {
public:
    // The validator is a child of the box and dies with it. held_ starts at the present length and
    // follows textChanged, which fires after validation, so during a check it still tells the
    // length before the change.
    LimitValidator(int limit, const QValidator* inner, QLineEdit* edit)
        : QValidator(edit), limit_(limit), inner_(inner), edit_(edit), held_(edit->text().size()) {
        QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { held_ = t.size(); });
        edit->installEventFilter(this);
    }
    // Text dropped on the box goes in at the drop point: one that would not fit is
    // refused before the box takes the drop, so that a box it is moved from keeps it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A replaced LimitValidator remains a child of the box with its filter installed. The
        // validator() test keeps it passive, so just the current limit judges a drop.
        if (event->type() != QEvent::Drop || watched != edit_ || edit_->validator() != this || limit_ <= 0)
            return false;
        auto* e = static_cast<QDropEvent*>(event);
        const QString text = e->mimeData() ? e->mimeData()->text() : QString();
        // A drop without text, such as an image, is left to the box.
        if (text.isNull() || edit_->isReadOnly()) return false;
        // With limit 10 and 8 characters held, a drop of 4 makes 12 and is refused. An empty drop
        // leaves the length at held_ and is not too long, even in a box already past its limit.
        const qsizetype after = edit_->text().size() + text.size();
        const bool tooLong = after > limit_ && after > held_;
        // what the box's own check refuses (a letter in a number box) is not taken either
        bool refused = tooLong;
        if (!refused && inner_) {
            QString candidate = edit_->text();
            // The drop is tried on a copy with the text put in at the drop point: in a number box
            // holding 12, an "a" dropped between the digits gives 1a2, which the inner check finds
            // Invalid.
            int at = edit_->cursorPositionAt(e->position().toPoint());
            candidate.insert(at, text);
            at += int(text.size());
            refused = inner_->validate(candidate, at) == Invalid;
        }
        if (!refused) return false;
        // IgnoreAction tells the source that nothing was moved, and returning true keeps the event
        // from the box. Just a drop that is too long is announced; one refused by the inner check
        // is silent.
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
        if (tooLong) Say(edit_, limit_);
        return true;
    }
    // A limit of zero or less means none. Invalid makes the line edit go back to its former text:
    // with limit 5 and "abcd" typed, pasting "xy" makes 6, more than both 5 and the 4 held, and
    // nothing of it stays. Within the limit the inner validator decides.
    State validate(QString& input, int& pos) const override {
        if (limit_ > 0 && input.size() > limit_ && Grows(input)) {
            Refused(input);
            return Invalid;
        }
        return inner_ ? inner_->validate(input, pos) : Acceptable;
    }
    int limit_;
    // SetLimitText and LimitText read this to unwrap the validator before they set a new limit. A
    // QPointer, because the inner one is not owned here and may go first.
    QPointer<const QValidator> inner_;

private:
    // A text past the limit is refused only when the operator's change makes it longer
    // than the box held: the program's own text (the box's history is cleared by it)
    // is kept whole, and the operator may shorten it. Were it refused, the box would
    // take any entry after it (it undoes only a change from a text it accepted).
    bool Grows(const QString& input) const {
        if (edit_ && !edit_->isUndoAvailable()) return false;
        // If the program set 8 characters in a box limited to 5, deleting one leaves 7: past the
        // limit but not above the 8 held, so it is accepted.
        return input.size() > held_;
    }
    // Judged once the box has handled the change (the check runs inside it): an entry
    // the box undid was the operator's and is said; one it kept was the program's.
    void Refused(const QString& entry) const {
        if (!edit_) return;
        // The queued call captures copies and a guarded pointer, not this, since the validator may
        // have been replaced by the time it runs.
        QPointer<QLineEdit> edit = edit_;
        const int limit = limit_;
        QMetaObject::invokeMethod(
            edit_,
            [edit, limit, entry] {
                if (edit && edit->text() != entry) Said(edit, limit);
            },
            Qt::QueuedConnection);
    }
    // The owner gets EN_MAXTEXT and the box shows the program's word (once the event
    // that brought the refused entry is done).
    static void Say(QLineEdit* box, int limit) {
        QPointer<QLineEdit> edit = box;
        QMetaObject::invokeMethod(box, [edit, limit] { Said(edit, limit); }, Qt::QueuedConnection);
    }
    static void Said(const QPointer<QLineEdit>& edit, int limit) {
        if (!edit) return;
        if (CWnd* o = Owner(edit)) NotifyParent(o, EN_MAXTEXT);
        // The box is tested again because the owner's handler for EN_MAXTEXT may have destroyed
        // it.
        if (!edit || !EditLimitWord() || !edit->isVisible()) return;
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), EditLimitWord()(limit), edit);
    }
    QPointer<QLineEdit> edit_;
    qsizetype held_;  // the length of the text the box holds (before a change being judged)
};
}  // namespace

// Applies to all limited boxes from the next refusal on; the function is given the limit that was
// hit. An empty one turns the tooltip off, while EN_MAXTEXT is still sent.
void SetEditLimitWord(std::function<QString(int limit)> word) { EditLimitWord() = std::move(word); }
void CEdit::SetLimitText(int maxChars) {
    limit_ = maxChars;
    auto* e = qobject_cast<QLineEdit*>(widget_);
    if (!e) return;
    const QValidator* inner = e->validator();
    // Takes the original validator out of an earlier limit. Without this, raising a limit from 5
    // to 20 would nest the two, and 5 would still apply.
    if (auto* lv = dynamic_cast<const LimitValidator*>(inner)) inner = lv->inner_;
    e->setValidator(new LimitValidator(maxChars, inner, e));
}
void CEdit::SetSel(int start, int end) {
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) {
        // A negative end means the end of the text, and setSelection() wants a length: in "hello",
        // 1 to -1 becomes start 1 and length 4.
        if (end < 0) end = static_cast<int>(e->text().size());
        e->setSelection(start, end - start);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(widget_)) {
        if (start == 0 && end < 0) p->selectAll();
    }
}
void CEdit::GetSel(int& start, int& end) const {
    // With nothing selected in a single-line box both take the cursor position, so equal values
    // mean an empty selection.
    start = end = 0;
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) {
        if (e->hasSelectedText()) {
            start = e->selectionStart();
            end = e->selectionEnd();
        } else start = end = e->cursorPosition();
    }
}
void CEdit::SetReadOnly(BOOL ro) {
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setReadOnly(ro);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(widget_)) p->setReadOnly(ro);
    // CreateWidget passes style_ to MakeEdit, so the bit is kept in step with the widget.
    style_ = ro ? (style_ | ES_READONLY) : (style_ & ~ES_READONLY);
}
void CEdit::SetPasswordChar(bool password) {
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}
void CEdit::ReplaceSel(const QString& text) {
    // insert() replaces the selection and is validated like typing, so a limit can refuse it,
    // unlike text set through SetWindowText.
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->insert(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(widget_)) p->insertPlainText(text);
}

// ---- combo boxes ---------------------------------------------------------------

QWidget* CComboBox::CreateWidget(QWidget* parent) { return InstallPaintHook(MakeCombo(style_, parent)); }
// Declares cb for the method that uses it, null when the widget is no combo box. As a declaration
// it can also stand in an if condition, as in ResetContent.
#define COMBO auto* cb = qobject_cast<QComboBox*>(widget_)
int CComboBox::AddString(const QString& text) {
    COMBO;
    if (!cb) return CB_ERR;
    cb->addItem(text);
    // Qt selects the first item added to an empty closed list by itself; this undoes it, so
    // nothing is selected until the program or the user chooses.
    if (cb->count() == 1 && !cb->isEditable()) cb->setCurrentIndex(-1);
    return cb->count() - 1;
}
int CComboBox::InsertString(int index, const QString& text) {
    COMBO;
    if (!cb || index > cb->count()) return CB_ERR;
    // A negative index appends, as does one equal to the count: with 3 items, 3 is accepted and 4
    // gives CB_ERR.
    if (index < 0) index = cb->count();
    int cur = cb->currentIndex();
    cb->insertItem(index, text);
    if (cur < 0 && !cb->isEditable()) cb->setCurrentIndex(-1);
    return index;
}
int CComboBox::DeleteString(int index) {
    COMBO;
    if (!cb || index < 0 || index >= cb->count()) return CB_ERR;
    cb->removeItem(index);
    return cb->count();
}
void CComboBox::ResetContent() {
    if (COMBO) cb->clear();
}
int CComboBox::GetCount() const {
    COMBO;
    return cb ? cb->count() : CB_ERR;
}
int CComboBox::GetCurSel() const {
    COMBO;
    return cb ? cb->currentIndex() : CB_ERR;
}
int CComboBox::SetCurSel(int index) {
    COMBO;
    if (!cb) return CB_ERR;
    // An index out of range clears the selection. Passing -1 for that purpose also returns CB_ERR,
    // so there the result is no sign of failure.
    if (index < 0 || index >= cb->count()) {
        cb->setCurrentIndex(-1);
        return CB_ERR;
    }
    cb->setCurrentIndex(index);
    return index;
}
QString CComboBox::GetLBText(int index) const {
    COMBO;
    return cb && index >= 0 && index < cb->count() ? cb->itemText(index) : QString();
}
int CComboBox::FindStringExact(int after, const QString& text) const {
    COMBO;
    if (!cb) return CB_ERR;
    int n = cb->count();
    // Starts behind the given item, wraps round and tests that item last: with 4 items and after =
    // 2 the order is 3, 0, 1, 2. A negative start gives 0 to 3. In an empty list the loop does not
    // run, so there is no division by zero.
    for (int k = 1; k <= n; ++k) {
        int i = (after + k + n) % n;
        if (after < 0) i = k - 1;
        if (cb->itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
    }
    return CB_ERR;
}
int CComboBox::SetItemData(int index, UINT_PTR data) {
    COMBO;
    if (!cb || index < 0 || index >= cb->count()) return CB_ERR;
    cb->setItemData(index, QVariant::fromValue<qulonglong>(data), kDataRole);
    return 0;
}
UINT_PTR CComboBox::GetItemData(int index) const {
    COMBO;
    if (!cb || index < 0 || index >= cb->count()) return static_cast<UINT_PTR>(CB_ERR);
    // An item whose data was never set gives 0, since an invalid QVariant converts to that.
    return static_cast<UINT_PTR>(cb->itemData(index, kDataRole).toULongLong());
}
void CComboBox::LimitText(int maxChars) {
    COMBO;
    if (!cb || !cb->lineEdit()) return;
    // refused whole and said, as in an edit box (a maximum length would cut a paste)
    QLineEdit* e = cb->lineEdit();
    const QValidator* inner = e->validator();
    if (auto* lv = dynamic_cast<const LimitValidator*>(inner)) inner = lv->inner_;
    e->setValidator(new LimitValidator(maxChars, inner, e));
}
#undef COMBO

// ---- static, slider, tab, date-time ---------------------------------------------

QWidget* CStatic::CreateWidget(QWidget* parent) { return InstallPaintHook(new QLabel(parent)); }
void CStatic::SetImage(const QImage& image) {
    // A label holds either text or a picture: setting the pixmap drops the text, and SetWindowText
    // drops the picture.
    if (auto* l = qobject_cast<QLabel*>(widget_)) l->setPixmap(QPixmap::fromImage(image));
}

QWidget* CSliderCtrl::CreateWidget(QWidget* parent) { return InstallPaintHook(MakeSlider(style_, parent)); }
// Qt keeps the value inside the range, so the range has to be set before the position: SetPos(150)
// on a range of 0 to 99 ends at 99.
void CSliderCtrl::SetRange(int min, int max, BOOL) {
    if (auto* s = qobject_cast<QSlider*>(widget_)) s->setRange(min, max);
}
int CSliderCtrl::GetRangeMin() const {
    auto* s = qobject_cast<QSlider*>(widget_);
    return s ? s->minimum() : 0;
}
int CSliderCtrl::GetRangeMax() const {
    auto* s = qobject_cast<QSlider*>(widget_);
    return s ? s->maximum() : 0;
}
void CSliderCtrl::SetPos(int pos) {
    if (auto* s = qobject_cast<QSlider*>(widget_)) s->setValue(pos);
}
int CSliderCtrl::GetPos() const {
    auto* s = qobject_cast<QSlider*>(widget_);
    return s ? s->value() : 0;
}

QWidget* CTabCtrl::CreateWidget(QWidget* parent) { return MakeTab(parent); }
int CTabCtrl::InsertItem(int index, const QString& text) {
    auto* t = qobject_cast<QTabBar*>(widget_);
    if (!t) return -1;
    // The first tab inserted becomes current by itself, which would otherwise be sent as
    // TCN_SELCHANGE.
    Quiet q(t);
    return t->insertTab(index, text);
}
int CTabCtrl::GetItemCount() const {
    auto* t = qobject_cast<QTabBar*>(widget_);
    return t ? t->count() : 0;
}
int CTabCtrl::GetCurSel() const {
    auto* t = qobject_cast<QTabBar*>(widget_);
    return t ? t->currentIndex() : -1;
}
// Returns the tab that was current before. An index out of range gives -1 and leaves the selection
// alone, unlike in a combo box.
int CTabCtrl::SetCurSel(int index) {
    auto* t = qobject_cast<QTabBar*>(widget_);
    if (!t || index < 0 || index >= t->count()) return -1;
    int old = t->currentIndex();
    Quiet q(t);
    t->setCurrentIndex(index);
    return old;
}
BOOL CTabCtrl::DeleteAllItems() {
    auto* t = qobject_cast<QTabBar*>(widget_);
    if (!t) return FALSE;
    // Removing the current tab makes another one current, so one Quiet covers the whole loop.
    Quiet q(t);
    while (t->count()) t->removeTab(0);
    return TRUE;
}

QWidget* CDateTimeCtrl::CreateWidget(QWidget* parent) { return MakeDateTime(parent); }
BOOL CDateTimeCtrl::SetTime(const QDateTime& t) {
    auto* d = qobject_cast<QDateTimeEdit*>(widget_);
    // An invalid time is refused and the field keeps what it showed.
    if (!d || !t.isValid()) return FALSE;
    Quiet q(d);
    d->setDateTime(t);
    return TRUE;
}
QDateTime CDateTimeCtrl::GetTime() const {
    auto* d = qobject_cast<QDateTimeEdit*>(widget_);
    return d ? d->dateTime() : QDateTime();
}
BOOL CDateTimeCtrl::SetFormat(const QString& format) {
    auto* d = qobject_cast<QDateTimeEdit*>(widget_);
    if (!d) return FALSE;
    d->setDisplayFormat(format);
    return TRUE;
}

// ---- IP address ---------------------------------------------------------------

QWidget* CIPAddressCtrl::CreateWidget(QWidget* parent) { return MakeIp(parent); }
void CIPAddressCtrl::SetAddress(DWORD a) {
    // The first field is the highest byte: 0x01020304 gives 1, 2, 3, 4.
    SetAddress((a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
}
void CIPAddressCtrl::SetAddress(int f0, int f1, int f2, int f3) {
    if (auto* e = qobject_cast<QLineEdit*>(widget_))
        e->setText(QStringLiteral("%1.%2.%3.%4").arg(f0 & 0xFF).arg(f1 & 0xFF).arg(f2 & 0xFF).arg(f3 & 0xFF));
}
// Returns how many fields are filled, while empty or absent ones count as 0 in the address. "1..3"
// gives 0x01000300 and 2. The input pattern allows three digits, so 999 is capped at 255 to stay
// within its byte.
int CIPAddressCtrl::GetAddress(DWORD& address) const {
    address = 0;
    auto* e = qobject_cast<QLineEdit*>(widget_);
    if (!e) return 0;
    QStringList parts = e->text().split(QLatin1Char('.'));
    int filled = 0;
    for (int i = 0; i < 4; ++i) {
        int v = 0;
        if (i < parts.size() && !parts[i].isEmpty()) {
            v = std::min(parts[i].toInt(), 255);
            ++filled;
        }
        address = (address << 8) | static_cast<DWORD>(v);
    }
    return filled;
}
void CIPAddressCtrl::ClearAddress() {
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->clear();
}
BOOL CIPAddressCtrl::IsBlank() const {
    DWORD a;
    // Blank means that no field has a digit; four typed zeros make address 0 but are not blank.
    return GetAddress(a) == 0;
}

// ---- hot keys ---------------------------------------------------------------

UINT VkFromQtKey(int k) {
    // Letters, digits and function keys run without gaps in both code sets, so an offset is
    // enough: F3 is VK_F1 + 2. A key without a counterpart gives 0.
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<UINT>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<UINT>('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(k - Qt::Key_F1);
    switch (k) {
        case Qt::Key_Backspace: return VK_BACK;
        // Shift+Tab reaches Qt as Backtab, and the number pad has its own Enter; both share a code
        // with the main key, so QtKeyFromVk gives back Tab and Return.
        case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
        case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Alt: return VK_MENU;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        default: return 0;
    }
}

int QtKeyFromVk(UINT vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + static_cast<int>(vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + static_cast<int>(vk - '0');
    if (vk >= VK_F1 && vk < VK_F1 + 24) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    // Searches through VkFromQtKey instead of keeping a second table, so the two directions agree.
    // A key added there must be listed here too.
    for (int k : {Qt::Key_Backspace, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt,
                  Qt::Key_Escape, Qt::Key_Space, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home,
                  Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Insert, Qt::Key_Delete})
        if (VkFromQtKey(k) == vk) return k;
    return 0;
}

QWidget* CHotKeyCtrl::CreateWidget(QWidget* parent) { return new QKeySequenceEdit(parent); }
namespace {
// Navigation keys exist twice: in their own block (extended) and on the number pad.
bool HasPadTwin(UINT vk) {
    // The range works because the codes from VK_PRIOR to VK_DOWN are consecutive: page up, page
    // down, end, home and the four arrows.
    return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE;
}
}  // namespace
void CHotKeyCtrl::SetHotKey(UINT vk, UINT mods) {
    auto* e = qobject_cast<QKeySequenceEdit*>(widget_);
    if (!e) return;
    int key = QtKeyFromVk(vk);
    // A code without a Qt key, 0 included, empties the field whatever the modifiers are.
    if (!key) {
        e->clear();
        return;
    }
    Qt::KeyboardModifiers m;
    if (mods & HOTKEYF_SHIFT) m |= Qt::ShiftModifier;
    if (mods & HOTKEYF_CONTROL) m |= Qt::ControlModifier;
    if (mods & HOTKEYF_ALT) m |= Qt::AltModifier;
    // The two sides mark opposite cases: HOTKEYF_EXT stands for the separate block, Qt's modifier
    // for the pad. VK_HOME without the flag becomes the pad's Home.
    if (HasPadTwin(vk) && !(mods & HOTKEYF_EXT)) m |= Qt::KeypadModifier;
    e->setKeySequence(QKeySequence(QKeyCombination(m, static_cast<Qt::Key>(key))));
}
void CHotKeyCtrl::GetHotKey(UINT& vk, UINT& mods) const {
    vk = mods = 0;
    auto* e = qobject_cast<QKeySequenceEdit*>(widget_);
    if (!e || e->keySequence().isEmpty()) return;
    // A key sequence can hold several chords; the first one is the hot key. If its key has no
    // code, vk stays 0 although mods may be set.
    QKeyCombination c = e->keySequence()[0];
    vk = VkFromQtKey(c.key());
    if (c.keyboardModifiers() & Qt::ShiftModifier) mods |= HOTKEYF_SHIFT;
    if (c.keyboardModifiers() & Qt::ControlModifier) mods |= HOTKEYF_CONTROL;
    if (c.keyboardModifiers() & Qt::AltModifier) mods |= HOTKEYF_ALT;
    // The reverse of the step in SetHotKey, so a navigation key set with HOTKEYF_EXT is read back
    // with it.
    if (HasPadTwin(vk) && !(c.keyboardModifiers() & Qt::KeypadModifier)) mods |= HOTKEYF_EXT;
}

}  // namespace portui
