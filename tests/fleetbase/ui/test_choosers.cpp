// The choosers the library fills: styles, languages and map objects for one owner.
#include "fbui_fixture.h"

#include <vector>

#include "port/codepage.h"
#include "port/ui/portui.h"

namespace fbuitest {
namespace {

using namespace portui;

// A combo box inside a popup window, ready for the library to fill. Settings are not built yet:
// each test writes its ini files and calls StartUp itself.
class Choosers : public FbuiTest {
protected:
    void SetUp() override {
        FbuiTest::SetUp();
        ASSERT_TRUE(parent_.Create(nullptr, QRect(0, 0, 300, 100), 0, WS_POPUP));
        // The parent must exist first. The style has no CBS_SORT, so items stay in the order the
        // library adds them, which the tests compare.
        ASSERT_TRUE(combo_.Create(&parent_, QRect(0, 0, 200, 24), 1, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST));
    }
    void TearDown() override {
        parent_.DestroyWindow();
        FbuiTest::TearDown();
    }
    std::vector<QString> Items() const {
        std::vector<QString> out;
        for (int i = 0; i < combo_.GetCount(); ++i) out.push_back(combo_.GetLBText(i));
        return out;
    }

    CWnd parent_;
    CComboBox combo_;
};

using Texts = std::vector<QString>;

TEST_F(Choosers, StyleNamesInTheCurrentLanguage) {
    // Style names are keyed by language number plus one: language 0 reads NAME1, language 1 reads
    // NAME2. Style 2 has no NAME2 and style 3 no NAME1, so each language meets a gap.
    WriteProgram("UIStyle.ini",
                 "[CONFIG]\nUI_STYLE=1\nUI_COUNT=3\n[STYLE1]\nFOLDER=Day\nNAME1=Daylight\nNAME2=Tageslicht\n"
                 "[STYLE2]\nNAME1=Night\n[STYLE3]\nNAME2=Nacht\n");
    WriteProgram("Lang.ini", "[LANGUAGE]\nCOUNT=2\nCUR_LANG=0\n");
    StartUp();
    combo_.AddString("kept");
    COMMONUI_InitUICombx(combo_);
    // The fill appends after "kept", and a style without a name still takes a place as an empty
    // item, so positions keep matching style numbers.
    EXPECT_EQ(Items(), (Texts{"kept", "Daylight", "Night", ""}));
    EXPECT_EQ(combo_.GetCurSel(), -1);

    COMMONLANG_SaveLang(1);
    // Cleared by hand because the style fill does not empty the box.
    combo_.ResetContent();
    COMMONUI_InitUICombx(combo_);
    EXPECT_EQ(Items(), (Texts{"Tageslicht", "", "Nacht"}));
}

TEST_F(Choosers, WithoutAStyleFileOneEmptyEntry) {
    StartUp();
    COMMONUI_InitUICombx(combo_);
    EXPECT_EQ(Items(), (Texts{""}));
}

TEST_F(Choosers, LanguageNamesWithTheCurrentOneSelected) {
    // Here the section is the current language and the key the language being named, both counted
    // from 0: with CUR_LANG=0, NAME2 of LANG0 gives "Turkish". LANG0 lacks NAME1, hence the empty
    // second item.
    WriteProgram("Lang.ini",
                 "[LANGUAGE]\nCOUNT=3\nCUR_LANG=0\n[LANG0]\nNAME0=English\nNAME2=Turkish\n"
                 "[LANG1]\nNAME0=Englisch\nNAME1=Deutsch\nNAME2=Tuerkisch\n");
    StartUp();
    combo_.AddString("old");
    COMMONLANG_InitLangCmb(combo_);
    // Unlike the style chooser, this fill drops what was there ("old") and selects the current
    // language.
    EXPECT_EQ(Items(), (Texts{"English", "", "Turkish"}));
    EXPECT_EQ(combo_.GetCurSel(), 0);

    COMMONLANG_SaveLang(1);
    COMMONLANG_InitLangCmb(combo_);
    EXPECT_EQ(Items(), (Texts{"Englisch", "Deutsch", "Tuerkisch"}));
    EXPECT_EQ(combo_.GetCurSel(), 1);
}

// ---------------------------------------------------------------------------
// Map objects for one owner

_tagGPSMapMarker Marker(int id, int cls, const char* name, const char* remark) {
    _tagGPSMapMarker m;
    m.nID = id;
    m.nClass = cls;
    // strncpy fills the rest of the limit with zeros when the text is shorter, as the ones here
    // are; a text that reaches the limit would get no ending zero.
    std::strncpy(m.szName, name, 31);
    std::strncpy(m.szRemark, remark, 63);
    return m;
}

// Adds a small fleet and a set of map objects whose remarks list owners separated by commas, for
// matching by device number or by vehicle name.
class MapChooser : public Choosers {
protected:
    void SetUp() override {
        Choosers::SetUp();
        // device D1 in vehicle "Truck A", device D2 in no vehicle
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        _tagGPSDevInfo info;
        info.nID = 1;
        std::strncpy(info.szIDNO, "V1", 31);
        std::strncpy(info.szName, "Truck A", 31);
        info.nDevType = 1;
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, "V1");
        FleetHandle devices[2];
        const char* idnos[2] = {"D1", "D2"};
        for (int i = 0; i < 2; ++i) {
            devices[i] = COMMONFACTORYDEV_CreateObject(1);
            _tagGPSVehiDevRelation r;
            r.nID = 10 + i;
            std::strncpy(r.szDevIDNO, idnos[i], 31);
            // The second device gets an empty vehicle number, so it can be matched by its own
            // number alone.
            std::strncpy(r.szVehiIDNO, i == 0 ? "V1" : "", 31);
            r.nDevType = 1;
            COMMONDEV_SetDevRelationInfo(devices[i], &r);
        }
        COMMONVEHICLE_AddDevice(v, devices[0]);
        COMMONMGRVEHI_UpdateVehiInfo(&v, 1, nullptr, 0);
        COMMONMGRDEV_UpdateDevInfo(devices, 2);
        // The handles are given up after both managers were updated; later code reaches the
        // vehicle through COMMONMGRVEHI_FindDvsDeviceByIDNO.
        COMMONFACTORYVEHI_DeleteObject(v);
        for (FleetHandle d : devices) COMMONFACTORYDEV_DeleteObject(d);

        // Depot names the device and Gate its vehicle. Yard lists "D11" and "D", which a plain
        // substring search for "D1" would wrongly accept.
        const _tagGPSMapMarker points[] = {Marker(7, 1, "Depot", "D1"), Marker(3, 1, "Gate", "X,Truck A"),
                                           Marker(9, 1, "Yard", "D11,D")};
        for (const auto& p : points) COMMONMYMAP_AddMapPoint(&p);
        const _tagGPSMapMarker markers[] = {Marker(5, 2, "Zone", "D2,D1"), Marker(2, 3, "Empty", ""),
                                            Marker(4, 2, "Other", "D2")};
        for (const auto& m : markers) COMMONMYMAP_AddMapMarker(&m);
        auto line = std::make_unique<_tagGPSMapLine>();
        line->nID = 1;
        std::strncpy(line->szName, "Route", 31);
        // The empty parts around the commas must not stop the match.
        std::strncpy(line->szRemark, ",D1,", 63);
        COMMONMYMAP_AddMapLine(line.get());
    }
    // Pairs each item's text with its item data, which holds the object's id.
    std::vector<std::pair<QString, int>> Entries() const {
        std::vector<std::pair<QString, int>> out;
        for (int i = 0; i < combo_.GetCount(); ++i) out.emplace_back(combo_.GetLBText(i), int(combo_.GetItemData(i)));
        return out;
    }
};

using EntryList = std::vector<std::pair<QString, int>>;

TEST_F(MapChooser, ObjectsThatNameTheDeviceOrItsVehicle) {
    struct Case {
        int kind;
        const char* owner;
        EntryList want;
    } cases[] = {
        {1, "D1", {{"Gate", 3}, {"Depot", 7}}},  // id order; "Truck A" is D1's vehicle
        {2, "D1", {{"Zone", 5}}},
        {3, "D1", {{"Zone", 5}}},
        {10, "D1", {{"Zone", 5}}},
        {4, "D1", {{"Route", 1}}},
        {-1, "D1", {{"Gate", 3}, {"Depot", 7}, {"Zone", 5}, {"Route", 1}}},
        {-1, "D2", {{"Other", 4}, {"Zone", 5}}},
        {5, "D1", {}},
        {0, "D1", {}},
        {-1, "D", {}},      // not a device, although a remark lists it
        {-1, "D11", {}},    // not a device either
        {-1, "Truck A", {}},
        {-1, nullptr, {}},
    };
    // Kind 1 lists points, kinds 2, 3 and 10 list markers, 4 lists lines and -1 lists the three
    // groups in that order, each by id. Zone has class 2 yet appears for kind 3 as well, so the
    // kind does not filter markers by class.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + (c.owner ? c.owner : "null"));
        combo_.ResetContent();
        COMMONMYMAP_FillCombox(combo_, c.kind, c.owner);
        EXPECT_EQ(Entries(), c.want);
    }
}

TEST_F(MapChooser, VehicleNamesAreReadInTheAnsiCodePage) {
    // The code page is a process-wide setting, so the old one is kept to be put back after the
    // fill.
    const std::string before = port::GetAnsiCodePage();
    ASSERT_TRUE(port::SetAnsiCodePage("CP1252"));
    // the vehicle's name in the legacy code page: "Güterzug"
    const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByIDNO("V1");
    ASSERT_NE(v, 0u);
    _tagGPSDevInfo info = *COMMONVEHICLE_GetDeviceInfo(v);
    std::strncpy(info.szName, "G\xfcterzug", 31);
    COMMONVEHICLE_SetDevInfo(v, &info);
    ASSERT_EQ(COMMONVEHICLE_GetDevStr(v, 1), L"G\u00fcterzug");
    const _tagGPSMapMarker ansi = Marker(11, 1, "Siding", "X,G\xfcterzug");
    // In CP1252 the bytes C3 BC are two characters instead of one, so this remark differs from the
    // vehicle's name and Spur must stay out.
    const _tagGPSMapMarker utf8 = Marker(12, 1, "Spur", "G\xc3\xbcterzug");
    COMMONMYMAP_AddMapPoint(&ansi);
    COMMONMYMAP_AddMapPoint(&utf8);
    COMMONMYMAP_FillCombox(combo_, 1, "D1");
    port::SetAnsiCodePage(before);
    // Gate has gone too: its remark still says "Truck A", which the vehicle is no longer called.
    EXPECT_EQ(Entries(), (EntryList{{"Depot", 7}, {"Siding", 11}}));
}

}  // namespace
}  // namespace fbuitest
