#pragma once
// Small helpers the device command windows share: language texts, the device-node
// drag format, the record log edit and the rows' device-id index.
#include <QtCore/QString>

#include <unordered_set>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "foundation/language.h"
#include "port/ui/portui.h"

namespace fddevcmd {

inline QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
// A language text with its first "%d" replaced by `n`.
QString TxNumber(int id, int n);
// The clipboard format of device tree nodes ({int32 kind, int32 id}).
portui::UINT DevNodeDragFormat();

// An array the common library made, as a vector (the array is released).
std::vector<FleetHandle> TakeArray(FleetHandle* list, int count);
// The vehicle ids a target names: kind 1 every vehicle (of the device types in
// `allTypes`), 2 a group's vehicles, 3 the one vehicle `id`, 4 a virtual group's
// members in their order; online vehicles only for kinds 1 and 2.
std::vector<int> TargetVehicleIds(int kind, int id, int allTypes);
// Appends a time-stamped entry to a multi-line edit (the record log's rules) and
// scrolls it to its end.
void AppendRecordLog(portui::CWnd* edit, const QString& text);
// Deletes the selected rows of a list, last to first, or all of them; keeps the
// index of listed values (item data) in step.
void DeleteListRows(portui::CListCtrl& list, bool all, std::unordered_set<int>* index);
// The right-click menu of a target list: remove selected (32951) and remove all
// (32952); nothing on an empty list. The command goes to `owner`.
void ShowRemoveMenu(portui::CListCtrl& list, portui::CWnd* owner);

inline constexpr portui::UINT kCmdRemoveSelected = 32951, kCmdRemoveAll = 32952;

}  // namespace fddevcmd
