// Language texts by number: the file encodings, the rules of SetLangFile and the
// lookup edge cases, and readers racing a language switch.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/language.h"
#include "foundation/log_file.h"
#include "port/codepage.h"
#include "support/temp_dir.h"

namespace {

// CLanguage is one instance for the whole process, so it is released before and after each test;
// otherwise a language file set by one test would still answer in the next.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override { CLanguage::ReleaseInstance(); }
    void TearDown() override { CLanguage::ReleaseInstance(); }
    // Fetches the instance on each call instead of keeping a pointer, because a test may release
    // it in between.
    CLanguage* lang() { return CLanguage::GetInstance(); }
    fdtest::TempDir dir_;
};

// The two lookups report a missing text differently: GetString returns an empty text, LookupString
// returns 0 and leaves the output as it was.
TEST_F(LanguageTest, NoFileGivesEmptyTexts) {
    EXPECT_EQ(lang()->GetString(100), L"");
    std::wstring out = L"unchanged";
    EXPECT_EQ(lang()->LookupString(100, out), 0);
    EXPECT_EQ(out, L"unchanged");
}

// The same two texts have to come out of each encoding. The legacy bytes are not valid UTF-8, as
// 0xd6 would need a following byte from 0x80 to 0xbf and gets 0xd0, so a file without a byte order
// mark can still be told apart.
TEST_F(LanguageTest, ReadsEveryFileEncoding) {
    const std::wstring chinese = L"\u4e2d\u6587";
    const std::string utf8Body = "[STRING]\r\n100=Hello\r\n101=\xe4\xb8\xad\xe6\x96\x87\r\n";
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"utf-8", utf8Body},
        {"utf-8 with bom", "\xef\xbb\xbf" + utf8Body},
        {"legacy code page", "[STRING]\r\n100=Hello\r\n101=\xd6\xd0\xce\xc4\r\n"},
        {"utf-16le with bom", "\xff\xfe" + port::WideToUtf16LEBytes(port::Utf8ToWide(utf8Body))},
        {"lower-case section", "[string]\n100=Hello\n101=\xe4\xb8\xad\xe6\x96\x87\n"},
    };
    for (const Case& c : cases) {
        // Starting without a file means that texts left from the previous case cannot satisfy the
        // checks.
        CLanguage::ReleaseInstance();
        const std::string path = dir_.write(std::string(c.what) + ".ini", c.bytes);
        ASSERT_EQ(lang()->SetLangFile(path), 1) << c.what;
        EXPECT_EQ(lang()->GetString(100), L"Hello") << c.what;
        EXPECT_EQ(lang()->GetString(101), chinese) << c.what;
        EXPECT_EQ(lang()->GetString(102), L"") << c.what;
    }
}

// A number is found only under its plain decimal spelling, so "0100" and "+5" do not answer for
// 100 and 5. Odd keys, such as one beyond the int range, do not stop the rest of the file from
// loading.
TEST_F(LanguageTest, KeysAndValues) {
    // Meant to be longer than a text may be; the lookup of 300 expects it cut to kMaxTextChars.
    const std::string longValue(300, 'v');
    const std::string path = dir_.write("en.ini",
                                        "[OTHER]\n7=elsewhere\n"
                                        "[STRING]\n"
                                        "0100=leading zero\n"
                                        "+5=plus sign\n"
                                        "-3=minus three\n"
                                        "0=zero\n"
                                        "200=\n"
                                        "201=first\n"
                                        "201=second\n"
                                        "202=\n"
                                        "202=later\n"
                                        "300=" + longValue + "\n"
                                        "2147483647=max\n"
                                        "2147483648=too big\n"
                                        "12x=trailing letters\n");
    ASSERT_EQ(lang()->SetLangFile(path), 1);
    struct Case {
        int id;
        std::wstring text;
    } cases[] = {
        {100, L""},          // "0100" is not the key of 100
        {5, L""},            // nor is "+5" the key of 5
        {-3, L"minus three"},
        {0, L"zero"},
        {7, L""},            // other sections do not answer
        {200, L""},          // empty value: empty text
        {201, L"first"},     // the first of equal keys wins
        {202, L""},          // ... even when it is empty
        {300, std::wstring(CLanguage::kMaxTextChars, L'v')},
        {2147483647, L"max"},
        {12, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(lang()->GetString(c.id), c.text) << c.id;

    std::wstring out = L"unchanged";
    // For LookupString an empty value counts as not found, so its result cannot tell "200=" from a
    // missing key.
    EXPECT_EQ(lang()->LookupString(200, out), 0);
    EXPECT_EQ(out, L"unchanged");
    EXPECT_EQ(lang()->LookupString(201, out), 1);
    EXPECT_EQ(out, L"first");
}

// 1 means that another file was taken over. 0 covers both an unchanged path and a file that could
// not be used, and in either case the current file and its texts stay in place.
TEST_F(LanguageTest, SetLangFileRules) {
    const std::string en = dir_.write("en.ini", "[STRING]\n1=one\n");
    const std::string de = dir_.write("de.ini", "[STRING]\n1=eins\n");
    // Has content but no [STRING] section. It is accepted below and replaces the earlier texts, so
    // the old language does not show through.
    const std::string noSection = dir_.write("empty.ini", "no section here\n");

    ASSERT_EQ(lang()->SetLangFile(en), 1);
    EXPECT_EQ(lang()->GetString(1), L"one");
    EXPECT_EQ(lang()->SetLangFile(en), 0);  // same path: nothing changes
    EXPECT_EQ(lang()->GetString(1), L"one");

    EXPECT_EQ(lang()->SetLangFile(dir_.str() + "missing.ini"), 0);  // the previous file stays
    EXPECT_EQ(lang()->SetLangFile(dir_.str()), 0);                  // a folder is no file
    EXPECT_EQ(lang()->SetLangFile(""), 0);
    EXPECT_EQ(lang()->GetLangFile(), en);
    EXPECT_EQ(lang()->GetString(1), L"one");

    ASSERT_EQ(lang()->SetLangFile(de), 1);
    EXPECT_EQ(lang()->GetString(1), L"eins");
    ASSERT_EQ(lang()->SetLangFile(en), 1);  // back again: a change of path
    EXPECT_EQ(lang()->GetString(1), L"one");

    // A readable file without texts is still a language file: every text is empty.
    ASSERT_EQ(lang()->SetLangFile(noSection), 1);
    EXPECT_EQ(lang()->GetString(1), L"");
}

TEST_F(LanguageTest, ReadersDuringLanguageSwitches) {
    std::string en = "[STRING]\n";
    std::string de = "[STRING]\n";
    for (int i = 0; i < 200; ++i) {
        // Each text names its language and its number, so a reader can recognise an empty, mixed
        // or misplaced answer.
        en += std::to_string(i) + "=en" + std::to_string(i) + "\n";
        de += std::to_string(i) + "=de" + std::to_string(i) + "\n";
    }
    const std::string paths[2] = {dir_.write("en.ini", en), dir_.write("de.ini", de)};
    // Loaded before the readers start, since an empty text from an instance without a file would
    // count as bad.
    ASSERT_EQ(lang()->SetLangFile(paths[0]), 1);

    std::atomic<bool> stop{false};
    std::atomic<bool> bad{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
            for (int n = 0; !stop; ++n) {
                // 7 and 200 have no common factor, so a reader that runs long enough visits all
                // 200 numbers. Reader 1 starts with 1, 8, 15.
                int id = (n * 7 + r) % 200;
                std::wstring text = CLanguage::GetInstance()->GetString(id);
                std::wstring num = std::to_wstring(id);
                // Either language is right during a switch; anything else means that a reader saw
                // a table half replaced.
                if (text != L"en" + num && text != L"de" + num) bad = true;
            }
        });
    }
    // Starting at 1 makes the first switch go to the German file, so each path differs from the
    // current one and each call must return 1.
    for (int i = 1; i <= 200; ++i) EXPECT_EQ(lang()->SetLangFile(paths[i % 2]), 1);
    stop = true;
    // The readers use local variables by reference and must have ended before the test returns.
    for (auto& t : readers) t.join();
    EXPECT_FALSE(bad);
}

// How many lines of the module's log end with `tail`.
int LogLinesEndingWith(const std::string& tail) {
    // A log that cannot be opened counts as having no matching lines.
    std::ifstream in(CLogFileA::GetInstance()->GetFilePath());
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only the end is compared, so whatever the log puts in front of a message does not
        // matter. The length check comes first, as the subtraction would wrap on a shorter line.
        if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) ++n;
    }
    return n;
}

// A number missing from the file is logged at its first lookup and then stays quiet until another
// file is set. An empty value is present, so it is not logged.
TEST_F(LanguageTest, AMissingNumberIsLoggedOncePerFile) {
    // no file yet: every text is missing alike and nothing is logged
    EXPECT_EQ(lang()->GetString(4242), L"");
    EXPECT_EQ(LogLinesEndingWith("language: text 4242 is missing from "), 0);

    const std::string en = dir_.write("once-en.ini", "[STRING]\n1=one\n2=\n");
    const std::string de = dir_.write("once-de.ini", "[STRING]\n1=eins\n");
    ASSERT_EQ(lang()->SetLangFile(en), 1);
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([] {
            // Four threads make 800 lookups of the same number, yet one line is expected: checking
            // for and recording the first miss has to be a single step across threads.
            for (int n = 0; n < 200; ++n) CLanguage::GetInstance()->GetString(4242);
        });
    for (auto& t : readers) t.join();
    EXPECT_EQ(lang()->GetString(1), L"one");
    EXPECT_EQ(lang()->GetString(2), L"");  // an empty value is a deliberate blank
    EXPECT_EQ(lang()->GetString(4243), L"");

    // A new file starts the reporting afresh, so 4242 is logged a second time, now with the other
    // path. Number 2 was blank in the first file but is absent here, and its two lookups give one
    // line.
    ASSERT_EQ(lang()->SetLangFile(de), 1);
    lang()->GetString(4242);
    lang()->GetString(2);  // missing from this file
    lang()->GetString(2);

    struct Case {
        std::string line;
        int times;
    } cases[] = {
        {"language: text 4242 is missing from " + en, 1},
        {"language: text 4243 is missing from " + en, 1},
        {"language: text 2 is missing from " + en, 0},
        {"language: text 1 is missing from " + en, 0},
        {"language: text 4242 is missing from " + de, 1},
        {"language: text 2 is missing from " + de, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(LogLinesEndingWith(c.line), c.times) << c.line;
}

}  // namespace
