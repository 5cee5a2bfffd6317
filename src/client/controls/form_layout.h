#pragma once
// A dialog's controls laid out by Qt layouts so they fit their texts at any font and
// in any language: rows of a label and its field under the dialog's title bar, then a
// row of buttons at the bottom right. The template's sizes are minimums: a label,
// field or button grows to what its text needs, and the dialog grows with them.
#include <vector>

#include "port/ui/portui.h"

namespace fdclient {

struct FormRow {
    portui::UINT label = 0;  // 0: the field takes the whole row
    portui::UINT field = 0;  // 0: the label takes the whole row
    portui::UINT note = 0;   // a hint after the field (0: none)
};

struct FormLayout {
    int top = 0;      // the title bar's height: the form starts below it
    int margin = 10;  // around the form
    int bottom = 10;  // the bottom bar's height: the buttons stay above it
    int fieldMinWidth = 160;
    std::vector<FormRow> rows;
    std::vector<portui::UINT> buttons;  // at the bottom right, in this order
};

// Lays the controls out and grows the dialog to the form's size hint (it never
// shrinks below its template size). Controls hidden now take no room; call again
// after showing or hiding rows.
void LayOutForm(portui::CWnd& dialog, const FormLayout& form);

}  // namespace fdclient
