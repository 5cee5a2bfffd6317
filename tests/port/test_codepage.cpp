#include "port/codepage.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace port;

// "中文ab" and friends in each form.
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87" "ab";
const std::string kGbk = "\xD6\xD0\xCE\xC4" "ab";
const std::wstring kWide = L"\u4E2D\u6587ab";
const std::u16string kUtf16 = u"\u4E2D\u6587ab";
// U+1F600, outside the basic plane: a surrogate pair in UTF-16.
const std::string kEmojiUtf8 = "\xF0\x9F\x98\x80";
const std::u16string kEmojiUtf16 = u"\U0001F600";

TEST(Codepage, RoundTripsBetweenEveryForm) {
    ASSERT_EQ(GetAnsiCodePage(), "CP936");
    EXPECT_EQ(Utf8ToWide(kUtf8), kWide);
    EXPECT_EQ(WideToUtf8(kWide), kUtf8);
    EXPECT_EQ(AnsiToWide(kGbk), kWide);
    EXPECT_EQ(WideToAnsi(kWide), kGbk);
    EXPECT_EQ(AnsiToUtf8(kGbk), kUtf8);
    EXPECT_EQ(Utf8ToAnsi(kUtf8), kGbk);
    EXPECT_EQ(Utf16ToWide(kUtf16), kWide);
    EXPECT_EQ(WideToUtf16(kWide), kUtf16);
    EXPECT_EQ(Utf8ToUtf16(kUtf8 + kEmojiUtf8), kUtf16 + kEmojiUtf16);
    EXPECT_EQ(Utf16ToUtf8(kUtf16 + kEmojiUtf16), kUtf8 + kEmojiUtf8);
    EXPECT_EQ(WideToUtf16LEBytes(L"A\u4E2D"), std::string("A\0\x2D\x4E", 4));
    EXPECT_EQ(Utf16LEBytesToWide(std::string("A\0\x2D\x4E\x7F", 5)), L"A\u4E2D");  // odd byte dropped
    EXPECT_EQ(NarrowToWide(kGbk, false), kWide);
    EXPECT_EQ(NarrowToWide(kUtf8, true), kWide);
    EXPECT_EQ(WideToNarrow(kWide, false), kGbk);
    EXPECT_EQ(WideToNarrow(kWide, true), kUtf8);
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(AnsiToWide(""), L"");
}

TEST(Codepage, BadInputBecomesQuestionMarks) {
    struct {
        const char* what;
        std::string utf8;
        std::wstring expect;
    } cases[] = {
        {"stray continuation", "a\x80z", L"a?z"},
        {"cut sequence at end", "a\xE4\xB8", L"a??"},
        {"overlong slash", "\xC0\xAF", L"??"},
        {"encoded surrogate", "\xED\xA0\x80", L"???"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", L"????"},
        {"zero byte kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.expect) << c.what;
        EXPECT_EQ(IsValidUtf8(c.utf8), c.expect.find(L'?') == std::wstring::npos) << c.what;
    }
    EXPECT_EQ(Utf16ToWide(u"a\xD800z"), L"a?z");   // lone high surrogate
    EXPECT_EQ(Utf16ToUtf8(u"\xDC00"), "?");       // lone low surrogate
    EXPECT_EQ(WideToUtf8(std::wstring(1, wchar_t(0x110000))), "?");
    EXPECT_EQ(WideToUtf16(std::wstring(1, wchar_t(0xD800))), u"?");
    EXPECT_EQ(AnsiToWide("a\xFF" "b"), L"a?b");        // not a CP936 byte
    EXPECT_EQ(AnsiToWide("ab\xD6"), L"ab?");           // lead byte cut at the end
    EXPECT_EQ(WideToAnsi(L"a\u00C5\U0001F600b"), "a??b");  // not in CP936
}

TEST(Codepage, TruncationNeverSplitsACharacter) {
    // UTF-8: "a中" is 1 + 3 bytes.
    EXPECT_EQ(TruncateUtf8("a\xE4\xB8\xAD", 3), "a");
    EXPECT_EQ(TruncateUtf8("a\xE4\xB8\xAD", 4), "a\xE4\xB8\xAD");
    EXPECT_EQ(TruncateUtf8("a\xE4\xB8\xAD", 0), "");
    EXPECT_EQ(TruncateUtf8(kEmojiUtf8 + "x", 3), "");
    // CP936: trail bytes may look like ASCII ('@' = 0x40 is a valid trail), so the
    // cut has to walk from the start.
    const std::string gbk = "a\x81\x40\xD6\xD0";  // 'a', U+4E02, '中'
    EXPECT_EQ(TruncateAnsi(gbk, 2), "a");
    EXPECT_EQ(TruncateAnsi(gbk, 3), "a\x81\x40");
    EXPECT_EQ(TruncateAnsi(gbk, 4), "a\x81\x40");
    EXPECT_EQ(TruncateAnsi(gbk, 9), gbk);
    EXPECT_EQ(TruncateUtf16(u"ab" + kEmojiUtf16, 3), u"ab");
    EXPECT_EQ(TruncateUtf16(u"ab" + kEmojiUtf16, 4), u"ab" + kEmojiUtf16);
}

TEST(Codepage, FixedFields) {
    char field[6];
    CopyToField(field, sizeof field, "abcdefgh");
    EXPECT_EQ(FieldText(field, sizeof field), "abcde");
    CopyToField(field, sizeof field, "ab\xE4\xB8\xAD\xE6\x96\x87");  // room for 5: "ab" + one char
    EXPECT_EQ(FieldText(field, sizeof field), "ab\xE4\xB8\xAD");
    EXPECT_EQ(field[5], '\0');
    CopyToField(field, sizeof field, "abc\xD6\xD0\xCE\xC4", false);  // CP936: "abc" + '中'
    EXPECT_EQ(FieldText(field, sizeof field), "abc\xD6\xD0");
    CopyToField(field, sizeof field, "x");
    EXPECT_EQ(std::string(field, sizeof field), std::string("x\0\0\0\0\0", 6));  // zero-filled

    const char full[4] = {'w', 'x', 'y', 'z'};  // no terminator: never read past the end
    EXPECT_EQ(FieldText(full, sizeof full), "wxyz");

    char16_t wfield[4];
    CopyToField(wfield, 4, u"ab" + kEmojiUtf16);
    EXPECT_EQ(FieldText(wfield, 4), u"ab");
    CopyToField(wfield, 4, u"xyz");
    EXPECT_EQ(FieldText(wfield, 4), u"xyz");
    CopyToField(field, 0, "abc");  // no room at all: nothing written
}

TEST(Codepage, SettingTheCodePage) {
    EXPECT_FALSE(SetAnsiCodePage("NO-SUCH-CODEPAGE"));
    EXPECT_EQ(GetAnsiCodePage(), "CP936");
    ASSERT_TRUE(SetAnsiCodePage("CP1252"));
    EXPECT_EQ(AnsiToWide("\xE9"), L"\u00E9");
    EXPECT_EQ(TruncateAnsi("\xE9\xE9\xE9", 2), "\xE9\xE9");  // single-byte code page
    ASSERT_TRUE(SetAnsiCodePage("CP936"));
    EXPECT_EQ(AnsiToWide(kGbk), kWide);
}

// Each thread converts with its own iconv state; run under the sanitizers.
TEST(Codepage, ConcurrentConversions) {
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            bool good = true;
            for (int i = 0; i < 500; ++i) good = good && AnsiToUtf8(kGbk) == kUtf8 && Utf8ToAnsi(kUtf8) == kGbk;
            ok[t] = good;
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_TRUE(ok[t]) << t;
}

}  // namespace
