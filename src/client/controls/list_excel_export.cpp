/*
 * Turns a list control into an .xlsx file through libxlsxwriter. ExportList checks the list's
 * size, lets GetSavePath settle the target, gathers the headings and hands WriteXlsx a callback
 * that reads one cell at a time, then shows a tip with the outcome. WriteXlsx knows nothing of the
 * list: it fills a temporary file beside the target, and only when the workbook has closed without
 * error does it set the file's mode and rename it over the target. One scope guard removes the
 * scratch folder on return, another the temporary file unless it was renamed.
 */
#include "list_excel_export.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "controls_lang_text.h"
#include "msg_tip.h"
#include "port/paths.h"

using namespace portui;

namespace {

// The process's file mode mask, read without changing it (the kernel reports it).
mode_t CurrentUmask() {
    // The line looks like "Umask: 0022"; what follows the first six characters is parsed as octal
    // and gives 022. When the file or the line is absent, 022 is assumed.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::stoul(line.substr(6), nullptr, 8) & 0777);
    return 022;
}

constexpr int kTitleText = 35051;        // save dialog title
constexpr int kDoneText = 35053;         // "exported to "
constexpr int kOldFileText = 35054;      // the file cannot be replaced
constexpr int kFilterText = 35055;       // filter description
constexpr int kTooManyRowsText = 35056;  // more rows than a sheet holds
constexpr int kTooFewColumnsText = 35057;  // a list of two columns or fewer
constexpr int kFailedText = 35058;       // the export failed

// The static is built on first use, so SetSaveDialog does not depend on start-up order. While it
// is empty, GetSavePath opens Qt's own dialog.
CListExcelExport::SaveDialog& Dialog() {
    static CListExcelExport::SaveDialog dialog;
    return dialog;
}

QString LibraryError(lxw_error e) { return QString::fromUtf8(lxw_strerror(e)); }

// Removes a folder tree when it goes out of scope.
struct TempFolder {
    std::string path;
    ~TempFolder() {
        if (path.empty()) return;
        std::error_code ec;
        // The error_code form ignores a failed removal, where the other form would throw out of a
        // destructor.
        std::filesystem::remove_all(path, ec);
    }
};

// Lengths count UTF-16 units. A text of 40,000 units is cut to 32,767, or to 32,766 when the last
// unit kept would be the first half of a surrogate pair, since half a pair has no valid UTF-8
// form.
QByteArray CellBytes(QString text) {
    // a spreadsheet cell holds at most 32,767 characters
    if (text.size() > CListExcelExport::kMaxCellChars) {
        int n = CListExcelExport::kMaxCellChars;
        if (text.at(n - 1).isHighSurrogate()) --n;
        text.truncate(n);
    }
    return text.toUtf8();
}

}  // namespace

void CListExcelExport::SetSaveDialog(SaveDialog dialog) { Dialog() = std::move(dialog); }

// The apostrophe tests come after the cut, because cutting can bring an apostrophe to the end.
// "Day 1/2" becomes "Day_1_2".
QString CListExcelExport::CleanSheetName(const QString& sheet) {
    QString name = sheet;
    for (QChar& c : name)
        if (c == QLatin1Char(' ') || QStringLiteral("[]:*?/\\").contains(c)) c = QLatin1Char('_');
    if (name.size() > 31) {
        int n = 31;
        if (name.at(n - 1).isHighSurrogate()) --n;
        name.truncate(n);
    }
    if (name.startsWith(QLatin1Char('\''))) name[0] = QLatin1Char('_');
    if (name.endsWith(QLatin1Char('\''))) name[name.size() - 1] = QLatin1Char('_');
    if (name.isEmpty()) name = QStringLiteral("Sheet1");
    return name;
}

QString CListExcelExport::SuggestedFileName() const {
    const QString base = !fileName_.isEmpty() ? fileName_
                                              : QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    return base + QStringLiteral(".xlsx");
}

bool CListExcelExport::CreateFolders(const QString& path, bool pathNamesFile) {
    if (path.isEmpty()) return false;
    const QString folder = pathNamesFile ? QFileInfo(path).absolutePath() : path;
    QDir().mkpath(folder);
    // The folder itself is looked at instead of mkpath's result, so one that was already there
    // counts as success.
    return QFileInfo(folder).isDir();
}

bool CListExcelExport::GetSavePath(QString& path) {
    const QString initial = SuggestedFileName();
    const QString title = client_controls::LangText(kTitleText);
    const QString filter = client_controls::LangText(kFilterText) + QStringLiteral(" (*.xlsx)");
    QString chosen;
    if (Dialog()) {
        if (!Dialog()(initial, title, filter, &chosen)) return false;
    } else {
        chosen = QFileDialog::getSaveFileName(nullptr, title, initial, filter);
        if (chosen.isEmpty()) return false;
    }
    // The suffix is completed before the checks, so that they look at the name that will be
    // written: "report" becomes "report.xlsx".
    if (QFileInfo(chosen).suffix().isEmpty()) chosen += QStringLiteral(".xlsx");
    // A folder that cannot be made is not reported here; WriteXlsx finds it missing and returns
    // the error.
    CreateFolders(chosen, true);
    const QFileInfo info(chosen);
    // the old file is replaced only by a complete new one; it must be replaceable
    if (info.exists() && (!info.isFile() || !info.isWritable())) {
        fdclient::ShowMsgTipById(kOldFileText, QString(), 0);
        return false;
    }
    path = chosen;
    return true;
}

CListExcelExport::Result CListExcelExport::WriteXlsx(const QString& path, const QString& sheet,
                                                     const QStringList& headings, int rows,
                                                     const std::function<QString(int, int)>& cell,
                                                     int constantMemoryRows) {
    Result result;
    // The headings take sheet row 0 and data row r goes to r + 1, so the last of 1,048,575 data
    // rows lands on index 1,048,575, the sheet's last.
    if (rows < 0 || rows > kMaxDataRows) {
        result.error = QStringLiteral("too many rows");
        return result;
    }
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        result.error = QStringLiteral("no folder %1").arg(folder);
        return result;
    }
    // the new file under a temporary name beside the target
    QByteArray pattern = QDir(folder).filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".XXXXXX")).toLocal8Bit();
    // mkstemp creates the file under a unique name; the descriptor is closed again because the
    // library opens the file by name. Being in the target's folder keeps both names on one file
    // system, which rename needs.
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    ::close(fd);
    const std::string tempFile = pattern.constData();
    // From here on, a return without keep set removes the temporary file.
    struct RemoveUnlessKept {
        std::string path;
        bool keep = false;
        ~RemoveUnlessKept() {
            if (!keep) std::remove(path.c_str());
        }
    } guard{tempFile};

    // Lives until the function returns, so the library has its folder for temporary files up to
    // workbook_close.
    TempFolder scratch{port::MakePrivateTempDir("xlsx")};
    if (scratch.path.empty()) {
        result.error = QStringLiteral("no private temporary folder");
        return result;
    }
    lxw_workbook_options options{};
    options.constant_memory = rows >= constantMemoryRows ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = scratch.path.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(tempFile.c_str(), &options);
    if (!book) {
        result.error = QStringLiteral("cannot create the workbook");
        return result;
    }
    const QByteArray sheetName = CleanSheetName(sheet).toUtf8();
    lxw_error err = workbook_validate_sheet_name(book, sheetName.constData());
    lxw_worksheet* ws = err == LXW_NO_ERROR ? workbook_add_worksheet(book, sheetName.constData()) : nullptr;
    if (!ws) {
        result.error = err != LXW_NO_ERROR ? LibraryError(err) : QStringLiteral("cannot add the sheet");
        // Closing also frees the workbook, so this failing path needs it too; the guard then
        // removes the file.
        workbook_close(book);
        return result;
    }
    const int cols = static_cast<int>(headings.size());
    // every value is written as a string: a text starting with "=" stays a text
    for (int c = 0; c < cols && err == LXW_NO_ERROR; ++c)
        err = worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), CellBytes(headings[c]).constData(), nullptr);
    // Rows are written from top to bottom, as constant-memory mode requires: it cannot go back to
    // a row it has left. The first error ends both loops.
    for (int r = 0; r < rows && err == LXW_NO_ERROR; ++r) {
        for (int c = 0; c < cols && err == LXW_NO_ERROR; ++c) {
            const QByteArray bytes = CellBytes(cell(r, c));
            if (bytes.isEmpty()) continue;  // an empty cell is left blank
            err = worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                                         bytes.constData(), nullptr);
        }
    }
    // The workbook is closed after a failed write as well, since this releases it. The earlier
    // error is then the one reported.
    const lxw_error closed = workbook_close(book);
    if (err == LXW_NO_ERROR) err = closed;
    if (err != LXW_NO_ERROR) {
        result.error = LibraryError(err);
        return result;
    }
    // The new file takes the mode of the one it replaces, or that of any new file (the
    // temporary file was made private).
    const QByteArray targetName = QFile::encodeName(path);
    struct stat old {};
    // A replaced file with mode 0640 hands on 0640; for a new file a mask of 022 gives 0644.
    const mode_t mode = ::stat(targetName.constData(), &old) == 0 && S_ISREG(old.st_mode)
                            ? (old.st_mode & 07777)
                            : (0666 & ~CurrentUmask());
    // Set before the rename, so the target never appears with the temporary file's private mode.
    if (::chmod(tempFile.c_str(), mode) != 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    if (std::rename(tempFile.c_str(), targetName.constData()) != 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    // The temporary name is gone after the rename, so the guard has nothing left to remove.
    guard.keep = true;
    result.ok = true;
    return result;
}

void CListExcelExport::ExportList(CListCtrl* list, const QString& sheet) {
    if (!list || !list->GetSafeHwnd()) return;
    CHeaderCtrl* header = list->GetHeaderCtrl();
    // Five columns give a limit of 3. Without a header the limit is 0, which leads to the tip
    // about too few columns; an empty list returns silently before that.
    const int limit = header ? header->GetItemCount() - 2 : 0;
    const int rows = list->GetItemCount();
    if (rows <= 0) return;
    if (limit <= 0) {
        fdclient::ShowMsgTipById(kTooFewColumnsText, QString(), 0);
        return;
    }
    if (rows > kMaxDataRows) {
        fdclient::ShowMsgTip(
            client_controls::LangText(kTooManyRowsText).arg(QLocale::system().toString(kMaxDataRows)), QString(), 0);
        return;
    }
    QString path;
    if (!GetSavePath(path)) return;
    QStringList headings;
    for (int c = 0; c < limit; ++c) headings << list->GetColumnTitle(c).left(100);
    Result result;
    {
        CWaitCursor wait;
        const HWND hwnd = list->GetSafeHwnd();
        result = WriteXlsx(path, sheet, headings, rows, [list, hwnd](int r, int c) {
            // The list is read only while its window handle still belongs to it; after that the
            // remaining cells come back empty.
            return CWnd::FromHandle(hwnd) == list ? list->GetItemText(r, c) : QString();
        });
    }
    if (result.ok)
        fdclient::ShowMsgTip(QStringLiteral("%1%2!").arg(client_controls::LangText(kDoneText), path), QString(), 0);
    else
        fdclient::ShowMsgTip(client_controls::LangText(kFailedText) + result.error, QString(), 0);
}
