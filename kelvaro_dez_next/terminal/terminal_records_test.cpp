/*
 * Checks the rules for accepting server answers, judging their age and preparing a manual order,
 * using answers from a server double and a clock the test moves by hand. Before each test the
 * fixture registers one account on the routes and keeps a matching DezAccount, so an unaltered
 * snapshot parses and has no blocker. A test then bends one value in an answer, or advances the
 * clock after parsing, and compares the resulting sentence. Times are tested on both sides of
 * their limits, to the millisecond.
 */
#include "kelvaro_dez_next/terminal/terminal_records.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "testing/fake_clock.h"
#include "testing/routes/terminal_routes.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::terminal;
using namespace dez::testing;

namespace {
const QString kAccount = QStringLiteral("acc-1");
const QString kSymbol = QStringLiteral("XAUUSD");

// Turns the outcome into one text that can be compared: a FormatError without a message becomes
// "<empty>", so it cannot be mistaken for a pass. Other exception types are not caught and fail
// the test.
QString parseFailure(const std::function<void()> &run)
{
    try {
        run();
    } catch (const FormatError &e) {
        return e.sentence().isEmpty() ? QStringLiteral("<empty>") : e.sentence();
    }
    return QStringLiteral("<passed>");
}
} // namespace

class TerminalRecordsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<TerminalRoutes> routes;
    DezAccount account;

    QJsonObject trading() const { return routes->tradingAnswer(kAccount, kSymbol); }
    QJsonObject automation() const { return routes->accounts.tressaneAnswer(kAccount); }
    QJsonObject bots() const { return routes->accounts.botsAnswer(); }
    // Only the trading answer is passed in. The other two are built from the routes at this
    // moment, so a change to routes->accounts counts only when it is made before this call.
    TerminalState parse(const QJsonObject &t) const
    {
        return TerminalState::parse(account, QStringLiteral("XAU_USD"), kSymbol, t, automation(), bots());
    }

private Q_SLOTS:
    void init()
    {
        DezClock::reset();
        clock = std::make_unique<FakeClock>();
        server = std::make_unique<ServerDouble>();
        routes = std::make_unique<TerminalRoutes>(*server, QStringLiteral("member-1"));
        routes->addAccount(kAccount, QStringLiteral("5001"), QStringLiteral("Kel-Live"));
        // Must repeat the id, login and server given to addAccount, because parse refuses answers
        // that belong to another account.
        account = DezAccount{kAccount, QStringLiteral("5001"), QStringLiteral("Kel-Live"), QStringLiteral("Kel"), true, true};
    }

    void cleanup()
    {
        // The routes were built on *server, so they go before it.
        routes.reset();
        server.reset();
        clock.reset(); // before the next test's clock takes the device clock's place
    }

    void readyStateHasNoBlocker()
    {
        const TerminalState state = parse(trading());
        QCOMPARE(state.blocker(), std::nullopt);
        QCOMPARE(state.generation(), TerminalRoutes::kGeneration);
    }

    void serverTimeWindow_data()
    {
        QTest::addColumn<qint64>("skewMs");
        QTest::addColumn<bool>("accepted");
        // The limit ahead is inclusive and the age limit is exclusive: 5000 ms ahead passes and
        // 5001 does not, while an age of 29999 ms passes and 30000 does not.
        QTest::newRow("5 s ahead") << 5000LL << true;
        QTest::newRow("5.001 s ahead") << 5001LL << false;
        QTest::newRow("29.999 s old") << -29999LL << true;
        QTest::newRow("30 s old") << -30000LL << false;
    }
    void serverTimeWindow()
    {
        QFETCH(qint64, skewMs);
        QFETCH(bool, accepted);
        QJsonObject t = trading();
        t.insert(QStringLiteral("serverTime"), clock->nowMillis() + skewMs);
        const QString outcome = parseFailure([&] { parse(t); });
        QCOMPARE(outcome, accepted ? QStringLiteral("<passed>") : QStringLiteral("Refresh this account\u2019s engine identity."));
    }

    void freshnessEndsAfterFifteenSeconds()
    {
        QJsonObject t = trading();
        // 20 s lies between the two limits: inside the 30 s that parse allows, beyond the 15 s
        // that fresh() allows.
        t.insert(QStringLiteral("serverTime"), clock->nowMillis() - 20000);
        QVERIFY(!parse(t).fresh()); // parsed, yet too old to trade on
        const TerminalState state = parse(trading());
        // The same state object is asked again without a new parse, so its age is worked out at
        // each call. At 14999 ms the quote still counts; one more millisecond makes exactly 15 s,
        // which is already too old.
        clock->advance(14999);
        QVERIFY(state.freshQuote());
        clock->advance(1);
        QVERIFY(!state.fresh());
        QCOMPARE(*state.blocker(), QStringLiteral("Refresh the selected account and broker quote."));
    }

    void automationSentenceComesFirst()
    {
        routes->accounts.tressane[kAccount].insert(QStringLiteral("enabled"), true);
        const TerminalState state = parse(trading());
        // After a minute the snapshot is stale as well, so two sentences would apply. The one
        // about the running automation has to win, since a refresh alone would not free manual
        // orders.
        clock->advance(60000);
        QCOMPARE(*state.blocker(),
                 QStringLiteral("Tressane is running. Manual orders stay unavailable while its automation is enabled."));
    }

    void missingQuoteWaitsForQuote()
    {
        // Parsing must accept an answer without quote and spec, and blocker() must cope with both
        // being absent instead of throwing.
        QJsonObject t = trading();
        t.remove(QStringLiteral("quote"));
        t.remove(QStringLiteral("spec"));
        QCOMPARE(*parse(t).blocker(), QStringLiteral("Waiting for a fresh quote from this broker."));
    }

    void wrongTypedMapsAreRefusedByParse_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("remote command a text") << QStringLiteral("command");
        QTest::newRow("riskManager a list") << QStringLiteral("riskManager");
    }
    // A snapshot that parses must give a blocker sentence or none, never fail while shown.
    void wrongTypedMapsAreRefusedByParse()
    {
        QFETCH(QString, part);
        QJsonObject t = trading();
        // The trading answer was already taken above, so the edited remote command reaches the
        // parser through the answers that parse() builds afterwards. The riskManager row changes
        // the trading answer itself.
        if (part == u"command")
            routes->accounts.editRemote(kAccount, [](QJsonObject &r) { r.insert(QStringLiteral("command"), QStringLiteral("applied")); });
        else
            t.insert(QStringLiteral("riskManager"), QJsonArray{true});
        QCOMPARE(parseFailure([&] { parse(t); }), QStringLiteral("<empty>"));
    }

    void engineLicenceMustBeOne()
    {
        QJsonObject b = bots();
        QJsonArray licenses = b.value(u"licenses").toArray();
        // The copy is identical to the first licence, so the number of licences alone causes the
        // refusal. An empty list further down gets the same sentence.
        licenses.append(licenses.first());
        b.insert(QStringLiteral("licenses"), licenses);
        const QString twice = parseFailure([&] {
            TerminalState::parse(account, QStringLiteral("XAU_USD"), kSymbol, trading(), automation(), b);
        });
        QCOMPARE(twice, QStringLiteral("Trading engine identity changed."));
        b.insert(QStringLiteral("licenses"), QJsonArray());
        const QString none = parseFailure([&] {
            TerminalState::parse(account, QStringLiteral("XAU_USD"), kSymbol, trading(), automation(), b);
        });
        QCOMPARE(none, QStringLiteral("Trading engine identity changed."));
    }

    void symbols_data()
    {
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("matches");
        // For XAU_USD the symbol must start with XAUUSD, in capitals, and may go on after it. The
        // GOLD form ignores case but needs more than a bare letter after the word: "gold.i"
        // matches, "GOLDm" does not. A symbol shorter than the instrument, such as "E", is no
        // match.
        QTest::newRow("suffix") << "XAU_USD" << "XAUUSDm" << true;
        QTest::newRow("gold dot") << "XAU_USD" << "gold.i" << true;
        QTest::newRow("GOLDm") << "XAU_USD" << "GOLDm" << false;
        QTest::newRow("lower case") << "EUR_USD" << "eurusd" << false;
        QTest::newRow("one character") << "EUR_USD" << "E" << false;
        QTest::newRow("gold for euro") << "EUR_USD" << "GOLD" << false;
    }
    void symbols()
    {
        QFETCH(QString, instrument);
        QFETCH(QString, symbol);
        QFETCH(bool, matches);
        QCOMPARE(matchingSymbol(instrument, symbol), matches);
    }

    void draftInput_data()
    {
        QTest::addColumn<double>("lots");
        QTest::addColumn<double>("stopPoints");
        QTest::addColumn<QString>("outcome");
        // 0.03 is a whole number of 0.01 steps that binary doubles hold only approximately, so the
        // step check has to tolerate rounding; 0.015 lies halfway between two steps and is
        // refused.
        QTest::newRow("0.03 lots") << 0.03 << 5000.0 << QStringLiteral("stop 1950");
        QTest::newRow("0.015 lots") << 0.015 << 5000.0 << QStringLiteral("Use 0.01\u2013100.0 lots in steps of 0.01.");
        QTest::newRow("stop past zero") << 0.01 << 300000.0 << QStringLiteral("Stop distance is outside this market.");
    }
    void draftInput()
    {
        QFETCH(double, lots);
        QFETCH(double, stopPoints);
        QFETCH(QString, outcome);
        // Has to be set before trading() builds the answer. Without a spread the expected stop is
        // the round 1950.
        routes->spread = 0;
        const TerminalState state = parse(trading());
        const TradeDraft draft{QStringLiteral("buy"), lots, stopPoints, 2, 0, 10};
        QString got;
        try {
            // Success and refusal are brought into one text. QString::number keeps six significant
            // digits, so tiny rounding differences in the stop do not show.
            got = QStringLiteral("stop ") + QString::number(draft.input(state).value(QStringLiteral("stop")).toDouble());
        } catch (const FormatError &e) {
            got = e.sentence();
        }
        QCOMPARE(got, outcome);
    }

    void previewPlanMustBeComplete()
    {
        const TerminalState state = parse(trading());
        const QString id = QStringLiteral("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
        QJsonObject record = routes->previewRecord(id, QJsonObject{{QStringLiteral("symbol"), kSymbol}});
        QJsonObject plan = record.value(u"plan").toObject();
        plan.remove(QStringLiteral("margin"));
        record.insert(QStringLiteral("plan"), plan);
        QCOMPARE(parseFailure([&] { TradeIntent::parse(record, state, id); }), QStringLiteral("Incomplete broker values."));
        // The plan still lacks its margin, yet the record now parses: a filled request does not
        // need the complete plan that a preview needs.
        record.insert(QStringLiteral("status"), QStringLiteral("filled"));
        QVERIFY(TradeIntent::parse(record, state, id).terminal());
    }

    void previewExpiresOnTheCorrectedClock()
    {
        const TerminalState state = parse(trading());
        const QString id = QStringLiteral("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
        const TradeIntent intent = TradeIntent::parse(
            routes->previewRecord(id, QJsonObject{{QStringLiteral("symbol"), kSymbol}}, 1000), state, id);
        QVERIFY(intent.reviewed());
        // The preview was made to last 1000 ms, and it counts as expired at exactly that age. The
        // same intent object then stops being reviewed without being parsed again.
        clock->advance(1000);
        QVERIFY(intent.expired());
        QVERIFY(!intent.reviewed());
    }
};

DEZ_TEST_GUILESS_MAIN(TerminalRecordsTest)
#include "terminal_records_test.moc"
