#pragma once
// The program's own pictures, drawn in code: the window icon and the picture
// of the info window (a JPEG made at run time).

#include <QByteArray>
#include <QIcon>
#include <QSize>

namespace orv {

QIcon ProgramIcon();

// The info window's picture as JPEG bytes (empty if no JPEG writer exists).
QByteArray InfoPictureJpeg(QSize size);

} // namespace orv
