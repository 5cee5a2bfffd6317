#pragma once
// The alarm shield dialog: one row per alarm type the alarm plug-ins offer, a check
// box each; the set button sends the checked types to the platform as the user's
// alarm shield and, once the platform accepted them, keeps them in the local shield
// list and the user's shield set. One request is in flight at a time: pressing the
// set button while it waits cancels the wait. Shown inside the popup container (it
// posts 0x3400 to its parent when done) or as a settings page (edition 18).
#include <QtCore/QString>

#include <functional>
#include <vector>

#include "alarm_edition.h"
#include "client/controls/multi_list_ctrl.h"
#include "foundation/controls/cx_button_kinds.h"
#include "platlink/platlink.h"
#include "port/ui/portui.h"

struct _tagAlarmTypeInfo;

class CDlgAlarmShiledSet : public portui::CDialog {
public:
    static constexpr portui::UINT IDD = 254;
    static constexpr portui::UINT kListId = 1041;
    static constexpr portui::UINT kTreeId = 1221;
    static constexpr portui::UINT kMsgShieldReply = 0x2501;
    static constexpr portui::UINT kMsgDone = 0x3400;
    static constexpr portui::UINT kMsgTreeMarks = 0x3410;

    // Where the offered types come from (the alarm plug-ins by default): calls `add`
    // once per record.
    using ShieldSource = std::function<void(const std::function<void(const _tagAlarmTypeInfo&)>& add)>;
    static void SetShieldSourceForTesting(ShieldSource source);

    // `edition` (optional, outlives the dialog) may keep the shield on this computer
    // only; none: no edition.
    explicit CDlgAlarmShiledSet(portui::CWnd* parent = nullptr, fdalarm::IAlarmEdition* edition = nullptr);
    ~CDlgAlarmShiledSet() override;

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnShowWindow(portui::BOOL show, portui::UINT status) override;
    void OnPaint(QPainter& dc) override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void RecalcLayout();

    // Rebuilds the rows from the offered types.
    void FillList();
    // The set button.
    void OnSave();
    // The choice kept on this computer only, at once (a second press while a request
    // waits cancels it).
    void SaveShield();

    CMultiListCtrl& List() { return list_; }
    bool IsWaiting() const { return pending_ != 0; }
    const std::vector<int>& ChosenTypes() const { return chosen_; }

private:
    struct RowRecord {
        int type = 0;
        int endType = -1;
    };
    portui::LRESULT OnReply(PLATLINK_MngMsg* msg);
    void CollectChosen();
    void ReleasePending();
    void SetButtonWaiting(bool waiting);
    // Writes the local list; true when it was written (then the user set follows).
    bool StoreLocally();
    static void OnReplyCallback(PLATLINK_MngMsg* msg, void* user);

    CMultiListCtrl list_;
    fdui::CCxTextButton setButton_;
    fdui::CCxTextButton exitButton_;
    std::vector<RowRecord> rows_;
    PLATLINK_HANDLE pending_ = 0;
    std::vector<int> chosen_;
    QString chosenText_;
    bool firstShow_ = true;
    fdalarm::IAlarmEdition* const edition_;
};
