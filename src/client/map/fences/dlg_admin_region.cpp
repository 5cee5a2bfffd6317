/*
 * Lets the user pick administrative regions in a tree and lists the regions shown on the map. The
 * region manager singleton holds the pick; the tree is marked from it once, and the list asks it
 * for each cell when painting. A tick arrives as WM_REGION_CHECK in OnCheck, which changes the
 * manager's selection, then sets the list's new row count and tells the event pane.
 */
#include "dlg_admin_region.h"

#include "fences_common.h"
#include "client/map/admin_region_mgr.h"
#include "foundation/controls/resource_table.h"
#include "port/codepage.h"

using namespace portui;
using fenceui::Text;

namespace {

constexpr UINT kTree = 1221, kList = 1594;

bool RegisterTemplate() {
    RegisterDialogTemplate({IDD_DLG_ADMIN_REGION, 460, 280, QString(), DS_POPUP_FRAMELESS, {
        {kTree, CtlKind::Tree, QString(), 6, 22, 150, 252},
        {kList, CtlKind::List, QString(), 162, 22, 292, 252, LVS_OWNERDATA | LVS_SHOWSELALWAYS}}});
    return true;
}

QString RegionName(const _tagAdministrativeRegions* r) {
    return r ? QString::fromStdU16String(std::u16string(r->szName, std::char_traits<char16_t>::length(r->szName)))
             : QString();
}

}  // namespace

// The comma expression registers the template before the base constructor gets its ID.
CDlgAdministrativeRegion::CDlgAdministrativeRegion(IRegionListLinks* links, CWnd* parent)
    : CDlgPopupBase((RegisterTemplate(), IDD_DLG_ADMIN_REGION), parent), links_(links) {
    MapMessage(WM_REGION_CHECK, [this](WPARAM w, LPARAM l) { return OnCheck(w, l); });
    // The list is created with LVS_OWNERDATA and stores no text, so each visible cell is requested
    // here.
    MapNotify(kList, LVN_GETDISPINFO, [](NMHDR* h) {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(h);
        info->item.pszText = CellText(info->item.iItem, info->item.iSubItem);
        return LRESULT(0);
    });
}

CDlgAdministrativeRegion::~CDlgAdministrativeRegion() = default;

// The row is an index into the manager's shown regions, not a region ID. A row without a region
// and the columns 4 and 5 give an empty text.
QString CDlgAdministrativeRegion::CellText(int row, int column) {
    auto& mgr = CAdministrativeRegionMgr::Instance();
    const _tagAdministrativeRegions* r = mgr.GetSelRegion(row);
    if (!r) return {};
    QString text;
    // Zero-filled and passed with a length of 255, so the last byte stays 0 as a terminator.
    char buffer[256] = {};
    switch (column) {
    case 0: text = QString::number(r->nID); break;
    case 1: text = RegionName(r); break;
    case 2:
        mgr.GetRegionLngText(r->nID, buffer, 255);
        text = QString::fromStdWString(port::AnsiToWide(buffer));
        break;
    case 3:
        mgr.GetRegionLatText(r->nID, buffer, 255);
        text = QString::fromStdWString(port::AnsiToWide(buffer));
        break;
    default: break;
    }
    return text.left(254);
}

BOOL CDlgAdministrativeRegion::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetWindowText(Text(69120));
    tree_.SubclassDlgItem(kTree, this);
    tree_.m_uCheckMsg = WM_REGION_CHECK;
    const QImage strip = fdui::LoadResourceImage(139);
    if (!strip.isNull()) {
        checks_.Create(13, strip.height());
        checks_.Add(strip, RGB(255, 255, 255));
        tree_.SetImageList(&checks_, TVSIL_STATE);
    }
    list_.SubclassDlgItem(kList, this);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    list_.InsertColumn(0, QStringLiteral("ID"), LVCFMT_LEFT, 55);
    list_.InsertColumn(1, Text(69101), LVCFMT_LEFT, 60);
    list_.InsertColumn(2, Text(69403), LVCFMT_LEFT, 120);
    list_.InsertColumn(3, Text(69404), LVCFMT_LEFT, 120);
    list_.InsertColumn(4, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    list_.InsertColumn(5, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    FillTree();
    // The selection lives in the manager, so regions picked earlier appear as soon as the window
    // opens.
    list_.SetItemCountEx(CAdministrativeRegionMgr::Instance().GetSelRegionCount());
    return TRUE;
}

void CDlgAdministrativeRegion::FillTree() {
    auto& mgr = CAdministrativeRegionMgr::Instance();
    const UINT saved = tree_.m_uCheckMsg;
    tree_.m_uCheckMsg = 0;  // marking the pick is no change of it
    const HTREEITEM root = tree_.InsertItem(QStringLiteral("CHINA"));
    // The root carries 0, the same ID that yields the top-level regions below, so a tick on the
    // root reaches OnCheck as region 0.
    tree_.SetItemData(root, 0);
    auto mark = [this](HTREEITEM item, int index) {
        // The state image index sits in bits 12 to 15 of the item state: index 2 becomes 0x2000.
        tree_.SetItemState(item, UINT(index) << 12, TVIS_STATEIMAGEMASK);
    };
    int topChecked = 0, topPartly = 0, topCount = 0;
    CAdministrativeRegionMgr::RegionMap tops;
    mgr.GetChildRegions(0, tops);
    for (const auto& [id, top] : tops) {
        const HTREEITEM item = tree_.InsertItem(RegionName(top), root);
        tree_.SetItemData(item, UINT_PTR(id));
        CAdministrativeRegionMgr::RegionMap children;
        mgr.GetChildRegions(id, children);
        int checked = 0;
        for (const auto& [cid, child] : children) {
            const HTREEITEM c = tree_.InsertItem(RegionName(child), item);
            tree_.SetItemData(c, UINT_PTR(cid));
            const bool on = mgr.IsSelCity(cid);
            mark(c, on ? fdui::kTreeChecked : fdui::kTreeUnchecked);
            checked += on;
        }
        // With five children, five picked give checked, three give partly checked and none gives
        // unchecked. A region without children shows as unchecked.
        const int index = children.empty() || checked == 0 ? fdui::kTreeUnchecked
                          : checked == int(children.size()) ? fdui::kTreeChecked
                                                            : fdui::kTreePartlyChecked;
        mark(item, index);
        ++topCount;
        topChecked += index == int(fdui::kTreeChecked);
        // Counts fully checked regions too. With one of three top regions checked, topChecked is 1
        // and topPartly is 1, so the root becomes partly checked.
        topPartly += index != int(fdui::kTreeUnchecked);
    }
    mark(root, topCount && topChecked == topCount ? fdui::kTreeChecked
               : topPartly                         ? fdui::kTreePartlyChecked
                                                   : fdui::kTreeUnchecked);
    tree_.Expand(root, TVE_EXPAND);
    tree_.m_uCheckMsg = saved;
}

// Only a full tick or its removal changes the selection; a partly checked state is ignored. The
// leaves decide what is shown, while the ID of the ticked item itself is saved as the pick.
LRESULT CDlgAdministrativeRegion::OnCheck(WPARAM item, LPARAM state) {
    if (state != LPARAM(fdui::kTreeChecked) && state != LPARAM(fdui::kTreeUnchecked)) return 0;
    auto& mgr = CAdministrativeRegionMgr::Instance();
    const int id = int(tree_.GetItemData(reinterpret_cast<HTREEITEM>(item)));
    CAdministrativeRegionMgr::RegionMap leaves;
    mgr.GetLeafRegionIds(id, leaves);
    int shown;
    if (state == LPARAM(fdui::kTreeChecked)) {
        shown = mgr.AddSelRegions(leaves);
        mgr.SelectCity(id);
    } else {
        shown = mgr.RemoveSelRegions(leaves);
        mgr.UnselectCity(id);
    }
    list_.SetItemCountEx(shown, LVSICF_NOINVALIDATEALL);
    // The count call leaves the old rows on screen, so the repaint is what makes the list fetch
    // the changed texts.
    list_.Invalidate();
    if (links_) links_->RegionsChanged(shown);
    return 0;
}

// Only hides the window, which keeps its tree and list for the next showing.
void CDlgAdministrativeRegion::OnCancel() { ShowWindow(SW_HIDE); }
