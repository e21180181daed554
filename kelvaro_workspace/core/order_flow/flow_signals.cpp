/*
 * Turns order-flow data into signals: the book's lean between bids and asks, large trades from the
 * tape, and big bubbles from a series. JSON input is read through the flow readers into plain
 * numbers first, and the tape rows become FlowTapePrint values before they are grouped. Tape
 * totals are divided by units to compare them in XAU, while flowBigTrades compares bubbles
 * directly in steps. flowLargeBubble gives a size in those same steps.
 */
#include "kelvaro_workspace/core/order_flow/flow_signals.h"

#include "kelvaro_workspace/core/order_flow/flow_readers.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace dez::flow {

namespace {
// The most trades flowBigTrades returns; past this the smallest quantities are dropped.
constexpr int kBigTrades = 120;

// Both flowTapePrint overloads truncate ids and times with flowTruncateOrZero, so a row and its
// separate values agree.
qint64 wholeOrZero(const QJsonValue &value)
{
    return flowTruncateOrZero(flowNum(value));
}
} // namespace

double flowQuantityUnits(const std::optional<QJsonObject> &snapshot)
{
    // A missing snapshot reads as an empty instrument, so it takes the same default step as an
    // absent field.
    const QJsonObject instrument = snapshot ? flowObject(snapshot->value(u"instrument")) : QJsonObject();
    const QJsonValue given = instrument.value(u"quantityStep");
    const QString text = given.isUndefined() || given.isNull() ? QStringLiteral("0.001") : flowText(given);
    bool ok = false;
    double step = text.trimmed().toDouble(&ok);
    // "inf" parses too, and would make every quantity 0 XAU.
    if (!ok || !std::isfinite(step))
        step = 0.001;
    // A step of 0.01 gives 100 units. Zero and negative steps give 1000, which keeps the result
    // above 0 for the division in flowLargeTrades.
    return step > 0 ? 1 / step : 1000;
}

QString flowImbalanceLabel(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("balanced");
    // Rounding comes before the zero test, so -0.004 becomes -0 and reads as balanced, while 0.005
    // becomes 0.5 and rounds away from zero to 1. The clamp keeps the later cast to qint64 in
    // range.
    const double p = std::round(std::clamp(value, -1e6, 1e6) * 100);
    if (p == 0)
        return QStringLiteral("balanced");
    return (p > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(qint64(std::abs(p)))
        + QStringLiteral("% ") + (p > 0 ? QStringLiteral("bids") : QStringLiteral("asks"))
        + QStringLiteral(" heavier");
}

std::optional<double> flowBookImbalance(const QJsonValue &levels)
{
    if (!levels.isArray())
        return std::nullopt;
    double bid = 0;
    double ask = 0;
    for (const QJsonValue &element : levels.toArray()) {
        if (!element.isArray())
            continue;
        const QJsonArray level = element.toArray();
        if (level.size() < 3)
            continue;
        const double quantity = flowNum(level.at(1));
        // A negative quantity would otherwise shrink its side and could push the result outside -1
        // to 1.
        if (quantity <= 0)
            continue;
        const QString side = flowText(level.at(2));
        if (side == u"bid")
            bid += quantity;
        else if (side == u"ask")
            ask += quantity;
    }
    // The negated test refuses a sum that is not a number as well as 0, so the division below has
    // a positive divisor. Bids of 3 and asks of 1 give 2 / 4 = 0.5.
    if (!(bid + ask > 0))
        return std::nullopt;
    return (bid - ask) / (bid + ask);
}

QList<QPair<qint64, double>> flowImbalanceSeries(const std::optional<QJsonObject> &snapshot)
{
    QList<QPair<qint64, double>> points;
    if (!snapshot)
        return points;
    for (const QJsonObject &entry : flowRows(snapshot->value(u"heat"))) {
        // An entry without a usable book is left out rather than added as 0, which would read as a
        // balanced book.
        if (const auto imbalance = flowBookImbalance(entry.value(u"levels")))
            points.append({wholeOrZero(entry.value(u"at")), *imbalance});
    }
    std::stable_sort(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return points;
}

FlowTapePrint flowTapePrint(const QJsonObject &row)
{
    // The id is kept twice: as the number read, for sorting, and as a whole number, for the
    // trade's id set.
    return FlowTapePrint{flowNum(row.value(u"id")), wholeOrZero(row.value(u"id")), wholeOrZero(row.value(u"at")),
                         flowNum(row.value(u"price")), flowNum(row.value(u"quantity")), flowText(row.value(u"side"))};
}

FlowTapePrint flowTapePrint(qint64 id, qint64 at, qint64 price, double quantity, bool buy)
{
    // The id and time pass through double just as numbers read from a row do. An id of
    // 9007199254740993 becomes 9007199254740992 here.
    return FlowTapePrint{double(id), flowTruncateOrZero(double(id)), flowTruncateOrZero(double(at)), double(price),
                         quantity, buy ? QStringLiteral("buy") : QStringLiteral("sell")};
}

QList<FlowLargeTrade> flowLargeTrades(const QList<QJsonObject> &rows, double minimum, double units)
{
    // Checked before the rows are read, so a minimum of 0, below 0 or not a number costs no
    // conversion.
    if (!(minimum > 0))
        return {};
    QList<FlowTapePrint> prints;
    prints.reserve(rows.size());
    for (const QJsonObject &row : rows)
        prints.append(flowTapePrint(row));
    return flowLargeTrades(std::move(prints), minimum, units);
}

QList<FlowLargeTrade> flowLargeTrades(QList<FlowTapePrint> prints, double minimum, double units)
{
    QList<FlowLargeTrade> trades;
    if (!(minimum > 0))
        return trades;
    const auto newerFirst = [](const FlowTapePrint &a, const FlowTapePrint &b) { return a.order > b.order; };
    // The tape comes newest first already; sorting would copy it for nothing.
    if (!std::is_sorted(prints.cbegin(), prints.cend(), newerFirst))
        std::stable_sort(prints.begin(), prints.end(), newerFirst);
    // The inner loop moves i to the start of the next group. It advances at least once because the
    // head matches itself. A print of another time or side ends the group, even if a matching one
    // follows.
    for (qsizetype i = 0; i < prints.size();) {
        const qsizetype first = i;
        // Read in place: most groups are small prints that never become a trade.
        const FlowTapePrint &head = prints.at(i);
        double quantity = 0;
        double notional = 0;
        for (; i < prints.size(); ++i) {
            const FlowTapePrint &print = prints.at(i);
            if (print.at != head.at || print.side != head.side)
                break;
            quantity += print.quantity;
            notional += print.quantity * print.price;
        }
        // The total must be above 0 because the average price divides by it. At 1000 units, three
        // prints of 300 make 0.9 XAU, which reaches a minimum of 0.9.
        if (quantity > 0 && quantity / units >= minimum && (head.side == u"buy" || head.side == u"sell")) {
            // After the sort the head holds the group's highest id, so it names the trade.
            FlowLargeTrade trade{head.id, head.at, notional / quantity, quantity, head.side, {}};
            for (qsizetype k = first; k < i; ++k)
                trade.ids.insert(prints.at(k).id);
            trades.append(std::move(trade));
        }
    }
    return trades;
}

QList<FlowBigTrade> flowBigTrades(const FlowSeries &series, double minimum)
{
    QList<FlowBigTrade> trades;
    if (!(minimum > 0) || std::isinf(minimum))
        return trades;
    for (const auto &[at, bar] : series.bars()) {
        for (const FlowBubble &bubble : bar.bubbles) {
            if (bubble.quantity >= minimum)
                trades.append(FlowBigTrade{bubble.at, bubble.price, bubble.quantity, bubble.buy});
        }
    }
    // Sorted by size only to cut the list, then by time below. The sort is stable, so of equal
    // quantities at the cut the ones met first in the series stay.
    if (trades.size() > kBigTrades) {
        std::stable_sort(trades.begin(), trades.end(),
                         [](const FlowBigTrade &a, const FlowBigTrade &b) { return a.quantity > b.quantity; });
        trades.resize(kBigTrades);
    }
    std::stable_sort(trades.begin(), trades.end(), [](const FlowBigTrade &a, const FlowBigTrade &b) {
        return a.at != b.at ? a.at > b.at : a.price > b.price;
    });
    return trades;
}

double flowLargeBubble(FlowSeries::BarIterator first, FlowSeries::BarIterator end, double threshold, double units)
{
    if (threshold > 0)
        return threshold * units;
    std::vector<double> quantities;
    for (auto it = first; it != end; ++it) {
        for (const FlowBubble &bubble : it->second.bubbles)
            quantities.push_back(bubble.quantity);
    }
    if (quantities.size() < 2)
        return std::numeric_limits<double>::infinity();
    const qsizetype count = qsizetype(quantities.size());
    // About 1.5% of the bubbles, held between 6 and 20: 10 bubbles give 6, 900 give 14 and 2000
    // give 20.
    const qsizetype n = std::clamp<qsizetype>(qsizetype(std::ceil(double(count) * 0.015)), 6, 20);
    // Two places of the sorted order, each found without sorting the rest.
    const auto at = [&quantities](qsizetype index) {
        // This reorders the vector but keeps its values, so the second call still finds the right
        // place. The index must be below the size, which the check for two quantities ensures.
        std::nth_element(quantities.begin(), quantities.begin() + index, quantities.end());
        return quantities[size_t(index)];
    };
    // With fewer than six bubbles count - n is negative, and the smallest quantity is taken
    // instead.
    const double nth = at(std::max<qsizetype>(count - n, 0));
    const double median = at(count / 2);
    return std::max(nth, 4 * median);
}

} // namespace dez::flow
