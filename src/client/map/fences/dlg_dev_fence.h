#pragma once
// The platform's device fence bindings: the list with its reload, add, edit and
// delete, and the dialog that edits one binding and saves it for one or more devices.
#include <atomic>
#include <mutex>
#include <vector>

#include "client/map/dev_fence.h"
#include "foundation/controls/dlg_popup_base.h"
#include "platlink/platlink.h"

inline constexpr portui::UINT IDD_DLG_DEV_FENCE = 375;
inline constexpr portui::UINT IDD_DLG_DEV_FENCE_INFO = 376;
inline constexpr portui::UINT WM_DEVFENCE_DOWN_FAILED = 0x401, WM_DEVFENCE_DOWN_DONE = 0x402,
                              WM_DEVFENCE_MNG_REPLY = 0x403;  // wParam 2 failure, 3 success

// Management requests of the binding dialogs report to a window by handle.
void DevFenceMngCallback(int type, void* record, void* user);

class CDlgDevFence : public fdui::CDlgPopupBase {
public:
    explicit CDlgDevFence(portui::CWnd* parent = nullptr);
    ~CDlgDevFence() override;

    void Reload();
    void AddBinding();
    void EditBinding(int row);
    void DeleteBinding(int row);

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;

    portui::CListCtrl& List() { return list_; }
    std::vector<_tagDevFence> Records() const;

private:
    static void OnRecord(int type, void* record, void* user);
    void StopDownload();
    void FillList();
    void ShowListMenu();

    portui::CListCtrl list_;
    mutable std::mutex lock_;
    std::vector<_tagDevFence> records_;
    std::atomic<PLATLINK_HANDLE> download_{0};  // read by the download callback
    PLATLINK_HANDLE deleting_ = 0;
};

class CDlgDevFenceInfo : public fdui::CDlgPopupBase {
public:
    explicit CDlgDevFenceInfo(portui::CWnd* parent = nullptr);
    ~CDlgDevFenceInfo() override;

    void SetRecord(const _tagDevFence& record) { record_ = record; }
    const _tagDevFence& GetRecord() const { return record_; }
    // The controls as a form; false (and tip 10528 from OnOK) when it does not pass.
    bool ReadForm(DevFenceForm& form);

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void InitFromRecord();
    void SetTexts();
    void EnableControls(bool on);
    portui::LRESULT OnReply(portui::WPARAM w);
    void ReleaseRequest();

    _tagDevFence record_;
    portui::CComboBox fences_;
    portui::CDateTimeCtrl begin_, end_;
    PLATLINK_HANDLE saving_ = 0;
};
