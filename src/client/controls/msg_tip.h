#pragma once
// Message tips: the program's modal message box run without a parent, and the
// privilege check that explains a refusal.
#include <QtCore/QString>

#include <functional>

namespace fdclient {

// Style 1: OK and Cancel (IDOK or IDCANCEL); 3: OK, No and Cancel (IDYES, IDNO or
// IDCANCEL); 4: OK alone giving IDYES; any other: OK alone (IDOK).
int ShowMsgTip(const QString& text, const QString& caption = {}, int style = 0);
int ShowMsgTipById(int textId, const QString& caption = {}, int style = 0);
// The user's privilege; when it is not held the operator is told so (text 35104).
int CheckPrivilegeTip(int privilege);

// Tests answer tips here instead of a window: (text, caption, style) -> result. An
// empty function brings the window back.
void SetMsgTipHookForTesting(std::function<int(const QString&, const QString&, int)> hook);

}  // namespace fdclient
