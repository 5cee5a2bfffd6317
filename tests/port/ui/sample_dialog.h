/*
 * Registers a dialog template and defines the dialog that runs on it. The constructor ties
 * command, control and message ids to handlers, and OnInitDialog then attaches member objects to
 * the template's controls, fills them and starts a timer. Text, combo index and check state pass
 * between controls and members through DoDataExchange. The handlers leave their traces in public
 * counters, records and drop fields, which can be read from outside the dialog.
 * RegisterSampleTemplate has to run before a dialog is created, because the dialog names its
 * template by IDD_SAMPLE alone.
 */
#pragma once
// A small dialog that uses every part of the window layer: a frameless popup dragged
// by its body, controls from the template, data exchange, a timer, a context menu, a
// drop target, a posted heap record, fonts and a rounded region.
#include <QtGui/QPainter>

#include "port/ui/portui.h"

namespace sample {

using namespace portui;

inline constexpr UINT IDD_SAMPLE = 9001;
inline constexpr UINT IDC_NAME = 1001, IDC_PASSWORD = 1002, IDC_SERVER = 1003, IDC_REMEMBER = 1004,
                      IDC_LIST = 1005, IDC_TREE = 1006, IDC_SLIDER = 1007, IDC_TAB = 1008, IDC_WHEN = 1009,
                      IDC_IP = 1010, IDC_HOTKEY = 1011, IDC_LABEL = 1012, IDC_EXIT = 1013, IDC_YES = 1014,
                      IDC_NO = 1015;
// The LPARAM carries a heap-allocated Record whose ownership passes to the handler, so a sender
// must not free it after a successful post.
inline constexpr UINT WM_SAMPLE_RECORD = WM_USER + 0x1000;
inline constexpr UINT ID_MENU_CLEAR = 32818, ID_MENU_RATIO = 32912;

inline void RegisterSampleTemplate() {
    RegisterDialogTemplate({IDD_SAMPLE, 300, 200, "Sample", WS_POPUP, {
        {IDC_LABEL, CtlKind::Static, "User", 10, 36, 40, 10},
        {IDC_NAME, CtlKind::Edit, "", 55, 34, 100, 12},
        {IDC_PASSWORD, CtlKind::Edit, "", 55, 50, 100, 12, ES_PASSWORD},
        {IDC_SERVER, CtlKind::Combo, "", 55, 66, 100, 60, CBS_DROPDOWNLIST},
        {IDC_REMEMBER, CtlKind::CheckBox, "Remember", 55, 82, 100, 10},
        {IDC_LIST, CtlKind::List, "", 165, 34, 125, 60},
        {IDC_TREE, CtlKind::Tree, "", 165, 98, 125, 50},
        {IDC_SLIDER, CtlKind::Slider, "", 10, 100, 145, 14},
        {IDC_TAB, CtlKind::Tab, "", 10, 14, 150, 14},
        {IDC_WHEN, CtlKind::DateTime, "", 10, 118, 145, 12},
        {IDC_IP, CtlKind::IPAddress, "", 10, 134, 70, 12},
        {IDC_HOTKEY, CtlKind::HotKey, "", 85, 134, 70, 12},
        {IDOK, CtlKind::DefButton, "Login", 60, 176, 50, 14},
        {IDCANCEL, CtlKind::Button, "Cancel", 115, 176, 50, 14},
        {IDC_YES, CtlKind::Button, "Yes", 170, 176, 30, 14},
        {IDC_NO, CtlKind::Button, "No", 205, 176, 30, 14},
        {IDC_EXIT, CtlKind::Button, "Exit", 240, 176, 50, 14},
    }});
}

struct Record {
    int value = 0;
};

class CDlgSample : public CDialog, public CWnd::DropTarget {
public:
    explicit CDlgSample(CWnd* parent = nullptr) : CDialog(IDD_SAMPLE, parent) {
        // Exit closes with IDCANCEL, so a caller of DoModal reads it as a cancel, while Yes and No
        // have results of their own.
        MapCommand(IDC_EXIT, [this] { EndDialog(IDCANCEL); });
        MapCommand(IDC_YES, [this] { EndDialog(IDYES); });
        MapCommand(IDC_NO, [this] { EndDialog(IDNO); });
        // UpdateData(FALSE) reloads each control listed in DoDataExchange, not just the name, so
        // text typed since the last save gives way to the member values.
        MapCommand(ID_MENU_CLEAR, [this] { m_name.clear(); UpdateData(FALSE); ++menuCommands; });
        MapControl(IDC_REMEMBER, BN_CLICKED, [this] { ++rememberClicks; });
        MapMessage(WM_SAMPLE_RECORD, [this](WPARAM, LPARAM l) {
            // The value is copied out because the adopted record lives no longer than this
            // statement; a null result adds nothing.
            if (auto r = port::AdoptRecord<Record>(l)) records.push_back(r->value);
            return 0;
        });
    }
    BOOL OnInitDialog() override {
        // Attaching comes before the AddString calls, since the member has no control to fill
        // until then.
        m_server.SubclassDlgItem(IDC_SERVER, this);
        m_server.AddString("10.0.0.1");
        m_server.AddString("fleet.example");
        m_list.SubclassDlgItem(IDC_LIST, this);
        m_list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        m_list.InsertColumn(0, "Vehicle", LVCFMT_LEFT, 90);
        m_list.InsertColumn(1, "State", LVCFMT_CENTER, 80);
        m_list.InsertItem(0, "粤B-12345");
        m_list.SetItemText(0, 1, "Online");
        m_list.SetItemData(0, 42);
        m_tree.SubclassDlgItem(IDC_TREE, this);
        HTREEITEM root = m_tree.InsertItem("Group");
        m_tree.SetItemData(m_tree.InsertItem("Bus 7", root), 7);
        // The root is expanded after its child is inserted, as an item without children has
        // nothing to expand.
        m_tree.Expand(root, TVE_EXPAND);
        // The cast results are used unchecked here and below, so the template must keep these ids
        // on controls of the matching kinds.
        auto* tab = dynamic_cast<CTabCtrl*>(GetDlgItem(IDC_TAB));
        tab->InsertItem(0, "Login");
        tab->InsertItem(1, "Settings");
        auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER));
        slider->SetRange(0, 100);
        slider->SetPos(40);
        // One byte per field, highest first: 0xC0 puts 192 in the first field and 0x01 puts 1 in
        // the last.
        dynamic_cast<CIPAddressCtrl*>(GetDlgItem(IDC_IP))->SetAddress(0xC0A80001);
        dynamic_cast<CHotKeyCtrl*>(GetDlgItem(IDC_HOTKEY))->SetHotKey('P', HOTKEYF_CONTROL);
        LOGFONT lf;
        // A negative height asks for a character height of 16, whereas a positive one would mean
        // the whole cell.
        lf.lfHeight = -16;
        lf.lfWeight = 700;
        lf.lfFaceName = "Tahoma";
        // The font is a member because the label goes on using it after this function returns.
        m_bold.CreateFontIndirect(lf);
        GetDlgItem(IDC_LABEL)->SetFont(&m_bold);
        RegisterDropTarget(this);
        SetTimer(102, 0);
        // The base call comes last because it loads the controls from the members, and a combo
        // index can select only a string already added.
        return CDialog::OnInitDialog();
    }
    // The same list serves both directions, with dx deciding which. Each length check directly
    // follows the exchange of its own field, so a failure is tied to that control; on saving, a
    // password of 8 characters passes and one of 9 does not.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, IDC_NAME, m_name);
        DDV_MaxChars(dx, m_name, 32);
        DDX_Text(dx, IDC_PASSWORD, m_password);
        DDV_MaxChars(dx, m_password, 8);
        DDX_CBIndex(dx, IDC_SERVER, m_serverIndex);
        DDX_Check(dx, IDC_REMEMBER, m_remember);
    }
    void OnTimer(UINT_PTR id) override {
        if (id == 102) {
            // Killing the timer on its first tick makes it a one-shot, so initTicks rises by one
            // per initialisation.
            KillTimer(102);
            ++initTicks;
        }
    }
    void OnSize(UINT type, int cx, int cy) override {
        CDialog::OnSize(type, cx, cy);
        // A window region does not stretch with its window, so it is built anew after each size
        // change.
        SetWindowRoundRgn(this);
    }
    void OnPaint(QPainter& dc) override {
        QRect rc = GetClientRect();
        dc.fillRect(rc, ToQColor(RGB(0xB4, 0xB4, 0xB4)));
        // Painted over the first fill, this leaves a 30-pixel title band, a 10-pixel foot and
        // 1-pixel sides in the darker grey. In a 400 by 300 client area it covers 398 by 260.
        dc.fillRect(rc.adjusted(1, 30, -1, -10), ToQColor(RGB(0xF0, 0xF4, 0xF8)));
        dc.setPen(ToQColor(RGB(0x20, 0x40, 0x80)));
        dc.drawText(QRect(10, 4, rc.width() - 20, 22), Qt::AlignVCenter, GetWindowText());
    }
    // the body drags the dialog; a 6-pixel border at the bottom right resizes it
    LRESULT OnNcHitTest(QPoint screen) override {
        LRESULT hit = CDialog::OnNcHitTest(screen);
        QPoint p = ScreenToClient(screen);
        QRect rc = GetClientRect();
        // Tested before the caption mapping, which would otherwise claim the corner. With a 300 by
        // 200 client area, (294, 194) resizes and (293, 194) drags.
        if (p.x() >= rc.width() - 6 && p.y() >= rc.height() - 6) return HTBOTTOMRIGHT;
        return hit == HTCLIENT ? HTCAPTION : hit;
    }
    void OnContextMenu(CWnd*, QPoint screen) override {
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, ID_MENU_CLEAR, "Clear the name");
        menu.AppendMenu(MF_SEPARATOR);
        auto sub = std::make_shared<CMenu>();
        sub->CreatePopupMenu();
        // Being grayed, this item cannot be chosen, and its id has no command mapped in the
        // constructor.
        sub->AppendMenu(MF_STRING | MF_GRAYED, ID_MENU_RATIO, "4:3");
        menu.AppendPopup(MF_STRING, sub, "Ratio");
        // The point is already in screen coordinates, as the menu expects; choosing the clear item
        // comes back to this window as the command mapped in the constructor.
        menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x(), screen.y(), this);
    }
    // drops of the device-channel format
    DWORD OnDragEnter(CWnd*, const DataObject* d, DWORD, QPoint) override { return Accepts(d); }
    DWORD OnDragOver(CWnd*, const DataObject* d, DWORD, QPoint) override { return Accepts(d); }
    BOOL OnDrop(CWnd*, const DataObject* d, DWORD, QPoint p) override {
        dropped = d->GetData(RegisterClipboardFormat("V_DEV_CHN_DRAG"));
        dropPoint = p;
        return TRUE;
    }
    // A result of -1 declines the extended drop, so that handling falls to OnDrop.
    DWORD OnDropEx(CWnd*, const DataObject*, DWORD, DWORD, QPoint) override { return static_cast<DWORD>(-1); }
    void OnDragLeave(CWnd*) override { ++leaves; }
    DWORD Accepts(const DataObject* d) const {
        // Registering the same format name again yields the same id, so this check and OnDrop
        // agree on the format.
        return d->IsDataAvailable(RegisterClipboardFormat("V_DEV_CHN_DRAG")) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }

    CComboBox m_server;
    CListCtrl m_list;
    CTreeCtrl m_tree;
    CFont m_bold;
    QString m_name;
    QString m_password;
    // -1 stands for no selection, so the combo starts with no server picked.
    int m_serverIndex = -1;
    int m_remember = 0;
    int initTicks = 0;
    int rememberClicks = 0;
    int menuCommands = 0;
    int leaves = 0;
    std::vector<int> records;
    QByteArray dropped;
    QPoint dropPoint;
};

}  // namespace sample
