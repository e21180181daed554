#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace dez {

// A chart document is the JSON object the chart feed answers for one instrument and timeframe, or
// one history page of it. These functions never change their arguments.

// Most candles one merged document keeps.
inline constexpr int kMergedChartCandles = 30000;

// The valid candles of a document, sorted by time (daily candles stamped with chartCandleTime).
QList<Bar> chartBars(const QJsonObject &document);

// The time a candle of the timeframe is shown at: daily candles at the nearest UTC midnight (noon
// goes to the following one), every other timeframe at the time itself.
double chartCandleTime(const QString &timeframe, double time);

// One document with the candles of both; the update wins for equal times and gives every other
// key. With more than kMergedChartCandles candles, the newest are kept, or the oldest with
// keepOldest (an older page merged in front). A document of another timeframe, or an update
// without candles, is the update as it is.
QJsonObject mergeChartHistory(const QJsonObject &base, const QJsonObject &update, bool keepOldest = false);

// The fixed chart of the sample workspace for a timeframe.
QJsonObject sampleChart(const QString &timeframe);

// Whether a trading answer, received at receivedAt on the device clock, carries a quote that may
// be traded on now.
bool freshBrokerQuote(const QJsonObject &trading, const QDateTime &receivedAt);

} // namespace dez
