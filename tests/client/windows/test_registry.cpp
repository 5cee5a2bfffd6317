// The registry of windows: unique keys, an opening for each, and the Markdown table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "client/windows/window_registry.h"

namespace {

// Checks the table of windows that other code walks through, the search in a menu for a command,
// and the Markdown text made from the table. The first test goes over every entry and holds it to
// the rules its kind and its way of opening demand, then looks up one present and one absent key.
// The menu test builds its own nested menu, and the table test supplies its own texts, so neither
// needs a running main window.
TEST(WindowRegistry, KeysAreUniqueAndEveryWindowOpens) {
    std::set<std::string> keys;
    for (const fdwindows::WindowEntry& e : fdwindows::Windows()) {
        EXPECT_TRUE(keys.insert(e.key).second) << "twice: " << e.key;
        EXPECT_TRUE(e.open) << e.key;
        // A modal dialog is met inside its own loop; any other window has to be found after
        // opening, which is what shown is for.
        if (e.kind != fdwindows::Kind::ModalDialog) {
            EXPECT_TRUE(e.shown) << e.key << " is shown without a modal loop";
        }
        // Keys also serve as file names for the window walk's screenshots, so they keep to
        // lower-case letters, digits and hyphens.
        EXPECT_EQ(e.key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos) << e.key;
        // a tree menu's window is opened over an item the registry finds
        const bool treeMenu = e.reach == fdwindows::Reach::DeviceMenu || e.reach == fdwindows::Reach::GroupMenu;
        EXPECT_EQ(bool(e.select), treeMenu) << e.key;
        if (treeMenu) {
            EXPECT_NE(e.command, 0u) << e.key;
            EXPECT_FALSE(e.path.empty()) << e.key;
        }
    }
    const fdwindows::WindowEntry* found = fdwindows::FindWindow("system-settings");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->command, 32908u);
    EXPECT_EQ(fdwindows::FindWindow("no-such-window"), nullptr);
}

// The tree menus' items are found in submenus; a greyed item, a separator and a
// submenu's own entry are not offered.
TEST(WindowRegistry, MenuOffersEnabledItemsAtAnyDepth) {
    portui::CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(portui::MF_STRING, 10, QStringLiteral("Ten"));
    menu.AppendMenu(portui::MF_GRAYED, 11, QStringLiteral("Eleven"));
    menu.AppendMenu(portui::MF_SEPARATOR);
    auto sub = std::make_shared<portui::CMenu>();
    sub->CreatePopupMenu();
    auto inner = std::make_shared<portui::CMenu>();
    inner->CreatePopupMenu();
    inner->AppendMenu(portui::MF_STRING, 30, QStringLiteral("Thirty"));
    sub->AppendPopup(portui::MF_POPUP, inner, QStringLiteral("Inner"));
    sub->AppendMenu(portui::MF_STRING, 20, QStringLiteral("Twenty"));
    menu.AppendPopup(portui::MF_POPUP, sub, QStringLiteral("Sub"));
    auto greyed = std::make_shared<portui::CMenu>();
    greyed->CreatePopupMenu();
    greyed->AppendMenu(portui::MF_STRING, 40, QStringLiteral("Forty"));
    menu.AppendPopup(portui::MF_POPUP | portui::MF_GRAYED, greyed, QStringLiteral("Greyed"));
    // 30 lies two submenus deep and is still offered. 40 is enabled itself but sits under a greyed
    // submenu, so it can't be reached. 0 must not match the separator or a submenu's entry, and 99
    // is nowhere in the menu.
    const std::pair<portui::UINT, bool> cases[] = {{10, true}, {11, false}, {20, true}, {30, true},
                                                   {40, false}, {0, false}, {99, false}};
    for (const auto& [command, offered] : cases) EXPECT_EQ(fdwindows::MenuOffers(menu, command), offered) << command;
}

TEST(WindowRegistry, MarkdownTableNamesEachWindowWithItsSteps) {
    // Stands in for the language file: it turns a text number into a label, with two fixed ones
    // for the row checked below.
    const std::string table = fdwindows::WindowTableMarkdown([](int n) {
        switch (n) {
        case 33008: return QStringLiteral("Settings");
        case 33032: return QStringLiteral("System settings");
        default: return QStringLiteral("T%1|x").arg(n);  // a cell's bar is escaped
        }
    });
    EXPECT_NE(table.find("| System settings | `fdsettings::CDlgSystemSet` | Main window › Settings › System settings | "
                         "top bar menu | 32908 | dialog |"),
              std::string::npos)
        << table;
    // The label for 69313 comes from the default branch; its bar must carry a backslash, or it
    // would start a new cell.
    EXPECT_NE(table.find("T69313\\|x"), std::string::npos);
    // a header, a rule and one row per window
    EXPECT_EQ(size_t(std::count(table.begin(), table.end(), '\n')), fdwindows::Windows().size() + 2);
}

}  // namespace
