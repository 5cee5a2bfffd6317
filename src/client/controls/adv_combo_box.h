#pragma once
// The client's own combo box: it keeps its items, paints its face, opens its own
// drop-down window (CDropWnd) instead of the system list, answers the standard combo
// messages and reports with the standard combo notification codes (WM_COMMAND to its
// notification window). It always runs as a drop-down list without an edit part.
#include <QtCore/QString>

#include <memory>
#include <vector>

#include "port/ui/portui.h"

class CDropWnd;

// Private messages of the combo and its drop-down.
inline constexpr portui::UINT WM_SELECTITEM = portui::WM_USER + 1;     // take item wParam of the drop-down
inline constexpr portui::UINT WM_DESTROY_DROPLIST = portui::WM_USER + 2;  // close the drop-down
inline constexpr portui::UINT WM_SET_DROPDOWN_CAPTURE = portui::WM_USER + 3;
inline constexpr portui::UINT WM_RELEASE_DROPDOWN_CAPTURE = portui::WM_USER + 4;
inline constexpr portui::UINT WM_TOGGLE_DROPDOWN = portui::WM_USER + 101;

// Standard combo messages and the notification codes it sends. The texts of
// CB_ADDSTRING, CB_SELECTSTRING and CB_GETLBTEXT are UTF-16 (const char16_t* or a
// char16_t buffer large enough for CB_GETLBTEXTLEN + 1 units).
namespace advcombo {
inline constexpr portui::UINT CB_ADDSTRING = 0x143, CB_GETCOUNT = 0x146, CB_GETCURSEL = 0x147,
                              CB_GETLBTEXT = 0x148, CB_GETLBTEXTLEN = 0x149, CB_RESETCONTENT = 0x14B,
                              CB_SELECTSTRING = 0x14D, CB_SETCURSEL = 0x14E, CB_GETTOPINDEX = 0x15B,
                              CB_SETTOPINDEX = 0x15C;
inline constexpr portui::UINT CBN_SELCHANGE = 1, CBN_SETFOCUS = 3, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8,
                              CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;
}  // namespace advcombo

class CAdvComboBox : public portui::CWnd {
public:
    using Items = std::vector<QString>;

    explicit CAdvComboBox(int reserved = 0, portui::CWnd* notify = nullptr);
    ~CAdvComboBox() override;

    virtual bool Create(portui::DWORD style, const QRect& rect, portui::CWnd* parent, portui::UINT id);
    virtual void OnEscape() {}
    virtual void OnComplete() {}
    virtual portui::CFont* GetComboFont() { return font_.get(); }

    // Items from the text numbered `id` (0: the control's id): one item per line.
    void LoadStringList(portui::UINT id = 0);
    int AddString(const QString& text);
    int GetCount() const { return static_cast<int>(items_.size()); }
    int SetCurSel(int index);
    QString GetComboText() const { return text_; }
    int GetCurSel() const { return FindStringExact(-1, text_); }
    int FindStringExact(int start, const QString& text) const;
    void GetLBText(int index, QString& out) const;
    QString GetLBText(int index) const {
        QString out;
        GetLBText(index, out);
        return out;
    }
    void SetDropItemCount(int rows) { dropRows_ = rows; }
    int GetDropItemCount() const { return dropRows_; }
    int GetMinRowsBelow() const { return minRowsBelow_; }
    const Items& GetItems() const { return items_; }
    int GetStoredIndex() const { return curIndex_; }

    CDropWnd* GetDropWnd() const { return drop_.get(); }
    bool IsListVisible() const { return listVisible_; }

    // Opens the drop-down with these items (normally all of them).
    void CreateDropList(const Items& items);
    portui::LRESULT ToggleDropList();
    portui::LRESULT CloseDropList();
    portui::LRESULT SelectDropItem(int index);
    void SelectNext();
    void SelectPrev();
    void PageDown();
    void PageUp();

    void PreSubclassWindow() override;
    int OnCreate() override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;
    void OnPaint(QPainter& dc) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    portui::BOOL OnMouseWheel(portui::UINT flags, short delta, QPoint screen) override;
    void OnSetFocus(portui::CWnd* old) override;
    void OnKillFocus(portui::CWnd* next) override;
    void OnEnable(portui::BOOL enable) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnChar(portui::UINT ch, portui::UINT repeat, portui::UINT flags) override;
    void OnKeyDown(portui::UINT vk, portui::UINT repeat, portui::UINT flags) override;

protected:
    void Notify(portui::UINT code);

private:
    void MapMessages();
    void MakeFont();
    void SetFaceText(const QString& text);
    void InvalidateButton();
    void MoveClosed(int step);

    int reserved_;
    portui::CWnd* notify_;
    int curIndex_ = -1;
    QString text_;
    std::unique_ptr<portui::CFont> font_;
    std::unique_ptr<CDropWnd> drop_;
    QRect buttonRect_;
    bool listVisible_ = false;
    Items items_;
    int wheel_ = 0;
    bool hasFocus_ = false;
    bool itemChosen_ = false;
    int minRowsBelow_ = 5;
    bool hot_ = false;
    bool hoverTimer_ = false;
    int dropRows_ = -1;
};
