/*
 * Checks the marks drawn for open positions in three layers: the price of each level, the money
 * estimate at a price, and the lines and tags made from both. The first two are tested on plain
 * numbers through data tables. The last two use goldGeometry(), a plot with known bounds, and
 * tagTexts(), which paints into a recording device and gives back the texts. Positions come from
 * position(), whose tick values give the worked amounts below.
 */
#include "kelvaro_dez_next/terminal/position_marks.h"

#include "kelvaro_dez_next/terminal/chart_geometry.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QPainter>
#include <QtTest>

using namespace dez::terminal;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {
// Entries in extra replace defaults of the same key, so a test can also void a field by passing
// null or 0. All positions share ticket 77, which shows up in the line keys.
QJsonObject position(const QString &side, double entry, QJsonObject extra = {})
{
    QJsonObject p{{QStringLiteral("ticket"), 77},          {QStringLiteral("side"), side},
                  {QStringLiteral("openPrice"), entry},     {QStringLiteral("volume"), 0.1},
                  {QStringLiteral("currency"), QStringLiteral("USD")}, {QStringLiteral("tickValueCurrency"), QStringLiteral("USD")},
                  {QStringLiteral("tickSize"), 0.01},       {QStringLiteral("profitTickValue"), 1.0},
                  {QStringLiteral("lossTickValue"), 1.5}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

// A plot from 1990 to 2010, 18.6 pixels a price unit: the candles' span plus 8 % on each side.
ChartGeometry goldGeometry()
{
    // The candles must span 20 / 1.16 = 17.24 so that 8 % of it, 1.38, on each side makes exactly
    // 20. The highest price is thus 2008.62 and the lowest 1991.38.
    const double pad = 0.08 * 20 / 1.16;
    QList<Bar> bars;
    // Only the first bar reaches the high and only the second the low; the rest are flat at 2000
    // and leave the bounds alone.
    for (int i = 0; i < 60; ++i)
        bars.append(Bar{1e9 + 60.0 * i, 2000, i == 0 ? 2010 - pad : 2000, i == 1 ? 1990 + pad : 2000, 2000});
    return ChartGeometry(bars, QSizeF(800, 400), 90, 0);
}

QStringList tagTexts(const ChartGeometry &g, const QList<QJsonObject> &positions)
{
    RecordingPaintDevice device(QSize(800, 400));
    {
        // The painter has to end before the recording is read and before the device goes away,
        // hence the scope.
        QPainter canvas(&device);
        paintPositionTags(canvas, g, positions, 3);
    }
    // A glyph from a fallback font comes as a run of its own: runs on one baseline are one tag.
    QStringList texts;
    std::optional<double> baseline;
    for (const RecordedPaint &run : device.calls(RecordedPaint::Text)) {
        // The cross is skipped before the baseline is noted, so it neither becomes a tag nor
        // splits one.
        if (run.text == u"\u00d7")
            continue;
        // An empty baseline equals no number, so the first run always starts a new text and last()
        // is never called on an empty list.
        if (baseline == run.baseline.y())
            texts.last() += run.text;
        else
            texts.append(run.text);
        baseline = run.baseline.y();
    }
    return texts;
}
} // namespace

class PositionMarksTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void missingLevelsOfTheFirstPositionAreProposed_data()
    {
        QTest::addColumn<QJsonObject>("shown");
        QTest::addColumn<bool>("placeholder");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<QVariant>("stop");
        QTest::addColumn<QVariant>("target");
        // The band is 2010 - 1990 = 20 and 12 % of it is 2.4, which puts the proposals of an entry
        // at 2000 at 1997.6 and 2002.4.
        QTest::newRow("a buy, 12 % of the band") << position(QStringLiteral("buy"), 2000) << true << 1990.0 << 2010.0
                                                 << QVariant(1997.6) << QVariant(2002.4);
        QTest::newRow("a sell mirrors them") << position(QStringLiteral("sell"), 2000) << true << 1990.0 << 2010.0
                                             << QVariant(2002.4) << QVariant(1997.6);
        // Here 12 % of the 0.0001 band is only 0.000012, while 0.015 % of 1.1 is 0.000165; the
        // larger distance wins, so the levels do not collapse onto the entry.
        QTest::newRow("a narrow band keeps 0.015 % of the entry")
            << position(QStringLiteral("buy"), 1.1) << true << 1.09995 << 1.10005 << QVariant(1.1 - 0.000165)
            << QVariant(1.1 + 0.000165);
        QTest::newRow("later positions show only their own")
            << position(QStringLiteral("buy"), 2000, {{QStringLiteral("stopLoss"), 1995}}) << false << 1990.0 << 2010.0
            << QVariant(1995.0) << QVariant();
        QTest::newRow("a zero stop is none")
            << position(QStringLiteral("buy"), 2000, {{QStringLiteral("stopLoss"), 0}}) << false << 1990.0 << 2010.0
            << QVariant() << QVariant();
        // Without an entry there is nothing to measure from, so asking for placeholders still
        // yields no level.
        QTest::newRow("no entry, nothing to propose")
            << QJsonObject{{QStringLiteral("side"), QStringLiteral("buy")}} << true << 1990.0 << 2010.0 << QVariant() << QVariant();
    }
    void missingLevelsOfTheFirstPositionAreProposed()
    {
        QFETCH(QJsonObject, shown);
        QFETCH(bool, placeholder);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(QVariant, stop);
        QFETCH(QVariant, target);
        const auto sl = positionChartPrice(shown, u"stopLoss", placeholder, min, max);
        const auto tp = positionChartPrice(shown, u"takeProfit", placeholder, min, max);
        QCOMPARE(sl.has_value(), stop.isValid());
        QCOMPARE(tp.has_value(), target.isValid());
        if (sl)
            QVERIFY(std::abs(*sl - stop.toDouble()) < 1e-9);
        if (tp)
            QVERIFY(std::abs(*tp - target.toDouble()) < 1e-9);
        // The entry is passed through as it is and never proposed; when it is missing, both sides
        // are empty.
        QCOMPARE(positionChartPrice(shown, u"openPrice", placeholder, min, max), dez::number(shown.value(u"openPrice")));
    }

    void estimatesNeedTheAccountCurrency_data()
    {
        QTest::addColumn<QJsonObject>("shown");
        QTest::addColumn<double>("price");
        QTest::addColumn<QVariant>("money");
        const QJsonObject buy = position(QStringLiteral("buy"), 2000);
        // One price unit is 1 / 0.01 = 100 ticks; times 1.0 a tick and 0.1 lots that is 10. The
        // same move against the position uses 1.5 a tick and gives -15.
        QTest::newRow("a gain uses the profit tick value") << buy << 2001.0 << QVariant(10.0);
        QTest::newRow("a loss uses the loss tick value") << buy << 1999.0 << QVariant(-15.0);
        QTest::newRow("at the entry, a gain of 0") << buy << 2000.0 << QVariant(0.0);
        QTest::newRow("a sell gains below") << position(QStringLiteral("sell"), 2000) << 1999.0 << QVariant(10.0);
        // An amount is given only when the tick values are in the account's own currency, as
        // nothing here converts EUR to USD. A missing currency or a tick size of 0, which would be
        // a divisor, gives no estimate either.
        QTest::newRow("tick values in another currency")
            << position(QStringLiteral("buy"), 2000, {{QStringLiteral("tickValueCurrency"), QStringLiteral("EUR")}}) << 2001.0
            << QVariant();
        QTest::newRow("no currency") << position(QStringLiteral("buy"), 2000, {{QStringLiteral("currency"), QJsonValue()}})
                                     << 2001.0 << QVariant();
        QTest::newRow("no tick size") << position(QStringLiteral("buy"), 2000, {{QStringLiteral("tickSize"), 0}}) << 2001.0
                                      << QVariant();
    }
    void estimatesNeedTheAccountCurrency()
    {
        QFETCH(QJsonObject, shown);
        QFETCH(double, price);
        QFETCH(QVariant, money);
        const auto estimate = positionProtectionPnl(shown, price);
        QCOMPARE(estimate.has_value(), money.isValid());
        if (estimate)
            QVERIFY(std::abs(*estimate - money.toDouble()) < 1e-9);
    }

    void linesForTwentyFivePositionsSolidEntryDashedLevels()
    {
        const ChartGeometry g = goldGeometry();
        QList<QJsonObject> positions;
        // One more than the limit, and none with levels of its own, so every line beyond the
        // entries is a proposal.
        for (int i = 0; i < 26; ++i)
            positions.append(position(QStringLiteral("buy"), 1995 + i * 0.1));
        const QList<QJsonObject> lines = positionLines(g, positions);
        // The first gets proposed levels; the others only an entry; the 26th nothing.
        QCOMPARE(lines.size(), 3 + 24);
        QCOMPARE(lines[0].value(u"key").toString(), QStringLiteral("position:77:openPrice"));
        QCOMPARE(lines[0].value(u"properties").toObject().value(u"linestyle").toInt(), 0);
        QCOMPARE(lines[1].value(u"properties").toObject().value(u"linecolor").toString(), QStringLiteral("#da5474"));
        QCOMPARE(lines[1].value(u"properties").toObject().value(u"linestyle").toInt(), 2);
        QCOMPARE(lines[1].value(u"points").toArray().first().toObject().value(u"time").toDouble(), g.bars().last().time);
        // Without bars there is no last time to anchor a line to, so no lines come back.
        QVERIFY(positionLines(ChartGeometry({}, QSizeF(800, 400), 90, 0), positions).isEmpty());
    }

    void tagsTellTheMoneyOrTheProposal()
    {
        const ChartGeometry g = goldGeometry();
        QJsonObject held = position(QStringLiteral("buy"), 2000, {{QStringLiteral("profit"), 12.5}, {QStringLiteral("stopLoss"), 1994}});
        held.insert(QStringLiteral("tickValueCurrency"), QStringLiteral("EUR"));
        // The tick values are in EUR, so no estimate is possible and the levels show prices with 3
        // decimals. The missing target is proposed at 2000 + 2.4.
        QCOMPARE(tagTexts(g, {held}),
                 (QStringList{QStringLiteral("BUY 0.1 \u00b7 +12.50 USD"), QStringLiteral("SL 1994.000  \u283f"),
                              QStringLiteral("+ Add TP 2002.400  \u283f")}));
        const QJsonObject estimated = position(QStringLiteral("sell"), 2000, {{QStringLiteral("takeProfit"), 1996}});
        // Target: 4 / 0.01 = 400 ticks at 1.0 and 0.1 lots make +40. The proposed stop at 2002.4
        // is 240 ticks at 1.5, so -36. With no profit field the entry tag ends after its dot.
        QCOMPARE(tagTexts(g, {estimated}),
                 (QStringList{QStringLiteral("SELL 0.1 \u00b7 "), QStringLiteral("+ Add SL est. -36.00 USD  \u283f"),
                              QStringLiteral("TP est. +40.00 USD  \u283f")}));
    }

    void crowdedOrEdgeTagsAreLeftOut()
    {
        const ChartGeometry g = goldGeometry();
        // 20 pixels apart: 20 / 18.6 price units per pixel.
        const double near = 2000 + 20 / (g.height() / (g.max() - g.min()));
        const QJsonObject first = position(QStringLiteral("buy"), 2000, {{QStringLiteral("stopLoss"), 1994}, {QStringLiteral("takeProfit"), 2006}});
        const QJsonObject second = position(QStringLiteral("buy"), near, {{QStringLiteral("stopLoss"), 1994.5}, {QStringLiteral("takeProfit"), 2010.5}});
        // All three tags of the second position go: its entry is 20 pixels from the first one, its
        // stop about 9, and its target of 2010.5 lies above the plot. The lines are not thinned
        // out, so all six remain.
        QCOMPARE(tagTexts(g, {first, second}).size(), 3);
        QCOMPARE(positionLines(g, {first, second}).size(), 6);
        // An entry off the plot: no entry tag, the stop still shows.
        const QJsonObject high = position(QStringLiteral("buy"), 2050, {{QStringLiteral("stopLoss"), 1994}});
        // The target proposed above 2050 is off the plot as well, which leaves the stop's tag
        // alone.
        QCOMPARE(tagTexts(g, {high}).size(), 1);
        QVERIFY(tagTexts(g, {high}).first().startsWith(QStringLiteral("SL ")));
        // The fourth position gets no tag.
        QList<QJsonObject> four;
        // Entries lie 4 units, about 74 pixels, apart, so it is the limit of three and not
        // crowding that drops the last one.
        for (int i = 0; i < 4; ++i)
            four.append(position(QStringLiteral("buy"), 1993 + i * 4.0, {{QStringLiteral("stopLoss"), 1e-9}}));
        QCOMPARE(tagTexts(g, four).filter(QStringLiteral("BUY")).size(), 3);
    }
};

DEZ_TEST_MAIN(PositionMarksTest)
#include "position_marks_test.moc"
