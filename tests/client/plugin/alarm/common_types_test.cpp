// The common plug-in's alarm types: which codes it claims, their shield records,
// which types a vehicle supports, and the handle kind of each alarm.
#include <gtest/gtest.h>

#include "client/plugin/alarm/common/registry.h"
#include "fake_fleet.h"

using namespace alerttest;
using alertplug::common::CAlarmTypeRegistry;

namespace {

// Initialises the common plug-in anew for each test, then describes one vehicle. The tests change
// that fleet between calls and expect the next call to follow it without another PA_Initialize.
class CommonTypes : public ::testing::Test {
protected:
    void SetUp() override {
        UseNumberedLanguage(dir_);
        const std::string folder = dir_.str();
        // Has to come before PA_Initialize, which loads the action files from this folder.
        alertplug::CPluginModule::Instance().SetActionFolder(std::u16string(folder.begin(), folder.end()));
        ASSERT_EQ(PA_Initialize(), 0);
        // Vehicle 10: a device of type 1 (attribute 52) with four inputs, two named.
        fleet_.AddVehicle(1, 10, 2, 20, "DEV20");
        fleet_.vehicles[1].ints[52] = 1;
        fleet_.devices[2].ints[48] = 1;
        fleet_.devices[2].ints[5] = 4;
        // Inputs 1 and 4 get names, inputs 2 and 3 none. That is why the link lists below hold 19
        // and 22 but neither 20 nor 21.
        fleet_.vehicles[1].strs[{6, 0}] = L"Door";
        fleet_.vehicles[1].strs[{6, 3}] = L"Panic";
    }

    // Collects type and name in the order the export delivers them. The callback captures nothing,
    // so the list reaches it through the user pointer; names are copied during the callback.
    std::vector<std::pair<int, std::wstring>> LinkInfo(int vehiId) {
        std::vector<std::pair<int, std::wstring>> out;
        EXPECT_EQ(PA_GetAlarmLinkInfo(vehiId, &out, [](void* user, const _tagAlarmLinkInfo* info) {
                      auto* list = static_cast<std::vector<std::pair<int, std::wstring>>*>(user);
                      list->emplace_back(info->nType, W(info->szName));
                      // The pseudo alarm is claimed by the same plug-in.
                      EXPECT_EQ(PA_IsShowAlarm(info->alarm), 1) << info->nType;
                  }),
                  0);
        return out;
    }

    std::vector<int> LinkTypes(int vehiId) {
        std::vector<int> types;
        for (auto& [t, n] : LinkInfo(vehiId)) types.push_back(t);
        return types;
    }

    fdtest::TempDir dir_;
    FakeFleet fleet_;
};

TEST_F(CommonTypes, ClaimsExactlyTheRegisteredCodes) {
    // End codes are claimed along with their start codes. The distance is mostly 50 but not
    // always: 45 ends with 85, so 95 is unclaimed, while 44 ends with 94.
    const std::pair<int, int> cases[] = {
        {1, 1},   {13, 1},  {51, 1},  {63, 1},  {16, 1},  {66, 1},   {17, 1},  {67, 1},   {26, 1},  {76, 1},
        {41, 1},  {94, 1},  {45, 1},  {85, 1},  {48, 1},  {49, 1},   {99, 1},  {130, 1},  {109, 1},  {116, 1},
        {127, 1}, {129, 1}, {101, 1}, {110, 1}, {164, 1}, {165, 1},  {219, 1}, {269, 1},  {311, 1},  {361, 1},
        {0, 0},   {50, 0},  {88, 0},  {95, 0},  {100, 0}, {112, 0},  {113, 0}, {117, 0},  {128, 0},  {131, 0},
        {168, 0}, {220, 0}, {270, 0}, {312, 0}, {362, 0}, {-1, 0},   {32767, 0}};
    for (auto [code, claimed] : cases) {
        // Device X is not in the fleet; being claimed depends on the code alone, not on a known
        // vehicle.
        AlarmRecord r("X", code);
        EXPECT_EQ(PA_IsShowAlarm(r.view()), claimed) << code;
    }
}

// Start and end code must lead to the same record: 26 and 76 both give 26/76. An end code of -1
// marks a type that has none, such as 17 or 109.
TEST_F(CommonTypes, ShieldRecordsUnderStartAndEndCode) {
    struct Case {
        int code, start, end;
        std::wstring name;
    } cases[] = {
        {26, 26, 76, L"IO_8"},      {76, 26, 76, L"IO_8"},       {16, 16, 66, L"ACC"},     {17, 17, -1, L"t31016"},
        {1, 1, 51, L"t31003"},      {63, 13, 63, L"t31015"},     {27, 27, 77, L"t31035"},  {85, 45, 85, L"t30052"},
        {99, 49, 99, L"t31072"},    {48, 48, -1, L""},           {213, 213, 263, L"t84154"}, {308, 308, 358, L"t31164"},
        {109, 109, -1, L"t31122"},  {130, 130, -1, L"t31122"},   {116, 116, -1, L"t84208"}, {94, 44, 94, L"IO_12"},
    };
    for (const Case& c : cases) {
        _tagAlarmTypeInfo info{};
        ASSERT_EQ(PA_FindAlarmShield(c.code, &info), 1) << c.code;
        EXPECT_EQ(info.nType, c.start) << c.code;
        EXPECT_EQ(info.nEndType, c.end) << c.code;
        EXPECT_EQ(W(info.szName), c.name) << c.code;
    }
    // The record pointer is optional; with null the call just answers whether the code is known.
    EXPECT_EQ(PA_FindAlarmShield(26, nullptr), 1);
    EXPECT_EQ(PA_FindAlarmShield(113, nullptr), 0);
    EXPECT_EQ(PA_FindAlarmShield(-5, nullptr), 0);
}

TEST_F(CommonTypes, ShieldListHoldsEveryTypeOnceInCodeOrder) {
    std::vector<int> starts;
    EXPECT_EQ(PA_GetAlarmShield(&starts, [](void* u, const _tagAlarmTypeInfo* i) {
                  static_cast<std::vector<int>*>(u)->push_back(i->nType);
              }),
              0);
    ASSERT_FALSE(starts.empty());
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
    // adjacent_find sees just neighbouring duplicates, so this proves uniqueness together with the
    // sorted order checked before it.
    EXPECT_EQ(std::adjacent_find(starts.begin(), starts.end()), starts.end());
    EXPECT_NE(std::find(starts.begin(), starts.end(), 48), starts.end());  // empty names included
    EXPECT_EQ(std::find(starts.begin(), starts.end(), 76), starts.end());  // end codes are not types
    // No callback without a user value.
    EXPECT_EQ(PA_GetAlarmShield(nullptr, [](void*, const _tagAlarmTypeInfo*) { FAIL(); }), 0);
}

TEST_F(CommonTypes, SendMsgAcceptsMessagesZeroToSix) {
    const std::pair<int, int> cases[] = {{0, 0}, {6, 0}, {7, 1}, {-1, 1}, {1000, 1}};
    // 6 and 7 lie on either side of the upper limit, 0 and -1 on either side of the lower one.
    for (auto [msg, result] : cases) EXPECT_EQ(PA_SendMsg(msg, 0, 0), result) << msg;
}

TEST_F(CommonTypes, LinkInfoFollowsTheVehicle) {
    // Type 1 device, settings 77 and 61 clear: fences, the type-1 set and the named inputs.
    EXPECT_EQ(LinkTypes(10), (std::vector<int>{2, 3, 4, 6, 9, 10, 11, 14, 15, 18, 19, 22, 27, 28, 29, 30, 31, 32, 33,
                                               34, 155, 157, 159, 162, 166}));
    // The evaluated names, not the registered ones.
    auto info = LinkInfo(10);
    EXPECT_EQ(info[0].second, L"t31004");
    auto find = [&](int code) {
        for (auto& [t, n] : info)
            if (t == code) return n;
        // A marker text instead of an empty string, because an empty name is possible for a listed
        // type and must not be confused with a missing one.
        return std::wstring(L"<none>");
    };
    // For the same code the shield record holds t31035, so this tells the evaluated name from the
    // registered one.
    EXPECT_EQ(find(27), L"t31027");
    EXPECT_EQ(find(19), L"Door");
    EXPECT_EQ(find(22), L"Panic");

    // Fence alarms disabled: 27 to 34 disappear.
    fleet_.settings[61] = 1;
    for (int t : LinkTypes(10)) EXPECT_FALSE(t >= 27 && t <= 34) << t;

    // A device of type 3 (attribute 53): 2, 3, 4, 10, 15 and the named inputs only.
    fleet_.vehicles[1].ints[53] = 1;
    EXPECT_EQ(LinkTypes(10), (std::vector<int>{2, 3, 4, 10, 15, 19, 22}));

    // Protocol 8: type 2 gets the formatted name, 48 is listed too.
    fleet_.vehicles[1].ints[15] = 8;
    info = LinkInfo(10);
    EXPECT_EQ(find(2), L"t31004(1)t64008");
    EXPECT_EQ(find(48), L"t31004(5)t64008");

    EXPECT_EQ(PA_GetAlarmLinkInfo(999, nullptr, nullptr), 1);
}

// Checks that these types are present, not that the list is complete. 67 belongs here although it
// is 17 + 50: type 17 has no end code, so 67 is a type of its own.
TEST_F(CommonTypes, V7ProtocolSixAndSetting77AddTheExtendedTypes) {
    fleet_.settings[77] = 1;
    fleet_.vehicles[1].ints[57] = 1;
    fleet_.v7 = true;
    const auto types = LinkTypes(10);
    for (int t : {46, 47, 49, 151, 153, 216, 200, 212, 213, 214, 215, 217, 219, 300, 307, 308, 309, 310, 311, 17, 67})
        EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
    EXPECT_EQ(std::find(types.begin(), types.end(), 216 + 50), types.end());  // end codes never listed
}

// The edition overrides the vehicle's attributes. The link call itself still succeeds with an
// empty list, whereas asking for the action of type 2, normally supported, is refused with 1.
TEST_F(CommonTypes, Edition13SupportsNothing) {
    fleet_.editions.insert(13);
    EXPECT_TRUE(LinkTypes(10).empty());
    _tagAlarmActionParam p{};
    p.nVehiID = 10;
    p.nAlarmType = 2;
    EXPECT_EQ(PA_GetDevAction(&p), 1);
}

// The rows also fix which condition wins. For type 2, edition 13 gives 8, but editions 0 and 13
// together give 14. Types 17 and 18 keep their kinds under edition 13, and 127 is shielded through
// type 17. Type 23 would be the fifth input of a device with four, hence 14.
TEST_F(CommonTypes, HandleKinds) {
    struct Case {
        int type;
        std::set<int> editions;
        std::map<int, int> settings;
        std::set<int> shields;
        int kind;
    } cases[] = {
        {17, {}, {}, {}, 1},        {67, {13}, {}, {}, 1},   {127, {}, {}, {17}, 2},    {129, {}, {}, {}, 3},
        {18, {0}, {}, {}, 4},       {68, {0, 13}, {}, {}, 4}, {2, {13}, {}, {}, 8},     {2, {0, 13}, {}, {}, 14},
        {2, {}, {}, {2}, 0},        {2, {}, {}, {}, 9},      {52, {}, {}, {}, 9},       {5, {}, {}, {}, 14},
        {130, {}, {{75, 1}}, {}, 12}, {130, {}, {}, {}, 14}, {162, {}, {}, {}, 9},      {500, {}, {}, {}, 14},
        {27, {}, {{61, 1}}, {}, 14}, {19, {}, {}, {}, 9},    {23, {}, {}, {}, 14},
    };
    for (const Case& c : cases) {
        // Assigned whole, not added to, so that no edition, setting or shield carries over from
        // the row before.
        fleet_.editions = c.editions;
        fleet_.settings = c.settings;
        fleet_.shields = c.shields;
        AlarmRecord r("DEV20", c.type);
        EXPECT_EQ(PA_GetAlarmHandle(r.whole()), c.kind) << c.type;
    }
    // 162 of a vehicle that does not support it, and an unknown device.
    fleet_.editions.clear();
    fleet_.settings.clear();
    fleet_.shields.clear();
    // With attribute 53 the vehicle no longer supports type 162, which changes its kind from the 9
    // in the table to 13.
    fleet_.vehicles[1].ints[53] = 1;
    EXPECT_EQ(PA_GetAlarmHandle(AlarmRecord("DEV20", 162).whole()), 13);
    // Type 17 gives 1 for a known device, so the 0 comes from the device id that matches no
    // vehicle.
    EXPECT_EQ(PA_GetAlarmHandle(AlarmRecord("NOPE", 17).whole()), 0);
}

TEST_F(CommonTypes, CallsBeforeInitialiseAnswerAsWithoutStore) {
    // A separate object, untouched by the PA_Initialize in SetUp, which works on the shared
    // instance.
    CAlarmTypeRegistry fresh;
    _tagAlarmActionParam p{};
    // A type that is valid once initialised, so the refusals below come from the missing store and
    // not from the code.
    p.nAlarmType = 2;
    EXPECT_EQ(fresh.ReloadAlarmAction(), 1);
    EXPECT_EQ(fresh.GetDefultAction(&p), 1);
    EXPECT_FALSE(fresh.IsRegistered(2));
}

}  // namespace
