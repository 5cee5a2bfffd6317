#pragma once
// Small helpers the device command windows share: language texts, the device-node
// drag format, the record log edit and the rows' device-id index.
#include <QtCore/QString>

#include <functional>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "client/devcmd/cmd_target.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/language.h"
#include "port/ui/portui.h"

namespace fddevcmd {

// "The text takes %d bytes ...; ... at most %d bytes. Nothing was sent."
inline constexpr int kTextTooLong = 40063;
// "%s holds a character that cannot be sent as typed ... Nothing was sent."
inline constexpr int kTextNotExact = 40090;
// Field names of the refusals: the text, the short message, the dispatch text, the name.
inline constexpr int kFieldText = 40091, kFieldShortMessage = 40092, kFieldDispatchText = 40093, kFieldName = 40094;
// "%s takes %d bytes; at most %d can be sent. Nothing was sent."
inline constexpr int kFieldTooLong = 40095;

inline QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
// A language text with its first "%d" replaced by `n`.
QString TxNumber(int id, int n);
// The text with its "%d" replaced by the numbers in order.
QString TxNumbers(int id, std::initializer_list<long long> numbers);
// Why a field's text is not sent, or empty when it goes as typed: a character its
// encoding cannot hold (the field named), else too long (`needed` bytes of `limit`;
// the text window's own words for kFieldText).
QString FieldRefusal(int fieldName, bool exact, size_t needed, size_t limit);
// The clipboard format of device tree nodes ({int32 kind, int32 id}).
portui::UINT DevNodeDragFormat();

// An array the common library made, as a vector (the array is released).
std::vector<FleetHandle> TakeArray(FleetHandle* list, int count);
// The vehicles a target names: the fleet's (of the device types in `allTypes`) and a
// group's online vehicles, a virtual group's members in their order, the vehicle, or
// the vehicle a device is mounted in (none for a device of no known vehicle).
std::vector<fleetbase::VehicleId> TargetVehicles(const CmdTarget& target, int allTypes);
// Appends a time-stamped entry to a multi-line edit (the record log's rules) and
// scrolls it to its end.
void AppendRecordLog(portui::CWnd* edit, const QString& text);
// Deletes the selected rows of a list, last to first, or all of them; keeps the
// index of listed identities (the rows' item data) in step.
void DeleteListRows(portui::CListCtrl& list, bool all, const std::function<void(portui::UINT_PTR)>& unlisted);
template <class Id>
void DeleteListRows(portui::CListCtrl& list, bool all, std::unordered_set<Id>* index) {
    if (all && index) index->clear();
    DeleteListRows(list, all, [index](portui::UINT_PTR data) {
        if (index) index->erase(Id(int32_t(data)));
    });
}
// The right-click menu of a target list: remove selected (32951) and remove all
// (32952); nothing on an empty list. The command goes to `owner`.
void ShowRemoveMenu(portui::CListCtrl& list, portui::CWnd* owner);

// A window's bottom row kept whole: the buttons (in their order, left to right) grow
// to their captions and line up `edge` pixels before the right edge; a note at
// the row's left (0: none) grows to its text; the window widens, and the controls that
// spanned it widen with it, when the row needs more room than it has. Hidden controls
// are left alone. Call after the texts are set.
void FitBottomRow(portui::CWnd& dialog, portui::UINT note, const std::vector<portui::UINT>& buttons, int edge = 10);

// A browse button after its path edit grows leftwards to its caption; the edit gives
// way by as much.
void FitBrowseButton(portui::CWnd& dialog, portui::UINT edit, portui::UINT button);
// A label grows to its text; the controls after it on its row (ids) move along.
void FitLabel(portui::CWnd& dialog, portui::UINT label, const std::vector<portui::UINT>& after);
// A list column at least as wide as its heading (a hidden column stays hidden).
void FitColumnToHeader(portui::CListCtrl& list, int column);

inline constexpr portui::UINT kCmdRemoveSelected = 32951, kCmdRemoveAll = 32952;

}  // namespace fddevcmd
