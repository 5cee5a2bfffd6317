#pragma once
// Texts by language number for the shell's bars and small dialogs, and log lines.
#include <QtCore/QString>

#include <string>

namespace fdtopbar {

// The current language file's text of `id`; empty when it has none.
QString Text(int id);
std::wstring TextW(int id);
// A language text with two integer arguments in its "%d" places (hints such as
// "between %d and %d characters"); other text is kept.
QString TextInts(int id, int a, int b);
void Log(int level, const QString& line);

}  // namespace fdtopbar
