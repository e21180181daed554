/*
 * Drives a ChartTradeDockState against a server double under a fake clock and checks the requests
 * it posts, the state it keeps and the positions and settings it reports back. Apart from the
 * sample-mode test, a test builds a DockFixture, prepares the double's routes and calls open(),
 * which shows the dock and waits for its first read. It then runs the dock's coroutines with
 * runTask and compares posted bodies, read counts and dock state. Route changes that the first
 * read must see have to come before open(); those that stand for a later change on the server come
 * after it. Quote ages and waiting periods move by advancing the clock, not by real waiting.
 */
#include "kelvaro_workspace/core/terminal/chart_trade_dock_state.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "testing/fake_clock.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/ticket_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QtTest>

#include <cmath>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kAccount = QStringLiteral("acc-1");
const QString kTrading = QStringLiteral("/api/trading");

// A dock on a signed-in store over the server double's trading desk.
struct DockFixture {
    // Members are built from top to bottom: routes takes store.server, so store has to come before
    // it. The dock's callbacks append to reported and saved, which are declared after the dock and
    // would be destroyed before it, so the destructor ends the dock by hand first.
    FakeClock clock;
    StoreFixture store;
    TicketRoutes routes{store.server};
    std::unique_ptr<ChartTradeDockState> dock;
    // One entry for each onPositions call, so the size counts the reports and constLast() is the
    // latest book. An empty list as an entry means that the dock reported no positions, which
    // differs from no report at all.
    QList<QList<QJsonObject>> reported;
    QList<QJsonObject> saved;

    // AppLifecycle is a single instance shared by the tests of this process, and the time state is
    // static too, so both are reset before the store and the dock start to use them. The account
    // is added to the routes before the sign-in names it.
    DockFixture()
    {
        DezTime::reset();
        AppLifecycle::instance().reset();
        routes.addAccount(kAccount, kTradingLogin, kTradingServer);
        store.signIn(kAccount);
    }
    ~DockFixture()
    {
        // The dock goes first, while the store, the routes and the lists its callbacks write to
        // still exist.
        dock.reset();
        AppLifecycle::instance().reset();
    }

    // Shows a dock with the given quick-trade settings and returns it once its first read is done.
    // The fixture keeps ownership, and a second call would replace the first dock and leave the
    // earlier pointer dangling.
    ChartTradeDockState *open(QJsonObject manual = {}, int saveMs = 400)
    {
        ChartTradeDockArgs args;
        args.store = store.store.get();
        args.instrument = kTradingInstrument;
        args.active = true;
        args.manual = std::move(manual);
        args.onPositions = [this](const QList<QJsonObject> &positions) { reported.append(positions); };
        args.onManual = [this](const QJsonObject &manual) { saved.append(manual); };
        ChartTradeDockTiming timing;
        // An hour between ticks and polls keeps the timers out of the tests, so a change in a read
        // or report count comes from the call under test.
        timing.tickMs = 3600000;
        timing.pollMs = 3600000; // polls only where a test runs load() itself
        timing.saveMs = saveMs;
        timing.follow.wakeMs = 20;
        timing.follow.readGapMs = 0;
        // The confirmation test advances the clock by 500 ms for each turn of its wait, so one
        // step already passes this deadline.
        timing.follow.deadlineMs = 400;
        dock = std::make_unique<ChartTradeDockState>(args, timing);
        dock->show();
        // show() reads only after the first frame, so the wait needs both conditions: a trading
        // state has arrived and the read that brought it has ended. With the first alone, a test
        // could call trade() or load() while the dock is still loading.
        spinUntil([this] { return !dock->trading().isEmpty() && !dock->loading(); });
        return dock.get();
    }

    // Reads and orders share one path, so the log is filtered by method. The bodies stay in
    // sending order, which lets a test take index 0 as the preview and index 1 as its submission.
    QList<QJsonObject> posted() const
    {
        QList<QJsonObject> bodies;
        for (const LoggedRequest &r : store.server.requests(kTrading)) {
            if (r.method == QStringLiteral("POST"))
                bodies.append(r.json());
        }
        return bodies;
    }
    int reads() const { return store.server.count(QStringLiteral("GET"), kTrading); }

    // A quote frame of the dock's stream at this bid, with the book given; the stream counts as
    // connected from its first fresh quote.
    bool sendQuote(double bid, const QJsonArray &positions = {}, qint64 sequence = 1)
    {
        // The dock opens its stream on its own time, so this waits for an open socket. Sockets of
        // earlier streams may still be listed as closed; the loop skips them and keeps the last
        // open one.
        DoubleSocket *socket = nullptr;
        if (!spinUntil([&] {
                for (DoubleSocket *s : store.server.sockets(kTradingStreamPath))
                    socket = s->isOpen() ? s : socket;
                return socket != nullptr;
            }))
            return false;
        // The frame carries the fake clock's present time, so its quote is fresh however far a
        // test has advanced the clock. The nested objects are copies, as Qt's JSON types are
        // values, and have to be inserted back from the inside out.
        QJsonObject frame = quoteFrame(sequence, clock.nowMillis());
        QJsonObject market = frame.value(u"market").toObject();
        QJsonObject quote = market.value(u"quote").toObject();
        quote.insert(QStringLiteral("bid"), bid);
        quote.insert(QStringLiteral("ask"), bid + 0.3);
        market.insert(QStringLiteral("quote"), quote);
        // The contract data is taken from the dock's own state, so the frame leaves it as it was
        // and changes only the quote and the positions.
        market.insert(QStringLiteral("spec"), dock->trading().value(u"spec"));
        market.insert(QStringLiteral("positions"), positions);
        frame.insert(QStringLiteral("market"), market);
        socket->sendJson(frame);
        // The bid is the sign that the frame was applied. Callers therefore pass a bid that
        // differs from the current one; with an equal bid on a connected dock the wait would end
        // before the frame arrives.
        return spinUntil([&] { return dock->connected() && object(dock->trading().value(u"quote")).value(u"bid").toDouble() == bid; });
    }
};
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without that ending runs once for each row, here with a new fixture each time.
class ChartTradeDockStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sideRequestCarriesStopAndProtection_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("distance");
        QTest::addColumn<double>("stop");
        // With a point of 0.01, 150 points are 1.50 in price: a buy at 2345.67 gets its stop at
        // 2344.17 and a sell at 2347.17. An empty distance sends 0, which stands for no stop.
        QTest::newRow("buy 150 points below the ask") << "buy" << "lots" << "150" << 2344.17;
        QTest::newRow("sell 150 points above the bid") << "sell" << "lots" << "150" << 2347.17;
        QTest::newRow("no distance, no stop") << "buy" << "lots" << "" << 0.0;
        QTest::newRow("percent sizing") << "sell" << "percent" << "150" << 2347.17;
    }
    void sideRequestCarriesStopAndProtection()
    {
        QFETCH(QString, side);
        QFETCH(QString, mode);
        QFETCH(QString, distance);
        QFETCH(double, stop);
        DockFixture f;
        f.routes.bid = 2345.67;
        f.routes.spread = 0; // ask and bid both 2345.67
        // Only the sell target is stored. A sell in lots mode must therefore carry 2300, a buy in
        // lots mode 0 for its blank field, and a percent order no target at all, even though one
        // is stored.
        auto *d = f.open(QJsonObject{{QStringLiteral("riskMode"), mode}, {QStringLiteral("sellTargetPrice"), 2300.0}});
        d->setText(DockField::stopDistance, distance);
        runTask(d->trade(side));
        QCOMPARE(f.posted().size(), 1);
        const QJsonObject body = f.posted().constFirst();
        QCOMPARE(body.value(u"action").toString(), QStringLiteral("preview"));
        QCOMPARE(body.value(u"confirm"), QJsonValue(false));
        QCOMPARE(body.value(u"login").toString(), kTradingLogin);
        QVERIFY(!body.value(u"id").toString().isEmpty());
        const QJsonObject input = body.value(u"input").toObject();
        // QCOMPARE allows a tiny relative difference between doubles, so the computed stop need
        // not match the decimal in the table bit for bit. Against 0 it leaves no such room: the
        // row without a distance needs exactly 0.
        QCOMPARE(input.value(u"stop").toDouble(), stop);
        QCOMPARE(input.value(u"symbol").toString(), kTradingSymbol);
        // Settings without them send the defaults.
        QCOMPARE(input.value(u"rr").toDouble(), 2.0);
        QCOMPARE(input.value(u"commission").toDouble(), 0.0);
        QCOMPARE(input.value(u"slippage").toDouble(), 20.0);
        // Manual protection and its target belong to lots mode. In percent mode both keys have to
        // be absent, not merely zero.
        if (mode == u"lots") {
            QCOMPARE(input.value(u"protection").toString(), QStringLiteral("manual"));
            QCOMPARE(input.value(u"target").toDouble(), side == u"sell" ? 2300.0 : 0.0);
        } else {
            QVERIFY(!input.contains(QStringLiteral("protection")));
            QVERIFY(!input.contains(QStringLiteral("target")));
        }
        // The preview is held for confirmation.
        QCOMPARE(d->review().value(u"status").toString(), QStringLiteral("preview"));
        QVERIFY(d->message().isEmpty());
        QVERIFY(!d->busy());
    }

    void distanceWithoutPointIsRefused()
    {
        DockFixture f;
        // The edit is in place before open(), so the very first read already lacks the point and
        // the dock has no earlier value to fall back on.
        f.routes.editTrading = [](QJsonObject &answer) {
            QJsonObject spec = answer.value(u"spec").toObject();
            spec.remove(QStringLiteral("point"));
            answer.insert(QStringLiteral("spec"), spec);
        };
        auto *d = f.open();
        d->setText(DockField::stopDistance, QStringLiteral("150"));
        runTask(d->trade(QStringLiteral("buy")));
        // The stop would have been the entry itself: nothing goes out.
        QVERIFY(f.posted().isEmpty());
        QCOMPARE(d->message(), ChartTradeDockState::kNoPoint);
        QVERIFY(!d->busy());
    }

    void confirmationSubmitsTheHeldPreviewOnce()
    {
        DockFixture f;
        auto *d = f.open();
        // Without a held review nothing is sent.
        runTask(d->trade());
        QVERIFY(f.posted().isEmpty());
        QCOMPARE(d->message(), QStringLiteral("Review expired"));
        runTask(d->trade(QStringLiteral("buy")));
        const QString id = d->review().value(u"id").toString();
        QVERIFY(!id.isEmpty());
        // A send the broker has not settled when the following ends, without a sentence.
        f.routes.sendStatus = QStringLiteral("submitted");
        f.routes.sendMessage = QString();
        // The task is started without runTask because it ends only when the fake clock passes the
        // follow deadline, and that clock moves only inside the loop below. Waiting for it here
        // would block.
        QCoro::Task<> sending = d->trade();
        // The following gives up on the device clock.
        QVERIFY(spinUntil([&] {
            f.clock.advance(500);
            return !d->busy();
        }));
        // The preview and its submission make two requests. The second names the first by id and
        // carries no input, so what is confirmed is what was previewed, not the fields as they
        // stand at that moment.
        QCOMPARE(f.posted().size(), 2);
        const QJsonObject submit = f.posted().at(1);
        QCOMPARE(submit.value(u"action").toString(), QStringLiteral("submit"));
        QCOMPARE(submit.value(u"id").toString(), id);
        QCOMPARE(submit.value(u"confirm"), QJsonValue(true));
        QVERIFY(!submit.contains(QStringLiteral("input")));
        QVERIFY(d->review().isEmpty());
        QCOMPARE(d->message(), QStringLiteral("Check broker result"));
        // The broker has not settled it: nothing else goes out meanwhile.
        QVERIFY(d->outcomeOpen());
        QVERIFY(!d->ready());
        runTask(d->trade(QStringLiteral("buy")));
        QCOMPARE(f.posted().size(), 2);
    }

    void oneTapSendsQuickConfirmed()
    {
        DockFixture f;
        // The one-tap switch comes from the account on the server, not from the settings handed to
        // open(), so it is set before the first read.
        f.routes.accounts[kAccount].manual.insert(QStringLiteral("instantEnabled"), true);
        auto *d = f.open();
        QCOMPARE(d->statusLine(), kTradingSymbol + QStringLiteral(" · live · one-tap on"));
        runTask(d->trade(QStringLiteral("sell")));
        const QJsonObject body = f.posted().constFirst();
        // A one-tap order is a single request that is already confirmed; no preview goes out
        // before it and no review is held after it.
        QCOMPARE(body.value(u"action").toString(), QStringLiteral("quick"));
        QCOMPARE(body.value(u"confirm"), QJsonValue(true));
        // The following adds the time this device measured to the broker's sentence.
        QVERIFY(d->message().startsWith(QStringLiteral("Order filled. · Broker result received in ")));
        QVERIFY(d->review().isEmpty());
    }

    // With the command channel off (as in demo mode) nothing but the dock refuses a second tap.
    void aOneTapSendWithoutAKnownOutcomeLocksBuyAndSell_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("placed"); // the order reached the broker all the same
        QTest::newRow("gateway failed before the desk") << "gateway" << false;
        QTest::newRow("answer lost after the fill") << "lost" << true;
        QTest::newRow("answer without an order") << "no order" << false;
    }
    void aOneTapSendWithoutAKnownOutcomeLocksBuyAndSell()
    {
        QFETCH(QString, failure);
        QFETCH(bool, placed);
        DockFixture f;
        f.routes.accounts[kAccount].manual.insert(QStringLiteral("instantEnabled"), true);
        auto *d = f.open();
        QVERIFY(d->ready());
        // The two replaced answers never reach the desk, so no order exists, while the lost answer
        // belongs to an order the desk did carry out. The dock sees no order in any of the three
        // and has to lock in the same way.
        if (failure == u"gateway")
            f.store.server.routeOnce(QStringLiteral("POST"), kTrading, DoubleReply::json(QJsonObject{}, 502));
        else if (failure == u"lost")
            f.routes.lostSendAnswers = 1;
        else
            f.store.server.routeOnce(QStringLiteral("POST"), kTrading,
                                     DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
        runTask(d->trade(QStringLiteral("buy")));
        QVERIFY(!d->busy());
        QVERIFY(!d->ready());
        QCOMPARE(d->statusLine(), QStringLiteral("Outcome needs verification. Check MT5 before another order."));
        runTask(d->trade(QStringLiteral("buy")));
        runTask(d->trade(QStringLiteral("sell")));
        QCOMPARE(f.posted().size(), 1);
        // A read that shows the order settles it; one that does not leaves Buy and Sell locked.
        runTask(d->load());
        // After the lost answer the read finds the order, so the lock ends by itself. In the other
        // two cases the read finds nothing, which proves nothing: the dock stays locked, but the
        // outcome now counts as checked and the member may end the lock.
        QCOMPARE(d->ready(), placed);
        QCOMPARE(d->outcomeChecked(), !placed);
        runTask(d->trade(QStringLiteral("sell")));
        QCOMPARE(f.posted().size(), placed ? 2 : 1);
    }

    void theLockEndsByTheMemberOnlyAfterAFreshRead()
    {
        DockFixture f;
        f.routes.accounts[kAccount].manual.insert(QStringLiteral("instantEnabled"), true);
        auto *d = f.open();
        QList<QString> asked;
        bool confirm = false;
        // The answer is captured by reference, so the same callback first declines and later
        // agrees. The captures live in the lambda object, which the dock holds in m_confirm while
        // the coroutine runs.
        d->setConfirm([&asked, &confirm](QString title, QString, QString button) -> QCoro::Task<bool> {
            asked.append(title + u'|' + button);
            co_return confirm;
        });
        f.store.server.routeOnce(QStringLiteral("POST"), kTrading, DoubleReply::json(QJsonObject{}, 502));
        runTask(d->trade(QStringLiteral("buy")));
        QVERIFY(d->outcomeOpen());
        QVERIFY(!d->canDismissOutcome()); // nothing was read since the send
        runTask(d->dismissOutcome());
        QVERIFY(asked.isEmpty());
        runTask(d->load());
        QVERIFY(d->canDismissOutcome());
        // The stream is up and the last read is recent: the dismissal still reads once more first.
        QVERIFY(f.sendQuote(2001));
        const int reads = f.reads();
        runTask(d->dismissOutcome());
        QCOMPARE(f.reads(), reads + 1);
        QCOMPARE(asked, QList<QString>{QStringLiteral("Unlock Buy and Sell?|Unlock Buy and Sell")});
        // A declined question changes nothing: the lock stays open and the member can be asked
        // again, which the next call does.
        QVERIFY(d->outcomeOpen());
        confirm = true;
        runTask(d->dismissOutcome());
        QVERIFY(!d->outcomeOpen());
        QVERIFY(d->ready());
        QCOMPARE(d->statusLine(), kTradingSymbol + QStringLiteral(" · live · one-tap on"));
        runTask(d->trade(QStringLiteral("buy")));
        QCOMPARE(f.posted().size(), 2);
    }

    void aOneTapOrderRefusedByTheServerLeavesBuyAndSellOpen()
    {
        DockFixture f;
        f.routes.accounts[kAccount].manual.insert(QStringLiteral("instantEnabled"), true);
        auto *d = f.open();
        // A 422 with an error sentence is a definite refusal: no order was placed, so there is
        // nothing to verify and no lock. The 502 in the tests above leaves the outcome unknown and
        // does lock.
        f.store.server.routeOnce(QStringLiteral("POST"), kTrading,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Market closed")}}, 422));
        runTask(d->trade(QStringLiteral("buy")));
        QCOMPARE(d->message(), QStringLiteral("Market closed"));
        QVERIFY(!d->outcomeOpen());
    }

    void refusalShowsItsSentence()
    {
        DockFixture f;
        auto *d = f.open();
        // The dock still holds the login of its first read and sends it along. The request
        // therefore goes out, and it is the desk that notices the difference and refuses.
        f.routes.accounts[kAccount].login = QStringLiteral("999"); // the desk now serves another login
        runTask(d->trade(QStringLiteral("buy")));
        QCOMPARE(f.posted().size(), 1);
        QCOMPARE(d->message(), QStringLiteral("Account changed. Review the selected account before submitting."));
        QVERIFY(!d->busy());
    }

    void symbolChoice_data()
    {
        QTest::addColumn<QStringList>("symbols");
        QTest::addColumn<QString>("symbol");
        // An exact XAUUSD wins even when it is listed second, and a single other symbol is taken
        // as it is. With GOLD and XAUUSD.m the dock has no ground to choose, so it leaves the
        // symbol empty and waits.
        QTest::newRow("preferred among others") << QStringList{"XAUUSD.m", "XAUUSD"} << "XAUUSD";
        QTest::newRow("the only one") << QStringList{"XAUUSD.m"} << "XAUUSD.m";
        QTest::newRow("two others") << QStringList{"GOLD", "XAUUSD.m"} << "";
    }
    void symbolChoice()
    {
        QFETCH(QStringList, symbols);
        QFETCH(QString, symbol);
        DockFixture f;
        f.routes.symbols = symbols;
        auto *d = f.open();
        QCOMPARE(d->symbol(), symbol);
        if (symbol.isEmpty())
            QCOMPARE(d->statusLine(), QStringLiteral("Waiting for broker quote"));
    }

    void quoteFreshness_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("fresh");
        // The age counts in both directions and has to stay below 15 s: 14 s old and 14.9 s in the
        // future are fresh, exactly 15 s is not. A negative age moves the clock back behind the
        // quote's time.
        QTest::newRow("14 s") << 14000LL << true;
        QTest::newRow("14.9 s ahead") << -14900LL << true;
        QTest::newRow("15 s") << 15000LL << false;
    }
    void quoteFreshness()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, fresh);
        DockFixture f;
        auto *d = f.open();
        f.clock.advance(ageMs);
        QCOMPARE(d->freshQuote(), fresh);
    }

    void connectedStreamSparesReadsForFifteenSeconds()
    {
        DockFixture f;
        auto *d = f.open();
        QVERIFY(f.sendQuote(2001));
        const int before = f.reads();
        // Four steps of 3 s end at 12 s since the last read, so the connected stream stands in for
        // the reads. The fifth step reaches 15 s, and load() goes to the server again.
        for (int i = 0; i < 4; ++i) {
            f.clock.advance(3000);
            runTask(d->load());
        }
        QCOMPARE(f.reads(), before); // 3, 6, 9 and 12 s
        f.clock.advance(3000);
        runTask(d->load());
        QCOMPARE(f.reads(), before + 1); // 15 s
    }

    void quoteFrameMovesTheStateAndReportsPositions()
    {
        DockFixture f;
        // The second position is on EURUSD, so it shows whether the book is filtered by symbol
        // before it reaches the chart.
        f.routes.accounts[kAccount].positions = QJsonArray{
            TicketRoutes::position(QStringLiteral("p1"), QStringLiteral("buy"), 0.1, 1990, 5),
            [] {
                QJsonObject other = TicketRoutes::position(QStringLiteral("p2"), QStringLiteral("sell"), 0.1, 1.1, 1);
                other.insert(QStringLiteral("symbol"), QStringLiteral("EURUSD"));
                return other;
            }()};
        auto *d = f.open();
        QVERIFY(!f.reported.isEmpty());
        const QList<QJsonObject> chart = f.reported.constLast();
        QCOMPARE(chart.size(), 1); // only the dock's symbol
        QCOMPARE(chart.constFirst().value(u"chartInstrument").toString(), kTradingInstrument);
        QCOMPARE(chart.constFirst().value(u"login").toString(), kTradingLogin);
        QCOMPARE(chart.constFirst().value(u"tickSize").toDouble(), 0.01);
        QVERIFY(chart.constFirst().value(u"chartBookObservedAt").toDouble() > 0);

        const int reports = f.reported.size();
        // sendQuote passes an empty book by default. The frame replaces the positions of the first
        // read instead of merging with them, so p1 disappears and the dock reports an empty list.
        QVERIFY(f.sendQuote(2010.5));
        QVERIFY(f.reported.size() > reports);
        QVERIFY(f.reported.constLast().isEmpty());
    }

    void otherAccountDropsTheHeldReview()
    {
        DockFixture f;
        auto *d = f.open();
        runTask(d->trade(QStringLiteral("buy")));
        QVERIFY(!d->review().isEmpty());
        const qint64 generation = d->generation();
        // Only the server name changes and the login stays, so the two together identify the
        // account. A preview made for one must not be confirmed on the other.
        f.routes.accounts[kAccount].server = QStringLiteral("Other-Live");
        // 16 s is past the 15 s during which a connected stream can spare a read, so this load()
        // does reach the server.
        f.clock.advance(16000);
        runTask(d->load());
        QVERIFY(d->review().isEmpty());
        // A higher generation makes the dock drop results of work that was started for the earlier
        // account.
        QVERIFY(d->generation() > generation);
    }

    void chartOnlyReadsOnlyBilling()
    {
        DockFixture f;
        f.store.server.route(QStringLiteral("GET"), QStringLiteral("/api/billing"), [](const LoggedRequest &) {
            return DoubleReply::json(QJsonObject{{QStringLiteral("access"),
                                                  QJsonObject{{QStringLiteral("referral"), true}, {QStringLiteral("active"), false}}}});
        });
        auto *d = f.open();
        // Billing is loaded after open(), so the dock already holds a trading state and a symbol.
        // The next load() then has to clear both and report an empty book, not just stop reading.
        runTask(f.store.store->load(QStringLiteral("billing"), QStringLiteral("/api/billing"), DezLoadOptions{}));
        QVERIFY(d->chartOnly());
        f.clock.advance(16000);
        runTask(d->load());
        QVERIFY(d->trading().isEmpty());
        QVERIFY(d->symbol().isEmpty());
        QVERIFY(f.reported.constLast().isEmpty());
        // The count is taken after the state was cleared; from here neither a read nor an order
        // may add a request.
        const int reads = f.reads();
        runTask(d->load());
        runTask(d->trade(QStringLiteral("buy")));
        QCOMPARE(f.reads(), reads);
        QVERIFY(f.posted().isEmpty());
    }

    void settingsSaveOnlyWithValidTargets_data()
    {
        QTest::addColumn<QString>("buyTarget");
        QTest::addColumn<bool>("saves");
        // The largest price, 100000000, is itself allowed and one more is not. A blank target is
        // valid and is saved as 0.
        QTest::newRow("not a number") << "abc" << false;
        QTest::newRow("largest price") << "100000000" << true;
        QTest::newRow("past the largest") << "100000001" << false;
        QTest::newRow("cleared") << "" << true;
    }
    void settingsSaveOnlyWithValidTargets()
    {
        QFETCH(QString, buyTarget);
        QFETCH(bool, saves);
        DockFixture f;
        auto *d = f.open(QJsonObject{{QStringLiteral("rr"), 3}}, 20);
        d->setText(DockField::riskValue, QStringLiteral("0.2"));
        d->setText(DockField::buyTarget, buyTarget);
        // Asked before the event loop runs, so a save that was accepted is still waiting. A bad
        // target leaves none waiting, although a valid risk value was entered just before it.
        QCOMPARE(d->saveWaiting(), saves);
        if (!saves)
            return;
        QVERIFY(spinUntil([&] { return !f.saved.isEmpty(); }));
        const QJsonObject manual = f.saved.constLast();
        QCOMPARE(manual.value(u"riskValue").toDouble(), 0.2);
        QCOMPARE(manual.value(u"stopDistance").toDouble(), 0.0); // an empty distance is kept as 0
        QCOMPARE(manual.value(u"rr").toDouble(), 3.0);            // other keys are carried over
        QCOMPARE(manual.value(u"buyTargetPrice").toDouble(), buyTarget.isEmpty() ? 0.0 : buyTarget.toDouble());
    }

    void riskModeResetsTheSizeAndDisplaySwitchesSaveAtOnce()
    {
        DockFixture f;
        auto *d = f.open({}, 20);
        d->setRiskMode(QStringLiteral("percent"));
        // The size starts over with the mode, so a number meant as percent is not taken as lots: 1
        // for percent, .01 for lots.
        QCOMPARE(d->text(DockField::riskValue), QStringLiteral("1"));
        QVERIFY(spinUntil([&] { return !f.saved.isEmpty(); }));
        QCOMPARE(f.saved.constLast().value(u"riskMode").toString(), QStringLiteral("percent"));
        d->setRiskMode(QStringLiteral("lots"));
        QCOMPARE(d->text(DockField::riskValue), QStringLiteral(".01"));
        // No event loop runs between this count and the comparison, so the one extra entry is the
        // switch's own immediate report and not a delayed save from the mode change above.
        const int before = f.saved.size();
        d->setDisplay(QStringLiteral("showHistory"), false);
        QCOMPARE(f.saved.size(), before + 1);
        QCOMPARE(f.saved.constLast().value(u"showHistory"), QJsonValue(false));
    }

    void storedSettingsFillTheFields()
    {
        DockFixture f;
        // Whole numbers are shown with one decimal, so 1 becomes "1.0". A stored distance of 0 is
        // shown as "0.0", while a target that was never stored leaves its field blank.
        auto *d = f.open(QJsonObject{{QStringLiteral("riskValue"), 1},
                                     {QStringLiteral("stopDistance"), 0},
                                     {QStringLiteral("buyTargetPrice"), 2100.5}});
        QCOMPARE(d->text(DockField::riskValue), QStringLiteral("1.0"));
        QCOMPARE(d->text(DockField::stopDistance), QStringLiteral("0.0"));
        QCOMPARE(d->text(DockField::buyTarget), QStringLiteral("2100.5"));
        QCOMPARE(d->text(DockField::sellTarget), QString());
    }

    void sampleWorkspaceNeverReads()
    {
        // DockFixture does not fit here: it signs in, and its open() waits for a trading state
        // that sample mode never gets.
        StoreFixture store;
        TicketRoutes routes{store.server};
        store.store->startPreview();
        ChartTradeDockArgs args;
        args.store = store.store.get();
        args.instrument = kTradingInstrument;
        args.active = true;
        ChartTradeDockState dock(args);
        dock.show();
        runTask(dock.load());
        runTask(dock.trade(QStringLiteral("buy")));
        QCOMPARE(dock.statusLine(), QStringLiteral("Sample mode · Sign in to trade"));
        QCOMPARE(store.server.requests(kTrading).size(), 0);
        QVERIFY(!dock.streamOpen());
    }

    void pendingResultBlocksTrading()
    {
        DockFixture f;
        // The unsettled order is in the history of the first read and was not sent by this dock.
        // An order known only from the account's record thus blocks trading too.
        f.routes.accounts[kAccount].history = QJsonArray{orderRecord(QStringLiteral("r1"), QStringLiteral("submitted"))};
        auto *d = f.open();
        QVERIFY(d->pendingResult());
        QVERIFY(!d->ready());
        QCOMPARE(d->statusLine(), QStringLiteral("Check pending broker result"));
    }
};

// The test class is declared in a source file, so moc's output for it is included below; without
// it the class would have no meta-object and its slots could not be found.
DEZ_TEST_MAIN(ChartTradeDockStateTest)
#include "chart_trade_dock_state_test.moc"
