#pragma once
// Business requests of the operator to the platform's message centre, relayed to
// superior platforms: per vehicle from the device tree (types 1 to 4), for the whole
// platform from the top bar (6 log in to the superior platform, 7 log out, 8 the
// link state). The reply arrives on the platform client's thread and is posted to the
// notify window (wParam 0, lParam the PLATLINK_MngMsg), which releases it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "fleetbase/fleet/fleet_ids.h"
#include "platlink/platlink.h"
#include "port/winmsg.h"

namespace fdtopbar {

inline constexpr port::UINT WM_JT809_REPLY = port::WM_USER + 4662;  // 0x1636
inline constexpr size_t kJT809RequestSize = 580;

// A date and time as the request carries it (16 bytes, day of week and
// milliseconds 0).
struct RequestTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The 580-byte request: type at 0, identity at 4 (31 characters at most), begin at
// 36 and end at 52; the rest zero.
std::array<uint8_t, kJT809RequestSize> MakeJT809Request(int type, const fleetbase::VehicleIdno& vehicle,
                                                         const RequestTime* begin, const RequestTime* end);

class CJT809Business {
public:
    using Sender = std::function<int(const void* record, void* user, FUNMngMsgCB callback, PLATLINK_HANDLE* handle)>;
    // Asks the operator for a time range (the time range dialog); false: cancelled.
    using AskTimeRange = std::function<bool(RequestTime& begin, RequestTime& end)>;

    CJT809Business();
    ~CJT809Business();
    CJT809Business(const CJT809Business&) = delete;
    CJT809Business& operator=(const CJT809Business&) = delete;

    void Init();
    void SetNotify(port::HWND wnd, port::UINT message);
    // Type 3 goes at once; any other type only after the time range was given.
    // 0 when sent, 1 when not (cancelled or refused by the platform client).
    int SendRequest(int type, const fleetbase::VehicleIdno& vehicle, const AskTimeRange& ask);
    // The top bar's requests: only the type.
    int SendSimpleRequest(int type);
    int SendSimple(int type) { return SendSimpleRequest(type); }
    // Releases the pending command (also done by the destructor).
    void ReleaseHandle();
    // The command of the request waiting for its reply (0: none): a reply answers the
    // request only when it carries this command.
    PLATLINK_HANDLE handle() const { return handle_; }

    // The platform client's callback (its thread): posts, or releases at once when
    // the post fails.
    static void OnReply(PLATLINK_MngMsg* msg, void* user);

    // Tests send through their own function; the default is PLATLINK_MCJT809Business.
    static void SetSenderForTesting(Sender sender);
    const std::array<uint8_t, kJT809RequestSize>& lastRequest() const { return request_; }

private:
    int Send();

    port::HWND notify_ = 0;
    port::UINT message_ = 0;
    std::array<uint8_t, kJT809RequestSize> request_{};
    PLATLINK_HANDLE handle_ = 0;
};

}  // namespace fdtopbar
