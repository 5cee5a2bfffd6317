// The JT/T 808 parameter lists of the terminal pages: requests and items byte for
// byte, the reply walk with its faults, value decoding and the text rules.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "client/plugin/config/jt808/param_list.h"

namespace {

using namespace jt808cfg;

// Renders just the first nLength bytes, so a comparison with its result checks the list's length
// and its contents together. The space goes before each byte but the first. The four chars of x
// are exactly one space, two digits and the terminator.
std::string Hex(const _tagMDVRParamBuf& b) {
    std::string s;
    char x[4];
    for (int i = 0; i < b.nLength; ++i) {
        std::snprintf(x, sizeof x, i ? " %02X" : "%02X", b.szData[i]);
        s += x;
    }
    return s;
}

// Takes ints so that rows can mix 0 and 0xF4 freely. Each value is cut to its low 8 bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(uint8_t(b));
    return out;
}

TEST(Jt808Lists, QueriesNameTheIdsBigEndianAfterTheCount) {
    _tagMDVRParamBuf b;
    // The count byte comes first, then four bytes per id with the high byte first. The second call
    // reuses the same buffer and must start over: its text begins with 02 and keeps nothing of the
    // first query.
    WriteQuery(b, {0x0081});
    EXPECT_EQ(Hex(b), "01 00 00 00 81");
    WriteQuery(b, {0x0050, 0x0051});
    EXPECT_EQ(Hex(b), "02 00 00 00 50 00 00 00 51");
    // One count byte and two ids of four bytes make 9, so index 9 is the first byte behind the
    // list.
    EXPECT_EQ(b.nLength, 9);
    EXPECT_EQ(b.szData[9], 0);  // the rest stays zero
}

// Each encoding written into a set list and read back by the reply walk and decoder.
TEST(Jt808Lists, EveryEncodingRoundTripsThroughWriterAndReader) {
    // The encoding decides which input counts: number for Byte, Word and Dword, text for String
    // and Ansi. The other one is a filler.
    struct Case {
        uint32_t id;
        Enc enc;
        uint32_t number;
        std::u16string text;
        const char* bytes;      // the item as written
        const char16_t* shown;  // the decoded text (mode 0 for numbers, 1 for texts)
    } cases[] = {
        {0x0084, Enc::Byte, 9, u"", "00 00 00 84 01 09", u"9"},
        {0x0081, Enc::Word, 44, u"", "00 00 00 81 02 00 2C", u"44"},
        {0x0031, Enc::Word, 70000, u"", "00 00 00 31 02 11 70", u"4464"},  // the low 16 bits
        {0x0050, Enc::Dword, 4, u"", "00 00 00 50 04 00 00 00 04", u"4"},
        {0x0046, Enc::Dword, 4294967295u, u"", "00 00 00 46 04 FF FF FF FF", u"4294967295"},
        {0x0010, Enc::String, 0, u"ab", "00 00 00 10 02 61 62", u"ab"},
        {0x0048, Enc::String, 0, u"13912345678", "00 00 00 48 0B 31 33 39 31 32 33 34 35 36 37 38", u"13912345678"},
        {0x0083, Enc::Ansi, 0, u"B1234", "00 00 00 83 05 42 31 32 33 34", u"B1234"},
    };
    for (const Case& c : cases) {
        // A new buffer and writer for each row keep the count at 1. With a shared writer the items
        // would pile up and the expected "01 " would fail from the second row on.
        _tagMDVRParamBuf b;
        ListWriter w(b);
        switch (c.enc) {
            case Enc::Byte: w.PutByte(c.id, c.number); break;
            case Enc::Word: w.PutWord(c.id, c.number); break;
            case Enc::Dword: w.PutDword(c.id, c.number); break;
            case Enc::String: w.PutString(c.id, c.text); break;
            case Enc::Ansi: w.PutAnsi(c.id, c.text); break;
            case Enc::Raw: break;
        }
        // An item is four id bytes, one length byte and the value. 44 as a word gives 02 00 2C.
        // 70000 is 0x11170, of which 0x1170 is kept, and that reads back as 4464.
        EXPECT_EQ(Hex(b), std::string("01 ") + c.bytes) << std::hex << c.id;
        const ParsedReply r = ParseParamReply(b.szData, b.nLength);
        // These two checks are ASSERTs because items[0] is read right after them, and indexing an
        // empty vector is undefined. A failure here ends the whole test, not just this row.
        ASSERT_EQ(r.fault, ReplyFault::None) << std::hex << c.id;
        ASSERT_EQ(r.items.size(), 1u);
        EXPECT_EQ(r.items[0].id, c.id);
        const bool text = c.enc == Enc::String || c.enc == Enc::Ansi;
        // An item is found by its offset and length in the reply, so the decoder needs the same
        // buffer the walk was given, still unchanged.
        EXPECT_EQ(DecodeValue(b.szData, r.items[0].offset, r.items[0].length, text ? 1 : 0), std::u16string(c.shown))
            << std::hex << c.id;
    }
}

// Texts go to the terminal in GBK; a character GBK has no form for is refused whole,
// never replaced.
TEST(Jt808Lists, StringItemsAreWrittenInGbk) {
    _tagMDVRParamBuf b;
    ListWriter w(b);
    // The length byte counts encoded bytes, not characters: the two Chinese characters take two
    // bytes each and B takes one, hence 05 for three characters.
    EXPECT_TRUE(w.PutString(0x0010, u"\u7CA4B\u4E2D"));
    EXPECT_EQ(Hex(b), "01 00 00 00 10 05 D4 C1 42 D6 D0");
    const ParsedReply r = ParseParamReply(b.szData, b.nLength);
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(DecodeValue(b.szData, r.items[0].offset, r.items[0].length, 1), u"\u7CA4B\u4E2D");
    // The x could be encoded on its own, but the text is refused as a whole. Both refusals go to
    // the writer that already holds an item, so the last Hex check shows that its count and length
    // did not move.
    EXPECT_FALSE(w.PutString(0x0011, u"x\U0001F600"));
    EXPECT_FALSE(w.PutAnsi(0x0083, u"\u0E01"));
    EXPECT_TRUE(w.unencodable());
    EXPECT_EQ(Hex(b), "01 00 00 00 10 05 D4 C1 42 D6 D0");  // nothing of the refused texts
    EXPECT_FALSE(TerminalText(u"\xD800").has_value());    // half a surrogate pair
}

// The one reading of a typed number: digits only, within the parameter's width or the
// page's bound, never clamped.
TEST(Jt808Lists, TypedNumbersAreTakenWholeOrNotAtAll) {
    // An empty value means refused. That keeps a refusal apart from a typed 0, which a plain
    // number could not do.
    struct Case {
        const char16_t* text;
        uint32_t max;
        std::optional<uint32_t> value;
    } cases[] = {
        {u"2147483649", kDwordMax, 2147483649u}, {u"4294967295", kDwordMax, 4294967295u},
        {u"4294967296", kDwordMax, std::nullopt}, {u"99999999999999999999", kDwordMax, std::nullopt},
        {u"65535", kWordMax, 65535u},            {u"65536", kWordMax, std::nullopt},
        {u"255", kByteMax, 255u},                {u"256", kByteMax, std::nullopt},
        {u"300", 300, 300u},                     {u"301", 300, std::nullopt},
        {u"007", kDwordMax, 7u},                 {u"", kDwordMax, std::nullopt},
        {u"-1", kDwordMax, std::nullopt},        {u" 5", kDwordMax, std::nullopt},
        {u"+5", kDwordMax, std::nullopt},        {u"12a", kDwordMax, std::nullopt},
        {u"\uFF11", kDwordMax, std::nullopt},   // a full-width digit
    };
    // The bound itself is accepted: 300 passes with a maximum of 300 and 301 does not. The row of
    // twenty nines is larger than 64 bits can hold, so a sum that wraps around would show up here.
    for (const Case& c : cases) {
        // The copy into a narrow string serves the failure message only. A character such as the
        // full-width digit loses its high byte there, while the check itself gets the full text.
        const std::u16string t(c.text);
        EXPECT_EQ(UnsignedOfText(t, c.max), c.value) << std::string(t.begin(), t.end()) << " max " << c.max;
    }
}

TEST(Jt808Lists, AListThatWouldPassTheBufferIsRefusedItemByItem) {
    _tagMDVRParamBuf b;
    ListWriter w(b);
    // Each item takes 4 id bytes, 1 length byte and 200 value bytes, 205 in all. The loop ends at
    // the first refusal.
    const std::vector<uint8_t> value(200, 0x41);
    int written = 0;
    while (w.PutItem(0x0010, value.data(), value.size())) ++written;
    EXPECT_EQ(written, 4);  // 1 + 4 * 205 = 821; a fifth would reach 1026
    EXPECT_TRUE(w.overflow());
    // The refused fifth item must leave the count byte and nLength as the fourth left them, so the
    // list stays valid to send.
    EXPECT_EQ(b.szData[0], 4);
    EXPECT_EQ(b.nLength, 821);
    // 256 does not fit the single length byte of an item. With 821 bytes already used, such an
    // item would not fit the buffer either.
    EXPECT_FALSE(w.PutItem(0x0010, value.data(), 256));
}

TEST(Jt808Lists, TheReplyWalkStaysInsideTheReplyAndTellsItsFaults) {
    // The items column also matters for faulty replies: items read before the fault are kept, as
    // the row "last value cut" expects with 1. The counts 0x80 and 0xFF must be read as unsigned,
    // or they would turn negative and end the walk without a fault.
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int32_t length;  // -1: the data's size
        ReplyFault fault;
        size_t items;
    } cases[] = {
        {"empty", {}, -1, ReplyFault::None, 0},
        {"count 0", Bytes({0}), -1, ReplyFault::None, 0},
        {"two items", Bytes({2, 0, 0, 0, 0x50, 4, 0, 0, 0, 1, 0, 0, 0, 0x31, 2, 1, 0xF4}), -1, ReplyFault::None, 2},
        {"unknown id of any length", Bytes({1, 0, 0, 0x99, 0x99, 3, 1, 2, 3}), -1, ReplyFault::None, 1},
        {"trailing bytes", Bytes({1, 0, 0, 0, 0x50, 4, 0, 0, 0, 1, 0xEE}), -1, ReplyFault::None, 1},
        {"count 0x80 with one item", Bytes({0x80, 0, 0, 0, 0x50, 4, 0, 0, 0, 1}), -1, ReplyFault::Truncated, 1},
        {"count 0xFF", Bytes({0xFF}), -1, ReplyFault::Truncated, 0},
        {"header cut", Bytes({1, 0, 0, 0, 0x50}), -1, ReplyFault::Truncated, 0},
        {"last value cut", Bytes({2, 0, 0, 0, 0x50, 4, 0, 0, 0, 1, 0, 0, 0, 0x51, 4, 0, 0}), -1, ReplyFault::Truncated, 1},
        // the data holds the value but the reply's own length ends before it
        {"length ends early", Bytes({1, 0, 0, 0, 0x50, 4, 0, 0, 0, 1}), 7, ReplyFault::Truncated, 0},
        {"number of length 0", Bytes({1, 0, 0, 0, 0x50, 0}), -1, ReplyFault::EmptyValue, 0},
        {"number of length 3", Bytes({1, 0, 0, 0, 0x50, 3, 1, 2, 3}), -1, ReplyFault::BadValue, 0},
        {"text of length 0", Bytes({1, 0, 0, 0, 0x10, 0}), -1, ReplyFault::None, 1},
        {"length over 1024", Bytes({0}), 1025, ReplyFault::BadLength, 0},
        {"negative length", Bytes({0}), -5, ReplyFault::BadLength, 0},
    };
    for (const Case& c : cases) {
        // The buffer is zeroed, so there are readable bytes behind the data of a short reply. The
        // walk has to stop because of the length it is given; in "header cut" it would otherwise
        // find a zero where the length byte belongs.
        _tagMDVRParamBuf b{};
        // The data pointer of an empty vector may be null, and memcpy must not be given null even
        // for a size of 0.
        if (!c.data.empty()) std::memcpy(b.szData, c.data.data(), c.data.size());
        const int32_t length = c.length == -1 ? int32_t(c.data.size()) : c.length;
        const ParsedReply r = ParseParamReply(b.szData, length);
        // Cast to int so that a failure prints the fault as a number.
        EXPECT_EQ(int(r.fault), int(c.fault)) << c.what;
        EXPECT_EQ(r.items.size(), c.items) << c.what;
    }
}

TEST(Jt808Lists, DecodingFollowsTheModeAndTheLength) {
    // The first four bytes serve the number reads, which must be unsigned, since all ones would be
    // -1 as a signed value. The rest is ABC, a zero and a D that must not appear in any text.
    const uint8_t d[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x42, 0x43, 0x00, 0x44};
    EXPECT_EQ(DecodeValue(d, 0, 4, 0), u"4294967295");
    EXPECT_EQ(DecodeValue(d, 0, 2, 0), u"65535");
    EXPECT_EQ(DecodeValue(d, 4, 3, 0), u"ABC");  // length 3 is text
    EXPECT_EQ(DecodeValue(d, 4, 5, 1), u"ABC");  // up to the first zero
    EXPECT_EQ(DecodeValue(d, 4, 2, 1), u"AB");   // never past the length
    // With mode 2 the same three bytes decode to nothing.
    EXPECT_EQ(DecodeValue(d, 4, 3, 2), u"");
}

// The integer read of a dialog item (the photo pages' intervals).
TEST(Jt808Lists, IntegersOfEditsAreWholeNumbersOfTheInt32Range) {
    struct Case {
        const char16_t* text;
        int32_t integer;
    } cases[] = {
        {u"", 0},          {u"abc", 0},  {u"  42 ", 42},       {u"-7", -7},
        {u"+5", 5},        {u"12ab", 0}, {u"007", 7},          {u"2147483647", 2147483647},
        {u"4294967295", 0}, {u"-99999999999", 0}, {u"-2147483648", INT32_MIN},
    };
    // Text that is no number and numbers outside the range both give 0, so a caller cannot tell
    // them from a typed 0. Surrounding spaces and a sign are accepted here, unlike in
    // UnsignedOfText. The message gives only the text's length.
    for (const Case& c : cases) EXPECT_EQ(IntegerOfText(c.text), c.integer) << std::u16string(c.text).size();
}

TEST(Jt808Lists, TextChecks) {
    // The three answers are independent. "007" is all digits yet a bad number because of its
    // leading zeros, and the empty text passes all three checks.
    struct Case {
        const char16_t* text;
        bool digits, badUInt, host;
    } cases[] = {
        {u"", true, false, true},
        {u"123", true, false, false},
        {u"0", true, false, false},
        {u"007", true, true, false},
        {u"2147483647", true, false, false},
        {u"2147483648", true, false, false},
        {u"4294967295", true, false, false},
        {u"4294967296", true, true, false},
        {u"12a", false, true, false},
        {u"10.0.0.1", false, true, true},
        {u"gps-server.example.com", false, true, true},
        {u"localhost", false, true, false},
        {u"server.", false, true, false},
        {u".server.com", false, true, false},
        {u"a..b", false, true, false},
        {u"-bad.example.com", false, true, false},
        {u"bad-.example.com", false, true, false},
        {u"under_score.com", false, true, false},
    };
    for (const Case& c : cases) {
        const std::u16string t(c.text);
        EXPECT_EQ(IsAllDigits(t), c.digits) << t.size();
        EXPECT_EQ(IsBadUIntText(t), c.badUInt) << std::string(t.begin(), t.end());
        EXPECT_EQ(IsAlnumText(t), c.host) << std::string(t.begin(), t.end());
    }
    EXPECT_TRUE(IsDecimal(u"1.5"));
    EXPECT_FALSE(IsDecimal(u"1."));
    EXPECT_FALSE(IsIllegalChar('A'));
    EXPECT_FALSE(IsIllegalChar(0x10));
    EXPECT_FALSE(IsIllegalChar(0x80));
    EXPECT_TRUE(IsIllegalChar('-'));
    EXPECT_TRUE(IsAscii(u"abc~"));
    EXPECT_FALSE(IsAscii(u"ab\u00E9"));
}

TEST(Jt808Lists, PhotoControlWordsAndPeriodRecords) {
    // The channel bits fill the low 16 bits, the unit is bit 16 and the interval starts at bit 17:
    // 5 * 131072 + 65536 + 1 = 720897.
    EXPECT_EQ(PhotoControl(0x0001, 1, 5), 720897u);
    const PhotoFields all = SplitPhotoControl(0xFFFFFFFFu);
    EXPECT_EQ(all.channelBits, 0xFFFF);
    EXPECT_EQ(all.unit, 1);
    // 15 bits are left for the interval, so 32767 is its largest value.
    EXPECT_EQ(all.interval, 32767);
    std::array<PhotoPeriod, 8> periods{};
    periods[0] = {18, 0, 8, 0, 300};
    // The last period is filled too, to check that records are placed by their index: five bytes
    // each, so record 7 starts at byte 35.
    periods[7] = {23, 59, 23, 59, 15};
    const auto v = PhotoPeriodsValue(periods);
    EXPECT_EQ(v[0], 0x18);
    EXPECT_EQ(v[2], 0x08);
    // The interval has one plain byte, so 300 is stored as 44. The times are BCD instead, where 18
    // is written as 0x18.
    EXPECT_EQ(v[4], 300 & 0xFF);
    EXPECT_EQ(v[35], 0x23);
    EXPECT_EQ(v[36], 0x59);
    EXPECT_EQ(v[39], 15);
    // read back; times that are not BCD read as 0, the interval as it is
    const PhotoPeriod first = SplitPhotoPeriod(v, 0);
    EXPECT_EQ(first.startHour, 18);
    EXPECT_EQ(first.endHour, 8);
    EXPECT_EQ(first.interval, 300 & 0xFF);
    std::array<uint8_t, kPhotoPeriodsSize> odd{};
    // Neither half of 0xFA is a decimal digit. Record 1 starts at byte 5, where the next two lines
    // put values that are proper BCD but out of range for an hour and a minute. The interval has
    // no such check and comes back as 0xFA.
    odd.fill(0xFA);
    odd[5] = 0x24;  // hour 24
    odd[6] = 0x60;  // minute 60
    const PhotoPeriod p = SplitPhotoPeriod(odd, 1);
    EXPECT_EQ(p.startHour, 0);
    EXPECT_EQ(p.startMinute, 0);
    EXPECT_EQ(p.interval, 0xFA);
}

}  // namespace
