#pragma once
// Export of a report list into a new spreadsheet file (.xlsx): one sheet named by the
// caller, a heading row with the list's column titles, then one row per list row.
// Every heading and cell is written as a text (never a formula), whatever it holds.
// The last two columns of a list are never exported (they hold the list's own buttons
// and states), so a list needs three columns or more.
//
// The file is written next to the chosen path under a temporary name and renamed over
// it only when complete: a failure leaves the old file as it was and is reported.
// Big lists are written in the spreadsheet library's constant-memory mode, its
// temporary files in a private temporary folder.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <string>

#include "port/ui/portui.h"

class CListExcelExport {
public:
    // A sheet holds 1,048,576 rows; the heading takes one of them.
    static constexpr int kMaxSheetRows = 1048576;
    static constexpr int kMaxDataRows = kMaxSheetRows - 1;
    // Lists from this many rows on are written with constant memory.
    static constexpr int kConstantMemoryRows = 20000;
    // The longest text a spreadsheet cell holds (characters).
    static constexpr int kMaxCellChars = 32767;

    CListExcelExport() = default;

    void SetFileName(const QString& name) { fileName_ = name; }
    QString GetFileName() const { return fileName_; }

    // Asks for the file, writes the list and tells the operator how it went.
    void ExportList(portui::CListCtrl* list, const QString& sheet);
    // The save dialog: true and the chosen path, or false when cancelled.
    bool GetSavePath(QString& path);
    // Makes the folders of `path` (and the path itself when it does not name a file);
    // true when the path's folder (or the folder) exists afterwards.
    static bool CreateFolders(const QString& path, bool pathNamesFile);

    // The sheet name as the spreadsheet takes it: spaces become "_", the characters
    // []:*?/\ become "_", an apostrophe at either end becomes "_", cut to 31
    // characters; an empty name becomes "Sheet1".
    static QString CleanSheetName(const QString& sheet);
    // The suggested file name: the default file name, else the local time as fourteen
    // digits (year to second), then ".xlsx".
    QString SuggestedFileName() const;

    struct Result {
        bool ok = false;
        QString error;  // what failed, for the operator
    };
    // Writes the table to `path` (temporary file, then renamed over the path).
    // `cell(row, col)` gives the texts; `constantMemoryRows` chooses the mode.
    static Result WriteXlsx(const QString& path, const QString& sheet, const QStringList& headings, int rows,
                            const std::function<QString(int row, int col)>& cell,
                            int constantMemoryRows = kConstantMemoryRows);

    // The save dialog of the operator (tests put a script in place): initial file
    // name, title, filter; true and the path when a file was chosen.
    using SaveDialog = std::function<bool(const QString& initialName, const QString& title, const QString& filter,
                                          QString* path)>;
    static void SetSaveDialog(SaveDialog dialog);

private:
    QString fileName_;
};
