#pragma once
// Where the markup's pictures come from: files and numbered pictures only under the
// program's own folders ("res" and the skin folders under "Theme"), and pictures the
// program registered under a handle number. Nothing else is read.
#include <QtCore/QString>
#include <QtGui/QImage>

// Registers a picture that markup can show with handle=<number> (replaces one with the
// same number); an empty image removes it.
void RegisterMarkupPicture(int handle, const QImage& image);
QImage FindMarkupPicture(int handle);

// The real path of a picture file named in markup ('\' counts as '/'; a relative name is
// taken from the program folder), or empty when it is missing or lies outside "res" and
// "Theme" of the program folder.
QString ResolveMarkupPicturePath(const QString& name);

// The file of numbered picture `number`: "res/<number>.png", ".bmp" (and ".ico" first
// for icons) in the program folder; empty when there is none.
QString MarkupResourcePath(int number, bool icon);
