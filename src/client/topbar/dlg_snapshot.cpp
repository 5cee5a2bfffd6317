/*
 * Shows one captured picture and lets the user step to other rows, change the view, open the
 * folder and print. SaveToCaptureFolder files the capture and gives the resulting path to
 * SetPicture, which loads the image and recomputes drawRect_. Painting uses that rectangle
 * directly and printing takes its proportions from it, so the view mode also shapes the printout.
 * The vehicle and channel must be set before the caption is updated or the picture is filed, since
 * both look them up at that moment.
 */
#include "dlg_snapshot.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "topbar_templates.h"
#include "topbar_texts.h"
#include "shell_open.h"
#include "snapshot_files.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/controls/resource_table.h"
#include "port/codepage.h"

namespace fdtopbar {

using namespace portui;

namespace {
constexpr int kIniPrintNotes = 93, kIniCtrlBtn = 97, kIniImgPath = 23;
}

CDlgSnapshot::CDlgSnapshot(CWnd* parent) : CDlgPopupBase(TopbarTemplate(IDD_SNAPSHOT), parent) {
    MapCommand(1097, [this] { OnOpenFolder(); });
    MapCommand(1052, [this] { OnPrint(); });
    // Link must have run before an arrow can be pressed, as both commands go straight to rows_.
    // The left arrow carries id 1004 and steps to the row below; the right one carries 1217 and
    // steps to the row above.
    MapCommand(1004, [this] { rows_->StepRow(+1); });
    MapCommand(1217, [this] { rows_->StepRow(-1); });
    MapCommand(1410, [this] {
        auto* box = dynamic_cast<CButton*>(GetDlgItem(1410));
        COMMONINI_WriteIniInt(kIniPrintNotes, box && box->GetCheck() ? 1 : 0);
    });
    MapCommand(1411, [this] {
        auto* box = dynamic_cast<CButton*>(GetDlgItem(1411));
        const bool on = box && box->GetCheck();
        left_.ShowWindow(on ? SW_SHOW : SW_HIDE);
        right_.ShowWindow(on ? SW_SHOW : SW_HIDE);
        COMMONINI_WriteIniInt(kIniCtrlBtn, on ? 1 : 0);
    });
    // Mode 0 stretches the picture over the frame, mode 3 keeps its proportions. The ids are those
    // of the context menu in OnRButtonDown.
    MapCommand(32910, [this] { SetViewMode(0); });
    MapCommand(33262, [this] { SetViewMode(3); });
}

CDlgSnapshot::~CDlgSnapshot() = default;

int CDlgSnapshot::OnCreateEx(void* params) {
    CDlgPopupBase::OnCreateEx(params);
    // The arrows are made in code at provisional places, and OnSizeEx centres them on the frame.
    // They have to exist before OnInitDialog shows or hides them by the stored setting.
    left_.Create(this, QRect(30, 0, 64, 64), 1004, WS_CHILD | WS_VISIBLE);
    right_.Create(this, QRect(0, 0, 64, 64), 1217, WS_CHILD | WS_VISIBLE);
    left_.SetIcons(fdui::LoadResourceImage(385), fdui::LoadResourceImage(387));
    right_.SetIcons(fdui::LoadResourceImage(386), fdui::LoadResourceImage(388));
    left_.SetFlat(0);
    right_.SetFlat(0);
    return 0;
}

BOOL CDlgSnapshot::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    folder_.SubclassDlgItem(1097, this);
    print_.SubclassDlgItem(1052, this);
    folder_.SetWindowText(Text(39010));
    print_.SetWindowText(Text(65004));
    if (CWnd* c = GetDlgItem(1410)) c->SetWindowText(Text(84604));
    if (CWnd* c = GetDlgItem(1411)) c->SetWindowText(Text(69602));
    if (auto* box = dynamic_cast<CButton*>(GetDlgItem(1410))) box->SetCheck(COMMONINI_ReadIniInt(kIniPrintNotes) ? 1 : 0);
    const bool arrows = COMMONINI_ReadIniInt(kIniCtrlBtn) != 0;
    if (auto* box = dynamic_cast<CButton*>(GetDlgItem(1411))) box->SetCheck(arrows ? 1 : 0);
    left_.ShowWindow(arrows ? SW_SHOW : SW_HIDE);
    right_.ShowWindow(arrows ? SW_SHOW : SW_HIDE);
    // Created without WS_VISIBLE, so it stays hidden; with this dialog as its owner, printing
    // comes back to OnPrintPage.
    printWnd_.Create(this, QRect(0, 0, 1, 1), 200, WS_CHILD);
    printWnd_.SetOwner(this);
    CalcDrawRect();
    UpdateCaption();
    return TRUE;
}

void CDlgSnapshot::OnSizeEx(UINT type, int cx, int cy) {
    CDlgPopupBase::OnSizeEx(type, cx, cy);
    // The frame is fixed at 470 by 300 from (10, 30), so y is 30 + (300 - 64) / 2 = 148 and the
    // right arrow stands at 470 - 94 = 376. The window checks cover a size change that comes
    // before the arrows exist.
    const int y = frame_.top() + (frame_.height() - 64) / 2;
    if (left_.widget()) left_.MoveWindow(30, y, 64, 64);
    if (right_.widget()) right_.MoveWindow(frame_.width() - 94, y, 64, 64);
}

void CDlgSnapshot::SetPicture(const std::string& path) {
    path_ = path;
    // An empty path or a file that does not load leaves a null image, and nothing is painted over
    // the frame.
    picture_ = path.empty() ? QImage() : QImage(QString::fromStdString(path));
    CalcDrawRect();
}

// Compares the two aspect ratios by cross products in 64 bits, which avoids rounding and overflow,
// then centres the result. A 640 by 480 picture in the 470 by 300 frame gives 192000 against
// 225600, so the height is filled: 400 by 300, starting at x = 10 + 35 = 45. Without a picture
// size the whole frame is returned.
QRect CDlgSnapshot::FitProportional(const QRect& frame, int pw, int ph) {
    if (pw <= 0 || ph <= 0) return frame;
    const int fw = frame.width(), fh = frame.height();
    int w = fw, h = fh;
    if (qint64(pw) * fh > qint64(ph) * fw) h = int(qint64(fw) * ph / pw);  // wider: fills the width
    else w = int(qint64(fh) * pw / ph);                                   // taller: fills the height
    return QRect(frame.left() + (fw - w) / 2, frame.top() + (fh - h) / 2, w, h);
}

void CDlgSnapshot::CalcDrawRect() {
    drawRect_ = mode_ == 3 ? FitProportional(frame_, picture_.width(), picture_.height()) : frame_;
    // SetPicture may be called before the window is created, when there is nothing to repaint.
    if (widget()) Invalidate();
}

void CDlgSnapshot::SetViewMode(int mode) {
    if (mode == mode_) return;
    mode_ = mode;
    CalcDrawRect();
}

void CDlgSnapshot::OnPaintEx(QPainter& dc) {
    CDlgPopupBase::OnPaintEx(dc);
    if (!picture_.isNull()) dc.drawImage(drawRect_, picture_);
}

QString CDlgSnapshot::caption() const {
    CWnd* c = GetDlgItem(1584);
    return c ? c->GetWindowText() : QString();
}

void CDlgSnapshot::UpdateCaption() {
    const FleetHandle v = fleetbase::VehicleHandle(vehicle_);
    // A vehicle that is no longer found leaves the caption and the title as they were.
    if (!v) return;
    const QString name = QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1));
    const QString idno = QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 2));
    // a picture without a channel (a record that names none) is still this vehicle's:
    // the caption names no channel instead of keeping the picture shown before
    const QString chn = channel_ >= 0 ? QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 3, channel_)) : QString();
    const QString head = chn.isEmpty() ? name : name + QStringLiteral("-") + chn;
    QString lines;
    // The reduced edition leaves out the name line; the channel line stays even when the channel
    // is blank.
    if (COMMONVERSION_IsVersions(edition::kReduced))
        lines = Text(61004) + QStringLiteral(":") + idno + QStringLiteral("\r\n") + Text(10004) + QStringLiteral(":") +
                chn + QStringLiteral("\r\n");
    else
        lines = Text(1001) + QStringLiteral(":") + name + QStringLiteral("\r\n") + Text(61004) + QStringLiteral(":") +
                idno + QStringLiteral("\r\n") + Text(10004) + QStringLiteral(":") + chn + QStringLiteral("\r\n");
    if (CWnd* c = GetDlgItem(1584)) c->SetWindowText(lines);
    SetWindowText(extraTitle_.isEmpty() ? head : head + QStringLiteral(" [") + extraTitle_ + QStringLiteral("]"));
}

std::string CDlgSnapshot::SaveToCaptureFolder() {
    // The time is read once, so the folder's date and the file name agree even when midnight
    // passes in between.
    const QDateTime now = QDateTime::currentDateTime();
    const FleetHandle v = fleetbase::VehicleHandle(vehicle_);
    if (!v) return {};
    const std::string name = port::WideToUtf8(COMMONVEHICLE_GetDevStr(v, 1));
    const fleetbase::VehicleIdno idno(port::WideToUtf8(COMMONVEHICLE_GetDevStr(v, 2)));
    const std::string chn = port::WideToUtf8(COMMONVEHICLE_GetDevStr(v, 3, channel_));
    const std::string folder =
        MakeCaptureFolder(port::WideToUtf8(COMMONINI_ReadIniStr(kIniImgPath)), name, idno, now.date());
    const std::string base = MakeSnapshotBaseName(COMMONVERSION_IsVersions(edition::kUndefine) != 0, name, chn, now);
    const std::string moved = FileCapturedPicture(captured_, folder, base);
    // a picture the folder cannot take (full, not writable) is still this capture:
    // shown from where it was captured, never the picture shown before
    SetPicture(moved.empty() ? captured_ : moved);
    return moved;
}

void CDlgSnapshot::OnOpenFolder() {
    OpenFolderShowing(QString::fromStdString(path_), QString::fromStdWString(COMMONINI_ReadIniStr(kIniImgPath)));
}

void CDlgSnapshot::OnPrint() {
    printLines_.clear();
    // The pattern tries the pair \r\n first, so it counts as one break. The caption ends with a
    // break, and the empty piece after it is dropped. The lines must be ready before Print,
    // because OnPrintPage reads them.
    for (const QString& line : caption().split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        if (!line.isEmpty()) printLines_.push_back(line.left(259));
    CWaitCursor wait;
    printWnd_.Print();
}

void CDlgSnapshot::OnPrintPage(int, QPainter& dc, const QRect& page, double sx, double sy) {
    // QRect's right edge is inclusive; adding 1 makes right - left the full page width.
    const int left = page.left(), right = page.right() + 1, top = page.top();
    int y = top + int(60 * sy);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(100);
    dc.setFont(font);
    dc.setPen(Qt::black);
    const QString title = Text(84600);
    const QRect tr = dc.boundingRect(QRect(left, y, right - left, 10000), Qt::AlignHCenter | Qt::AlignTop, title);
    dc.drawText(tr, Qt::AlignHCenter | Qt::AlignTop, title);
    y += tr.height();
    // The picture spans the page less 78 scaled units on each side, and its height follows the
    // proportions of drawRect_. On a page 2000 wide at scale 1 the span is 78 to 1922, or 1844,
    // and a 470 by 300 view becomes 300 * 1844 / 470 = 1177 high. Both edges then move right by
    // 2000 / 40 = 50, which keeps the width. The minimum of 1 for dw prevents a division by zero.
    int l = left + int(78 * sx), r = right - int(78 * sx);
    const int t = y + int(20 * sy);
    const int dw = std::max(1, drawRect_.width());
    const int b = t + (drawRect_.height() * (r - l)) / dw;
    l += (right - left) / 40;
    r += (right - left) / 40;
    // the painter works in printer pixels: the rectangle is kept as computed
    if (!picture_.isNull()) dc.drawImage(QRect(QPoint(l, t), QPoint(r - 1, b - 1)), picture_);
    auto* box = dynamic_cast<CButton*>(GetDlgItem(1410));
    if (box && box->GetCheck()) {
        int ly = b + int(10 * sy);
        const int lx = (right - left) / 40 + int(78 * sx);
        for (const QString& line : printLines_) {
            // drawText takes the baseline, so the ascent is added to make ly the top of the line.
            dc.drawText(lx, ly + dc.fontMetrics().ascent(), line);
            ly += int(24 * sy);
        }
    }
}

void CDlgSnapshot::OnRButtonDown(UINT flags, QPoint p) {
    // A right click outside the picture frame is left to the base class.
    if (!frame_.contains(p)) {
        CDlgPopupBase::OnRButtonDown(flags, p);
        return;
    }
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING | (mode_ == 0 ? MF_CHECKED : 0), 32910, Text(39503));
    menu.AppendMenu(MF_STRING | (mode_ == 3 ? MF_CHECKED : 0), 33262, Text(39527));
    const QPoint s = ClientToScreen(p);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, s.x(), s.y(), this);
}

LRESULT CDlgSnapshot::OnNcHitTest(QPoint screen) {
    // A caption hit within the title bar passes through unchanged, so the window can still be
    // dragged there.
    const LRESULT hit = CDlgPopupBase::OnNcHitTest(screen);
    // the viewer is not dragged by its client area
    return hit == HTCAPTION && ScreenToClient(screen).y() >= GetTitleHeight() ? HTCLIENT : hit;
}

}  // namespace fdtopbar
