// The top bar (rights, layout switches, hover menus), the password, login settings,
// logo, point editor, view manager, vehicle task and snapshot dialogs.
#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <fstream>
#include <tuple>

#include "client/topbar/dlg_login_set.h"
#include "client/topbar/dlg_logo_setup.h"
#include "client/topbar/dlg_modify_usr_psw.h"
#include "client/topbar/dlg_other_set.h"
#include "client/topbar/topbar_files.h"
#include "client/topbar/dlg_snapshot.h"
#include "client/topbar/dlg_top_tag.h"
#include "client/topbar/dlg_update_marker.h"
#include "client/topbar/dlg_vehicle_task.h"
#include "client/topbar/dlg_view_mgr.h"
#include "port/ui/menu_hover.h"
#include "top_bar_fixture.h"

using namespace topbartest;
using namespace fdtopbar;
using namespace portui;

// The settings button 1016 shows with any one of 661, 663 and 664, while button 1347 in the
// further-functions popup needs 663 itself.
TEST_F(TopBar, OperatorGetsNoSettingsButtonAdministratorDoes) {
    struct Case {
        const char* list;
        bool shown;
    } cases[] = {{"", false}, {"621,631", false}, {"661", true}, {"663", true}, {"664", true}};
    for (const auto& c : cases) {
        SetPrivileges(1, c.list);
        // Make here and the two DestroyWindow calls at the end frame each pass, so a button shown
        // for one list cannot carry over to the next.
        Make();
        bar->ApplyUserRights();
        ASSERT_NE(bar->GetDlgItem(1016), nullptr) << c.list;
        EXPECT_EQ(bar->GetDlgItem(1016)->IsWindowVisible() != 0, c.shown) << c.list;
        // the further-functions popup follows the same rights
        CDlgOtherSet* other = bar->GetDlgOtherSet();
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->Button(1347).IsWindowEnabled() != 0, std::string(c.list) == "663") << c.list;
        bar->DestroyWindow();
        main.DestroyWindow();
    }
}

TEST_F(TopBar, LayoutSwitchesOnlyOnChange) {
    Make();
    // Set directly in the stored layout, so the first SetLayout below finds 0, 0 already current.
    COMMONLAYOUT_SetCurLayoutType(0, 0);
    bar->SetLayout(0, 0);  // the current one again: nothing
    bar->SetLayout(4, 0);
    bar->SetLayout(4, 3);  // the same page, another sub-type: nothing
    bar->SetLayout(7, 0);
    bar->SetLayout(7, 1);  // page plug-ins switch by sub-type
    // Five calls gave three switches: a new type counts, and a new sub-type counted for type 7 but
    // not for type 4.
    EXPECT_EQ(switches, (std::vector<std::pair<int, int>>{{4, 0}, {7, 0}, {7, 1}}));
    EXPECT_TRUE(bar->Tab(1014) && !bar->Tab(1014)->IsChecked());
    bar->SetLayout(4, 0);
    EXPECT_TRUE(bar->Tab(1014)->IsChecked());
    // the track tab's command switches through the same path
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(1361, 0), 0);
    EXPECT_EQ(switches.back(), std::make_pair(5, 0));
    EXPECT_TRUE(bar->Tab(1361)->IsChecked());
    EXPECT_FALSE(bar->Tab(1014)->IsChecked());
    // a map or video layout set without a tab (read at start) lights its tab alone
    for (const auto& [type, lit, dark] : {std::tuple{1, 1004u, 1360u}, std::tuple{0, 1360u, 1004u}}) {
        // This changes the stored layout and not the tabs; RecalcLayout brings them in line. Type
        // 1 lights tab 1004 and type 0 lights 1360.
        COMMONLAYOUT_SetCurLayoutType(type, 0);
        bar->RecalcLayout();
        EXPECT_TRUE(bar->Tab(lit)->IsChecked()) << type;
        EXPECT_FALSE(bar->Tab(dark)->IsChecked()) << type;
        EXPECT_FALSE(bar->Tab(1361)->IsChecked()) << type;
    }
}

TEST_F(TopBar, MaximizedBarCannotDragTheWindow) {
    Make();
    const QRect before = main.GetWindowRect();
    // The drag goes 50 right and 40 down. The bar starts maximized, so the window has to stay
    // where it is; once restored, the same drag moves it by just that much.
    uitest::Drag(*bar, QPoint(3, 64), QPoint(53, 104));
    EXPECT_EQ(main.GetWindowRect(), before);
    bar->SetRestoreRect(100, 100, 900, 600);
    bar->ToggleMaximize();
    EXPECT_FALSE(bar->maximized());
    const QRect restored = main.GetWindowRect();
    uitest::Drag(*bar, QPoint(3, 64), QPoint(53, 104));
    EXPECT_EQ(main.GetWindowRect().topLeft(), restored.topLeft() + QPoint(50, 40));
}

// A dialog run from a menu holds the input while the pointer leaves the menu button:
// the button is not left lit afterwards and opens its menu on the next hover.
TEST_F(TopBar, MenuButtonIsNotLeftLitByADialogFromItsMenu) {
    SetPrivileges(1, "663");
    Make();
    bar->ApplyUserRights();
    fdui::CCxButton* settings = bar->Tab(1016);
    ASSERT_TRUE(settings && settings->IsWindowVisible());
    const QRect button = settings->GetWindowRect();
    const size_t before = uitest::ShownMenus().size();
    // The cursor itself is placed here as well as the mouse event sent below, so that both agree
    // on where the pointer is.
    QCursor::setPos(button.center());
    // The menu choice and the dialog script are queued before the mouse moves, since the menu and
    // the dialog run inside the calls that follow and would otherwise wait for input.
    uitest::ChooseNextMenu(33041);  // hot keys: a modal dialog
    uitest::ScriptNextModal([&](CDialog& d) {
        QCursor::setPos(button.bottomRight() + QPoint(300, 300));  // the pointer goes elsewhere meanwhile
        d.EndDialog(IDCANCEL);
    });
    uitest::MouseMove(*settings, settings->GetClientRect().center(), Qt::NoButton);
    uitest::RunPosted();
    EXPECT_EQ(uitest::ShownMenus().size(), before + 1);
    // None left over proves that the dialog really ran. Without this, a menu that never reached
    // its dialog could pass the checks below.
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);
    EXPECT_FALSE(settings->IsHovering());
    EXPECT_EQ(settings->GetDrawState(0), fdui::CCxButton::kNormal);
    // the next hover opens the menu again
    QCursor::setPos(button.center());
    // Id 0 picks no command, so this menu closes without a dialog and needs no modal script.
    uitest::ChooseNextMenu(0);
    uitest::MouseMove(*settings, settings->GetClientRect().center(), Qt::NoButton);
    uitest::RunPosted();
    EXPECT_EQ(uitest::ShownMenus().size(), before + 2);
}

// Each case breaks a rule and expects that rule's tip alone. Kind 2 is refused even with good
// passwords. An empty field gets its own tip and not the one about length or about entries that
// differ. Lengths run from 4 to 16: abc has 3 characters, the pasted password 20 and the long old
// one 24.
TEST_F(TopbarFixture, PasswordChangeChecksBeforeSending) {
    struct Case {
        int kind;
        QString oldPwd, newPwd, again;
        QString tip;
    } cases[] = {
        {2, "admin", "secret1", "secret1", Text(33050)},
        {0, "", "secret1", "secret1", Text(33045)},
        {0, "admin", "", "secret1", Text(33043)},
        {0, "admin", "secret1", "", Text(33044)},
        {0, "abc", "secret1", "secret1", Text(33046).replace("%d to %d", "4 to 16")},
        {0, "admin", "abc", "abc", Text(33047).replace("%d to %d", "4 to 16")},
        // a pasted password longer than the platform keeps is refused, never cut to fit
        {0, "admin", "twenty-characters-pw", "twenty-characters-pw", Text(33047).replace("%d to %d", "4 to 16")},
        {0, "an-old-password-too-long", "secret1", "secret1", Text(33046).replace("%d to %d", "4 to 16")},
        {0, "admin", "secret1", "secret2", Text(33038)},
    };
    for (const auto& c : cases) {
        tips.clear();
        CDlgModifyUsrPsw dlg;
        dlg.SetUserName(QStringLiteral("admin"));
        dlg.SetAccountKind(c.kind);
        // Starts as true, so the check after the dialog fails unless the script ran and read
        // false.
        bool pending = true;
        uitest::ScriptNextModal([&](CDialog& d) {
            d.GetDlgItem(1000)->SetWindowText(c.oldPwd);
            d.GetDlgItem(1001)->SetWindowText(c.newPwd);
            d.GetDlgItem(1002)->SetWindowText(c.again);
            uitest::Click(d, 1);
            pending = dlg.pending();
            // A refused change leaves the dialog open, so the script has to close it or DoModal
            // would not return.
            d.EndDialog(IDCANCEL);
        });
        dlg.DoModal();
        ASSERT_EQ(tips.size(), 1u) << c.tip.toStdString();
        EXPECT_EQ(tips[0], c.tip);
        EXPECT_FALSE(pending);
    }
}

// Server ports 0 and 70000 are refused, while 65535 is still taken. The web port is treated more
// loosely: the text abc does not stop the dialog and is stored as 0.
TEST_F(TopbarFixture, LoginSettingsRefusePortsOutsideTheRange) {
    struct Case {
        QString port, web;
        bool ok;
        int webStored;
    } cases[] = {{"0", "80", false, 0}, {"70000", "80", false, 0}, {"65535", "abc", true, 0}, {"6605", "8080", true, 8080}};
    for (const auto& c : cases) {
        tips.clear();
        // A marker value: finding it again after a refusal shows that the port setting was not
        // written.
        COMMONINI_WriteIniInt(13, 1234);
        CDlgLoginSet dlg;
        dlg.SetServer(QStringLiteral("127.0.0.1"));
        uitest::ScriptNextModal([&](CDialog& d) {
            d.GetDlgItem(1001)->SetWindowText(c.port);
            d.GetDlgItem(1002)->SetWindowText(c.web);
            uitest::Click(d, 1);
            // After a good port the click has already ended the dialog with IDOK, which must not
            // be replaced by IDCANCEL.
            if (!tips.empty()) d.EndDialog(IDCANCEL);  // refused: the dialog stayed open
        });
        const auto r = dlg.DoModal();
        EXPECT_EQ(r == IDOK, c.ok) << c.port.toStdString();
        if (c.ok) {
            EXPECT_EQ(COMMONINI_ReadIniInt(13), c.port.toInt());
            EXPECT_EQ(COMMONINI_ReadIniInt(14), c.webStored);
        } else {
            EXPECT_EQ(COMMONINI_ReadIniInt(13), 1234);
            ASSERT_EQ(tips.size(), 1u);
            EXPECT_EQ(tips[0], Text(61000));
        }
    }
}

// Longitudes and latitudes are paired up to the shorter list, so three against two gives two rows.
// Type 10 takes a single point and keeps its radius: "1,2" comes back as "1" with 250. Types 2 and
// 3 return a radius of 0, even when 99 was passed in.
TEST_F(TopbarFixture, PointEditorReturnsTheEditedLists) {
    struct Case {
        QString lng, lat;
        int type, radius;
        int rows;
        QString outLng, outLat;
        int outRadius;
    } cases[] = {
        {"1.5,2.5,3.5", "10,20", 3, 0, 2, "1.5,2.5", "10,20", 0},
        {"1,2", "5,6", 10, 250, 1, "1", "5", 250},
        {"7", "8", 2, 99, 1, "7", "8", 0},
    };
    for (const auto& c : cases) {
        CDlgUpdateMarker dlg;
        dlg.SetPoints(c.lng, c.lat, c.type, c.radius);
        int rows = -1;
        uitest::ScriptNextModal([&](CDialog&) {
            // Read while the dialog is still up; a count of -1 would mean that the script never
            // ran.
            rows = dlg.list().GetItemCount();
            dlg.OnOK();
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(dlg.longitudes(), c.outLng);
        EXPECT_EQ(dlg.latitudes(), c.outLat);
        EXPECT_EQ(dlg.GetRadius(), c.outRadius);
    }
    // an emptied cell stays an empty item between two separators
    CDlgUpdateMarker dlg;
    dlg.SetPoints("1,2,3", "4,5,6", 3, 0);
    uitest::ScriptNextModal([&](CDialog&) {
        // Row 1, column 1 is the longitude 2. The gap has to stay, so that longitudes and
        // latitudes still match by position.
        dlg.list().SetItemText(1, 1, QString());
        dlg.OnOK();
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.longitudes(), QStringLiteral("1,,3"));
}

TEST_F(TopbarFixture, ViewManagerDwellTimesAndChannelItems) {
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {{"15", true}, {" 300 ", true}, {"10", false}, {"301", false}, {"abc", false}, {"", false}};
    for (const auto& c : cases) {
        int v = -1;
        // Spaces round the number are allowed and 300 is still taken; 10, 301, an empty text and
        // one that is no number are refused.
        EXPECT_EQ(CDlgViewMgr::AcceptDwell(QString::fromLatin1(c.text), v), c.taken) << c.text;
    }
    // Both numbers have to agree, yet 3 and 3 do not count: sub-item 3 is the one that takes the
    // dwell time below.
    EXPECT_TRUE(CDlgViewMgr::IsChannelItem(5, 5));
    EXPECT_TRUE(CDlgViewMgr::IsChannelItem(9, 9));
    EXPECT_FALSE(CDlgViewMgr::IsChannelItem(5, 6));
    EXPECT_FALSE(CDlgViewMgr::IsChannelItem(3, 3));
    // the edit end keeps the old value for a dwell out of range; opening twice does nothing
    int inner = -1;
    LRESULT refused = -1, taken = -1;
    QString stored;
    uitest::ScriptNextModal([&](CDialog& d) {
        LVITEM item;
        item.iSubItem = 3;
        item.pszText = QStringLiteral("301");
        QString out;
        // SendMessage returns after the handler is done, so the pointers to the local item and
        // text stay valid for it. A result of 1 accepts the edit and leaves the trimmed text in
        // the output; 0 refuses it.
        refused = d.SendMessage(kMsgEditEnd, reinterpret_cast<WPARAM>(&item), reinterpret_cast<LPARAM>(&out));
        item.pszText = QStringLiteral(" 45 ");
        taken = d.SendMessage(kMsgEditEnd, reinterpret_cast<WPARAM>(&item), reinterpret_cast<LPARAM>(&stored));
        // Called from inside the open dialog, this returns 0 at once. Had it opened a second
        // dialog, that one would wait for a script that was never queued.
        inner = CDlgViewMgr::Run(nullptr, 1);
        d.EndDialog(IDCANCEL);
    });
    CDlgViewMgr::Run(nullptr, 2);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(stored, QStringLiteral("45"));
    EXPECT_EQ(inner, 0);
}

// The window list of the view manager follows setting 80 as the video pages do: an
// out-of-range value gives at most ten by ten windows.
TEST_F(TopbarFixture, ViewManagerListsTheWindowsOfAPage) {
    // Setting 80 is the side of a square page: 4 gives 4 * 4 = 16 windows, 999999 is cut to 10 and
    // gives 100, and -3 is raised to 1.
    for (const auto& [stored, windows] : {std::pair{4, 16}, {1, 1}, {999999, 100}, {-3, 1}}) {
        ASSERT_EQ(COMMONINI_WriteIniInt(80, stored), 1);
        int count = -1;
        uitest::ScriptNextModal([&](CDialog& d) {
            if (auto* combo = dynamic_cast<CComboBox*>(d.GetDlgItem(1026))) count = combo->GetCount();
            d.EndDialog(IDCANCEL);
        });
        CDlgViewMgr::Run(nullptr, 0);
        EXPECT_EQ(count, windows) << stored;
    }
    // Puts an ordinary value back, so that the -3 of the last pass does not stay in the settings.
    COMMONINI_WriteIniInt(80, 4);
}

TEST_F(TopbarFixture, VehicleTaskPicksTheSelectedTask) {
    // Builds a zeroed task record with the id at byte 0, the vehicle number at 44, the begin time
    // at 808 and two end times at 812 and 816. The number is copied without its terminator; the
    // zeroed bytes after it end the string.
    auto record = [](int id, const char* idno, uint32_t begin, uint32_t end1, uint32_t end2) {
        VehicleTaskRecord r{};
        std::memcpy(r.data(), &id, 4);
        std::memcpy(r.data() + 44, idno, std::strlen(idno));
        std::memcpy(r.data() + 808, &begin, 4);
        std::memcpy(r.data() + 812, &end1, 4);
        std::memcpy(r.data() + 816, &end2, 4);
        return r;
    };
    const uint32_t t1 = _tagGPSTime::Make(2026, 12, 14, 8, 0, 0).uiTime, t2 = _tagGPSTime::Make(2026, 12, 14, 9, 0, 0).uiTime,
                   t3 = _tagGPSTime::Make(2026, 12, 14, 10, 0, 0).uiTime;
    EXPECT_EQ(TaskEnd(record(1, "A", t1, t3, t2)), t3);  // the first is later
    EXPECT_EQ(TaskEnd(record(1, "A", t1, t2, t2)), t2);  // equal: the first
    EXPECT_EQ(TaskEnd(record(1, "A", t1, t2, t3)), t3);  // only a later second one is used
    CWnd host;
    ASSERT_TRUE(host.Create(nullptr, QRect(0, 0, 600, 400), 0, WS_POPUP));
    struct Player final : IVehicleTaskPlayer {
        void PlayVehicleTask(CDlgVehicleTask&) override { ++played; }
        int played = 0;
    } player;
    int& played = player.played;
    CDlgVehicleTask dlg(player);
    ASSERT_TRUE(dlg.Create(IDD_VEHICLE_TASK, &host));
    dlg.TakeRows({record(41, "50001", t1, t2, t3), record(42, "50002", t2, t3, t1)});
    EXPECT_EQ(dlg.list().GetItemCount(), 2);
    dlg.OnOK();  // no row selected: nothing
    EXPECT_EQ(played, 0);
    EXPECT_EQ(dlg.selectedTaskId(), -1);
    // With no row chosen the result is a zeroed record and not the first row.
    EXPECT_EQ(dlg.GetSelTask(), VehicleTaskRecord{});
    // Rows count from 0, so this selects the second record, task 42.
    dlg.list().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    dlg.OnOK();
    EXPECT_EQ(played, 1);
    EXPECT_EQ(TaskId(dlg.GetSelTask()), 42);
    EXPECT_EQ(TaskIdno(dlg.GetSelTask()), "50002");
    dlg.DestroyWindow();
    host.DestroyWindow();
}

TEST_F(TopbarFixture, LogoSetupReplacesClearsAndCancels) {
    const std::string theme = dir.str() + "theme/";
    std::filesystem::create_directories(theme);
    auto png = [&](const std::string& name, int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::blue);
        const std::string path = theme + name;
        img.save(QString::fromStdString(path), "PNG");
        return path;
    };
    LogoSetupPaths paths;
    paths.loginPicture = png("login_bg.png", 40, 30);
    paths.shownPicture = paths.loginPicture;
    paths.workingCopy = theme + "login_bg2.png";
    paths.tempLogo = theme + "tempLogo.png";
    paths.definedLogo = png("logo.png", 20, 10);
    // 41 x 30 misses the login picture's 40 x 30 by one pixel, which is enough to be refused.
    const std::string same = png("same.png", 40, 30), other = png("other.png", 41, 30);
    CWnd notify;
    ASSERT_TRUE(notify.Create(nullptr, QRect(0, 0, 10, 10), 0, WS_POPUP));
    std::vector<UINT> told;
    // Both handlers add to one list, so it shows the order of the two messages as well as their
    // number.
    notify.MapMessage(kMsgLogoChanging, [&](WPARAM, LPARAM) { told.push_back(kMsgLogoChanging); return LRESULT(0); });
    notify.MapMessage(kMsgLogoChanged, [&](WPARAM, LPARAM) { told.push_back(kMsgLogoChanged); return LRESULT(0); });

    // a picture of another size is refused; one of the same size replaces the login picture;
    // clearing the logo path removes the logo, the notify window is told before and after
    {
        CDlgLogoSetup dlg;
        dlg.SetPaths(paths);
        dlg.SetNotifyWnd(&notify);
        std::vector<QString> chosen = {QString::fromStdString(other), QString::fromStdString(same)};
        // Answers in place of the file chooser: the first call hands out `other`, the second,
        // caused by the click on the picture, hands out `same`.
        dlg.SetChooserForTesting([&] {
            QString f = chosen.front();
            chosen.erase(chosen.begin());
            return f;
        });
        uitest::ScriptNextModal([&](CDialog& d) {
            dlg.OnChooseLoginLogo();
            uitest::Click(d, 1510);  // a click on the chosen picture chooses again
            d.GetDlgItem(1001)->SetWindowText(QString());
            dlg.OnOK();
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.chosenLogin(), same);
    }
    // 80013 is the refusal of the first picture; 10010 follows from the OK that went through.
    EXPECT_EQ(tips, (std::vector<QString>{Text(80013), Text(10010)}));
    EXPECT_EQ(told, (std::vector<UINT>{kMsgLogoChanging, kMsgLogoChanged}));
    EXPECT_FALSE(FileExists(paths.definedLogo));
    EXPECT_FALSE(FileExists(paths.workingCopy));
    EXPECT_TRUE(FileExists(paths.loginPicture));

    // a login picture that cannot be copied keeps the old one and shows 10041
    tips.clear();
    {
        CDlgLogoSetup dlg;
        dlg.SetPaths(paths);
        uitest::ScriptNextModal([&](CDialog& d) {
            // gone.png was never written, so the copy that OnOK tries has to fail.
            d.GetDlgItem(1000)->SetWindowText(QString::fromStdString(theme + "gone.png"));
            dlg.OnOK();
            // The dialog is still open after the failure; ending it here gives the IDCANCEL
            // checked below.
            d.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    EXPECT_EQ(tips, (std::vector<QString>{Text(10041)}));
    // Still readable at its old width: a copy that fails must not first have emptied or removed
    // the old picture.
    EXPECT_EQ(QImage(QString::fromStdString(paths.loginPicture)).width(), 40);
    notify.DestroyWindow();
}

TEST(SnapshotViewer, ProportionalViewFillsOneSideCentred) {
    // A QRect made from two points includes both corners: 479 - 10 + 1 = 470 and 329 - 30 + 1 =
    // 300.
    const QRect frame(QPoint(10, 30), QPoint(479, 329));  // 470 x 300
    // 940 is halved to fit 470, so 300 becomes 150, and the top is 30 + (300 - 150) / 2 = 105.
    EXPECT_EQ(CDlgSnapshot::FitProportional(frame, 940, 300), QRect(10, 105, 470, 150));  // wider: the width
    // The height already fits, and the left edge is 10 + (470 - 100) / 2 = 195.
    EXPECT_EQ(CDlgSnapshot::FitProportional(frame, 100, 300), QRect(195, 30, 100, 300));  // taller: the height
    // A picture without a size has no ratio to keep, so the frame comes back unchanged.
    EXPECT_EQ(CDlgSnapshot::FitProportional(frame, 0, 0), frame);
}

TEST_F(TopbarFixture, SnapshotOfAVehicleThatIsGoneChangesNothing) {
    const std::string captured = dir.write("shot.bmp", "picture");
    COMMONINI_WriteIniStr(23, QString::fromStdString(dir.str() + "capture").toStdWString());
    CDlgSnapshot viewer;
    ASSERT_TRUE(viewer.Create(IDD_SNAPSHOT, nullptr));
    viewer.SetWindowText(QStringLiteral("before"));
    // This test loads no fleet, so the id matches no vehicle. The calls below must then leave the
    // caption, the captured file and the empty picture path as they are.
    viewer.SetDevChn(fleetbase::VehicleId(987654), 1);
    viewer.UpdateCaption();
    viewer.SetCapturedFile(captured);
    viewer.SaveToCaptureFolder();
    EXPECT_EQ(viewer.GetWindowText(), QStringLiteral("before"));
    EXPECT_TRUE(FileExists(captured));
    EXPECT_TRUE(viewer.picturePath().empty());
    // the context menu's two views
    viewer.SendMessage(WM_COMMAND, MAKEWPARAM(33262, 0), 0);
    EXPECT_EQ(viewer.viewMode(), 3);
    viewer.SendMessage(WM_COMMAND, MAKEWPARAM(32910, 0), 0);
    EXPECT_EQ(viewer.viewMode(), 0);
    viewer.DestroyWindow();
}

TEST_F(TopbarFixture, SnapshotArrowsStepTheLinkedRows) {
    struct Rows : ISnapshotRows {
        std::vector<int> steps;
        void StepRow(int delta) override { steps.push_back(delta); }
    } rows;
    CDlgSnapshot viewer;
    ASSERT_TRUE(viewer.Create(IDD_SNAPSHOT, nullptr));
    EXPECT_FALSE(viewer.IsLinked());
    // The viewer is given a plain pointer, so the rows must live as long as the link does;
    // Link(nullptr) ends it.
    viewer.Link(&rows);
    EXPECT_TRUE(viewer.IsLinked());
    // the left arrow is the row below, the right one the row above
    viewer.SendMessage(WM_COMMAND, MAKEWPARAM(1004, 0), 0);
    viewer.SendMessage(WM_COMMAND, MAKEWPARAM(1217, 0), 0);
    EXPECT_EQ(rows.steps, (std::vector<int>{+1, -1}));
    viewer.Link(nullptr);
    EXPECT_FALSE(viewer.IsLinked());
    viewer.DestroyWindow();
}

TEST_F(TopbarFixture, SnapshotViewerShowsItsCheckBoxTextsWhole) {
    CDlgSnapshot viewer;
    ASSERT_TRUE(viewer.Create(IDD_SNAPSHOT, nullptr));
    viewer.ShowWindow(SW_SHOW);
    for (int id : {1410, 1411}) {
        CWnd* box = viewer.GetDlgItem(id);
        ASSERT_TRUE(box && box->widget()) << id;
        EXPECT_FALSE(box->GetWindowText().isEmpty()) << id;
        // sizeHint is the width the box asks for to show its text, so a smaller real width would
        // cut the text off.
        EXPECT_LE(box->widget()->sizeHint().width(), box->widget()->width()) << box->GetWindowText().toStdString();
    }
    viewer.DestroyWindow();
}

TEST_F(TopbarFixture, SnapshotIsFiledUnderTheVehicleAndShown) {
    LoadFleet({MakeVehicle(31, "V31", "truck")});
    COMMONINI_WriteIniStr(23, QString::fromStdString(dir.str() + "capture/").toStdWString());
    CDlgSnapshot viewer;
    ASSERT_TRUE(viewer.Create(IDD_SNAPSHOT, nullptr));
    viewer.SetDevChn(fleetbase::VehicleId(31), 0);
    viewer.UpdateCaption();
    EXPECT_TRUE(viewer.GetWindowText().startsWith(QStringLiteral("truck-")));
    EXPECT_TRUE(viewer.caption().contains(QStringLiteral("V31")));
    // Two pictures in a row, so the second one is filed into a folder that already exists.
    for (int i = 0; i < 2; ++i) {
        viewer.SetCapturedFile(dir.write("shot" + std::to_string(i) + ".bmp", "picture"));
        viewer.SaveToCaptureFolder();
        const std::string filed = viewer.picturePath();
        // rfind limited to position 0 tests how the path starts. The folder is made of the group
        // and the vehicle name, truck(V31); the file name after it is left open.
        EXPECT_EQ(filed.rfind(dir.str() + "capture/truck(V31)/", 0), 0u) << filed;
        EXPECT_TRUE(FileExists(filed));
    }
    // a capture folder that cannot be made: the new picture is shown where it was
    // captured and told as not filed, never the picture filed before
    dir.write("blocker", "a file where the folder would be");
    // blocker is a plain file, so no folder can be made below it.
    COMMONINI_WriteIniStr(23, QString::fromStdString(dir.str() + "blocker/capture/").toStdWString());
    const std::string captured = dir.write("shot-late.bmp", "picture");
    viewer.SetCapturedFile(captured);
    // The empty result tells the caller that nothing was filed, while picturePath still says where
    // the picture can be read.
    EXPECT_EQ(viewer.SaveToCaptureFolder(), "");
    EXPECT_EQ(viewer.picturePath(), captured);
    EXPECT_TRUE(FileExists(captured));
    viewer.DestroyWindow();
}
