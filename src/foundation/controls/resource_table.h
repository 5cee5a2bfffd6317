#pragma once
// Pictures taken by resource number (icons and bitmaps of the windows): the table
// "resource/resource_ids.tsv" in the program folder maps each number to a file of
// that folder ("number<TAB>kind<TAB>file" lines, '#' comments).
#include <QtGui/QImage>

#include <string>

namespace fdui {

// The file of a resource number; empty when the table does not name it. `appDir` is
// the program folder (empty: this program's).
std::string ResourcePath(int id, const std::string& appDir = {});
// The picture of a resource number, decoded through the picture cache; a null image
// when the number or its file is missing.
QImage LoadResourceImage(int id, const std::string& appDir = {});

}  // namespace fdui
