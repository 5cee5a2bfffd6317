#pragma once
// Drawing of the skin set with QtGui: plates in their state looks, glyphs, state
// bitmaps, the animated loading picture, the sounds and the contact sheet.
#include <QImage>
#include <QString>

#include <string>
#include <vector>

#include "desc.h"
#include "writers.h"

namespace skingen {

// Folder of a family relative to the program folder, ending with '/'.
std::string FolderPath(const std::string& folder);

// One picture of a family drawn at the family's size (ARGB32, premultiplied).
QImage DrawPicture(const Description& d, const Family& f, const Picture& p);

// The frames of an animated picture (family plate "spinner").
std::vector<GifFrame> DrawAnimation(const Description& d, const Family& f, const Picture& p);

// A state bitmap: every pixel opaque, the transparent-key colour where nothing is
// drawn and never inside the drawing.
RgbImage FlattenOnKey(const QImage& image, uint32_t keyRgb);

// PCM samples of one alarm sound.
std::vector<int16_t> SynthesizeSound(const Sound& s, int sampleRate);

struct SheetEntry {
    QString name;
    QImage image;
};
// One picture of every entry with its name under it.
QImage DrawContactSheet(const Description& d, const std::vector<SheetEntry>& entries);

}  // namespace skingen
