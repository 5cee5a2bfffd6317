#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>

#include "port/ui/wnd_internal.h"

namespace portui {
namespace {

QString MimeOf(UINT format) {
    return QStringLiteral("application/x-fleetdesk-format;name=%1").arg(GetClipboardFormatName(format));
}

DataObject FromMime(const QMimeData* mime) {
    DataObject d;
    if (!mime) return d;
    const QString prefix = QStringLiteral("application/x-fleetdesk-format;name=");
    for (const QString& f : mime->formats())
        if (f.startsWith(prefix)) {
            UINT number = RegisterClipboardFormat(f.mid(prefix.size()));
            if (number) d.data[number] = mime->data(f);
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
Qt::DropAction ToAction(DWORD e) {
    if (e & DROPEFFECT_MOVE) return Qt::MoveAction;
    if (e & DROPEFFECT_COPY) return Qt::CopyAction;
    if (e & DROPEFFECT_LINK) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

DWORD Finish(CWnd* wnd, const DataObject& data, DWORD effect, DWORD effects, QPoint p) {
    CWnd::DropTarget* t = wnd->dropTarget();
    if (!t) return DROPEFFECT_NONE;
    DWORD r = t->OnDropEx(wnd, &data, effect, effects, p);
    if (r == static_cast<DWORD>(-1)) return t->OnDrop(wnd, &data, effect, p) ? effect : DROPEFFECT_NONE;
    return r;
}

class DropFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        CWnd* wnd = CWnd::FromWidget(w);
        if (!wnd || !wnd->dropTarget()) return false;
        CWnd::DropTarget* t = wnd->dropTarget();
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* e = static_cast<QDragMoveEvent*>(event);
                DataObject d = FromMime(e->mimeData());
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
                DataObject d = FromMime(e->mimeData());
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
    static DropFilter* f = new DropFilter;
    return *f;
}

}  // namespace

void InstallDropFilter(QWidget* w) {
    if (w && !w->property("portui_drop").toBool()) {
        w->setProperty("portui_drop", true);
        w->installEventFilter(&Filter());
    }
}

DWORD DeliverDrop(CWnd* target, const DataObject& data, QPoint p, DWORD keyState, DWORD effects) {
    AssertGuiThread("DeliverDrop");
    if (!target || !target->dropTarget()) return DROPEFFECT_NONE;
    CWnd::DropTarget* t = target->dropTarget();
    DWORD effect = t->OnDragEnter(target, &data, keyState, p);
    if (target->dropTarget()) effect = target->dropTarget()->OnDragOver(target, &data, keyState, p);
    if (effect == DROPEFFECT_NONE || !target->dropTarget()) {
        if (target->dropTarget()) target->dropTarget()->OnDragLeave(target);
        return DROPEFFECT_NONE;
    }
    return Finish(target, data, effect & effects ? effect & effects : effect, effects, p);
}

DWORD DoDragDrop(CWnd* source, const DataObject& data, DWORD allowedEffects) {
    AssertGuiThread("DoDragDrop");
    if (!source || !source->widget()) return DROPEFFECT_NONE;
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : data.data) mime->setData(MimeOf(format), bytes);
    QDrag drag(source->widget());
    drag.setMimeData(mime);
    Qt::DropActions actions;
    if (allowedEffects & DROPEFFECT_COPY) actions |= Qt::CopyAction;
    if (allowedEffects & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
    if (allowedEffects & DROPEFFECT_LINK) actions |= Qt::LinkAction;
    return FromActions(drag.exec(actions));
}

}  // namespace portui
