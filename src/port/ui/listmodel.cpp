// The model of the report list: one small record per row (or none with owner data),
// texts asked of the owner when a row is shown.
#include "port/ui/listview.h"

#include <algorithm>

namespace portui {

// The early return matters because ListView::SyncStyle calls this with the current style: without
// it, a call that leaves the mode as it was would reset the model and drop its rows. A real switch
// discards records and states alike, since neither carries over to the other mode.
void ListModel::SetOwnerData(bool on) {
    if (on == ownerData_) return;
    beginResetModel();
    ownerData_ = on;
    rows_.clear();
    state_.clear();
    endResetModel();
}

// Takes a position outside 0..ColumnCount() as the nearest end and returns the one used. A row's
// texts may be shorter than the column list, and only rows reaching past the new column need a
// gap: with col 1, {a, b} becomes {a, "", b}, while {a} stays as it is and Text answers an empty
// string for the rest.
int ListModel::InsertColumn(int col, ListColumn c) {
    col = std::clamp(col, 0, ColumnCount());
    beginInsertColumns({}, col, col);
    cols_.insert(cols_.begin() + col, std::move(c));
    for (ListRow& r : rows_)
        if (static_cast<int>(r.texts.size()) > col) r.texts.insert(r.texts.begin() + col, QString());
    endInsertColumns();
    return col;
}

bool ListModel::DeleteColumn(int col) {
    if (col < 0 || col >= ColumnCount()) return false;
    beginRemoveColumns({}, col, col);
    cols_.erase(cols_.begin() + col);
    // Rows whose texts end before this column have nothing to shift; the others must lose the
    // entry, or their later texts would show one column too far right.
    for (ListRow& r : rows_)
        if (static_cast<int>(r.texts.size()) > col) r.texts.erase(r.texts.begin() + col);
    endRemoveColumns();
    return true;
}

// Refused with -1 for owner data, where there are no records to insert into. Otherwise the
// position is clamped, so a row past the end appends. The record and its state go in at the same
// index, because both lists are read by row number.
int ListModel::InsertRow(int row, const QString& text) {
    if (ownerData_) return -1;
    row = std::clamp(row, 0, Count());
    beginInsertRows({}, row, row);
    ListRow r;
    r.texts.push_back(text);
    rows_.insert(rows_.begin() + row, std::move(r));
    state_.insert(state_.begin() + row, 0);
    endInsertRows();
    return row;
}

bool ListModel::DeleteRow(int row) {
    if (!Valid(row)) return false;
    beginRemoveRows({}, row, row);
    // With owner data rows_ is empty, and the row exists only as its entry in state_.
    if (!ownerData_) rows_.erase(rows_.begin() + row);
    state_.erase(state_.begin() + row);
    endRemoveRows();
    return true;
}

void ListModel::Clear() {
    // An empty list has to stop here: the range below would run from 0 to -1, which is no valid
    // removal for Qt's model protocol.
    if (state_.empty()) return;
    beginRemoveRows({}, 0, Count() - 1);
    rows_.clear();
    state_.clear();
    endRemoveRows();
}

// Announces only the difference, so states of the rows that remain are kept. Going from 5 to 8
// inserts rows 5 to 7 with state 0; going from 8 to 3 removes rows 3 to 7. A negative count is
// taken as 0. Records in rows_ are not touched, which suits owner data, where there are none.
void ListModel::SetCount(int n) {
    n = std::max(n, 0);
    int old = Count();
    if (n > old) {
        beginInsertRows({}, old, n - 1);
        state_.resize(static_cast<size_t>(n), 0);
        endInsertRows();
    } else if (n < old) {
        beginRemoveRows({}, n, old - 1);
        state_.resize(static_cast<size_t>(n));
        endRemoveRows();
    }
}

QString ListModel::Text(int row, int col) const {
    if (!Valid(row) || col < 0 || col >= ColumnCount()) return {};
    if (ownerData_) {
        if (!askOwner) return {};
        LVITEM it;
        it.mask = LVIF_TEXT;
        it.iItem = row;
        it.iSubItem = col;
        askOwner(it);
        // cchTextMax counts a terminator as the old text buffers did, so the default of 260 leaves
        // at most 259 characters.
        if (it.cchTextMax > 0 && it.pszText.size() > it.cchTextMax - 1) it.pszText.truncate(it.cchTextMax - 1);
        return it.pszText;
    }
    const ListRow& r = rows_[static_cast<size_t>(row)];
    // A row may hold fewer texts than there are columns; the missing ones read as empty.
    return col < static_cast<int>(r.texts.size()) ? r.texts[static_cast<size_t>(col)] : QString();
}

bool ListModel::SetText(int row, int col, const QString& text) {
    if (ownerData_ || !Valid(row) || col < 0 || col >= ColumnCount()) return false;
    ListRow& r = rows_[static_cast<size_t>(row)];
    // Grows the row just far enough: writing column 3 of a row with one text adds empty entries
    // for columns 1 and 2.
    if (static_cast<int>(r.texts.size()) <= col) r.texts.resize(static_cast<size_t>(col) + 1);
    r.texts[static_cast<size_t>(col)] = text;
    QModelIndex i = createIndex(row, col);
    emit dataChanged(i, i, {Qt::DisplayRole});
    return true;
}

// With owner data each call is a question to the owner, so the value is neither cached here nor
// changeable through SetData.
UINT_PTR ListModel::Data(int row) const {
    if (!Valid(row)) return 0;
    if (ownerData_) {
        if (!askOwner) return 0;
        LVITEM it;
        it.mask = LVIF_PARAM;
        it.iItem = row;
        askOwner(it);
        return static_cast<UINT_PTR>(it.lParam);
    }
    return rows_[static_cast<size_t>(row)].data;
}

void ListModel::SetData(int row, UINT_PTR data) {
    if (!ownerData_ && Valid(row)) rows_[static_cast<size_t>(row)].data = data;
}

int ListModel::Image(int row) const {
    if (!Valid(row)) return 0;
    if (ownerData_) {
        if (!askOwner) return 0;
        LVITEM it;
        it.mask = LVIF_IMAGE;
        it.iItem = row;
        // Set before asking, so an owner that does not answer yields "no image" (-2) instead of
        // image 0; DrawCell paints indexes from 0 up.
        it.iImage = I_IMAGENONE;
        askOwner(it);
        return it.iImage;
    }
    return rows_[static_cast<size_t>(row)].image;
}

void ListModel::SetImage(int row, int image) {
    if (ownerData_ || !Valid(row)) return;
    rows_[static_cast<size_t>(row)].image = image;
    RowsChanged(row, row);
}

UINT ListModel::State(int row) const { return Valid(row) ? state_[static_cast<size_t>(row)] : 0; }

// A row matches when it has all the wanted bits, not just one of them; bits of 0 therefore match
// every row. States are 16 bits wide, which still holds LVIS_STATEIMAGEMASK (0xF000).
std::vector<int> ListModel::RowsWith(UINT bits) const {
    std::vector<int> rows;
    const auto want = static_cast<uint16_t>(bits);
    for (size_t r = 0; r < state_.size(); ++r)
        if ((state_[r] & want) == want) rows.push_back(static_cast<int>(r));
    return rows;
}

int ListModel::FirstWith(UINT bits) const {
    const auto want = static_cast<uint16_t>(bits);
    const auto it = std::find_if(state_.begin(), state_.end(), [want](uint16_t s) { return (s & want) == want; });
    return it == state_.end() ? -1 : static_cast<int>(it - state_.begin());
}

// order[i] is the old row that moves to row i, and newRowOf is the inverse: order {2, 0, 1} gives
// newRowOf {1, 2, 0}. The order must name each row exactly once, because records are moved out of
// rows_ and a second use would find an emptied one.
void ListModel::Permute(const std::vector<int>& order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    for (size_t i = 0; i < order.size(); ++i) newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
    std::vector<ListRow> rows;
    rows.reserve(rows_.size());
    std::vector<uint16_t> state(state_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        rows.push_back(std::move(rows_[static_cast<size_t>(order[i])]));
        state[i] = state_[static_cast<size_t>(order[i])];
    }
    rows_ = std::move(rows);
    state_ = std::move(state);
    // Persistent indexes have to be redirected before layoutChanged is sent, or their holders
    // would go on pointing at the old row numbers, which now name other records.
    const QModelIndexList old = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(old.size());
    for (const QModelIndex& i : old) moved.push_back(createIndex(newRowOf[static_cast<size_t>(i.row())], i.column()));
    changePersistentIndexList(old, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ListModel::RowsChanged(int first, int last) {
    // Without rows or columns there is no cell to name, and the clamps below would get an upper
    // bound of -1 under a lower bound of 0.
    if (Count() == 0 || ColumnCount() == 0) return;
    first = std::clamp(first, 0, Count() - 1);
    last = std::clamp(last, first, Count() - 1);
    emit dataChanged(createIndex(first, 0), createIndex(last, ColumnCount() - 1));
}

QModelIndex ListModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || !Valid(row) || column < 0 || column >= ColumnCount()) return {};
    return createIndex(row, column);
}
QModelIndex ListModel::parent(const QModelIndex&) const { return {}; }
int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }
int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount(); }

QVariant ListModel::data(const QModelIndex& index, int role) const {
    // An index of another model could carry a row or column that does not exist here, and Column()
    // below is called without a further check.
    if (!index.isValid() || index.model() != this) return {};
    switch (role) {
        case Qt::DisplayRole: return Text(index.row(), index.column());
        case Qt::TextAlignmentRole: {
            int f = Column(index.column()).fmt & HDF_JUSTIFYMASK;
            Qt::Alignment a = f == LVCFMT_RIGHT ? Qt::AlignRight : f == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
            return QVariant::fromValue(a | Qt::AlignVCenter);
        }
        case Qt::UserRole: return QVariant::fromValue<qulonglong>(Data(index.row()));
        default: return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount()) return {};
    if (role == Qt::DisplayRole) return Column(section).title;
    return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace portui
