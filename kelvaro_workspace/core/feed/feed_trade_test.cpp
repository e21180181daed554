/*
 * Checks how FeedTrade reads a trade out of JSON and how the feed's helpers turn moves, prices,
 * amounts and times into text. The tests are table driven: a function ending in _data fills rows,
 * and Qt Test runs the function of the same name once for each row. Parsing cases go through
 * readTrade, while the text helpers are called directly as their table is built. No state is
 * carried from one test to the next.
 */
#include "kelvaro_workspace/core/feed/feed_trade.h"

#include "testing/test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace dez;

namespace {
// Broken JSON gives a null document whose object() is empty, so a typo in a literal shows up as a
// refused trade, not as a parse error. A row that expects a refusal must therefore be valid JSON
// to prove anything.
std::optional<FeedTrade> readTrade(const QByteArray &json)
{
    return FeedTrade::of(QJsonDocument::fromJson(json).object());
}
} // namespace

class FeedTradeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row spoils one of state, side and open and keeps the other two right, so the refusal
    // can only come from that field.
    void rejectsMapsWithoutStateSideOrEntry_data()
    {
        QTest::addColumn<QByteArray>("trade");
        QTest::newRow("pending") << QByteArray(R"({"state":"pending","side":"buy","open":1})");
        QTest::newRow("long") << QByteArray(R"({"state":"open","side":"long","open":1})");
        QTest::newRow("no open") << QByteArray(R"({"state":"open","side":"buy"})");
        QTest::newRow("open 0") << QByteArray(R"({"state":"open","side":"buy","open":0})");
        QTest::newRow("open -1") << QByteArray(R"({"state":"closed","side":"sell","open":-1})");
        QTest::newRow("open as text") << QByteArray(R"({"state":"open","side":"buy","open":"1.1"})");
    }
    void rejectsMapsWithoutStateSideOrEntry()
    {
        QFETCH(QByteArray, trade);
        QVERIFY(!readTrade(trade));
        // A bare JSON text is refused too, even when it is a valid state word.
        QVERIFY(!FeedTrade::of(QJsonValue(QStringLiteral("open"))));
    }

    // Only state, side and open have to be right: odd values elsewhere are converted or dropped,
    // and the trade is still read.
    void readsFieldsTolerantly()
    {
        const auto trade = readTrade(R"({"state":"closed","side":"sell","open":1.2,"symbol":7,"stop":0,"target":-1,
            "close":1.1,"result":"WIN","heldSeconds":59.9,"account":"Demo","checkedAt":12.7,"stale":"true",
            "linked":true,"net":-3,"currency":"USD","broker":"Exness"})");
        QVERIFY(trade);
        QVERIFY(!trade->isOpen);
        QVERIFY(!trade->buy);
        QVERIFY(trade->linked);
        QCOMPARE(trade->symbol, QStringLiteral("7"));
        // Price levels of zero or less count as absent, here stop 0 and target -1.
        QVERIFY(!trade->stop);
        QVERIFY(!trade->target);
        QCOMPARE(trade->result, QString());
        // Fractions are cut, not rounded: 59.9 seconds give 59, and checkedAt 12.7 gives 12.
        QCOMPARE(trade->heldSeconds, std::optional<qint64>(59));
        QVERIFY(trade->real); // only "demo" exactly is a demo account
        QCOMPARE(trade->checkedAt, 12);
        // The text "true" does not count as the boolean true.
        QVERIFY(!trade->stale);
        QCOMPARE(trade->seal(), QStringLiteral("Verified by Kelvaro Dez \u00B7 Exness \u00B7 Real account"));
        const auto demo = readTrade(R"({"state":"open","side":"buy","open":1,"account":"demo"})");
        QCOMPARE(demo->seal(), QStringLiteral("Verified by Kelvaro Dez \u00B7 Demo account"));
    }

    // From 100 to 101 is +1.00% for a buy and the same with the sign turned for a sell. A closed
    // trade without a close price shows no move, even though a price is there. A move sent as 0
    // beats the +50% that 100 and 150 would give, so zero must stay distinct from absent.
    void shownMove_data()
    {
        QTest::addColumn<QByteArray>("trade");
        QTest::addColumn<QString>("shown"); // empty: no move
        QTest::newRow("open buy") << QByteArray(R"({"state":"open","side":"buy","open":100,"price":101})") << "+1.00%";
        QTest::newRow("open sell") << QByteArray(R"({"state":"open","side":"sell","open":100,"price":101})") << "-1.00%";
        QTest::newRow("closed, no close") << QByteArray(R"({"state":"closed","side":"buy","open":100,"price":101})") << "";
        QTest::newRow("server 0 wins") << QByteArray(R"({"state":"open","side":"buy","open":100,"price":150,"move":0})") << "0.00%";
    }
    void shownMove()
    {
        QFETCH(QByteArray, trade);
        QFETCH(QString, shown);
        const auto move = readTrade(trade)->shownMove();
        // An empty text can stand for no move because a move of zero still reads "0.00%".
        QCOMPARE(move ? feedMove(*move) : QString(), shown);
    }

    void numberTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Moves have two decimals below 10 and one from 10 on, chosen before rounding: 9.996 gives
        // +10.00% but 10 gives +10.0%. What rounds to zero loses its sign.
        QTest::newRow("move 1.234") << feedMove(1.234) << "+1.23%";
        QTest::newRow("move -12.34") << feedMove(-12.34) << "-12.3%";
        QTest::newRow("move 0.004") << feedMove(0.004) << "0.00%";
        QTest::newRow("move -0.004") << feedMove(-0.004) << "0.00%";
        QTest::newRow("move 9.996") << feedMove(9.996) << "+10.00%";
        QTest::newRow("move 10") << feedMove(10) << "+10.0%";
        QTest::newRow("multiple 2.44") << feedMultiple(2.44) << "+2.4R";
        QTest::newRow("multiple -12.6") << feedMultiple(-12.6) << "-13R";
        QTest::newRow("multiple 0.04") << feedMultiple(0.04) << "0.0R";
        QTest::newRow("price 1.1") << feedPrice(1.1) << "1.1";
        QTest::newRow("price 2350") << feedPrice(2350) << "2350";
        // Larger prices keep fewer decimals: three for 45.1234, five for 0.123456. Trailing zeros
        // go only after the decimal point, so 2350 and 1000 stay whole.
        QTest::newRow("price 45.1234") << feedPrice(45.1234) << "45.123";
        QTest::newRow("price 0.123456") << feedPrice(0.123456) << "0.12346";
        QTest::newRow("price 1000") << feedPrice(1000) << "1000";
        QTest::newRow("price -0.5") << feedPrice(-0.5) << "-0.5";
        QTest::newRow("price 0.000001") << feedPrice(0.000001) << "0";
        QTest::newRow("price -0.000001") << feedPrice(-0.000001) << "0";
        QTest::newRow("amount 12.5 USD") << feedAmount(12.5, QStringLiteral("USD")) << "+12.50 USD";
        // Unlike a move, an amount keeps its minus after rounding to zero; only an exact 0 has no
        // sign.
        QTest::newRow("amount -0.001") << feedAmount(-0.001, QString()) << "-0.00";
        QTest::newRow("amount 0") << feedAmount(0, QString()) << "0.00";
        // At most two units are shown and the rest is dropped: 3599 seconds give 59m, and 90000
        // are 86400 + 3600, so 1d 1h. Negative times count as 0s.
        QTest::newRow("held -5") << feedHeld(-5) << "0s";
        QTest::newRow("held 45") << feedHeld(45) << "45s";
        QTest::newRow("held 59m") << feedHeld(59 * 60 + 59) << "59m";
        QTest::newRow("held 1h") << feedHeld(3600) << "1h";
        QTest::newRow("held 1h 30m") << feedHeld(5400) << "1h 30m";
        QTest::newRow("held 1d") << feedHeld(86400) << "1d";
        QTest::newRow("held 1d 1h") << feedHeld(90000) << "1d 1h";
        // A broker's suffix is cut off and long names end at 12 characters. Cutting "Ab" at its
        // small letter would leave one letter, so the whole name is put in capitals instead.
        QTest::newRow("market EURUSDm") << feedMarketOf(QStringLiteral("EURUSDm")) << "EURUSD";
        QTest::newRow("market XAUUSD.r") << feedMarketOf(QStringLiteral("XAUUSD.r")) << "XAUUSD";
        QTest::newRow("market 14 capitals") << feedMarketOf(QStringLiteral("ABCDEFGHIJKLMN")) << "ABCDEFGHIJKL";
        QTest::newRow("market us30") << feedMarketOf(QStringLiteral("us30")) << "US30";
        QTest::newRow("market Ab") << feedMarketOf(QStringLiteral("Ab")) << "AB";
    }
    void numberTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }
};

DEZ_TEST_GUILESS_MAIN(FeedTradeTest)
#include "feed_trade_test.moc"
