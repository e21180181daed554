/*
 * Turns chart documents into sorted bars, merges two documents into one, builds the sample chart
 * and judges whether a broker quote is recent. A merge scans the candles of both documents once,
 * orders them by time with the update winning ties and trims the list; the times that survive then
 * decide which series values, pane rows and bar colours come along. That list of times is
 * ascending and free of duplicates, and the later steps of the merge depend on it. Daily candles
 * are moved to midnight in chartBars, not in the merge.
 */
#include "kelvaro_workspace/core/chart_data/chart_history.h"

#include "kelvaro_workspace/core/base/iso_instant.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dez {

namespace {

const QString kCandles = QStringLiteral("candles");
const QString kTime = QStringLiteral("time");
const QString kTimeframe = QStringLiteral("timeframe");

bool byTime(const Bar &a, const Bar &b)
{
    return a.time < b.time;
}

// One value recorded under a time; `source` says where it came from.
struct Timed {
    double time;
    // An index whose meaning belongs to the caller: a position in both candle lists laid end to
    // end, or a position in the collected series values.
    qsizetype source;
};

// Sorts entries recorded in two runs (base, then update) by time and keeps the last recorded entry
// of each time. Each run is usually in order already, so this stays linear for real histories.
void orderLastWins(std::vector<Timed> &entries, size_t split)
{
    // The entries before split are the base and the rest are the update. For example, base times
    // 10, 20 and update times 20, 30 end as 10, 20, 30, with 20 taken from the update.
    const auto earlier = [](const Timed &a, const Timed &b) { return a.time < b.time; };
    const auto middle = entries.begin() + qsizetype(split);
    if (!std::is_sorted(entries.begin(), middle, earlier))
        std::stable_sort(entries.begin(), middle, earlier);
    if (!std::is_sorted(middle, entries.end(), earlier))
        std::stable_sort(middle, entries.end(), earlier);
    // Stable: for equal times the base entry stays ahead of the update entry.
    if (split > 0 && split < entries.size() && entries[split].time < entries[split - 1].time)
        std::inplace_merge(entries.begin(), middle, entries.end(), earlier);
    // Entries of one time now stand side by side, so skipping an entry whose successor has the
    // same time leaves the last recorded one. The write position never passes the read position,
    // so compacting in place loses nothing.
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].time == entries[i].time)
            continue;
        entries[kept++] = entries[i];
    }
    entries.resize(kept);
}

// The times must be ascending for the binary search, and a match has to be exact to the last bit
// of the double.
bool hasTime(const std::vector<double> &times, double time)
{
    return std::binary_search(times.begin(), times.end(), time);
}

// The candle objects of a document with the numeric time of each (NaN when it has none) and
// whether it is a valid candle: one reading of every candle serves the candles and the series.
struct CandleScan {
    // The three lists run in parallel: index i means the same candle in each, so every candle adds
    // one entry to each list even when it is unusable.
    QList<QJsonObject> candles;
    std::vector<double> times;
    std::vector<bool> valid;

    explicit CandleScan(const QJsonObject &document)
        : candles(objects(document.value(kCandles)))
    {
        times.reserve(size_t(candles.size()));
        valid.reserve(size_t(candles.size()));
        for (const QJsonObject &candle : std::as_const(candles)) {
            if (const auto bar = Bar::read(candle)) {
                times.push_back(bar->time);
                valid.push_back(true);
            } else {
                // An invalid candle keeps its time, because a series value at its index can still
                // belong to a merged time that the other document supplies.
                times.push_back(number(candle.value(kTime)).value_or(std::nan("")));
                valid.push_back(false);
            }
        }
    }
};

// The series of one key, one value per merged time (null where neither document has one).
QJsonArray mergedSeries(const QString &key, const QJsonObject &base, const CandleScan &baseScan,
                        const QJsonObject &update, const CandleScan &updateScan, const std::vector<double> &times)
{
    std::vector<QJsonValue> values;
    std::vector<Timed> entries;
    auto record = [&](const QJsonObject &document, const CandleScan &scan) {
        const QJsonValue series = document.value(key);
        if (!series.isArray())
            return;
        const QJsonArray list = series.toArray();
        // Values beyond the last candle have no time and are ignored. Candles beyond the last
        // value record nothing, so a base value of the same time can still show through.
        const qsizetype n = std::min(list.size(), scan.candles.size());
        for (qsizetype i = 0; i < n; ++i) {
            const double time = scan.times[size_t(i)];
            if (std::isnan(time))
                continue;
            // A null inside the list is recorded like any other value, so a null in the update
            // replaces a number in the base.
            entries.push_back({time, qsizetype(values.size())});
            values.push_back(list.at(i));
        }
    };
    record(base, baseScan);
    // The split has to be read between the two calls: it marks where the update's entries begin,
    // which is what lets them win.
    const size_t split = entries.size();
    record(update, updateScan);
    orderLastWins(entries, split);

    QJsonArray out;
    size_t j = 0;
    // Both lists ascend, so j only moves forward and the walk stays linear. Entries for times that
    // were trimmed or had no valid candle are passed over.
    for (const double t : times) {
        while (j < entries.size() && entries[j].time < t)
            ++j;
        if (j < entries.size() && entries[j].time == t)
            out.append(values[size_t(entries[j].source)]);
        else
            out.append(QJsonValue(QJsonValue::Null));
    }
    return out;
}

// Keeps a base overlay when it belongs to no study, has a key of one of the listed families and
// lies wholly before the boundary. With a boundary of 1000, points at 900 and 1000 drop it; an
// overlay without points is kept.
bool keptStructureOverlay(const QJsonObject &overlay, double boundary)
{
    static const QStringList families{QStringLiteral("structure:"), QStringLiteral("velmoraStructure:"),
                                      QStringLiteral("velmoraLabels:"), QStringLiteral("velmoraBullAx:"),
                                      QStringLiteral("velmoraBearAx:")};
    const QJsonValue study = overlay.value(u"studyId");
    if (!study.isUndefined() && !study.isNull())
        return false;
    const QString key = textValue(overlay.value(u"key"), QString());
    if (std::none_of(families.begin(), families.end(), [&key](const QString &f) { return key.startsWith(f); }))
        return false;
    const QJsonArray points = overlay.value(u"points").toArray();
    for (const QJsonValue &point : points) {
        const auto time = number(object(point).value(kTime));
        if (!time || *time >= boundary)
            return false;
    }
    return true;
}

// Rows or colours of the base that still belong to the history ahead of the update.
bool keptBefore(const QJsonObject &item, double boundary, const std::vector<double> &times)
{
    // Being older than the boundary is not enough: the time must also be among the merged candles,
    // so rows of trimmed candles go with them.
    const auto time = number(item.value(kTime));
    return time && *time < boundary && hasTime(times, *time);
}

bool contains(const QJsonArray &list, const QJsonValue &value)
{
    return std::any_of(list.begin(), list.end(), [&value](const QJsonValue &v) { return sameJson(v, value); });
}

} // namespace

// For "D", adding half a day before rounding down picks the nearest midnight: 79200 (22:00)
// becomes 86400, while 43199, a second before noon, becomes 0.
double chartCandleTime(const QString &timeframe, double time)
{
    if (timeframe == u"D")
        return std::floor((time + 43200) / 86400) * 86400;
    return time;
}

QList<Bar> chartBars(const QJsonObject &document)
{
    const QJsonValue candles = document.value(kCandles);
    QList<Bar> bars;
    if (!candles.isArray())
        return bars;
    const bool daily = document.value(kTimeframe) == QJsonValue(QStringLiteral("D"));
    const QJsonArray list = candles.toArray();
    bars.reserve(list.size());
    for (const QJsonValue &entry : list) {
        if (!entry.isObject())
            continue;
        // This is a copy, so the new time does not reach the caller's document. It is set before
        // Bar::read, so that the bar carries the midnight stamp.
        QJsonObject candle = entry.toObject();
        if (daily) {
            if (const auto time = number(candle.value(kTime)))
                candle.insert(kTime, chartCandleTime(QStringLiteral("D"), *time));
        }
        if (const auto bar = Bar::read(candle))
            bars.append(*bar);
    }
    // Candles usually arrive in order, and the check then saves the sort. Bars of equal time are
    // all kept, for example two daily candles that round to the same midnight.
    if (!std::is_sorted(bars.begin(), bars.end(), byTime))
        std::sort(bars.begin(), bars.end(), byTime);
    return bars;
}

QJsonObject mergeChartHistory(const QJsonObject &base, const QJsonObject &update, bool keepOldest)
{
    const CandleScan updateScan(update);
    // Two documents that both lack a timeframe compare equal and are merged. The base is scanned
    // after this test, so a rejected merge does not pay for reading it.
    if (base.value(kTimeframe) != update.value(kTimeframe) || updateScan.candles.isEmpty())
        return update;
    const CandleScan baseScan(base);
    // The boundary is the time of the update's first candle by position, not the smallest time in
    // it. Without a readable time it is 0, so base rows and colours from 1970 onwards are left
    // out.
    const double boundary = std::isnan(updateScan.times.front()) ? 0 : updateScan.times.front();
    const qsizetype baseCount = baseScan.candles.size();

    // Candles: `source` indexes base's candles, then update's.
    std::vector<Timed> entries;
    entries.reserve(size_t(baseCount + updateScan.candles.size()));
    for (size_t i = 0; i < baseScan.times.size(); ++i) {
        if (baseScan.valid[i])
            entries.push_back({baseScan.times[i], qsizetype(i)});
    }
    const size_t split = entries.size();
    for (size_t i = 0; i < updateScan.times.size(); ++i) {
        if (updateScan.valid[i])
            entries.push_back({updateScan.times[i], baseCount + qsizetype(i)});
    }
    orderLastWins(entries, split);
    // Trimming follows the removal of duplicates, so the limit counts distinct times. With 30,010
    // candles, the ten oldest go, or the ten newest with keepOldest.
    if (entries.size() > size_t(kMergedChartCandles)) {
        if (keepOldest)
            entries.erase(entries.begin() + kMergedChartCandles, entries.end());
        else
            entries.erase(entries.begin(), entries.end() - kMergedChartCandles);
    }

    // Collected after trimming, so series, rows and colours are matched against the candles that
    // remain and not against those just cut.
    std::vector<double> times;
    times.reserve(entries.size());
    QJsonArray candles;
    for (const Timed &e : entries) {
        times.push_back(e.time);
        // With 3 base candles, source 2 is the base's last candle and source 4 is the update's
        // second.
        candles.append(e.source < baseCount ? baseScan.candles[e.source] : updateScan.candles[e.source - baseCount]);
    }

    // Starting from the update gives it every key that is not set again below.
    QJsonObject result = update;
    result.insert(kCandles, candles);
    // Each series is written even when neither document has it. It is then a list of nulls, as
    // long as the candle list.
    for (const QString &key : {QStringLiteral("e200"), QStringLiteral("e69"), QStringLiteral("rsi")})
        result.insert(key, mergedSeries(key, base, baseScan, update, updateScan, times));

    QJsonArray overlays;
    // Base overlays come first, followed by all of the update's. Nothing compares the two groups,
    // so it is the boundary that limits overlap.
    for (const QJsonObject &overlay : objects(base.value(u"overlays"))) {
        if (keptStructureOverlay(overlay, boundary))
            overlays.append(overlay);
    }
    for (const QJsonObject &overlay : objects(update.value(u"overlays")))
        overlays.append(overlay);
    result.insert(QStringLiteral("overlays"), overlays);

    const QList<QJsonObject> basePanes = objects(base.value(u"companyPanes"));
    QJsonArray panes;
    // The update decides which panes exist: a pane found in the base alone disappears. Older rows
    // go in front of the update's rows, each group in its own order, without a sort.
    for (const QJsonObject &pane : objects(update.value(u"companyPanes"))) {
        const QJsonValue id = pane.value(u"id"); // two panes without an id are the same pane
        QJsonArray rows;
        for (const QJsonObject &older : basePanes) {
            if (!sameJson(older.value(u"id"), id))
                continue;
            for (const QJsonObject &row : objects(older.value(u"rows"))) {
                if (keptBefore(row, boundary, times))
                    rows.append(row);
            }
        }
        for (const QJsonObject &row : objects(pane.value(u"rows")))
            rows.append(row);
        QJsonObject merged = pane;
        merged.insert(QStringLiteral("rows"), rows);
        panes.append(merged);
    }
    result.insert(QStringLiteral("companyPanes"), panes);

    const QJsonValue studiesValue = update.value(u"companyStudies");
    const QJsonArray studies = studiesValue.isArray() ? studiesValue.toArray() : QJsonArray();
    QJsonArray colours;
    // Base colours stay only for studies the update still lists. If it has no list of studies,
    // none of them stay.
    for (const QJsonObject &colour : objects(base.value(u"companyBarColors"))) {
        if (contains(studies, colour.value(u"studyId")) && keptBefore(colour, boundary, times))
            colours.append(colour);
    }
    for (const QJsonObject &colour : objects(update.value(u"companyBarColors")))
        colours.append(colour);
    result.insert(QStringLiteral("companyBarColors"), colours);
    return result;
}

QJsonObject sampleChart(const QString &timeframe)
{
    // A code whose number does not read as a positive whole number takes the default length.
    auto minutesAfterLetter = [&timeframe](int fallback) {
        bool ok = false;
        const int n = timeframe.mid(1).toInt(&ok);
        return ok && n > 0 ? n : fallback;
    };
    // D is 1440 minutes, H4 is 4 * 60 = 240 and M15 is 15. Without a usable number an H code
    // counts as one hour and any other code as five minutes.
    int minutes = 0;
    if (timeframe == u"D")
        minutes = 1440;
    else if (timeframe.startsWith(u'H'))
        minutes = minutesAfterLetter(1) * 60;
    else
        minutes = minutesAfterLetter(5);

    // The start is fixed and the prices come from formulas, so the same timeframe gives the same
    // chart on every call, whatever the clock says.
    const double start = double(QDateTime(QDate(2026, 10, 9), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    const double step = double(minutes) * 60;
    QJsonArray candles;
    for (int i = 0; i < 90; ++i) {
        const double open = 4182 + 0.075 * i + 3.4 * std::sin(0.24 * i);
        const double close = open + 0.72 * std::sin(1.73 * i);
        // High and low are built outwards from open and close, so they enclose both. Candle 0
        // opens and closes at 4182, with high 4182.35, low 4181.65 and volume 100.
        const double high = std::max(open, close) + 0.35 + 0.1 * (i % 3);
        const double low = std::min(open, close) - 0.35;
        const double volume = 100 + 20 * (i % 17);
        candles.append(Bar{start + i * step, open, high, low, close, volume}.json());
    }
    const QJsonArray shapes{
        QJsonObject{{QStringLiteral("kind"), QStringLiteral("box")},
                    {QStringLiteral("from"), start + 110 * step},
                    {QStringLiteral("to"), start + 190 * step},
                    {QStringLiteral("top"), 4193.7},
                    {QStringLiteral("bottom"), 4192.1},
                    {QStringLiteral("color"), QStringLiteral("#37bda0")},
                    {QStringLiteral("label"), QStringLiteral("Bullish OB \u00B7 Sample")},
                    {QStringLiteral("group"), QStringLiteral("orders")}},
        QJsonObject{{QStringLiteral("kind"), QStringLiteral("line")},
                    {QStringLiteral("from"), start + 135 * step},
                    {QStringLiteral("to"), start + 190 * step},
                    {QStringLiteral("top"), 4196.4},
                    {QStringLiteral("bottom"), 4196.4},
                    {QStringLiteral("color"), QStringLiteral("#0a84ff")},
                    {QStringLiteral("label"), QStringLiteral("CDL \u00B7 Sample")},
                    {QStringLiteral("group"), QStringLiteral("velmoraStructure")}},
    };
    return QJsonObject{{kTimeframe, timeframe},
                       {kCandles, candles},
                       {QStringLiteral("shapes"), shapes},
                       {QStringLiteral("signals"), QJsonArray()}};
}

// Uses two clocks and does not mix them: the quote's age is measured against the server time in
// the same answer, and the answer's age against the device clock. A wrong device clock thus cannot
// distort the first test.
bool freshBrokerQuote(const QJsonObject &trading, const QDateTime &receivedAt)
{
    const QString quoteTime = textValue(object(trading.value(u"quote")).value(kTime), QString());
    const auto quoteMicros = isoInstantMicros(quoteTime);
    if (!quoteMicros)
        return false;
    const auto serverTime = number(trading.value(u"serverTime"));
    if (!serverTime)
        return false;
    // bookReady must be present and true, while a missing tradingAllowed passes and only an
    // explicit false refuses.
    if (trading.value(u"bookReady") != QJsonValue(true) || trading.value(u"tradingAllowed") == QJsonValue(false))
        return false;
    // Whole milliseconds, cut toward zero like a difference of two instants.
    const double behindMs = std::trunc((*serverTime * 1000 - double(*quoteMicros)) / 1000);
    // The server time is in milliseconds and the quote in microseconds. A quote 15000.4 ms behind
    // is cut to 15000 and passes, 15001 does not; a quote may also run up to 5 seconds ahead of
    // the server.
    if (behindMs < -5000 || behindMs > 15000)
        return false;
    if (!receivedAt.isValid())
        return false;
    return deviceNowMillis() - receivedAt.toMSecsSinceEpoch() <= 10000;
}

} // namespace dez
