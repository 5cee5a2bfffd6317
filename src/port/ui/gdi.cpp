/*
 * Rebuilds the GDI-style objects of the window layer on Qt: rounded window regions, fonts, image
 * lists and popup menus. The four parts are independent of each other. Regions are drawn into a
 * bitmap and kept in a small cache behind a mutex; fonts keep the LOGFONT asked for beside the
 * QFont made from it. A menu is plain data until TrackPopupMenu builds a QMenu from it, runs it
 * and reports the chosen id.
 */
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QBitmap>
#include <QtGui/QCursor>
#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "port/ui/wnd_internal.h"

namespace portui {

// ---- regions --------------------------------------------------------------------

namespace {

// The rounded rectangle's region at the origin, drawn into a mask.
QRegion DrawWholeRoundRect(int width, int height, int w, int h) {
    QBitmap mask(width, height);
    mask.fill(Qt::color0);
    {
        // The block ends the painter before the mask is turned into a region.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::color1);
        QPainterPath path;
        // `w` and `h` are the full axes of the corner ellipse, while Qt wants radii, hence the
        // halves.
        path.addRoundedRect(QRectF(0, 0, width, height), w / 2.0, h / 2.0);
        p.drawPath(path);
    }
    return QRegion(mask);
}

// The same region, with only its corners drawn: a mask of a whole window (a screen for
// the main window) took milliseconds to fill and to turn into a region, and a layout
// asks for new sizes at once for every pane and video window. The corners are those of
// the smallest rounded rectangle that holds them, drawn the same way (each corner's
// arc lies at the same whole-pixel offset from its own corner at any size), and what
// lies between them is straight.
QRegion DrawRoundRect(int width, int height, int w, int h) {
    // Corner size plus two straight pixels. For 100 x 40 with 10 x 10 corners the small one is 12
    // x 12, `qx` and `qy` are 6, `dx` is 88 and `dy` 28.
    const int sw = std::max(0, w) + 2, sh = std::max(0, h) + 2;
    if (width <= sw || height <= sh) return DrawWholeRoundRect(width, height, w, h);
    const QRegion small = DrawWholeRoundRect(sw, sh, w, h);
    const int qx = sw / 2, qy = sh / 2;  // inside the straight part of the small one's edges
    const int dx = width - sw, dy = height - sh;
    // Each quarter moves to its own corner. In the 100 x 40 example the right quarters, columns 6
    // to 11, land on 94 to 99, and the two strips below fill columns 6 to 93 and rows 6 to 33.
    QRegion region = small.intersected(QRect(0, 0, qx, qy));
    region += small.intersected(QRect(qx, 0, sw - qx, qy)).translated(dx, 0);
    region += small.intersected(QRect(0, qy, qx, sh - qy)).translated(0, dy);
    region += small.intersected(QRect(qx, qy, sw - qx, sh - qy)).translated(dx, dy);
    region += QRect(qx, 0, dx, height);  // the columns between the corners
    region += QRect(0, qy, width, dy);   // and the rows
    return region;
}

// Holds no position, so windows of the same size and corners share an entry wherever they lie.
struct RoundRectKey {
    int width, height, w, h;
    bool operator==(const RoundRectKey&) const = default;
};

}  // namespace

// `r` and `b` are exclusive, so the size is the plain difference; an empty or reversed rectangle
// gives an empty region.
QRegion CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    int width = r - l, height = b - t;
    if (width <= 0 || height <= 0) return {};
    // the regions of the sizes asked for last, the most recent first
    static constexpr size_t kKept = 32;
    static std::vector<std::pair<RoundRectKey, QRegion>> kept;
    static std::mutex keptMu;
    const RoundRectKey key{width, height, w, h};
    // Held through the drawing as well, so two threads asking for the same new size draw it once.
    std::lock_guard lock(keptMu);
    auto it = std::find_if(kept.begin(), kept.end(), [&key](const auto& e) { return e.first == key; });
    QRegion region;
    if (it != kept.end()) {
        // Copied before the erase, which ends the iterator. A hit goes back in at the front, so
        // the entry at the end is the one unused for longest.
        region = it->second;
        kept.erase(it);
    } else {
        region = DrawRoundRect(width, height, w, h);
        if (kept.size() >= kKept) kept.pop_back();
    }
    kept.insert(kept.begin(), {key, region});
    // The cache keeps regions at the origin; only the returned copy is moved.
    return region.translated(l, t);
}

void SetWindowRoundRgn(CWnd* wnd, int ellipseW, int ellipseH) {
    if (!wnd || !wnd->widget()) return;
    QRect rc = wnd->GetClientRect();
    // QRect's right() is left plus width minus 1, so adding 2 makes the region one pixel larger
    // than the client area: a width of 100 gives right() 99 and a region 101 wide.
    wnd->SetWindowRgn(CreateRoundRectRgn(rc.left(), rc.top(), rc.right() + 2, rc.bottom() + 2, ellipseW, ellipseH));
}

// ---- fonts ------------------------------------------------------------------------

QString SubstituteFace(const QString& face) {
    // An installed face is taken as it is, then the first installed one of Qt's substitutes, and
    // last the system's general font, which also serves an empty name.
    if (face.isEmpty()) return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (QFontDatabase::hasFamily(face)) return face;
    for (const QString& s : QFont::substitutes(face))
        if (QFontDatabase::hasFamily(s)) return s;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

BOOL CFont::CreateFontIndirect(const LOGFONT& lf) {
    // The request is kept unchanged, so GetLogFont returns the face asked for even when another
    // was substituted.
    lf_ = lf;
    font_ = QFont(SubstituteFace(lf.lfFaceName));
    // A negative height is the pixel size itself (-12 gives 12), a positive one is cut to four
    // fifths (20 gives 16), and 0 gives 12.
    int h = lf.lfHeight;
    if (h < 0) font_.setPixelSize(-h);
    else if (h > 0) font_.setPixelSize(std::max(1, h * 4 / 5));  // a cell height holds the leading too
    else font_.setPixelSize(12);
    // Weight 0 means no preference and becomes 400; others are held within 100 to 900, the ends of
    // Qt's named weights.
    font_.setWeight(static_cast<QFont::Weight>(std::clamp(lf.lfWeight == 0 ? 400 : lf.lfWeight, 100, 900)));
    font_.setItalic(lf.lfItalic);
    font_.setUnderline(lf.lfUnderline);
    valid_ = true;
    return TRUE;
}

BOOL CFont::CreatePointFont(int tenths, const QString& face) {
    LOGFONT lf;
    lf.lfFaceName = face;
    // Adding 360, half the divisor, rounds to the nearest pixel: 80 tenths give 8040 / 720 = 11.
    // The minus sign makes CreateFontIndirect take it as a pixel size.
    lf.lfHeight = -std::max(1, (tenths * 96 + 360) / 720);  // points at 96 pixels per inch
    return CreateFontIndirect(lf);
}

BOOL CFont::GetLogFont(LOGFONT* lf) const {
    if (!valid_ || !lf) return FALSE;
    *lf = lf_;
    return TRUE;
}

LOGFONT GetIconTitleLogFont() {
    LOGFONT lf;
    lf.lfHeight = -12;
    lf.lfWeight = 400;
    lf.lfFaceName = QStringLiteral("Tahoma");
    return lf;
}

// ---- image lists --------------------------------------------------------------

BOOL CImageList::Create(int cx, int cy) {
    // A refused size leaves the old images in place; a good one drops them, and with them the
    // indices handed out before.
    if (cx <= 0 || cy <= 0) return FALSE;
    size_ = QSize(cx, cy);
    images_.clear();
    return TRUE;
}

// Cuts a horizontal strip into cells and returns the index of the first one added, or -1 when the
// image is null or Create has set no size.
int CImageList::Add(const QImage& image) {
    if (image.isNull() || size_.isEmpty()) return -1;
    int first = GetImageCount();
    QImage src = image.convertToFormat(QImage::Format_ARGB32);
    // Columns left over at the right are dropped: 50 pixels at a cell width of 16 give 3 images. A
    // strip narrower than one cell still gives one, filled up with transparent pixels by copy().
    int count = std::max(1, src.width() / size_.width());
    for (int i = 0; i < count; ++i) images_.push_back(src.copy(i * size_.width(), 0, size_.width(), size_.height()));
    return first;
}

int CImageList::Add(const QImage& image, COLORREF mask) {
    if (image.isNull()) return -1;
    QImage src = image.convertToFormat(QImage::Format_ARGB32);
    // COLORREF and QRgb order the colour bytes differently, so the key is put together from its
    // components.
    const QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
    for (int y = 0; y < src.height(); ++y) {
        // The non-const scanLine() detaches `src`, so the caller's image stays untouched even when
        // the conversion shared its pixels.
        auto* line = reinterpret_cast<QRgb*>(src.scanLine(y));
        for (int x = 0; x < src.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == (key & 0x00FFFFFF)) line[x] = 0;
    }
    return Add(src);
}

QImage CImageList::GetImage(int index) const {
    if (index < 0 || index >= GetImageCount()) return {};
    return images_[static_cast<size_t>(index)];
}

void CImageList::Draw(QPainter& dc, int index, QPoint p) const {
    if (index < 0 || index >= GetImageCount()) return;
    dc.drawImage(p, images_[static_cast<size_t>(index)]);
}

// ---- menus --------------------------------------------------------------------

BOOL CMenu::CreatePopupMenu() {
    items_.clear();
    return TRUE;
}
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const QString& text) {
    Item item;
    item.flags = flags;
    // A separator gets id 0 whatever the caller passed.
    item.id = (flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(id);
    item.text = text;
    items_.push_back(std::move(item));
    return TRUE;
}
// The submenu is shared, not copied: changes made to it later show the next time the menu is
// tracked.
BOOL CMenu::AppendPopup(UINT flags, std::shared_ptr<CMenu> sub, const QString& text) {
    if (!sub) return FALSE;
    Item item;
    item.flags = flags | MF_POPUP;
    item.text = text;
    item.popup = std::move(sub);
    items_.push_back(std::move(item));
    return TRUE;
}
// `position` is taken as an index whatever the flags say, and one past the end appends.
// MF_BYPOSITION describes the call, not the item, so it is not stored.
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, const QString& text) {
    Item item;
    item.flags = flags & ~UINT(MF_BYPOSITION);
    item.id = (flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(id);
    item.text = text;
    items_.insert(items_.begin() + std::min<size_t>(position, items_.size()), std::move(item));
    return TRUE;
}
BOOL CMenu::InsertPopup(UINT position, UINT flags, std::shared_ptr<CMenu> sub, const QString& text) {
    if (!sub) return FALSE;
    Item item;
    item.flags = (flags & ~UINT(MF_BYPOSITION)) | MF_POPUP;
    item.text = text;
    item.popup = std::move(sub);
    items_.insert(items_.begin() + std::min<size_t>(position, items_.size()), std::move(item));
    return TRUE;
}
// By position only this menu is looked at; by id the search goes down into each submenu as it
// meets it, and the first match wins. Popups and separators never match by id. The pointer holds
// only until the item list it points into changes.
CMenu::Item* CMenu::Find(UINT idOrPos, UINT flags) {
    if (flags & MF_BYPOSITION) return idOrPos < items_.size() ? &items_[idOrPos] : nullptr;
    for (Item& item : items_) {
        if (!(item.flags & (MF_POPUP | MF_SEPARATOR)) && item.id == idOrPos) return &item;
        if (item.popup)
            if (Item* inner = item.popup->Find(idOrPos, flags)) return inner;
    }
    return nullptr;
}
// `flags` says both how to find the item and its new state: without MF_CHECKED the mark is
// removed. Returns the former mark, or -1 when nothing was found.
UINT CMenu::CheckMenuItem(UINT idOrPos, UINT flags) {
    Item* item = Find(idOrPos, flags);
    if (!item) return static_cast<UINT>(-1);
    UINT was = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return was;
}
UINT CMenu::EnableMenuItem(UINT idOrPos, UINT flags) {
    Item* item = Find(idOrPos, flags);
    if (!item) return static_cast<UINT>(-1);
    UINT was = item->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so flags with neither of them enable the item.
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return was;
}
BOOL CMenu::SetMenuItemTip(UINT idOrPos, UINT flags, const QString& tip) {
    Item* item = Find(idOrPos, flags);
    if (!item) return FALSE;
    item->tip = tip;
    return TRUE;
}
BOOL CMenu::RemoveMenu(UINT idOrPos, UINT flags) {
    if (flags & MF_BYPOSITION) {
        if (idOrPos >= items_.size()) return FALSE;
        items_.erase(items_.begin() + idOrPos);
        return TRUE;
    }
    // Unlike Find, removal by id stays in this menu and does not enter submenus.
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (!(it->flags & (MF_POPUP | MF_SEPARATOR)) && it->id == idOrPos) {
            items_.erase(it);
            return TRUE;
        }
    return FALSE;
}
UINT CMenu::GetMenuItemID(int pos) const {
    if (pos < 0 || pos >= GetMenuItemCount()) return static_cast<UINT>(-1);
    const Item& item = items_[static_cast<size_t>(pos)];
    // A popup has no command id and answers -1, like a bad position; a separator answers 0.
    if (item.flags & MF_POPUP) return static_cast<UINT>(-1);
    return item.id;
}

namespace {
void Fill(QMenu* menu, const CMenu& data) {
    for (const CMenu::Item& item : data.items()) {
        if (item.flags & MF_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        QString text = item.text;
        // Qt reads a single & as a shortcut mark, so it is doubled to show as written: "A & B"
        // becomes "A && B".
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (item.popup) {
            QMenu* sub = menu->addMenu(text);
            sub->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            if (!item.tip.isEmpty()) {
                sub->menuAction()->setToolTip(item.tip);
                // QMenu hides the tips of its actions by default; the switch belongs to the menu
                // that holds the item, not to the submenu.
                menu->setToolTipsVisible(true);
            }
            Fill(sub, *item.popup);
            continue;
        }
        QAction* a = menu->addAction(text);
        // The id travels in the action's data, where TrackPopupMenu reads it after the loop, also
        // for an action of a submenu.
        a->setData(item.id);
        a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        if (!item.tip.isEmpty()) {
            a->setToolTip(item.tip);
            menu->setToolTipsVisible(true);
        }
        if (item.flags & MF_CHECKED) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
}
}  // namespace

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner) {
    AssertGuiThread("CMenu::TrackPopupMenu");
    // The menu runs its own loop, inside which the owner (and this CMenu, when it is a
    // member of the owner) may be destroyed: the QMenu belongs to no window, nothing of
    // `this` is used after the loop, and the owner is found again by its handle.
    const HWND ownerHandle = owner ? HWND(owner->m_hWnd) : 0;
    auto menu = std::make_unique<QMenu>();
    Fill(menu.get(), *this);
    QPointer<QMenu> guard = menu.get();
    if (MenuShownHook())
        QTimer::singleShot(0, menu.get(), [guard] {
            if (guard && MenuShownHook()) MenuShownHook()(guard.data());
        });
    QAction* a = menu->exec(QPoint(x, y));
    // Read before the reset, which deletes the actions with the menu. A dismissed menu gives 0, so
    // an item with id 0 cannot be told from no choice.
    UINT chosen = a ? a->data().toUInt() : 0;
    menu.reset();
    // With TPM_RETURNCMD the id is the result and no message goes out; otherwise WM_COMMAND is
    // posted to the owner if its handle still names a window, and the result says only whether
    // something was chosen.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen && ownerHandle && CWnd::FromHandle(ownerHandle))
        port::PostMessage(ownerHandle, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen ? TRUE : FALSE;
}

}  // namespace portui
