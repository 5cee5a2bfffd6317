#pragma once
// Texts of the windows by language number, as plain text.
#include <QtCore/QString>

#include "port/ui/portui.h"

namespace fdapp {

// The current language file's text of `id`; empty when it has none.
QString AppText(int id);
// A printf-style language text with one integer argument ("%d", "%02d" ...).
QString AppTextInt(int id, int value);
// Every static label of the window shows its text as plain text (texts from the
// platform or a device are never guessed to be markup).
void PlainLabels(portui::CWnd& wnd);
// Writes a log line at `level` (the program's log file).
void AppLog(int level, const QString& line);

}  // namespace fdapp
