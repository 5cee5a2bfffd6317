#pragma once
// CStPicture: a static control that shows one picture file scaled to its client area,
// drawn into a memory image first and copied in one block, with a hook through which a
// derived class draws over the picture. Without a picture the area is light blue.
#include <memory>
#include <string>

#include "foundation/controls/img_base.h"
#include "port/ui/portui.h"

class QPainter;

namespace fdui {

class CStPicture : public portui::CStatic {
public:
    static constexpr portui::COLORREF kEmptyColour = portui::RGB(191, 219, 255);

    CStPicture();
    ~CStPicture() override;

    // Loads the file; repaints when it was loaded. Returns the load result (1 or 0).
    int LoadImage(const std::string& path);
    int GetImageWidth() const;
    int GetImageHeight() const;

    // Paints the control into `dc` (the client area at (0, 0)), as its paint handler does.
    void OnPaint(QPainter& dc) override;

    void PreSubclassWindow() override;
    int OnCreate() override;

    // Called with the memory painter and the client rectangle after the picture is
    // drawn, before the copy to the screen. Empty here.
    virtual void DrawOverlay(QPainter& dc, int left, int top, int right, int bottom);

private:
    void TakePainting();
    std::unique_ptr<CImgBase> image_;
};

}  // namespace fdui
