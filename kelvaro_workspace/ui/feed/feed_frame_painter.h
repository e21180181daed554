#pragma once

#include "kelvaro_workspace/core/feed/feed_clock.h"
#include "kelvaro_workspace/ui/feed/feed_decor_paint.h"

#include <QPointer>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace dez {

// Draws a picture frame's effect over an area whose centre is the face's centre.
class FeedFramePainter {
public:
    FeedFramePainter(QString effect, decor::Colours colors, FeedClock *clock);

    // Tells the clock the frame was seen, then draws at its value (the still pose without a clock).
    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const FeedFramePainter &old) const;
    // The effect at animation time t (none: the still pose).
    static void paintAt(QPainter &painter, QSizeF size, const QString &effect, const decor::Colours &colors,
                        std::optional<double> t);

private:
    QString m_effect;
    decor::Colours m_colors;
    QPointer<FeedClock> m_clock;
};

} // namespace dez
