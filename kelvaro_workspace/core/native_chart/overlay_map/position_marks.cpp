/*
 * Works out where the levels of open positions lie on a chart and turns them into line overlays,
 * price tags, money estimates and a price band. Lines and tags both take their price from
 * positionChartPrice and ask for placeholders only for the first position, so a tag and its line
 * agree. A level of 0 or below counts as not set throughout. Nothing is kept between calls; the
 * result follows from the JSON positions and the geometry passed in.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/position_marks.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_text.h"

#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>

#include <array>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
// Matches the lower-case spelling only; any other value, or none, is handled as a sell.
bool buy(const QJsonObject &position) { return position.value(u"side").toString() == u"buy"; }

// Makes a level of 0 the same as a missing one, so callers need a single test for "not set".
std::optional<double> above0(const QJsonValue &value)
{
    const auto n = number(value);
    return n && *n > 0 ? n : std::nullopt;
}

struct Level {
    QStringView field;
    QStringView colour;
    QStringView name; // in a tag
};
// The order matters to paintPositionTags: the entry comes first and claims its place before the
// two protection levels, which are dropped if they come too close. The entry has no name because
// its tag shows side and volume instead.
constexpr std::array<Level, 3> kLevels{{{u"openPrice", u"#3987ef", u""},
                                        {u"stopLoss", u"#da5474", u"SL"},
                                        {u"takeProfit", u"#12a58b", u"TP"}}};
constexpr qsizetype kLinedPositions = 25;
constexpr qsizetype kTaggedPositions = 3;


// Gives "+12.50 USD" for 12.5 and "+0.00 USD" for zero; a negative amount brings its own sign. No
// money gives an empty string, which the tag code uses as the sign to show the price instead.
QString moneyText(std::optional<double> money, const QJsonObject &position)
{
    if (!money)
        return QString();
    return (*money >= 0 ? QStringLiteral("+") : QString()) + QString::number(*money, 'f', 2) + u' '
           + textValue(position.value(u"currency"));
}
} // namespace

std::optional<double> positionChartPrice(const QJsonObject &position, QStringView level, bool placeholder, double min,
                                         double max)
{
    if (const auto own = above0(position.value(level)))
        return own;
    const auto entry = above0(position.value(u"openPrice"));
    if (!placeholder || level == u"openPrice" || !entry)
        return std::nullopt;
    // With a band of 100 to 200 and an entry at 150 the distance is max(12, 0.0225) = 12. The
    // second term takes over once the band is narrower than 0.1875, so the proposed level does not
    // fall onto the entry.
    const double distance = std::max(0.12 * (max - min), 0.00015 * *entry);
    // True for a buy's take-profit and for a sell's stop-loss: in the sell's case both sides of
    // the comparison are false, hence equal.
    const bool higher = (level == u"takeProfit") == buy(position);
    // In a wide band the lower level can come out at 0 or below, for example 1 - 2.4 for an entry
    // of 1 in a band 20 high; both callers skip such prices.
    return higher ? *entry + distance : *entry - distance;
}

std::optional<double> positionProtectionPnl(const QJsonObject &position, double price)
{
    const auto tick = number(position.value(u"tickSize"));
    const auto entry = number(position.value(u"openPrice"));
    const auto volume = number(position.value(u"volume"));
    const QJsonValue currency = position.value(u"currency");
    // Two missing currencies would compare as equal, so undefined and null have to be ruled out
    // before the comparison.
    if (!tick || *tick <= 0 || !entry || !volume || currency.isUndefined() || currency.isNull()
        || currency != position.value(u"tickValueCurrency"))
        return std::nullopt;
    const double move = buy(position) ? price - *entry : *entry - price;
    // Gains and losses may have different tick values; no move at all uses the one for profit.
    const auto tickValue = number(position.value(move >= 0 ? u"profitTickValue" : u"lossTickValue"));
    if (!tickValue || *tickValue <= 0)
        return std::nullopt;
    // A buy of 0.5 from 150 to 138 with a tick size of 0.001 and a loss tick value of 0.5 gives
    // -12 / 0.001 × 0.5 × 0.5 = -3000.
    const double money = move / *tick * *tickValue * *volume;
    return std::isfinite(money) ? std::optional<double>(money) : std::nullopt;
}

std::optional<PriceRange> openTradeChartRange(const QList<QJsonObject> &trades, const QList<Bar> &bars)
{
    QList<double> prices;
    for (const QJsonObject &trade : trades) {
        for (QStringView level : {u"openPrice", u"stopLoss", u"takeProfit"}) {
            if (const auto price = above0(trade.value(level)))
                prices.append(*price);
        }
    }
    if (prices.isEmpty())
        return std::nullopt;
    // The first price found, in the order entry, stop-loss, take-profit; it only scales the
    // smallest padding. It is read while the list holds trade prices alone.
    const double reference = prices.first();
    // The signed type lets the difference go below 0 with fewer than 48 bars, and the maximum then
    // starts at the first bar.
    for (qsizetype i = std::max<qsizetype>(bars.size() - 48, 0); i < bars.size(); ++i) {
        // A bar made by hand may carry a price that is not finite; it would spoil the band.
        for (double price : {bars[i].low, bars[i].high}) {
            if (std::isfinite(price))
                prices.append(price);
        }
    }
    const auto [lowest, highest] = std::minmax_element(prices.cbegin(), prices.cend());
    // Prices from 138 to 162 get 24 × 0.18 = 4.32 on each side. A single price of 150 with no bars
    // has no spread and gets 0.0375, so the band does not end up with zero height.
    const double pad = std::max((*highest - *lowest) * 0.18, std::max(std::abs(reference) * 0.00025, 0.00001));
    return PriceRange{*lowest - pad, *highest + pad};
}

QList<QJsonObject> positionLines(const ChartGeometry &geometry, const QList<QJsonObject> &positions)
{
    QList<QJsonObject> lines;
    if (geometry.bars().isEmpty())
        return lines;
    // The one point of each line needs a time, which is why a chart without bars returns early
    // above.
    const double newest = geometry.bars().last().time;
    for (qsizetype i = 0; i < std::min(positions.size(), kLinedPositions); ++i) {
        const QJsonObject &position = positions[i];
        for (const Level &level : kLevels) {
            const auto price = positionChartPrice(position, level.field, i == 0, geometry.min(), geometry.max());
            if (!price || *price <= 0)
                continue;
            // The entry line gets style 0 and the protection lines style 2, which is drawn in
            // dashes.
            const bool entry = level.field == u"openPrice";
            const QString key =
                QStringLiteral("position:") + textValue(position.value(u"ticket")) + u':' + level.field.toString();
            lines.append(QJsonObject{
                {QStringLiteral("key"), key},
                {QStringLiteral("type"), QStringLiteral("horizontal_line")},
                {QStringLiteral("points"),
                 QJsonArray{QJsonObject{{QStringLiteral("time"), newest}, {QStringLiteral("price"), *price}}}},
                {QStringLiteral("properties"), QJsonObject{{QStringLiteral("linecolor"), level.colour.toString()},
                                                           {QStringLiteral("linewidth"), 1},
                                                           {QStringLiteral("linestyle"), entry ? 0 : 2}}}});
        }
    }
    return lines;
}

void paintPositionTags(QPainter &canvas, const ChartGeometry &geometry, const QList<QJsonObject> &positions,
                       int precision, bool dark, const QString &family)
{
    const double width = geometry.width();
    const double height = geometry.height();
    // Heights of the tags drawn so far, across all positions, so earlier positions win over later
    // ones.
    QList<double> drawn;
    for (qsizetype i = 0; i < std::min(positions.size(), kTaggedPositions); ++i) {
        const QJsonObject &position = positions[i];
        for (const Level &level : kLevels) {
            const auto price = positionChartPrice(position, level.field, i == 0, geometry.min(), geometry.max());
            if (!price || *price <= 0)
                continue;
            const double y = geometry.y(*price);
            // The box reaches 13 pixels up and down from y, so a tag that passes keeps at least 3
            // pixels from the top and bottom of the plot.
            if (y < 16 || y > height - 16)
                continue;
            // Boxes are 26 pixels high, so centres 28 apart leave a gap of 2. A dropped tag is not
            // added to the list and blocks nothing after it.
            if (std::any_of(drawn.cbegin(), drawn.cend(), [y](double other) { return std::abs(other - y) < 28; }))
                continue;
            drawn.append(y);

            const bool entry = level.field == u"openPrice";
            const QColor role(level.colour.toString());
            QString text;
            if (entry) {
                const auto profit = number(position.value(u"profit"));
                text = textValue(position.value(u"side")).toUpper() + u' ' + textValue(position.value(u"volume"))
                       + QStringLiteral(" \u00b7 ") + moneyText(profit, position);
            } else {
                const QString money = moneyText(positionProtectionPnl(position, *price), position);
                // The same test as in positionChartPrice: without a value of its own, the price at
                // hand can only be the placeholder.
                const bool proposed = !above0(position.value(level.field));
                text = (proposed ? QStringLiteral("+ Add ") : QString()) + level.name.toString() + u' '
                       + (money.isEmpty() ? QString::number(*price, 'f', precision) : QStringLiteral("est. ") + money)
                       + QStringLiteral("  \u283f");
            }

            // In a plot 736 wide the box runs from 544 to 734. Below a width of 195 the left edge
            // stays at 3.
            const QRectF box(std::max(width - 192, 3.0), y - 13, 190, 26);
            QColor fill = dark ? QColor::fromRgb(0x101A29) : QColor(Qt::white);
            fill.setAlphaF(0.94f);
            QColor outline = role;
            outline.setAlphaF(0.65f);
            // The restore further down keeps the render hint, pen and brush from reaching whatever
            // is painted next.
            canvas.save();
            canvas.setRenderHint(QPainter::Antialiasing);
            QPainterPath rounded;
            rounded.addRoundedRect(box, 8, 8);
            canvas.fillPath(rounded, fill);
            canvas.setPen(QPen(outline, 1));
            canvas.setBrush(Qt::NoBrush);
            canvas.drawPath(rounded);
            canvas.restore();
            // The entry's text gets the smaller number because the divider and the cross take up
            // the right end of its box.
            ChartText(text, role, ChartText::Style{10, 600, 0, 1, true, family}, entry ? 155 : 176)
                .paint(canvas, QPointF(box.left() + 7, y - 7));
            if (entry) {
                QColor divider = role;
                divider.setAlphaF(0.3f);
                canvas.save();
                canvas.setPen(QPen(divider, 0));
                canvas.drawLine(QPointF(width - 25, y - 9), QPointF(width - 25, y + 9));
                canvas.restore();
                ChartText(QStringLiteral("\u00d7"), role, ChartText::Style{16, 400, 0, 1, false, family})
                    .paint(canvas, QPointF(width - 20, y - 10));
            }
        }
    }
}

} // namespace dez
