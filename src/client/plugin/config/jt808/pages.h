#pragma once
// The terminal parameter pages of the plug-in.
#include <QtCore/QObject>

#include <array>
#include <map>

#include "cfg_base.h"
#include "fields.h"

namespace jt808cfg {

// Registration, link and position-report parameters.
class CDlgDevSetup : public CDlgCfgBase {
public:
    enum { IDD = 1002 };
    explicit CDlgDevSetup(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
    bool Validate();
    void OnReplyItem(const ReplyItem& item, const uint8_t* data);
    void ShowReportStrategy(uint32_t value);
    void ShowReportScheme(uint32_t value);
    void SelectPlateColour(uint32_t value);

protected:
    int LabelOf(uint32_t id) const override;

private:
    std::map<uint32_t, std::u16string> texts_;
    uint32_t strategy_ = 0, scheme_ = 0;
    // whether the operator chose a value since the read (else the read one is written)
    bool strategyChosen_ = false, schemeChosen_ = false, colourChosen_ = false;
};

// Speed, driving time and report interval parameters.
class CDlgCarSetup : public CDlgCfgBase {
public:
    enum { IDD = 1009 };
    explicit CDlgCarSetup(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
    bool Validate();

protected:
    int LabelOf(uint32_t id) const override;

private:
    FieldTexts texts_;
};

// Alarm bit words and the fence radius.
class CDlgAlarmSetup : public CDlgCfgBase {
public:
    enum { IDD = 1012 };
    explicit CDlgAlarmSetup(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
    bool Validate();

protected:
    int LabelOf(uint32_t id) const override;

private:
    FieldTexts texts_;
};

// Call answering, call limits, phone numbers and image parameters.
class CDlgMonitorSetup : public CDlgCfgBase {
public:
    enum { IDD = 1007 };
    explicit CDlgMonitorSetup(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
    bool Validate();
    void ShowAnswerStrategy(uint32_t value);

protected:
    int LabelOf(uint32_t id) const override;

private:
    FieldTexts texts_;
    uint32_t answer_ = 0;
    // whether the operator chose a value since the read (else the read one is written)
    bool answerChosen_ = false, qualityChosen_ = false;
};

// An edit that takes ASCII characters only: other typed characters are dropped,
// composed input is dropped with a warning to the owner, and a paste that brings any
// other character is undone with a warning. Characters of other scripts the field
// already held (the terminal's own text) stay.
class CEditCheck : public portui::CEdit {
public:
    void SetOwner(portui::CWnd* owner, portui::UINT message) {
        owner_ = owner ? owner->GetSafeHwnd() : 0;
        message_ = message;
    }
    void Attach();
    void OnChar(portui::UINT ch, portui::UINT repeat, portui::UINT flags) override;
    // The text changed by other means than typing (paste, drop): checked whole.
    void OnPaste();
    void OnImeInput();

private:
    void Reject();
    QString accepted_;       // the text before the operator's last edit
    bool checking_ = false;  // an undo of OnPaste is under way
    portui::HWND owner_ = 0;
    portui::UINT message_ = 0;
    QObject* filter_ = nullptr;
};

// Main and backup server, dial-up and ports.
class CDlOstrelSetup : public CDlgCfgBase {
public:
    enum { IDD = 1010 };
    static constexpr portui::UINT IDC_SHOW_PASSWORDS = 1177;
    explicit CDlOstrelSetup(portui::CWnd* parent);
    ~CDlOstrelSetup() override;
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
    bool Validate();

protected:
    int LabelOf(uint32_t id) const override;

private:
    FieldTexts texts_;
    std::array<CEditCheck, 8> edits_;
};

// Timed and distance photo control words.
class CDlgPhoto : public CDlgCfgBase {
public:
    enum { IDD = 4000 };
    explicit CDlgPhoto(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
    bool Validate();
    // group 0 timed, 1 distance
    uint32_t BuildControl(int group);
    void ShowControl(int group, uint32_t value);

protected:
    int LabelOf(uint32_t id) const override;

private:
    // Empties every control (what a group shows when the reply lacks its word).
    void ClearControls();
    // Whether the operator changed a group since the read.
    bool Changed(int group);
    uint32_t shown_[2] = {0, 0};
    std::u16string shownInterval_[2];
};

// The eight photo periods (parameter 0x1015); written only.
class CDlgRegion : public CDlgCfgBase {
public:
    enum { IDD = 4001 };
    explicit CDlgRegion(portui::CWnd* parent);
    portui::BOOL OnInitDialog() override;
    bool GetParam() override;
    bool SetParam() override;
    // Checks the periods `changed` marks.
    bool Validate(const std::array<bool, 8>& changed);
    void OnIntervalChange(int period);
    // An arrow of a period's up-down: the edit steps, wrapping round at 0 and 255.
    portui::LRESULT OnSpin(int period, const portui::NMUPDOWN& ud);

private:
    // The record the rows make, and the rows of a record.
    std::array<uint8_t, kPhotoPeriodsSize> Periods();
    void ShowPeriods(const std::array<uint8_t, kPhotoPeriodsSize>& value);
    std::array<uint8_t, kPhotoPeriodsSize> shown_{};
    std::array<std::u16string, 8> shownIntervals_;

protected:
    int LabelOf(uint32_t id) const override;
};

}  // namespace jt808cfg
