// The tree's model: item records that know their parent and row, handles from the
// item table, and batching of big structural changes.
#include "port/ui/treeview.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <system_error>

#include "port/huge_block.h"

namespace portui {

// ---- item handles -------------------------------------------------------------------

ItemTable ItemTable::table_;

// Makes one chunk of slots and constructs each Slot in place, so ChunkFree has to run the
// destructors by hand before it gives the block back. It touches no table state, which lets Add
// run it on a worker thread.
ItemTable::Slot* ItemTable::NewChunk() {
    auto* records = static_cast<Slot*>(fdport::AllocHugeBlock(kChunkBytes));
    if (!records) return nullptr;
    for (size_t i = 0; i < (size_t{1} << kChunkBits); ++i) new (records + i) Slot;
    return records;
}

ItemTable::~ItemTable() {
    // A chunk made ahead may never have been moved into chunks_. get() waits for the worker to
    // finish, and the chunk is then freed here because nothing else owns it.
    if (nextChunk_.valid())
        if (Slot* spare = nextChunk_.get()) ChunkFree()(spare);
}

void ItemTable::ChunkFree::operator()(Slot* chunk) const {
    for (size_t i = 0; i < (size_t{1} << kChunkBits); ++i) chunk[i].~Slot();
    fdport::FreeHugeBlock(chunk, kChunkBytes);
}

uint32_t ItemTable::NewOwner() {
    static std::atomic<uint32_t> last{0};
    uint32_t n = ++last;
    while (n == 0) n = ++last;  // after four billion models: 0 stays "free"
    return n;
}

TreeNode* ItemTable::Add(uint32_t owner) {
    uint32_t index;
    // Freed slots are taken from the front while Remove appends at the back, so the slot that has
    // been free longest is reused first and a slot's generations are used up slowly.
    if (!free_.empty()) {
        index = free_.front();
        free_.pop_front();
    } else {
        // The index must fit below the generation bits of the handle, so kIndexMask itself is the
        // last index handed out.
        if (size_ > kIndexMask) return nullptr;
        index = size_;
        if ((index >> kChunkBits) >= chunks_.size()) {
            // get() blocks if the worker is still busy and leaves nextChunk_ invalid, which lets a
            // later call start another one. If the worker's allocation failed, this Add returns
            // null and the next one tries directly.
            Slot* chunk = nextChunk_.valid() ? nextChunk_.get() : NewChunk();
            if (!chunk) return nullptr;
            chunks_.emplace_back(chunk);
        }
        // once past half the first chunk, and then as each chunk comes into use (a
        // small tree makes no chunk it does not use)
        const bool ahead = (index & kChunkMask) == 0 ? index != 0 : index == kChunkMask / 2 + 1;
        // A chunk is made ahead only while the index range has room for one more and no earlier
        // result is waiting to be collected.
        if (ahead && chunks_.size() < (size_t{1} << (kIndexBits - kChunkBits)) && !nextChunk_.valid()) {
            try {
                nextChunk_ = std::async(std::launch::async, &ItemTable::NewChunk);
            } catch (const std::system_error&) {
                // no thread to be had: the next chunk is made when it is needed
            }
        }
        ++size_;
    }
    Slot& s = chunks_[index >> kChunkBits].get()[index & kChunkMask];
    s.owner = owner;
    // The handle packs the slot's generation above its index. A handle kept after its item was
    // removed carries the old generation and no longer matches the slot.
    s.node.handle = (s.gen << kIndexBits) | index;
    return &s.node;
}

void ItemTable::Remove(uint32_t handle) {
    uint32_t index = handle & kIndexMask;
    if (handle == 0 || index >= size_) return;
    Slot& s = chunks_[index >> kChunkBits].get()[index & kChunkMask];
    // Stale handles and slots that are already free are ignored, so removing the same handle twice
    // does nothing the second time.
    if (s.gen != handle >> kIndexBits || s.owner == 0) return;
    s.node = TreeNode{};
    s.owner = 0;
    // Raising the generation makes old handles to this slot invalid. At the last generation the
    // slot stays out of free_, since starting over would issue handles that were in use before.
    if (s.gen == kGenMax) {
        s.gen = 0;  // retired: never issued again
        ++retired_;
    } else {
        ++s.gen;
        free_.push_back(index);
    }
}

// ---- model --------------------------------------------------------------------------

TreeModel::TreeModel() {
    // With an interval of zero the timer fires when control is back in the event loop. The count
    // of changes therefore covers one turn, and a detached model comes back at its end.
    turn_.setSingleShot(true);
    turn_.setInterval(0);
    QObject::connect(&turn_, &QTimer::timeout, this, [this] {
        changes_ = 0;
        Flush();
    });
}

TreeModel::~TreeModel() {
    for (TreeNode* c : root_.children) FreeSubtree(c);
    root_.children.clear();
}

// Decides whether a change is announced row by row. The first kFineChanges changes of a turn
// return true; the next one resets the model to look empty and returns false, as do the rest until
// Flush. Callers ask before touching the children, so the views never see a half-made change.
bool TreeModel::Fine() {
    if (!turn_.isActive()) turn_.start();
    if (detached_) return false;
    if (++changes_ <= kFineChanges) return true;
    beginResetModel();
    detached_ = true;
    endResetModel();
    return false;
}

void TreeModel::Flush() {
    if (!detached_) return;
    // detached_ changes between the begin and end of the reset, so the views read the full rows
    // again when it ends. The reset makes them forget which branches were open, so the hook runs
    // after it.
    beginResetModel();
    detached_ = false;
    endResetModel();
    if (reattached) reattached();
}

QModelIndex TreeModel::IndexOf(const TreeNode* node) const {
    // The invalid index stands for the invisible root, as Qt expects. A detached model also gives
    // it for every item, so callers that need a real row check detached() or isValid().
    if (!node || node == &root_ || detached_) return {};
    return createIndex(static_cast<int>(node->row), 0, const_cast<TreeNode*>(node));
}

TreeNode* TreeModel::Insert(TreeNode* parent, int row, QString text) {
    // The record is taken first, so a full table returns null before anything in the tree has
    // changed.
    TreeNode* n = ItemTable::Get().Add(owner_);
    if (!n) return nullptr;
    n->text = std::move(text);
    n->parent = parent;
    row = std::clamp(row, 0, static_cast<int>(parent->children.size()));
    bool fine = Fine();
    if (fine) beginInsertRows(IndexOf(parent), row, row);
    parent->children.insert(parent->children.begin() + row, n);
    // Keeps the rule that children[i]->row equals i, which IndexOf and Remove rely on. Inserting
    // at row 1 of three children renumbers the new item and the two after it.
    for (size_t i = static_cast<size_t>(row); i < parent->children.size(); ++i) parent->children[i]->row = static_cast<uint32_t>(i);
    parent->buttonWithoutChildren = false;
    ++count_;
    if (fine) endInsertRows();
    return n;
}

void TreeModel::FreeSubtree(TreeNode* node) {
    // iterative: deep trees do not grow the stack
    std::vector<TreeNode*> stack{node};
    while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        // The children are put on the stack before the record is cleared, because clearing it
        // empties the list. The node is not unlinked from its parent here; that is the caller's
        // part.
        stack.insert(stack.end(), n->children.begin(), n->children.end());
        --count_;
        ItemTable::Get().Remove(n->handle);  // clears the record
    }
}

void TreeModel::Remove(TreeNode* node) {
    if (!node || node == &root_) return;
    TreeNode* parent = node->parent;
    // Parent and row are read first, since FreeSubtree wipes the record. The node leaves the
    // parent's list before its memory goes back to the table.
    int row = static_cast<int>(node->row);
    bool fine = Fine();
    if (fine) beginRemoveRows(IndexOf(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    for (size_t i = static_cast<size_t>(row); i < parent->children.size(); ++i) parent->children[i]->row = static_cast<uint32_t>(i);
    FreeSubtree(node);
    if (fine) endRemoveRows();
}

void TreeModel::Clear() {
    if (root_.children.empty()) return;
    // One reset covers the removal of everything, so this neither counts as a fine change nor
    // alters detached_.
    beginResetModel();
    for (TreeNode* c : root_.children) FreeSubtree(c);
    root_.children.clear();
    endResetModel();
}

void TreeModel::SortChildren(TreeNode* parent, const std::function<bool(const TreeNode*, const TreeNode*)>& less) {
    if (parent->children.size() < 2) return;
    // A copy is sorted, so the views still see the old order until Reorder announces the change.
    // Items that compare equal keep their order.
    std::vector<TreeNode*> order = parent->children;
    std::stable_sort(order.begin(), order.end(), less);
    Reorder(parent, std::move(order));
}

void TreeModel::Reorder(TreeNode* parent, std::vector<TreeNode*> order) {
    // order must hold the same children, only rearranged. An unchanged order returns before it
    // costs a fine change or a layout signal.
    if (order == parent->children) return;
    bool fine = Fine();
    if (fine) emit layoutAboutToBeChanged({IndexOf(parent)}, QAbstractItemModel::VerticalSortHint);
    parent->children = std::move(order);
    for (size_t i = 0; i < parent->children.size(); ++i) parent->children[i]->row = static_cast<uint32_t>(i);
    if (!fine) return;
    // persistent indexes of the children follow their records
    const QModelIndexList old = persistentIndexList();
    QModelIndexList from, to;
    for (const QModelIndex& i : old) {
        auto* n = static_cast<TreeNode*>(i.internalPointer());
        // The index still has the old row while the record has the new one. For a child that went
        // from row 0 to row 2, i.row() is 0 and n->row is 2; children of other parents and unmoved
        // rows are skipped.
        if (n->parent != parent || static_cast<int>(n->row) == i.row()) continue;
        from.push_back(i);
        to.push_back(createIndex(static_cast<int>(n->row), i.column(), n));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({IndexOf(parent)}, QAbstractItemModel::VerticalSortHint);
}

void TreeModel::Move(TreeNode* parent, int from, int before) {
    auto& c = parent->children;
    const int size = static_cast<int>(c.size());
    // before is a position in the list as it stands before the move, from 0 to size. The positions
    // from and from + 1 would both leave the row where it is.
    if (from < 0 || from >= size || before < 0 || before > size || before == from || before == from + 1) return;
    bool fine = Fine();
    // a move of one row: the views keep their other rows, persistent indexes follow
    if (fine && !beginMoveRows(IndexOf(parent), from, from, IndexOf(parent), before)) fine = false;
    // Taking the row out shifts those behind it up by one. Moving row 1 before 4 ends at row 3,
    // and the old rows 2 and 3 become 1 and 2.
    const int to = before > from ? before - 1 : before;
    if (to > from) std::rotate(c.begin() + from, c.begin() + from + 1, c.begin() + to + 1);
    else std::rotate(c.begin() + to, c.begin() + from, c.begin() + from + 1);
    // Only the rows between the two positions have shifted, so only these are numbered again.
    for (int i = std::min(from, to); i <= std::max(from, to); ++i) c[static_cast<size_t>(i)]->row = static_cast<uint32_t>(i);
    if (fine) endMoveRows();
}

void TreeModel::Changed(TreeNode* node) {
    if (detached_ || !node || node == &root_) return;
    QModelIndex i = IndexOf(node);
    emit dataChanged(i, i);
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (detached_ || column != 0 || row < 0) return {};
    TreeNode* p = NodeOf(parent);
    if (row >= static_cast<int>(p->children.size())) return {};
    return createIndex(row, 0, p->children[static_cast<size_t>(row)]);
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
    if (detached_ || !child.isValid()) return {};
    // A top-level item's parent is root_, for which IndexOf gives the invalid index, as Qt wants
    // for rows at the top.
    return IndexOf(static_cast<TreeNode*>(child.internalPointer())->parent);
}

int TreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children. The invalid index has column -1, so the top
    // level passes this test.
    if (detached_ || parent.column() > 0) return 0;
    return static_cast<int>(NodeOf(parent)->children.size());
}

int TreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TreeModel::hasChildren(const QModelIndex& parent) const {
    if (detached_ || parent.column() > 0) return false;
    return !NodeOf(parent)->children.empty();
}

QVariant TreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || detached_) return {};
    const TreeNode* n = NodeOf(index);
    switch (role) {
        case Qt::DisplayRole: return n->text;
        case Qt::UserRole: return QVariant::fromValue<qulonglong>(n->data);
        default: return {};
    }
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace portui
