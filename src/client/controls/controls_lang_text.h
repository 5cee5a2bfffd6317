#pragma once
// Texts by number for the client's controls, from the current language file.
#include <QtCore/QString>

namespace client_controls {

// The text of a number; empty when the language file has none.
QString LangText(int id);

}  // namespace client_controls
