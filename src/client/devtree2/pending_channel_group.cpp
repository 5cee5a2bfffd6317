/*
 * Keeps named lists of vehicle and channel pairs in memory and gives the channel group windows one
 * place to reach them. Callers go through ChannelGroups(), which reads the slot held by Store(),
 * so a store plugged in later serves the calls that follow. Groups stay in the order they were
 * added, and a pair is addressed by its index within its group. PairItemText decides whether a
 * pair appears in the tree, while StoredGroupName shortens names both for storing and for the drag
 * buffer.
 */
#include "client/devtree2/pending_channel_group.h"

#include <algorithm>

#include "client/devtree2/dt2_util.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

using namespace portui;

namespace devtree2 {
namespace {

// The groups in memory only (no file).
class CMemChannelGroups final : public IChannelGroupStore {
public:
    void Load() override {}
    void FillTree(CTreeCtrl& tree) override {
        tree.DeleteAllItems();
        for (const auto& g : groups_) {
            HTREEITEM item = tree.InsertItem(Q(g.name), TVI_ROOT, TVI_LAST);
            // each channel item keeps its pair's index + 1, so that a pair left out
            // (an unknown vehicle, a channel without a name) does not shift the others
            for (size_t i = 0; i < g.pairs.size(); ++i) {
                const QString text = PairItemText(g.pairs[i].first, g.pairs[i].second);
                // With three pairs whose second has no text, the two items carry 1 and 3;
                // subtracting 1 gives the index that ChannelAt and DelChannelAt expect.
                if (!text.isEmpty()) tree.SetItemData(tree.InsertItem(text, 5, 5, item, TVI_LAST), UINT_PTR(i + 1));
            }
        }
    }
    bool FindGroup(const std::wstring& name) override { return Find(name) != nullptr; }
    int AddGroup(const std::wstring& name) override {
        if (Find(name)) return 0;
        groups_.push_back({StoredGroupName(name), {}});
        return 1;
    }
    int DelGroup(const std::wstring& name) override {
        auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.name == name; });
        if (it == groups_.end()) return 0;
        groups_.erase(it);
        return 1;
    }
    int AddChannel(const std::wstring& name, int dev, int chn) override {
        Group* g = Find(name);
        // A missing group and a pair already in the group both answer 0.
        if (!g || std::find(g->pairs.begin(), g->pairs.end(), ChannelPair{dev, chn}) != g->pairs.end()) return 0;
        g->pairs.emplace_back(dev, chn);
        return 1;
    }
    int DelChannelAt(const std::wstring& name, int index) override {
        Group* g = Find(name);
        if (!g || index < 0 || size_t(index) >= g->pairs.size()) return 0;
        // Later pairs move down by one, so the item data of a tree filled earlier no longer
        // matches until FillTree runs again.
        g->pairs.erase(g->pairs.begin() + index);
        return 1;
    }
    ChannelPair ChannelAt(const std::wstring& name, int index) override {
        Group* g = Find(name);
        return g && index >= 0 && size_t(index) < g->pairs.size() ? g->pairs[size_t(index)] : ChannelPair{0, 0};
    }
    std::vector<ChannelPair> CopyChannels(const std::wstring& name) override {
        Group* g = Find(name);
        return g ? g->pairs : std::vector<ChannelPair>{};
    }

private:
    struct Group {
        std::wstring name;
        std::vector<ChannelPair> pairs;
    };
    // The pointer leads into groups_, so it holds only until a group is added or deleted.
    Group* Find(const std::wstring& name) {
        for (auto& g : groups_)
            if (g.name == name) return &g;
        return nullptr;
    }
    std::vector<Group> groups_;
};

std::shared_ptr<IChannelGroupStore>& Store() {
    static std::shared_ptr<IChannelGroupStore> store = std::make_shared<CMemChannelGroups>();
    return store;
}

}  // namespace

IChannelGroupStore& ChannelGroups() { return *Store(); }
void SetChannelGroupStore(std::shared_ptr<IChannelGroupStore> store) {
    // A null argument starts a new, empty store; groups of the previous one are not carried over.
    // References taken earlier from ChannelGroups() do not keep the old store alive.
    Store() = store ? std::move(store) : std::make_shared<CMemChannelGroups>();
}

PollingHooks& Polling() {
    static PollingHooks hooks;
    return hooks;
}

QString PairItemText(int devId, int channel) {
    const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(devId);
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
        // With 30 of 31 bytes used, a two-byte character ends the loop, even if a shorter one
        // follows it.
        if (bytes + len > maxBytes) break;
        out += ch;
        bytes += len;
        i += n;
    }
    return out;
}

std::vector<char> GroupDragBytes(const std::wstring& name) {
    // The default limit of 31 bytes leaves the last byte zero: a 5-byte name is followed by 27
    // zeros.
    std::vector<char> out(32, 0);
    const std::string ansi = port::WideToAnsi(StoredGroupName(name));
    std::copy(ansi.begin(), ansi.end(), out.begin());
    return out;
}

}  // namespace devtree2
