/*
 * Runs the main window's top bar: layout tabs, plug-in pages, window buttons, menu buttons, logo
 * and title. A tab click goes through SetLayout, which records the layout, lets the host switch
 * and then lights the tab. RecalcLayout shows, sizes and places the buttons from the picture sizes
 * that LoadButtonImages recorded and from the captions, so images and texts must be loaded before
 * it. The logo and system name are fetched one after the other by a shared downloader, whose
 * progress returns as posted messages. Edition tests throughout change the pictures, order and
 * positions.
 */
#include "dlg_top_tag.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "client/menus/menu_manager.h"
#include "client/shell/win_pos.h"
#include "dlg_other_set.h"
#include "plugin_report_mgr.h"
#include "topbar_templates.h"
#include "topbar_texts.h"
#include "top_tag_geometry.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/controls/global_font.h"
#include "foundation/controls/path_manager.h"
#include "fleetbase/editions.h"
#include "foundation/log_file.h"
#include "port/codepage.h"
#include "port/winmsg.h"

namespace fdtopbar {

using namespace portui;

namespace {
// The position in these tables is the index into tabs_, wins_ and menus_, and the rest of the code
// uses those indexes directly. The tabs are map, video, record, track playback and further
// functions; the window buttons are restart, minimise, maximise and exit. Changing an order here
// means changing the images, captions and layout marks too.
constexpr UINT kTabIds[5] = {1004, 1360, 1361, 1014, 1363};
constexpr UINT kWinIds[4] = {1097, 1092, 1094, 1093};
constexpr UINT kMenuIds[5] = {1005, 1015, 1016, 1017, 1018};
constexpr UINT_PTR kTimerLogo = 0;
// Page button k has the command id 41000 + k, and OnPageButton subtracts the base again.
constexpr UINT kPageFirst = 41000, kPageLast = 41100;

bool E(int n) { return COMMONVERSION_IsVersions(n) != 0; }
bool S(int n) { return COMMONVERSION_IsSubVersions(n) != 0; }
bool L(int n) { return COMMONLAYOUT_IsShowLayoutWnd(n) != 0; }
std::string Skin() { return fdui::CPathManager::Get().GetSkinPath(); }
std::string W2U(const std::wstring& w) { return port::WideToUtf8(w); }

// The view menu lists the page plug-ins the host loaded.
class PagePluginMenu final : public IMenuPagePlugins {
public:
    int PagePluginCount() const override { return CPluginReportMgr::Instance().GetCount(); }
    std::wstring PagePluginName(int i) const override {
        return CPluginReportMgr::Instance().BtnCaption(i).toStdWString();
    }
};

// One instance serves the whole program, so its address identifies this link when OnDestroy
// removes it.
const PagePluginMenu& PagePlugins() {
    static const PagePluginMenu plugins;
    return plugins;
}
}  // namespace

CDlgTopTag::CDlgTopTag(ITopTagHost& host) : CDialog(TopbarTemplate(IDD_DLG_TOP_TAG), nullptr), host_(host) {
    MapCommands();
}

CDlgTopTag::~CDlgTopTag() = default;

namespace {
// The tabs' top; in edition 12 their captions stand this far below it, under the
// pictures.
constexpr int kTabTop = 9;
constexpr int kCaptionBelowTop = 50;
}  // namespace

// Returns the tab height for captions under the pictures. With a bold font 16 pixels high it is 50
// + 16 + 1 = 67, and GetBarHeight then takes 9 + 67 + 2 = 78 instead of 68. Without a valid bold
// font the default font is measured.
int CDlgTopTag::CaptionBelowTabHeight() {
    const portui::CFont* bold = fdui::CGlobalFont::GetBoldFont();
    const QFontMetrics fm(bold && bold->IsValid() ? bold->qfont() : QFont());
    return kCaptionBelowTop + fm.height() + 1;
}

// Edition 12's bar is as tall as its tabs need with their captions under the pictures
// (the usual 68 pixels cut them).
int CDlgTopTag::GetBarHeight() {
    // RecalcLayout hides the tab row in this edition, so the bar needs no height for it.
    if (E(edition::kNoStatistics)) return 28;
    return E(edition::kFramed) ? std::max(68, kTabTop + CaptionBelowTabHeight() + 2) : 68;
}

BOOL CDlgTopTag::CreateBar(CWnd* mainWnd, bool visible) {
    if (!Create(IDD_DLG_TOP_TAG, mainWnd)) return FALSE;
    ShowWindow(visible ? SW_SHOW : SW_HIDE);
    return TRUE;
}

CWnd* CDlgTopTag::MainWnd() const { return GetParent(); }

fdui::CCxButton* CDlgTopTag::Tab(UINT id) {
    for (int i = 0; i < 5; ++i)
        if (kTabIds[i] == id) return &tabs_[i];
    for (int i = 0; i < 4; ++i)
        if (kWinIds[i] == id) return &wins_[i];
    for (int i = 0; i < 5; ++i)
        if (kMenuIds[i] == id) return &menus_[i];
    // The lower bound is tested first because the subtraction is unsigned and would wrap for
    // smaller ids. An id that belongs to no button gives null.
    if (id >= kPageFirst && id - kPageFirst < pages_.size()) return pages_[id - kPageFirst].get();
    return nullptr;
}

int CDlgTopTag::OnCreate() {
    const int rc = CDialog::OnCreate();
    if (!jt809_) jt809_ = std::make_unique<CJT809Business>();
    return rc;
}

BOOL CDlgTopTag::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int i = 0; i < 5; ++i) tabs_[i].SubclassDlgItem(kTabIds[i], this);
    for (int i = 0; i < 4; ++i) wins_[i].SubclassDlgItem(kWinIds[i], this);
    for (int i = 0; i < 5; ++i) menus_[i].SubclassDlgItem(kMenuIds[i], this);
    // picture buttons draw themselves
    for (auto& b : tabs_) b.SetOwnerDraw(true);
    for (auto& b : wins_) b.SetOwnerDraw(true);
    for (auto& b : menus_) b.SetOwnerDraw(true);
    menus_[4].ShowWindow(SW_HIDE);  // 1018 until the platform link is usable
    restore_ = QRect();
    menuRect_ = QRect();
    // The callback keeps the window handle rather than this, and it posts, so the progress is
    // handled by OnDownloadProgress in the window's own message loop.
    const HWND self = m_hWnd;
    downloads_ = std::make_unique<CLogoDownloads>(
        [self](int state, int value) { port::PostMessage(self, kMsgTopDownload, WPARAM(state), LPARAM(value)); });
    // Plug-ins that are already loaded are kept. The count must be read before CreatePageButtons,
    // since it marks where the plug-in pages end and the built-in one begins.
    if (CPluginReportMgr::Instance().GetCount() == 0) CPluginReportMgr::Instance().LoadPlugins();
    pluginCount_ = CPluginReportMgr::Instance().GetCount();
    CMenuManager::Instance().LinkPagePlugins(&PagePlugins());
    CreatePageButtons();
    LoadButtonImages();
    LoadButtonTexts();
    menus_[3].ShowWindow(SW_HIDE);  // help
    tips_.AddButtonTips(this);
    // Help, index 3, is already hidden for all editions, so these two start with no menu button
    // showing.
    if (E(edition::kFramed) || E(edition::kFixedTop))
        for (int i : {2, 0, 1, 4}) menus_[i].ShowWindow(SW_HIDE);
    if (E(edition::kFixedTop)) tabs_[4].ShowWindow(SW_HIDE);
    // the further-functions popup lives as long as the main window, hidden
    otherSet_ = std::make_unique<CDlgOtherSet>(host_, MainWnd());
    otherSet_->SetFenceBindings([this] { ShowFenceBindings(); });
    otherSet_->Create(IDD_DLG_OTHER_SET, MainWnd());
    otherSet_->ShowWindow(SW_HIDE);
    // Comes last because it measures the pictures and captions that the steps above have set.
    RecalcLayout();
    return TRUE;
}

// Both the command 33023 and the further-functions popup end up here.
void CDlgTopTag::ShowFenceBindings() {
    if (!fenceBindings_) {
        CLogFileA::GetInstance()->WriteLog(1, "top bar: the fence bindings window is not linked");
        return;
    }
    fenceBindings_->ShowFenceBindings();
}

void CDlgTopTag::MapCommands() {
    MapCommand(33023, [this] { ShowFenceBindings(); });
    MapCommand(1004, [this] {
        // Windows 1 and 2 stand for map and video, as in RecalcLayout. With both available the map
        // tab picks layout 3 and stores it in setting 76. Otherwise it picks 1 when the map is
        // available and 0 when it is not, and stores nothing.
        if (L(1) && L(2)) {
            SetLayout(3, 0);
            COMMONINI_WriteIniInt(76, 3);
        } else {
            SetLayout(L(1) ? 1 : 0, 0);
        }
    });
    MapCommand(1360, [this] {
        // The video tab picks layout 2 and stores it when the map is available too; without the
        // map it picks 0 and leaves the setting alone.
        if (L(1)) {
            SetLayout(2, 0);
            COMMONINI_WriteIniInt(76, 2);
        } else {
            SetLayout(0, 0);
        }
    });
    MapCommand(1361, [this] { SetLayout(5, 0); });
    MapCommand(1014, [this] { SetLayout(4, 0); });
    MapCommand(1363, [this] {
        if (!otherSet_) return;
        otherSet_->CenterWindow();
        otherSet_->ShowWindow(SW_SHOW);
    });
    MapCommand(1097, [this] {
        // In this edition the button opens a menu at the pointer instead of restarting directly.
        if (E(edition::kFixedTop)) {
            CMenu menu;
            menu.CreatePopupMenu();
            FillMenu(menu, 0);
            const QPoint p = GetCursorPos();
            menu.TrackPopupMenu(TPM_RIGHTBUTTON, p.x(), p.y(), this);
            return;
        }
        OnRestart();
    });
    MapCommand(1092, [this] {
        if (CWnd* m = MainWnd(); m && m->widget()) m->widget()->showMinimized();
    });
    MapCommand(1094, [this] { ToggleMaximize(); });
    MapCommand(1093, [this] { OnExit(); });
    MapCommandRange(kPageFirst, kPageLast, [this](UINT id) { OnPageButton(id); });
    MapMessage(fdui::WM_MENU_BUTTON_ENTER, [this](WPARAM w, LPARAM) {
        OnMenuButtonHover(UINT(w));
        return LRESULT(0);
    });
    MapMessage(kMsgTopDownload, [this](WPARAM w, LPARAM l) {
        OnDownloadProgress(int(w), int(l));
        return LRESULT(0);
    });
    MapMessage(kMsgLogoChanged, [this](WPARAM, LPARAM) {
        OnReloadLogo();
        return LRESULT(0);
    });
    MapMessage(kMsgLogoChanging, [this](WPARAM, LPARAM) {
        // Drops the picture without a repaint; the message that the logo has changed loads it
        // again and repaints.
        logo_ = QImage();
        return LRESULT(0);
    });
    MapMessage(WM_JT809_REPLY, [this](WPARAM, LPARAM l) {
        OnJT809Reply(l);
        return LRESULT(0);
    });
    MapMenuCommands();
}

void CDlgTopTag::LoadButtonImages() {
    const std::string skin = Skin();
    auto set = [&](fdui::CCxButton& b, const std::string& n, const std::string& p) {
        // The geometry is taken before SetImages, because a picture that does not load can leave
        // the button with an empty size.
        const QRect before = b.widget() ? b.widget()->geometry() : QRect();
        b.SetImages((skin + n).c_str(), (skin + p).c_str());
        // a missing picture keeps the button's own size
        if (b.widget() && b.widget()->size().isEmpty()) b.widget()->setGeometry(before);
    };
    set(tabs_[0], "top_tag_btn_map.jpg", "top_tag_btn_map_over.jpg");
    set(tabs_[1], "top_tag_btn_video.jpg", "top_tag_btn_video_over.jpg");
    if (E(edition::kFixedTop)) set(tabs_[2], "top_tag_btn_system.jpg", "top_tag_btn_system_over.jpg");
    else set(tabs_[2], "top_tag_btn_record.jpg", "top_tag_btn_record_over.jpg");
    set(tabs_[3], "top_tag_btn_track_back.jpg", "top_tag_btn_track_back_over.jpg");
    if (E(edition::kWebPortal)) set(tabs_[4], "top_tag_btn_other-1.jpg", "top_tag_btn_other_over-1.jpg");
    else set(tabs_[4], "top_tag_btn_other.jpg", "top_tag_btn_other_over.jpg");
    set(wins_[0], "top_tag_btn_reboot.jpg", "top_tag_btn_reboot_over.jpg");
    set(wins_[1], "top_tag_btn_min.jpg", "top_tag_btn_min_over.jpg");
    set(wins_[2], "top_tag_btn_reposition_normal.jpg", "top_tag_btn_reposition_normal_over.jpg");
    if (E(edition::kFixedTop)) set(wins_[3], "top_tag_brix_btn_exit.jpg", "top_tag_brix_btn_exit_over.jpg");
    else set(wins_[3], "top_tag_btn_exit.jpg", "top_tag_btn_exit_over.jpg");
    // The picture size is recorded now, before RecalcLayout stretches the tabs, so that later
    // passes still start from the picture's own size and not from the stretched one.
    if (tabs_[0].widget()) {
        tabPictureWidth_ = tabs_[0].widget()->width();
        tabPictureHeight_ = tabs_[0].widget()->height();
    }
    for (auto& m : menus_) set(m, "top_tag_btn_menu.jpg", "top_tag_btn_menu_over.jpg");
    if (menus_[0].widget()) menuPictureWidth_ = menus_[0].widget()->width();
    for (auto& t : tabs_) {
        if (E(edition::kFixedTop)) {
            t.SetNormalTextColor(RGB(255, 255, 255));
            t.SetHoverTextColor(S(edition::kSubDark) ? RGB(255, 127, 42) : RGB(243, 250, 51));
            t.SetBold(false);
        } else {
            t.SetNormalTextColor(RGB(70, 70, 70));
            t.SetHoverTextColor(RGB(22, 111, 167));
        }
    }
    for (auto& m : menus_) {
        if (E(edition::kPwik)) {
            m.SetNormalTextColor(RGB(255, 255, 255));
            m.SetFont(134, -12, 500, QStringLiteral("宋体"));
        } else {
            m.SetNormalTextColor(RGB(0, 0, 0));
        }
        m.SetHoverTextColor(RGB(255, 255, 255));
    }
}

void CDlgTopTag::LoadButtonTexts() {
    const bool e12 = E(edition::kFramed), e18 = E(edition::kFixedTop);
    // With captions under the pictures the vertical place is given, 50 pixels down; elsewhere it
    // is the distance from the left, 40 or 50. The other axis gets -1.
    for (auto& t : tabs_) {
        if (e12) t.SetTextPos(-1, 50);
        else t.SetTextPos(e18 ? 40 : 50, -1);
    }
    for (auto& p : pages_) {
        if (e12) p->SetTextPos(-1, 50);
        else p->SetTextPos(e18 ? 40 : 50, -1);
        p->SetBold(e12 || !e18);
    }
    auto captions = [this] {
        // Each pair is a tab index and its text number, which is why the indexes are not in
        // ascending order.
        const std::pair<int, int> caps[5] = {{0, 69309}, {4, 69313}, {1, 69310}, {3, 69301}, {2, 69311}};
        for (auto [i, text] : caps) {
            tabs_[i].SetText(Text(text));
            tabs_[i].SetBold(true);
        }
    };
    if (!E(edition::kPwik)) captions();
    if (e18) {
        tabs_[3].SetText(Text(81011));
        for (auto& t : tabs_) t.SetBold(false);
    }
    // Runs after the step for the fixed-top edition, so where both apply the usual captions and
    // the bold face win.
    if (E(edition::kSkin25) && S(edition::kSubDark)) captions();
    const int menuTexts[5] = {33001, 33003, 33008, 33019, 33000};
    for (int i = 0; i < 5; ++i) menus_[i].SetText(Text(menuTexts[i]));
    wins_[1].SetWindowText(Text(69305));
    wins_[3].SetWindowText(Text(69306));
    wins_[0].SetWindowText(Text(69304));
    wins_[2].SetWindowText(Text(69316));
    // The window buttons' text also serves as their tip, so the tips are set after the texts.
    for (auto& w : wins_)
        if (w.widget()) w.widget()->setToolTip(w.GetWindowText());
}

void CDlgTopTag::CreatePageButtons() {
    pages_.clear();
    // Two editions get one built-in page button after the plug-in pages. With 2 plug-ins, these
    // have ids 41000 and 41001, and the built-in button has 41002.
    const int count = pluginCount_ + ((E(edition::kFramed) || E(edition::kFixedTop)) ? 1 : 0);
    auto& mgr = CPluginReportMgr::Instance();
    for (int i = 0; i < pluginCount_; ++i)
        CreatePageButton(i, mgr.BtnCaption(i), mgr.BtnNormalImg(i), mgr.BtnOverImg(i));
    if (count > pluginCount_) {
        if (E(edition::kFramed))
            CreatePageButton(pluginCount_, Text(39001), QStringLiteral("top_tag_btn_bus_mgr.jpg"),
                             QStringLiteral("top_tag_btn_bus_mgr_over.jpg"));
        else
            CreatePageButton(pluginCount_, Text(39001), QStringLiteral("top_tag_btn_system.jpg"),
                             QStringLiteral("top_tag_btn_system_over.jpg"));
    }
}

// The index must equal the button's position in pages_: Tab, OnPageButton and SelectLayoutTab find
// it by that number.
void CDlgTopTag::CreatePageButton(int index, const QString& caption, const QString& normal, const QString& pressed) {
    auto b = std::make_unique<CTopTabButton>();
    b->Create(this, QRect(0, 0, 60, 30), UINT(kPageFirst + index), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW);
    // picture names come from the plug-in: only plain file names inside the skin folder
    auto safe = [](const QString& n) { return !n.isEmpty() && !n.contains(QLatin1Char('/')) && !n.startsWith(QLatin1Char('.')); };
    // Both names must pass the test; otherwise neither picture is loaded and the button keeps its
    // plain 60 by 30 size.
    if (safe(normal) && safe(pressed))
        b->SetImages((Skin() + normal.toStdString()).c_str(), (Skin() + pressed.toStdString()).c_str());
    if (E(edition::kFixedTop)) {
        b->SetNormalTextColor(RGB(255, 255, 255));
        b->SetHoverTextColor(S(edition::kSubDark) ? RGB(255, 127, 42) : RGB(243, 250, 51));
    } else {
        b->SetNormalTextColor(RGB(70, 70, 70));
        b->SetHoverTextColor(RGB(22, 111, 167));
    }
    b->SetText(caption);
    // Stays hidden until RecalcLayout decides whether page buttons are shown.
    b->ShowWindow(SW_HIDE);
    pages_.push_back(std::move(b));
}

void CDlgTopTag::OnPageButton(UINT id) {
    const int k = int(id - kPageFirst);
    // An index at or past the plug-in count is the built-in button. In this edition it opens the
    // system settings and leaves the layout as it is.
    if (E(edition::kFramed) && k >= pluginCount_) {
        host_.RunSystemSet(MainWnd());
        return;
    }
    // The fixed-top edition's built-in button switches to layout 6; a plug-in page is layout 7
    // with its index as the sub type.
    SetLayout((!E(edition::kFramed) && E(edition::kFixedTop) && k >= pluginCount_) ? 6 : 7, k);
}

void CDlgTopTag::SetLayout(int type, int subType) {
    // Choosing the current layout again does nothing. For type 7 the sub type must match as well,
    // since two plug-in pages differ only in that.
    if (type == COMMONLAYOUT_GetCurLayoutType() && (type != 7 || subType == COMMONLAYOUT_GetCurLayoutSubType())) return;
    // Recorded before the host switches, because RecalcLayout reads the current type: a resize
    // during the switch then already lights the new tab.
    COMMONLAYOUT_SetCurLayoutType(type, subType);
    host_.SwitchLayout(type, subType);
    SelectLayoutTab(type, subType);
}

void CDlgTopTag::SelectLayoutTab(int type, int subType) {
    // The marks are cleared first, so a type without a case below leaves no tab lit.
    for (auto& t : tabs_) t.SetChecked(false);
    for (auto& p : pages_) p->SetChecked(false);
    auto mark = [](fdui::CCxButton& b) { b.SetChecked(true); };
    switch (type) {
    case 0: case 2: mark(tabs_[1]); break;
    case 1: case 3: mark(tabs_[0]); break;
    case 4: mark(tabs_[3]); break;
    case 5:
        mark(tabs_[2]);
        // The fixed-top edition lights the track playback tab as well for this layout.
        if (E(edition::kFixedTop)) mark(tabs_[3]);
        break;
    case 6: case 7:
        // A sub type outside the list of page buttons lights nothing.
        if (subType >= 0 && size_t(subType) < pages_.size()) mark(*pages_[size_t(subType)]);
        break;
    default: break;
    }
    for (auto& t : tabs_) t.Invalidate();
    for (auto& p : pages_) p->Invalidate();
}

void CDlgTopTag::RecalcLayout() {
    if (!widget()) return;
    const QRect c = GetClientRect();
    const int W = c.width();
    if (tabs_[0].widget() && wins_[0].widget()) {
        const bool e15 = E(edition::kPwik), e18 = E(edition::kFixedTop), s0 = S(edition::kSubDark);
        const int s = e15 ? 12 : e18 ? (s0 ? 0 : 1) : 6;
        const int y = e18 ? (s0 ? 0 : 48) : kTabTop;
        const QRect first = tabs_[0].GetClientRect();
        // Without a recorded picture width the tab's present width stands in.
        const int picture = tabPictureWidth_ > 0 ? tabPictureWidth_ : first.width();
        const int w = TabWidth(picture);
        int h = first.height();
        if (E(edition::kFramed)) {
            // the captions under the pictures: the tabs are as tall as both, the
            // pictures keep their own height
            const int pictureHeight = tabPictureHeight_ > 0 ? tabPictureHeight_ : first.height();
            h = CaptionBelowTabHeight();
            for (auto& t : tabs_) t.SetCaptionBelow(pictureHeight, kCaptionBelowTop);
            for (auto& p : pages_) p->SetCaptionBelow(pictureHeight, kCaptionBelowTop);
        }
        // the picture stretches with the tab: the caption keeps its place after the glyph
        if (!E(edition::kFramed)) {
            // The start grows in step with the stretched picture: when a 100 pixel picture is
            // widened to 120, a start of 50 becomes 60.
            const int start = (e18 ? 40 : 50) * w / std::max(1, picture);
            for (auto& t : tabs_) t.SetTextPos(start, -1);
            for (auto& p : pages_) p->SetTextPos(start, -1);
        }
        std::vector<CWnd*> row;
        // Shows or hides a button and gives only the shown ones a place, so a hidden tab leaves no
        // gap in the row.
        auto enter = [&row](CWnd& b, bool shown) {
            b.ShowWindow(shown ? SW_SHOW : SW_HIDE);
            if (shown) row.push_back(&b);
        };
        // The fixed-top edition puts video before map; the others put map first.
        if (e18) {
            enter(tabs_[1], L(2));
            enter(tabs_[0], L(1));
        } else {
            enter(tabs_[0], L(1));
            enter(tabs_[1], L(2));
        }
        enter(tabs_[3], L(3));
        enter(tabs_[2], L(6));
        for (auto& p : pages_) enter(*p, L(4));
        // This tab is only given a place here; its visibility is decided elsewhere.
        if (!E(edition::kNoRealStrip)) row.push_back(&tabs_[4]);
        const int n = int(row.size());
        const int direction = GetTopDirection();
        // One edition starts its row at a fixed 180 while the window is not maximised and the
        // direction is 0. Otherwise RowStartX works it out from the bar's edges, the number of
        // buttons, their width and the gap.
        int x = (direction == 0 && e15 && !maximized_) ? 180
                                                       : RowStartX(direction, GetTopApartFrame(), c.left(),
                                                                   c.right() + 1, n, w, s);
        for (CWnd* b : row) {
            // With a start of 180, a width of 100 and a gap of 12, the buttons stand at 180, 292
            // and 404.
            b->MoveWindow(x, y, w, h);
            x += w + s;
        }
        PlaceMenuButtons();
        // the map or video layout lights its own tab alone (the layout may have changed
        // without a tab: a swap, the layout read at start)
        const int t = COMMONLAYOUT_GetCurLayoutType();
        // Layouts above 3 keep the marks that SetLayout made.
        if (t >= 0 && t <= 3) SelectLayoutTab(t, COMMONLAYOUT_GetCurLayoutSubType());
        const QRect wb = (e18 ? wins_[1] : wins_[0]).GetClientRect();
        const int b = wb.width();
        if (e18 && s0) {
            // The four buttons end flush with the right edge: in a bar 1000 wide with buttons of
            // 30 they stand at 880, 910, 940 and 970.
            for (int i = 0; i < 4; ++i) wins_[i].MoveWindow(W - (4 - i) * b, 0, wb.width(), wb.height());
        } else if (e18) {
            wins_[0].MoveWindow(260, 65, wb.width(), wb.height());
            for (int i = 1; i < 4; ++i) wins_[i].MoveWindow(W - (4 - i) * b, 48, wb.width(), wb.height());
        } else {
            const int xs[4] = {W - 72, W - 54, W - 36, W - 18};
            for (int i = 0; i < 4; ++i) wins_[i].MoveWindow(xs[i], 4, wb.width(), wb.height());
        }
        // Has to follow the placing, because enter has just shown these buttons again.
        if (E(edition::kNoStatistics))
            for (CWnd* r : row) r->ShowWindow(SW_HIDE);
    }
    // The region reaches 7 pixels past the last row, so its rounded bottom corners fall below the
    // bar and only the top ones are seen.
    SetWindowRgn(CreateRoundRectRgn(c.left(), c.top(), c.right() + 2, c.bottom() + 7, 6, 6));
}

// The menu buttons stand in a row from the first one's place, in the template's
// order, each as wide as its picture or its caption needs.
void CDlgTopTag::PlaceMenuButtons() {
    QWidget* first = menus_[0].widget();
    if (!first) return;
    // The first button's place is taken once and kept as the row's origin for later calls; a null
    // point means it has not been taken yet.
    if (menuOrigin_.isNull()) menuOrigin_ = first->pos();
    const portui::CFont* normal = fdui::CGlobalFont::GetNormalFont();
    int x = menuOrigin_.x();
    // Button 4, the platform link, stands before button 3, help.
    for (int i : {0, 1, 2, 4, 3}) {
        QWidget* b = menus_[i].widget();
        // isHidden is true only for a button that was itself hidden, so buttons are placed even
        // while the bar is not on screen yet. Hidden ones take no room.
        if (!b || b->isHidden()) continue;
        const QFontMetrics fm(normal && normal->IsValid() ? normal->qfont() : b->font());
        const QString caption = menus_[i].GetCaption().trimmed();
        // With a picture of 60 and a caption 70 wide, the button is max(60, 70 + 12) = 82 wide,
        // and the next one starts 86 further on.
        const int width = std::max(menuPictureWidth_ > 0 ? menuPictureWidth_ : b->width(),
                                   caption.isEmpty() ? 0 : fm.horizontalAdvance(caption) + 12);
        menus_[i].MoveWindow(x, menuOrigin_.y(), width, b->height());
        x += width + 4;
    }
}

// The tabs share one width: their picture's, or more where a caption needs it (the
// caption starts after the glyph, or is centred in one edition).
int CDlgTopTag::TabWidth(int pictureWidth) const {
    const QFontMetrics fm(fdui::CGlobalFont::GetBoldFont()->IsValid() ? fdui::CGlobalFont::GetBoldFont()->qfont()
                                                                      : QFont());
    // the caption starts after the glyph (a share of the picture that stretches with
    // the tab), or is centred in one edition
    const int start = E(edition::kFramed) ? 8 : E(edition::kFixedTop) ? 40 : 50;
    // At least 1, because it is the divisor below and a picture may be narrower than the caption's
    // start.
    const int rest = std::max(1, pictureWidth - start);
    int need = 0;
    auto measure = [&](const fdui::CCxButton& b) {
        const QString caption = b.GetCaption().trimmed();
        if (caption.isEmpty()) return;
        const int text = fm.horizontalAdvance(caption) + 8;
        // The caption's start stretches with the tab, so only the share rest / pictureWidth of any
        // width is free for text. For a picture of 100, a start of 50 and a text of 70, this gives
        // (7000 + 49) / 50 = 140; the start then moves to 70 and leaves exactly 70. Centred
        // captions just need the text and 8 pixels on each side.
        need = std::max(need, E(edition::kFramed) ? text + 2 * start : (text * pictureWidth + rest - 1) / rest);
    };
    for (const auto& t : tabs_) measure(t);
    for (const auto& p : pages_) measure(*p);
    return std::max(pictureWidth, need);
}

void CDlgTopTag::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    RecalcLayout();
}

void CDlgTopTag::ToggleMaximize() {
    CWnd* main = MainWnd();
    if (maximized_) {
        // The flag changes before the window moves, because the resulting resize can reach
        // RecalcLayout, which reads it to choose where the row starts.
        maximized_ = false;
        // The normal place comes from restore_ and is not read from the window here. While none is
        // set, the window keeps its size.
        if (main && restore_.isValid()) main->MoveWindow(restore_);
    } else {
        maximized_ = true;
        if (main) main->MoveWindow(GetWorkArea());
    }
    UpdateMaximizeButton();
}

void CDlgTopTag::UpdateMaximizeButton() {
    const std::string skin = Skin();
    // The button shows what a click will do: restore while maximised, maximise otherwise.
    if (maximized_) {
        wins_[2].SetImages((skin + "top_tag_btn_reposition_normal.jpg").c_str(),
                           (skin + "top_tag_btn_reposition_normal_over.jpg").c_str());
        wins_[2].SetWindowText(Text(69316));
    } else {
        wins_[2].SetImages((skin + "top_tag_btn_reposition_max.jpg").c_str(),
                           (skin + "top_tag_btn_reposition_max_over.jpg").c_str());
        wins_[2].SetWindowText(Text(69315));
    }
    if (wins_[2].widget()) wins_[2].widget()->setToolTip(wins_[2].GetWindowText());
    Invalidate();
}

void CDlgTopTag::OnLButtonDown(UINT flags, QPoint p) {
    // A maximised window is not dragged. The start point is kept in screen coordinates, because
    // the bar moves along with the window and client coordinates would shift under the pointer.
    if (!maximized_ && !dragging_) {
        SetCapture();
        dragging_ = true;
        dragLast_ = ClientToScreen(p);
    }
    CDialog::OnLButtonDown(flags, p);
}

void CDlgTopTag::OnMouseMove(UINT flags, QPoint p) {
    // The flags must be the left button alone. A move with Ctrl or Shift held is skipped without
    // updating dragLast_, so the next plain move makes up the whole distance.
    if (dragging_ && flags == MK_LBUTTON) MoveMainWindowBy(ClientToScreen(p));
    CDialog::OnMouseMove(flags, p);
}

void CDlgTopTag::OnLButtonUp(UINT flags, QPoint p) {
    if (dragging_) {
        // The last stretch is applied before the drag ends, so the window stops where the button
        // was released.
        MoveMainWindowBy(ClientToScreen(p));
        dragging_ = false;
        ReleaseCapture();
        SetFocus();
    }
    CDialog::OnLButtonUp(flags, p);
}

void CDlgTopTag::OnCancelMode() {
    // the button's release goes to the window that took the mouse: the next press
    // starts a drag of its own (from where it is pressed)
    dragging_ = false;
    CDialog::OnCancelMode();
}

void CDlgTopTag::OnLButtonDblClk(UINT flags, QPoint p) {
    ToggleMaximize();
    CDialog::OnLButtonDblClk(flags, p);
}

void CDlgTopTag::MoveMainWindowBy(QPoint screen) {
    CWnd* main = MainWnd();
    const QPoint d = screen - dragLast_;
    // Updated before the early return, so each call moves the window by the distance since the
    // call before: from (500, 20) to (510, 25) is 10 right and 5 down.
    dragLast_ = screen;
    if (!main || d.isNull()) return;
    main->MoveWindow(main->GetWindowRect().translated(d));
}

BOOL CDlgTopTag::PreTranslateMessage(MSG* msg) {
    tips_.RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
}

void CDlgTopTag::ApplyUserRights() {
    // One of the three privileges, or layout window 24, is enough to keep this menu button. The
    // step only hides; it does not show the button again.
    if (!(COMMONPRIVILEGE_IsPrivilege(661) || COMMONPRIVILEGE_IsPrivilege(663) || COMMONPRIVILEGE_IsPrivilege(664) ||
          L(24)))
        menus_[2].ShowWindow(SW_HIDE);
    if (!restore_.isValid()) {
        const int cx = GetSystemMetrics(SM_CXFULLSCREEN), cy = GetSystemMetrics(SM_CYFULLSCREEN);
        // The default place is centred, with an eighth of the width and a sixth of the height left
        // free on each side. For a 1920 by 1080 area the edges are 240, 180, 1680 and 900.
        SetRestoreRect(cx / 8, cy / 6, cx - cx / 8, cy - cy / 6);
    }
    OnReloadLogo();
    if (E(edition::kCallStatus)) {
        tabs_[0].SetText(QStringLiteral("定位跟踪"));
        tabs_[4].SetText(QStringLiteral("电子围栏"));
    }
    if (otherSet_) otherSet_->ApplyUserRights();
    // Follows the caption and rights changes above, since the tab widths depend on the captions.
    RecalcLayout();
    Invalidate();
}

void CDlgTopTag::UpdateJT809Button() {
    // The button needs both a version 7 server and setting 86 switched on. The row is placed again
    // afterwards, because showing or hiding it moves the help button behind it.
    menus_[4].ShowWindow(COMMONSVRVER_IsSvrVerV7() && COMMONINI_ReadIniInt(86) ? SW_SHOW : SW_HIDE);
    PlaceMenuButtons();
}

void CDlgTopTag::OnTimer(UINT_PTR id) {
    if (id == kTimerLogo) {
        // The timer waits for the logo download to end, then stops itself and starts the system
        // name download, as the shared downloader runs one at a time.
        if (!downloads_->running()) {
            KillTimer(kTimerLogo);
            StartSysNameDownload();
        }
        return;
    }
    CDialog::OnTimer(id);
}

void CDlgTopTag::LoadLogo(const std::wstring& path) {
    // Cleared first, so an empty path leaves no logo.
    logo_ = QImage();
    if (!path.empty()) logo_.load(QString::fromStdWString(path));
}

void CDlgTopTag::OnReloadLogo() {
    const std::wstring path = COMMONLOGO_GetLogoFilePath();
    // At level 3 the logo comes from the server: the local file is shown at once, a download
    // starts, and the timer polls every 500 milliseconds for its end.
    if (COMMONLOGO_GetLevel() == 3) {
        Log(2, QStringLiteral("[logo]") + QString::fromStdWString(path));
        placementFromLogo_ = false;
        // the last server logo stays shown while a new one comes
        LoadLogo(path);
        StartLogoDownload();
        SetTimer(kTimerLogo, 500);
    } else {
        LoadLogo(path);
    }
    Invalidate();
}

void CDlgTopTag::StartLogoDownload() {
    // A download already under way is left to finish.
    if (downloads_->running()) return;
    downloads_->StartLogo(W2U(COMMONLOGO_GetSvrLogoURL()), W2U(COMMONLOGO_GetLogoFilePath()),
                          W2U(COMMONLOGO_GetTmpLogoFile()));
}

void CDlgTopTag::StartSysNameDownload() {
    if (downloads_->running() || !COMMONSYSNAME_IsUpdateLogoText()) return;
    downloads_->StartSysName(W2U(COMMONSYSNAME_GetSvrConfigURL()), W2U(COMMONSYSNAME_GetConfigPath()));
}

void CDlgTopTag::OnDownloadProgress(int state, int value) {
    const CLogoDownloads::Outcome o = downloads_->OnProgress(state, value);
    if (o == CLogoDownloads::Outcome::kLogoReplaced) LoadLogo(COMMONLOGO_GetLogoFilePath());
    // A replaced settings file needs only a repaint, because DrawLogoAndTitle asks for the title
    // text each time it paints.
    if (o == CLogoDownloads::Outcome::kLogoReplaced || o == CLogoDownloads::Outcome::kIniReplaced) Invalidate();
}

void CDlgTopTag::OnDestroy() {
    // Unlinks only its own plug-in list; a list that someone else has linked meanwhile stays.
    if (CMenuManager::Instance().PagePlugins() == &PagePlugins()) CMenuManager::Instance().LinkPagePlugins(nullptr);
    KillTimer(kTimerLogo);
    // The downloads stop before the base class takes the window down, as their progress is posted
    // to this window.
    if (downloads_) downloads_->Stop();
    if (jt809_) jt809_->ReleaseHandle();
    if (otherSet_ && otherSet_->widget()) otherSet_->DestroyWindow();
    CDialog::OnDestroy();
}

void CDlgTopTag::OnPaint(QPainter& dc) {
    const QRect c = GetClientRect();
    if (E(edition::kFixedTop)) {
        if (S(edition::kSubDark)) {
            QLinearGradient g(c.topLeft(), c.bottomLeft());
            g.setColorAt(0, QColor(50, 50, 50));
            g.setColorAt(1, QColor(78, 78, 78));
            dc.fillRect(c, g);
            const QImage head(QString::fromStdString(Skin() + "logo.jpg"));
            if (!head.isNull()) dc.drawImage(10, 0, head);
            dc.setPen(Qt::white);
            const QString user = host_.LoginUserName();
            dc.drawText(QRect(QPoint(c.left(), 19), QPoint(c.right() - 150, c.bottom())),
                        Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, user);
        } else {
            // Two bands split at 48, the height at which RecalcLayout puts this edition's tabs;
            // the third fill then covers the left 285 pixels of the lower band.
            dc.fillRect(QRect(0, 0, c.width(), 48), QColor(34, 97, 156));
            dc.fillRect(QRect(0, 48, c.width(), c.height() - 48), QColor(65, 126, 183));
            dc.fillRect(QRect(0, 48, 285, c.height() - 48), QColor(74, 138, 199));
            const QImage head(QString::fromStdString(Skin() + "top_tag_static_login.jpg"));
            if (!head.isNull()) dc.drawImage(10, 60, head);
            dc.setPen(Qt::white);
            dc.drawText(33, 67 + dc.fontMetrics().ascent(),
                        Text(81001) + QStringLiteral(",") + QString::fromStdWString(COMMONINI_ReadIniStr(11)));
            dc.drawText(223, 67 + dc.fontMetrics().ascent(), Text(33001));
        }
    } else {
        COMMONUI_DrawDlgTopTag(dc, this);
    }
    DrawLogoAndTitle(dc);
}

void CDlgTopTag::DrawLogoAndTitle(QPainter& dc) {
    const QRect c = GetClientRect();
    // Zero places the logo and title left of the tabs, any other value to the right of them.
    const int P = placementFromLogo_ ? COMMONLOGO_GetLogoShowRect()
                                     : ((COMMONSYSNAME_GetLogoShowRect() != 0 || E(edition::kSkin5)) ? 1 : 0);
    QRect A;
    if (P == 0) {
        // The area ends at the map tab, or at the video tab when the map tab is hidden. With
        // neither visible nothing more is drawn.
        CWnd* anchor = tabs_[0].IsWindowVisible() ? &tabs_[0] : tabs_[1].IsWindowVisible() ? &tabs_[1] : nullptr;
        if (!anchor) return;
        const QRect r = anchor->GetWindowRect().translated(-ClientToScreen(QPoint(0, 0)));
        // Leaves 4 pixels before the tab; the extra 1 is there because QRect's corners are
        // inclusive. A tab at 180 gives an area from 17 to 175.
        A = QRect(QPoint(17, c.top() + 20), QPoint(r.left() - 4 - 1, c.bottom() - 2));
    } else {
        const QRect r = tabs_[4].GetWindowRect().translated(-ClientToScreen(QPoint(0, 0)));
        // without the further-functions button the area starts at the bar's left
        const int left = tabs_[4].IsWindowVisible() ? r.right() + 1 + 4 : 17;
        A = QRect(QPoint(left, c.top() + 20), QPoint(c.right() - 17, c.bottom() - 2));
    }
    // Replaces the area chosen above with the upper half of the bar, left of the map tab.
    if (E(edition::kFixedTop)) {
        const QRect r = tabs_[0].GetWindowRect().translated(-ClientToScreen(QPoint(0, 0)));
        A = QRect(QPoint(2, c.top()), QPoint(r.left() - 4 - 1, c.bottom() / 2 - 2));
    }
    titleArea_ = A;
    logoRect_ = QRect();
    if (!logo_.isNull()) {
        logoRect_ = FitLogoRect(A, logo_.width(), logo_.height(), P != 0);
        dc.drawImage(logoRect_, logo_);
    }
    QRect textArea = A;
    // The title takes what the logo leaves: the part left of it in the right-hand placement, the
    // part right of it otherwise. Without a logo it has the whole area.
    if (!logoRect_.isEmpty()) {
        if (P != 0) textArea.setRight(logoRect_.left() - 2);
        else textArea.setLeft(logoRect_.right() + 2);
    }
    const QString name = QString::fromStdWString(COMMONSYSNAME_GetLogoText());
    if (!name.isEmpty() && textArea.width() > 0) {
        dc.setPen(ToQColor(COMMONUI_GetUIColor(12)));
        if (fdui::CGlobalFont::GetBigBoldFont()->IsValid()) dc.setFont(fdui::CGlobalFont::GetBigBoldFont()->qfont());
        const QRect need = dc.boundingRect(textArea, Qt::TextWordWrap, name);
        QRect draw = textArea;
        // Wrapped text that is lower than the area is centred vertically: 20 high in 46 moves it
        // down by 13. Taller text starts at the top.
        if (need.height() < textArea.height()) draw.setTop(textArea.top() + (textArea.height() - need.height()) / 2);
        dc.drawText(draw, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, name);
    }
    if (E(edition::kFixedTop) && !S(edition::kSubDark)) {
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(40);
        f.setWeight(QFont::DemiBold);
        dc.setFont(f);
        dc.setPen(Qt::white);
        dc.drawText(QRect(0, 0, c.width(), 45), Qt::AlignCenter | Qt::TextSingleLine, Text(85000));
    }
    if (E(edition::kSkin25) && S(edition::kSubDark)) {
        const QRect r = tabs_[4].GetWindowRect().translated(-ClientToScreen(QPoint(0, 0)));
        const QString t = Text(85000);
        int height = 40;
        if (!t.isEmpty()) {
            // Twice the width available for each character is taken as the font height, and used
            // only up to 38. With 300 pixels, 20 characters give 30, while 10 characters give 60
            // and so keep 40. The empty text is excluded because its length is the divisor.
            const int fit = (c.right() - r.right()) / int(t.size()) * 2;
            if (fit <= 38) height = fit;
        }
        QFont f(QStringLiteral("Tahoma"));
        // A narrow bar can give zero or less, and a pixel size must be at least 1.
        f.setPixelSize(std::max(1, height));
        f.setWeight(QFont::Black);
        dc.setFont(f);
        dc.setPen(QColor(4, 80, 150));
        dc.drawText(QRect(QPoint(r.right() + 1, c.top()), QPoint(c.right(), c.bottom())),
                    Qt::AlignCenter | Qt::TextSingleLine, t);
    }
}

}  // namespace fdtopbar
