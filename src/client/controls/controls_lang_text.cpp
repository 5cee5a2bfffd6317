/*
 * Converts the shared CLanguage object's wide text to QString, caching nothing here.
 */
#include "controls_lang_text.h"

#include "foundation/language.h"

namespace client_controls {

QString LangText(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

}  // namespace client_controls
