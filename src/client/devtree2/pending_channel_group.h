#pragma once
// Seams for what the channel group windows need of the polling channel groups store
// and of the video area (both built by the live video subsystem): the program plugs
// in adaptors over the store and the video area; the defaults keep the groups in
// memory and poll nothing, so the windows work and can be tested on their own.
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "port/ui/portui.h"

namespace devtree2 {

using ChannelPair = std::pair<int, int>;  // vehicle id, channel

// The groups store (names are the stored names: at most 31 bytes in the ANSI code page).
class IChannelGroupStore {
public:
    virtual ~IChannelGroupStore() = default;
    virtual void Load() = 0;
    // Deletes every item of the tree, then a root item per group followed by its pairs.
    virtual void FillTree(portui::CTreeCtrl& tree) = 0;
    virtual bool FindGroup(const std::wstring& name) = 0;
    virtual int AddGroup(const std::wstring& name) = 0;
    virtual int DelGroup(const std::wstring& name) = 0;
    virtual int AddChannel(const std::wstring& name, int devId, int channel) = 0;
    virtual int DelChannelAt(const std::wstring& name, int index) = 0;
    // The n-th pair of a group; {0, 0} when out of range or the group is missing.
    virtual ChannelPair ChannelAt(const std::wstring& name, int index) = 0;
    virtual std::vector<ChannelPair> CopyChannels(const std::wstring& name) = 0;
};
IChannelGroupStore& ChannelGroups();
void SetChannelGroupStore(std::shared_ptr<IChannelGroupStore> store);  // null: the in-memory default

// The text of a pair's tree item (vehicle name " - " channel name); empty when the
// vehicle is unknown or the channel has no name (such a pair gets no item).
QString PairItemText(int devId, int channel);

// The video area's polling, as the channel group windows use it.
struct PollingHooks {
    std::function<bool(const std::wstring& group)> isGroupPolling;
    std::function<int(const std::wstring& group)> startGroupPolling;  // 0: no free window
    std::function<void(const std::wstring& group)> stopGroupPolling;
    std::function<void(ChannelPair pair, const std::wstring& group)> addGroupChannel;
    std::function<void(int index, const std::wstring& group)> removeGroupChannel;
    std::function<void()> checkPollGroups;
    // The current page: stop every live window, then open pair i in window i for the
    // first (number of windows shown) pairs.
    std::function<void(const std::vector<ChannelPair>& pairs)> openOnCurrentPage;
};
PollingHooks& Polling();

// A group name as the store keeps it: converted to the ANSI code page and cut at a
// character boundary so that it fits `maxBytes` bytes; returned as wide text.
std::wstring StoredGroupName(const std::wstring& name, size_t maxBytes = 31);
// The 32-byte drag buffer of a group: the stored name in the ANSI code page, zero-filled.
std::vector<char> GroupDragBytes(const std::wstring& name);

}  // namespace devtree2
