#pragma once
// The plug-in's view inside the host's configuration dialog: the tab menu of the ten
// pages on the left (128 pixels wide) and the page area with its get and set buttons.
#include <map>
#include <memory>

#include "cfg_base.h"
#include "foundation/controls/cx_button.h"
#include "foundation/controls/cx_button_kinds.h"

namespace cfgtext {

inline constexpr portui::UINT WM_CFG_SELECTPAGE = 0x2502;
inline constexpr int kPageCount = 10;
// The control id of a page in the page area: this base plus its dialog number.
inline constexpr portui::UINT kPageCtrlBase = 0xE000;

class CDlgCtrl : public portui::CDialog {
public:
    enum { IDD = 1002 };
    explicit CDlgCtrl(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    void OnPaint(QPainter& dc) override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void SelectPage(int key);
    void LayoutButtons();
    // The tab button id of a page key.
    static portui::UINT ButtonId(int key);

private:
    std::map<int, std::unique_ptr<fdui::CCxButton>> buttons_;
};

// The page area: the pages, their get and set buttons, and the status line that says
// why the current page cannot be saved (its last read failed). Set is enabled only
// while the current page's last read succeeded.
class CDlgSetup : public portui::CDialog {
public:
    enum { IDD = 1003 };
    static constexpr portui::UINT IDC_GET = 1009, IDC_SET = 1010, IDC_STATUS = 1011;
    explicit CDlgSetup(portui::CWnd* parent);
    ~CDlgSetup() override;
    int OnCreate() override;
    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void ShowPage(int key);
    void OnGet();
    void OnSet();
    int currentKey() const { return current_; }

private:
    void Layout();
    // The set button and the status line for the current page.
    void UpdateState();
    std::map<int, std::unique_ptr<CDlgCfgBase>> pages_;
    int current_ = 0;
    fdui::CCxTextButton get_, set_;
    LifeToken life_;
};

class CDlgParam : public portui::CDialog {
public:
    enum { IDD = 1000 };
    CDlgParam();
    ~CDlgParam() override;
    // Creates the view on the host's window, filling its client area, and selects (so
    // reads) the first page; nullptr when the host went while that page waited.
    static CDlgParam* CreateInHost(portui::CWnd* host);
    int OnCreate() override;
    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void PostNcDestroy() override;

private:
    void Layout();
    std::unique_ptr<CDlgCtrl> ctrl_;
    std::unique_ptr<CDlgSetup> setup_;
    LifeToken life_;
};

// Whether `hwnd` lies inside a view of this plug-in (the messages it pre-translates).
bool IsOwnWindow(portui::HWND hwnd);

}  // namespace cfgtext
