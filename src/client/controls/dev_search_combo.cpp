#include "dev_search_combo.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>

#include <algorithm>
#include <thread>
#include <utility>

using namespace portui;

namespace {

constexpr int kDataRole = Qt::UserRole + 1;  // the item data role of the window layer's combo boxes

class RowModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const auto& row = rows_[static_cast<size_t>(index.row())];
        if (role == Qt::DisplayRole || role == Qt::EditRole) return row.text;
        if (role == kDataRole) return QVariant::fromValue<qulonglong>(static_cast<qulonglong>(row.id));
        return {};
    }
    void Set(std::vector<CDevSearchCombo::Row> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const std::vector<CDevSearchCombo::Row>& Rows() const { return rows_; }

private:
    std::vector<CDevSearchCombo::Row> rows_;
};

class ComboWidget : public QComboBox {
public:
    explicit ComboWidget(QWidget* parent) : QComboBox(parent), model_(new RowModel(this)) {
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        auto* view = new QListView(this);
        view->setUniformItemSizes(true);
        setView(view);
        setModel(model_);
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
            typed_ = text;
            moved_ = false;
            const QPointer<ComboWidget> alive(this);
            Notify(CBN_EDITCHANGE);
            // the search found nothing: no empty list stays open under the edit
            if (alive && model_->rowCount() == 0 && this->view()->isVisible()) hidePopup();
        });
        connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) {
            Notify(CBN_SELCHANGE);
            Notify(CBN_SELENDOK_);
        });
        lineEdit()->installEventFilter(this);
    }
    void SetRows(std::vector<CDevSearchCombo::Row> rows) {
        const QString text = currentText();
        model_->Set(std::move(rows));
        setCurrentIndex(-1);
        lineEdit()->setText(text);
    }
    // What the user last typed into the edit (once).
    QString TakeTyped() { return std::exchange(typed_, QString()); }
    const std::vector<CDevSearchCombo::Row>& Rows() const { return model_->Rows(); }
    void showPopup() override {
        moved_ = false;
        const QPointer<ComboWidget> alive(this);
        Notify(CBN_DROPDOWN);
        if (alive) QComboBox::showPopup();
    }
    // Enter with the focus on the box (the edit's focus proxy) is the parent's to take
    // first, as in the edit.
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && TellEnter()) {
            e->accept();
            return;
        }
        QComboBox::keyPressEvent(e);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        // the operator moving in the shown list makes its current row the one Enter takes
        if (o == view() && e->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(e)->key()) {
            case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
                moved_ = true;
                break;
            default:
                break;
            }
        }
        if (o == view()->viewport() && e->type() == QEvent::MouseMove) moved_ = true;
        // Enter in the edit, or in the list the operator has not moved in, is the
        // parent's to take (a typed name chooses its vehicle)
        if ((o == lineEdit() || o == view()) && e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (o == lineEdit() || !moved_) && TellEnter())
                return true;
        }
        // the focus leaving for the combo's own list is not a focus loss
        if (o == lineEdit() && e->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason && !view()->isVisible())
            Notify(CBN_KILLFOCUS_);
        // typing while the list is shown goes on into the edit
        if (o == view() && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (!IsEditKey(k)) return QComboBox::eventFilter(o, e);
            if (e->type() == QEvent::ShortcutOverride) {
                e->accept();  // the edit's keys are not the window's shortcuts
                return true;
            }
            QCoreApplication::sendEvent(lineEdit(), e);
            return true;
        }
        return QComboBox::eventFilter(o, e);
    }

private:
    // Keys that edit the search text: characters (the space too), deleting, moving the
    // cursor and the edit's own shortcuts (select all, copy, cut, paste, undo).
    static bool IsEditKey(const QKeyEvent* k) {
        const Qt::KeyboardModifiers mods = k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (mods == Qt::NoModifier && !k->text().isEmpty() && k->text().at(0).isPrint()) return true;
        switch (k->key()) {
        case Qt::Key_Backspace: case Qt::Key_Delete: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            break;
        }
        for (QKeySequence::StandardKey edit : {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut,
                                               QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo})
            if (k->matches(edit)) return true;
        return false;
    }
    // Tells the parent of Enter; true when it took the key.
    bool TellEnter() {
        auto* o = dynamic_cast<CDevSearchCombo*>(CWnd::FromWidget(this));
        if (!o) return false;
        const QPointer<ComboWidget> alive(this);
        o->TakeEnterTaken();
        Notify(CBN_EDITENTER_);
        return alive && o->TakeEnterTaken();
    }
    void Notify(UINT code) {
        CWnd* o = CWnd::FromWidget(this);
        CWnd* parent = o ? o->GetParent() : nullptr;
        if (parent)
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(o->GetDlgCtrlID(), code), static_cast<LPARAM>(o->GetSafeHwnd()));
    }
    RowModel* model_;
    QString typed_;
    bool moved_ = false;  // the operator moved in the shown list
};

ComboWidget* Widget(QWidget* w) { return dynamic_cast<ComboWidget*>(w); }

}  // namespace

QWidget* CDevSearchCombo::CreateWidget(QWidget* parent) { return new ComboWidget(parent); }

void CDevSearchCombo::SetRows(std::vector<Row> rows) {
    if (!Widget(widget())) return;
    SetSortedRows(Sorted(std::move(rows)));
}

void CDevSearchCombo::SetSortedRows(std::vector<Row> rows) {
    if (ComboWidget* w = Widget(widget())) w->SetRows(std::move(rows));
}

int CDevSearchCombo::FindTyped(const QString& text) const {
    const ComboWidget* w = Widget(widget());
    const QString typed = text.trimmed();
    if (!w || typed.isEmpty()) return -1;
    const auto& rows = w->Rows();
    auto only = [&rows](auto&& names) {
        int found = -1;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!names(rows[i].text)) continue;
            if (found >= 0) return -2;  // several
            found = static_cast<int>(i);
        }
        return found;
    };
    const int whole = only([&](const QString& t) { return t.compare(typed, Qt::CaseInsensitive) == 0; });
    if (whole != -1) return std::max(whole, -1);
    const int named = only([&](const QString& t) {
        const auto at = t.lastIndexOf(QLatin1Char('('));
        return at >= 0 && QStringView(t).left(at).compare(typed, Qt::CaseInsensitive) == 0;
    });
    return std::max(named, -1);
}

std::vector<CDevSearchCombo::Row> CDevSearchCombo::Sorted(std::vector<Row> rows) {
    // sorted as the list shows them: by the folded text, then as written; big lists
    // are folded and sorted in a few slices at once and merged
    struct Key {
        QString folded;
        size_t index;
    };
    std::vector<Key> keys(rows.size());
    auto less = [&rows](const Key& a, const Key& b) {
        if (int c = QString::compare(a.folded, b.folded, Qt::CaseSensitive); c != 0) return c < 0;
        return rows[a.index].text < rows[b.index].text;
    };
    auto sortSlice = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) keys[i] = {rows[i].text.toCaseFolded(), i};
        std::sort(keys.begin() + static_cast<std::ptrdiff_t>(from), keys.begin() + static_cast<std::ptrdiff_t>(to), less);
    };
    const size_t n = rows.size();
    const size_t slices = n < 4096 ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    const size_t step = (n + slices - 1) / std::max<size_t>(1, slices);
    std::vector<std::thread> workers;
    for (size_t t = 1; t < slices; ++t) workers.emplace_back(sortSlice, std::min(n, t * step), std::min(n, (t + 1) * step));
    sortSlice(0, std::min(n, step));
    for (std::thread& w : workers) w.join();
    for (size_t width = step; width < n; width *= 2)
        for (size_t from = 0; from + width < n; from += 2 * width)
            std::inplace_merge(keys.begin() + static_cast<std::ptrdiff_t>(from),
                               keys.begin() + static_cast<std::ptrdiff_t>(from + width),
                               keys.begin() + static_cast<std::ptrdiff_t>(std::min(n, from + 2 * width)), less);
    std::vector<Row> sorted;
    sorted.reserve(n);
    for (const Key& k : keys) sorted.push_back(std::move(rows[k.index]));
    return sorted;
}

void CDevSearchCombo::ShowDropDown(bool show) {
    if (ComboWidget* w = Widget(widget())) {
        if (show) w->showPopup();
        else w->hidePopup();
    }
}

bool CDevSearchCombo::IsDroppedDown() const {
    ComboWidget* w = Widget(widget());
    return w && w->view() && w->view()->isVisible();
}

BOOL CDevSearchCombo::SetEditSel(int start, int end) {
    ComboWidget* w = Widget(widget());
    if (!w || !w->lineEdit()) return FALSE;
    const int len = static_cast<int>(w->lineEdit()->text().size());
    if (end < 0 || end > len) end = len;
    start = std::clamp(start, 0, len);
    w->lineEdit()->setSelection(start, end - start);
    return TRUE;
}

void CDevSearchCombo::SetEditText(const QString& text) {
    if (ComboWidget* w = Widget(widget())) {
        QLineEdit* edit = w->lineEdit();
        // Putting back the searched text after the list changed: the spaces the user
        // typed around it (cut from the search) stay, so a space between two words
        // is not lost.
        const QString typed = w->TakeTyped();
        const QString kept = !text.isEmpty() && typed != text && typed.trimmed() == text ? typed : text;
        if (edit->text() != kept) edit->setText(kept);
        edit->setCursorPosition(static_cast<int>(kept.size()));
    }
}
