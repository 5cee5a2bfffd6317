// The settings window opened as the program opens it: its frame and tabs, and each
// page's settings round-tripping through the config file; values out of range are
// refused with a message and leave the file as it was. The embedded settings page
// with the pages of other areas.
#include "settings_window_fixture.h"

#include <QtCore/QRegularExpression>

#include "fleetbase/common_settings.h"
#include "fleetbase/settings/config_ini.h"

namespace fdsettingstest {
namespace {

using fdsettings::CDlgSysMap;
using fdsettings::CDlgSysParam;
using fdsettings::CDlgSysVideo;
using fdsettings::CDlgSystemSetMax;

// Mode 0 gives the user the map page, -1 takes it away. The pages are settled when the window is
// made, so the tests call this before Open. Mode 0 also brings up the device-log row on the
// general page.
void ShowMap(bool on) {
    _tagUserPrivilege p;
    p.nMode = on ? 0 : -1;
    COMMONPRIVILEGE_SetUserPrivilege(p);
}

// ---- frame ----------------------------------------------------------------------

TEST_F(SettingsWindowTest, OpensOnTheGeneralPageWithOneTabPerPage) {
    struct Case {
        bool map;
        std::vector<int> captions;
    };
    // The place of a caption in the list is the page's key, and the tab's control ID follows from
    // it. The map page comes last, so general and video keep keys 0 and 1 whether the map is shown
    // or not.
    for (const Case& c : {Case{false, {39002, 39004}}, Case{true, {39002, 39004, 39015}}}) {
        SCOPED_TRACE(c.map);
        ShowMap(c.map);
        // Open runs the script while the window is modal and comes back once it has closed. Checks
        // on the page belong inside the script; checks on the main window and the file can follow
        // it and see the final state.
        Open([&](CDlgSystemSet& dlg) {
            EXPECT_EQ(dlg.GetWindowText(), Text(39001));
            CDlgSystemSetMax& frame = *dlg.GetFrame();
            // A failed ASSERT inside the script leaves the lambda, not the test, so the checks
            // after Open still run. The count has to hold before the tabs are fetched by key
            // below.
            ASSERT_EQ(frame.GetPageCount(), int(c.captions.size()));
            ASSERT_EQ(frame.GetStrip()->GetTabCount(), int(c.captions.size()));
            EXPECT_EQ(dlg.GetMapPage() != nullptr, c.map);
            for (size_t key = 0; key < c.captions.size(); ++key) {
                auto* tab = frame.GetStrip()->GetTab(int(key));
                ASSERT_TRUE(tab);
                EXPECT_EQ(tab->GetCaption(), Text(c.captions[key]));
                EXPECT_EQ(tab->IsChecked(), key == 0);
                // Tab IDs are 61000 plus the key: 61000 general, 61001 video, 61002 map. The other
                // tests click the strip by these numbers, so a change in the order of pages or in
                // the base ID breaks them too.
                EXPECT_EQ(tab->GetDlgCtrlID(), 61000u + key);
                EXPECT_EQ(bool(frame.GetPage(int(key))->page->IsWindowVisible()), key == 0);
            }
            // the tabs stack without gaps and the pages fill the rest of the frame
            auto* first = frame.GetStrip()->GetTab(0);
            auto* second = frame.GetStrip()->GetTab(1);
            // QRect's bottom() is the last row inside the rectangle, so neighbours that touch
            // differ by one. A tab 30 high at row 0 ends at 29 and the next begins at 30. The
            // right edges in the next check are both inclusive and compare without the one.
            EXPECT_EQ(second->GetWindowRect().top(), first->GetWindowRect().bottom() + 1);
            EXPECT_EQ(dlg.GetParamPage()->GetWindowRect().right(), frame.GetWindowRect().right());
            // the save button inside the visible frame
            EXPECT_TRUE(frame.GetWindowRect().contains(dlg.GetParamPage()->SaveButton().GetWindowRect()));
        });
        EXPECT_EQ(main.restartChecks > 0, true);
        EXPECT_FALSE(main.restarted);
    }
}

// RunSystemSet climbs from the given window to find the main window as its settings host. A child
// of the main window gets there; a popup without a parent and a null window do not, and the answer
// is -1 instead of a dialog result.
TEST_F(SettingsWindowTest, OpensFromAWindowInsideTheMainWindowOnly) {
    CWnd bar, lone;
    bar.Create(&main, QRect(0, 0, 50, 20), 0, WS_CHILD | WS_VISIBLE);
    lone.Create(nullptr, QRect(0, 0, 50, 20), 0, WS_POPUP);
    int opened = 0;
    // The script has to be in place before RunSystemSet, which does not return until the dialog
    // ends. The cast counts the dialog only if it really is the settings window, and the IDCANCEL
    // given to EndDialog is what RunSystemSet hands back.
    uitest::ScriptNextModal([&](CDialog& d) {
        opened += dynamic_cast<CDlgSystemSet*>(&d) != nullptr;
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(fdsettings::RunSystemSet(&bar), IDCANCEL);
    EXPECT_EQ(opened, 1);
    // no settings host above: nothing opens
    EXPECT_EQ(fdsettings::RunSystemSet(&lone), -1);
    EXPECT_EQ(fdsettings::RunSystemSet(nullptr), -1);
    EXPECT_EQ(opened, 1);
    // Both windows are locals while the main window belongs to the fixture, so they are destroyed
    // here, before their objects go out of scope.
    bar.DestroyWindow();
    lone.DestroyWindow();
}

TEST_F(SettingsWindowTest, ATabClickShowsItsPageAlone) {
    Open([&](CDlgSystemSet& dlg) {
        CDlgSystemSetMax& frame = *dlg.GetFrame();
        // A click is followed by RunPosted throughout these tests, so that whatever the click left
        // in the message queue is done before the pages are looked at.
        uitest::Click(*frame.GetStrip(), 61001);
        uitest::RunPosted();
        EXPECT_TRUE(dlg.GetVideoPage()->IsWindowVisible());
        EXPECT_FALSE(dlg.GetParamPage()->IsWindowVisible());
        EXPECT_TRUE(frame.GetStrip()->GetTab(1)->IsChecked());
        EXPECT_FALSE(frame.GetStrip()->GetTab(0)->IsChecked());
        EXPECT_EQ(frame.shownKey(), 1);
    });
}

TEST_F(SettingsWindowTest, TheVideoTabShowsTheStoredCloseTimesEveryTime) {
    // Item 33 is the close-after-opening time and 34 the talk-back close time, both in seconds.
    // They start equal so that the end of the test tells the two lists apart: the first is filled
    // from the store whenever its tab shows, the second is not.
    COMMONINI_WriteIniInt(33, 300);
    COMMONINI_WriteIniInt(34, 300);
    Open([&](CDlgSystemSet& dlg) {
        CDlgSystemSetMax& frame = *dlg.GetFrame();
        CDlgSysVideo& video = *dlg.GetVideoPage();
        // In round 0 the list shows 300 and is then set to its first entry; after the trip to the
        // general tab, round 1 must find 300 again. One round would prove the first filling but
        // not the refilling.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            uitest::Click(*frame.GetStrip(), 61001);
            uitest::RunPosted();
            EXPECT_EQ(fdsettings::SelectedData(ComboOf(video, CDlgSysVideo::IDC_OPEN_CLOSE), -1), 300);
            // unsaved choices, then away and back
            ComboOf(video, CDlgSysVideo::IDC_OPEN_CLOSE).SetCurSel(0);
            ComboOf(video, CDlgSysVideo::IDC_TALK_CLOSE).SetCurSel(0);
            uitest::Click(*frame.GetStrip(), 61000);
            uitest::RunPosted();
        }
        uitest::Click(*frame.GetStrip(), 61001);
        uitest::RunPosted();
        EXPECT_EQ(fdsettings::SelectedData(ComboOf(video, CDlgSysVideo::IDC_OPEN_CLOSE), -1), 300);
        // the talk-back list keeps the operator's choice
        EXPECT_EQ(fdsettings::SelectedData(ComboOf(video, CDlgSysVideo::IDC_TALK_CLOSE), -1), 0);
    });
}

// An unsaved choice on the map page stays while the operator goes through the other
// tabs, even when the same value is stored meanwhile by the container in the main
// window; the window opened again shows what is stored, and a save keeps that.
TEST_F(SettingsWindowTest, TheMapPageKeepsAnUnsavedChoiceAcrossTabsAndShowsTheStoredOneWhenOpenedAgain) {
    ShowMap(true);
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysMap& page = *dlg.GetMapPage();
        uitest::Click(*dlg.GetFrame()->GetStrip(), 61002);
        uitest::RunPosted();
        ASSERT_EQ(ComboOf(page, CDlgSysMap::IDC_UNIT).GetCurSel(), 0);
        ComboOf(page, CDlgSysMap::IDC_UNIT).SetCurSel(1);
        // Three different values are in play: 0 was shown at first, 1 is the unsaved choice and 2
        // is now stored. The check after the tab round can therefore tell a kept choice from a
        // reload or a reset. This direct write does not notify the main window, which is why
        // main.units is still empty later.
        COMMONINI_WriteIniInt(31, 2);
        // The round ends on the map tab, so the page has been hidden and shown again before its
        // list is read.
        for (UINT tab : {61000u, 61001u, 61002u}) {
            uitest::Click(*dlg.GetFrame()->GetStrip(), tab);
            uitest::RunPosted();
        }
        EXPECT_EQ(ComboOf(page, CDlgSysMap::IDC_UNIT).GetCurSel(), 1);
        // closed without a save
    });
    EXPECT_TRUE(main.units.empty());
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysMap& page = *dlg.GetMapPage();
        EXPECT_EQ(ComboOf(page, CDlgSysMap::IDC_UNIT).GetCurSel(), 2);
        Save(page);
    });
    // A save passes the unit to the main window even though it equals the stored one. The single
    // entry also shows that the first window, closed without a save, passed nothing.
    EXPECT_EQ(main.units, std::vector<int>{2});
    EXPECT_EQ(FileValue("CONFIG", "SPEEDUNIT"), "2");
}

TEST_F(SettingsWindowTest, WindowTextsComeFromTheLanguageFile) {
    ShowMap(true);
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysParam& general = *dlg.GetParamPage();
        EXPECT_EQ(general.GetDlgItemText(CDlgSysParam::IDC_AUTO_LOGIN), Text(39052));
        EXPECT_EQ(general.GetDlgItemText(CDlgSysParam::IDC_GPS_LABEL), Text(84401));
        EXPECT_EQ(general.SaveButton().GetCaption(), Text(39011));
        // The text holds a %d for the minutes. Entry 2 is 15 minutes and entry 3 is 30, which the
        // general page's save test finds in the file as 1800 seconds.
        EXPECT_EQ(ComboOf(general, CDlgSysParam::IDC_LOGOUT).GetLBText(2), Text(39039).replace("%d", "15"));
        CDlgSysVideo& video = *dlg.GetVideoPage();
        EXPECT_EQ(video.GetDlgItemText(CDlgSysVideo::IDC_DELAY_LABEL), Text(39020));
        EXPECT_EQ(ComboOf(video, CDlgSysVideo::IDC_COUNT).GetLBText(3), Text(82301));
        CDlgSysMap& map = *dlg.GetMapPage();
        EXPECT_EQ(map.GetDlgItemText(CDlgSysMap::IDC_TYPE_LABEL), Text(39016));
        EXPECT_EQ(ComboOf(map, CDlgSysMap::IDC_UNIT).GetLBText(1), Text(39034));
    });
}

// Every caption and list entry of every page has its words in the language file (a
// missing number shows as an empty text).
TEST_F(SettingsWindowTest, EveryLabelHasItsWords) {
    ShowMap(true);  // privileges: the map and the device-log row
    WriteProgram("Versions.ini", "[VERSIONS]\nClient=4096\n");  // edition bit 12: the top-bar buttons
    // Client is a bit mask: 4096 is 1 shifted left by 12. It is loaded before Open so that the
    // page already sees the edition when it decides which buttons to show.
    fleetbase::CVersionsMgr::Instance().Load(Program() + "Versions.ini");
    Open([&](CDlgSystemSet& dlg) {
        // The walk goes over the pages' own templates, so a control added to one of them is
        // covered without touching this test. A control that holds a value instead of a label has
        // to be added to the exceptions below.
        for (CDialog* page : std::initializer_list<CDialog*>{dlg.GetParamPage(), dlg.GetVideoPage(), dlg.GetMapPage()}) {
            for (const DlgItem& item : page->dlgTemplate().items) {
                SCOPED_TRACE(item.id);
                // The page is compared along with the ID, so a control on another page that
                // happens to use the same number is still checked.
                if (item.id == CDlgSysParam::IDC_UNUSED && page == dlg.GetParamPage()) continue;  // never used
                if (item.id == CDlgSysParam::IDC_FOLDER || item.kind == CtlKind::Edit) continue;  // values
                if (item.kind == CtlKind::Combo) {
                    if (page == dlg.GetParamPage() && (item.id == CDlgSysParam::IDC_LANG || item.id == CDlgSysParam::IDC_SKIN))
                        continue;  // names from the language and style files
                    CComboBox& combo = ComboOf(*page, item.id);
                    EXPECT_GT(combo.GetCount(), 0);
                    for (int i = 0; i < combo.GetCount(); ++i) EXPECT_FALSE(combo.GetLBText(i).trimmed().isEmpty()) << i;
                    continue;
                }
                CWnd* control = page->GetDlgItem(item.id);
                ASSERT_TRUE(control);
                // A CCxButton is asked for its own caption; other controls give their words
                // through the window text.
                auto* button = dynamic_cast<fdui::CCxButton*>(control);
                const QString text = button ? button->GetCaption() : control->GetWindowText();
                EXPECT_FALSE(text.trimmed().isEmpty());
            }
        }
    });
    // Message texts sit in no template and the walk above cannot reach them, so they are looked up
    // by number. Among them are the saved notice 10010 and the range messages that the refusal
    // tests expect.
    for (int id : {10010, 39013, 39073, 39022, 39023, 39038, 39070, 84402, 39950, 39951, 10013, 10001, 10003})
        EXPECT_FALSE(Text(id).isEmpty()) << id;
}

// ---- general page -----------------------------------------------------------------

TEST_F(SettingsWindowTest, GeneralPageRoundTripsThroughTheFile) {
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysParam& page = *dlg.GetParamPage();
        Check(page, CDlgSysParam::IDC_AUTO_LOGIN, true);
        Check(page, CDlgSysParam::IDC_SELECT_ONLINE, false);
        Check(page, CDlgSysParam::IDC_EXPAND_NODE, false);
        ComboOf(page, CDlgSysParam::IDC_LOGOUT).SetCurSel(3);  // 30 minutes
        page.SetDlgItemText(CDlgSysParam::IDC_LOST_HOURS, "12");
        // The box takes seconds and the file holds milliseconds, so 7 is stored as 7000. When the
        // page opens again the value is turned back and the box reads 7.
        page.SetDlgItemText(CDlgSysParam::IDC_GPS_PERIOD, "7");
        // The folder is given without a slash at its end. The save adds one, and that form is what
        // the file and the reopened page both show.
        page.SetPictureFolder(QString::fromStdString(Data() + "/pictures"));
        Save(page);
        // no restart question, the saved notice; the window stays
        EXPECT_TRUE(main.asked.empty());
        // Exactly one message is expected for a save that goes through and needs no restart. A
        // second one would mean that a warning was raised along with the saved notice.
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], Text(10010));
        EXPECT_TRUE(dlg.IsRunningModal());
    });
    EXPECT_EQ(FileValue("LOGIN", "AUTO_LOGIN"), "1");
    EXPECT_EQ(FileValue("SELECT", "ALL_ONLINE"), "0");
    EXPECT_EQ(FileValue("CONFIG", "ExpandNode"), "0");
    EXPECT_EQ(FileValue("CONFIG", "TimeLogout"), "1800");
    EXPECT_EQ(FileValue("CONFIG", "DevLostTime"), "12");
    EXPECT_EQ(FileValue("CONFIG", "GPS_UPDATE_TIME"), "7000");
    EXPECT_EQ(FileValue("CONFIG", "IMGPATH"), Data() + "/pictures/");
    // A save on the general page makes the main window apply its video settings once, even though
    // no video field was touched.
    EXPECT_EQ(main.videoReapplied, 1);
    EXPECT_FALSE(main.restarted);
    // the registry read from the file again: the window shows what was saved
    COMMONINI_Initialize();
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysParam& page = *dlg.GetParamPage();
        EXPECT_EQ(page.IsDlgButtonChecked(CDlgSysParam::IDC_AUTO_LOGIN), BST_CHECKED);
        EXPECT_EQ(page.IsDlgButtonChecked(CDlgSysParam::IDC_SELECT_ONLINE), BST_UNCHECKED);
        EXPECT_EQ(ComboOf(page, CDlgSysParam::IDC_LOGOUT).GetCurSel(), 3);
        EXPECT_EQ(page.GetDlgItemText(CDlgSysParam::IDC_LOST_HOURS), "12");
        EXPECT_EQ(page.GetDlgItemText(CDlgSysParam::IDC_GPS_PERIOD), "7");
        EXPECT_EQ(page.GetDlgItemText(CDlgSysParam::IDC_FOLDER).toStdString(), Data() + "/pictures/");
    });
}

TEST_F(SettingsWindowTest, GeneralPageRefusesValuesOutOfRangeAndSavesNothing) {
    struct Case {
        const char* gps;
        const char* hours;
        int tip;  // 0: accepted
        // The period as the file should hold it after an accepted save, in milliseconds. It is
        // null for the refused cases, whose branches do not read it.
        const char* storedMs;
    };
    // The GPS period may be 2 to 180 seconds, both ends included, so the cases stand on and just
    // outside each end. Empty and non-numeric text get the same message as a number out of range.
    // The hours 9999999999 do not fit an int and must be refused, not wrapped round.
    const Case cases[] = {
        {"1", "5", 84402, nullptr}, {"181", "5", 84402, nullptr}, {"", "5", 84402, nullptr},
        {"x", "5", 84402, nullptr}, {"5", "9999999999", 39950, nullptr},
        {"2", "5", 0, "2000"},       {"180", "5", 0, "180000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gps) + "/" + c.hours);
        tips.clear();
        // Both items are put back before each case, since an accepted case leaves its own values
        // behind. The copy of the file is taken after these writes, or the writes themselves would
        // show up as a difference.
        COMMONINI_WriteIniInt(92, 5000);
        COMMONINI_WriteIniInt(43, 0);
        const std::string before = ConfigFile();
        Open([&](CDlgSystemSet& dlg) {
            CDlgSysParam& page = *dlg.GetParamPage();
            // This change is valid on its own. In the refused cases it shows that the fields are
            // all checked before the first one is written: if the page stored while checking, the
            // file would differ from the copy.
            Check(page, CDlgSysParam::IDC_AUTO_LOGIN, true);
            page.SetDlgItemText(CDlgSysParam::IDC_GPS_PERIOD, c.gps);
            page.SetDlgItemText(CDlgSysParam::IDC_LOST_HOURS, c.hours);
            Save(page);
        });
        ASSERT_EQ(tips.size(), 1u);
        if (c.tip == 84402) {
            EXPECT_EQ(tips[0], Text(84402));
            EXPECT_EQ(ConfigFile(), before);  // not even the other fields
        } else if (c.tip == 39950) {
            // which field, and its bounds
            QString expected = Text(39950);
            // The placeholders are filled from left to right. Each turn finds the first %s or %d
            // still left and replaces its two characters, so the values must stand in the order of
            // the message: field name, lower bound, upper bound.
            for (const QString& v : {Text(39057), QString("0"), QString("2147483647")})
                expected.replace(expected.indexOf(QRegularExpression("%[sd]")), 2, v);
            EXPECT_EQ(tips[0], expected);
            EXPECT_EQ(ConfigFile(), before);  // not even the other fields
        } else {
            EXPECT_EQ(tips[0], Text(10010));
            EXPECT_EQ(FileValue("CONFIG", "GPS_UPDATE_TIME"), c.storedMs);
            EXPECT_EQ(FileValue("LOGIN", "AUTO_LOGIN"), "1");
        }
    }
}

TEST_F(SettingsWindowTest, GeneralPageKeepsWhatItCannotShow) {
    // an idle-logout value the list does not offer, and an input name whose row is hidden
    COMMONINI_WriteIniInt(81, 300);
    COMMONINI_WriteIniStr(83, L"Door");
    COMMONINI_WriteIniInt(84, 0);
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysParam& page = *dlg.GetParamPage();
        // 300 seconds is five minutes, for which the list has no entry, so nothing is selected.
        // The save has to take that as a wish to leave the stored time alone; the file still says
        // 300 afterwards.
        EXPECT_EQ(ComboOf(page, CDlgSysParam::IDC_LOGOUT).GetCurSel(), -1);
        EXPECT_FALSE(page.GetDlgItem(CDlgSysParam::IDC_IO_NAME)->IsWindowVisible());
        Save(page);
    });
    EXPECT_EQ(FileValue("CONFIG", "TimeLogout"), "300");
    EXPECT_EQ(FileValue("IONAME", "TEXT"), "Door");
    EXPECT_EQ(FileValue("IONAME", "ENABLE"), "0");
    // The event tab shows the input name, and with name and switch unchanged there is no reason to
    // repaint it.
    EXPECT_EQ(main.eventTabRepaints, 0);
}

// An input name stored longer than the box takes (written by hand, say) is shown and
// kept whole by a save that leaves it alone; the operator's shortened but still too long
// name is refused in words, never stored cut.
TEST_F(SettingsWindowTest, AStoredInputNameLongerThanTheBoxIsNeverStoredCut) {
    COMMONINI_WriteIniStr(83, L"Rear door sensor");
    // With this item at 1 the name row is shown; at 0 it is hidden, as in the test before.
    COMMONINI_WriteIniInt(84, 1);
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysParam& page = *dlg.GetParamPage();
        EXPECT_EQ(page.GetDlgItemText(CDlgSysParam::IDC_IO_NAME), "Rear door sensor");
        tips.clear();
        // The stored name has 16 characters and the limit in the message is 10. The save passes
        // because the text equals what is stored, so the length matters for a changed name alone.
        Save(page);
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], Text(10010));
        EXPECT_EQ(FileValue("IONAME", "TEXT"), "Rear door sensor");
        const std::string before = ConfigFile();
        tips.clear();
        // Fourteen characters: shorter than the stored name but still over the limit of 10. As the
        // text now differs from the stored one, the limit applies and the whole save is refused.
        page.SetDlgItemText(CDlgSysParam::IDC_IO_NAME, "Rear door sens");
        Save(page);
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], Text(39716).replace("%d", "10"));
        EXPECT_EQ(ConfigFile(), before);  // nothing stored
    });
    EXPECT_EQ(FileValue("IONAME", "TEXT"), "Rear door sensor");
}

TEST_F(SettingsWindowTest, TheDeviceLogSwitchIsItsOwnItem) {
    _tagUserPrivilege all;
    all.nMode = 0;
    COMMONPRIVILEGE_SetUserPrivilege(all);  // layout pane 6 shown
    // Item 53 holds a count while the switch writes 0 or 1, so the two must not share a number.
    // The count is noted before the save to show that the switch did not land on it.
    const int alarmCount = COMMONINI_ReadIniInt(53);
    EXPECT_EQ(COMMONINI_ReadIniInt(kIniDeviceLogSwitch), 0);
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysParam& page = *dlg.GetParamPage();
        EXPECT_TRUE(page.GetDlgItem(CDlgSysParam::IDC_DEVICE_LOG)->IsWindowVisible());
        EXPECT_EQ(page.IsDlgButtonChecked(CDlgSysParam::IDC_DEVICE_LOG), BST_UNCHECKED);
        Check(page, CDlgSysParam::IDC_DEVICE_LOG, true);
        Save(page);
    });
    EXPECT_EQ(FileValue("CONFIG", "ShowDevLog"), "1");
    EXPECT_EQ(COMMONINI_ReadIniInt(53), alarmCount);  // the alarm count limit stays
    EXPECT_EQ(main.recordFileTypeUpdates, 1);
}

TEST_F(SettingsWindowTest, TheTopBarDialogsAreAskedFor) {
    CWnd topBar;
    topBar.Create(nullptr, QRect(0, 0, 10, 10), 0, WS_POPUP);
    // The page reaches the top bar through the main window, so the pointer is set before the
    // window opens. The bar already has its handle by then, which the spy below needs as well.
    main.topBar = &topBar;
    WriteProgram("Versions.ini", "[VERSIONS]\nClient=4096\n");  // edition bit 12
    fleetbase::CVersionsMgr::Instance().Load(Program() + "Versions.ini");
    uitest::MessageSpy spy(topBar.GetSafeHwnd());
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysParam& page = *dlg.GetParamPage();
        for (UINT id : {CDlgSysParam::IDC_PASSWORD, CDlgSysParam::IDC_ABOUT, CDlgSysParam::IDC_FUEL}) {
            EXPECT_TRUE(page.GetDlgItem(id)->IsWindowVisible());
            uitest::Click(page, id);
        }
    });
    std::vector<UINT> got;
    for (const auto& m : spy.messages())
        if (m.message >= 0x1409 && m.message <= 0x1411) got.push_back(m.message);
    EXPECT_EQ(got, (std::vector<UINT>{0x1409, 0x1410, 0x1411}));
    // The main window outlives this local bar, so its pointer is cleared before the bar is
    // destroyed.
    main.topBar = nullptr;
    topBar.DestroyWindow();
}

// ---- video page ---------------------------------------------------------------------

TEST_F(SettingsWindowTest, VideoPageChecksDelaysAndPolling) {
    struct Case {
        const char* lo;
        const char* hi;
        const char* poll;
        int tip;  // 0: saved
    };
    // Delays may be 2 to 20 seconds and polling 10 to 300. The pair 5 and 5 is in range but
    // refused with a message of its own, since the lower delay must lie below the upper. The pair
    // 21 and 8 breaks both rules and gets the range message, so the range is checked first.
    const Case cases[] = {
        {"2", "20", "10", 0},   {"5", "5", "30", 39023}, {"21", "8", "30", 39022},
        {"", "8", "30", 39022}, {"3", "21", "30", 39022}, {"3", "8", "9", 39038}, {"3", "8", "301", 39038},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lo) + "-" + c.hi + " " + c.poll);
        tips.clear();
        // Taken anew for each case, because the first case saves and changes the file that the
        // refused ones must leave alone.
        const std::string before = ConfigFile();
        Open([&](CDlgSystemSet& dlg) {
            uitest::Click(*dlg.GetFrame()->GetStrip(), 61001);
            uitest::RunPosted();
            CDlgSysVideo& page = *dlg.GetVideoPage();
            page.SetDlgItemText(CDlgSysVideo::IDC_DELAY_MIN, c.lo);
            page.SetDlgItemText(CDlgSysVideo::IDC_DELAY_MAX, c.hi);
            page.SetDlgItemText(CDlgSysVideo::IDC_POLL, c.poll);
            Save(page);
        });
        ASSERT_EQ(tips.size(), 1u);
        if (c.tip == 39023) {
            EXPECT_EQ(tips[0], Text(39023));
        } else if (c.tip == 39022) {
            // The placeholders are replaced as one piece of English wording. If the language file
            // words the range differently, nothing is replaced and the comparison fails although
            // the page is right.
            EXPECT_EQ(tips[0], Text(39022).replace("%d to %d", "2 to 20"));
        } else if (c.tip == 39038) {
            EXPECT_EQ(tips[0], Text(39038).replace("%d to %d", "10 to 300"));
        } else {
            EXPECT_EQ(tips[0], Text(10010));
            EXPECT_EQ(FileValue("CONFIG", "DELAYMINSEC"), c.lo);
            EXPECT_EQ(FileValue("CONFIG", "DELAYMAXSEC"), c.hi);
            EXPECT_EQ(FileValue("CONFIG", "POLLING"), c.poll);
            continue;
        }
        EXPECT_EQ(ConfigFile(), before);
    }
}

TEST_F(SettingsWindowTest, VideoPageRoundTripsThroughTheFile) {
    // The time starts at 0 so that picking 900 below is a real change. The count of preview tick
    // resets checked after the save depends on that.
    COMMONINI_WriteIniInt(33, 0);
    Open([&](CDlgSystemSet& dlg) {
        uitest::Click(*dlg.GetFrame()->GetStrip(), 61001);
        uitest::RunPosted();
        CDlgSysVideo& page = *dlg.GetVideoPage();
        ComboOf(page, CDlgSysVideo::IDC_STREAM).SetCurSel(1);
        // Entries are picked by their data, the time in seconds, and not by position, so the test
        // does not depend on the order of the list. A false result means that the time is not
        // offered, and going on would then save something else.
        ASSERT_TRUE(fdsettings::SelectByData(ComboOf(page, CDlgSysVideo::IDC_TALK_CLOSE), 600));
        ASSERT_TRUE(fdsettings::SelectByData(ComboOf(page, CDlgSysVideo::IDC_OPEN_CLOSE), 900));
        ASSERT_TRUE(fdsettings::SelectByData(ComboOf(page, CDlgSysVideo::IDC_IDLE_CLOSE), 3600));
        Check(page, CDlgSysVideo::IDC_SOUND, true);
        Check(page, CDlgSysVideo::IDC_WATERMARK, true);
        page.SetDlgItemText(CDlgSysVideo::IDC_POLL, "45");
        Save(page);
    });
    // the watermark notice before the saved notice
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0], Text(39070));
    EXPECT_EQ(tips[1], Text(10010));
    EXPECT_EQ(FileValue("CONFIG", "DRAGMAINSTREAM"), "1");
    // The key names have to match the file letter for letter, with these spellings. A tidier
    // spelling here would look up a different key.
    EXPECT_EQ(FileValue("CONFIG", "VOCIE_CLOSE"), "600");
    EXPECT_EQ(FileValue("CONFIG", "VIDEO_COLSE"), "900");
    EXPECT_EQ(FileValue("CONFIG", "VIDEO_AUTO_COLSE"), "3600");
    EXPECT_EQ(FileValue("CONFIG", "SOUND_OPEN"), "1");
    EXPECT_EQ(FileValue("WATER", "DATA_WATER"), "1");
    EXPECT_EQ(FileValue("CONFIG", "POLLING"), "45");
    EXPECT_EQ(main.previewTicksReset, 1);  // the close-after-opening time changed
    EXPECT_EQ(main.videoReapplied, 1);
    COMMONINI_Initialize();
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysVideo& page = *dlg.GetVideoPage();
        EXPECT_EQ(ComboOf(page, CDlgSysVideo::IDC_STREAM).GetCurSel(), 1);
        EXPECT_EQ(fdsettings::SelectedData(ComboOf(page, CDlgSysVideo::IDC_TALK_CLOSE), -1), 600);
        EXPECT_EQ(fdsettings::SelectedData(ComboOf(page, CDlgSysVideo::IDC_OPEN_CLOSE), -1), 900);
        EXPECT_EQ(fdsettings::SelectedData(ComboOf(page, CDlgSysVideo::IDC_IDLE_CLOSE), -1), 3600);
        EXPECT_EQ(page.IsDlgButtonChecked(CDlgSysVideo::IDC_SOUND), BST_CHECKED);
        EXPECT_EQ(page.GetDlgItemText(CDlgSysVideo::IDC_POLL), "45");
    });
}

TEST_F(SettingsWindowTest, APictureCountNotOfferedIsKeptUnlessChanged) {
    COMMONINI_WriteIniInt(80, 5);
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysVideo& page = *dlg.GetVideoPage();
        // A count of 5 has no entry, so the list falls back to its first one. The selection then
        // no longer tells what is stored, and the save must go by whether the operator changed it;
        // otherwise just opening and saving would replace the 5.
        EXPECT_EQ(ComboOf(page, CDlgSysVideo::IDC_COUNT).GetCurSel(), 0);
        Save(page);
    });
    EXPECT_TRUE(main.asked.empty());
    EXPECT_EQ(FileValue("VIEW_WND", "ShowBestViewNum"), "5");
    // another count asks the restart question and is stored whatever the answer
    answers = {IDCANCEL};
    Open([&](CDlgSystemSet& dlg) {
        uitest::Click(*dlg.GetFrame()->GetStrip(), 61001);
        uitest::RunPosted();
        CDlgSysVideo& page = *dlg.GetVideoPage();
        ComboOf(page, CDlgSysVideo::IDC_COUNT).SetCurSel(2);
        // SetCurSel raises no CBN_SELCHANGE, so the notification that an operator's pick would
        // bring is sent by hand: the control ID in the low word, the code in the high word and the
        // list's handle in lParam.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgSysVideo::IDC_COUNT, CBN_SELCHANGE),
                         LPARAM(page.GetDlgItem(CDlgSysVideo::IDC_COUNT)->GetSafeHwnd()));
        Save(page);
    });
    EXPECT_EQ(main.asked, std::vector<int>{2});  // the video page's own pending bit
    EXPECT_EQ(FileValue("VIEW_WND", "ShowBestViewNum"), "8");
    // Cancel kept the window open; it went by its close button, and the declined restart
    // does not happen (the count shows at the next start)
    EXPECT_FALSE(main.restarted);
}

TEST_F(SettingsWindowTest, HiddenCloseListsKeepTheStoredTimes) {
    // The value 8 is 1 shifted left by 3. In this edition the close lists are hidden and stay
    // empty.
    WriteProgram("Versions.ini", "[VERSIONS]\nClient=8\n");  // edition bit 3
    fleetbase::CVersionsMgr::Instance().Load(Program() + "Versions.ini");
    // Three different times, so that a mix-up between the keys would show and not just a lost
    // value.
    COMMONINI_WriteIniInt(32, 120);
    COMMONINI_WriteIniInt(33, 240);
    COMMONINI_WriteIniInt(34, 600);
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysVideo& page = *dlg.GetVideoPage();
        // An empty list has no selection to save. The save must pass over it, or the stored 600
        // would give way to whatever stands for no selection.
        EXPECT_EQ(ComboOf(page, CDlgSysVideo::IDC_TALK_CLOSE).GetCount(), 0);
        Save(page);
    });
    EXPECT_EQ(FileValue("CONFIG", "VIDEO_AUTO_COLSE"), "120");
    EXPECT_EQ(FileValue("CONFIG", "VIDEO_COLSE"), "240");
    EXPECT_EQ(FileValue("CONFIG", "VOCIE_CLOSE"), "600");
}

// ---- map page ------------------------------------------------------------------------

TEST_F(SettingsWindowTest, MapPageOffersTheBuiltInTypesAndReplacesAnUnknownOne) {
    ShowMap(true);
    // Type 2 is not among the built-in ones, which are 0, 1 and 3.
    COMMONINI_WriteIniInt(9, 2);
    Open([&](CDlgSystemSet& dlg) {
        CComboBox& types = ComboOf(*dlg.GetMapPage(), CDlgSysMap::IDC_TYPE);
        ASSERT_EQ(types.GetCount(), 3);
        EXPECT_EQ(types.GetItemData(0), 0u);
        EXPECT_EQ(types.GetItemData(1), 1u);
        // Position and value part ways here: the third entry stands for type 3. The later test
        // that selects entry 2 therefore finds "3" in the file.
        EXPECT_EQ(types.GetItemData(2), 3u);
        EXPECT_EQ(types.GetCurSel(), 0);
        // written before anything is saved
        EXPECT_EQ(FileValue("MAP", "MAPTYPE"), "0");
    });
    // The type changed in the file, but the page did that itself while opening. The restart
    // question belongs to a choice made by the operator.
    EXPECT_TRUE(main.asked.empty());
}

TEST_F(SettingsWindowTest, MapPageTakesTheTypesOfTheMapTypeFile) {
    ShowMap(true);
    // COUNT says how many MAP_ sections there are, numbered from 0, and each gives a caption and
    // the value to store. These types take the place of the three built-in ones instead of adding
    // to them.
    WriteProgram("MapType.ini", "[CONFIG]\nCOUNT=2\n[MAP_0]\nCaption_0=Roads\nVALUE=7\n[MAP_1]\nCaption_0=Sea\nVALUE=9\n");
    // The type file is in place before the registry is set up again, and the stored type is
    // written after that. Type 9 is the value of the second section, so entry 1 must be selected:
    // the match is by value, not by position.
    COMMONINI_Initialize();
    COMMONINI_WriteIniInt(9, 9);
    Open([&](CDlgSystemSet& dlg) {
        CComboBox& types = ComboOf(*dlg.GetMapPage(), CDlgSysMap::IDC_TYPE);
        ASSERT_EQ(types.GetCount(), 2);
        EXPECT_EQ(types.GetLBText(0), "Roads");
        EXPECT_EQ(types.GetCurSel(), 1);
    });
}

TEST_F(SettingsWindowTest, MapPageRoundTripsAndAsksOnlyForANewType) {
    ShowMap(true);
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysMap& page = *dlg.GetMapPage();
        uitest::Click(*dlg.GetFrame()->GetStrip(), 61002);
        uitest::RunPosted();
        ComboOf(page, CDlgSysMap::IDC_UNIT).SetCurSel(2);
        Check(page, CDlgSysMap::IDC_GPS_FIX, false);  // hidden, written all the same
        Save(page);
        EXPECT_TRUE(dlg.IsRunningModal());
    });
    EXPECT_TRUE(main.asked.empty());
    EXPECT_EQ(main.units, std::vector<int>{2});
    EXPECT_EQ(FileValue("CONFIG", "SPEEDUNIT"), "2");
    EXPECT_EQ(FileValue("MAP", "GPSFIX"), "0");
    // a new map type: the question with bit 3; OK closes the window and restarts
    answers = {IDOK};
    const int result = Open([&](CDlgSystemSet& dlg) {
        CDlgSysMap& page = *dlg.GetMapPage();
        EXPECT_EQ(ComboOf(page, CDlgSysMap::IDC_UNIT).GetCurSel(), 2);
        ComboOf(page, CDlgSysMap::IDC_TYPE).SetCurSel(2);
        Save(page);
        // The answer OK ends the modal loop from within Save, so the window is already on its way
        // out while the script is still running. After an ordinary save the same check gives true.
        EXPECT_FALSE(dlg.IsRunningModal());
    });
    EXPECT_NE(result, -1);
    // The number tells which setting asked for the restart: 1 is the language on the general page,
    // 2 the picture count on the video page and 3 the map type.
    EXPECT_EQ(main.asked, std::vector<int>{3});
    EXPECT_EQ(FileValue("MAP", "MAPTYPE"), "3");
    EXPECT_TRUE(main.restarted);
}

TEST_F(SettingsWindowTest, ASpeedUnitOutOfRangeInTheFileIsNotShownOrStored) {
    ShowMap(true);
    // The value is written straight into the file, past the registry's own functions, and then
    // read by setting the registry up again. Units run from 0 to 2, so 7 is shown as 0, and the
    // save puts that 0 in the file.
    WriteData("config.ini", "[CONFIG]\nSPEEDUNIT=7\n");
    COMMONINI_Initialize();
    Open([&](CDlgSystemSet& dlg) {
        CDlgSysMap& page = *dlg.GetMapPage();
        EXPECT_EQ(fdsettings::SelectedData(ComboOf(page, CDlgSysMap::IDC_UNIT), -1), 0);
        Save(page);
    });
    EXPECT_EQ(FileValue("CONFIG", "SPEEDUNIT"), "0");
}

// ---- the registry's ranges ---------------------------------------------------------

TEST_F(SettingsWindowTest, CheckedWritesRefuseValuesOutsideTheItemsRange) {
    struct Case {
        int item;
        int value;
        int stored;  // 1 written, 0 refused
    };
    const Case cases[] = {{31, 2, 1}, {31, 3, 0}, {31, -1, 0}, {80, 10, 1}, {80, 12, 0}, {92, 1000, 0},
                          {92, 180000, 1}, {81, 3600, 1}, {81, -1, 0}, {kIniDeviceLogSwitch, 2, 0},
                          {53, 500, 0}, {53, 1500, 1}, {43, 5, 1}};
    // Cases for the same item build on each other. Item 31 takes 2, and the refused 3 and -1 that
    // follow must both leave that 2 in place. This is why the value is read just before each write
    // and not once for the whole table.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + "=" + std::to_string(c.value));
        const int before = COMMONINI_ReadIniInt(c.item);
        EXPECT_EQ(COMMONINI_WriteIniIntChecked(c.item, c.value), c.stored);
        EXPECT_EQ(COMMONINI_ReadIniInt(c.item), c.stored ? c.value : before);
    }
    int lo = 0, hi = 0;
    // The result is 1 when the item has a range, and the bounds are filled in. Item 43 gives 0 as
    // it has none, and the checked write then takes the value as it is.
    EXPECT_EQ(COMMONINI_GetIniRange(kIniDeviceLogSwitch, lo, hi), 1);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(0, 1));
    EXPECT_EQ(COMMONINI_GetIniRange(43, lo, hi), 0);
}

}  // namespace
}  // namespace fdsettingstest

// ---- the embedded container ------------------------------------------------------------

namespace fdsettingstest {
namespace {

using fdsettings::CDlgSystemSetup;

// A page of another area: an empty child dialog of the given template.
class OtherPage : public CDialog {
public:
    // The comma expression registers the template and then yields the ID for the base class. This
    // has to happen in the initializer, because the base is constructed before the body runs and
    // the template should be known by then.
    explicit OtherPage(UINT templateId) : CDialog((Register(templateId), templateId), nullptr) {}
    static UINT Register(UINT id) {
        RegisterDialogTemplate({id, 200, 150, "", WS_CHILD, {}});
        return id;
    }
};

// The area that made the other pages: counts what the container asks of it.
class OtherPageActions final : public CDlgSystemSetup::IOtherPageActions {
public:
    void LoadFuelTable() override { ++fuelLoads; }
    void LayoutShield() override { ++shieldLayouts; }
    int fuelLoads = 0, shieldLayouts = 0;
};

class SettingsContainerTest : public SettingsWindowTest {
protected:
    void SetUp() override {
        SettingsWindowTest::SetUp();
        parent.Create(nullptr, QRect(0, 0, 900, 500), 0, WS_POPUP);
        parent.ShowWindow(SW_SHOW);
        CDlgSystemSetup::OtherPages others;
        others.linkage = &linkage;
        others.shield = &shield;
        others.fuel = &fuel;
        setup = std::make_unique<CDlgSystemSetup>(main, others, actions);
        // If this fails, the test body is skipped but TearDown still runs, with a setup object
        // that has no window. TearDown therefore checks the handle before it destroys anything.
        ASSERT_TRUE(setup->Create(CDlgSystemSetup::IDD, &parent));
        setup->MoveWindow(0, 0, 900, 500);
        setup->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        // The window goes first, then the object behind it, then the parent that held it, and only
        // after that the main window in the base fixture.
        if (setup && setup->GetSafeHwnd()) setup->DestroyWindow();
        setup.reset();
        parent.DestroyWindow();
        SettingsWindowTest::TearDown();
    }

    CWnd parent;
    OtherPage linkage{409}, shield{254}, fuel{357};
    OtherPageActions actions;
    // Declared after the pages and the actions it was given, so that it is destroyed before them
    // if it is still alive when the fixture ends.
    std::unique_ptr<CDlgSystemSetup> setup;
};

TEST_F(SettingsContainerTest, ShowsTheClientPagesAndThoseOfOtherAreas) {
    CDlgSystemSetMax& frame = *setup->GetFrame();
    // Without the map page the other areas' pages begin at key 2: linkage 2, shield 3, fuel 4. The
    // clicks on 61003 and 61004 below rely on that; with the map shown the numbers would move up
    // by one.
    const std::vector<int> captions = {39002, 39004, 30003, 81015, 27086};  // no map shown
    ASSERT_EQ(frame.GetPageCount(), int(captions.size()));
    for (size_t key = 0; key < captions.size(); ++key)
        EXPECT_EQ(frame.GetStrip()->GetTab(int(key))->GetCaption(), Text(captions[key]));
    // the frame over the whole container, the pages right of the strip to its edge
    EXPECT_EQ(frame.GetClientRect().size(), setup->GetClientRect().size());
    EXPECT_EQ(setup->GetParamPage()->GetWindowRect().right(), setup->GetWindowRect().right());
    // The spy is set up before the click, since the shield page gets this message when it is
    // shown. Exactly one is expected for one showing.
    uitest::MessageSpy shieldSpy(shield.GetSafeHwnd(), {0x3410});
    uitest::Click(*frame.GetStrip(), 61003);
    uitest::RunPosted();
    EXPECT_TRUE(shield.IsWindowVisible());
    EXPECT_EQ(shieldSpy.Of(0x3410).size(), 1u);
    uitest::Click(*frame.GetStrip(), 61004);
    uitest::RunPosted();
    EXPECT_TRUE(fuel.IsWindowVisible());
    EXPECT_FALSE(shield.IsWindowVisible());
    // The fuel table is asked for once, for the one time its page was shown. Building the
    // container and showing the shield page add nothing to the count.
    EXPECT_EQ(actions.fuelLoads, 1);
}

TEST_F(SettingsContainerTest, RelaysAChosenVehicleToTheLinkageAndFuelPages) {
    // Handle 0 ties the spy to no single window, so one spy sees the relay to both pages and keeps
    // their order. It would also catch a relay to the shield page, which must get none.
    uitest::MessageSpy spy(0, {fdsettings::kMsgVehicleRelay});
    setup->PostMessage(fdsettings::kMsgVehicleChosen, 0, 77);
    uitest::RunPosted();
    std::vector<HWND> got;
    for (const auto& m : spy.Of(fdsettings::kMsgVehicleRelay)) {
        EXPECT_EQ(m.lParam, 77);
        got.push_back(m.hwnd);
    }
    EXPECT_EQ(got, (std::vector<HWND>{linkage.GetSafeHwnd(), fuel.GetSafeHwnd()}));
}

// The container's general page shows what is stored when the container shows again: a
// value the settings window saved meanwhile is what a save here keeps, not the old one.
TEST_F(SettingsContainerTest, TheGeneralPageReadsTheStoredValuesWhenItShowsAgain) {
    CDlgSysParam& page = *setup->GetParamPage();
    setup->ShowWindow(SW_HIDE);  // another layout
    uitest::RunPosted();
    COMMONINI_WriteIniInt(67, 48);  // saved meanwhile in the settings window
    setup->ShowWindow(SW_SHOW);  // the settings layout again
    uitest::RunPosted();
    ASSERT_TRUE(page.IsWindowVisible());
    EXPECT_EQ(page.GetDlgItemText(CDlgSysParam::IDC_LOST_HOURS), QStringLiteral("48"));
    Save(page);
    EXPECT_EQ(COMMONINI_ReadIniInt(67), 48);
}

// The same for the video page: values saved meanwhile in the settings window (a
// polling period, the default stream, the sound switch) show when the container shows
// again, and a save here keeps them.
TEST_F(SettingsContainerTest, TheVideoPageReadsTheStoredValuesWhenItShowsAgain) {
    CDlgSysVideo& page = *setup->GetVideoPage();
    // The video tab is brought up first, so that it is the page in view when the container hides
    // and shows again.
    uitest::Click(*setup->GetFrame()->GetStrip(), 61001);
    uitest::RunPosted();
    ASSERT_TRUE(page.IsWindowVisible());
    setup->ShowWindow(SW_HIDE);
    uitest::RunPosted();
    COMMONINI_WriteIniInt(21, 120);
    COMMONINI_WriteIniInt(17, 1);
    // The switch is flipped from whatever it was, so the stored value surely differs from what the
    // page last showed. A fixed value could match the default and prove nothing.
    COMMONINI_WriteIniInt(63, COMMONINI_ReadIniInt(63) ? 0 : 1);
    const int sound = COMMONINI_ReadIniInt(63);
    setup->ShowWindow(SW_SHOW);
    uitest::RunPosted();
    EXPECT_EQ(page.GetDlgItemText(CDlgSysVideo::IDC_POLL), QStringLiteral("120"));
    EXPECT_EQ(ComboOf(page, CDlgSysVideo::IDC_STREAM).GetCurSel(), 1);
    EXPECT_EQ(page.IsDlgButtonChecked(CDlgSysVideo::IDC_SOUND) == BST_CHECKED, sound != 0);
    Save(page);
    EXPECT_EQ(COMMONINI_ReadIniInt(21), 120);
    EXPECT_EQ(COMMONINI_ReadIniInt(17), 1);
    EXPECT_EQ(COMMONINI_ReadIniInt(63), sound);
}

// Unsaved edits on the container's pages stay through tab switches inside it; when
// the container shows again (after another layout) every page shows what is stored.
TEST_F(SettingsContainerTest, UnsavedEditsStayThroughTabSwitchesAndGoWhenTheContainerShowsAgain) {
    CDlgSysParam& general = *setup->GetParamPage();
    CDlgSysVideo& video = *setup->GetVideoPage();
    CWnd& strip = *setup->GetFrame()->GetStrip();
    COMMONINI_WriteIniInt(67, 24);
    COMMONINI_WriteIniInt(21, 30);
    // Writing to the registry does not touch the controls. Hiding and showing the container makes
    // the pages load 24 and 30, which gives the unsaved edits below a known value to differ from.
    setup->ShowWindow(SW_HIDE);
    setup->ShowWindow(SW_SHOW);
    uitest::RunPosted();
    general.SetDlgItemText(CDlgSysParam::IDC_LOST_HOURS, QStringLiteral("12"));
    uitest::Click(strip, 61001);
    uitest::RunPosted();
    video.SetDlgItemText(CDlgSysVideo::IDC_POLL, QStringLiteral("77"));
    // The round visits general, video and general again, so both pages are hidden and shown at
    // least once. Both edits are checked after every step, including the one on the page that is
    // out of view.
    for (UINT tab : {61000u, 61001u, 61000u}) {
        uitest::Click(strip, tab);
        uitest::RunPosted();
        EXPECT_EQ(general.GetDlgItemText(CDlgSysParam::IDC_LOST_HOURS), QStringLiteral("12")) << tab;
        EXPECT_EQ(video.GetDlgItemText(CDlgSysVideo::IDC_POLL), QStringLiteral("77")) << tab;
    }
    // another layout, a save elsewhere, the settings layout again
    setup->ShowWindow(SW_HIDE);
    uitest::RunPosted();
    COMMONINI_WriteIniInt(67, 48);
    setup->ShowWindow(SW_SHOW);
    uitest::RunPosted();
    EXPECT_EQ(general.GetDlgItemText(CDlgSysParam::IDC_LOST_HOURS), QStringLiteral("48"));
    // The polling period was not stored by anyone meanwhile, yet the unsaved 77 is gone: the page
    // goes back to the stored 30. The hours go from the unsaved 12 to the newly stored 48.
    EXPECT_EQ(video.GetDlgItemText(CDlgSysVideo::IDC_POLL), QStringLiteral("30"));
}

TEST_F(SettingsContainerTest, ARestartAnsweredOkRestartsAndThePageStays) {
    answers = {IDOK};
    CDlgSysParam& page = *setup->GetParamPage();
    ComboOf(page, CDlgSysParam::IDC_LANG).SetCurSel(1);
    Save(page);
    EXPECT_EQ(main.asked, std::vector<int>{1});
    EXPECT_TRUE(main.restarted);
    // In the settings window an OK closes the window before the restart. The container is part of
    // the main window's layout, so it stays where it is.
    EXPECT_TRUE(setup->IsWindowVisible());
    // the save buttons sit 20 pixels in from the pages' corners
    setup->LayoutPages();
    // Both right edges and both bottom edges are inclusive, so the plain difference is the margin:
    // a page ending at 899 has its button ending at 879.
    const QRect p = page.GetWindowRect(), b = page.SaveButton().GetWindowRect();
    EXPECT_EQ(p.right() - b.right(), 20);
    EXPECT_EQ(p.bottom() - b.bottom(), 20);
    EXPECT_EQ(actions.shieldLayouts, 1) << "the shield page's area places its buttons";
}

}  // namespace
}  // namespace fdsettingstest
