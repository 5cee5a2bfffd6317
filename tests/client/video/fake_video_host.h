#pragma once
// A stand-in for what the program links the video area and its recordings to: it
// keeps what the area tells the other panes so a test can read it. The posts may come
// from the recording threads: `onEvent` and `onDevicePane` must only post.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/video/pv_data_record.h"
#include "client/video/video_links.h"
#include "client/shell/event_info.h"

namespace fdvideotest {

class FakeVideoHost : public fdvideo::IVideoAreaHost, public IRecordingHost {
public:
    // GUI thread
    bool soundOn = false;
    bool fullScreen = false;
    bool allowed = true;
    int fullScreenToggles = 0;
    std::vector<std::pair<int, std::wstring>> tips;
    std::vector<std::wstring> popups;
    std::vector<std::pair<int, int>> marks;  // (vehicle, recording mark)
    // worker threads too: must only post
    std::function<void(_tagEventInfo*)> onEvent;
    std::function<void(port::UINT, port::WPARAM, port::LPARAM)> onDevicePane;

    bool IsSoundOn() const override { return soundOn; }
    void FlipSound() override { soundOn = !soundOn; }
    void StopAllSound() override {}
    void ShowPopupTip(const std::wstring&, const std::wstring& text) override { popups.push_back(text); }
    void ShowMsgTip(int textId, const std::wstring& text) override { tips.emplace_back(textId, text); }
    bool CheckPrivilegeTip(int) override { return allowed; }
    void CaptureDevicePicture(fdvideo::VehicleId) override {}
    QImage Logo() const override { return {}; }
    void ReapplyRatio() override {}
    void ReapplyStreamMode() override {}
    void RunPollingManager(int) override {}
    bool IsFullScreen() const override { return fullScreen; }
    void ToggleFullScreen() override { ++fullScreenToggles; }
    bool AskCover() override { return false; }
    bool RunChannelGroupEditor() override { return false; }

    bool PostEvent(_tagEventInfo* record) override {
        if (!onEvent) return false;
        onEvent(record);
        return true;
    }
    bool PostSnapshot(PVSnapshotRecord*) override { return false; }
    void SetEventDevice(fdvideo::VehicleId) override {}
    void PostDevicePane(port::UINT msg, port::WPARAM w, port::LPARAM l) override {
        if (onDevicePane) onDevicePane(msg, w, l);
    }
    void LocateDevice(fdvideo::VehicleId) override {}
    void OpenDevice(fdvideo::VehicleId) override {}
    void UpdateDeviceAll(fdvideo::VehicleId vehicle, int mark) override { marks.emplace_back(vehicle.value, mark); }

    void StartVoIP(fdvideo::DeviceId, int, int) override {}
    void StopVoIP(fdvideo::DeviceId) override {}
    bool ConfirmStopVoIP() override { return true; }
    void SetPtzChannel(int, int, int) override {}
};

}  // namespace fdvideotest
