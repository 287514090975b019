#pragma once
// The program's own pictures, drawn in code: the window icon and the picture
// of the info window (a JPEG made at run time). The installed icons (SVG and
// PNG) are drawn by the same code when the program is built.

#include <QByteArray>
#include <QIcon>
#include <QSize>

class QPainter;

namespace orv {

// The program's icon into the square (0, 0, size, size) of the painter.
void DrawProgramIcon(QPainter& painter, double size);

QIcon ProgramIcon();

// The info window's picture as JPEG bytes (empty if no JPEG writer exists).
QByteArray InfoPictureJpeg(QSize size);

} // namespace orv
