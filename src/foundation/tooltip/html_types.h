#pragma once
// Records of the markup drawer: the style, picture attributes, animation counters, hot
// areas of links, line records and table layouts.
#include <QtCore/QString>

#include <cstdint>
#include <vector>

using HtmlColor = uint32_t;  // 0x00BBGGRR

struct HtmlStyle {
    QString name;
    int fontHeight = 16;
    int fontWeight = 400;
    int italic = 0;
    int underline = 0;
    int strikeout = 0;
    int overline = 0;
    QString fontFace = QStringLiteral("Verdana");
    HtmlColor textColor = 0x000000;
    HtmlColor backColor = 0xFFFFFF;
    HtmlColor borderLightColor = 0x000000;
    HtmlColor borderDarkColor = 0x000000;
    HtmlColor backMidColor = 0xFFFFFF;
    HtmlColor backEndColor = 0xFFFFFF;
    int backMode = 1;    // 1 transparent, 2 opaque
    int backEffect = -1;
    QString backImage;
    int horzAlign = 0;   // 0 left, 1 center, 2 right, 3 justify
    int vertAlign = 3;   // 0 top, 1 middle, 2 bottom, 3 baseline
    int borderStyle = 0; // 0 none, 1 solid, 2 dashed, 3 dotted, 6 double
    int borderWidth = 0;
    int width = 0;
    int height = 0;
    int textTransform = 0;  // 0 none, 1 upper, 2 lower, 3 capitalize
    int margin = 2;
    int padding = 0;
    int linkKind = 0;    // 0 none, 1 URL, 2 message
    QString linkTarget;
};

struct HtmlImageAttrs {
    int index = 0;
    int resourceId = 0;
    int moduleResourceId = 0;
    int handle = 0;
    int cx = 0;
    int cy = 0;
    int width = 100;
    int height = 100;
    int speed = 0;
    int effects = 0;
    int hotEffects = 0;
    int useMask = 0;
    int widthPercent = 1;
    int heightPercent = 1;
    HtmlColor maskColor = 0xFF00FF;
    QString file;
    QString moduleName;
};

struct HtmlAnimation {
    int currentFrame = 0;
    int frameCount = 0;
    int tickCounter = 0;
    int ticksPerFrame = 0;
};

struct HtmlHotArea {
    int left = 0, top = 0, right = 0, bottom = 0;
    int linkKind = 0;
    int linkIndex = 0;
    QString target;
};

struct HtmlLine {
    int width = 0;
    int height = 0;
    int descent = 0;
    int share = 0;
    int align = 0;
    bool operator==(const HtmlLine&) const = default;
};

// A rectangle as the drawer counts it: right and bottom lie outside.
struct HtmlRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct TableCellLayout {
    int colSpan = 0;
    int rowSpan = 0;
    int contentWidth = 0;
    int contentHeight = 0;
    int outerWidth = 0;
    int outerHeight = 0;
    int fixedWidth = 0;
};

struct TableLayout {
    std::vector<std::vector<TableCellLayout>> cells;
    std::vector<int> columnWidths;
    std::vector<int> rowHeights;
    std::vector<int> columnFixed;
};
