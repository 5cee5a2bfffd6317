/*
 * Shows a marker or a line in one form, checks what was typed and sends the record to the
 * platform. Callers choose the kind and load the record before the dialog opens. Both kinds are
 * edited through marker_, which for a line holds a copy of the line's head and is written back in
 * OnOK. The static callbacks turn the platform's answers into posted window messages, and the
 * handlers of these either close the dialog or unlock it for another try. A handle that is not
 * zero marks a request in progress.
 */
#include "dlg_marker_point.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "client/controls/client_helpers.h"
#include "client/controls/msg_tip.h"
#include "fence_pane_links.h"
#include "fences_common.h"
#include "client/map/map_object_edit.h"
#include "client/topbar/dlg_update_marker.h"
#include "fleetbase/common_map.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/codepage.h"

using namespace portui;
using fenceui::Text;

namespace {

// The labels have no names here: their bare numbers appear in the template and again in Refresh,
// so a changed number must be changed in both.
constexpr UINT kLons = 1000, kLats = 1001, kName = 1002, kRemark = 1003, kColour = 1004, kRadius = 1005,
               kCategory = 1007, kShared = 1382, kPicture = 1014, kEditPoints = 1015;

// Texts stay empty because Refresh fills them from the language table. The two coordinate boxes
// are read-only, so the operator changes points through EditPoints.
bool RegisterTemplate() {
    RegisterDialogTemplate({IDD_DLG_MARKER_POINT, 260, 206, QString(), DS_POPUP_FRAMELESS, {
        {1033, CtlKind::Static, QString(), 10, 22, 240, 12},
        {1018, CtlKind::Static, QString(), 10, 40, 60, 12},
        {kName, CtlKind::Edit, QString(), 74, 38, 120, 13},
        {1383, CtlKind::Static, QString(), 198, 40, 20, 12},
        {kColour, CtlKind::Button, QString(), 220, 38, 30, 13},
        {1019, CtlKind::Static, QString(), 10, 58, 60, 12},
        {kCategory, CtlKind::Combo, QString(), 74, 56, 120, 120, CBS_DROPDOWNLIST},
        {kShared, CtlKind::CheckBox, QString(), 198, 56, 52, 13},
        {1379, CtlKind::Static, QString(), 10, 76, 60, 12},
        {kLons, CtlKind::Edit, QString(), 74, 74, 150, 13, ES_READONLY, false, true},
        {kEditPoints, CtlKind::Button, QString(), 228, 74, 22, 13},
        {1380, CtlKind::Static, QString(), 10, 94, 60, 12},
        {kLats, CtlKind::Edit, QString(), 74, 92, 150, 13, ES_READONLY, false, true},
        {kPicture, CtlKind::Button, QString(), 228, 92, 22, 13, 0, true},
        {1020, CtlKind::Static, QString(), 10, 112, 60, 12},
        {kRadius, CtlKind::Edit, QString(), 74, 110, 60, 13, ES_NUMBER},
        {1548, CtlKind::Static, QString(), 138, 112, 30, 12},
        {1381, CtlKind::Static, QString(), 10, 130, 60, 12},
        {kRemark, CtlKind::Edit, QString(), 74, 128, 176, 44, ES_MULTILINE},
        {IDOK, CtlKind::DefButton, QString(), 140, 186, 52, 14},
        {IDCANCEL, CtlKind::Button, QString(), 198, 186, 52, 14}}});
    return true;
}

// Stops at the terminator or after n bytes, whichever comes first, so a field filled to its last
// byte is not read past its end.
std::string Field(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

}  // namespace

// The comma expression registers the template before the base class receives its number.
CDlgMarkerPoint::CDlgMarkerPoint(IMapObjectEditLinks& links, CWnd* parent)
    : CDlgPopupBase((RegisterTemplate(), IDD_DLG_MARKER_POINT), parent), links_(links), line_(std::make_unique<_tagGPSMapLine>()) {
    MapMessage(WM_MARKER_REPLY, [this](WPARAM w, LPARAM) { return OnMarkerReply(w); });
    // the platform stores an edited line anew: its id is the one the platform gave
    MapMessage(WM_LINE_ID, [this](WPARAM w, LPARAM) {
        line_->nID = int32_t(w);
        return LRESULT(0);
    });
    // This message carries no error code, so one fixed text is shown. The dialog stays open with
    // the typed values for another try.
    MapMessage(WM_LINE_FAILED, [this](WPARAM, LPARAM) {
        ReleaseHandles();
        fdclient::ShowMsgTipById(69415);
        EnableFields(true);
        return LRESULT(0);
    });
    MapMessage(WM_LINE_DONE, [this](WPARAM, LPARAM) {
        ReleaseHandles();
        // line_ may already carry a new id from WM_LINE_ID, so the pane finds its entry by the id
        // the line had when it was sent.
        if (editFlag_) links_.UpdateMapLine(*line_, sentLineId_);
        fdclient::ShowMsgTipById(10030);
        EndDialog(IDOK);
        return LRESULT(0);
    });
    MapCommand(kEditPoints, [this] { EditPoints(); });
    MapCommand(kColour, [this] { Invalidate(); });
}

CDlgMarkerPoint::~CDlgMarkerPoint() { ReleaseHandles(); }

void CDlgMarkerPoint::SetLine(const _tagGPSMapLine& line) { *line_ = line; }

// The branch depends on kind_, so SetMarkerType has to be called first. A line's head is copied
// into marker_ because the form is filled from there.
void CDlgMarkerPoint::SetNewObject(int type, const std::string& lons, const std::string& lats,
                                   const std::string& extra) {
    editFlag_ = 0;
    if (kind_ == 2) {
        SetNewLine(*line_, type, lons, lats, extra);
        marker_ = LineHead(*line_);
    } else {
        SetNewMarker(marker_, type, lons, lats, extra);
        radius_ = MarkerRadius(marker_);
    }
}

// Reads the stored record, so SetMarker or SetLine must come before it. Once a line's head is in
// marker_, the remaining steps are the same for both kinds.
void CDlgMarkerPoint::InitFromData(int kind) {
    kind_ = kind;
    editFlag_ = 1;
    if (kind == 2) marker_ = LineHead(*line_);
    name_ = QString::fromStdWString(COMMONMYMAP_GetMarkerName(&marker_));
    remark_ = QString::fromStdWString(COMMONMYMAP_GetMarkerRemark(&marker_));
    category_ = marker_.nType;
    radius_ = MarkerRadius(marker_);
}

// Only a marker's title takes the suffix; a line keeps its plain title while it is being sent. A
// title number of 0 gives an empty title.
void CDlgMarkerPoint::UpdateTitle(const QString& suffix) {
    const int id = MarkerTitleTextId(kind_, marker_.nClass);
    QString title = id ? Text(id) : QString();
    if (kind_ == 1 && !suffix.isEmpty()) title += " - " + suffix;
    SetWindowText(title);
}

// The category value travels as item data because the text numbers do not run in step with it:
// 69427 stands for 9, but 69434 for 10. A category outside 2 to 12, such as the initial -1, leaves
// nothing selected.
void CDlgMarkerPoint::FillCategories() {
    categories_.ResetContent();
    const std::pair<int, int> entries[] = {{69420, 2}, {69421, 3}, {69422, 4}, {69423, 5}, {69424, 6}, {69425, 7},
                                           {69426, 8}, {69427, 9}, {69434, 10}, {69435, 11}, {69428, 12}};
    for (const auto& [text, data] : entries) {
        const int at = categories_.AddString(Text(text));
        categories_.SetItemData(at, UINT_PTR(data));
        if (data == category_) categories_.SetCurSel(at);
    }
}

// A marker's coordinates are formatted by its class, while a line passes the fixed type 4 and its
// own, longer lists.
void CDlgMarkerPoint::ShowCoordinates() {
    const int type = kind_ == 1 ? marker_.nClass : 0;
    const auto [a, b] = kind_ == 1
        ? CoordinateTexts(1, type, Field(marker_.szLongitude, sizeof marker_.szLongitude),
                          Field(marker_.szLatitude, sizeof marker_.szLatitude))
        : CoordinateTexts(2, 4, Field(LineLongitudes(*line_), kLineListBytes), Field(LineLatitudes(*line_), kLineListBytes));
    SetDlgItemText(kLons, QString::fromStdWString(port::AnsiToWide(a)));
    SetDlgItemText(kLats, QString::fromStdWString(port::AnsiToWide(b)));
}

BOOL CDlgMarkerPoint::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    nameEdit_.SubclassDlgItem(kName, this);
    remarkEdit_.SubclassDlgItem(kRemark, this);
    // These limits match the 31 and 63 given to RecordBytes in OnOK, but RecordBytes counts
    // encoded bytes, so a text that fits the box can still be refused there.
    nameEdit_.SetLimitText(31);
    remarkEdit_.SetLimitText(63);
    categories_.SubclassDlgItem(kCategory, this);
    colour_.SubclassDlgItem(kColour, this);
    Refresh();
    return TRUE;
}

// Runs when the dialog opens and again after the points were edited. It overwrites the name and
// description boxes from name_ and remark_, so a caller must save typed text into these first.
void CDlgMarkerPoint::Refresh() {
    const bool point = kind_ == 1 && (marker_.nClass == 1 || marker_.nClass == 10);
    SetDlgItemText(1033, Text(69402));
    SetDlgItemText(1379, Text(point ? 69403 : 69412));
    SetDlgItemText(1380, Text(point ? 69404 : 69413));
    SetDlgItemText(1018, Text(69405));
    SetDlgItemText(1019, Text(69408));
    SetDlgItemText(kShared, Text(69409));
    SetDlgItemText(1381, Text(69406));
    SetDlgItemText(1020, Text(82308));
    SetDlgItemText(1383, Text(33103));
    SetDlgItemText(1548, Text(69510));
    SetDlgItemText(IDOK, Text(10001));
    SetDlgItemText(IDCANCEL, Text(10003));
    SetDlgItemText(kPicture, QStringLiteral("..."));
    SetDlgItemText(kEditPoints, QStringLiteral("..."));
    UpdateTitle(QString());
    // Refilling would select category_ again and lose a choice made since the dialog opened.
    if (!pointsEdited_) FillCategories();
    // Class 10 is the one class with a radius; for the others the box and its two labels are
    // hidden and disabled.
    const bool circle = kind_ == 1 && marker_.nClass == 10;
    for (UINT id : {kRadius, UINT(1020), UINT(1548)}) {
        if (CWnd* w = GetDlgItem(id)) {
            w->ShowWindow(circle ? SW_SHOW : SW_HIDE);
            w->EnableWindow(circle);
        }
    }
    if (circle) SetDlgItemInt(kRadius, radius_);
    ShowCoordinates();
    CheckDlgButton(kShared, marker_.nShowFlag ? 1 : 0);
    colour_.SetColor(ColorRefFromText(Field(marker_.szColor, sizeof marker_.szColor).c_str()));
    nameEdit_.SetWindowText(name_);
    remarkEdit_.SetWindowText(remark_);
}

// Locks the fields during a request and unlocks them after a failure. Cancel is left out, so the
// operator can give up waiting.
void CDlgMarkerPoint::EnableFields(bool on) {
    for (UINT id : {kName, kCategory, kShared, kRemark, UINT(IDOK)})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

void CDlgMarkerPoint::OnOK() {
    // A request is still unanswered; a second one would overwrite its handle.
    if (markerCmd_ || lineCmd_[0]) return;
    name_ = nameEdit_.GetWindowText();
    remark_ = remarkEdit_.GetWindowText();
    if (name_.trimmed().isEmpty()) {
        fdclient::ShowMsgTipById(69407);
        nameEdit_.SetFocus();
        return;
    }
    // the name and the description go whole and as typed, or the dialog says why and stays
    const std::optional<std::string> name = fenceui::RecordBytes(name_.trimmed(), 31, fenceui::kFieldName);
    if (!name) {
        nameEdit_.SetFocus();
        return;
    }
    const std::optional<std::string> remark = fenceui::RecordBytes(remark_.trimmed(), 63, fenceui::kFieldDescription);
    if (!remark) {
        remarkEdit_.SetFocus();
        return;
    }
    // Both texts have passed their checks by now, so a refusal above leaves the record unchanged.
    PutField(marker_.szName, sizeof marker_.szName, *name, 31);
    PutField(marker_.szRemark, sizeof marker_.szRemark, *remark, 63);
    PutField(marker_.szColor, sizeof marker_.szColor, ColorTextOf(colour_.GetColor()), 9);
    const int sel = categories_.GetCurSel();
    // No selection is sent as -1, the same value category_ starts with.
    marker_.nType = sel < 0 ? -1 : int(categories_.GetItemData(sel));
    marker_.nShowFlag = IsDlgButtonChecked(kShared) ? 1 : 0;
    if (kind_ == 1 && marker_.nClass == 10) {
        radius_ = GetDlgItemInt(kRadius);
        radius_ = std::clamp(radius_, 0, kMaxMarkerRadius);
        SetMarkerRadius(marker_, radius_);
    }
    marker_.usGpsType = uint16_t(COMMONGPSCONVERT_GetCurMapGPSType());
    marker_.cEditFlag = int8_t(editFlag_);
    UpdateTitle(Text(10032));
    EnableFields(false);
    // The callbacks get the window handle, not a pointer to this object, so they post a message
    // and never touch the dialog's members.
    void* user = reinterpret_cast<void*>(uintptr_t(GetSafeHwnd()));
    int r;
    if (kind_ == 2) {
        marker_.nID = line_->nID;
        // Kept apart because WM_LINE_ID may replace line_->nID before WM_LINE_DONE needs the old
        // one.
        sentLineId_ = line_->nID;
        SetLineHead(*line_, marker_);
        _tagGPSMapMarker head = LineHead(*line_);
        // The head sent with a line always has class 4, whatever class marker_ holds.
        head.nClass = 4;
        SetLineHead(*line_, head);
        r = PLATLINK_CMDAddMapLine(line_.get(), user, &CDlgMarkerPoint::LineCallback, &lineCmd_[0]);
    } else {
        r = PLATLINK_MCAddMapMarker(&marker_, user, &CDlgMarkerPoint::MarkerCallback, &markerCmd_);
    }
    // The request was refused at once, so the fields are unlocked here instead of in a reply
    // handler.
    if (r != 0) {
        ReleaseHandles();
        fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(r)));
        EnableFields(true);
    }
}

// A successful post hands the message over to OnMarkerReply, which releases it. If the post fails
// nobody else will, so it is released here.
void CDlgMarkerPoint::MarkerCallback(PLATLINK_MngMsg* msg, void* user) {
    if (!port::PostMessage(port::HWND(reinterpret_cast<uintptr_t>(user)), WM_MARKER_REPLY,
                           reinterpret_cast<port::WPARAM>(msg), 0))
        PLATLINK_MCReleaseMsg(msg);
}

void CDlgMarkerPoint::LineCallback(int type, void* record, void* user) {
    const auto hwnd = port::HWND(reinterpret_cast<uintptr_t>(user));
    // For type 1 the record argument is the new line id itself, not an address to read from.
    if (type == 1) port::PostMessage(hwnd, WM_LINE_ID, port::WPARAM(reinterpret_cast<intptr_t>(record)), 0);
    else if (type == 2) port::PostMessage(hwnd, WM_LINE_FAILED, 0, 0);
    else if (type == 3) port::PostMessage(hwnd, WM_LINE_DONE, 0, 0);
}

LRESULT CDlgMarkerPoint::OnMarkerReply(WPARAM w) {
    auto* msg = reinterpret_cast<PLATLINK_MngMsg*>(w);
    if (!msg) return 0;
    // The request was already given up, so its late answer is only released.
    if (!markerCmd_) {
        PLATLINK_MCReleaseMsg(msg);
        return 0;
    }
    // Both values are copied out first because msg may not be read after its release.
    const int result = msg->nResult;
    const int id = int(msg->nValue[1]);
    ReleaseHandles();
    PLATLINK_MCReleaseMsg(msg);
    if (result != 0) {
        fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(result)));
        EnableFields(true);
        return 0;
    }
    if (editFlag_) {
        links_.UpdateMapMarker(marker_);
    } else {
        // A new marker takes its id from the reply; an edited one keeps its own. This must happen
        // before CopyPicture, which builds the file path from the id.
        marker_.nID = id;
    }
    CopyPicture(marker_.nID);
    fdclient::ShowMsgTipById(editFlag_ ? 69115 : 10030);
    EndDialog(IDOK);
    return 0;
}

// The old file goes first, so with an empty picture_ the marker ends up without a picture. File
// errors land in ec and are not reported, and the dialog still closes as a success.
void CDlgMarkerPoint::CopyPicture(int id) {
    namespace fs = std::filesystem;
    const fs::path target(port::WideToUtf8(fdclient::GetMarkerPicturePath(id)));
    std::error_code ec;
    if (fs::exists(target, ec)) fs::remove(target, ec);
    if (picture_.empty()) return;
    fs::create_directories(target.parent_path(), ec);
    fs::copy_file(picture_, target, fs::copy_options::overwrite_existing, ec);
}

void CDlgMarkerPoint::EditPoints() {
    // Saved now because Refresh at the end writes these two members back into the boxes.
    name_ = nameEdit_.GetWindowText();
    remark_ = remarkEdit_.GetWindowText();
    fdtopbar::CDlgUpdateMarker editor(this);
    if (kind_ == 1) {
        editor.SetPoints(QString::fromStdString(Field(marker_.szLongitude, sizeof marker_.szLongitude)),
                         QString::fromStdString(Field(marker_.szLatitude, sizeof marker_.szLatitude)), marker_.nClass,
                         MarkerRadius(marker_));
    } else {
        editor.SetPoints(QString::fromStdString(Field(LineLongitudes(*line_), kLineListBytes)),
                         QString::fromStdString(Field(LineLatitudes(*line_), kLineListBytes)), LineHead(*line_).nClass,
                         MarkerRadius(LineHead(*line_)));
    }
    // Cancelling the editor leaves the record, the radius and the form as they were.
    if (editor.DoModal() != IDOK) return;
    const std::string lons = editor.longitudes().toStdString(), lats = editor.latitudes().toStdString();
    const int radius = std::clamp(editor.GetRadius(), 0, kMaxMarkerRadius);
    if (kind_ == 1) {
        PutField(marker_.szLongitude, sizeof marker_.szLongitude, lons, 255);
        PutField(marker_.szLatitude, sizeof marker_.szLatitude, lats, 255);
        SetMarkerRadius(marker_, radius);
        radius_ = radius;
    } else {
        PutField(LineLongitudes(*line_), kLineListBytes, lons, kLineListBytes - 1);
        PutField(LineLatitudes(*line_), kLineListBytes, lats, kLineListBytes - 1);
        // The radius of a line lives in its head, so the head is taken out, changed and put back.
        _tagGPSMapMarker head = LineHead(*line_);
        SetMarkerRadius(head, radius);
        SetLineHead(*line_, head);
    }
    // Must be set before Refresh, which then leaves the category list alone.
    pointsEdited_ = true;
    Refresh();
}

// Zeroing each handle makes a repeated call do nothing, which matters because cancelling,
// destroying the window and the destructor all come through here. It also lets OnOK start a new
// request.
void CDlgMarkerPoint::ReleaseHandles() {
    if (markerCmd_) PLATLINK_MCReleaseHandle(markerCmd_);
    markerCmd_ = 0;
    for (auto& h : lineCmd_) {
        if (h) PLATLINK_CMDReleaseHandle(h);
        h = 0;
    }
}

void CDlgMarkerPoint::OnCancel() {
    ReleaseHandles();
    CDlgPopupBase::OnCancel();
}

void CDlgMarkerPoint::OnDestroy() {
    ReleaseHandles();
    CDlgPopupBase::OnDestroy();
}
