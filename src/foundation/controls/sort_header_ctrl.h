#pragma once
// The header of the sortable list: a gradient per column, a darker gradient and an arrow
// on the sort column, a frame around each item and the titles the list recorded when
// it inserted its columns (never the header items' own texts), all painted into a
// memory picture and copied in one go.
#include <QtCore/QString>

#include <vector>

#include "port/ui/portui.h"

class QDataStream;

namespace fdui {

using portui::COLORREF;

class CSortHeaderCtrl : public portui::CHeaderCtrl {
public:
    CSortHeaderCtrl();
    ~CSortHeaderCtrl() override;

    float m_fHeightFactor = 1.0f;  // multiplies the header's height (ApplyHeightFactor)
    COLORREF m_clrText = 0;

    // Stores the sort column and direction, marks that item owner-drawn and repaints.
    void SetSortArrow(int column, bool ascending);
    void SetColors(const COLORREF& top, const COLORREF& bottom);
    void SetSortColors(const COLORREF& top, const COLORREF& bottom);
    int GetSortColumn() const { return sortColumn_; }
    bool IsSortAscending() const { return ascending_ != 0; }

    // Recorded by CXListCtrl::InsertColumnEx: the title and the list-view format.
    void AddColumn(const QString& title, int format);
    const std::vector<QString>& Titles() const { return titles_; }
    const QString& AlignCodes() const { return alignCodes_; }

    // Column widths: storing writes the count and each width as 32-bit ints (little
    // endian); loading applies the widths only when the count matches the header's.
    void Serialize(QDataStream& ar, bool storing);

    // The header's height becomes factor x its natural height.
    void ApplyHeightFactor();

    void OnPaint(QPainter& dc) override;
    // Paints the header into `dc` (the painting OnPaint copies to the window).
    void PaintHeader(QPainter& dc);

private:
    std::vector<QString> titles_;
    QString alignCodes_ = QStringLiteral("1");
    COLORREF arrow_;
    COLORREF frame_;
    int sortColumn_ = -1;
    int ascending_ = 1;
    COLORREF normalTop_, normalBottom_;
    COLORREF sortTop_, sortBottom_;
};

}  // namespace fdui
