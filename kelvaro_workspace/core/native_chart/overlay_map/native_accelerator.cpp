/*
 * Recognises accelerator overlays by their key, type and text, and draws them as a card with a
 * small marker. A caption that passes read goes to layOutAcceleratorText, whose measured texts let
 * a caller size the box before paintAcceleratorCard fills it. The paint functions take direction
 * as a factor on vertical offsets: 1 puts the card below its point and -1 above, since y grows
 * downwards. They keep no state of their own and restore the painter's state they change.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/native_accelerator.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/painters/image_blur.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <array>

namespace dez {

std::optional<NativeAcceleratorCaption> NativeAcceleratorCaption::read(const QJsonObject &overlay)
{
    const QString key = textValue(overlay.value(u"key"), QString());
    // Most overlays are turned away before the rest of their map is read.
    if (!key.startsWith(u"velmora"))
        return std::nullopt;
    return read(key, textValue(overlay.value(u"type"), QString()), textValue(overlay.value(u"text"), QString()));
}

// Each step rejects the whole overlay on a mismatch, so a caption is never half filled. The lines
// "BuAx+", "D:+1.2K" and "R:2.5x D:1.1x" under an arrow_up give bullish, sign "+" and detail "Δ
// +1.2K  ·  R 2.5×  ·  Δr 1.1×".
std::optional<NativeAcceleratorCaption> NativeAcceleratorCaption::read(const QString &key, const QString &type,
                                                                       const QString &text)
{
    // Static, so each pattern is built once. The key pattern is tied to the start alone and lets
    // anything follow the colon; the anchored ones must match their whole line.
    static const QRegularExpression keyPattern(QStringLiteral("^velmora(Bull|Bear)Ax:"));
    static const QRegularExpression head(QRegularExpression::anchoredPattern(QStringLiteral("(BuAx|BeAx)([+-])")));
    static const QRegularExpression delta(
        QRegularExpression::anchoredPattern(QStringLiteral("(?:D:|\u0394\\s*)([+-]?\\d+(?:\\.\\d+)?[KM]?)")));
    static const QRegularExpression ratio(QRegularExpression::anchoredPattern(
        QStringLiteral("R:(\\d+(?:\\.\\d+)?)x(?: D:(\\d+(?:\\.\\d+)?)x)?")));
    // Every overlay of a frame is asked: most are turned away before the patterns.
    if (!key.startsWith(u"velmora"))
        return std::nullopt;
    if (!keyPattern.match(key).hasMatch() || (type != u"arrow_up" && type != u"arrow_down"))
        return std::nullopt;
    // The direction comes from the type, and the first line must agree with it: "BeAx+" under an
    // arrow_up is turned away.
    const bool bullish = type == u"arrow_up";
    // Empty parts are kept, so a trailing line break after two good lines makes an empty third
    // one, which fails the ratio pattern.
    const QStringList lines = text.split(u'\n');
    if (lines.size() < 2 || lines.size() > 3)
        return std::nullopt;
    const QRegularExpressionMatch first = head.match(lines[0]);
    if (!first.hasMatch() || (first.captured(1) == u"BuAx") != bullish)
        return std::nullopt;
    const QRegularExpressionMatch second = delta.match(lines[1]);
    if (!second.hasMatch())
        return std::nullopt;
    QStringList parts{QStringLiteral("\u0394 ") + second.captured(1)};
    if (lines.size() == 3) {
        const QRegularExpressionMatch third = ratio.match(lines[2]);
        if (!third.hasMatch())
            return std::nullopt;
        parts.append(QStringLiteral("R ") + third.captured(1) + QStringLiteral("\u00d7"));
        // The second ratio is optional: "R:2.5x" alone matches with group 2 unset, and the detail
        // then ends after R.
        if (third.hasCaptured(2))
            parts.append(QStringLiteral("\u0394r ") + third.captured(2) + QStringLiteral("\u00d7"));
    }
    return NativeAcceleratorCaption{bullish, first.captured(2), parts.join(QStringLiteral("  \u00b7  "))};
}

NativeAcceleratorPalette::NativeAcceleratorPalette(bool bullish, bool dark)
{
    // The arguments run dark before light and bull before bear; swapping two of them still
    // compiles but gives a wrong colour. A dark bearish palette takes the second value of each
    // row.
    const auto pick = [&](QRgb darkBull, QRgb darkBear, QRgb lightBull, QRgb lightBear) {
        return QColor::fromRgb(dark ? (bullish ? darkBull : darkBear) : (bullish ? lightBull : lightBear));
    };
    accent = pick(0x6CE1BB, 0xFF9BAD, 0x086B53, 0xB12E47);
    muted = pick(0xA3C4B9, 0xD4B3BD, 0x366858, 0x8B5260);
    fill = pick(0x132C26, 0x322027, 0xF0FAF6, 0xFFF3F5);
    border = pick(0x315E4E, 0x70404E, 0xADD9C9, 0xEFB6C2);
    marker = pick(0x40C99A, 0xF47690, 0x098667, 0xD3415E);
}

// The palette's colours are fixed into the texts here, so the palette later given to
// paintAcceleratorCard does not recolour them. A maxWidth of 0 means no wrapping. Under a narrow
// one the headline keeps just its first line, while the detail may take up to four.
NativeAcceleratorText layOutAcceleratorText(const NativeAcceleratorCaption &caption, const NativeAcceleratorPalette &palette,
                                            const QString &family, double maxWidth)
{
    const QString headline = (caption.bullish ? QStringLiteral("\u2197 BULL ACCEL") : QStringLiteral("\u2198 BEAR ACCEL"));
    return NativeAcceleratorText{
        ChartText(headline, palette.accent, ChartText::Style{11, 700, 1.3, 1, false, family}, maxWidth),
        ChartText(caption.detail, palette.muted, ChartText::Style{9.5, 400, 1.3, 4, false, family}, maxWidth)};
}

void paintAcceleratorCard(QPainter &canvas, const QRectF &bounds, QPointF anchor, int direction,
                          const NativeAcceleratorPalette &palette, const NativeAcceleratorText &text, const QString &sign)
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(bounds, 6, 6);
    // A soft shadow: the box two pixels down, blurred.
    paintBlurredRoundedRect(canvas, bounds.translated(0, 2), 6, QColor(0, 0, 0, 0x12), 3);
    // Painted after the shadow, so the opaque fill covers its middle and leaves the soft rim
    // outside the box.
    canvas.fillPath(card, palette.fill);
    canvas.setPen(QPen(palette.border, 1));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(card);
    // The connector meets the edge facing the anchor. It starts 9 pixels away from the anchor,
    // where the marker's base lies: with the anchor at y 100, direction 1 and the box top at 120,
    // it runs from 109 to 120.
    const double edge = direction > 0 ? bounds.top() : bounds.bottom();
    canvas.setPen(QPen(palette.border, 1));
    canvas.drawLine(QPointF(anchor.x(), anchor.y() + 9 * direction), QPointF(anchor.x(), edge));
    canvas.restore();

    const QPointF origin = bounds.topLeft() + QPointF(9, 6);
    text.headline.paint(canvas, origin);
    // The detail starts right under the headline's line box, which at size 11 and line height 1.3
    // is 14.3 high.
    text.detail.paint(canvas, origin + QPointF(0, text.headline.height()));

    // Starts 24 pixels from the right edge and is 15 wide, leaving 9 on the right, the same inset
    // as the text has on the left.
    const QRectF badge(bounds.right() - 24, bounds.top() + 6, 15, 14);
    QColor badgeFill = palette.marker;
    badgeFill.setAlphaF(0.14f);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(badge, 3, 3);
    canvas.fillPath(rounded, badgeFill);
    canvas.setFont(ChartText::font(11, 700, text.headline.style().family));
    canvas.setPen(palette.accent);
    canvas.drawText(badge, Qt::AlignCenter, sign);
    canvas.restore();
}

// The tip lies 3 pixels from the point and the base 9, 8 wide. For point (50, 100) and direction
// -1 the tip is at y 97 and the base at 91, from x 46 to 54, so it points down from above.
void paintAcceleratorMarker(QPainter &canvas, QPointF point, int direction, const NativeAcceleratorPalette &palette)
{
    const double d = direction;
    const QPolygonF triangle{QPointF(point.x(), point.y() + 3 * d), QPointF(point.x() - 4, point.y() + 9 * d),
                             QPointF(point.x() + 4, point.y() + 9 * d)};
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(palette.marker);
    canvas.drawPolygon(triangle);
    canvas.restore();
}

} // namespace dez
