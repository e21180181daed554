#pragma once

#include <QImage>

class QColor;
class QPainter;
class QRectF;

namespace dez {

// A Gaussian blur of the given standard deviation (logical pixels of the image), made of three
// box blurs; large blurs are done at a reduced size, which looks the same and costs far less.
QImage blurImage(const QImage &image, double sigma);

// A rounded box filled with the colour and blurred by sigma, laid where the box lies on the
// canvas (a shadow or a glow).
void paintBlurredRoundedRect(QPainter &canvas, const QRectF &box, double radius, const QColor &colour, double sigma);

} // namespace dez
