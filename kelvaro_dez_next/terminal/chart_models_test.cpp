/*
 * Runs ChartFrame::parse and Bar::read on good input and on copies with one thing broken. The
 * frame rows start from the answer TerminalRoutes builds, apply the change the row names and
 * compare one text: the bar count or the sentence of the FormatError. Qt Test calls init and
 * cleanup around each row, so no change carries over to the next.
 */
#include "kelvaro_dez_next/terminal/chart_models.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "testing/fake_clock.h"
#include "testing/routes/terminal_routes.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::terminal;
using namespace dez::testing;

class ChartModelsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<TerminalRoutes> routes;

    QJsonObject answer() const
    {
        return routes->chartAnswer(QJsonObject{{QStringLiteral("instrument"), QStringLiteral("XAU_USD")},
                                               {QStringLiteral("timeframe"), QStringLiteral("M5")}});
    }

private Q_SLOTS:
    void init()
    {
        // The clock is reached through a static call and outlives the members here, so it is reset
        // before the new FakeClock. parse holds the answer's receivedAt against the corrected
        // clock, so a leftover state could turn every row stale.
        DezClock::reset();
        clock = std::make_unique<FakeClock>();
        server = std::make_unique<ServerDouble>();
        routes = std::make_unique<TerminalRoutes>(*server, QStringLiteral("member-1"));
    }
    void cleanup()
    {
        // The reverse of the order in init: the routes were built on *server and go before it.
        routes.reset();
        server.reset();
        clock.reset();
    }

    void frames_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("outcome");
        // An outcome is either a bar count or a sentence. An empty outcome stands for a
        // FormatError without a sentence, as layerName throws it, and not for success.
        QTest::newRow("as sent") << "" << "120 bars";
        QTest::newRow("one candle") << "one candle" << "1 bars";
        QTest::newRow("equal times") << "equal times" << "Invalid candle history.";
        QTest::newRow("other timeframe") << "other timeframe" << "Chart history is stale.";
        QTest::newRow("no candles") << "no candles" << "No candle history is available.";
        QTest::newRow("shapes a map") << "shapes a map" << "";
        QTest::newRow("shape without group") << "shape without group" << "";
        QTest::newRow("no shapes") << "no shapes" << "120 bars";
        QTest::newRow("overlay point far off") << "overlay point" << "Incomplete broker values.";
    }
    // Everything the chart card reads of a frame is checked here, so a frame that parses never
    // fails while the card is built.
    void frames()
    {
        QFETCH(QString, change);
        QFETCH(QString, outcome);
        QJsonObject a = answer();
        QJsonArray candles = a.value(u"candles").toArray();
        if (change == u"one candle")
            a.insert(QStringLiteral("candles"), QJsonArray{candles.first()});
        if (change == u"equal times") {
            // The second candle becomes a copy of the first, so its time equals the one before it
            // and fails the strict order.
            candles.replace(1, candles.at(0));
            a.insert(QStringLiteral("candles"), candles);
        }
        if (change == u"other timeframe")
            a.insert(QStringLiteral("timeframe"), QStringLiteral("H1"));
        if (change == u"no candles")
            a.insert(QStringLiteral("candles"), QJsonArray());
        if (change == u"shapes a map")
            a.insert(QStringLiteral("shapes"), QJsonObject());
        // The group is there but is a number, which layerName refuses as no text.
        if (change == u"shape without group")
            a.insert(QStringLiteral("shapes"), QJsonArray{QJsonObject{{QStringLiteral("group"), 3}}});
        if (change == u"no shapes")
            a.remove(QStringLiteral("shapes"));
        // Key, type, price and properties are all valid, so only the time of 0, below the lowest
        // allowed value of 1, can fail the row.
        if (change == u"overlay point")
            a.insert(QStringLiteral("overlays"),
                     QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("trade")},
                                            {QStringLiteral("type"), QStringLiteral("line")},
                                            {QStringLiteral("points"), QJsonArray{QJsonObject{{QStringLiteral("time"), 0},
                                                                                               {QStringLiteral("price"), 1}}}},
                                            {QStringLiteral("properties"), QJsonObject()}}});
        QString got;
        try {
            // M5 is the timeframe asked in every row; the H1 written into the answer above
            // therefore reads as stale.
            got = QString::number(ChartFrame::parse(a, QStringLiteral("M5")).bars().size()) + QStringLiteral(" bars");
        } catch (const FormatError &e) {
            got = e.sentence();
        }
        QCOMPARE(got, outcome);
    }

    void barDropsBrokenCandles()
    {
        const QJsonObject good{{QStringLiteral("time"), 10}, {QStringLiteral("open"), 2}, {QStringLiteral("high"), 3},
                               {QStringLiteral("low"), 1},   {QStringLiteral("close"), 2}, {QStringLiteral("volume"), 0}};
        // A volume of 0 and an open equal to the close are still a valid candle.
        QCOMPARE(Bar::read(good), (Bar{10, 2, 3, 1, 2}));
        QJsonObject high = good;
        // 1.5 is under the open and close of 2, so the body would stick out of the wick.
        high.insert(QStringLiteral("high"), 1.5);
        QCOMPARE(Bar::read(high), std::nullopt);
        QJsonObject noVolume = good;
        // The volume is not kept in a Bar, yet a candle without one is refused.
        noVolume.remove(QStringLiteral("volume"));
        QCOMPARE(Bar::read(noVolume), std::nullopt);
    }
};

DEZ_TEST_GUILESS_MAIN(ChartModelsTest)
#include "chart_models_test.moc"
