#pragma once
// Folder map/fences/: the fence, region, area-upload, fence-search, binding and map-object dialogs.
//
// Small helpers shared by the fence and map object dialogs.
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <optional>
#include <string>

#include "foundation/helpers.h"
#include "port/ui/portui.h"

namespace fenceui {

// The language text of a number.
QString Text(int id);
// Two texts read as one phrase ("Entry" and "Time"): a space between them where the
// language spaces its words, none where it does not.
QString Words(int first, int second);
// A column widened, when its header text needs it, so the header is read whole.
void FitColumnHeader(portui::CListCtrl& list, int column);
// A narrow text of a record (zero-terminated within `size`) in the map objects'
// encoding: UTF-8 when they use it, else the ANSI code page.
QString RecordText(const char* field, size_t size);
// The same the other way: the text's exact bytes when they fit `maxBytes` whole;
// otherwise none, and the operator is told why with the field named (`fieldName`, a
// text number): too long, with its size, or a character the encoding cannot hold. A
// name or description is never cut or altered on its way to the platform.
std::optional<std::string> RecordBytes(const QString& text, size_t maxBytes, int fieldName);
// Field names of the refusals.
inline constexpr int kFieldName = 40094, kFieldDescription = 40099;
// A narrow ANSI text (coordinate lists, identities).
QString AnsiText(const char* field, size_t size);

SYSTEMTIME ToSystemTime(const QDateTime& t);
QDateTime FromSystemTime(const SYSTEMTIME& t);
// "%4d-%02d-%02d %02d:%02d:%02d".
QString SystemTimeText(const SYSTEMTIME& t);

}  // namespace fenceui

// Messages of the fence dialogs.
inline constexpr portui::UINT WM_FENCE_QUERY_MSG = 0x1630;   // wParam 1 failure (lParam code), 3 finished
inline constexpr portui::UINT WM_FENCE_QUERY_DATA = 0x1631;  // lParam: the hit record (adopted)
