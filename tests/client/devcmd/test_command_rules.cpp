// The device commands' rules without windows: which call carries a text and how it
// is cut, the record log's entries, the short-message command texts, the rename and
// status requests, the dispatch record, control titles and the business time range.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "client/devcmd/devcmd_text.h"
#include "foundation/language.h"
#include "port/codepage.h"

namespace {

using namespace fddevcmd;

// Looks the string up in the loaded language at each call, so the tests compare with the resource
// text and not with a copy of it. The fixture's SetUp has to have loaded that language first.
QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

class Rules : public ::testing::Test {
protected:
    // Runs before each test. The path is built by joining two literals, so the build has to define
    // FD_SOURCE_DIR as a quoted string.
    void SetUp() override { CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english"); }
};

TEST_F(Rules, TheServerOptionsChooseCallEncodingAndLimit) {
    // 300 bytes of Chinese in UTF-8: 100 three-byte characters
    const std::wstring chinese(100, L'\u4E2D');
    struct Case {
        int utf8, level;
        TextCall call;
        size_t maxBytes;
    };
    // With utf8 1 the level decides the call: 0 gives SendEx and 3 gives SendMoreEx. With utf8 2
    // even level 0 gives the long call.
    const Case cases[] = {{0, 0, TextCall::Send, 255},
                          {1, 0, TextCall::SendEx, 255},
                          {1, 3, TextCall::SendMoreEx, 1024},
                          {2, 0, TextCall::SendMoreEx, 1024}};
    for (const Case& c : cases) {
        const DeviceText t = EncodeDeviceText(chinese, {c.utf8, c.level});
        EXPECT_EQ(t.call, c.call) << c.utf8 << "/" << c.level;
        // Checked as an upper bound because the size depends on the encoding of the call: the same
        // 100 characters take 300 bytes in UTF-8 but 200 in a double-byte code page.
        EXPECT_LE(t.bytes.size(), c.maxBytes);
    }
    const DeviceText utf8 = EncodeDeviceText(chinese, {1, 0});
    // The limit of 255 is 85 times 3, so the cut falls right after the 85th character and the last
    // 15 are dropped.
    EXPECT_EQ(utf8.bytes.size(), 255u);  // 85 whole characters
    EXPECT_TRUE(port::IsValidUtf8(utf8.bytes));
    EXPECT_EQ(port::Utf8ToWide(utf8.bytes), std::wstring(85, L'\u4E2D'));
    // a short text is not cut, and reads back the same way
    const DeviceText shortText = EncodeDeviceText(L"\u4E2D\u6587", {1, 0});
    // Decoding needs the same options as encoding, since the bytes do not say which encoding they
    // hold.
    EXPECT_EQ(DecodeDeviceText(shortText.bytes.c_str(), {1, 0}), L"\u4E2D\u6587");
    EXPECT_EQ(TextCharLimit({1, 0}), 255);
    EXPECT_EQ(TextCharLimit({1, 1}), 1024);
}

TEST_F(Rules, TheRecordLogStampsJoinsAndStartsAgainAfterFiveHundredLines) {
    const QDateTime at(QDate(2024, 3, 5), QTime(7, 8, 9));
    const QString first = AppendLogEntry(QString(), QStringLiteral("one"), at);
    // The stamp and the text take a line each, and an empty log gets no line break in front of
    // them.
    EXPECT_EQ(first, QStringLiteral("2024-03-05 07:08:09\r\none"));
    // An empty text adds nothing, not even a stamp.
    EXPECT_EQ(AppendLogEntry(first, QString(), at), first);
    EXPECT_EQ(AppendLogEntry(first, QStringLiteral("two"), at), first + QStringLiteral("\r\n2024-03-05 07:08:09\r\ntwo"));
    QStringList lines;
    // The lines are counted before the new entry is added. A log of 501 lines is dropped and the
    // new entry stands alone, while one of 500 lines is kept and grows by the two lines of the
    // entry.
    for (int i = 0; i < 501; ++i) lines << QStringLiteral("x");
    const QString full = lines.join(QStringLiteral("\r\n"));
    ASSERT_EQ(CountLogLines(full), 501);
    EXPECT_EQ(AppendLogEntry(full, QStringLiteral("new"), at), QStringLiteral("2024-03-05 07:08:09\r\nnew"));
    lines.removeLast();
    const QString kept = lines.join(QStringLiteral("\r\n"));
    EXPECT_TRUE(AppendLogEntry(kept, QStringLiteral("new"), at).startsWith(kept));
}

TEST_F(Rules, ShortMessageCommandTexts) {
    SmsFields f;
    f.user = L"admin";
    f.password = L"8888";
    f.closeDelay = L"5";
    f.restartDelay = L"10";
    f.address = L"10.0.0.8";
    f.port = L"6608";
    f.phone = L"13900000000";
    f.number = L"A123";
    struct Case {
        SmsCommand kind;
        bool receipt;
        int mobile, state;
        const wchar_t* text;
    };
    // The third and fourth parts go together: 1 with the phone, or 0 with 110 in its place.
    // QueryState gets 1 and the phone although its receipt flag is false. In the restart text the
    // close delay, 5, comes before the restart delay, 10.
    const Case cases[] = {
        {SmsCommand::Restart, false, 0, 0, L"*admin,8888,0,110,REBOOT:5,10"},
        {SmsCommand::SetCentre, true, 0, 0, L"*admin,8888,1,13900000000,SETIP:10.0.0.8:6608"},
        {SmsCommand::MobileData, false, 1, 0, L"*admin,8888,0,110,SET3G:OFF"},
        {SmsCommand::QueryState, false, 0, 0, L"*admin,8888,1,13900000000,GETSTATE:VIDEO"},
        {SmsCommand::ChangeNumber, false, 0, 0, L"*admin,8888,0,110,SETNUM:A123"},
    };
    for (const Case& c : cases) {
        f.receipt = c.receipt;
        f.mobileChoice = c.mobile;
        f.stateKind = c.state;
        EXPECT_EQ(BuildSmsCommand(c.kind, f), c.text);
        EXPECT_TRUE(SmsFieldsClean(c.kind, f));
    }
    EXPECT_EQ(SmsCommandValue(SmsCommand::Restart), 11);
    EXPECT_EQ(SmsCommandValue(SmsCommand::SetCentre), 9);
    // a field the device would split is refused
    f.password = L"88,88";
    EXPECT_FALSE(SmsFieldsClean(SmsCommand::Restart, f));
    // The password is put right again first, so that the next refusal can only come from the
    // number.
    f.password = L"8888";
    f.number = L"*1";
    EXPECT_FALSE(SmsFieldsClean(SmsCommand::ChangeNumber, f));
    EXPECT_TRUE(SmsFieldsClean(SmsCommand::Restart, f));  // not a field of the restart
}

TEST_F(Rules, RenameAndStatusRequestsAndTheRenameReply) {
    const auto rename = MakeRenameRequest(true, fleetbase::VehicleId(1234), "abc");
    // The version digit is at offset 8 with a zero after it, the vehicle id follows at offset 10
    // as four bytes, lowest first (1234 is 0x04D2, so D2 04 00 00), and the name starts at offset
    // 14.
    const uint8_t head[] = {'@', 'R', 'E', 'N', 'A', 'M', 'E', 'V', '7', 0, 0xD2, 0x04, 0, 0, 'a', 'b', 'c'};
    EXPECT_EQ(std::memcmp(rename.data(), head, sizeof head), 0);
    // The rest of the buffer has to be zero: this ends the name and keeps stray memory out of the
    // request.
    for (size_t i = sizeof head; i < rename.size(); ++i) ASSERT_EQ(rename[i], 0) << i;
    EXPECT_EQ(MakeRenameRequest(false, fleetbase::VehicleId(1), "x")[8], '6');
    const auto status = MakeStatusRequest(1, fleetbase::DeviceId(57));
    // The request is nine characters of text in a fixed buffer of 100 bytes, so its end is marked
    // by a zero and not by the size.
    EXPECT_STREQ(reinterpret_cast<const char*>(status.data()), "@#,1,1,57");
    EXPECT_EQ(status.size(), 100u);
    // The result is the first four bytes, lowest first, and the fifth byte of the refused reply is
    // ignored. With fewer than four bytes or a null pointer there is no result at all, which must
    // stay distinct from 0, the code for success.
    const uint8_t ok[] = {0, 0, 0, 0}, refused[] = {3, 0, 0, 0, 9}, shortReply[] = {0, 0};
    EXPECT_EQ(ParseRenameReply(ok, 4), 0);
    EXPECT_EQ(ParseRenameReply(refused, 5), 3);
    EXPECT_EQ(ParseRenameReply(shortReply, 2), std::nullopt);
    EXPECT_EQ(ParseRenameReply(nullptr, 4), std::nullopt);
}

TEST_F(Rules, TheDispatchRecord) {
    const std::optional<DispatchRecord> r = MakeDispatchRecord("0123456789ABCDEF0123456789ABCDEF", 113250000, -22130000,
                                                               std::wstring(255, L'a'));
    ASSERT_TRUE(r);
    EXPECT_EQ(DispatchIdOf(r->data()), "0123456789ABCDEF0123456789ABCDEF");
    int32_t kind, lng, lat;
    // The record is plain bytes, so the numbers are copied out instead of being read through a
    // cast pointer, which could break alignment and aliasing rules.
    std::memcpy(&kind, &(*r)[40], 4);
    std::memcpy(&lng, &(*r)[44], 4);
    std::memcpy(&lat, &(*r)[48], 4);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(lng, 113250000);
    EXPECT_EQ(lat, -22130000);
    // The text field starts at offset 52. With 255 characters in it, strnlen can return 255 only
    // if the 256th byte is zero; a field filled to its end would give 256.
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(&(*r)[52]), 256), 255u);  // the field keeps its terminator
    EXPECT_EQ(NewDispatchId().size(), 32u);
    EXPECT_NE(NewDispatchId(), NewDispatchId());
}

// A text goes whole and exactly as typed, or not at all: every text field the windows
// send through counts the bytes of its own encoding and never replaces a character.
TEST_F(Rules, TextFieldsCarryTheWholeTextAsTypedOrNothing) {
    const std::wstring han128(128, L'\u4E2D');  // 256 legacy bytes, 384 UTF-8 bytes
    const std::wstring thai = L"\u0E01";       // no legacy (double-byte Chinese) form
    struct Case {
        const char* what;
        std::function<FieldText()> encode;
        bool fits, exact;
        size_t needed, limit;
    };
    // Two limits meet here. 127 Chinese characters and one letter make 127 * 2 + 1 = 255 bytes and
    // just fit, while 128 make 256 and do not. That text is still exact, because exact speaks of
    // the characters and fits() of the size as well. The zero row passes its length, 3, since a
    // plain literal would end at the zero.
    const Case cases[] = {
        {"dispatch, 255 legacy bytes", [] { return DispatchText(std::wstring(127, L'\u4E2D') + L"a"); }, true, true, 255, 255},
        {"dispatch, 256 legacy bytes", [&] { return DispatchText(han128); }, false, true, 256, 255},
        {"dispatch, a character the code page lacks", [&] { return DispatchText(L"go " + thai); }, false, false, 0, 255},
        {"a zero the platform would stop at", [] { return DispatchText(std::wstring(L"a\0b", 3)); }, false, false, 0, 255},
        {"legacy field takes a question mark typed as one", [] { return EncodeFieldText(L"why?", false, 140); }, true, true, 4, 140},
        {"UTF-8 field takes any character", [&] { return EncodeFieldText(thai, true, 255); }, true, true, 3, 255},
        {"UTF-8 field counts UTF-8 bytes", [&] { return EncodeFieldText(han128, true, 255); }, false, true, 384, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FieldText t = c.encode();
        EXPECT_EQ(t.fits(), c.fits);
        EXPECT_EQ(t.exact, c.exact);
        EXPECT_EQ(t.limit, c.limit);
        // A text that cannot be encoded exactly has no meaningful size, so the 0 in those rows is
        // not compared.
        if (c.exact) {
            EXPECT_EQ(t.needed, c.needed);
        }
        // A refused text leaves no bytes behind, so a caller cannot send part of it by mistake.
        if (!c.fits) {
            EXPECT_TRUE(t.bytes.empty());
        }
    }
    EXPECT_FALSE(MakeDispatchRecord("id", 0, 0, han128));
    EXPECT_FALSE(MakeDispatchRecord("id", 0, 0, thai));
    // the device text calls: a character the legacy call cannot hold is never sent as '?'
    for (const TextOptions o : {TextOptions{0, 0}, TextOptions{1, 1}}) {
        const DeviceText t = EncodeDeviceText(L"go " + thai, o);
        EXPECT_FALSE(t.exact);
        EXPECT_FALSE(t.whole());
        EXPECT_TRUE(t.bytes.empty());
    }
    EXPECT_TRUE(EncodeDeviceText(L"go " + thai, {1, 0}).whole());  // the UTF-8 call holds it
    // A question mark the user typed must not be mistaken for the mark a failed conversion puts
    // in.
    EXPECT_TRUE(EncodeDeviceText(L"why?", {0, 0}).whole());
}

TEST_F(Rules, ControlTitles) {
    // The second argument counts from zero and is shown from one, so 1 reads as 2 in the title.
    EXPECT_EQ(ControlTitle(14, 1, QStringLiteral("Van 1")), Text(64108) + QStringLiteral(" 2-Van 1"));
    // Code 11 adds no text of its own, which leaves the dash and the vehicle name.
    EXPECT_EQ(ControlTitle(11, 0, QStringLiteral("Van 1")), QStringLiteral("-Van 1"));
    // Without a vehicle name the dash goes too. For code 13 the second argument chooses between
    // two texts.
    EXPECT_EQ(ControlTitle(1, 0, QString()), Text(16070));
    EXPECT_EQ(ControlTitle(13, 1, QString()), Text(64104));
    EXPECT_EQ(ControlTitle(13, 0, QString()), Text(64105));
}

TEST_F(Rules, TheBusinessTimeRangeComparesFieldByField) {
    // The weekday comes before the day, as in the Windows SYSTEMTIME, so the 10 is the day of the
    // month.
    const SysTime begin{2024, 5, 0, 10, 0, 0, 0, 0};
    SysTime end = begin;
    EXPECT_EQ(CompareSysTime(end, begin), 0);
    end.hour = 23;
    EXPECT_EQ(CompareSysTime(end, begin), 1);
    SysTime earlierDay = begin;
    earlierDay.day = 9;
    earlierDay.hour = 23;  // a later time does not make up for an earlier day
    EXPECT_EQ(CompareSysTime(earlierDay, begin), -1);
}

}  // namespace
