#pragma once
// CPPHtmlDrawer: lays out and draws the tool tip's markup (an HTML-like language of
// tags, entities and CSS-like style lists) in two passes over the same prepared text: a
// measure pass that writes line records, table layouts and animation records, and a
// draw pass that reads them back in the same order. It also keeps the hot areas of
// links, tracks the link under the cursor and opens link targets.
//
// Pictures come only from the program's own folders ("res" and "Theme" under the program
// folder) and from pictures the program registered (RegisterMarkupPicture); no library
// named in the text is ever loaded. Link targets open only for http, https and mailto.
#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "foundation/tooltip/draw_manager.h"
#include "foundation/tooltip/html_types.h"

class QPainter;

class CPPHtmlDrawer {
public:
    CPPHtmlDrawer();
    virtual ~CPPHtmlDrawer();
    CPPHtmlDrawer(const CPPHtmlDrawer&) = delete;
    CPPHtmlDrawer& operator=(const CPPHtmlDrawer&) = delete;

    // ---- the two passes ----
    // Prepares the markup and returns the size it needs, each side one larger than the
    // content (0 x 0 for empty markup).
    QSize MeasureMarkup(QPainter& dc, const QString& markup);
    // Draws what the last measure pass prepared into `rect`.
    void DrawMeasuredMarkup(QPainter& dc, const QRect& rect);
    int m_maxWidth = 0;  // 0: no limit

    // ---- links ----
    using HoverNotify = std::function<void(int linkIndex)>;
    void SetHoverNotify(HoverNotify notify) { hoverNotify_ = std::move(notify); }
    // Called with the link cursor when the point lies on a link with a target.
    void SetCursorSetter(std::function<void(Qt::CursorShape)> setter) { cursorSetter_ = std::move(setter); }
    bool TrackLinkHover(QPoint p);
    void ClickAt(QPoint p);
    int HitTestLink(QPoint p) const;
    void ActivateLink(int index);
    // Opens an http, https or mailto target with the desktop's opener (no shell); other
    // targets are refused and logged. Returns a value above 32 when it was started.
    int OpenUrl(const QString& target, int show);
    static bool IsOpenableUrl(const QString& target);
    // Replaces the program that opens targets (tests); null restores xdg-open.
    static void SetUrlOpener(std::function<bool(const std::string&)> opener);
    int HotLinkIndex() const { return hotLinkIndex_; }
    const std::vector<HtmlHotArea>& HotAreas() const { return hotAreas_; }
    void AddHotArea(int left, int top, int right, int bottom);
    void NotifyHover(int linkIndex);

    // ---- animation and effects ----
    bool StepAnimations();
    CPPDrawManager& GetDrawManager() { return drawManager_; }
    void SetImageShadow(int offsetX, int offsetY, int darkening, bool blurred, int blurW, int blurH);

    // ---- style sheet ----
    void SetDefaultStyleSheet();
    void LoadStyleSheet(const QString& sheet);
    void SetStyleClass(const QString& name, const QString& properties);
    QString GetStyleClass(const QString& name) const;
    void ApplyStyleClass(const QString& name, HtmlStyle& style);

    // ---- tables of names ----
    void SetTag(const QString& name, int kind, const QString& styleName);
    void SetEntity(const QString& entity, const QString& text);
    void SetColorName(const QString& name, HtmlColor colour);

    // ---- styles and values ----
    void ResetStyle();
    bool SaveRestoreStyle(bool restore);
    void ApplyStyleProperties(const QString& text, HtmlStyle& style);
    void ApplyFontFlags(const QString& text);
    static int ParseFontStyle(const QString& text, int def);
    static int ParseFontWeight(const QString& text);
    static int ParseHorzAlign(const QString& text, int def);
    static int ParseVertAlign(const QString& text, int def);
    static int ParseTextTransform(const QString& text, int def);
    static int ParseBorderStyle(const QString& text, int def);
    HtmlColor ParseColor(const QString& text, HtmlColor def) const;
    HtmlColor LookupColorName(const QString& name, HtmlColor def) const;
    int ParseBorderWidth(const QString& text, int def) const;
    int ParseLength(const QString& text, int def, bool htmlSizes = false) const;
    static void ParseTextDecoration(const QString& text, HtmlStyle& style);
    static bool IsPercentValue(const QString& text) { return !text.isEmpty() && text.back() == u'%'; }
    HtmlStyle& CurrentStyle() { return style_; }
    size_t StyleDepth() const { return styleStack_.size(); }

    // ---- tokenizer ----
    static bool SkipToName(const QString& text, int& pos);
    static QChar ScanToAny(const QString& text, int& pos, const QString& delimiters);
    static QChar SkipAny(const QString& text, int& pos, const QString& chars);
    static bool ExpectChar(const QString& text, int& pos, QChar c);
    static QString NextTextRun(const QString& text, int& pos, QString& tagBody);
    static QString GetTagBody(const QString& text, int& pos);
    static QString SplitTag(QString& tag);
    static QString NextAttribute(const QString& attrs, int& pos, QString& name);
    static QString ReadPropertyValue(const QString& text, int& pos, QChar key, const QString& stops);
    static QString ValueOrDefault(const QString& value, const QString& def) { return value.isEmpty() ? def : value; }
    static bool FindTag(const QString& text, int& pos, const QString& tagName);
    int LookupTag(QString name, QString& styleName, bool& closing) const;
    static void PrepareText(QString& text, const std::map<QString, QString>& entities);
    void PrepareText() { PrepareText(markup_, names_->entities); }
    static QString LoadResourceText(int number);

    // ---- pictures ----
    void ParseImageAttributes(const QString& text, HtmlImageAttrs& attrs) const;
    int ParseImageEffects(const QString& text) const;
    static bool HasImageShadow(const HtmlImageAttrs& a) { return ((a.effects | a.hotEffects) & 0x0300) != 0; }
    static QImage LoadIconFile(const QString& path, int cx, int cy);
    static QImage LoadAppIcon(int number, int cx, int cy);
    static QImage LoadModuleIcon(int number, int cx, int cy, const QString& module);
    static QImage LoadBitmapFile(const QString& path);
    static QImage LoadAppBitmap(int number);
    static QImage LoadModuleBitmap(int number, const QString& module);
    void DrawBackgroundImage(QPainter& dc, int x, int y, int width, int height, const QString& reference) const;
    const std::vector<HtmlAnimation>& Animations() const { return animations_; }

    // ---- tables ----
    struct Spans {
        int columns = 1;
        int rows = 1;
    };
    Spans ParseTableAttributes(const QString& text, HtmlStyle& style, bool isTable) const;
    int ParseBackgroundEffect(const QString& text, int current) const;
    static int FindTableEnd(const QString& text, int pos);
    static int FindRowEnd(const QString& text, int pos);
    static int FindCellEnd(const QString& text, int pos);
    struct GridSize {
        int columns = 0;
        int rows = 0;
    };
    GridSize GetTableGridSize(const QString& text) const;
    const std::vector<TableLayout>& TableLayouts() const { return tables_; }

    // What the last pass went through: line records, tables and animated pictures in
    // order, and how many records a draw pass needed that the measure pass had not made.
    struct PassCounts {
        int lines = 0;
        int tables = 0;
        int animations = 0;
        int missing = 0;
    };
    PassCounts LastPass() const { return lastPass_; }

    // ---- lines ----
    const std::vector<HtmlLine>& Lines() const { return lines_; }
    int TabStep() const { return tabStep_; }
    // Largest table grid kept; cells beyond it are not laid out.
    static constexpr int kMaxTableColumns = 256;
    static constexpr int kMaxTableRows = 1024;
    // Largest line-break or tab count of one tag.
    static constexpr int kMaxRepeat = 64;

protected:
    // The pass internals, in pass order.
    QSize RenderPass(const HtmlRect& rect);
    QSize RenderRun(const QString& run, const HtmlRect& rect);
    QSize RenderTable(const QString& text, const HtmlRect& rect);
    void RenderTableRow(const QString& text, const HtmlRect& content, TableLayout& layout, int row);
    void RenderTableCell(const QString& text, const HtmlRect& cell, TableCellLayout& record);
    void SelectStyleFont();
    int BeginLine(int x);
    void NewLine(QPoint& pt, int count, int& maxWidth);
    int AlignTextY(int y, int runHeight);
    int AlignImageY(int y, int pictureHeight);
    void AdvanceTab(int& x, int count);

private:
    void FillTagTable();
    void FillEntityTable();
    void FillColorNameTable();
    void ApplyStyleTag(int kind, const QString& styleName, const QString& attrs);
    // Each returns the width the item takes in the measure pass, so both passes agree on
    // whether a line holds anything.
    int PlaceText(const QString& piece, QPoint& pt, bool transform);
    int PlaceRule(const QString& attrs, QPoint& pt);
    int PlacePicture(int kind, const QString& attrs, QPoint& pt);
    int PlaceString(const QString& attrs, QPoint& pt);
    QImage LoadPicture(int kind, HtmlImageAttrs& a, bool& ok) const;
    int TextWidth(const QString& text) const;
    void SetLineAlign();

    bool measuring_ = false;
    QPainter* dc_ = nullptr;
    QString markup_;
    HtmlRect out_;
    int tabStep_ = 32;
    int dpi_ = 96;

    HtmlStyle style_;
    std::vector<HtmlStyle> styleStack_;
    std::map<QString, QString> styleClasses_;
    // The tag, entity and colour-name tables: every drawer shares one set, built on
    // first use; a drawer that changes a table gets its own copy first.
    struct NameTables {
        std::map<QString, std::pair<int, QString>> tags;
        std::map<QString, QString> entities;
        std::map<QString, HtmlColor> colorNames;
        std::map<QString, int> systemColours;  // names of system colours, read when used
    };
    static std::shared_ptr<NameTables> SharedNameTables();
    // A drawer without tables or style sheet: only to build the shared ones.
    explicit CPPHtmlDrawer(std::nullptr_t);
    void LoadDefaultStyleSheet();
    NameTables& OwnNameTables();
    std::shared_ptr<NameTables> names_;
    bool sharedNames_ = false;  // names_ is the shared set

    // font of the current style and its metrics; fonts made once per description
    struct FontEntry {
        QFont font;
        int ascent = 0;
        int descent = 0;
    };
    std::map<QString, FontEntry> fontCache_;
    std::unique_ptr<QFontMetrics> metrics_;
    QFont font_;
    int fontAscent_ = 0;
    int fontDescent_ = 0;
    int fontHeight_ = 0;

    std::vector<HtmlLine> lines_;
    HtmlLine line_;
    int lineIndex_ = 0;

    std::vector<TableLayout> tables_;
    int tableIndex_ = -1;

    std::vector<HtmlHotArea> hotAreas_;
    int linkIndex_ = -1;
    int hotLinkIndex_ = -2;
    HoverNotify hoverNotify_;
    std::function<void(Qt::CursorShape)> cursorSetter_;
    Qt::CursorShape linkCursor_ = Qt::PointingHandCursor;

    std::vector<HtmlAnimation> animations_;
    int animationIndex_ = -1;

    // image shadow settings
    int shadowOffsetX_ = 4;
    int shadowOffsetY_ = 4;
    int shadowDarkening_ = 50;
    bool shadowBlurred_ = true;
    int shadowBlurW_ = 7;
    int shadowBlurH_ = 7;
    HtmlColor shadowColor_ = 0x808080;

    PassCounts lastPass_;
    int missing_ = 0;

    CPPDrawManager drawManager_;
};
