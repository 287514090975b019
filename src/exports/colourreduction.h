#pragma once
// Colour reduction for the screenshot's PNG: any picture to at most 256
// colours.

#include <QImage>

namespace orv {

// The picture with at most 256 colours as a palette image: exact when it has
// no more, otherwise by median cut, without dithering; flat areas keep their
// exact colour.
QImage ToPalette256(const QImage& picture);

} // namespace orv
