/*
 * Turns the edition switches and the controls' template rectangles into a LoginSkin. The editions
 * are tested in a fixed order and the first match decides the whole look; with no match the skin
 * keeps its defaults, with an empty window size and no places. Editions 5 and 23 shift the
 * template's rectangles, while the others set fixed pixel positions, partly through Stack.
 * LoginEditions::Current reads the switches, so the computation itself depends on its two
 * arguments alone.
 */
#include "login_skin.h"

#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"

namespace fdapp {

using namespace portui;

namespace {
// Control ids of the dialog; the same values are the keys of the template map, of place and of
// hidden.
constexpr UINT kUserLabel = 1018, kUser = 1384, kPswLabel = 1019, kPsw = 1013, kSvrLabel = 1020, kSvr = 1096;
constexpr UINT kRemember = 1410, kAuto = 1411, kLogin = 1, kExit = 1003, kSettings = 1005, kMin = 1092, kClose = 1004;
constexpr int kSmallButton = 22;

// Looks up without inserting; an id the template lacks gives a null rectangle at (0, 0).
QRect At(const std::map<UINT, QRect>& r, UINT id) {
    auto it = r.find(id);
    return it == r.end() ? QRect() : it->second;
}

// Settings, minimise and close side by side at the top right, `margin` from the edges.
void TopRightButtons(LoginSkin& s, int width, int margin, bool withWindowButtons) {
    // Works from right to left, so close is outermost. For width 674 and margin 2 the buttons
    // start at 650, 626 and 602.
    int x = width - margin;
    for (UINT id : {kClose, kMin, kSettings}) {
        // A skipped button does not move x, so settings alone would take the corner.
        if (!withWindowButtons && id != kSettings) continue;
        x -= kSmallButton;
        s.place[id] = QRect(x, margin, kSmallButton, kSmallButton);
        x -= 2;
    }
}

// Label/field rows one under the other from (x, y), then the two check boxes `checkGap`
// below them side by side, then login and exit; returns the bottom.
int Stack(LoginSkin& s, int x, int y, int labelWidth, int fieldWidth, int gap, int checkGap,
          std::initializer_list<std::pair<UINT, UINT>> rows) {
    constexpr int rowHeight = 22, checkHeight = 16, buttonHeight = 30, buttonWidth = 100;
    for (auto [label, field] : rows) {
        // Three pixels lower and six shorter than the field, which centres the label on its row.
        s.place[label] = QRect(x, y + 3, labelWidth, rowHeight - 6);
        s.place[field] = QRect(x + labelWidth + 5, y, fieldWidth, rowHeight);
        y += rowHeight + gap;
    }
    // The loop leaves y one gap below the last row; this swaps that gap for checkGap. With y = 90,
    // two rows, gap 8 and checkGap 12, the last row ends at 142 and the check boxes start at 154.
    y += checkGap - gap;
    const int half = (labelWidth + 5 + fieldWidth) / 2;
    s.place[kRemember] = QRect(x, y, half, checkHeight);
    s.place[kAuto] = QRect(x + half, y, half, checkHeight);
    y += checkHeight + 12;
    // The buttons are aligned to the right end of the fields, not to x. Together they need 210
    // pixels, so in a narrower stack login starts left of the labels.
    const int right = x + labelWidth + 5 + fieldWidth;
    s.place[kExit] = QRect(right - buttonWidth, y, buttonWidth, buttonHeight);
    s.place[kLogin] = QRect(right - 2 * buttonWidth - 10, y, buttonWidth, buttonHeight);
    return y + buttonHeight;
}
}  // namespace

LoginEditions LoginEditions::Current() {
    LoginEditions e;
    e.e5 = COMMONVERSION_IsVersions(edition::kSkin5) != 0;
    e.e12 = COMMONVERSION_IsVersions(edition::kFramed) != 0;
    e.e18 = COMMONVERSION_IsVersions(edition::kFixedTop) != 0;
    e.e23 = COMMONVERSION_IsVersions(edition::kSkin23) != 0;
    e.e25 = COMMONVERSION_IsVersions(edition::kSkin25, edition::kSubDark) != 0;
    e.sub0 = COMMONVERSION_IsSubVersions(edition::kSubDark) != 0;
    return e;
}

LoginSkin ComputeLoginSkin(const LoginEditions& e, const std::map<UINT, QRect>& r) {
    LoginSkin s;
    if (e.e5) {
        s.window = QSize(1095, 678);
        // Integer thirds and quarters of the window: w = 365 and h = 169.
        const int w = s.window.width() / 3, h = s.window.height() / 4;
        auto shift = [&](UINT id, int dx, int dy, int taller) {
            QRect q = At(r, id).translated(dx, dy);
            // setHeight keeps the top edge, so the control grows downwards.
            q.setHeight(q.height() + taller);
            s.place[id] = q;
        };
        shift(kUserLabel, w - 20, h - 20, 3);
        shift(kUser, w - 20, h - 20, 3);
        // Each row moves nine pixels further down than the one above it (149, 158, 167), which
        // spreads the rows and makes room for the three pixels of extra height.
        shift(kPswLabel, w - 20, h - 11, 3);
        shift(kPsw, w - 20, h - 11, 3);
        shift(kSvrLabel, w - 20, h - 2, 3);
        shift(kSvr, w - 20, h - 2, 3);
        shift(kRemember, w - 20, h + 4, 0);
        shift(kAuto, w - 30, h + 4, 0);
        shift(kLogin, w - 100, h + 10, 0);
        shift(kExit, w - 85, h + 10, 0);
        TopRightButtons(s, s.window.width(), 0, true);
        s.boldTahoma = true;
        s.whiteChecks = s.whiteLabels = true;
    } else if (e.e12) {
        s.window = QSize(600, 300);
        s.centred = true;
        // All three label and field pairs share one line, each starting where the previous ends,
        // from x = 10 to 575.
        const int y = 180, rowH = 22;
        s.place[kUserLabel] = QRect(10, y + 3, 55, rowH - 6);
        s.place[kUser] = QRect(65, y, 110, rowH);
        s.place[kPswLabel] = QRect(175, y + 3, 65, rowH - 6);
        s.place[kPsw] = QRect(240, y, 110, rowH);
        s.place[kSvrLabel] = QRect(350, y + 3, 65, rowH - 6);
        s.place[kSvr] = QRect(415, y, 160, rowH);
        s.place[kRemember] = QRect(380, 220, 100, 16);
        s.place[kAuto] = QRect(480, 220, 100, 16);
        s.place[kExit] = QRect(480, 260, 100, 30);
        s.place[kLogin] = QRect(360, 260, 100, 30);
        s.hidden = {kSettings, kClose, kMin};
        s.loginExit = {QStringLiteral("dl_buttom_on.jpg"), QStringLiteral("dl_buttom_click.jpg"), {}, {}};
        s.whiteCaptions = true;
    } else if (e.e18 && e.sub0) {
        // This narrower case has to come before plain edition 18, which would otherwise match
        // first.
        s.window = QSize(450, 280);
        s.hidden = {kSvrLabel, kSvr, kClose, kMin};
        // The server controls are hidden here, so only two rows are stacked.
        Stack(s, 40, 90, 70, 220, 8, 12, {{kUserLabel, kUser}, {kPswLabel, kPsw}});
        s.place[kSettings] = QRect(450 - 10 - kSmallButton, 10, kSmallButton, kSmallButton);
        s.loginExit = {QStringLiteral("login_btn.jpg"), QStringLiteral("login_btn_over.jpg"), {}, {}};
        s.settings = {QStringLiteral("config_btn.jpg"), QStringLiteral("config_btn_over.jpg"), {}, {}};
        s.whiteCaptions = s.whiteChecks = s.whiteLabels = true;
        LoginDrawing t;
        t.textId = 65015;
        // The text area ends at 414, four pixels left of the settings button at 418.
        t.rect = QRect(450 - 10 - kSmallButton - 4 - 200, 10, 200, kSmallButton);
        t.colour = QColor(252, 127, 43);
        s.drawings.push_back(t);
    } else if (e.e18) {
        s.window = QSize(1366, 768);
        s.centred = true;
        s.hidden = {kClose, kMin};
        s.loginExit = {QStringLiteral("dlg_login_btn_dl.jpg"), QStringLiteral("dlg_login_btn_dl_over.jpg"),
                       QStringLiteral("dlg_login_btn_dl.jpg"), QStringLiteral("dlg_login_btn_dl_unenable.jpg")};
        s.whiteCaptions = s.whiteChecks = s.whiteLabels = true;
        // eight pictures in two columns, each with its caption below
        const std::pair<const char*, int> panel[] = {{"login_video.png", 81003}, {"login_speak.png", 81004},
                                                     {"login_GPS.png", 81005},   {"login_SYS.png", 81006},
                                                     {"login_alarm.png", 81007}, {"login_drive.png", 81008},
                                                     {"login_device.png", 81009}, {"login_report.png", 81010}};
        for (int i = 0; i < 8; ++i) {
            LoginDrawing d;
            d.picture = QString::fromLatin1(panel[i].first);
            d.textId = panel[i].second;
            // i % 2 picks the column and i / 2 the row: i = 5 lands at (413, 412). The steps of
            // 180 and 100 leave gaps of 20 and 10 between the cells.
            d.rect = QRect(233 + (i % 2) * 180, 212 + (i / 2) * 100, 160, 90);
            d.fontSize = 20;
            s.drawings.push_back(d);
        }
        // right of it: the login panel with the user picture and its title
        LoginDrawing bk;
        bk.picture = QStringLiteral("login_bk2.png");
        bk.rect = QRect(660, 200, 300, 280);
        // Added before the user picture and the title, whose rectangles lie inside this one, so
        // that drawing in list order puts them on top.
        s.drawings.push_back(bk);
        LoginDrawing user;
        user.picture = QStringLiteral("login_username.png");
        user.rect = QRect(680, 216, 24, 24);
        s.drawings.push_back(user);
        LoginDrawing title;
        title.textId = 35201;
        title.rect = QRect(712, 210, 200, 36);
        title.fontSize = 25;
        title.weight = 600;
        s.drawings.push_back(title);
        s.place[kSettings] = QRect(930, 216, kSmallButton, kSmallButton);
        // This stack spans x 680 to 940 and y 262 to 414, inside the panel picture's 660 to 960
        // and 200 to 480. Moving the panel means moving these numbers too.
        Stack(s, 680, 262, 70, 185, 7, 14, {{kUserLabel, kUser}, {kPswLabel, kPsw}, {kSvrLabel, kSvr}});
    } else if (e.e23) {
        s.window = QSize(674, 387);
        s.centred = true;
        // every control moves so that the user label's corner is at the centre
        const QRect label = At(r, kUserLabel);
        // The centre is (337, 193); a label at (40, 60) would give a shift of (297, 133) for every
        // control moved below.
        const QPoint by = QPoint(s.window.width() / 2, s.window.height() / 2) - label.topLeft();
        for (const auto& [id, rect] : r) {
            // These three do not follow the shift; TopRightButtons places them afterwards.
            if (id == kSettings || id == kMin || id == kClose) continue;
            s.place[id] = rect.translated(by);
        }
        // Has to follow the loop, because it adjusts the rectangles the loop has just stored.
        s.place[kLogin].translate(-78, 0);
        s.place[kExit].translate(-78, 0);
        TopRightButtons(s, s.window.width(), 2, true);
    } else if (e.e25) {
        s.window = QSize(582, 300);
        s.hidden = {kClose, kMin, 1588, 1589, 1590};
        s.loginExit = {QStringLiteral("login_btn.jpg"), QStringLiteral("login_btn_over.jpg"), {}, {}};
        // Replaces the default pair of settings pictures, so this button has no separate picture
        // for the pointer being over it.
        s.settings = {QStringLiteral("dlg_login_btn_sz.jpg"), {}, {}, {}};
        s.whiteCaptions = s.whiteChecks = s.whiteLabels = true;
        s.links = true;
        LoginDrawing title;
        title.textId = 35201;
        title.rect = QRect(400, 21, 125, 24);
        title.fontSize = 16;
        title.weight = 600;
        s.drawings.push_back(title);
        s.place[kSettings] = QRect(530, 17, kSmallButton, kSmallButton);
        Stack(s, 375, 65, 50, 145, 5, 10, {{kUserLabel, kUser}, {kPswLabel, kPsw}, {kSvrLabel, kSvr}});
    }
    return s;
}

}  // namespace fdapp
