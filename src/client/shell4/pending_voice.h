#pragma once
// Stand-in for the voice call objects of the live video folder (talkback,
// monitoring, broadcast and the device call), which are being built at the same
// time: the talk panel drives them through this interface. The stand-in runs the
// calls on the media session library and posts their status to the panel as
// 0x1400 (monitoring), 0x1401 (talkback) and 0x1402 (broadcast), wParam the
// session's status. The main window points Shell4Voice() at the real objects.
#include <mutex>
#include <string>
#include <vector>

#include "mediasess/mediasess.h"
#include "port/winmsg.h"

inline constexpr port::UINT kMsgMonitorStatus = 0x1400;
inline constexpr port::UINT kMsgTalkbackStatus = 0x1401;
inline constexpr port::UINT kMsgBroadcastStatus = 0x1402;

class IVoiceCalls {
public:
    virtual ~IVoiceCalls() = default;
    virtual void SetNotify(port::HWND wnd) = 0;
    // Talkback with a device (identity): true when it opened.
    virtual bool OpenTalkback(const std::string& idno) = 0;
    virtual void CloseTalkback() = 0;
    virtual bool IsTalkback() = 0;
    virtual bool IsTalkbackDevice(const std::string& idno) = 0;
    virtual void TalkbackSound(int volume) = 0;
    // Monitoring of a channel (98: the whole device).
    virtual bool OpenMonitor(const std::string& idno, int channel) = 0;
    virtual void CloseMonitor() = 0;
    virtual bool IsMonitor() = 0;
    virtual void MonitorSound(int volume) = 0;
    // Broadcast to several devices (identities).
    virtual bool StartBroadcast(const std::vector<std::string>& idnos) = 0;
    virtual void StopBroadcast() = 0;
    virtual bool IsBroadcast() = 0;
    // The device call of edition 5: asks the platform to ring the device.
    virtual void DeviceCall(const std::string& idno, const std::wstring& text, int flag) = 0;
};

class CPendingVoiceCalls : public IVoiceCalls {
public:
    ~CPendingVoiceCalls() override;
    void SetNotify(port::HWND wnd) override { notify_ = wnd; }
    bool OpenTalkback(const std::string& idno) override;
    void CloseTalkback() override;
    bool IsTalkback() override;
    bool IsTalkbackDevice(const std::string& idno) override;
    void TalkbackSound(int volume) override;
    bool OpenMonitor(const std::string& idno, int channel) override;
    void CloseMonitor() override;
    bool IsMonitor() override;
    void MonitorSound(int volume) override;
    bool StartBroadcast(const std::vector<std::string>& idnos) override;
    void StopBroadcast() override;
    bool IsBroadcast() override;
    void DeviceCall(const std::string& idno, const std::wstring& text, int flag) override;

private:
    static void TalkMsg(int msg, void* user);
    static void MonitorMsg(int msg, void* user);
    static void BroadcastMsg(int msg, void* user);

    std::mutex mu_;
    port::HWND notify_ = 0;
    MEDIASESS_HANDLE talk_{}, monitor_{}, broadcast_{};
    std::string talkIdno_;
};

IVoiceCalls& Shell4Voice();
void SetShell4Voice(IVoiceCalls* voice);
