#pragma once
// Internals of the tree: item records with O(1) steps, the process-wide table of item
// handles, the model (which batches big structural changes) and the view.
#include <QtCore/QAbstractItemModel>
#include <QtCore/QTimer>
#include <QtWidgets/QTreeView>

#include <cstddef>
#include <deque>
#include <future>

#include "port/ui/wnd_internal.h"

namespace portui {

class TreeModel;

struct TreeNode {
    // what a step, a walk, a look-up or an item's change reads comes first: with the
    // slot's owner and generation these fill one cache line
    TreeNode* parent = nullptr;
    std::vector<TreeNode*> children;
    UINT_PTR data = 0;
    uint32_t row = 0;     // index in parent->children
    uint32_t handle = 0;  // 0 for the hidden root
    int image = 0;
    int selImage = 0;
    UINT state = 0;  // TVIS_ bits
    COLORREF textColor = CLR_DEFAULT;
    COLORREF bkColor = CLR_DEFAULT;
    bool buttonWithoutChildren = false;  // cChildren 1 before the children exist
    QString text;
    int Level() const {
        int n = 0;
        for (TreeNode* p = parent; p && p->parent; p = p->parent) ++n;
        return n;
    }
    bool HasButton() const { return !children.empty() || buttonWithoutChildren; }
};

// Item handles of every tree of the process (GUI thread only): a slot index and a
// generation. The slot holds the item's record itself, so resolving a handle and
// reading the item touch one place. Freed slots are reused oldest first and a slot
// whose generation would wrap is retired, so a stale handle never names a later item.
// The slots lie in chunks of one huge page each (where the kernel allows), so items
// of a large tree are reached without a miss of the translation cache per item.
// In a large tree the next chunk is made ahead on a helper thread (the kernel
// clears a fresh huge page on its first write, which on a virtual machine can take
// tens of milliseconds the GUI thread would otherwise wait in a large fill).
class ItemTable {
public:
    ~ItemTable();
    static ItemTable& Get() { return table_; }
    // A fresh record for the model numbered `owner` (never 0) and its handle; null
    // when the table is full.
    TreeNode* Add(uint32_t owner);
    TreeNode* Find(uint32_t handle, uint32_t owner) const {
        uint32_t index = handle & kIndexMask, gen = handle >> kIndexBits;
        if (gen == 0 || index >= size_) return nullptr;
        Slot& s = chunks_[index >> kChunkBits].get()[index & kChunkMask];
        return s.gen == gen && s.owner == owner ? &s.node : nullptr;
    }
    // A number for a new model: never 0, and models made in turn get different ones.
    static uint32_t NewOwner();
    // Releases the record (its fields are cleared) and makes its handle stale.
    void Remove(uint32_t handle);
    size_t retired() const { return retired_; }

private:
    static constexpr unsigned kIndexBits = 22;
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
    static constexpr uint32_t kGenMax = (1u << (32 - kIndexBits)) - 1;
    static constexpr unsigned kChunkBits = 14;
    static constexpr uint32_t kChunkMask = (1u << kChunkBits) - 1;
    struct alignas(64) Slot {
        uint32_t owner = 0;  // the model's number; 0 while free
        uint32_t gen = 1;
        TreeNode node;
    };
    static constexpr size_t kChunkBytes = sizeof(Slot) << kChunkBits;
    struct ChunkFree {
        void operator()(Slot* chunk) const;
    };
    static Slot* NewChunk();
    static ItemTable table_;
    std::vector<std::unique_ptr<Slot, ChunkFree>> chunks_;  // stable addresses
    std::future<Slot*> nextChunk_;                          // the chunk after the last, being made
    uint32_t size_ = 0;
    std::deque<uint32_t> free_;
    size_t retired_ = 0;
};

class TreeModel : public QAbstractItemModel {
public:
    TreeModel();
    ~TreeModel() override;

    TreeNode* root() { return &root_; }
    TreeNode* Find(HTREEITEM h) const { return ItemTable::Get().Find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)), owner_); }
    static HTREEITEM Handle(const TreeNode* n) {
        return n ? reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(n->handle)) : nullptr;
    }
    int count() const { return count_; }

    TreeNode* Insert(TreeNode* parent, int row, QString text);
    void Remove(TreeNode* node);
    void Clear();
    void SortChildren(TreeNode* parent, const std::function<bool(const TreeNode*, const TreeNode*)>& less);
    // The children take `order` (the same records in another order) in one layout change.
    void Reorder(TreeNode* parent, std::vector<TreeNode*> order);
    // One child moves from row `from` to just before row `before` (rows before the move).
    void Move(TreeNode* parent, int from, int before);
    void Changed(TreeNode* node);
    QModelIndex IndexOf(const TreeNode* node) const;

    // Batching: the first few structural changes of an event-loop turn reach the views
    // one by one; after that the model detaches (views see it empty) and comes back
    // with one reset when the turn ends or a view needs it (Flush).
    bool detached() const { return detached_; }
    void Flush();
    std::function<void()> reattached;  // the view restores expansion and the caret

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    static constexpr int kFineChanges = 32;
    bool Fine();
    void FreeSubtree(TreeNode* node);
    TreeNode* NodeOf(const QModelIndex& i) const {
        return i.isValid() ? static_cast<TreeNode*>(i.internalPointer()) : const_cast<TreeNode*>(&root_);
    }
    const uint32_t owner_ = ItemTable::NewOwner();  // its number in the item table
    TreeNode root_;
    int count_ = 0;
    bool detached_ = false;
    int changes_ = 0;
    QTimer turn_;
};

class TreeView final : public QTreeView {
public:
    explicit TreeView(DWORD style, QWidget* parent);
    ~TreeView() override;

    TreeModel model_;
    TreeNode* caret = nullptr;
    TreeNode* dropHilite = nullptr;
    CImageList* images = nullptr;
    CImageList* stateImages = nullptr;
    int itemHeight = 0;
    COLORREF bkColor = CLR_DEFAULT, textColor = CLR_DEFAULT;

    CWnd* Owner() const { return CWnd::FromWidget(this); }
    DWORD Style() const;
    void SyncStyle(DWORD style);
    int RowHeight() const;
    LRESULT Notify(NMHDR* hdr);
    TVITEM ItemOf(const TreeNode* n) const;

    struct Layout {
        QRect button, state, icon, label;
    };
    Layout LayoutOf(const TreeNode* n, const QRect& row) const;  // viewport coordinates
    TreeNode* HitTestAt(QPoint client, UINT* flags) const;
    QRect NodeRowRect(const TreeNode* n) const;  // viewport; empty when not shown

    bool SelectNode(TreeNode* n, UINT action);  // with TVN_SELCHANGING / TVN_SELCHANGED
    // Expands or collapses; `notify` sends TVN_ITEMEXPANDING / TVN_ITEMEXPANDED.
    bool ExpandNode(TreeNode* n, UINT code, bool notify);
    void ShowNode(TreeNode* n);  // expands its ancestors and scrolls it into view
    void NodeRemoved(TreeNode* n);  // forgets a node that is about to be deleted
    void ContextMenu(QPoint client);
    // The model back and any pending layout done, before geometry is read or set.
    // A reading of the rows finds every branch open that is to be (see Restore).
    void Settle() {
        model_.Flush();
        if (!restoring_.empty()) RestoreSome(restoreSerial_, true);
        (void)indexAt(QPoint(0, 0));  // runs a pending layout (scroll ranges, rows)
    }

protected:
    void paintEvent(QPaintEvent* e) override;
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

public:
    // Brings the row into view and, sideways, the start of its name: a deep item is not
    // left with its name past the right edge, a shallow one not scrolled off the left.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    LRESULT NotifyMouse(int code, TreeNode* n, QPoint client, UINT flags);
    void Restore();
    void RestoreSome(uint32_t serial, bool all = false);
    // After the model came back, a large tree's branches are opened again a share at a
    // time, one share a turn of the loop, parents before children (each later share is
    // laid out on its own instead of every open row at once); the caret follows.
    std::vector<uint32_t> restoring_;  // handles of the branches still to open, in order
    size_t restoreNext_ = 0;
    uint32_t restoreSerial_ = 0;
    uint32_t restoreCaret_ = 0;
    mutable bool cdItems_ = false;
    uint32_t pressHandle_ = 0;
    UINT pressFlags_ = 0;
    QPoint pressPos_;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    bool dragSent_ = false;
    bool afterDouble_ = false;
};

QWidget* MakeTreeWidget(DWORD style, QWidget* parent);

}  // namespace portui
