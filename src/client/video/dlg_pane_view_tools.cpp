// The toolbar of a video grid page: its buttons and drop menus, the commands on the
// selected window or on all windows, the sound switch, and the relay of PTZ and
// colour requests to the device of the selected window with their replies.
#include <QtCore/QPoint>
#include <QtWidgets/QWidget>

#include "client/menus/menu_manager.h"
#include "dlg_pane_preview.h"
#include "dlg_pane_view.h"
#include "mgr_channel_group.h"
#include "vehicle_ids.h"
#include "video_links.h"
#include "video_settings.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/controls/path_manager.h"
#include "foundation/language.h"
#include "video_platform.h"
#include "port/codepage.h"
#include "port/tick.h"

namespace {

// A null message and a missing entry in the platform table are both ignored, so callers can pass
// on what they hold without testing it first. After the call the message must not be read again.
void ReleaseMsg(PLATLINK_MngMsg* msg) {
    if (msg && VideoPlatform().releaseMsg) VideoPlatform().releaseMsg(msg);
}
// 0 stands for no handle and is skipped, which lets the failure path of SetVideoColor call this
// before a handle was ever filled in.
void ReleaseHandle(uintptr_t handle) {
    if (handle && VideoPlatform().releaseHandle) VideoPlatform().releaseHandle(PLATLINK_HANDLE(handle));
}

std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }
QString QText(int id) { return QString::fromStdWString(Text(id)); }

// One tool button. Where base is null, CreateToolButtons picks the images for 1014 and 1412, and
// UpdateSoundButton those for 1015, because they change with the sound flag. The order of the
// table matters: PlaceButtons joins a drop button to its main button only when it comes directly
// after it.
struct ToolDef {
    portui::UINT id;
    int text;
    const char* base;  // image base (B, B_light, B_over), or null for the images below
};
// The toolbar after the layout buttons, in toolbar order.
constexpr ToolDef kTools[] = {
    {1010, 16059, "dlg_pane_view_page_up"}, {1011, 16060, "dlg_pane_view_page_down"},
    {1012, 39005, "dlg_pane_view_size"},    {1013, 39006, "dlg_pane_view_mode"},
    {1014, 10016, nullptr},                 {1091, 10016, "dlg_pane_view_drop"},
    {1015, 26016, nullptr},                 {1017, 33104, "dlg_pane_view_start"},
    {1089, 33104, "dlg_pane_view_drop"},    {1018, 33105, "dlg_pane_view_stop"},
    {1090, 33105, "dlg_pane_view_drop"},    {1412, 69302, nullptr},
    {1016, 25023, nullptr},
};
// The button at the end of a row too narrow for every tool: a menu of the tools that
// found no room (shown only then).
constexpr portui::UINT kMoreId = 1092;
constexpr int kMoreText = 69100;

// A drop button belongs to the button left of it (they sit together, no spacing).
portui::UINT MainOfDrop(portui::UINT id) {
    // The result doubles as a test: 0 means that the id is not a drop button.
    return id == 1091 ? 1014 : id == 1089 ? 1017 : id == 1090 ? 1018 : 0;
}
// The inverse of MainOfDrop. Both must list the same pairs, since PlaceButtons forms its pieces
// with one and works out their spacing with the other.
portui::UINT DropOfMain(portui::UINT id) {
    return id == 1014 ? 1091 : id == 1017 ? 1089 : id == 1018 ? 1090 : 0;
}

// Which tools the page shows (role 2 shows none; 1016 is a hidden control whose
// command still works; the full-screen button has no place in column mode).
bool ToolShown(portui::UINT id, int role, bool column) {
    // The role is tested before the privileges, so a playback view shows no tool whatever the user
    // may do. The privileges are read anew on each call, so PlaceButtons and the "more" menu
    // follow their current state.
    if (role == 2 || id == 1016 || id == kMoreId) return false;
    if (id == 1015) return HostCheckPrivilegeQuiet(622);
    if (id == 1017 || id == 1089 || id == 1018 || id == 1090) return HostCheckPrivilegeQuiet(621);
    if (id == 1412) return !column;
    return true;
}

// Widths in pixels; e12 is true in the editions of edition::kFramed. PlaceButtons adds the spacing
// itself, so it is not included here.
int ToolWidth(portui::UINT id, bool e12) {
    if (id == 1012 || id == 1013) return 40;
    if (id == 1014 || id == 1017 || id == 1018) return e12 ? 24 : 23;
    if (id == 1091 || id == 1089 || id == 1090) return 17;
    if (id == 1015) return e12 ? 25 : 21;
    return e12 ? 24 : 20;
}

// Runs parallel to pvtoolbar::kLayoutButtons and is indexed by position, not by layout code: the
// second entry belongs to code 13 and the third to code 2. A layout added there needs an entry at
// the same position here and in kLayoutTexts.
constexpr const char* kLayoutBases[] = {"dlg_pane_view_1",  "dlg_pane_view_2",  "dlg_pane_view_4",  "dlg_pane_view_6",
                                        "dlg_pane_view_8",  "dlg_pane_view_9",  "dlg_pane_view_16", "dlg_pane_view_36",
                                        "dlg_pane_view_64", "dlg_pane_view_100"};
constexpr int kLayoutTexts[] = {16024, 16140, 16025, 16082, 16083, 16026, 16027, 16122, 16123, 82304};

// No separator is put between the skin path and the name, so the path has to bring its own.
std::string Skin(const std::string& name) { return fdui::CPathManager::Get().GetSkinPath() + name; }

// The joined paths are held in locals because SetImages receives bare character pointers, which
// must stay valid until the call returns.
void SetImages3(fdui::CCxButton& b, const std::string& normal, const std::string& selected, const std::string& over) {
    const std::string n = Skin(normal), s = Skin(selected), o = Skin(over);
    b.SetImages(n.c_str(), s.c_str(), o.c_str());
}

void SetBaseImages(fdui::CCxButton& b, const char* base) {
    const std::string s(base);
    SetImages3(b, s + ".jpg", s + "_light.jpg", s + "_over.jpg");
}

// The platform client's reply callbacks: the page's window handle is the user value,
// so a reply for a page that is gone is released here.
void PtzReplyCB(PLATLINK_MngMsg* msg, void* user) {
    const auto hwnd = port::HWND(uintptr_t(user));
    // A successful post hands the message over to OnPtzReply, which releases it. Releasing it here
    // as well would free it twice, so this is done only when the post fails.
    if (!port::PostMessage(hwnd, kMsgPtzReply, port::WPARAM(msg), 0)) ReleaseMsg(msg);
}
void ColorReplyCB(PLATLINK_MngMsg* msg, void* user) {
    const auto hwnd = port::HWND(uintptr_t(user));
    if (!port::PostMessage(hwnd, kMsgColorReply, port::WPARAM(msg), 0)) ReleaseMsg(msg);
}

}  // namespace

// Builds the layout buttons, then the tools, and maps their commands. It reads m_nLayout for the
// checked button and m_nRole for visibility, so the role has to be set before.
void CDlgPaneView::CreateButtons() {
    // The setting limits only the large layouts 6, 8 and 10. With 8, the buttons of 6 and 8 show
    // and that of 10 stays hidden; with 0, clamped to 1, all three are hidden. The other codes, 11
    // to 13 among them, are not measured against it.
    const int n = std::clamp(COMMONINI_ReadIniInt(80), 1, 10);
    size_t k = 0;
    for (auto [code, id] : pvtoolbar::kLayoutButtons) {
        auto b = std::make_unique<fdui::CCxButton>();
        b->Create(this, QRect(0, 0, 20, 20), id, portui::WS_CHILD | portui::BS_OWNERDRAW);
        SetBaseImages(*b, kLayoutBases[k]);
        if (code == 2) {  // the light image is also the disabled one
            const std::string s(kLayoutBases[k]);
            const std::string nn = Skin(s + ".jpg"), l = Skin(s + "_light.jpg"), o = Skin(s + "_over.jpg");
            b->SetImages(nn.c_str(), l.c_str(), o.c_str(), l.c_str());
        }
        b->SetText(QText(kLayoutTexts[k]));
        b->SetText(nullptr);
        b->SetWindowText(QText(kLayoutTexts[k]));
        b->SetChecked(code == m_nLayout);
        const bool big = code == 6 || code == 8 || code == 10;
        const bool allowed = !big || code <= n;
        b->ShowWindow(allowed && m_nRole == 0 ? portui::SW_SHOW : portui::SW_HIDE);
        // A plain copy, because C++17 does not let a lambda capture a structured binding.
        const int c = code;
        // The button applies the layout and also queues it for setting 77. The menu commands
        // mapped further down call SetLayout alone.
        MapCommand(id, [this, c] {
            SetLayout(c);
            fdvideo::DeferredSettings::Write(77, c);
        });
        m_buttons.push_back(std::move(b));
        ++k;
    }
    CreateToolButtons();
    MapToolCommands();
    // Applies the current layout again. m_nLayout is first set to 0, a code that no button
    // carries, so that SetLayout is given a code different from the one in force.
    MapCommand(32000, [this] {
        const int code = m_nLayout;
        m_nLayout = 0;
        SetLayout(code);
    });
    // Menu commands for seven of the ten layouts; 6, 8 and 10 are reached only through their
    // buttons in this table's company.
    static constexpr std::pair<portui::UINT, int> kMenuLayouts[] = {
        {32838, 1}, {32839, 2}, {32840, 3}, {32835, 4}, {32947, 11}, {32948, 12}, {33288, 13}};
    for (auto [cmd, code] : kMenuLayouts) {
        const int c = code;
        MapCommand(cmd, [this, c] { SetLayout(c); });
    }
}

void CDlgPaneView::CreateToolButtons() {
    for (const ToolDef& d : kTools) {
        auto b = std::make_unique<fdui::CCxButton>();
        b->Create(this, QRect(0, 0, 20, 20), d.id, portui::WS_CHILD | portui::BS_OWNERDRAW);
        if (d.base) {
            SetBaseImages(*b, d.base);
        } else if (d.id == 1014) {
            SetImages3(*b, "dlg_pane_capture.jpg", "dlg_pane_capture_light.jpg", "dlg_pane_view_capture_over.jpg");
        } else if (d.id == 1412) {
            SetBaseImages(*b, "dlg_pane_full_screen");
        }
        b->SetText(nullptr);
        // The window text is also the label of the tool in the "more" menu, which reads it back
        // with GetWindowText.
        b->SetWindowText(QText(d.text));
        b->ShowWindow(ToolShown(d.id, m_nRole, m_bColumn) ? portui::SW_SHOW : portui::SW_HIDE);
        m_tools.push_back(std::move(b));
    }
    auto more = std::make_unique<fdui::CCxButton>();
    more->Create(this, QRect(0, 0, 20, 20), kMoreId, portui::WS_CHILD | portui::BS_OWNERDRAW);
    more->SetText(QStringLiteral("\u00BB"));
    more->SetWindowText(QText(kMoreText));
    more->ShowWindow(portui::SW_HIDE);
    // The button is kept in m_tools so that ToolButton finds it. ToolShown answers false for it,
    // so the loops over the tools pass it by and PlaceButtons decides about it separately.
    m_tools.push_back(std::move(more));
    // Has to come after the loop: it looks up 1015 in m_tools and gives that button its first
    // images.
    UpdateSoundButton();
}

// Returns a pointer that the page goes on owning; it is valid as long as the button stays in its
// vector.
fdui::CCxButton* CDlgPaneView::ToolButton(portui::UINT id) const {
    for (const auto& b : m_tools)
        if (portui::UINT(b->GetDlgCtrlID()) == id) return b.get();
    for (const auto& b : m_buttons)
        if (portui::UINT(b->GetDlgCtrlID()) == id) return b.get();
    return nullptr;
}

void CDlgPaneView::UpdateSoundButton() {
    fdui::CCxButton* b = ToolButton(1015);
    if (!b) return;
    if (SoundOn())
        SetImages3(*b, "dlg_pane_view_sound_open_over.jpg", "dlg_pane_view_sound_open_light.jpg",
                   "dlg_pane_view_sound_open_over.jpg");
    else
        SetBaseImages(*b, "dlg_pane_view_sound_close");
    b->SetChecked(SoundOn());
    b->Invalidate(portui::FALSE);
}

// Lays out the toolbar row and returns in top where the windows may begin. With a client area
// starting at 0, rc.top() is 1, y is 2 and top becomes 26. Besides moving buttons it sets their
// visibility, which the "more" menu later reads to find the tools left out.
void CDlgPaneView::PlaceButtons(int& top) {
    const QRect rc = GetClientRect().adjusted(1, 1, -1, -1);
    const bool hidden = m_nRole == 2 || (Host() && Host()->IsFullScreen());
    if (hidden) {
        for (auto& b : m_buttons) b->ShowWindow(portui::SW_HIDE);
        for (auto& b : m_tools) b->ShowWindow(portui::SW_HIDE);
        // A playback view keeps a strip of 24 pixels free although it has no toolbar; in full
        // screen the windows start at the top edge of the inset area.
        top = rc.top() + (m_nRole == 2 ? 24 : 0);
        return;
    }
    const bool e12 = COMMONVERSION_IsVersions(edition::kFramed) != 0;
    int x = rc.left() + 1 + (m_bColumn ? 0 : m_nGap);
    const int y = rc.top() + 1;
    const int h = 20;
    for (auto& b : m_buttons) {
        // shown by the layout rules (also while the page itself is hidden)
        if (b->widget()->isHidden()) continue;
        const int w = e12 ? 24 : 20;
        b->MoveWindow(x, y, w, h);
        x += w + 1;
    }
    // The tools in order, a button with its drop button as one piece. Where the row
    // cannot hold them all, the last pieces that do not fit leave room for the "more"
    // button at the end, whose menu offers them.
    struct Piece {
        // One or two buttons that are placed or hidden together. main is never null, as Id() reads
        // its control id; drop may be null.
        fdui::CCxButton* main = nullptr;
        int mainWidth = 0;
        fdui::CCxButton* drop = nullptr;
        int dropWidth = 0;
        // The distance to the next piece. In the narrow widths 1010 takes 20 + 1 = 21, and 1014
        // with its drop button 23 + 17 + 1 = 41. A main button whose drop button was not joined to
        // it gets no spacing after it.
        int Advance() const { return mainWidth + (drop ? dropWidth + 1 : (DropOfMain(Id()) ? 0 : 1)); }
        portui::UINT Id() const { return portui::UINT(main->GetDlgCtrlID()); }
    };
    std::vector<Piece> pieces;
    fdui::CCxButton* more = nullptr;
    for (auto& b : m_tools) {
        const portui::UINT id = portui::UINT(b->GetDlgCtrlID());
        if (id == kMoreId) more = b.get();
        if (!ToolShown(id, m_nRole, m_bColumn)) {
            b->ShowWindow(portui::SW_HIDE);
            continue;
        }
        const int w = ToolWidth(id, e12);
        // Joins only with the piece just before, which is why a drop button must follow its main
        // button in kTools. If the main button is not there, the drop button becomes a piece of
        // its own.
        if (MainOfDrop(id) && !pieces.empty() && pieces.back().Id() == MainOfDrop(id)) {
            pieces.back().drop = b.get();
            pieces.back().dropWidth = w;
        } else {
            pieces.push_back({b.get(), w, nullptr, 0});
        }
    }
    // QRect::right() is the last column inside the rectangle, hence the + 1.
    const int end = rc.right() + 1;  // the first column past the row
    int need = x;
    for (const Piece& p : pieces) need += p.Advance();
    // need includes the spacing after the last piece, which may run over the edge, so 1 is taken
    // off. With end at 300, a need of 301 still fits and 302 makes the row crowded.
    const bool crowded = need - 1 > end;
    const int moreWidth = e12 ? 24 : 20;
    // Reserves the "more" button and one pixel of spacing. With end 300 and width 20 the limit is
    // 279: a piece ending there moves x to 280, and the button then fills columns 280 to 299.
    const int limit = crowded ? end - moreWidth - 1 : end;
    bool full = false;
    for (const Piece& p : pieces) {
        // Once set, full stays set, so a later and narrower piece is not squeezed in behind one
        // that was left out. The row keeps the toolbar order and the menu holds its tail.
        full = full || x + p.mainWidth + (p.drop ? p.dropWidth : 0) > limit;
        for (fdui::CCxButton* b : {p.main, p.drop})
            if (b && full) b->ShowWindow(portui::SW_HIDE);
        if (full) continue;
        p.main->MoveWindow(x, y, p.mainWidth, h);
        p.main->ShowWindow(portui::SW_SHOW);
        if (p.drop) {
            p.drop->MoveWindow(x + p.mainWidth, y, p.dropWidth, h);
            p.drop->ShowWindow(portui::SW_SHOW);
        }
        x += p.Advance();
    }
    if (more) {
        if (crowded) more->MoveWindow(x, y, moreWidth, h);
        more->ShowWindow(crowded ? portui::SW_SHOW : portui::SW_HIDE);
    }
    top = y + kToolbarHeight;
}

void CDlgPaneView::MapToolCommands() {
    // The menu of the tools the row had no room for.
    MapCommand(kMoreId, [this] {
        fdui::CCxButton* more = ToolButton(kMoreId);
        if (!more) return;
        portui::CMenu menu;
        menu.CreatePopupMenu();
        for (const auto& b : m_tools) {
            const portui::UINT id = portui::UINT(b->GetDlgCtrlID());
            // shown on the row, not the page's, or offered with the button it belongs to
            if (!b->widget()->isHidden() || !ToolShown(id, m_nRole, m_bColumn) || MainOfDrop(id)) continue;
            const QString text = b->GetWindowText();
            // 1012 and 1013 open a menu themselves, so their own id serves as the drop id; 1014,
            // 1017 and 1018 lead to their drop button. For the others it is 0 and they become
            // plain items.
            const portui::UINT drop = id == 1012 || id == 1013 ? id : DropOfMain(id);
            if (drop && ToolShown(drop, m_nRole, m_bColumn)) {
                // a drop menu (for a button with its drop button, that menu holds the
                // button's own command too)
                auto sub = std::make_shared<portui::CMenu>();
                FillDropMenu(drop, *sub);
                menu.AppendPopup(portui::MF_POPUP, sub, text);
            } else {
                // The item carries the id of the button, so choosing it runs the same mapped
                // command as a click on the toolbar.
                menu.AppendMenu(portui::MF_STRING | (id == 1015 && SoundOn() ? portui::MF_CHECKED : 0), id, text);
            }
        }
        if (menu.GetMenuItemCount() == 0) return;
        const QRect r = more->GetWindowRect();
        menu.TrackPopupMenu(portui::TPM_LEFTALIGN | portui::TPM_RIGHTBUTTON, r.left(), r.bottom() + 1, this);
    });
    MapCommand(1010, [this] { ChangePage(false); });
    MapCommand(32894, [this] { ChangePage(false); });
    MapCommand(1011, [this] { ChangePage(true); });
    MapCommand(32895, [this] { ChangePage(true); });
    for (portui::UINT id : {1012u, 1013u, 1091u, 1089u, 1090u}) {
        const portui::UINT b = id;
        MapCommand(id, [this, b] { ShowDropMenu(b); });
    }
    // The lambda holds only the page pointer, so each command below can keep its own copy. The
    // value goes into setting 25 first, which FillDropMenu reads when it builds the ratio menu.
    auto ratio = [this](int value) {
        COMMONINI_WriteIniInt(25, value);
        // a page outside the video area (the playback view) applies it itself
        if (fdvideo::IVideoAreaHost* host = Host()) host->ReapplyRatio();
        else ResetDisplayRatio();
    };
    // The ids do not rise with the values: 32912 is value 1 and 32911 is value 2.
    MapCommand(32910, [ratio] { ratio(0); });
    MapCommand(32912, [ratio] { ratio(1); });
    MapCommand(32911, [ratio] { ratio(2); });
    auto mode = [this](int value) {
        COMMONINI_WriteIniInt(24, value);
        if (fdvideo::IVideoAreaHost* host = Host()) host->ReapplyStreamMode();
        else
            for (int i = 0; i < m_nCount; ++i)
                if (CPVFrameWnd* w = GetFrameWnd(i)) w->ApplyStreamMode();
    };
    MapCommand(32913, [mode] { mode(0); });
    MapCommand(32914, [mode] { mode(1); });
    MapCommand(1014, [this] {
        if (auto* w = GetFrameWnd(m_nSelected)) w->Snapshot();
    });
    MapCommand(32820, [this] {
        if (auto* w = GetFrameWnd(m_nSelected)) w->Snapshot();
    });
    // The frame window handles this command itself; the page only passes it on to the selected
    // one.
    MapCommand(32798, [this] {
        if (auto* w = GetFrameWnd(m_nSelected)) w->SendMessage(portui::WM_COMMAND, 32798, 0);
    });
    MapCommand(1015, [this] { ToggleSound(); });
    for (portui::UINT id : {1017u, 32004u, 32936u}) MapCommand(id, [this] { ReopenSelected(); });
    for (portui::UINT id : {1018u, 32005u, 32935u}) MapCommand(id, [this] { CloseSelected(false); });
    // The privilege is tested here because this path calls ReopenAll directly, whereas the
    // commands for a single window go through ReopenSelected, which does its own test.
    MapCommand(32933, [this] {
        if (CheckPrivilege(621)) ReopenAll();
    });
    MapCommand(32934, [this] { StopAllPreview(); });
    MapCommand(32842, [this] { CloseSelected(true); });
    // Covers all windows of the page, including those not shown and the idle ones. A busy window
    // is closed before its channel is forgotten, and the title is refreshed last so that it
    // reflects the emptied window.
    MapCommand(32843, [this] {
        for (int i = 0; i < m_nCount; ++i)
            if (CPVFrameWnd* w = GetFrameWnd(i)) {
                if (w->IsBusy()) w->ClosePreview();
                w->ForgetChannel();
                w->UpdateTitle();
            }
    });
    // The position of a group in the list is added to 60100, so the range has room for 201 groups;
    // OnGroupCommand subtracts the base again.
    MapCommandRange(60100, 60300, [this](portui::UINT id) { OnGroupCommand(int(id)); });
    // When the editor returns true, a group that is being polled may have become empty. Without an
    // area the page looks through its own windows and closes those polling such a group.
    MapCommand(32943, [this] {
        if (!Host() || !Host()->RunChannelGroupEditor()) return;
        if (m_pArea) m_pArea->CheckPollGroups();
        else
            for (int i = 0; i < m_nCount; ++i)
                if (CPVFrameWnd* w = GetFrameWnd(i); w && w->Mode() == kPVModePolling && w->Polling().IsGroupEmpty())
                    w->ClosePreview();
    });
    // Starts a call only for a window in live mode whose vehicle the fleet still has and which has
    // device information 9. In the other cases it ends without a tip.
    auto talk = [this] {
        CPVFrameWnd* w = GetFrameWnd(m_nSelected);
        if (!w || w->Mode() != kPVModeLive) return;
        fleetbase::VehicleId shown;
        int chn = 0;
        w->GetChannel(shown, chn);
        const FleetHandle vehicle = fleetbase::VehicleHandle(shown);
        if (!vehicle || !COMMONVEHICLE_GetDevInfo(vehicle, 9)) return;
        if (fdvideo::IVideoAreaHost* host = Host()) host->StartVoIP(fdvideo::CallDeviceIdOf(shown), 2, 98);
    };
    MapCommand(1016, talk);
    MapCommand(32902, talk);
    MapCommand(1412, [this] {
        if (fdvideo::IVideoAreaHost* host = Host()) host->ToggleFullScreen();
    });
    MapMessage(kMsgPtzReply, [this](portui::WPARAM w, portui::LPARAM) {
        OnPtzReply(reinterpret_cast<PLATLINK_MngMsg*>(w));
        return 0;
    });
    MapMessage(kMsgColorReply, [this](portui::WPARAM w, portui::LPARAM) {
        OnColorReply(reinterpret_cast<PLATLINK_MngMsg*>(w));
        return 0;
    });
}

// The privilege comes first, so a user without it gets the refusal even when the window is busy. A
// busy window is left as it is.
void CDlgPaneView::ReopenSelected() {
    if (!CheckPrivilege(621)) return;
    CPVFrameWnd* w = GetFrameWnd(m_nSelected);
    if (w && !w->IsBusy()) w->ReopenLast();
}

// Without forget, only a busy window is affected and its channel is not cleared. With forget, an
// idle window is handled too, as it can still remember a channel.
void CDlgPaneView::CloseSelected(bool forget) {
    CPVFrameWnd* w = GetFrameWnd(m_nSelected);
    if (!w) return;
    if (w->IsBusy()) w->ClosePreview();
    else if (!forget) return;
    if (forget) {
        w->ForgetChannel();
        w->UpdateTitle();
    }
}

// Builds the menu from the state of the windows at the moment of the call, so it must be filled
// anew each time it is shown. An unknown button id leaves an empty popup.
void CDlgPaneView::FillDropMenu(portui::UINT button, portui::CMenu& menu) {
    menu.CreatePopupMenu();
    CPVFrameWnd* sel = GetFrameWnd(m_nSelected);
    // a window remembers a channel of a vehicle the fleet still has
    auto remembered = [](CPVFrameWnd* w) { return fleetbase::VehicleHandle(w->RealPlay().StoredVehicle()) != 0; };
    auto add = [&](portui::UINT id, int text, bool grayed) {
        menu.AppendMenu(portui::MF_STRING | (grayed ? portui::MF_GRAYED : 0), id, QText(text));
    };
    switch (button) {
    case 1012: CMenuManager::Instance().AddVideoRatioMenu(menu, COMMONINI_ReadIniInt(25)); break;
    case 1013: CMenuManager::Instance().AddStreamModeMenu(menu, COMMONINI_ReadIniInt(24)); break;
    case 1091:
        add(32820, 10016, !sel || !sel->IsBusy());
        if (COMMONPRIVILEGE_IsPrivilege(625) && !COMMONVERSION_IsVersions(edition::kReduced)) {
            fleetbase::VehicleId shown;
            int chn = 0;
            // The order matters: GetChannel fills in shown before its validity is tested. A window
            // that has a vehicle but no channel to report therefore still enables the item.
            const bool has = sel && (sel->GetChannel(shown, chn) || shown.IsValid());
            add(32798, 33031, !has);
        }
        break;
    case 1089: {
        bool anyIdle = false;
        for (int i = 0; i < m_nCount; ++i)
            if (CPVFrameWnd* w = GetFrameWnd(i); w && !w->IsBusy() && remembered(w)) anyIdle = true;
        add(32936, 33104, !sel || sel->IsBusy() || !remembered(sel));
        add(32933, 33106, !anyIdle);
        if (!COMMONVERSION_IsVersions(edition::kNoStatistics)) {
            menu.AppendMenu(portui::MF_SEPARATOR);
            add(32943, 66005, false);
            menu.AppendMenu(portui::MF_SEPARATOR);
            // Remembers the count to see whether groups were added. The two open items, a
            // separator, the editor item and a second separator make 5; if it is still 5
            // afterwards, the separator at position 4 has nothing below it and is removed.
            const int before = menu.GetMenuItemCount();
            int pos = before;
            CMgrChannelGroup::Instance().AppendGroupMenu(menu, pos, 60100);
            if (menu.GetMenuItemCount() == before)
                menu.RemoveMenu(portui::UINT(before - 1), portui::MF_BYPOSITION);
        }
        break;
    }
    case 1090: {
        bool anyBusy = false;
        for (int i = 0; i < m_nCount; ++i)
            if (CPVFrameWnd* w = GetFrameWnd(i); w && w->IsBusy()) anyBusy = true;
        add(32935, 33105, !sel || !sel->IsBusy());
        add(32934, 33107, !anyBusy);
        menu.AppendMenu(portui::MF_SEPARATOR);
        // These two are not grayed, since forgetting a channel makes sense for idle windows as
        // well.
        add(32842, 33108, false);
        add(32843, 33109, false);
        break;
    }
    default: break;
    }
}

void CDlgPaneView::ShowDropMenu(portui::UINT button) {
    // The drop menus open below the button they belong to (for 1091, 1089 and 1090
    // the main button left of them).
    portui::UINT anchor = button;
    if (button == 1091) anchor = 1014;
    else if (button == 1089) anchor = 1017;
    else if (button == 1090) anchor = 1018;
    fdui::CCxButton* b = ToolButton(anchor);
    if (!b) return;
    portui::CMenu menu;
    FillDropMenu(button, menu);
    const QRect r = b->GetWindowRect();
    menu.TrackPopupMenu(portui::TPM_LEFTALIGN | portui::TPM_RIGHTBUTTON, r.left(), r.bottom() + 1, this);
}

// With an area the question covers the area; without one, only the windows of this page are
// searched.
bool CDlgPaneView::AnyPolling(const std::wstring& name) const {
    if (m_pArea) return m_pArea->IsGroupPolling(name) != 0;
    for (int i = 0; i < m_nCount; ++i)
        if (CPVFrameWnd* w = GetFrameWnd(i); w && w->Mode() == kPVModePolling && w->IsPollingGroup(name)) return true;
    return false;
}

// A toggle: a group being polled is stopped, otherwise it is started. For example, 60103 asks for
// the group at index 3; an empty name means there is none at that place and nothing happens.
void CDlgPaneView::OnGroupCommand(int id) {
    const std::wstring name = CMgrChannelGroup::Instance().GetGroupNameAt(id - 60100);
    if (name.empty()) return;
    if (AnyPolling(name)) {
        if (m_pArea) m_pArea->StopGroupPolling(name);
        else
            for (int i = 0; i < m_nCount; ++i)
                if (CPVFrameWnd* w = GetFrameWnd(i); w && w->Mode() == kPVModePolling && w->IsPollingGroup(name))
                    w->ClosePreview();
        return;
    }
    int started = 0;
    if (m_pArea) {
        started = m_pArea->StartGroupPolling(name);
    } else {
        // Without an area the group goes to the selected window if it is idle, otherwise to the
        // first shown idle one. If none is found, started stays 0 and the tip below appears. A
        // busy window is not taken over.
        int index = -1;
        CPVFrameWnd* sel = GetFrameWnd(m_nSelected);
        if (sel && sel->Mode() == kPVModeIdle) index = m_nSelected;
        for (int i = 0; index < 0 && i < m_nCount; ++i)
            if (CPVFrameWnd* w = GetFrameWnd(i); w && i != m_nSelected && IsWindowShown(i) && w->Mode() == kPVModeIdle)
                index = i;
        if (index >= 0) started = GetFrameWnd(index)->TakeGroup(name);
    }
    if (!started) MsgTip(66020, Text(66020));
}

// Switching off stops the sound and then flips the flag at the end. Switching on first asks about
// a running call, and a refusal leaves the flag as it was.
void CDlgPaneView::ToggleSound() {
    if (SoundOn()) {
        if (fdvideo::IVideoAreaHost* host = Host()) host->StopAllSound();
        else StopSoundAll();
    } else {
        if (Host() && !Host()->ConfirmStopVoIP()) return;
        if (CPVFrameWnd* w = GetFrameWnd(m_nSelected)) {
            // The flag is flipped before the window's sound starts, so the window finds it already
            // on. The return that follows keeps the flip at the end from undoing this one.
            if (fdvideo::IVideoAreaHost* host = Host()) host->FlipSound();
            w->SoundOn();
            UpdateSoundButton();
            return;
        }
    }
    if (fdvideo::IVideoAreaHost* host = Host()) host->FlipSound();
    UpdateSoundButton();
}

int CDlgPaneView::SendPtz(int command, int parameter, int speed) {
    CPVFrameWnd* w = GetFrameWnd(m_nSelected);
    fleetbase::VehicleId shown;
    int chn = 0;
    if (!w || !w->GetChannel(shown, chn)) {
        const uint64_t now = port::GetTickCount64();
        // 0 means that no tip was shown yet. After that there is at most one every 5000 ms: with a
        // tip at 10000, an attempt at 14999 stays silent and one at 15000 shows it again.
        if (m_lastPtzTip == 0 || now - m_lastPtzTip >= 5000) {
            m_lastPtzTip = now;
            if (fdvideo::IVideoAreaHost* host = Host()) host->ShowPopupTip(Text(31066), Text(37031));
        }
        return 0;
    }
    if (w->CurrentPlayer()) w->CurrentPlayer()->ApplyStreamMode(0);
    const FleetHandle vehicle = fleetbase::VehicleHandle(shown);
    FleetHandle device = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 8) : 0;
    // Device information 1 is the fallback when 8 yields nothing. SetVideoColor has no such
    // fallback and gives up instead.
    if (!device && vehicle) device = COMMONVEHICLE_GetDevInfo(vehicle, 1);
    if (!device) return 0;
    const std::string idno = port::WideToAnsi(COMMONDEV_GetDevStr(device, 2));
    if (!VideoPlatform().sendPtz ||
        VideoPlatform().sendPtz(idno.c_str(), chn, command, speed, parameter, reinterpret_cast<void*>(uintptr_t(m_hWnd)),
                                &PtzReplyCB) != 0)
        return 0;
    // Recorded only once the platform has accepted the command, so a failed send leaves the status
    // of the device untouched.
    COMMONDEV_SetPTZStatus(device, command, chn);
    return 1;
}

// Without an area there is no colour pane and nothing is posted.
void CDlgPaneView::PostColorDone() {
    if (port::HWND pane = m_pArea ? m_pArea->ColorPane() : port::HWND()) port::PostMessage(pane, kMsgColorDone, 0, 0);
}

// The colour pane waits for kMsgColorDone, so each failing exit posts it at once; after a
// successful send it is OnColorReply that posts it. A new early return has to do the same.
int CDlgPaneView::SetVideoColor(const int values[5]) {
    CPVFrameWnd* w = GetFrameWnd(m_nSelected);
    fleetbase::VehicleId shown;
    int chn = 0;
    if (!w || !w->GetChannel(shown, chn)) {
        const uint64_t now = port::GetTickCount64();
        if (m_lastColorTip == 0 || now - m_lastColorTip >= 1500) {
            m_lastColorTip = now;
            if (fdvideo::IVideoAreaHost* host = Host()) host->ShowPopupTip(Text(31066), Text(38006));
        }
        PostColorDone();
        return 0;
    }
    const FleetHandle vehicle = fleetbase::VehicleHandle(shown);
    const FleetHandle device = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 8) : 0;
    if (!device) {
        PostColorDone();  // nothing was sent: the pane must not wait for a reply
        return 0;
    }
    const std::string idno = port::WideToAnsi(COMMONDEV_GetDevStr(device, 2));
    PLATLINK_HANDLE handle = 0;
    if (!VideoPlatform().setVideoColor ||
        VideoPlatform().setVideoColor(idno.c_str(), chn, values[0], values[1], values[2], values[3], values[4],
                                      reinterpret_cast<void*>(uintptr_t(m_hWnd)), &ColorReplyCB, &handle) != 0) {
        // The call may have filled in a handle although it failed; if it did not, the handle is
        // still 0 and is skipped.
        ReleaseHandle(handle);
        PostColorDone();
        return 0;
    }
    // One command is in flight at a time (the pane waits for 0x402); a handle left
    // from a reply that never came is released before it is replaced.
    if (m_hColorCmd && m_hColorCmd != uintptr_t(handle)) ReleaseHandle(m_hColorCmd);
    m_hColorCmd = uintptr_t(handle);
    return 1;
}

// The result is read for the tip before the message is released. Success is silent, and the
// message is released whether or not a host is there to show the tip.
void CDlgPaneView::OnPtzReply(PLATLINK_MngMsg* msg) {
    if (!msg) return;
    if (fdvideo::IVideoAreaHost* host = Host(); msg->nResult != 0 && host)
        host->ShowPopupTip(Text(31066), IDIRErrorString(msg->nResult));
    ReleaseMsg(msg);
}

void CDlgPaneView::OnColorReply(PLATLINK_MngMsg* msg) {
    if (!msg) return;
    if (fdvideo::IVideoAreaHost* host = Host(); msg->nResult != 0 && host)
        host->ShowPopupTip(Text(31066), IDIRErrorString(msg->nResult));
    // Copied out first, because the message must not be read once it is released.
    const uintptr_t handle = uintptr_t(msg->hCmd);
    ReleaseMsg(msg);
    // Only the reply to the stored command releases the handle and clears the field. A late reply
    // to a replaced command does not match, so the handle of the newer one stays valid.
    if (handle && handle == m_hColorCmd) {
        ReleaseHandle(m_hColorCmd);
        m_hColorCmd = 0;
    }
    PostColorDone();
}
