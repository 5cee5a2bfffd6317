#pragma once
// Popups of the map are restricted rich text: the callers' markup keeps a small
// set of formatting tags, everything else is shown as text, and no resource is
// ever fetched from the network (only local picture files are shown).
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtGui/QTextDocument>

namespace geomapview {

// A value inserted into a popup: shown as it stands (markup escaped, line breaks kept).
QString EscapeText(const QString& text);

// The caller's markup reduced to the allowed tags (b, i, u, br, p, div, span,
// font, table, tr, td, img) and attributes (class, color, width, height, align,
// and src of a local picture); other tags and all scripts, styles and links are
// dropped, text outside tags is escaped anew.
QString RestrictMarkup(const QString& markup);

// A vehicle's running-state text (and the alarm markers' texts made the same way):
// its own markup is kept — the bold label span (<span class ="b">), </span>, <br/>,
// the alarm colour <font color=#rrggbb> with </font>, &nbsp with or without its
// semicolon and character references — and everything else, other tags included, is
// shown as text.
QString RunningStateMarkup(const QString& text);

// A text document that resolves images from local files only.
class SafeDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

}  // namespace geomapview
