// The preset texts: the slots the editor fills and empties, and the command window's
// menu that offers them in slot order without touching the send box.
#include "client/devcmd/dlg_cmd_send.h"
#include "client/devcmd/devcmd_ui.h"
#include "client/devcmd/dlg_preset_text.h"
#include "devcmd_fixture.h"

namespace {

using namespace portui;
using fddevcmd::CDlgSetQelText;

class PresetTexts : public devcmdtest::DevCmdTest {
protected:
    void Fill(std::initializer_list<std::pair<int, const wchar_t*>> filled) {
        for (int i = 0; i < fddevcmd::kPresetSlots; ++i) COMMONINI_WriteIniStrEx(fddevcmd::kPresetIni, i, L"");
        for (auto [slot, text] : filled) COMMONINI_WriteIniStrEx(fddevcmd::kPresetIni, slot, text);
    }
    static std::wstring Slot(int i) { return COMMONINI_ReadIniStrEx(fddevcmd::kPresetIni, i); }
    // The next text box is answered with `text`.
    static void AnswerTextBox(const QString& text) {
        uitest::ScriptNextModal([text](CDialog& d) {
            d.SetDlgItemText(fddevcmd::CDlgTTSText::IDC_TEXT, text);
            d.OnOK();
        });
    }
    static std::vector<int> Selected(CDlgSetQelText& dlg) { return dlg.list().GetSelectedRows(); }
};

TEST_F(PresetTexts, AddTakesTheFirstFreeSlotAndShowsTheRowLast) {
    Fill({{0, L"zero"}, {2, L"two"}, {3, L"three"}});
    CDlgSetQelText dlg;
    ASSERT_TRUE(dlg.Create(CDlgSetQelText::IDD, nullptr));
    ASSERT_EQ(dlg.list().GetItemCount(), 3);
    AnswerTextBox(QStringLiteral("one"));
    dlg.OnAdd();
    EXPECT_EQ(Slot(1), L"one");
    ASSERT_EQ(dlg.list().GetItemCount(), 4);
    EXPECT_EQ(dlg.list().GetItemText(3, 0), QStringLiteral("one"));
    EXPECT_EQ(Selected(dlg), std::vector<int>{3});
    dlg.DestroyWindow();
    // the command window's menu lists the slots in their order
    fddevcmd::CDlgCmdSend cmd;
    ASSERT_TRUE(cmd.Create(fddevcmd::CDlgCmdSend::IDD, nullptr));
    cmd.SetSendType(1);
    ASSERT_TRUE(cmd.AddDevice(fleetbase::DeviceId(10), false));
    cmd.SetDlgItemText(fddevcmd::CDlgCmdSend::IDC_TEXT, QStringLiteral("typed"));
    uitest::ChooseNextMenu(fddevcmd::CDlgCmdSend::kFirstPreset + 1);
    cmd.SendMessage(WM_COMMAND, fddevcmd::CDlgCmdSend::IDC_PRESET, 0);
    uitest::RunPosted();
    const auto menus = uitest::ShownMenus();
    ASSERT_FALSE(menus.empty());
    const std::vector<UINT> expect = {33211, 33212, 33213, 33214, 33231};  // (separators are not listed)
    std::vector<UINT> shown = menus.back();
    EXPECT_EQ(shown, expect);
    // the preset went out and the send box kept what was typed
    ASSERT_TRUE(uitest::RunUntil([&] { return !fleetsim::TextCommands(sim->mgr()).empty(); }, 5000));
    EXPECT_EQ(fleetsim::TextCommands(sim->mgr())[0].text, "one");
    EXPECT_EQ(cmd.GetDlgItemText(fddevcmd::CDlgCmdSend::IDC_TEXT), QStringLiteral("typed"));
    cmd.DestroyWindow();
}

TEST_F(PresetTexts, DeleteEmptiesTheLowerOfTwoEqualSlotsAndMovesTheSelection) {
    Fill({{1, L"same"}, {4, L"other"}, {6, L"same"}});
    CDlgSetQelText dlg;
    ASSERT_TRUE(dlg.Create(CDlgSetQelText::IDD, nullptr));
    // the last row ("same" of slot 6) goes: slot 1 is emptied, the new last row is selected
    dlg.list().SetItemState(0, 0, LVIS_SELECTED);
    dlg.list().SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    dlg.OnDelete();
    EXPECT_EQ(Slot(1), L"");
    EXPECT_EQ(Slot(6), L"same");
    ASSERT_EQ(dlg.list().GetItemCount(), 2);
    EXPECT_EQ(Selected(dlg), std::vector<int>{1});
    // the remaining "same" row now stands for slot 6: changing it changes slot 6
    dlg.list().SetItemState(1, 0, LVIS_SELECTED);
    dlg.list().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    AnswerTextBox(QStringLiteral("changed"));
    dlg.OnModify();
    EXPECT_EQ(Slot(6), L"changed");
    // deleting the only rows leaves nothing selected
    dlg.OnDelete();
    dlg.list().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    dlg.OnDelete();
    EXPECT_EQ(dlg.list().GetItemCount(), 0);
    EXPECT_TRUE(Selected(dlg).empty());
    dlg.DestroyWindow();
}

// A preset stored longer than the editor keeps (written by hand, say) is shown whole
// when changed: OK on it as it is is refused in words and the stored text stays, never
// kept cut to its first 255 characters.
TEST_F(PresetTexts, AStoredPresetLongerThanTheEditorKeepsIsNotKeptCut) {
    const std::wstring stored(257, L'y');
    Fill({{2, stored.c_str()}});
    CDlgSetQelText dlg;
    ASSERT_TRUE(dlg.Create(CDlgSetQelText::IDD, nullptr));
    dlg.list().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    QString shown;
    uitest::ScriptNextModal([&](CDialog& d) {
        shown = d.GetDlgItemText(fddevcmd::CDlgTTSText::IDC_TEXT);
        d.OnOK();
        if (d.IsWindowVisible()) d.EndDialog(IDCANCEL);  // refused: the box stayed
    });
    dlg.OnModify();
    EXPECT_EQ(shown, QString::fromStdWString(stored));
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], fddevcmd::TxNumber(39716, 255));
    EXPECT_EQ(Slot(2), stored);
    EXPECT_EQ(dlg.list().GetItemText(0, 0), QString::fromStdWString(stored));
    dlg.DestroyWindow();
}

TEST_F(PresetTexts, AFullListAndAnEmptyTextAreRefused) {
    for (int i = 0; i < fddevcmd::kPresetSlots; ++i) COMMONINI_WriteIniStrEx(fddevcmd::kPresetIni, i, L"t");
    CDlgSetQelText dlg;
    ASSERT_TRUE(dlg.Create(CDlgSetQelText::IDD, nullptr));
    dlg.OnAdd();  // no text box is shown (no script for it)
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(10037));
    dlg.DestroyWindow();
    // an empty text is told and keeps the box open (OK does not end it)
    fddevcmd::CDlgTTSText box;
    uitest::ScriptNextModal([](CDialog& d) {
        d.OnOK();
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(box.DoModal(), IDCANCEL);
    EXPECT_EQ(tips.back(), Text(39714));
}

}  // namespace

namespace {

// What the editor keeps is what the operator typed, read back from the store the same,
// or it is refused with its words and nothing is kept.
TEST_F(PresetTexts, AKeptTextReadsBackAsTypedOrIsRefused) {
    struct Case {
        const char* what;
        QString text;
        int refusal;  // 0: kept as typed
    };
    const Case cases[] = {
        {"a line break", QStringLiteral("Return\nto base"), 10038},
        {"a carriage return and line break", QStringLiteral("Return\r\nto base"), 10038},
        {"a zero", QStringLiteral("Return") + QChar(u'\0') + QStringLiteral("to base"), 10038},
        {"too long", QString(256, QChar(u'x')), 39716},
        {"spaces only", QStringLiteral("   "), 0},
        {"spaces around", QStringLiteral("  go  "), 0},
        {"quotes around", QStringLiteral("\"go\""), 0},
        {"255 Chinese characters", QString(255, QChar(0x4E2D)), 0},
        {"a semicolon and an equals sign", QStringLiteral(";a=b"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill({});
        tips.clear();
        CDlgSetQelText dlg;
        ASSERT_TRUE(dlg.Create(CDlgSetQelText::IDD, nullptr));
        uitest::ScriptNextModal([&](CDialog& d) {
            d.SetDlgItemText(fddevcmd::CDlgTTSText::IDC_TEXT, c.text);
            d.OnOK();
            if (d.IsWindowVisible()) d.EndDialog(IDCANCEL);  // refused: the box stayed
        });
        dlg.OnAdd();
        if (c.refusal) {
            ASSERT_EQ(tips.size(), 1u);
            EXPECT_EQ(tips[0], c.refusal == 39716 ? fddevcmd::TxNumber(39716, 255) : Text(c.refusal));
            EXPECT_EQ(dlg.list().GetItemCount(), 0);
            EXPECT_EQ(Slot(0), L"");
        } else {
            EXPECT_TRUE(tips.empty());
            ASSERT_EQ(dlg.list().GetItemCount(), 1);
            EXPECT_EQ(Slot(0), c.text.toStdWString());
            ASSERT_EQ(fddevcmd::ReadPresetSlots().size(), 1u);
            EXPECT_EQ(fddevcmd::ReadPresetSlots()[0].text, c.text);
        }
        dlg.DestroyWindow();
    }
}

}  // namespace
