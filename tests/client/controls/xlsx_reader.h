#pragma once
// Reads a written .xlsx back the way a spreadsheet program does: unzips it (minizip)
// and reads the first sheet with its shared strings.
#include <QtCore/QString>

#include <string>
#include <vector>

namespace clists_test {

struct Sheet {
    bool opened = false;
    std::vector<std::vector<QString>> rows;  // by row index, cells by column index
    int formulaCells = 0;                    // cells with a formula
    int nonStringCells = 0;                  // cells that are numbers, booleans or errors
    bool usedSharedStrings = false;
    bool usedInlineStrings = false;
    QString sheetName;                       // from the workbook part
};

Sheet ReadXlsx(const std::string& path);

}  // namespace clists_test
