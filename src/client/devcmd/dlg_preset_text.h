#pragma once
// The operator's preset texts (20 slots of the client settings) that the command
// window offers in its menu: the list editor and the one-text input box.
#include <QtCore/QString>

#include <vector>

#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

namespace fddevcmd {

inline constexpr int kPresetIni = 121, kPresetSlots = 20;
struct PresetSlot {
    int slot;
    QString text;
};
// The non-empty slots in slot order.
std::vector<PresetSlot> ReadPresetSlots();

class CDlgTTSText : public fdui::CDlgPopupBase {
public:
    enum { IDD = 350 };
    static constexpr portui::UINT IDC_TEXT = 1432;
    explicit CDlgTTSText(portui::CWnd* parent = nullptr);
    void SetTitle(const QString& title) { title_ = title; }
    void SetText(const QString& text) { text_ = text; }
    const QString& GetText() const { return text_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QString title_, text_;
    fdui::CCxTextButton ok_, cancel_;
};

class CDlgSetQelText : public fdui::CDlgPopupBase {
public:
    enum { IDD = 349 };
    static constexpr portui::UINT IDC_LIST = 1257, IDC_ADD = 1451, IDC_MODIFY = 1452, IDC_DELETE = 1004;
    explicit CDlgSetQelText(portui::CWnd* parent = nullptr);

    portui::BOOL OnInitDialog() override;
    void OnAdd();
    void OnModify();
    void OnDelete();
    portui::CListCtrl& list() { return list_; }

private:
    void OnListDblClk(int row);

    portui::CListCtrl list_;
    fdui::CCxTextButton add_, modify_, delete_;
};

}  // namespace fddevcmd
