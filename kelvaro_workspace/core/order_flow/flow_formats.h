#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace dez::flow {

// The painter palette of every order-flow chart and panel, as 32-bit ARGB.
struct FlowPalette {
    quint32 bg = 0;
    quint32 muted = 0;
    quint32 ink = 0;
    static constexpr quint32 kGold = 0xFFE8B04A;
    static constexpr quint32 kViolet = 0xFFA98BF0;

    static FlowPalette of(bool dark);
};

// A side colour for the theme: as stored on the dark theme, 30% of the way to black on the light one.
quint32 flowSideColor(qint64 stored, bool dark);
// Any colour moved the given share of the way towards opaque black.
quint32 flowTowardBlack(quint32 argb, double share);

// The instrument's quantity step as a number; 0.001 when absent or not a number.
double flowQuantityStep(const QJsonObject &snapshot);

// A quantity in short form: units of the quantity step.
QString flowCell(double units, double step);
// A quantity in XAU with the quantity step's decimals; the value is in quantity units.
QString flowQuantity(const QJsonValue &value, const std::optional<QJsonObject> &snapshot);
// A price with the tick's decimals; the value is in ticks.
QString flowPrice(const QJsonValue &ticks, const std::optional<QJsonObject> &snapshot);
// The clock time of a moment: "local" is Cambodia time, any other zone UTC.
QString flowTime(const QJsonValue &ms, const QString &zone, bool seconds = true);
// The day of the month and the month's short name (7 Mar).
QString flowDay(const QJsonValue &ms, const QString &zone);

} // namespace dez::flow
