// Pictures of the markup: attributes, effects, loading, tiled backgrounds, placement
// and the animation of strip pictures.
#include <QtGui/QPainter>

#include <algorithm>

#include "foundation/tooltip/html_drawer.h"
#include "foundation/tooltip/html_util.h"
#include "foundation/tooltip/picture_source.h"

using htmlutil::MulDiv;

namespace {

// The size of a system icon.
constexpr int kIconSize = 32;
// Largest side of a picture's room: a hostile size cannot allocate huge images.
constexpr int kMaxPictureSide = 4096;

}  // namespace

// PlacePicture reads these settings in both passes, so change them before a measure pass;
// otherwise the room measured and the room drawn differ. The darkening percent becomes one grey
// repeated in all three colour bytes: 0 gives 0xFFFFFF, 20 gives 0xCCCCCC (255 * 80 / 100 = 204)
// and 100 gives 0.
void CPPHtmlDrawer::SetImageShadow(int offsetX, int offsetY, int darkening, bool blurred, int blurW, int blurH) {
    shadowOffsetX_ = offsetX;
    shadowOffsetY_ = offsetY;
    shadowDarkening_ = std::clamp(darkening, 0, 100);
    shadowBlurred_ = blurred;
    shadowBlurW_ = blurW;
    shadowBlurH_ = blurH;
    const int grey = MulDiv(255, 100 - shadowDarkening_, 100);
    shadowColor_ = static_cast<HtmlColor>(grey | (grey << 8) | (grey << 16));
}

// Letters may come in any order and unknown characters are ignored: "gs" with a blurred shadow
// gives 0x0201. Both shadow bits lie in the 0x0300 mask that HasImageShadow tests.
int CPPHtmlDrawer::ParseImageEffects(const QString& text) const {
    int effects = 0;
    for (QChar c : text) {
        switch (c.unicode()) {
            case u'g': effects |= 0x0001; break;
            case u'd': effects |= 0x0002; break;
            case u'l': effects |= 0x0004; break;
            case u's':
                // With both offsets at zero no shadow bit is set, so the picture asks for no extra
                // room. Blurred or sharp is settled here, from the settings at parse time.
                if (shadowOffsetX_ != 0 || shadowOffsetY_ != 0) effects |= shadowBlurred_ ? 0x0200 : 0x0100;
                break;
            default: break;
        }
    }
    return effects;
}

// A repeated attribute overwrites the earlier one, and unknown names are skipped. The order of
// "style" and "hotstyle" matters: "style" sets the normal and the hot effects together, so a
// "hotstyle" written before it is lost.
void CPPHtmlDrawer::ParseImageAttributes(const QString& text, HtmlImageAttrs& a) const {
    int pos = 0;
    QString name;
    while (pos < text.size()) {
        const QString value = NextAttribute(text, pos, name);
        if (name.isEmpty()) break;
        if (name == u"index") a.index = ParseLength(value, a.index);
        else if (name == u"idres") a.resourceId = ParseLength(value, a.resourceId);
        else if (name == u"iddll") a.moduleResourceId = ParseLength(value, a.moduleResourceId);
        else if (name == u"handle") a.handle = ParseLength(value, a.handle);
        else if (name == u"cx") a.cx = ParseLength(value, a.cx);
        else if (name == u"cy") a.cy = ParseLength(value, a.cy);
        else if (name == u"speed") a.speed = ParseLength(value, a.speed);
        else if (name == u"file") a.file = ValueOrDefault(value, a.file);
        else if (name == u"srcdll") a.moduleName = ValueOrDefault(value, a.moduleName);
        else if (name == u"mask") {
            a.maskColor = ParseColor(value, a.maskColor);
            // The mask is switched on by the attribute itself, even when the colour falls back to
            // the value already held.
            a.useMask = 1;
        } else if (name == u"style") a.effects = a.hotEffects = ParseImageEffects(value);
        else if (name == u"hotstyle") a.hotEffects = ParseImageEffects(value);
        else if (name == u"width") {
            // The percent sign is noted apart from the number, because the base differs by kind
            // and is known later: the bitmap's size, the strip's cell or the icon size.
            a.widthPercent = IsPercentValue(value);
            a.width = ParseLength(value, a.width);
        } else if (name == u"height") {
            a.heightPercent = IsPercentValue(value);
            a.height = ParseLength(value, a.height);
        }
    }
}

// ---- loaders ---------------------------------------------------------------------------

QImage CPPHtmlDrawer::LoadBitmapFile(const QString& path) {
    // The path written in the markup is not opened itself, just the one the resolver gives back;
    // an empty answer ends here with a null image.
    const QString real = ResolveMarkupPicturePath(path);
    if (real.isEmpty()) return {};
    return CPPDrawManager::ToDib(QImage(real));
}

QImage CPPHtmlDrawer::LoadIconFile(const QString& path, int cx, int cy) {
    const QString real = ResolveMarkupPicturePath(path);
    if (real.isEmpty()) return {};
    QImage icon(real);
    if (icon.isNull()) return {};
    icon = icon.convertToFormat(QImage::Format_ARGB32);
    // Scaling needs both sides above zero; otherwise the icon keeps its natural size. The picture
    // is stretched to the exact size, without keeping its proportions.
    if (cx > 0 && cy > 0 && icon.size() != QSize(cx, cy)) {
        icon = icon.scaled(std::min(cx, kMaxPictureSide), std::min(cy, kMaxPictureSide), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    }
    return icon;
}

QImage CPPHtmlDrawer::LoadAppBitmap(int number) {
    // Zero stands for "no resource", as in LoadPicture, which treats a resourceId of 0 as not
    // given.
    if (number == 0) return {};
    const QString path = MarkupResourcePath(number, false);
    return path.isEmpty() ? QImage() : LoadBitmapFile(path);
}

QImage CPPHtmlDrawer::LoadAppIcon(int number, int cx, int cy) {
    if (number == 0) return {};
    const QString path = MarkupResourcePath(number, true);
    return path.isEmpty() ? QImage() : LoadIconFile(path, cx, cy);
}

// A module named in markup text is never loaded: such pictures give nothing.
QImage CPPHtmlDrawer::LoadModuleIcon(int, int, int, const QString&) { return {}; }
QImage CPPHtmlDrawer::LoadModuleBitmap(int, const QString&) { return {}; }

// Picks one source and reports through ok whether it gave a picture. Only icons are brought to
// their wanted size here; bitmaps and strips come back in natural size, which PlacePicture needs
// for percentages and for counting cells.
QImage CPPHtmlDrawer::LoadPicture(int kind, HtmlImageAttrs& a, bool& ok) const {
    ok = false;
    const bool icon = kind == 18;
    int cx = 0, cy = 0;
    if (icon) {
        // An icon's percentage refers to the 32 pixel icon size: 150% gives 48. A result of zero
        // reaches the loader as "keep the natural size".
        cx = std::clamp(a.widthPercent ? MulDiv(kIconSize, a.width, 100) : a.width, 0, kMaxPictureSide);
        cy = std::clamp(a.heightPercent ? MulDiv(kIconSize, a.height, 100) : a.height, 0, kMaxPictureSide);
    }
    QImage image;
    // The first source named wins, in the order resource, file, module, handle. There is no
    // falling back: if a given resource cannot be loaded, a file in the same tag is not tried.
    if (a.resourceId != 0) image = icon ? LoadAppIcon(a.resourceId, cx, cy) : LoadAppBitmap(a.resourceId);
    else if (!a.file.isEmpty()) image = icon ? LoadIconFile(a.file, cx, cy) : LoadBitmapFile(a.file);
    else if (a.moduleResourceId != 0 && !a.moduleName.isEmpty())
        image = icon ? LoadModuleIcon(a.moduleResourceId, cx, cy, a.moduleName)
                     : LoadModuleBitmap(a.moduleResourceId, a.moduleName);
    else if (a.handle != 0) {
        image = FindMarkupPicture(a.handle);
        // Registered pictures do not go through LoadIconFile, so the same scaling is done here.
        if (icon && !image.isNull() && cx > 0 && cy > 0 && image.size() != QSize(cx, cy))
            image = image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        return {};
    }
    ok = !image.isNull();
    return image;
}

// Runs in both passes and must take the same path in each, since the animation counter and the
// width returned have to agree. A picture that cannot be loaded or has no valid cell returns 0 and
// leaves pt, the line and the counter untouched.
int CPPHtmlDrawer::PlacePicture(int kind, const QString& attrs, QPoint& pt) {
    HtmlImageAttrs a;
    ParseImageAttributes(attrs, a);
    bool ok = false;
    const QImage image = LoadPicture(kind, a, ok);
    if (!ok) return 0;
    int w = 0, h = 0, frame = 0, cx = 0, cy = 0;
    const QSize size = CPPDrawManager::BitmapSize(image);
    if (kind == 17) {
        w = a.widthPercent ? MulDiv(size.width(), a.width, 100) : a.width;
        h = a.heightPercent ? MulDiv(size.height(), a.height, 100) : a.height;
    } else if (kind == 18) {
        const QSize icon = CPPDrawManager::IconSize(image);
        w = icon.width();
        h = icon.height();
    } else {
        cx = a.cx;
        cy = a.cy;
        // Without a cell size the cells are squares of the strip's shorter side: a 160 x 16 strip
        // gives ten cells of 16 x 16. If one side is given, the other copies it.
        if (cx <= 0 && cy <= 0) cx = cy = std::min(size.width(), size.height());
        else if (cx <= 0) cx = cy;
        else if (cy <= 0) cy = cx;
        const int columns = cx > 0 ? size.width() / cx : 0, rows = cy > 0 ? size.height() / cy : 0;
        // Multiplied in 64 bits, so a large picture with tiny cells cannot overflow.
        const int64_t frames = int64_t{columns} * rows;
        // Valid indexes run from 0 to frames - 1: a 64 x 32 strip with 32 x 32 cells has two
        // frames, so index 2 is refused. This comes before the counter moves, so a refused strip
        // uses up no animation record.
        if (frames <= 0 || a.index < 0 || a.index >= frames) return 0;
        frame = a.index;
        if (a.speed != 0) {
            // Counted in both passes: the n-th moving strip met while drawing reads the n-th
            // record made while measuring. Skipping the count in one pass would give later strips
            // the wrong frame.
            ++animationIndex_;
            if (measuring_) {
                animations_.push_back(HtmlAnimation{a.index, static_cast<int>(frames), 0, a.speed});
            } else if (animationIndex_ < static_cast<int>(animations_.size())) {
                frame = animations_[static_cast<size_t>(animationIndex_)].currentFrame;
            } else {
                // Without a record the strip is still drawn, with the frame from its index
                // attribute.
                ++missing_;
            }
        }
        w = a.widthPercent ? MulDiv(cx, a.width, 100) : a.width;
        h = a.heightPercent ? MulDiv(cy, a.height, 100) : a.height;
    }
    // Percentages can give negative or huge sides. A negative one becomes 0, and a picture with a
    // zero side is not drawn and gets no hot area.
    w = std::clamp(w, 0, kMaxPictureSide);
    h = std::clamp(h, 0, kMaxPictureSide);
    // HasImageShadow looks at normal and hot effects together, so room is kept even if the shadow
    // shows just on hover, and the layout does not shift under the cursor.
    const bool shadow = HasImageShadow(a) && w != 0 && h != 0;
    const int roomW = w + (shadow ? shadowOffsetX_ : 0);
    const int roomH = h + (shadow ? shadowOffsetY_ : 0);
    // The alignment is stored in the line record, where BeginLine finds it in the draw pass before
    // any item of the line is drawn.
    if (measuring_) line_.align = style_.horzAlign;
    // Needed in both passes: measuring, it grows the line's height; drawing, it returns the top
    // position.
    const int y = AlignImageY(pt.y(), kind == 19 ? h + (shadow ? shadowOffsetY_ : 0) : h);
    if (!measuring_ && w != 0 && h != 0) {
        const int x = pt.x();
        // Added only while drawing, when the aligned position is known; the area covers the
        // shadow's room too.
        AddHotArea(x, y, x + roomW, y + roomH);
        const bool hot = style_.linkKind != 0 && linkIndex_ == hotLinkIndex_;
        const unsigned effects = static_cast<unsigned>(hot ? a.hotEffects : a.effects);
        if (kind == 17) {
            drawManager_.DrawBitmapEx(*dc_, x, y, w, h, image, a.useMask != 0, a.maskColor, effects, true,
                                      shadowOffsetX_, shadowOffsetY_, shadowBlurW_, shadowBlurH_, shadowColor_);
        } else if (kind == 18) {
            drawManager_.DrawIconEx(*dc_, x, y, w, h, image, effects, true, shadowOffsetX_, shadowOffsetY_,
                                    shadowBlurW_, shadowBlurH_, shadowColor_);
        } else {
            drawManager_.DrawStripItem(*dc_, x, y, w, h, image, frame, cx, cy, a.useMask != 0, a.maskColor, effects,
                                       true, shadowOffsetX_, shadowOffsetY_, shadowBlurW_, shadowBlurH_, shadowColor_);
        }
    }
    // Added in 64 bits before narrowing, so a long row of wide pictures cannot overflow the
    // position.
    pt.setX(htmlutil::Clamp64(int64_t{pt.x()} + roomW));
    return roomW;
}

void CPPHtmlDrawer::DrawBackgroundImage(QPainter& dc, int x, int y, int width, int height,
                                        const QString& reference) const {
    // Five characters or fewer cannot hold "file:" and a value as well.
    if (reference.size() <= 5) return;
    int pos = 0;
    if (!SkipToName(reference, pos)) return;
    const int start = pos;
    // The name ends at a space or colon, so "idres:12" gives the name "idres". Names other than
    // "idres" and "file" leave the image null, and nothing is drawn.
    ScanToAny(reference, pos, QStringLiteral(" :"));
    const QString name = reference.mid(start, pos - start);
    const QString value = ReadPropertyValue(reference, pos, u':', QStringLiteral(";"));
    QImage image;
    if (name == u"idres") image = LoadAppBitmap(ParseLength(value, 0));
    else if (name == u"file") image = LoadBitmapFile(value);
    if (image.isNull()) return;
    const QSize size = CPPDrawManager::BitmapSize(image);
    CPPDrawManager::TileCopy(dc, x, y, width, height, image, 0, 0, size.width(), size.height());
}

// One call is one tick for all animations; true means at least one frame changed and a redraw is
// worthwhile. With 4 frames and 3 ticks per frame, every third call moves on, and frame 3 is
// followed by frame 0.
bool CPPHtmlDrawer::StepAnimations() {
    bool changed = false;
    for (HtmlAnimation& a : animations_) {
        if (a.frameCount <= 0) continue;
        // A ticksPerFrame of 1 or less passes this test at once, so the frame then moves on every
        // call.
        if (++a.tickCounter >= a.ticksPerFrame) {
            a.tickCounter = 0;
            a.currentFrame = (a.currentFrame + 1) % a.frameCount;
            changed = true;
        }
    }
    return changed;
}
