#pragma once

#include "kelvaro_workspace/core/feed/feed_clock.h"
#include "kelvaro_workspace/ui/feed/feed_decor_paint.h"

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace dez {

// The layers of a post skin: a blurred glow behind the card, a glow inside its edge, a border over it.
enum class FeedSkinPart { around, inside, edge };

// Paints one layer of a post skin over the card's area.
class FeedSkinPainter {
public:
    FeedSkinPainter(QString effect, decor::Colours colors, FeedClock *clock, double radius, FeedSkinPart part);

    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const FeedSkinPainter &old) const;
    static void paintAt(QPainter &painter, QSizeF size, const QString &effect, const decor::Colours &colors,
                        std::optional<double> t, double radius, FeedSkinPart part);

private:
    QString m_effect;
    decor::Colours m_colors;
    QPointer<FeedClock> m_clock;
    double m_radius;
    FeedSkinPart m_part;
};

namespace decor {
// A swell from 0 to 1 and back every period; 0 without t.
double breath(std::optional<double> t, double period);
// The upper-tail probability of the standard normal distribution.
double tail(double x);
// An inset glow that looks like a blurred edge: the bottom band, and with `around` all four.
void insetGlow(QPainter &painter, const QRectF &rect, double radius, QColor colour, double shift, double spread,
               bool around = true);
} // namespace decor

} // namespace dez
