// The device search combo over a small fleet: typing searches (off the window's
// thread, the answer shown only for the text in the edit), the drop-down lists the
// whole fleet, choices go to the parent (also by Enter on a typed name), ids are found
// by name.
#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <chrono>
#include <cstring>
#include <thread>

#include "client/controls/dlg_dev_combobox.h"
#include "client/devtree/dialogs/dlg_db_search.h"
#include "fleetbase/common_settings.h"
#include "foundation/controls/path_manager.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;
using namespace uitest;

// Builds a vehicle with one device through the factory functions. The caller owns the returned
// handle and must delete it with COMMONFACTORYVEHI_DeleteObject, as SetUp does once the manager
// has been given the fleet. The identity serves for the vehicle and its device alike.
FleetHandle Vehicle(int id, const char* idno, const char* name) {
    const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
    _tagGPSDevInfo info;
    info.nID = id;
    // The texts used here are far shorter than 31 characters, so strncpy fills the rest with zeros
    // and leaves them terminated.
    std::strncpy(info.szIDNO, idno, 31);
    std::strncpy(info.szName, name, 31);
    info.nDevType = 1;
    COMMONVEHICLE_SetDevInfo(v, &info);
    COMMONVEHICLE_SetVehiIDNO(v, idno);
    _tagGPSVehiDevRelation r;
    // Vehicle 11 gets relation 110, so a relation's number cannot be mistaken for one of the
    // vehicle ids 11 to 14 the tests look for.
    r.nID = id * 10;
    std::strncpy(r.szDevIDNO, idno, 31);
    std::strncpy(r.szVehiIDNO, idno, 31);
    std::strcpy(r.szChnList, "1,2");
    r.nDevType = 1;
    r.ucMainDev = 1;
    const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
    COMMONDEV_SetDevRelationInfo(d, &r);
    COMMONVEHICLE_AddDevice(v, d);
    // Only the vehicle handle leaves this function; the device handle is released here, after the
    // vehicle was given the device.
    COMMONFACTORYDEV_DeleteObject(d);
    return v;
}

// Stands in for the pane around the box: it keeps both notifications in one list, so a test can
// check their order and number as well as the vehicle id carried in wParam.
class Host : public CWnd {
public:
    Host() {
        MapMessage(WM_DEVCOMBO_SELCHANGE, [this](WPARAM w, LPARAM) -> LRESULT {
            got.emplace_back(WM_DEVCOMBO_SELCHANGE, static_cast<int>(w));
            return 0;
        });
        MapMessage(WM_DEVCOMBO_SELENDOK, [this](WPARAM w, LPARAM) -> LRESULT {
            got.emplace_back(WM_DEVCOMBO_SELENDOK, static_cast<int>(w));
            return 0;
        });
    }
    std::vector<std::pair<UINT, int>> got;
};

// The device tree's search window as the search icon's list, as the wiring registers it.
struct SearchLists final : IVehicleSearchLists {
    // The registration is global, so it is tied to this object's life: a click on the icon finds a
    // maker only while a SearchLists exists, and later tests start without one.
    SearchLists() { RegisterVehicleSearchLists(this); }
    ~SearchLists() override { RegisterVehicleSearchLists(nullptr); }
    std::unique_ptr<IVehicleSearchList> MakeSearchList(CDlgDevCombobox& owner) override {
        return MakeDevSearchList(owner);
    }
};

// Sends the key straight to the given widget and returns after it was handled, so the test does
// not depend on which window has the focus.
void PressEnter(QWidget* to) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(to, &release);
}

class DevCombo : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before the first widget is made.
        App();
        fdui::CPathManager::SetAppDirForTesting(FD_PROGRAM_DIR "/");
        std::vector<FleetHandle> fleet = {Vehicle(11, "V11", "truck one"), Vehicle(12, "V12", "Bus (night) two"),
                                          Vehicle(13, "V13", "truck three"), Vehicle(14, "V14", "van four")};
        // The manager is filled before the box exists, so every test starts with the same four
        // vehicles.
        COMMONMGRVEHI_UpdateVehiInfo(fleet.data(), static_cast<int>(fleet.size()), nullptr, 0);
        for (FleetHandle v : fleet) COMMONFACTORYVEHI_DeleteObject(v);
        ASSERT_TRUE(host_.Create(nullptr, QRect(0, 0, 400, 200), 0, WS_POPUP));
        dlg_ = std::make_unique<CDlgDevCombobox>(&host_, &track_);
        ASSERT_TRUE(dlg_->Create(IDD_DLG_DEV_COMBOBOX, &host_));
        host_.widget()->show();
    }
    void TearDown() override {
        // The box goes first, while its parent, the track target and the fleet are all still
        // there. The manager is one for the whole process and is emptied so that no vehicle
        // reaches the next test.
        dlg_.reset();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
    }
    QComboBox* Box() { return qobject_cast<QComboBox*>(dlg_->Combo().widget()); }
    // The operator's edit; the search is asked, its answer not yet shown.
    void Edit(const QString& text) {
        // QLineEdit does not report setText as an edit by the user, so the handler is called by
        // hand on the next line.
        Box()->lineEdit()->setText(text);
        dlg_->OnEditChange();
    }
    // The edit and its answer shown.
    void Type(const QString& text) {
        Edit(text);
        // Waits for the search running off this thread, then delivers whatever is still posted. A
        // failed ASSERT here leaves only Type; the calling test goes on.
        ASSERT_TRUE(RunUntil([&] { return !dlg_->IsSearching(); })) << text.toStdString();
        RunPosted();
    }
    // The list's texts in the order shown, so comparisons check the sorting too.
    std::vector<QString> Entries() {
        std::vector<QString> out;
        for (int i = 0; i < dlg_->Combo().GetCount(); ++i) out.push_back(dlg_->Combo().GetLBText(i));
        return out;
    }

    // Declared before dlg_ because it is the box's parent window and has to outlive it.
    Host host_;
    std::unique_ptr<CDlgDevCombobox> dlg_;
    // the track playback pane the box hands its vehicle to
    struct TrackTarget final : ITrackVehicleTarget {
        std::vector<int>& out;
        explicit TrackTarget(std::vector<int>& o) : out(o) {}
        void SetTrackVehicle(fleetbase::VehicleId v) override { out.push_back(v.value); }
    };
    std::vector<int> tracked;
    // Needs `tracked` declared before it, as it keeps a reference to it. It is itself destroyed
    // before dlg_, which was given its address, so TearDown has to reset the box first.
    TrackTarget track_{tracked};
};

TEST_F(DevCombo, TypingListsMatchesSortedAndKeepsTheText) {
    Type(QStringLiteral("  truck "));
    EXPECT_EQ(Entries(), (std::vector<QString>{QStringLiteral("truck one(V11)"), QStringLiteral("truck three(V13)")}));
    EXPECT_TRUE(dlg_->Combo().IsDroppedDown());
    EXPECT_EQ(dlg_->Combo().GetWindowText(), QStringLiteral("truck"));
    // Position 5 is the end of "truck" after the spaces were cut, so the operator can go on typing
    // there.
    EXPECT_EQ(Box()->lineEdit()->cursorPosition(), 5);
    EXPECT_FALSE(dlg_->IsTyping());  // showing the list took the flag: the results stay
    dlg_->Combo().ShowDropDown(false);
}

TEST_F(DevCombo, NoMatchThenTheArrowListsTheWholeFleet) {
    Type(QStringLiteral("zzz"));
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(dlg_->Combo().IsDroppedDown());
    // With the flag still set, the drop-down below would leave the list as it is, as the test with
    // the emptied text shows.
    EXPECT_FALSE(dlg_->IsTyping());
    dlg_->OnDropDown();
    EXPECT_EQ(Entries().size(), 4u);
    EXPECT_EQ(Entries().front(), QStringLiteral("Bus (night) two(V12)"));  // sorted, letter case ignored
}

TEST_F(DevCombo, EmptiedTextKeepsTheFlagForOneDropDown) {
    Type(QString());
    EXPECT_TRUE(dlg_->IsTyping());
    // The first drop-down only uses up the flag and leaves the list empty; the second finds it
    // cleared and lists all four vehicles.
    dlg_->OnDropDown();
    EXPECT_TRUE(Entries().empty());
    dlg_->OnDropDown();
    EXPECT_EQ(Entries().size(), 4u);
}

TEST_F(DevCombo, ChoicesGoToTheParentAndTheTrackPane) {
    dlg_->OnDropDown();
    const int row = Box()->findText(QStringLiteral("van four(V14)"));
    ASSERT_GE(row, 0);
    // Setting the index from code does not send Qt's signal for a user's choice, so the two
    // handlers are called by hand, in the order a real choice gives.
    Box()->setCurrentIndex(row);
    dlg_->OnSelChange();
    dlg_->OnSelEndOk();
    EXPECT_EQ(host_.got, (std::vector<std::pair<UINT, int>>{{WM_DEVCOMBO_SELCHANGE, 14}, {WM_DEVCOMBO_SELENDOK, 14}}));
    // The pane hears of the vehicle once, although the parent got two messages.
    EXPECT_EQ(tracked, std::vector<int>{14});
    // the chosen text gives the stored id without a lookup; edited text is looked up
    EXPECT_EQ(dlg_->GetCurVehicleId(), fleetbase::VehicleId(14));
    dlg_->SetText(QStringLiteral("truck three(V13)"));
    EXPECT_EQ(dlg_->GetCurVehicleId(), fleetbase::VehicleId(13));
    // A name that no vehicle has gives -1, not the id of the vehicle chosen before.
    dlg_->SetText(QStringLiteral("nobody"));
    EXPECT_EQ(dlg_->GetCurVehicleId(), fleetbase::VehicleId(-1));
}

TEST_F(DevCombo, NamesAreCutAtTheFirstOrLastParenthesis) {
    dlg_->SetText(QStringLiteral("Bus (night) two(V12)"));
    // The name ends at the first parenthesis, and the space before it stays. The id lookup cuts at
    // the last one, so a name with parentheses of its own is still found.
    EXPECT_EQ(dlg_->GetDevName(), QStringLiteral("Bus "));
    EXPECT_EQ(dlg_->GetCurVehicleId(), fleetbase::VehicleId(12));  // looked up as "Bus (night) two"
    EXPECT_EQ(Box()->lineEdit()->cursorPosition(), 0) << "a name set by the program shows from its start";
}

TEST_F(DevCombo, FocusLossKeepsTheTextAndEmptiesTheList) {
    // Fills the list first, so that the count of 0 below shows it was emptied and not merely never
    // filled.
    dlg_->OnDropDown();
    dlg_->SetText(QStringLiteral("truck o"));
    dlg_->OnKillFocusCombo();
    EXPECT_EQ(dlg_->Combo().GetCount(), 0);
    EXPECT_EQ(dlg_->Combo().GetWindowText(), QStringLiteral("truck o"));
}

TEST_F(DevCombo, SetCurDevIdTellsTheParent) {
    // No vehicle of the fleet has id 77: the number is passed on to the parent without being
    // looked up.
    dlg_->SetCurDevID(fleetbase::VehicleId(77));
    EXPECT_EQ(host_.got, (std::vector<std::pair<UINT, int>>{{WM_DEVCOMBO_SELCHANGE, 77}}));
}

// Made without the fixture: there is no fleet and no track target, only a box on a host.
TEST(DevComboIcon, ClickOnTheSearchIconShowsTheSearchList) {
    App();
    fdui::CPathManager::SetAppDirForTesting(FD_PROGRAM_DIR "/");
    Host host;
    ASSERT_TRUE(host.Create(nullptr, QRect(0, 0, 400, 200), 0, WS_POPUP));
    CDlgDevCombobox dlg(&host);
    ASSERT_TRUE(dlg.Create(IDD_DLG_DEV_COMBOBOX, &host));
    host.widget()->show();
    ASSERT_TRUE(dlg.IsIconShown());
    (void)Render(dlg);
    const QRect icon = dlg.GetIconRect();
    ASSERT_FALSE(icon.isEmpty());
    // The combo gives up 20 pixels on the right and the icon starts 4 after it, so in a box of
    // width W the combo is W - 20 wide and the icon begins at W - 16.
    EXPECT_EQ(icon.left(), dlg.Combo().GetClientRect().width() + 4);
    EXPECT_EQ(dlg.Combo().GetClientRect().width(), dlg.GetClientRect().width() - 20);
    // without the device tree's maker (no session) the icon opens nothing
    dlg.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(icon.center().x(), icon.center().y()));
    EXPECT_EQ(dlg.GetSearchList(), nullptr);
    // Registered after the box was made, and the same click now works: the maker is looked up at
    // the click, not when the box is created.
    SearchLists lists;
    dlg.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(icon.center().x(), icon.center().y()));
    ASSERT_NE(dlg.GetSearchList(), nullptr);
    EXPECT_TRUE(dlg.GetSearchList()->IsWindowVisible());
    // Nothing was chosen, so the list is still open and is hidden by hand.
    dlg.GetSearchList()->ShowWindow(SW_HIDE);
}

TEST_F(DevCombo, SearchListHandsItsChoiceToTheCombo) {
    SearchLists lists;
    (void)Render(*dlg_);
    const QRect icon = dlg_->GetIconRect();
    dlg_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(icon.center().x(), icon.center().y()));
    // The box knows its list only by the interface; the cast gives access to the search window's
    // own methods and is null if another kind of list was made.
    auto* search = dynamic_cast<CDlgDBSearch*>(dlg_->GetSearchList());
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->IsWindowVisible());
    search->SetDlgItemText(1004, QStringLiteral("van"));  // the vehicle's name or plate
    // The results are read straight after this call, without the waiting that the box's own search
    // needs.
    search->Search();
    ASSERT_EQ(search->GetResultCount(), 1);
    search->ChooseRow(0);
    EXPECT_FALSE(search->IsWindowVisible());
    // The combo gets the bare identity, not the "van four(V14)" form its own list uses.
    EXPECT_EQ(dlg_->Combo().GetWindowText(), QStringLiteral("V14"));
    // A choice in the search window sends only the change message; no WM_DEVCOMBO_SELENDOK
    // follows.
    EXPECT_EQ(host_.got, (std::vector<std::pair<UINT, int>>{{WM_DEVCOMBO_SELCHANGE, 14}}));
    // shown again: emptied first
    dlg_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(icon.center().x(), icon.center().y()));
    // `search` still points to the window of the first click: it was hidden after the choice and
    // is shown again, not made anew.
    EXPECT_EQ(search->GetResultCount(), 0);
    EXPECT_EQ(search->GetDlgItemText(1004), QString());
}

// What a typed text lists (names, identities, any letter case; spaces around cut).
TEST_F(DevCombo, TypedTextsListTheVehiclesTheyName) {
    // A text matches anywhere in a name or identity: "o" finds three vehicles but not "truck
    // three(V13)", which has none. " (night" is searched as "(night" once its leading space is
    // cut.
    const struct {
        const char* text;
        std::vector<QString> listed;
    } cases[] = {
        {"truck", {QStringLiteral("truck one(V11)"), QStringLiteral("truck three(V13)")}},
        {"TRUCK T", {QStringLiteral("truck three(V13)")}},
        {"v12", {QStringLiteral("Bus (night) two(V12)")}},
        {" (night", {QStringLiteral("Bus (night) two(V12)")}},
        {"o", {QStringLiteral("Bus (night) two(V12)"), QStringLiteral("truck one(V11)"), QStringLiteral("van four(V14)")}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        Type(QString::fromUtf8(c.text));
        EXPECT_EQ(Entries(), c.listed) << c.text;
        EXPECT_EQ(dlg_->Combo().IsDroppedDown(), !c.listed.empty()) << c.text;
        // Closed after each case, so that the next one starts without an open list; "zzz" expects
        // it to stay shut.
        dlg_->Combo().ShowDropDown(false);
    }
}

// An answer that comes after the text changed is never shown: the list only ever
// shows the answer of the text in the edit.
TEST_F(DevCombo, ALateAnswerOfAnEarlierTextNeverReplacesTheCurrentOne) {
    // Clears what SetUp left in the queue; otherwise the wait below could take an older message
    // for the answer to "truck".
    RunPosted();
    std::vector<std::vector<QString>> shown;
    // Records the list at every model reset, so an answer shown for only a moment would be caught
    // as well.
    QObject::connect(Box()->model(), &QAbstractItemModel::modelReset, Box(), [&] { shown.push_back(Entries()); });
    Edit(QStringLiteral("truck"));
    // the answer for "truck" is ready and on its way before the text changes
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (PendingPostedMessages() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    // The loop above yields instead of running events, because handling them would deliver the
    // answer that has to stay in the queue until the text has changed.
    ASSERT_GT(PendingPostedMessages(), 0);
    Edit(QStringLiteral("van"));
    ASSERT_TRUE(RunUntil([&] { return !dlg_->IsSearching(); }));
    RunPosted();
    EXPECT_EQ(Entries(), std::vector<QString>{QStringLiteral("van four(V14)")});
    // Exactly one filling, with the van: the queued answer for "truck" was dropped on delivery,
    // not shown and then replaced.
    EXPECT_EQ(shown, (std::vector<std::vector<QString>>{{QStringLiteral("van four(V14)")}}));

    // the focus leaving drops the answer of the text typed before
    dlg_->Combo().ShowDropDown(false);
    shown.clear();
    Edit(QStringLiteral("truck"));
    // SetText starts no search of its own, so the search for "truck" is the one outstanding when
    // the focus leaves.
    dlg_->SetText(QStringLiteral("zzz"));
    dlg_->OnKillFocusCombo();  // the focus leaves: no list
    RunPosted();
    EXPECT_EQ(Entries(), std::vector<QString>{});
    // Checked without waiting for the worker: losing the focus ends the search as far as the box
    // is concerned.
    EXPECT_FALSE(dlg_->IsSearching());
    EXPECT_FALSE(dlg_->Combo().IsDroppedDown());
}

// Enter on a text that names one listed vehicle chooses it as Down and Enter do;
// Enter on a text that names none or several chooses nothing.
TEST_F(DevCombo, EnterOnATypedNameChoosesItsVehicle) {
    // Only a whole name chooses, in any letter case. "van fou" lists a single vehicle but is not
    // its full name, so it chooses nothing, just like "truck", which is part of two names.
    const struct {
        const char* text;
        int chosen;  // 0: none
        const char* after;
    } cases[] = {
        {"truck one", 11, "truck one(V11)"},
        {"TRUCK ONE", 11, "truck one(V11)"},
        {"Bus (night) two", 12, "Bus (night) two(V12)"},
        {"truck", 0, "truck"},
        {"van fou", 0, "van fou"},
    };
    for (const auto& c : cases) {
        // All cases share one box and host, so the records of the case before are dropped first.
        host_.got.clear();
        tracked.clear();
        Type(QString::fromUtf8(c.text));
        PressEnter(Box()->lineEdit());
        RunPosted();
        const std::vector<std::pair<UINT, int>> told =
            c.chosen ? std::vector<std::pair<UINT, int>>{{WM_DEVCOMBO_SELCHANGE, c.chosen}, {WM_DEVCOMBO_SELENDOK, c.chosen}}
                     : std::vector<std::pair<UINT, int>>{};
        EXPECT_EQ(host_.got, told) << c.text;
        EXPECT_EQ(tracked, c.chosen ? std::vector<int>{c.chosen} : std::vector<int>{}) << c.text;
        // A choice replaces the typed text by the full entry, with the vehicle's own letter case;
        // without a choice the typed text stays.
        EXPECT_EQ(Box()->lineEdit()->text(), QString::fromUtf8(c.after)) << c.text;
        if (c.chosen) {
            EXPECT_FALSE(dlg_->Combo().IsDroppedDown()) << c.text;
            EXPECT_EQ(dlg_->GetCurVehicleId(), fleetbase::VehicleId(c.chosen)) << c.text;
        }
        dlg_->Combo().ShowDropDown(false);
    }
}

// Edit is used instead of Type so that Enter comes while the search is open. The box has to
// remember it and choose once the answer arrives.
TEST_F(DevCombo, EnterBeforeTheAnswerChoosesWhenItComes) {
    Edit(QStringLiteral("van four"));
    PressEnter(Box()->lineEdit());
    // No events have run since Enter, so the answer cannot have been delivered yet and nothing may
    // have been told.
    EXPECT_TRUE(host_.got.empty());
    ASSERT_TRUE(RunUntil([&] { return !dlg_->IsSearching(); }));
    RunPosted();
    EXPECT_EQ(host_.got, (std::vector<std::pair<UINT, int>>{{WM_DEVCOMBO_SELCHANGE, 14}, {WM_DEVCOMBO_SELENDOK, 14}}));
    EXPECT_FALSE(dlg_->Combo().IsDroppedDown());
}

// In the shown list Enter on a row the operator moved to chooses that row.
TEST_F(DevCombo, DownAndEnterInTheListStillChooseTheRow) {
    Type(QStringLiteral("truck"));
    ASSERT_TRUE(dlg_->Combo().IsDroppedDown());
    // While the list is open the keys belong to its view, so both go there and not to the edit.
    QAbstractItemView* view = Box()->view();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(view, &down);
    // The row is read back because Down may land on either entry, depending on which row was
    // current when the list opened.
    const QString row = view->currentIndex().data().toString();
    ASSERT_FALSE(row.isEmpty());
    PressEnter(view);
    RunPosted();
    ASSERT_FALSE(host_.got.empty());
    const int id = row == QStringLiteral("truck one(V11)") ? 11 : 13;
    // Only the last message is compared, as moving through the rows may tell the parent of changes
    // before the choice.
    EXPECT_EQ(host_.got.back(), (std::pair<UINT, int>{WM_DEVCOMBO_SELENDOK, id})) << row.toStdString();
}

}  // namespace
