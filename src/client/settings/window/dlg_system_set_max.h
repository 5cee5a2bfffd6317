#pragma once
// The page frame of the settings window: a vertical strip of tab buttons down its left
// edge and the pages, its children, filling the rest; one page shows at a time. The
// frame keeps its page records in registration order (the key is the number of pages
// registered before); the host owns the pages.
#include <map>
#include <memory>

#include "foundation/controls/cx_button_kinds.h"
#include "port/ui/portui.h"

namespace fdsettings {

inline constexpr portui::UINT kMsgShowPage = 0x1640;     // to the frame, wParam = key
inline constexpr portui::UINT kMsgOilPageShown = 0x1641;  // to the frame's parent
inline constexpr portui::UINT kMsgShieldPageShown = 0x3410;
inline constexpr portui::UINT kMsgVideoPageShown = 0x3411;

inline constexpr int kTplSysParam = 397, kTplSysVideo = 398, kTplSysMap = 399, kTplShield = 254,
                     kTplOilResistance = 357;

class CDlgSysCtrlMax : public portui::CDialog {
public:
    enum { IDD = 407 };
    static constexpr portui::UINT kFirstTab = 61000, kLastTab = 61020;

    CDlgSysCtrlMax();
    ~CDlgSysCtrlMax() override;

    // Before the strip is created: the caption text of a key.
    void AddTab(int key, int caption);
    // Checks the tab of `key` alone and tells the frame to show its page.
    void SelectTab(int key);
    int selected() const { return selected_; }
    fdui::CCxLongTextButton* GetTab(int key) const;
    int GetTabCount() const { return int(tabs_.size()); }
    // The client width of the first tab button (0 without tabs).
    int GetTabWidth() const;

    portui::BOOL OnInitDialog() override;
    void OnPaint(QPainter& dc) override;
    void OnDestroy() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    std::map<int, int> captions_;
    std::map<int, std::unique_ptr<fdui::CCxLongTextButton>> tabs_;
    int selected_ = -1;
};

class CDlgSystemSetMax : public portui::CDialog {
public:
    enum { IDD = 402 };
    struct PageRecord {
        portui::CDialog* page = nullptr;
        int templateId = 0;
        int caption = 0;
    };

    CDlgSystemSetMax();
    ~CDlgSystemSetMax() override;

    // Before the frame is created: registers a page under the next key and returns the
    // key; -1 (no key used) for a null page.
    int AddPage(portui::CDialog* page, int templateId, int caption);
    int GetPageCount() const { return int(pages_.size()); }
    const PageRecord* GetPage(int key) const;
    // The key of the page showing; -1 before any.
    int shownKey() const { return shown_; }
    CDlgSysCtrlMax* GetStrip() const { return strip_.get(); }
    // Over the parent's client area; the strip at the left, the pages filling the rest.
    void RecalcLayout();
    void ShowPage(int key);

    portui::BOOL OnInitDialog() override;
    void OnPaint(QPainter& dc) override;
    void OnClose() override;
    void OnDestroy() override;
    void OnOK() override {}
    void OnCancel() override { OnClose(); }

private:
    std::map<int, PageRecord> pages_;
    std::unique_ptr<CDlgSysCtrlMax> strip_;
    int shown_ = -1;
};

}  // namespace fdsettings
