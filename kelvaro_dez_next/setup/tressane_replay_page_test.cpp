/*
 * Drives a real replay page through the setup API, the transport and the network client against a
 * server double, then checks the page's texts, its state and the requests the server logged.
 * init() builds that chain anew for each test and cleanup() takes it down in reverse. A test first
 * places the server's answer, then calls open() and press(), because the request goes out with the
 * press. The session member is also what the API's check compares against, so replacing it changes
 * which session object counts as current.
 */
#include "kelvaro_dez_next/setup/tressane_replay_page.h"

#include "kelvaro_dez_next/accounts/dez_account_api.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/setup/dez_native_setup_api.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/dez_origin.h"
#include "testing/fake_clock.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/setup_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"
#include "testing/transport_later_read.h"

#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kPath = QStringLiteral("/api/tressane/replay");
// Both the account the server knows and the accountId the page's request must carry.
const QString kId = QStringLiteral("acc-1");
} // namespace

class TressaneReplayPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // Declared in the order they build on each other, so plain destruction in reverse order would
    // also be right: the routes refer to the server, the transport to the client, the API to the
    // transport.
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<AccountRoutes> accounts;
    std::unique_ptr<SetupRoutes> routes;
    std::unique_ptr<NetworkHttpClient> net;
    std::unique_ptr<DezTransport> transport;
    std::unique_ptr<DezNativeSetupApi> api;
    std::shared_ptr<const AuthSession> session;
    AccountCatalog catalog;
    std::unique_ptr<TressaneReplayPage> page;

    // Each call makes a separate object with equal contents. The API's check tells sessions apart
    // by address, so a second call is enough to stand for a new sign-in. It expires one day after
    // the fake clock's time.
    std::shared_ptr<const AuthSession> newSession() const
    {
        return std::make_shared<const AuthSession>(
            AuthSession{SessionCredential{SessionCredential::kSecureName, QStringLiteral("tok")},
                        AuthIdentity{QStringLiteral("member-1"), QStringLiteral("dara@example.com"), QString()},
                        clock->now().addDays(1)});
    }
    // Needs a catalog with at least one account, since first() may not be called on an empty list.
    // Showing the page sends no request.
    void open()
    {
        page = std::make_unique<TressaneReplayPage>(*api, session, catalog, catalog.accounts.first(), [] {});
        page->resize(1200, 900);
        page->show();
    }
    // A verified report with `count` signals, alternating buy and sell, one minute apart.
    QJsonObject reportWith(int count) const
    {
        // Starts from the route's own answer and replaces only what depends on the signals, so the
        // other fields keep the values the page accepts.
        QJsonObject answer = routes->replayAnswer(kId);
        const qint64 to = answer.value(u"to").toInteger();
        QJsonArray list;
        for (int i = 0; i < count; ++i) {
            const bool buy = i % 2 == 0;
            // Steps of 50 seconds keep even 64 signals before the end: the last opens at to - 3500
            // + 3150 = to - 350 and closes at to - 320.
            const qint64 time = to - 3500 + i * 50;
            // Adding i to all three prices keeps their order. Signal 0 buys at 2350.25 with its
            // stop at 2340 and target at 2371; signal 1 sells at 2351.25 with its stop above at
            // 2361.5 and target below at 2331.
            list.append(QJsonObject{{QStringLiteral("time"), time},
                                    {QStringLiteral("closedAt"), time + 30},
                                    {QStringLiteral("side"), buy ? QStringLiteral("buy") : QStringLiteral("sell")},
                                    {QStringLiteral("entry"), 2350.25 + i},
                                    {QStringLiteral("stop"), buy ? 2340.0 + i : 2360.5 + i},
                                    {QStringLiteral("target"), buy ? 2371.0 + i : 2330.0 + i}});
        }
        answer.insert(QStringLiteral("signals"), list);
        // Kept equal to the list's length; the page's summary line is expected to show this
        // number.
        answer.insert(QStringLiteral("qualifyingSignals"), count);
        answer.insert(QStringLiteral("serverTime"), accounts->serverNow());
        return answer;
    }
    // A failed QVERIFY in here returns from this helper only. The calling test runs on to its own
    // checks, though it is already marked as failed.
    void press()
    {
        QVERIFY(page->replayButton()->isEnabled());
        page->replayButton()->click();
        // The click sets busy before it returns, so this wait can't end before the request has
        // begun.
        QVERIFY(spinUntil([&] { return !page->busy(); }));
    }

private Q_SLOTS:
    void init()
    {
        DezClock::reset();
        clock = std::make_unique<FakeClock>();
        server = std::make_unique<ServerDouble>();
        QVERIFY(server->start());
        // Set once the server runs and before the account read below, which has to reach the
        // double.
        DezOrigin::set(server->origin());
        accounts = std::make_unique<AccountRoutes>(*server, QStringLiteral("member-1"));
        accounts->addAccount(kId, QStringLiteral("5001"), QStringLiteral("Kel-Live"));
        routes = std::make_unique<SetupRoutes>(*server, *accounts);
        net = std::make_unique<NetworkHttpClient>();
        transport = std::make_unique<DezTransport>(*net);
        // Reads the member at each call, so a test that replaces session makes the old object stop
        // being current without building a new API.
        api = std::make_unique<DezNativeSetupApi>(*transport, [this](const AuthSession &s) { return &s == session.get(); });
        session = newSession();
        const DezAccountApi accountApi(*transport);
        catalog = runTask(accountApi.accounts(session));
        // Drops the account read made above, so a test sees only what the page itself sends.
        server->clearLog();
    }
    void cleanup()
    {
        // The page goes first because it keeps a pointer to the API, which must outlive it; each
        // later object is likewise released before the one it uses.
        page.reset();
        api.reset();
        transport.reset();
        net.reset();
        routes.reset();
        accounts.reset();
        server.reset();
        clock.reset();
    }

    void asksOnlyWhenPressed()
    {
        open();
        QVERIFY(testing::laterReadAnswered(*server, *net)); // a read sent on opening has arrived
        // Without the wait above, a zero could just mean that a request was still on its way.
        QCOMPARE(server->count(QStringLiteral("GET"), kPath), 0);
        press();
        QCOMPARE(server->count(QStringLiteral("GET"), kPath), 1);
        QCOMPARE(server->requests(kPath).first().query.queryItemValue(QStringLiteral("accountId")), kId);
    }

    void showsTheReport_data()
    {
        QTest::addColumn<int>("signals");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("coverage");
        QTest::newRow("none") << 0 << 0
                              << QStringLiteral("No qualifying setup occurred in this replay window. This does not "
                                                "establish positive signal coverage.");
        QTest::newRow("one") << 1 << 1
                             << QStringLiteral("These setups were detected at their historical candle close. Live "
                                               "entry still requires current broker and risk checks.");
        // 64 is above kShownSignals, so only 12 rows are built while the summary line still counts
        // all 64.
        QTest::newRow("64 shows the last twelve")
            << 64 << 12
            << QStringLiteral("These setups were detected at their historical candle close. Live entry still "
                              "requires current broker and risk checks.");
    }
    void showsTheReport()
    {
        QFETCH(int, signals);
        QFETCH(int, rows);
        QFETCH(QString, coverage);
        const QJsonObject answer = reportWith(signals);
        routes->replays.insert(kId, answer);
        open();
        press();
        QVERIFY(page->report());
        const QStringList texts = page->shownTexts();
        QCOMPARE(texts.value(0), QStringLiteral("XAU_USD · M15 · saved revision 3"));
        // The 64 closes and 36 warm-up candles come from the route's own answer; only the last
        // number follows the signals column.
        QCOMPARE(texts.value(1), QStringLiteral("64 candle closes replayed · 36 warm-up candles · ")
                                     + QString::number(signals) + QStringLiteral(" qualifying setups"));
        const auto stamp = [](qint64 s) { return cambodiaStamp(QDateTime::fromSecsSinceEpoch(s, Qt::UTC)); };
        QCOMPARE(texts.value(2), stamp(answer.value(u"from").toInteger()) + QStringLiteral(" to ")
                                     + stamp(answer.value(u"to").toInteger()));
        // The expected stamps are made with cambodiaStamp() too, so the zone is checked apart, as
        // literal text.
        QVERIFY(texts.value(2).endsWith(QStringLiteral(" UTC+7")));
        QCOMPARE(texts.value(3), coverage);
        QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("replay-signal")).size(), rows);
        if (rows == 0)
            return;
        // The newest signal first, its prices as the report carries them.
        const QJsonObject last = answer.value(u"signals").toArray().last().toObject();
        // With one signal the last is i = 0, a buy at 2350.25. With 64 it is i = 63, a sell at
        // 2413.25 with stop 2423.5 and target 2393; QString::number() keeps six significant
        // digits, just enough for these.
        const bool buy = last.value(u"side").toString() == u"buy";
        QCOMPARE(texts.value(4), (buy ? QStringLiteral("BUY") : QStringLiteral("SELL")) + QStringLiteral(" · entry ")
                                     + QString::number(last.value(u"entry").toDouble()));
        QCOMPARE(texts.value(5), QStringLiteral("SL ") + QString::number(last.value(u"stop").toDouble())
                                     + QStringLiteral(" · TP ") + QString::number(last.value(u"target").toDouble())
                                     + u'\n' + stamp(last.value(u"closedAt").toInteger()));
    }

    void pricesKeepTheirShortestForm_data()
    {
        QTest::addColumn<double>("entry");
        QTest::addColumn<double>("stop");
        QTest::addColumn<double>("target");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("levels");
        // The closing newline in levels marks the end of the target, so "TP 1.1" can't match a
        // longer form such as "TP 1.10".
        QTest::newRow("fractions") << 1.08125 << 1.0799 << 1.1 << "BUY · entry 1.08125" << "SL 1.0799 · TP 1.1\n";
        // Round and tiny prices in their decimal form, never in exponent form.
        QTest::newRow("a round price") << 100000.0 << 99500.0 << 101000.0 << "BUY · entry 100000"
                                       << "SL 99500 · TP 101000\n";
        // The stop is the telling value: general number formatting still writes 0.0001 as a
        // decimal but turns 0.00005 into 5e-05.
        QTest::newRow("a tiny price") << 0.0001 << 0.00005 << 0.00025 << "BUY · entry 0.0001" << "SL 0.00005 · TP 0.00025\n";
    }
    void pricesKeepTheirShortestForm()
    {
        QFETCH(double, entry);
        QFETCH(double, stop);
        QFETCH(double, target);
        QFETCH(QString, title);
        QFETCH(QString, levels);
        QJsonObject answer = reportWith(1);
        QJsonArray list = answer.value(u"signals").toArray();
        QJsonObject signal = list.first().toObject();
        signal.insert(QStringLiteral("entry"), entry);
        signal.insert(QStringLiteral("stop"), stop);
        signal.insert(QStringLiteral("target"), target);
        // Qt's JSON getters return copies, so the changed signal goes back into the list and the
        // list back into the answer.
        list.replace(0, signal);
        answer.insert(QStringLiteral("signals"), list);
        routes->replays.insert(kId, answer);
        open();
        press();
        QVERIFY2(page->shownTexts().contains(title), qPrintable(page->shownTexts().join(u'|')));
        // filter() matches parts of a text, which is needed because the closing time follows the
        // levels in the same text.
        QVERIFY2(page->shownTexts().filter(levels).size() == 1, qPrintable(page->shownTexts().join(u'|')));
    }

    void anUnverifiableReportShowsTheSentence()
    {
        QJsonObject answer = reportWith(1);
        // The only field changed in an otherwise accepted answer, so the refusal can come from
        // nothing else.
        answer.insert(QStringLiteral("liveOrders"), true);
        routes->replays.insert(kId, answer);
        open();
        press();
        QVERIFY(!page->report());
        QCOMPARE(page->error().value_or(QString()),
                 QStringLiteral("Dez could not verify this replay report. No trading action was sent."));
        QCOMPARE(page->shownTexts(),
                 QStringList{QStringLiteral("Dez could not verify this replay report. No trading action was sent.")});
        QVERIFY(page->replayButton()->isEnabled());
    }

    void pressingAgainClearsTheReportAtOnce()
    {
        open();
        press();
        QVERIFY(page->report());
        routes->replays.insert(kId, reportWith(2));
        // The answer cannot arrive before the event loop runs again.
        page->replayButton()->click();
        QVERIFY(page->busy());
        QVERIFY(!page->report());
        QVERIFY(!page->replayButton()->isEnabled());
        // findChildren() also finds hidden rows and rows waiting on deleteLater(), so this holds
        // only once the old rows have left the page's tree.
        QVERIFY(page->findChildren<QWidget *>(QStringLiteral("replay-signal")).isEmpty());
        QVERIFY(spinUntil([&] { return !page->busy(); }));
        QCOMPARE(page->report()->signals.size(), 2);
    }

    void aNewSessionDropsTheAnswerInFlight()
    {
        open();
        server->routeOnce(QStringLiteral("GET"), kPath, DoubleReply::json(reportWith(2)).held());
        page->replayButton()->click();
        // The request must have reached the server before the session changes; otherwise no answer
        // would be in flight.
        QVERIFY(spinUntil([&] { return server->heldCount() == 1; }));
        session = newSession();
        page->reopen(session, catalog, catalog.accounts.first());
        // The page is free at once, while the server still holds the old answer.
        QVERIFY(!page->busy());
        QVERIFY(page->replayButton()->isEnabled());
        server->releaseAll();
        QVERIFY(testing::laterReadAnswered(*server, *net)); // the released answer has arrived
        QCoreApplication::sendPostedEvents();
        // Means something only after the waits above: the late answer has had its chance to be
        // shown and was dropped.
        QVERIFY(!page->report());
        QVERIFY(!page->error());
        QVERIFY(page->shownTexts().isEmpty());
    }
};

DEZ_TEST_MAIN(TressaneReplayPageTest)
#include "tressane_replay_page_test.moc"
