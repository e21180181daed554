/*
 * Turns the raw numbers of an order-flow snapshot into display text and theme colours. Quantities
 * and prices are whole counts that get their size, and often their decimals, from the instrument's
 * step or tick, with defaults when the snapshot has none. The scaled number then goes through
 * fixed(), while times and days share moment(). Nothing is kept between calls.
 */
#include "kelvaro_workspace/core/order_flow/flow_formats.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace dez::flow {

namespace {

// Fixed-point text with halves rounded away from zero, and a negative value keeping its sign.
QString fixed(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // Rounding the magnitude treats both signs alike: with 2 decimals, 1.125 becomes 112.5, then
    // 113, then 1.13, and -1.125 gives -1.13.
    const double rounded = std::round(std::abs(value) * scale) / scale;
    QString text = QString::number(rounded, 'f', decimals);
    // The sign comes from the value before rounding, so -0.0004 with 3 decimals reads "-0.000".
    if (value < 0)
        text.prepend(u'-');
    return text;
}

// The count of decimals a step written as text carries, 0..8.
int decimalsOf(const QString &text)
{
    const qsizetype dot = text.lastIndexOf(u'.');
    if (dot < 0)
        return 0;
    QString tail = text.mid(dot + 1);
    // Trailing zeros do not count: "0.10" has one decimal, "0.010" two and "1.0" none.
    while (tail.endsWith(u'0'))
        tail.chop(1);
    return std::clamp(int(tail.size()), 0, 8);
}

QString instrumentText(const std::optional<QJsonObject> &snapshot, const QString &key, const QString &fallback)
{
    if (!snapshot)
        return fallback;
    const QJsonValue value = flowObject(snapshot->value(u"instrument")).value(key);
    const QString text = flowText(value);
    return text.isEmpty() ? fallback : text;
}

double parsedOr(const QString &text, double fallback)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

QDateTime moment(const QJsonValue &ms, const QString &zone)
{
    const double value = flowNum(ms);
    // A moment that is not finite falls back to the epoch; otherwise the fraction of a millisecond
    // is cut off.
    const qint64 whole = std::isfinite(value) ? flowTruncateOrZero(value) : 0;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(whole, Qt::UTC);
    return zone == u"local" ? cambodiaTime(utc) : utc;
}

} // namespace

FlowPalette FlowPalette::of(bool dark)
{
    if (dark)
        return {0xFF0F1622, 0xFF7D8AA0, 0xFFD9E1EE};
    return {0xFFFFFFFF, 0xFF6B7A8C, 0xFF1F2D3D};
}

// The share must lie in 0..1, or a channel leaves its byte and spills into its neighbours. Alpha
// moves up towards 255 while the colours move down to 0: at 0.3, an alpha of 128 becomes 166 and a
// channel of 100 becomes 70.
quint32 flowTowardBlack(quint32 argb, double share)
{
    const auto channel = [&](int shift) {
        const double c = double((argb >> shift) & 0xFF);
        return quint32(std::lround(c * (1.0 - share))) << shift;
    };
    const double alpha = double(argb >> 24);
    const quint32 a = quint32(std::lround(alpha + (255.0 - alpha) * share)) << 24;
    return a | channel(16) | channel(8) | channel(0);
}

quint32 flowSideColor(qint64 stored, bool dark)
{
    const quint32 argb = quint32(stored & 0xFFFFFFFF);
    return dark ? argb : flowTowardBlack(argb, 0.3);
}

double flowQuantityStep(const QJsonObject &snapshot)
{
    return parsedOr(instrumentText(snapshot, QStringLiteral("quantityStep"), QStringLiteral("0.001")), 0.001);
}

QString flowCell(double units, double step)
{
    const double v = units * step;
    const double a = std::abs(v);
    // The bands are chosen on the magnitude before rounding, so a value just under a limit keeps
    // the decimals of its own band: 99.96 reads "100.0", not "100".
    if (a >= 1000)
        return fixed(v / 1000, 1) + u'k';
    if (a >= 100)
        return fixed(v, 0);
    if (a >= 10)
        return fixed(v, 1);
    if (a >= 1)
        return fixed(v, 2);
    if (a > 0)
        return fixed(v, 3);
    return QStringLiteral("0");
}

QString flowQuantity(const QJsonValue &value, const std::optional<QJsonObject> &snapshot)
{
    QString stepText = instrumentText(snapshot, QStringLiteral("quantityStep"), QStringLiteral("0.001"));
    const double step = parsedOr(stepText, 0.001);
    // An unreadable step counts as the default for its decimals too, or 1.5 XAU would read "2".
    if (step == 0.001)
        stepText = QStringLiteral("0.001");
    const double xau = flowNum(value) * step;
    if (std::abs(xau) >= 1000)
        return fixed(xau / 1000, 1) + u'k';
    // From 10 up, one decimal is shown whatever the step; below that the step decides, so 1500
    // units of 0.001 read "1.500" and 25000 read "25.0".
    return fixed(xau, std::abs(xau) >= 10 ? 1 : decimalsOf(stepText));
}

QString flowPrice(const QJsonValue &ticks, const std::optional<QJsonObject> &snapshot)
{
    const QString tickText = instrumentText(snapshot, QStringLiteral("tickSize"), QStringLiteral("0.01"));
    const double size = parsedOr(tickText, 0.01);
    return fixed(flowNum(ticks) * size, decimalsOf(tickText));
}

QString flowTime(const QJsonValue &ms, const QString &zone, bool seconds)
{
    const QTime time = moment(ms, zone).time();
    return time.toString(seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

QString flowDay(const QJsonValue &ms, const QString &zone)
{
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = moment(ms, zone).date();
    // The fixed table keeps the names English under any locale; month() counts from 1, the table
    // from 0.
    return QString::number(date.day()) + u' ' + QLatin1StringView(kMonths[date.month() - 1]);
}

} // namespace dez::flow
