// The registry of windows: unique keys, an opening for each, and the Markdown table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "client/windows/window_registry.h"

namespace {

TEST(WindowRegistry, KeysAreUniqueAndEveryWindowOpens) {
    std::set<std::string> keys;
    for (const fdwindows::WindowEntry& e : fdwindows::Windows()) {
        EXPECT_TRUE(keys.insert(e.key).second) << "twice: " << e.key;
        EXPECT_TRUE(e.open) << e.key;
        if (e.kind != fdwindows::Kind::ModalDialog) {
            EXPECT_TRUE(e.shown) << e.key << " is shown without a modal loop";
        }
        EXPECT_EQ(e.key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos) << e.key;
    }
    const fdwindows::WindowEntry* found = fdwindows::FindWindow("system-settings");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->command, 32908u);
    EXPECT_EQ(fdwindows::FindWindow("no-such-window"), nullptr);
}

TEST(WindowRegistry, MarkdownTableNamesEachWindowWithItsSteps) {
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
    EXPECT_NE(table.find("T69313\\|x"), std::string::npos);
    // a header, a rule and one row per window
    EXPECT_EQ(size_t(std::count(table.begin(), table.end(), '\n')), fdwindows::Windows().size() + 2);
}

}  // namespace
