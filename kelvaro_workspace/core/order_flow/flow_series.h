#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace dez::flow {

// Units: times in epoch milliseconds, prices in integer ticks, quantities in quantity steps.

// One footprint row: the lower price of a row of the series' group height.
struct FlowRow {
    enum Flag { BuyImbalance = 1, SellImbalance = 2, BuyStack = 4, SellStack = 8 };
    qint64 price = 0;
    double bid = 0;
    double ask = 0;
    int flags = 0;
    friend bool operator==(const FlowRow &, const FlowRow &) = default;
};

// A large trade inside a bar.
struct FlowBubble {
    qint64 at = 0;
    qint64 price = 0;
    double quantity = 0;
    bool buy = false;
    friend bool operator==(const FlowBubble &, const FlowBubble &) = default;
};

// The payload object a bar was read from. A bar read straight from a frame's text keeps that text
// and decodes it once, when the object is first asked for; copies share what was decoded.
class FlowBarSource {
public:
    FlowBarSource() = default;
    FlowBarSource(QJsonObject object);
    static FlowBarSource fromText(QByteArray text);

    QJsonObject object() const;
    bool readFromText() const { return bool(m_text); }
    // Whether that text was decoded since: nothing on the screen asks for it.
    bool decoded() const { return m_text && m_text->done.load(); }

private:
    struct Text {
        QByteArray text;
        std::once_flag decoded;
        std::atomic<bool> done = false;
        QJsonObject object;
    };
    QJsonObject m_object;
    std::shared_ptr<Text> m_text;
};

// One bar of the footprint chart, built once from a payload object.
struct FlowBar {
    qint64 at = 0;
    QString kind = QStringLiteral("footprint");
    std::optional<double> open, high, low, close;
    double buy = 0;
    double sell = 0;
    double cvd = 0;
    double cvdOpen = 0;
    std::optional<double> vwap, vwapSd;
    std::optional<double> maxDelta, minDelta;
    std::optional<qint64> poc;
    bool isFinal = false;
    QList<FlowRow> rows;
    QList<FlowBubble> bubbles;
    FlowBarSource raw;

    double delta() const { return buy - sell; }
    bool hasPrice() const { return open && high && low; }
    // The same bar as drawn: every value but the payload it was read from.
    bool sameAs(const FlowBar &other) const;
};

// Resting liquidity at one heat time: byte i covers base + i * heatGroup up to the next row.
struct FlowHeatColumn {
    qint64 at = 0;
    qint64 base = 0;
    QByteArray levels;
    friend bool operator==(const FlowHeatColumn &, const FlowHeatColumn &) = default;
};

struct FlowQuote {
    qint64 bid = 0;
    qint64 ask = 0;
    friend bool operator==(const FlowQuote &, const FlowQuote &) = default;
};

// The horizontal mapping of an order-flow chart.
struct FlowViewport {
    double left = 0;
    double right = 0;
    double barWidth = 1;
    qint64 rightAt = 0;
    qint64 timeframe = 1;

    double x(qint64 time) const;
    qint64 leftAt() const;
    friend bool operator==(const FlowViewport &, const FlowViewport &) = default;
};
size_t qHash(const FlowViewport &viewport, size_t seed = 0);

// The one-byte logarithmic heat scale: byte b is 10^(b/36 - 3) XAU, 0 for nothing.
double flowHeatXau(int byte);
int flowHeatByte(double xau);
// Standard base64 of a heat column's levels; none when the text is not base64.
std::optional<QByteArray> flowBase64(QStringView text);
std::optional<QByteArray> flowBase64(QByteArrayView text);

FlowBar flowBarV1(const QJsonObject &object, QList<FlowBubble> bubbles);
FlowBar flowBarV2(const QJsonObject &object);
// The values a protocol-2 bar is built from besides its rows and bubbles; absent ones stay undefined.
struct FlowBarV2Values {
    enum Key { Kind, At, Open, High, Low, Close, Vwap, VwapSd, MaxDelta, MinDelta, Buy, Sell, Cvd, CvdOpen, Poc, Final, Keys };
    // The key a payload name stands for, or Keys for a name the bar does not read.
    static Key key(QLatin1StringView name);
    std::array<QJsonValue, Keys> values;

    FlowBarV2Values() { values.fill(QJsonValue(QJsonValue::Undefined)); }
    const QJsonValue &operator[](Key k) const { return values[size_t(k)]; }
};
// The fields of a protocol-2 bar but its rows, bubbles and source.
FlowBar flowBarV2Fields(const QJsonObject &object);
FlowBar flowBarV2Fields(const FlowBarV2Values &values);
// One footprint row and one bubble of a protocol-2 bar from the first four cells of their lists.
FlowRow flowRowV2(const QJsonValue &price, const QJsonValue &bid, const QJsonValue &ask, const QJsonValue &flags);
FlowBubble flowBubbleV2(qint64 barAt, const QJsonValue &offset, const QJsonValue &price, const QJsonValue &quantity,
                        const QJsonValue &side);
// The same from the cells already read as numbers (flowNum).
FlowRow flowRowV2(double price, double bid, double ask, double flags);
FlowBubble flowBubbleV2(qint64 barAt, double offset, double price, double quantity, double side);
// The tape rows of a payload, as objects with id, at, price, quantity, side (and receivedAt).
QJsonArray flowTapeRows(const QJsonValue &value);
// One of those rows from its list form's cells.
QJsonObject flowTapeRow(qint64 id, qint64 at, qint64 price, double quantity, bool buy, std::optional<qint64> receivedAt);

// The heat columns and best quotes of a protocol-1 payload, read but not yet applied.
struct FlowHeatV1 {
    std::vector<FlowHeatColumn> columns;
    std::vector<std::pair<qint64, FlowQuote>> quotes;
};

// The heat object of a protocol-2 payload, read but not yet applied.
struct FlowHeatV2 {
    qint64 span = 0;
    qint64 group = 0;
    std::vector<FlowHeatColumn> columns;
    std::vector<std::pair<qint64, FlowQuote>> quotes;
    std::optional<FlowHeatColumn> live;
};

// Reads the heat list of a protocol-1 payload; FormatError when it has the wrong structure. Works
// on values only, so it may run in a worker.
FlowHeatV1 flowReadHeatV1(const QJsonArray &heat, qint64 heatGroup);
// How many price levels a protocol-1 heat list holds: its reading time grows with this.
qsizetype flowHeatV1Levels(const QJsonArray &heat);

// The assembled order-flow data of one controller: footprint bars by time, heat columns, best
// quotes, sessions and history coverage. Only the controller applies payloads; the rest read.
class FlowSeries {
public:
    static constexpr int kBarLimit = 6000;
    static constexpr int kBarsKept = 5000;
    static constexpr int kV1Columns = 3600;
    static constexpr int kV2Columns = 5000;
    static constexpr int kQuotes = 5000;
    // No heat column is taller than this; a payload asking for more is not readable.
    static constexpr qint64 kHeatRowLimit = 100000;

    qint64 timeframe() const { return m_timeframe; }
    qint64 group() const { return m_group; }
    qint64 heatSpan() const { return m_heatSpan; }
    qint64 heatGroup() const { return m_heatGroup; }
    qint64 from() const { return m_from; }
    qint64 barCount() const { return m_barCount; }
    const std::map<qint64, FlowBar> &bars() const { return m_bars; }
    const std::map<qint64, FlowHeatColumn> &columns() const { return m_columns; }
    const std::map<qint64, FlowQuote> &quotes() const { return m_quotes; }
    const std::optional<FlowHeatColumn> &live() const { return m_live; }
    int revision() const { return m_revision; }
    int heatRevision() const { return m_heatRevision; }
    int protocol() const { return m_protocol; }
    qint64 at() const { return m_at; }
    const QJsonObject &coverage() const { return m_coverage; }
    const QList<QJsonObject> &sessions() const { return m_sessions; }

    // Both fail with FormatError on a payload of the wrong structure; bars stored before the
    // failure stay and the revision is not raised.
    void applyV1(const QJsonObject &data, qint64 heatGroup);
    // The same with the payload's heat already read by flowReadHeatV1.
    void applyV1(const QJsonObject &data, qint64 heatGroup, FlowHeatV1 heat);
    void applyV2(const QJsonObject &data, bool snapshot);
    // The same with the bars and the heat object already read from the frame's text; data holds the
    // payload's other fields. Nothing in it fails.
    void applyV2(const QJsonObject &data, std::vector<FlowBar> bars, std::optional<FlowHeatV2> heat, bool snapshot);

    using BarIterator = std::map<qint64, FlowBar>::const_iterator;

    QList<FlowBar> range(qint64 from, qint64 to) const;
    QList<FlowBar> window() const;
    // The bars of window() in place, without copies.
    std::pair<BarIterator, BarIterator> windowBars() const;
    std::optional<FlowBar> newest() const;
    std::optional<FlowBar> newestPriced() const;

    std::optional<FlowQuote> quoteAt(qint64 time) const;
    std::optional<FlowHeatColumn> columnAt(qint64 time) const;
    std::optional<double> restingAt(qint64 time, qint64 price) const;
    QList<QPair<qint64, double>> imbalance(qint64 from, qint64 to) const;

private:
    // True when the shape changed and every bar was dropped.
    bool takeShape(qint64 timeframe, qint64 group);
    void trimBars();
    void applyBarsV1(const QJsonObject &data);
    void applyHeatV1(FlowHeatV1 heat, qint64 heatGroup);
    void beginV2(const QJsonObject &data);
    void endV2(const QJsonObject &data, bool snapshot, qsizetype bars);
    void takeBarV2(FlowBar bar);
    void applyHeatV2(const QJsonObject &heat);
    void applyHeatV2(FlowHeatV2 heat);
    void takeHeatShape(qint64 span, qint64 group);
    void endHeatV2();
    std::optional<FlowHeatColumn> column(const QJsonValue &value) const;

    qint64 m_timeframe = 0;
    qint64 m_group = 0;
    qint64 m_heatSpan = 1000;
    qint64 m_heatGroup = 0;
    qint64 m_from = 0;
    qint64 m_barCount = 0;
    std::map<qint64, FlowBar> m_bars;
    std::map<qint64, FlowHeatColumn> m_columns;
    std::map<qint64, FlowQuote> m_quotes;
    std::optional<FlowHeatColumn> m_live;
    int m_revision = 0;
    bool m_changed = false; // between the start and the end of a frame: it changed something
    int m_heatRevision = 0;
    int m_protocol = 1;
    qint64 m_at = 0;
    QJsonObject m_coverage;
    QList<QJsonObject> m_sessions;
};

} // namespace dez::flow
