#include "runner/runner_icon.h"

#include "platform/brand_mark.h"
#include "runner/runner_start.h"

#include <system_error>

namespace dez {

namespace {

RunnerIconAhead *g_ahead = nullptr;

std::vector<QImage> paintedSizes()
{
    // Its text would start the font configuration a second time beside the one under way.
    FontConfigAhead::wait();
    std::vector<QImage> images;
    for (const int size : {16, 32, 48, 64, 128, 256})
        images.push_back(paintedBrandMarkImage(size, 1.0, 0.22));
    return images;
}

} // namespace

RunnerIconAhead::RunnerIconAhead()
{
    try {
        m_images = std::async(std::launch::async, &paintedSizes).share();
    } catch (const std::system_error &) {
        return; // no thread: the icon is painted where it is asked for
    }
    g_ahead = this;
}

RunnerIconAhead::~RunnerIconAhead()
{
    if (g_ahead == this)
        g_ahead = nullptr;
    if (m_images.valid())
        m_images.wait();
}

QIcon runnerIcon()
{
    const std::vector<QImage> images = g_ahead ? g_ahead->m_images.get() : paintedSizes();
    QIcon icon;
    for (const QImage &image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

} // namespace dez
