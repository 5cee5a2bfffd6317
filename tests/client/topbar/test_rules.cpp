// The top bar's menus by privilege, layout pane and edition; the bar's geometry; the
// message-centre texts of inter-platform records; the platform-link request record
// and its reply path.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "client/menus/menu_manager.h"
#include "client/messages/jt809_business.h"
#include "client/messages/platform_message.h"
#include "client/topbar/top_tag_geometry.h"

using namespace fdtopbar;
using portui::CMenu;

namespace {

// The numbers that count as granted or shown in one case. The cases fill it in member order:
// {{631}, {}, {3, 23}, {}} is privilege 631, no edition, panes 3 and 23, and no settings, which
// then read as 0.
struct Rules {
    std::set<int> priv, editions, panes;
    std::map<int, int> ini;
    int plugins = 0;
};

// The rules and the page plug-ins of a test's Rules.
class FakeRules final : public IMenuRules, public IMenuPagePlugins {
public:
    // One object answers both interfaces. What the tests vary comes from this copy of Rules; the
    // device, vehicle and video queries give a fixed 0, false or empty text.
    explicit FakeRules(Rules r) : r_(std::move(r)) {}
    int Dev(MenuHandle, int) const override { return 0; }
    int Veh(MenuHandle, int) const override { return 0; }
    MenuHandle VehDev(MenuHandle, int, int) const override { return 0; }
    MenuHandle VehicleOf(MenuHandle) const override { return 0; }
    std::wstring ChannelName(MenuHandle, int) const override { return {}; }
    bool Priv(int n) const override { return r_.priv.count(n) != 0; }
    bool Edition(int n) const override { return r_.editions.count(n) != 0; }
    bool Edition2(int, int) const override { return false; }
    bool SubEdition(int) const override { return false; }
    bool Layout(int n) const override { return r_.panes.count(n) != 0; }
    int Ini(int n) const override {
        auto it = r_.ini.find(n);
        return it == r_.ini.end() ? 0 : it->second;
    }
    std::wstring IniStrEx(int, int) const override { return {}; }
    bool ResetEnable() const override { return false; }
    bool FlowEnable() const override { return false; }
    bool VideoAllowed(MenuHandle) const override { return false; }
    std::wstring Text(int id) const override { return std::to_wstring(id); }
    int PagePluginCount() const override { return r_.plugins; }
    std::wstring PagePluginName(int i) const override { return L"page" + std::to_wstring(i); }

private:
    Rules r_;
};

// A menu manager that answers from Rules.
struct FakeMenus {
    explicit FakeMenus(const Rules& r) : fake(r) {
        mm.LinkRules(&fake);
        mm.LinkPagePlugins(&fake);
    }
    // The manager is given the address of this member, so it must stay declared before mm: members
    // are destroyed in reverse order, and the rules then outlive the manager.
    FakeRules fake;
    CMenuManager mm;
};

// The menu as ids, 0 for a separator; checked items get a '*' in `checked`.
std::vector<int> Ids(const CMenu& m, std::vector<int>* checked = nullptr) {
    std::vector<int> out;
    for (const auto& it : m.items()) {
        // A separator is noted as 0 whatever id it carries, so the expected lists also show where
        // the groups are split.
        out.push_back((it.flags & portui::MF_SEPARATOR) ? 0 : int(it.id));
        if (checked && (it.flags & portui::MF_CHECKED)) checked->push_back(int(it.id));
    }
    return out;
}

}  // namespace

// Privileges, panes and settings add items, and the edition can take them away. Privilege 664
// alone puts 32887 and a separator in front of 33029 and 33041, which need no right. Edition 3
// stops the menu after 32887 and drops even those two; in edition 17, pane 24 and setting 88 add
// nothing.
TEST(TopMenus, SettingsMenuByPrivilegePaneAndEdition) {
    struct Case {
        const char* what;
        Rules rules;
        std::vector<int> items;
    } cases[] = {
        {"operator: no rights at all", {}, {33029, 0, 33041}},
        {"administrator", {{661, 663, 664}, {}, {24}, {{88, 1}}},
         {32908, 0, 32887, 0, 32871, 0, 32938, 0, 32998, 0, 33029, 0, 33041}},
        {"edition 3 ends after the recording item", {{663, 664, 661}, {3}, {24}, {}}, {32908, 0, 32887}},
        {"edition 17 keeps the logo and hot key items", {{663, 661}, {17}, {24}, {{88, 1}}}, {32908, 0, 33029, 0, 33041}},
        {"edition 11: no recording, the fence window", {{664}, {11}, {}, {{88, 1}}}, {33023, 0, 33029, 0, 33041}},
        {"edition 0 keeps the fuel table away", {{}, {0}, {}, {{88, 1}}}, {33029, 0, 33041}},
        {"recording right alone starts the menu", {{664}, {}, {}, {}}, {32887, 0, 33029, 0, 33041}},
    };
    for (const auto& c : cases) {
        FakeMenus menus(c.rules);
        CMenuManager& mm = menus.mm;
        CMenu menu;
        menu.CreatePopupMenu();
        mm.FillTopSettingsMenu(menu);
        EXPECT_EQ(Ids(menu), c.items) << c.what;
    }
}

// The type and sub-type passed in are the layout now shown and decide which view is ticked.
// Plug-in pages count up from 40000, so type 7 with sub-type 1 ticks 40001. Item 32941 is ticked
// by setting 114 in the second case and by pane 23 on type 4, while type 7 with pane 23 leaves it
// unticked.
TEST(TopMenus, ViewMenuChecksTheCurrentLayout) {
    struct Case {
        const char* what;
        Rules rules;
        int type, sub;
        std::vector<int> items, checked;
    } cases[] = {
        {"map pane with track and recordings", {{631, 641}, {}, {1, 3}, {}}, 3, 0,
         {32774, 32776, 32772, 32828, 0, 32937, 32939, 0, 32941, 0, 32906}, {32772}},
        {"no map pane", {{}, {}, {}, {{114, 1}}}, 0, 0, {32776, 0, 32941, 0, 32906}, {32776, 32941}},
        {"page pane without plug-ins keeps its separator", {{}, {}, {4}, {}}, 0, 0,
         {32776, 0, 0, 32941, 0, 32906}, {32776}},
        {"page plug-ins, the second shown", {{}, {}, {4, 23}, {}, 2}, 7, 1,
         {32776, 0, 40000, 40001, 0, 32941, 0, 32906}, {40001}},
        {"track page checks the event panel by pane 23", {{631}, {}, {3, 23}, {}}, 4, 0,
         {32776, 0, 32937, 0, 32941, 0, 32906}, {32937, 32941}},
        {"edition 11: only the map view and no recordings", {{641}, {11}, {1}, {}}, 1, 0,
         {32774, 0, 32941, 0, 32906}, {32774}},
    };
    for (const auto& c : cases) {
        FakeMenus menus(c.rules);
        CMenuManager& mm = menus.mm;
        CMenu menu;
        menu.CreatePopupMenu();
        mm.FillTopViewMenu(menu, c.type, c.sub);
        // Ticked ids are gathered in menu order, so the expected lists have to follow that order.
        std::vector<int> checked;
        EXPECT_EQ(Ids(menu, &checked), c.items) << c.what;
        EXPECT_EQ(checked, c.checked) << c.what;
    }
}

TEST(TopMenus, SystemMenuRestartOrExitByEdition) {
    for (bool e18 : {false, true}) {
        Rules r;
        if (e18) r.editions = {18};
        FakeMenus menus(r);
        CMenuManager& mm = menus.mm;
        CMenu menu;
        menu.CreatePopupMenu();
        mm.FillTopSystemMenu(menu);
        EXPECT_EQ(Ids(menu), (std::vector<int>{32910, 0, 57664, 0, e18 ? 32917 : 32872}));
    }
}

// The row is 4 buttons and 3 gaps: 4 * 100 + 3 * 6 = 418. Direction 0 counts its offset from the
// left edge, 2 from the right.
TEST(TopTagGeometry, RowPlacementByDirection) {
    // 4 buttons of 100 with spacing 6 in a bar 0..1000: the row is 418 wide
    EXPECT_EQ(RowStartX(0, 30, 0, 1000, 4, 100, 6), 30);
    EXPECT_EQ(RowStartX(2, 20, 0, 1000, 4, 100, 6), 1000 - 418 - 20);  // ends 20 from the right
    // Centred at (1000 - 418) / 2 = 291. The offset of 99 plays no part, and direction 7, which
    // has no rule of its own, is centred the same way.
    EXPECT_EQ(RowStartX(1, 99, 0, 1000, 4, 100, 6), (1000 - 418) / 2);
    EXPECT_EQ(RowStartX(7, 0, 0, 1000, 4, 100, 6), (1000 - 418) / 2);
}

// A picture that fits is not enlarged. One of 800 x 80 brought to the height 40 would be 400 wide,
// still over 200, so the width decides and it becomes 200 x 20 with its top at 20 + (40 - 20) / 2
// = 30. A picture without width gives an empty rectangle.
TEST(TopTagGeometry, LogoFitsItsAreaKeepingItsRatio) {
    const QRect area(10, 20, 200, 40);
    struct Case {
        int pw, ph;
        bool right;
        QRect want;
    } cases[] = {
        {100, 20, false, QRect(10, 30, 100, 20)},   // fits: own size, centred vertically
        {100, 20, true, QRect(110, 30, 100, 20)},   // at the right edge
        {100, 80, false, QRect(10, 20, 50, 40)},    // too high: the area's height
        {800, 80, false, QRect(10, 30, 200, 20)},   // too high and too wide: the area's width
        {400, 20, true, QRect(10, 35, 200, 10)},    // too wide only
        {0, 10, false, QRect()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitLogoRect(area, c.pw, c.ph, c.right), c.want) << c.pw << "x" << c.ph;
}

namespace {

// Builds a zeroed alarm record with the device number at byte 0, a 16-bit sub-type at 146 and
// 32-bit values at 148, 152 and 156. The zero after the five digits ends the number as a string.
// memcpy is used because the byte buffer promises no alignment for wider types.
std::vector<uint8_t> Record(int sub, int object, int value, int state) {
    std::vector<uint8_t> r(kAlarmRecordSize, 0);
    std::memcpy(r.data(), "50001", 5);
    auto put32 = [&](size_t off, int v) { std::memcpy(&r[off], &v, 4); };
    const int16_t s = int16_t(sub);
    std::memcpy(&r[146], &s, 2);
    put32(148, object);
    put32(152, value);
    put32(156, state);
    return r;
}

// Texts as their numbers in angle brackets; device 50001 is in "Bus 1".
class Words final : public IPlatformTextSource {
public:
    std::wstring Text(int id) const override { return L"<" + std::to_wstring(id) + L">"; }
    std::wstring VehicleName(const fleetbase::DeviceIdno& device) const override {
        return device.text == "50001" ? L"Bus 1" : L"";
    }
};

}  // namespace

// Object and state each pick a text: in sub-type 22, object 1 gives 84265 and state 1 gives 33209.
// The value 0x10002 of sub-type 30 holds two 16-bit fields, 2 at byte 152 and 1 at byte 154, low
// byte first. Sub-type 28 names no vehicle and prints value and state as plain numbers. Sub-type
// 21 has no text and gives an empty string.
TEST(PlatformMessages, TextsBySubType) {
    struct Case {
        int sub, object, value, state;
        std::wstring text;
        int flag;
    } cases[] = {
        {22, 1, 0, 1, L"<33200>: <1001>=Bus 1, <33225>=<84265>, <33207>: <33209>", 0},
        {23, 9, 0, 7, L"<33201>: <1001>=Bus 1, <33225>=<84263>, <33212>: <33211>", 0},
        {26, 4, 0, 3, L"<33204>: <1001>=Bus 1, <33225>=<84268>, <33226>: <33224>", 0},
        {28, 0, 12, 3, L"<33206>: <33228>=12, <33229>=3, <33230>=, <33231>=", 0},
        {30, 2, 0x10002, 0, L"<33240>: <1001>=Bus 1, <33225>=<84264>, <33233>=<33243>, <27097>=<31013>, <31083>=0-00-00 00:00:00", 1},
        {21, 0, 0, 0, L"", 0},
    };
    for (const auto& c : cases) {
        const auto r = Record(c.sub, c.object, c.value, c.state);
        const PlatformMessageText t = FormatPlatformMessageText(c.sub, r.data(), r.size(), Words());
        EXPECT_EQ(t.text, c.text) << c.sub;
        EXPECT_EQ(t.flag, c.flag) << c.sub;
    }
}

// A text that fills its 256-byte field at 164 ends there: the fields after it
// (from byte 420) are never read as part of it.
TEST(PlatformMessages, TheTextAt164StaysInItsField) {
    for (int sub : {28, 29}) {
        auto r = Record(sub, 0, 0, 0);
        // 164 + 256 = 420, so the x's run right up to the Z's with no zero byte between them.
        // Reading on to the first zero would pull the Z's in.
        std::memset(&r[164], 'x', 256);
        std::memcpy(&r[420], "ZZZZZZZZ", 8);
        const std::wstring t = FormatPlatformMessageText(sub, r.data(), r.size(), Words()).text;
        EXPECT_NE(t.find(std::wstring(256, L'x')), std::wstring::npos) << sub;
        EXPECT_EQ(t.find(L'Z'), std::wstring::npos) << sub;
    }
}

TEST(PlatformMessages, TailsSplitsAndShortRecords) {
    auto r = Record(31, 0, 0, 0);
    std::strcpy(reinterpret_cast<char*>(&r[428]), "see note");
    const int16_t kind = 3;
    // Bytes 154 and 155 are the upper half of the value at 152; the 3 put there picks text 33246.
    std::memcpy(&r[154], &kind, 2);
    std::wstring t = FormatPlatformMessageText(31, r.data(), r.size(), Words()).text;
    EXPECT_NE(t.find(L"<27097>=<33246>"), std::wstring::npos);
    const std::wstring tail = L" ,<33239>=see note";
    // Checked first, since the unsigned subtraction below would wrap round on a shorter text.
    ASSERT_GE(t.size(), tail.size());
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
    // without a text at 428 there is no tail
    auto bare = Record(30, 0, 0, 0);
    EXPECT_EQ(FormatPlatformMessageText(30, bare.data(), bare.size(), Words()).text.find(L" ,"), std::wstring::npos);
    // an unknown vehicle still gives a line
    std::memcpy(r.data(), "99999", 5);
    // The record still says sub-type 31 at byte 146: the sub-type passed as an argument picks the
    // format.
    EXPECT_NE(FormatPlatformMessageText(22, r.data(), r.size(), Words()).text.find(L"<1001>=,"), std::wstring::npos);
    // sub-type 29 splits the text at 164 at ';' (the third part keeps the rest)
    auto z = Record(29, 0, 0, 0);
    std::strcpy(reinterpret_cast<char*>(&z[164]), "a;b;c;d");
    t = FormatPlatformMessageText(29, z.data(), z.size(), Words()).text;
    EXPECT_NE(t.find(L"<33236>=a, <33237>=b, <33238>=c;d"), std::wstring::npos);
    // a record cut short reads as zeros and never past its end
    std::strcpy(reinterpret_cast<char*>(&z[428]), "free text");
    EXPECT_EQ(FormatPlatformMessageText(32, z.data(), z.size(), Words()).text, L"free text");
    // 100 bytes end well before 428, where sub-type 32 has its text, so the text counts as
    // missing.
    EXPECT_TRUE(FormatPlatformMessageText(32, z.data(), 100, Words()).text.empty());
    std::string a, b, c;
    SplitThree("alone", a, b, c);
    EXPECT_EQ(a + "|" + b + "|" + c, "alone||");
}

// The type is at byte 0, the vehicle number in bytes 4 to 35, the begin time at 36 and the end
// time at 52. A time takes 16 bytes of 16-bit words, with the year at +0, month at +2, day of week
// at +4, day at +6 and second at +12.
TEST(PlatformLink, RequestRecordLayout) {
    RequestTime begin{2026, 12, 14, 8, 30, 0}, end{2026, 12, 14, 9, 0, 5};
    const auto r = MakeJT809Request(2, fleetbase::VehicleIdno(std::string(40, 'A')), &begin, &end);
    EXPECT_EQ(r[0], 2);
    // Reading stops at the first zero, so this also shows that byte 35 is one: 40 letters are cut
    // to 31 to leave room for it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[4])), std::string(31, 'A'));  // cut to 31
    // 2026 is 0x07EA, stored as 0xEA at 36 and 0x07 at 37.
    EXPECT_EQ(r[36] | r[37] << 8, 2026);
    EXPECT_EQ(r[38], 12);
    EXPECT_EQ(r[40], 0);  // day of week
    EXPECT_EQ(r[42], 14);
    EXPECT_EQ(r[52 + 12], 5);
    const auto simple = MakeJT809Request(8, fleetbase::VehicleIdno(), nullptr, nullptr);
    // Without a vehicle and times, the bytes after the type must be zero and not left undefined.
    EXPECT_EQ(std::count(simple.begin() + 1, simple.end(), 0), long(kJT809RequestSize - 1));
}

TEST(PlatformLink, TimeRangeAskedExceptForType3) {
    std::vector<std::array<uint8_t, kJT809RequestSize>> sent;
    // The sender belongs to the class and not to one object, and the lambda refers to the local
    // `sent`. It therefore has to be taken out again with nullptr before this test ends.
    CJT809Business::SetSenderForTesting([&](const void* rec, void*, FUNMngMsgCB, PLATLINK_HANDLE* h) {
        std::array<uint8_t, kJT809RequestSize> a;
        std::memcpy(a.data(), rec, a.size());
        sent.push_back(a);
        *h = 0;
        return 0;
    });
    CJT809Business b;
    int asked = 0;
    auto cancel = [&](RequestTime&, RequestTime&) { ++asked; return false; };
    auto give = [&](RequestTime& x, RequestTime& y) {
        ++asked;
        x = {2026, 1, 2, 3, 4, 5};
        y = x;
        return true;
    };
    EXPECT_EQ(b.SendRequest(1, fleetbase::VehicleIdno("BUS-101"), cancel), 1);  // cancelled: not sent
    EXPECT_EQ(b.SendRequest(3, fleetbase::VehicleIdno("BUS-101"), cancel), 0);  // no time range for type 3
    EXPECT_EQ(b.SendRequest(4, fleetbase::VehicleIdno("BUS-101"), give), 0);
    EXPECT_EQ(b.SendSimple(7), 0);
    CJT809Business::SetSenderForTesting(nullptr);
    // Types 1 and 4 asked once each; type 3 and SendSimple went out without a question.
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][0], 3);
    EXPECT_EQ(sent[1][0], 4);
    EXPECT_EQ(sent[1][36], 2026 & 0xFF);
    EXPECT_EQ(sent[2][0], 7);
    EXPECT_EQ(sent[2][4], 0);
}
