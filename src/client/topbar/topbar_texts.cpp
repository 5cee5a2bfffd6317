/*
 * Looks interface texts up by number in the language singleton and returns them as wide or Qt
 * strings; the log helper writes through the log singleton and drops the line when there is none.
 */
#include "topbar_texts.h"

#include "foundation/language.h"
#include "foundation/log_file.h"

namespace fdtopbar {

std::wstring TextW(int id) { return CLanguage::GetInstance()->GetString(id); }

QString Text(int id) { return QString::fromStdWString(TextW(id)); }

// Goes left to right: a third "%d" stays as text, and "%%" becomes one "%" without using up a
// value.
QString TextInts(int id, int a, int b) {
    QString fmt = Text(id);
    QString out;
    const int values[2] = {a, b};
    int used = 0;
    for (int i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == QLatin1Char('%') && i + 1 < fmt.size()) {
            if (fmt[i + 1] == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if (fmt[i + 1] == QLatin1Char('d') && used < 2) {
                out += QString::number(values[used++]);
                ++i;
                continue;
            }
        }
        out += fmt[i];
    }
    return out;
}

void Log(int level, const QString& line) {
    if (CLogFile* log = CLogFile::GetInstance()) log->WriteLog(level, L"%ls", line.toStdWString().c_str());
}

}  // namespace fdtopbar
