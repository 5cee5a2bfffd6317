/*
 * Measures a message, sizes the box to it and turns the button or key used into a dialog result.
 * SetMsg has to come before the window is initialised, because OnInitDialog takes the size from it
 * and then lets PlaceButtons lay out the buttons in the resized window. The style number given to
 * the constructor decides the buttons shown, the caption of button 1 and the results of OnOK and
 * OnCancel, so a new style has to be handled in each of these places.
 */
#include "dlg_msg_tip.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "client/settings/lang_text.h"
#include "foundation/controls/global_font.h"
#include "foundation/controls/path_manager.h"
#include "port/codepage.h"

namespace fdclient {

using namespace portui;

// A piece of more than 100 counts as wrapped: 250 gives (250 + 99) / 100 = 3 lines and the full
// width of 100. Short or empty text keeps the smallest size, 30 by 3, and more than 50 lines are
// counted as 50.
MsgTipSize MeasureMsgTip(const QString& text) {
    MsgTipSize s;
    // lengths in bytes of the narrow text, as the platform's texts count them
    const QStringList pieces = text.split(QLatin1Char('\n'));
    int lines = 0;
    for (const QString& piece : pieces) {
        int len = static_cast<int>(port::WideToAnsi(piece.toStdWString()).size());
        // The carriage return of a CR LF pair takes no room, so it is not counted.
        if (piece.endsWith(QLatin1Char('\r'))) --len;
        if (len <= 100) {
            ++lines;
            s.width = std::max(s.width, len);
        } else {
            lines += (len + 99) / 100;
            s.width = 100;
        }
    }
    s.lines = std::clamp(lines, 3, 50);
    return s;
}

namespace {
UINT RegisterMsgTipTemplate() {
    static const bool once = [] {
        // The three buttons share one place here; PlaceButtons spreads out those the style uses.
        RegisterDialogTemplate({IDD_MSG_TIP, 200, 90, QString(), DS_POPUP_FRAMELESS, {
            {1, CtlKind::DefButton, QString(), 0, 0, 50, 14},
            {2, CtlKind::Button, QString(), 0, 0, 50, 14},
            {7, CtlKind::Button, QString(), 0, 0, 50, 14}}});
        return true;
    }();
    (void)once;
    return IDD_MSG_TIP;
}
}  // namespace

CDlgMsgTip::CDlgMsgTip(int style, CWnd* parent)
    : CDlgPopupBase(RegisterMsgTipTemplate(), parent), style_(style) {
    picture_.load(QString::fromStdString(fdui::CPathManager::Get().GetSkinPath()) + QStringLiteral("msg_tip.png"));
    MapCommand(7, [this] { EndDialog(IDNO); });
}

void CDlgMsgTip::SetMsg(const QString& text, const QString& caption) {
    size_ = MeasureMsgTip(text);
    text_ = text;
    caption_ = caption;
}

BOOL CDlgMsgTip::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    for (UINT id : {1u, 2u, 7u})
        if (CWnd* b = GetDlgItem(id)) b->ShowWindow(SW_HIDE);
    if (CWnd* b = GetDlgItem(1)) b->SetWindowText(LangText(style_ == 3 ? 10028 : 10001));
    if (CWnd* b = GetDlgItem(2)) b->SetWindowText(LangText(10003));
    if (CWnd* b = GetDlgItem(7)) b->SetWindowText(LangText(10029));
    SetWindowText(caption_);
    const QRect at = GetWindowRect();
    // Width 100 and 5 lines give 720 by 200; the smallest box is 300 by 174.
    MoveWindow(at.left(), at.top(), (size_.width + 20) * 6, size_.lines * 13 + 135);
    CenterWindow();
    PlaceButtons();
    return TRUE;
}

// Centres the style's buttons, 12 apart. The total includes a gap after the last button, which the
// + 12 takes out again: two buttons 75 wide in a client width of 300 give a total of 174 and start
// at 69, leaving 69 on the right too.
void CDlgMsgTip::PlaceButtons() {
    const QRect c = GetClientRect();
    std::vector<CWnd*> row;
    if (style_ == 1) row = {GetDlgItem(1), GetDlgItem(2)};
    else if (style_ == 3) row = {GetDlgItem(1), GetDlgItem(7), GetDlgItem(2)};
    else row = {GetDlgItem(1)};
    int total = 0;
    for (CWnd* b : row) total += b ? b->GetWindowRect().width() + 12 : 0;
    int x = (c.width() - total + 12) / 2;
    for (CWnd* b : row) {
        if (!b) continue;
        const QRect r = b->GetWindowRect();
        b->MoveWindow(x, c.height() - 12 - r.height(), r.width(), r.height());
        b->ShowWindow(SW_SHOW);
        x += r.width() + 12;
    }
}

void CDlgMsgTip::OnPaintEx(QPainter& dc) {
    const QRect c = GetClientRect();
    if (!picture_.isNull()) dc.drawImage(QPoint(c.left() + 50, c.top() + 70), picture_);
    if (text_.isEmpty()) return;
    dc.setFont(fdui::CGlobalFont::GetNormalFont()->qfont());
    dc.setPen(portui::ToQColor(fdui::CPathManager::Get().GetPopupTextColor()));  // the skin's, on its popup body
    // The margins match the size set in OnInitDialog: 75 above and 60 below make its 135, 100 left
    // and 20 right make its 20 * 6. Change them together, or the text no longer fits the measured
    // lines.
    QRect box(QPoint(c.left() + 100, c.top() + 75), QPoint(c.right() - 20, c.bottom() - 60));
    // the text from the platform is drawn as plain text, never interpreted
    dc.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs, text_);
}

void CDlgMsgTip::OnOK() { EndDialog(style_ == 3 || style_ == 4 ? IDYES : IDOK); }

// Styles 0 and 4 have a single button, so cancelling gives the same result as OnOK.
void CDlgMsgTip::OnCancel() {
    if (style_ == 0) EndDialog(IDOK);
    else if (style_ == 4) EndDialog(IDYES);
    else EndDialog(IDCANCEL);
}

// Both keys are taken before the base class sees them and answer as button 1 does.
BOOL CDlgMsgTip::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_SPACE)) {
        OnOK();
        return TRUE;
    }
    return CDlgPopupBase::PreTranslateMessage(msg);
}

}  // namespace fdclient
