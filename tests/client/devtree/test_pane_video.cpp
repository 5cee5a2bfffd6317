// The device pane with the real video area and local recorder, against the simulated
// platform and media server: a double click on a channel opens it in the video area,
// the channel's icon follows the window and the recording, the hover tip names the
// recording's file, and a failed recording is reported and ended.
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "fake_dev_pane_links.h"
#include "client/video/dlg_pane_view.h"
#include "client/video/pv_data_record.h"
#include "client/video/pv_frame_wnd.h"
#include "fleetbase/settings/privilege.h"
#include "fleetbase/ui/common_ui.h"
#include "support/live_fixture.h"

namespace {

using namespace portui;
using fddevtree::CDevCtrlMgr;
using fddevtree::CDlgPaneDev;
using uitest::RunUntil;

class PaneVideo : public fdtest::LiveVideo2 {
protected:
    void SetUp() override {
        LiveVideo2::SetUp();
        _tagUserPrivilege all;  // mode 0: every privilege
        COMMONPRIVILEGE_SetUserPrivilege(all);
        COMMONINI_WriteIniInt(17, 0);  // double click and recordings on the sub stream
        COMMONINI_WriteIniInt(94, 0);
        MakeArea();
        auto& links = paneLinks;
        links.preview = [this] { return area.get(); };
        links.addEvent = [this](_tagEventInfo* e) {
            paneEvents.push_back(e->text);
            GetEventPool().Free(e);
        };
        pane = std::make_unique<CDlgPaneDev>();
        pane->Link(&paneLinks.Links());
        ASSERT_TRUE(pane->CreatePane(parent.get(), 167, true));
        pane->MoveWindow(0, 0, 300, 500);
        pane->LoadDevInfo();
        ASSERT_TRUE(uitest::RunUntil([this] { return pane->IsFilled(); }, 10000));
    }
    void TearDown() override {
        if (pane) pane->DestroyWindow();
        pane.reset();
        LiveVideo2::TearDown();
    }
    // The item of channel `channel` of vehicle `id` (its vehicle expanded).
    HTREEITEM ChannelItem(int id, int channel) {
        fdui::CDGTreeCtrl& tree = pane->Tree();
        const HTREEITEM v = CDevCtrlMgr::Instance().FindDevItem(&tree, fleetbase::VehicleId(id));
        if (!v) return nullptr;
        tree.Expand(v, TVE_EXPAND);
        HTREEITEM c = tree.GetChildItem(v);
        for (int i = 0; c && i < channel; ++i) c = tree.GetNextSiblingItem(c);
        tree.EnsureVisible(c);
        uitest::RunPosted(200);
        return c;
    }
    int Image(HTREEITEM item) {
        int image = 0, selected = 0;
        pane->Tree().GetItemImage(item, image, selected);
        return image;
    }
    QPoint Centre(HTREEITEM item) { return pane->Tree().GetItemRect(item).center(); }
    // The mouse moves over a tree point (by way of the video area, so that the window
    // layer sees a new move each time).
    void Hover(QPoint client) {
        uitest::MouseMove(*area, QPoint(600, 300), Qt::NoButton);
        uitest::MouseMove(pane->Tree(), client, Qt::NoButton);
    }
    // A real double click of the left button at a point of the tree.
    void DoubleClick(QPoint client) {
        fdui::CDGTreeCtrl& tree = pane->Tree();
        uitest::MouseDown(tree, client);
        uitest::MouseUp(tree, client);
        QWidget* top = tree.widget();
        QWidget* target = top->childAt(client);
        const QPoint local = target ? target->mapFrom(top, client) : client;
        if (!target) target = top;
        QMouseEvent dbl(QEvent::MouseButtonDblClick, local, target->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(target, &dbl);
        uitest::MouseUp(tree, client);
    }

    fdtest::FakeDevPaneLinks paneLinks;  // the pane's collaborators
    std::unique_ptr<CDlgPaneDev> pane;
    std::vector<std::wstring> paneEvents;
};

TEST_F(PaneVideo, DoubleClickOnAChannelOpensItInTheVideoArea) {
    const HTREEITEM item = ChannelItem(2, 1);
    ASSERT_TRUE(item);
    EXPECT_EQ(Image(item), 5);  // idle
    DoubleClick(Centre(item));
    int number = 0;
    ASSERT_TRUE(RunUntil([&] { return area->FindPreviewWindow(fleetbase::VehicleId(2), 1, 0, number) != 0; }, 5000));
    EXPECT_EQ(pane->Tree().GetSelectedItem(), item);
    // the channel's icon shows it is in a window once the vehicle is refreshed
    pane->UpdateDeviceAll(COMMONMGRVEHI_FindDvsDeviceByID(2), 0, 0);
    EXPECT_EQ(Image(item), 8);
    // again: the operator is told which window shows it, nothing more opens
    tips.clear();
    DoubleClick(Centre(item));
    uitest::RunPosted(300);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].first, 16047);
    int windows = 0;
    CDlgPaneView* page = area->GetCurPageView();
    for (int i = 0; i < page->WindowCount(); ++i) {
        fleetbase::VehicleId dev;
        int chn = 0;
        if (page->GetFrameWnd(i)->GetChannel(dev, chn) && dev == fleetbase::VehicleId(2) && chn == 1) ++windows;
    }
    EXPECT_EQ(windows, 1);
}

// Live video chosen from a menu opens the channel the menu was opened for, wherever the
// selection has moved since.
TEST_F(PaneVideo, MenuVideoOpensTheMenusChannelNotTheSelection) {
    const HTREEITEM chosen = ChannelItem(3, 2), other = ChannelItem(2, 1);
    ASSERT_TRUE(chosen && other);
    pane->Tree().SelectItem(chosen);
    CMenu menu;
    ASSERT_GT(pane->BuildContextMenu(menu), 0);
    pane->Tree().SelectItem(other);
    pane->OnMenuCommand(33117);  // the sub stream
    int number = 0;
    ASSERT_TRUE(RunUntil([&] { return area->FindPreviewWindow(fleetbase::VehicleId(3), 2, 0, number) != 0; }, 5000));
    EXPECT_EQ(area->FindPreviewWindow(fleetbase::VehicleId(2), 1, 0, number), 0) << "the selection's channel stays closed";
}

TEST_F(PaneVideo, LocalRecordingShowsInIconHoverTipAndMenuAndAFailureEndsIt) {
    const HTREEITEM item = ChannelItem(3, 2);
    ASSERT_TRUE(item);
    pane->Tree().SelectItem(item);
    EXPECT_TRUE(pane->HoverTipText(Centre(item)).isEmpty());
    CMenu recordMenu;
    ASSERT_GT(pane->BuildContextMenu(recordMenu), 0);
    pane->OnMenuCommand(32880);  // start local recording
    CVideoRecord& records = CVideoRecord::Instance();
    ASSERT_TRUE(records.IsRecording(fleetbase::VehicleId(3), 2));
    pane->UpdateDeviceAll(COMMONMGRVEHI_FindDvsDeviceByID(3), 1, 0);
    EXPECT_TRUE(Image(item) == 7 || Image(item) == 9) << Image(item);
    // the icon follows the recording's session, not whether the last write went through
    CPVDataRecord* record = records.Find(fleetbase::VehicleId(3), 2, 0);
    ASSERT_TRUE(record);
    ASSERT_TRUE(RunUntil([&] { return record->IsRunning(); }, 5000));
    const int running = COMMONDEVIMG_GetChnIcon(1, 1, 0), stalled = COMMONDEVIMG_GetChnIcon(1, 0, 0);
    ASSERT_NE(running, stalled);
    record->OnRecReport(1);  // a write failed; the session goes on
    pane->UpdateDeviceAll(COMMONMGRVEHI_FindDvsDeviceByID(3), 1, 0);
    EXPECT_EQ(Image(item), running);
    record->OnMessage(-1);  // the session stopped
    pane->UpdateDeviceAll(COMMONMGRVEHI_FindDvsDeviceByID(3), 1, 0);
    EXPECT_EQ(Image(item), stalled);

    // the hover tip over the channel names the recording's file
    const QString file = QString::fromStdWString(records.GetRecFileName(fleetbase::VehicleId(3), 2, 0));
    ASSERT_FALSE(file.isEmpty());
    Hover(Centre(item));
    EXPECT_EQ(pane->HoverTip(), file);
    // over the vehicle's own item: no tip
    const QPoint vehicle = Centre(pane->Tree().GetParentItem(item));
    EXPECT_TRUE(pane->HoverTipText(vehicle).isEmpty());
    Hover(vehicle);
    EXPECT_TRUE(pane->HoverTip().isEmpty());

    // the channel's menu offers to browse the recording
    CMenu menu;
    pane->Commands().BuildMenu(menu, pane->SelOf(item));
    bool browse = false;
    for (const CMenu::Item& i : menu.items()) browse |= i.id == 32901;
    EXPECT_TRUE(browse);

    // the recorder reports the recording failed: an event line, then it ends
    RecordFailure f{fleetbase::VehicleId(3), 2, 0, -2, records.Find(fleetbase::VehicleId(3), 2, 0)->Serial()};
    pane->SendMessage(fddevtree::WM_DEV_RECFAILED, PackRecordFailureW(f), PackRecordFailureL(f));
    EXPECT_FALSE(records.IsRecording(fleetbase::VehicleId(3), 2));
    ASSERT_EQ(paneEvents.size(), 1u);
    EXPECT_NE(paneEvents[0].find(CLanguage::GetInstance()->GetString(16004)), std::wstring::npos);
    EXPECT_EQ(paneEvents[0].rfind(L"Van 3(", 0), 0u);
}

}  // namespace

::testing::Environment* const kPaneVideoEnvironment =
    ::testing::AddGlobalTestEnvironment(new fdtest::Video2PlatlinkEnvironment);
