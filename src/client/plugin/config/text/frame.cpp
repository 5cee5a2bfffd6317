/*
 * Builds the tab menu and the page area of the configuration view and passes control between them.
 * A tab click ends in SelectPage, which sends WM_CFG_SELECTPAGE to the parent view; the view hands
 * the key to ShowPage, which shows that page and reads it if it is not loaded yet. The page key
 * links everything: it indexes kTabs and keys the maps of buttons and pages. A read can wait in a
 * modal loop while windows are destroyed, so code that goes on afterwards first tests a LifeToken
 * watch.
 */
#include "frame.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <set>

#include "foundation/controls/draw_helpers.h"
#include "foundation/controls/path_manager.h"
#include "pages.h"

namespace cfgtext {

using namespace portui;

namespace {

// Row k describes the tab of page key k: the button's control id and the text id given to Tx. The
// rows must stay in step with MakePage; key 4, for example, is button 1012, caption 15002 and
// CDlgPtzSetPage.
struct TabDef {
    UINT button;
    int caption;
};
// by page key
constexpr TabDef kTabs[kPageCount] = {{1008, 15001}, {1052, 13010}, {1006, 15000}, {1051, 15003}, {1012, 15002},
                                      {1053, 15005}, {1054, 21100}, {1013, 15004}, {1055, 21212}, {1056, 21201}};

// Handles of the live views, added in CDlgParam::OnCreate and removed in OnDestroy. Being a
// function-local static, the set is built on first use.
std::set<HWND>& Views() {
    static std::set<HWND> v;
    return v;
}

DlgTemplate Plain(UINT id, int cx, int cy) {
    DlgTemplate t;
    t.id = id;
    t.cx = cx;
    t.cy = cy;
    t.style = WS_CHILD;
    return t;
}

// One button per page key, 18 units apart, so key 3 starts at 54. LayoutButtons replaces these
// positions once the buttons are subclassed.
DlgTemplate CtrlTemplate() {
    DlgTemplate t = Plain(CDlgCtrl::IDD, 85, 400);
    for (int k = 0; k < kPageCount; ++k) t.items.push_back({kTabs[k].button, CtlKind::Button, QString(), 0, k * 18, 85, 18});
    return t;
}

// All three controls start at the origin; Layout gives them their real places.
DlgTemplate SetupTemplate() {
    DlgTemplate t = Plain(CDlgSetup::IDD, 405, 400);
    t.items.push_back({CDlgSetup::IDC_GET, CtlKind::Button, QString(), 0, 0, 50, 16});
    t.items.push_back({CDlgSetup::IDC_SET, CtlKind::Button, QString(), 0, 0, 50, 16});
    t.items.push_back({CDlgSetup::IDC_STATUS, CtlKind::Static, QString(), 0, 0, 100, 16});
    return t;
}

}  // namespace

// Climbs from the window through its parents, so a control deep inside a page still matches its
// view. A handle without a CWnd gives false.
bool IsOwnWindow(HWND hwnd) {
    for (CWnd* w = CWnd::FromHandle(hwnd); w; w = w->GetParent())
        if (Views().count(w->m_hWnd)) return true;
    return false;
}

// ---- tab menu ----

UINT CDlgCtrl::ButtonId(int key) { return key >= 0 && key < kPageCount ? kTabs[key].button : 0; }

CDlgCtrl::CDlgCtrl(CWnd* parent) : CDialog(CtrlTemplate(), parent) {
    // k is captured by value, so each button keeps its own key after the loop ends.
    for (int k = 0; k < kPageCount; ++k) MapCommand(kTabs[k].button, [this, k] { SelectPage(k); });
}

BOOL CDlgCtrl::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    const std::string normal = skin + "playback_tab_config.jpg", pressed = skin + "playback_tab_config_over.jpg";
    for (int k = 0; k < kPageCount; ++k) {
        auto b = std::make_unique<fdui::CCxButton>();
        b->SubclassDlgItem(kTabs[k].button, this);
        b->SetOwnerDraw(true);
        b->SetImages(normal.c_str(), pressed.c_str());
        b->SetNormalTextColor(0x808080);
        b->SetHoverTextColor(0x050505);
        buttons_[k] = std::move(b);
    }
    for (auto& [k, b] : buttons_) b->SetText(Tx(kTabs[k].caption));
    LayoutButtons();
    return TRUE;
}

void CDlgCtrl::OnPaint(QPainter& dc) { fdui::FillWindowRect(dc, this, 0xE9E4DE); }

void CDlgCtrl::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // Until OnInitDialog has filled the map there is nothing to place.
    if (!buttons_.empty()) LayoutButtons();
}

// Stacks the tabs in key order over the full client width, all with the height of tab 0, or 27 if
// it has none. At 27 the tab of key 2 starts at y = 54.
void CDlgCtrl::LayoutButtons() {
    auto first = buttons_.find(0);
    if (first == buttons_.end() || !first->second->GetSafeHwnd()) return;
    const QRect r = first->second->GetClientRect();
    const int h = r.height() > 0 ? r.height() : 27;
    const int w = GetClientRect().width() > 0 ? GetClientRect().width() : r.width();
    int y = 0;
    for (auto& [k, b] : buttons_) {
        b->MoveWindow(0, y, w, h);
        b->ShowWindow(SW_SHOW);
        y += h;
    }
}

void CDlgCtrl::SelectPage(int key) {
    for (auto& [k, b] : buttons_) {
        b->SetChecked(k == key);
        b->Invalidate();
    }
    // Must stay the last step: SendMessage returns only after ShowPage, and the page read inside
    // it may have seen this menu destroyed.
    if (CWnd* p = GetParent()) p->SendMessage(WM_CFG_SELECTPAGE, WPARAM(key), 0);
}

// ---- page area ----

CDlgSetup::CDlgSetup(CWnd* parent) : CDialog(SetupTemplate(), parent) {
    MapCommand(IDC_GET, [this] { OnGet(); });
    MapCommand(IDC_SET, [this] { OnSet(); });
}

CDlgSetup::~CDlgSetup() = default;

// Makes all pages up front and hidden, so that a tab change only shows and hides windows. Each
// page's control id is moved out of the range of the area's own controls: dialog 1009 becomes
// 0xE000 + 1009 = 58353.
int CDlgSetup::OnCreate() {
    if (CDialog::OnCreate() == -1) return -1;
    for (int k = 0; k < kPageCount; ++k) {
        std::unique_ptr<CDlgCfgBase> page = MakePage(k, this);
        if (!page) continue;
        page->Create(page->dlgTemplate().id, this);
        // a page's dialog number may equal a control id of the area (1009 is the get button)
        page->SetDlgCtrlID(kPageCtrlBase + page->dlgTemplate().id);
        page->ShowWindow(SW_HIDE);
        pages_[k] = std::move(page);
    }
    return 0;
}

BOOL CDlgSetup::OnInitDialog() {
    CDialog::OnInitDialog();
    get_.SubclassDlgItem(IDC_GET, this);
    set_.SubclassDlgItem(IDC_SET, this);
    for (fdui::CCxTextButton* b : {&get_, &set_}) {
        b->SetOwnerDraw(true);
        b->SetImages(nullptr, nullptr);
    }
    get_.SetText(Tx(15006));
    set_.SetText(Tx(15007));
    if (CWnd* status = GetDlgItem(IDC_STATUS))
        if (auto* label = qobject_cast<QLabel*>(status->widget())) label->setWordWrap(true);
    Layout();
    UpdateState();
    return TRUE;
}

void CDlgSetup::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    Layout();
}

// Pages take the client area except the lowest 50 pixels, which hold the buttons and the status
// line: a height of 400 leaves 350 for the page.
void CDlgSetup::Layout() {
    const QRect r = GetClientRect();
    for (auto& [k, page] : pages_)
        if (page->GetSafeHwnd()) page->MoveWindow(r.left(), r.top(), r.width(), std::max(0, r.height() - 50));
    // OnSize can call this before OnInitDialog has subclassed the buttons; then only the pages are
    // placed.
    if (!get_.GetSafeHwnd() || !set_.GetSafeHwnd()) return;
    // a skin without the button pictures still leaves usable buttons
    for (fdui::CCxTextButton* b : {&get_, &set_}) {
        const QRect br = b->GetClientRect();
        if (br.width() < 40 || br.height() < 16) b->MoveWindow(0, 0, std::max(br.width(), 80), std::max(br.height(), 24));
        b->ShowWindow(SW_SHOW);
    }
    fdui::LayoutButtonRowV(this, {&get_, &set_});
    // the status line fills the strip left of the buttons
    if (CWnd* status = GetDlgItem(IDC_STATUS); status && get_.widget()) {
        // Read after the button row is laid out, because the strip's right edge follows from the
        // get button's position.
        const int left = r.left() + 8, right = get_.widget()->geometry().left() - 8;
        const int top = std::max(r.top(), r.bottom() - 50);
        status->MoveWindow(left, top, std::max(0, right - left), r.bottom() - top);
    }
}

// Only the windows go here; the page objects stay in pages_ until the area itself is deleted.
void CDlgSetup::OnDestroy() {
    for (auto& [k, page] : pages_)
        if (page->GetSafeHwnd()) page->DestroyWindow();
    CDialog::OnDestroy();
}

// A key without a page hides all pages and leaves current_ unchanged.
void CDlgSetup::ShowPage(int key) {
    bool fetch = false;
    for (auto& [k, page] : pages_) {
        if (k != key) {
            page->ShowWindow(SW_HIDE);
            continue;
        }
        current_ = k;
        page->ShowWindow(SW_SHOW);
        fetch = !page->IsLoaded();
    }
    UpdateState();
    // after the walk: the fetch waits in a modal loop in which the pages may go
    if (fetch) OnGet();
}

void CDlgSetup::UpdateState() {
    auto it = pages_.find(current_);
    const bool canSave = it != pages_.end() && it->second->CanSave();
    if (set_.GetSafeHwnd()) set_.EnableWindow(canSave ? TRUE : FALSE);
    SetDlgItemText(IDC_STATUS, it == pages_.end() ? QString() : it->second->status());
}

void CDlgSetup::OnGet() {
    auto it = pages_.find(current_);
    if (it == pages_.end()) return;
    CDlgCfgBase* page = it->second.get();
    // The watch is a local, so testing it after Fetch does not touch this object, which may be
    // deleted by then.
    const LifeToken::Watch alive = life_.watch();
    const bool ok = page->Fetch();
    if (alive.expired()) return;  // the host went while the page waited for its reply
    // Marks the page that was read, even if current_ changed during the wait; UpdateState then
    // reports on whichever page is current.
    if (ok) page->SetLoaded();
    UpdateState();
    if (!ok) ShowCfgTipById(this, 21005);
}

void CDlgSetup::OnSet() {
    auto it = pages_.find(current_);
    // nothing is sent before the page read the device
    if (it == pages_.end() || !it->second->CanSave()) return;
    const LifeToken::Watch alive = life_.watch();
    const bool ok = it->second->Save();
    if (alive.expired()) return;
    ShowCfgTipById(this, ok ? 21004 : 21003);
}

// ---- view ----

CDlgParam::CDlgParam() : CDialog(Plain(IDD, 490, 400), nullptr) {
    MapMessage(WM_CFG_SELECTPAGE, [this](WPARAM w, LPARAM) {
        // The menu is created before setup_, so a selection arriving in between is dropped.
        if (setup_) setup_->ShowPage(int(w));
        return LRESULT(0);
    });
}

CDlgParam::~CDlgParam() = default;

// The caller must not delete the returned view: it deletes itself in PostNcDestroy.
CDlgParam* CDlgParam::CreateInHost(CWnd* host) {
    auto* view = new CDlgParam();
    if (!view->Create(IDD, host)) {
        delete view;
        return nullptr;
    }
    if (host) {
        const QRect r = host->GetClientRect();
        view->MoveWindow(r.left(), r.top(), r.width(), r.height());
    }
    view->ShowWindow(SW_SHOW);
    // the first page is read once the view is made (its making cannot outlive a host
    // that goes while the read waits), still within the host's call
    const LifeToken::Watch alive = view->life_.watch();
    if (view->ctrl_) view->ctrl_->SelectPage(0);
    return alive.expired() ? nullptr : view;
}

int CDlgParam::OnCreate() {
    if (CDialog::OnCreate() == -1) return -1;
    Views().insert(m_hWnd);
    ctrl_ = std::make_unique<CDlgCtrl>(this);
    ctrl_->Create(CDlgCtrl::IDD, this);
    ctrl_->ShowWindow(SW_SHOW);
    setup_ = std::make_unique<CDlgSetup>(this);
    setup_->Create(CDlgSetup::IDD, this);
    setup_->ShowWindow(SW_SHOW);
    return 0;
}

BOOL CDlgParam::OnInitDialog() {
    CDialog::OnInitDialog();
    Layout();
    return TRUE;
}

void CDlgParam::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    Layout();
}

// The menu keeps 128 pixels and the page area gets the rest, 362 of 490, never less than 0. Both
// checks are needed because a size change can come before the children exist.
void CDlgParam::Layout() {
    const QRect r = GetClientRect();
    if (ctrl_ && ctrl_->GetSafeHwnd()) ctrl_->MoveWindow(r.left(), r.top(), 128, r.height());
    if (setup_ && setup_->GetSafeHwnd()) setup_->MoveWindow(r.left() + 128, r.top(), std::max(0, r.width() - 128), r.height());
}

void CDlgParam::OnDestroy() {
    // Done first, while m_hWnd still holds the handle that OnCreate inserted.
    Views().erase(m_hWnd);
    if (ctrl_ && ctrl_->GetSafeHwnd()) ctrl_->DestroyWindow();
    if (setup_ && setup_->GetSafeHwnd()) setup_->DestroyWindow();
    CDialog::OnDestroy();
}

// Since this ends in `delete this`, a view must be made with new, and nothing may use it
// afterwards. The children are released first, while their parent object is still whole.
void CDlgParam::PostNcDestroy() {
    // nobody else holds the view: it goes with its window
    ctrl_.reset();
    setup_.reset();
    delete this;
}

}  // namespace cfgtext
