// The custom alarm plug-in: sub-types, handle kinds, link info, texts and its
// action store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/plugin/alarm/custom/custom_registry.h"
#include "fake_fleet.h"

using namespace alerttest;
using alertplug::custom::_tagCustomArmActionRecord;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The plug-in's state sits behind singletons that the tests share, so the fixture gives each test
// its own folder, language and fleet.
class Custom : public ::testing::Test {
protected:
    // Language, action folder and fleet are in place before PA_Initialize runs. The order matters
    // for the fleet: the edition test calls PA_Initialize again after it adds an edition.
    void SetUp() override {
        UseNumberedLanguage(dir_);
        folder_ = dir_.str();
        alertplug::CPluginModule::Instance().SetActionFolder(std::u16string(folder_.begin(), folder_.end()));
        fleet_.AddVehicle(1, 10, 2, 20, "DEV20");
        ASSERT_EQ(PA_Initialize(), 0);
    }

    _tagAlarmActionParam Param(int vehiId, int subType) {
        _tagAlarmActionParam p{};
        p.nVehiID = vehiId;
        p.nAlarmType = subType;
        return p;
    }

    std::vector<std::pair<int, std::wstring>> LinkInfo() {
        std::vector<std::pair<int, std::wstring>> out;
        // The lambda captures nothing and gets the vector through the user pointer, as a C-style
        // callback needs. It also checks that an alarm offered for linking is one the plug-in
        // claims.
        EXPECT_EQ(PA_GetAlarmLinkInfo(10, &out, [](void* user, const _tagAlarmLinkInfo* info) {
                      static_cast<std::vector<std::pair<int, std::wstring>>*>(user)->emplace_back(info->nType,
                                                                                                  W(info->szName));
                      EXPECT_EQ(PA_IsShowAlarm(info->alarm), 1);
                  }),
                  0);
        return out;
    }

    fdtest::TempDir dir_;
    std::string folder_;
    FakeFleet fleet_;
};

TEST_F(Custom, ClaimsType113WithRegisteredSubTypes) {
    const std::tuple<int, int, int> cases[] = {{113, 1, 1},  {113, 3, 1}, {113, 21, 1}, {113, 40, 1}, {113, 10, 0},
                                               {113, 20, 0}, {113, 33, 0}, {112, 1, 0},  {1, 1, 0}};
    for (auto [type, sub, claimed] : cases) {
        EXPECT_EQ(PA_IsShowAlarm(AlarmRecord("X", type, sub).view()), claimed) << type << "/" << sub;
    }
    EXPECT_EQ(PA_SendMsg(0, 0, 0), 1);
}

TEST_F(Custom, HandleKinds) {
    // Shielding turns sub-type 1 from kind 10 to 0, but 6 and 40 have kinds 5 and 6 while
    // shielded. Sub-types 25 and 21 give 7 and 11 with setting 86 on and 0 with it off.
    struct Case {
        int sub;
        bool item86, shielded;
        int kind;
    } cases[] = {
        {6, false, true, 5},  {40, false, true, 6}, {33, false, false, 0}, {1, false, false, 10}, {1, false, true, 0},
        {25, false, false, 0}, {25, true, false, 7}, {21, true, false, 11}, {21, false, false, 0}, {14, false, false, 14},
    };
    for (const Case& c : cases) {
        fleet_.settings[86] = c.item86 ? 1 : 0;
        fleet_.shields.clear();
        if (c.shielded) fleet_.shields.insert(MakeCustomAlarmKey(c.sub));
        // Takes the whole record from byte 0, unlike the claim and text calls, which take the view
        // from byte 32.
        EXPECT_EQ(PA_GetAlarmHandle(AlarmRecord("ANY", 113, c.sub).whole()), c.kind) << c.sub;
    }
}

TEST_F(Custom, LinkInfoAndShieldsByEdition) {
    EXPECT_EQ(LinkInfo(), (std::vector<std::pair<int, std::wstring>>{{1, L"t1000"}, {2, L"t1001"}}));
    fleet_.editions.insert(13);
    ASSERT_EQ(PA_Initialize(), 0);
    EXPECT_EQ(LinkInfo(), (std::vector<std::pair<int, std::wstring>>{
                              {1, L"t1000"}, {2, L"t1001"}, {11, L"t1021"}, {13, L"t1022"}}));
    EXPECT_EQ(PA_GetAlarmLinkInfo(99, nullptr, nullptr), 1);

    _tagAlarmTypeInfo info{};
    // A shield key packs the sub-type above the type: 131185 is 2 * 65536 + 113, so sub-type 2,
    // and 65649 is 1 * 65536 + 113. Bare 113 has sub-type 0 and is not found.
    ASSERT_EQ(PA_FindAlarmShield(131185, &info), 1);
    EXPECT_EQ(info.nType, 131185);
    EXPECT_EQ(info.nEndType, -1);
    EXPECT_EQ(W(info.szName), L"t1001");
    EXPECT_EQ(PA_FindAlarmShield(65649, nullptr), 1);
    EXPECT_EQ(PA_FindAlarmShield(113, nullptr), 0);
    std::vector<int> keys;
    PA_GetAlarmShield(&keys, [](void* u, const _tagAlarmTypeInfo* i) { static_cast<std::vector<int>*>(u)->push_back(i->nType); });
    // Still two keys with edition 13 on, although the link list above has grown to four.
    EXPECT_EQ(keys, (std::vector<int>{65649, 131185}));
}

TEST_F(Custom, Texts) {
    fleet_.settingTexts[{125, 4}] = L"Ev4";
    fleet_.settingTexts[{126, 4}] = L"In4";
    struct Case {
        int sub;
        // For sub-type 20, p2 is read as four bytes, lowest first. 0x00000302 gives 2 for t84258,
        // 3 for WAV, 0 for t84259 and 0 printed as 1; 0x03010700 gives 0 for t84256, 7 for t84263,
        // 1 for t84260 and 3 printed as 4.
        int32_t p1, p2;
        const wchar_t* type;
        int end;
        // An unknown code leaves its piece empty but keeps the separator, as sub-type 16 with a p2
        // of 7 shows.
        const wchar_t* desc;
    } cases[] = {
        {1, 0, 0, L"t1000", 0, L""},
        {9, 0, 0, L"t1006", 0, L""},
        {12, 0, 0, L"t1021 t1104", 1, L""},
        {13, 0, 0, L"t1022 t1103", 0, L""},
        {15, 4, 0, L"t84200", 0, L"t10011ID(4), t84216(Ev4)"},
        {16, 4, 1, L"t84201", 0, L"t84215(4), t84217(t84206), t84216(In4)"},
        {16, 4, 7, L"t84201", 0, L"t84215(4), , t84216(In4)"},
        {18, 0, 0, L"t84203", 0, L"t84207(tb)"},
        {19, 2, 3, L"t1100", 0, L"t1013"},
        {19, 3, 1, L"", 0, L"t1017"},
        {19, 1, 1, L"t1011", 0, L""},
        {20, 5, 0x00000302, L"t84255", 0, L"t84250(5), t84251(t84258), t84252(WAV), t84255(t84259), t84254(1)"},
        {20, 5, 0x03010700, L"t84255", 0, L"t84250(5), t84251(t84256), t84252(t84263), t84255(t84260), t84254(4)"},
        {3, 0, 0, L"", 0, L""},
    };
    for (const Case& c : cases) {
        AlarmRecord r("DEV20", 113, c.sub);
        r.Param(1, c.p1).Param(2, c.p2).TextA("ta").TextB("tb");
        _tagAlarmTypeText tt{};
        char16_t desc[260] = {};
        ASSERT_EQ(PA_FormatAlarmString(r.view(), 20, &tt, desc, 260), 0);
        EXPECT_EQ(W(tt.szTypeText), c.type) << c.sub;
        EXPECT_EQ(tt.nEnd, c.end) << c.sub;
        EXPECT_EQ(W(desc), c.desc) << c.sub;
    }
    _tagAlarmTypeText tt{};
    EXPECT_EQ(PA_FormatAlarmString(AlarmRecord("DEV20", 113, 1).view(), -1, &tt, nullptr, 0), 1);
    EXPECT_EQ(PA_FormatAlarmString(AlarmRecord("DEV20", 113, 1).view(), 20, nullptr, nullptr, 0), 1);
}

TEST_F(Custom, DeclarationJoinsBoundedFieldsAndIsStored) {
    AlarmRecord r("DEV20", 113, 17);
    // Fills the field's whole 256 bytes, so no zero inside it ends the text. The description is
    // then 256 + 2 = 258 characters.
    std::memset(r.bytes + 32 + 132, 'a', 256);  // field A without terminator
    r.TextB("bb");
    _tagAlarmTypeText tt{};
    char16_t desc[400] = {};
    ASSERT_EQ(PA_FormatAlarmString(r.view(), 20, &tt, desc, 400), 0);
    EXPECT_EQ(W(tt.szTypeText), L"t84202");
    EXPECT_EQ(W(desc), std::wstring(256, L'a') + L"bb");
    // Formatting has a side effect: the joined text is also stored on the vehicle, looked up here
    // by its handle 1 and not its id 10.
    EXPECT_EQ(fleet_.vehicles[1].declaration, std::wstring(256, L'a') + L"bb");
}

TEST_F(Custom, ActionsDefaultsAndChecks) {
    _tagAlarmActionParam p = Param(10, 1);
    ASSERT_EQ(PA_GetDevAction(&p), 0);
    EXPECT_EQ(p.action.nSoundCount, 3);
    EXPECT_EQ(p.action.nRecordSeconds, 30);
    EXPECT_EQ(p.action.nFlags, 0);
    // Sub-types 3 and 11 and vehicle -1 are refused, while vehicle 555, which the fleet does not
    // hold, is accepted.
    const std::pair<_tagAlarmActionParam, int> cases[] = {
        {Param(10, 3), 1}, {Param(-1, 1), 1}, {Param(10, 11), 1}, {Param(555, 2), 0}};
    for (auto [param, result] : cases) EXPECT_EQ(PA_GetDevAction(&param), result) << param.nAlarmType;
    _tagAlarmActionParam d = Param(0, 11);
    ASSERT_EQ(PA_GetDefultAction(&d), 0);
    EXPECT_EQ(d.action.nSoundCount, 0);
    d = Param(0, 3);
    EXPECT_EQ(PA_GetDefultAction(&d), 1);
}

TEST_F(Custom, SetDevActionWritesTheFileOnceWithEveryEntry) {
    // Given as 9, 7, 8 and found in the file as 7, 9: records come out by vehicle id, and the
    // entry without a slot is skipped without failing the call.
    _tagAlarmActionParam entries[3] = {Param(9, 1), Param(7, 2), Param(8, 3)};
    entries[0].action.nFlags = 0x02;
    entries[1].action.nSnapCount = 4;
    ASSERT_EQ(PA_SetDevAction(3, entries), 0);
    const std::string file = ReadAll(folder_ + "libalertplug_action");
    ASSERT_EQ(file.size(), 2 * sizeof(_tagCustomArmActionRecord));  // sub-type 3 has no slot
    _tagCustomArmActionRecord first, second;
    std::memcpy(&first, file.data(), sizeof first);
    std::memcpy(&second, file.data() + sizeof first, sizeof second);
    EXPECT_EQ(first.nVehiID, 7);
    // Slots count from 0 and sub-types from 1, so sub-type 2 is slots[1].
    EXPECT_EQ(first.slots[1].nSnapCount, 4);
    EXPECT_EQ(second.nVehiID, 9);
    EXPECT_EQ(second.slots[0].nFlags, 0x02);

    // Update lives in memory until the next save; a reload drops it.
    _tagAlarmActionParam u = Param(7, 2);
    u.action.nSnapCount = 9;
    ASSERT_EQ(PA_UpdateAction(&u), 0);
    _tagAlarmActionParam g = Param(7, 2);
    ASSERT_EQ(PA_GetDevAction(&g), 0);
    EXPECT_EQ(g.action.nSnapCount, 9);
    EXPECT_EQ(ReadAll(folder_ + "libalertplug_action"), file);
    ASSERT_EQ(PA_ReloadAlarmAction(), 0);
    g = Param(7, 2);
    ASSERT_EQ(PA_GetDevAction(&g), 0);
    EXPECT_EQ(g.action.nSnapCount, 4);
}

TEST_F(Custom, FilesWithDuplicatesAndTails) {
    _tagCustomArmActionRecord a{}, b{}, c{};
    a.nVehiID = 1;
    a.nEnable = 5;
    b.nVehiID = 1;
    b.nEnable = 6;
    c.nVehiID = 2;
    std::string bytes(reinterpret_cast<char*>(&a), sizeof a);
    bytes.append(reinterpret_cast<char*>(&b), sizeof b);
    bytes.append(reinterpret_cast<char*>(&c), sizeof c);
    // Ten bytes are too few for a record; the loader drops the tail and keeps the records before
    // it.
    bytes.append(10, '\0');
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the reload reads them.
    std::ofstream(folder_ + "libalertplug_action", std::ios::binary) << bytes;
    _tagCustomArmActionRecord def = alertplug::custom::CCustomAlarmAction::FreshDefault();
    def.slots[0].nSoundCount = 7;
    std::ofstream(folder_ + "libalertplug_default", std::ios::binary)
        << std::string(reinterpret_cast<char*>(&def), sizeof def);
    ASSERT_EQ(PA_ReloadAlarmAction(), 0);
    auto records = alertplug::custom::CAlarmTypeRegistry::Instance().Store()->DevRecords();
    ASSERT_EQ(records.size(), 2u);
    // Two records name vehicle 1 and the first wins, so nEnable is 5 and not 6.
    EXPECT_EQ(records[1].nEnable, 5);
    // Vehicle 3 has no record, so it gets the default file's 7 instead of the built-in 3.
    _tagAlarmActionParam g = Param(3, 1);
    ASSERT_EQ(PA_GetDevAction(&g), 0);
    EXPECT_EQ(g.action.nSoundCount, 7);
}

}  // namespace
