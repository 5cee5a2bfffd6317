#pragma once
// Asks whether a channel that found no free window on the selected video page may
// replace what the selected window shows (OK covers). "Do not ask again" makes the
// answer permanent: OK then covers at once from now on, Cancel does nothing.
#include "foundation/controls/dlg_popup_base.h"

inline constexpr portui::UINT IDD_VIDEO_COVER_TIP = 179;

class CDlgVideoCoverTip : public fdui::CDlgPopupBase {
public:
    static constexpr portui::UINT kIdQuestion = 1099;
    static constexpr portui::UINT kIdNoAsk = 1098;

    explicit CDlgVideoCoverTip(portui::CWnd* parent = nullptr);

    int noAsk() const { return noAsk_; }

    portui::BOOL OnInitDialog() override;
    void DoDataExchange(portui::CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;

    // The video area's question: true when the selected window may be covered.
    static bool AskCover(portui::CWnd* parent = nullptr);

private:
    int noAsk_ = 0;
};

// The dialog's template (registered once).
void RegisterMainToolsTemplates();
