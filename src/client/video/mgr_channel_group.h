#pragma once
// The operator's channel groups for polling: named lists of (vehicle id, channel)
// pairs kept per user in "<user data>/VideoPollGroup/GroupInfo.ini" (a little-endian
// binary file despite its name: per group a 36-byte head, name[32] in the ANSI code
// page and int32 count, then count pairs of int32 vehicle id and channel).
//
// GUI thread only. Every edit that changes something rewrites the whole file.
//
//   auto& groups = CMgrChannelGroup::Instance();
//   groups.Load();                          // once after login
//   groups.AddGroup(L"Depot");
//   groups.AddChannel(L"Depot", fleetbase::VehicleId(7), 0);
//   std::vector<ChannelPair> pairs;
//   groups.CopyChannels(L"Depot", pairs);   // what a polling player takes
#include <cstdint>
#include <string>
#include <vector>

#include "channel_group_file.h"
#include "port/ui/portui.h"

namespace portui {
class CTreeCtrl;
}


// The n-th pair of a group (n must be below the pair count).
ChannelPair ChannelGroupGetAt(const ChannelGroup& group, int n);

// Whether a window of the video area polls a group.
class IChannelGroupPolling {
public:
    virtual ~IChannelGroupPolling() = default;
    virtual bool IsGroupPolled(const std::wstring& name) const = 0;
};

class CMgrChannelGroup {
public:
    static CMgrChannelGroup& Instance();
    CMgrChannelGroup() = default;

    // Queries.
    const ChannelGroup* FindGroup(const std::wstring& name) const;
    bool HasChannel(const std::wstring& name, fleetbase::VehicleId vehicleId, int channel) const;
    int GetChannelIndex(const std::wstring& name, fleetbase::VehicleId vehicleId, int channel) const;
    void CopyChannels(const std::wstring& name, std::vector<ChannelPair>& out) const;
    std::wstring GetGroupNameAt(int n) const;
    int GroupCount() const { return int(m_groups.size()); }
    const std::vector<ChannelGroup>& Groups() const { return m_groups; }

    // Edits: kSaved when something changed and the file was rewritten, kUnchanged when
    // nothing changed, kNotSaved when the change was made in memory but the file could
    // not be written (the caller tells the operator; the next edit writes it again).
    enum { kNotSaved = -1, kUnchanged = 0, kSaved = 1 };
    int AddGroup(const std::wstring& name);
    int DelGroup(const std::wstring& name);
    int AddChannel(const std::wstring& name, fleetbase::VehicleId vehicleId, int channel);
    int DelChannel(const std::wstring& name, fleetbase::VehicleId vehicleId, int channel);
    int DelChannelAt(const std::wstring& name, int position);

    // Persistence. Save: the file is replaced whole or left as it was (temp file, fsync,
    // rename); false, and logged, when it could not be written (the folder is not made
    // here). Load appends what the file holds to the store.
    bool Save() const;
    void Load();
    void Clear() { m_groups.clear(); }
    std::string FilePath() const;

    // Trees and menus.
    void FillTree(portui::CTreeCtrl& tree) const;
    void GroupFillTree(portui::CTreeCtrl& tree, portui::HTREEITEM parent, const ChannelGroup& group) const;
    // Inserts "<start|stop polling>:<name>" items from `position` on (advanced past
    // them); the command of the group at store position p is firstId + p. A group
    // reads "stop polling" while the linked video area polls it.
    void AppendGroupMenu(portui::CMenu& menu, int& position, int firstId) const;

    // The video area links itself while it exists (null: no group is polled).
    void LinkPolling(const IChannelGroupPolling* polling) { m_polling = polling; }

    // The stored name of a wide name (ANSI, cut to 31 bytes).
    static std::string StoredName(const std::wstring& name);

private:
    ChannelGroup* Find(const std::wstring& name);
    int Saved() const;
    std::vector<ChannelGroup> m_groups;
    const IChannelGroupPolling* m_polling = nullptr;
};
