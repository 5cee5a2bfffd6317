// Button tips of a dialog: which children get a tip and with what text.
#include <gtest/gtest.h>

#include "foundation/controls/button_st.h"
#include "foundation/controls/gui_check_box.h"
#include "foundation/controls/tip_smart.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;
using namespace uitest;
using namespace fdui;

constexpr UINT kDlg = 0x7F10;
enum : UINT { kPicture = 1700, kBound = 1701, kUnbound = 1702, kEmpty = 1703, kLabel = 1704, kCheck = 1705,
              kMarkup = 1706, kLater = 1707 };

class TipDialog : public CDialog {
public:
    TipDialog() : CDialog(kDlg, nullptr) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        picture.SubclassDlgItem(kPicture, this);
        bound.SubclassDlgItem(kBound, this);
        empty.SubclassDlgItem(kEmpty, this);
        check.SubclassDlgItem(kCheck, this);
        markup.SubclassDlgItem(kMarkup, this);
        return TRUE;
    }
    CButtonST picture;
    CButton bound;  // a plain button object of the program
    CButtonST empty;
    CGuiCheckBox check;
    CButtonST markup;
};

QString TipOf(CTipSmart& tips, CWnd& w) {
    const auto* list = tips.ToolTip().ToolsOf(w.GetSafeHwnd());
    if (!list || list->empty()) return QStringLiteral("<none>");
    return list->front().text;
}

TEST(TipSmart, EveryButtonObjectOfTheDialogGetsItsCaption) {
    App();
    RegisterDialogTemplate({kDlg, 200, 120, "Tips", WS_POPUP, {
        {kPicture, CtlKind::Button, "Snapshot", 4, 4, 40, 14},
        {kBound, CtlKind::Button, "Record", 50, 4, 40, 14},
        {kUnbound, CtlKind::Button, "Plain", 96, 4, 40, 14},
        {kEmpty, CtlKind::Button, "", 4, 24, 40, 14},
        {kLabel, CtlKind::Static, "Label", 50, 24, 40, 14},
        {kCheck, CtlKind::CheckBox, "Keep", 96, 24, 40, 14},
        {kMarkup, CtlKind::Button, "A<b>&B", 4, 44, 40, 14}}});
    TipDialog dlg;
    ASSERT_TRUE(dlg.Create(kDlg));
    CTipSmart tips;
    tips.AddButtonTips(&dlg);
    EXPECT_EQ(tips.Dialog(), &dlg);
    EXPECT_EQ(TipOf(tips, dlg.picture), QStringLiteral("Snapshot"));
    EXPECT_EQ(TipOf(tips, dlg.bound), QStringLiteral("Record"));
    EXPECT_EQ(TipOf(tips, dlg.empty), QString());  // an empty caption gives an empty tip
    EXPECT_EQ(TipOf(tips, dlg.check), QStringLiteral("Keep"));
    // captions are plain text: the markup's characters are escaped
    EXPECT_EQ(TipOf(tips, dlg.markup), QStringLiteral("A&lt;b&gt;&amp;B"));
    // template controls without a program object are passed over
    EXPECT_EQ(TipOf(tips, *dlg.GetDlgItem(kUnbound)), QStringLiteral("<none>"));
    EXPECT_EQ(TipOf(tips, *dlg.GetDlgItem(kLabel)), QStringLiteral("<none>"));

    // a button made afterwards has no tip until it is added
    CButtonST later;
    ASSERT_TRUE(later.Create(&dlg, QRect(100, 60, 40, 20), kLater, WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(TipOf(tips, later), QStringLiteral("<none>"));
    tips.AddTool(&later, QStringLiteral("<b>Later</b>"));
    EXPECT_EQ(TipOf(tips, later), QStringLiteral("<b>Later</b>"));
    // messages relayed to the tip do not disturb the dialog
    MSG msg;
    msg.hwnd = later.m_hWnd;
    msg.message = WM_MOUSEMOVE;
    tips.RelayEvent(&msg);
    later.DestroyWindow();
    dlg.DestroyWindow();
}

}  // namespace
