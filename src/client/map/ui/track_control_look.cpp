// The playback control's appearance: its picture buttons and their tips, the
// background picture, and the layouts of editions 12 and 18.
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <vector>

#include "dlg_pane_track_back_control.h"
#include "client/controls/fit_texts.h"
#include "client/shell/win_pos.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"
#include "foundation/controls/path_manager.h"
#include "foundation/language.h"

using namespace portui;

namespace {

struct ButtonLook {
    UINT id;
    const char* normal;
    const char* over;
    int tip;
};

// The play button shows the pause pictures while playing.
constexpr ButtonLook kPlayLook{1135, "track_control_play.jpg", "track_control_play_over.jpg", 39605};
constexpr ButtonLook kPauseLook{1135, "track_control_pause.jpg", "track_control_pause_over.jpg", 39606};
constexpr ButtonLook kButtons[] = {
    {1140, "track_control_pause.jpg", "track_control_pause_over.jpg", 39606},
    {1062, "track_control_stop.jpg", "track_control_stop_over.jpg", 39608},
    {1005, "Track_control_del.jpg", "Track_control_del_over.jpg", 39609},
    {1230, "Track_control_export.jpg", "Track_control_export_over.jpg", 35016},
    {1004, "Track_control_save.jpg", "Track_control_save_over.jpg", 69414},
    // edition 12 only
    {1090, "midiaplay1_buttom6-1.jpg", "midiaplay1_buttom6-1-1.jpg", 39605},
    {1091, "midiaplay1_buttom6-2.jpg", "midiaplay1_buttom6-2-1.jpg", 39606},
};
// The children the edition layouts place from the window position settings (all
// but the picture buttons of the row below).
constexpr UINT kChildren[] = {1249, 1133, 1043, 1326, 1325, 1015, 1327, 1324, 1322, 1313, 1316, 1319, 1000,
                              1312, 1089, 1014, 1369, 1366, 1367, 1410, 1298, 1364, 1406, 1330, 1407, 1140,
                              1090, 1091, 1251, 1003, 1318, 1368, 1250, 1328, 1329, 1323, 1070};
// The picture buttons, in the row order of the edition layouts.
constexpr UINT kButtonRow[] = {1135, 1062, 1005, 1230, 1004};

}  // namespace

namespace {

// The standard look in the column's width: the vehicle group, the span's rows (a
// label as wide as the widest of them and its fields beside it, or the fields on the
// next line when they do not fit beside it), the query buttons, then the playback
// group. Each text gets the width it needs; the picture buttons' row gets its line and
// is spread by PlaceButtonRow.
void FitStandardColumn(CWnd& pane, int cx) {
    constexpr int kMargin = 4, kInset = 6, kGap = 4, kRowGap = 5;
    auto wnd = [&](UINT id) { return pane.GetDlgItem(id); };
    auto shown = [&](UINT id) {
        CWnd* w = wnd(id);
        return w && w->widget() && !w->widget()->isHidden();
    };
    auto height = [&](UINT id) { return wnd(id) ? wnd(id)->GetWindowRect().height() : 0; };
    auto need = [&](UINT id) { return wnd(id) ? fdclient::TextNeedWidth(*wnd(id)) : 0; };
    auto place = [&](UINT id, int x, int y, int w) {
        if (CWnd* c = wnd(id)) c->MoveWindow(x, y, std::max(1, w), height(id));
    };
    const QFontMetrics fm(pane.widget() ? pane.widget()->font() : QFont());
    const int dateMin = fm.horizontalAdvance(QStringLiteral("0000-00-00")) + 34;
    const int timeMin = fm.horizontalAdvance(QStringLiteral("00:00:00")) + 34;
    const int fieldMin = 60;
    // one row of a label and its fields (a unit text takes its own width)
    struct Field {
        UINT id;
        int min;  // 0: a text as wide as it needs
    };
    auto labelled = [&](int& y, int left, int right, int labelWidth, UINT label, std::vector<Field> fields) {
        int fixed = 0, stretch = 0;
        for (const Field& f : fields) {
            fixed += (f.min ? f.min : need(f.id)) + kGap;
            if (f.min) ++stretch;
        }
        int rowHeight = 0;
        for (const Field& f : fields) rowHeight = std::max(rowHeight, height(f.id));
        int x = left + labelWidth + kGap;
        if (x + fixed - kGap > right) {  // the fields go under the label
            place(label, left, y, std::max(labelWidth, need(label)));
            y += height(label) + 2;
            x = left;
        } else {
            place(label, left, y + (rowHeight - height(label)) / 2, labelWidth);
        }
        const int extra = std::max(0, right - x - (fixed - kGap)) / std::max(1, stretch);
        for (const Field& f : fields) {
            const int w = f.min ? f.min + extra : need(f.id);
            place(f.id, x, y, std::min(w, right - x));
            x += w + kGap;
        }
        y += rowHeight + kRowGap;
    };
    const int width = std::max(40, cx - 2 * kMargin);
    const int left = kMargin + kInset, right = kMargin + width - kInset;
    int y = 3;
    // the vehicle group holds the vehicle list (PlaceVehicleList) under its title
    place(1249, kMargin, y, width);
    y += height(1249) + kRowGap;
    int labels = 0;
    for (UINT id : {1323u, 1070u, 1322u, 1319u}) labels = std::max(labels, need(id));
    labelled(y, kMargin + 4, right, labels, 1323, {{1326, dateMin}, {1325, timeMin}});
    labelled(y, kMargin + 4, right, labels, 1070, {{1327, dateMin}, {1324, timeMin}});
    labelled(y, kMargin + 4, right, labels, 1322, {{1313, fieldMin}, {1316, 0}});
    labelled(y, kMargin + 4, right, labels, 1319, {{1000, fieldMin}, {1312, 0}});
    // the query buttons side by side, or one under the other
    {
        const int half = (right - kMargin - 4 - kGap) / 2;
        const int a = std::max(half, need(1089)), b = std::max(half, need(1014));
        if (a + kGap + b <= right - kMargin - 4) {
            place(1089, kMargin + 4, y, a);
            place(1014, kMargin + 4 + a + kGap, y, b);
            y += std::max(height(1089), height(1014)) + kRowGap + 2;
        } else {
            place(1089, kMargin + 4, y, right - kMargin - 4);
            y += height(1089) + kGap;
            place(1014, kMargin + 4, y, right - kMargin - 4);
            y += height(1014) + kRowGap + 2;
        }
    }
    // the playback group
    const int groupTop = y;
    y += fm.height() + 4;
    // choices side by side while they fit
    auto choices = [&](std::initializer_list<UINT> ids) {
        int x = left, rowHeight = 0;
        const int column = (right - left) / 2;
        for (UINT id : ids) {
            if (!shown(id)) continue;
            const int w = std::min(right - left, need(id));
            if (x > left && x + w > right) {
                x = left;
                y += rowHeight + 2;
                rowHeight = 0;
            }
            place(id, x, y, w);
            rowHeight = std::max(rowHeight, height(id));
            x = x + w + kGap <= left + column ? left + column : x + w + kGap;
        }
        y += rowHeight + kRowGap;
    };
    choices({1366, 1367});
    choices({1410, 1298});
    const int sliderLabels = std::max(need(1364), need(1330));
    labelled(y, left, right, sliderLabels, 1364, {{1406, fieldMin}});
    labelled(y, left, right, sliderLabels, 1330, {{1407, fieldMin}});
    // the picture buttons' line (their places along it: PlaceButtonRow)
    int buttons = 0;
    for (UINT id : {1135u, 1140u, 1062u, 1005u, 1230u, 1004u}) {
        if (CWnd* b = wnd(id)) {
            const QRect r = b->GetWindowRect();
            const QPoint at = pane.ScreenToClient(r.topLeft());
            b->MoveWindow(at.x(), y, r.width(), r.height());
            buttons = std::max(buttons, r.height());
        }
    }
    y += buttons + kRowGap;
    labelled(y, left, right, need(1251), 1251, {{1003, fieldMin}, {1318, 0}});
    if (CWnd* g = wnd(1369)) g->MoveWindow(kMargin, groupTop, width, y - groupTop + 2);
}

std::string SkinFile(const char* name) { return fdui::CPathManager::Get().GetSkinPath() + name; }

QString Word(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

}  // namespace

void CDlgPaneTrackBackControl::SetupLook() {
    const bool e12 = COMMONVERSION_IsVersions(edition::kFramed) != 0, e18 = COMMONVERSION_IsVersions(edition::kFixedTop) != 0;
    tips_.AddButtonTips(this);
    auto make = [this](const ButtonLook& look) {
        auto button = std::make_unique<fdui::CCxButton>();
        if (!button->SubclassDlgItem(look.id, this)) return;
        const std::string n = SkinFile(look.normal), o = SkinFile(look.over);
        button->SetImages(n.c_str(), o.c_str());
        tips_.AddTool(button.get(), fdui::CTipSmart::PlainTextMarkup(Word(look.tip)));
        imageButtons_[look.id] = std::move(button);
    };
    make(kPlayLook);
    for (const ButtonLook& look : kButtons) make(look);
    for (UINT id : {1090u, 1091u})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(e12 ? SW_SHOW : SW_HIDE);
    if (e12)
        if (CWnd* speed = GetDlgItem(1406)) speed->ShowWindow(SW_HIDE);
    if (e18) {
        for (UINT id : {1089u, 1014u}) {
            auto button = std::make_unique<fdui::CCxTextButton>();
            if (!button->SubclassDlgItem(id, this)) continue;
            const std::string n = SkinFile("brix_btn_bk.jpg"), o = SkinFile("brix_btn_bk_over.jpg"),
                              d = SkinFile("brix_btn_bk_unenable.jpg");
            button->SetImages(n.c_str(), o.c_str(), o.c_str(), d.c_str());
            button->SetNormalTextColor(RGB(255, 255, 255));
            button->SetHoverTextColor(RGB(255, 255, 255));
            textButtons_.push_back(std::move(button));
        }
    }
    background_ = QImage(QString::fromStdString(SkinFile("track_control_bk.png")));
}

void CDlgPaneTrackBackControl::ShowPlayLook(bool playing) {
    auto it = imageButtons_.find(1135);
    if (it == imageButtons_.end()) return;
    const ButtonLook& look = playing ? kPauseLook : kPlayLook;
    const std::string n = SkinFile(look.normal), o = SkinFile(look.over);
    it->second->SetImages(n.c_str(), o.c_str());
    it->second->Invalidate();
    tips_.AddTool(it->second.get(), fdui::CTipSmart::PlainTextMarkup(Word(look.tip)));
}

QString CDlgPaneTrackBackControl::PlayTip() {
    const std::vector<CPPToolTip::ToolInfo>* tools = nullptr;
    if (auto it = imageButtons_.find(1135); it != imageButtons_.end())
        tools = tips_.ToolTip().ToolsOf(it->second->GetSafeHwnd());
    return tools && !tools->empty() ? tools->front().text : QString();
}

void CDlgPaneTrackBackControl::LayoutForEdition() {
    const bool e12 = COMMONVERSION_IsVersions(edition::kFramed) != 0, e18 = COMMONVERSION_IsVersions(edition::kFixedTop) != 0;
    if (!e12 && !e18) return;
    // every other child goes where the window position settings put it
    for (UINT id : kChildren) {
        CWnd* child = GetDlgItem(id);
        if (!child) continue;
        const WinPosRect r = GetWinPosRect("IDD_DLG_TRACKBACK_CONTROL", std::to_string(id));
        if (r == WinPosRect{}) continue;  // not configured: stays where it is
        child->MoveWindow(QRect(QPoint(int(r.left), int(r.top)), QPoint(int(r.right) - 1, int(r.bottom) - 1)));
    }
    PlaceVehicleList();
    // the picture buttons in a row below the playback group (12) or the progress label (18)
    CWnd* anchor = GetDlgItem(e12 ? 1369u : 1330u);
    if (!anchor) return;
    QRect a = anchor->GetWindowRect();
    a.moveTopLeft(ScreenToClient(a.topLeft()));
    int x = a.left();
    for (UINT id : kButtonRow) {
        CWnd* b = GetDlgItem(id);
        if (!b) continue;
        const QRect r = b->GetWindowRect();
        b->MoveWindow(QRect(x, a.bottom() + 6, r.width(), r.height()));
        x += r.width() + 4;
    }
}

void CDlgPaneTrackBackControl::PlaceButtonRow(int cx) {
    // editions 12 and 18 place the row from their window position settings
    if (COMMONVERSION_IsVersions(edition::kFramed) || COMMONVERSION_IsVersions(edition::kFixedTop)) return;
    if (cx > 0) {
        FitStandardColumn(*this, cx);
        PlaceVehicleList();
    }
    std::vector<CWnd*> row;
    int width = 0;
    for (UINT id : kButtonRow)
        if (CWnd* b = GetDlgItem(id)) {
            row.push_back(b);
            width += b->GetWindowRect().width();
        }
    if (row.empty() || cx <= 0) return;
    QRect first = row.front()->GetWindowRect();
    first.moveTopLeft(ScreenToClient(first.topLeft()));
    constexpr int kGap = 6, kEdge = 4;
    const int gaps = int(row.size()) - 1;
    const int gap = std::clamp((cx - 2 * kEdge - width) / std::max(1, gaps), 1, kGap);
    int x = std::clamp(first.left(), kEdge, std::max(kEdge, cx - kEdge - width - gaps * gap));
    for (CWnd* b : row) {
        const QRect r = b->GetWindowRect();
        b->MoveWindow(QRect(x, first.top(), r.width(), r.height()));
        x += r.width() + gap;
    }
    // the pause button stands in for play
    if (CWnd* pause = GetDlgItem(1140); pause && !row.empty()) {
        QRect play = row.front()->GetWindowRect();
        play.moveTopLeft(ScreenToClient(play.topLeft()));
        pause->MoveWindow(QRect(play.topLeft(), pause->GetWindowRect().size()));
    }
}

void CDlgPaneTrackBackControl::PlaceVehicleList() {
    CWnd* group = GetDlgItem(1249);
    if (!vehicles_ || !group) return;
    QRect g = group->GetWindowRect();
    g.moveTopLeft(ScreenToClient(g.topLeft()));
    vehicles_->MoveWindow(QRect(g.left() + 10, g.top() + 20, std::max(10, g.width() - 20), 24));
}

void CDlgPaneTrackBackControl::OnPaint(QPainter& dc) {
    if (background_.isNull()) {
        CDialog::OnPaint(dc);
        return;
    }
    dc.drawImage(GetClientRect(), background_);
}

BOOL CDlgPaneTrackBackControl::OnCtlColor(CTLCOLOR* cc, CWnd* control, UINT kind) {
    if (kind == CTLCOLOR_STATIC && cc && COMMONVERSION_IsVersions(edition::kFixedTop)) {
        cc->transparent = true;
        cc->textColor = QColor(255, 255, 255);
        return TRUE;
    }
    return CDialog::OnCtlColor(cc, control, kind);
}
