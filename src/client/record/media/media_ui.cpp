#include "media_ui.h"

#include "foundation/language.h"
#include "port/codepage.h"

namespace fdrecmedia {

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

QString FromLocal(const std::string& text) { return QString::fromStdWString(port::AnsiToWide(text)); }

}  // namespace fdrecmedia
