#pragma once
// The channel group windows' view of the polling channel groups (the store of the
// live video area, `CMgrChannelGroup`) and of the video area's polling.
#include <QtCore/QString>

#include <string>
#include <vector>

#include "client/video/channel_group_file.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "port/ui/portui.h"

class CDlgPanePreview;

namespace devtree_dialogs {

// The channel group windows' video area (the session's live video area).
class IChannelGroupVideo {
public:
    virtual ~IChannelGroupVideo() = default;
    // The session's video area; null while there is none.
    virtual CDlgPanePreview* Preview() = 0;
};

using ChannelPair = ::ChannelPair;  // the channel's vehicle and the channel

// Deletes every item of the tree, then a root item per stored group followed by its
// pairs; a pair's item keeps the pair's index + 1, so that a pair left out (an
// unknown vehicle, a channel without a name) does not shift the others.
void FillGroupTree(portui::CTreeCtrl& tree);
// The n-th pair of a group; vehicle 0, channel 0 when out of range or the group is missing.
ChannelPair GroupChannelAt(const std::wstring& name, int index);
std::vector<ChannelPair> GroupChannels(const std::wstring& name);

// The current page of `area` (null: nothing): every live window stops, then pair i
// opens in window i for the first (number of windows of the page) pairs.
void OpenOnCurrentPage(CDlgPanePreview* area, const std::vector<ChannelPair>& pairs);

// The text of a pair's tree item (vehicle name " - " channel name); empty when the
// vehicle is unknown or the channel has no name (such a pair gets no item).
QString PairItemText(fleetbase::VehicleId vehicle, int channel);

// A group name as the store keeps it: converted to the ANSI code page and cut at a
// character boundary so that it fits `maxBytes` bytes; returned as wide text.
std::wstring StoredGroupName(const std::wstring& name, size_t maxBytes = 31);
// The 32-byte drag buffer of a group: the stored name in the ANSI code page, zero-filled.
std::vector<char> GroupDragBytes(const std::wstring& name);

}  // namespace devtree_dialogs
