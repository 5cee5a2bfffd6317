#pragma once
// Small helpers shared by the device tree's dialogs: language texts, wide and narrow
// texts from the common library as QStrings, the private drag formats.
#include <QtCore/QString>

#include <initializer_list>
#include <string>

#include "client/settings/lang_text.h"
#include "port/codepage.h"
#include "port/ui/portui.h"

namespace devtree_dialogs {

inline QString Tx(int id) { return fdclient::LangText(id); }
inline QString Q(const std::wstring& s) { return QString::fromStdWString(s); }
// A narrow text of the platform or a device (the configured code page).
inline QString QAnsi(const std::string& s) { return QString::fromStdWString(port::AnsiToWide(s)); }

// A language text with printf-style placeholders (%d, %s, %ls) filled in order by the
// given texts; a text from the language file never decides what is read.
inline QString FormatText(QString fmt, std::initializer_list<QString> args) {
    QString out;
    auto arg = args.begin();
    for (int i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != u'%' || i + 1 >= fmt.size()) {
            out += fmt[i];
            continue;
        }
        int j = i + 1;
        if (fmt[j] == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        while (j < fmt.size() && (fmt[j].isDigit() || fmt[j] == u'l' || fmt[j] == u'-' || fmt[j] == u'.')) ++j;
        if (j < fmt.size() && (fmt[j] == u'd' || fmt[j] == u's' || fmt[j] == u'u')) {
            if (arg != args.end()) out += *arg++;
            i = j;
            continue;
        }
        out += fmt[i];
    }
    return out;
}
inline QString FormatText(int id, std::initializer_list<QString> args) { return FormatText(Tx(id), args); }

// A list column at least as wide as its heading (a hidden column stays hidden).
inline void FitColumnToHeader(portui::CListCtrl& list, int column) {
    const int given = list.GetColumnWidth(column);
    if (given <= 0) return;
    list.SetColumnWidth(column, portui::LVSCW_AUTOSIZE_USEHEADER);
    if (list.GetColumnWidth(column) < given) list.SetColumnWidth(column, given);
}

// Drag formats of the device trees (registered once; the same numbers the main
// window hands out).
inline portui::UINT DevNodeDragFormat() {
    static const portui::UINT f = portui::RegisterClipboardFormat(QStringLiteral("V_DEV_NODE_DRAG"));
    return f;
}
inline portui::UINT DevChnDragFormat() {
    static const portui::UINT f = portui::RegisterClipboardFormat(QStringLiteral("V_DEV_CHN_DRAG"));
    return f;
}
inline portui::UINT ChnGroupDragFormat() {
    static const portui::UINT f = portui::RegisterClipboardFormat(QStringLiteral("V_CHN_GROUP_DRAG"));
    return f;
}

}  // namespace devtree_dialogs
