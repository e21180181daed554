/*
 * Paints the coloured icon tiles that stand for features, and the small padlock put on locked
 * ones. A title is matched against an ordered keyword table that yields both a glyph and the tile
 * colour. The tile is painted first and returns its dark tone, which the glyph, drawn on a 24-unit
 * grid in white and translucent white, uses for its holes. FeatureIcon runs these steps as a
 * widget and leaves the shadow to a sibling widget underneath, since it falls outside the icon's
 * own square; LockedFeatureIcon wraps it and adds the padlock.
 */
#include "kelvaro_workspace/ui/kit/feature_icons.h"

#include "kelvaro_workspace/ui/kit/blur.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_shadow.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <tuple>

namespace dez {

namespace {

// Any one keyword is enough for a match. Keywords must be lower case, because titles are lowered
// before the comparison.
struct GlyphRule {
    QList<QString> keywords;
    DezGlyph glyph;
    quint32 colour;
};

// The order is part of the rules, since the first match wins. "P&L Calendar" also contains
// "calendar" and "My Account" also contains "account", so the longer keywords must stay above the
// shorter ones.
const QList<GlyphRule> &glyphRules()
{
    static const QList<GlyphRule> rules{
        {{QStringLiteral("order flow")}, DezGlyph::orderFlow, 0xFFDE701A},
        {{QStringLiteral("private fund")}, DezGlyph::fund, 0xFF1D3A8F},
        {{QStringLiteral("academy")}, DezGlyph::academy, 0xFF8A5A2B},
        {{QStringLiteral("history")}, DezGlyph::history, 0xFF7658D6},
        {{QStringLiteral("stats"), QStringLiteral("analytics"), QStringLiteral("performance")}, DezGlyph::stats, 0xFF0C9A86},
        {{QStringLiteral("trade manager"), QStringLiteral("bot")}, DezGlyph::tradeManager, 0xFF2864ED},
        {{QStringLiteral("terminal")}, DezGlyph::terminal, 0xFF3355DC},
        {{QStringLiteral("research"), QStringLiteral("strategy")}, DezGlyph::research, 0xFF8A52C6},
        {{QStringLiteral("journal")}, DezGlyph::journal, 0xFFCF8410},
        {{QStringLiteral("p&l calendar")}, DezGlyph::pnlCalendar, 0xFF0A8BA3},
        {{QStringLiteral("calendar")}, DezGlyph::calendar, 0xFFD84A62},
        {{QStringLiteral("position")}, DezGlyph::positions, 0xFF4A69D2},
        {{QStringLiteral("my account"), QStringLiteral("profile")}, DezGlyph::profile, 0xFF566074},
        {{QStringLiteral("account")}, DezGlyph::accounts, 0xFF1C9652},
        {{QStringLiteral("affiliate")}, DezGlyph::affiliates, 0xFFD0457F},
        {{QStringLiteral("scale")}, DezGlyph::scaleUp, 0xFF0A8BA3},
        {{QStringLiteral("assistant")}, DezGlyph::assistant, 0xFF6A58E0},
        {{QStringLiteral("mt5"), QStringLiteral("connection")}, DezGlyph::connection, 0xFF566074},
        {{QStringLiteral("billing"), QStringLiteral("plans")}, DezGlyph::billing, 0xFFBD8408},
        {{QStringLiteral("feed")}, DezGlyph::feed, 0xFFE2622A},
        {{QStringLiteral("chat")}, DezGlyph::chat, 0xFFD0457F},
        {{QStringLiteral("feature")}, DezGlyph::features, 0xFF4A5FC9},
    };
    return rules;
}

// Moves the HSL lightness by delta and keeps hue, saturation and alpha. The result is clamped:
// 0.95 with a delta of 0.09 gives 1.0, not 1.04.
QColor shiftedLightness(QColor c, double delta)
{
    const QColor hsl = c.toHsl();
    // Greys have no hue and report -1. Zero does as well, because their saturation is zero.
    const float hue = hsl.hslHueF() < 0 ? 0.0f : hsl.hslHueF();
    const float lightness = float(std::clamp(double(hsl.lightnessF()) + delta, 0.0, 1.0));
    return QColor::fromHslF(hue, hsl.hslSaturationF(), lightness, hsl.alphaF());
}

// A rounded square whose corners blend into the edges without a visible join: each corner is a
// cubic whose two control points sit on the corner itself.
QPainterPath squircle(const QRectF &r, double radius)
{
    // Limited to half the short side, or the corners would overlap. The tiles ask for 0.62 of the
    // side and so always reach this limit: at 40 px, 24.8 becomes 20 and a square tile has no
    // straight edge left.
    const double k = std::min(radius, std::min(r.width(), r.height()) / 2);
    QPainterPath p;
    p.moveTo(r.left(), r.top() + k);
    p.cubicTo(r.topLeft(), r.topLeft(), QPointF(r.left() + k, r.top()));
    p.lineTo(r.right() - k, r.top());
    p.cubicTo(r.topRight(), r.topRight(), QPointF(r.right(), r.top() + k));
    p.lineTo(r.right(), r.bottom() - k);
    p.cubicTo(r.bottomRight(), r.bottomRight(), QPointF(r.right() - k, r.bottom()));
    p.lineTo(r.left() + k, r.bottom());
    p.cubicTo(r.bottomLeft(), r.bottomLeft(), QPointF(r.left(), r.bottom() - k));
    p.closeSubpath();
    return p;
}

// A four-pointed star with tips at distance r. The control points lie just 0.2 r from the centre
// on each axis, which bends the sides inwards; for r = 7.5 that is 1.5.
QPainterPath spark(double x, double y, double r)
{
    QPainterPath p;
    const double c = 0.2 * r;
    p.moveTo(x, y - r);
    p.quadTo(x + c, y - c, x + r, y);
    p.quadTo(x + c, y + c, x, y + r);
    p.quadTo(x - c, y + c, x - r, y);
    p.quadTo(x - c, y - c, x, y - r);
    p.closeSubpath();
    return p;
}

// Drawing helpers for the glyphs, in grid units. Each helper sets the pen it needs, and those that
// draw shapes set the brush too, so calls can be reordered without one inheriting the other's
// style. The painter is held by reference and must outlive the object.
struct Figure {
    QPainter &p;
    QColor dark;
    const QColor white{Qt::white};
    // White at alpha 117. It is translucent, so overlapping soft shapes show a brighter patch
    // where they meet.
    const QColor soft{255, 255, 255, int(std::round(0.46 * 255))};

    void fillRound(double x, double y, double w, double h, double r, QColor c)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(x, y, w, h), r, r);
    }
    void strokeRound(double x, double y, double w, double h, double r, QColor c, double width)
    {
        p.setPen(pen(c, width));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(x, y, w, h), r, r);
    }
    void circle(double x, double y, double r, QColor c)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(x, y), r, r);
    }
    void ring(double x, double y, double r, QColor c, double width)
    {
        p.setPen(pen(c, width));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(x, y), r, r);
    }
    void line(double x1, double y1, double x2, double y2, QColor c, double width)
    {
        p.setPen(pen(c, width));
        p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    void fillPath(const QPainterPath &path, QColor c)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(path);
    }
    void strokePath(const QPainterPath &path, QColor c, double width)
    {
        p.setPen(pen(c, width));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    // Round caps reach half the pen width past the end points: a line of width 2 ending at y = 21
    // is drawn to y = 22.
    static QPen pen(QColor c, double width)
    {
        QPen pen(c, width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    }
    // The body shared by both calendar glyphs; each draws its own marks on top of it.
    void calendarSheet()
    {
        fillRound(3.5, 5, 17, 15.5, 2.5, soft);
        QPainterPath band;
        band.addRoundedRect(QRectF(3.5, 5, 17, 9), 2.5, 2.5);
        QPainterPath lower;
        lower.addRect(QRectF(3.5, 9.5, 17, 10));
        // Cutting away everything from y = 9.5 down leaves a band from 5 to 9.5 that is rounded at
        // the top and straight below.
        fillPath(band.subtracted(lower), white);
        line(8, 3, 8, 6.5, white, 2);
        line(16, 3, 16, 6.5, white, 2);
    }
    // Only the shoulders: a dome from the two bottom corners up to the middle of the top. Callers
    // add the head as a circle.
    QPainterPath person(double cx, double top, double halfWidth, double bottom)
    {
        QPainterPath body;
        body.moveTo(cx - halfWidth, bottom);
        body.quadTo(cx - halfWidth, top, cx, top);
        body.quadTo(cx + halfWidth, top, cx + halfWidth, bottom);
        body.closeSubpath();
        return body;
    }
};

} // namespace

// The names are looked up by the enum's number, so the table must hold one for every DezGlyph
// value in the same order. Adding a glyph in the middle of the enum means adding its name at the
// same place here.
QString dezGlyphText(DezGlyph glyph)
{
    static const char *const names[] = {
        "history", "stats", "tradeManager", "orderFlow", "terminal", "research", "journal", "accounts",
        "calendar", "pnlCalendar", "positions", "affiliates", "scaleUp", "assistant", "connection", "billing",
        "profile", "feed", "chat", "features", "fund", "academy",
    };
    return QStringLiteral("DezGlyph.") + QString::fromLatin1(names[int(glyph)]);
}

// Matches keywords anywhere in the title, not just whole words: "Robots" contains "bot" and gives
// tradeManager. An empty or unknown title gives no glyph.
std::optional<DezGlyph> dezGlyphFor(const QString &title)
{
    const QString lower = title.toLower();
    for (const GlyphRule &rule : glyphRules()) {
        for (const QString &keyword : rule.keywords) {
            if (lower.contains(keyword))
                return rule.glyph;
        }
    }
    return std::nullopt;
}

// Takes the colour from the same table that chose the glyph. No glyph, or one without a rule,
// falls back to the accent blue.
QColor dezGlyphColor(std::optional<DezGlyph> glyph)
{
    if (glyph) {
        for (const GlyphRule &rule : glyphRules()) {
            if (rule.glyph == *glyph)
                return argb(rule.colour);
        }
    }
    return argb(tone::accentBlue);
}

QImage dezIconTileShadow(QSizeF size, QColor base, bool strongShadow, qreal dpr)
{
    // The same few tiles are painted again at every opening of a menu or list, and the blur cost
    // more than the rest of the tile: each shadow is made once.
    using Key = std::tuple<double, double, QRgb, bool, qreal>;
    // One cache per thread, so no lock is needed.
    thread_local std::map<Key, QImage> made;
    // Everything that changes the pixels has to be in the key, the pixel ratio included, or a
    // window on a sharper screen would get a blurry image made for another.
    const Key key{size.width(), size.height(), base.rgba(), strongShadow, dpr};
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    const double s = std::min(size.width(), size.height());
    const QColor darkTone = shiftedLightness(base, -0.07);
    const double sigma = 0.11 * s;
    // A Gaussian has all but faded at three sigmas, so this margin keeps the blur from being cut
    // off. For a 40 px tile sigma is 4.4 and the margin 14, which makes the image 68 px wide
    // before the pixel ratio.
    const int margin = int(std::ceil(3 * sigma));
    QImage shadow((QSizeF(size.width() + 2 * margin, size.height() + 2 * margin) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so that the painter below works in logical units at any pixel ratio.
    shadow.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels until it is filled.
    shadow.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // blur reads it.
        QPainter sp(&shadow);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.translate(margin, margin);
        sp.fillPath(squircle(QRectF(QPointF(0, 0), size), 0.62 * s), withOpacity(darkTone, strongShadow ? 0.50 : 0.32));
    }
    // Keeps the cache bounded by dropping it whole at 128 entries. This comes before the new entry
    // is added, so the one being returned is never cleared.
    if (made.size() >= 128)
        made.clear();
    return made.emplace(key, blurImage(shadow, sigma)).first->second;
}

// Paints from the back forwards: shadow, body, gloss, rim. The tile's top left corner is at the
// painter's origin. The dark tone is returned so that the glyph can use it for details that should
// look cut out of the tile.
QColor paintDezIconTile(QPainter &painter, QSizeF size, QColor base, bool strongShadow, bool withShadow)
{
    const double s = std::min(size.width(), size.height());
    const QColor light = shiftedLightness(base, 0.09);
    const QColor darkTone = shiftedLightness(base, -0.07);
    const QRectF area(QPointF(0, 0), size);
    const QPainterPath outline = squircle(area, 0.62 * s);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Shadow: the outline moved down, filled with the dark tone and blurred.
    const int margin = int(std::ceil(3 * 0.11 * s));
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (withShadow)
        painter.drawImage(QPointF(-margin, -margin + 0.08 * s), dezIconTileShadow(size, base, strongShadow, dpr));

    QLinearGradient body(area.topLeft(), area.bottomLeft());
    body.setColorAt(0, light);
    body.setColorAt(1, darkTone);
    painter.fillPath(outline, body);

    // The clip is meant for the gloss alone. Were it still set at the rim, the outer half of that
    // stroke would be cut off.
    painter.save();
    painter.setClipPath(outline);
    // A sheen over the upper 52 percent that fades to nothing at its lower edge, so no line shows
    // where it ends.
    const QRectF glossArea(0, 0, size.width(), 0.52 * size.height());
    QLinearGradient gloss(glossArea.topLeft(), glossArea.bottomLeft());
    gloss.setColorAt(0, withOpacity(Qt::white, 0.20));
    gloss.setColorAt(1, withOpacity(Qt::white, 0.0));
    painter.fillRect(glossArea, gloss);
    painter.restore();

    painter.setPen(QPen(withOpacity(Qt::white, 0.16), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
    return darkTone;
}

QPainterPath dezIconStar(double x, double y, double r)
{
    return spark(x, y, r);
}

// Lets the callback draw in a 24 by 24 grid whose centre (12, 12) falls on the middle of the tile.
// The grid covers 0.54 of the short side: at 40 px that is 21.6 px, or 0.9 px per unit. The three
// transforms depend on their order. Whatever the callback changes on the painter is undone
// afterwards.
void paintOnDezIconGrid(QPainter &painter, QSizeF size, const std::function<void(QPainter &)> &paint)
{
    const double s = std::min(size.width(), size.height());
    const double unit = 0.54 * s / 24;
    painter.save();
    painter.translate(size.width() / 2, size.height() / 2);
    painter.scale(unit, unit);
    painter.translate(-12, -12);
    paint(painter);
    painter.restore();
}

// Expects a painter already on the 24-unit grid and does not restore its state; paintOnDezIconGrid
// does both. Within a case the order of calls is the stacking order. There is no default, so a
// glyph without a case draws nothing.
void paintDezGlyphFigure(QPainter &painter, DezGlyph glyph, QColor darkTone)
{
    painter.setRenderHint(QPainter::Antialiasing);
    Figure f{painter, darkTone};
    const QColor W = f.white;
    const QColor S = f.soft;
    switch (glyph) {
    case DezGlyph::orderFlow: {
        // Bar heights, each centred on y = 12. The two tallest, 14 and 20, are drawn in full
        // white; the one of 20 runs from 2 to 22.
        const double heights[] = {6, 14, 20, 11, 5};
        for (int i = 0; i < 5; ++i) {
            const double x = 4 + 4 * i;
            f.line(x, 12 - heights[i] / 2, x, 12 + heights[i] / 2, i == 1 || i == 2 ? W : S, 2.2);
        }
        break;
    }
    case DezGlyph::fund:
        f.fillRound(4, 3.5, 16, 15.5, 2.5, S);
        f.strokeRound(4, 3.5, 16, 15.5, 2.5, W, 1.8);
        f.line(7.5, 19.5, 7.5, 21, W, 2);
        f.line(16.5, 19.5, 16.5, 21, W, 2);
        f.circle(12, 11.25, 3.2, W);
        // The tile's dark tone on the white disc reads as a hole. The sliders and the wallet below
        // use the same trick.
        f.circle(12, 11.25, 1.1, darkTone);
        f.line(12, 5.6, 12, 6.6, W, 1.8);
        f.line(12, 15.9, 12, 16.9, W, 1.8);
        f.line(6.35, 11.25, 7.35, 11.25, W, 1.8);
        f.line(16.65, 11.25, 17.65, 11.25, W, 1.8);
        break;
    case DezGlyph::academy:
        f.fillRound(3, 5, 8.2, 14, 1.5, S);
        f.fillRound(12.8, 5, 8.2, 14, 1.5, S);
        f.strokeRound(3, 5, 8.2, 14, 1.5, W, 1.8);
        f.strokeRound(12.8, 5, 8.2, 14, 1.5, W, 1.8);
        f.line(12, 4.5, 12, 19.5, W, 2);
        for (double y : {9.0, 12.0, 15.0}) {
            f.line(5.4, y, 8.8, y, W, 1.8);
            f.line(15.2, y, 18.6, y, W, 1.8);
        }
        break;
    case DezGlyph::history:
        f.circle(12, 12, 8.5, S);
        f.ring(12, 12, 8.5, W, 2);
        f.line(12, 12, 12, 7, W, 2.2);
        f.line(12, 12, 15.5, 14, W, 2.2);
        break;
    case DezGlyph::stats:
        f.fillRound(4, 13, 4, 7, 1.6, S);
        f.fillRound(10, 9, 4, 11, 1.6, S);
        f.fillRound(16, 4, 4, 16, 1.6, W);
        break;
    case DezGlyph::tradeManager: {
        const double ys[] = {6, 12, 18};
        // Where the knob sits on each of the three slider tracks.
        const double knobs[] = {8, 16, 11};
        for (int i = 0; i < 3; ++i) {
            f.line(3.5, ys[i], 20.5, ys[i], S, 2.2);
            f.circle(knobs[i], ys[i], 2.6, W);
            f.circle(knobs[i], ys[i], 0.9, darkTone);
        }
        break;
    }
    case DezGlyph::terminal:
        f.line(8, 7, 8, 21, S, 1.8);
        // An opaque tint in place of the soft white, which would let the line drawn just before
        // show through the body.
        f.fillRound(5.5, 10.5, 5, 6.5, 1, argb(0xFFB9C6F5));
        f.line(16, 3, 16, 18, W, 1.8);
        f.fillRound(13.5, 5, 5, 9.5, 1, W);
        break;
    case DezGlyph::research: {
        QPainterPath lower;
        // The liquid's upper edge must end on the flask's slanted sides. These run from (9.5, 9)
        // to (4.5, 18.5), so at y = 13 the left one is at 9.5 - 5 * 4 / 9.5 = 7.39, and the right
        // one mirrors it at 16.61. A change to either outline needs these recomputed.
        lower.moveTo(7.39, 13);
        lower.lineTo(16.61, 13);
        lower.lineTo(19.5, 18.5);
        lower.quadTo(20.2, 20.5, 18, 20.5);
        lower.lineTo(6, 20.5);
        lower.quadTo(3.8, 20.5, 4.5, 18.5);
        lower.closeSubpath();
        f.fillPath(lower, S);
        // The path stays open at the neck; the wider line after it draws the lip across the gap.
        QPainterPath flask;
        flask.moveTo(9.5, 3.5);
        flask.lineTo(9.5, 9);
        flask.lineTo(4.5, 18.5);
        flask.quadTo(3.8, 20.5, 6, 20.5);
        flask.lineTo(18, 20.5);
        flask.quadTo(20.2, 20.5, 19.5, 18.5);
        flask.lineTo(14.5, 9);
        flask.lineTo(14.5, 3.5);
        f.strokePath(flask, W, 1.8);
        f.line(8, 3.5, 16, 3.5, W, 2.2);
        break;
    }
    case DezGlyph::journal:
        f.fillRound(5, 3, 14, 18, 2.5, S);
        f.line(8.5, 8, 15.5, 8, W, 2);
        f.line(8.5, 12, 15.5, 12, W, 2);
        f.line(8.5, 16, 12.5, 16, W, 2);
        break;
    case DezGlyph::pnlCalendar:
        f.calendarSheet();
        // The three bars differ in height but all stand on y = 18.
        f.fillRound(6.6, 14, 2.6, 4, 1, W);
        f.fillRound(10.7, 11.5, 2.6, 6.5, 1, W);
        f.fillRound(14.8, 13, 2.6, 5, 1, W);
        break;
    case DezGlyph::calendar:
        f.calendarSheet();
        for (double x : {8.0, 12.0, 16.0})
            f.circle(x, 13, 1.3, W);
        for (double x : {8.0, 12.0})
            f.circle(x, 17, 1.3, W);
        break;
    case DezGlyph::positions:
        f.fillRound(4, 4, 16, 4.5, 2, S);
        f.fillRound(4, 9.75, 16, 4.5, 2, W);
        f.fillRound(4, 15.5, 16, 4.5, 2, S);
        break;
    case DezGlyph::profile:
        f.fillPath(f.person(12, 14, 7, 20.5), S);
        f.circle(12, 8.5, 3.8, W);
        break;
    case DezGlyph::accounts:
        f.fillRound(3.5, 7, 17, 13, 2.5, S);
        f.fillRound(5, 4.5, 13, 3.2, 1.6, W);
        f.fillRound(14, 11.5, 7, 5, 1.5, W);
        f.circle(17, 14, 1, darkTone);
        break;
    case DezGlyph::affiliates:
        f.fillPath(f.person(15.5, 13, 5, 18.5), S);
        f.circle(15.5, 8, 3, S);
        // The front person comes second, so that the white covers the soft one behind.
        f.fillPath(f.person(9.5, 14.5, 6, 20.5), W);
        f.circle(9.5, 9.5, 3.3, W);
        break;
    case DezGlyph::scaleUp:
        f.fillRound(4, 14, 3.6, 6, 1.4, S);
        f.fillRound(9.2, 11, 3.6, 9, 1.4, S);
        f.fillRound(14.4, 8, 3.6, 12, 1.4, W);
        f.line(4.5, 9.5, 19, 3.5, W, 2);
        // Both strokes start at the arrow's tip (19, 3.5), where the rising line ends.
        f.line(19, 3.5, 15, 3.5, W, 2);
        f.line(19, 3.5, 19, 7.5, W, 2);
        break;
    case DezGlyph::assistant:
        f.fillPath(spark(10, 13.5, 7.5), W);
        f.fillPath(spark(18, 6, 3.5), S);
        break;
    case DezGlyph::connection:
        // The two links overlap between x = 9.5 and 14.5, the white one on top.
        f.strokeRound(2.5, 8.5, 12, 7, 3.5, S, 2.2);
        f.strokeRound(9.5, 8.5, 12, 7, 3.5, W, 2.2);
        break;
    case DezGlyph::billing:
        f.fillRound(2.5, 5.5, 19, 13, 2.5, S);
        f.fillRound(2.5, 8.5, 19, 3, 0, W);
        f.fillRound(5, 14, 5, 2.4, 1, W);
        break;
    case DezGlyph::feed: {
        f.fillRound(7, 3, 13.5, 12.5, 2.5, S);
        f.fillRound(3.5, 7.5, 13.5, 11, 2.5, W);
        QPainterPath tail;
        // Starts at y = 18, inside the card that ends at 18.5, so no gap shows. Both are opaque
        // white, so the overlap is invisible.
        tail.moveTo(5, 18);
        tail.lineTo(5, 21.5);
        tail.lineTo(8.5, 18);
        tail.closeSubpath();
        f.fillPath(tail, W);
        break;
    }
    case DezGlyph::chat: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
        QPainterPath tail;
        tail.moveTo(6, 16);
        tail.lineTo(5, 20.5);
        tail.lineTo(10.5, 16.5);
        tail.closeSubpath();
        // Joined into one path before filling. The soft white is translucent, and two separate
        // fills would leave a brighter patch where the tail overlaps the bubble.
        f.fillPath(bubble.united(tail), S);
        for (double x : {8.0, 12.0, 16.0})
            f.circle(x, 10.5, 1.4, W);
        break;
    }
    case DezGlyph::features:
        f.fillRound(4, 4, 7, 7, 2, W);
        f.fillRound(13, 4, 7, 7, 2, S);
        f.fillRound(4, 13, 7, 7, 2, S);
        f.fillRound(13, 13, 7, 7, 2, W);
        break;
    }
}

// The glyph is chosen from the title once, here. The fallback icon and its font are used only if
// no keyword matches.
FeatureIcon::FeatureIcon(const QString &title, char32_t fallbackIcon, double size, QWidget *parent, IconFont fallbackFont)
    : QWidget(parent)
    , m_glyph(dezGlyphFor(title))
    , m_fallback(fallbackIcon)
    , m_fallbackFont(fallbackFont)
    , m_size(size)
{
    // sizeHint() reads m_size, which the initialiser list has already set.
    setFixedSize(sizeHint());
    setAccessibleName(title);
}

QSize FeatureIcon::sizeHint() const
{
    // Rounds up, so a fractional size such as 30.5 gets 31 px and is not clipped.
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

FeatureIcon::~FeatureIcon()
{
    // The shadow is a sibling, not a child, so Qt does not delete it with the icon. If the shared
    // parent removed it first, the pointer is null and deleting it does nothing.
    delete m_shadow.data();
}

bool FeatureIcon::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    // These events change where the icon stands, whether it shows or what it is stacked with, and
    // the separate shadow widget has to keep up with each of them.
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        followShadow();
        break;
    default:
        break;
    }
    return handled;
}

// For an icon inside a wrapper: the shadow then stands under the anchor, not under the icon
// itself. Null goes back to the icon.
void FeatureIcon::setShadowAnchor(QWidget *anchor)
{
    m_shadowAnchor = anchor;
    followShadow();
}

// Creates the shadow on first need and then only realigns it, so it can be called as often as
// events arrive.
void FeatureIcon::followShadow()
{
    // Without a parent there is nowhere to put a sibling. paintEvent sees that the shadow is
    // missing and paints it inside the icon's own square.
    if (!parentWidget()) {
        delete m_shadow.data();
        return;
    }
    if (!m_shadow) {
        // The blurred tile below the icon, reaching three sigmas past it and its drop further down.
        const double s = m_size;
        const int margin = int(std::ceil(3 * 0.11 * s));
        // The drop is added below only. A 40 px icon gets 14 px on three sides and 14 + 4 = 18 at
        // the bottom.
        const int drop = int(std::ceil(0.08 * s));
        // The paint callback belongs to another widget and may run when the icon is gone, so it
        // holds a guarded pointer and checks it.
        QPointer<FeatureIcon> icon(this);
        m_shadow = new KitShadow(this, QMargins(margin, margin, margin, margin + drop), [icon, s](QPainter &painter, const QRectF &box) {
            if (!icon)
                return;
            const int reach = int(std::ceil(3 * 0.11 * s));
            painter.drawImage(box.topLeft() + QPointF(-reach, -reach + 0.08 * s),
                              dezIconTileShadow(QSizeF(s, s), icon->tileColour(), dezThemeOf(icon).dark,
                                                painter.device()->devicePixelRatioF()));
        });
    }
    // Set on every call, because the anchor can change after the shadow was made, and before
    // follow(), which places the shadow by it.
    m_shadow->setAnchor(m_shadowAnchor ? m_shadowAnchor.data() : this);
    m_shadow->follow();
}

// This form includes the shadow, for callers that paint the icon with a painter of their own.
void FeatureIcon::paintIcon(QPainter &painter) const
{
    paintIcon(painter, true);
}

// Theme and tile colour are read at each painting, so a theme change needs no more than a repaint.
// In the dark theme the shadow is the stronger one.
void FeatureIcon::paintIcon(QPainter &painter, bool withShadow) const
{
    const bool dark = dezThemeOf(this).dark;
    const QSizeF area(m_size, m_size);
    const QColor darkTone = paintDezIconTile(painter, area, tileColour(), dark, withShadow);
    if (m_glyph) {
        const DezGlyph glyph = *m_glyph;
        paintOnDezIconGrid(painter, area, [glyph, darkTone](QPainter &p) { paintDezGlyphFigure(p, glyph, darkTone); });
    } else {
        // No glyph matched: the fallback character is drawn in white at half the tile's size.
        paintGlyph(painter, QRectF(QPointF(0, 0), area), m_fallback, m_size / 2, Qt::white, m_fallbackFont);
    }
}

void FeatureIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The sibling underneath has drawn the shadow, past this square too.
    paintIcon(painter, !m_shadow);
}

// The mark is 0.46 of the icon's size and sticks out past its lower right corner by 0.12. For 40
// px the mark is 18.4 wide and covers 26.4 to 44.8 on both axes.
QRectF lockMarkRect(double size)
{
    const double m = 0.46 * size;
    const double far = size + 0.12 * size;
    return QRectF(far - m, far - m, m, m);
}

// Draws the disc, its ring and the padlock into rect, which should be square, as only its width
// sets the scale.
void paintLockMark(QPainter &painter, const QRectF &rect, QColor disc, QColor ring, QColor padlock)
{
    const double m = rect.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(rect);
    painter.setPen(QPen(ring, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a unit less than the disc's radius, so that the ring's 1 px stroke stays inside the
    // disc.
    painter.drawEllipse(rect.center(), m / 2 - 0.5, m / 2 - 0.5);
    painter.translate(rect.topLeft());
    // From here on the mark is a 20 by 20 grid, whatever its real size.
    painter.scale(m / 20, m / 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(padlock);
    painter.drawRoundedRect(QRectF(QPointF(6, 9.2), QPointF(14, 15.2)), 1.5, 1.5);
    QPainterPath shackle;
    // The legs begin at 9.4, just below the body's top edge at 9.2, so that no gap opens between
    // them.
    shackle.moveTo(7.6, 9.4);
    shackle.lineTo(7.6, 7.4);
    // A half circle of radius 2.4 around (10, 7.4). It starts at the left, and the negative sweep
    // takes it clockwise over the top to the right leg.
    shackle.arcTo(QRectF(10 - 2.4, 7.4 - 2.4, 4.8, 4.8), 180, -180);
    shackle.lineTo(12.4, 9.4);
    QPen pen(padlock, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shackle);
    painter.restore();
}

namespace {

// Keeps the exact fractional rectangle beside the widget's whole-pixel geometry, so rounding does
// not move or distort the mark.
class LockMark : public QWidget {
public:
    LockMark(QRectF exact, QWidget *parent) : QWidget(parent), m_exact(exact)
    {
        setObjectName(QStringLiteral("feature-lock-mark"));
        // The smallest whole-pixel rectangle around the mark: 26.4 to 44.8 becomes 26 to 45.
        setGeometry(exact.toAlignedRect());
    }
    QRectF exactRect() const { return m_exact; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DezTheme &theme = dezThemeOf(this);
        QPainter p(this);
        // Turns parent coordinates into the widget's own: with the widget at 26, the mark is drawn
        // from 0.4.
        paintLockMark(p, m_exact.translated(-QPointF(pos())), theme.surface(), theme.outlineColour(), theme.textColour());
    }

private:
    QRectF m_exact;
};

} // namespace

LockedFeatureIcon::LockedFeatureIcon(const QString &title, char32_t icon, double size, bool locked, QWidget *parent)
    : QWidget(parent)
    , m_locked(locked)
{
    m_icon = new FeatureIcon(title, icon, size, this);
    m_icon->move(0, 0);
    // The icon's shadow falls past this wrapper's box: it stands under the wrapper, not in it.
    m_icon->setShadowAnchor(this);
    if (!locked) {
        // Without a mark the wrapper is exactly as large as the icon.
        setFixedSize(m_icon->size());
        return;
    }
    const QRectF markRect = lockMarkRect(size);
    // Children are clipped to their parent, so the wrapper has to grow to hold the part of the
    // mark that sticks out: 44.8 gives 45 px for a 40 px icon.
    const int outer = int(std::ceil(markRect.right()));
    setFixedSize(outer, outer);
    // Made after the icon, which puts it above the icon in the stacking order.
    m_mark = new LockMark(markRect, this);
}

} // namespace dez

#include "moc_feature_icons.cpp"
