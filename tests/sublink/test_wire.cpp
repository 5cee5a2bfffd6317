// The subscription messages: what the client sends and which server messages it reads.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platlink/cmd_head.h"
#include "sublink/sub_wire.h"

using namespace sublink;

namespace {

// Builds a server message with a matching length field, sequence number 5 and a zeroed body, so
// that a test fills in only what it checks. The result goes to byte 4 after the header is made.
std::vector<uint8_t> Message(uint16_t command, size_t total, uint8_t result = 0, const char* session = "") {
    std::vector<uint8_t> m(total, 0);
    platlink::MakeCmdHead(m.data(), kSubsMainType, command, uint32_t(total), session, 5);
    m[4] = result;
    return m;
}

TEST(SubWire, RegisterAndDeviceListLayouts) {
    auto reg = BuildRegister("SESSIONTEXT", 7, 3);
    // A 48-byte header and 4 more bytes, which begin with the kind at offset 48.
    ASSERT_EQ(reg.size(), 52u);
    EXPECT_EQ(reg[5], 66);
    EXPECT_EQ(platlink::GetU16(reg.data() + 6), 12);
    EXPECT_EQ(platlink::GetU16(reg.data() + 2), 7);
    EXPECT_EQ(platlink::GetU16(reg.data() + 48), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reg.data() + 12)), "SESSIONTEXT");

    auto list = BuildDevList("KEY", 9, {"A1", std::string(40, 'z')});
    // The same 52 bytes and then two slots of 32 bytes, one for each device; the count stands at
    // offset 48.
    ASSERT_EQ(list.size(), 52u + 64u);
    EXPECT_EQ(platlink::GetU32(list.data() + 8), list.size());
    EXPECT_EQ(platlink::GetU16(list.data() + 48), 2);
    EXPECT_STREQ(reinterpret_cast<char*>(list.data() + 52), "A1");
    // Offset 84 is 52 + 32, the second slot. The 40 letters are cut so that the slot keeps a
    // closing zero.
    EXPECT_EQ(strnlen(reinterpret_cast<char*>(list.data() + 84), 32), 31u);  // at most 31 characters
}

// The device set as sorted fixed keys: the same identities in the same order as a
// set of their texts, and the same device list bytes.
TEST(SubWire, DeviceKeysSortAndDeduplicateAsTexts) {
    const std::vector<std::string> cases[] = {
        {},
        {"B2", "A1", "B2", "A10", "A1"},
        {"ab", "a", "abc", "ab"},                                   // prefixes
        {"\xC3\xA9t\xC3\xA9", "zz", "\x7F", "\x80x", "@@NOTIFY_EVENT@@"},  // bytes above 127 sort last
        {std::string(31, 'q'), std::string(40, 'q'), std::string(31, 'q') + "r", "q"},  // cut at 31
    };
    for (const auto& ids : cases) {
        std::vector<_tagSubsDevInfo> devs(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            std::memset(devs[i].szDevIDNO, 'X', sizeof devs[i].szDevIDNO);  // no zero after 31: cut there
            // Ids of 32 or more characters fill the whole field and leave no terminator, so the
            // reader has to stop by itself. Shorter ones get their zero on the next line, with X
            // bytes behind it that must not leak into the key.
            std::memcpy(devs[i].szDevIDNO, ids[i].data(), std::min<size_t>(ids[i].size(), 32));
            if (ids[i].size() < 32) devs[i].szDevIDNO[ids[i].size()] = '\0';
        }
        // The model answer: std::string compares bytes as unsigned values, so a key comparison on
        // signed chars would fail in the case with bytes above 127. The long q texts become one
        // entry after the cut.
        std::set<std::string> texts;
        for (const auto& id : ids) texts.insert(id.substr(0, 31));
        const std::vector<std::string> expected(texts.begin(), texts.end());
        const auto keys = SortedDevKeys(devs.data(), int(devs.size()));
        ASSERT_EQ(keys.size(), expected.size());
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(std::string(keys[i].id), expected[i]);
        EXPECT_EQ(BuildDevList("KEY", 4, keys), BuildDevList("KEY", 4, expected));
    }
    // A null array gives an empty result even with a count of 5, as does a negative count with a
    // real array.
    EXPECT_TRUE(SortedDevKeys(nullptr, 5).empty());
    _tagSubsDevInfo one{};
    EXPECT_TRUE(SortedDevKeys(&one, -1).empty());
}

TEST(SubWire, GuidTextsAre32HexDigitsAndNew) {
    const std::string a = NewGuidText(), b = NewGuidText();
    ASSERT_EQ(a.size(), 32u);
    // Upper-case digits only, with no dashes or braces.
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(a, b);
}

TEST(SubWire, RegisterRepliesNeedWhatTheirStatusReads) {
    // The bytes needed depend on the outcome: 292 for a registration, whose key field starts at
    // 252, 252 for a redirect and 52 for another status. A nonzero result byte needs just the
    // 48-byte header.
    struct Case {
        const char* what;
        size_t total;
        uint8_t result;
        uint32_t status;
        bool ok;
    } cases[] = {
        {"registered, whole", 292, 0, 0, true},
        {"registered without the key field", 260, 0, 0, false},
        {"redirect with its area", 252, 0, 1, true},
        {"redirect cut in the area", 200, 0, 1, false},
        {"refused by result byte, bare header", 48, 3, 0, true},
        {"status missing", 48, 0, 0, false},
        {"other status", 52, 0, 7, true},
    };
    for (const auto& c : cases) {
        auto m = Message(kCmdRegisterReply, c.total, c.result);
        // The status takes bytes 48 to 51, so it is written only where the message holds them; the
        // key is treated the same way.
        if (c.total >= 52) platlink::PutU32(m.data() + 48, c.status);
        if (c.total >= 292) std::memcpy(m.data() + 252, "THEKEY", 6);
        auto r = ParseRegisterReply(m.data(), m.size());
        EXPECT_EQ(r.has_value(), c.ok) << c.what;
        if (r && c.total >= 292 && c.status == 0) {
            EXPECT_EQ(r->key, "THEKEY");
        }
    }
    // The total length must be the datagram's.
    auto m = Message(kCmdRegisterReply, 292);
    // The header says 292 but 291 bytes are handed over, so the reply is refused although nearly
    // all of it is there.
    EXPECT_FALSE(ParseRegisterReply(m.data(), 291));
}

TEST(SubWire, PushesReachTheirDataOffset) {
    struct Case {
        const char* what;
        size_t total;
        // No value means that the message is refused, while 0 is a good push with an empty body.
        // With the data at offset 52, 156 bytes leave 104.
        std::optional<size_t> body;
    } cases[] = {{"header only", 48, std::nullopt}, {"header and flags", 52, 0u}, {"one state", 156, 104u}};
    for (const auto& c : cases) {
        auto m = Message(kCmdPush, c.total, 0, "KEY");
        // Byte 49 asks for the acknowledgement; the 48-byte case has no such byte.
        if (c.total > 49) m[49] = 1;
        auto p = ParsePush(m.data(), m.size());
        ASSERT_EQ(p.has_value(), c.body.has_value()) << c.what;
        if (p) {
            EXPECT_EQ(p->length, *c.body) << c.what;
            EXPECT_TRUE(p->ackWanted);
            EXPECT_TRUE(HasKey(m.data(), "KEY"));
            // A key that merely begins with the sent text must not match.
            EXPECT_FALSE(HasKey(m.data(), "KEY2"));
            auto ack = BuildPushAck(*p);
            EXPECT_EQ(platlink::GetU16(ack.data() + 6), kCmdPushAck);
            // The acknowledgement repeats the sequence number 5 that Message wrote, and below it
            // the 32 session bytes at offset 12.
            EXPECT_EQ(platlink::GetU16(ack.data() + 2), 5);
            EXPECT_EQ(std::memcmp(ack.data() + 12, m.data() + 12, 32), 0);
        }
    }
}

// The pushes carry the first 32 bytes of the key; a key made into that field once
// matches as the text does, and an empty key matches nothing.
TEST(SubWire, KeyFieldMatchesAsTheKeyText) {
    const std::string k32(32, 'K'), k39 = k32 + "1234567";
    struct Case {
        const char* what;
        std::string sent;  // the session field written into the header (at most 32 bytes)
        std::string key;
        bool match;
    } cases[] = {
        {"same short key", "KEY", "KEY", true},
        {"key one longer", "KEY", "KEY2", false},
        {"key one shorter", "KEY2", "KEY", false},
        {"32 characters", k32, k32, true},
        {"39 characters, the first 32 sent", k32, k39, true},
        {"empty key, empty field", "", "", false},
    };
    for (const auto& c : cases) {
        const auto m = Message(kCmdPush, 52, 0, c.sent.c_str());
        EXPECT_EQ(HasKey(m.data(), c.key), c.match) << c.what;
        // The field made in advance must give the same answer as the comparison with the text, in
        // each case.
        EXPECT_EQ(HasKeyField(m.data(), KeyFieldOf(c.key), c.key.empty()), c.match) << c.what;
    }
}

TEST(SubWire, DeviceListReplyWaitsForAWholeHeader) {
    auto ok = Message(kCmdDevListReply, 48);
    // The buffer holds a good message, but only 20 of its 48 bytes are offered, so there is no
    // result to read yet.
    EXPECT_FALSE(ParseDevListReply(ok.data(), 20));
    EXPECT_EQ(ParseDevListReply(ok.data(), 48), 0);
    auto refused = Message(kCmdDevListReply, 48, 4);
    EXPECT_EQ(ParseDevListReply(refused.data(), 48), 4);
    auto other = Message(kCmdPush, 48);
    // Its result byte is 0, but the command is another one, so it must not pass for an accepted
    // list.
    EXPECT_NE(ParseDevListReply(other.data(), 48), 0);
}

}  // namespace
