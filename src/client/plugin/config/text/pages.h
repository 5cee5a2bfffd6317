#pragma once
// The ten configuration pages, one parameter group each (the page key orders the tabs):
// 0 network, 1 video, 2 alarm, 3 control, 4 pan-tilt-zoom, 5 user and security,
// 6 parking overtime, 7 about, 8 other settings, 9 custom data.
#include <memory>
#include <optional>
#include <string>

#include "cfg_base.h"

namespace cfgtext {

class CDlgNetSet : public CDlgCfgBase {
public:
    enum { IDD = 1006 };
    explicit CDlgNetSet(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;
    bool GetParam() override;
    bool SetParam() override;
    void OnEncryptionChange();
    void OnMidTypeChange();

protected:
    std::string ComboText(const std::string& key, int data) const override;

private:
    void ShowValues();
};

class CDlgVideoSetup : public CDlgCfgBase {
public:
    enum { IDD = 1018 };
    explicit CDlgVideoSetup(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
    void OnMainResolutionChange();
    void OnSubQualityChange();
    void OnSubRateChange();
    void OnStandardChange();
    void OnChannelFrameChange(portui::UINT changed);
    void OnChannelImageChange();

private:
    void ShowValues();
    bool Validate();
};

class CDlgAlarmSetup : public CDlgCfgBase {
public:
    enum { IDD = 1019 };
    explicit CDlgAlarmSetup(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
    void OnCalibrate();

protected:
    void OnReadState(bool ok) override;

private:
    void ShowValues();
    bool Validate();
    QString FieldName(portui::UINT id) const;
};

class CDlgControlSetup : public CDlgCfgBase {
public:
    enum { IDD = 1021 };
    explicit CDlgControlSetup(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
    void OnEveryday();
    void OnPowerModeChange();
    void OnShutdownChange();

private:
    void ShowValues();
    bool Validate();
    void SetPickerTime(portui::UINT id, const QString& text);
};

class CDlgPtzSetPage : public CDlgCfgBase {
public:
    enum { IDD = 1009 };
    explicit CDlgPtzSetPage(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
};

class CDlgUserSafeSetup : public CDlgCfgBase {
public:
    enum { IDD = 1022 };
    explicit CDlgUserSafeSetup(portui::CWnd* parent);
    ~CDlgUserSafeSetup() override;
    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;
    bool GetParam() override;
    bool SetParam() override;
    void OnPassSwitchChange();

private:
    bool Validate();
    void Wipe();
};

class CDlgStopOverTime : public CDlgCfgBase {
public:
    enum { IDD = 1023 };
    explicit CDlgStopOverTime(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
};

class CDlgAboutSetup : public CDlgCfgBase {
public:
    enum { IDD = 1020 };
    explicit CDlgAboutSetup(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
    void OnFormat();
    void OnFactoryReset();

protected:
    void OnReadState(bool ok) override;

private:
    void RunCommand(const std::string& request, int captionId, int confirmId);
};

class CDlgOtherSetup : public CDlgCfgBase {
public:
    enum { IDD = 1012 };
    explicit CDlgOtherSetup(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
};

class CDlgUserData : public CDlgCfgBase {
public:
    enum { IDD = 1007 };
    explicit CDlgUserData(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;

private:
    // The request of `tpl` with the input, or nullopt after a refusal (`gone` when the
    // page went while the refusal showed).
    std::optional<std::string> Request(const char* tpl, bool& gone);
};

// The baud rates of the pan-tilt-zoom lines by the code the device uses (text, code).
const std::vector<std::pair<QString, int>>& BaudRates();

// The page of a key (0 to 9), made as a child of the page area.
std::unique_ptr<CDlgCfgBase> MakePage(int key, portui::CWnd* parent);

}  // namespace cfgtext
