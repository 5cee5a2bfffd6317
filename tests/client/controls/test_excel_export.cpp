// The spreadsheet export: what a reader of .xlsx finds in the file (every row, texts
// as they were, no formulas), in both writing modes; the refusals and failures the
// operator is told about; a failed export leaves the old file alone.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "client/controls/list_excel_export.h"
#include "client/controls/msg_tip.h"
#include "foundation/language.h"
#include "port/ui/testing/uitest.h"
#include "temp_dir.h"
#include "xlsx_reader.h"

using namespace portui;
using clists_test::ReadXlsx;

namespace {

// Texts a spreadsheet or a careless writer would turn into something else.
const QStringList kTricky = {
    QStringLiteral("=1+2"),           QStringLiteral("it's \"quoted\""), QStringLiteral("'; DROP TABLE x;--"),
    QStringLiteral("粤B·12345 车辆"), QStringLiteral("Ünïcödé ñ €"),     QStringLiteral("0042"),
    QStringLiteral("<tag> & </tag>"), QStringLiteral("  spaces  "),      QStringLiteral("1.5E+3"),
    QStringLiteral("TRUE"),           QStringLiteral("@SUM(A1)"),        QStringLiteral("😀 emoji"),
};

// The same row and column give the same text each time, so the checks can work out what to expect.
// As 7 and the list's 12 texts share no factor, each column goes through all of them: row 1,
// column 1 gives 8, which is "1.5E+3". Column 0 names its row, so a shifted or lost row is
// noticed.
QString TrickyCell(int r, int c) {
    if (c == 0) return QStringLiteral("row %1").arg(r);
    return kTricky[(r * 7 + c) % kTricky.size()];
}

// Replaces the tip box and the save dialog by hooks that record and answer at once, so an export
// runs to its end without an operator.
struct ExportFixture : ::testing::Test {
    fdtest::TempDir dir;
    std::vector<QString> tips;
    QString dialogPath;
    int dialogs = 0;
    void SetUp() override {
        uitest::App();
        // The tips take their words from the language file, so it is loaded before any export.
        CLanguage::GetInstance()->SetLangFile(FD_LANG_FILE);
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int) {
            tips.push_back(text);
            return IDOK;
        });
        CListExcelExport::SetSaveDialog([this](const QString&, const QString&, const QString&, QString* path) {
            ++dialogs;
            // An empty dialogPath plays the operator who cancels; any other value is the path
            // chosen.
            if (dialogPath.isEmpty()) return false;
            *path = dialogPath;
            return true;
        });
    }
    void TearDown() override {
        // Both hooks hold this fixture's address, so they are removed before it is destroyed.
        fdclient::SetMsgTipHookForTesting({});
        CListExcelExport::SetSaveDialog({});
    }
    QString Path(const char* name) const { return QString::fromStdString((dir.path() / name).string()); }
};

// Reads the whole file back and checks every cell against the source.
void ExpectRoundTrip(const std::string& path, const QStringList& headings, int rows, bool constantMemory) {
    // The file is read by the test's own reader, so what is compared is what was written and not
    // what the exporter believes.
    const clists_test::Sheet sheet = ReadXlsx(path);
    ASSERT_TRUE(sheet.opened);
    // Headings and cells such as "=SUM(A:A)" and "=1+2" have to be stored as text, never as
    // something to calculate.
    EXPECT_EQ(sheet.formulaCells, 0);
    // "0042", "1.5E+3" and "TRUE" would lose their form if they were stored as numbers or truth
    // values.
    EXPECT_EQ(sheet.nonStringCells, 0);
    // The writing mode shows in how the texts are stored: inside the cells with constant memory,
    // in one shared table otherwise.
    EXPECT_EQ(sheet.usedInlineStrings, constantMemory);
    EXPECT_EQ(sheet.usedSharedStrings, !constantMemory);
    // One row more than the data, for the headings. The rows below are reached by index, so a
    // wrong count has to stop here.
    ASSERT_EQ(sheet.rows.size(), static_cast<size_t>(rows + 1));
    for (int c = 0; c < headings.size(); ++c) EXPECT_EQ(sheet.rows[0].at(static_cast<size_t>(c)), headings[c]);
    for (int r = 0; r < rows; ++r) {
        const auto& cells = sheet.rows[static_cast<size_t>(r + 1)];
        ASSERT_EQ(cells.size(), static_cast<size_t>(headings.size())) << "row " << r;
        for (int c = 0; c < headings.size(); ++c)
            ASSERT_EQ(cells[static_cast<size_t>(c)], TrickyCell(r, c)) << "row " << r << " column " << c;
    }
}

TEST_F(ExportFixture, EveryCellComesBackAsTheSameTextInBothModes) {
    const QStringList headings = {QStringLiteral("Vehicle"), QStringLiteral("=SUM(A:A)"), QStringLiteral("设备 \"ID\"")};
    struct Mode {
        const char* name;
        int rows;
        int constantMemoryFrom;
        bool constantMemory;
    };
    // The row count picks the mode: 300 is below the limit of 1000 and uses the shared table, 2500
    // is above it and writes with constant memory.
    for (const Mode& m : {Mode{"shared strings", 300, 1000, false}, Mode{"constant memory", 2500, 1000, true}}) {
        SCOPED_TRACE(m.name);
        const QString path = Path(m.constantMemory ? "big.xlsx" : "small.xlsx");
        auto result = CListExcelExport::WriteXlsx(path, QStringLiteral("Fleet list"), headings, m.rows, TrickyCell,
                                                  m.constantMemoryFrom);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        ExpectRoundTrip(path.toStdString(), headings, m.rows, m.constantMemory);
        // The name was given with a space; WriteXlsx cleans it without being asked.
        EXPECT_EQ(ReadXlsx(path.toStdString()).sheetName, QStringLiteral("Fleet_list"));
    }
    // nothing but the file is left in the folder (no temporary file beside it)
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(ExportFixture, SheetNamesAreCleanedCutAndNeverEmpty) {
    struct Case {
        QString in, out;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Alarm list"), QStringLiteral("Alarm_list")},
        {QStringLiteral("a[b]c:d*e?f/g\\h"), QStringLiteral("a_b_c_d_e_f_g_h")},
        {QString(), QStringLiteral("Sheet1")},
        {QStringLiteral("'quoted'"), QStringLiteral("_quoted_")},
        {QString(40, QLatin1Char('x')), QString(31, QLatin1Char('x'))},
        {QStringLiteral("车辆列表"), QStringLiteral("车辆列表")},
    };
    for (const Case& c : cases) EXPECT_EQ(CListExcelExport::CleanSheetName(c.in), c.out) << c.in.toStdString();
    // every cleaned name is one the spreadsheet takes
    for (const Case& c : cases) {
        // The same file is written in every round, so each export also replaces the one before.
        const QString path = Path("names.xlsx");
        // Gets the uncleaned name on purpose: the name read back has to equal what CleanSheetName
        // gives for it.
        auto result = CListExcelExport::WriteXlsx(path, c.in, {QStringLiteral("h")}, 1, TrickyCell);
        EXPECT_TRUE(result.ok) << c.in.toStdString() << ": " << result.error.toStdString();
        EXPECT_EQ(ReadXlsx(path.toStdString()).sheetName, c.out);
    }
}

TEST_F(ExportFixture, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    // the target is a folder: the new file cannot take its place
    const QString target = Path("taken");
    QDir().mkpath(target);
    auto result = CListExcelExport::WriteXlsx(target, QStringLiteral("s"), {QStringLiteral("h")}, 3, TrickyCell);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(QFileInfo(target).isDir());
    // The one entry left is the folder itself, so the temporary file was removed after the
    // failure.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // too many rows for one sheet
    result = CListExcelExport::WriteXlsx(Path("x.xlsx"), QStringLiteral("s"), {QStringLiteral("h")},
                                         CListExcelExport::kMaxDataRows + 1, TrickyCell);
    // Refused because of the count: one row above the limit is enough, and no file appears.
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(QFile::exists(Path("x.xlsx")));
}

// The exported file keeps the mode of the file it replaces; a new one gets the mode any
// new file of the program gets (not the private temporary file's).
TEST_F(ExportFixture, TheNewFileTakesTheReplacedFilesModeOrTheUsualOne) {
    // With this mask a new file's usual 0666 becomes 0640, the mode expected for "new.xlsx". The
    // mask belongs to the whole process, so the old one is kept and put back at the end.
    const mode_t mask = ::umask(027);
    struct Case {
        const char* name;
        int oldMode;  // -1: no old file
        int want;
    } cases[] = {{"replaces.xlsx", 0664, 0664}, {"private.xlsx", 0600, 0600}, {"new.xlsx", -1, 0640}};
    for (const Case& c : cases) {
        const QString target = Path(c.name);
        if (c.oldMode >= 0) {
            { std::ofstream(target.toStdString()) << "old"; }
            // Set by chmod because the mask does not affect it; the file as just created would
            // have 0640 and not 0664.
            ASSERT_EQ(::chmod(target.toLocal8Bit().constData(), mode_t(c.oldMode)), 0);
        }
        const auto result = CListExcelExport::WriteXlsx(target, QStringLiteral("s"), {QStringLiteral("h")}, 2, TrickyCell);
        ASSERT_TRUE(result.ok) << c.name << ": " << result.error.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(target.toLocal8Bit().constData(), &st), 0);
        // Keeps only the permission bits; st_mode also holds the kind of file.
        EXPECT_EQ(int(st.st_mode & 07777), c.want) << c.name;
    }
    ::umask(mask);
}

// A list with columns and rows on a host window.
struct ListHost {
    // The list is a child of this window, so the host is declared first and destroyed last.
    CWnd host;
    CListCtrl list;
    ListHost(int columns, int rows, DWORD extraStyle = 0) {
        host.Create(nullptr, QRect(0, 0, 600, 400), 0, WS_VISIBLE);
        list.Create(&host, QRect(0, 0, 600, 400), 1000, WS_CHILD | WS_VISIBLE | LVS_REPORT | extraStyle);
        for (int c = 0; c < columns; ++c) list.InsertColumn(c, QStringLiteral("Col %1").arg(c), LVCFMT_LEFT, 80);
        // A list with LVS_OWNERDATA stores no rows; it is only told how many there are. This lets
        // a test claim a full sheet's worth without filling them in.
        if (extraStyle & LVS_OWNERDATA) {
            list.SetItemCount(rows);
            return;
        }
        for (int r = 0; r < rows; ++r) {
            list.InsertItem(r, TrickyCell(r, 0));
            for (int c = 1; c < columns; ++c) list.SetItemText(r, c, TrickyCell(r, c));
        }
    }
};

TEST_F(ExportFixture, ExportListWritesAllButTheLastTwoColumnsAndReplacesTheOldFile) {
    // Five columns give three in the file, as the last two are left out.
    ListHost h(5, 40);
    dialogPath = Path("sub/dir/list.xlsx");  // folders are made
    QDir().mkpath(Path("sub/dir"));
    {
        // An old file at the chosen path, closed before the export starts; reading the result as a
        // spreadsheet shows that nothing of it is left.
        std::ofstream old(dialogPath.toStdString());
        old << "old contents";
    }
    CListExcelExport exporter;
    exporter.ExportList(&h.list, QStringLiteral("Vehicles"));
    // One tip in all: it tells of the success and names the file.
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_TRUE(tips[0].contains(dialogPath)) << tips[0].toStdString();
    EXPECT_TRUE(tips[0].endsWith(QLatin1Char('!')));
    ExpectRoundTrip(dialogPath.toStdString(), {QStringLiteral("Col 0"), QStringLiteral("Col 1"), QStringLiteral("Col 2")},
                    40, false);
}

TEST_F(ExportFixture, RefusalsAndFailuresAreToldAndWriteNothing) {
    struct Case {
        const char* name;
        int columns, rows;
        DWORD style;
        QString path;    // what the save dialog answers ("": cancelled)
        int textId;      // the tip expected (0: none)
        bool dialogAsked;
    };
    // A plain file in the place of a folder: no folder can be made below it, whoever runs the
    // test.
    const QString blocker = Path("blocker");
    { std::ofstream f(blocker.toStdString()); f << "a file where a folder should be"; }
    // Two columns leave none to write once the last two are dropped. kMaxSheetRows data rows are
    // one too many, because the headings need a row as well. An empty list and a cancelled dialog
    // end without a tip. The first three cases are settled before the operator is asked for a
    // path.
    const std::vector<Case> cases = {
        {"two columns", 2, 5, 0, Path("a.xlsx"), 35057, false},
        {"no rows", 5, 0, 0, Path("a.xlsx"), 0, false},
        {"more rows than a sheet holds", 5, CListExcelExport::kMaxSheetRows, LVS_OWNERDATA, Path("a.xlsx"), 35056, false},
        {"dialog cancelled", 5, 3, 0, QString(), 0, true},
        {"folder cannot be made", 5, 3, 0, blocker + QStringLiteral("/in/a.xlsx"), 35058, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tips.clear();
        dialogs = 0;
        dialogPath = c.path;
        ListHost h(c.columns, c.rows, c.style);
        CListExcelExport exporter;
        exporter.ExportList(&h.list, QStringLiteral("s"));
        EXPECT_EQ(dialogs, c.dialogAsked ? 1 : 0);
        if (c.textId == 0) {
            EXPECT_TRUE(tips.empty());
        } else {
            ASSERT_EQ(tips.size(), 1u);
            // Only the first 12 characters are compared, because the exporter may fill in or add a
            // value further on in the text.
            const QString word = QString::fromStdWString(CLanguage::GetInstance()->GetString(c.textId)).left(12);
            // Every text starts with an empty one, so a missing word would let the next check
            // pass.
            EXPECT_FALSE(word.isEmpty());
            EXPECT_TRUE(tips[0].startsWith(word)) << tips[0].toStdString();
        }
        // Holds for every case, also for those whose path was valid but never used.
        EXPECT_FALSE(QFile::exists(Path("a.xlsx")));
    }
}

TEST_F(ExportFixture, SuggestedNameIsTheDefaultOrTheLocalTime) {
    CListExcelExport exporter;
    // Fourteen digits are a four-digit year and five parts of two digits; the digits themselves
    // depend on the clock, so only the form is checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}\\.xlsx$")).match(exporter.SuggestedFileName()).hasMatch());
    exporter.SetFileName(QStringLiteral("alarms"));
    // The name is set without an ending, and ".xlsx" is added.
    EXPECT_EQ(exporter.SuggestedFileName(), QStringLiteral("alarms.xlsx"));
}

}  // namespace

namespace {

// Every text number the list, its editors and the export use has its English word;
// words glued to what follows keep their trailing space.
TEST(ShippedEnglish, HasEveryWordOfTheListAndTheExport) {
    ASSERT_GE(CLanguage::GetInstance()->SetLangFile(FD_LANG_FILE), 0);
    for (int n : {35051, 35053, 35054, 35055, 35056, 35057, 35058, 81013})
        EXPECT_FALSE(CLanguage::GetInstance()->GetString(n).empty()) << n;
    for (int n : {35053, 35058, 81013}) EXPECT_EQ(CLanguage::GetInstance()->GetString(n).back(), L' ') << n;
    // "%1" marks where a value is put into the text; a translation without it would lose that
    // value.
    EXPECT_NE(CLanguage::GetInstance()->GetString(35056).find(L"%1"), std::wstring::npos);
}

}  // namespace
