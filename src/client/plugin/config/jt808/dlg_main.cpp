/*
 * Builds the plug-in's window and drives its pages: CDlgMain owns the menu, the status log and one
 * CDlgCfgBase per page, all created in its OnInitDialog. A menu click goes through OnMenu, which
 * makes the page current, shows it and, if it was not loaded yet, starts OnGet. OnGet and OnSet
 * call the page's GetParam or SetParam, post start and result messages to the log and keep a note
 * per page, which ShowPageState puts beside the buttons. Those calls can wait while other messages
 * run, so the view checks its own window handle afterwards before it touches a member.
 */
#include "dlg_main.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>

#include <QtCore/QTime>
#include <QtWidgets/QWidget>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>

#include <algorithm>

#include "foundation/controls/path_manager.h"
#include "pages.h"

namespace jt808cfg {

using namespace portui;

namespace {

// kMenuIds and kMenuTexts are read in parallel by index, so a new page needs an entry at the same
// place in both. The order here does not set the order on screen: LayoutButtons has its own list.
constexpr UINT kMenuIds[] = {kPageDevice, kPageMonitor, kPageCar, kPageServer, kPageAlarm, kPagePhoto, kPageRegion};
constexpr int kMenuTexts[] = {14001, 14002, 14005, 14004, 14000, 17500, 18000};

// The buttons get a size but no position and start hidden; LayoutButtons later stacks and shows
// the ones that apply.
DlgTemplate MenuTemplate() {
    DlgTemplate t{CDlgMenu::IDD, 85, 300, QString(), WS_CHILD, {}};
    for (UINT id : kMenuIds) {
        DlgItem b = Item(id, CtlKind::Button, BS_OWNERDRAW, true);
        b.cx = 85;
        b.cy = 22;
        t.items.push_back(b);
    }
    return t;
}

// The log edit fills the whole template; CDlgMain::LayoutChildren resizes it with the window.
DlgTemplate StatusTemplate() {
    DlgTemplate t{CDlgStatus::IDD, 190, 300, QString(), WS_CHILD, {}};
    DlgItem log = Item(CDlgStatus::IDC_LOG, CtlKind::Edit, ES_MULTILINE | ES_READONLY);
    log.cx = 190;
    log.cy = 300;
    t.items.push_back(log);
    return t;
}

// Holds just the two buttons and the note. The menu, the pages and the log are separate dialogs
// that OnInitDialog creates as children, and LayoutChildren replaces the positions given here.
DlgTemplate MainTemplate() {
    DlgTemplate t{CDlgMain::IDD, 664, 342, QString(), WS_CHILD, {}};
    DlgItem get = Item(CDlgMain::IDC_GET, CtlKind::Button, BS_OWNERDRAW);
    get.x = 190;
    get.y = 322;
    DlgItem set = Item(CDlgMain::IDC_SET, CtlKind::Button, BS_OWNERDRAW);
    set.x = 260;
    set.y = 322;
    t.items.push_back(get);
    t.items.push_back(set);
    DlgItem note = Item(CDlgMain::IDC_NOTE, CtlKind::Static);
    note.x = 330;
    note.y = 322;
    note.cx = 330;
    t.items.push_back(note);
    return t;
}

}  // namespace

// ---- menu ----

CDlgMenu::CDlgMenu(CDlgMain* view) : CDialog(MenuTemplate(), view), view_(view) {
    // Each handler captures its own id by value, because the loop variable is gone by the time a
    // button is clicked.
    for (UINT id : kMenuIds) MapCommand(id, [this, id] { view_->OnMenu(id); });
}

BOOL CDlgMenu::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    const std::string normal = skin + "playback_tab_config.jpg", over = skin + "playback_tab_config_over.jpg";
    for (UINT id : kMenuIds) {
        auto b = std::make_unique<fdui::CCxButton>();
        b->SubclassDlgItem(id, this);
        // The size has to be taken before SetImages, which may change it; it is what the fallback
        // below restores.
        const QRect size = b->GetClientRect();
        b->SetImages(normal.c_str(), over.c_str());
        // without the skin's pictures the button keeps the template's size
        if (b->GetClientRect().height() <= 0) b->MoveWindow(0, 0, size.width(), size.height());
        b->SetNormalTextColor(RGB(128, 128, 128));
        b->SetHoverTextColor(RGB(5, 5, 5));
        b->ShowWindow(SW_HIDE);
        buttons_[id] = std::move(b);
    }
    // The captions go first because LayoutButtons measures them to find the column width. Index 0
    // marks the device page, which is the view's starting page.
    SetCaptions();
    LayoutButtons();
    SelectButton(0);
    return TRUE;
}

void CDlgMenu::OnPaint(QPainter& dc) { dc.fillRect(GetClientRect(), QColor(222, 227, 233)); }

void CDlgMenu::SetCaptions() {
    for (size_t i = 0; i < std::size(kMenuIds); ++i)
        if (auto it = buttons_.find(kMenuIds[i]); it != buttons_.end()) it->second->SetText(Tx(kMenuTexts[i]));
}

// Stacks the visible buttons from the top, using the device button's height as the step. Buttons
// outside the visible list keep the hidden state from OnInitDialog.
void CDlgMenu::LayoutButtons() {
    auto device = buttons_.find(kPageDevice);
    if (device == buttons_.end() || !device->second->GetSafeHwnd()) return;
    // the photo page takes the standard photo parameters of every terminal; the
    // interval page the photo periods that only terminals of one factory type keep
    std::vector<UINT> visible = {kPageDevice, kPageMonitor, kPageCar, kPageServer, kPageAlarm, kPagePhoto};
    // Both values are set by MDVR_IsEnableDll, so that call has to come before the view is created
    // for the interval button to appear. The page behind the button is created in either case.
    if (State().devKind == 6 && State().devValue == kPhotoPeriodFactory) visible.push_back(kPageRegion);
    const int h = device->second->GetClientRect().height();
    // the column is as wide as its longest caption (the template's width at least)
    int width = GetClientRect().width();
    // buttons_[id] would insert an empty pointer for a missing id, so this relies on OnInitDialog
    // having made a button for every entry of kMenuIds. The 16 pixels are room around the caption:
    // in a column of 110, a caption of 120 widens it to 136.
    for (UINT id : visible)
        if (QWidget* w = buttons_[id]->widget())
            width = std::max(width, w->fontMetrics().horizontalAdvance(buttons_[id]->GetWindowText()) + 16);
    if (width != GetClientRect().width()) MoveWindow(0, 0, width, GetClientRect().height());
    int k = 0;
    for (UINT id : visible) {
        fdui::CCxButton& b = *buttons_[id];
        const QRect r = b.GetClientRect();
        // With a device button 30 high, the third visible button starts at y = 60.
        b.MoveWindow(0, k * h, width, r.height());
        b.ShowWindow(SW_SHOW);
        ++k;
    }
}

// The device id 1000 would give -1, so it is mapped to 0 by hand; the others follow from the id,
// such as 1003 to 2 and 1008 to 7. No page has index 1.
int CDlgMenu::IndexOf(UINT pageId) { return pageId == kPageDevice ? 0 : int(pageId) - 1001; }

// Clears every button before checking the matching one, so at most one stays checked. An index
// that fits no page leaves them all unchecked.
void CDlgMenu::SelectButton(int index) {
    for (auto& [id, b] : buttons_) {
        b->SetChecked(false);
        b->Invalidate();
    }
    for (auto& [id, b] : buttons_)
        if (IndexOf(id) == index) {
            b->SetChecked(true);
            b->Invalidate();
        }
}

// ---- status log ----

CDlgStatus::CDlgStatus(CWnd* parent) : CDialog(StatusTemplate(), parent) {
    // Makes the four message handlers from two flags: set or get, and result or start. In each
    // message the first parameter is the page id, and for results the second is nonzero on
    // success.
    auto log = [this](bool set, bool result) {
        return [this, set, result](WPARAM w, LPARAM l) {
            const QString name = GetPageName(UINT(w));
            QString entry = TimeStamp();
            entry += Tx(set ? 12153 : 12152);
            entry += name + Tx(12050);
            // Entries are inserted at the top, so a result lands directly above its start entry.
            // The start entry's second line break then leaves a blank line between this pair and
            // the older ones.
            if (result) entry += Tx(l ? 15001 : 15002) + QStringLiteral("\n");
            else entry += QStringLiteral("......\n\n");
            AddEntry(entry);
            return LRESULT(0);
        };
    };
    MapMessage(WM_CFG_SETSTART, log(true, false));
    MapMessage(WM_CFG_SETRESULT, log(true, true));
    MapMessage(WM_CFG_GETSTART, log(false, false));
    MapMessage(WM_CFG_GETRESULT, log(false, true));
}

BOOL CDlgStatus::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWnd* c = GetDlgItem(IDC_LOG)) {
        if (auto* e = qobject_cast<QPlainTextEdit*>(c->widget())) {
            QPalette p = e->palette();
            p.setColor(QPalette::Base, Qt::white);
            p.setColor(QPalette::Text, Qt::black);
            e->setPalette(p);
        }
    }
    return TRUE;
}

// At five past nine and seven seconds this gives "[09:05:07]" and a line break, so the entry's
// text begins on its own line.
QString CDlgStatus::TimeStamp() {
    const QTime t = QTime::currentTime();
    return QString::asprintf("[%02d:%02d:%02d]\n", t.hour(), t.minute(), t.second());
}

// An id that is not in the menu gives an empty name, and the log entry or note is then written
// without one.
QString CDlgStatus::GetPageName(UINT pageId) {
    for (size_t i = 0; i < std::size(kMenuIds); ++i)
        if (kMenuIds[i] == pageId) return Tx(kMenuTexts[i]);
    return QString();
}

void CDlgStatus::AddEntry(const QString& entry) {
    // the newest entry goes on top; inserting at the start costs the entry's own size,
    // whatever the length of the log
    CWnd* c = GetDlgItem(IDC_LOG);
    auto* e = c ? qobject_cast<QPlainTextEdit*>(c->widget()) : nullptr;
    // Without the edit the entry is dropped; nothing is kept for later.
    if (!e) return;
    // A separate cursor on the document inserts the text without replacing what the user has
    // selected in the log.
    QTextCursor cursor(e->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(entry);
}

// ---- view ----

CDlgMain::CDlgMain(CWnd* parent) : CDialog(MainTemplate(), parent) {
    MapCommand(IDC_GET, [this] { OnGet(); });
    MapCommand(IDC_SET, [this] { OnSet(); });
}

CDlgMain::~CDlgMain() = default;

BOOL CDlgMain::OnInitDialog() {
    CDialog::OnInitDialog();
    menu_ = std::make_unique<CDlgMenu>(this);
    menu_->Create(CDlgMenu::IDD, this);
    menu_->ShowWindow(SW_SHOW);
    // Creates a page as a child of the view and hands its ownership to pages_. The control id is
    // changed after creation, for example to 21000 for the device page, so that it cannot match
    // the buttons' ids.
    auto add = [this](UINT id, std::unique_ptr<CDlgCfgBase> page) {
        page->Create(page->dlgTemplate().id, this);
        page->SetDlgCtrlID(kPageCtrlBase + id);
        pages_[id] = std::move(page);
    };
    add(kPageDevice, std::make_unique<CDlgDevSetup>(this));
    status_ = std::make_unique<CDlgStatus>(this);
    status_->Create(CDlgStatus::IDD, this);
    status_->ShowWindow(SW_SHOW);
    add(kPageAlarm, std::make_unique<CDlgAlarmSetup>(this));
    add(kPageCar, std::make_unique<CDlgCarSetup>(this));
    add(kPageMonitor, std::make_unique<CDlgMonitorSetup>(this));
    add(kPageServer, std::make_unique<CDlOstrelSetup>(this));
    add(kPagePhoto, std::make_unique<CDlgPhoto>(this));
    add(kPageRegion, std::make_unique<CDlgRegion>(this));

    get_.SubclassDlgItem(IDC_GET, this);
    set_.SubclassDlgItem(IDC_SET, this);
    for (fdui::CCxTextButton* b : {&get_, &set_}) {
        // As in the menu, the size is read before SetImages so that it can be restored.
        const QRect size = b->GetClientRect();
        b->SetImages(nullptr, nullptr);
        // without the skin's pictures the button keeps the template's size
        if (b->GetClientRect().height() <= 0) b->MoveWindow(0, 0, size.width(), size.height());
    }
    get_.SetText(Tx(16600));
    set_.SetText(Tx(16601));
    if (auto* note = qobject_cast<QLabel*>(GetDlgItem(IDC_NOTE) ? GetDlgItem(IDC_NOTE)->widget() : nullptr)) {
        note->setTextFormat(Qt::PlainText);  // a fault may quote what the terminal sent
        note->setWordWrap(true);
    }
    // Runs only now because it needs the menu, the log and the device page, and takes the sizes of
    // the two buttons.
    LayoutChildren();

    current_ = kPageDevice;
    HideAllPages();
    CDlgCfgBase* device = Page(kPageDevice);
    device->ShowWindow(SW_SHOW);
    ShowPageState();
    // the first read of the device page runs from the view's own event loop turn,
    // outside the host message that created the view (a wait that runs inside that
    // message would not see its own replies)
    const HWND self = m_hWnd;
    QTimer::singleShot(0, widget(), [self] {
        auto* view = dynamic_cast<CDlgMain*>(CWnd::FromHandle(self));
        if (!view) return;
        CDlgCfgBase* page = view->Page(view->current_);
        if (page && !page->IsLoaded()) view->OnGet();
    });
    return TRUE;
}

// Releases the child dialogs before the base class handles the destruction. From here on Page()
// finds nothing and LayoutChildren returns at its first check.
void CDlgMain::OnDestroy() {
    for (UINT id : {UINT(kPageDevice)}) pages_.erase(id);
    menu_.reset();
    status_.reset();
    for (UINT id : {kPageAlarm, kPageCar, kPageMonitor, kPageServer, kPagePhoto, kPageRegion}) pages_.erase(id);
    CDialog::OnDestroy();
}

// The view owns itself, so it must be made with new, and no pointer to it may be used once its
// window has been destroyed.
void CDlgMain::PostNcDestroy() { delete this; }

CDlgCfgBase* CDlgMain::Page(UINT pageId) const {
    auto it = pages_.find(pageId);
    return it == pages_.end() ? nullptr : it->second.get();
}

void CDlgMain::HideAllPages() {
    for (auto& [id, page] : pages_) page->ShowWindow(SW_HIDE);
}

// Places the menu, the page column and the log from left to right, with the button strip of 40
// pixels under the pages. It can be called again after each resize, and does nothing while a
// needed child is missing.
void CDlgMain::LayoutChildren() {
    CDlgCfgBase* device = Page(kPageDevice);
    if (!menu_ || !status_ || !device) return;
    const QRect r = GetClientRect(), m = menu_->GetClientRect();
    // the pages share the width of the widest one's captions; the status log keeps a
    // readable width beside them whatever that is
    QRect p = device->GetClientRect();
    for (auto& [id, page] : pages_)
        if (page->widget() && page->widget()->layout())
            p.setWidth(std::max(p.width(), page->widget()->layout()->minimumSize().width()));
    constexpr int kLogMin = 150;
    // 60 pixels are kept free beside the log, and the pages give way when less than kLogMin is
    // left for it. In a window 1000 wide with a menu of 85 and pages of 800, only 55 would remain,
    // so the pages shrink to 705 and the log gets 150.
    if (r.width() - m.width() - p.width() - 60 < kLogMin) p.setWidth(std::max(0, r.width() - m.width() - 60 - kLogMin));
    menu_->MoveWindow(0, 0, m.width(), r.height());
    for (auto& [id, page] : pages_) page->MoveWindow(m.width(), 0, p.width(), r.height() - 40);
    status_->MoveWindow(m.width() + p.width(), 0, std::max(0, r.width() - m.width() - p.width() - 60),
                        std::max(0, r.height() - 10));
    if (CWnd* log = status_->GetDlgItem(CDlgStatus::IDC_LOG)) log->MoveWindow(status_->GetClientRect());
    // the get and set buttons stand in the strip below the pages, the note beside them
    // takes the rest of the strip (the status log stands to its right)
    const QRect g = get_.GetClientRect(), s = set_.GetClientRect();
    // Centres the buttons in the strip: for a window 600 high and a button 22 high, y is 560 + 9 =
    // 569.
    const int y = std::max(0, r.height() - 40 + (40 - g.height()) / 2);
    const int x = m.width() + 10;
    get_.MoveWindow(x, y, g.width(), g.height());
    set_.MoveWindow(x + g.width() + 20, y, s.width(), s.height());
    if (CWnd* note = GetDlgItem(IDC_NOTE)) {
        const int nx = x + g.width() + 20 + s.width() + 16;
        // The note ends 4 pixels before the right edge of the page column, and its width drops to
        // 0 when the buttons leave no room.
        note->MoveWindow(nx, std::max(0, r.height() - 40), std::max(0, m.width() + p.width() - nx - 4), 40);
    }
}

void CDlgMain::OnMenu(UINT pageId) {
    if (menu_) menu_->SelectButton(CDlgMenu::IndexOf(pageId));
    CDlgCfgBase* page = Page(pageId);
    if (!page) return;
    // current_ must change before the calls below, since ShowPageState and OnGet both work on the
    // current page.
    current_ = pageId;
    HideAllPages();
    page->ShowWindow(SW_SHOW);
    ShowPageState();
    // The first visit reads the terminal by itself. OnGet marks the page loaded even when the read
    // failed, so later visits do not retry and the get button is the way to try again.
    if (!page->IsLoaded()) OnGet();
}

// Call this after the current page, its read state or its note changes. A page with no get or set
// finished yet has no entry in notes_ and shows an empty note.
void CDlgMain::ShowPageState() {
    CDlgCfgBase* page = Page(current_);
    set_.EnableWindow(page && page->HasRead());
    auto it = notes_.find(current_);
    SetDlgItemText(IDC_NOTE, it == notes_.end() ? QString() : it->second);
}

void CDlgMain::OnGet() {
    // The id is copied because the user can switch pages while GetParam waits; the result and the
    // note must still go to the page that was read.
    const UINT id = current_;
    CDlgCfgBase* page = Page(id);
    const HWND self = m_hWnd, status = status_ ? status_->GetSafeHwnd() : 0;
    // Log messages are posted, not sent, so their entries appear once the message loop reaches
    // them.
    port::PostMessage(status, WM_CFG_GETSTART, id, 0);
    bool ok = false;
    if (page) {
        ok = page->GetParam();
        // the host's dialog may have gone while the exchange waited
        if (CWnd::FromHandle(self) != this) return;
        page->SetLoaded();
    }
    port::PostMessage(status, WM_CFG_GETRESULT, id, ok ? 1 : 0);
    QString note = Tx(12152) + CDlgStatus::GetPageName(id) + Tx(12050) + Tx(ok ? 15001 : 15002);
    if (!ok && page && !page->Fault().isEmpty()) note += QStringLiteral(": ") + page->Fault();
    // a read that lacked some of the page's values says which
    if (ok && page && !page->Notice().isEmpty()) note += QStringLiteral(". ") + page->Notice();
    notes_[id] = note;
    // If another page was opened meanwhile, the note is only stored, and shows when the user
    // returns to this one.
    if (id == current_) ShowPageState();
}

// Follows the same steps as OnGet, with the page id and handles copied before the wait. It leaves
// the loaded mark alone, since a set does not count as a read.
void CDlgMain::OnSet() {
    const UINT id = current_;
    CDlgCfgBase* page = Page(id);
    const HWND self = m_hWnd, status = status_ ? status_->GetSafeHwnd() : 0;
    port::PostMessage(status, WM_CFG_SETSTART, id, 0);
    bool ok = false;
    if (page) {
        ok = page->SetParam();
        // If the view is gone, so are its pages and notes, so nothing below may run.
        if (CWnd::FromHandle(self) != this) return;
    }
    // "succeeded" only when the terminal answered the set
    port::PostMessage(status, WM_CFG_SETRESULT, id, ok ? 1 : 0);
    QString note = Tx(12153) + CDlgStatus::GetPageName(id) + Tx(12050) + Tx(ok ? 15001 : 15002);
    if (!ok && page && !page->Fault().isEmpty()) note += QStringLiteral(": ") + page->Fault();
    notes_[id] = note;
    if (id == current_) ShowPageState();
}

// The caller gets a pointer it does not own: after a successful Create the view deletes itself in
// PostNcDestroy. Returns null when the window could not be created.
CDlgMain* CreateView(CWnd* host) {
    auto* view = new CDlgMain(host);
    if (!view->Create(CDlgMain::IDD, host)) {
        delete view;
        return nullptr;
    }
    if (host) {
        // OnInitDialog arranged the children for the template's size, so they have to be arranged
        // again once the view fills the host.
        view->MoveWindow(host->GetClientRect());
        view->LayoutChildren();
    }
    view->ShowWindow(SW_SHOW);
    return view;
}

}  // namespace jt808cfg
