/*
 * Checks a trader card along its two ways in: built from a Performance and a month, where days,
 * streaks, markets, hours and curve are worked out from trades, and read by
 * TraderCard::published() from a JSON map, where values are taken over, clamped or dropped.
 * trade() and performanceOf() build the first kind of input, json() or inline objects the second.
 * DezTime keeps state between tests, so it is reset around each one. A test that depends on the
 * time creates its FakeClock before it asks the card for anything.
 */
#include "kelvaro_workspace/core/social/trader_card.h"

#include "kelvaro_workspace/core/base/dez_time.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// One closed trade; a missing swap leaves its result unsummed.
QJsonObject trade(double profit, const QString &day, const QString &symbol = QStringLiteral("EURUSD"),
                  bool withSwap = true)
{
    // With commission and swap at zero the result of a trade equals its profit. Each trade closes
    // at 10:00, so it lands in hour 10 unless a test overwrites closedAt.
    QJsonObject t{{QStringLiteral("profit"), profit},       {QStringLiteral("commission"), 0},
                  {QStringLiteral("symbol"), symbol},       {QStringLiteral("side"), QStringLiteral("buy")},
                  {QStringLiteral("day"), day},             {QStringLiteral("closedAt"), QString(day + QStringLiteral("T10:00:00"))}};
    if (withSwap)
        t.insert(QStringLiteral("swap"), 0);
    return t;
}

Performance performanceOf(const QList<QJsonObject> &trades)
{
    // The list keeps the order given, which matters to the tests on market ties and on the curve.
    QJsonArray list;
    for (const QJsonObject &t : trades)
        list.append(t);
    return Performance::fromJson({{QStringLiteral("trades"), list}, {QStringLiteral("complete"), true}});
}

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QStringList earnedIds(const QList<TraderBadge> &badges)
{
    // Keeps the order of badges and leaves out those not earned, so it can be compared as a list.
    QStringList ids;
    for (const TraderBadge &b : badges)
        if (b.earned)
            ids.append(b.id);
    return ids;
}

// The card reports its month as the first day of that month, so this also serves as an expected
// value.
const QDate kMarch(2026, 3, 1);

} // namespace

class TraderCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A server time observed in one test would otherwise shift the day count in the next,
    // whichever way the earlier test ended.
    void init() { DezTime::reset(); }
    void cleanup() { DezTime::reset(); }

    void emptyMonthShowsOnlyTheMemberBadge()
    {
        FakeClock clock;
        const TraderCard card(Performance(), QDate(2026, 3, 17));
        // Any day of the month may be passed in; the 17th is brought back to the 1st.
        QCOMPARE(card.month(), kMarch);
        QCOMPARE(card.trades(), 0);
        // Each day of the month has an entry even with no trades, so callers can index by day of
        // month minus one.
        QCOMPARE(card.days().size(), 31);
        QCOMPARE(card.tradingDays(), 0);
        QCOMPARE(card.bestStreak(), 0);
        QCOMPARE(card.currentStreak(), 0);
        QVERIFY(card.markets().isEmpty());
        QVERIFY(!card.style());
        QVERIFY(!card.buyShare());
        // The hours list has its 24 zeros from the start, while busiestHour() has no value until a
        // trade is counted.
        QCOMPARE(card.hours(), QList<int>(24, 0));
        QVERIFY(!card.busiestHour());
        QVERIFY(!card.curve());
        // A card built from a Performance shows these parts even when they are empty; a published
        // map without days or markets turns activity and markets off.
        QVERIFY(card.showsActivity() && card.showsMarkets() && card.showsCurve());
        QVERIFY(!card.pnl() && !card.balance() && !card.checkedAt() && card.broker().isEmpty() && !card.real());
        const QList<TraderBadge> badges = card.badges(std::nullopt, 0);
        // The list holds all nine badges, earned or not; the caller has to look at the earned
        // flag.
        QCOMPARE(badges.size(), 9);
        QCOMPARE(earnedIds(badges), QStringList{QStringLiteral("member")});
    }

    void daysAndStreaks_data()
    {
        // Each day of March: a list of trades as profit values; NaN stands for a trade without swap.
        QTest::addColumn<QList<QList<double>>>("daysOfTrades");
        // 1 is a green day, -1 a red one, and 0 a flat day or one without trades.
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<int>("tradingDays");
        QTest::addColumn<int>("best");
        QTest::addColumn<int>("current");
        const double unsummed = std::nan("");
        // A day without trades neither adds to the run nor ends it: days 1, 2 and 4 make a streak
        // of 3 over 3 trading days.
        QTest::newRow("green, green, no trades, green")
            << QList<QList<double>>{{5}, {3}, {}, {2}} << QList<int>{1, 1, 0, 1} << 3 << 3 << 3;
        QTest::newRow("green, red, green")
            << QList<QList<double>>{{5}, {-3}, {2}} << QList<int>{1, -1, 1} << 3 << 1 << 1;
        // Day 2 holds a win of 4, but the other trade has no result, so the day is 0. It still
        // counts as a trading day and splits the run, leaving 1 instead of 3.
        QTest::newRow("a win beside an unsummed trade is flat and breaks the run")
            << QList<QList<double>>{{5}, {4, unsummed}, {2}} << QList<int>{1, 0, 1} << 3 << 1 << 1;
        // The closing red day sets the current streak to 0 while the best streak keeps its 3.
        QTest::newRow("three green then red")
            << QList<QList<double>>{{1}, {1}, {1}, {-1}} << QList<int>{1, 1, 1, -1} << 4 << 3 << 0;
    }
    void daysAndStreaks()
    {
        QFETCH(QList<QList<double>>, daysOfTrades);
        QFETCH(QList<int>, results);
        QList<QJsonObject> trades;
        for (int d = 0; d < daysOfTrades.size(); ++d) {
            const QString day = QDate(2026, 3, d + 1).toString(Qt::ISODate);
            // NaN equals nothing, not even itself, so the marker has to be found with std::isnan.
            // The trade it stands for gets a profit of 1 and no swap.
            for (double profit : daysOfTrades.at(d))
                trades.append(std::isnan(profit) ? trade(1, day, QStringLiteral("EURUSD"), false) : trade(profit, day));
        }
        const TraderCard card(performanceOf(trades), kMarch);
        // Only the days listed in the row are compared; index d is day d + 1 of March.
        for (int d = 0; d < results.size(); ++d) {
            QCOMPARE(card.days().at(d).date, QDate(2026, 3, d + 1));
            QCOMPARE(card.days().at(d).result, results.at(d));
            // QCOMPARE wants the same type on both sides, hence the cast of the list's size.
            QCOMPARE(card.days().at(d).trades, int(daysOfTrades.at(d).size()));
        }
        QTEST(card.tradingDays(), "tradingDays");
        QTEST(card.bestStreak(), "best");
        QTEST(card.currentStreak(), "current");
    }

    void tradeOutsideTheMonthCountsEverywhereButTheDays()
    {
        // The February trade counts in the trade total, the market, the hours and the curve, but
        // no day of March can hold it, so there is one trading day.
        const TraderCard card(performanceOf({trade(4, QStringLiteral("2026-02-28")), trade(2, QStringLiteral("2026-03-02"))}),
                              kMarch);
        QCOMPARE(card.trades(), 2);
        QCOMPARE(card.tradingDays(), 1);
        QCOMPARE(card.markets().value(0).trades, 2);
        QCOMPARE(card.hours().at(10), 2);
        QCOMPARE(card.busiestHour(), std::optional<int>(10));
        // The curve starts with a point at zero, so two trades give three points.
        QCOMPARE(card.curve()->size(), 3);
    }

    void monthLength_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("days");
        // The dates lie inside or at the end of their month, so the length must come from the
        // month and not from the day passed in.
        QTest::newRow("February of a leap year") << QDate(2024, 2, 10) << 29;
        QTest::newRow("February") << QDate(2026, 2, 28) << 28;
        QTest::newRow("April") << QDate(2026, 4, 30) << 30;
    }
    void monthLength()
    {
        QFETCH(QDate, month);
        QTEST(int(TraderCard(Performance(), month).days().size()), "days");
    }

    void marketsKeepFirstTradeOrderOnTies()
    {
        const QString day = QStringLiteral("2026-03-03");
        // GBPUSD and XAUUSD have two trades each, and the tie goes to the one traded first. XAUUSD
        // reaches two only because the spaces around one symbol are trimmed. BTC, ETH and SOL have
        // one each, and the limit of four markets drops SOL.
        const TraderCard card(performanceOf({trade(1, day, QStringLiteral("GBPUSD")), trade(-1, day, QStringLiteral(" XAUUSD ")),
                                             trade(1, day, QStringLiteral("   ")), trade(1, day, QStringLiteral("XAUUSD")),
                                             trade(1, day, QStringLiteral("GBPUSD")), trade(1, day, QStringLiteral("BTC")),
                                             trade(1, day, QStringLiteral("ETH")), trade(1, day, QStringLiteral("SOL"))}),
                              kMarch);
        QCOMPARE(card.markets().size(), 4);
        QCOMPARE(card.markets().at(0).symbol, QStringLiteral("GBPUSD"));
        QCOMPARE(card.markets().at(1).symbol, QStringLiteral("XAUUSD"));
        QCOMPARE(card.markets().at(1).share, 2.0 / 8.0); // the blank symbol counts in the total only
        // One loss and one win give 50: the win rate runs from 0 to 100, while share runs from 0
        // to 1.
        QCOMPARE(card.markets().at(1).winRate, std::optional<double>(50.0));
        QCOMPARE(card.markets().at(2).symbol, QStringLiteral("BTC"));
        QCOMPARE(card.markets().at(3).symbol, QStringLiteral("ETH"));
    }

    void curveIsNormalised_data()
    {
        QTest::addColumn<QList<double>>("profits");
        QTest::addColumn<QList<double>>("curve"); // empty: no curve
        QTest::newRow("one win") << QList<double>{7} << QList<double>{0, 1};
        // The scale is the largest distance from zero, so a loss keeps its sign and ends at -1.
        QTest::newRow("one loss") << QList<double>{-3} << QList<double>{0, -1};
        // The running sum is 0, 2, -4; divided by 4, the largest distance from zero, it gives 0,
        // 0.5, -1.
        QTest::newRow("up and down") << QList<double>{2, -6} << QList<double>{0, 0.5, -1};
        // With the sum at zero throughout there is nothing to divide by, so the card gives no
        // curve instead of a flat one.
        QTest::newRow("zero at every point") << QList<double>{0, 0} << QList<double>{};
    }
    void curveIsNormalised()
    {
        QFETCH(QList<double>, profits);
        QFETCH(QList<double>, curve);
        QList<QJsonObject> trades;
        for (double p : profits)
            trades.append(trade(p, QStringLiteral("2026-03-04")));
        const TraderCard card(performanceOf(trades), kMarch);
        // value_or() turns a missing curve into an empty list, which is how a row states that none
        // is expected.
        QCOMPARE(card.curve().value_or(QList<double>()), curve);
    }

    void readable_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<bool>("readable");
        QTest::newRow("month and trades") << QByteArray(R"({"month":"2026-03","trades":4})") << true;
        QTest::newRow("month 13") << QByteArray(R"({"month":"2026-13","trades":4})") << false;
        QTest::newRow("year not 20xx") << QByteArray(R"({"month":"1999-03","trades":4})") << false;
        QTest::newRow("trades as text") << QByteArray(R"({"month":"2026-03","trades":"4"})") << false;
        // In many regular expressions a closing $ also matches before a final line break, so this
        // row demands a match of the whole text.
        QTest::newRow("month with a line break") << QByteArray(R"({"month":"2026-03\n","trades":4})") << false;
        QTest::newRow("not a map") << QByteArray(R"([{"month":"2026-03","trades":4}])") << false;
    }
    void readable()
    {
        QFETCH(QByteArray, map);
        const QJsonDocument doc = QJsonDocument::fromJson(map);
        // The array has to be passed on as an array: doc.object() would give an empty object, and
        // the row would then test missing fields instead of a value that is no map.
        QTEST(TraderCard::readable(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array())), "readable");
    }

    void publishedCardReadsItsMap()
    {
        const TraderCard card = TraderCard::published(json(R"({
            "month":"2026-02","trades":12.9,"wins":8,"losses":4,"winRate":66.6,"profitFactor":1.8,
            "tradingDays":9,"greenDays":6,"redDays":3,"bestStreak":4,"currentStreak":2,
            "automatedShare":1.4,"buyShare":-0.5,
            "days":[[2,1],[1,-3],"bad",[4]],
            "hours":[0,3,3,"x",1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,9,9],
            "markets":[{"symbol":"XAUUSD","trades":5,"share":1.5,"winRate":70},7,{"symbol":""},{"symbol":123,"share":0.2},
                       {"symbol":"A"},{"symbol":"B"}],
            "curve":[0,5,-7,"x"],
            "pnl":{"month":120.5},"balance":{"balance":1000,"equity":990,"currency":"EUR"},
            "broker":"Exness","account":"real","checkedAt":1772323200000})"));
        QCOMPARE(card.month(), QDate(2026, 2, 1));
        // 12.9 is cut to 12, not rounded to 13.
        QCOMPARE(card.trades(), 12);
        QCOMPARE(card.winners(), 8);
        QCOMPARE(card.losers(), 4);
        QCOMPARE(card.days().size(), 28);
        // Each entry is a pair of trades and result, and its place in the list is the day. [1,-3]
        // is limited to a result of -1, "bad" leaves day 3 at zero without shifting day 4, and [4]
        // has no result and reads 0. Days after the last entry are filled with zeros.
        QCOMPARE(card.days().at(0), (TraderDay{QDate(2026, 2, 1), 2, 1}));
        QCOMPARE(card.days().at(1), (TraderDay{QDate(2026, 2, 2), 1, -1}));
        QCOMPARE(card.days().at(2), (TraderDay{QDate(2026, 2, 3), 0, 0}));
        QCOMPARE(card.days().at(3), (TraderDay{QDate(2026, 2, 4), 4, 0}));
        QCOMPARE(card.days().at(27), (TraderDay{QDate(2026, 2, 28), 0, 0}));
        // The count comes from the map's own field: the days list has trades on only three days,
        // yet the card says 9.
        QCOMPARE(card.tradingDays(), 9);
        QCOMPARE(card.bestStreak(), 4);
        // Shares are held between 0 and 1, so 1.4 becomes 1 and the buy share of -0.5 becomes 0.
        QCOMPARE(card.automatedShare(), std::optional<double>(1.0));
        QCOMPARE(card.style(), std::optional<QString>(QStringLiteral("Bot trader")));
        QCOMPARE(card.buyShare(), std::optional<double>(0.0));
        // The two 9s at the end of the list lie past hour 23 and are cut off; otherwise one of
        // them would be the busiest hour. Hours 1 and 2 tie at 3, and the lower one wins.
        QCOMPARE(card.hours().size(), 24);
        // The text "x" reads as 0 and keeps its place, so the hours behind it do not move up.
        QCOMPARE(card.hours().at(3), 0);
        QCOMPARE(card.busiestHour(), std::optional<int>(1));
        // Only the first four maps are looked at; the empty symbol among them is skipped, so "B" never shows.
        QCOMPARE(card.markets().size(), 3);
        QCOMPARE(card.markets().at(2).symbol, QStringLiteral("A"));
        QCOMPARE(card.markets().at(0), (TraderMarket{QStringLiteral("XAUUSD"), 5, 1.0, 70.0}));
        // A numeric symbol is turned into text, missing trades read as 0, and a missing win rate
        // stays without a value instead of becoming 0.
        QCOMPARE(card.markets().at(1), (TraderMarket{QStringLiteral("123"), 0, 0.2, std::nullopt}));
        // Published points are limited to -1 and 1 one by one, not rescaled: 5 becomes 1 where
        // dividing by 7 would give about 0.71. The text point reads as 0.
        QCOMPARE(card.curve(), std::optional<QList<double>>(QList<double>{0, 1, -1, 0}));
        QCOMPARE(card.pnl()->month, std::optional<double>(120.5));
        // The amount carries no currency of its own, so it reads USD; the EUR given with the
        // balance is not borrowed for it.
        QCOMPARE(card.pnl()->currency, QStringLiteral("USD"));
        QCOMPARE(card.balance()->currency, QStringLiteral("EUR"));
        QCOMPARE(card.broker(), QStringLiteral("Exness"));
        QVERIFY(card.real());
        QVERIFY(card.showsActivity() && card.showsMarkets() && card.showsCurve());
    }

    void publishedCardWithoutParts()
    {
        const TraderCard card = TraderCard::published(json(R"({"month":"2026-x","trades":3,"tradingDays":2,"curve":[0.4]})"));
        // The unreadable month falls back to January while the year is kept.
        QCOMPARE(card.month(), QDate(2026, 1, 1));
        QVERIFY(card.days().isEmpty());
        QVERIFY(!card.showsActivity());
        QVERIFY(!card.showsMarkets());
        QVERIFY(card.showsCurve()); // the key is there, whatever its value
        // A single point makes no curve, so a card can show the curve part and still have nothing
        // to draw; callers must check both.
        QVERIFY(!card.curve());
        QCOMPARE(card.tradingDays(), 2);
        QVERIFY(!card.style());
        QVERIFY(!card.balance());
    }

    void publishedDaysAreCutAtTheMonthsEnd()
    {
        // April has 30 days, so 10 of the 40 entries are surplus. They must be dropped and not run
        // on into May.
        QJsonArray days;
        for (int i = 0; i < 40; ++i)
            days.append(QJsonArray{QJsonValue(1), QJsonValue(1)});
        const TraderCard card = TraderCard::published(
            {{QStringLiteral("month"), QStringLiteral("2026-04")}, {QStringLiteral("trades"), 40}, {QStringLiteral("days"), days}});
        QCOMPARE(card.days().size(), 30);
        QCOMPARE(card.days().last().date, QDate(2026, 4, 30));
    }

    void style_data()
    {
        QTest::addColumn<QJsonValue>("automatedShare");
        QTest::addColumn<QString>("style"); // empty: none
        QTest::newRow("0.8") << QJsonValue(0.8) << QStringLiteral("Bot trader");
        QTest::newRow("0.5") << QJsonValue(0.5) << QStringLiteral("Bot and manual");
        QTest::newRow("0.2") << QJsonValue(0.2) << QStringLiteral("Manual trader");
        // A null share means unknown and gives no style, unlike a share of 0.2, which is a
        // statement about the trader.
        QTest::newRow("missing") << QJsonValue() << QString();
    }
    void style()
    {
        QFETCH(QJsonValue, automatedShare);
        const TraderCard card = TraderCard::published({{QStringLiteral("month"), QStringLiteral("2026-03")},
                                                       {QStringLiteral("trades"), 1},
                                                       {QStringLiteral("automatedShare"), automatedShare}});
        QTEST(card.style().value_or(QString()), "style");
    }

    void sharesOfThePerformance()
    {
        // Three trades, each missing something different: the unsided one has no magic number, so
        // the automated share is 1 of 2. Its side is neither buy nor sell, so the buy share is
        // also 1 of 2. Counting it in either total would give a third. "SELL" shows that the case
        // of the side does not matter.
        QJsonObject bot = trade(1, QStringLiteral("2026-03-05"));
        bot.insert(QStringLiteral("magic"), 77);
        QJsonObject manual = trade(1, QStringLiteral("2026-03-05"));
        manual.insert(QStringLiteral("magic"), 0);
        manual.insert(QStringLiteral("side"), QStringLiteral("SELL"));
        QJsonObject unsided = trade(1, QStringLiteral("2026-03-05"));
        unsided.insert(QStringLiteral("side"), QStringLiteral("close"));
        const TraderCard card(performanceOf({bot, manual, unsided}), kMarch);
        QCOMPARE(card.automatedShare(), std::optional<double>(0.5));
        QCOMPARE(card.style(), std::optional<QString>(QStringLiteral("Bot and manual")));
        QCOMPARE(card.buyShare(), std::optional<double>(0.5));
        QVERIFY(!TraderCard(performanceOf({unsided}), kMarch).style()); // no magic numbers at all
    }

    void hoursPickTheLowestBusiestHour()
    {
        QJsonObject late = trade(1, QStringLiteral("2026-03-05"));
        // The hour is read with a space or a T before the time and with or without seconds. 04:59
        // stays in hour 4, and "yesterday" adds to no hour.
        late.insert(QStringLiteral("closedAt"), QStringLiteral("2026-03-05 23:10:00"));
        QJsonObject early = trade(1, QStringLiteral("2026-03-05"));
        early.insert(QStringLiteral("closedAt"), QStringLiteral("2026-03-05T04:59"));
        QJsonObject unreadable = trade(1, QStringLiteral("2026-03-05"));
        unreadable.insert(QStringLiteral("closedAt"), QStringLiteral("yesterday"));
        const TraderCard card(performanceOf({late, early, unreadable}), kMarch);
        QCOMPARE(card.hours().at(23), 1);
        QCOMPARE(card.hours().at(4), 1);
        // Hours 23 and 4 have one trade each; the lower hour wins although the later one was added
        // first.
        QCOMPARE(card.busiestHour(), std::optional<int>(4));
    }

    void sharpNeedsTenTrades_data()
    {
        QTest::addColumn<int>("wins");
        QTest::addColumn<int>("losses");
        QTest::addColumn<bool>("sharp");
        // 60 percent over ten trades is enough. The second row has a higher rate, about 67
        // percent, but only nine trades, and the third has the trades but only 50 percent.
        QTest::newRow("6 of 10") << 6 << 4 << true;
        QTest::newRow("6 of 9") << 6 << 3 << false;
        QTest::newRow("5 of 10") << 5 << 5 << false;
    }
    void sharpNeedsTenTrades()
    {
        QFETCH(int, wins);
        QFETCH(int, losses);
        QList<QJsonObject> trades;
        for (int i = 0; i < wins + losses; ++i)
            trades.append(trade(i < wins ? 10 : -1, QStringLiteral("2026-03-06")));
        const TraderCard card(performanceOf(trades), kMarch);
        QTEST(earnedIds(card.badges(std::nullopt, 0)).contains(QStringLiteral("sharp")), "sharp");
    }

    void veteranCountsDaysOnTheServerClock_data()
    {
        QTest::addColumn<qint64>("serverAheadMs");
        QTest::addColumn<int>("deviceDays");
        QTest::addColumn<bool>("veteran");
        const qint64 day = 24LL * 60 * 60 * 1000;
        // The first two rows pin the limit at 182 days. The LL suffix matters because the column
        // is qint64 and Qt Test refuses a value of another type.
        QTest::newRow("181 days") << 0LL << 181 << false;
        QTest::newRow("182 days") << 0LL << 182 << true;
        // The device counts 181 days, but the server's clock is one day ahead and makes it 182.
        QTest::newRow("device 181 days, server a day ahead") << day << 181 << true;
    }
    void veteranCountsDaysOnTheServerClock()
    {
        QFETCH(qint64, serverAheadMs);
        QFETCH(int, deviceDays);
        FakeClock clock;
        // Without an offset nothing is observed, so those rows run on the fake device clock alone.
        // The observed server time stays in DezTime until cleanup() resets it.
        if (serverAheadMs)
            DezTime::observe(QJsonValue(double(clock.nowMillis() + serverAheadMs)), clock.now());
        const TraderCard card(Performance(), kMarch);
        const QStringList earned = earnedIds(card.badges(clock.now().addDays(-deviceDays), 0));
        QTEST(earned.contains(QStringLiteral("veteran")), "veteran");
    }

    void earnedBadgesComeFirstInTableOrder()
    {
        FakeClock clock;
        const TraderCard card(performanceOf({trade(1, QStringLiteral("2026-03-07"))}), kMarch);
        QStringList ids;
        // 200 days is past the 182 that veteran needs, while one trade is short of the ten that
        // sharp needs, so sharp has to stand behind veteran.
        for (const TraderBadge &b : card.badges(clock.now().addDays(-200), 1))
            ids.append(b.id);
        QCOMPARE(ids, (QStringList{QStringLiteral("member"), QStringLiteral("first"), QStringLiteral("voice"),
                                   QStringLiteral("veteran"), QStringLiteral("active"), QStringLiteral("sharp"),
                                   QStringLiteral("edge"), QStringLiteral("streak"), QStringLiteral("steady")}));
    }

    void monthAndCheckTimeAreUtcPlusSeven()
    {
        // 18:30 UTC on the last day of March is already April 1 in UTC+7.
        FakeClock clock(QDateTime(QDate(2026, 3, 31), QTime(18, 30), Qt::UTC));
        // currentMonth() takes no argument and reads the fake clock, so the clock must exist
        // before this call. A month taken in UTC would still be March.
        QCOMPARE(TraderCard::currentMonth(), QDate(2026, 4, 1));
        // JSON numbers are doubles; milliseconds of present-day dates are far below 2^53, so the
        // exact comparison of the epoch value further down holds.
        const double checked = double(clock.nowMillis());
        const TraderCard card = TraderCard::published(
            {{QStringLiteral("month"), QStringLiteral("2026-03")}, {QStringLiteral("trades"), 1}, {QStringLiteral("checkedAt"), checked}});
        QCOMPARE(card.checkedAt()->date(), QDate(2026, 4, 1));
        // 18:30 plus seven hours is 01:30 on the next day. The instant itself is unchanged, only
        // the offset it is shown in.
        QCOMPARE(card.checkedAt()->time(), QTime(1, 30));
        QCOMPARE(card.checkedAt()->toMSecsSinceEpoch(), clock.nowMillis());
        // 1e300 does not fit into a 64-bit count of milliseconds, and casting it would be
        // undefined in C++, so the card has to give no check time at all.
        const TraderCard far = TraderCard::published({{QStringLiteral("month"), QStringLiteral("2026-03")},
                                                      {QStringLiteral("trades"), 1}, {QStringLiteral("checkedAt"), 1e300}});
        QVERIFY(!far.checkedAt());
    }
};

DEZ_TEST_GUILESS_MAIN(TraderCardTest)
#include "trader_card_test.moc"
