#pragma once
// Free helpers of the client that every subsystem calls: list-control helpers, a
// number reader for short reply texts, the picture path of a map marker, a stored key
// frame converted to JPEG, a vehicle record converted to a vehicle-device relation
// record, and the polygon of a map area from its coordinate texts.
#include <cstdio>
#include <string>
#include <vector>

#include "fleetbase/fleet/gps_records.h"
#include "port/ui/portui.h"

namespace fdclient {

// Widens the column to fill the list's client width beyond the columns before it;
// never narrows it.
void FitListColumnWidth(portui::CListCtrl* list, int column);
// The first selected row, -1 when none is.
int GetListCurSel(const portui::CListCtrl* list);

// The integer of the member named by `key` in a reply text. The key is written as the
// callers know it: the member's name in quotes, possibly followed by the colon
// ("\"port\"" or "\"port\":"). The text is read as JSON; a number or a quoted number
// gives 1 and the value. A text that is not JSON is scanned: the key, a colon, blanks,
// an optional quote, then the decimal digits. 0 when the key or a number is missing.
int ParseIntAfterKey(const char* text, const char* key, int* value);

// "<marker picture folder>/<id>.jpg".
std::wstring GetMarkerPicturePath(int markerId);

// The program's one private folder (mode 0700, with a trailing '/') for the files of
// snapshots, made on first use under the data root's "tmp" folder (again when it was
// removed); empty when it cannot be made. It goes with what is left in it when the
// program ends, or with RemoveSnapshotFolder.
std::string SnapshotFolder();
void RemoveSnapshotFolder();
// A new private file "<prefix>XXXXXX<suffix>" in that folder; empty on failure.
std::string MakeSnapshotTempFile(const std::string& prefix, const std::string& suffix);

// A stored key frame (00 00 00 01 start code first) converted to a JPEG file in the
// program's private temporary folder; 1 and its path in `jpegPath`, else 0. The
// intermediate picture never stays on disk, and nothing is left behind on failure;
// the JPEG belongs to the caller.
int IFrameFileToJpeg(std::FILE* file, std::string* jpegPath);
// The program's private temporary folder (made with owner-only access on first use).
std::string PrivateTempFolder();

// Fills the relation record from the vehicle record (fields the conversion does not
// name are left as the caller set them).
void DevInfoToVehiDevRelation(_tagGPSVehiDevRelation* target, const _tagGPSDevInfo* source);
// "1,2,...,count" as it fits into a field of `fieldBytes` bytes with its terminator:
// cut after the last whole number.
std::string NumberListText(int count, size_t fieldBytes);

struct PointD {
    double x = 0;
    double y = 0;
    bool operator==(const PointD& o) const { return x == o.x && y == o.y; }
};
// Two points: the four corners of their rectangle; three or more: the points in order;
// fewer: none. The count is the shorter list's.
void StringsToPolygon(const std::vector<std::wstring>& xs, const std::vector<std::wstring>& ys,
                      std::vector<PointD>* points);
// Leading blanks, an optional sign, digits with a full stop; 0 without a number.
double ParseDecimal(const std::wstring& text);

}  // namespace fdclient
