/*
 * Receives replies from the platform client's message centre, moves them to the main window's
 * thread and turns them into toasts, event lines and closed previews. OnMCMessageCallback posts
 * the message pointer, and the window's handler is expected to pass it to OnMCMessage. That method
 * lets Evaluate decide the outcome without side effects, carries it out and then releases the
 * message. Ownership travels with the pointer, so each message is released once, either after a
 * failed post or at the end of OnMCMessage.
 */
#include "message_centre.h"

#include "client/shell/event_info.h"
#include "popup_toast.h"
#include "client/shell/lang_text.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace {

const char* ValueText(intptr_t v) { return reinterpret_cast<const char*>(v); }

// The first value is a pointer to narrow text. Reading stops after 32 bytes when no terminator is
// found, and a null pointer gives an empty identity, which Evaluate takes as no device and no
// vehicle.
std::string Idno(const PLATLINK_MngMsg& m) {
    const char* s = ValueText(m.nValue[0]);
    return s ? std::string(s, strnlen(s, 32)) : std::string();
}

// Limits the text twice: 4096 bytes before the conversion, then maxChars wide characters after it,
// so the second cut cannot split a multi-byte character.
std::wstring Narrow(intptr_t v, size_t maxChars = std::wstring::npos) {
    const char* s = ValueText(v);
    if (!s) return {};
    std::wstring w = AnsiToWide(std::string(s, strnlen(s, 4096)));
    if (w.size() > maxChars) w.resize(maxChars);
    return w;
}

// On a V7 server with a known device the result is "name(device)", otherwise the vehicle name
// alone; without a vehicle it is empty.
std::wstring VehicleLabel(FleetHandle vehicle, FleetHandle device) {
    if (!vehicle) return {};
    const std::wstring name = COMMONVEHICLE_GetDevStr(vehicle, 1);
    if (COMMONSVRVER_IsSvrVerV7() && device) return name + L"(" + COMMONDEV_GetDevStr(device, 2) + L")";
    return name;
}

}  // namespace

void OnMCMessageCallback(PLATLINK_MngMsg* msg, void* user) {
    if (!msg) return;
    // The user pointer is the window handle itself stored as an integer, as registered below, and
    // must not be dereferenced.
    const auto wnd = static_cast<port::HWND>(reinterpret_cast<uintptr_t>(user));
    if (!port::PostMessage(wnd, kMsgMCMessage, reinterpret_cast<port::WPARAM>(msg), 0)) PLATLINK_MCReleaseMsg(msg);
}

void RegisterMCMessageCallback(port::HWND mainWnd) {
    PLATLINK_MCRegMsgCB(reinterpret_cast<void*>(uintptr_t(mainWnd)), OnMCMessageCallback);
}

std::wstring CMessageCentre::VehicleControlText(uint32_t v, bool ok) {
    struct Row {
        uint32_t v;
        int success, failure;
    };
    static constexpr Row kRows[] = {{1, 16084, 16090}, {2, 16085, 16091}, {3, 16086, 16092}, {4, 16087, 16093},
                                    {5, 16088, 16094}, {6, 16089, 16095}, {18, 16134, 16135}};
    for (const Row& r : kRows)
        if (r.v == v) return LangText(ok ? r.success : r.failure);
    const std::wstring outcome = LangText(ok ? 69514 : 69515);
    if (v == 15) return LangText(64109) + L" " + outcome;
    // The low word selects control 13 and the high word its variant: 0x0001000D takes text 64104,
    // 0x0000000D takes 64105. The comparisons above use the whole value, so a 15 with high bits
    // set gets no text.
    if ((v & 0xFFFF) == 13) return LangText((v >> 16) != 0 ? 64104 : 64105) + L" " + outcome;
    return {};
}

// Result 0 means success. The fields of nValue change meaning with nKind, so each case reads its
// own; an unlisted kind, or a reply whose vehicle or device is not found where the case needs it,
// leaves the outcome empty.
MCOutcome CMessageCentre::Evaluate(const PLATLINK_MngMsg& m) {
    MCOutcome out;
    const std::string idno = Idno(m);
    const FleetHandle device = idno.empty() ? FleetHandle{} : COMMONMGRDEV_FindDvsDeviceByIDNO(idno.c_str());
    const FleetHandle vehicle = idno.empty() ? FleetHandle{} : COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
    const bool ok = m.nResult == 0;
    const std::wstring error = ok ? std::wstring() : GETErrorString(m.nResult);
    const std::wstring sep = L"\r\n";
    switch (m.nKind) {
    case 1:  // SMS
        // Success is silent; a failure is reported when the vehicle is known.
        if (ok || !vehicle) break;
        out.toast = true;
        out.title = LangText(61020);
        out.body = LangText(39782) + L":" + COMMONVEHICLE_GetDevStr(vehicle, 1) + sep + LangText(61018) +
                   Narrow(m.nValue[2], 24) + sep + LangText(61017) + Narrow(m.nValue[3]) + sep + LangText(39629) +
                   L":" + error;
        out.event = true;
        out.eventType = 106;
        out.eventText = LangText(61020);
        break;
    case 3:  // PTZ
        // A failed PTZ command gives an event line but no toast.
        if (!device || ok) break;
        out.event = true;
        out.eventType = 104;
        out.eventText = LangText(31059) + error;
        break;
    case 4: {  // vehicle control
        // The device is required, the vehicle is not: without one the label is empty and no
        // previews are closed.
        if (!device) break;
        const auto v = static_cast<uint32_t>(m.nValue[1]);
        const std::wstring text = VehicleControlText(v, ok);
        const std::wstring label = VehicleLabel(vehicle, device);
        out.toast = true;
        out.title = text;
        out.body = LangText(39782) + L":" + label;
        if (!ok) out.body += sep + LangText(39629) + L":" + error;
        // the reply names its own control: a reply of another control that answers
        // after an 18 was chosen leaves the previews open
        if (ok && vehicle && v == 18) out.closePreviewsOf = COMMONVEHICLE_GetDevInt(vehicle, 1);
        out.event = true;
        out.eventType = 104;
        out.eventFlag = ok ? 0 : 1;
        out.eventText = label + L"," + text;
        break;
    }
    case 6:  // password change
        out.event = true;
        out.eventType = 104;
        out.eventText = ok ? LangText(33036) : LangText(33042) + error;
        break;
    case 7: {  // GPS interval
        if (!vehicle) break;
        // Result 2 has its own title yet still counts as a failure, so the body below shows 64005
        // and adds the error text.
        const std::wstring text = LangText(m.nResult == 2 ? 39743 : 31066);
        const std::wstring name = COMMONVEHICLE_GetDevStr(vehicle, 1);
        const std::wstring value = std::to_wstring(static_cast<int>(m.nValue[3]));
        out.toast = true;
        out.title = text;
        out.body = LangText(64004) + L":" + LangText(ok ? 64006 : 64005) + sep + LangText(39782) + L":" + name + sep +
                   LangText(64007) + L":" + value + LangText(64008);
        if (!ok) out.body += sep + LangText(39629) + L":" + error;
        out.event = true;
        out.eventType = 104;
        // Set for success as well as failure, unlike vehicle control, where success gives 0.
        out.eventFlag = 1;
        out.eventText = name + L"," + text;
        break;
    }
    default:
        break;
    }
    return out;
}

void CMessageCentre::OnMCMessage(PLATLINK_MngMsg* msg, IMessageCentreLinks& links) {
    if (!msg) return;
    // Must come before the release: the message's values point to texts, and the outcome holds its
    // own copies.
    const MCOutcome out = Evaluate(*msg);
    if (out.toast) ShowPopupTip(out.body, out.title);
    // Id 0 stands for nothing to close.
    if (out.closePreviewsOf)
        for (int channel = 0; channel < 4; ++channel)
            links.CloseAlarmPreviewAll(fleetbase::VehicleId(out.closePreviewsOf), channel, 0);
    if (out.event) {
        _tagEventInfo* e = GetEventPool().Alloc();
        e->type = out.eventType;
        e->flag = out.eventFlag;
        e->time = EventTimeNow();
        e->text = out.eventText;
        PostEventRecord(links.EventPaneWnd(), e);
    }
    PLATLINK_MCReleaseMsg(msg);
}
