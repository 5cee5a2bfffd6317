// The lexical side of the markup: text runs, tag bodies, attributes, property values,
// tag searches, tag lookup and the preparation of a new text.
#include "foundation/tooltip/html_drawer.h"

#include "foundation/language.h"
#include "foundation/tooltip/html_util.h"

using htmlutil::IsNameStart;

bool CPPHtmlDrawer::SkipToName(const QString& text, int& pos) {
    const int n = text.size();
    if (pos < 0) pos = 0;
    while (pos < n && !IsNameStart(text[pos])) ++pos;
    return pos < n;
}

// Leaves pos on the delimiter it returns, so the caller decides whether to consume it. A null
// character means the end was reached, with pos set to the text's size.
QChar CPPHtmlDrawer::ScanToAny(const QString& text, int& pos, const QString& delimiters) {
    const int n = text.size();
    if (pos < 0) pos = 0;
    while (pos < n && !delimiters.contains(text[pos])) ++pos;
    if (pos >= n) {
        pos = n;
        return QChar(0);
    }
    return text[pos];
}

QChar CPPHtmlDrawer::SkipAny(const QString& text, int& pos, const QString& chars) {
    const int n = text.size();
    if (pos < 0) pos = 0;
    while (pos < n && chars.contains(text[pos])) ++pos;
    if (pos >= n) {
        pos = n;
        return QChar(0);
    }
    return text[pos];
}

bool CPPHtmlDrawer::ExpectChar(const QString& text, int& pos, QChar c) {
    const int n = text.size();
    if (pos < 0) pos = 0;
    while (pos < n && text[pos] == u' ') ++pos;
    if (pos < n && text[pos] == c) {
        ++pos;
        return true;
    }
    if (pos > n) pos = n;
    return false;
}

QString CPPHtmlDrawer::GetTagBody(const QString& text, int& pos) {
    // Expects pos on the '<'. A missing '>' or an empty "<>" gives up only the '<', so what
    // follows is read as plain text by the next NextTextRun.
    const int gt = text.indexOf(u'>', pos + 1);
    if (gt < 0 || gt == pos + 1) {
        pos = std::min(pos + 1, static_cast<int>(text.size()));
        return {};
    }
    QString body = text.mid(pos + 1, gt - pos - 1);
    pos = gt + 1;
    return body;
}

// Pairs the text before the next tag with that tag's body: "a<b>c" gives run "a", body "b" and pos
// 4, then run "c" with no body. Both can be empty before the end, as for "<>", so a caller has to
// loop on pos, not on the results.
QString CPPHtmlDrawer::NextTextRun(const QString& text, int& pos, QString& tagBody) {
    tagBody.clear();
    const int n = text.size();
    if (pos < 0) pos = 0;
    if (pos >= n) {
        pos = n;
        return {};
    }
    int lt = text.indexOf(u'<', pos);
    if (lt < 0) lt = n;
    QString run = text.mid(pos, lt - pos);
    pos = lt;
    if (pos < n) {
        // "a<<b" gives the run "a<" and leaves "b" for the next call. A '<' as the last character
        // is text too; there pos + 2 would pass the end, hence the limit to n.
        if (pos == n - 1 || text[pos + 1] == u'<') {
            run += u'<';
            pos = std::min(pos + 2, n);
        } else {
            tagBody = GetTagBody(text, pos);
        }
    }
    return run;
}

QString CPPHtmlDrawer::SplitTag(QString& tag) {
    int i = 0;
    while (i < tag.size() && tag[i] != u' ' && tag[i] != u'=') ++i;
    if (i >= tag.size()) return {};
    QString attrs = tag.mid(i);
    tag.truncate(i);
    int lead = 0;
    while (lead < attrs.size() && attrs[lead] == u' ') ++lead;
    return attrs.mid(lead);
}

// An empty name signals that no attributes are left; an empty value does not, since a bare word
// has none. "width=50 nowrap" gives "width" with "50", then "nowrap" with nothing.
QString CPPHtmlDrawer::NextAttribute(const QString& attrs, int& pos, QString& name) {
    name.clear();
    if (!SkipToName(attrs, pos)) return {};
    const int n = attrs.size();
    const int start = pos;
    ScanToAny(attrs, pos, QStringLiteral(" ="));
    name = attrs.mid(start, pos - start);
    while (pos < n && attrs[pos] == u' ') ++pos;
    if (pos >= n || attrs[pos] != u'=') return {};
    SkipAny(attrs, pos, QStringLiteral(" ="));
    if (pos >= n) return {};
    const QChar first = attrs[pos];
    // A quoted value may hold spaces and runs to the next quote of the same kind; an unquoted one
    // ends at a space. Without a closing character the value takes the rest of the text.
    const QChar end = (first == u'\'' || first == u'"') ? first : QChar(u' ');
    if (end != u' ') ++pos;
    const int close = attrs.indexOf(end, pos);
    if (close < 0) {
        QString value = attrs.mid(pos);
        pos = n;
        return value;
    }
    QString value = attrs.mid(pos, close - pos);
    pos = close + 1;
    return value;
}

// With key ':' and stops ";", the text ": red; x" gives "red" and leaves pos on the ';'. Quotes
// let a value contain stop characters, and pos then ends after the closing quote.
QString CPPHtmlDrawer::ReadPropertyValue(const QString& text, int& pos, QChar key, const QString& stops) {
    if (!ExpectChar(text, pos, key)) return {};
    if (SkipAny(text, pos, stops + u' ').isNull()) return {};
    const int n = text.size();
    if (text[pos] == u'"') {
        const int close = text.indexOf(u'"', pos + 1);
        if (close < 0) {
            pos = n;
            return {};
        }
        QString value = text.mid(pos + 1, close - pos - 1);
        pos = close + 1;
        return value;
    }
    const int start = pos;
    ScanToAny(text, pos, stops);
    return text.mid(start, pos - start);
}

// Matches case and prefix only, so a search for "t" also stops at "<table". On success pos is on
// the '<', where GetTagBody expects it.
bool CPPHtmlDrawer::FindTag(const QString& text, int& pos, const QString& tagName) {
    const QString needle = u'<' + tagName;
    int from = std::max(pos, 0);
    for (;;) {
        const int i = text.indexOf(needle, from);
        if (i < 0) {
            pos = text.size();
            return false;
        }
        if (i > 0 && text[i - 1] == u'<') {  // "<<" is an escaped less-than sign
            from = i + 1;
            continue;
        }
        pos = i;
        return true;
    }
}

// "/b" sets closing and is looked up as "b"; an unknown name returns 0 but still reports closing.
int CPPHtmlDrawer::LookupTag(QString name, QString& styleName, bool& closing) const {
    closing = name.startsWith(u'/');
    if (closing) name.remove(0, 1);
    styleName.clear();
    const auto it = names_->tags.find(name);
    if (it == names_->tags.end()) return 0;
    styleName = it->second.second;
    return it->second.first;
}

void CPPHtmlDrawer::PrepareText(QString& text, const std::map<QString, QString>& entities) {
    // Entities go first, so a line break or tab inside a replacement becomes a tag as well.
    for (const auto& [entity, replacement] : entities) {
        if (text.contains(entity)) text.replace(entity, replacement);
    }
    text.remove(u'\r');
    text.replace(u'\n', QStringLiteral("<br>"));
    text.replace(u'\t', QStringLiteral("<t>"));
}

QString CPPHtmlDrawer::LoadResourceText(int number) {
    if (number == 0) return {};
    return QString::fromStdWString(CLanguage::GetInstance()->GetString(number));
}
