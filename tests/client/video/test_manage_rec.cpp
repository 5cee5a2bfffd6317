// The management window of local recordings: it lists what the recording side wrote
// for a device and day, refuses to delete a recording still being written, and
// deletes a finished one after the operator agrees.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "outside/recview/recview.h"
#include "port/codepage.h"
#include "port/ui/listctrl.h"
#include "port/ui/testing/uitest.h"
#include "support/temp_dir.h"

namespace {

constexpr uint32_t kKey = 0x63643000, kDelta = 0x63643100;

class ManageRec : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        root_ = dir_.path().string() + "/rec/";
        ASSERT_EQ(RECVIEW_Initialize(0, port::Utf8ToWide(root_).c_str(), 0, 0, 0), 0);
    }
    void TearDown() override {
        RECVIEW_UnInitialize();
        uitest::ClearModalScripts();
    }
    // A recording of `frames` frames; left open when `keepOpen`.
    RECVIEW_HANDLE Record(const wchar_t* id, int channel, int type, bool keepOpen = false) {
        RECVIEW_HANDLE h = 0;
        EXPECT_EQ(RECVIEW_OpenRecHandle(id, 1, channel, type, &h), 0);
        std::vector<uint8_t> frame(2000, 1);
        for (int i = 0; i < 20; ++i)
            RECVIEW_InputRecData(h, frame.data(), int32_t(frame.size()), i % 10 == 0 ? kKey : kDelta, 0, 0);
        if (!keepOpen) RECVIEW_CloseRecHandle(h);
        return h;
    }
    size_t FilesOnDisk() const {
        size_t n = 0;
        std::error_code ec;  // the writer makes the folders when it opens the first file
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) ++n;
        return n;
    }
    fdtest::TempDir dir_;
    std::string root_;
};

TEST_F(ManageRec, ListsTheDaysRecordingsAndDeletesOnlyFinishedOnes) {
    Record(L"D100", 0, 0);
    Record(L"D100", 1, 1);
    const RECVIEW_HANDLE open = Record(L"D100", 2, 0, true);
    Record(L"D200", 0, 0);
    ASSERT_TRUE(uitest::RunUntil([&] { return FilesOnDisk() == 4; }, 10000));

    portui::CWnd parent;
    parent.Create(nullptr, QRect(0, 0, 400, 300), 0, portui::WS_POPUP);
    int rows = -1, afterDelete = -1;
    auto select = [](portui::CDialog& dlg, int row) {
        auto* list = dynamic_cast<portui::CListCtrl*>(dlg.GetDlgItem(1003));
        ASSERT_NE(list, nullptr);
        list->SetItemState(row, portui::LVIS_SELECTED, portui::LVIS_SELECTED);
    };
    uitest::ScriptNextModal([&](portui::CDialog& dlg) {
        // The first device (D100) and its newest day are chosen and searched.
        ASSERT_TRUE(uitest::RunUntil([&] { return RECVIEW_ManageRecRows(dlg.GetSafeHwnd()) == 3; }, 10000));
        rows = RECVIEW_ManageRecRows(dlg.GetSafeHwnd());
        auto* list = dynamic_cast<portui::CListCtrl*>(dlg.GetDlgItem(1003));
        // The row of channel 3 is the one being written: refused with a notice.
        int openRow = -1;
        for (int r = 0; r < list->GetItemCount(); ++r)
            if (list->GetItemText(r, 0) == "3") openRow = r;
        ASSERT_GE(openRow, 0);
        select(dlg, openRow);
        uitest::ScriptNextModal(uitest::EndWith(portui::IDOK));  // the notice
        dlg.SendMessage(portui::WM_COMMAND, 1006, 0);
        EXPECT_EQ(FilesOnDisk(), 4u);
        // A finished one, after the operator agrees.
        select(dlg, openRow == 0 ? 1 : 0);
        uitest::ScriptNextModal(uitest::EndWith(portui::IDYES));
        dlg.SendMessage(portui::WM_COMMAND, 1006, 0);
        ASSERT_TRUE(uitest::RunUntil([&] { return RECVIEW_ManageRecRows(dlg.GetSafeHwnd()) == 2; }, 10000));
        afterDelete = RECVIEW_ManageRecRows(dlg.GetSafeHwnd());
        dlg.EndDialog(portui::IDCANCEL);
    });
    int value = 7;
    EXPECT_EQ(RECVIEW_ManageRec(parent.GetSafeHwnd(), &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(afterDelete, 2);
    EXPECT_EQ(FilesOnDisk(), 3u);
    RECVIEW_CloseRecHandle(open);
    parent.DestroyWindow();
}

TEST_F(ManageRec, WithoutRecordingsTheWindowSaysSo) {
    portui::CWnd parent;
    parent.Create(nullptr, QRect(0, 0, 400, 300), 0, portui::WS_POPUP);
    QString status;
    uitest::ScriptNextModal([&](portui::CDialog& dlg) {
        status = dlg.GetDlgItem(1007)->GetWindowText();
        dlg.EndDialog(portui::IDCANCEL);
    });
    EXPECT_EQ(RECVIEW_ManageRec(parent.GetSafeHwnd(), nullptr), 0);
    EXPECT_EQ(status, "No local recordings");
    parent.DestroyWindow();
}

}  // namespace
