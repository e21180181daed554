#include "kelvaro_dez_next/terminal/chart_annotations.h"

#include "kelvaro_dez_next/terminal/chart_geometry.h"
#include "kelvaro_dez_next/terminal/chart_overlays.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace dez::terminal {

namespace {
bool labelType(const QString &type) { return type == u"text" || type == u"arrow_up" || type == u"arrow_down"; }
bool arrowType(const QString &type) { return type == u"arrow_up" || type == u"arrow_down"; }

int priority(const QString &key)
{
    if (key.startsWith(u"orders:"))
        return 0;
    if (key.startsWith(u"levels:"))
        return 1;
    return 2;
}

// The boxes of the order zones by key: labels of the same key are written inside them.
QHash<QString, QRectF> orderZones(const ChartGeometry &geometry, const QList<QJsonObject> &overlays)
{
    QHash<QString, QRectF> zones;
    for (const QJsonObject &overlay : overlays) {
        const QString key = textValue(overlay.value(u"key"), QString());
        if (textValue(overlay.value(u"type"), QString()) != u"rectangle" || !key.startsWith(u"orders:")
            || key.endsWith(u"buy") || key.endsWith(u"sell"))
            continue;
        const QList<QJsonObject> points = objects(overlay.value(u"points"));
        if (points.size() != 2)
            continue;
        const auto t0 = number(points[0].value(u"time"));
        const auto p0 = number(points[0].value(u"price"));
        const auto t1 = number(points[1].value(u"time"));
        const auto p1 = number(points[1].value(u"price"));
        if (!t0 || !p0 || !t1 || !p1)
            continue;
        const double x0 = geometry.x(*t0);
        const double x1 = geometry.x(*t1);
        const double y0 = geometry.y(*p0);
        const double y1 = geometry.y(*p1);
        zones.insert(key, QRectF(QPointF(std::min(x0, x1), std::min(y0, y1)), QPointF(std::max(x0, x1), std::max(y0, y1))));
    }
    return zones;
}

// Strictly overlapping: boxes that only touch do not collide.
bool overlaps(const QRectF &a, const QRectF &b)
{
    return a.right() > b.left() && b.right() > a.left() && a.bottom() > b.top() && b.bottom() > a.top();
}

ChartText laidOut(const QString &text, const QColor &colour, double size, double wrap)
{
    return ChartText(text, colour, ChartText::Style{size, 400, 1.15, 5, false}, wrap);
}
} // namespace

QList<ChartAnnotation> chartAnnotations(const ChartGeometry &geometry, const QList<QJsonObject> &overlays)
{
    QList<ChartAnnotation> placed;
    const QList<Bar> &bars = geometry.bars();
    if (bars.isEmpty())
        return placed;
    const double width = geometry.width();
    const double height = geometry.height();
    const double newest = bars.last().time;
    const QHash<QString, QRectF> zones = orderZones(geometry, overlays);

    // Keys are read once: the first overlay of each key, and the labels with their priority.
    QHash<QString, const QJsonObject *> firstOfKey;
    QList<std::pair<int, const QJsonObject *>> labels;
    for (const QJsonObject &overlay : overlays) {
        const QString key = textValue(overlay.value(u"key"), QString());
        if (!firstOfKey.contains(key))
            firstOfKey.insert(key, &overlay);
        if (labelType(textValue(overlay.value(u"type"), QString())))
            labels.append({priority(key), &overlay});
    }
    std::stable_sort(labels.begin(), labels.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });

    QList<QRectF> taken;
    for (const auto &[rank, label] : labels) {
        const QList<QJsonObject> points = objects(label->value(u"points"));
        if (points.isEmpty())
            continue;
        const auto time = number(points.first().value(u"time"));
        const auto price = number(points.first().value(u"price"));
        if (!time || !price)
            continue;
        const QString key = textValue(label->value(u"key"), QString());
        const QString type = textValue(label->value(u"type"), QString());
        const QJsonObject properties = object(label->value(u"properties"));
        const bool arrow = arrowType(type);
        const bool beyond = *time > newest;
        if (beyond && !geometry.showsNewest())
            continue;

        double anchorTime = *time;
        double anchorPrice = *price;
        if (arrow) {
            if (const QJsonObject *companion = firstOfKey.value(key + QStringLiteral("triangle"))) {
                const QList<QJsonObject> own = objects(companion->value(u"points"));
                if (!own.isEmpty()) {
                    anchorTime = number(own.first().value(u"time")).value_or(anchorTime);
                    anchorPrice = number(own.first().value(u"price")).value_or(anchorPrice);
                }
            }
        }
        QPointF anchor(geometry.x(anchorTime), geometry.y(anchorPrice));
        if (!arrow && beyond)
            anchor.setX(std::min(anchor.x(), width - 4));
        if (anchor.x() < 0 || anchor.x() > width || anchor.y() < 0 || anchor.y() > height)
            continue;

        QString text = textValue(label->value(u"text"), QString());
        if (text.isEmpty())
            continue;
        if (key.startsWith(u"orders:")) {
            text.replace(QStringLiteral("Buyers:"), QStringLiteral("Buy"));
            text.replace(QStringLiteral("Sellers:"), QStringLiteral("Sell"));
            text.replace(QStringLiteral(" | "), QStringLiteral(" \u00b7 "));
        }
        const QColor colour = overlayInk(textValue(properties.value(u"color"), QStringLiteral("#0a84ff")));
        double size = std::min(number(properties.value(u"fontsize")).value_or(10),
                               geometry.size().width() >= 600 ? 10.0 : 9.0);

        const QString zoneKey = key.endsWith(u"label") ? key.chopped(5) : key;
        const auto zone = zones.constFind(zoneKey);
        QRectF clipped;
        if (zone != zones.cend()) {
            clipped = QRectF(QPointF(std::max(zone->left(), 0.0), std::max(zone->top(), 0.0)),
                             QPointF(std::min(zone->right(), width), std::min(zone->bottom(), height)));
            if (clipped.width() < 65 || clipped.height() < 14)
                continue;
            size = std::min(size, (clipped.height() - 2) / 2.3);
        }

        ChartText layout = laidOut(text, colour, size, 0);
        if (layout.width() > width - 12)
            layout = laidOut(text, colour, size, width - 12);
        double x = 0;
        double y = 0;
        if (zone != zones.cend()) {
            layout = laidOut(text, colour, size, std::max(clipped.width() - 12, 1.0));
            if (layout.height() > clipped.height() - 2)
                continue;
            y = zone->center().y() - layout.height() / 2;
            if (y < clipped.top() || y + layout.height() > clipped.bottom())
                continue;
            x = clipped.right() - layout.width() - 6;
        } else {
            const double baseX = beyond ? geometry.x(newest) + 2 * geometry.step() : anchor.x() - layout.width() / 2;
            if (arrow) {
                if (baseX < 0 || baseX + layout.width() > width)
                    continue;
                y = anchor.y() + 7;
                if (y + layout.height() > height)
                    continue;
            } else {
                y = anchor.y() - layout.height() - 3;
            }
            x = baseX;
        }
        const double w = layout.width();
        const double h = layout.height();
        const double lowest = std::max(height - h - 3, 3.0);
        x = std::clamp(x, 4.0, std::max(width - w - 4, 4.0));
        y = std::clamp(y, 3.0, lowest);

        static constexpr std::array<double, 11> kShifts{0, -12, 12, -24, 24, -36, 36, -48, 48, -60, 60};
        const qsizetype tries = zone != zones.cend() || arrow ? 1 : qsizetype(kShifts.size());
        std::optional<QRectF> accepted;
        for (qsizetype i = 0; i < tries && !accepted; ++i) {
            const QRectF candidate(x, std::clamp(y + kShifts[size_t(i)], 3.0, lowest), w, h);
            const bool free = std::none_of(taken.cbegin(), taken.cend(), [&candidate](const QRectF &box) {
                return overlaps(candidate, box.adjusted(-2, -2, 2, 2));
            });
            if (free)
                accepted = candidate;
        }
        if (!accepted)
            continue;
        taken.append(*accepted);
        placed.append(ChartAnnotation{*label, std::move(layout), anchor, *accepted, colour});
    }
    return placed;
}

void paintAnnotations(QPainter &canvas, const QList<ChartAnnotation> &annotations)
{
    for (const ChartAnnotation &a : annotations) {
        const QString key = textValue(a.source.value(u"key"), QString());
        const QString type = textValue(a.source.value(u"type"), QString());
        if (!key.startsWith(u"orders:") && !arrowType(type)) {
            const QPointF nearest(std::clamp(a.anchor.x(), a.bounds.left(), a.bounds.right()),
                                  std::clamp(a.anchor.y(), a.bounds.top(), a.bounds.bottom()));
            const QPointF gap = nearest - a.anchor;
            if (std::hypot(gap.x(), gap.y()) > 7) {
                QColor leader = a.color;
                leader.setAlphaF(0.45f);
                canvas.save();
                canvas.setPen(QPen(leader, 0.6));
                canvas.drawLine(a.anchor, nearest);
                canvas.restore();
            }
        }
        a.layout.paint(canvas, a.bounds.topLeft());
    }
}

} // namespace dez::terminal
