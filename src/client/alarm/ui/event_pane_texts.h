#pragma once
// Language texts of the event pane by number.
#include <QtCore/QString>

#include <string>

QString PaneText(int id);
inline QString W(const std::wstring& s) { return QString::fromStdWString(s); }
// "%04d-%02d-%02d %02d:%02d:%02d" of a packed GPS time
QString GpsTimeText(uint32_t packed);
