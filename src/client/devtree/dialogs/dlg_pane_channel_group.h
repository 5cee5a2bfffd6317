#pragma once
// The channel groups page of the navigation pane: the groups and their channels as a
// tree; from it the operator opens the group editor, deletes a group, starts or stops
// polling a group, opens live video by double click and drags a group or a channel
// onto a video window.
#include <QtCore/QStringList>

#include "channel_groups.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "port/ui/portui.h"

class CDlgPaneChannelGroup : public portui::CDialog {
public:
    enum { IDD = 248 };
    static constexpr portui::UINT IDC_TREE = 1001;
    static constexpr portui::UINT WM_TREE_BEGINDRAG = 0x1500, WM_TREE_RCLICK = 0x1501;
    static constexpr portui::UINT ID_GROUP_CONFIG = 32943, ID_GROUP_DELETE = 32945, ID_GROUP_POLLING = 32823;

    explicit CDlgPaneChannelGroup(portui::CWnd* parent = nullptr);
    ~CDlgPaneChannelGroup() override;

    // The video area the page's commands reach: the wiring links it once the panes
    // exist and unlinks it (null) before they go.
    void Link(devtree_dialogs::IChannelGroupVideo* video) { video_ = video; }
    bool IsLinked() const { return video_ != nullptr; }

    portui::BOOL Create(portui::CWnd* parent) { return portui::CDialog::Create(IDD, parent); }
    // Created as a page of the navigation pane (its control id is the dialog's).
    portui::BOOL CreatePane(portui::CWnd* parent, portui::UINT id, bool visible);
    void ReloadGroups();
    void RefillTree();
    void GetGroupNames(QStringList& names) const;
    // The pair of a channel item (its group item and the channel item).
    devtree_dialogs::ChannelPair GetChannelAt(portui::HTREEITEM group, portui::HTREEITEM channel) const;
    bool IsGroupItem(portui::HTREEITEM item) const;

    // Commands (also reachable by the menu).
    void OpenEditor();
    void DeleteSelectedGroup();
    void TogglePolling();
    void OpenSelected();
    // The drag request of the tree for an item; -1 refuses the drag.
    portui::LRESULT OnBeginDrag(portui::HTREEITEM item, fdui::CDGTreeDragRequest* request);
    void ShowMenu(QPoint screen);

    fdui::CDGTreeCtrl& Tree() { return tree_; }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    portui::BOOL OnCtlColor(portui::CTLCOLOR* cc, portui::CWnd* control, portui::UINT kind) override;

private:
    std::wstring GroupName(portui::HTREEITEM item) const;
    CDlgPanePreview* VideoArea() const { return video_ ? video_->Preview() : nullptr; }

    devtree_dialogs::IChannelGroupVideo* video_ = nullptr;
    fdui::CDGTreeCtrl tree_;
    portui::CImageList images_;
};

// Whether the group `name` is polled anywhere, asked of the video area (null: nowhere).
bool IsChannelGroupPolled(CDlgPanePreview* area, const std::wstring& name);
// The delete confirmation and deletion of a group shared by the pane and the editor
// (a polled group stops polling in `area` first): true when the group was deleted.
bool ConfirmAndDeleteGroup(CDlgPanePreview* area, const std::wstring& name);
