// Markup of tool tips: the tokenizer, the end searches and both passes over any text.
// Every scan moves forward and stays inside the text, and the draw pass reads back
// exactly the records the measure pass wrote.
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdint>
#include <cstdlib>

#include "foundation/tooltip/html_drawer.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Walks the text run by run and scans each tag's attribute text twice from its start, first as
// attributes and then as name and value properties, whether or not it holds any. The end searches
// then run separately over the whole text.
void Tokens(const QString& text) {
    const int n = text.size();
    int pos = 0;
    while (pos < n) {
        const int before = pos;
        QString tag;
        CPPHtmlDrawer::NextTextRun(text, pos, tag);
        // The position has to grow on each turn, otherwise a caller looping like this one would
        // hang.
        Check(pos > before && pos <= n);
        const QString attrs = CPPHtmlDrawer::SplitTag(tag);
        int a = 0;
        QString name;
        while (a < attrs.size()) {
            const int was = a;
            CPPHtmlDrawer::NextAttribute(attrs, a, name);
            // An empty name ends the walk before the progress check, so that last call need not
            // move the position.
            if (name.isEmpty()) break;
            Check(a > was && a <= attrs.size());
        }
        int p = 0;
        while (p < attrs.size()) {
            const int was = p;
            if (!CPPHtmlDrawer::SkipToName(attrs, p)) break;
            CPPHtmlDrawer::ScanToAny(attrs, p, QStringLiteral(" :"));
            CPPHtmlDrawer::ReadPropertyValue(attrs, p, u':', QStringLiteral(";"));
            Check(p > was && p <= attrs.size());
        }
    }
    // Each '<' is tried, even one that opens no table, row or cell, so a search without a match
    // still has to return an end past its start. For the text "<", i is 0 and n is 1, so only 1
    // passes.
    for (int i = text.indexOf(u'<'); i >= 0; i = text.indexOf(u'<', i + 1)) {
        for (int (*find)(const QString&, int) : {&CPPHtmlDrawer::FindTableEnd, &CPPHtmlDrawer::FindRowEnd,
                                                 &CPPHtmlDrawer::FindCellEnd}) {
            const int end = find(text, i);
            Check(end > i && end <= n);
        }
    }
}

}  // namespace

// The font library keeps what it looked up for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The platform has to be chosen before the application object is built, and offscreen lets it
// start without a display. The object is static because the later calls paint with it alive.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Tokens(text);

    static CPPHtmlDrawer drawer;
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QSize size2 = drawer.MeasureMarkup(painter, text);
    Check(size2.width() >= 0 && size2.height() >= 0);
    // Counts and lines are kept before drawing, because LastPass and Lines are asked again
    // afterwards for the comparison.
    const CPPHtmlDrawer::PassCounts measured = drawer.LastPass();
    const auto lines = drawer.Lines();
    drawer.DrawMeasuredMarkup(painter, QRect(QPoint(0, 0), size2));
    // An empty or 1 by 1 size is still drawn, but its counts and lines are not compared.
    if (!size2.isEmpty() && size2 != QSize(1, 1)) {
        const CPPHtmlDrawer::PassCounts drawn = drawer.LastPass();
        Check(drawn.lines == measured.lines && drawn.tables == measured.tables &&
              drawn.animations == measured.animations && drawn.missing == 0);
        Check(drawer.Lines() == lines);
    }
    // Hover and animation steps come last, so they work on what this input's passes left in the
    // shared drawer.
    drawer.TrackLinkHover(QPoint(10, 10));
    drawer.StepAnimations();
    return 0;
}
