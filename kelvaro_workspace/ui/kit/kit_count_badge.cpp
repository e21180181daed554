/*
 * Draws a count in a red pill whose width follows its text. Text, size and painting are free
 * functions, so another painter can draw the same badge inside its own picture; the widget passes
 * its count on to them. Measuring and painting use the same font, which keeps the text within the
 * measured width.
 */
#include "kelvaro_workspace/ui/kit/kit_count_badge.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
constexpr int kSmallest = 18;
constexpr double kTextSize = 11;

QFont countFont()
{
    TextStyle style;
    style.size = kTextSize;
    style.weight = 700;
    return style.font();
}
} // namespace

QString kitCountText(qint64 count)
{
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QSize kitCountBadgeSize(qint64 count)
{
    const QFontMetricsF metrics(countFont());
    // The 10 is the room beside the text, 5 on each side once it is centred. A text 20.3 wide
    // gives 30.3, rounded up to 31; one 6 wide gives 16, raised to 18 so that the pill becomes a
    // circle.
    return QSize(std::max(kSmallest, int(std::ceil(metrics.horizontalAdvance(kitCountText(count)) + 10))), kSmallest);
}

void paintKitCountBadge(QPainter &painter, const QRectF &box, qint64 count)
{
    // The painter may belong to a larger picture, so its pen, brush, font and hints are put back
    // at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(KitCountBadge::kRed));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(Qt::white);
    painter.setFont(countFont());
    painter.drawText(box, Qt::AlignCenter, kitCountText(count));
    painter.restore();
}

KitCountBadge::KitCountBadge(qint64 count, QWidget *parent)
    : QWidget(parent)
    , m_count(count)
{
    setObjectName(QStringLiteral("kit-count-badge"));
    setAttribute(Qt::WA_TranslucentBackground);
    // A row taller than the badge must not stretch it out of round.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KitCountBadge::setCount(qint64 count)
{
    if (count == m_count)
        return;
    m_count = count;
    // A new count can change the width, as from 9 to 10, so the layout is told; the repaint is
    // needed even when the width stays the same.
    updateGeometry();
    update();
}

QSize KitCountBadge::sizeHint() const
{
    return kitCountBadgeSize(m_count);
}

void KitCountBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintKitCountBadge(painter, rect(), m_count);
}

} // namespace dez

#include "moc_kit_count_badge.cpp"
