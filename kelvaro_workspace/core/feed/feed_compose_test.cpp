/*
 * Checks the composer's rules on plain values: how typed prices are read, when levels may go, how
 * picks displace each other and what the request and its key contain. Tables of rows cover the
 * parsing and wording, while longer tests take one form through several changes and look at the
 * request after each. Tests that need a store use StoreFixture, sign in to an account and put the
 * cached views in place themselves. Expected prices, moves and amounts are mostly built with the
 * same formatting helpers, so these tests fix the composition of a line and not the number format.
 */
#include "kelvaro_workspace/core/feed/feed_compose.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/feed/feed_trade.h"

#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The kind stays at its default "idea" and levelsOn is switched on, because withLevels() needs
// both before any level counts.
FeedComposeForm ideaForm(const QString &direction, const QString &entry, const QString &stop, const QString &target)
{
    FeedComposeForm form;
    form.levelsOn = true;
    form.direction = direction;
    form.entry = entry;
    form.stop = stop;
    form.target = target;
    return form;
}

QJsonObject slots(const QJsonArray &accounts)
{
    return QJsonObject{{QStringLiteral("accounts"), accounts}};
}

} // namespace

class FeedComposeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pricesIgnoreSeparatorsAndCountOnlyAboveZero_data()
    {
        QTest::addColumn<QString>("text");
        // Zero can stand for "no price" because feedComposePrice() never returns it as a value.
        QTest::addColumn<double>("price"); // 0: no price
        QTest::newRow("thousands") << "1,950.5" << 1950.5;
        QTest::newRow("blanks around") << "  2318 " << 2318.0;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("negative") << "-3" << 0.0;
        QTest::newRow("a word") << "gold" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        // Beyond the range of a double, so there is no finite value to return.
        QTest::newRow("too large to be finite") << "1e999" << 0.0;
    }
    void pricesIgnoreSeparatorsAndCountOnlyAboveZero()
    {
        QFETCH(QString, text);
        QFETCH(double, price);
        const auto read = feedComposePrice(text);
        QCOMPARE(read.has_value(), price > 0);
        if (read)
            QCOMPARE(*read, price);
    }

    void ratioAndTheSentenceThatStopsAPublish_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("ratio");   // empty: none
        QTest::addColumn<QString>("problem"); // empty: may be sent
        // Risk 100 - 90 = 10, reward 130 - 100 = 30, which makes 3.0.
        QTest::newRow("long 1:3") << "long" << "100" << "90" << "130" << "Risk 1 : Reward 3.0" << "";
        // Risk 5 and reward 62 make 12.4; from 10 up the text has no decimals, so it reads 12.
        QTest::newRow("long 12.4 drops the decimal") << "long" << "100" << "95" << "162" << "Risk 1 : Reward 12" << "";
        // For a short both distances turn round: risk 1.2700 - 1.2650 = 0.0050, reward 1.2650 -
        // 1.2550 = 0.0100, ratio 2.0.
        QTest::newRow("short") << "short" << "1.2650" << "1.2700" << "1.2550" << "Risk 1 : Reward 2.0" << "";
        // Risk is 100 - 110 = -10, so there is no ratio although all three prices are readable.
        QTest::newRow("long with the stop above") << "long" << "100" << "110" << "130" << ""
                                                  << "For a long idea the stop is below the entry and the target above it.";
        // Here the stop is right, with a risk of 10, but the reward is 100 - 130 = -30.
        QTest::newRow("short with the target above") << "short" << "100" << "110" << "130" << ""
                                                     << "For a short idea the stop is above the entry and the target below it.";
        // The missing side is reported before the order of the prices, which cannot be judged
        // without it.
        QTest::newRow("prices without a side") << "" << "100" << "90" << "130" << ""
                                               << "Choose Long or Short for the prices, or clear them.";
        // A direction alone counts as started, so it blocks a publish until the prices are there.
        QTest::newRow("a side without prices") << "long" << "" << "" << "" << ""
                                               << "For a long idea the stop is below the entry and the target above it.";
        // The blank entry is trimmed away, so there is neither a ratio nor a problem.
        QTest::newRow("nothing started") << "" << " " << "" << "" << "" << "";
    }
    void ratioAndTheSentenceThatStopsAPublish()
    {
        QFETCH(QString, direction);
        QFETCH(QString, entry);
        QFETCH(QString, stop);
        QFETCH(QString, target);
        QFETCH(QString, ratio);
        QFETCH(QString, problem);
        const FeedComposeForm form = ideaForm(direction, entry, stop, target);
        // The ratio is compared as the member reads it, which covers the rounding together with
        // the calculation.
        QCOMPARE(form.ratio() ? feedComposeRatioText(*form.ratio()) : QString(), ratio);
        QCOMPARE(form.levelsProblem(), problem);
    }

    void levelsGoOnlyWhileStartedOnAnIdea()
    {
        FeedComposeForm form = ideaForm(QString(), QString(), QString(), QString());
        form.body = QStringLiteral("Gold");
        form.timeframe = QStringLiteral("1h");
        // A timeframe alone starts nothing.
        QVERIFY(!form.levelsStarted());
        // No problem is reported either, so a member who only chose a timeframe can still publish.
        QVERIFY(form.levelsProblem().isEmpty());
        QVERIFY(!form.request(QStringLiteral("p1"), {}, {}).contains(u"timeframe"));

        form.direction = QStringLiteral("long");
        form.entry = QStringLiteral("2,318");
        form.stop = QStringLiteral("2309");
        form.target = QStringLiteral("2345");
        QJsonObject body = form.request(QStringLiteral("p1"), {}, {});
        QCOMPARE(body.value(u"direction").toString(), QStringLiteral("long"));
        // The typed thousands separator is gone and the price is sent as a number, not as text.
        QCOMPARE(body.value(u"entry").toDouble(), 2318.0);
        QCOMPARE(body.value(u"stop").toDouble(), 2309.0);
        QCOMPARE(body.value(u"target").toDouble(), 2345.0);
        // The same timeframe that was held back above goes along now that the levels have started.
        QCOMPARE(body.value(u"timeframe").toString(), QStringLiteral("1h"));

        // As a journal the typed levels stay but are not sent; back as an idea they are.
        form.setKind(QStringLiteral("journal"));
        QVERIFY(!form.withLevels());
        body = form.request(QStringLiteral("p1"), {}, {});
        for (const char *key : {"direction", "entry", "stop", "target", "timeframe"})
            QVERIFY2(!body.contains(QLatin1String(key)), key);
        form.setKind(QStringLiteral("idea"));
        // setKind() cleared only the picks, so the entry typed before the detour is still in the
        // form.
        QCOMPARE(form.request(QStringLiteral("p1"), {}, {}).value(u"entry").toDouble(), 2318.0);
    }

    void picksReplaceEachOtherAndAnotherKindDropsThem()
    {
        FeedComposeForm form;
        form.tradesOn = form.pnlOn = form.levelsOn = true;
        form.kind = QStringLiteral("idea");
        form.direction = QStringLiteral("long");
        form.entry = QStringLiteral("1");
        form.timeframe = QStringLiteral("5m");
        // The ticket is a number in this row; the request below has to carry it as the text
        // "81200001".
        form.pickTrade(QJsonObject{{QStringLiteral("ticket"), 81200001}, {QStringLiteral("symbol"), QStringLiteral("XAU_USD")}},
                       QStringLiteral("acc-1"));
        // An idea with a position gives up its own levels and names the market.
        QVERIFY(form.direction.isEmpty() && form.entry.isEmpty() && form.timeframe.isEmpty());
        QVERIFY(!form.withLevels());
        QCOMPARE(form.market, feedMarketOf(QStringLiteral("XAU_USD")));
        QJsonObject body = form.request(QStringLiteral("p1"), {}, {});
        // Comparing the whole object also shows that an idea sends no showAmount.
        QCOMPARE(body.value(u"trade").toObject(),
                 (QJsonObject{{QStringLiteral("accountId"), QStringLiteral("acc-1")}, {QStringLiteral("ticket"), QStringLiteral("81200001")}}));

        form.setKind(QStringLiteral("journal"));
        QVERIFY(!form.trade);
        // Set by hand so that the pick below, whose row has no symbol, finds a market that is not
        // blank and leaves it alone.
        form.market = QStringLiteral("GOLD");
        form.pickPnl(FeedPnlPick{QStringLiteral("month"), FeedPnl{}, false}, QStringLiteral("acc-1"));
        // Comes from another account than the P&L before it; the form must take over the account
        // along with the trade.
        form.pickTrade(QJsonObject{{QStringLiteral("ticket"), QStringLiteral("t9")}}, QStringLiteral("acc-2"));
        QVERIFY(!form.pnl);
        QCOMPARE(form.market, QStringLiteral("GOLD")); // a typed market stays
        // Set after the pick because pickTrade() switches it off; a new trade does not inherit the
        // choice made for an earlier one.
        form.showTradeAmount = true;
        body = form.request(QStringLiteral("p1"), {}, {});
        QCOMPARE(body.value(u"trade").toObject().value(u"showAmount"), QJsonValue(true));
        QCOMPARE(body.value(u"trade").toObject().value(u"accountId").toString(), QStringLiteral("acc-2"));

        // The way back: the P&L pick has to remove the trade and its amount switch, or both
        // objects would be sent.
        form.pickPnl(FeedPnlPick{QStringLiteral("day"), FeedPnl{}, false}, QStringLiteral("acc-2"));
        QVERIFY(!form.trade && !form.showTradeAmount);
        body = form.request(QStringLiteral("p1"), {}, {});
        // showAmount is expected even though it is false, since the P&L object states it either
        // way.
        QCOMPARE(body.value(u"pnl").toObject(),
                 (QJsonObject{{QStringLiteral("accountId"), QStringLiteral("acc-2")}, {QStringLiteral("period"), QStringLiteral("day")},
                              {QStringLiteral("showAmount"), false}}));
    }

    void requestCarriesTheQuoteMentionsAndMediaOnlyWhenThere()
    {
        FeedComposeForm form;
        form.body = QStringLiteral("Hi");
        QJsonObject body = form.request(QStringLiteral("p1"), {}, {});
        QCOMPARE(body.value(u"action").toString(), QStringLiteral("post"));
        QCOMPARE(body.value(u"id").toString(), QStringLiteral("p1"));
        QCOMPARE(body.value(u"topic").toString(), QStringLiteral("idea"));
        // These two are sent as empty strings, unlike the optional keys below, which are left out
        // altogether.
        for (const char *key : {"symbol", "title"})
            QCOMPARE(body.value(QLatin1String(key)), QJsonValue(QString()));
        for (const char *key : {"quoteOf", "mentions", "media", "trade", "pnl"})
            QVERIFY2(!body.contains(QLatin1String(key)), key);
        form.quoted = QJsonObject{{QStringLiteral("id"), QStringLiteral("q7")}};
        body = form.request(QStringLiteral("p1"), {QStringLiteral("m2")}, {QStringLiteral("feed/up/1")});
        QCOMPARE(body.value(u"quoteOf").toString(), QStringLiteral("q7"));
        QCOMPARE(body.value(u"mentions").toArray(), QJsonArray{QStringLiteral("m2")});
        QCOMPARE(body.value(u"media").toArray(), QJsonArray{QStringLiteral("feed/up/1")});
        // A quote offers neither media nor verified picks.
        form.mediaOn = form.tradesOn = form.pnlOn = true;
        QVERIFY(!form.canMedia() && !form.canLink() && !form.canAttach() && !form.canShare());
    }

    // The first comparison shows that equal content gives an equal key; each later one changes a
    // single thing against the same starting form.
    void contentKeyChangesWithEverythingThatIsSent()
    {
        FeedComposeForm form;
        form.body = QStringLiteral("Gold");
        const QString key = form.contentKey({}, {QStringLiteral("a1")});
        QCOMPARE(form.contentKey({}, {QStringLiteral("a1")}), key);
        QVERIFY(form.contentKey({}, {QStringLiteral("a2")}) != key);
        QVERIFY(form.contentKey({QStringLiteral("m2")}, {QStringLiteral("a1")}) != key);
        FeedComposeForm other = form;
        // One blank at the end is enough, because the body is sent as typed and not trimmed.
        other.body = QStringLiteral("Gold ");
        QVERIFY(other.contentKey({}, {QStringLiteral("a1")}) != key);
        other = form;
        // A quote without an id adds "quote:" to the key, no quote adds "-", so the two stay
        // apart.
        other.quoted = QJsonObject{};
        QVERIFY(other.contentKey({}, {QStringLiteral("a1")}) != key);
        other = form;
        // The body is the same, yet the kind is sent as the topic and so belongs to the key.
        other.setKind(QStringLiteral("question"));
        QVERIFY(other.contentKey({}, {QStringLiteral("a1")}) != key);
    }

    void openAccountNamesTheBrokerAndTheEndOfTheLogin_data()
    {
        QTest::addColumn<QJsonArray>("accounts");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("several");
        const QJsonObject exness{{QStringLiteral("id"), QStringLiteral("acc-1")}, {QStringLiteral("broker"), QStringLiteral("Exness")},
                                 {QStringLiteral("login"), QStringLiteral("81235678")}};
        // Its id is not the one signed in to, so this row can only add to the count or serve as
        // the case without a match.
        const QJsonObject other{{QStringLiteral("id"), QStringLiteral("acc-2")}, {QStringLiteral("broker"), QStringLiteral("IC Markets")},
                                {QStringLiteral("login"), QStringLiteral("77")}};
        QTest::newRow("eight-digit login") << QJsonArray{exness} << "Exness ··5678" << false;
        // Four characters are the limit for showing a login whole, and the missing broker must
        // leave no blank in front.
        QTest::newRow("short login whole") << QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-1")},
                                                                     {QStringLiteral("login"), QStringLiteral("1234")}}}
                                           << "1234" << false;
        QTest::newRow("another account too") << QJsonArray{exness, other} << "Exness ··5678" << true;
        // One row does not make several accounts, even when it is not the account in use.
        QTest::newRow("no matching row") << QJsonArray{other} << "the trading account you have open" << false;
        // With an empty list the test below stores nothing at all, so the function meets a store
        // without account data.
        QTest::newRow("no view") << QJsonArray{} << "the trading account you have open" << false;
    }
    void openAccountNamesTheBrokerAndTheEndOfTheLogin()
    {
        QFETCH(QJsonArray, accounts);
        QFETCH(QString, line);
        QFETCH(bool, several);
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        if (!accounts.isEmpty())
            f.store->updateResource(QStringLiteral("account-slots"), slots(accounts));
        const FeedOpenAccount open = feedOpenAccount(f.store.get());
        QCOMPARE(open.label, line);
        QCOMPARE(open.several, several);
    }

    void pickerRowsReadAsTheMemberSeesThem_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("trailing");
        QTest::addColumn<int>("tone"); // -1 default, else FeedTone
        const auto buy = QJsonObject{{QStringLiteral("side"), QStringLiteral("buy")}, {QStringLiteral("open"), 2000},
                                     {QStringLiteral("price"), 2010}};
        QJsonObject sell = buy;
        sell.insert(QStringLiteral("side"), QStringLiteral("sell"));
        // A rise of 10 on an entry of 2000 is 0.5 percent.
        QTest::newRow("open buy up") << buy << true << "Entry " + feedPrice(2000) + " · now " + feedPrice(2010)
                                     << feedMove(0.5) << int(FeedTone::win);
        // Same prices as the buy, but the sign turns, and the tone with it.
        QTest::newRow("open sell against") << sell << true << "Entry " + feedPrice(2000) + " · now " + feedPrice(2010)
                                           << feedMove(-0.5) << int(FeedTone::loss);
        // Without a current price there is no move to compute, so both the trailing text and its
        // tone stay unset.
        QTest::newRow("open without a price") << QJsonObject{{QStringLiteral("open"), 2000}} << true
                                              << "Entry " + feedPrice(2000) << QString() << -1;
        // With no net the result word takes the trailing place; the time appears as the text gives
        // it, with no conversion.
        QTest::newRow("closed loss without net")
            << QJsonObject{{QStringLiteral("result"), QStringLiteral("loss")}, {QStringLiteral("open"), 1.1},
                           {QStringLiteral("close"), 1.05}, {QStringLiteral("closedAt"), QStringLiteral("2026-03-05T14:07:00Z")}}
            << false << feedPrice(1.1) + " → " + feedPrice(1.05) + " · 5 Mar 14:07" << "Loss" << int(FeedTone::loss);
        // "Even" has a word but no tone of its own, so the default colour remains.
        QTest::newRow("closed even") << QJsonObject{{QStringLiteral("result"), QStringLiteral("even")}} << false << QString()
                                     << "Even" << -1;
        // "soon" is not a date and simply drops out, leaving the subtitle empty; the amount wins
        // over the word "Win".
        QTest::newRow("closed with net")
            << QJsonObject{{QStringLiteral("result"), QStringLiteral("win")}, {QStringLiteral("net"), 136},
                           {QStringLiteral("currency"), QStringLiteral("USD")}, {QStringLiteral("closedAt"), QStringLiteral("soon")}}
            << false << QString() << feedAmount(136, QStringLiteral("USD")) << int(FeedTone::win);
        QTest::newRow("already shared") << QJsonObject{{QStringLiteral("shared"), true}, {QStringLiteral("result"), QStringLiteral("win")}}
                                        << false << "Already in the Feed" << "Win" << int(FeedTone::win);
    }
    void pickerRowsReadAsTheMemberSeesThem()
    {
        QFETCH(QJsonObject, row);
        QFETCH(bool, open);
        QFETCH(QString, subtitle);
        QFETCH(QString, trailing);
        QFETCH(int, tone);
        const FeedPickRowText text = feedPickRowText(row, open);
        QCOMPARE(text.subtitle, subtitle);
        // An unset trailing text and an empty one look the same here; the tone below does tell
        // unset apart, as -1.
        QCOMPARE(text.trailing.value_or(QString()), trailing);
        QCOMPARE(text.trailingTone ? int(*text.trailingTone) : -1, tone);
    }

    void pickedTradeDetail()
    {
        const QJsonObject closed{{QStringLiteral("open"), 1.1}, {QStringLiteral("close"), 1.2}, {QStringLiteral("result"), QStringLiteral("win")}};
        QCOMPARE(feedPickedTradeDetail(closed, false), feedPrice(1.1) + QStringLiteral(" → ") + feedPrice(1.2) + QStringLiteral(" · Win"));
        // A row that tells nothing still gets a detail, so the card is never left blank.
        QCOMPARE(feedPickedTradeDetail(QJsonObject{}, false), QStringLiteral("Closed"));
        // The close and the result in the row are ignored once the trade is picked for an idea.
        QCOMPARE(feedPickedTradeDetail(closed, true), QStringLiteral("Open now · entry ") + feedPrice(1.1));
        QCOMPARE(feedPickedTradeDetail(QJsonObject{}, true), QStringLiteral("Open now"));
    }

    void membersMarketsAreTheMostTradedOfTheMonth()
    {
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        // Before any history is cached the list is empty.
        QVERIFY(feedMemberMarkets(f.store.get()).isEmpty());
        const QDateTime now = cambodiaNow();
        const QDateTime first(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0), Qt::UTC);
        QJsonArray trades;
        // XAUUSD comes three times, EURUSD twice, the other three once each, and the blank symbol
        // is skipped.
        for (const char *symbol : {"EURUSD", "XAUUSD", "XAUUSD", " ", "GBPUSD", "XAUUSD", "EURUSD", "USDJPY", "AUDUSD"})
            trades.append(QJsonObject{{QStringLiteral("symbol"), QLatin1String(symbol)}});
        // Comes last and only once, so even if read as a symbol it stays behind the first four.
        trades.append(QJsonObject{{QStringLiteral("symbol"), 42}});
        f.store->updateResource(f.store->monthHistoryKey(first), QJsonObject{{QStringLiteral("trades"), trades}});
        const QStringList markets = feedMemberMarkets(f.store.get());
        QCOMPARE(markets.size(), 4);
        // The other two places go to symbols tied at one trade each, so only the two clear leaders
        // are compared by name.
        QCOMPARE(markets.mid(0, 2), (QStringList{QStringLiteral("XAUUSD"), QStringLiteral("EURUSD")}));
    }
};

DEZ_TEST_GUILESS_MAIN(FeedComposeTest)

#include "feed_compose_test.moc"
