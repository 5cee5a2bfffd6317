/*
 * Turns an .xlsx file into rows of text plus counts and flags about how its cells were stored. The
 * needed XML parts are first copied out of the zip, which is closed before any parsing. The shared
 * strings are parsed ahead of the sheet because cells may hold only an index into them. In the
 * sheet pass a cell element sets the current position and type, and the value elements that follow
 * are stored by them.
 */
#include "xlsx_reader.h"

#include <QtCore/QXmlStreamReader>

#include <unzip.h>

namespace clists_test {
namespace {

// Returns true only if the entry was read to its end: minizip gives 0 there and a negative number
// on an error. After a read error, out holds the part read so far.
bool ReadEntry(unzFile zip, const char* name, QByteArray* out) {
    if (unzLocateFile(zip, name, 1) != UNZ_OK) return false;
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    out->clear();
    char buffer[65536];
    int n;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) out->append(buffer, n);
    unzCloseCurrentFile(zip);
    return n == 0;
}

// "B12" -> column 1, row 11
void CellRef(const QString& ref, int* row, int* col) {
    // Letters count in base 26 with A as 1, so "AB12" gives 1 * 26 + 2 = 28, column 27. An empty
    // reference gives -1 for both.
    int c = 0, i = 0;
    while (i < ref.size() && ref[i].isLetter()) c = c * 26 + (ref[i++].toUpper().unicode() - 'A' + 1);
    *col = c - 1;
    *row = ref.mid(i).toInt() - 1;
}

// Keeps one string per si element, even an empty one, because cells refer to them by position. An
// item may be split into several t runs, which are joined.
std::vector<QString> SharedStrings(const QByteArray& xml) {
    std::vector<QString> strings;
    QXmlStreamReader r(xml);
    QString current;
    bool inItem = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si")) {
            inItem = true;
            current.clear();
        } else if (r.isStartElement() && r.name() == QLatin1String("t") && inItem) {
            current += r.readElementText();
        } else if (r.isEndElement() && r.name() == QLatin1String("si")) {
            inItem = false;
            strings.push_back(current);
        }
    }
    return strings;
}

}  // namespace

Sheet ReadXlsx(const std::string& path) {
    Sheet sheet;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return sheet;
    QByteArray sheetXml, sharedXml, bookXml;
    const bool haveSheet = ReadEntry(zip, "xl/worksheets/sheet1.xml", &sheetXml);
    // Optional: a workbook with only inline strings can lack this part, and the table is then
    // empty.
    ReadEntry(zip, "xl/sharedStrings.xml", &sharedXml);
    ReadEntry(zip, "xl/workbook.xml", &bookXml);
    unzClose(zip);
    if (!haveSheet) return sheet;
    sheet.opened = true;
    const std::vector<QString> shared = SharedStrings(sharedXml);
    {
        QXmlStreamReader r(bookXml);
        while (!r.atEnd())
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("sheet"))
                sheet.sheetName = r.attributes().value(QLatin1String("name")).toString();
    }
    QXmlStreamReader r(sheetXml);
    int row = -1, col = -1;
    QString type;
    // Stores text at the current cell and grows the table as needed. If B12 comes first, there are
    // 12 rows and the last has two cells; skipped ones stay empty.
    auto put = [&](const QString& text) {
        if (row < 0 || col < 0) return;
        if (sheet.rows.size() <= static_cast<size_t>(row)) sheet.rows.resize(static_cast<size_t>(row) + 1);
        auto& cells = sheet.rows[static_cast<size_t>(row)];
        if (cells.size() <= static_cast<size_t>(col)) cells.resize(static_cast<size_t>(col) + 1);
        cells[static_cast<size_t>(col)] = text;
    };
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        const auto name = r.name();
        if (name == QLatin1String("c")) {
            CellRef(r.attributes().value(QLatin1String("r")).toString(), &row, &col);
            type = r.attributes().value(QLatin1String("t")).toString();
            // A missing type counts as well, since numbers are usually written without one.
            if (type != QLatin1String("s") && type != QLatin1String("inlineStr")) ++sheet.nonStringCells;
        } else if (name == QLatin1String("f")) {
            ++sheet.formulaCells;
        } else if (name == QLatin1String("v") && type == QLatin1String("s")) {
            sheet.usedSharedStrings = true;
            const int index = r.readElementText().toInt();
            // An index outside the table becomes visible text, so a comparison in a test fails
            // instead of reading out of bounds.
            put(index >= 0 && static_cast<size_t>(index) < shared.size() ? shared[static_cast<size_t>(index)]
                                                                          : QStringLiteral("<bad index>"));
        } else if (name == QLatin1String("t") && type == QLatin1String("inlineStr")) {
            sheet.usedInlineStrings = true;
            put(r.readElementText());
        }
    }
    return sheet;
}

}  // namespace clists_test
