#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"

#include "kelvaro_workspace/core/native_chart/overlay_map/chart_text.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

namespace dez {

namespace {
constexpr quint32 kFallback = 0xFF0A84FF;
const QString kDefaultColour = QStringLiteral("#0a84ff");
constexpr qsizetype kMostShapes = 4000;

// A hexadecimal number of at most 64 bits, nothing else.
std::optional<quint64> hexNumber(QStringView text)
{
    if (text.isEmpty() || text.size() > 16)
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        const qsizetype digit = QStringView(u"0123456789abcdef").indexOf(c.toLower());
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint64(digit);
    }
    return value;
}

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}
} // namespace

QColor overlayColor(const QString &text)
{
    static const QRegularExpression functional(QStringLiteral("rgba?\\(([^)]+)\\)"));
    const QRegularExpressionMatch match = functional.match(text);
    if (match.hasMatch()) {
        QList<double> numbers;
        for (const QString &piece : match.captured(1).split(u',')) {
            bool ok = false;
            const double n = piece.trimmed().toDouble(&ok);
            numbers.append(ok && std::isfinite(n) ? n : 0.0);
        }
        if (numbers.size() >= 3) {
            const auto channel = [](double n) { return int(qint64(std::llround(n)) & 0xFF); };
            QColor colour(channel(numbers[0]), channel(numbers[1]), channel(numbers[2]));
            return withOpacity(colour, numbers.size() > 3 ? numbers[3] : 1.0);
        }
    }
    QString hex = text;
    const qsizetype hash = hex.indexOf(u'#');
    if (hash >= 0)
        hex.replace(hash, 1, QStringLiteral("ff"));
    if (const auto value = hexNumber(hex))
        return QColor::fromRgba(QRgb(*value & 0xFFFFFFFFu));
    return QColor::fromRgba(kFallback);
}

QColor overlayInk(const QString &text, bool dark)
{
    static const QHash<QString, QString> darkInks = {
        {QStringLiteral("#14856c"), QStringLiteral("#37bda0")}, {QStringLiteral("#c94f63"), QStringLiteral("#ed7c86")},
        {QStringLiteral("#c93b5f"), QStringLiteral("#ff3d71")}, {QStringLiteral("#967326"), QStringLiteral("#d6b76b")},
        {QStringLiteral("#006400"), QStringLiteral("#68dfb9")}, {QStringLiteral("#8b0000"), QStringLiteral("#ff9aab")}};
    static const QHash<QString, QString> lightInks = {
        {QStringLiteral("#37bda0"), QStringLiteral("#14856c")}, {QStringLiteral("#66d99f"), QStringLiteral("#14856c")},
        {QStringLiteral("#ed7c86"), QStringLiteral("#c94f63")}, {QStringLiteral("#ff7c87"), QStringLiteral("#c94f63")},
        {QStringLiteral("#1ad8c2"), QStringLiteral("#14856c")}, {QStringLiteral("#ff3d71"), QStringLiteral("#c93b5f")},
        {QStringLiteral("#d6b76b"), QStringLiteral("#967326")}};
    const QHash<QString, QString> &inks = dark ? darkInks : lightInks;
    return overlayColor(inks.value(text, text));
}

void paintDashedSegment(QPainter &canvas, QPointF from, QPointF to)
{
    const QPointF along = to - from;
    const double length = std::hypot(along.x(), along.y());
    if (!(length > 0) || !std::isfinite(length))
        return;
    const QPointF unit = along / length;
    for (double s = 0; s < length; s += 8)
        canvas.drawLine(from + unit * s, from + unit * std::min(s + 4, length));
}

void paintOverlay(QPainter &canvas, const ChartGeometry &geometry, const QJsonObject &overlay, bool dark, bool outlines)
{
    const QList<QJsonObject> points = objects(overlay.value(u"points"));
    if (points.isEmpty())
        return;
    const auto firstTime = number(points.first().value(u"time"));
    const auto firstPrice = number(points.first().value(u"price"));
    if (!firstTime || !firstPrice)
        return;
    const double lastTime = number(points.last().value(u"time")).value_or(*firstTime);
    const double lastPrice = number(points.last().value(u"price")).value_or(*firstPrice);
    const QString type = textValue(overlay.value(u"type"), QString());
    const QString key = textValue(overlay.value(u"key"), QString());
    const QJsonObject properties = object(overlay.value(u"properties"));
    const double lineWidth = number(properties.value(u"linewidth")).value_or(1);

    QPointF a(geometry.x(*firstTime), geometry.y(*firstPrice));
    QPointF b(geometry.x(lastTime), geometry.y(lastPrice));
    if (type == u"horizontal_line") {
        a = QPointF(0, geometry.y(*firstPrice));
        b = QPointF(geometry.width(), a.y());
    }
    if (key.startsWith(u"profile:")) {
        // A profile row belongs to the newest bars: it hangs from the price axis only while they show.
        if (geometry.end() != geometry.bars().size())
            return;
        const double scale = std::min(1.0, 0.18 * geometry.width() / (10 * geometry.step()));
        const double length = std::abs(b.x() - a.x()) * scale;
        b = QPointF(geometry.width() - 3, b.y());
        if (!(lineWidth > 1))
            a = QPointF(geometry.width() - 3 - length, a.y());
    }
    if ((a.x() < 0 && b.x() < 0) || (a.x() > geometry.width() && b.x() > geometry.width()))
        return;

    if (type == u"rectangle") {
        const double transparency = number(properties.value(u"transparency")).value_or(87);
        const QColor fill = withOpacity(overlayColor(textValue(properties.value(u"backgroundColor"), kDefaultColour)),
                                        1 - transparency / 100);
        canvas.fillRect(QRectF(a, b).normalized(), fill);
        static const QRegularExpression sixDigits(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9a-fA-F]{6}")));
        const QJsonValue outline = properties.value(u"color");
        if (outlines && outline.isString() && sixDigits.match(outline.toString()).hasMatch()) {
            canvas.save();
            canvas.setPen(QPen(overlayInk(outline.toString(), dark), std::max(lineWidth, 0.0)));
            canvas.setBrush(Qt::NoBrush);
            canvas.drawRect(QRectF(a, b).normalized());
            canvas.restore();
        }
        return;
    }
    const QJsonValue colourValue =
        properties.contains(u"linecolor") ? properties.value(u"linecolor") : properties.value(u"color");
    const QColor ink = overlayInk(textValue(colourValue, kDefaultColour), dark);
    canvas.save();
    canvas.setPen(QPen(ink, std::max(lineWidth, 0.0), Qt::SolidLine, Qt::FlatCap));
    if (type == u"trend_line" || type == u"horizontal_line") {
        if (number(properties.value(u"linestyle")) == 2.0)
            paintDashedSegment(canvas, a, b);
        else
            canvas.drawLine(a, b);
    } else if (type == u"polyline") {
        QPainterPath path;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QPointF p(geometry.x(number(points[i].value(u"time")).value_or(0)),
                            geometry.y(number(points[i].value(u"price")).value_or(*firstPrice)));
            if (i == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPath(path);
    } else if (type == u"icon") {
        const bool up = number(overlay.value(u"icon")) == 61656.0;
        const double d = up ? 1 : -1;
        const QPolygonF triangle{QPointF(a.x(), a.y() - 5 * d), QPointF(a.x() - 5, a.y() + 4 * d),
                                 QPointF(a.x() + 5, a.y() + 4 * d)};
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(ink);
        canvas.drawPolygon(triangle);
    }
    canvas.restore();
}

void paintChartLabel(QPainter &canvas, const QString &text, QPointF position, const QColor &colour, double font,
                     const QString &family)
{
    ChartText(text, colour, ChartText::Style{font, 400, 0, 3, false, family}, 110).paint(canvas, position);
}

void paintShapes(QPainter &canvas, const ChartGeometry &geometry, const QList<QJsonObject> &shapes,
                 const QString &family)
{
    const QList<Bar> &bars = geometry.bars();
    const QList<Bar> &visible = geometry.visible();
    if (visible.isEmpty())
        return;
    const double s = bars.size() < 2 ? 300 : bars[1].time - bars[0].time;
    const qsizetype count = std::min(shapes.size(), kMostShapes);
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonObject &shape = shapes[i];
        const auto either = [&shape](QStringView own, QStringView shared) {
            const auto value = number(shape.value(own));
            return value ? value : number(shape.value(shared));
        };
        const auto from = either(u"from", u"time");
        const auto to = either(u"to", u"time");
        const auto top = either(u"top", u"price");
        const auto bottom = either(u"bottom", u"price");
        if (!from || !to || !top || !bottom)
            continue;
        if (*to < visible.first().time || *from > visible.last().time + 20 * s)
            continue;
        const QColor colour = overlayColor(textValue(shape.value(u"color"), kDefaultColour));
        const double width = number(shape.value(u"lineWidth")).value_or(1);
        const QPointF p1(geometry.x(*from), geometry.y(*top));
        const QPointF p2(geometry.x(*to), geometry.y(*bottom));
        const QString kind = textValue(shape.value(u"kind"), QString());
        canvas.save();
        canvas.setPen(QPen(colour, std::max(width, 0.0), Qt::SolidLine, Qt::FlatCap));
        if (kind == u"box") {
            const double transparency = number(shape.value(u"transparency")).value_or(85);
            QColor fill = colour;
            fill.setAlphaF(float(std::clamp(1 - transparency / 100, 0.02, 0.7)));
            canvas.fillRect(QRectF(p1, p2).normalized(), fill);
            canvas.drawLine(p1, QPointF(p2.x(), p1.y()));
        } else if (kind == u"line" || kind == u"trend") {
            if (shape.value(u"dashed").toBool(false) && shape.value(u"dashed").isBool()) {
                const double stop = std::min(geometry.width(), p2.x());
                for (double x = std::max(p1.x(), 0.0); x < stop; x += 8)
                    canvas.drawLine(QPointF(x, p1.y()), QPointF(std::min(x + 4, p2.x()), p1.y()));
            } else {
                canvas.drawLine(p1, p2);
            }
        } else if (kind == u"callout") {
            canvas.setPen(Qt::NoPen);
            canvas.setBrush(colour);
            canvas.drawEllipse(p1, 2.5, 2.5);
        }
        canvas.restore();
        const QString label = textValue(shape.value(u"label"), QString());
        if (!label.isEmpty()) {
            const QPointF at(std::max(0.0, std::min(geometry.width() - 105, p2.x() - 70)), p1.y() - 12);
            paintChartLabel(canvas, label, at, colour, 8, family);
        }
    }
}

} // namespace dez
