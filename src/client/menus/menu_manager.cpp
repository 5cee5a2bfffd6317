/*
 * Tests a device, a vehicle, the operator's privileges and the edition, and inserts a numbered
 * command for what passes. The insertions run through ItemText, Popup and AddSeparator, which move
 * the caller's counter on by one for each entry they insert; the map menu goes out through
 * IMapVehicleMenu instead. Conditions come from rules_, while labels and checks that depend on the
 * running session ask the linked media, preview, tracking and plug-in objects, which may be null
 * and are tested first. Those links are plain pointers that are not owned here, so the linked
 * objects must outlive their use. Command numbers recur between menus (32962 is both a vehicle
 * recording command and a map type), so a number has meaning only together with the menu it was
 * chosen from.
 */
#include "menu_manager.h"

#include "client/shell/svr_config.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/language.h"

namespace {
using namespace portui;
// Compared with the layout number the caller passes in, so it must stay equal to the number used
// by whoever reports the current layout.
constexpr int kTrackPageLayout = 4;
// One layout number stands for all plug-in pages, so a page's check mark also needs the page index
// to match.
constexpr int kPagePluginLayout = 7;
}  // namespace

// Built on first use and shared from then on. The object has no data members of its own, so one
// const instance can serve every manager.
const CommonMenuRules& CommonMenuRules::Instance() {
    static const CommonMenuRules rules;
    return rules;
}

int CommonMenuRules::Dev(MenuHandle d, int n) const { return COMMONDEV_GetDevInt(d, n); }
int CommonMenuRules::Veh(MenuHandle v, int n) const { return COMMONVEHICLE_GetDevInt(v, n); }
MenuHandle CommonMenuRules::VehDev(MenuHandle v, int rule, int arg) const {
    return MenuHandle(COMMONVEHICLE_GetDevInfo(v, rule, arg));
}
MenuHandle CommonMenuRules::VehicleOf(MenuHandle d) const { return MenuHandle(COMMONDEV_GetDevVehicleHandle(d)); }
// The channel counts from 0 here, so menus that number their items from 1 must subtract one before
// asking.
std::wstring CommonMenuRules::ChannelName(MenuHandle v, int chn) const { return COMMONVEHICLE_GetDevStr(v, 3, chn); }
bool CommonMenuRules::Priv(int n) const { return COMMONPRIVILEGE_IsPrivilege(n) != 0; }
bool CommonMenuRules::Edition(int n) const { return COMMONVERSION_IsVersions(n) != 0; }
bool CommonMenuRules::Edition2(int n, int m) const { return COMMONVERSION_IsVersions(n, m) != 0; }
bool CommonMenuRules::SubEdition(int n) const { return COMMONVERSION_IsSubVersions(n) != 0; }
bool CommonMenuRules::Layout(int n) const { return COMMONLAYOUT_IsShowLayoutWnd(n) != 0; }
int CommonMenuRules::Ini(int n) const { return COMMONINI_ReadIniInt(n); }
std::wstring CommonMenuRules::IniStrEx(int n, int index) const { return COMMONINI_ReadIniStrEx(n, index); }
bool CommonMenuRules::ResetEnable() const { return CSvrConfig::Instance().IsResetEnable() != 0; }
bool CommonMenuRules::FlowEnable() const { return CSvrConfig::Instance().IsFlowEnable() != 0; }
bool CommonMenuRules::VideoAllowed(MenuHandle v) const {
    // The call needs a variable for its second argument; the menus need only yes or no, so its
    // value is dropped.
    int reason = 0;
    return COMMONVEHICLE_IsEnableOpenVedio(v, reason) != 0;
}
bool CommonMenuRules::HasSim(MenuHandle device) const {
    // The zero handle is tested first, so the library is asked only about a real handle. An empty
    // string counts as having no SIM.
    return device && !COMMONDEV_GetDevStr(FleetHandle(device), 4).empty();
}

std::wstring CommonMenuRules::Text(int id) const { return CLanguage::GetInstance()->GetString(id); }

CMenuManager& CMenuManager::Instance() {
    static CMenuManager manager;
    return manager;
}

// rules_ is set here and LinkRules replaces null by the same default, so the helpers can use it
// without a test, unlike the other links.
CMenuManager::CMenuManager() : rules_(&CommonMenuRules::Instance()) {}

// With nothing linked the answer is 0, which makes every command read as available.
int CMenuManager::UnavailableReason(UINT command) const {
    return unavailable_ ? unavailable_->UnavailableReason(command) : 0;
}

QString CMenuManager::PagePluginName(int index) const {
    return plugins_ ? QString::fromStdWString(plugins_->PagePluginName(index)) : QString();
}

QString CMenuManager::T(int id) const { return QString::fromStdWString(rules_->Text(id)); }

// The one place where a command becomes an item, so the greying rule holds for every item added
// through Item or ItemText. Popups and separators carry no command to look up, hence their flags
// bypass the question.
void CMenuManager::ItemText(CMenu& menu, int& pos, UINT id, const QString& text, UINT flags) {
    // a command whose window is not made here is greyed, its reason in the item's tip
    const int reason = (flags & (MF_POPUP | MF_SEPARATOR)) ? 0 : UnavailableReason(id);
    if (reason) flags |= MF_GRAYED;
    menu.InsertMenu(UINT(pos), flags | MF_BYPOSITION, id, text);
    // The tip is addressed by position, so it has to be set after the insertion and before the
    // counter moves on.
    if (reason) menu.SetMenuItemTip(UINT(pos), MF_BYPOSITION, T(reason));
    ++pos;
}

void CMenuManager::Item(CMenu& menu, int& pos, UINT id, int textId, UINT flags) { ItemText(menu, pos, id, T(textId), flags); }

// Goes straight to InsertPopup without asking for an unavailable reason, so a submenu can still be
// opened when the items inside it are greyed.
void CMenuManager::Popup(CMenu& menu, int& pos, std::shared_ptr<CMenu> sub, int textId) {
    menu.InsertPopup(UINT(pos), MF_BYPOSITION, std::move(sub), T(textId));
    ++pos;
}

// At position 0 nothing is inserted and the counter stays, so a section can ask for its separator
// without knowing whether it comes first. The item before is not looked at; where a separator may
// already stand there, use SeparatorUnlessJust.
void CMenuManager::AddSeparator(CMenu& menu, int& pos) {
    if (pos == 0) return;
    menu.InsertMenu(UINT(pos), MF_BYPOSITION | MF_SEPARATOR);
    ++pos;
}

// A separator unless the item just before is one (or the menu is still empty).
void CMenuManager::SeparatorUnlessJust(CMenu& menu, int& pos) {
    // The comparison with the item count keeps the index inside items(): with pos 3 in a menu of 3
    // items, items()[2] is examined. A counter beyond the end falls through to a plain
    // AddSeparator.
    if (pos > 0 && pos <= menu.GetMenuItemCount() && (menu.items()[size_t(pos - 1)].flags & MF_SEPARATOR)) return;
    AddSeparator(menu, pos);
}

// ---- video windows ------------------------------------------------------------------

void CMenuManager::AddVideoRatioMenu(CMenu& menu, int mode) {
    int pos = 0;
    Item(menu, pos, 32910, 39503, mode == 0 ? MF_CHECKED : 0);
    Item(menu, pos, 32912, 39504, mode == 1 ? MF_CHECKED : 0);
    // Takes every mode other than 0 and 1, so exactly one of the three items is checked whatever
    // number comes in.
    Item(menu, pos, 32911, 39505, mode != 0 && mode != 1 ? MF_CHECKED : 0);
}

void CMenuManager::AddStreamModeMenu(CMenu& menu, int mode) {
    int pos = 0;
    Item(menu, pos, 32913, 39501, mode == 0 ? MF_CHECKED : 0);
    // In an edition with kNoStatistics only the first item exists, and a nonzero mode then leaves
    // the menu without a check mark.
    if (!E(edition::kNoStatistics)) Item(menu, pos, 32914, 39502, mode != 0 ? MF_CHECKED : 0);
}

void CMenuManager::AddFlipMenu(CMenu& menu, int mode) {
    int pos = 0;
    // The first item is the fallback here: mode 0 and unknown numbers check it, and only 1 and 2
    // move the mark.
    Item(menu, pos, 33297, 39075, mode != 1 && mode != 2 ? MF_CHECKED : 0);
    Item(menu, pos, 33298, 39076, mode == 1 ? MF_CHECKED : 0);
    Item(menu, pos, 33299, 39077, mode == 2 ? MF_CHECKED : 0);
}

// Setting 36 changes the label alone; the command is the same both ways, so its handler must look
// at the setting to know which way to switch.
void CMenuManager::AddShowTitleMenu(CMenu& menu, int& pos) { Item(menu, pos, 32961, I(36) ? 16121 : 16120); }

void CMenuManager::AddChannelMenu(CMenu& menu, int& pos, MenuHandle device, int current, int stream) {
    const int channels = Dv(device, 2);
    // A device with one channel has nothing to switch to, and a current channel outside 0 to
    // channels - 1 could not be marked. Both cases add neither the submenu nor its separator.
    if (channels <= 1 || current < 0 || current >= channels) return;
    const MenuHandle vehicle = rules_->VehicleOf(device);
    auto sub = std::make_shared<CMenu>();
    sub->CreatePopupMenu();
    int subPos = 0;
    for (int i = 0; i < channels; ++i) {
        // The current channel offers the other stream, the remaining channels the stream in use.
        // With channel 2 current on stream 0, channel 2 is offered with stream 1 and channels 0, 1
        // and 3 with stream 0; on stream 1, channel 2 is offered with stream 0.
        const int offered = i == current ? (stream == 0 ? 1 : 0) : stream;
        QString name = QString::fromStdWString(rules_->ChannelName(vehicle, i));
        UINT flags = i == current ? MF_CHECKED : 0;
        // Asks about the offered stream, not the one in use, since that is the picture the item
        // would open. If a window already shows it, the item is greyed and its label gives that
        // window's number.
        const int window = PreviewWindow(device, i, offered);
        if (window >= 0) {
            flags |= MF_GRAYED;
            name += "(" + T(16047).replace("%d", QString::number(window)) + ")";
        } else {
            name += "(" + T(offered == 1 ? 16054 : 16055) + ")";
        }
        // The channel is carried in the command number: channel 3 becomes 32975. Nothing is
        // skipped in the loop, so position and channel agree as well.
        ItemText(*sub, subPos, UINT(32972 + i), name, flags);
    }
    Popup(menu, pos, sub, 82001);
    AddSeparator(menu, pos);
}

// ---- device media -----------------------------------------------------------------

void CMenuManager::AddTalkbackMenu(CMenu& menu, int& pos, MenuHandle device) {
    // talkback (58) or push-to-talk (62): the caller offers the item for either
    if (D(device, 18) || !(D(device, 58) || D(device, 62))) return;
    // This edition asks only for the privilege once the device test above has passed; attribute
    // 15, pane 13 and the live talkback state play no part.
    if (E(edition::kSimpleTalkback)) {
        if (P(623)) Item(menu, pos, 32821, 16015);
        return;
    }
    if (!D(device, 15) || !P(623) || !L(13)) return;
    // A running talkback swaps the command as well as the label. Without linked media, or in the
    // kSkin5 edition, the item stays 32821 even while the device is talking.
    if (!E(edition::kSkin5) && media_ && media_->TalkingWith(device)) Item(menu, pos, 32851, 16016);
    else Item(menu, pos, 32821, 16015);
}

void CMenuManager::AddMonitorMenu(CMenu& menu, int& pos, int channel, MenuHandle device) {
    if (D(device, 18) || !D(device, 57) || !D(device, 15) || !P(624) || !L(14)) return;
    // Monitoring is looked up by the device's id, read from attribute 1, whereas TalkingWith takes
    // the handle itself. The two are different types and must not be mixed.
    if (media_ && media_->Monitoring(fleetbase::DeviceId(Dv(device, 1)), channel)) Item(menu, pos, 32868, 16067);
    else Item(menu, pos, 32869, 16066);
}

void CMenuManager::AddRecordMenu(CMenu& menu, int& pos, int channel, int stream, MenuHandle device) {
    if (D(device, 18) || !D(device, 15) || !P(627)) return;
    // Recording state is kept per vehicle, channel and stream, so the device is first traced to
    // its vehicle; a device without one gets no item.
    const MenuHandle vehicle = rules_->VehicleOf(device);
    if (!vehicle) return;
    if (media_ && media_->Recording(fleetbase::VehicleId(Vv(vehicle, 1)), channel, stream)) Item(menu, pos, 32882, 16069);
    else Item(menu, pos, 32880, 16068);
}

void CMenuManager::AddVehicleRecordMenu(CMenu& menu, int& pos, int stream, MenuHandle vehicle) {
    // A vehicle without channels is turned away here, since the loop below would find neither
    // state.
    if (V(vehicle, 38) || !V(vehicle, 17) || !P(627) || Vv(vehicle, 2) <= 0) return;
    // Both flags can end up true. With four channels and one of them recording, both commands
    // appear; with none recording only the first, with all recording only the second. Unlinked
    // media counts every channel as not recording.
    bool someOff = false, someOn = false;
    for (int i = 0; i < Vv(vehicle, 2); ++i) {
        const bool on = media_ && media_->Recording(fleetbase::VehicleId(Vv(vehicle, 1)), i, stream);
        someOn = someOn || on;
        someOff = someOff || !on;
    }
    if (someOff) Item(menu, pos, 32883, 16096);
    if (someOn) Item(menu, pos, 32962, 16097);
}

void CMenuManager::AddVehicleMediaMenu(CMenu& menu, int& pos, MenuHandle vehicle) {
    if (!V(vehicle, 40)) return;
    // This may be 0. D answers false for a zero handle, so the tests below then fail and no items
    // are added.
    const MenuHandle device = VD(vehicle, 9, 0);
    if (!Basic() && !D(device, 25) && L(13) && (D(device, 58) || D(device, 62))) AddTalkbackMenu(menu, pos, device);
    if (L(14) && D(device, 57)) AddMonitorMenu(menu, pos, 98, device);
    const MenuHandle owner = rules_->VehicleOf(device);
    const MenuHandle withVideo = VD(owner, 12, 0);
    // Setting 17 supplies the stream whose recording state decides which of the two vehicle
    // recording commands appear.
    if (withVideo && D(device, 55)) AddVehicleRecordMenu(menu, pos, I(17), owner);
}

void CMenuManager::AddMainStreamMenu(CMenu& menu, int& pos, MenuHandle device) {
    if (!D(device, 18) && D(device, 55)) Item(menu, pos, 33116, 16050);
}
void CMenuManager::AddSubStreamMenu(CMenu& menu, int& pos, MenuHandle device) {
    if (!D(device, 18) && D(device, 55)) Item(menu, pos, 33117, 16051);
}
// The two Ex variants insert the same commands as the pair above under other labels and ask
// nothing about a device, so the caller must already know that the streams apply.
void CMenuManager::AddMainStreamMenuEx(CMenu& menu, int& pos) { Item(menu, pos, 33116, 82305); }
void CMenuManager::AddSubStreamMenuEx(CMenu& menu, int& pos) { Item(menu, pos, 33117, 82306); }

// ---- the device menu ---------------------------------------------------------------

void CMenuManager::AddDeviceMenu(CMenu& menu, int& pos, MenuHandle device) {
    if (!Basic() && !E(edition::kNoRealStrip) && !D(device, 25)) AddCmdMenu(menu, pos, device);
    // Attribute 53 splits the devices into two menus that share few entries. A command wanted for
    // both kinds has to be added on both paths.
    if (D(device, 53)) AddJT808Menu(menu, pos, device);
    else AddMdvrMenu(menu, pos, device);
    if (!Basic() && !E(edition::kNoRealStrip) && D(device, 15) && P(653)) Item(menu, pos, 32908, 16079);
}

void CMenuManager::AddResetMenu(CMenu& menu, int& pos, MenuHandle device) {
    // Attributes and privilege are not enough: the server configuration must allow resets too.
    // Settings 59 and 60 then switch the two commands separately.
    if (E(edition::kReduced) || D(device, 18) || !D(device, 15) || !P(656) || !rules_->ResetEnable()) return;
    bool justSeparated = false;
    if (I(59)) {
        AddSeparator(menu, pos);
        Item(menu, pos, 32899, 16074);
    }
    if (!D(device, 25) && I(60)) {
        SeparatorUnlessJust(menu, pos);
        justSeparated = true;
        if (!E(edition::kResizeBorders)) Item(menu, pos, 32900, 16075);
    }
    (void)justSeparated;
}

void CMenuManager::AddMdvrMenu(CMenu& menu, int& pos, MenuHandle device) {
    // Leaves before the short-message section as well, so this edition gets nothing at all from
    // here.
    if (E(edition::kNoRealStrip)) return;
    AddResetMenu(menu, pos, device);
    // Attribute 3 is compared as a number, hence Dv and not D. The value 3 drops the function,
    // flow and 32933 entries, while the sections after this block still apply.
    if (Dv(device, 3) != 3) {
        if (D(device, 15)) AddFunctionMenu(menu, pos, device);
        if (I(89) && D(device, 55)) AddFlowMenu(menu, pos, true);
        if (D(device, 25) || (E(edition::kFixedTop) && !S(edition::kSubDark)) || D(device, 28)) {
            if (!D(device, 18) && D(device, 15) && P(656) && !D(device, 49)) Item(menu, pos, 32933, 64007);
        }
    }
    if (!E(edition::kReduced) && !D(device, 18) && D(device, 55) && P(657)) Item(menu, pos, 33157, 16126);
    if (!D(device, 25)) {
        // kReduced normally hides this section, but its kSubDark variant keeps it, the same
        // exception Basic() makes.
        const bool base = !D(device, 18) && D(device, 15) && P(651) && (!E(edition::kReduced) || S(edition::kSubDark));
        if (base) {
            AddSeparator(menu, pos);
            Item(menu, pos, 32915, 16080);
            if (D(device, 27)) Item(menu, pos, 32999, 16100);
        }
        if (!E(edition::kReduced) && !D(device, 18) && P(652)) {
            const bool v7 = COMMONSVRVER_IsSvrVerV7() != 0;
            // Only the label varies, and the edition wins over the server version: with
            // kNoStatistics it is 39807 even on a V7 server. AddJT808ExtraMenu makes the same
            // choice for the same command, so change both together.
            Item(menu, pos, 32903, E(edition::kNoStatistics) ? 39807 : (v7 ? 82311 : 16078));
        }
        if (!E(edition::kReduced) && !E(edition::kNoStatistics) && !D(device, 18) && !D(device, 28) && D(device, 15)) {
            AddSeparator(menu, pos);
            Item(menu, pos, 33003, 16124);
        }
        AddSeparator(menu, pos);
    }
    if (!E(edition::kReduced) && D(device, 15) && !D(device, 28)) Item(menu, pos, 33013, 40043);
    if (E(edition::kResizeBorders) && P(657)) Item(menu, pos, 33162, 40200);
    if (!Basic() && D(device, 20) && P(653)) Item(menu, pos, 33119, 40100);
    AddSmsMenu(menu, pos, device);
}

// The short-message commands of a device with a SIM number: restart, centre address
// and mobile data fill the device SMS window; the device number and the state go by
// the number and state dialog after the device login.
void CMenuManager::AddSmsMenu(CMenu& menu, int& pos, MenuHandle device) {
    if (E(edition::kReduced) || D(device, 18) || !P(656) || !rules_->HasSim(device)) return;
    auto sub = std::make_shared<CMenu>();
    sub->CreatePopupMenu();
    // The submenu needs a counter of its own, because its positions start at 0 whatever pos has
    // reached in the outer menu.
    int at = 0;
    Item(*sub, at, 32917, 90046);
    Item(*sub, at, 32919, 61013);
    Item(*sub, at, 32920, 61014);
    AddSeparator(*sub, at);
    Item(*sub, at, 32918, 61011);
    Item(*sub, at, 32921, 61012);
    AddSeparator(menu, pos);
    Popup(menu, pos, sub, 61002);
}

void CMenuManager::AddFunctionMenu(CMenu& menu, int& pos, MenuHandle device) {
    // Remembers that setting 56 has already added the pair 33005 and 33006, so that the block at
    // the end does not insert it a second time for a device with attribute 36.
    bool channelPair = false;
    if (!E(edition::kReduced) && D(device, 15) && !D(device, 18) && P(656)) {
        if (D(device, 25)) {
            AddSeparator(menu, pos);
            // Command and text numbers advance together: i = 2 gives command 32996 with text
            // 64102. Both ranges must stay contiguous.
            for (int i = 0; i < 4; ++i) Item(menu, pos, UINT(32994 + i), 64100 + i);
        }
        if (I(kIniDeviceLogSwitch)) {
            AddSeparator(menu, pos);
            Item(menu, pos, 33000, 64104);
            Item(menu, pos, 33001, 64105);
        }
        if (I(56)) {
            AddSeparator(menu, pos);
            // Both items share one text and differ only by the appended digit, which is why they
            // go through ItemText and not Item.
            ItemText(menu, pos, 33005, T(64108) + " 1");
            ItemText(menu, pos, 33006, T(64108) + " 2");
            channelPair = true;
        }
        if (!D(device, 25)) {
            if (I(57)) {
                AddSeparator(menu, pos);
                Item(menu, pos, 33007, 64109);
            }
            if (I(58) && !E(edition::kNoStatistics)) {
                SeparatorUnlessJust(menu, pos);
                Item(menu, pos, 33027, 20036);
            }
            if (E(edition::kNoAlarmTypes)) {
                AddSeparator(menu, pos);
                Item(menu, pos, 33032, 20039);
                Item(menu, pos, 33034, 20040);
            }
        }
    }
    // Stands outside the block above on purpose of its condition: attribute 36 alone brings the
    // pair, without setting 56 or privilege 656.
    if (!channelPair && D(device, 36)) {
        AddSeparator(menu, pos);
        ItemText(menu, pos, 33005, T(64108) + " 1");
        ItemText(menu, pos, 33006, T(64108) + " 2");
    }
}

void CMenuManager::AddFlowMenu(CMenu& menu, int& pos, bool withSecond) {
    // The server configuration has the last word here too; the separator comes after all tests, so
    // a refused section leaves no trace in the menu.
    if (Basic() || !P(654) || !rules_->FlowEnable()) return;
    AddSeparator(menu, pos);
    Item(menu, pos, 32949, 68000);
    if (withSecond) Item(menu, pos, 32950, 68001);
}

void CMenuManager::AddCmdMenu(CMenu& menu, int& pos, MenuHandle device) {
    if (D(device, 18) || !D(device, 15) || !P(656)) return;
    // Devices with attribute 53 are left out because AddJT808Menu gives them command 33122 under
    // the same attribute 59.
    if (D(device, 59) && !D(device, 53)) {
        AddSeparator(menu, pos);
        AddCmdSendMenu(menu, pos);
    }
    if (D(device, 60)) {
        AddSeparator(menu, pos);
        Item(menu, pos, 32894, 16070);
        Item(menu, pos, 32895, 16071);
    }
    if (D(device, 61)) {
        AddSeparator(menu, pos);
        Item(menu, pos, 32896, 16072);
        Item(menu, pos, 32897, 16073);
    }
}

void CMenuManager::AddJT808Menu(CMenu& menu, int& pos, MenuHandle device) {
    // Nearly the whole menu depends on attribute 15; only the last item stands outside this block.
    if (D(device, 15)) {
        AddSeparator(menu, pos);
        // Builds a submenu from pairs of command and text number, inserted in the order written.
        // The result is shared, so it lives on in the menu after the local variables are gone.
        auto make = [&](std::initializer_list<std::pair<UINT, int>> items) {
            auto sub = std::make_shared<CMenu>();
            sub->CreatePopupMenu();
            int p = 0;
            for (auto [id, text] : items) Item(*sub, p, id, text);
            return sub;
        };
        auto a = make({{33044, 83002}, {33055, 83007}, {33048, 83003}, {33056, 83008}, {33049, 83004},
                       {33057, 83009}, {33050, 83005}, {33060, 83010}});
        auto b = make({{33064, 83011}, {33065, 83013}, {33067, 83014}});
        auto c = make({{33098, 83027}, {33099, 83028}, {33096, 83029}, {33097, 83030}});
        auto d = make({{33100, 10016}, {33101, 83033}, {33103, 83034}, {33233, 83042}, {33105, 83035}});
        // Takes four entries out of the menu: 33080, 33087, the submenu c and 33111. That submenu
        // is still built in this case and is simply released at the end of the block.
        const bool e25 = E2(edition::kSkin25, edition::kSubDark);
        Item(menu, pos, 33109, 83036);
        Popup(menu, pos, a, 83001);
        Popup(menu, pos, b, 83012);
        AddSeparator(menu, pos);
        if (D(device, 59)) Item(menu, pos, 33122, 83045);
        Item(menu, pos, 33071, 83015);
        AddSeparator(menu, pos);
        Item(menu, pos, 33079, 83016);
        if (!e25) Item(menu, pos, 33080, 83017);
        Item(menu, pos, 33081, 83018);
        Item(menu, pos, 33082, 83019);
        AddSeparator(menu, pos);
        Item(menu, pos, 33083, 83020);
        Item(menu, pos, 33084, 83021);
        Item(menu, pos, 33085, 83022);
        AddSeparator(menu, pos);
        if (!e25) {
            Item(menu, pos, 33087, 83023);
            Popup(menu, pos, c, 83024);
        }
        Item(menu, pos, 33095, 83026);
        Popup(menu, pos, d, 83031);
        AddJT808ExtraMenu(menu, pos, device);
        if (!e25) Item(menu, pos, 33111, 83037);
        const MenuHandle vehicle = rules_->VehicleOf(device);
        // The command stays the same and only the label follows the map's state. Without a linked
        // map the vehicle reads as untracked and gets text 83038.
        if (vehicle) Item(menu, pos, 33113, tracking_ && tracking_->MapTracked(vehicle) ? 83039 : 83038);
    }
    // Depends on attribute 43 and not on 15, so it can be the only entry this method adds.
    if (!Basic() && D(device, 43) && P(653)) Item(menu, pos, 33119, 40100);
}

void CMenuManager::AddJT808ExtraMenu(CMenu& menu, int& pos, MenuHandle device) {
    if (D(device, 18) || !D(device, 15) || !P(651)) return;
    AddSeparator(menu, pos);
    // Same label as 32915 in AddMdvrMenu but a different command, so handlers can tell the two
    // device kinds apart.
    Item(menu, pos, 33159, 16080);
    // Attribute 43 brings in commands otherwise found in the other device menu, such as 32899,
    // 33157 and 32903.
    if (D(device, 43)) {
        AddCmdMenu(menu, pos, device);
        if (I(59)) Item(menu, pos, 32899, 16074);
        if (!E(edition::kReduced) && !D(device, 18) && D(device, 55) && P(657)) Item(menu, pos, 33157, 16126);
        if (!E(edition::kReduced) && !D(device, 18) && P(652)) {
            const bool v7 = COMMONSVRVER_IsSvrVerV7() != 0;
            Item(menu, pos, 32903, E(edition::kNoStatistics) ? 39807 : (v7 ? 82311 : 16078));
        }
    }
    // Both numbers must match exactly. AddMdvrMenu offers the same command on the strength of
    // attribute 27 instead.
    if (Dv(device, 9) == 6 && Dv(device, 10) == 20) Item(menu, pos, 32999, 16100);
}

// ---- groups and multi-selection ------------------------------------------------------

void CMenuManager::AddUpgradeMenu(CMenu& menu, int& pos, MenuHandle device) {
    // A zero handle has to be refused here, because the last two items do not ask about the device
    // and would otherwise appear without one.
    if (!P(653) || !device) return;
    if (D(device, 15)) {
        Item(menu, pos, 32908, 16079);
        if (!D(device, 28)) Item(menu, pos, 33013, 40043);
    }
    if (E(edition::kResizeBorders)) Item(menu, pos, 33162, 40200);
    Item(menu, pos, 33119, 40100);
}

void CMenuManager::AddCostMenu(CMenu& menu, int& pos) {
    if (!E(edition::kReduced) && !E(edition::kNoStatistics)) Item(menu, pos, 33004, 10026);
}

void CMenuManager::AddDeviaTimeMenu(CMenu& menu, int& pos) {
    // Tested before the separator, so other editions are left without a stray line.
    if (!E(edition::kPwik)) return;
    AddSeparator(menu, pos);
    Item(menu, pos, 33200, 82404);
}

void CMenuManager::AddJT809Menu(CMenu& menu, int& pos, MenuHandle vehicle) {
    if (!V(vehicle, 17)) return;
    AddSeparator(menu, pos);
    Item(menu, pos, 33238, 16136);
    Item(menu, pos, 33239, 16137);
    Item(menu, pos, 33240, 16138);
    Item(menu, pos, 33241, 16139);
    Item(menu, pos, 33260, 83044);
}

void CMenuManager::AddSelectMenu(CMenu& menu, int& pos) {
    auto sub = std::make_shared<CMenu>();
    sub->CreatePopupMenu();
    int p = 0;
    Item(*sub, p, 33301, 20201);
    Item(*sub, p, 33302, 20202);
    AddSeparator(*sub, p);
    Item(*sub, p, 33303, 20203);
    Item(*sub, p, 33304, 20204);
    AddSeparator(*sub, p);
    Item(*sub, p, 33305, 20205);
    Item(*sub, p, 33306, 20206);
    Popup(menu, pos, sub, 20200);
}

void CMenuManager::AddCmdSendMenu(CMenu& menu, int& pos) {
    // The privilege is tested again although AddCmdMenu has done so, since this method is public
    // and can be called on its own.
    if (P(656)) Item(menu, pos, 32898, 16076);
}

void CMenuManager::AddMotionDetectMenu(CMenu& menu, int& pos, MenuHandle device) {
    if (!Basic() && !D(device, 18) && D(device, 15) && P(655)) Item(menu, pos, 32935, 67000);
}

// Another name for the kPwik edition test, the one AddDeviaTimeMenu also relies on.
bool CMenuManager::IsVersion15() const { return E(edition::kPwik); }

// ---- map, top bar, lists and recordings ----------------------------------------------

void CMenuManager::AddMapTypeMenu(CMenu& menu) {
    // The checked values are 0, 1 and 3, not the item positions. Another value in the setting,
    // such as 2, leaves all three unchecked.
    const int type = I(9);
    int pos = 0;
    Item(menu, pos, 32962, 39506, type == 0 ? MF_CHECKED : 0);
    Item(menu, pos, 32963, 39507, type == 1 ? MF_CHECKED : 0);
    Item(menu, pos, 32964, 39521, type == 3 ? MF_CHECKED : 0);
}

// Item numbers are fixed identities, not positions: a device with attribute 61 but not 60 gets
// items 5 and 6, with 3 and 4 left unused. Renumbering them would change what a chosen item means
// to the receiver. The group must have been opened by the caller first.
void CMenuManager::AddMapDevMenu(IMapVehicleMenu& out, int group, MenuHandle device) {
    if (P(652) && !D(device, 53)) out.MapVehiItem(group, 0, rules_->Text(39781));
    if (P(651)) out.MapVehiItem(group, 1, rules_->Text(60014));
    if (P(653)) out.MapVehiItem(group, 2, rules_->Text(16079));
    if (P(656)) {
        if (D(device, 60)) {
            out.MapVehiItem(group, 3, rules_->Text(16070));
            out.MapVehiItem(group, 4, rules_->Text(16071));
        }
        if (D(device, 61)) {
            out.MapVehiItem(group, 5, rules_->Text(16072));
            out.MapVehiItem(group, 6, rules_->Text(16073));
        }
    }
}

void CMenuManager::SetMapVehiMenu(MenuHandle vehicle, IMapVehicleMenu& out) {
    if (!vehicle || V(vehicle, 38)) return;
    const int channels = Vv(vehicle, 2);
    auto name = [&](int i) { return rules_->ChannelName(vehicle, i); };
    if (P(621) && rules_->VideoAllowed(vehicle) && V(vehicle, 17)) {
        out.MapVehiMenu(0, rules_->Text(16081), true);
        for (int i = 0; i < channels; ++i) out.MapVehiItem(0, i, name(i));
    }
    const MenuHandle talk = VD(vehicle, 9, 0);
    // Opened with hasItems false and given no items, so the group entry itself is what the user
    // chooses.
    if (talk && P(623) && (D(talk, 58) || D(talk, 62)) && D(talk, 15)) out.MapVehiMenu(1, rules_->Text(25023), false);
    if (P(624) && VD(vehicle, 14, 0) && V(vehicle, 17)) {
        out.MapVehiMenu(2, rules_->Text(25024), true);
        // Items of this group count from 1 while channels count from 0: item 1 carries the name of
        // channel 0. The groups 0 and 3 use the channel number unchanged.
        for (int i = 1; i <= channels; ++i) out.MapVehiItem(2, i, name(i - 1));
    }
    if (P(625) && VD(vehicle, 13, 0) && V(vehicle, 17)) {
        out.MapVehiMenu(3, rules_->Text(10033), true);
        for (int i = 0; i < channels; ++i) {
            const MenuHandle d = VD(vehicle, 2, i);
            // Channels are tested one by one, and the item keeps the channel number. If only
            // channels 0 and 2 qualify, the items are 0 and 2.
            if (D(d, 56)) out.MapVehiItem(3, i, name(i));
        }
    }
    // Repeats the privilege tests of AddMapDevMenu so that a group is not opened when none of them
    // holds. An item added there under a new privilege needs that privilege here as well.
    auto devRule = [&](MenuHandle d) {
        return P(652) || P(651) || P(653) || (P(656) && (D(d, 60) || D(d, 61)));
    };
    // With a value of exactly 1 the device comes from lookup 1 and the group has a neutral
    // caption. Otherwise lookup 3 is walked by index and each device chooses its group.
    if (Vv(vehicle, 12) == 1) {
        const MenuHandle main = VD(vehicle, 1, 0);
        if (D(main, 15) && devRule(main)) {
            out.MapVehiMenu(4, rules_->Text(34006), true);
            AddMapDevMenu(out, 4, main);
        }
    } else {
        for (int i = 0; i < Vv(vehicle, 12); ++i) {
            const MenuHandle d = VD(vehicle, 3, i);
            if (!D(d, 15) || !devRule(d)) continue;
            // Attribute 55 decides group and caption: of two devices where only the first has it,
            // the first fills group 4 and the second group 5.
            const int group = D(d, 55) ? 4 : 5;
            out.MapVehiMenu(group, rules_->Text(group == 4 ? 84304 : 84305), true);
            AddMapDevMenu(out, group, d);
        }
    }
}

void CMenuManager::AddToolsMenu(CMenu& menu) {
    int pos = 0;
    Item(menu, pos, 32910, 33042);
    AddSeparator(menu, pos);
    Item(menu, pos, 57664, 33020);
    AddSeparator(menu, pos);
    // The two editions differ in command as well as label, so both numbers need a handler.
    if (E(edition::kFixedTop)) Item(menu, pos, 32917, 81002);
    else Item(menu, pos, 32872, 33002);
}

void CMenuManager::AddSystemMenu(CMenu& menu) {
    int pos = 0;
    if (P(663)) Item(menu, pos, 32908, 33032);
    if (P(664) && !E(edition::kCallStatus)) {
        AddSeparator(menu, pos);
        Item(menu, pos, 32887, 33035);
    }
    // Either edition ends the menu here, after at most two commands. FillTopSettingsMenu treats
    // kNoRealStrip differently and keeps its last two items.
    if (E(edition::kNoStatistics) || E(edition::kNoRealStrip)) return;
    // A condition that fails drops the separator along with the item, so lines do not pile up
    // between the entries that remain.
    auto item = [&](bool when, UINT id, int text) {
        if (!when) return;
        AddSeparator(menu, pos);
        Item(menu, pos, id, text);
    };
    item(P(661), 32871, 33018);
    item(L(24), 32938, 69000);
    item(I(88) && !E(edition::kReduced) && !E(edition::kCallStatus) && !E(edition::kFixedReportServer), 32998, 27086);
    item(E(edition::kCallStatus), 33023, 70217);
    item(true, 33029, 80009);
    item(true, 33041, 84603);
}

void CMenuManager::AddLayoutMenu(CMenu& menu, int currentLayout, int currentPage) {
    int pos = 0;
    // Turns a comparison into item flags; 0 means a plain unchecked item.
    auto check = [&](bool on) { return on ? MF_CHECKED : 0u; };
    if (L(1)) {
        Item(menu, pos, 32774, 10006, check(currentLayout == 1));
        if (!E(edition::kCallStatus)) {
            Item(menu, pos, 32776, 10007, check(currentLayout == 0));
            Item(menu, pos, 32772, 10023, check(currentLayout == 3));
            Item(menu, pos, 32828, 10008, check(currentLayout == 2));
        }
    } else {
        // Without pane 1 there is no choice of layouts, and only this one entry remains.
        Item(menu, pos, 32776, 10007, check(currentLayout == 0));
    }
    // Both answers are worked out first because the two entries share a single separator, wanted
    // if either of them appears.
    const bool track = P(631) && L(3), records = P(641) && !E(edition::kCallStatus);
    if (track || records) AddSeparator(menu, pos);
    if (track) Item(menu, pos, 32937, 10024, check(currentLayout == kTrackPageLayout));
    if (records) Item(menu, pos, 32939, 69311, check(currentLayout == 5));
    if (L(4) && plugins_) {
        const int pages = PagePluginCount();
        // No pages, no separator. The command number then carries the page index, so page 2
        // becomes 40002.
        if (pages > 0) AddSeparator(menu, pos);
        for (int i = 0; i < pages; ++i)
            ItemText(menu, pos, UINT(40000 + i),
                     PagePluginName(i),
                     check(currentLayout == kPagePluginLayout && currentPage == i));
    }
    AddSeparator(menu, pos);
    // The check mark has two sources: on the track page it follows pane 23, on the other layouts
    // setting 114.
    Item(menu, pos, 32941, 10011, check(currentLayout == kTrackPageLayout ? L(23) : I(114) != 0));
    AddSeparator(menu, pos);
    Item(menu, pos, 32906, 33027);
}

void CMenuManager::FillTopSystemMenu(CMenu& menu) { AddToolsMenu(menu); }

// Offers the same commands under the same conditions as AddLayoutMenu, so a change to one usually
// belongs in the other. They differ in the separator of the page section.
void CMenuManager::FillTopViewMenu(CMenu& menu, int type, int subType) {
    int pos = 0;
    auto check = [](bool on) { return on ? MF_CHECKED : 0u; };
    if (L(1)) {
        Item(menu, pos, 32774, 10006, check(type == 1));
        if (!E(edition::kCallStatus)) {
            Item(menu, pos, 32776, 10007, check(type == 0));
            Item(menu, pos, 32772, 10023, check(type == 3));
            Item(menu, pos, 32828, 10008, check(type == 2));
        }
    } else {
        Item(menu, pos, 32776, 10007, check(type == 0));
    }
    // Tells the second entry whether the first has already drawn the line they share.
    bool separated = false;
    if (P(631) && L(3)) {
        AddSeparator(menu, pos);
        separated = true;
        Item(menu, pos, 32937, 10024, check(type == kTrackPageLayout));
    }
    if (P(641) && !E(edition::kCallStatus)) {
        if (!separated) AddSeparator(menu, pos);
        Item(menu, pos, 32939, 69311, check(type == 5));
    }
    // the page section keeps its separator even without page plug-ins
    if (L(4)) {
        // The previous section may have inserted nothing, so the last item is inspected to avoid
        // two lines in a row.
        SeparatorUnlessJust(menu, pos);
        const int pages = PagePluginCount();
        for (int i = 0; i < pages; ++i)
            ItemText(menu, pos, UINT(40000 + i),
                     PagePluginName(i),
                     check(type == kPagePluginLayout && subType == i));
    }
    AddSeparator(menu, pos);
    Item(menu, pos, 32941, 10011, check(type == kTrackPageLayout ? L(23) : I(114) != 0));
    AddSeparator(menu, pos);
    Item(menu, pos, 32906, 33027);
}

void CMenuManager::FillTopSettingsMenu(CMenu& menu) {
    int pos = 0;
    auto item = [&](bool when, UINT id, int text) {
        if (!when) return;
        AddSeparator(menu, pos);
        Item(menu, pos, id, text);
    };
    item(P(663), 32908, 33032);
    item(P(664) && !E(edition::kCallStatus), 32887, 33035);
    // Ends the menu for this edition, before the last two items as well.
    if (E(edition::kNoStatistics)) return;
    // Only the middle group is withheld here; the two items after the block are still added.
    if (!E(edition::kNoRealStrip)) {
        item(P(661), 32871, 33018);
        item(L(24), 32938, 69000);
        item(!E(edition::kReduced) && !E(edition::kCallStatus) && !E(edition::kFixedReportServer) && I(88) != 0, 32998, 27086);
        item(E(edition::kCallStatus), 33023, 70217);
    }
    item(true, 33029, 80009);
    item(true, 33041, 84603);
}

void CMenuManager::AddExportMenu(CMenu& menu, int& pos) {
    AddSeparator(menu, pos);
    Item(menu, pos, 33291, 35051);
}

void CMenuManager::AddRecordFileMenu(CMenu& menu, const std::vector<std::wstring>& files, int& pos) {
    if (files.empty()) return;
    // A single file needs no choice, so two direct commands take the place of the submenus and the
    // file name is not shown.
    if (files.size() == 1) {
        Item(menu, pos, 32863, 27052);
        Item(menu, pos, 32862, 27056);
        return;
    }
    auto down = std::make_shared<CMenu>(), play = std::make_shared<CMenu>();
    down->CreatePopupMenu();
    play->CreatePopupMenu();
    int d = 0, p = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        // The file index travels in the command number, with a separate base for each submenu: the
        // third file is 33269 in one and 32974 in the other. The handler needs the same list in
        // the same order to find the file again.
        ItemText(*down, d, UINT(33267 + i), QString::fromStdWString(files[i]));
        ItemText(*play, p, UINT(32972 + i), QString::fromStdWString(files[i]));
    }
    // This number lies 16 above the base 33267, so the indexes 0 to 15 stay below it.
    Item(*down, d, 33283, 40044);
    Popup(menu, pos, down, 27052);
    Popup(menu, pos, play, 27051);
}

void CMenuManager::AddFluentPlaybackMenu(CMenu& menu, const std::vector<std::wstring>& files, int& pos) {
    if (files.empty()) return;
    if (files.size() == 1) {
        Item(menu, pos, 33123, 27096);
        return;
    }
    auto sub = std::make_shared<CMenu>();
    sub->CreatePopupMenu();
    int p = 0;
    // The same scheme with its own base: index 2 becomes 33142. A single file uses the direct
    // command 33123 above instead.
    for (size_t i = 0; i < files.size(); ++i) ItemText(*sub, p, UINT(33140 + i), QString::fromStdWString(files[i]));
    Popup(menu, pos, sub, 27096);
}

void CMenuManager::AddPresetTextMenu(CMenu& menu) {
    // Starts behind whatever the menu already holds; the caller passes no counter and gets none
    // back.
    int pos = menu.GetMenuItemCount();
    bool any = false;
    for (int i = 0; i < 20; ++i) {
        const std::wstring text = rules_->IniStrEx(121, i);
        // Empty slots are skipped, but the command keeps the slot number: with texts in slots 0
        // and 5, the items stand next to each other as 33211 and 33216. The 20 slots end at 33230,
        // just below the fixed command 33231.
        if (text.empty()) continue;
        ItemText(menu, pos, UINT(33211 + i), QString::fromStdWString(text));
        any = true;
    }
    // Divides the texts from the last command, which is present even when there are no texts.
    if (any) AddSeparator(menu, pos);
    Item(menu, pos, 33231, 37023);
}
