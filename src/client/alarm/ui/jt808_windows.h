#pragma once
// The client's host of the JT/T 808 operation windows (the outside window library
// draws them): a modal popup sized to the window type that hands the library the
// language, the vehicle and the records it needs, lets it make its window inside,
// shows the loading popup until the library says its window is ready (or until a
// time-out, for a library that answers late or never), forwards the library's alarm
// result to the event pane and destroys the library window when it closes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/alarm/alarm_record.h"
#include "client/controls/dlg_loading.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/dlg_popup_base.h"
#include "port/ui/portui.h"
#include "port/winmsg.h"

// What the JT/T 808 windows ask of the logged-in session: the operator who handles
// an alarm (type 11) and the event pane that hears the library's alarm result. It
// outlives every window opened with it.
class IJt808Session {
public:
    virtual ~IJt808Session() = default;
    virtual std::wstring LoginUser() const = 0;
    virtual port::HWND EventPaneWnd() const = 0;
};

class CDlgDB : public fdui::CDlgPopupBase {
public:
    enum { IDD = 412 };
    static constexpr portui::UINT IDC_FRAME = 1456, IDC_NOTE = 1252;
    static constexpr portui::UINT WM_CREATE_PLUGIN_WINDOW = portui::WM_USER + 11265;
    static constexpr portui::UINT WM_PLUGIN_RESULT = portui::WM_USER + 12294;
    static constexpr portui::UINT_PTR kTimerReady = 1, kTimerReadyLimit = 2;

    CDlgDB(int type, const IJt808Session& session, portui::CWnd* parent = nullptr);
    ~CDlgDB() override;

    void SetVehicle(fleetbase::VehicleId vehicle) { vehicle_ = vehicle; }
    void SetText(const std::wstring& text) { text_ = text; }
    void SetInfoRecord(const void* record);
    void SetAlarm(const _tagGPSVehicleAlarm* alarm);

    // The ready call of the library (its host object and a value).
    static void OnPluginReady(void* host, int value);
    // How long the loading popup waits for the library (15 s; tests shorten it).
    static void SetReadyLimitMs(int ms);

    int type() const { return type_; }
    uint64_t libraryWindow() const { return window_; }
    fdclient::CDlgLoading* loading() const { return loading_.get(); }
    // The title text number of a type, 0 for none (type 11, and types outside 0..35).
    static int TitleTextOf(int type);

    int OnCreate() override;
    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    void OnCreatePluginWindow();
    portui::LRESULT OnPluginResult(portui::LPARAM flags);
    void HideLoading();
    void KeepSize();

    int height_ = 0, width_ = 0;
    uint64_t window_ = 0;
    int type_ = 0;
    const IJt808Session& session_;
    fleetbase::VehicleId vehicle_{0};  // the plug-in is handed the address of its number
    std::wstring text_;
    std::vector<uint8_t> info_;
    std::unique_ptr<_tagGPSVehicleAlarm> alarm_;
    std::unique_ptr<fdclient::CDlgLoading> loading_;
    bool resizing_ = false;
};

// Opens the window of `type` modally for an alarm (types 11, 32, 34, 35): the alarm
// record, its identity text (type 11) and its vehicle. A type that this system does
// not make is refused with a message tip (false).
bool OpenJt808Window(int type, const _tagGPSVehicleAlarm& alarm, const IJt808Session& session, portui::CWnd* parent);
// The alarm in the words the event pane shows it with: its type, and its description when it has one.
std::wstring AlarmWords(const _tagGPSVehicleAlarm& alarm);
// The same for a vehicle (the device menu's types 0..10, 12..33, 35).
bool OpenJt808VehicleWindow(int type, fleetbase::VehicleId vehicle, const IJt808Session& session,
                            portui::CWnd* parent);
