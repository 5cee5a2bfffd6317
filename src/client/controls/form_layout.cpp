/*
 * Replaces a dialog's fixed control positions with nested Qt layouts: a grid of form rows, a
 * stretch, then a line of buttons pushed to the right. Control turns ids into widgets and gives
 * null for id 0 or an id the dialog does not have, and such a part is skipped. The minimum widths
 * have to be set before the outer layout is activated, because its size hint then becomes the
 * dialog's minimum size and decides whether the dialog grows.
 */
#include "form_layout.h"

#include "fit_texts.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace fdclient {

using namespace portui;

namespace {
QWidget* Control(CWnd& dialog, UINT id) {
    CWnd* c = id ? dialog.GetDlgItem(id) : nullptr;
    return c ? c->widget() : nullptr;
}
}  // namespace

void LayOutForm(CWnd& dialog, const FormLayout& form) {
    QWidget* w = dialog.widget();
    if (!w) return;
    // a second call replaces the first layout (the widgets stay)
    delete w->layout();
    // Taken before the new layout exists, so that the end of the function compares with the size
    // the dialog had on entry.
    const QSize before = w->size();
    auto* outer = new QVBoxLayout(w);
    outer->setContentsMargins(form.margin, form.top + form.margin, form.margin, form.bottom + form.margin);
    outer->setSpacing(8);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const FormRow& r : form.rows) {
        QWidget* label = Control(dialog, r.label);
        QWidget* field = Control(dialog, r.field);
        if (label) {
            // a label keeps its text whole: at least its text's width
            label->setMinimumWidth(std::max(label->sizeHint().width(), TextNeedWidth(*dialog.GetDlgItem(r.label))));
            label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        }
        if (field) {
            // A larger minimum the field already has is kept; fieldMinWidth only raises smaller
            // ones.
            field->setMinimumWidth(std::max(form.fieldMinWidth, field->minimumWidth()));
            field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        if (QWidget* note = Control(dialog, r.note)) {
            note->setMinimumWidth(std::max(note->sizeHint().width(), TextNeedWidth(*dialog.GetDlgItem(r.note))));
            grid->addWidget(note, row, 2);
        }
        if (label && field) {
            grid->addWidget(label, row, 0);
            grid->addWidget(field, row, 1);
        } else if (label || field) {
            // A lone label or field spans columns 0 and 1 and leaves column 2 to the note.
            grid->addWidget(label ? label : field, row, 0, 1, 2);
        }
        ++row;
    }
    outer->addLayout(grid);
    outer->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    for (UINT id : form.buttons)
        if (QWidget* b = Control(dialog, id)) {
            b->setMinimumWidth(std::max(b->width(), b->sizeHint().width()));
            b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
            buttons->addWidget(b);
        }
    outer->addLayout(buttons);
    outer->activate();
    const QSize need = outer->sizeHint();
    w->setMinimumSize(need);
    // Each side takes the larger value: a 400 x 300 dialog whose form needs 450 x 250 becomes 450
    // x 300.
    const QSize size(std::max(before.width(), need.width()), std::max(before.height(), need.height()));
    if (size != before) w->resize(size);
}

}  // namespace fdclient
