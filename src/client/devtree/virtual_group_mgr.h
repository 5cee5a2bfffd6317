#pragma once
// Virtual groups: operator-side lists of vehicles shown as extra branches at the top
// of the device tree (attention list, vehicles in alarm, a stored list). Members are
// kept by vehicle id across fleet reloads; stored groups survive restarts in the
// tree information file.
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <utility>
#include <vector>
#include <memory>
#include <string>

#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/static_object.h"
#include "foundation/mutex_lock.h"
#include "port/ui/portui.h"

namespace fddevtree {

using FleetHandle = uint32_t;

inline constexpr int kGroupAttention = 1, kGroupAlarm = 2, kGroupStored = 3;

struct VirtualGroup {
    std::map<fleetbase::VehicleId, portui::HTREEITEM> members;  // member -> its item (0: none)
    std::list<fleetbase::VehicleId> order;                      // the members, oldest first
    portui::HTREEITEM item = nullptr;          // the branch (null: not shown)
    int cap = 0;                               // 0: no limit
    QString name;
    bool shown = false;
    bool stored = false;
    int number = 0;
};

class CVirtualGroupMgr : public fdui::CStaticObject<CVirtualGroupMgr> {
public:
    CVirtualGroupMgr();
    ~CVirtualGroupMgr() override;

    void Init();
    void UnInit();
    bool IsInitialised() const { return !groups_.empty(); }

    VirtualGroup* FindGroup(int number);
    portui::HTREEITEM FindMember(int number, FleetHandle vehicle);
    void AddMember(portui::CTreeCtrl* tree, int number, FleetHandle vehicle);
    // AddMember for each vehicle in turn, with the same members, order and items as
    // the single calls leave, but each item made or deleted at most once.
    void AddMembers(portui::CTreeCtrl* tree, int number, const std::vector<FleetHandle>& vehicles);
    // The same with each vehicle's id known already: (id, vehicle). `insertItem`,
    // when given, makes a member's item under the branch in place of InsertDevItem
    // (a caller that has read the vehicle's icon and name already).
    using MemberItemMaker =
        std::function<portui::HTREEITEM(portui::HTREEITEM branch, fleetbase::VehicleId id, FleetHandle vehicle)>;
    void AddMembers(portui::CTreeCtrl* tree, int number, std::vector<std::pair<fleetbase::VehicleId, FleetHandle>> vehicles,
                    const MemberItemMaker& insertItem = {});
    void RemoveMember(portui::CTreeCtrl* tree, int number, FleetHandle vehicle);
    void UpdateMemberIcons(portui::CTreeCtrl* tree, int number, FleetHandle vehicle);
    void UpdateTreeIcons(portui::CTreeCtrl* tree, int number, FleetHandle vehicle, bool checked);
    void ResetItems(int number);
    void ShowGroups(portui::CTreeCtrl* tree, int number);
    int FindGroupOfItem(int number, portui::HTREEITEM item) const;

    void LoadGroup(VirtualGroup& group);
    void SaveGroup(const VirtualGroup& group);
    // Member ids of a stored text: decimal ids joined by ","; a text that reached
    // `cutAt` characters (a capped read) loses its partial last id.
    static std::list<fleetbase::VehicleId> ParseMembers(const std::wstring& text, size_t cutAt = 0);

private:
    VirtualGroup& Create(int number, const QString& name, bool stored, int cap);
    void RemoveLocked(portui::CTreeCtrl* tree, VirtualGroup& g, fleetbase::VehicleId vehicle);
    portui::HTREEITEM CreateBranch(portui::CTreeCtrl* tree, VirtualGroup& g);
    void SetBranchText(portui::CTreeCtrl* tree, const VirtualGroup& g);
    std::wstring ReadStored(int number) const;

    std::map<int, std::unique_ptr<VirtualGroup>> groups_;
    CMutexLock lock_;
    std::wstring treeInfoPath_;
};

}  // namespace fddevtree
