// Rolling log files: settings from LOG.INI in the program folder, level filter
// and its once-a-minute re-read, file and line formats, the 1 MB switch, pruning
// of the log folder, private modes, cut lines and concurrent writers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log_file.h"
#include "port/codepage.h"
#include "port/ini.h"
#include "port/paths.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The tests move this counter by hand, so a minute passes without waiting. It is atomic because a
// writer may ask for the tick from whichever thread is logging.
std::atomic<uint32_t> gTick{1000};
uint32_t FakeTick() { return gTick.load(); }

// Binary mode hands over the bytes as they stand on disk, so the CR LF and file size checks see
// what was really written. A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Cuts at CR LF only, so a lone line feed stays inside its line. "a\r\nb\r\n" gives "a" and "b"
// with no empty line after the last CR LF, and an empty text gives no lines at all.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));  // an unterminated tail shows as a line
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The body of a log line: what follows "YYYY-MM-DD   hh:mm:ss   ".
std::string Body(const std::string& line) { return line.size() >= 24 ? line.substr(24) : std::string(); }

// Gives each test its own home and program folders, the fake tick and no writer left from the test
// before. Both writers are process-wide instances, so a test that needs fresh settings or a new
// file releases them and asks for them again.
class LogTest : public ::testing::Test {
protected:
    // Both writers are released after the folders, the tick source and the profile cache are set,
    // so the instance that a test gets is made under these settings and not under those of an
    // earlier test.
    void SetUp() override {
        const char* old = std::getenv("FLEETDESK_HOME");
        // Copied into a string at once, because the setenv that follows may invalidate the pointer
        // getenv returned.
        savedHome_ = old != nullptr ? old : "";
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);
        port::SetAppDirOverride(appDir_.str());
        gTick = 1000;
        fdlog::SetTickSourceForTesting(&FakeTick);
        port::FlushProfileCache();
        CLogFile::ReleaseInstance();
        CLogFileA::ReleaseInstance();
    }
    // The writers go first, while their folders and the tick source are still in place; only then
    // are the overrides undone. The temporary folders are members and so outlive this call.
    void TearDown() override {
        CLogFile::ReleaseInstance();
        CLogFileA::ReleaseInstance();
        fdlog::SetTickSourceForTesting(nullptr);
        port::SetAppDirOverride("");
        ::setenv("FLEETDESK_HOME", savedHome_.c_str(), 1);
    }

    // Without the flush, a read after the change could still get the cached contents of the old
    // file. A delay seen by a test is then the writer's own re-read interval and not the cache.
    void WriteIni(const std::string& body) {
        appDir_.write("LOG.INI", body);
        port::FlushProfileCache();
    }
    std::string LogDir() const { return home_.str() + "Log/"; }
    // Folders are listed too, which is why the pruning test expects "sub" among the names. With
    // the error code overload a missing log folder gives an empty list instead of an exception,
    // and sorting removes the arbitrary order of the directory.
    std::vector<std::string> LogFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(LogDir(), ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file of `mb` megabytes (sparse) with the given modification time.
    std::string MakeOldFile(const std::string& name, int mb, time_t stamp) const {
        // The writer has not made the folder yet when a test lays out its old files. Only the log
        // folder itself is made here, so a name such as "sub/inner.log" needs its subfolder
        // beforehand.
        fs::create_directories(LogDir());
        std::string path = LogDir() + name;
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        // Sets the length without writing data, so a file counts as several megabytes while taking
        // almost no disk space.
        EXPECT_EQ(::ftruncate(fd, off_t{mb} * 1048576), 0);
        ::close(fd);
        // Access and modification time both get the stamp. This has to follow the ftruncate, which
        // sets the modification time to now.
        struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    }

    // The home folder receives the "Log" folder, while the program folder holds LOG.INI; keeping
    // them apart shows that settings and output are looked up in different places.
    fdtest::TempDir home_;
    fdtest::TempDir appDir_;
    std::string savedHome_;
};

// The cases pin the rule for SIZE: 6 and 1024 are taken as given, while 1, 1025, 2000, a negative
// number and plain text all give the default 5. A value that is too large is not clamped: 1025
// gives 5, not 1024. LEVEL defaults to 2 on its own, so a bad SIZE leaves a good LEVEL in force,
// and section and key names match in either case.
TEST_F(LogTest, SettingsAndTheSizeRule) {
    struct Case {
        const char* ini;
        int level;
        int size;
    } cases[] = {
        {nullptr, 2, 5},
        {"[LOG]\n", 2, 5},
        {"[LOG]\nSIZE=1\n", 2, 5},
        {"[LOG]\nSIZE=2000\n", 2, 5},
        {"[LOG]\nSIZE=6\n", 2, 6},
        {"[LOG]\nSIZE=1024\n", 2, 1024},
        {"[LOG]\nSIZE=1025\n", 2, 5},
        {"[LOG]\nSIZE=-7\n", 2, 5},
        {"[LOG]\nSIZE=abc\nLEVEL=3\n", 3, 5},
        {"[log]\nlevel=1\nsize=64\n", 1, 64},
        {"[OTHER]\nLEVEL=4\nSIZE=9\n", 2, 5},
    };
    for (const Case& c : cases) {
        if (c.ini != nullptr) {
            WriteIni(c.ini);
        } else {
            // Removing a file that does not exist is no error here, so the "no file" case also
            // works as the first one, before any LOG.INI was written.
            fs::remove(appDir_.str() + "LOG.INI");
            port::FlushProfileCache();
        }
        // Each case needs new instances, since a living one would not take up the changed file
        // before its next re-read.
        CLogFileA::ReleaseInstance();
        CLogFile::ReleaseInstance();
        EXPECT_EQ(CLogFileA::GetInstance()->GetLevel(), c.level) << (c.ini ? c.ini : "no file");
        EXPECT_EQ(CLogFileA::GetInstance()->GetSizeLimit(), c.size) << (c.ini ? c.ini : "no file");
        EXPECT_EQ(CLogFile::GetInstance()->GetSizeLimit(), c.size) << (c.ini ? c.ini : "no file");
    }
}

TEST_F(LogTest, LevelFilterAndRereadOncePerMinute) {
    // Set before the instance is made, so that its first reading of the settings falls just short
    // of the wrap.
    gTick = 0xFFFFFF00u;  // the re-read has to survive a wrap of the tick counter
    WriteIni("[LOG]\nLEVEL=3\n");
    CLogFileA* log = CLogFileA::GetInstance();
    // WriteLog returns the level it was given even when the filter drops the message, so the
    // return value does not tell whether a line was written.
    EXPECT_EQ(log->WriteLog(1, "level %d", 1), 1);
    EXPECT_EQ(log->WriteLog(2, "level %d", 2), 2);
    EXPECT_TRUE(log->GetFilePath().empty());  // nothing written, no file opened
    EXPECT_EQ(log->WriteLog(3, "level %d", 3), 3);
    log->WriteLog(4, "level %d", 4);

    WriteIni("[LOG]\nLEVEL=1\n");
    // In 32 bits this wraps to 59743, yet the unsigned difference from the start is still 59999. A
    // plain comparison of the two ticks would take the time to have gone backwards.
    gTick = 0xFFFFFF00u + 59999u;
    log->WriteLog(1, "early");  // the file is not read again before a minute
    // At a difference of exactly 60000 the settings are read again before this message is
    // filtered, so the message that triggers the re-read already passes under LEVEL=1.
    gTick = 0xFFFFFF00u + 60000u;
    log->WriteLog(1, "after a minute");

    std::vector<std::string> bodies;
    for (const auto& line : SplitLines(ReadAll(log->GetFilePath()))) bodies.push_back(Body(line));
    EXPECT_EQ(bodies, (std::vector<std::string>{"level 3", "level 4", "after a minute"}));
}

// A file name is the module's base name, the tag and two time stamps, joined by four dashes. Times
// have dashes in the name but colons inside the lines, hence the two separate patterns.
TEST_F(LogTest, FileNameAndLineFormat) {
    const std::string base = port::GetModuleBaseName();
    const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2})";
    const std::regex lineRe(R"(\d{4}-\d{2}-\d{2}   \d{2}:\d{2}:\d{2}   (.*))");

    CLogFileA* narrow = CLogFileA::GetInstance();
    narrow->WriteLog(2, "untagged %s", "x");
    const std::string untagged = narrow->GetFilePath();
    EXPECT_TRUE(std::regex_match(fs::path(untagged).filename().string(),
                                 std::regex(base + "----unknow----" + stamp + "----" + stamp + R"(\.log)")))
        << untagged;
    EXPECT_EQ(fs::path(untagged).parent_path().string() + "/", LogDir());

    // A new tag applies to files opened later; the open file keeps its name.
    narrow->SetModuleName("libtest");
    narrow->WriteLog(2, "still untagged");
    EXPECT_EQ(narrow->GetFilePath(), untagged);
    std::string text = ReadAll(untagged);
    // Guards the substr below: with fewer than two bytes, size() - 2 would wrap round and substr
    // would throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    std::smatch m;
    std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(std::regex_match(lines[0], m, lineRe)) << lines[0];
    EXPECT_EQ(m[1], "untagged x");

    // Releasing the instance makes the next message open a file anew, and only then does the tag
    // show in the name.
    CLogFileA::ReleaseInstance();
    CLogFileA::GetInstance()->SetModuleName("libtest");
    CLogFileA::GetInstance()->WriteLog(2, "tagged");
    EXPECT_TRUE(std::regex_match(fs::path(CLogFileA::GetInstance()->GetFilePath()).filename().string(),
                                 std::regex(base + "----libtest----" + stamp + "----" + stamp + R"(\.log)")));

    // The wide build writes UTF-8.
    CLogFile* wide = CLogFile::GetInstance();
    wide->SetModuleName(L"wide\u00e9");
    // The arguments cover a two-byte, a three-byte and a four-byte character, so the conversion to
    // UTF-8 is checked for each length, along with a number after them.
    EXPECT_EQ(wide->WriteLog(2, L"caf\u00e9 %ls %d", L"\u4e2d\U0001F600", 5), 2);
    const std::string widePath = wide->GetFilePath();
    EXPECT_NE(fs::path(widePath).filename().string().find("----wide\xc3\xa9----"), std::string::npos);
    lines = SplitLines(ReadAll(widePath));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Body(lines[0]), "caf\xc3\xa9 \xe4\xb8\xad\xf0\x9f\x98\x80 5");
}

// A tag must not leave the log folder or imitate the separator. Slashes, reserved characters and
// line breaks become underscores, and a run of dashes shrinks to one, since "a----b" would
// otherwise read as two parts of the name. A tag that is empty or just ".." falls back to
// "unknow".
TEST_F(LogTest, TagIsOneCleanFileNameComponent) {
    struct {
        const char* tag;
        const char* part;  // what stands between the separators
    } cases[] = {
        {"../../etc/x", ".._.._etc_x"},
        {"a\\b:c*d?e", "a_b_c_d_e"},
        {"line\nbreak", "line_break"},
        {"a----b", "a-b"},
        {"..", "unknow"},
        {"", "unknow"},
    };
    for (const auto& c : cases) {
        CLogFileA::ReleaseInstance();
        CLogFileA::GetInstance()->SetModuleName(c.tag);
        CLogFileA::GetInstance()->WriteLog(2, "x");
        const fs::path path = CLogFileA::GetInstance()->GetFilePath();
        // The folder is checked besides the name: a slash that got through would show up here as a
        // different parent.
        EXPECT_EQ(path.parent_path().string() + "/", LogDir()) << c.tag;
        EXPECT_NE(path.filename().string().find(std::string("----") + c.part + "----"), std::string::npos)
            << c.tag << " -> " << path;
    }
    CLogFileA::ReleaseInstance();
}

TEST_F(LogTest, FolderAndFilesArePrivate) {
    CLogFileA::GetInstance()->WriteLog(2, "x");
    CLogFile::GetInstance()->WriteLog(2, L"y");
    struct stat st {};
    ASSERT_EQ(::stat(LogDir().c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits as well, so the comparison fails on any extra bit
    // and not just on access for group or others.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    for (const std::string& path : {CLogFileA::GetInstance()->GetFilePath(), CLogFile::GetInstance()->GetFilePath()}) {
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
    }
}

// A whole line, with its 24-byte prefix and CR LF, may take 10239 bytes, which leaves 10213 for
// the message. Two-byte characters fill 10212 of them. In the last case "ab" and 2552 four-byte
// characters make 10210, a line of 10236 bytes; one more character would not fit. That is the
// shortest line the lower bound allows. The single "a" and the "ab" in front shift the characters
// so that the limit is met at different offsets.
TEST_F(LogTest, LongMessagesAreCutOnCharacterBoundaries) {
    struct Case {
        const char* what;
        std::string narrow;    // for CLogFileA
        std::wstring wide;     // for CLogFile
    } cases[] = {
        {"ascii", std::string(20000, 'a'), std::wstring(20000, L'a')},
        {"two-byte", [] { std::string s; for (int i = 0; i < 8000; ++i) s += "\xc3\xa9"; return s; }(),
         std::wstring(8000, L'\u00e9')},
        {"three-byte", [] { std::string s = "a"; for (int i = 0; i < 6000; ++i) s += "\xe4\xb8\xad"; return s; }(),
         std::wstring(1, L'a') + std::wstring(6000, L'\u4e2d')},
        {"four-byte", [] { std::string s = "ab"; for (int i = 0; i < 5000; ++i) s += "\xf0\x9f\x98\x80"; return s; }(),
         std::wstring(2, L'b') + std::wstring(5000, L'\U0001F600')},
    };
    for (const Case& c : cases) {
        CLogFileA::ReleaseInstance();
        CLogFile::ReleaseInstance();
        // Names resolve to one second, so a later case could otherwise meet the file of an earlier
        // one. With the folder gone, each file holds exactly one line, as the size checks need.
        fs::remove_all(LogDir());
        CLogFileA::GetInstance()->SetModuleName("n");
        CLogFileA::GetInstance()->WriteLog(2, "%s", c.narrow.c_str());
        CLogFile::GetInstance()->SetModuleName(L"w");
        CLogFile::GetInstance()->WriteLog(2, L"%ls", c.wide.c_str());
        for (const std::string& path : {CLogFileA::GetInstance()->GetFilePath(), CLogFile::GetInstance()->GetFilePath()}) {
            std::string text = ReadAll(path);
            EXPECT_LE(text.size(), 10239u) << c.what;
            EXPECT_GE(text.size(), 10239u - 3) << c.what;  // cut only as far as a character needs
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << c.what;
            // A cut inside a character would leave an incomplete sequence before the CR LF, which
            // this check catches.
            EXPECT_TRUE(port::IsValidUtf8(text)) << c.what;
            EXPECT_EQ(SplitLines(text).size(), 1u) << c.what;
        }
    }
}

// The size is looked at before a line is written, and only a file larger than 1048576 bytes is
// left. The test therefore fills the file to exactly that size, sees one more line still go into
// it, and only the line after that open a new file.
TEST_F(LogTest, NewFileOncePastOneMegabyte) {
    CLogFileA* log = CLogFileA::GetInstance();
    const std::string chunk(1000, 'x');
    log->WriteLog(2, "%s", chunk.c_str());
    const std::string first = log->GetFilePath();
    // Fill the file to exactly 1048576 bytes: prefix 24 bytes, CR LF 2 bytes.
    for (;;) {
        auto size = fs::file_size(first);
        ASSERT_LE(size, 1048576u);
        auto left = 1048576u - size;
        if (left == 0) break;
        if (left >= 1026 + 1026) {
            log->WriteLog(2, "%s", chunk.c_str());
        } else {
            ASSERT_GE(left, 26u);
            log->WriteLog(2, "%s", std::string(left - 26, 'y').c_str());
        }
    }
    ASSERT_EQ(fs::file_size(first), 1048576u);
    // File names have one-second resolution: let the clock move on, so that a new
    // file would get a new name.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    log->WriteLog(2, "still the first file");
    EXPECT_EQ(log->GetFilePath(), first);
    EXPECT_GT(fs::file_size(first), 1048576u);

    // The first file is now past the limit, so this line opens the second one. No further wait is
    // needed, as the clock has already moved on since the first name was made.
    log->WriteLog(2, "second file");
    const std::string second = log->GetFilePath();
    EXPECT_NE(second, first);
    std::vector<std::string> lines = SplitLines(ReadAll(second));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Body(lines[0]), "second file");
    EXPECT_EQ(Body(SplitLines(ReadAll(first)).back()), "still the first file");
}

// Without a LOG.INI the limit is 5 MB. Of the 7 MB, taking away old1 and old2 leaves exactly 5,
// which is not yet enough, so old3 goes as well and 4 MB remain.
TEST_F(LogTest, OpeningPrunesOldestFilesBelowTheLimit) {
    const time_t base = 1600000000;
    // 7 MB of older logs, written by this module and by others; SIZE 5.
    for (int i = 1; i <= 7; ++i) MakeOldFile("old" + std::to_string(i) + ".log", 1, base + i * 10);
    fs::create_directories(LogDir() + "sub");  // folders are not counted nor touched
    // Older than all the others and 3 MB large: if subfolders counted, more of the old files would
    // go, and if they were searched, this file would be the first to be deleted.
    MakeOldFile("sub/inner.log", 3, base);
    CLogFileA::GetInstance()->WriteLog(2, "new");
    std::vector<std::string> expect = {"old4.log", "old5.log", "old6.log", "old7.log", "sub",
                                       fs::path(CLogFileA::GetInstance()->GetFilePath()).filename().string()};
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(LogFiles(), expect);
    EXPECT_TRUE(fs::exists(LogDir() + "sub/inner.log"));

    // Writing more lines does not prune: only opening a file does.
    MakeOldFile("late.log", 3, base);
    // With late.log the folder is back at about 7 MB, and that file has the oldest stamp, so any
    // pruning at this point would remove it.
    CLogFileA::GetInstance()->WriteLog(2, "more");
    EXPECT_TRUE(fs::exists(LogDir() + "late.log"));
}

TEST_F(LogTest, EqualStampsArePrunedInListingOrder) {
    const time_t stamp = 1600000000;
    for (int i = 1; i <= 7; ++i) MakeOldFile("same" + std::to_string(i) + ".log", 1, stamp);
    // Taken unsorted and before the writer adds its own file, because the raw directory order is
    // what decides between equal stamps. LogFiles() sorts and would hide it.
    std::vector<std::string> listing;
    for (const auto& e : fs::directory_iterator(LogDir())) listing.push_back(e.path().filename().string());
    CLogFileA::GetInstance()->WriteLog(2, "new");
    for (size_t i = 0; i < listing.size(); ++i) {
        // Seven files of 1 MB under a 5 MB limit lose three, here the first three in listing
        // order.
        EXPECT_EQ(fs::exists(LogDir() + listing[i]), i >= 3) << listing[i] << " at " << i;
    }
}

// The held file is the oldest of 7 MB. It is passed over but still counted, so old2, old3 and old4
// have to go to reach 4 MB. If it were left out of the sum, 6 MB would need only two deletions and
// old4 would survive.
TEST_F(LogTest, FilesHeldOpenByAWriterArePassedOverAndStillCount) {
    const time_t base = 1600000000;
    std::string held = MakeOldFile("held.log", 1, base);
    for (int i = 2; i <= 7; ++i) MakeOldFile("old" + std::to_string(i) + ".log", 1, base + i);
    // Another writer keeps its file open (writers hold a shared lock on it).
    int fd = ::open(held.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, so this separate open acts like another
    // process although it is made in the test itself.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    CLogFileA::GetInstance()->WriteLog(2, "new");
    ::close(fd);
    EXPECT_TRUE(fs::exists(held));
    for (int i = 2; i <= 4; ++i) EXPECT_FALSE(fs::exists(LogDir() + "old" + std::to_string(i) + ".log")) << i;
    for (int i = 5; i <= 7; ++i) EXPECT_TRUE(fs::exists(LogDir() + "old" + std::to_string(i) + ".log")) << i;

    // One module's pruning passes over another module's open file in this process.
    CLogFile::GetInstance()->SetModuleName(L"other");
    CLogFile::GetInstance()->WriteLog(2, L"open");
    const std::string otherFile = CLogFile::GetInstance()->GetFilePath();
    ::utimensat(AT_FDCWD, otherFile.c_str(), std::array<timespec, 2>{{{base - 100, 0}, {base - 100, 0}}}.data(), 0);
    // These six files bring the folder to about 10 MB, together with held.log and old5 to old7.
    // The other writer's file was dated back before all of them, so it would be the first choice
    // for deletion.
    for (int i = 8; i <= 13; ++i) MakeOldFile("more" + std::to_string(i) + ".log", 1, base + i);
    // Pruning happens only when a file is opened, so the writer has to start over for the next
    // message to trigger it.
    CLogFileA::ReleaseInstance();
    CLogFileA::GetInstance()->WriteLog(2, "reopen");
    EXPECT_TRUE(fs::exists(otherFile));
}

TEST_F(LogTest, FailuresDropTheLineAndTheNextMessageRetries) {
    // The log folder cannot be made: a file stands in its place.
    { std::ofstream(home_.str() + "Log") << "in the way"; }
    CLogFileA* log = CLogFileA::GetInstance();
    // The failure is silent: the caller gets no exception, and the empty path is the visible sign
    // that no file is open.
    log->WriteLog(2, "dropped");
    EXPECT_TRUE(log->GetFilePath().empty());
    fs::remove(home_.str() + "Log");
    log->WriteLog(2, "kept");
    ASSERT_FALSE(log->GetFilePath().empty());
    std::vector<std::string> lines = SplitLines(ReadAll(log->GetFilePath()));
    // Exactly one line shows that the dropped message is gone for good and not kept back until the
    // folder can be made.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Body(lines[0]), "kept");

    // The open file deleted by someone else: the next line goes to a file that exists.
    ::unlink(log->GetFilePath().c_str());
    // On Linux a write to a deleted but still open file succeeds and is lost, so the writer has to
    // notice that its file is gone. The test leaves open whether the new file has the same name,
    // and so asks for the path again.
    log->WriteLog(2, "after delete");
    ASSERT_TRUE(fs::exists(log->GetFilePath()));
    EXPECT_EQ(Body(SplitLines(ReadAll(log->GetFilePath())).back()), "after delete");
}

// WriteModuleLog takes an 8-bit format, yet here its note must land in the wide writer's file,
// because that is the writer already in use.
TEST_F(LogTest, ModuleNotesGoToTheWriterTheModuleUses) {
    CLogFile::GetInstance()->SetModuleName(L"client");
    CLogFile::GetInstance()->WriteLog(2, L"first");
    fdlog::WriteModuleLog(2, "note %d", 7);
    std::vector<std::string> lines = SplitLines(ReadAll(CLogFile::GetInstance()->GetFilePath()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Body(lines[1]), "note 7");
    EXPECT_EQ(LogFiles().size(), 1u);  // no second file for the 8-bit writer
}

TEST_F(LogTest, ConcurrentWritersKeepLinesWhole) {
    constexpr int kThreads = 6;
    constexpr int kLines = 400;
    // Both instances and their tags are set up before the threads start, so the two writers have
    // different file names from the first line on.
    CLogFileA::GetInstance()->SetModuleName("a");
    CLogFile::GetInstance()->SetModuleName(L"w");
    std::vector<std::thread> threads;
    // Even threads use the 8-bit writer and odd ones the wide writer, so three threads compete for
    // each file. Length and letter of the padding follow from the thread number: thread 2 writes
    // 120 times 'c', and a line mixed from two threads cannot match.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string pad(100 + t * 10, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) {
                if (t % 2 == 0) {
                    CLogFileA::GetInstance()->WriteLog(2, "t%d i%d %s", t, i, pad.c_str());
                } else {
                    // In a wide format the standard %s takes a char string, so passing the narrow
                    // padding is correct here.
                    CLogFile::GetInstance()->WriteLog(2, L"t%d i%d %s", t, i, pad.c_str());
                }
            }
        });
    }
    for (auto& th : threads) th.join();

    std::map<int, std::set<int>> seen;
    const std::regex bodyRe(R"(t(\d+) i(\d+) ([a-z]+))");
    // Only the current file of each writer is read. That is enough because 1200 lines of at most
    // 184 bytes stay far below the 1 MB switch; much larger counts would spread the lines over
    // several files.
    for (const std::string& path : {CLogFileA::GetInstance()->GetFilePath(), CLogFile::GetInstance()->GetFilePath()}) {
        for (const std::string& line : SplitLines(ReadAll(path))) {
            std::smatch m;
            std::string body = Body(line);
            ASSERT_TRUE(std::regex_match(body, m, bodyRe)) << line.substr(0, 80);
            int t = std::stoi(m[1]);
            EXPECT_EQ(m[3].str(), std::string(100 + t * 10, static_cast<char>('a' + t)));
            // a thread's lines stay in the order it wrote them, queued or not
            const int i = std::stoi(m[2]);
            EXPECT_TRUE(seen[t].empty() || *seen[t].rbegin() < i) << "t" << t << " i" << i << " out of order";
            EXPECT_TRUE(seen[t].insert(i).second) << "duplicate line";
        }
    }
    // Order and duplicates were checked line by line; the count shows that no line was lost.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t].size(), static_cast<size_t>(kLines)) << t;
}

}  // namespace

namespace {

// A line handed in while another thread holds the file for something else than a
// line (reading the file's path, setting the tag) is in the file once the holder is
// done, not left queued until some later line comes: the caller of the last line
// before a crash or a hang would otherwise never see it written.
TEST_F(LogTest, ALineQueuedWhileTheFileIsHeldIsWrittenWhenTheHolderLetsGo) {
    CLogFileA* log = CLogFileA::GetInstance();
    log->SetModuleName("held");
    log->WriteLog(2, "opening");
    // Fetched once, before the other thread starts. Asking the writer for it later would itself
    // take hold of the file and could write out a queued line, hiding what the test looks for.
    const std::string path = log->GetFilePath();
    ASSERT_FALSE(path.empty());

    struct Holder {
        const char* name;
        void (*hold)(CLogFileA*);
    };
    // Both actions hold the file without writing a line of their own. The tag is set to the value
    // it already has, and the open file keeps its name anyway.
    const Holder holders[] = {
        {"path", [](CLogFileA* l) { (void)l->GetFilePath(); }},
        {"tag", [](CLogFileA* l) { l->SetModuleName("held"); }},
    };
    for (const Holder& holder : holders) {
        // The flags form a handshake: the test sets pause and the other thread answers with paused
        // once it is outside the hold call. While paused is true, nobody but the test touches the
        // writer.
        std::atomic<bool> pause{true};
        std::atomic<bool> paused{false};
        std::atomic<bool> stop{false};
        std::thread other([&] {
            while (!stop.load()) {
                if (pause.load()) {
                    paused.store(true);
                    while (pause.load() && !stop.load()) std::this_thread::yield();
                    paused.store(false);
                    continue;
                }
                holder.hold(log);
            }
        });
        int missing = 0;
        // Whether a line meets the file while it is held is a matter of timing, so one round
        // proves little and many are run.
        for (int i = 0; i < 300; ++i) {
            while (!paused.load()) std::this_thread::yield();
            pause.store(false);
            while (paused.load()) std::this_thread::yield();  // the other thread is at it again
            const std::string body = std::string(holder.name) + " line " + std::to_string(i);
            log->WriteLog(2, "%s", body.c_str());
            pause.store(true);
            while (!paused.load()) std::this_thread::yield();  // and holds nothing now
            // The other thread is parked and no later line has been written, so the message can be
            // in the file only if WriteLog or the holder put it there. The file is read directly,
            // without going through the writer.
            const std::vector<std::string> lines = SplitLines(ReadAll(path));
            // Misses are counted and judged after the join. An ASSERT in this loop would leave the
            // function with the thread still joinable, and its destructor would end the program.
            if (lines.empty() || Body(lines.back()) != body) ++missing;
        }
        // The other thread is waiting in its pause loop at this moment; that loop tests stop as
        // well, so the join returns.
        stop.store(true);
        other.join();
        EXPECT_EQ(missing, 0) << holder.name;
    }
}

}  // namespace
