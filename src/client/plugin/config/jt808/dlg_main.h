#pragma once
// The plug-in's view inside the host's configuration dialog: the menu of pages on the
// left, the current page with the get and set buttons, and the status log on the
// right that records every get and set with its time and outcome.
#include <map>
#include <memory>

#include "cfg_base.h"
#include "foundation/controls/cx_button_kinds.h"

namespace jt808cfg {

// Page ids: the ids of their menu buttons.
enum PageId : portui::UINT {
    kPageDevice = 1000,
    kPageMonitor = 1003,
    kPageCar = 1004,
    kPageServer = 1005,
    kPageAlarm = 1006,
    kPagePhoto = 1007,
    kPageRegion = 1008,
};
// A page's control id inside the view (its dialog number would clash with the buttons).
inline constexpr portui::UINT kPageCtrlBase = 20000;

class CDlgMain;

class CDlgMenu : public portui::CDialog {
public:
    enum { IDD = 1001 };
    explicit CDlgMenu(CDlgMain* view);
    portui::BOOL OnInitDialog() override;
    void OnPaint(QPainter& dc) override;
    void SetCaptions();
    void LayoutButtons();
    // 0 device, 2 call/monitor, 3 vehicle, 4 server, 5 alarm, 6 photo, 7 interval.
    void SelectButton(int index);
    static int IndexOf(portui::UINT pageId);

private:
    CDlgMain* view_;
    std::map<portui::UINT, std::unique_ptr<fdui::CCxButton>> buttons_;
};

class CDlgStatus : public portui::CDialog {
public:
    enum { IDD = 1004 };
    static constexpr portui::UINT IDC_LOG = 1009;
    explicit CDlgStatus(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    static QString TimeStamp();
    static QString GetPageName(portui::UINT pageId);

private:
    void AddEntry(const QString& entry);
};

class CDlgMain : public portui::CDialog {
public:
    enum { IDD = 1000 };
    // IDC_NOTE: the line beside the buttons that tells the current page's state: why
    // its read failed, or how its last get or set ended.
    static constexpr portui::UINT IDC_GET = 1002, IDC_SET = 1003, IDC_NOTE = 1005;
    explicit CDlgMain(portui::CWnd* parent);
    ~CDlgMain() override;

    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;
    void PostNcDestroy() override;

    void OnGet();
    void OnSet();
    void HideAllPages();
    void LayoutChildren();
    // The menu command of a page button.
    void OnMenu(portui::UINT pageId);

    CDlgCfgBase* Page(portui::UINT pageId) const;
    portui::UINT currentPage() const { return current_; }

private:
    // The set button and the note follow the current page: a page is set only once it
    // has read the terminal.
    void ShowPageState();
    portui::UINT current_ = kPageDevice;
    std::map<portui::UINT, QString> notes_;
    std::unique_ptr<CDlgMenu> menu_;
    std::unique_ptr<CDlgStatus> status_;
    std::map<portui::UINT, std::unique_ptr<CDlgCfgBase>> pages_;
    fdui::CCxTextButton get_, set_;
};

// Makes a view on the host's window, fills the window with it and shows it.
CDlgMain* CreateView(portui::CWnd* host);

}  // namespace jt808cfg
