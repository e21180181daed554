/*
 * Turns overlays given as JSON maps into shapes in time and price, and paints those shapes on the
 * chart. ChartOverlay::read does the parsing and resolves the colours for both the light and the
 * dark theme, so paintOverlayShape only has to convert to pixels through ChartGeometry and draw.
 * prepareOverlay and paintOverlay do both steps in one go for a single map. paintShapes is a
 * separate path: it takes maps with other keys, reads them on each paint and uses their colours
 * without theme mapping.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"

#include "kelvaro_workspace/core/native_chart/model/chart_color.h"

#include "kelvaro_workspace/core/native_chart/overlay_map/chart_text.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace dez {

namespace {
// The same blue twice: this one is for colour text that cannot be read, the string below for a
// colour that is missing.
constexpr quint32 kFallback = 0xFF0A84FF;
const QString kDefaultColour = QStringLiteral("#0a84ff");
// Counts entries from the front of the list, including those paintShapes then skips as incomplete
// or out of view.
constexpr qsizetype kMostShapes = 4000;

// A hexadecimal number of at most 64 bits, nothing else, read from the text with its first "#"
// standing for "ff" (read in place: every overlay's colour is read on every paint).
std::optional<quint64> hexNumber(QStringView text)
{
    // The "#" counts as two digits, so the length is one more than the text: "#0a84ff" is 8
    // digits. Sixteen digits fill 64 bits, so the value cannot overflow.
    const qsizetype hash = text.indexOf(u'#');
    const qsizetype length = hash >= 0 ? text.size() + 1 : text.size();
    if (length == 0 || length > 16)
        return std::nullopt;
    quint64 value = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i == hash) {
            // Multiplying by 256 makes room for two digits: "#0a84ff" becomes 0xFF0A84FF, an
            // opaque ARGB colour.
            value = value * 256 + 0xFF;
            continue;
        }
        const int digit = hexDigitValue(text[i]);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint64(digit);
    }
    return value;
}

// "#" and six hexadecimal digits, nothing else.
bool sixDigitColour(QStringView text)
{
    // Stricter than hexNumber: ChartOverlay::read uses it to leave out an outline in another form,
    // where overlayColor could have answered with the fallback blue.
    if (text.size() != 7 || text[0] != u'#')
        return false;
    return std::all_of(text.begin() + 1, text.end(), [](QChar c) { return hexDigitValue(c) >= 0; });
}

// Puts the pen and brush back as they were: all an overlay changes, and far cheaper than a whole
// saved painter state for each of thousands of overlays.
class KeptPenAndBrush {
public:
    explicit KeptPenAndBrush(QPainter &canvas)
        : m_canvas(canvas)
        , m_pen(canvas.pen())
        , m_brush(canvas.brush())
    {
    }
    // Runs on every way out of the scope, early returns included.
    ~KeptPenAndBrush()
    {
        m_canvas.setPen(m_pen);
        m_canvas.setBrush(m_brush);
    }
    // A copy would put the pen and brush back a second time, over whatever had been set since.
    KeptPenAndBrush(const KeptPenAndBrush &) = delete;
    KeptPenAndBrush &operator=(const KeptPenAndBrush &) = delete;

private:
    // A reference, so the painter must outlive this object.
    QPainter &m_canvas;
    QPen m_pen;
    QBrush m_brush;
};

// Replaces the colour's own alpha rather than multiplying it.
QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}
} // namespace

QColor overlayColor(const QString &text)
{
    static const QRegularExpression functional(QStringLiteral("rgba?\\(([^)]+)\\)"));
    // The plain search comes first so that hexadecimal colours never run the expression; the empty
    // match then answers false to hasMatch().
    const QRegularExpressionMatch match = text.contains(u"rgb") ? functional.match(text) : QRegularExpressionMatch();
    if (match.hasMatch()) {
        QList<double> numbers;
        for (const QString &piece : match.captured(1).split(u',')) {
            bool ok = false;
            const double n = piece.trimmed().toDouble(&ok);
            // A piece that is no finite number counts as 0 and keeps its place: "rgb(12, x, 30)"
            // gives 12, 0, 30.
            numbers.append(ok && std::isfinite(n) ? n : 0.0);
        }
        // With fewer than three numbers the text goes on to hexNumber, which refuses it at the
        // "r", and the fallback colour results.
        if (numbers.size() >= 3) {
            // Rounds, then keeps the low eight bits, so values outside 0 to 255 wrap round: 256
            // becomes 0 and -1 becomes 255.
            const auto channel = [](double n) { return int(qint64(std::llround(n)) & 0xFF); };
            QColor colour(channel(numbers[0]), channel(numbers[1]), channel(numbers[2]));
            return withOpacity(colour, numbers.size() > 3 ? numbers[3] : 1.0);
        }
    }
    // Only the low 32 bits count, read as ARGB. In "#80ff0000" the "ff" put in for "#" is cut off
    // again and 80 remains as the alpha; without "#", the digits are taken as they stand.
    if (const auto value = hexNumber(text))
        return QColor::fromRgba(QRgb(*value & 0xFFFFFFFFu));
    return QColor::fromRgba(kFallback);
}

// Swaps known colours for their counterpart in the wanted theme and leaves others as they are. The
// lookup is exact, so "#14856C" in capitals is not swapped. Several dark inks share one light ink,
// so the tables do not reverse each other: start from the overlay's own text, not from a colour
// already mapped.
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

// Draws 4 pixels on and 4 off with the painter's current pen, which should be solid with flat caps
// to keep those lengths. A 10-pixel line on the canvas gets dashes at 0 to 4 and 8 to 10.
void paintDashedSegment(QPainter &canvas, QPointF from, QPointF to)
{
    const QPointF along = to - from;
    const double length = std::hypot(along.x(), along.y());
    // Written as !(length > 0) so that NaN is turned away along with 0, which would make the
    // division below fail.
    if (!(length > 0) || !std::isfinite(length) || !canvas.device())
        return;
    const QPointF unit = along / length;
    // Only the stretch over the canvas is dashed, its dashes where they fall counted from the start:
    // a line reaching far off it would take a dash for every 8 pixels of its whole length. The
    // stretch is measured from the line's point nearest the canvas, so that a start millions of
    // pixels away loses no precision.
    const QRectF area = canvas.worldTransform().inverted().mapRect(
        QRectF(0, 0, canvas.device()->width(), canvas.device()->height()).adjusted(-8, -8, 8, 8));
    // Distance from the start to the point nearest the middle of the canvas, held within the
    // segment.
    const double nearest = std::clamp(QPointF::dotProduct(area.center() - from, unit), 0.0, length);
    const QPointF origin = from + unit * nearest;
    // enter and leave bound the visible stretch, measured from origin; at first they are the two
    // ends of the line.
    double enter = -nearest;
    double leave = length - nearest;
    // Narrows the stretch to one side of the area and answers false once nothing is left. With
    // step 0 the line runs parallel to that edge, so it is wholly inside or wholly outside and
    // there is nothing to divide.
    const auto within = [&](double step, double room) { // step * t <= room
        if (step == 0)
            return room >= 0;
        const double t = room / step;
        if (step < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    if (!within(-unit.x(), origin.x() - area.left()) || !within(unit.x(), area.right() - origin.x())
        || !within(-unit.y(), origin.y() - area.top()) || !within(unit.y(), area.bottom() - origin.y()))
        return;
    // Keeps the dashes in step with the line's true start. With nearest 100 the phase is 4, so
    // dashes start at -4, 4, 12 from origin, which is 96, 104, 112 from the start.
    const double phase = std::fmod(nearest, 8);
    // The last dash start at or before enter: with enter -10 and phase 4 that is -12, so a dash
    // already under way at the edge is drawn.
    const double first = std::floor((enter + phase) / 8) * 8 - phase;
    // The stretch cannot be longer than the area's diagonal, which bounds the loop: for a 1000 ×
    // 800 device with no transform, at most 165 dashes.
    const double most = std::ceil(std::hypot(area.width(), area.height()) / 8) + 2;
    const double dashes = std::min(std::ceil((leave - first) / 8), most);
    for (int i = 0; i < int(dashes); ++i) {
        const double s = first + 8.0 * i;
        // Both ends are held to the segment, so the first dash does not begin before the line and
        // the last is cut at its end.
        canvas.drawLine(origin + unit * std::max(s, -nearest), origin + unit * std::min(s + 4, length - nearest));
    }
}

// Fills in what the map offers and returns early where nothing is to be drawn; the key, type, text
// and any zone are kept even then. Colours for both themes are settled here, so a change of theme
// needs no new reading.
ChartOverlay ChartOverlay::read(const QJsonObject &map, bool outlines)
{
    using Kind = OverlayShape::Kind;
    ChartOverlay o;
    o.map = map;
    o.key = textValue(map.value(u"key"), QString());
    o.type = textValue(map.value(u"type"), QString());
    const QList<QJsonObject> points = objects(map.value(u"points"));
    if (!points.isEmpty()) {
        o.firstTime = number(points.first().value(u"time"));
        o.firstPrice = number(points.first().value(u"price"));
    }
    const QJsonObject properties = object(map.value(u"properties"));
    o.text = textValue(map.value(u"text"), QString());
    // Only a JSON true counts; a 1 or the text "true" does not.
    o.background = properties.value(u"background") == QJsonValue(true);
    o.countdownAt = number(properties.value(u"countdownAt"));
    if (o.words()) {
        const QString colour = textValue(properties.value(u"color"), kDefaultColour);
        o.lightInk = overlayInk(colour, false);
        o.darkInk = overlayInk(colour, true);
        o.fontSize = number(properties.value(u"fontsize"));
        o.caption = NativeAcceleratorCaption::read(o.key, o.type, o.text);
    }
    // The zone stays in time and price, not pixels, and is set only when all four numbers can be
    // read.
    if (o.type == u"rectangle" && points.size() == 2 && o.key.startsWith(u"orders:") && !o.key.endsWith(u"buy")
        && !o.key.endsWith(u"sell")) {
        const auto t1 = number(points[1].value(u"time"));
        const auto p1 = number(points[1].value(u"price"));
        if (o.firstTime && o.firstPrice && t1 && p1)
            o.zone = std::pair{QPointF(*o.firstTime, *o.firstPrice), QPointF(*t1, *p1)};
    }

    Kind kind = Kind::none;
    if (o.type == u"rectangle")
        kind = Kind::rectangle;
    else if (o.type == u"trend_line")
        kind = Kind::trendLine;
    else if (o.type == u"horizontal_line")
        kind = Kind::horizontalLine;
    else if (o.type == u"polyline")
        kind = Kind::polyline;
    else if (o.type == u"icon")
        kind = Kind::icon;
    // Words draw no shape of their own; arrows may draw their triangle.
    if ((kind == Kind::none && !o.arrow()) || !o.firstTime || !o.firstPrice)
        return o;

    // The first time and price are known from here on, so the point list is not empty and
    // points.last() below is valid.
    OverlayShape shape;
    shape.points.append(QPointF(*o.firstTime, *o.firstPrice));
    if (kind == Kind::polyline) {
        // A later point without a price stays level with the first one; one without a time gets
        // time 0.
        for (qsizetype i = 1; i < points.size(); ++i)
            shape.points.append(QPointF(number(points[i].value(u"time")).value_or(0),
                                        number(points[i].value(u"price")).value_or(*o.firstPrice)));
    }
    // Missing coordinates come from the first point, and with a single point last equals first.
    shape.last = QPointF(number(points.last().value(u"time")).value_or(*o.firstTime),
                         number(points.last().value(u"price")).value_or(*o.firstPrice));
    shape.lineWidth = number(properties.value(u"linewidth")).value_or(1);
    if (kind == Kind::rectangle) {
        shape.kind = kind;
        shape.profile = o.key.startsWith(u"profile:");
        // A percentage: the default 87 gives an alpha of 0.13, and values outside 0 to 100 are
        // held to the ends by withOpacity.
        const double transparency = number(properties.value(u"transparency")).value_or(87);
        shape.fill = withOpacity(overlayColor(textValue(properties.value(u"backgroundColor"), kDefaultColour)),
                                 1 - transparency / 100);
        o.lightShape = shape;
        o.darkShape = shape;
        const QJsonValue outline = properties.value(u"color");
        if (outlines && outline.isString() && sixDigitColour(outline.toString())) {
            o.lightShape.outline = overlayInk(outline.toString(), false);
            o.darkShape.outline = overlayInk(outline.toString(), true);
        }
        return o;
    }
    // A line colour that is no text (null, a number) counts as missing.
    const QJsonValue lineColour = properties.value(u"linecolor");
    const QJsonValue colourValue = lineColour.isString() ? lineColour : properties.value(u"color");
    const QString ink = textValue(colourValue, kDefaultColour);
    // A missing linestyle is an empty optional, which never equals 2.0, so the line is solid.
    shape.dashed = number(properties.value(u"linestyle")) == 2.0;
    // The two themes differ in the ink alone; everything else must be set on the shape before this
    // is called.
    const auto themed = [&ink](OverlayShape &light, OverlayShape &dark, const OverlayShape &from) {
        light = from;
        light.ink = overlayInk(ink, false);
        dark = from;
        dark.ink = overlayInk(ink, true);
    };
    // Other types without a kind have already returned, so only arrows get here. Their triangle
    // goes into lightArrow and darkArrow, apart from the ordinary shapes.
    if (kind == Kind::none) {
        // An arrow's triangle: an icon on the arrow's points, pointing its way.
        shape.kind = Kind::icon;
        shape.up = o.type == u"arrow_up";
        themed(o.lightArrow, o.darkArrow, shape);
        return o;
    }
    shape.kind = kind;
    shape.profile = o.key.startsWith(u"profile:");
    // This one icon code points up; any other, or none, points down.
    shape.up = number(map.value(u"icon")) == 61656.0;
    themed(o.lightShape, o.darkShape, shape);
    return o;
}

// The caption is read from the text, so the two must change together. The stored map keeps the old
// words.
void ChartOverlay::setText(const QString &words)
{
    text = words;
    caption = NativeAcceleratorCaption::read(key, type, text);
}

// Gives one entry for each map in the same order, even where nothing can be drawn, so indexes
// match the input.
QList<ChartOverlay> readChartOverlays(const QList<QJsonObject> &maps, bool outlines)
{
    QList<ChartOverlay> read;
    read.reserve(maps.size());
    for (const QJsonObject &map : maps)
        read.append(ChartOverlay::read(map, outlines));
    return read;
}

// Reads the whole map for one shape; for repeated paints, readChartOverlays keeps the result
// instead.
OverlayShape prepareOverlay(const QJsonObject &overlay, bool dark, bool outlines)
{
    return ChartOverlay::read(overlay, outlines).shape(dark);
}

// Needs a shape already resolved for the theme. With restorePen false, the pen and brush stay as
// the shape left them.
void paintOverlayShape(QPainter &canvas, const ChartGeometry &geometry, const OverlayShape &shape, bool restorePen)
{
    if (shape.kind == OverlayShape::Kind::none || shape.points.isEmpty())
        return;
    const QPointF first = shape.points.first();
    const double lineWidth = shape.lineWidth;
    QPointF a(geometry.x(first.x()), geometry.y(first.y()));
    QPointF b(geometry.x(shape.last.x()), geometry.y(shape.last.y()));
    // Only the price matters here; the line spans the full width whatever its times.
    if (shape.kind == OverlayShape::Kind::horizontalLine) {
        a = QPointF(0, geometry.y(first.y()));
        b = QPointF(geometry.width(), a.y());
    }
    if (shape.profile) {
        // A profile row belongs to the newest bars: it hangs from the price axis only while they show.
        if (geometry.end() != geometry.bars().size())
            return;
        // Shrinks rows so that a length of ten bars takes at most 18 % of the width: at width 1000
        // and step 20, 200 pixels become 180. At step 10 they already fit and the scale stays 1.
        const double scale = std::min(1.0, 0.18 * geometry.width() / (10 * geometry.step()));
        const double length = std::abs(b.x() - a.x()) * scale;
        b = QPointF(geometry.width() - 3, b.y());
        // A row with a line width above 1 keeps its own left end and runs from there to the axis.
        if (!(lineWidth > 1))
            a = QPointF(geometry.width() - 3 - length, a.y());
    }
    // Skips a shape only when both ends lie off the same side; one that crosses the whole view has
    // an end on each side and is drawn. Profile rows are judged by their moved ends.
    if ((a.x() < 0 && b.x() < 0) || (a.x() > geometry.width() && b.x() > geometry.width()))
        return;

    if (shape.kind == OverlayShape::Kind::rectangle) {
        // The points may come in any order and y grows downwards, so width or height can be
        // negative until normalized. fillRect touches neither pen nor brush, so only the outline
        // needs them kept.
        canvas.fillRect(QRectF(a, b).normalized(), shape.fill);
        if (shape.outline) {
            std::optional<KeptPenAndBrush> kept;
            if (restorePen)
                kept.emplace(canvas);
            // Negative widths are raised to 0, which Qt draws as a line one pixel wide at any
            // scale.
            canvas.setPen(QPen(*shape.outline, std::max(lineWidth, 0.0)));
            // Without this, drawRect would fill with whatever brush was left on the painter.
            canvas.setBrush(Qt::NoBrush);
            canvas.drawRect(QRectF(a, b).normalized());
        }
        return;
    }
    std::optional<KeptPenAndBrush> kept;
    if (restorePen)
        kept.emplace(canvas);
    // Flat caps end a stroke exactly at its points; square ones would lengthen each dash by the
    // line width and eat into the gaps.
    canvas.setPen(QPen(shape.ink, std::max(lineWidth, 0.0), Qt::SolidLine, Qt::FlatCap));
    if (shape.kind == OverlayShape::Kind::trendLine || shape.kind == OverlayShape::Kind::horizontalLine) {
        if (shape.dashed)
            paintDashedSegment(canvas, a, b);
        else
            canvas.drawLine(a, b);
    } else if (shape.kind == OverlayShape::Kind::polyline) {
        QPainterPath path;
        for (qsizetype i = 0; i < shape.points.size(); ++i) {
            const QPointF p(geometry.x(shape.points[i].x()), geometry.y(shape.points[i].y()));
            if (i == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        // drawPath also fills, closing an open path to do so, so the brush has to be off.
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPath(path);
    } else if (shape.kind == OverlayShape::Kind::icon) {
        // The sign flips the triangle about its point. At (100, 200) an up icon has its tip at y
        // 195 and its base at 204; a down icon has them at 205 and 196.
        const double d = shape.up ? 1 : -1;
        const QPolygonF triangle{QPointF(a.x(), a.y() - 5 * d), QPointF(a.x() - 5, a.y() + 4 * d),
                                 QPointF(a.x() + 5, a.y() + 4 * d)};
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(shape.ink);
        canvas.drawPolygon(triangle);
    }
}

void paintOverlay(QPainter &canvas, const ChartGeometry &geometry, const QJsonObject &overlay, bool dark, bool outlines)
{
    paintOverlayShape(canvas, geometry, prepareOverlay(overlay, dark, outlines));
}

void paintChartLabel(QPainter &canvas, const QString &text, QPointF position, const QColor &colour, double font,
                     const QString &family)
{
    ChartText(text, colour, ChartText::Style{font, 400, 0, 3, false, family}, 110).paint(canvas, position);
}

// Draws each shape from its own map and leaves the painter's state as it found it between shapes,
// apart from what the label painting does.
void paintShapes(QPainter &canvas, const ChartGeometry &geometry, const QList<QJsonObject> &shapes,
                 const QString &family)
{
    const QList<Bar> &bars = geometry.bars();
    const QList<Bar> &visible = geometry.visible();
    if (visible.isEmpty())
        return;
    // The spacing of the first two bars stands for one bar step; with fewer than two bars it is
    // 300.
    const double s = bars.size() < 2 ? 300 : bars[1].time - bars[0].time;
    const qsizetype count = std::min(shapes.size(), kMostShapes);
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonObject &shape = shapes[i];
        // The shape's own key wins over the shared one, so a map with only time and price becomes
        // a single point with p1 equal to p2.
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
        // Drops shapes that end before the first visible bar or start more than 20 bar steps after
        // the last: with a step of 300, more than 6000 later.
        if (*to < visible.first().time || *from > visible.last().time + 20 * s)
            continue;
        const QColor colour = overlayColor(textValue(shape.value(u"color"), kDefaultColour));
        const double width = number(shape.value(u"lineWidth")).value_or(1);
        const QPointF p1(geometry.x(*from), geometry.y(*top));
        const QPointF p2(geometry.x(*to), geometry.y(*bottom));
        const QString kind = textValue(shape.value(u"kind"), QString());
        // The skips above come before this save, so each save meets its restore below.
        canvas.save();
        canvas.setPen(QPen(colour, std::max(width, 0.0), Qt::SolidLine, Qt::FlatCap));
        if (kind == u"box") {
            const double transparency = number(shape.value(u"transparency")).value_or(85);
            QColor fill = colour;
            // Holds the fill between faint and see-through: the default 85 gives 0.15, 100 still
            // leaves 0.02 and 0 gives no more than 0.7.
            fill.setAlphaF(float(std::clamp(1 - transparency / 100, 0.02, 0.7)));
            canvas.fillRect(QRectF(p1, p2).normalized(), fill);
            // A box has only its top edge drawn, at the price of p1.
            canvas.drawLine(p1, QPointF(p2.x(), p1.y()));
        } else if (kind == u"line" || kind == u"trend") {
            if (shape.value(u"dashed").toBool(false) && shape.value(u"dashed").isBool()) {
                const double stop = std::min(geometry.width(), p2.x());
                // Dashes start at the canvas edge when p1 lies left of it, so no steps are spent
                // off screen. From -50 to 18 they cover 0 to 4, 8 to 12 and 16 to 18.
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
        // A label is painted for any kind, even one that draws no shape, and after the restore so
        // that the shape's pen and brush do not reach it.
        const QString label = textValue(shape.value(u"label"), QString());
        if (!label.isEmpty()) {
            // Starts 70 pixels left of the right end but stays between 0 and the width less 105:
            // at width 1000, a right end of 990 gives 895 instead of 920. On a canvas narrower
            // than 105 the outer max puts it at 0.
            const QPointF at(std::max(0.0, std::min(geometry.width() - 105, p2.x() - 70)), p1.y() - 12);
            paintChartLabel(canvas, label, at, colour, 8, family);
        }
    }
}

} // namespace dez
