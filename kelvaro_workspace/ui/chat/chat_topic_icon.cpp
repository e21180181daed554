/*
 * Paints chat topic icons: a tinted tile with a figure on top, built from opaque white,
 * half-transparent white and an ink colour. A topic's icon name is looked up to give a glyph, and
 * the widget keeps that glyph, the colour and the theme's dark flag together in one small painter
 * value. Painting runs from the widget to that value, which draws the tile first, because the tile
 * returns the shade used as ink, and then dispatches to one figure function on the icon grid.
 * Changes of look or theme build a new value and repaint only if it differs from the old one.
 */
#include "kelvaro_workspace/ui/chat/chat_topic_icon.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/feature_icons.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace dez {

namespace {

// Opaque ARGB fallback, used wherever a topic brings no colour of its own.
constexpr quint32 kTopicDefault = 0xFF2864ED;

// Degrees for Qt, whose angles turn the other way on screen.
double deg(double radians)
{
    // The figures measure angles with y pointing down, so pi / 2 is the bottom of a circle. It
    // becomes -90 here, which is also the bottom for Qt.
    return -radians * 180.0 / std::numbers::pi;
}

const QColor &soft()
{
    static const QColor colour = [] {
        QColor c(Qt::white);
        c.setAlphaF(0.46);
        return c;
    }();
    return colour;
}

void fill(QPainter &p, const QPainterPath &path, const QColor &colour = Qt::white)
{
    p.fillPath(path, colour);
}

QPen stroke(double width, const QColor &colour = Qt::white, Qt::PenCapStyle cap = Qt::RoundCap)
{
    return QPen(colour, width, Qt::SolidLine, cap, Qt::RoundJoin);
}

void trace(QPainter &p, const QPainterPath &path, const QPen &pen)
{
    p.strokePath(path, pen);
}

QPainterPath circle(double x, double y, double r)
{
    QPainterPath path;
    path.addEllipse(QPointF(x, y), r, r);
    return path;
}

QPainterPath rounded(double left, double top, double width, double height, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(left, top, width, height), radius, radius);
    return path;
}

void box(QPainter &p, const QColor &colour, double left, double top, double width, double height, double radius)
{
    fill(p, rounded(left, top, width, height, radius), colour);
}

void line(QPainter &p, double x1, double y1, double x2, double y2, const QPen &pen)
{
    QPainterPath path(QPointF(x1, y1));
    path.lineTo(x2, y2);
    trace(p, path, pen);
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// Walks the given distance from one point along the line to the other. Coinciding points return
// the start, which avoids dividing by zero. The distance isn't clamped, so it must stay shorter
// than the segment.
QPointF towards(QPointF from, QPointF to, double distance)
{
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    return length == 0 ? from : from + d * (distance / length);
}

// A closed path through the points with each corner rounded by a quadratic curve.
QPainterPath corners(const QList<QPointF> &points, double radius)
{
    QPainterPath path;
    const qsizetype n = points.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF p = points.at(i);
        // Adding n before the modulo keeps the index from going negative at i = 0, where the
        // previous corner is the last one.
        const QPointF a = points.at((i + n - 1) % n);
        const QPointF b = points.at((i + 1) % n);
        // Each corner is cut at radius before and after the point, and the point itself serves as
        // the curve's control. The straight edges come from the lineTo of the next corner, and the
        // last edge from closeSubpath. An edge has to be at least twice the radius long, or
        // neighbouring cuts cross.
        const QPointF in = towards(p, a, radius);
        if (i == 0)
            path.moveTo(in);
        else
            path.lineTo(in);
        path.quadTo(p, towards(p, b, radius));
    }
    path.closeSubpath();
    return path;
}

QPainterPath ingot(double x, double y)
{
    return corners({{x + 1.9, y}, {x + 8.7, y}, {x + 10.6, y + 5.7}, {x, y + 5.7}}, 1.2);
}

// An arc of the circle around (x, y) with that diameter, in the figures' radians.
QPainterPath arc(double x, double y, double diameter, double start, double sweep)
{
    const QRectF rect(x - diameter / 2, y - diameter / 2, diameter, diameter);
    QPainterPath path;
    // Moves to the arc's start first, since arcTo would otherwise join it to the path's origin
    // with a straight line.
    path.arcMoveTo(rect, deg(start));
    path.arcTo(rect, deg(start), deg(sweep));
    return path;
}

void megaphone(QPainter &p)
{
    box(p, soft(), 2.4, 8.3, 7.4, 7.4, 2.5);
    line(p, 6.0, 16.2, 7.0, 20.0, stroke(2.3, soft()));
    fill(p, corners({{8.2, 8.9}, {15.8, 4.2}, {15.8, 19.8}, {8.2, 15.1}}, 1.5));
    // Starting at -0.74 and sweeping 1.48 centres the sound wave on the horizontal axis, opening
    // about 42 degrees up and down.
    trace(p, arc(15.6, 12.0, 10.2, -0.74, 1.48), stroke(1.9, soft()));
}

void bubbles(QPainter &p, const QColor &ink)
{
    // Bubble and tail are united so that their overlap isn't painted twice in the translucent
    // tone. The white tail below needs no such care, being opaque.
    fill(p, rounded(9.6, 2.8, 12, 9.4, 4.5).united(polygon({{15, 11.4}, {19.8, 14.8}, {18.4, 10.6}})), soft());
    box(p, Qt::white, 2.4, 8.2, 13.8, 10.2, 4.9);
    fill(p, polygon({{5, 17}, {4.2, 21.6}, {9.8, 18}}));
    for (const double x : {6.3, 9.3, 12.3})
        fill(p, circle(x, 13.3, 1.1), ink);
}

void gold(QPainter &p)
{
    // The lower ingots span 1.1 to 11.7 and 12.3 to 22.9, leaving a gap of 0.6. The upper one ends
    // at 13.4, 0.9 above them, so none of the fills overlap.
    fill(p, ingot(1.1, 14.3), soft());
    fill(p, ingot(12.3, 14.3), soft());
    fill(p, ingot(6.7, 7.7));
    fill(p, dezIconStar(19.2, 4.6, 2.7));
}

void forex(QPainter &p, const QColor &ink)
{
    // The cut-out shares its centre with the front coin but has radius 7.6 against 6.4, which
    // leaves a clear ring of 1.2 between the coins.
    fill(p, circle(8.2, 8.6, 6.2).subtracted(circle(15.4, 15, 7.6)), soft());
    // Runs from 0.85 to 2 pi - 0.85, so the circle stays open by 1.7 radians on the right; the two
    // bars then complete the currency sign.
    trace(p, arc(7.5, 7.6, 5, 0.85, 2 * std::numbers::pi - 1.7), stroke(1.4));
    line(p, 4.0, 6.9, 7.2, 6.9, stroke(1.2));
    line(p, 4.0, 8.4, 7.2, 8.4, stroke(1.2));
    fill(p, circle(15.4, 15, 6.4));
    QPainterPath dollar(QPointF(17.3, 13.4));
    dollar.cubicTo(16.6, 12.1, 13.5, 12.2, 13.5, 13.9);
    dollar.cubicTo(13.5, 15.6, 17.3, 14.5, 17.3, 16.2);
    dollar.cubicTo(17.3, 17.9, 14.2, 17.9, 13.5, 16.6);
    trace(p, dollar, stroke(1.4, ink));
    line(p, 15.4, 11.3, 15.4, 18.7, stroke(1.2, ink));
}

void crypto(QPainter &p, const QColor &ink)
{
    fill(p, circle(12, 12, 9.3), soft());
    fill(p, circle(12, 12, 6.9));
    // All strokes of the sign share one path and are traced once. The lower bowl starts 0.5
    // further right than the upper one, so it reaches x = 14.6 against 14.1.
    QPainterPath sign(QPointF(10.2, 8.4));
    sign.lineTo(10.2, 15.6);
    sign.moveTo(9.5, 8.4);
    sign.lineTo(12.3, 8.4);
    sign.arcTo(QRectF(10.5, 8.4, 3.6, 3.6), 90, -180); // clockwise on screen, to (12.3, 12.0)
    sign.lineTo(10.2, 12);
    sign.moveTo(12.3, 12);
    sign.lineTo(12.8, 12);
    sign.arcTo(QRectF(11.0, 12, 3.6, 3.6), 90, -180); // to (12.8, 15.6)
    sign.lineTo(9.5, 15.6);
    for (const double x : {11.0, 12.7}) {
        sign.moveTo(x, 6.9);
        sign.lineTo(x, 8.4);
        sign.moveTo(x, 15.6);
        sign.lineTo(x, 17.1);
    }
    trace(p, sign, stroke(1.4, ink));
}

void idea(QPainter &p, const QColor &ink)
{
    const QPen ray = stroke(1.7, soft());
    line(p, 12.0, 0.8, 12.0, 2.2, ray);
    line(p, 5.1, 3.5, 6.1, 4.5, ray);
    line(p, 18.9, 3.5, 17.9, 4.5, ray);
    line(p, 2.4, 10.2, 3.8, 10.2, ray);
    line(p, 21.6, 10.2, 20.2, 10.2, ray);
    QPainterPath bulb(QPointF(9.4, 16.8));
    bulb.lineTo(9.4, 15.3);
    // Ends at (6.3, 10.2), exactly where the arc starts at 180 degrees, so arcTo adds no
    // connecting line.
    bulb.cubicTo(7.5, 14.2, 6.3, 12.4, 6.3, 10.2);
    bulb.arcTo(QRectF(6.3, 4.5, 11.4, 11.4), 180, -180); // over the top to (17.7, 10.2)
    bulb.cubicTo(17.7, 12.4, 16.5, 14.2, 14.6, 15.3);
    bulb.lineTo(14.6, 16.8);
    bulb.closeSubpath();
    fill(p, bulb);
    QPainterPath filament(QPointF(10.2, 10.6));
    filament.lineTo(12, 12.6);
    filament.lineTo(13.8, 10.6);
    filament.moveTo(12, 12.6);
    filament.lineTo(12, 16.2);
    trace(p, filament, stroke(1.3, ink));
    box(p, soft(), 9.3, 17.9, 5.4, 1.7, 0.85);
    box(p, soft(), 10.2, 20.4, 3.6, 1.6, 0.8);
}

void bot(QPainter &p, const QColor &ink)
{
    // Must come before the knob and the head: the opaque shapes cover both round ends of the
    // translucent antenna.
    line(p, 12, 7.6, 12, 5.0, stroke(1.8, soft()));
    fill(p, circle(12, 3.9, 1.7));
    box(p, soft(), 1.8, 11.4, 2.7, 4.8, 1.35);
    box(p, soft(), 19.5, 11.4, 2.7, 4.8, 1.35);
    box(p, Qt::white, 4.5, 7.4, 15, 12.6, 4.2);
    fill(p, circle(9, 12.6, 1.6), ink);
    fill(p, circle(15, 12.6, 1.6), ink);
    line(p, 9.7, 16.4, 14.3, 16.4, stroke(1.5, ink));
}

void book(QPainter &p, const QColor &ink)
{
    // The pages mirror each other about x = 12, so matching x values add up to 24, as with 11.3
    // and 12.7. Change both sides together.
    QPainterPath left(QPointF(11.3, 6.8));
    left.quadTo(7.4, 3.9, 2.7, 5.2);
    left.lineTo(2.7, 17.9);
    left.quadTo(7.4, 16.6, 11.3, 19.5);
    left.closeSubpath();
    fill(p, left, soft());
    QPainterPath right(QPointF(12.7, 6.8));
    right.quadTo(16.6, 3.9, 21.3, 5.2);
    right.lineTo(21.3, 17.9);
    right.quadTo(16.6, 16.6, 12.7, 19.5);
    right.closeSubpath();
    fill(p, right);
    line(p, 5.4, 8.8, 8.7, 9.6, stroke(1.3));
    line(p, 5.4, 12.0, 8.7, 12.8, stroke(1.3));
    line(p, 15.3, 9.6, 18.6, 8.8, stroke(1.3, ink));
    line(p, 15.3, 12.8, 18.6, 12.0, stroke(1.3, ink));
}

void shield(QPainter &p)
{
    QPainterPath outline(QPointF(12, 2.7));
    outline.lineTo(19.3, 5.3);
    outline.lineTo(19.3, 11.2);
    outline.cubicTo(19.3, 15.9, 16.4, 19.5, 12, 21.3);
    outline.cubicTo(7.6, 19.5, 4.7, 15.9, 4.7, 11.2);
    outline.lineTo(4.7, 5.3);
    outline.closeSubpath();
    fill(p, outline, soft());
    // The pen is centred on the outline, so the white rim covers 0.95 of the soft fill and reaches
    // 0.95 beyond it.
    trace(p, outline, stroke(1.9));
    QPainterPath check(QPointF(8.5, 11.9));
    check.lineTo(11.1, 14.5);
    check.lineTo(15.6, 9.4);
    trace(p, check, stroke(2.1));
}

void trophy(QPainter &p, const QColor &ink)
{
    // Both handles end inside the cup's outline and are drawn first, so the white cup hides their
    // ends.
    QPainterPath handles(QPointF(7.6, 5.3));
    handles.cubicTo(2.6, 5, 3, 11, 8.4, 11.5);
    handles.moveTo(16.4, 5.3);
    handles.cubicTo(21.4, 5, 21, 11, 15.6, 11.5);
    trace(p, handles, stroke(1.8, soft()));
    QPainterPath cup(QPointF(7, 3.4));
    cup.lineTo(17, 3.4);
    cup.lineTo(17, 8.8);
    cup.cubicTo(17, 12.4, 15, 14.5, 12, 14.5);
    cup.cubicTo(9, 14.5, 7, 12.4, 7, 8.8);
    cup.closeSubpath();
    fill(p, cup);
    // Tracing the filled cup in the same white grows it by 0.6 all round and rounds its corners.
    trace(p, cup, stroke(1.2));
    line(p, 12, 14.6, 12, 17.6, stroke(2.2));
    box(p, soft(), 7.3, 18, 9.4, 2.9, 1.45);
    fill(p, dezIconStar(12, 8.3, 2.5), ink);
}

void lifebuoy(QPainter &p)
{
    // A 5.4 wide pen on a circle of radius 6.5 gives a band from 3.8 to 9.2. Flat caps matter for
    // the white segments: round ones would lengthen each by 2.7 at both ends.
    trace(p, arc(12, 12, 13, 0, 2 * std::numbers::pi), stroke(5.4, soft(), Qt::FlatCap));
    // Each segment is centred on a diagonal: for k = 0 it runs from about 0.425 to 1.145, around
    // pi / 4.
    for (int k = 0; k < 4; ++k)
        trace(p, arc(12, 12, 13, k * std::numbers::pi / 2 + std::numbers::pi / 4 - 0.36, 0.72), stroke(5.4, Qt::white, Qt::FlatCap));
}

void coffee(QPainter &p)
{
    for (const double x : {8.5, 13.1}) {
        QPainterPath steam(QPointF(x, 2.4));
        steam.cubicTo(x - 1.5, 4, x + 1.5, 5.2, x, 6.8);
        trace(p, steam, stroke(1.7, soft()));
    }
    QPainterPath handle(QPointF(16.8, 10.9));
    handle.cubicTo(21.6, 10.5, 21.6, 16.6, 16.8, 16.2);
    trace(p, handle, stroke(2, soft()));
    // The cup: small radii at the rim, large ones at the bottom.
    const double l = 4.7, t = 9.2, r = 17, b = 19.4, top = 1.5, bottom = 5.2;
    QPainterPath cup(QPointF(l + top, t));
    cup.lineTo(r - top, t);
    cup.quadTo(r, t, r, t + top);
    cup.lineTo(r, b - bottom);
    // Starts at (r, b - bottom), here (17, 14.2), where the side ended, and turns clockwise to the
    // bottom edge. The second arc does the same from the bottom to the left side.
    cup.arcTo(QRectF(r - 2 * bottom, b - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    cup.lineTo(l + bottom, b);
    cup.arcTo(QRectF(l, b - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    cup.lineTo(l, t + top);
    cup.quadTo(l, t, l + top, t);
    cup.closeSubpath();
    fill(p, cup);
    line(p, 3.4, 21.5, 18.3, 21.5, stroke(1.9, soft()));
}

void group(QPainter &p)
{
    QPainterPath sides = circle(4.9, 9.6, 2.5)
                             .united(circle(19.1, 9.6, 2.5))
                             .united(rounded(0.8, 13.7, 8.2, 6.6, 3.3))
                             .united(rounded(15, 13.7, 8.2, 6.6, 3.3));
    // The front person's outline grown by about 1.1. Cutting it from the side figures leaves a
    // transparent gap through which the tile shows.
    const QPainterPath clearance = circle(12, 8.4, 4.5).united(rounded(4.7, 12.2, 14.6, 10, 5));
    fill(p, sides.subtracted(clearance), soft());
    fill(p, circle(12, 8.4, 3.4).united(rounded(5.8, 13.3, 12.4, 7.9, 3.95)));
}

} // namespace

// Matches the exact, case-sensitive name. Unknown or empty names give the room glyph, and group
// can't be reached by name.
ChatGlyph chatGlyphFor(const QString &name)
{
    static const QHash<QString, ChatGlyph> names{
        {QStringLiteral("megaphone"), ChatGlyph::megaphone}, {QStringLiteral("chat"), ChatGlyph::bubbles},
        {QStringLiteral("gold"), ChatGlyph::gold},           {QStringLiteral("forex"), ChatGlyph::forex},
        {QStringLiteral("crypto"), ChatGlyph::crypto},       {QStringLiteral("idea"), ChatGlyph::idea},
        {QStringLiteral("calendar"), ChatGlyph::calendar},   {QStringLiteral("bot"), ChatGlyph::bot},
        {QStringLiteral("chart"), ChatGlyph::chart},         {QStringLiteral("book"), ChatGlyph::book},
        {QStringLiteral("shield"), ChatGlyph::shield},       {QStringLiteral("trophy"), ChatGlyph::trophy},
        {QStringLiteral("lifebuoy"), ChatGlyph::lifebuoy},   {QStringLiteral("coffee"), ChatGlyph::coffee},
    };
    return names.value(name, ChatGlyph::room);
}

ChatTopicIconPainter::ChatTopicIconPainter(ChatGlyph glyph, QColor colour, bool dark)
    : m_glyph(glyph)
    , m_colour(colour)
    , m_dark(dark)
{
}

void ChatTopicIconPainter::paint(QPainter &painter, QSizeF size) const
{
    const QColor shade = paintDezIconTile(painter, size, m_colour, m_dark);
    const ChatGlyph glyph = m_glyph;
    // The lambda captures copies of the glyph and shade, not this, so draw has to stay static.
    paintOnDezIconGrid(painter, size, [glyph, shade](QPainter &grid) { draw(grid, glyph, shade); });
}

// Compares everything paint depends on. A new field that affects drawing must be added here too,
// or take() will skip the repaint.
bool ChatTopicIconPainter::shouldRepaint(const ChatTopicIconPainter &old) const
{
    return old.m_glyph != m_glyph || old.m_colour != m_colour || old.m_dark != m_dark;
}

// Sets antialiasing itself instead of relying on the caller's painter. The switch has no default,
// so a new glyph needs its own case or it draws nothing.
void ChatTopicIconPainter::draw(QPainter &p, ChatGlyph glyph, QColor ink)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
    case ChatGlyph::megaphone: megaphone(p); break;
    case ChatGlyph::bubbles: bubbles(p, ink); break;
    case ChatGlyph::gold: gold(p); break;
    case ChatGlyph::forex: forex(p, ink); break;
    case ChatGlyph::crypto: crypto(p, ink); break;
    case ChatGlyph::idea: idea(p, ink); break;
    case ChatGlyph::calendar: paintDezGlyphFigure(p, DezGlyph::calendar, ink); break;
    case ChatGlyph::bot: bot(p, ink); break;
    case ChatGlyph::chart: paintDezGlyphFigure(p, DezGlyph::terminal, ink); break;
    case ChatGlyph::book: book(p, ink); break;
    case ChatGlyph::shield: shield(p); break;
    case ChatGlyph::trophy: trophy(p, ink); break;
    case ChatGlyph::lifebuoy: lifebuoy(p); break;
    case ChatGlyph::coffee: coffee(p); break;
    case ChatGlyph::room: paintDezGlyphFigure(p, DezGlyph::affiliates, ink); break;
    case ChatGlyph::group: group(p); break;
    }
}

ChatTopicIcon::ChatTopicIcon(ChatGlyph glyph, std::optional<QColor> colour, double size, QWidget *parent)
    : QWidget(parent)
    , m_painter(glyph, colour.value_or(QColor::fromRgba(kTopicDefault)), dezThemeOf(this).dark)
    , m_size(size)
{
    // Has to run after m_size is initialised, because sizeHint() derives the side from it.
    setFixedSize(sizeHint());
}

// The colour is read as ARGB, so its alpha is kept. The widget belongs to the parent if there is
// one, otherwise to the caller.
ChatTopicIcon *ChatTopicIcon::topic(const ChatTopic &topic, double size, QWidget *parent)
{
    std::optional<QColor> colour;
    if (topic.colour)
        colour = QColor::fromRgba(*topic.colour);
    return new ChatTopicIcon(chatGlyphFor(topic.icon), colour, size, parent);
}

// Without a colour this returns to the default, not to the colour shown before. The size stays as
// constructed.
void ChatTopicIcon::setLook(ChatGlyph glyph, std::optional<QColor> colour)
{
    take(ChatTopicIconPainter(glyph, colour.value_or(QColor::fromRgba(kTopicDefault)), dezThemeOf(this).dark));
}

void ChatTopicIcon::take(ChatTopicIconPainter next)
{
    // Compared before the assignment; afterwards both values would be equal and no repaint would
    // ever be scheduled.
    const bool again = next.shouldRepaint(m_painter);
    m_painter = next;
    if (again)
        update();
}

QSize ChatTopicIcon::sizeHint() const
{
    // Rounds up so a fractional size isn't clipped: 22.5 gives a 23 pixel widget, while paintEvent
    // still draws at 22.5 from the top left.
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void ChatTopicIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_painter.paint(painter, QSizeF(m_size, m_size));
}

// Keeps glyph and colour and re-reads only the dark flag, so a palette change within the same
// theme schedules no repaint through take().
void ChatTopicIcon::changeEvent(QEvent *event)
{
    // A theme switch installs a new palette: the tile's shadow follows the theme.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        take(ChatTopicIconPainter(m_painter.glyph(), m_painter.colour(), dezThemeOf(this).dark));
    QWidget::changeEvent(event);
}

} // namespace dez

#include "moc_chat_topic_icon.cpp"
