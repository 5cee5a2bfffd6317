/*
 * Draws the closed face of the combo box by routing the widget's painting to OnPaint, with a font
 * made once in the constructor.
 */
#include "foundation/controls/skin_combo_box.h"

#include <QtGui/QPainter>

#include "foundation/controls/own_paint.h"

namespace fdui {

using namespace portui;

CSkinComboBox::CSkinComboBox() {
    LOGFONT lf;
    lf.lfHeight = 15;  // cell height
    lf.lfWidth = 0;
    lf.lfWeight = 400;
    lf.lfCharSet = 0;
    lf.lfFaceName = QStringLiteral("MS Sans Serif");
    font_.CreateFontIndirect(lf);
}

CSkinComboBox::~CSkinComboBox() = default;

BOOL CSkinComboBox::Create(DWORD style, const QRect& rect, CWnd* parent, UINT id) {
    style = (style & ~DWORD{0xC}) | CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS;
    return CComboBox::Create(parent, rect, id, style);
}

void CSkinComboBox::PreSubclassWindow() {
    CComboBox::PreSubclassWindow();
    // Painting is claimed here and in OnCreate; a repeated call for the same window handle only
    // replaces the stored function.
    TakePainting();
}

int CSkinComboBox::OnCreate() {
    TakePainting();
    return CComboBox::OnCreate();
}

void CSkinComboBox::TakePainting() {
    TakeOverPainting(this, [this](QPainter& dc) { OnPaint(dc); });
}

void CSkinComboBox::OnPaint(QPainter& dc) {
    const QString text = GetWindowText();
    const COLORREF face = IsWindowEnabled() ? kEnabledFace : kDisabledFace;
    const QRect client = GetClientRect();
    // The field leaves out two pixel rows at the top and bottom, and the text rectangle shares
    // these limits, so the text is centred on the field.
    dc.fillRect(client.adjusted(0, 2, 0, -2), ToQColor(face));
    dc.setFont(font_.qfont());
    dc.setPen(QColor(Qt::black));
    dc.drawText(client.adjusted(2, 2, 0, -2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

}  // namespace fdui
