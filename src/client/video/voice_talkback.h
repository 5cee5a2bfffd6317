#pragma once
// Talkback with one device, monitoring of one channel (or a whole device, channel
// 98), broadcast to several devices, and the device call through the call server.
// Start, stop and queries run on the GUI thread; the media library's status
// callbacks only post the object's notify message (wParam = status) to its window.
//
//   CVoiceTalkback::Instance().SetNotify(hwnd, 0x1400);
//   CVoiceTalkback::Instance().Start(L"D100", 0);           // 0 running
//   CVoiceMonitor::Instance().Start(deviceId, 98);           // the whole device
//   CVoiceBroadcast::Instance().Start(vehicleIds);           // their main devices
//   CVoiceTalkBackPemt::DevCall(L"D100", L"+4912345", true); // answered later
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fleetbase/fleet/fleet_ids.h"
#include "port/winmsg.h"

// The window and message that receive a voice object's status.
class CVoiceNotify {
public:
    void SetNotify(port::HWND hwnd, port::UINT message) {
        m_hwnd = hwnd;
        m_msg = message;
    }
    static void MsgCB(int status, void* user);

protected:
    std::atomic<port::HWND> m_hwnd{port::HWND()};
    std::atomic<port::UINT> m_msg{0};
};

class CVoiceTalkback : public CVoiceNotify {
public:
    static CVoiceTalkback& Instance();
    // The talk panel's end: stops and forgets the object.
    static void Release();
    ~CVoiceTalkback();

    int Start(const std::wstring& identity, int channel);
    int Stop();
    int PlaySound();
    void SetVolume(int volume);
    bool IsRunning() const { return m_hTalk != 0; }
    bool IsDevice(const std::wstring& identity) const { return m_hTalk && !identity.empty() && m_identity == identity; }
    uint32_t Handle() const { return m_hTalk; }

private:
    std::wstring m_identity;
    uint32_t m_hTalk = 0;
};

class CVoiceMonitor : public CVoiceNotify {
public:
    static CVoiceMonitor& Instance();
    static void Release();
    ~CVoiceMonitor();

    // Monitoring of a device's channel (98: the whole device).
    int Start(fleetbase::DeviceId deviceId, int channel);
    int Stop();
    int PlaySound(int flag);
    void SetVolume(int volume);
    bool IsRunning() const { return m_hAudio != 0; }
    bool IsDevice(fleetbase::DeviceId deviceId, int channel) const {
        return m_hAudio && m_deviceId == deviceId && m_nChannel == channel;
    }
    fleetbase::DeviceId Device() const { return m_deviceId; }
    int Channel() const { return m_nChannel; }

private:
    fleetbase::DeviceId m_deviceId;
    int m_nChannel = -1;
    uint32_t m_hAudio = 0;
};

class CVoiceBroadcast : public CVoiceNotify {
public:
    static CVoiceBroadcast& Instance();
    ~CVoiceBroadcast();

    // A broadcast to the main devices of the vehicles.
    int Start(const std::vector<fleetbase::VehicleId>& vehicleIds);
    int Stop();
    bool IsRunning() const { return m_hBroadcast != 0; }

private:
    uint32_t m_hBroadcast = 0;
};

// The device call: asks the call server (settings 64 host, 65 port) over HTTP to
// ring a phone from a device. The request runs on a worker thread; the answer comes
// back on the GUI thread. Whoever starts calls owns one caller, made with where its
// answers are told (GUI thread only).
class CVoiceTalkBackPemt {
public:
    // Where a call's answer is told when the caller asks for a tip (GUI thread).
    class ITips {
    public:
        virtual ~ITips() = default;
        virtual void ShowMsgTip(int textId, const std::wstring& text) = 0;
    };
    // `tips` outlives the caller.
    explicit CVoiceTalkBackPemt(ITips& tips);
    // The tip of a call still running when the caller goes is dropped (logged).
    ~CVoiceTalkBackPemt();
    CVoiceTalkBackPemt(const CVoiceTalkBackPemt&) = delete;
    CVoiceTalkBackPemt& operator=(const CVoiceTalkBackPemt&) = delete;

    // Starts the call on a worker. False (and text 10574 shown when `show`) when the
    // phone number is not digits and '+' only or the identity is empty. `done` gets
    // (result, text) on the GUI thread; when `show` the text goes to the tips.
    bool DevCall(const std::wstring& identity, const std::wstring& phone, bool show,
                 std::function<void(int result, const std::wstring& text)> done = {});
    // The blocking request (worker threads only): 1 and the error code when the
    // server's reply carried one, else 0.
    static int Request(const std::wstring& identity, const std::wstring& phone, int& errorCode);
    static std::wstring ErrorText(int code);
    static int ErrorTextId(int code);
    // The reply body's error code: 1 when the body is a braced text with one.
    static int ParseReply(const std::string& bodyUtf8, int& errorCode);
    static bool IsValidPhone(const std::wstring& phone);
    // "/devicecall.aspx?account=..&devId=..&phone=.." with every value percent-encoded.
    static std::string BuildPath(const std::string& host, int port, const std::string& account,
                                 const std::string& identity, const std::string& phone);
    static std::string PercentEncode(const std::string& value);
    // Waits for running calls (program exit, tests).
    static void WaitAll();
    // Call workers not joined yet: the running ones, and those that ended since the
    // last call started.
    static size_t RunningCalls();

private:
    // Set while the caller lives; a call's answer holds it weakly.
    std::shared_ptr<ITips*> tips_;
};
