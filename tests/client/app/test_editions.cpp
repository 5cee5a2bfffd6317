// The edition holders in the real main window logged in to the simulator, with the
// edition read from Versions.ini as the program reads it: outside editions 15 and 16
// every hook answers 0 and changes nothing; in edition 16 each video page has its alarm
// picture window (shown beside the map only), one window owns the alarm picture list,
// track playback steps twice as long and the event pane runs the edition's commands;
// in edition 15 the login's loader and the fleet reload make no groups and the event
// pane's monitoring takes none of the fleet's vehicles of its own.
#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app_fixture.h"
#include "client/app/main_tools.h"
#include "client/map/fences/dlg_dev_fence.h"
#include "client/alarm/alarm_data_manager.h"
#include "client/alarm/alarm_record.h"
#include "client/alarm/ui/dlg_alarm_shield_set.h"
#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/app/alarm_pic_list.h"
#include "client/app/dlg_login.h"
#include "client/app/dlg_pane_nav.h"
#include "client/app/dlg_real_bottom.h"
#include "client/app/edition_behaviours.h"
#include "client/topbar/dlg_other_set.h"
#include "client/topbar/dlg_popup_contain.h"
#include "client/topbar/dlg_top_tag.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/map/ui/dlg_pane_track_back_control.h"
#include "client/map/ui/dlg_pane_track_new.h"
#include "client/video/dlg_pane_preview.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/controls/path_manager.h"
#include "port/codepage.h"
#include "fleetbase/settings/privilege.h"
#include "fleet_changes.h"
#include "port/ini.h"
#include "port/paths.h"

namespace {

using fdapp::CVersionForPwik;
using fdapp::CVersionForUndefine;
using fdapptest::AppFixture;
using namespace portui;

class Editions : public AppFixture {
protected:
    void Start() {
        port::SetAppDirOverride(FD_BIN_DIR);  // the program's folder: its skin
        StartSim(fdapptest::SampleFleet());
        main_ = MakeMain("admin", "admin");
        ASSERT_TRUE(main_->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main_->started(); }, 30000)) << "login did not finish";
        area_ = main_->GetPanePreview();
        ASSERT_NE(area_, nullptr);
        page_ = area_->GetCurPageView();
        ASSERT_NE(page_, nullptr);
        events_ = dynamic_cast<CDlgPaneEvent*>(main_->GetPaneEvent());
        ASSERT_NE(events_, nullptr);
        ASSERT_NE(main_->GetPaneTrack(), nullptr);
        control_ = main_->GetPaneTrack()->GetTrackBackControl();
        ASSERT_NE(control_, nullptr);
    }
    void TearDown() override {
        if (main_ && main_->GetSafeHwnd()) main_->SendMessage(WM_CLOSE);
        uitest::RunPosted();
        main_.reset();
        CAlarmDataManager::Instance().Clear();
        fleetbase::CVersionsMgr::Instance().Load(dir.path().string() + "/none/Versions.ini");
        AppFixture::TearDown();
    }
    // One alarm of the sample fleet's first vehicle in the event pane's list, selected.
    void SelectOneAlarm() {
        _tagGPSVehicleAlarm a{};
        std::strncpy(a.szDevIDNO, "50001", sizeof a.szDevIDNO);
        a.nAlarmType = 38;  // not shielded
        events_->AddAlarm(&a);
        ASSERT_TRUE(uitest::RunUntil([&] { return events_->AlarmList().GetItemCount() >= 1; }, 5000));
        events_->AlarmList().SetSelectionMark(0);
    }
    std::wstring Description() { return CAlarmDataManager::Instance().FormatAlarmRow(0, 4); }
    // A vehicle added at the platform: the device pane downloads the fleet again and
    // applies it; the number of groups the fleet then holds.
    int GroupsAfterAFleetReload() {
        auto* pane = dynamic_cast<fddevtree::CDlgPaneDev*>(main_->GetPaneDev());
        if (!pane || sim->fleet().groups.empty()) return -1;
        if (!uitest::RunUntil([&] { return pane->IsFilled(); }, 30000)) return -1;
        {
            fleetsim::DevTreeSim changes(*sim);
            if (changes.AddVehicle("Reload van", sim->fleet().groups.front().id, 1) <= 0) return -1;
            if (!uitest::RunUntil([&] { return pane->DownEndKind() == 3; }, 15000)) return -1;
        }
        const int fills = pane->FillCount();
        if (!uitest::FireTimer(*pane, fddevtree::kTimerDownApply)) return -1;
        if (!uitest::RunUntil([&] { return pane->FillCount() > fills && pane->IsFilled(); }, 15000)) return -1;
        FleetHandle* groups = nullptr;
        int count = 0;
        COMMONMGRVEHI_GetGroup(&groups, count);
        if (count > 0) LIBCOMMON_Release(groups);
        return count;
    }

    std::unique_ptr<fdapp::CCorvanaDlg> main_;
    CDlgPanePreview* area_ = nullptr;
    CDlgPaneView* page_ = nullptr;
    CDlgPaneEvent* events_ = nullptr;
    CDlgPaneTrackBackControl* control_ = nullptr;
};

TEST_F(Editions, OutsideFifteenAndSixteenEveryHookAnswersZeroAndChangesNothing) {
    SetEdition(1u << 3);  // another edition is on: not one of these two
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(page_->AlarmPicWnd(), nullptr) << "no alarm picture window outside edition 16";
    CVersionForUndefine& u = CVersionForUndefine::Instance();
    CPVFrameWnd* w = page_->GetFrameWnd(0);
    ASSERT_NE(w, nullptr);
    const bool shown = w->IsWindowVisible();
    const QRect where = w->GetWindowRect();
    const int ratio = w->DisplayRatio();
    _tagGPSFile file{};
    std::strncpy(file.szVehiIDNO, "50001", sizeof file.szVehiIDNO);
    QImage canvas(8, 8, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter dc(&canvas);
    int interval = 7;
    struct Hook {
        const char* name;
        int result;
    } hooks[] = {
        {"IsVersion", u.IsVersion()},
        {"ShowAlarmPicWnd", u.ShowAlarmPicWnd(w, SW_HIDE)},
        {"MoveAlarmPicWnd", u.MoveAlarmPicWnd(w, QRect(1, 1, 3, 3))},
        {"SetAlarmPicRatio", u.SetAlarmPicRatio(w, ratio == 2 ? 0 : 2)},
        {"RelayoutAlarmPic", u.RelayoutAlarmPic(w)},
        {"StartAlarmPicPreview", u.StartAlarmPicPreview(w)},
        {"StartAlarmPicOf", u.StartAlarmPicOf(w, fleetbase::VehicleId(1))},
        {"PassPicture", u.PassPicture(file, w)},
        {"OpenAlarmPicList", u.OpenAlarmPicList(w)},
        {"CloseAlarmPicList", u.CloseAlarmPicList()},
        {"QueuePicture", u.QueuePicture(file, w)},
        {"IsAlarmPicOwner", u.IsAlarmPicOwner(w)},
        {"IsAlarmPicStarted", u.IsAlarmPicStarted(w)},
        {"DrawAlarmPic", u.DrawAlarmPic(dc, QRect(0, 0, 8, 8))},
        {"IsAlarmPicWnd", u.IsAlarmPicWnd(w)},
        {"CloseAlarmPicWnds", u.CloseAlarmPicWnds(*page_, fleetbase::VehicleId(99))},
        {"GetPlaybackInterval", u.GetPlaybackInterval(interval, 2)},
        {"RemoveSelectedAlarm", u.RemoveSelectedAlarm(*events_)},
        {"MarkSelectedAlarm", u.MarkSelectedAlarm(*events_)},
        {"Pwik IsVersion", CVersionForPwik::Instance().IsVersion()},
        {"Pwik ClearLines", CVersionForPwik::Instance().ClearLines()},
    };
    dc.end();
    for (const Hook& h : hooks) EXPECT_EQ(h.result, 0) << h.name;
    EXPECT_EQ(u.AlarmPicList(), nullptr) << "no alarm picture list is made";
    EXPECT_EQ(w->Mode(), kPVModeIdle);
    EXPECT_EQ(w->IsWindowVisible(), shown);
    EXPECT_EQ(w->GetWindowRect(), where);
    EXPECT_EQ(w->DisplayRatio(), ratio);
    EXPECT_EQ(interval, 7);
    EXPECT_EQ(canvas.pixel(4, 4), QColor(Qt::white).rgb());
    // the groups of a fleet reload stay
    std::map<int, FleetHandle> groups{{5, COMMONFACTORYGROUP_CreateObject()}};
    EXPECT_EQ(CVersionForPwik::Instance().DeleteGroups(groups), 0);
    ASSERT_EQ(groups.size(), 1u);
    COMMONFACTORYGROUP_DeleteObject(groups[5]);

    // track playback: 1000 / speed milliseconds a step
    control_->SetSpeed(2);
    EXPECT_EQ(control_->Period(), 500);
    // the edition's alarm commands change nothing in the event pane
    ASSERT_NO_FATAL_FAILURE(SelectOneAlarm());
    const int count = CAlarmDataManager::Instance().GetAlarmCount();
    const std::wstring before = Description();
    events_->SendMessage(WM_COMMAND, 19982, 0);
    events_->SendMessage(WM_COMMAND, 33137, 0);
    EXPECT_EQ(Description(), before);
    EXPECT_EQ(CAlarmDataManager::Instance().GetAlarmCount(), count);
}

TEST_F(Editions, EditionFifteenDropsTheFleetReloadsGroups) {
    SetEdition(1u << edition::kPwik);
    std::map<int, FleetHandle> groups{{5, COMMONFACTORYGROUP_CreateObject()}, {6, COMMONFACTORYGROUP_CreateObject()}};
    EXPECT_NE(CVersionForPwik::Instance().DeleteGroups(groups), 0);
    EXPECT_TRUE(groups.empty());
    EXPECT_NE(CVersionForPwik::Instance().ClearLines(), 0);
    // edition 15 is not edition 16
    EXPECT_EQ(CVersionForUndefine::Instance().IsVersion(), 0);
}

// A fleet change reloads the fleet through the device pane: edition 15 comes back
// without the fleet's groups, every other edition with them.
TEST_F(Editions, AFleetReloadKeepsItsGroupsOutsideEditionFifteen) {
    Start();
    EXPECT_GT(GroupsAfterAFleetReload(), 0);
}

TEST_F(Editions, AFleetReloadInEditionFifteenDropsItsGroups) {
    Start();  // edition 15's own login queries are not simulated: the edition is set after it
    SetEdition(1u << edition::kPwik);
    EXPECT_EQ(GroupsAfterAFleetReload(), 0);
}

// The login's loader asks the edition-15 holder, through the links the login makes
// it with, whether the fleet's groups are left out.
TEST_F(Editions, TheLoginsLoaderLeavesTheFleetsGroupsOutInEditionFifteenOnly) {
    fdapp::CDlgLogin login(nullptr);
    const ILoaderLinks* links = login.loader().Links();
    ASSERT_NE(links, nullptr);
    SetEdition(1u << 3);
    EXPECT_FALSE(links->FleetWithoutGroups());
    SetEdition(1u << edition::kPwik);
    EXPECT_TRUE(links->FleetWithoutGroups());
}

// The session's wiring hands the event pane the edition-15 holder for its monitoring:
// the fleet's vehicles join the monitoring outside edition 15 only.
TEST_F(Editions, TheEventPaneAddsTheFleetsVehiclesToItsMonitoringOutsideEditionFifteen) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(events_->MonitorEdition(), &CVersionForPwik::Instance());
    const int fleet = COMMONMGRVEHI_GetDeviceNum();
    ASSERT_GT(fleet, 0);
    for (const bool fifteen : {true, false}) {
        SCOPED_TRACE(fifteen);
        SetEdition(fifteen ? 1u << edition::kPwik : 0u);
        events_->ClearVehiRunning();
        events_->AddEditionVehicles(0x11);
        ASSERT_TRUE(uitest::RunUntil([&] { return !events_->BulkPending(); }, 10000));
        EXPECT_EQ(events_->Monitor().Count(), fifteen ? 0 : fleet);
    }
}

TEST_F(Editions, EditionSixteenHasOneAlarmPictureWindowAPageShownBesideTheMapOnly) {
    SetEdition(1u << edition::kUndefine);
    ASSERT_NO_FATAL_FAILURE(Start());
    CVersionForUndefine& u = CVersionForUndefine::Instance();
    CPVFrameWnd* pic = page_->AlarmPicWnd();
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->WindowType(), fdvideo::kAlarmPicWindowType);
    EXPECT_EQ(pic->GetDlgCtrlID(), 201u);
    EXPECT_EQ(QString::fromStdWString(pic->Title().LeftText()), Text(16125));
    // it shows the alarm picture list, whose worker runs
    EXPECT_EQ(pic->Mode(), kPVModePictures);
    EXPECT_TRUE(u.IsAlarmPicOwner(pic));
    EXPECT_TRUE(u.IsAlarmPicStarted(pic));
    ASSERT_NE(u.AlarmPicList(), nullptr);

    // a second window asking for the list gets 0 and no worker
    CPVFrameWnd* other = page_->GetFrameWnd(0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(u.OpenAlarmPicList(other), 0);
    EXPECT_FALSE(u.IsAlarmPicOwner(other));
    EXPECT_FALSE(u.IsAlarmPicStarted(other));
    EXPECT_TRUE(u.IsAlarmPicOwner(pic));
    EXPECT_EQ(other->StartPicturePreview(fleetbase::VehicleId(1)) != 0 && u.IsAlarmPicOwner(other), false);
    if (other->IsBusy()) other->ClosePreview();

    // shown only with the map beside the video (layout type 3), in the top fifth
    main_->SwitchLayout(0, 0);
    uitest::RunPosted();
    EXPECT_FALSE(pic->IsWindowVisible());
    main_->SwitchLayout(3, 0);
    uitest::RunPosted();
    ASSERT_TRUE(page_->ColumnMode()) << "the map beside the video puts the page in column mode";
    EXPECT_TRUE(pic->IsWindowVisible());
    const QRect top = pic->GetWindowRect();
    const QRect first = page_->GetFrameWnd(page_->FirstShown())->GetWindowRect();
    EXPECT_EQ(top.height(), first.height());
    EXPECT_EQ(first.top(), top.bottom() + 1) << "the four windows follow the picture window";
    main_->SwitchLayout(0, 0);
    uitest::RunPosted();
    EXPECT_FALSE(pic->IsWindowVisible());

    // closing its pictures (32966) stops the list and frees it for the next window
    pic->SendMessage(WM_COMMAND, fdrecord::CPicturePlay::kMenuCommand, 0);
    EXPECT_EQ(pic->Mode(), kPVModeIdle);
    EXPECT_FALSE(u.IsAlarmPicOwner(pic));
    EXPECT_EQ(u.AlarmPicOwner(), nullptr);
    EXPECT_EQ(pic->StartPicturePreview(fleetbase::VehicleId(0)), 1);
    EXPECT_TRUE(u.IsAlarmPicStarted(pic));

    // the device pane's picture preview (32965) goes to the alarm picture window, no
    // other window of the page takes it
    ASSERT_FALSE(sim->fleet().vehicles.empty());
    const int devId = sim->fleet().vehicles.front().id;
    EXPECT_EQ(area_->StartPicturePreview(fleetbase::VehicleId(devId)), 1);
    EXPECT_EQ(pic->Mode(), kPVModePictures);
    for (int i = 0; i < page_->WindowCount(); ++i) EXPECT_FALSE(page_->GetFrameWnd(i)->IsBusy()) << i;
    EXPECT_FALSE(u.IsAlarmPicStarted(pic)) << "the device's pictures are shown in between";

    // when the device's pictures end (32966 of the device pane), the window shows the
    // alarm pictures again: one device preview does not end them for the session
    EXPECT_EQ(area_->StopPicturePreview(fleetbase::VehicleId(devId)), 1);
    EXPECT_EQ(pic->Mode(), kPVModePictures);
    EXPECT_TRUE(u.IsAlarmPicOwner(pic));
    EXPECT_TRUE(u.IsAlarmPicStarted(pic));
    // and again after a second device preview, ended from the window's own menu
    EXPECT_EQ(area_->StartPicturePreview(fleetbase::VehicleId(devId)), 1);
    EXPECT_FALSE(u.IsAlarmPicStarted(pic));
    pic->SendMessage(WM_COMMAND, fdrecord::CPicturePlay::kMenuCommand, 0);
    EXPECT_TRUE(u.IsAlarmPicStarted(pic));

    // the session's end takes the windows and the list with it
    main_->SendMessage(WM_CLOSE);
    uitest::RunPosted();
    EXPECT_EQ(u.AlarmPicList(), nullptr);
}

TEST_F(Editions, EditionSixteenPlaysTracksSlowerAndRunsItsAlarmCommands) {
    SetEdition(1u << edition::kUndefine);
    ASSERT_NO_FATAL_FAILURE(Start());
    // twice as long a step as other editions at the same speed (500 ms there)
    control_->SetSpeed(2);
    EXPECT_EQ(control_->Period(), 1000);
    control_->SetSpeed(10);
    EXPECT_EQ(control_->Period(), 200);

    ASSERT_NO_FATAL_FAILURE(SelectOneAlarm());
    const int count = CAlarmDataManager::Instance().GetAlarmCount();
    events_->SendMessage(WM_COMMAND, 19982, 0);
    EXPECT_EQ(QString::fromStdWString(Description()), Text(19981));
    events_->SendMessage(WM_COMMAND, 33137, 0);
    EXPECT_EQ(CAlarmDataManager::Instance().GetAlarmCount(), count - 1);

    // the shield page keeps its choice on this computer at once, the platform is not asked
    COMMONSHIELD_SetListAlarmShield(nullptr, 0);
    CDlgAlarmShiledSet::SetShieldSourceForTesting([](const auto& add) {
        _tagAlarmTypeInfo i{};
        i.nType = 2;
        i.nEndType = -1;
        const std::u16string name = u"Overspeed";
        std::copy(name.begin(), name.end(), i.szName);
        add(i);
    });
    const size_t commands = sim->mgr().commands().size();
    // the shield window as the top bar's menu opens it: made with the session's edition
    bool shown = false;
    uitest::ScriptNextModal([&](CDialog& d) {
        auto* popup = dynamic_cast<fdtopbar::CDlgPopupContain*>(&d);
        auto* page = popup ? dynamic_cast<CDlgAlarmShiledSet*>(popup->content()) : nullptr;
        ASSERT_NE(page, nullptr);
        shown = true;
        ASSERT_EQ(page->List().GetItemCount(), 1);
        page->List().SetCheckbox(0, 1, 1);
        page->OnSave();
        EXPECT_FALSE(page->IsWaiting());
        d.EndDialog(IDOK);
    });
    main_->GetDlgTopTag()->SendMessage(WM_COMMAND, 32938, 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(COMMONSHIELD_FindAlarmType(2), 1);
    CDlgAlarmShiledSet::SetShieldSourceForTesting({});
    int shieldCommands = 0;
    const auto all = sim->mgr().commands();
    for (size_t i = commands; i < all.size(); ++i) shieldCommands += all[i].mainType == 6 && all[i].command == 1;
    EXPECT_EQ(shieldCommands, 0);
    COMMONSHIELD_SetListAlarmShield(nullptr, 0);
}

TEST_F(Editions, EditionTwelveFramesTheNavigationColumn) {
    SetEdition(1u << edition::kFramed);
    ASSERT_NO_FATAL_FAILURE(Start());
    fdapp::CDlgPaneNav* nav = main_->GetPaneNav();
    ASSERT_NE(nav, nullptr);
    ASSERT_NE(nav->Header(), nullptr) << "the header picture is loaded";
    // the tab buttons sit from x = 40, one button width apart
    const int w = nav->Tab(1004).GetWindowRect().width();
    const QPoint origin = nav->ClientToScreen(QPoint(0, 0));
    for (UINT id : {1004u, 1005u, 1006u})
        EXPECT_EQ(nav->Tab(id).GetWindowRect().left() - origin.x(), 40 + int(id - 1004) * w) << id;
    // a dark rim around a light inside, the panes inset by 6 pixels
    const QImage shot = nav->widget()->grab().toImage();
    const int mid = shot.height() / 2;
    EXPECT_EQ(QColor(shot.pixel(2, mid)), QColor(40, 21, 110));
    EXPECT_EQ(nav->GetPaneDev()->GetWindowRect().left() - origin.x(), 6);
}

namespace {
// The contrast ratio of two colours (1 the same, 21 black on white).
double Contrast(QColor a, QColor b) {
    auto lum = [](QColor c) {
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}
// The strongest contrast of a pixel inside `r` with the colour at `ground`.
double StrongestContrast(const QImage& img, const QRect& r, QPoint ground) {
    const QColor bg = img.pixelColor(ground);
    double best = 1;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
            best = std::max(best, Contrast(bg, img.pixelColor(x, y)));
    return best;
}
}  // namespace

// Edition 12: the strip under the top bar lies on the skin's light bar; its clock and
// texts are drawn in the skin's caption colour of the bar, readable on it.
TEST_F(Editions, EditionTwelveStripTextsAreReadableOnTheSkinsBar) {
    SetEdition(1u << edition::kFramed);
    ASSERT_NO_FATAL_FAILURE(Start());
    // the skin's colours, as the application object loads them
    COMMONUI_Initialize(port::Utf8ToWide(fdui::CPathManager::Get().GetSkinPath()));
    struct Reset {
        ~Reset() { COMMONUI_Initialize(L""); }
    } reset;
    fdapp::CDlgRealBottom* strip = main_->GetRealStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->IsWindowVisible());
    const QImage shot = uitest::Render(*strip);
    const QRect elapsed = strip->elapsedRect();
    ASSERT_FALSE(elapsed.isEmpty());
    // the bar itself, left of the elapsed time and right of the clock's place
    const QPoint ground(std::max(0, elapsed.left() - 3), shot.height() / 2);
    EXPECT_GE(StrongestContrast(shot, elapsed, ground), 4.5) << "the elapsed time";
    EXPECT_GE(StrongestContrast(shot, QRect(27, 0, 120, shot.height()), ground), 4.5) << "the clock";
    EXPECT_GE(StrongestContrast(shot, strip->statisticsRect(), ground), 4.5) << "the statistics";
}

// Edition 12: each tab's caption stands under its picture, inside its button and
// inside the bar, where it can be read: the bar drawn with and without a caption
// differs there and nowhere the caption would be cut.
TEST_F(Editions, EditionTwelveTabCaptionsStandUnderTheirPicturesInsideTheBar) {
    SetEdition(1u << edition::kFramed);
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* bar = dynamic_cast<fdtopbar::CDlgTopTag*>(main_->GetDlgTopTag());
    ASSERT_NE(bar, nullptr);
    QWidget* w = bar->widget();
    ASSERT_NE(w, nullptr);
    const QImage shot = w->grab().toImage();
    QDir().mkpath(QStringLiteral(FD_BUILD_DIR "/screens"));
    shot.save(QStringLiteral(FD_BUILD_DIR "/screens/edition12_top_bar.png"));
    std::vector<UINT> ids = {1004, 1360, 1361, 1014, 1363};
    for (int i = 0; i < bar->pageButtonCount(); ++i) ids.push_back(UINT(41000 + i));
    int seen = 0;
    for (UINT id : ids) {
        SCOPED_TRACE(id);
        fdui::CCxButton* b = bar->Tab(id);
        ASSERT_NE(b, nullptr);
        if (!b->widget() || !b->widget()->isVisibleTo(w) || b->GetCaption().trimmed().isEmpty()) continue;
        ++seen;
        const QRect button = b->widget()->geometry();
        EXPECT_TRUE(w->rect().contains(button)) << "the tab lies inside the bar";
        const QString caption = b->GetCaption();
        b->SetText(QString());
        const QImage bare = w->grab().toImage();
        b->SetText(caption);
        const QImage with = w->grab().toImage();
        QRect ink;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != bare.pixel(x, y)) ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty()) << "the caption shows";
        EXPECT_TRUE(button.contains(ink)) << "the caption is drawn inside its tab";
        EXPECT_LT(ink.bottom(), button.bottom()) << "the caption is whole, not cut at the tab's foot";
        EXPECT_LT(ink.bottom(), w->height() - 1) << "the caption is whole, not cut at the bar's foot";
        const fdui::CImgBase* picture = b->GetImage(fdui::CCxButton::kNormal);
        ASSERT_TRUE(picture && picture->GetHeight() > 0);
        EXPECT_GE(ink.top(), button.top() + picture->GetHeight()) << "the caption stands under the picture";
    }
    EXPECT_GE(seen, 4) << "the map, video, track and further-functions tabs at least";
}

}  // namespace

// Edition 11 offers the fence alarm window, the device fence bindings, on the top bar's
// settings menu and, for an account of kind 1, on the further-functions popup: each
// opens the bindings window.
TEST_F(Editions, EditionElevenOpensTheFenceBindingsFromTheSettingsMenuAndThePopup) {
    SetEdition(1u << 11);
    Start();
    auto* bar = dynamic_cast<fdtopbar::CDlgTopTag*>(main_->GetDlgTopTag());
    ASSERT_NE(bar, nullptr);
    CMenu menu;
    menu.CreatePopupMenu();
    bar->FillMenu(menu, fdtopbar::CDlgTopTag::MenuIndexOf(1016));
    const auto& items = menu.items();
    const auto fence = std::find_if(items.begin(), items.end(), [](const CMenu::Item& i) { return i.id == 33023; });
    ASSERT_NE(fence, items.end()) << "the settings menu offers the fence alarm window in edition 11";
    EXPECT_FALSE(fence->flags & MF_GRAYED);
    auto bindings = [&]() -> CDlgDevFence* {
        IToolWindow* tool = main_->GetMainTools()->launchers().Ensure(ToolId::DevFence);
        return tool ? dynamic_cast<CDlgDevFence*>(tool->Wnd()) : nullptr;
    };
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(33023, 0), 0);
    uitest::RunPosted();
    ASSERT_NE(bindings(), nullptr);
    EXPECT_TRUE(bindings()->IsWindowVisible()) << "the settings menu's item opens the fence bindings";
    bindings()->ShowWindow(SW_HIDE);

    main_->SetAccountKind(1);
    auto* other = dynamic_cast<fdtopbar::CDlgOtherSet*>(main_->GetDlgOtherSet());
    ASSERT_NE(other, nullptr);
    other->ApplyUserRights();
    fdui::CCxButton& button = other->Button(1008);
    ASSERT_NE(button.widget(), nullptr);
    EXPECT_TRUE(button.widget()->isVisibleTo(other->widget())) << "the popup offers the fence alarm button";
    EXPECT_TRUE(button.IsWindowEnabled());
    other->SendMessage(WM_COMMAND, MAKEWPARAM(1008, 0), 0);
    uitest::RunPosted();
    EXPECT_TRUE(bindings()->IsWindowVisible()) << "the popup's button opens the fence bindings";
    bindings()->ShowWindow(SW_HIDE);
}
