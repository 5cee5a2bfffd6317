/*
 * Turns texts into the markup a popup may show, with a different strictness for each source.
 * EscapeText shows everything as plain text, RestrictMarkup rebuilds HTML from listed tags and
 * attributes, and RunningStateMarkup lets just five tag forms through. The result is meant for a
 * SafeDocument, which hands out pictures and no other resource. IsLocalPicture is tested twice on
 * a picture's way: by RestrictMarkup on the src, and by loadResource when the document asks for
 * the image.
 */
#include "outside/geomap/view/popup_text.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <iterator>

namespace geomapview {
namespace {

// Lower case, as RestrictMarkup lowers a name before the lookup.
const QSet<QString>& AllowedTags() {
    static const QSet<QString> tags = {"b", "i", "u", "br", "p", "div", "span", "font", "table", "tr", "td", "img", "strong", "em"};
    return tags;
}
const QSet<QString>& AllowedAttributes() {
    static const QSet<QString> attrs = {"class", "color", "width", "height", "align", "src"};
    return attrs;
}

// Judges only the form of the path; loadResource looks at the file itself. A relative path is
// refused, as it would depend on the working folder.
bool IsLocalPicture(const QString& src) {
    if (src.isEmpty()) return false;
    QString path = src;
    if (path.startsWith("file://", Qt::CaseInsensitive)) path = QUrl(path).toLocalFile();
    else if (path.contains("://") || path.startsWith("//") || path.startsWith("\\\\")) return false;
    return QFileInfo(path).isAbsolute();
}

// Escapes text, keeping well-formed character references as they are.
QString EscapeKeepingEntities(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '&') {
            int j = i + 1;
            while (j < text.size() && j - i <= 10 && (text[j].isLetterOrNumber() || text[j] == '#')) ++j;
            // Copying a reference whole keeps text that is already escaped from being escaped
            // twice. Up to ten characters count as its name, and whether that name exists is not
            // checked; "&;" or an ampersand before a space is escaped.
            if (j < text.size() && text[j] == ';' && j > i + 1) {
                out += text.mid(i, j - i + 1);
                i = j;
            } else {
                out += "&amp;";
            }
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

// Reads the attributes of a tag body (after the name).
QList<QPair<QString, QString>> ParseAttributes(const QString& body) {
    QList<QPair<QString, QString>> out;
    int i = 0;
    while (i < body.size()) {
        while (i < body.size() && (body[i].isSpace() || body[i] == '/')) ++i;
        const int ns = i;
        while (i < body.size() && !body[i].isSpace() && body[i] != '=' && body[i] != '/') ++i;
        const QString name = body.mid(ns, i - ns).toLower();
        QString value;
        while (i < body.size() && body[i].isSpace()) ++i;
        if (i < body.size() && body[i] == '=') {
            ++i;
            while (i < body.size() && body[i].isSpace()) ++i;
            if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
                const QChar q = body[i++];
                const int vs = i;
                while (i < body.size() && body[i] != q) ++i;
                value = body.mid(vs, i - vs);
                // Without a closing quote the value takes the rest of the body and i ends one past
                // its size, which the tests with < tolerate.
                ++i;
            } else {
                // An unquoted value runs to the next space, so the slashes of a path stay in it.
                const int vs = i;
                while (i < body.size() && !body[i].isSpace()) ++i;
                value = body.mid(vs, i - vs);
            }
        }
        if (!name.isEmpty()) out.append({name, value});
        if (i == ns) ++i;
    }
    return out;
}

}  // namespace

QString EscapeText(const QString& text) {
    // Escaping comes first, or the inserted breaks would be escaped too. "\r\n" is replaced before
    // '\n' so that it gives one break and leaves no '\r' behind.
    QString out = text.toHtmlEscaped();
    out.replace("\r\n", "<br/>");
    out.replace('\n', "<br/>");
    return out;
}

// Builds the output anew from the parts that pass. A tag that is not listed goes but the text
// around it stays, so a link keeps its words; script and style lose their content as well. Opening
// and closing tags are not balanced against each other.
QString RestrictMarkup(const QString& markup) {
    QString out;
    int i = 0;
    const int n = static_cast<int>(markup.size());
    int skipDepth = 0;  // inside <script> or <style>: text dropped
    while (i < n) {
        const int lt = markup.indexOf('<', i);
        const int textEnd = lt < 0 ? n : lt;
        if (skipDepth == 0) out += EscapeKeepingEntities(markup.mid(i, textEnd - i));
        if (lt < 0) break;
        const int gt = markup.indexOf('>', lt + 1);
        if (gt < 0) {  // a lone '<': text
            if (skipDepth == 0) out += EscapeKeepingEntities(markup.mid(lt));
            break;
        }
        QString inner = markup.mid(lt + 1, gt - lt - 1).trimmed();
        i = gt + 1;
        if (inner.startsWith("!")) continue;  // comments, doctype
        const bool closing = inner.startsWith('/');
        if (closing) inner.remove(0, 1);
        int nameEnd = 0;
        while (nameEnd < inner.size() && (inner[nameEnd].isLetterOrNumber())) ++nameEnd;
        const QString name = inner.left(nameEnd).toLower();
        if (name == "script" || name == "style") {
            // The depth must not go below 0: at -1 the tests for 0 would fail and the text after a
            // stray closing tag would be lost. An element that is never closed drops the rest of
            // the text.
            skipDepth = closing ? qMax(0, skipDepth - 1) : skipDepth + (inner.endsWith('/') ? 0 : 1);
            continue;
        }
        if (skipDepth > 0 || !AllowedTags().contains(name)) continue;
        if (closing) {
            if (name != "br" && name != "img") out += "</" + name + ">";
            continue;
        }
        QString tag = "<" + name;
        bool keep = true;
        for (const auto& [attr, value] : ParseAttributes(inner.mid(nameEnd))) {
            if (!AllowedAttributes().contains(attr)) continue;
            if (attr == "src") {
                if (name != "img" || !IsLocalPicture(value)) {
                    // A src on another tag is just left off, but on an img a refused src drops the
                    // whole picture, and a later good src does not bring it back.
                    keep = name != "img";
                    continue;
                }
            }
            // Quotes within the value are escaped, so a value that came in single quotes cannot
            // end the attribute early.
            tag += " " + attr + "=\"" + EscapeKeepingEntities(value) + "\"";
        }
        if (!keep) continue;  // a picture from elsewhere is left out
        if (name == "img") {
            bool hasSrc = tag.contains(" src=\"");
            if (!hasSrc) continue;
        }
        tag += (name == "br" || name == "img") ? "/>" : ">";
        out += tag;
    }
    return out;
}

// Unlike RestrictMarkup, shows what it does not recognise instead of dropping it: an italic tag
// appears as typed characters. Recognised tags are written in one normal form, whatever their case
// and spacing.
QString RunningStateMarkup(const QString& text) {
    // the tags the running-state text is made of, anchored at a '<'
    static const QRegularExpression tags[] = {
        QRegularExpression(R"(^<span\s+class\s*=\s*"b"\s*>)", QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(R"(^</span\s*>)", QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(R"(^<br\s*/?\s*>)", QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(R"(^<font\s+color\s*=\s*("?)#([0-9a-f]{6})\1\s*>)", QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(R"(^</font\s*>)", QRegularExpression::CaseInsensitiveOption)};
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == '<') {
            // A tag must fit in these 64 characters to be recognised; a longer one becomes text.
            const QString rest = text.mid(i, 64);
            bool matched = false;
            for (size_t k = 0; k < std::size(tags) && !matched; ++k) {
                const QRegularExpressionMatch m = tags[k].match(rest);
                if (!m.hasMatch()) continue;
                matched = true;
                // Runs parallel to `tags`, so both must keep the same order. The null entry is the
                // font tag, built from its colour: capture 2 holds the six digits, capture 1 only
                // the optional quote.
                static const char* const normal[] = {"<span class=\"b\">", "</span>", "<br/>", nullptr, "</font>"};
                out += normal[k] ? QString::fromLatin1(normal[k]) : "<font color=\"#" + m.captured(2) + "\">";
                i += m.capturedLength(0);
            }
            if (!matched) {
                out += "&lt;";
                ++i;
            }
        } else if (c == '&') {
            // character references stay (texts escaped by their maker), "&nbsp" gets its
            // semicolon, a lone '&' is text
            static const QRegularExpression reference(R"(^&(#[0-9]{1,7}|#x[0-9a-f]{1,6}|[a-z]{2,8});)",
                                                      QRegularExpression::CaseInsensitiveOption);
            // The longest reference the pattern takes is 10 characters, so 16 are enough.
            const QRegularExpressionMatch m = reference.match(text.mid(i, 16));
            if (m.hasMatch()) {
                out += m.captured(0);
                i += m.capturedLength(0);
            } else if (text.mid(i, 5) == QLatin1String("&nbsp")) {
                out += "&nbsp;";
                i += 5;
            } else {
                out += "&amp;";
                ++i;
            }
        } else if (c == '>') {
            out += "&gt;";
            ++i;
        } else if (c == '"') {
            out += "&quot;";
            ++i;
        } else if (c == '\n') {
            out += "<br/>";
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QVariant SafeDocument::loadResource(int type, const QUrl& name) {
    // The base class is not asked, so its own lookup never supplies a style sheet or other
    // resource.
    if (type != QTextDocument::ImageResource) return {};
    QString path;
    if (name.isLocalFile()) path = name.toLocalFile();
    else if (name.scheme().isEmpty()) path = name.path();
    if (path.isEmpty() || !IsLocalPicture(path)) return {};
    QFileInfo info(path);
    // Refuses folders and files above 8388608 bytes (8 MiB) before anything is decoded.
    if (!info.isFile() || info.size() > (8 << 20)) return {};
    QImageReader reader(path);
    // A small file can still decode to a huge image, so the decoded size is limited too, in
    // megabytes. A picture of 5000 by 5000 pixels at 4 bytes each needs about 95, so read()
    // returns a null image.
    reader.setAllocationLimit(64);
    const QImage image = reader.read();
    if (image.isNull()) return {};
    return image;
}

}  // namespace geomapview
