/*
 * A click on a tab becomes a page switch: the strip checks the tab and sends kMsgShowPage to its
 * parent, the frame, which hides the other pages and shows the chosen one. Both sides share one
 * key, which numbers the pages from 0 and is also the offset of a tab's command id from kFirstTab.
 * Pages must be added before the frame is created, because creation makes their windows, hands
 * their captions to the strip and then creates the strip, whose start-up selects the first tab.
 */
#include "dlg_system_set_max.h"

#include <algorithm>

#include "client/controls/fit_texts.h"

#include <QtGui/QPainter>

#include "client/settings/skin_path.h"
#include "page_base.h"

namespace fdsettings {

using namespace portui;

namespace {

void RegisterTemplates() {
    // The static's initialiser runs once, however many strips and frames are built, so each
    // template is registered a single time.
    static const bool done = [] {
        RegisterDialogTemplate({CDlgSystemSetMax::IDD, 264, 145, "", WS_CHILD, {}});
        RegisterDialogTemplate({CDlgSysCtrlMax::IDD, 75, 211, "", WS_CHILD, {}});
        return true;
    }();
    (void)done;
}

}  // namespace

// The comma expression registers the templates before the base class is constructed with their id.
CDlgSysCtrlMax::CDlgSysCtrlMax() : CDialog((RegisterTemplates(), UINT(IDD)), nullptr) {
    // The command id carries the key: 61002 - 61000 selects tab 2.
    MapCommandRange(kFirstTab, kLastTab, [this](UINT id) { SelectTab(int(id - kFirstTab)); });
}

CDlgSysCtrlMax::~CDlgSysCtrlMax() = default;

// Captions are read once, in OnInitDialog; one added later gets no button. Adding a key twice
// keeps the later caption.
void CDlgSysCtrlMax::AddTab(int key, int caption) { captions_[key] = caption; }

fdui::CCxLongTextButton* CDlgSysCtrlMax::GetTab(int key) const {
    auto it = tabs_.find(key);
    return it == tabs_.end() ? nullptr : it->second.get();
}

int CDlgSysCtrlMax::GetTabWidth() const {
    // OnInitDialog gives all tabs the same width, so the first one stands for the strip.
    if (tabs_.empty() || !tabs_.begin()->second->GetSafeHwnd()) return 0;
    return tabs_.begin()->second->GetClientRect().width();
}

BOOL CDlgSysCtrlMax::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::string skin = fdclient::GetSkinPath();
    const std::string normal = skin + "playback_tab.jpg", over = skin + "playback_tab_over.jpg";
    int y = 0;
    for (const auto& [key, caption] : captions_) {
        // The mapped command range ends at 61020, so only keys 0 to 20 get a button.
        if (key < 0 || UINT(key) > kLastTab - kFirstTab) continue;
        auto button = std::make_unique<fdui::CCxLongTextButton>();
        button->Create(this, QRect(0, 0, 100, 30), kFirstTab + UINT(key), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW);
        button->SetImages(normal.c_str(), over.c_str(), over.c_str(), normal.c_str());
        button->SetText(Text(caption));
        // The size is read back from the button, not assumed to be the 100 by 30 it was created
        // with, and y grows by the real height, so the tabs stack without gaps.
        const QRect r = button->GetClientRect();
        button->MoveWindow(0, y, r.width(), r.height());
        y += r.height();
        button->ShowWindow(SW_SHOW);
        tabs_[key] = std::move(button);
    }
    // the tabs are as wide as the widest caption needs
    int width = 0;
    // A second pass is needed because the widest caption is known only once all buttons exist.
    // Needs of 100 and 130 pixels make both tabs 130 wide.
    for (const auto& [key, button] : tabs_)
        width = std::max({width, button->GetClientRect().width(), fdclient::TextNeedWidth(*button)});
    for (const auto& [key, button] : tabs_) {
        const QRect r = button->GetClientRect();
        QRect at = button->GetWindowRect();
        // GetWindowRect gives screen coordinates, while MoveWindow takes a child's position in its
        // parent.
        at.moveTopLeft(ScreenToClient(at.topLeft()));
        button->MoveWindow(at.left(), at.top(), width, r.height());
    }
    SelectTab(0);
    return TRUE;
}

void CDlgSysCtrlMax::SelectTab(int key) {
    selected_ = key;
    for (auto& [k, button] : tabs_) {
        button->SetChecked(k == key);
        button->Invalidate();
    }
    // Sent, not posted: the frame has switched pages by the time this call returns.
    if (CWnd* frame = GetParent()) frame->SendMessage(kMsgShowPage, WPARAM(key), 0);
}

void CDlgSysCtrlMax::OnPaint(QPainter& dc) { dc.fillRect(GetClientRect(), QColor(222, 227, 233)); }

void CDlgSysCtrlMax::OnDestroy() {
    for (auto& [key, button] : tabs_)
        if (button->GetSafeHwnd()) button->DestroyWindow();
    // Clearing the map makes GetTab return null and GetTabWidth return 0 from now on.
    tabs_.clear();
    CDialog::OnDestroy();
}

CDlgSystemSetMax::CDlgSystemSetMax() : CDialog((RegisterTemplates(), UINT(IDD)), nullptr) {
    MapMessage(kMsgShowPage, [this](WPARAM key, LPARAM) {
        ShowPage(int(key));
        return LRESULT(0);
    });
    // the container's fuel-sensor page: a notice from below goes on to the parent
    MapMessage(kMsgOilPageShown, [this](WPARAM w, LPARAM l) {
        // This serves a notice that arrives from a child; ShowPage sends its own straight to the
        // parent and does not pass through here.
        if (CWnd* parent = GetParent()) parent->SendMessage(kMsgOilPageShown, w, l);
        return LRESULT(0);
    });
}

CDlgSystemSetMax::~CDlgSystemSetMax() = default;

int CDlgSystemSetMax::AddPage(CDialog* page, int templateId, int caption) {
    if (!page) return -1;
    // The size works as the next free key because records are never removed singly; OnDestroy
    // clears them all together.
    const int key = int(pages_.size());
    pages_[key] = PageRecord{page, templateId, caption};
    return key;
}

const CDlgSystemSetMax::PageRecord* CDlgSystemSetMax::GetPage(int key) const {
    auto it = pages_.find(key);
    return it == pages_.end() ? nullptr : &it->second;
}

BOOL CDlgSystemSetMax::OnInitDialog() {
    CDialog::OnInitDialog();
    strip_ = std::make_unique<CDlgSysCtrlMax>();
    for (auto& [key, record] : pages_) {
        // The page windows have to exist before the strip is created below: its first SelectTab
        // calls ShowPage, which skips pages without a window.
        record.page->Create(UINT(record.templateId), this);
        record.page->ShowWindow(SW_HIDE);
        strip_->AddTab(key, record.caption);
    }
    strip_->Create(CDlgSysCtrlMax::IDD, this);
    strip_->ShowWindow(SW_SHOW);
    SetWindowText(Text(39001));
    // The pages start where the strip ends, and the tab width is known only after the strip has
    // made its buttons.
    RecalcLayout();
    return TRUE;
}

void CDlgSystemSetMax::RecalcLayout() {
    const QRect client = GetClientRect();
    const int tabWidth = strip_ ? strip_->GetTabWidth() : 0;
    if (strip_ && strip_->GetSafeHwnd()) strip_->MoveWindow(0, 0, tabWidth, client.height());
    // With a client width of 500 and tabs 120 wide, each page starts at x 120 and is 380 wide. A
    // frame narrower than the strip gives width 0, not a negative one.
    for (auto& [key, record] : pages_)
        if (record.page->GetSafeHwnd())
            record.page->MoveWindow(tabWidth, 0, std::max(0, client.width() - tabWidth), client.height());
}

// A key with no created page hides all the others and leaves shown_ as it was.
void CDlgSystemSetMax::ShowPage(int key) {
    for (auto& [k, record] : pages_) {
        if (!record.page->GetSafeHwnd()) continue;
        if (k != key) {
            record.page->ShowWindow(SW_HIDE);
            continue;
        }
        record.page->ShowWindow(SW_SHOW);
        shown_ = key;
        // The shield and video pages get their notice through the message queue, after this call.
        // The resistance page's notice goes directly to the frame's parent, which does the
        // loading. Selecting the same tab again repeats the notice.
        switch (record.templateId) {
        case kTplShield: record.page->PostMessage(kMsgShieldPageShown); break;
        case kTplOilResistance:
            if (CWnd* parent = GetParent()) parent->SendMessage(kMsgOilPageShown);
            break;
        case kTplSysVideo: record.page->PostMessage(kMsgVideoPageShown); break;
        default: break;
        }
    }
}

void CDlgSystemSetMax::OnPaint(QPainter& dc) { dc.fillRect(GetClientRect(), Qt::white); }

// The frame does not close by itself. A page's FinishSave posts WM_CLOSE to the frame, and this
// hands it on to the window that holds the frame.
void CDlgSystemSetMax::OnClose() {
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_CLOSE);
}

void CDlgSystemSetMax::OnDestroy() {
    if (strip_ && strip_->GetSafeHwnd()) strip_->DestroyWindow();
    strip_.reset();
    // Only the records go; the page objects belong to whoever added them.
    pages_.clear();
    shown_ = -1;
    CDialog::OnDestroy();
}

}  // namespace fdsettings
