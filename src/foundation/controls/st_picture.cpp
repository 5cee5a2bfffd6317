/*
 * Shows an image scaled to the control's client area. Both ways a window can be set up,
 * PreSubclassWindow and OnCreate, route painting to OnPaint through TakePainting. OnPaint composes
 * the picture and then DrawOverlay's additions off screen, and copies the result in one step.
 */
#include "foundation/controls/st_picture.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "foundation/controls/own_paint.h"

namespace fdui {

using namespace portui;

CStPicture::CStPicture() : image_(CreateImgObject(1)) {}

CStPicture::~CStPicture() = default;

void CStPicture::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    TakePainting();
}

int CStPicture::OnCreate() {
    TakePainting();
    return CStatic::OnCreate();
}

void CStPicture::TakePainting() {
    TakeOverPainting(this, [this](QPainter& dc) { OnPaint(dc); });
}

// A failed load requests no repaint.
int CStPicture::LoadImage(const std::string& path) {
    int ok = image_->Load(path);
    if (ok) Invalidate(TRUE);
    return ok;
}

int CStPicture::GetImageWidth() const { return image_->GetWidth(); }
int CStPicture::GetImageHeight() const { return image_->GetHeight(); }

void CStPicture::DrawOverlay(QPainter&, int, int, int, int) {}

void CStPicture::OnPaint(QPainter& dc) {
    const QRect client = GetClientRect();
    if (!image_->IsValid()) {
        dc.fillRect(client, ToQColor(kEmptyColour));
        return;
    }
    if (client.isEmpty()) return;
    QImage memory(client.size(), QImage::Format_RGB32);
    memory.fill(Qt::white);
    {
        // The painter has to end before the image is copied, hence the inner scope.
        QPainter mem(&memory);
        image_->Draw(mem, 0, 0, client.width(), client.height());
        // The right and bottom values are exclusive: a client 100 wide starting at 0 passes 100.
        DrawOverlay(mem, client.left(), client.top(), client.left() + client.width(), client.top() + client.height());
    }
    dc.drawImage(0, 0, memory);
}

}  // namespace fdui
