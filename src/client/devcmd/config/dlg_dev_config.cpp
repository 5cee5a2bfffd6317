/*
 * Builds the modal configuration frame and ties its three child windows together. OnCreateEx makes
 * the page and then the tree, OnInitDialog derives the frame and child sizes from the page and
 * adds the search box, and OnDestroy takes all three down. A choice in the search box passes
 * through the frame to the tree, which in turn notifies the page it was given. The page number is
 * read in OnCreateEx, so SetActivePage has to come before DoModal.
 */
#include "dlg_dev_config.h"

#include "client/controls/dlg_dev_combobox.h"
#include "dlg_oil_resistance.h"
#include "foundation/language.h"

namespace fdcfg {

using namespace portui;

namespace {

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

// Runs inside the constructor's base initializer, so the template is registered before the base
// class receives its id; the static keeps later frames from registering it again.
UINT FrameTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgDevConfig::IDD, 300, 200, QString(), DS_POPUP_FRAMELESS, {}});
        return true;
    }();
    (void)done;
    return CDlgDevConfig::IDD;
}

constexpr int kTreeLeft = 2, kTreeTop = 60, kTreeWidth = 200, kComboHeight = 20, kComboGap = 21;

}  // namespace

CDlgDevConfig::CDlgDevConfig(CWnd* parent) : fdui::CDlgPopupBase(FrameTemplate(), parent) {
    // the search box's choice goes on to the tree, which selects that vehicle
    for (UINT m : {WM_DEVCOMBO_SELCHANGE, WM_DEVCOMBO_SELENDOK})
        MapMessage(m, [this, m](WPARAM w, LPARAM l) {
            if (tree_ && tree_->GetSafeHwnd()) tree_->PostMessage(m, w, l);
            return LRESULT(0);
        });
}

CDlgDevConfig::~CDlgDevConfig() = default;

int CDlgDevConfig::OnCreateEx(void* createParams) {
    const int result = fdui::CDlgPopupBase::OnCreateEx(createParams);
    if (pageNumber_ == kPageOilResistance && !page_) {
        auto page = std::make_unique<CDlgOilResistance>(this);
        if (page->Create(CDlgOilResistance::IDD, this)) {
            page->ShowWindow(SW_SHOW);
            page_ = std::move(page);
        }
    }
    if (!tree_) {
        auto tree = std::make_unique<CDlgDevTree>(this);
        if (tree->Create(this)) {
            tree->ShowWindow(SW_SHOW);
            // The tree gets a raw pointer to the page, hence the page is made first; it is null
            // when no page was created.
            tree->SetNotify(page_.get());
            tree_ = std::move(tree);
        }
    }
    return result;
}

BOOL CDlgDevConfig::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    // sized from the page: an empty frame takes the template's page size
    QRect pageRect(0, 0, 560, 420);
    if (page_ && page_->GetSafeHwnd()) pageRect = page_->GetClientRect();
    const int w = pageRect.width(), h = pageRect.height();
    const QRect win = GetWindowRect();
    // With the fallback 560 x 420 the frame becomes 710 x 470, the tree 390 high and the page 503
    // x 430.
    MoveWindow(win.left(), win.top(), w + 150, h + 50);
    if (tree_ && tree_->GetSafeHwnd()) tree_->MoveWindow(kTreeLeft, kTreeTop, kTreeWidth, std::max(0, h - 30));
    if (page_ && page_->GetSafeHwnd()) page_->MoveWindow(204, 30, std::max(0, w - 57), h + 10);
    if (pageNumber_ == kPageOilResistance) SetWindowText(Tx(27086));
    if (!combo_) {
        combo_ = std::make_unique<CDlgDevCombobox>(RGB(255, 255, 255));
        if (combo_->Create(IDD_DLG_DEV_COMBOBOX, this)) {
            combo_->MoveWindow(kTreeLeft, kTreeTop - kComboGap, kTreeWidth, kComboHeight);
            combo_->ShowWindow(SW_SHOW);
        } else {
            combo_.reset();
        }
    }
    CenterWindow();
    return TRUE;
}

void CDlgDevConfig::OnDestroy() {
    fdui::CDlgPopupBase::OnDestroy();
    for (CWnd* w : std::initializer_list<CWnd*>{tree_.get(), page_.get(), combo_.get()})
        if (w && w->GetSafeHwnd()) w->DestroyWindow();
    // The tree goes before the page because it was handed the page's raw pointer.
    tree_.reset();
    page_.reset();
    combo_.reset();
}

int RunDevConfigFuel(CWnd* parent) {
    CDlgDevConfig dlg(parent);
    dlg.SetActivePage(CDlgDevConfig::kPageOilResistance);
    return int(dlg.DoModal());
}

}  // namespace fdcfg
