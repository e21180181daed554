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

KitCountBadge::KitCountBadge(qint64 count, QWidget *parent)
    : QWidget(parent)
    , m_count(count)
{
    setObjectName(QStringLiteral("kit-count-badge"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void KitCountBadge::setCount(qint64 count)
{
    if (count == m_count)
        return;
    m_count = count;
    updateGeometry();
    update();
}

QString KitCountBadge::text() const
{
    return m_count >= 100 ? QStringLiteral("99+") : QString::number(m_count);
}

QSize KitCountBadge::sizeHint() const
{
    const QFontMetricsF metrics(countFont());
    return QSize(std::max(kSmallest, int(std::ceil(metrics.horizontalAdvance(text()) + 10))), kSmallest);
}

void KitCountBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kRed));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(Qt::white);
    painter.setFont(countFont());
    painter.drawText(box, Qt::AlignCenter, text());
}

} // namespace dez

#include "moc_kit_count_badge.cpp"
