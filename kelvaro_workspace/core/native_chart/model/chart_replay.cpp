/*
 * Prepares completed candles from a snapshot and replays them one at a time against a single
 * practice position. Reading filters the candles, groups them by bar time and merges each group,
 * noting when each bar was known. A replay starts by selecting a candle; a position then opens at
 * its close, and advancing moves to the next bar before testing stop and target on it. All closing
 * paths go through one exit method, which adds the result to the realized total, so equity is the
 * starting balance plus realized and open results.
 */
#include "kelvaro_workspace/core/native_chart/model/chart_replay.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chart_data/native_chart_interval.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <cmath>
#include <map>

namespace dez {

QString toString(NativeReplaySide side)
{
    return side == NativeReplaySide::buy ? QStringLiteral("NativeReplaySide.buy") : QStringLiteral("NativeReplaySide.sell");
}

QString toString(NativeReplayExit exit)
{
    switch (exit) {
    case NativeReplayExit::market:
        return QStringLiteral("NativeReplayExit.market");
    case NativeReplayExit::stop:
        return QStringLiteral("NativeReplayExit.stop");
    case NativeReplayExit::target:
        return QStringLiteral("NativeReplayExit.target");
    }
    return {};
}

// A sell gains as the price falls: entry 50, price 48 and 100 units give 200.
double NativeReplayPosition::pnl(double price) const
{
    return side == NativeReplaySide::buy ? (price - entry) * quantity : (entry - price) * quantity;
}

namespace {

// The candles sent for one bar time, by the time each was sent: one for most timeframes, the
// parts of a day for daily candles sent at other hours.
using Parts = std::map<double, Bar>;

// Needs at least one part. The map is ordered by sent time, so the first part supplies the open
// and the last one the close.
Bar merged(const Parts &parts, double time)
{
    Bar bar = parts.begin()->second;
    bar.time = time;
    bar.close = parts.rbegin()->second.close;
    // The copied bar already carries the first part's volume, which the loop adds again.
    bar.volume = 0;
    for (const auto &part : parts) {
        bar.high = std::max(bar.high, part.second.high);
        bar.low = std::min(bar.low, part.second.low);
        bar.volume += part.second.volume;
    }
    return bar;
}

} // namespace

NativeReplayCandles nativeReplayCandles(const QJsonObject &snapshot)
{
    const QJsonValue timeframe = snapshot.value(u"timeframe");
    const bool daily = timeframe.isString() && timeframe.toString() == u"D";
    std::map<double, Parts> candles;
    // Taken by value because the time is rewritten below before the bar is read.
    for (QJsonObject candle : objects(snapshot.value(u"candles"))) {
        const QJsonValue complete = candle.value(u"complete");
        const std::optional<double> sent = number(candle.value(u"time"));
        if (!complete.isBool() || !complete.toBool() || !sent)
            continue;
        // Adding half a day before the floor rounds to the nearest midnight: 79200 (22:00) becomes
        // 86400, the next day. Exactly noon also moves forward.
        const double time = daily ? std::floor((*sent + 43200) / 86400) * 86400 : *sent;
        candle.insert(QStringLiteral("time"), time);
        const std::optional<Bar> bar = Bar::read(candle);
        if (!bar)
            continue;
        // A candle sent again with the same time replaces the earlier one.
        candles[time][*sent] = *bar;
    }
    std::optional<int> interval;
    if (timeframe.isString())
        interval = nativeChartIntervalSeconds(timeframe.toString());
    NativeReplayCandles out;
    for (auto it = candles.begin(); it != candles.end(); ++it) {
        out.bars.append(merged(it->second, it->first));
        // Uses the sent times, not the aligned ones. A last candle sent at 7200 with a 3600-second
        // interval is known at 10800; without a known interval, one second is added instead.
        const auto next = std::next(it);
        // Complete once its successor began, or, for the last, once its own interval has run.
        const double known = next != candles.end() ? next->second.begin()->first
                                                   : it->second.rbegin()->first + double(interval.value_or(1));
        out.knownBefore.append(qint64(std::trunc(known)));
    }
    return out;
}

NativeChartReplay::NativeChartReplay(QList<Bar> bars, QList<qint64> knownBefore)
    : m_bars(std::move(bars))
    , m_knownBefore(std::move(knownBefore))
{
    if (m_bars.size() < 2)
        throw NativeChartArgumentError(QStringLiteral("Two completed candles required"));
    if (!m_knownBefore.isEmpty() && m_knownBefore.size() != m_bars.size())
        throw NativeChartArgumentError(QStringLiteral("One known-before time per candle required"));
}

QList<Bar> NativeChartReplay::visible() const
{
    // The index counts from zero, so candle 0 shows one bar.
    return m_current ? m_bars.mid(0, *m_current + 1) : m_bars;
}

// Needs a chosen candle. Callers meet this by holding a position, which cannot open without one,
// and m_current is not cleared afterwards.
double NativeChartReplay::currentClose() const
{
    return m_bars.at(*m_current).close;
}

bool NativeChartReplay::select(int index)
{
    // Checked first, so a bad index leaves the position and the current candle as they were.
    if (index < 0 || index >= m_bars.size())
        return false;
    // Must run before m_current changes, because currentClose() reads it.
    if (m_position)
        exit(NativeReplayExit::market, currentClose());
    m_current = index;
    return true;
}

bool NativeChartReplay::advance()
{
    // False both before a candle is chosen and on the last bar, with nothing changed.
    if (!m_current || *m_current + 1 >= m_bars.size())
        return false;
    m_current = *m_current + 1;
    if (m_position)
        checkExits(m_bars.at(*m_current));
    return true;
}

// A level equal to the reference is refused too. For a buy at 100, a stop of 99 and a target of
// 101 pass; for a sell the sides swap. Absent levels are not checked.
void NativeChartReplay::checkLevels(const NativeReplayPosition &position, double reference) const
{
    const bool buy = position.side == NativeReplaySide::buy;
    if (const auto stop = position.stop) {
        if (!std::isfinite(*stop) || *stop <= 0 || (buy ? *stop >= reference : *stop <= reference))
            throw FormatError(QStringLiteral("Place the stop on the protective side of the current price."));
    }
    if (const auto target = position.target) {
        if (!std::isfinite(*target) || *target <= 0 || (buy ? *target <= reference : *target >= reference))
            throw FormatError(QStringLiteral("Place the target on the profit side of the current price."));
    }
}

void NativeChartReplay::open(NativeReplaySide side, std::optional<double> stop, std::optional<double> target,
                             double quantity)
{
    if (!m_current || m_position)
        throw FormatError(QStringLiteral("Choose a candle and close any practice position first."));
    if (!std::isfinite(quantity) || quantity <= 0 || quantity > 1e9)
        throw FormatError(QStringLiteral("Enter a quantity from above zero through one billion units."));
    // The values follow the field order of the struct: side, quantity, entry, stop, target.
    const NativeReplayPosition position{side, quantity, currentClose(), stop, target};
    checkLevels(position, position.entry);
    // Stored after the checks, so a throw leaves the replay without a position.
    m_position = position;
}

void NativeChartReplay::updateProtection(std::optional<double> stop, std::optional<double> target)
{
    if (!m_position)
        return;
    // Works on a copy so that a refused level keeps the old protection. An empty argument removes
    // that level.
    NativeReplayPosition position = *m_position;
    position.stop = stop;
    position.target = target;
    checkLevels(position, currentClose());
    m_position = position;
}

void NativeChartReplay::close()
{
    if (m_position)
        exit(NativeReplayExit::market, currentClose());
}

void NativeChartReplay::exit(NativeReplayExit reason, double price)
{
    // The result has to be taken before reset() destroys the position.
    const double result = m_position->pnl(price);
    m_position.reset();
    m_realized += result;
    ++m_closedCount;
    m_lastExit = NativeReplayExitRecord{result, price, reason};
}

void NativeChartReplay::checkExits(const Bar &revealed)
{
    // Refers into m_position, which exit() resets. Prices are passed to exit() by value and p is
    // not used after it, and new code here must keep to that.
    const NativeReplayPosition &p = *m_position;
    const bool buy = p.side == NativeReplaySide::buy;
    const double o = revealed.open, h = revealed.high, l = revealed.low;
    // A gap through a level fills at the open.
    if (p.stop && (buy ? o <= *p.stop : o >= *p.stop))
        return exit(NativeReplayExit::stop, o);
    // A favourable gap also fills at the open: a buy with target 102 that opens at 105 exits at
    // 105.
    if (p.target && (buy ? o >= *p.target : o <= *p.target))
        return exit(NativeReplayExit::target, o);
    // Past the gap checks, the open lies strictly between the levels, so the bar's range decides.
    const bool stopTouched = p.stop && (buy ? l <= *p.stop : h >= *p.stop);
    const bool targetTouched = p.target && (buy ? h >= *p.target : l <= *p.target);
    if (stopTouched && targetTouched) {
        // The extreme nearer to the open is taken as reached first.
        const bool highNearer = h - o < o - l;
        // For a buy with open 100, high 103, low 95, stop 96 and target 102, the high is 3 away
        // and the low 5, so the target fills. Equal distances count the low as first: the stop for
        // a buy, the target for a sell.
        const bool targetFirst = buy ? highNearer : !highNearer;
        return targetFirst ? exit(NativeReplayExit::target, *p.target) : exit(NativeReplayExit::stop, *p.stop);
    }
    if (targetTouched)
        return exit(NativeReplayExit::target, *p.target);
    if (stopTouched)
        return exit(NativeReplayExit::stop, *p.stop);
}

double NativeChartReplay::unrealized() const
{
    // Without a position currentClose() is not called, so this also works before a candle is
    // chosen.
    return m_position ? m_position->pnl(currentClose()) : 0.0;
}

double NativeChartReplay::equity() const
{
    // With 50 realized and an open loss of 20 this gives 10030.
    return kStartingBalance + m_realized + unrealized();
}

} // namespace dez
