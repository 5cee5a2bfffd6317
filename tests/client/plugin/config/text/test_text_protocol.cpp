// The text parameter protocol without windows: whole-key lookups, strict numbers, the
// checks of the pages, request building within the record, reply texts and masking.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "client/plugin/config/text/text_protocol.h"
#include "client/plugin/config/text/text_templates.h"

namespace {

using namespace cfgtext;

// Looks up keys that are also the endings of longer keys, with the longer one first, so that a
// plain substring search would return the wrong value.
TEST(TextProtocolReplies, KeysMatchWholeNamesOnly) {
    // the standard device number comes first, as devices answer it
    const std::string reply = R"(<Parameter><USERSAFE_S AutionDevID="013800000001" DevID="10001" SwitchCh1="1" Ch1="7" /></Parameter>)";
    std::string v;
    ASSERT_TRUE(GetReplyString(reply, "DevID=", v));
    EXPECT_EQ(v, "10001");
    ASSERT_TRUE(GetReplyString(reply, "AutionDevID=", v));
    EXPECT_EQ(v, "013800000001");
    int n = 0;
    // SwitchCh1 also ends in Ch1 and stands earlier with the value 1, so a 7 proves that the key
    // was matched from its first letter.
    ASSERT_TRUE(GetReplyInt(reply, "Ch1=", n));
    EXPECT_EQ(n, 7);
    // a key that only occurs as the tail of another is missing
    EXPECT_FALSE(GetReplyString(R"(<X AutionDevID="1" />)", "DevID=", v));
    // a key at the very start, after a tab, after a closing quote
    EXPECT_TRUE(GetReplyInt(R"(A="1")", "A=", n));
    // The values differ from case to case, since n keeps its last value and an equal number could
    // hide a lookup that wrote nothing.
    EXPECT_TRUE(GetReplyInt("<X\tA=\"2\"", "A=", n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(GetReplyInt(R"(<X B="1"A="3")", "A=", n));
    EXPECT_EQ(n, 3);
}

TEST(TextProtocolReplies, IntegersAreParsedStrictly) {
    // Refused are fractions, letters after digits, an empty value, a lone minus, a leading space
    // and 99999999999, which does not fit an int. A value without its closing quote fails as well,
    // although its digit could be read.
    struct Case {
        const char* reply;
        bool ok;
        int value;
    } cases[] = {
        {R"(K="12")", true, 12},     {R"(K="-5")", true, -5},   {R"(K="0")", true, 0},
        {R"(K="1.5")", false, 0},    {R"(K="12a3")", false, 0}, {R"(K="")", false, 0},
        {R"(K="-")", false, 0},      {R"(K=" 1")", false, 0},   {R"(K="99999999999")", false, 0},
        {R"(K="7)", false, 0},       // unterminated
        {R"(K=7)", false, 0},        // no quote
        {R"(L="1")", false, 0},      // missing
    };
    for (const Case& c : cases) {
        // An impossible starting value shows that a failed lookup leaves the caller's variable as
        // it was.
        int v = -99;
        EXPECT_EQ(GetReplyInt(c.reply, "K=", v), c.ok) << c.reply;
        if (c.ok) EXPECT_EQ(v, c.value) << c.reply;
        else EXPECT_EQ(v, -99) << c.reply;
    }
}

TEST(TextProtocolReplies, TextsEmptyAndUnterminated) {
    // Both cases start from x, so an empty result means the text was really cleared. A value
    // without its closing quote counts as found here but gives an empty text, unlike GetReplyInt,
    // which fails on it.
    std::string v = "x";
    EXPECT_TRUE(GetReplyString(R"(<X V="" W="2">)", "V=", v));
    EXPECT_EQ(v, "");
    v = "x";
    EXPECT_TRUE(GetReplyString(R"(<X V="abc)", "V=", v));
    EXPECT_EQ(v, "");
}

// Unlike GetReplyString, LookupReplyValue keeps a value that was cut off apart from an empty one.
// It hands back the raw text without reading it as a number, so 4294967295 and bytes outside ASCII
// come through unchanged.
TEST(TextProtocolReplies, PagesTellMissingCutAndFoundValues) {
    struct Case {
        const char* reply;
        ReplyValue want;
        const char* value;
    } cases[] = {
        {R"(<X K="4294967295" />)", ReplyValue::kFound, "4294967295"},
        {R"(<X K="" />)", ReplyValue::kFound, ""},
        {"<X K=\"\xD4\xC1\" />", ReplyValue::kFound, "\xD4\xC1"},  // code-page bytes as sent
        {R"(<X K="7)", ReplyValue::kCut, ""},
        {R"(<X LK="1" />)", ReplyValue::kMissing, ""},
        {R"(<X K=1 />)", ReplyValue::kMissing, ""},
        {"", ReplyValue::kMissing, ""},
    };
    for (const Case& c : cases) {
        std::string_view v = "untouched";
        EXPECT_EQ(LookupReplyValue(c.reply, "K=", v), c.want) << c.reply;
        // The text is compared only when the key was found; for the other results the table makes
        // no demand on it.
        if (c.want == ReplyValue::kFound) {
            EXPECT_EQ(v, c.value) << c.reply;
        }
    }
}

// A reply is walked once into its pairs: what lies inside a value is never a key.
TEST(TextProtocolReplies, RepliesAreReadByTheirStructure) {
    // In the last row the missing quote makes the value of A run up to the next one, so it is "1
    // K=". The 8 is then no key, and the quote after it opens a text that never ends: K is
    // missing, not 8.
    struct Case {
        const char* reply;
        const char* key;
        ReplyValue want;
        const char* value;
    } cases[] = {
        // a value that holds another key's name and "="
        {R"(<N WifiSSID="Depot MIDType=" WifiSecretKey="k" MIDType="1" />)", "MIDType=", ReplyValue::kFound, "1"},
        {R"(<N WifiSSID="Depot MIDType=" WifiSecretKey="k" MIDType="1" />)", "WifiSSID=", ReplyValue::kFound,
         "Depot MIDType="},
        {R"(<N WifiSSID="Depot MIDType=" />)", "MIDType=", ReplyValue::kMissing, ""},
        {R"(<N A="x K=" K="2" />)", "K=", ReplyValue::kFound, "2"},
        // a quoted text after no key is passed over whole
        {R"(<N "K=" K="3" />)", "K=", ReplyValue::kFound, "3"},
        // "==" is no pair; the quoted text after it is no key either
        {R"(<N SerialPort=="K=" K="4" />)", "SerialPort=", ReplyValue::kMissing, ""},
        {R"(<N SerialPort=="K=" K="4" />)", "K=", ReplyValue::kFound, "4"},
        // the first pair of a key counts; a cut value ends the walk
        {R"(<N K="5" K="6" />)", "K=", ReplyValue::kFound, "5"},
        {R"(<N A="1" K="7)", "K=", ReplyValue::kCut, ""},
        {R"(<N A="1 K="8" />)", "K=", ReplyValue::kMissing, ""},
    };
    for (const Case& c : cases) {
        std::string_view v = "untouched";
        EXPECT_EQ(LookupReplyValue(c.reply, c.key, v), c.want) << c.reply << " " << c.key;
        if (c.want == ReplyValue::kFound) { EXPECT_EQ(v, c.value) << c.reply << " " << c.key; }
    }
    // every pair lies inside the reply, in order, and no value holds a quote
    const std::string reply = R"(<P><N Action="get" A="1" B="two words" C="" D="x=" /></P>)";
    // The pairs carry their keys without "=", while LookupReplyValue is asked with it. The tag
    // names P and N do not appear, as no "=" follows them.
    const auto pairs = ParseReplyPairs(reply);
    std::vector<std::string> keys;
    for (const ReplyPair& p : pairs) {
        keys.emplace_back(p.key);
        EXPECT_EQ(std::string_view(p.value).find('"'), std::string_view::npos);
        EXPECT_FALSE(p.cut);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Action", "A", "B", "C", "D"}));
    // numbers for a request's number slots: a sign and digits, as wide as the device keeps them
    for (const char* good : {"0", "-1", "4294967295"}) EXPECT_TRUE(IsIntegerValue(good)) << good;
    // Only the form is judged, not the size: 4294967295 is accepted although it is too large for
    // an int.
    for (const char* bad : {"", "-", "1.5", " 1", "x", "0x10", "1e3"}) EXPECT_FALSE(IsIntegerValue(bad)) << bad;
}

// Every group's read asks for every key its save sends: a save never has to invent one.
TEST(TextProtocolRequests, EveryReadAsksForEveryKeyItsSaveSends) {
    // Pairs the read template of each group with its save template. The test needs only one
    // direction: a read may ask for more than the save sends, but a key that is saved and never
    // read would have no value to send back.
    const std::pair<const char*, const char*> groups[] = {
        {kAboutGet, kAboutSet}, {kAlarmGet, kAlarmSet},       {kControlGet, kControlSet},
        {kNetGet, kNetSet},     {kVideoGet, kVideoSet},       {kPtzGet, kPtzSet},
        {kUserSafeGet, kUserSafeSet}, {kStopTimeGet, kStopTimeSet}, {kOtherGet, kOtherSet},
    };
    for (const auto& [get, set] : groups) {
        // the keys a read names: a key, one or more "=" and a quote (one device form
        // doubles the "=")
        std::set<std::string> asked;
        const std::string g = get;
        for (size_t i = 0; i < g.size(); ++i) {
            // A key may start only where no letter or digit stands before it, so the tail of a
            // longer name is not taken for a key. The cast is needed because isalnum is undefined
            // for negative char values.
            if (!std::isalnum(static_cast<unsigned char>(g[i])) || (i > 0 && std::isalnum(static_cast<unsigned char>(g[i - 1]))))
                continue;
            size_t e = i;
            while (e < g.size() && (std::isalnum(static_cast<unsigned char>(g[e])) || g[e] == '_')) ++e;
            // Steps over the equal signs: in SerialPort=="?" e stops after the t, q after the
            // second "=", and the key is taken because a quote follows. A tag name has no "="
            // behind it, so q stays equal to e and it is skipped.
            size_t q = e;
            while (q < g.size() && g[q] == '=') ++q;
            if (q > e && q < g.size() && g[q] == '"') asked.insert(g.substr(i, e - i));
        }
        for (const Placeholder& p : TemplateKeys(set)) EXPECT_TRUE(asked.count(p.key)) << p.key << " in " << set;
    }
}

// ParseInteger works wider than 32 bits, so 4294967295 and -2147483649 are kept exactly, while a
// number of twenty nines gives no value instead of a wrapped one.
TEST(TextProtocolChecks, IntegersAddressesAndPorts) {
    EXPECT_EQ(ParseInteger("4294967295"), 4294967295LL);
    EXPECT_EQ(ParseInteger("-2147483649"), -2147483649LL);
    for (const char* bad : {"", "-", "1.5", " 1", "1a", "99999999999999999999"}) EXPECT_FALSE(ParseInteger(bad)) << bad;
    // A null second entry means refused. Leading zeros are dropped and read as decimal, so 010
    // becomes 10 and not the octal 8; a part above 255, a missing or empty part, a trailing point
    // or a space refuses the address.
    const std::pair<const char*, const char*> ips[] = {
        {"10.0.0.5", "10.0.0.5"}, {"010.000.000.005", "10.0.0.5"}, {"255.255.255.255", "255.255.255.255"},
        {"999.300.1.1", nullptr}, {"256.0.0.1", nullptr},         {"10.0.0", nullptr},
        {"10.0.0.5.", nullptr},   {"10..0.5", nullptr},           {"1000.0.0.1", nullptr},
        {" 10.0.0.5", nullptr},   {"a.b.c.d", nullptr},           {"", nullptr}};
    for (auto [text, want] : ips) {
        const auto ip = CanonicalIp(text);
        if (want) {
            EXPECT_EQ(ip, std::string(want)) << text;
        } else {
            EXPECT_FALSE(ip) << text;
        }
    }
    // Leading zeros are allowed within limits: 00080 is port 80, but 000000080 is refused although
    // its value is the same.
    for (const char* good : {"1", "6608", "65535", "00080"}) EXPECT_TRUE(IsPort(good)) << good;
    for (const char* bad : {"", "0", "65536", "99999999", "-1", "80a", "000000080"}) EXPECT_FALSE(IsPort(bad)) << bad;
}

// Success is a whole number other than zero, so 7 counts as well as 1. An empty, fractional or
// missing result counts as a refusal, and the key must match whole, so OldResult does not answer
// for Result.
TEST(TextProtocolReplies, SetResult) {
    struct Case {
        const char* reply;
        bool ok;
    } cases[] = {{R"(<P Result="1" />)", true},  {R"(<P Result="7" />)", true},  {R"(<P Result="0" />)", false},
                 {R"(<P Result="" />)", false},  {R"(<P Result="1.0" />)", false}, {R"(<P />)", false},
                 {"", false},                    {R"(<P OldResult="1" />)", false}};
    for (const Case& c : cases) EXPECT_EQ(IsSetOk(c.reply), c.ok) << c.reply;
}

TEST(TextProtocolChecks, DigitsDecimalsAndSafeTexts) {
    // The two checks look at form only. The empty text passes both, and 1.2.3 passes IsDecimal, so
    // a caller that needs a number must go on to ParseDecimal, which gives no value for either.
    const std::map<std::string, std::pair<bool, bool>> cases = {
        // text: {IsAllDigits, IsDecimal}
        {"", {true, true}},      {"007", {true, true}},   {"12", {true, true}},   {"1.5", {false, true}},
        {"1.2.3", {false, true}}, {".5", {false, false}}, {"5.", {false, false}}, {".", {false, false}},
        {"1,5", {false, false}}, {"-1", {false, false}},  {"12a", {false, false}}};
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(IsAllDigits(text), want.first) << text;
        EXPECT_EQ(IsDecimal(text), want.second) << text;
    }
    EXPECT_EQ(ParseDecimal("1.5"), 1.5);
    EXPECT_EQ(ParseDecimal("2"), 2.0);
    EXPECT_FALSE(ParseDecimal("1.2.3"));
    EXPECT_FALSE(ParseDecimal("abc"));
    EXPECT_FALSE(ParseDecimal(""));
    EXPECT_EQ(DigitsValue(""), 0);
    EXPECT_EQ(DigitsValue("241"), 241);
    // A number too long for any integer type must still come out large: if it wrapped to something
    // small, an upper limit such as 240 could let it through.
    EXPECT_GT(DigitsValue("99999999999999999999999999"), 99999);
    std::string phone = "138-0000-0001";
    // Works on the string in place and drops everything but digits.
    KeepDigits(phone);
    EXPECT_EQ(phone, "13800000001");
    // Quotes and angle brackets would alter the structure of a request, and control characters are
    // refused with them. Bytes above 0x7f must pass, or Chinese texts could not be sent.
    for (const char* bad : {"a\"b", "<x", "x>", "a\tb", "a\nb", "\x7f"}) EXPECT_FALSE(IsSafeValue(bad)) << bad;
    for (const char* good : {"", "depot-wifi", "*99#", "10.0.0.1", "\xe4\xb8\xad"}) EXPECT_TRUE(IsSafeValue(good)) << good;
}

TEST(TextProtocolRequests, TemplatesFillInOrderKeepingTabs) {
    const auto keys = TemplateKeys(kOtherSet);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].key, "GpsInterval");
    EXPECT_FALSE(keys[0].integer);
    EXPECT_EQ(keys[1].key, "SerialPort");  // written with a space before "="
    EXPECT_TRUE(keys[1].integer);
    // The callback gives 1 for number slots and the first three letters of the key for text slots,
    // so the result shows which key filled which place: StopOverTime becomes Sto, MinSleepTime
    // becomes Min.
    const auto filled = FillTemplate(kStopTimeSet, [](const std::string& key, bool integer) -> std::optional<std::string> {
        return integer ? std::string("1") : key.substr(0, 3);
    });
    ASSERT_TRUE(filled);
    EXPECT_EQ(*filled, "<Parameter><STOPTIME_S Action=\"set\" StopOverTimeEnable=\"1\" StopOverTime=\"Sto\" \t\t"
                       "TireDevEnable=\"1\" ContinuDevTime=\"Con\" MinSleepTime=\"Min\"  /></Parameter>");
    // a key the page does not know fails the request
    EXPECT_FALSE(FillTemplate(kAboutSet, [](const std::string& key, bool) -> std::optional<std::string> {
        if (key == "LangSwitch") return std::nullopt;
        return std::string("0");
    }));
    // every set template names only keys its get template asks for
    const std::pair<const char*, const char*> groups[] = {{kAboutGet, kAboutSet},  {kAlarmGet, kAlarmSet},
                                                          {kControlGet, kControlSet}, {kNetGet, kNetSet},
                                                          {kVideoGet, kVideoSet},  {kPtzGet, kPtzSet},
                                                          {kStopTimeGet, kStopTimeSet}};
    // Stricter than the scan in EveryReadAsksForEveryKeyItsSaveSends: the key must stand in the
    // read template with a single "=" and "?" in quotes.
    for (auto [get, set] : groups)
        for (const Placeholder& p : TemplateKeys(set))
            EXPECT_NE(std::string(get).find(p.key + "=\"?\""), std::string::npos) << p.key;
}

TEST(TextProtocolRequests, RecordHoldsTheTextAndItsZero) {
    uint8_t data[kRecordBytes];
    int32_t length = -1;
    // The array is filled with a value other than zero, so the zero found after the text must have
    // been written by BuildRecord.
    std::memset(data, 0xAB, sizeof data);
    // The longest text that fits: 1023 bytes and the closing zero make 1024. One byte more is
    // refused below, with the length and the data left untouched.
    ASSERT_TRUE(BuildRecord(std::string(1023, 'x'), data, length));
    EXPECT_EQ(length, 1023);
    EXPECT_EQ(data[1023], 0);
    std::memset(data, 0xAB, sizeof data);
    length = -1;
    EXPECT_FALSE(BuildRecord(std::string(1024, 'x'), data, length));
    EXPECT_EQ(length, -1);
    EXPECT_EQ(data[0], 0xAB);  // nothing written
    // a template with tabs is sent as it is
    ASSERT_TRUE(BuildRecord(kPtzGet, data, length));
    EXPECT_EQ(size_t(length), std::strlen(kPtzGet));
    EXPECT_NE(std::memchr(data, '\t', size_t(length)), nullptr);
}

// The text ends at the first zero, at the given length or at the end of the record, whichever
// comes first.
TEST(TextProtocolRequests, ReplyTextStopsAtZeroAndRecordEnd) {
    uint8_t data[kRecordBytes];
    std::memset(data, 'y', sizeof data);
    EXPECT_EQ(ReplyText(data, 1024).size(), 1024u);  // a full record without a zero
    // The length comes with the reply and may be larger than the record; without the cap the copy
    // would run past the array. Zero and negative lengths give an empty text.
    EXPECT_EQ(ReplyText(data, 5000).size(), 1024u);
    EXPECT_EQ(ReplyText(data, 10), std::string(10, 'y'));
    EXPECT_EQ(ReplyText(data, 0), "");
    EXPECT_EQ(ReplyText(data, -3), "");
    // A zero inside the given length wins over it, leaving the four bytes before it.
    data[4] = 0;
    EXPECT_EQ(ReplyText(data, 1024), "yyyy");
}

// A value of "?" stays, since it marks a question and holds no secret. A space before "=" does not
// prevent masking, a value without its closing quote is masked to the end, and a longer key such
// as NotUserPassword is left alone. Unlike the lookups, masking also applies to a password key
// inside another value, as in the last row.
TEST(TextProtocolLogging, SecretsAreMasked) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"(<N WifiSSID="depot" WifiSecretKey="k3y" MIDPassword="pw" />)",
         R"(<N WifiSSID="depot" WifiSecretKey="***" MIDPassword="***" />)"},
        {R"(<U UserPassword="?" AdminPassword="?" />)", R"(<U UserPassword="?" AdminPassword="?" />)"},
        {R"(<U UserPassword="123456"AdminPassword="888888"/>)", R"(<U UserPassword="***"AdminPassword="***"/>)"},
        {R"(<U NotUserPassword="1" />)", R"(<U NotUserPassword="1" />)"},
        {R"(<U UserPassword ="12)", R"(<U UserPassword ="***)"},
        {R"(<U Plate="UserPassword="1"" />)", R"(<U Plate="UserPassword="***"" />)"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskSecrets(c.in), c.out) << c.in;
}

}  // namespace

// Every text number the plug-in's code names has its English word in the plug-in's
// language file (numbers 11000 to 21999 in the sources; 19200 is a baud rate).
TEST(TextPluginTexts, EveryNumberUsedHasItsWord) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(FD_SOURCE_DIR) / "src/client/plugin/config/text";
    std::set<int> words;
    {
        // If the file cannot be opened, the loop reads nothing and the ASSERT on the empty set
        // ends the test. Only lines that start with a digit and contain "=" are taken, with the
        // number before the first "=".
        std::ifstream f(folder / "language/english");
        std::string line;
        while (std::getline(f, line))
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && line.find('=') != std::string::npos)
                words.insert(std::stoi(line.substr(0, line.find('='))));
    }
    ASSERT_FALSE(words.empty());
    // Matches 11000 to 21999 as whole words, so 18025 counts but the same digits inside a longer
    // number or name do not. The files are searched as plain text, which includes their comments.
    const std::regex number(R"(\b(1[1-9]|2[01])\d{3}\b)");
    int checked = 0;
    // Looks only at the folder's own .cpp and .h files; subfolders are not entered.
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
        std::ifstream f(e.path());
        std::stringstream s;
        s << f.rdbuf();
        // The text needs a name of its own, because the regex iterators point into it and a
        // temporary string would be gone while they are still in use.
        const std::string text = s.str();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
            const int n = std::stoi(it->str());
            if (n == 19200) continue;
            ++checked;
            EXPECT_TRUE(words.count(n)) << n << " in " << e.path().filename();
        }
    }
    // Without this, a folder with no matching sources or numbers would pass without a single
    // comparison.
    EXPECT_GT(checked, 0);
}
