#pragma once
// Texts of the windows by language number, as plain text.
#include <QtCore/QString>

namespace fdapp {

// The current language file's text of `id`; empty when it has none.
QString AppText(int id);
// A printf-style language text with one integer argument ("%d", "%02d" ...).
QString AppTextInt(int id, int value);
// Writes a log line at `level` (the program's log file).
void AppLog(int level, const QString& line);

}  // namespace fdapp
