#include "fences_common.h"


#include <cstring>

#include "fleetbase/common_map.h"
#include "foundation/language.h"
#include "port/codepage.h"

namespace fenceui {

QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

QString Words(int first, int second) {
    const QString a = Text(first), b = Text(second);
    if (a.isEmpty() || b.isEmpty()) return a + b;
    // scripts written without spaces (Chinese, Japanese) join their words directly
    const auto spaced = [](QChar c) { return c.unicode() < 0x2E80 && !c.isSpace(); };
    return spaced(a.back()) && spaced(b.front()) ? a + QLatin1Char(' ') + b : a + b;
}

void FitColumnHeader(portui::CListCtrl& list, int column) {
    const int given = list.GetColumnWidth(column);
    if (given <= 0) return;  // a hidden column stays hidden
    list.SetColumnWidth(column, portui::LVSCW_AUTOSIZE_USEHEADER);
    if (list.GetColumnWidth(column) < given) list.SetColumnWidth(column, given);
}

QString RecordText(const char* field, size_t size) {
    const std::string bytes(field, strnlen(field, size));
    if (COMMONMYMAP_GetFormatUtf8()) return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return QString::fromStdWString(port::AnsiToWide(bytes));
}

QString AnsiText(const char* field, size_t size) {
    return QString::fromStdWString(port::AnsiToWide(std::string(field, strnlen(field, size))));
}

std::string RecordBytes(const QString& text, size_t maxBytes) {
    // cut whole characters until the encoded text fits
    QString t = text;
    for (;;) {
        const std::string bytes =
            COMMONMYMAP_GetFormatUtf8() ? t.toStdString() : port::WideToAnsi(t.toStdWString());
        if (bytes.size() <= maxBytes) return bytes;
        t.chop(1);
    }
}

SYSTEMTIME ToSystemTime(const QDateTime& t) {
    SYSTEMTIME s;
    s.wYear = uint16_t(t.date().year());
    s.wMonth = uint16_t(t.date().month());
    s.wDay = uint16_t(t.date().day());
    s.wDayOfWeek = uint16_t(t.date().dayOfWeek() % 7);
    s.wHour = uint16_t(t.time().hour());
    s.wMinute = uint16_t(t.time().minute());
    s.wSecond = uint16_t(t.time().second());
    return s;
}

QDateTime FromSystemTime(const SYSTEMTIME& s) {
    return QDateTime(QDate(s.wYear, s.wMonth, s.wDay), QTime(s.wHour, s.wMinute, s.wSecond));
}

QString SystemTimeText(const SYSTEMTIME& t) { return QString::fromStdString(FormatSystemTime(t)); }

}  // namespace fenceui

