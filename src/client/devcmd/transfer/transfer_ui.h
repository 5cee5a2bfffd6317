#pragma once
// What the upgrade notice, firmware upgrade and file sending windows share: their
// dialog templates, the device target list (adding by tree node, dropping tree items,
// removing rows), the relay that carries the platform's upload and device messages to
// a window, and the file chooser.
#include <QtCore/QString>

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/devcmd/cmd_target.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/ole_drop_target_ex.h"
#include "port/ui/portui.h"
#include "port/winmsg.h"

namespace fdtransfer {

void RegisterTransferTemplates();

// Upload messages (1 failed with a code, 2 finished, 3 progress with a percent) and
// the per-device messages of the same kinds.
inline constexpr portui::UINT WM_UPLOAD_MSG = 0x0400 + 6400;      // 0x1D00
inline constexpr portui::UINT WM_DEVICE_MSG = 0x0400 + 6401;      // 0x1D01
inline constexpr portui::UINT WM_START_UPLOAD = 0x0400 + 6402;    // 0x1D02
enum { kMsgFailed = 1, kMsgFinished = 2, kMsgProgress = 3 };

// Carries the messages of one platform upload or device action to a window. The
// platform's callback gets Token() as its user value; the posted message carries the
// token in wParam and the platform's message and parameter packed in lParam, so a
// message posted before the relay was closed or opened anew is told apart: Owns()
// answers false for it. Once closed (or gone) a late callback posts nothing.
class CTransferRelay {
public:
    CTransferRelay() = default;
    ~CTransferRelay() { Close(); }
    CTransferRelay(const CTransferRelay&) = delete;
    CTransferRelay& operator=(const CTransferRelay&) = delete;

    // Opens a new token for `window` and `message` (closing the previous one).
    void* Open(port::HWND window, portui::UINT message);
    void Close();
    bool IsOpen() const { return token_ != 0; }
    // Whether a posted message's wParam is this relay's open token.
    bool Owns(portui::WPARAM w) const { return token_ != 0 && w == token_; }
    // Posts a message of this relay's action as the platform's callback would.
    void Post(int msg, int param) const;
    // The callback of the platform's upload and device actions (its thread).
    static void OnMessage(int msg, int param, void* token);
    static portui::LPARAM Pack(int msg, int param) {
        return portui::LPARAM((uint64_t(uint32_t(msg)) << 32) | uint32_t(param));
    }
    static int MsgOf(portui::LPARAM l) { return int(uint32_t(uint64_t(l) >> 32)); }
    static int ParamOf(portui::LPARAM l) { return int(uint32_t(uint64_t(l))); }

private:
    uintptr_t token_ = 0;
};

// Which window a target list belongs to: the rules for adding rows differ.
enum class TargetMode { Notice, Upgrade, SendFile };

// The device target list: rows of devices (item data: the device id), a hidden last
// column with the row's marker. Every row gets a token of its own when it is added
// (never used again, also not when the same device is listed anew): asynchronous
// outcomes name the token and find their row by it, or none once the row is gone.
// An extra test for a device before it is listed (the firmware type filter).
class ITargetFilter {
public:
    virtual ~ITargetFilter() = default;
    virtual bool AcceptsTarget(FleetHandle device) const = 0;
};

class CTargetList {
public:
    CTargetList(portui::CListCtrl& list, TargetMode mode, const ITargetFilter* filter = nullptr)
        : list_(list), mode_(mode), filter_(filter) {}

    // The target's devices: every device (online notice devices for the notice), a
    // group's, a virtual group's or a vehicle's (of the notice kind for the notice), or
    // the one device.
    void AddDevices(const fddevcmd::CmdTarget& target);
    // A drop of a tree node; false when the data is not a tree node.
    bool Drop(const fdui::COleDropInfo* info);
    bool AddDevice(fleetbase::DeviceId deviceId);
    // Removes the selected rows (or all); the tokens of the rows removed.
    std::vector<uint64_t> Remove(bool all);
    bool IsListed(fleetbase::DeviceId deviceId) const { return listed_.count(deviceId) != 0; }
    int markerColumn() const;
    bool IsDone(int row) const;
    uint64_t TokenOf(int row) const;
    // The row of a token; -1 when its row was removed.
    int RowOf(uint64_t token) const;

private:
    void AddVehicleDevices(FleetHandle vehicle, bool onlyNoticeDevices);

    portui::CListCtrl& list_;
    TargetMode mode_;
    const ITargetFilter* filter_;
    std::unordered_set<fleetbase::DeviceId> listed_;
    std::unordered_map<fleetbase::DeviceId, uint64_t> tokens_;  // the device of a listed row -> the row's token
};

// The file chooser of a window: the name filters, the chosen path (empty: cancelled).
using FileChooser = std::function<QString(const QString& nameFilters)>;
QString ChooseExistingFile(portui::CWnd* parent, const FileChooser& chooser, const std::string& filter);

// The main window restored (maximised) and `dialog` restored when minimised.
void RestoreWindowsAfterPass(portui::CWnd* dialog);

// The marker a device's row gets once the device took the transfer.
const QString& DoneMarker();

}  // namespace fdtransfer
