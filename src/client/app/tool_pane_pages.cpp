/*
 * Owns three child pages of the tool pane and keeps at most one showing. Create makes them hidden,
 * and Place then picks one by pane number. Destroy serves the destructor, a repeated Create and a
 * failed one.
 */
#include "tool_pane_pages.h"

#include <QtWidgets/QWidget>

using namespace portui;

CToolPanePages::CToolPanePages() = default;

CToolPanePages::~CToolPanePages() { Destroy(); }

bool CToolPanePages::Create(CWnd* toolPane) {
    Destroy();
    if (!toolPane) return false;
    ptz_ = std::make_unique<CDlgPanePtz>(toolPane);
    color_ = std::make_unique<CDlgPaneColor>(toolPane);
    voip_ = std::make_unique<CDlgVoIP>(toolPane);
    // The && stops at the first failure, so Destroy may meet pages without a window.
    const bool ok = ptz_->Create(CDlgPanePtz::kTemplateId, toolPane) &&
                    color_->Create(CDlgPaneColor::kTemplateId, toolPane) && voip_->Create(IDD_DLG_VOIP, toolPane);
    if (!ok) {
        Destroy();
        return false;
    }
    for (CWnd* w : std::initializer_list<CWnd*>{ptz_.get(), color_.get(), voip_.get()}) w->ShowWindow(SW_HIDE);
    return true;
}

void CToolPanePages::Destroy() {
    // The windows go before any page object is freed, in reverse order of making.
    for (CWnd* w : std::initializer_list<CWnd*>{voip_.get(), color_.get(), ptz_.get()})
        if (w && w->GetSafeHwnd()) w->DestroyWindow();
    voip_.reset();
    color_.reset();
    ptz_.reset();
    shown_ = 0;
}

void CToolPanePages::Place(int pane, const QRect& page) {
    struct Page {
        int pane;
        CWnd* wnd;
    };
    const Page pages[] = {{kPanePtz, ptz_.get()}, {kPaneColor, color_.get()}, {kPaneTalk, voip_.get()}};
    shown_ = 0;
    for (const Page& p : pages) {
        if (!p.wnd || !p.wnd->GetSafeHwnd()) continue;
        // With pane 11 the colour page shows and shown_ becomes 11; pane 9 or an empty area hides
        // all three and leaves 0.
        if (p.pane == pane && !page.isEmpty()) {
            p.wnd->MoveWindow(page.x(), page.y(), page.width(), page.height());
            p.wnd->ShowWindow(SW_SHOW);
            if (QWidget* w = p.wnd->widget()) w->raise();  // over the status page below
            shown_ = pane;
        } else {
            p.wnd->ShowWindow(SW_HIDE);
        }
    }
}
