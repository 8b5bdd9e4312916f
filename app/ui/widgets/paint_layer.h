#pragma once
// Translucent painting in one blend.
//
// Qt's raster painter blends a translucent fill span by span, and a large
// one (the score's numerals, a ripple round a big ring) costs it some ten
// times what the same fill costs opaque. Painted opaque into a layer of its
// own, an image at the device's resolution, and laid over at the opacity in
// one blend, the same picture costs a fraction of that: the layer's clear
// pixels are skipped, the others blended once. The result differs from a
// direct translucent fill by rounding only (a level or two of 255).

#include <QRectF>
#include <functional>

class QPainter;

namespace zentik {

// Calls `draw` with a painter on a layer that covers `bounds` (in
// `painter`'s current coordinates, as far as its clip goes), set up
// with the same coordinates and antialiasing, then lays the layer over at
// `opacity` (after the painter's own). Main thread only, and not for use
// inside `draw`.
void paintInLayer(QPainter& painter, const QRectF& bounds, double opacity, const std::function<void(QPainter&)>& draw);

}  // namespace zentik
