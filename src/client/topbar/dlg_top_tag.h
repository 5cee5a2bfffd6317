#pragma once
// Folder topbar/: the top tab bar, the further-functions popup, page plug-ins and report pane, and the small dialogs they open.
//
// The strip across the top of the frameless main window: tab buttons that switch the
// page layouts, page buttons of the page plug-ins, the further-functions button,
// five menu buttons whose menus open on hover, the window buttons (restart,
// minimise, maximise/restore, exit), the logo picture and the system name; dragging
// the bar moves the main window.
#include <QtCore/QRect>
#include <QtGui/QImage>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/messages/jt809_business.h"
#include "logo_downloads.h"
#include "top_tag_host.h"
#include "top_tab_button.h"
#include "foundation/controls/cx_button.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/tip_smart.h"
#include "port/ui/portui.h"

class CMenuManager;

namespace fdtopbar {

class CDlgOtherSet;

inline constexpr portui::UINT IDD_DLG_TOP_TAG = 261;
inline constexpr portui::UINT kMsgTopDownload = portui::WM_USER + 4102;
inline constexpr portui::UINT kMsgLogoChanged = portui::WM_USER + 4103;
inline constexpr portui::UINT kMsgLogoChanging = portui::WM_USER + 4104;
inline constexpr portui::UINT kMsgPasswordChange = portui::WM_USER + 4105;
inline constexpr portui::UINT kMsgAboutBox = portui::WM_USER + 4112;
inline constexpr portui::UINT kMsgFuelTable = portui::WM_USER + 4113;

class CDlgTopTag : public portui::CDialog {
public:
    explicit CDlgTopTag(ITopTagHost& host);
    ~CDlgTopTag() override;

    // Creates the bar as a child of the main window, with its further-functions popup.
    portui::BOOL CreateBar(portui::CWnd* mainWnd, bool visible = true);

    static int GetBarHeight();
    // The height of a tab whose caption stands under its picture (one edition).
    static int CaptionBelowTabHeight();
    void SetRestoreRect(int l, int t, int r, int b) { restore_ = QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }
    void ApplyUserRights();
    // The fence bindings window the Settings menu's 33023 and the further-functions
    // button 1008 open (linked by the session's wiring, unlinked with nullptr); without
    // it the command is logged and does nothing.
    void LinkFenceBindings(IFenceBindingsWindow* window) { fenceBindings_ = window; }
    bool IsFenceBindingsLinked() const { return fenceBindings_ != nullptr; }
    void ShowFenceBindings();
    void UpdateJT809Button();
    void SetLayout(int type, int subType);
    void OnTrackPage() { SetLayout(4, 0); }
    void OnRecordPage() { SetLayout(5, 0); }
    void SelectLayoutTab(int type, int subType);
    void RecalcLayout();
    int TabWidth(int pictureWidth) const;
    void ResetMenuButtons();
    void PlaceMenuButtons();
    portui::BOOL OnCommand(portui::WPARAM wParam, portui::LPARAM lParam) override;
    void ToggleMaximize();
    CDlgOtherSet* GetDlgOtherSet() const { return otherSet_.get(); }
    CLogoDownloads& downloads() { return *downloads_; }

    // state the tests look at
    bool maximized() const { return maximized_; }
    int openMenu() const { return openMenu_; }
    fdui::CTipSmart& tips() { return tips_; }
    const QImage& logo() const { return logo_; }
    fdui::CCxButton* Tab(portui::UINT id);
    int pageButtonCount() const { return int(pages_.size()); }
    QRect LastTitleArea() const { return titleArea_; }
    QRect LastLogoRect() const { return logoRect_; }

    portui::BOOL OnInitDialog() override;
    int OnCreate() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnDestroy() override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    // A window that takes the mouse (a modal dialog coming up) ends a drag of the main window.
    void OnCancelMode() override;
    void OnLButtonDblClk(portui::UINT flags, QPoint p) override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;

    // menus (top_tag_menus.cpp)
    void OnMenuButtonHover(portui::UINT buttonId);
    void FillMenu(portui::CMenu& menu, int index);
    static int MenuIndexOf(portui::UINT buttonId);
    static portui::UINT ButtonOfMenu(int index);

private:
    using BOOL = portui::BOOL;
    using UINT = portui::UINT;
    void MapCommands();
    void MapMenuCommands();
    void LoadButtonImages();
    void LoadButtonTexts();
    void CreatePageButtons();
    void CreatePageButton(int index, const QString& caption, const QString& normal, const QString& pressed);
    void OnPageButton(UINT id);
    void UpdateMaximizeButton();
    void MoveMainWindowBy(QPoint screen);
    void DrawLogoAndTitle(QPainter& dc);
    void LoadLogo(const std::wstring& path);
    void StartLogoDownload();
    void StartSysNameDownload();
    void OnDownloadProgress(int state, int value);
    void OnReloadLogo();
    portui::CWnd* MainWnd() const;
    // commands (top_tag_menus.cpp)
    void OnPasswordChange();
    void OnExit();
    void OnRestart();
    void OnSystemSet();
    void OnLogoSetup();
    void OnJT809(int kind);
    void OnJT809Reply(portui::LPARAM l);

    ITopTagHost& host_;
    IFenceBindingsWindow* fenceBindings_ = nullptr;
    CTopTabButton tabs_[5];       // 1004 map, 1360 video, 1361 recording, 1014 track, 1363 further
    fdui::CCxButton wins_[4];     // 1097 restart, 1092 minimise, 1094 max/restore, 1093 exit
    QPoint menuOrigin_;
    int menuPictureWidth_ = 0;
    int tabPictureWidth_ = 0, tabPictureHeight_ = 0;
    fdui::CCxMenuButton menus_[5];  // 1005, 1015, 1016, 1017, 1018
    QRect restore_;
    bool maximized_ = true;
    int openMenu_ = -1;
    QRect menuRect_;
    bool dragging_ = false;
    QPoint dragLast_;
    fdui::CTipSmart tips_;
    QImage logo_;
    std::vector<std::unique_ptr<CTopTabButton>> pages_;
    int pluginCount_ = 0;
    std::unique_ptr<CLogoDownloads> downloads_;
    bool placementFromLogo_ = true;
    std::unique_ptr<CJT809Business> jt809_;
    std::unique_ptr<CDlgOtherSet> otherSet_;
    QRect titleArea_, logoRect_;
};

}  // namespace fdtopbar
