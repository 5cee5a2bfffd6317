/*
 * Carries the program's registered clipboard formats through Qt drag and drop. DoDragDrop packs
 * the bytes under MIME names built from the format names and runs the drag; a single event filter,
 * put on widgets by InstallDropFilter, turns Qt's drag events into calls on the window's
 * DropTarget. FromMime links the two ends: it turns the MIME names back into format numbers and
 * accepts only drags begun in this process, which OwnDrag helps to recognise. The size limits set
 * per format apply when the bytes are read at the drop.
 */
#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>

#include <cstdio>

#include "port/ui/wnd_internal.h"

namespace portui {

UINT FindRegisteredName(const QString& name);

namespace {

// MimeOf puts the format's name behind this prefix and FromMime cuts off the same length, so both
// ends must use the same string.
const QString kPrefix = QStringLiteral("application/x-fleetdesk-format;name=");
// Applies to each format without its own entry in Limits(): 4 MiB, or 4194304 bytes.
constexpr int kDefaultLimit = 4 * 1024 * 1024;

QString MimeOf(UINT format) { return kPrefix + GetClipboardFormatName(format); }

std::map<UINT, int>& Limits() {
    static std::map<UINT, int> limits;
    return limits;
}
int LimitOf(UINT format) {
    auto it = Limits().find(format);
    return it == Limits().end() ? kDefaultLimit : it->second;
}

// The drag this process runs now (its data), so a drop can tell it came from here.
QPointer<QMimeData>& OwnDrag() {
    static QPointer<QMimeData> mime;
    return mime;
}

// The program's formats a drag offers. Only names this process registered itself are
// looked at (a foreign drag cannot use up the registered numbers), and only drags that
// started in this process count. Bytes are copied on the drop only, each checked
// against its format's limit.
DataObject FromMime(const QDropEvent* e, bool withData) {
    DataObject d;
    const QMimeData* mime = e ? e->mimeData() : nullptr;
    if (!mime) return d;
    // Either sign is enough: the event names a source object, or its data is the very object
    // DoDragDrop stored.
    bool ours = e->source() != nullptr || (OwnDrag() && OwnDrag().data() == mime);
    if (!ours) return d;
    for (const QString& f : mime->formats()) {
        if (!f.startsWith(kPrefix)) continue;
        UINT number = FindRegisteredName(f.mid(kPrefix.size()));
        if (!number) continue;
        // During enter and move only `offered` is filled and `data` stays empty; on the drop it is
        // the other way round.
        if (!withData) {
            d.offered.push_back(number);
            continue;
        }
        QByteArray bytes = mime->data(f);
        // A size equal to the limit still passes. A refused format is skipped alone, and the
        // others of the same drag are still delivered.
        if (bytes.size() > LimitOf(number)) {
            std::fprintf(stderr, "portui: drop data of format \"%s\" refused: %lld bytes, at most %d\n",
                         qPrintable(f.mid(kPrefix.size())), static_cast<long long>(bytes.size()), LimitOf(number));
            continue;
        }
        d.data[number] = std::move(bytes);
    }
    return d;
}

DWORD FromActions(Qt::DropActions a) {
    DWORD e = 0;
    if (a & Qt::CopyAction) e |= DROPEFFECT_COPY;
    if (a & Qt::MoveAction) e |= DROPEFFECT_MOVE;
    if (a & Qt::LinkAction) e |= DROPEFFECT_LINK;
    return e;
}
// Qt wants one action, so of several effects the first in the order move, copy, link wins: COPY
// with MOVE gives Qt::MoveAction.
Qt::DropAction ToAction(DWORD e) {
    if (e & DROPEFFECT_MOVE) return Qt::MoveAction;
    if (e & DROPEFFECT_COPY) return Qt::CopyAction;
    if (e & DROPEFFECT_LINK) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Asks OnDropEx first; its answer -1 means it left the drop to OnDrop, whose yes or no becomes
// `effect` or none.
DWORD Finish(CWnd* wnd, const DataObject& data, DWORD effect, DWORD effects, QPoint p) {
    CWnd::DropTarget* t = wnd->dropTarget();
    if (!t) return DROPEFFECT_NONE;
    // Taken before the call, because afterwards `wnd` may point to a deleted object and must be
    // compared with the handle's window before it is used.
    HWND h = wnd->m_hWnd;
    DWORD r = t->OnDropEx(wnd, &data, effect, effects, p);
    if (r != static_cast<DWORD>(-1)) return r;
    // OnDropEx may have destroyed the window
    if (CWnd::FromHandle(h) != wnd || wnd->dropTarget() != t) return DROPEFFECT_NONE;
    return t->OnDrop(wnd, &data, effect, p) ? effect : DROPEFFECT_NONE;
}

class DropFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        CWnd* wnd = CWnd::FromWidget(w);
        // Without a drop target the event goes on to the widget itself; with one, the four drag
        // events end here.
        if (!wnd || !wnd->dropTarget()) return false;
        CWnd::DropTarget* t = wnd->dropTarget();
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // Qt's enter event derives from its move event, so one cast serves both.
                auto* e = static_cast<QDragMoveEvent*>(event);
                DataObject d = FromMime(e, false);
                QPoint p = e->position().toPoint();
                DWORD keys = MouseFlags(e->buttons(), e->modifiers());
                DWORD r = event->type() == QEvent::DragEnter ? t->OnDragEnter(wnd, &d, keys, p)
                                                             : t->OnDragOver(wnd, &d, keys, p);
                if (r == DROPEFFECT_NONE) e->ignore();
                else {
                    e->setDropAction(ToAction(r));
                    e->accept();
                }
                return true;
            }
            case QEvent::Drop: {
                auto* e = static_cast<QDropEvent*>(event);
                DataObject d = FromMime(e, true);
                // Nothing usable came, either from a foreign drag or because each format was
                // unknown or too big. The target hears a leave instead of a drop, so it can end
                // what it began on enter.
                if (d.data.empty()) {
                    t->OnDragLeave(wnd);
                    e->ignore();
                    return true;
                }
                DWORD r = Finish(wnd, d, FromActions(e->dropAction()), FromActions(e->possibleActions()),
                                 e->position().toPoint());
                if (r == DROPEFFECT_NONE) e->ignore();
                else {
                    e->setDropAction(ToAction(r));
                    e->accept();
                }
                return true;
            }
            case QEvent::DragLeave: t->OnDragLeave(wnd); return true;
            default: return false;
        }
    }
};

DropFilter& Filter() {
    // Shared by all the widgets and never deleted, so it outlives any widget still alive at exit.
    static DropFilter* f = new DropFilter;
    return *f;
}

}  // namespace

void InstallDropFilter(QWidget* w) {
    // The property marks a widget that has the filter, so repeated calls do nothing.
    if (w && !w->property("portui_drop").toBool()) {
        w->setProperty("portui_drop", true);
        w->installEventFilter(&Filter());
    }
}

void SetDragFormatLimit(UINT format, int maxBytes) {
    AssertGuiThread("SetDragFormatLimit");
    // A negative limit counts as 0, which lets only empty data through.
    Limits()[format] = std::max(0, maxBytes);
}

DWORD DoDragDrop(CWnd* source, const DataObject& data, DWORD allowedEffects) {
    AssertGuiThread("DoDragDrop");
    if (!source || !source->widget()) return DROPEFFECT_NONE;
    // The drag runs its own loop, in which the source window may be destroyed: the drag
    // belongs to the application, not to the source window.
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : data.data) mime->setData(MimeOf(format), bytes);
    auto* drag = new QDrag(QCoreApplication::instance());
    drag->setMimeData(mime);
    // Kept for a drag started inside another one's loop: the outer drag is recognised again
    // afterwards. As a QPointer it turns null if that data was deleted meanwhile.
    QPointer<QMimeData> previous = OwnDrag();
    OwnDrag() = mime;
    Qt::DropActions actions;
    if (allowedEffects & DROPEFFECT_COPY) actions |= Qt::CopyAction;
    if (allowedEffects & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
    if (allowedEffects & DROPEFFECT_LINK) actions |= Qt::LinkAction;
    // Blocks until the drag ends, unless a hook stands in for it and supplies the action.
    Qt::DropAction done = DragHook() ? DragHook()(drag) : drag->exec(actions);
    OwnDrag() = previous;
    drag->deleteLater();
    return FromActions(done);
}

}  // namespace portui
