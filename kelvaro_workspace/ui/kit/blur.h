#pragma once

#include <QImage>

namespace dez {

// A Gaussian blur of the given standard deviation (logical pixels of the image), made of three
// box blurs; large blurs are done at a reduced size, which looks the same and costs far less.
QImage blurImage(const QImage &image, double sigma);

} // namespace dez
