#pragma once
// The multi-column list's header: draws every item itself (off screen), with the check
// box of a check-box column (the item's image index: 0 none, 1 unchecked, 2 checked)
// or, with an image list set, that image. A quick second click on an item counts as a
// click again, so a header check box toggles on each click.
#include "port/ui/portui.h"

class CXHeaderCtrl : public portui::CHeaderCtrl {
public:
    CXHeaderCtrl();

    // Draws an item's parts (check box or image, bitmap, text) from left to right inside
    // the rectangle; returns the width the text used.
    virtual int DrawItemParts(QPainter& dc, int left, int top, int right, int bottom, const portui::HDITEM& item);

    portui::CImageList* SetImageList(portui::CImageList* list);
    int GetItemSpacing() const { return spacing_; }
    portui::COLORREF GetTextColor() const { return textColour_; }

    void OnPaint(QPainter& dc) override;
    void OnLButtonDblClk(portui::UINT flags, QPoint p) override;
    // System colours changed: highlight, shadow, face and button text are read again.
    void OnSysColorChange();

private:
    portui::COLORREF textColour_;
    int spacing_ = 6;
    int imageWidth_ = 0, imageHeight_ = 0;
    portui::COLORREF highlight_ = 0, shadow_ = 0, face_ = 0, buttonText_ = 0;
};
