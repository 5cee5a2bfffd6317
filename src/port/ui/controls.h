#pragma once
// The standard controls with the operations the windows call. Each wraps the Qt widget
// of its control; notifications reach the parent as WM_COMMAND (buttons, edits, combo
// boxes), WM_HSCROLL/WM_VSCROLL (sliders) or WM_NOTIFY (lists, trees, tabs, date-time).
// Included by portui.h.
#include <QtCore/QString>

namespace portui {

inline constexpr int BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2;
inline constexpr int CB_ERR = -1, LB_ERR = -1;

class PORTUI_EXPORT CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int check);
    // Owner-drawn buttons paint in DrawItem and keep the click behaviour.
    void SetOwnerDraw(bool on);
    bool IsPressed() const;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
};

class PORTUI_EXPORT CEdit : public CWnd {
public:
    // Typing stops at the limit (0: none); setting the text by program is not cut.
    void SetLimitText(int maxChars);
    int GetLimitText() const { return limit_; }
    void SetSel(int start, int end);  // -1 end: to the end
    void GetSel(int& start, int& end) const;
    void SetReadOnly(BOOL readOnly = TRUE);
    void SetPasswordChar(bool password);
    void ReplaceSel(const QString& text);

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void PreSubclassWindow() override;

private:
    friend class CDialog;
    void HookLimit();
    int limit_ = 0;
};

class PORTUI_EXPORT CComboBox : public CWnd {
public:
    int AddString(const QString& text);
    int InsertString(int index, const QString& text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);  // -1 clears; CB_ERR when out of range
    QString GetLBText(int index) const;
    int FindStringExact(int after, const QString& text) const;  // letter case ignored
    int SetItemData(int index, UINT_PTR data);
    UINT_PTR GetItemData(int index) const;
    void LimitText(int maxChars);

protected:
    QWidget* CreateWidget(QWidget* parent) override;
};

class PORTUI_EXPORT CStatic : public CWnd {
public:
    void SetImage(const QImage& image);

protected:
    QWidget* CreateWidget(QWidget* parent) override;
};

class PORTUI_EXPORT CSliderCtrl : public CWnd {
public:
    void SetRange(int min, int max, BOOL redraw = FALSE);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int pos);
    int GetPos() const;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
};

class PORTUI_EXPORT CTabCtrl : public CWnd {
public:
    int InsertItem(int index, const QString& text);
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    BOOL DeleteAllItems();

protected:
    QWidget* CreateWidget(QWidget* parent) override;
};

class PORTUI_EXPORT CDateTimeCtrl : public CWnd {
public:
    BOOL SetTime(const QDateTime& t);
    QDateTime GetTime() const;
    // Display format in Qt's notation ("yyyy-MM-dd HH:mm:ss").
    BOOL SetFormat(const QString& format);

protected:
    QWidget* CreateWidget(QWidget* parent) override;
};

class PORTUI_EXPORT CIPAddressCtrl : public CWnd {
public:
    void SetAddress(DWORD address);  // first field in the high byte
    void SetAddress(int f0, int f1, int f2, int f3);
    // Returns the number of fields filled (0 to 4); blank fields count as 0.
    int GetAddress(DWORD& address) const;
    void ClearAddress();
    BOOL IsBlank() const;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
};

class PORTUI_EXPORT CHotKeyCtrl : public CWnd {
public:
    // HOTKEYF_ flags; HOTKEYF_EXT marks the navigation keys of their own block (arrows,
    // Insert, Delete, Home, End, Page Up and Down) as against those of the number pad.
    void SetHotKey(UINT vk, UINT modifiers);
    void GetHotKey(UINT& vk, UINT& modifiers) const;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
};
// Up-down arrows beside a buddy control: UDN_DELTAPOS (vetoable) to the parent, then
// WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with SB_THUMBPOSITION and the new position.
inline constexpr DWORD UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ARROWKEYS = 0x20,
                       UDS_HORZ = 0x40, UDS_NOTHOUSANDS = 0x80;
inline constexpr int UDN_DELTAPOS = -722;
struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};
class PORTUI_EXPORT CSpinButtonCtrl : public CWnd {
public:
    void SetRange(int lower, int upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    int SetPos(int pos) { return SetPos32(pos); }  // returns the old position
    int SetPos32(int pos);
    // The position; with UDS_SETBUDDYINT it is read from the buddy's text first.
    int GetPos() const { return GetPos32(); }
    int GetPos32(BOOL* error = nullptr) const;
    CWnd* SetBuddy(CWnd* buddy);  // returns the old buddy
    CWnd* GetBuddy() const;
    int SetBase(int base);  // 10 or 16
    // One press of an arrow (+1 up/right, -1 down/left), as the operator's click.
    void Step(int delta);

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    int Clamp(int pos) const;
    void ShowInBuddy();
    int lower_ = 0, upper_ = 100, pos_ = 0, base_ = 10;
    HWND buddy_ = 0;
};

// Virtual-key codes and Qt keys (letters, digits, function keys, navigation keys).
PORTUI_EXPORT UINT VkFromQtKey(int qtKey);
PORTUI_EXPORT int QtKeyFromVk(UINT vk);

// Report-view list with a header; item data is pointer-sized.
class PORTUI_EXPORT CListCtrl : public CWnd {
public:
    int InsertColumn(int col, const QString& title, int format = LVCFMT_LEFT, int width = -1);
    BOOL DeleteColumn(int col);
    int GetColumnCount() const;
    QString GetColumnTitle(int col) const;
    int GetColumnWidth(int col) const;
    BOOL SetColumnWidth(int col, int width);
    int InsertItem(int row, const QString& text);  // returns the new row, -1 on failure
    BOOL DeleteItem(int row);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemText(int row, int col, const QString& text);
    QString GetItemText(int row, int col) const;
    BOOL SetItemData(int row, UINT_PTR data);
    UINT_PTR GetItemData(int row) const;
    void SetExtendedStyle(DWORD exStyle);
    DWORD GetExtendedStyle() const { return exStyle_; }
    BOOL SetCheck(int row, BOOL check = TRUE);
    BOOL GetCheck(int row) const;
    int GetSelectionMark() const;  // first selected row, -1 none
    std::vector<int> GetSelectedRows() const;
    BOOL SetSelected(int row, bool selected = true);
    BOOL EnsureVisible(int row);
    int HitTest(QPoint client, int* subItem = nullptr) const;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void PreSubclassWindow() override;

private:
    void Hook();
    DWORD exStyle_ = 0;
    bool hooked_ = false;
};

// Tree with item data and a state image index per item (bits 12 to 15 of the state).
using HTREEITEM = void*;
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(-0x10000);
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(-0x0FFFE);
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(-0x0FFFF);
inline constexpr UINT TVIS_STATEIMAGEMASK = 0xF000, TVIS_SELECTED = 0x2, TVIS_EXPANDED = 0x20;
inline constexpr UINT TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4,
                      TVHT_ONITEMINDENT = 0x8, TVHT_ONITEMSTATEICON = 0x40, TVHT_ONITEMRIGHT = 0x20;
inline constexpr UINT TVE_COLLAPSE = 1, TVE_EXPAND = 2, TVE_TOGGLE = 3;
inline constexpr int TVSIL_NORMAL = 0, TVSIL_STATE = 2;
class PORTUI_EXPORT CTreeCtrl : public CWnd {
public:
    HTREEITEM InsertItem(const QString& text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    HTREEITEM GetRootItem() const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    int GetCount() const;
    QString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const QString& text);
    BOOL SetItemData(HTREEITEM item, UINT_PTR data);
    UINT_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL SelectItem(HTREEITEM item);
    HTREEITEM GetSelectedItem() const;
    void SetImageList(CImageList* list, int which);
    // The item under a client point and where on it (TVHT_ flags).
    HTREEITEM HitTest(QPoint client, UINT* flags = nullptr) const;
    QRect GetItemRect(HTREEITEM item) const;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void PreSubclassWindow() override;

private:
    void Hook();
    CImageList* stateImages_ = nullptr;
    CImageList* normalImages_ = nullptr;
    bool hooked_ = false;
};

}  // namespace portui
