/*
 * Turns one chart answer, a JSON object, into a ChartFrame, and throws FormatError at the first
 * part that does not hold. Timeframe and age are tested first, then candles, overlays and shapes
 * in that order. The frame is filled only once all of these have passed, so a caller gets a whole
 * frame or none.
 */
#include "kelvaro_dez_next/terminal/chart_models.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/terminal/terminal_records.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <algorithm>

namespace dez::terminal {

namespace {
// A text of the overlay's list that names a layer: short and without NUL.
void layerName(const QJsonValue &value, qsizetype max)
{
    // An empty text passes; the length counts UTF-16 units.
    if (!value.isString() || value.toString().size() > max || value.toString().contains(QChar(0)))
        throw FormatError(QString());
}
} // namespace

std::optional<Bar> Bar::read(const QJsonObject &map)
{
    const auto time = number(map.value(u"time"));
    const auto open = number(map.value(u"open"));
    const auto high = number(map.value(u"high"));
    const auto low = number(map.value(u"low"));
    const auto close = number(map.value(u"close"));
    const auto volume = number(map.value(u"volume"));
    if (!time || !open || !high || !low || !close || !volume)
        return std::nullopt;
    // The body must lie within the wick: open 2 and close 2 with a high of 1.5 fail. Equal values
    // pass, so a candle without any movement is kept, and so is a volume of 0.
    if (*time <= 0 || *volume < 0 || *low > std::min(*open, *close) || *high < std::max(*open, *close) || *low > *high)
        return std::nullopt;
    return Bar{*time, *open, *high, *low, *close};
}

ChartFrame ChartFrame::parse(const QJsonObject &answer, const QString &timeframe)
{
    checkCurrent(answer, timeframe);
    return read(answer);
}

void ChartFrame::checkCurrent(const QJsonObject &answer, const QString &timeframe)
{
    const QJsonValue answered = answer.value(u"timeframe");
    // A missing timeframe is no string, so it ends in the same sentence as an old answer.
    if (!answered.isString() || answered.toString() != timeframe || !recent(answer.value(u"receivedAt"), 120000))
        throw FormatError(QStringLiteral("Chart history is stale."));
}

ChartFrame ChartFrame::read(const QJsonObject &answer)
{
    const QList<QJsonObject> candles = strict::objects(answer.value(u"candles"), kMaxCandles);
    if (candles.isEmpty())
        throw FormatError(QStringLiteral("No candle history is available."));
    QList<Bar> bars;
    bars.reserve(candles.size());
    for (const QJsonObject &candle : candles) {
        const auto bar = Bar::read(candle);
        // One bad candle refuses the whole answer instead of leaving a gap. Two candles of the
        // same time fail, since ChartGeometry needs strictly increasing times. Bar::read lets a
        // low of 0 or less through; this test does not.
        if (!bar || bar->low <= 0 || (!bars.isEmpty() && bar->time <= bars.last().time)
            || !candle.value(u"complete").isBool())
            throw FormatError(QStringLiteral("Invalid candle history."));
        bars.append(*bar);
    }
    const QList<QJsonObject> overlays = strict::objects(answer.value(u"overlays"), kMaxOverlays);
    for (const QJsonObject &overlay : overlays) {
        layerName(overlay.value(u"key"), 500);
        layerName(overlay.value(u"type"), 40);
        for (const QJsonObject &point : strict::objects(overlay.value(u"points"), 5000)) {
            // The results are dropped: the calls are here to throw on a point out of range, such
            // as one with time 0.
            finite(point.value(u"time"), 1, 1e12);
            finite(point.value(u"price"), 0, 1e12);
        }
        strict::object(overlay.value(u"properties"));
    }
    // The chart card filters the shapes by their group: a malformed list is refused here, not
    // while the card is built.
    if (answer.contains(u"shapes")) {
        // Only a missing list is let through; a map under this key throws even when it is empty.
        for (const QJsonObject &shape : strict::objects(answer.value(u"shapes"), kMaxShapes))
            layerName(shape.value(u"group"), 500);
    }
    ChartFrame frame;
    frame.m_data = answer;
    frame.m_bars = std::move(bars);
    // The compact chart outlines no rectangle.
    frame.m_overlays = dez::readChartOverlays(overlays, false);
    return frame;
}

} // namespace dez::terminal
