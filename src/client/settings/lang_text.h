#pragma once
// A language text by number as the windows show it.
#include <QtCore/QString>

#include "foundation/language.h"

namespace fdclient {

inline QString LangText(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

}  // namespace fdclient
