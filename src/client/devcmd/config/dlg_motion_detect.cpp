/*
 * Runs the dialog that reads, edits and writes back one channel's motion-detection record. Opening
 * it starts the snapshot and then asks the device for its parameters; the two results arrive in
 * either order, and whichever comes second unlocks the controls, tracked by pictureUp_ and read_.
 * Platform replies reach a worker callback, which posts them to the window, so the dialog's state
 * changes in its own message handlers. param_ holds the device's record throughout: clearing and
 * sending modify it in place, so bits the grid does not show survive the round trip. A nonzero
 * setHandle_ marks a send in progress.
 */
#include "dlg_motion_detect.h"

#include <algorithm>
#include <cstring>

#include "client/controls/msg_tip.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"

namespace fdcfg {

using namespace portui;

namespace {

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

constexpr int kPictureTop = 60;

void RegisterTemplate() {
    static const bool done = [] {
        using K = CtlKind;
        using D = CDlgDevChnMotionDetectConfig;
        RegisterDialogTemplate({D::IDD, 360, 300, QString(), DS_POPUP_FRAMELESS, {
            {D::IDC_ENABLE_LABEL, K::Static, QString(), 8, 24, 70, 10},
            {D::IDC_ENABLE, K::Combo, QString(), 80, 22, 70, 60, CBS_DROPDOWNLIST},
            {D::IDC_SENS_LABEL, K::Static, QString(), 170, 24, 70, 10},
            {D::IDC_SENSITIVITY, K::Combo, QString(), 242, 22, 70, 60, CBS_DROPDOWNLIST},
            {D::IDC_PICTURE, K::Static, QString(), 8, 40, 344, 200},
            {D::IDC_HINT, K::Static, QString(), 8, 246, 344, 10},
            {D::IDC_STATUS, K::Static, QString(), 8, 260, 344, 10},
            {D::IDC_CLEAR, K::Button, QString(), 8, 278, 60, 14},
            {D::IDC_SEND, K::DefButton, QString(), 236, 278, 56, 14},
            {D::IDC_CLOSE, K::Button, QString(), 296, 278, 56, 14}}});
        return true;
    }();
    (void)done;
}

// Writes the low byte first whatever the host's byte order: 0x7FF becomes FF 07 00 00.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
    // Each byte is widened to uint32_t before its shift, so a top byte of 0x80 or more does not
    // run into the sign bit of an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// On a platform worker: the reply goes to the window; a message nobody takes is
// released here.
void PostReply(PLATLINK_MngMsg* msg, void* user, UINT message) {
    // The user pointer carries the window handle, not the dialog's address, so a late reply
    // touches no dialog object here. Once posted, the message belongs to the window's handler,
    // which has to release it.
    if (!msg) return;
    if (!port::PostMessage(HWND(reinterpret_cast<uintptr_t>(user)), message, WPARAM(msg), 0)) PLATLINK_MCReleaseMsg(msg);
}
void OnReadCB(PLATLINK_MngMsg* msg, void* user) { PostReply(msg, user, CDlgDevChnMotionDetectConfig::WM_READ_REPLY); }
void OnSetCB(PLATLINK_MngMsg* msg, void* user) { PostReply(msg, user, CDlgDevChnMotionDetectConfig::WM_SET_REPLY); }

}  // namespace

// The nine masks fill bytes 0..35, the switch starts at 36 and the sensitivity at 40, which makes
// the 44 bytes of kSize. Decode must keep the same offsets.
std::array<uint8_t, MotionDetectParam::kSize> MotionDetectParam::Encode() const {
    std::array<uint8_t, kSize> out{};
    for (size_t r = 0; r < masks.size(); ++r) PutU32(&out[4 * r], masks[r]);
    PutU32(&out[36], uint32_t(enabled));
    PutU32(&out[40], uint32_t(sensitivity));
    return out;
}

// There is no length argument: data must be non-null and hold at least kSize bytes. The switch and
// sensitivity are taken as they come, without a range check, so that Encode can return them
// unchanged.
MotionDetectParam MotionDetectParam::Decode(const uint8_t* data) {
    MotionDetectParam p;
    for (size_t r = 0; r < p.masks.size(); ++r) p.masks[r] = GetU32(data + 4 * r);
    p.enabled = int32_t(GetU32(data + 36));
    p.sensitivity = int32_t(GetU32(data + 40));
    return p;
}

void MotionDetectParam::ClearArea() {
    // Eleven low bits, one per grid column. A row mask of 0x1C07 becomes 0x1800: bits 0..10 go,
    // bits 11 and 12 stay.
    constexpr uint32_t kColumns = 0x7FF;
    for (int r = 1; r <= 7; ++r) masks[size_t(r)] &= ~kColumns;
}

void MotionDetectParam::SetArea(int top, int left, int bottom, int right) {
    // only the grid's eleven column bits are the area's: any other bit the device keeps
    // in a row goes back as it was read
    ClearArea();
    // Clipping keeps the row index inside masks and the shift 10 - c within 0..10. Rows 2..4 with
    // columns 3..5 set bits 7, 6 and 5, so 0xE0 is added to each of those three masks. A rectangle
    // whose bottom lies above its top, or right before left, adds nothing and leaves the area just
    // cleared.
    top = std::max(top, 0), bottom = std::min(bottom, 8);
    left = std::max(left, 0), right = std::min(right, 10);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) masks[size_t(r)] |= 1u << (10 - c);
}

CDlgDevChnMotionDetectConfig::CDlgDevChnMotionDetectConfig(CWnd* parent)
    : fdui::CDlgPopupBase((RegisterTemplate(), UINT(IDD)), parent) {
    MapCommand(IDC_CLEAR, [this] { OnClear(); });
    MapMessage(WM_SNAPSHOT_MSG, [this](WPARAM w, LPARAM l) {
        OnSnapshotMsg(int(w), int(l));
        return LRESULT(0);
    });
    MapMessage(WM_READ_REPLY, [this](WPARAM w, LPARAM) {
        OnReadReply(reinterpret_cast<PLATLINK_MngMsg*>(w));
        return LRESULT(0);
    });
    MapMessage(WM_SET_REPLY, [this](WPARAM w, LPARAM) {
        OnSetReply(reinterpret_cast<PLATLINK_MngMsg*>(w));
        return LRESULT(0);
    });
}

// Repeats part of OnDestroy for a dialog whose window was never created; after a normal close the
// handles are already 0 and the snapshot is gone.
CDlgDevChnMotionDetectConfig::~CDlgDevChnMotionDetectConfig() {
    ReleaseRead();
    ReleaseSet();
    if (snapshot_) snapshot_->Stop();
}

// Looked up afresh for the read and for each send. A vehicle that cannot be found yields a default
// id, so callers test IsEmpty before asking the platform.
fleetbase::DeviceIdno CDlgDevChnMotionDetectConfig::ChannelDeviceIdno() const {
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId_);
    if (!vehicle) return {};
    FleetHandle dev = COMMONVEHICLE_GetDevInfo(vehicle, 2, channel_);  // the device with this channel
    if (!dev) dev = COMMONVEHICLE_GetDevInfo(vehicle, 1);
    const char* idno = dev ? COMMONDEV_GetIDNOForChar(dev) : nullptr;
    return fleetbase::DeviceIdno(idno);
}

BOOL CDlgDevChnMotionDetectConfig::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    picture_.SubclassDlgItem(IDC_PICTURE, this);
    send_.SubclassDlgItem(IDC_SEND, this);
    close_.SubclassDlgItem(IDC_CLOSE, this);
    clear_.SubclassDlgItem(IDC_CLEAR, this);
    const std::pair<fdui::CCxTextButton*, int> buttons[] = {{&send_, 60007}, {&close_, 10002}, {&clear_, 67016}};
    for (auto [b, text] : buttons) {
        b->SetImages(nullptr, nullptr);
        b->SetText(Tx(text));
    }
    SetDlgItemText(IDC_ENABLE_LABEL, Tx(67001));
    SetDlgItemText(IDC_SENS_LABEL, Tx(67004));
    SetDlgItemText(IDC_HINT, Tx(67008));
    // The position in the list is the value: index 0 stands for off and 1 for on, as OnReadReply
    // and OnOK assume. The sensitivity list below works the same way, its indexes 0..2 being the
    // numbers written to the record. Reordering the strings would change what is sent.
    if (auto* enable = static_cast<CComboBox*>(GetDlgItem(IDC_ENABLE))) {
        enable->AddString(Tx(67003));
        enable->AddString(Tx(67002));
        enable->SetCurSel(0);
    }
    if (auto* sens = static_cast<CComboBox*>(GetDlgItem(IDC_SENSITIVITY))) {
        for (int text : {67005, 67006, 67007}) sens->AddString(Tx(text));
        sens->SetCurSel(0);
    }
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId_);
    QString title = Tx(67000);
    if (vehicle)
        title += QStringLiteral(" - ") + QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)) +
                 QStringLiteral(" - ") + QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 3, channel_));
    SetWindowText(title);
    // nothing can be sent before the picture is up and the device's values are read
    EnableControls(false);
    send_.EnableWindow(FALSE);
    if (!snapshot_) return TRUE;
    // The notify window is set before Start so that even a quick end of the download has somewhere
    // to report.
    snapshot_->SetNotify(GetSafeHwnd(), WM_SNAPSHOT_MSG);
    if (!snapshot_->Start()) return TRUE;  // no picture: nothing is asked of the device
    EnableControls(false);
    SetStatus(Tx(67010));
    send_.EnableWindow(FALSE);
    const fleetbase::DeviceIdno idno = ChannelDeviceIdno();
    PLATLINK_HANDLE h = 0;
    // Zero means the request was accepted. Otherwise readHandle_ stays 0, read_ stays false and
    // readError_ stays empty, so ShowPicture falls back to its general text and sending remains
    // blocked.
    if (!idno.IsEmpty() &&
        PLATLINK_MCReadMotionParam(idno.c_str(), channel_, reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), &OnReadCB,
                                   &h) == 0)
        readHandle_ = h;
    return TRUE;
}

// Stops the download on whatever message it sends. A ready picture is shown half a second later
// through the timer; a failure leaves pictureUp_ unset, so even a successful read does not unlock
// the controls.
void CDlgDevChnMotionDetectConfig::OnSnapshotMsg(int type, int code) {
    if (snapshot_) snapshot_->Stop();
    if (type == 3) {
        EnableControls(false);
        SetStatus(Tx(67010));
        send_.EnableWindow(FALSE);
        SetTimer(kTimerShow, 500);
        shown_ = true;
    } else if (type == 1) {
        if (code == 36) fdclient::ShowMsgTip(Tx(10525) + Tx(63012));
        else fdclient::ShowMsgTipById(40006);
        shown_ = false;
        EnableControls(false);
    }
}

// A press on the picture is the start of an area, never a move of the whole window.
LRESULT CDlgDevChnMotionDetectConfig::OnNcHitTest(QPoint screen) {
    if (picture_.GetSafeHwnd() && picture_.IsWindowVisible() && picture_.GetWindowRect().contains(screen)) return HTCLIENT;
    return fdui::CDlgPopupBase::OnNcHitTest(screen);
}

void CDlgDevChnMotionDetectConfig::OnTimer(UINT_PTR id) {
    if (id != kTimerShow) {
        fdui::CDlgPopupBase::OnTimer(id);
        return;
    }
    // Makes the timer fire once; left running, it would reload and lay out the picture every 500
    // ms.
    KillTimer(kTimerShow);
    ShowPicture();
}

// Fits the picture to the image's proportions inside the control's current client area, then
// unlocks the controls if the parameters are already here. For a 700 x 400 area, a 1280 x 720
// image gives 700 * 720 / 1280 = 393, which fits, so the width stays 700 and h becomes 393. A 640
// x 640 image would need a height of 700, so the height stays 400 and the width becomes 400. An
// image without a size skips the fitting.
void CDlgDevChnMotionDetectConfig::ShowPicture() {
    if (snapshot_) picture_.LoadImage(snapshot_->Path());
    const int iw = picture_.GetImageWidth(), ih = picture_.GetImageHeight();
    const QRect client = picture_.GetClientRect();
    int w = client.width(), h = client.height();
    if (iw > 0 && ih > 0 && w > 0 && h > 0) {
        const int fullWidthHeight = int(int64_t(w) * ih / iw);
        if (fullWidthHeight <= h) h = fullWidthHeight;  // full width when the height allows
        else w = int(int64_t(h) * iw / ih);
    }
    const QRect dialog = GetClientRect();
    int buttonTop = dialog.height();
    if (CWnd* send = GetDlgItem(IDC_SEND)) buttonTop = ScreenToClient(send->GetWindowRect().topLeft()).y();
    // The lower limit of kPictureTop keeps the height passed to MoveWindow from going negative
    // when the button sits high.
    const int bottom = std::max(kPictureTop, buttonTop / 2 + h / 2);
    picture_.MoveWindow((dialog.width() - w) / 2, kPictureTop, w, bottom - kPictureTop);
    picture_.m_bGridEnabled = 1;
    pictureUp_ = true;
    if (read_) picture_.ShowSelection();
    picture_.Invalidate(FALSE);
    SetStatus(QString());
    if (read_) {
        EnableControls(true);
        send_.EnableWindow(TRUE);
    } else {
        EnableControls(false);
        send_.EnableWindow(FALSE);
        // a refused read keeps its reason in view
        SetStatus(readError_.isEmpty() ? Tx(67017) : readError_);
    }
}

void CDlgDevChnMotionDetectConfig::OnReadReply(PLATLINK_MngMsg* msg) {
    if (!msg) return;
    const int result = msg->nResult;
    const auto* data = reinterpret_cast<const uint8_t*>(msg->nValue[1]);
    // Decoded before the release below because data comes from the message; afterwards the pointer
    // is only compared with null. A failed read leaves param_ as it was.
    if (result == 0 && data) param_ = MotionDetectParam::Decode(data);
    PLATLINK_MCReleaseMsg(msg);
    ReleaseRead();
    send_.SetText(Tx(60007));
    if (result != 0 || !data) {
        EnableControls(false);
        // A reply with result 0 but no data also counts as failed and is reported with error 1.
        readError_ = Tx(10525) + QString::fromStdWString(GETErrorString(result ? result : 1));
        SetStatus(readError_);
        read_ = false;
        return;
    }
    SetStatus(QString());
    // a sensitivity the list does not offer is shown as none chosen
    shownEnable_ = param_.enabled ? 1 : 0;
    shownSensitivity_ = param_.sensitivity >= 0 && param_.sensitivity <= 2 ? param_.sensitivity : -1;
    if (auto* enable = static_cast<CComboBox*>(GetDlgItem(IDC_ENABLE))) enable->SetCurSel(shownEnable_);
    if (auto* sens = static_cast<CComboBox*>(GetDlgItem(IDC_SENSITIVITY))) sens->SetCurSel(shownSensitivity_);
    // The picture control takes the record as eleven integers: the nine row masks, then the
    // switch, then the sensitivity.
    int32_t values[11];
    const auto bytes = param_.Encode();
    for (int i = 0; i < 11; ++i) values[i] = int32_t(GetU32(&bytes[size_t(4 * i)]));
    picture_.SetMotionParam(values);
    picture_.ShowSelection();
    SetStatus(Tx(67014));
    read_ = true;
    // the picture came first: the operator can work now
    if (pictureUp_) {
        EnableControls(true);
        send_.EnableWindow(TRUE);
    }
}

void CDlgDevChnMotionDetectConfig::OnOK() {
    // The same button stops a running send. Releasing the handle sets setHandle_ to 0, which makes
    // OnSetReply ignore an answer still on its way, and the edits stay in param_ for the next
    // press.
    if (setHandle_) {
        ReleaseSet();
        EnableControls(true);
        send_.SetText(Tx(60007));
        SetStatus(Tx(67011));
        return;
    }
    // Only what was read is written back: no send before the device's values and the
    // picture are there (the default button answers Enter even while disabled).
    if (!read_ || !pictureUp_) return;
    // a combo left as shown keeps the device's own value
    if (auto* enable = static_cast<CComboBox*>(GetDlgItem(IDC_ENABLE)); enable && enable->GetCurSel() != shownEnable_)
        param_.enabled = enable->GetCurSel() != 0 ? 1 : 0;
    // A device value of 7, say, is shown as -1; if the operator picks nothing, GetCurSel stays
    // negative and 7 is sent back. Picking the second entry sends 1.
    if (auto* sens = static_cast<CComboBox*>(GetDlgItem(IDC_SENSITIVITY));
        sens && sens->GetCurSel() >= 0 && sens->GetCurSel() != shownSensitivity_)
        param_.sensitivity = sens->GetCurSel();
    // A first row of 0 counts as no new rectangle, so the masks go out as they stand. That is how
    // an area emptied by OnClear, which zeroes these fields, is sent as empty.
    if (picture_.m_nFirstRow > 0)
        param_.SetArea(picture_.m_nFirstRow, picture_.m_nFirstCol, picture_.m_nLastRow, picture_.m_nLastCol);
    const fleetbase::DeviceIdno idno = ChannelDeviceIdno();
    const auto record = param_.Encode();
    PLATLINK_HANDLE h = 0;
    if (idno.IsEmpty() || PLATLINK_MCSetMotionParam(idno.c_str(), channel_, record.data(),
                                                  reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), &OnSetCB, &h) != 0) {
        SetStatus(Tx(10525) + QString::fromStdWString(GETErrorString(1)));
        return;
    }
    // Storing the handle after the call is early enough: the answer is posted to this window, so
    // OnSetReply cannot run until this handler has returned to the message loop.
    setHandle_ = h;
    // what is sent is what the combos now show
    if (auto* enable = static_cast<CComboBox*>(GetDlgItem(IDC_ENABLE))) shownEnable_ = enable->GetCurSel();
    if (auto* sens = static_cast<CComboBox*>(GetDlgItem(IDC_SENSITIVITY))) shownSensitivity_ = sens->GetCurSel();
    SetStatus(Tx(67014));
    send_.SetText(Tx(60012));
    EnableControls(false);
}

void CDlgDevChnMotionDetectConfig::OnSetReply(PLATLINK_MngMsg* msg) {
    if (!msg) return;
    const int result = msg->nResult;
    // Copied out, like the result, because the message is released before the handle is compared.
    const PLATLINK_HANDLE command = msg->hCmd;
    PLATLINK_MCReleaseMsg(msg);
    // only the running send's own answer counts: one of a send the operator stopped
    // may still be on its way when the next send goes
    if (!setHandle_ || command != setHandle_) return;
    ReleaseSet();
    send_.SetText(Tx(60007));
    if (result != 0) {
        SetStatus(Tx(10525) + QString::fromStdWString(GETErrorString(result)));
        EnableControls(false);
    } else {
        SetStatus(Tx(67015));
        EnableControls(true);
    }
}

// Changes only param_ and the picture; the device hears of it with the next send.
void CDlgDevChnMotionDetectConfig::OnClear() {
    // the area the grid shows goes; what the device keeps beyond it stays
    param_.ClearArea();
    int32_t values[11];
    const auto bytes = param_.Encode();
    for (int i = 0; i < 11; ++i) values[i] = int32_t(GetU32(&bytes[size_t(4 * i)]));
    picture_.SetMotionParam(values);
    // a dragged rectangle goes too: what is sent now is the empty area
    picture_.m_bDragDone = 0;
    picture_.m_bMoving = 0;
    picture_.m_nFirstRow = picture_.m_nFirstCol = picture_.m_nLastRow = picture_.m_nLastCol = 0;
    picture_.Invalidate(FALSE);
    picture_.UpdateWindow();
}

// Leaves the send and close buttons out on purpose: the send button has to stay usable during a
// send to stop it, and callers switch it separately.
void CDlgDevChnMotionDetectConfig::EnableControls(bool enable) {
    for (UINT id : {UINT(IDC_ENABLE), UINT(IDC_SENSITIVITY), UINT(IDC_CLEAR), UINT(IDC_PICTURE)})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable ? TRUE : FALSE);
}

void CDlgDevChnMotionDetectConfig::SetStatus(const QString& text) { SetDlgItemText(IDC_STATUS, text); }

// Zeroing the handle lets the reply handler, OnDestroy and the destructor each call this without
// releasing it twice. ReleaseSet follows the same rule.
void CDlgDevChnMotionDetectConfig::ReleaseRead() {
    if (readHandle_) PLATLINK_MCReleaseHandle(readHandle_);
    readHandle_ = 0;
}

void CDlgDevChnMotionDetectConfig::ReleaseSet() {
    if (setHandle_) PLATLINK_MCReleaseHandle(setHandle_);
    setHandle_ = 0;
}

// The timer, the platform requests and the download all refer to this window, so they are ended
// before the base class handles the destruction.
void CDlgDevChnMotionDetectConfig::OnDestroy() {
    KillTimer(kTimerShow);
    ReleaseRead();
    ReleaseSet();
    if (snapshot_) snapshot_->Stop();
    snapshot_.reset();
    fdui::CDlgPopupBase::OnDestroy();
}

// The channel and snapshot must be set before DoModal, since OnInitDialog uses both. With a null
// snapshot the dialog still opens, but it reads nothing and cannot send.
int RunMotionDetectConfig(CWnd* parent, fleetbase::VehicleId vehicle, int channel,
                          std::unique_ptr<IChannelSnapshot> snapshot) {
    CDlgDevChnMotionDetectConfig dlg(parent);
    dlg.SetChannel(vehicle, channel);
    dlg.SetSnapshot(std::move(snapshot));
    return int(dlg.DoModal());
}

}  // namespace fdcfg
