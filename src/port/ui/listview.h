#pragma once
// Internals of the report list: its model (rows as small records, or only a count
// and per-row states for owner data), its header and its view.
#include <QtCore/QAbstractItemModel>
#include <QtCore/QPointer>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeView>

#include "port/ui/wnd_internal.h"

namespace portui {

struct ListColumn {
    QString title;
    int fmt = LVCFMT_LEFT;  // LVCFMT_ / HDF_ format bits
    int width = 100;
    int subItem = 0;
    int image = 0;
    LPARAM lParam = 0;
};

struct ListRow {
    std::vector<QString> texts;  // by column; missing cells are empty
    UINT_PTR data = 0;
    int image = 0;
    int indent = 0;
};

class ListModel : public QAbstractItemModel {
public:
    // Display requests of owner-data rows: fills item.pszText (and image or state).
    std::function<void(LVITEM&)> askOwner;

    bool ownerData() const { return ownerData_; }
    void SetOwnerData(bool on);
    int Count() const { return static_cast<int>(state_.size()); }
    bool Valid(int row) const { return row >= 0 && row < Count(); }
    int ColumnCount() const { return static_cast<int>(cols_.size()); }
    ListColumn& Column(int c) { return cols_[static_cast<size_t>(c)]; }
    const ListColumn& Column(int c) const { return cols_[static_cast<size_t>(c)]; }

    int InsertColumn(int col, ListColumn c);
    bool DeleteColumn(int col);
    int InsertRow(int row, const QString& text);
    bool DeleteRow(int row);
    void Clear();
    void SetCount(int n);  // owner data

    QString Text(int row, int col) const;
    bool SetText(int row, int col, const QString& text);
    UINT_PTR Data(int row) const;
    void SetData(int row, UINT_PTR data);
    int Image(int row) const;
    void SetImage(int row, int image);
    UINT State(int row) const;  // stored bits only
    void SetStateBits(int row, UINT state) { state_[static_cast<size_t>(row)] = static_cast<uint16_t>(state); }
    // The rows whose stored bits hold all of `bits`, in order; the first such row (-1:
    // none). One pass over the bits alone: a list of a whole fleet is walked in
    // microseconds.
    std::vector<int> RowsWith(UINT bits) const;
    int FirstWith(UINT bits) const;
    UINT callbackMask = 0;
    // Applies a new row order: order[i] is the old row that goes to row i.
    void Permute(const std::vector<int>& order);
    void RowsChanged(int first, int last);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool ownerData_ = false;
    std::vector<ListColumn> cols_;
    std::vector<ListRow> rows_;     // empty for owner data
    std::vector<uint16_t> state_;  // LVIS_ bits of every row
};

class ListView;

class HeaderView : public QHeaderView {
public:
    explicit HeaderView(ListView* list);
    ListView* list() const { return list_; }
    int fixedHeight = 0;
    CImageList* images = nullptr;
    QSize sizeHint() const override;
    void PaintItem(QPainter* p, const QRect& rect, int logical) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void paintSection(QPainter* p, const QRect& rect, int logical) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    ListView* list_;
    int pressed_ = -1;
};

class ListView final : public QTreeView {
public:
    explicit ListView(DWORD style, QWidget* parent);
    ~ListView() override;

    ListModel model_;
    HeaderView* header_;
    std::unique_ptr<CHeaderCtrl> headerWrapper_;  // the header's window until a subclass takes it
    DWORD exStyle = 0;
    CImageList* smallImages = nullptr;
    CImageList* stateImages = nullptr;
    COLORREF bkColor = CLR_DEFAULT, textColor = CLR_DEFAULT, textBkColor = CLR_DEFAULT;
    int mark = -1;   // selection mark (anchor)
    int itemHeight = 0;

    CWnd* Owner() const { return CWnd::FromWidget(this); }
    DWORD Style() const;
    void SyncStyle(DWORD style);
    QPoint ViewportToClient(QPoint p) const { return p + viewport()->pos(); }
    QPoint ClientToViewport(QPoint p) const { return p - viewport()->pos(); }
    int RowHeight() const;
    QRect RowRect(int row) const;  // viewport coordinates
    QRect CellRect(int row, int col) const;
    int RowAt(int y) const;
    int HitTestAt(QPoint client, UINT* flags, int* col) const;

    UINT FullState(int row) const;  // with the callback bits answered by the owner
    // Changes a row's state bits with LVN_ITEMCHANGING / LVN_ITEMCHANGED.
    bool ChangeState(int row, UINT state, UINT mask);
    void SelectOnly(int row);
    void SelectRange(int from, int to);
    void SetFocusRow(int row);
    int FocusRow() const;
    LRESULT Notify(NMHDR* hdr);
    LRESULT NotifyItem(int code, int row, int col, QPoint client, Qt::KeyboardModifiers mods);
    void ContextMenu(QPoint client);
    void ColumnClicked(int col);
    // Runs a pending layout, so scroll ranges and rows are current.
    // The vertical scroll bar's range as the layout makes it (one step a row, rows of
    // one height): a scroll to a row or a look at the top row need not wait for the
    // layout of every row, which the view redoes at each change of a large list's rows.
    void SettleRange();
    // Scrolls the least that brings the row into view (`partialOk`: a row cut by the
    // bottom edge counts as in view). A hidden list, whose rows the view does not lay
    // out until it shows, takes the scroll without that layout and brings the row into
    // view again when it shows, unless its rows changed meanwhile.
    void ScrollRowIntoView(int row, bool partialOk);
    // A scroll asked for since: the row a hidden list was to bring into view when it
    // shows is no longer wanted.
    void ForgetReveal() { revealRow_ = -1; }
    // Changes at each change of the rows (added, removed, put in another order).
    unsigned RowsVersion() const { return rowsVersion_; }
    void UpdateRows(int first, int last);

    // label editing
    QPointer<QLineEdit> editor;
    std::unique_ptr<CEdit> editWrapper;
    int editRow = -1;
    CEdit* BeginEdit(int row);
    void EndEdit(bool cancel);

    void updateGeometriesPublic() { updateGeometries(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void drawRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void dataChanged(const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) override;
    void keyboardSearch(const QString&) override {}

private:
    void DrawCell(QPainter* p, int row, int col, const QRect& cell, UINT state, COLORREF text, bool highlight) const;
    mutable bool cdItems_ = false;
    // the row a hidden list was asked to bring into view, and the rows' version then
    int revealRow_ = -1;
    bool revealPartial_ = false;
    unsigned revealRows_ = 0;
    unsigned rowsVersion_ = 0;  // counts the changes of the rows (added, removed, reordered)
    int pressRow_ = -1;
    QPoint pressPos_;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    bool dragSent_ = false;
    bool afterDouble_ = false;
};

QWidget* MakeListWidget(DWORD style, QWidget* parent);

}  // namespace portui
