#pragma once
// Dialogs from templates kept in code, data exchange and message boxes.
// Included by portui.h.
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

namespace portui {

enum class CtlKind {
    Button, DefButton, CheckBox, Radio, GroupBox, Edit, Combo, Static, Slider, Tab, DateTime,
    IPAddress, HotKey, List, Tree, Custom, Spin
};

// One control of a template; position and size in dialog units.
struct DlgItem {
    UINT id = 0;
    CtlKind kind = CtlKind::Static;
    QString text;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;  // control styles; WS_VISIBLE is implied unless `hidden`
    bool hidden = false;
    bool disabled = false;
};
struct DlgTemplate {
    UINT id = 0;
    int cx = 0, cy = 0;  // dialog units
    QString caption;
    DWORD style = WS_POPUP;  // WS_CHILD: a child dialog; WS_CAPTION: a framed window
    std::vector<DlgItem> items;
};
PORTUI_EXPORT void RegisterDialogTemplate(DlgTemplate tpl);
PORTUI_EXPORT const DlgTemplate* FindDialogTemplate(UINT id);
// Dialog units to pixels with the fixed base units (6 x 13 pixels per 4 x 8 units).
PORTUI_EXPORT QRect MapDialogRect(const QRect& dlu);
PORTUI_EXPORT int DluToPixelX(int x);
PORTUI_EXPORT int DluToPixelY(int y);

class CDataExchange;

class PORTUI_EXPORT CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    CDialog(DlgTemplate tpl, CWnd* parent);
    ~CDialog() override;

    // Runs the dialog modally; returns the EndDialog code (IDCANCEL for Esc and close,
    // -1 when the dialog cannot be created).
    virtual INT_PTR DoModal();
    // Creates the dialog modeless (as a child when its template says WS_CHILD).
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);
    bool IsRunningModal() const;
    int GetResult() const { return result_; }

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx);
    // TRUE when every field passed; the first failing field stops the exchange.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    void SetDlgItemText(UINT id, const QString& text);
    QString GetDlgItemText(UINT id) const;
    void SetDlgItemInt(UINT id, int value);
    int GetDlgItemInt(UINT id, BOOL* ok = nullptr) const;
    void CheckDlgButton(UINT id, int check);
    int IsDlgButtonChecked(UINT id) const;
    void GotoDlgCtrl(CWnd* ctl);

    void OnClose() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    const DlgTemplate& dlgTemplate() const { return tpl_; }
    // TRUE when `wnd` is the layer's own object for a template control (no object of
    // the program took the control over with DDX_Control or SubclassDlgItem).
    BOOL IsTemplateWrapper(const CWnd* wnd) const;

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    BOOL CreateFromTemplate(CWnd* parent);
    DlgTemplate tpl_;
    CWnd* parent_ = nullptr;
    int result_ = 0;
    struct ModalState;
    ModalState* modal_ = nullptr;
    std::vector<std::unique_ptr<CWnd>> items_;  // wrappers of the template's controls
    friend class CWnd;
    friend void EndModalForDestroyedWindow(CWnd* wnd);
};

class PORTUI_EXPORT CDataExchange {
public:
    CDataExchange(CDialog* dlg, BOOL save) : m_pDlgWnd(dlg), m_bSaveAndValidate(save) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    bool Failed() const { return failed_; }
    // Marks the exchange failed: shows `message`, focuses the field; later fields are skipped.
    void Fail(const QString& message);
    UINT lastId = 0;

private:
    bool failed_ = false;
};
PORTUI_EXPORT void DDX_Text(CDataExchange* dx, UINT id, QString& value);
PORTUI_EXPORT void DDX_Text(CDataExchange* dx, UINT id, std::wstring& value);
PORTUI_EXPORT void DDX_Text(CDataExchange* dx, UINT id, int& value);
PORTUI_EXPORT void DDV_MaxChars(CDataExchange* dx, const QString& value, int maxChars);
PORTUI_EXPORT void DDV_MaxChars(CDataExchange* dx, const std::wstring& value, int maxChars);
PORTUI_EXPORT void DDX_Check(CDataExchange* dx, UINT id, int& value);
PORTUI_EXPORT void DDX_CBIndex(CDataExchange* dx, UINT id, int& value);
PORTUI_EXPORT void DDX_Control(CDataExchange* dx, UINT id, CWnd& control);

// The colour chooser, run modally like any dialog (tests script it with
// ScriptNextModal: SetCurrentColor, then OK).
inline constexpr DWORD CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2;
class PORTUI_EXPORT CColorDialog : public CDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    COLORREF GetColor() const { return color_; }
    // The colour shown while the dialog runs.
    void SetCurrentColor(COLORREF color);
    COLORREF GetCurrentColor() const;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    COLORREF color_;
    QPointer<QWidget> chooser_;
};
inline constexpr UINT kColorChooserId = 0xFFFE;

// Runs `call` on a later turn of the GUI thread's loop (after `delayMs`), only while
// `wnd` still is the window it is now: a call whose window was destroyed, or whose
// object was deleted, meanwhile is dropped (a widget the object did not own may
// outlive it, so the widget is no safe context for a call on the object).
PORTUI_EXPORT void CallOnWindowSoon(CWnd& wnd, std::function<void()> call, int delayMs = 0);

// A modal message box (scriptable like every modal dialog); returns IDOK, IDCANCEL,
// IDYES or IDNO.
PORTUI_EXPORT int MessageBox(CWnd* parent, const QString& text, const QString& caption = {}, UINT type = MB_OK);
inline constexpr UINT kMessageBoxTextId = 0xFFFF;

}  // namespace portui
