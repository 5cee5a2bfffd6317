/*
 * Registers a callback that fetches the text on each call and puts the limit in for its first %d,
 * if any.
 */
#include "edit_limit_word.h"

#include <QtCore/QString>

#include "controls_lang_text.h"
#include "port/ui/edit_limit.h"

namespace fdclient {

void InstallEditLimitWord() {
    portui::SetEditLimitWord([](int limit) {
        QString text = client_controls::LangText(90049);
        const qsizetype at = text.indexOf(QStringLiteral("%d"));
        if (at >= 0) text.replace(at, 2, QString::number(limit));
        return text;
    });
}

}  // namespace fdclient
