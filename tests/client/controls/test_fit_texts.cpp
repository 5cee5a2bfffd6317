// Dialogs from templates keep their texts whole: rows of a label and a field laid out
// by Qt layouts, and template rows whose texts grew (another language) moving along.
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include "client/controls/fit_texts.h"
#include "client/controls/form_layout.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;

constexpr UINT kTpl = 9200;
const QString kLong = QStringLiteral("Longest call time per month (minutes)");

// label 1001, edit 1002 on one row; label 1003 and edit 1004 on the next; OK (1) at the
// right edge; a template sized for short texts
DlgTemplate Template(UINT id) {
    return {id, 160, 80, QString(), DS_POPUP_FRAMELESS, {
        {1001, CtlKind::Static, QString(), 4, 4, 30, 10},
        {1002, CtlKind::Edit, QString(), 40, 4, 60, 12},
        {1003, CtlKind::Static, QString(), 4, 20, 30, 10},
        {1004, CtlKind::Edit, QString(), 40, 20, 60, 12},
        {1, CtlKind::DefButton, QStringLiteral("OK"), 120, 60, 36, 14}}};
}

QRect Place(CDialog& d, UINT id) { return d.GetDlgItem(id)->widget()->geometry(); }

void ExpectWholeAndApart(CDialog& d) {
    for (UINT label : {1001u, 1003u}) {
        EXPECT_GE(Place(d, label).width(), fdclient::TextNeedWidth(*d.GetDlgItem(label))) << label;
        // the field of the label's row starts after it
        EXPECT_GT(Place(d, label + 1).left(), Place(d, label).right()) << label;
    }
    for (UINT id : {1001u, 1002u, 1003u, 1004u, 1u})
        EXPECT_TRUE(d.widget()->rect().contains(Place(d, id))) << id;
}

TEST(FitTexts, TemplateRowsMoveAlongWithAGrownText) {
    uitest::App();
    CDialog d(Template(kTpl), nullptr);
    ASSERT_TRUE(d.Create(kTpl, nullptr));
    d.SetDlgItemText(1001, kLong);
    d.SetDlgItemText(1003, QStringLiteral("Port"));
    const QRect shortRow = Place(d, 1004);
    const int width = d.widget()->width();
    fdclient::FitTextsInRows(d);
    ExpectWholeAndApart(d);
    EXPECT_EQ(Place(d, 1004), shortRow);  // a row whose text fits stays
    EXPECT_GT(d.widget()->width(), width);
    // once fitted, a second call changes nothing
    const QRect fitted = Place(d, 1002);
    fdclient::FitTextsInRows(d);
    EXPECT_EQ(Place(d, 1002), fitted);
    d.DestroyWindow();
}

TEST(FitTexts, FormRowsFitTheirTextsAndHiddenRowsTakeNoRoom) {
    uitest::App();
    CDialog d(Template(kTpl + 1), nullptr);
    ASSERT_TRUE(d.Create(kTpl + 1, nullptr));
    d.SetDlgItemText(1001, kLong);
    d.SetDlgItemText(1003, QStringLiteral("Port"));
    fdclient::FormLayout form;
    form.top = 20;
    form.rows = {{1001, 1002}, {1003, 1004}};
    form.buttons = {1};
    fdclient::LayOutForm(d, form);
    d.ShowWindow(SW_SHOW);
    uitest::RunPosted();
    ExpectWholeAndApart(d);
    EXPECT_GE(Place(d, 1001).top(), form.top);
    // the fields share one column
    EXPECT_EQ(Place(d, 1002).left(), Place(d, 1004).left());
    // a hidden first row: the second moves up
    const int second = Place(d, 1003).top();
    d.GetDlgItem(1001)->ShowWindow(SW_HIDE);
    d.GetDlgItem(1002)->ShowWindow(SW_HIDE);
    fdclient::LayOutForm(d, form);
    uitest::RunPosted();
    EXPECT_LT(Place(d, 1003).top(), second);
    d.DestroyWindow();
}

}  // namespace
