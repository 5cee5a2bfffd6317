// The header of a report list: one item per column with its title, format, width,
// image and data. Items marked HDF_OWNERDRAW are drawn by DrawItem; a subclass may
// paint the whole header in OnPaint (the base OnPaint paints it as usual). The height
// can be fixed, the widths saved and restored, and an item can carry a check box
// (HDF_CHECKBOX, HDF_CHECKED) or an image index that the owner uses as a check state.
// A list's header is its child control with id 0: a subclass takes it over with
// `m_header.SubclassDlgItem(0, &list)`. Included by listctrl.h.
// portui.h first (outside the guard): it includes this header at its end.
#include "port/ui/portui.h"

#ifndef PORTUI_HEADERCTRL_H
#define PORTUI_HEADERCTRL_H
#include <QtCore/QString>

#include <vector>

#include "port/ui/ctlnotify.h"

namespace portui {

inline constexpr int HDN_ITEMSTATEICONCLICK = -316, HDN_ITEMCHANGED = -321, HDN_ITEMCLICK = -322,
                     HDN_ITEMDBLCLICK = -323, HDN_ENDTRACK = -327;
inline constexpr UINT HDI_WIDTH = 0x1, HDI_TEXT = 0x2, HDI_FORMAT = 0x4, HDI_LPARAM = 0x8, HDI_IMAGE = 0x20,
                      HDI_ORDER = 0x80;
inline constexpr int HDF_LEFT = 0, HDF_RIGHT = 1, HDF_CENTER = 2, HDF_JUSTIFYMASK = 3, HDF_CHECKBOX = 0x40,
                     HDF_CHECKED = 0x80, HDF_SORTDOWN = 0x200, HDF_SORTUP = 0x400, HDF_IMAGE = 0x800,
                     HDF_BITMAP = 0x2000, HDF_STRING = 0x4000, HDF_OWNERDRAW = 0x8000;

struct HDITEM {
    UINT mask = 0;
    int cxy = 0;  // width
    QString pszText;
    int fmt = 0;
    LPARAM lParam = 0;
    int iImage = 0;
    int iOrder = 0;
};
// HDN_ notifications (sent to the list, the header's parent).
struct NMHEADER {
    NMHDR hdr;
    int iItem = -1;
    int iButton = 0;
    HDITEM* pitem = nullptr;
};

class PORTUI_EXPORT CHeaderCtrl : public CWnd {
public:
    using CWnd::DrawItem;
    int GetItemCount() const;
    BOOL GetItem(int index, HDITEM* item) const;
    BOOL SetItem(int index, const HDITEM* item);
    BOOL GetItemRect(int index, QRect* rect) const;  // header client coordinates
    int HitTest(QPoint p) const;                       // item under a header point, -1 none
    // Fixed height in pixels (0: the height the font asks for).
    void SetHeight(int height);
    int GetHeight() const;
    // Widths of all items left to right; setting needs one width per item.
    std::vector<int> GetItemWidths() const;
    BOOL SetItemWidths(const std::vector<int>& widths);
    CImageList* SetImageList(CImageList* list);
    CImageList* GetImageList() const;
    // Owner-drawn items (HDF_OWNERDRAW): draws the item; `dis->rcItem` in header
    // client coordinates. The base sends WM_DRAWITEM to the list.
    virtual void DrawItem(DRAWITEMSTRUCT* dis);
};

}  // namespace portui

#endif  // PORTUI_HEADERCTRL_H
