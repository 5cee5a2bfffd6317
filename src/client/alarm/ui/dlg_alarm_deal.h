#pragma once
// The alarm handling window of generation-7 servers: the alarm list's current row as
// text, stepping to the previous and next alarm, confirming the alarm to the platform
// (a normal command over HTTP), the JT/T 808 alarm handling window, and removing the
// alarm from the list. The platform's answer is handed to the window's own thread
// before anything is shown or changed.
#include <QtCore/QString>

#include <cstdint>
#include <memory>

#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "platlink/platlink.h"

class IJt808Session;

// What the handling window asks of the window that owns its alarm list.
class IAlarmDealOwner {
public:
    virtual ~IAlarmDealOwner() = default;
    // The list is empty: the owner refreshes its alarm tab.
    virtual void RefreshAlarms() = 0;
};

class CDlgAlarmDeal : public fdui::CDlgPopupBase {
public:
    static constexpr portui::UINT IDD = 455;
    static constexpr portui::UINT kDetail = 1000, kPosition = 1055, kPrev = 1082, kNext = 1217, kConfirm = 1231,
                                  kHandle = 1007, kRemove = 1111, kFrame = 1580;
    static constexpr portui::UINT kMsgShowIndex = 0x3401;
    static constexpr portui::UINT kMsgHandled = 0x3406;  // to the event pane: wParam 2, lParam the identity text
    static constexpr portui::UINT kMsgRemoveRow = 0x509;
    static constexpr portui::UINT kMsgConfirmReply = 0x3460;  // the command's answer, handed over

    // `owner` (optional, outlives the window) refreshes the alarm list when it is empty.
    // `session` (outlives the window) is what the JT/T 808 handling window opens with;
    // without it the handling button says the window is not available.
    explicit CDlgAlarmDeal(portui::CWnd* parent = nullptr, IAlarmDealOwner* owner = nullptr,
                           const IJt808Session* session = nullptr);
    ~CDlgAlarmDeal() override;

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;

    // The event pane's alarm list (its parent is the event pane).
    void SetAlarmList(portui::CListCtrl* list) { list_ = list; }
    void ShowAlarm(int index);
    // A new alarm arrived at the top of the list while this window shows.
    void OnAlarmAdded();
    void Confirm();
    void Handle();
    void Remove();

    int CurrentIndex() const { return current_; }
    QString DetailText() const;
    // The identity text of the last confirmation sent.
    const char* ConfirmedIdentity() const { return confirmed_; }

private:
    struct ReplyContext;
    struct Reply {
        uint64_t command = 0;  // the confirmation it answers (ReplyContext::command)
        int result = 0;
        bool hasText = false;
        std::string text;
    };
    void UpdateButtons();
    void CloseCommand();
    portui::LRESULT OnConfirmReply(std::unique_ptr<Reply> reply);
    static void OnReplyCallback(int result, const char* content, void* user);

    portui::CListCtrl* list_ = nullptr;
    IAlarmDealOwner* owner_ = nullptr;
    const IJt808Session* session_ = nullptr;
    int current_ = 0;
    PLATLINK_HANDLE command_ = 0;
    // Numbers the confirmations sent: an answer is taken only for the one still running.
    uint64_t commandSeq_ = 0;
    std::unique_ptr<ReplyContext> context_;
    char confirmed_[64] = {};
    fdui::CCxTextButton buttons_[5];
};
