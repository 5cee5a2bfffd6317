#pragma once
// The motion-detection area, switch and sensitivity of one camera channel: a picture
// of the channel taken first as background, the device's current area shown as
// filled cells of an 11 x 9 grid over it, a new rectangle of cells dragged by the
// operator, and the parameters sent back to the device.
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "client/controls/st_picture_ex.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "platlink/platlink.h"
#include "port/winmsg.h"

namespace fdcfg {

// A channel's motion parameters: nine row masks (bit 10 - c marks column c of the
// row), the switch and the sensitivity index; 44 bytes little-endian on the wire.
struct MotionDetectParam {
    static constexpr size_t kSize = 44;
    std::array<uint32_t, 9> masks{};
    int32_t enabled = 0;
    int32_t sensitivity = 0;

    std::array<uint8_t, kSize> Encode() const;
    static MotionDetectParam Decode(const uint8_t* data);
    // Clears the grid's eleven column bits of rows 1..7 (any other bit of a row stays
    // as the device keeps it) and marks the cells of the rectangle (rows top..bottom,
    // columns left..right; grid indexes, clipped to rows 0..8 and columns 0..10).
    void SetArea(int top, int left, int bottom, int right);
    // Clears the area only: the grid's eleven column bits of rows 1..7; the outer rows
    // and any other bit stay as the device keeps them.
    void ClearArea();
};

// The picture of the channel: the snapshot download the opener made, aimed at a
// temporary ".jpg" file. It posts its end to the notify window (wParam 3 the picture
// is ready, 1 failed, lParam an error code).
class IChannelSnapshot {
public:
    virtual ~IChannelSnapshot() = default;
    virtual void SetNotify(port::HWND wnd, port::UINT msg) = 0;
    virtual int Start() = 0;  // 1 when it started
    virtual int Stop() = 0;
    virtual std::string Path() = 0;
};

// Any snapshot object with those four members (the program's snapshot download).
template <typename T>
class ChannelSnapshotOf final : public IChannelSnapshot {
public:
    explicit ChannelSnapshotOf(std::unique_ptr<T> inner) : inner_(std::move(inner)) {}
    void SetNotify(port::HWND wnd, port::UINT msg) override { inner_->SetNotify(wnd, msg); }
    int Start() override { return inner_->Start(); }
    int Stop() override { return inner_->Stop(); }
    std::string Path() override { return inner_->Path(); }

private:
    std::unique_ptr<T> inner_;
};

class CDlgDevChnMotionDetectConfig : public fdui::CDlgPopupBase {
public:
    enum { IDD = 251 };
    static constexpr portui::UINT IDC_ENABLE = 1276, IDC_PICTURE = 1003, IDC_SENSITIVITY = 1053,
                                  IDC_SEND = portui::IDOK, IDC_CLOSE = portui::IDCANCEL, IDC_CLEAR = 3,
                                  IDC_ENABLE_LABEL = 1274, IDC_SENS_LABEL = 1275, IDC_HINT = 1278, IDC_STATUS = 1277;
    static constexpr portui::UINT WM_READ_REPLY = portui::WM_USER + 8449, WM_SET_REPLY = portui::WM_USER + 8450,
                                  WM_SNAPSHOT_MSG = portui::WM_USER + 8451;
    static constexpr portui::UINT_PTR kTimerShow = 1;

    explicit CDlgDevChnMotionDetectConfig(portui::CWnd* parent = nullptr);
    ~CDlgDevChnMotionDetectConfig() override;

    void SetChannel(fleetbase::VehicleId vehicle, int channel) { vehicleId_ = vehicle, channel_ = channel; }
    void SetSnapshot(std::unique_ptr<IChannelSnapshot> snapshot) { snapshot_ = std::move(snapshot); }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnTimer(portui::UINT_PTR id) override;
    portui::LRESULT OnNcHitTest(QPoint screen) override;
    void OnDestroy() override;
    void OnClear();

    const MotionDetectParam& param() const { return param_; }
    fdclient::CStPictureEx& picture() { return picture_; }
    bool parametersRead() const { return read_; }
    bool snapshotShown() const { return shown_; }
    bool setting() const { return setHandle_ != 0; }

private:
    void OnSnapshotMsg(int type, int code);
    void OnReadReply(PLATLINK_MngMsg* msg);
    void OnSetReply(PLATLINK_MngMsg* msg);
    void ShowPicture();
    void EnableControls(bool enable);
    void SetStatus(const QString& text);
    void ReleaseRead();
    void ReleaseSet();
    // The device of the channel (else the vehicle's main device).
    fleetbase::DeviceIdno ChannelDeviceIdno() const;

    fleetbase::VehicleId vehicleId_;
    int channel_ = -1;
    MotionDetectParam param_;
    // the combo indexes shown for the record as read: a combo the operator left there
    // sends the read value back unchanged, even one the lists do not offer
    int shownEnable_ = -1, shownSensitivity_ = -1;
    PLATLINK_HANDLE readHandle_ = 0, setHandle_ = 0;
    std::unique_ptr<IChannelSnapshot> snapshot_;
    bool read_ = false, shown_ = false;
    bool pictureUp_ = false;  // the picture has been laid out over the dialog
    QString readError_;  // why the parameters could not be read
    fdclient::CStPictureEx picture_;
    fdui::CCxTextButton send_, close_, clear_;
};

// The channel menu's motion-detection command: the dialog for the vehicle's channel
// with the snapshot object already aimed at its file (a picture of that vehicle's
// channel).
int RunMotionDetectConfig(portui::CWnd* parent, fleetbase::VehicleId vehicle, int channel,
                          std::unique_ptr<IChannelSnapshot> snapshot);

}  // namespace fdcfg
