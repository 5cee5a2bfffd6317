#pragma once
// The status categories of the vehicle statistics popup: which vehicles belong to a
// category and the texts of a vehicle's row in the category's list.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "fleetbase/fleet/common_fleet.h"

namespace devtree_dialogs {

inline constexpr int kCostCategories = 9;

// The list of a category: 0 the running-state list (1258), 1 the short list (1257),
// 2 the lost-device list (1259).
int CostListOf(int category);
// The row texts of `vehicle` in `category` (visible columns, then the status word and
// the key); empty when the vehicle does not belong there.
QStringList CostRowTexts(int category, FleetHandle vehicle, int number);
bool InCostCategory(int category, FleetHandle vehicle);
// A lost duration: empty for 0 or less, "%d <day> %02d:%02d:%02d" from one day on,
// else "%02d:%02d:%02d".
QString FormatLostDuration(int seconds, const QString& dayText);

}  // namespace devtree_dialogs
