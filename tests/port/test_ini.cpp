/*
 * Runs the INI profile functions and the IniDocument parser on small files in temporary
 * directories, comparing the values they return and, after writes, the raw bytes on disk. Reads by
 * path go through a cache, so tests flush it where the answer has to come from the file just
 * written. The write tests check what a change leaves alone as much as what it adds: other lines,
 * encoding, file mode, and the whole file when a write is refused. The last tests share one path
 * between threads to check that replaces are whole and that no update is lost.
 */
#include "port/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "port/codepage.h"
#include "temp_dir.h"

namespace {

using namespace std::string_literals;
using port::GetProfileInt;
using port::GetProfileString;
using port::IniDocument;

// "中文" in UTF-8, in CP936, and as UTF-16LE bytes.
const std::string kZhUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
// These bytes are not valid UTF-8, so they serve both as the content of a legacy file and as a
// text that a write has to refuse.
const std::string kZhGbk = "\xD6\xD0\xCE\xC4";
// Low byte first: U+4E2D is stored as 2D 4E and U+6587 as 87 65.
const std::string kZhUtf16 = std::string("\x2D\x4E\x87\x65", 4);

// The converter adds no byte order mark, so FF FE is put in front here to mark the file as
// little-endian UTF-16.
std::string Utf16File(const std::string& utf8) { return "\xFF\xFE" + port::WideToUtf16LEBytes(port::Utf8ToWide(utf8)); }

struct ReadCase {
    const char* what;
    std::string file;  // empty: no file at all
    // Section and key are borrowed pointers. The one case that takes them from a std::string uses
    // kZhUtf8, which lives as long as the program.
    const char* section;
    const char* key;
    std::string expect;  // with default "DEF"
};

// Names repeat on purpose. "host" and "[net]" differ from earlier names only in case, so a lookup
// that took the last match would give "second" or "duplicate section" instead of 10.0.0.1.
const std::string kBasic =
    "; a comment line\n"
    "top=outside any section\n"
    "[Net]\n"
    "Host = 10.0.0.1  \n"
    "host=second\n"
    "Port=6605\n"
    "  ;Port=1\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "Empty=\n"
    "NoEquals\n"
    "Inline=a ; not a comment\n"
    "Eq=a=b\n"
    "[net]\n"
    "Host=duplicate section\n"
    "Other=only in duplicate\n"
    "[ Spaced ]\n"
    "k=v\n";

// gtest finds this overload by argument type and prints a case's description instead of the bytes
// of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, GivesValueOrDefault) {
    const ReadCase& c = GetParam();
    fdtest::TempDir dir;
    const std::string path = c.file.empty() ? dir.str() + "missing.ini" : dir.write("t.ini", c.file);
    // Drops anything cached by earlier tests, so the lookup has to read this case's file.
    port::FlushProfileCache();
    EXPECT_EQ(GetProfileString(c.section, c.key, "DEF", path), c.expect) << c.what;
    // The document gives the same answer as the profile function.
    if (!c.file.empty()) {
        const IniDocument doc = IniDocument::Parse(c.file);
        // Find tells a missing key from an empty one: "Empty=" gives a pointer to an empty string,
        // while "NoEquals" gives null and so becomes DEF here.
        const std::string* v = doc.Find(c.section, c.key);
        EXPECT_EQ(v ? *v : std::string("DEF"), c.expect) << c.what;
    }
}

// The binary junk case passes its length, 10, because the literal begins with a zero byte and
// would otherwise become an empty string. The good section after the junk must still be found.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    testing::Values(
        ReadCase{"missing file", "", "Net", "Host", "DEF"},
        ReadCase{"case-folded names, trimmed value", kBasic, "NET", "HOST", "10.0.0.1"},
        ReadCase{"plain", kBasic, "Net", "Port", "6605"},
        ReadCase{"missing key", kBasic, "Net", "Nope", "DEF"},
        ReadCase{"missing section", kBasic, "Video", "Port", "DEF"},
        ReadCase{"keys before any section are not read", kBasic, "", "top", "DEF"},
        ReadCase{"quotes keep inner spaces", kBasic, "Net", "Quoted", "  spaced  "},
        ReadCase{"single quotes", kBasic, "Net", "Single", "x"},
        ReadCase{"unmatched quote kept", kBasic, "Net", "Half", "\"open"},
        ReadCase{"empty value is not the default", kBasic, "Net", "Empty", ""},
        ReadCase{"line without '=' is no key", kBasic, "Net", "NoEquals", "DEF"},
        ReadCase{"no inline comments", kBasic, "Net", "Inline", "a ; not a comment"},
        ReadCase{"value keeps later '='", kBasic, "Net", "Eq", "a=b"},
        ReadCase{"first section of a name wins", kBasic, "Net", "Other", "DEF"},
        ReadCase{"section name trimmed", kBasic, "spaced", "K", "v"},
        ReadCase{"CRLF", "[A]\r\nk=v\r\nn=2\r\n", "A", "k", "v"},
        ReadCase{"lone CR", "[A]\rk=v\rn=2", "A", "n", "2"},
        ReadCase{"no final newline", "[A]\nk=last", "A", "k", "last"},
        ReadCase{"header without ']'", "[A\nk=v\n", "A", "k", "v"},
        ReadCase{"UTF-8 BOM", "\xEF\xBB\xBF[A]\nk=" + kZhUtf8 + "\n", "A", "k", kZhUtf8},
        ReadCase{"UTF-8 without BOM", "[A]\n" + kZhUtf8 + "=1\n", "A", kZhUtf8.c_str(), "1"},
        ReadCase{"legacy code page", "[A]\nk=" + kZhGbk + "\n", "A", "k", kZhUtf8},
        ReadCase{"UTF-16LE with BOM", Utf16File("[Sec]\r\nName = " + kZhUtf8 + "\r\n"), "sec", "name", kZhUtf8},
        ReadCase{"binary junk", std::string("\x00\xFF[\x01]=\n\x80=\x00", 10) + "\n[A]\nk=v", "A", "k", "v"}));

// The number is optional blanks, one sign and the decimal digits up to the first other character.
// So " -12abc" gives -12, "0x10" stops at the x and gives 0, and "- 5" gives 0 because a blank
// follows the sign. Values out of range are held at the 32-bit limits, even one too long for 64
// bits.
TEST(IniInt, WindowsIntegerRule) {
    struct {
        const char* text;
        int32_t expect;
    } cases[] = {
        {" -12abc", -12}, {"abc", 0}, {"+7", 7}, {"", 0}, {"\t42", 42}, {"- 5", 0}, {"0x10", 0},
        {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX}, {"99999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN}, {"-99999999999", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(port::ParseProfileInt(c.text), c.expect) << c.text;

    fdtest::TempDir dir;
    // The quotes around -3 are taken off before the number is read.
    const std::string path = dir.write("i.ini", "[A]\nn=\"-3\"\nbad=x\nempty=\n");
    EXPECT_EQ(GetProfileInt("a", "N", 9, path), -3);
    EXPECT_EQ(GetProfileInt("A", "bad", 9, path), 0);      // present but not a number
    EXPECT_EQ(GetProfileInt("A", "empty", 9, path), 9);    // empty counts as missing
    EXPECT_EQ(GetProfileInt("A", "none", 9, path), 9);     // missing: the default
    EXPECT_EQ(GetProfileInt("A", "n", 9, dir.str() + "no.ini"), 9);
}

TEST(IniRead, SectionNamesAndSectionEntries) {
    fdtest::TempDir dir;
    const std::string p = dir.write("s.ini", kBasic);
    // The file has three headers but two names: "[net]" folds into the first "Net", and " Spaced "
    // loses its blanks.
    EXPECT_EQ(port::GetProfileSectionNames(p), (std::vector<std::string>{"Net", "Spaced"}));
    const auto net = port::GetProfileSection("net", p);
    // Stops the test before the indexing below could run past a short list.
    ASSERT_GE(net.size(), 3u);
    EXPECT_EQ(net[0], (std::pair<std::string, std::string>{"Host", "10.0.0.1"}));
    // A section listing keeps file order and repeated keys in their own spelling, although a
    // lookup would reach the first one only.
    EXPECT_EQ(net[1].first, "host");
    EXPECT_TRUE(port::GetProfileSectionNames(dir.str() + "none.ini").empty());
    EXPECT_EQ(port::GetProfileStringW(L"Net", L"Port", L"x", p), L"6605");
}

// Gives the bytes on disk, past both cache and parser. A file that cannot be opened reads as an
// empty string.
std::string ReadAll(const std::string& path) {
    std::string s;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
    }
    return s;
}

TEST(IniWrite, CreatesUpdatesDeletesAndKeepsOtherLines) {
    fdtest::TempDir dir;
    const std::string path = dir.str() + "w.ini";
    ASSERT_TRUE(port::WriteProfileString("Net", "Host", "a", path));  // new file and section
    EXPECT_EQ(ReadAll(path), "[Net]\nHost=a\n");

    // CRLF line ends, comments, a blank line and a key in capitals give the writes below something
    // to preserve.
    const std::string orig = "; settings\r\n[Net]\r\n; the host\r\nHOST = old\r\nPort=1\r\n\r\n[Video]\r\nx=1\r\n";
    dir.write("w.ini", orig);
    // The key is matched without regard to case and changed in place. Its spelling in the file
    // stays, the blanks around '=' go: "HOST = old" becomes "HOST=new".
    ASSERT_TRUE(port::WriteProfileString("net", "host", "new", path));
    // A value with outer blanks is written in quotes, since a plain one would be trimmed when read
    // back.
    ASSERT_TRUE(port::WriteProfileString("Video", "y", "  padded  ", path));
    // A section that does not exist yet is appended at the end of the file, with the line ends the
    // file already uses.
    ASSERT_TRUE(port::WriteProfileString("Audio", "on", "1", path));
    EXPECT_EQ(ReadAll(path),
              "; settings\r\n[Net]\r\n; the host\r\nHOST=new\r\nPort=1\r\n\r\n[Video]\r\nx=1\r\ny=\"  padded  \"\r\n"
              "[Audio]\r\non=1\r\n");
    EXPECT_EQ(GetProfileString("Video", "y", "", path), "  padded  ");

    // A null value deletes the key. The default "gone" then shows that the key is missing, not
    // merely empty.
    ASSERT_TRUE(port::WriteProfileString("Net", "Host", std::nullopt, path));
    EXPECT_EQ(GetProfileString("Net", "Host", "gone", path), "gone");
    EXPECT_EQ(GetProfileString("Net", "Port", "", path), "1");
    ASSERT_TRUE(port::DeleteProfileSection("VIDEO", path));
    EXPECT_EQ(GetProfileString("Video", "x", "gone", path), "gone");
    EXPECT_NE(ReadAll(path).find("; the host"), std::string::npos);  // comments stay

    ASSERT_TRUE(port::WriteProfileInt("Net", "Port", -42, path));
    EXPECT_EQ(GetProfileInt("Net", "Port", 0, path), -42);
    // Deleting from a file that does not exist succeeds, as there is nothing to remove, and must
    // not create the file.
    EXPECT_TRUE(port::WriteProfileString("Nope", "k", std::nullopt, dir.str() + "absent.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "absent.ini"));
}

TEST(IniWrite, DeleteRemovesDuplicatesSoTheKeyDoesNotComeBack) {
    fdtest::TempDir dir;
    // If only "k=1" were deleted, "K=2" would become the first match and the key would seem to
    // return with another value. The second "[a]" sets the same trap for deleting a section.
    const std::string path = dir.write("d.ini", "[A]\nk=1\nK=2\n[a]\nx=1\n[B]\n");
    ASSERT_TRUE(port::WriteProfileString("A", "k", std::nullopt, path));
    EXPECT_EQ(GetProfileString("A", "k", "gone", path), "gone");
    ASSERT_TRUE(port::DeleteProfileSection("a", path));
    EXPECT_EQ(port::GetProfileSectionNames(path), std::vector<std::string>{"B"});
}

TEST(IniWrite, HostileNamesAndValuesCannotAddLines) {
    fdtest::TempDir dir;
    const std::string path = dir.str() + "h.ini";
    // A line break in a value becomes a space and the write succeeds, so "[Admin]" stays part of
    // the value instead of starting a section.
    ASSERT_TRUE(port::WriteProfileString("A", "k", "v\n[Admin]\nallowed=1", path));
    EXPECT_EQ(port::GetProfileSectionNames(path), std::vector<std::string>{"A"});
    EXPECT_EQ(GetProfileString("A", "k", "", path), "v [Admin] allowed=1");
    // Names are refused rather than altered, because a changed name would be a different key or
    // section.
    EXPECT_FALSE(port::WriteProfileString("A", "x=1\ny", "v", path));
    EXPECT_FALSE(port::WriteProfileString("A", "a=b", "v", path));
    EXPECT_FALSE(port::WriteProfileString("A]\n[B", "k", "v", path));
    EXPECT_FALSE(port::WriteProfileString("A", "", "v", path));
    // Had the key "a=b" been written, the line "a=b=v" would read back as key "a" with the value
    // "b=v".
    EXPECT_EQ(GetProfileString("A", "a", "none", path), "none");
}

// Several values in one replace of the file: all of them as single writes would leave
// the file, or none of them when one is refused.
TEST(IniWrite, SeveralValuesInOneReplaceOrNone) {
    struct Case {
        const char* what;
        std::vector<port::ProfileWrite> writes;
        bool ok;
        std::string file;  // after, from "[Net]\nHost=old\nPort=1\n"
        // Whether the file is replaced at all. Writing values it already holds succeeds without a
        // replace.
        bool rewritten;
    };
    const std::string before = "[Net]\nHost=old\nPort=1\n";
    // In the refused case the good Host entry comes first, so a writer that applied entries one by
    // one would leave "new" behind.
    const Case cases[] = {
        {"new and changed values", {{"Net", "host", "new"}, {"Login", "User", "admin"}, {"Net", "Auto", "1"}}, true,
         "[Net]\nHost=new\nPort=1\nAuto=1\n[Login]\nUser=admin\n", true},
        {"the values it holds already", {{"Net", "Host", "old"}, {"net", "Port", "1"}}, true, before, false},
        {"one name refused", {{"Net", "Host", "new"}, {"Net", "a=b", "v"}}, false, before, false},
        {"a value with a line break", {{"Net", "Host", "a\n[Admin]"}}, true, "[Net]\nHost=a [Admin]\nPort=1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fdtest::TempDir dir;
        const std::string path = dir.write("s.ini", before);
        // The counter also counts writes of earlier tests, so only the difference matters. Three
        // values in one call must still add just 1.
        const uint64_t writes = port::ProfileWriteGeneration();
        EXPECT_EQ(port::WriteProfileStrings(c.writes, path), c.ok);
        EXPECT_EQ(ReadAll(path), c.file);
        EXPECT_EQ(port::ProfileWriteGeneration() - writes, c.rewritten ? 1u : 0u) << "one replace of the file";
    }
}

TEST(IniWrite, TextsAnEncodingCannotHoldAreConvertedOrRefused) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // not in the legacy code page
    const std::string notUtf8 = kZhGbk;               // legacy bytes handed in as a text
    {
        // A legacy file that cannot hold the value becomes UTF-8; nothing is written as '?'.
        fdtest::TempDir dir;
        const std::string path = dir.write("l.ini", "[A]\nold=" + kZhGbk + "\n");
        ASSERT_TRUE(port::WriteProfileString("A", "new", kZhUtf8 + emoji, path));
        const std::string bytes = ReadAll(path);
        // A question mark is what the code page conversion puts in place of a character it cannot
        // hold, so finding one would mean lost text.
        EXPECT_EQ(bytes.find('?'), std::string::npos);
        EXPECT_EQ(IniDocument::Parse(bytes).encoding(), IniDocument::Encoding::Utf8);
        port::FlushProfileCache();
        EXPECT_EQ(GetProfileString("A", "new", "", path), kZhUtf8 + emoji);
        EXPECT_EQ(GetProfileString("A", "old", "", path), kZhUtf8);  // the others survive the switch
        // a key or section name that needs it switches the file as well
        const std::string path2 = dir.write("l2.ini", "[A]\nold=" + kZhGbk + "\n");
        // The value here is plain ASCII; the section name alone forces the switch to UTF-8.
        ASSERT_TRUE(port::WriteProfileString("S" + emoji, "k", "v", path2));
        port::FlushProfileCache();
        EXPECT_EQ(GetProfileString("S" + emoji, "k", "", path2), "v");
        EXPECT_EQ(GetProfileString("A", "old", "", path2), kZhUtf8);
    }
    struct {
        const char* what;
        std::string file;
    } files[] = {
        {"utf-8", "[A]\nold=" + kZhUtf8 + "\n"},
        {"utf-8 bom", "\xEF\xBB\xBF[A]\nold=" + kZhUtf8 + "\n"},
        {"legacy", "[A]\nold=" + kZhGbk + "\n"},
        {"utf-16le", Utf16File("[A]\r\nold=" + kZhUtf8 + "\r\n")},
    };
    // The legacy file is the telling case: the refused bytes would fit its own encoding, but texts
    // are handed in as UTF-8 whatever the file holds.
    for (const auto& f : files) {
        // Bytes that are not UTF-8 are refused in a value, a key and a section; the
        // file stays as it was and every value reads as before.
        fdtest::TempDir dir;
        const std::string path = dir.write("r.ini", f.file);
        EXPECT_FALSE(port::WriteProfileString("A", "bad", notUtf8, path)) << f.what;
        EXPECT_FALSE(port::WriteProfileString("A", notUtf8, "v", path)) << f.what;
        EXPECT_FALSE(port::WriteProfileString(notUtf8, "k", "v", path)) << f.what;
        EXPECT_EQ(ReadAll(path), f.file) << f.what;
        port::FlushProfileCache();
        EXPECT_EQ(GetProfileString("A", "old", "", path), kZhUtf8) << f.what;
    }
}

TEST(IniProfileRules, EmptySectionTrimmedArgumentsAndDefaults) {
    fdtest::TempDir dir;
    const std::string path = dir.write("p.ini", kBasic);
    EXPECT_FALSE(port::WriteProfileString("", "k", "v", path));
    // A name of blanks alone is trimmed to nothing and refused like an empty one.
    EXPECT_FALSE(port::WriteProfileString("  ", "k", "v", path));
    EXPECT_EQ(ReadAll(path), kBasic);
    IniDocument doc;
    // The document itself refuses an empty section too, and the failed call leaves no section
    // behind.
    EXPECT_FALSE(doc.Set("", "k", "v"));
    EXPECT_TRUE(doc.Sections().empty());

    // Blanks around the section and key arguments are dropped before the lookup, as they are for
    // names in the file.
    EXPECT_EQ(GetProfileString(" Net\t", "  Port ", "DEF", path), "6605");
    EXPECT_EQ(GetProfileInt(" Net ", " Port", 0, path), 6605);
    EXPECT_EQ(IniDocument::Parse(kBasic).Find(" net ", " port ") != nullptr, true);
    EXPECT_EQ(port::GetProfileStringW(L" Net ", L" Port ", L"", path), L"6605");
    ASSERT_TRUE(port::WriteProfileString(" Net ", " Port ", "1", path));
    EXPECT_EQ(GetProfileString("Net", "Port", "", path), "1");
    // After the delete, the commented ";Port=1" line is still in the file and must not be taken
    // for the key.
    ASSERT_TRUE(port::WriteProfileString(" Net ", " Port ", std::nullopt, path));
    EXPECT_EQ(GetProfileString("Net", "Port", "gone", path), "gone");

    // A default loses its trailing blanks and tabs but keeps leading ones: "def  \t " comes back
    // as "def", while "  def" is unchanged.
    EXPECT_EQ(GetProfileString("Net", "Nope", "def  \t ", path), "def");
    EXPECT_EQ(GetProfileString("Net", "Nope", "  def", path), "  def");
    EXPECT_EQ(port::GetProfileStringW(L"Net", L"Nope", L"wide  ", path), L"wide");
}

TEST(IniWrite, KeepsTheFileEncoding) {
    struct {
        const char* what;
        std::string file;
        // The legacy prefix runs on through the new key, so it also proves that z was stored in
        // the code page. The UTF-16 prefix is an s-literal because it contains zero bytes, which
        // would end a plain C string early.
        std::string prefix;  // what the written file must start with
        IniDocument::Encoding enc;
    } cases[] = {
        {"utf-8", "[A]\nk=v\n", "[A]", IniDocument::Encoding::Utf8},
        {"utf-8 bom", "\xEF\xBB\xBF[A]\nk=v\n", "\xEF\xBB\xBF[A]", IniDocument::Encoding::Utf8Bom},
        {"legacy", "[A]\nold=" + kZhGbk + "\n", "[A]\nold=" + kZhGbk + "\nz=" + kZhGbk, IniDocument::Encoding::Ansi},
        {"utf-16le", Utf16File("[A]\r\nk=v\r\n"), "\xFF\xFE[\0A\0]\0"s, IniDocument::Encoding::Utf16LE},
    };
    for (const auto& c : cases) {
        fdtest::TempDir dir;
        const std::string path = dir.write("e.ini", c.file);
        // The code page can hold this value, so unlike the emoji case above the legacy file has no
        // reason to change its encoding.
        ASSERT_TRUE(port::WriteProfileString("A", "z", kZhUtf8, path)) << c.what;
        port::FlushProfileCache();
        EXPECT_EQ(GetProfileString("A", "z", "", path), kZhUtf8) << c.what;
        const std::string bytes = ReadAll(path);
        EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix) << c.what;
        EXPECT_EQ(IniDocument::Parse(bytes).encoding(), c.enc) << c.what;
        if (c.enc == IniDocument::Encoding::Utf16LE) {
            EXPECT_NE(bytes.find(kZhUtf16), std::string::npos);
        }
    }
}

TEST(IniWrite, AtomicNoTempFilesAndModeKept) {
    fdtest::TempDir dir;
    const std::string path = dir.write("m.ini", "[A]\nk=1\n");
    // A mode unlike the common 0644 or 0600, so a replacement file that kept its own creation mode
    // would be noticed.
    chmod(path.c_str(), 0640);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(port::WriteProfileInt("A", "k", i, path));
    size_t files = 0;
    // A temporary file left behind by any of the five replaces would show up as a second entry.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(e.path().filename(), "m.ini");
        ++files;
    }
    EXPECT_EQ(files, 1u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A missing parent directory makes the write fail, and so does a target that is itself a
    // directory.
    EXPECT_FALSE(port::WriteProfileString("A", "k", "v", dir.str() + "no/such/dir.ini"));
    EXPECT_FALSE(port::WriteFileAtomic(dir.str(), "x"));
}

TEST(IniWrite, UnreadableOrHugeFileIsNotClobbered) {
    fdtest::TempDir dir;
    const std::string folder = dir.str() + "folder.ini";
    // A directory under the file's name exists but cannot be read as a file: reads fall back to
    // the default and writes fail.
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(port::WriteProfileString("A", "k", "v", folder));
    EXPECT_EQ(GetProfileString("A", "k", "def", folder), "def");

    const std::string huge = dir.str() + "huge.ini";
    {
        std::string head = "[A]\nk=v\n";
        FILE* f = fopen(huge.c_str(), "wb");
        fwrite(head.data(), 1, head.size(), f);
        fclose(f);
        // Grows the file to one byte past the limit. A readable "k=v" sits at its very start, so
        // getting "def" shows that the whole file is turned down, not read up to the limit.
        std::filesystem::resize_file(huge, IniDocument::kMaxFile + 1);
    }
    EXPECT_EQ(GetProfileString("A", "k", "def", huge), "def");
    EXPECT_FALSE(port::WriteProfileString("A", "k", "w", huge));
    EXPECT_EQ(std::filesystem::file_size(huge), IniDocument::kMaxFile + 1);
}

TEST(IniRead, CacheSeesChangesFromOutside) {
    fdtest::TempDir dir;
    const std::string path = dir.write("c.ini", "[A]\nk=1\n");
    EXPECT_EQ(GetProfileString("A", "k", "", path), "1");
    // No flush anywhere in this test: the cache has to notice by itself. The file grows from 8 to
    // 9 bytes here.
    dir.write("c.ini", "[A]\nk=22\n");  // another size
    EXPECT_EQ(GetProfileString("A", "k", "", path), "22");
    // Same size, replaced by rename: a new inode.
    const std::string other = dir.write("c2.ini", "[A]\nk=33\n");
    // The new file was made while the old one still existed, so the two cannot share an inode even
    // though both are 9 bytes long.
    std::filesystem::rename(other, path);
    EXPECT_EQ(GetProfileString("A", "k", "", path), "33");
    // A deleted file must not go on answering from the cache.
    std::filesystem::remove(path);
    EXPECT_EQ(GetProfileString("A", "k", "gone", path), "gone");
}

TEST(IniRead, LongLinesAreCut) {
    const std::string big(IniDocument::kMaxLine * 3, 'x');
    const IniDocument doc = IniDocument::Parse("[A]\nk=" + big + "\nn=1\n");
    ASSERT_NE(doc.Find("A", "k"), nullptr);
    EXPECT_LE(doc.Find("A", "k")->size(), IniDocument::kMaxLine);
    // The cut part of the long line is dropped, not read as further lines, so the key after it is
    // still found.
    ASSERT_NE(doc.Find("A", "n"), nullptr);
    EXPECT_EQ(*doc.Find("A", "n"), "1");
}

TEST(IniDocument, SerializeRoundTripIsExact) {
    // The samples hold what a parser could easily lose: blanks around '=', trailing blanks, empty
    // lines, comments, repeated names, text without sections and byte order marks.
    const std::string files[] = {kBasic, "[A]\r\nk = v \r\n\r\n; end\r\n", "no sections\n; at all\n",
                                 Utf16File("[A]\r\nk=v\r\n"), "\xEF\xBB\xBF[A]\nk=v\n"};
    for (const auto& f : files) EXPECT_EQ(IniDocument::Parse(f).Serialize(), f);
}

// Writers replace the file while readers read it: a reader sees the old or the new
// file, whole, every time.
TEST(IniConcurrency, ReadersNeverSeeHalfAFile) {
    fdtest::TempDir dir;
    const std::string path = dir.str() + "r.ini";
    // The same number stands in the first key and the last with 200 lines between them, so a
    // half-written or mixed file shows as a missing "end" or as two different numbers.
    auto fileFor = [](int i) {
        std::string s = "[A]\nv=" + std::to_string(i) + "\n";
        for (int k = 0; k < 200; ++k) s += "pad" + std::to_string(k) + "=" + std::to_string(i) + "\n";
        return s + "end=" + std::to_string(i) + "\n";
    };
    // The file has to exist before the readers start, or their first reads would count as bad.
    ASSERT_TRUE(port::WriteFileAtomic(path, fileFor(0)));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                const std::string raw = ReadAll(path);
                const IniDocument doc = IniDocument::Parse(raw);
                const std::string* v = doc.Find("A", "v");
                const std::string* e = doc.Find("A", "end");
                if (!v || !e || *v != *e) ++bad;
                // This read may see a newer file than the raw one above, so it is checked only for
                // being there, not against v.
                const std::string viaCache = GetProfileString("A", "end", "missing", path);
                if (viaCache == "missing") ++bad;
            }
        });
    }
    // First come 60 replaces of the whole file, then 60 single-key updates that cycle through n0
    // to n4 and must carry v and end over unchanged.
    std::thread writer([&] {
        for (int i = 1; i <= 60; ++i) port::WriteFileAtomic(path, fileFor(i));
        for (int i = 0; i < 60; ++i) port::WriteProfileInt("A", "n" + std::to_string(i % 5), i, path);
    });
    // The writer is joined before stop is set, so the readers keep checking until the last write
    // is done.
    writer.join();
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
}

// Two threads writing different keys through the profile functions lose nothing.
TEST(IniConcurrency, ConcurrentWritersLoseNoKey) {
    fdtest::TempDir dir;
    const std::string path = dir.str() + "cw.ini";
    std::vector<std::thread> writers;
    // Each thread has its own section but all share one file, so every write has to carry over the
    // keys the others have just added. Two overlapping updates from the same old content would
    // drop one of the 60 keys.
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i)
                port::WriteProfileInt("T" + std::to_string(t), "k" + std::to_string(i), i, path);
        });
    for (auto& w : writers) w.join();
    port::FlushProfileCache();
    // The default of -1 lies outside the written values 0 to 19, so a lost key cannot pass; a
    // default of 0 would hide the loss of k0.
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(GetProfileInt("T" + std::to_string(t), "k" + std::to_string(i), -1, path), i);
}

}  // namespace
