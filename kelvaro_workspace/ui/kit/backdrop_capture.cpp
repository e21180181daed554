/*
 * Paints what lies behind a widget within its own window, going from the window down to the
 * widget's parent and drawing each ancestor, then the siblings stacked below the path.
 */
#include "kelvaro_workspace/ui/kit/backdrop_capture.h"

#include <QPainter>
#include <QWidget>

namespace dez {

QImage captureBehind(QWidget *widget, int margin)
{
    QList<QWidget *> chain;
    for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    QWidget *window = chain.first();
    const QRect area = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(-margin, -margin, margin, margin);
    const qreal dpr = widget->devicePixelRatioF();
    // Sized in device pixels: a 100x40 widget with margin 10 at ratio 1.5 gives 120x60 logical,
    // 180x90 real.
    QImage image((QSizeF(area.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);

    auto renderAt = [&](QWidget *w, QWidget::RenderFlags flags) {
        const QPoint origin = w->mapTo(window, QPoint(0, 0));
        const QRect local = area.translated(-origin).intersected(w->rect());
        if (local.isEmpty())
            return;
        w->render(&painter, origin - area.topLeft() + local.topLeft(), QRegion(local), flags);
    };
    // Stops before the widget itself; if it is a window, nothing is drawn and the image stays
    // transparent.
    for (int level = 0; level + 1 < chain.size(); ++level) {
        QWidget *ancestor = chain[level];
        QWidget *next = chain[level + 1];
        // Without DrawChildren, since that would also paint the widget being looked behind.
        renderAt(ancestor, QWidget::DrawWindowBackground);
        for (QObject *child : ancestor->children()) {
            // Children are kept in stacking order, so later ones lie above the path.
            if (child == next)
                break;
            auto *sibling = qobject_cast<QWidget *>(child);
            if (sibling && sibling->isVisible() && !sibling->isWindow())
                renderAt(sibling, QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }
    return image;
}

} // namespace dez
