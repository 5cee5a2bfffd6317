/*
 * Fetches language texts by number, fills one integer into them, and gives windows and the log
 * their plain-text helpers.
 */
#include "app_texts.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <cstdio>

#include "foundation/language.h"
#include "foundation/log_file.h"

namespace fdapp {

QString AppText(int id) {
    std::wstring w = CLanguage::GetInstance()->GetString(id);
    return QString::fromStdWString(w);
}

QString AppTextInt(int id, int value) {
    QString fmt = AppText(id);
    // only the first conversion is an integer; anything else in the text is kept as is
    int at = fmt.indexOf(QLatin1Char('%'));
    while (at >= 0 && at + 1 < fmt.size() && fmt[at + 1] == QLatin1Char('%')) at = fmt.indexOf(QLatin1Char('%'), at + 2);
    if (at < 0) return fmt;
    int end = at + 1;
    while (end < fmt.size() && (fmt[end].isDigit() || fmt[end] == QLatin1Char('0') || fmt[end] == QLatin1Char('-'))) ++end;
    // Keeps conversions that an int does not match, such as %s or %5.1f, away from snprintf; the
    // text then returns unchanged.
    if (end >= fmt.size() || fmt[end] != QLatin1Char('d')) return fmt;
    QByteArray spec = fmt.mid(at, end - at + 1).toLatin1();
    char buf[32];
    // For the text "%02d s" and 5 the spec is %02d and the result "05 s"; a wider number is cut to
    // 31 characters.
    std::snprintf(buf, sizeof buf, spec.constData(), value);
    return fmt.left(at) + QString::fromLatin1(buf) + fmt.mid(end + 1).replace(QLatin1String("%%"), QLatin1String("%"));
}

void PlainLabels(portui::CWnd& wnd) {
    if (!wnd.widget()) return;
    // The search covers nested children but finds only labels that exist now, so call it after the
    // controls are made.
    for (QLabel* l : wnd.widget()->findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
}

void AppLog(int level, const QString& line) {
    // The line is passed as an argument, so percent signs in it are not read as conversions.
    if (CLogFile* log = CLogFile::GetInstance()) log->WriteLog(level, L"%ls", line.toStdWString().c_str());
}

}  // namespace fdapp
