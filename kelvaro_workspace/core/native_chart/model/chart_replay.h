#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace dez {

enum class NativeReplaySide { buy, sell };
enum class NativeReplayExit { market, stop, target };

// "NativeReplaySide.buy", "NativeReplayExit.stop" …
QString toString(NativeReplaySide side);
QString toString(NativeReplayExit exit);

// The one practice position of a replay; it never reaches a broker.
struct NativeReplayPosition {
    NativeReplaySide side = NativeReplaySide::buy;
    double quantity = 0; // units, above 0 and at most 1e9
    double entry = 0;
    std::optional<double> stop;
    std::optional<double> target;

    // The result at a price: price difference times units, no fees.
    double pnl(double price) const;
    friend bool operator==(const NativeReplayPosition &, const NativeReplayPosition &) = default;
};

struct NativeReplayExitRecord {
    double result = 0;
    double price = 0;
    NativeReplayExit reason = NativeReplayExit::market;
    friend bool operator==(const NativeReplayExitRecord &, const NativeReplayExitRecord &) = default;
};

// The completed candles of a chart snapshot, ready to replay, with the epoch second by which each
// one was complete.
struct NativeReplayCandles {
    QList<Bar> bars;
    QList<qint64> knownBefore;
};

// Reads {"timeframe", "candles": [...]}: complete candles only, in time order. Daily candles move to
// their nearest UTC midnight; candles that land on the same day are merged into one.
NativeReplayCandles nativeReplayCandles(const QJsonObject &snapshot);

// Steps through history one candle at a time with one practice position. Market orders fill at
// the shown close; stop and target fill along the next candle's open, high and low.
class NativeChartReplay {
public:
    static constexpr double kStartingBalance = 10000;

    // At least two bars; knownBefore empty or one per bar. Throws NativeChartArgumentError.
    NativeChartReplay(QList<Bar> bars, QList<qint64> knownBefore = {});

    const QList<Bar> &bars() const { return m_bars; }
    const QList<qint64> &knownBefore() const { return m_knownBefore; }
    // Every bar until a candle is chosen, then the bars up to and including the current one.
    QList<Bar> visible() const;
    std::optional<int> current() const { return m_current; }
    const std::optional<NativeReplayPosition> &position() const { return m_position; }
    double realized() const { return m_realized; }
    int closedCount() const { return m_closedCount; }
    const std::optional<NativeReplayExitRecord> &lastExit() const { return m_lastExit; }

    // Chooses the current candle, closing an open position at the old current close first.
    bool select(int index);
    // Reveals the next candle and checks the position's stop and target against it.
    bool advance();
    // Opens the position at the current close; throws FormatError with the sentence to show.
    void open(NativeReplaySide side, std::optional<double> stop, std::optional<double> target, double quantity);
    // Replaces both levels, checked against the current close; throws FormatError.
    void updateProtection(std::optional<double> stop, std::optional<double> target);
    // Closes the position at the current close.
    void close();

    double unrealized() const;
    double equity() const;

private:
    double currentClose() const;
    void exit(NativeReplayExit reason, double price);
    void checkLevels(const NativeReplayPosition &position, double reference) const;
    void checkExits(const Bar &revealed);

    QList<Bar> m_bars;
    QList<qint64> m_knownBefore;
    std::optional<int> m_current;
    std::optional<NativeReplayPosition> m_position;
    double m_realized = 0;
    int m_closedCount = 0;
    std::optional<NativeReplayExitRecord> m_lastExit;
};

} // namespace dez
