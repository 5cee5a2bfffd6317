#pragma once
// The pan-tilt-zoom page of the tool pane: presses and releases of its pad, focus,
// iris and zoom buttons, its light, wiper and cruise toggles and its preset buttons
// become PTZ command codes with the slider's speed. The pane knows no device: it
// hands (code, parameter, speed) to the target it is linked to (the video area, which
// reaches its selected window), whose answer is 1 when the command went out.
#include <memory>
#include <string>
#include <vector>

#include "client/controls/skin_png_dlg.h"
#include "client/controls/wnd_slider.h"
#include "client/video/video_links.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/transparent_controls.h"

class CDlgPanePtz : public fdclient::CSkinPngDlg {
public:
    static constexpr portui::UINT kTemplateId = 201;
    static constexpr int kTextPresetRange = 82054;  // a preset number outside 1..128
    static constexpr portui::UINT kSliderId = 200;

    explicit CDlgPanePtz(portui::CWnd* parent = nullptr);
    ~CDlgPanePtz() override;

    // The video area the commands go to (the wiring links it for the session; an
    // unlinked page sends nothing).
    void Link(fdvideo::IPtzTarget* target) { target_ = target; }
    bool IsLinked() const { return target_ != nullptr; }
    fdvideo::IPtzTarget* Target() const { return target_; }

    // A video window was selected: the light and wiper states of its channel.
    void SetPTZStatus(int light, int wiper);
    // The code of a hold button's press (-1 for other ids).
    static int PressCode(portui::UINT id);

    int Speed() const;
    void SetSpeed(int speed);
    fdclient::CWndSlider& SpeedSlider() { return m_slider; }
    int LightState() const { return m_nLight; }
    int WiperState() const { return m_nWiper; }
    bool CruiseState() const { return m_bCruise; }
    int PresetAction() const { return m_nPresetAction; }

    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;
    void DrawItems(QPainter& dc) override;

private:
    fdvideo::IPtzTarget* target_ = nullptr;
    int Send(int code, int parameter);
    void OnHoldButton(portui::UINT id, portui::LPARAM action);
    void OnLight();
    void OnWiper();
    void OnCruise();
    void OnPreset(int action);
    void OnPresetEditChange();
    void UpdateToggleImages();
    void SetButtonImages(fdui::CCxButton& b, const std::string& normal, const std::string& over);

    std::vector<std::unique_ptr<fdui::CCxPTZButton>> m_hold;
    fdui::CCxButton m_light, m_wiper, m_cruise, m_call, m_set, m_del;
    portui::CEdit m_edit;
    portui::CSpinButtonCtrl m_spin;
    fdclient::CWndSlider m_slider;
    int m_nLight = 0, m_nWiper = 0;
    bool m_bCruise = false;
    int m_nPresetAction = 0;
    QString m_lastPreset = QStringLiteral("1");
    bool m_bRestoring = false;
    std::unique_ptr<fdui::CImgBase> m_bg, m_picture;
};
