// The context-menu rules as tables of device, edition and privilege cases.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "client/menus/menu_manager.h"
#include "foundation/language.h"

namespace {
using namespace portui;

// The two handles differ and are non-zero, because 0 is the answer for "no such vehicle or device"
// below. One test uses kVeh + 1 (22) as a vehicle that is not this one.
constexpr MenuHandle kDev = 11, kVeh = 21;

// A key missing from a map reads as 0 and one missing from a set reads as "no", so a test lists
// only what it wants switched on.
struct World {
    std::map<int, int> dev;  // attribute -> value of the one device
    std::map<int, int> veh;
    std::set<int> privs, editions, subs, panes;
    std::map<int, int> ini;
    std::vector<std::wstring> presets;
    // Channels count from 0, so 2 means the one captioned "CH3"; the default -1 matches no
    // channel.
    int previewWindowOf = -1;  // channel shown in a preview window
    bool recordingAll = false;
};

// The rules' answers from a World; the session's services answer from it too.
class WorldRules : public IMenuRules, public IMenuLiveMedia, public IMenuPreviewWindows {
public:
    // Keeps a reference, so the World must outlive the rules. In return, a change a test makes to
    // its World later shows in the next answer without relinking.
    explicit WorldRules(World& w) : w_(w) {}
    // A foreign handle and an unset attribute both read 0. The count comes first because at()
    // throws on a missing key, and operator[] cannot be used on a map reached as const or without
    // inserting the key.
    int Dev(MenuHandle d, int n) const override { return d == kDev && w_.dev.count(n) ? w_.dev.at(n) : 0; }
    int Veh(MenuHandle v, int n) const override { return v == kVeh && w_.veh.count(n) ? w_.veh.at(n) : 0; }
    MenuHandle VehDev(MenuHandle v, int, int) const override { return v == kVeh ? kDev : 0; }
    MenuHandle VehicleOf(MenuHandle d) const override { return d == kDev ? kVeh : 0; }
    // The index counts from 0 and the caption from 1: channel 0 reads "CH1".
    std::wstring ChannelName(MenuHandle, int c) const override { return L"CH" + std::to_wstring(c + 1); }
    bool Priv(int n) const override { return w_.privs.count(n) != 0; }
    bool Edition(int n) const override { return w_.editions.count(n) != 0; }
    bool Edition2(int, int) const override { return false; }
    bool SubEdition(int n) const override { return w_.subs.count(n) != 0; }
    bool Layout(int n) const override { return w_.panes.count(n) != 0; }
    int Ini(int n) const override { return w_.ini.count(n) ? w_.ini.at(n) : 0; }
    std::wstring IniStrEx(int, int i) const override {
        // An index past the end gives an empty text. A negative one does too, since the cast to
        // size_t turns it into a huge number.
        return size_t(i) < w_.presets.size() ? w_.presets[size_t(i)] : std::wstring();
    }
    bool ResetEnable() const override { return true; }
    bool FlowEnable() const override { return true; }
    bool VideoAllowed(MenuHandle) const override { return true; }
    std::wstring Text(int id) const override {
        // With the flag off a text shows its own id, 16054 becoming "t16054", so a test can check
        // which text was chosen without loading a language file.
        return languageFile ? CLanguage::GetInstance()->GetString(id) : L"t" + std::to_wstring(id);
    }
    bool TalkingWith(MenuHandle) const override { return false; }
    bool Monitoring(fleetbase::DeviceId, int) const override { return false; }
    bool Recording(fleetbase::VehicleId, int, int) const override { return w_.recordingAll; }
    // 3 stands for some open window; the tests only need it to differ from -1, the answer for
    // "none".
    int PreviewWindow(MenuHandle, int c, int) const override { return c == w_.previewWindowOf ? 3 : -1; }

    bool languageFile = false;  // the texts of the English language file instead of "t<number>"

private:
    World& w_;
};

// A manager whose rules and services answer from a World.
struct WorldMenus {
    // One object answers through three interfaces. Unavailable commands, page plug-ins and map
    // tracking stay unlinked here, and a test that needs one links its own.
    explicit WorldMenus(World& w) : rules(w) {
        mgr.LinkRules(&rules);
        mgr.LinkLiveMedia(&rules);
        mgr.LinkPreviewWindows(&rules);
    }
    // Declared before mgr so that it is destroyed after it: the manager is linked to this object
    // by address.
    WorldRules rules;
    CMenuManager mgr;
};

// Reads the top level only, in menu order, and gives a popup's place but not its content.
// Comparing the whole list therefore also catches stray entries, separators and a wrong order.
std::vector<UINT> Ids(const CMenu& m) {
    std::vector<UINT> out;
    // separators read 0, popups 1
    for (const auto& item : m.items()) out.push_back((item.flags & MF_SEPARATOR) ? 0 : item.popup ? 1 : item.id);
    return out;
}
// Looks at the top level only, and a popup's own id counts as a match. Entries inside submenus
// need ItemOf or FlagsOf.
bool Has(const CMenu& m, UINT id) {
    for (const auto& item : m.items())
        if (item.id == id && !(item.flags & MF_SEPARATOR)) return true;
    return false;
}

// The baseline that most tests bend by one or two values. Going by the cases below, attribute 15
// is "online", 2 the number of channels, 58 talkback, and 53, left unset here, a JT/T 808
// terminal.
World OnlineMdvr() {
    World w;
    w.dev = {{1, 11}, {2, 4}, {3, 1}, {15, 1}, {55, 1}, {57, 1}, {58, 1}, {60, 1}};
    w.veh = {{1, 21}, {2, 4}, {12, 1}, {17, 1}, {40, 1}};
    for (int p : {623, 624, 627, 651, 652, 653, 656, 657}) w.privs.insert(p);
    w.panes = {13, 14};
    w.ini = {{59, 1}, {60, 1}};
    return w;
}

// Each case starts from a fresh baseline and changes at most one thing, so a failure points at
// that one rule. The lists need not be complete: an id in neither list is not checked.
TEST(MenuRules, DeviceMenusFollowStateEditionAndPrivilege) {
    struct Case {
        const char* name;
        std::function<void(World&)> change;
        std::vector<UINT> present, absent;
    } cases[] = {
        {"online device", [](World&) {}, {32899, 32900, 32915, 32903, 33013, 32908, 32894}, {}},
        {"attribute 18", [](World& w) { w.dev[18] = 1; }, {}, {32899, 32900, 32915, 32894, 33157}},
        {"offline", [](World& w) { w.dev[15] = 0; }, {}, {32908, 32899, 32915, 33013}},
        {"edition 17", [](World& w) { w.editions.insert(17); }, {}, {32908, 32899, 32915, 33013, 32894}},
        {"no upgrade privilege", [](World& w) { w.privs.erase(653); }, {32915}, {32908}},
        {"no settings privilege", [](World& w) { w.privs.erase(651); }, {33013}, {32915}},
        {"JT/T 808 terminal", [](World& w) { w.dev[53] = 1; }, {33109, 33071, 33079, 33083, 33095}, {32915, 33013}},
    };
    for (const Case& c : cases) {
        World w = OnlineMdvr();
        // The change has to come before the menu is built, since the entries are decided while it
        // is being added.
        c.change(w);
        WorldMenus menus(w);
        CMenuManager& mgr = menus.mgr;
        CMenu m;
        m.CreatePopupMenu();
        int pos = 0;
        mgr.AddDeviceMenu(m, pos, kDev);
        // The position is passed by reference and moves on with each inserted entry. Starting from
        // 0 in an empty menu, it must end at the entry count, or a following Add call would insert
        // in the wrong place.
        EXPECT_EQ(pos, m.GetMenuItemCount()) << c.name;
        for (UINT id : c.present) EXPECT_TRUE(Has(m, id)) << c.name << " lacks " << id;
        for (UINT id : c.absent) EXPECT_FALSE(Has(m, id)) << c.name << " has " << id;
        // no separator first, none doubled
        const auto ids = Ids(m);
        // front() on an empty vector is undefined, so an empty menu skips this check.
        if (!ids.empty()) {
            EXPECT_NE(ids.front(), 0u) << c.name;
        }
        // Starts at 1 because each entry is compared with the one before it. A separator at the
        // very end passes.
        for (size_t i = 1; i < ids.size(); ++i) EXPECT_FALSE(ids[i] == 0 && ids[i - 1] == 0) << c.name << " @" << i;
    }
}

TEST(MenuRules, OfflineJt808TerminalOffersOnlyTheOfflineTask) {
    World w = OnlineMdvr();
    w.dev[53] = 1;
    w.dev[15] = 0;
    w.dev[43] = 1;
    WorldMenus menus(w);
    CMenuManager& mgr = menus.mgr;
    CMenu m;
    int pos = 0;
    mgr.AddJT808Menu(m, pos, kDev);
    // Attribute 53 makes it a terminal, 15 takes it offline and 43 is switched on. Comparing the
    // full list shows that no other entry, popup or separator comes along.
    EXPECT_EQ(Ids(m), std::vector<UINT>{33119});
}

// A command's item, in the menu or its submenus (null: not there).
const CMenu::Item* ItemOf(const CMenu& m, UINT id) {
    for (const auto& item : m.items()) {
        if (item.popup) {
            // A submenu without the id must not end the search; the loop goes on with the next
            // entry.
            if (const CMenu::Item* inner = ItemOf(*item.popup, id)) return inner;
        } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// The flags of a command's item, in the menu or its submenus (-1: not there).
long FlagsOf(const CMenu& m, UINT id) {
    for (const auto& item : m.items()) {
        if (item.popup) {
            // 0 is a valid set of flags for a plain entry, so "found" is tested as f >= 0 and not
            // as non-zero.
            if (const long f = FlagsOf(*item.popup, id); f >= 0) return f;
        } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
            return long(item.flags);
        }
    }
    return -1;
}

TEST(MenuRules, CommandsWhoseWindowIsNotMadeAreOfferedDisabled) {
    World w = OnlineMdvr();
    w.dev[53] = 1;  // a JT/T 808 terminal: its command windows
    WorldMenus menus(w);
    CMenuManager& mgr = menus.mgr;
    const std::set<UINT> missing = {33109, 33044, 33083};  // the call, one in a submenu, one in the menu
    struct Missing final : IUnavailableCommands {
        // Only a reference to the set is kept, so the set has to outlive this object.
        explicit Missing(const std::set<UINT>& ids) : ids(ids) {}
        // The answer is a text id, which the World's rules turn into "t90002"; 0 means the command
        // is available.
        int UnavailableReason(UINT id) const override { return ids.count(id) ? 90002 : 0; }
        const std::set<UINT>& ids;
    } unavailable(missing);
    // Linked before the menu is built, because the checks below read the flags and tips stored in
    // its items.
    mgr.LinkUnavailable(&unavailable);
    CMenu m;
    m.CreatePopupMenu();
    int pos = 0;
    mgr.AddJT808Menu(m, pos, kDev);
    for (UINT id : {33109u, 33044u, 33083u, 33071u, 33079u, 33048u}) {
        const long flags = FlagsOf(m, id);
        // Must stop the test here: -1 has all bits set and would pass as greyed, and ItemOf would
        // return null for the tip check below.
        ASSERT_GE(flags, 0) << id << " is offered";
        EXPECT_EQ((flags & MF_GRAYED) != 0, missing.count(id) != 0) << id;
        // the reason is the greyed item's tip; available items carry none
        EXPECT_EQ(ItemOf(m, id)->tip, missing.count(id) ? QStringLiteral("t90002") : QString()) << id;
    }
    EXPECT_EQ(mgr.UnavailableReason(33109), 90002);
    EXPECT_EQ(mgr.UnavailableReason(33071), 0);
}

// The expected lists are exact and in order. With attribute 58 at 0 and 62 unset, the talkback
// call adds nothing and {32869, 32880} remains; with 62 set, 32821 is back. While recording, 32882
// takes the place of 32880.
TEST(MenuRules, MediaItemsNeedAnOnlineUnblockedDevice) {
    struct Case {
        const char* name;
        std::function<void(World&)> change;
        std::vector<UINT> ids;
    } cases[] = {
        {"online", [](World&) {}, {32821, 32869, 32880}},
        {"recording", [](World& w) { w.recordingAll = true; }, {32821, 32869, 32882}},
        {"attribute 18", [](World& w) { w.dev[18] = 1; }, {}},
        {"offline", [](World& w) { w.dev[15] = 0; }, {}},
        {"push-to-talk only", [](World& w) { w.dev[58] = 0; w.dev[62] = 1; }, {32821, 32869, 32880}},
        {"neither talkback nor push-to-talk", [](World& w) { w.dev[58] = 0; }, {32869, 32880}},
        {"edition 1 needs only the privilege", [](World& w) { w.editions.insert(1); w.dev[15] = 0; }, {32821}},
    };
    for (const Case& c : cases) {
        World w = OnlineMdvr();
        c.change(w);
        WorldMenus menus(w);
        CMenuManager& mgr = menus.mgr;
        CMenu m;
        int pos = 0;
        // The three calls share one menu and one position, so the ids come out in call order:
        // talkback, monitor, record.
        mgr.AddTalkbackMenu(m, pos, kDev);
        mgr.AddMonitorMenu(m, pos, 0, kDev);
        mgr.AddRecordMenu(m, pos, 0, 0, kDev);
        EXPECT_EQ(Ids(m), c.ids) << c.name;
    }
}

TEST(MenuRules, ChannelSubmenu) {
    World w = OnlineMdvr();
    w.previewWindowOf = 2;
    WorldMenus menus(w);
    CMenuManager& mgr = menus.mgr;
    // Three inputs that must add nothing: a single channel, a current channel just past the last
    // (4 when the valid ones are 0 to 3), and no current channel.
    for (auto [channels, current] : {std::pair{1, 0}, std::pair{4, 4}, std::pair{4, -1}}) {
        // Takes effect although the manager is already linked, because the rules read the World by
        // reference.
        w.dev[2] = channels;
        CMenu m;
        int pos = 0;
        mgr.AddChannelMenu(m, pos, kDev, current, 0);
        EXPECT_EQ(m.GetMenuItemCount(), 0) << channels << "/" << current;
    }
    w.dev[2] = 4;
    CMenu m;
    // An entry already in place, with the position at 1, shows that the submenu goes in at the
    // given position and not at the front.
    m.AppendMenu(MF_STRING, 1, "first");
    int pos = 1;
    mgr.AddChannelMenu(m, pos, kDev, 1, 0);
    ASSERT_EQ(m.GetMenuItemCount(), 3);  // first, the popup, a separator
    const auto& sub = *m.items()[1].popup;
    ASSERT_EQ(sub.GetMenuItemCount(), 4);
    EXPECT_TRUE(sub.items()[1].flags & MF_CHECKED);
    EXPECT_EQ(sub.items()[1].text, "CH2(t16054)");  // the current channel offers the other stream
    EXPECT_EQ(sub.items()[0].text, "CH1(t16055)");
    EXPECT_TRUE(sub.items()[2].flags & MF_GRAYED);  // already in a preview window
    EXPECT_EQ(sub.items()[3].id, 32975u);
}

TEST(MenuRules, EditionThreeAndRadioGroups) {
    // An otherwise empty World: no attributes, privileges or settings, so edition 3 is the only
    // thing switched on.
    World w;
    w.editions = {3};
    WorldMenus menus(w);
    CMenuManager& mgr = menus.mgr;
    CMenu stream;
    mgr.AddStreamModeMenu(stream, 1);
    EXPECT_EQ(Ids(stream), std::vector<UINT>{32913});
    CMenu cost;
    int pos = 0;
    mgr.AddCostMenu(cost, pos);
    EXPECT_EQ(cost.GetMenuItemCount(), 0);
    CMenu ratio;
    ratio.AppendMenu(MF_STRING, 9, "after");
    // Takes no position: the group goes in ahead of the entry already there, which ends up last.
    // The value 7 checks the third entry, 32911, and the first must stay unchecked.
    mgr.AddVideoRatioMenu(ratio, 7);
    EXPECT_EQ(Ids(ratio), (std::vector<UINT>{32910, 32912, 32911, 9}));
    EXPECT_TRUE(ratio.items()[2].flags & MF_CHECKED);
    EXPECT_FALSE(ratio.items()[0].flags & MF_CHECKED);
}

TEST(MenuRules, PresetTextsEndWithTheEditItem) {
    World w;
    WorldMenus menus(w);
    CMenuManager& mgr = menus.mgr;
    CMenu none;
    mgr.AddPresetTextMenu(none);
    EXPECT_EQ(Ids(none), std::vector<UINT>{33231});
    w.presets = {L"Return to base", L"", L"Call dispatch"};
    CMenu some;
    mgr.AddPresetTextMenu(some);
    // The blank preset is left out but keeps its number: index 0 gives 33211 and index 2 gives
    // 33213, with 33212 skipped. The separator appears only when there are presets above the edit
    // item.
    EXPECT_EQ(Ids(some), (std::vector<UINT>{33211, 33213, 0, 33231}));
}

TEST(MenuRules, LayoutMenuMarksTheCurrentLayout) {
    World w;
    w.panes = {1, 3, 4};
    w.privs = {631, 641};
    WorldMenus menus(w);
    CMenuManager& mgr = menus.mgr;
    struct TwoPages final : IMenuPagePlugins {
        int PagePluginCount() const override { return 2; }
        std::wstring PagePluginName(int i) const override { return L"Page " + std::to_wstring(i); }
    } pages;
    mgr.LinkPagePlugins(&pages);
    CMenu m;
    mgr.AddLayoutMenu(m, 7, 1);
    // Collects all checked ids instead of probing one, so a second mark beside the page entry
    // 40001 would fail too.
    std::vector<UINT> checked;
    for (const auto& item : m.items())
        if (item.flags & MF_CHECKED) checked.push_back(item.id);
    EXPECT_EQ(checked, std::vector<UINT>{40001});
    EXPECT_TRUE(Has(m, 32937));
    EXPECT_TRUE(Has(m, 32906));
}

// The vehicle item of a device's menu reads whether the main map tracks the vehicle;
// with no map linked nothing is tracked.
TEST(MenuRules, TrackItemReadsWhetherTheMainMapTracksTheVehicle) {
    struct Tracking final : IMenuMapTracking {
        // The default 0 matches no real vehicle. The case with kVeh + 1 shows that the menu asks
        // about its own vehicle and not whether anything is tracked.
        bool MapTracked(MenuHandle vehicle) const override { return vehicle == tracked; }
        MenuHandle tracked = 0;
    };
    const struct {
        const char* name;
        bool linked;
        MenuHandle tracked;
        QString text;
    } cases[] = {
        {"no map", false, 0, "t83038"},
        {"not tracked", true, 0, "t83038"},
        {"another vehicle tracked", true, kVeh + 1, "t83038"},
        {"tracked", true, kVeh, "t83039"},
    };
    for (const auto& c : cases) {
        World w = OnlineMdvr();
        w.dev[53] = 1;
        WorldMenus menus(w);
        Tracking tracking;
        tracking.tracked = c.tracked;
        if (c.linked) menus.mgr.LinkMapTracking(&tracking);
        CMenu m;
        int pos = 0;
        menus.mgr.AddJT808Menu(m, pos, kDev);
        // ItemOf also searches submenus, so the test does not depend on where the entry sits.
        const CMenu::Item* item = ItemOf(m, 33113);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->text, c.text) << c.name;
    }
}

// The map control's vehicle menu as "group:caption[+]" and "group.item:caption" lines.
struct RecordedVehicleMenu final : IMapVehicleMenu {
    // Calls are kept in order as text: group 2 with items gives "2:t25024+", and its item 1 gives
    // "2.1:CH1".
    void MapVehiMenu(int group, const std::wstring& caption, bool hasItems) override {
        lines.push_back(std::to_wstring(group) + L":" + caption + (hasItems ? L"+" : L""));
    }
    void MapVehiItem(int group, int item, const std::wstring& caption) override {
        lines.push_back(std::to_wstring(group) + L"." + std::to_wstring(item) + L":" + caption);
    }
    std::vector<std::wstring> lines;
};

TEST(MenuRules, MapVehicleMenuGroupsFollowPrivilegesAndTheDevice) {
    World w = OnlineMdvr();
    WorldMenus menus(w);
    RecordedVehicleMenu out;
    menus.mgr.SetMapVehiMenu(kVeh, out);
    // The order counts as well as the content. Group 3 is absent for this World, and items are
    // numbered from 1 in group 2 but from 0 in group 4.
    const std::vector<std::wstring> expected = {
        L"1:t25023",  L"2:t25024+", L"2.1:CH1",     L"2.2:CH2",     L"2.3:CH3",     L"2.4:CH4",
        L"4:t34006+", L"4.0:t39781", L"4.1:t60014", L"4.2:t16079", L"4.3:t16070", L"4.4:t16071",
    };
    EXPECT_EQ(out.lines, expected);
    // a vehicle whose menu is switched off (attribute 38) and no vehicle get nothing
    w.veh[38] = 1;
    // One recorder serves both calls, since neither may add a line.
    RecordedVehicleMenu off;
    menus.mgr.SetMapVehiMenu(kVeh, off);
    menus.mgr.SetMapVehiMenu(0, off);
    EXPECT_TRUE(off.lines.empty());
}

// The session's services a menu asks for: unlinked, nothing reads as running, shown
// or unavailable, and no page plug-in is listed.
TEST(MenuRules, UnlinkedServicesReadAsNotRunning) {
    World w = OnlineMdvr();
    w.recordingAll = true;
    w.previewWindowOf = 0;
    // WorldMenus is not used because it would link all three services. The World reports a
    // recording and a preview window on channel 0, so the "not running" answers below can only
    // come from the missing links.
    WorldRules rules(w);
    CMenuManager mgr;
    mgr.LinkRules(&rules);
    EXPECT_FALSE(mgr.IsLiveMediaLinked());
    EXPECT_FALSE(mgr.ArePreviewWindowsLinked());
    EXPECT_FALSE(mgr.IsUnavailableLinked());
    EXPECT_EQ(mgr.PreviewWindow(kDev, 0, 0), -1);
    EXPECT_EQ(mgr.UnavailableReason(33109), 0);
    CMenu m;
    int pos = 0;
    mgr.AddRecordMenu(m, pos, 0, 0, kDev);
    EXPECT_EQ(Ids(m), std::vector<UINT>{32880});  // start, not stop
    // linked, the same world answers
    mgr.LinkLiveMedia(&rules);
    mgr.LinkPreviewWindows(&rules);
    EXPECT_EQ(mgr.PreviewWindow(kDev, 0, 0), 3);
    CMenu linked;
    // The position moved on with the first menu and has to start again at 0 for the new one.
    pos = 0;
    mgr.AddRecordMenu(linked, pos, 0, 0, kDev);
    EXPECT_EQ(Ids(linked), std::vector<UINT>{32882});
    // null links the common library's rules back
    mgr.LinkRules(nullptr);
    EXPECT_EQ(&mgr.Rules(), &CommonMenuRules::Instance());
}

}  // namespace

namespace {

// Every entry and submenu caption of a menu (and its submenus) reads a word.
void ExpectWords(const CMenu& m, const std::string& where) {
    for (const auto& item : m.items()) {
        if (item.flags & MF_SEPARATOR) continue;
        // Trimmed first, so a caption of spaces fails as well. A popup's own caption is checked
        // here before its entries are.
        EXPECT_FALSE(item.text.trimmed().isEmpty()) << where << ": entry " << item.id << (item.popup ? " (popup)" : "");
        if (item.popup) ExpectWords(*item.popup, where);
    }
}

}  // namespace

// The words come from the English language file: with every rule that adds an entry
// switched on, no entry or submenu caption of the menus is blank.
TEST(MenuRules, EveryEntryHasItsEnglishWords) {
    // Sets the file on the shared CLanguage instance, so it stays set after this test. The other
    // tests do not notice, as their rules leave languageFile off. FD_SOURCE_DIR must be a string
    // literal to join with the path.
    CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    World w = OnlineMdvr();
    // emplace leaves existing keys alone: attribute 2 stays at 4 channels, while unset ones such
    // as 53 become 1.
    for (int n = 1; n < 80; ++n) w.dev.emplace(n, 1);
    // Assigned after the loop, which has just set it to 1; the same goes for vehicle attribute 38
    // below.
    w.dev[18] = 0;  // attribute 18 hides the command entries
    for (int n = 1; n < 60; ++n) w.veh.emplace(n, 1);
    w.veh[38] = 0;
    for (int p = 600; p < 700; ++p) w.privs.insert(p);
    for (int n = 0; n < 30; ++n) w.panes.insert(n);
    for (int n = 0; n < 200; ++n) w.ini.emplace(n, 1);
    w.presets = {L"preset"};
    WorldMenus words(w);
    words.rules.languageFile = true;
    CMenuManager& mgr = words.mgr;
    // Gives the menu methods one signature for the loop; those that take no position ignore it.
    const struct {
        const char* name;
        std::function<void(CMenu&, int&)> add;
    } menus[] = {
        {"device", [&](CMenu& m, int& pos) { mgr.AddDeviceMenu(m, pos, kDev); }},
        {"JT/T 808", [&](CMenu& m, int& pos) { mgr.AddJT808Menu(m, pos, kDev); }},
        {"select", [&](CMenu& m, int& pos) { mgr.AddSelectMenu(m, pos); }},
        {"commands", [&](CMenu& m, int& pos) { mgr.AddCmdMenu(m, pos, kDev); }},
        {"tools", [&](CMenu& m, int&) { mgr.AddToolsMenu(m); }},
        {"system", [&](CMenu& m, int&) { mgr.AddSystemMenu(m); }},
        {"channel", [&](CMenu& m, int& pos) { mgr.AddChannelMenu(m, pos, kDev, 0, 0); }},
    };
    for (const auto& menu : menus) {
        CMenu m;
        m.CreatePopupMenu();
        int pos = 0;
        menu.add(m, pos);
        // Without this an empty menu would pass, since ExpectWords has nothing to check in it.
        EXPECT_FALSE(m.items().empty()) << menu.name;
        ExpectWords(m, menu.name);
    }
}
