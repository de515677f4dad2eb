#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace ui {

// The program's named bitmap resources: the pictures of the bitmap buttons and the toolbar
// ("BSALIR", "BACEPTAR", "SALIR_SIS", ...), drawn as vector files under resources/ so they
// are sharp at every size, and the pictures drawn here: the seven-segment timer digits
// "R0B".."R9R" (68 x 100) with the separators "R_B".."R_R" (19 x 100), and the rebuild's
// animation frames "INDEXA2".."INDEXA9" (36 x 39). Every picture is drawn at the size asked
// for, so it is sharp at any size. A null size means the picture's own size. Unknown names
// give a null pixmap.
QPixmap bitmap(const QString &name, QSize size = {});
bool hasBitmap(const QString &name);
// Every name of a vector picture, sorted.
QStringList vectorBitmapNames();

// Makes the pictures and the help pages built into this library reachable (Qt resources of
// a static library need it once); every function here calls it itself.
void initResources();

} // namespace ui
