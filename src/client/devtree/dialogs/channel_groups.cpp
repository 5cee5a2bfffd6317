/*
 * Shows the stored channel groups in a tree and opens a group's channels on the current video
 * page. FillGroupTree builds the items with PairItemText, and GroupChannelAt or GroupChannels turn
 * a group name back into pairs, which OpenOnCurrentPage plays. Groups are looked up by name in the
 * shared CMgrChannelGroup on each call, and pairs are handed out as copies.
 */
#include "channel_groups.h"

#include <algorithm>

#include "client/devtree/pane_links.h"
#include "dialogs_util.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/dlg_pane_view.h"
#include "client/video/mgr_channel_group.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/codepage.h"

using namespace portui;

namespace devtree_dialogs {

namespace {

// The name may fill all 32 bytes without a NUL, hence the bounded length.
std::wstring NameOf(const ChannelGroup& g) { return port::AnsiToWide(std::string(g.name, strnlen(g.name, 32))); }

}  // namespace

void FillGroupTree(CTreeCtrl& tree) {
    tree.DeleteAllItems();
    for (const ChannelGroup& g : CMgrChannelGroup::Instance().Groups()) {
        HTREEITEM item = tree.InsertItem(Q(NameOf(g)), TVI_ROOT, TVI_LAST);
        for (size_t i = 0; i < g.pairs.size(); ++i) {
            const QString text = PairItemText(g.pairs[i].vehicle, g.pairs[i].channel);
            // GroupChannelAt takes the zero-based index, one less than the number stored here.
            if (!text.isEmpty()) tree.SetItemData(tree.InsertItem(text, 5, 5, item, TVI_LAST), UINT_PTR(i + 1));
        }
    }
}

ChannelPair GroupChannelAt(const std::wstring& name, int index) {
    const ChannelGroup* g = CMgrChannelGroup::Instance().FindGroup(name);
    // The negative test must precede the cast, which would turn -1 into a huge index.
    if (!g || index < 0 || size_t(index) >= g->pairs.size()) return {};
    return g->pairs[size_t(index)];
}

std::vector<ChannelPair> GroupChannels(const std::wstring& name) {
    std::vector<ChannelPair> out;
    if (const ChannelGroup* g = CMgrChannelGroup::Instance().FindGroup(name))
        out = g->pairs;
    return out;
}

void OpenOnCurrentPage(CDlgPanePreview* area, const std::vector<ChannelPair>& pairs) {
    CDlgPaneView* page = area ? area->GetCurPageView() : nullptr;
    if (!page) return;
    page->StopAllPreview();
    // A negative window count becomes 0 instead of a huge size_t. Six pairs on a page of 4 windows
    // open the first 4.
    const size_t n = std::min(pairs.size(), size_t(std::max(0, page->WindowCount())));
    for (size_t i = 0; i < n; ++i) page->StartPreviewAt(pairs[i].vehicle, pairs[i].channel, int(i));
}

QString PairItemText(fleetbase::VehicleId vehicle, int channel) {
    const FleetHandle v = fleetbase::VehicleHandle(vehicle);
    if (!v) return {};
    const QString chn = Q(COMMONVEHICLE_GetDevStr(v, 3, channel));
    if (chn.isEmpty()) return {};
    return Q(COMMONVEHICLE_GetDevStr(v, 1)) + QStringLiteral(" - ") + chn;
}

std::wstring StoredGroupName(const std::wstring& name, size_t maxBytes) {
    std::wstring out;
    size_t bytes = 0;
    // character by character (a surrogate pair stays whole), stopping before the one that no longer fits
    for (size_t i = 0; i < name.size();) {
        size_t n = 1;
        if (sizeof(wchar_t) == 2 && name[i] >= 0xD800 && name[i] < 0xDC00 && i + 1 < name.size()) n = 2;
        const std::wstring ch = name.substr(i, n);
        const size_t len = port::WideToAnsi(ch).size();
        // Ends the name rather than skipping the character: with 30 of 31 bytes used, a two-byte
        // character stops it, even if a one-byte character follows.
        if (bytes + len > maxBytes) break;
        out += ch;
        bytes += len;
        i += n;
    }
    return out;
}

// The copy relies on the default limit of 31 bytes in StoredGroupName, which keeps it inside the
// 32-byte buffer and leaves a closing zero. Change the two sizes together.
std::vector<char> GroupDragBytes(const std::wstring& name) {
    std::vector<char> out(32, 0);
    const std::string ansi = port::WideToAnsi(StoredGroupName(name));
    std::copy(ansi.begin(), ansi.end(), out.begin());
    return out;
}

}  // namespace devtree_dialogs
