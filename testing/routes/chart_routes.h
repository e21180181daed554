#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace dez::testing {

// Chart documents and chart-price frames as the Dez server sends them.

// A candle with all four prices equal (a doji): the price tells tests where a candle came from.
inline QJsonObject chartCandle(double time, double price, double volume = 1)
{
    return QJsonObject{{QStringLiteral("time"), time},   {QStringLiteral("open"), price},
                       {QStringLiteral("high"), price},  {QStringLiteral("low"), price},
                       {QStringLiteral("close"), price}, {QStringLiteral("volume"), volume}};
}

inline QJsonObject chartDocument(const QList<double> &times, double price,
                                 const QString &timeframe = QStringLiteral("M5"))
{
    QJsonArray candles;
    for (const double t : times)
        candles.append(chartCandle(t, price));
    return QJsonObject{{QStringLiteral("timeframe"), timeframe}, {QStringLiteral("candles"), candles}};
}

inline const QString kChartPricePath = QStringLiteral("/api/market/stream");

inline QString chartFrame(const QJsonObject &frame)
{
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// A "price" frame of the chart-price stream.
inline QJsonObject chartPriceFrame(const QString &instrument, double bid, double ask, const QString &time,
                                   bool tradeable = true)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("price")},
                       {QStringLiteral("instrument"), instrument},
                       {QStringLiteral("tradeable"), tradeable},
                       {QStringLiteral("bid"), bid},
                       {QStringLiteral("ask"), ask},
                       {QStringLiteral("time"), time}};
}

inline QString chartBeatFrame()
{
    return QStringLiteral("{\"type\":\"beat\"}");
}

inline QString chartEndFrame()
{
    return QStringLiteral("{\"type\":\"end\"}");
}

} // namespace dez::testing
