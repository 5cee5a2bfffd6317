/*
 * Helpers the fence and map object dialogs share for language texts, column widths, record bytes
 * and times. Record text is read and written in the encoding that COMMONMYMAP_GetFormatUtf8
 * reports at the time of the call, so RecordText and RecordBytes mirror each other only while that
 * setting stays the same.
 */
#include "fences_common.h"

#include <cstring>

#include "client/controls/msg_tip.h"
#include "fleetbase/common_map.h"
#include "foundation/language.h"
#include "port/codepage.h"

namespace fenceui {

QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

QString Words(int first, int second) {
    const QString a = Text(first), b = Text(second);
    // Also keeps back() and front() below from being called on an empty text.
    if (a.isEmpty() || b.isEmpty()) return a + b;
    // scripts written without spaces (Chinese, Japanese) join their words directly
    const auto spaced = [](QChar c) { return c.unicode() < 0x2E80 && !c.isSpace(); };
    return spaced(a.back()) && spaced(b.front()) ? a + QLatin1Char(' ') + b : a + b;
}

// With a given width of 80, a header needing 110 widens the column to 110, and one needing 60 puts
// it back to 80.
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

// Ignores the UTF-8 setting that RecordText follows.
QString AnsiText(const char* field, size_t size) {
    return QString::fromStdWString(port::AnsiToWide(std::string(field, strnlen(field, size))));
}

std::optional<std::string> RecordBytes(const QString& text, size_t maxBytes, int fieldName) {
    const std::wstring wide = text.toStdWString();
    const bool utf8 = COMMONMYMAP_GetFormatUtf8() != 0;
    const std::string bytes = utf8 ? port::WideToUtf8(wide) : port::WideToAnsi(wide);
    // the conversions put '?' for what they cannot hold: only a text that reads back
    // the same is the text the operator typed
    const std::wstring back = utf8 ? port::Utf8ToWide(bytes) : port::AnsiToWide(bytes);
    // An embedded zero would end the text early for readers that stop at the terminator.
    if (back != wide || bytes.find('\0') != std::string::npos) {
        fdclient::ShowMsgTip(Text(40090).replace(QStringLiteral("%s"), Text(fieldName)));
        return std::nullopt;
    }
    // The limit counts bytes, not characters: eleven Chinese characters take 33 bytes in UTF-8 and
    // fail a limit of 31.
    if (bytes.size() > maxBytes) {
        QString tip = Text(40095).replace(QStringLiteral("%s"), Text(fieldName));
        // Each pass fills the first %d left, so the actual size comes first and the limit second.
        for (size_t n : {bytes.size(), maxBytes})
            if (const qsizetype at = tip.indexOf(QStringLiteral("%d")); at >= 0) tip.replace(at, 2, QString::number(n));
        fdclient::ShowMsgTip(tip);
        return std::nullopt;
    }
    return bytes;
}

SYSTEMTIME ToSystemTime(const QDateTime& t) {
    SYSTEMTIME s;
    s.wYear = uint16_t(t.date().year());
    s.wMonth = uint16_t(t.date().month());
    s.wDay = uint16_t(t.date().day());
    // Qt numbers Sunday 7 and SYSTEMTIME numbers it 0; Monday to Saturday are 1 to 6 in both.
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

