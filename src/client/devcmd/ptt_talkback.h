#pragma once
// The push-to-talk window: it registers the push-to-talk control library, makes the
// control inside itself, lets the operator enter the radio's serial settings and the
// talk account, hands them to the control, and joins or leaves a temporary group.
#include <QtCore/QString>

#include <string>
#include <vector>

#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "outside/ptt/pttx_api.h"
#include "port/ui/portui.h"

namespace fddevcmd {

// The thin window through which the control is made and called by dispatch id.
class CKeshPttX : public portui::CWnd {
public:
    CKeshPttX() = default;
    ~CKeshPttX() override;

    // Loads `path`, which must export DllRegisterServer and DllUnregisterServer, and
    // registers it (a library that others may write is refused). The library stays
    // known for making controls; false on any failure.
    static bool RegisterLibrary(const std::string& path);
    // Makes the control of the registered library as a visible child `id` of `parent`.
    bool CreateControl(const char* clsid, portui::CWnd* parent, const QRect& rect, portui::UINT id);
    void DestroyControl();
    bool created() const { return control_ != nullptr; }

    // A property put and a method call, as the control's dispatch ids say.
    void PutInt(int dispid, int value);
    void Call(int dispid, const std::vector<PTTX_VARIANT>& args = {});

    void OnDestroy() override;

private:
    static void OnEvent(void* user, int32_t event, int32_t value);
    void* control_ = nullptr;
    PTTX_InvokeFn invoke_ = nullptr;
    PTTX_DestroyFn destroy_ = nullptr;
};

class CDlgKeshTalkBack : public fdui::CDlgPopupBase {
public:
    enum { IDD = 353 };
    static constexpr portui::UINT IDC_CONTROL = 354, IDC_COM = 1458, IDC_SERVER = 1000, IDC_PORT = 1001,
                                  IDC_DEVICE = 1002, IDC_PASSWORD = 1003, IDC_ALIAS = 1004, IDC_GROUP = 1005,
                                  IDC_BAUD = 1006, IDC_JOIN = 1014, IDC_STATUS = 1252;

    explicit CDlgKeshTalkBack(portui::CWnd* parent = nullptr);
    ~CDlgKeshTalkBack() override;

    bool controlLoaded() const { return loaded_; }
    bool joined() const { return joined_; }
    CKeshPttX& control() { return control_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void OnJoin();
    void ReadSettings();
    void LayOut();

    QString com_, server_, port_, baud_, device_, alias_, password_, group_;
    CKeshPttX control_;
    bool loaded_ = false;
    bool joined_ = false;
    fdui::CCxTextButton ok_, join_;
};

// The library's place under the program's folder.
std::string KeshPttXPath();

}  // namespace fddevcmd
