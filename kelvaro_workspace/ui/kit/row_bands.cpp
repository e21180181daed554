/*
 * Paints a scroll bar from slices of one picture drawn by the style, and hands the paint to Qt
 * where that picture would not do. The hover, mouse and hide handlers keep two pieces of state,
 * the part under the pointer and whether a button is held, which paintEvent reads. paintEvent
 * gathers the style's inputs into a key, renders new slices when the key differs from the kept
 * one, then lays the slices down from the top.
 */
#include "kelvaro_workspace/ui/kit/row_bands.h"

#include <QHoverEvent>
#include <QImage>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace dez {

RowBandScrollBar::RowBandScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {}

bool RowBandScrollBar::event(QEvent *event)
{
    // The part under the pointer, found as Qt's own scroll bar finds it.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave
        || event->type() == QEvent::HoverMove) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        m_hover = style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option,
                                                 static_cast<QHoverEvent *>(event)->position().toPoint(), this);
    }
    return QScrollBar::event(event);
}

void RowBandScrollBar::mousePressEvent(QMouseEvent *event)
{
    // Set ahead of the base handler, so a paint it sets off already takes Qt's path.
    m_held = true;
    QScrollBar::mousePressEvent(event);
}

void RowBandScrollBar::mouseReleaseEvent(QMouseEvent *event)
{
    QScrollBar::mouseReleaseEvent(event);
    // On a release, buttons() holds those still down: letting go of the left while the right is
    // pressed keeps the bar held.
    m_held = event->buttons() != Qt::NoButton;
    if (!m_held)
        update();
}

void RowBandScrollBar::hideEvent(QHideEvent *event)
{
    QScrollBar::hideEvent(event);
    // A bar hidden in mid-press may not get its release, and would otherwise stay on Qt's path
    // when shown again.
    m_held = false;
}

void RowBandScrollBar::paintEvent(QPaintEvent *event)
{
    const double ratio = devicePixelRatioF();
    // The slices are cut at whole pixels with int(ratio), so a ratio of 1.25 would be cut as if it
    // were 1. A bar of 48 rows or fewer would be a single band.
    if (m_held || height() <= kBandRows || ratio != std::round(ratio) || style()->inherits("QStyleSheetStyle")) {
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    // Qt keeps its own hovered part private, so the one tracked in event() goes in here.
    option.activeSubControls = m_hover;
    const Drawn drawn{option.rect,
                      int(option.state),
                      int(option.direction),
                      qint64(option.palette.cacheKey()),
                      option.minimum,
                      option.maximum,
                      option.sliderPosition,
                      option.sliderValue,
                      option.singleStep,
                      option.pageStep,
                      option.upsideDown,
                      int(option.activeSubControls),
                      style(),
                      ratio};
    if (m_bands.isEmpty() || !(drawn == m_drawn)) {
        // Emptied before the opacity check: if that check returns early, the next paint finds no
        // bands and tries again.
        m_bands.clear();
        // The style draws the bar once; the bands are cut from that picture.
        const int scale = int(ratio);
        QImage whole(size() * scale, QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(ratio);
        whole.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the pixels are read.
            QPainter painter(&whole);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        }
        for (int row = 0; row < whole.height(); ++row) {
            const auto *pixel = reinterpret_cast<const QRgb *>(whole.constScanLine(row));
            if (std::any_of(pixel, pixel + whole.width(), [](QRgb p) { return qAlpha(p) != 255; })) {
                QScrollBar::paintEvent(event);
                return;
            }
        }
        QList<QImage> bands;
        // A height of 600 gives 13 bands, the last at 576 with 24 rows of picture; copy() fills
        // its other 24 with transparent pixels, which fall outside the widget. At ratio 2 the band
        // at 48 starts at pixel row 96.
        for (int y = 0; y < height(); y += kBandRows) {
            QImage band = whole.copy(0, y * scale, whole.width(), kBandRows * scale);
            band.setDevicePixelRatio(ratio);
            bands.append(std::move(band));
        }
        m_bands = std::move(bands);
        m_drawn = drawn;
    }
    QPainter painter(this);
    for (qsizetype i = 0; i < m_bands.size(); ++i)
        painter.drawImage(QPointF(0, double(i * kBandRows)), m_bands.at(i));
}

} // namespace dez
