// Hyperlinks of the markup: hot areas, hit tests, hover tracking and activation.
#include <QtCore/QUrl>

#include <mutex>

#include "foundation/helpers.h"
#include "foundation/tooltip/html_drawer.h"
#include "foundation/log_file.h"

namespace {

// Guards the function returned by Opener(); hold it while using that reference.
std::mutex g_openerMu;
std::function<bool(const std::string&)>& Opener() {
    static std::function<bool(const std::string&)> opener;
    return opener;
}

}  // namespace

// Items outside a link leave no area. Two pictures in one link give two areas with the same
// linkIndex.
void CPPHtmlDrawer::AddHotArea(int left, int top, int right, int bottom) {
    if (style_.linkKind == 0) return;
    hotAreas_.push_back(HtmlHotArea{left, top, right, bottom, style_.linkKind, linkIndex_, style_.linkTarget});
}

// Returns a position in hotAreas_, not a link index. Edges count as inside, and the area added
// first wins where two touch.
int CPPHtmlDrawer::HitTestLink(QPoint p) const {
    for (size_t i = 0; i < hotAreas_.size(); ++i) {
        const HtmlHotArea& a = hotAreas_[i];
        if (a.left <= p.x() && p.x() <= a.right && a.top <= p.y() && p.y() <= a.bottom) return static_cast<int>(i);
    }
    return -1;
}

void CPPHtmlDrawer::NotifyHover(int linkIndex) {
    if (hoverNotify_) hoverNotify_(linkIndex);
}

// Returns true only over a link with a target. Notifications are sent on change alone, and
// hotLinkIndex_ is set first, so a callback asking HotLinkIndex() gets the new value.
bool CPPHtmlDrawer::TrackLinkHover(QPoint p) {
    const int i = HitTestLink(p);
    if (i >= 0) {
        const HtmlHotArea& a = hotAreas_[static_cast<size_t>(i)];
        // Compares links, not areas, so moving between two pieces of one link stays silent.
        if (a.linkIndex != hotLinkIndex_) {
            hotLinkIndex_ = a.linkIndex;
            NotifyHover(hotLinkIndex_);
        }
        if (!a.target.isEmpty()) {
            if (cursorSetter_) cursorSetter_(linkCursor_);
            return true;
        }
        return false;
    }
    // -2 means no link is under the cursor.
    if (hotLinkIndex_ != -2) {
        hotLinkIndex_ = -2;
        NotifyHover(-2);
    }
    return false;
}

void CPPHtmlDrawer::ClickAt(QPoint p) {
    const int i = HitTestLink(p);
    if (i >= 0) ActivateLink(i);
}

void CPPHtmlDrawer::ActivateLink(int index) {
    if (index < 0 || index >= static_cast<int>(hotAreas_.size())) return;
    const HtmlHotArea a = hotAreas_[static_cast<size_t>(index)];
    if (a.target.isEmpty()) return;
    // Other link kinds do nothing here. OpenUrl ignores the second argument.
    if (a.linkKind == 1) OpenUrl(a.target, 5);
}

bool CPPHtmlDrawer::IsOpenableUrl(const QString& target) {
    const QString t = target.trimmed();
    // Surrounding blanks make the target refused rather than trimmed.
    if (t != target || t.isEmpty()) return false;
    for (QChar c : t) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    }
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto") return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

void CPPHtmlDrawer::SetUrlOpener(std::function<bool(const std::string&)> opener) {
    std::lock_guard lock(g_openerMu);
    Opener() = std::move(opener);
}

int CPPHtmlDrawer::OpenUrl(const QString& target, int) {
    if (!IsOpenableUrl(target)) {
        // At most 200 characters reach the log.
        QString shown = target.left(200);
        for (QChar& c : shown) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u'?';  // one log line, whatever the text
        }
        fdlog::WriteModuleLog(2, "tooltip: link target refused (only http, https and mailto open): %s",
                              shown.toUtf8().constData());
        return 0;
    }
    const std::string arg = target.toStdString();
    std::function<bool(const std::string&)> opener;
    {
        // The opener is copied under the lock and called after its release, so it may itself call
        // SetUrlOpener without deadlock.
        std::lock_guard lock(g_openerMu);
        opener = Opener();
    }
    // An argument vector, never a shell: the target cannot become a command.
    const bool started = opener ? opener(arg) : RunProcess("xdg-open", {arg});
    if (!started) {
        fdlog::WriteModuleLog(2, "tooltip: could not start xdg-open for a link");
        return 2;
    }
    // Only a started opener gives a value above 32; refusal gives 0 and a failed start 2.
    return 42;
}
