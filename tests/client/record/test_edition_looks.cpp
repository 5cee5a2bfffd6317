// The recording page's panes by edition and the result pane's tabs: the tabs' captions
// fit their buttons; edition 18 draws the radios' captions itself in white beside
// narrowed radios; edition 12 places the condition pane's controls from the window
// position settings and writes the group headings itself; edition 20 searches by the
// vehicle's map objects and downloads into the object's folder.
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include "client/controls/xgroup_box.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/common_map.h"
#include "fleetbase/map/map_objects.h"
#include "port/ini.h"
#include "record_fixture.h"

using namespace fdrecord;
using rectest::RecordPage;

namespace {

class EditionLooks : public RecordPage {
protected:
    void TearDown() override {
        fleetbase::CVMgrMyMapInfomation::Instance().Clear();
        RecordPage::TearDown();
    }
    // The page made anew under `mask` (the editions are read as the panes start).
    void Reopen(long mask) {
        ClosePage();
        SetEditions(mask);
        OpenPage();
        uitest::RunPosted();
    }
    QRect RectIn(portui::CWnd& parent, portui::UINT id) {
        portui::CWnd* w = parent.GetDlgItem(id);
        if (!w) return {};
        QRect r = w->GetWindowRect();
        r.moveTopLeft(parent.ScreenToClient(r.topLeft()));
        return r;
    }
    // Whether the picture holds a pixel close to white inside `area`.
    static bool HasWhite(const QImage& img, const QRect& area) {
        for (int y = std::max(0, area.top()); y <= std::min(img.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(img.width() - 1, area.right()); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() > 230 && c.green() > 230 && c.blue() > 230) return true;
            }
        return false;
    }
};

// The result pane's tabs: a column left of the lists when the pane is high enough for
// the three captions running up their buttons, else a row above the lists with the
// captions across. Either way every caption is drawn whole and the tabs stay inside
// the pane.
TEST_F(EditionLooks, TabCaptionsFitTheirButtons) {
    for (const int height : {800, 400}) {  // the result pane is 30 % of the page's height
        page_->MoveWindow(0, 0, 1200, height);
        uitest::RunPosted();
        const QRect pane = Info().GetClientRect();
        const QRect t = RectIn(Info(), CDlgRecSearchInfo::IDC_TAB_TIMELINE),
                    f = RectIn(Info(), CDlgRecSearchInfo::IDC_TAB_FILES),
                    d = RectIn(Info(), CDlgRecSearchInfo::IDC_TAB_DOWNLOADS);
        const bool column = t.height() > t.width();
        if (height == 400) {
            EXPECT_FALSE(column) << "a pane of " << pane.height() << " px";
        }
        for (int view : {CDlgRecSearchInfo::kViewTimeLine, CDlgRecSearchInfo::kViewFiles,
                         CDlgRecSearchInfo::kViewDownloads}) {
            CRecTabButton& tab = Info().tab(view);
            const QRect r = tab.GetClientRect();
            const std::string caption = tab.caption().toStdString();
            EXPECT_FALSE(caption.empty());
            EXPECT_LE(tab.CaptionLength(), column ? r.height() : r.width()) << caption << " along the button";
            EXPECT_LE(tab.CaptionWidth(), column ? r.width() : r.height()) << caption << " across the button";
            // what is drawn: the caption runs along the button, whole, clear of its edges
            const QImage img = tab.widget()->grab().toImage();
            const QColor bg = img.pixelColor(0, 0);
            int left = img.width(), right = -1, top = img.height(), bottom = -1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue()) < 60)
                        continue;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            ASSERT_GE(right, 0) << caption << " is drawn";
            EXPECT_EQ(bottom - top > right - left, column) << caption << " runs along the button";
            EXPECT_GT(left, 0);
            EXPECT_LT(right, img.width() - 1);
            EXPECT_GT(top, 0);
            EXPECT_LT(bottom, img.height() - 1);
        }
        // side by side without overlapping, inside the pane, the lists beside or under them
        for (const QRect& r : {t, f, d}) EXPECT_TRUE(pane.contains(r)) << height;
        const QRect files = RectIn(Info(), CDlgRecSearchInfo::IDC_FILES);
        if (column) {
            EXPECT_LE(t.bottom(), f.top());
            EXPECT_LE(f.bottom(), d.top());
            EXPECT_GT(files.left(), t.right());
        } else {
            EXPECT_LE(t.right(), f.left());
            EXPECT_LE(f.right(), d.left());
            EXPECT_GT(files.top(), t.bottom());
        }
    }
}

// Without an edition of its own the group captions stand out from the pane they are
// written on (the skin's group colour is the pane's background colour).
TEST_F(EditionLooks, GroupCaptionsAreReadableOnThePane) {
    COMMONUI_Initialize(L"/nonexistent-style/");  // the skin's colours as shipped by default
    Reopen(0);
    const QColor background = portui::ToQColor(COMMONUI_GetUIColor(8));
    for (portui::UINT id : {CDlgRecSearchCondition::IDC_G_VEHICLE, CDlgRecSearchCondition::IDC_G_TIME,
                            CDlgRecSearchCondition::IDC_G_FILETYPE, CDlgRecSearchCondition::IDC_G_LOCATION}) {
        auto* group = dynamic_cast<CXGroupBox*>(Cond().GetDlgItem(id));
        ASSERT_NE(group, nullptr) << id;
        EXPECT_FALSE(group->GetWindowText().isEmpty()) << id;
        const QColor text = portui::ToQColor(group->GetTextColor());
        EXPECT_GT(std::abs(text.lightness() - background.lightness()), 100) << id;
    }
}

TEST_F(EditionLooks, Edition18DrawsTheRadioCaptionsInWhite) {
    Reopen(1L << 18);
    Cond().MoveWindow(0, 50, 285, 700);
    uitest::RunPosted();
    const QImage img = Cond().widget()->grab().toImage();
    for (const auto& [id, text] : CDlgRecSearchCondition::DrawnRadioCaptions()) {
        portui::CWnd* radio = Cond().GetDlgItem(id);
        ASSERT_NE(radio, nullptr);
        EXPECT_TRUE(Cond().GetDlgItemText(id).isEmpty()) << id;
        const QRect r = RectIn(Cond(), id);
        EXPECT_EQ(r.width(), 17) << id;
        if (!radio->IsWindowVisible()) continue;
        const QRect caption(r.left() + 17, r.top() + 2, 40, r.height());
        EXPECT_TRUE(HasWhite(img, caption)) << "caption of " << id << " is drawn in white";
    }
    // the radios still choose
    uitest::Click(Cond(), CDlgRecSearchCondition::IDC_RT_ALARM);
    EXPECT_EQ(Cond().recordType(), 1);
    auto* group = dynamic_cast<CXGroupBox*>(Cond().GetDlgItem(CDlgRecSearchCondition::IDC_G_TIME));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetTextColor(), portui::RGB(255, 255, 255));
}

TEST_F(EditionLooks, Edition12PlacesControlsFromTheWindowPositions) {
    const std::string file = program_.str() + "WinPos.ini";
    port::WriteProfileString("IDD_DLG_REC_SEARCH_CONDITION", "1127", "10,300,90,324", file);
    port::WriteProfileString("IDD_DLG_REC_SEARCH_CONDITION", "1133", "12,60,150,84", file);
    port::FlushProfileCache();
    Reopen(1L << 12);
    page_->MoveWindow(0, 0, 1200, 800);
    uitest::RunPosted();
    EXPECT_EQ(RectIn(Cond(), CDlgRecSearchCondition::IDC_SEARCH), QRect(QPoint(10, 300), QPoint(89, 323)));
    EXPECT_EQ(RectIn(Cond(), CDlgRecSearchCondition::IDC_VEHICLE), QRect(QPoint(12, 60), QPoint(149, 83)));
    // the headings are the pane's own: the group frames are hidden
    for (portui::UINT id : {CDlgRecSearchCondition::IDC_G_VEHICLE, CDlgRecSearchCondition::IDC_G_TIME,
                            CDlgRecSearchCondition::IDC_G_LOCATION, CDlgRecSearchCondition::IDC_G_FILETYPE,
                            CDlgRecSearchCondition::IDC_G_RECTYPE})
        EXPECT_FALSE(Cond().GetDlgItem(id)->IsWindowVisible()) << id;
    // the left column of edition 12 is 305 pixels wide
    EXPECT_EQ(Info().GetWindowRect().left() - page_->GetWindowRect().left(), 305);
}

TEST_F(EditionLooks, Edition20SearchesByMapObjectAndDownloadsIntoItsFolder) {
    _tagGPSMapMarker depot;
    depot.nID = 77;
    depot.nClass = 10;
    std::strcpy(depot.szName, "../Depot");  // an operator's name stays one folder
    std::strcpy(depot.szRemark, "D10");      // owned by the vehicle's device
    COMMONMYMAP_AddMapMarker(&depot);
    _tagGPSMapMarker other = depot;
    other.nID = 78;
    std::strcpy(other.szName, "Elsewhere");
    std::strcpy(other.szRemark, "D99");
    COMMONMYMAP_AddMapMarker(&other);
    Reopen(1L << 20);
    Cond().SetSearchDevice(fleetbase::VehicleId(1), -1);
    uitest::Click(Cond(), CDlgRecSearchCondition::IDC_RT_ALARM);
    EXPECT_EQ(Cond().GetDlgItemText(CDlgRecSearchCondition::IDC_G_ALARM), Tx(70217));
    auto* combo = static_cast<portui::CComboBox*>(Cond().GetDlgItem(CDlgRecSearchCondition::IDC_ALARM));
    ASSERT_EQ(combo->GetCount(), 1) << "only the objects of the vehicle's device";
    EXPECT_EQ(combo->GetItemData(0), 77u);
    // an object added meanwhile is there when the list drops down
    _tagGPSMapMarker yard = depot;
    yard.nID = 79;
    std::strcpy(yard.szName, "Yard");
    COMMONMYMAP_AddMapMarker(&yard);
    Cond().SendMessage(portui::WM_COMMAND, portui::MAKEWPARAM(CDlgRecSearchCondition::IDC_ALARM, portui::CBN_DROPDOWN),
                       portui::LPARAM(combo->m_hWnd));
    EXPECT_EQ(combo->GetCount(), 2);
    combo->SetCurSel(0);
    ASSERT_EQ(combo->GetItemData(0), 77u);

    ASSERT_TRUE(SearchAndWait());
    // the device matched the object; the alarm-kind bits do not drop its files
    ASSERT_GE(Info().results().size(), 2) << "both channels' alarm recordings";
    for (int i = 0; i < Info().results().size(); ++i) EXPECT_EQ(Info().results().At(i)->RecordType(), 1);
    int row = -1;
    for (int i = 0; i < Info().results().size(); ++i)
        if (Info().results().At(i)->file.nEndSecond - Info().results().At(i)->file.nBeginSecond <= 3600) row = i;
    ASSERT_GE(row, 0);
    fleetsim::Media2Switches slow;
    slow.downPaceMs = 50;
    media_->sessions().SetSwitches(slow);
    Info().SetMenuRow(row);
    uitest::ScriptNextModal(uitest::EndWith(portui::IDOK));
    Info().SendMessage(portui::WM_COMMAND, CDlgRecSearchInfo::ID_DOWNLOAD, 0);
    ASSERT_EQ(Info().queue().size(), 1);
    const std::string path = Info().queue().At(0)->localPath;
    const std::string folder = DownloadFolder();
    EXPECT_TRUE(port::IsUnder(folder, path)) << path;
    const std::string rest = path.substr(folder.size());
    EXPECT_EQ(rest.substr(0, rest.find('/')), port::CleanPathComponent("../Depot")) << path;
    media_->sessions().SetSwitches(fleetsim::Media2Switches{});
}

}  // namespace
