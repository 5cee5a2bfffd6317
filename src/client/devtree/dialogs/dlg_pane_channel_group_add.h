#pragma once
// The channel group editor: the fleet's device tree on the left, the groups with
// their channels on the right; ">>" adds the chosen vehicle's channels (or one
// channel) to the chosen group, "<<" removes a channel or a group, and a new group
// is named in a small dialog. Every change goes to the store at once; callers read
// the changed flag after the dialog returned. The video area the editor is given
// follows the added and removed channels of its polled groups at once. While it is
// open Esc and Enter reach it (Esc closes it, in full screen too).
#include <cstdint>
#include <memory>
#include <string>

#include "client/controls/pass_keys.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

class CDlgPanePreview;

class CDlgPaneChannelGroupAdd : public fdui::CDlgPopupBase {
public:
    enum { IDD = 247 };
    static constexpr portui::UINT IDC_DEVICES = 1002, IDC_GROUPS = 1268, IDC_ADD = 1004, IDC_REMOVE = 1005,
                                  IDC_NEW_GROUP = 1006;
    static constexpr portui::UINT ID_ADD_GROUP = 32944, ID_DEL_GROUP = 32945, ID_DEL_CHANNEL = 32946;

    // area: the session's video area (optional: without one no polling window is told)
    explicit CDlgPaneChannelGroupAdd(portui::CWnd* parent = nullptr, CDlgPanePreview* area = nullptr);
    ~CDlgPaneChannelGroupAdd() override;

    bool IsChanged() const { return changed_ != 0; }
    std::wstring GetSelectedGroupName() const;
    void AddToGroup();
    void RemoveFromGroup();
    void AddGroup();
    void ShowMenu(QPoint screen);

    fdui::CDGTreeCtrl& Devices() { return devices_; }
    portui::CTreeCtrl& Groups() { return groups_; }

    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;

private:
    portui::HTREEITEM GroupItem(portui::HTREEITEM item) const;
    bool AddPair(portui::HTREEITEM groupItem, uint32_t vehicle, int channel);

    fdui::CDGTreeCtrl devices_;
    portui::CTreeCtrl groups_;
    portui::CImageList deviceImages_, groupImages_;
    fdui::CCxTextButton add_, remove_, newGroup_;
    int changed_ = 0;
    CDlgPanePreview* area_;
    std::unique_ptr<fdclient::CPassKeysHold> passKeys_;  // from the start to the end of the window
};
