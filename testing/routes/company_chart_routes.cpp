/*
 * Fills a chart answer with made-up indicator output worked out from the candles and overlays
 * already in it, so it has to run after those are in place. zoneShares turns order zone rectangles
 * into share boxes, and one pass over the candles then builds the oscillator rows, the bar
 * colours, the protected study's values and the high and low for the table. The wave depends on a
 * candle's index alone, so the same number of candles gives the same curve whatever the prices.
 * addCompanyChartDemo hangs this on the terminal's editChart hook, behind the hook that was there
 * before.
 */
#include "testing/routes/company_chart_routes.h"

#include "testing/routes/terminal_routes.h"

#include <QJsonArray>

#include <cmath>

namespace dez::testing {

namespace {

// Takes only rectangles whose key starts with "orders:" and that have exactly two points; every
// other overlay is skipped, so the result may be empty. The share is a fixed 62 for each box.
QJsonArray zoneShares(const QJsonArray &overlays)
{
    QJsonArray shapes;
    for (const QJsonValue &value : overlays) {
        const QJsonObject overlay = value.toObject();
        const QString key = overlay.value(u"key").toString();
        const QJsonArray points = overlay.value(u"points").toArray();
        if (overlay.value(u"type").toString() != u"rectangle" || !key.startsWith(u"orders:") || points.size() != 2)
            continue;
        // The two corners may come in either price order, so min and max sort them below: prices
        // 2410 and 2402 give bottom 2402 and top 2410. The start time is that of the first point,
        // whichever price it has.
        const double a = points.at(0).toObject().value(u"price").toDouble();
        const double b = points.at(1).toObject().value(u"price").toDouble();
        shapes.append(QJsonObject{{QStringLiteral("group"), QStringLiteral("orders")},
                                  {QStringLiteral("kind"), QStringLiteral("box")},
                                  {QStringLiteral("from"), points.at(0).toObject().value(u"time")},
                                  {QStringLiteral("bottom"), std::min(a, b)},
                                  {QStringLiteral("top"), std::max(a, b)},
                                  {QStringLiteral("buy"), 62}});
    }
    return shapes;
}

QJsonObject band(double value, const QString &colour)
{
    return QJsonObject{{QStringLiteral("value"), value}, {QStringLiteral("color"), colour}};
}

} // namespace

// Works on the answer in place. Without candles it returns before any change, so none of the keys
// appear. The boxes are appended to the shapes already there, so a second call on the same answer
// would repeat them, while the other keys are simply replaced.
void addCompanyChartData(QJsonObject &answer)
{
    const QJsonArray candles = answer.value(u"candles").toArray();
    if (candles.isEmpty())
        return;
    QJsonArray shapes = answer.value(u"shapes").toArray();
    for (const QJsonValue &share : zoneShares(answer.value(u"overlays").toArray()))
        shapes.append(share);
    answer.insert(QStringLiteral("shapes"), shapes);

    // A slow wave and its signal line; the histogram is their difference.
    QJsonArray rows;
    QJsonArray colours;
    QJsonArray momentum;
    // Starts at 0, as the wave does at index 0, so the first bar counts as above and matches the
    // initial wasAbove.
    double signal = 0;
    bool wasAbove = true;
    // Extremes beyond any price, so the first candle replaces both.
    double high = -1e300;
    double low = 1e300;
    for (qsizetype i = 0; i < candles.size(); ++i) {
        const QJsonObject candle = candles.at(i).toObject();
        const double time = candle.value(u"time").toDouble();
        const double wave = std::sin(double(i) * 0.16) * 0.9 + std::sin(double(i) * 0.53) * 0.15;
        // Compared with the signal of the bar before, since the signal moves only on the next
        // line. That step covers a quarter of the gap and never passes the wave, so the colour
        // index in the row, taken after it, falls on the same side.
        const bool above = wave >= signal;
        // At index 1 the wave is about 0.219, so the signal goes from 0 to about 0.055 and the
        // histogram shows about 0.164.
        signal += (wave - signal) * 0.25;
        // The Darevid family colours the bars where the wave crosses its signal line.
        if (i > 0 && above != wasAbove)
            colours.append(QJsonObject{{QStringLiteral("time"), time},
                                       {QStringLiteral("color"), above ? QStringLiteral("#2864ed") : QStringLiteral("#d6b76b")},
                                       {QStringLiteral("studyId"), QStringLiteral("darevid")}});
        wasAbove = above;
        // The order of the values matters: wave, its colour index, signal, histogram. The index is
        // 0 at or above the signal and 1 below it, in the order of the two "colors" of the wave
        // plot.
        rows.append(QJsonObject{{QStringLiteral("time"), time},
                                {QStringLiteral("values"), QJsonArray{wave, wave >= signal ? 0 : 1, signal, wave - signal}}});
        // Independent of the crossing above: a bar that meets both conditions gets two entries
        // with the same time, told apart by "studyId".
        if (std::abs(wave) > 0.85)
            colours.append(QJsonObject{{QStringLiteral("time"), time},
                                       {QStringLiteral("color"), wave > 0 ? QStringLiteral("#36dcc0") : QStringLiteral("#ff8398")},
                                       {QStringLiteral("studyId"), QStringLiteral("oscillator")}});
        high = std::max(high, candle.value(u"high").toDouble());
        low = std::min(low, candle.value(u"low").toDouble());
        // The protected study speaks only of closed bars.
        if (i + 1 < candles.size())
            momentum.append(QJsonObject{{QStringLiteral("time"), time},
                                        {QStringLiteral("value"), candle.value(u"close").toDouble()
                                                                      - candles.at(std::max<qsizetype>(i - 10, 0))
                                                                            .toObject().value(u"close").toDouble()}});
    }
    // The plots follow the order of the row values, and the fill names its two edges by plot id,
    // so renaming a plot means changing the fill too. The wave stays within 1.05 either way, so it
    // can enter the shaded zones but not reach their outer edges at 1.1.
    answer.insert(QStringLiteral("companyPanes"),
                  QJsonArray{QJsonObject{
                      {QStringLiteral("id"), QStringLiteral("oscillator")},
                      {QStringLiteral("studyId"), QStringLiteral("oscillator")},
                      {QStringLiteral("name"), QStringLiteral("Kelvaro Oscillator")},
                      {QStringLiteral("plots"),
                       QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("wave")},
                                              {QStringLiteral("color"), QStringLiteral("#36dcc0")},
                                              {QStringLiteral("colors"), QJsonArray{QStringLiteral("#36dcc0"), QStringLiteral("#ff8398")}},
                                              {QStringLiteral("width"), 2}},
                                  QJsonObject{{QStringLiteral("id"), QStringLiteral("signal")},
                                              {QStringLiteral("color"), QStringLiteral("#d6b76b")}},
                                  QJsonObject{{QStringLiteral("id"), QStringLiteral("flow")},
                                              {QStringLiteral("color"), QStringLiteral("#536ac8b0")},
                                              {QStringLiteral("style"), QStringLiteral("histogram")}}}},
                      {QStringLiteral("rows"), rows},
                      // Two shaded pairs: the overbought and the oversold zone.
                      {QStringLiteral("bands"), QJsonArray{band(0.8, QStringLiteral("#ff839880")), band(1.1, QStringLiteral("#ff839880")),
                                                           band(-0.8, QStringLiteral("#36dcc080")), band(-1.1, QStringLiteral("#36dcc080"))}},
                      {QStringLiteral("fills"), QJsonArray{QJsonObject{{QStringLiteral("from"), QStringLiteral("wave")},
                                                                       {QStringLiteral("to"), QStringLiteral("signal")},
                                                                       {QStringLiteral("color"), QStringLiteral("#9e9e9e40")}}}}}});
    answer.insert(QStringLiteral("companyBarColors"), colours);
    // The range spans all candles, the last one included, unlike the protected study. High and low
    // are text with two decimals, while the bar count stays a number.
    answer.insert(QStringLiteral("companyTables"),
                  QJsonArray{QJsonObject{
                      {QStringLiteral("id"), QStringLiteral("sideway-range")},
                      {QStringLiteral("position"), QStringLiteral("top_right")},
                      {QStringLiteral("title"), QStringLiteral("Sideway range")},
                      {QStringLiteral("color"), QStringLiteral("#1E90FF")},
                      {QStringLiteral("rows"),
                       QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Range high")}, {QStringLiteral("value"), QString::number(high, 'f', 2)}},
                                  QJsonObject{{QStringLiteral("label"), QStringLiteral("Range low")}, {QStringLiteral("value"), QString::number(low, 'f', 2)}},
                                  QJsonObject{{QStringLiteral("label"), QStringLiteral("Bars")}, {QStringLiteral("value"), double(candles.size())}}}}}});
    answer.insert(QStringLiteral("customPanels"),
                  QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("custom-momentum")},
                                         {QStringLiteral("studyId"), QStringLiteral("custom-momentum")},
                                         {QStringLiteral("key"), QStringLiteral("custom:momentum")},
                                         {QStringLiteral("name"), QStringLiteral("Momentum 10 (protected)")},
                                         {QStringLiteral("color"), QStringLiteral("#2864ed")},
                                         {QStringLiteral("values"), momentum}}});
}

void addCompanyChartDemo(TerminalRoutes &terminal)
{
    // Copied out before the member is replaced; a lambda that called terminal.editChart itself
    // would call itself without end.
    auto before = terminal.editChart;
    terminal.editChart = [before](const QJsonObject &request, QJsonObject &answer) {
        // The earlier hook may be unset. It runs first so that candles, overlays and shapes it
        // writes are seen by the step after it. Assigning editChart again later drops both unless
        // the new hook keeps this one, too.
        if (before)
            before(request, answer);
        addCompanyChartData(answer);
    };
}

} // namespace dez::testing
