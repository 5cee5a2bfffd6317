#pragma once
// The words a command gives when its window could not be opened: the walks fail on
// any of them, whatever window they name.
#include <QtCore/QString>

#include "foundation/language.h"

namespace fdapptest {

inline bool IsNoWindowTip(const QString& tip) {
    auto text = [](int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); };
    const QString opened = text(90045);
    const qsizetype at = opened.indexOf(QStringLiteral("%s"));
    const QString head = at >= 0 ? opened.left(at) : opened;
    return tip == text(90001) || (!head.isEmpty() && tip.startsWith(head));
}

}  // namespace fdapptest
