/*
 * Runs follows of one order against a server double and checks how each ends: with the order
 * record or with the fixed failure text. Follow starts the coroutine through collect, which stores
 * the outcome in a shared Followed, and finish() spins the event loop until that outcome is there.
 * The settling news reaches the follow by one route per test: the command channel live, the
 * channel's stored last execution, the trading stream, or a read over GET. Two further tests cover
 * silence up to the deadline and a screen that lets go, with FakeClock deciding how device time
 * passes.
 */
#include "kelvaro_workspace/core/trading/order_following.h"

#include "kelvaro_workspace/core/base/abort_trigger.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/routes/trading_frames.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kOrderId = QStringLiteral("aaaaaaaa-1111-4111-8111-111111111111");
const QString kFollowFailed = QStringLiteral("Follow the existing broker result. The request was not resent.");

// Shared with the follow itself, which may outlive a test that failed before it ended.
struct Followed {
    bool done = false;
    bool current = true;
    QList<QJsonObject> executions;
    std::optional<QJsonObject> record;
    std::optional<DezApiError> error;
};

// Turns the follow's two endings into plain fields a test can poll. The shared pointer is taken by
// value, so the coroutine frame keeps the state alive across the co_await.
QCoro::Task<> collect(QCoro::Task<QJsonObject> task, std::shared_ptr<Followed> out)
{
    try {
        out->record = co_await std::move(task);
    } catch (const DezApiError &e) {
        // Only a DezApiError is recorded. Another exception would leave done false, and finish()
        // would then report it as a timeout.
        out->error = e;
    }
    out->done = true;
}

struct Follow {
    std::shared_ptr<Followed> out = std::make_shared<Followed>();
    // These references point into the shared state, so out must be declared before them and never
    // be pointed at another Followed.
    QList<QJsonObject> &executions = out->executions;
    bool &current = out->current;

    void start(DezApi *api, QJsonObject order, AbortTrigger *cancellation = nullptr,
               std::optional<ExecutionClock> clock = std::nullopt, OrderFollowTiming timing = {})
    {
        // The task is dropped on purpose: a QCoro task starts at once and runs on without its
        // handle. Both callbacks capture out by value rather than this, because they can be called
        // after the Follow has left the test's scope.
        collect(followTradingOrder([o = out] { return o->current; }, api, cancellation, std::move(clock), kTradingInstrument,
                                   kTradingLogin, std::move(order), kTradingServer, kTradingSymbol,
                                   [o = out](const QJsonObject &execution) { o->executions.append(execution); }, timing),
                out);
    }
    // Gives false when the time runs out first. The limit is real time, independent of a FakeClock
    // the test may hold.
    bool finish(int ms = 30000) const
    {
        auto o = out;
        return spinUntil([o] { return o->done; }, ms);
    }
    // Empty while there is no record, so a follow that failed or still runs can't pass a
    // comparison with "filled".
    QString status() const { return out->record ? out->record->value(QStringLiteral("status")).toString() : QString(); }
};

QJsonObject submitted()
{
    return orderRecord(kOrderId, QStringLiteral("submitted"), QStringLiteral("send"), 10);
}

QJsonArray filledHistory(const QString &id = kOrderId)
{
    return QJsonArray{orderRecord(id, QStringLiteral("filled"), QStringLiteral("send"), 20)};
}

// The double may list closed sockets too, so the first open one is picked. Gives null when none is
// open: wait for the connection before using the result.
DoubleSocket *openSocket(const ServerDouble &server, const QString &path)
{
    const auto sockets = server.sockets(path);
    for (DoubleSocket *s : sockets) {
        if (s->isOpen())
            return s;
    }
    return nullptr;
}

// Only the wake is shortened, to 20 ms. The deadline of 35000 ms and the read gap of 2500 ms keep
// their defaults.
OrderFollowTiming quick()
{
    OrderFollowTiming timing;
    timing.wakeMs = 20;
    return timing;
}
} // namespace

class OrderFollowingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The lifecycle is a
    // singleton, so without the reset the "minimised for a moment" row would leak its state into
    // later ones.
    void init() { AppLifecycle::instance().reset(); }

    void aSettledOrderComesBackAtOnce_data()
    {
        QTest::addColumn<bool>("withClock");
        QTest::addColumn<bool>("leftTheFront");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("timed");
        QTest::newRow("measured") << true << false << QStringLiteral("send") << true;
        QTest::newRow("no clock") << false << false << QStringLiteral("send") << false;
        // Being back in front isn't enough: one absence since the clock started makes it invalid,
        // and the result goes out without a time.
        QTest::newRow("minimised for a moment") << true << true << QStringLiteral("send") << false;
        // The clock is valid here, yet the phase "review" alone keeps the measured time out of the
        // record.
        QTest::newRow("never sent to the broker") << true << false << QStringLiteral("review") << false;
    }
    void aSettledOrderComesBackAtOnce()
    {
        QFETCH(bool, withClock);
        QFETCH(bool, leftTheFront);
        QFETCH(QString, phase);
        QFETCH(bool, timed);
        TradingFixture f;
        QVERIFY(f.started);
        std::optional<ExecutionClock> clock;
        if (withClock)
            clock.emplace();
        // Must come after the clock was made, since only absences after its start count against
        // it.
        if (leftTheFront) {
            AppLifecycle::instance().notify(AppLifecycleState::hidden);
            AppLifecycle::instance().notify(AppLifecycleState::resumed);
        }
        Follow follow;
        follow.start(f.api.get(), orderRecord(kOrderId, QStringLiteral("filled"), phase), nullptr, clock);
        QVERIFY(follow.finish(1000));
        QVERIFY(follow.out->record);
        const QJsonObject record = *follow.out->record;
        const QString message = record.value(QStringLiteral("result")).toObject().value(QStringLiteral("message")).toString();
        // Untimed rows need both halves: the message unchanged and no clientResultMs key at all,
        // not even a zero.
        if (!timed) {
            QCOMPARE(message, QStringLiteral("Buy 0.10 XAUUSD"));
            QVERIFY(!record.value(QStringLiteral("timing")).toObject().contains(QStringLiteral("clientResultMs")));
            return;
        }
        // Anchored at both ends, so nothing may follow the added sentence. The captured digits
        // must equal clientResultMs, which ties the shown time to the stored one.
        const auto match = QRegularExpression(QStringLiteral("^Buy 0\\.10 XAUUSD \u00b7 Broker result received in (\\d+) ms \\(this device\\)\\.$")).match(message);
        QVERIFY2(match.hasMatch(), qPrintable(message));
        QCOMPARE(record.value(QStringLiteral("timing")).toObject().value(QStringLiteral("clientResultMs")).toInteger(),
                 match.captured(1).toLongLong());
    }

    void theCommandChannelBringsTheResult()
    {
        TradingFixture f;
        QVERIFY(f.started);
        f.server.socketRoute(kTradingCommandsPath, SocketScript{{frameText(commandReadyFrame(QStringLiteral("g1"), 300000))}, {}, {}, false, {}});
        QVERIFY(f.enableCommandChannel());
        QVERIFY(spinUntil([&] { return f.hub()->isReady(); }));
        Follow follow;
        follow.start(f.api.get(), submitted(), nullptr, std::nullopt, quick()); // listens from the start
        DoubleSocket *socket = openSocket(f.server, kTradingCommandsPath);
        // Another order of the same login: it reaches onExecution but must not end the follow.
        socket->sendJson(commandExecutionFrame(1, QStringLiteral("g1"), filledHistory(QStringLiteral("another-order"))));
        socket->sendJson(commandExecutionFrame(2, QStringLiteral("g1"), filledHistory(), QStringLiteral("7007007")));
        // This can already pass before the second frame has arrived, so it doesn't prove that
        // frame was ignored. The final count of 2, from frames 1 and 3, does.
        QTRY_COMPARE(follow.executions.size(), 1);
        QVERIFY(!follow.out->done);
        socket->sendJson(commandExecutionFrame(3, QStringLiteral("g1"), filledHistory()));
        QVERIFY(follow.finish());
        QCOMPARE(follow.status(), QStringLiteral("filled"));
        QCOMPARE(follow.executions.size(), 2); // the frame of another login is no frame of this follow
    }

    void theLastExecutionOfTheChannelCounts()
    {
        TradingFixture f;
        QVERIFY(f.started);
        f.server.socketRoute(kTradingCommandsPath,
                             SocketScript{{frameText(commandReadyFrame(QStringLiteral("g1"), 300000)),
                                           frameText(commandExecutionFrame(1, QStringLiteral("g1"), filledHistory()))},
                                          {}, {}, false, {}});
        QVERIFY(f.enableCommandChannel());
        // The execution is stored before the follow exists and no further frame is sent, so the
        // follow has to look at the stored one itself.
        QVERIFY(spinUntil([&] { return f.hub()->latestExecution().has_value(); }));
        Follow follow;
        follow.start(f.api.get(), submitted(), nullptr, std::nullopt, quick());
        QVERIFY(follow.finish(1000));
        QCOMPARE(follow.status(), QStringLiteral("filled"));
    }

    void theTradingStreamBringsTheResult()
    {
        TradingFixture f;
        QVERIFY(f.started);
        Follow follow;
        follow.start(f.api.get(), submitted(), nullptr, std::nullopt, quick());
        QVERIFY(spinUntil([&] { return openSocket(f.server, kTradingStreamPath); }));
        TradingQuoteHub *quotes = tradingQuotes(f.api.get());
        // The server can see the socket open before the pipe has connected its textReceived
        // handler; a frame sent in that gap could be lost.
        QVERIFY(spinUntil([&] {
            const QuotePipe *pipe = quotes->pipe(kTradingInstrument, kTradingLogin, kTradingServer, kTradingSymbol);
            return pipe && pipe->state() == QuotePipe::State::connected;
        }));
        // Sequence 1 is enough, because a fresh connection starts at 0 and accepts only higher
        // numbers.
        openSocket(f.server, kTradingStreamPath)->sendJson(streamExecutionFrame(1, filledHistory()));
        QVERIFY(follow.finish());
        QCOMPARE(follow.status(), QStringLiteral("filled"));
        // The follow's watch was the only one: the socket goes with it.
        QVERIFY(spinUntil([&] { return !openSocket(f.server, kTradingStreamPath) && quotes->pipeCount() == 0; }));
    }

    void aReadOfTheExecutionStateBringsTheResult()
    {
        TradingFixture f;
        QVERIFY(f.started);
        f.server.route(QStringLiteral("GET"), QStringLiteral("/api/trading"),
                       DoubleReply::json(QJsonObject{{QStringLiteral("login"), kTradingLogin},
                                                     {QStringLiteral("server"), kTradingServer},
                                                     {QStringLiteral("history"), filledHistory()}}),
                       QUrlQuery(QStringLiteral("mode=execution")));
        Follow follow;
        follow.start(f.api.get(), submitted(), nullptr, std::nullopt, quick());
        QVERIFY(follow.finish());
        QCOMPARE(follow.status(), QStringLiteral("filled"));
        // The reads are GETs; a POST would mean that the order had been sent again.
        QCOMPARE(f.server.count(QStringLiteral("POST"), QStringLiteral("/api/trading")), 0);
    }

    void withoutNewsTheRecordComesBackAtTheDeadline()
    {
        FakeClock clock;
        TradingFixture f;
        QVERIFY(f.started);
        f.server.route(QStringLiteral("GET"), QStringLiteral("/api/trading"),
                       DoubleReply::json(QJsonObject{{QStringLiteral("login"), kTradingLogin}, {QStringLiteral("server"), kTradingServer},
                                                     {QStringLiteral("history"), QJsonArray()}}),
                       QUrlQuery(QStringLiteral("mode=execution")));
        // Each wake of the follow stands for one second of the device clock.
        OrderFollowTiming timing;
        // The timer below adds 250 ms of device time every 10 ms, so one wake of 40 ms covers
        // about 4 ticks, or 1000 ms. The 35000 ms deadline then takes 140 ticks, roughly 1.4 real
        // seconds.
        timing.wakeMs = 40;
        QTimer seconds;
        connect(&seconds, &QTimer::timeout, this, [&clock] { clock.advance(250); });
        seconds.start(10);
        Follow follow;
        follow.start(f.api.get(), submitted(), nullptr, std::nullopt, timing);
        QVERIFY(follow.finish(10000));
        // Reaching the deadline is no error: the record comes back exactly as it went in, still
        // "submitted".
        QCOMPARE(*follow.out->record, submitted());
        const int reads = f.server.count(QStringLiteral("GET"), QStringLiteral("/api/trading"));
        QVERIFY2(reads >= 8 && reads <= 14, qPrintable(QString::number(reads))); // about every 3 seconds of 35
    }

    void theFollowEndsWhenTheScreenLetsGo_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("cancelled") << 0;
        QTest::newRow("cancellation destroyed") << 1;
        QTest::newRow("no longer shown") << 2;
        QTest::newRow("another account selected") << 3;
    }
    void theFollowEndsWhenTheScreenLetsGo()
    {
        QFETCH(int, how);
        // The follow's own deadline never comes: only letting go can end it.
        FakeClock clock(QDateTime::currentDateTimeUtc());
        TradingFixture f;
        QVERIFY(f.started);
        auto cancellation = std::make_unique<AbortTrigger>();
        Follow follow;
        follow.start(f.api.get(), submitted(), cancellation.get());
        // Device time stands still, so the 2500 ms gap never passes and the count stays at 1.
        QVERIFY(spinUntil([&] { return f.server.count(QStringLiteral("GET"), QStringLiteral("/api/trading")) == 1; }));
        QCoreApplication::sendPostedEvents(); // the first read's answer has been taken
        QVERIFY(!follow.out->done);
        switch (how) {
        case 0: cancellation->trigger(); break;
        // The follow was given a raw pointer, so it must notice the destruction and not touch the
        // trigger afterwards.
        case 1: cancellation.reset(); break;
        // A plain flag sends no signal; the follow learns of it only when it next calls
        // stillCurrent.
        case 2: follow.current = false; break;
        case 3: f.api->setAccountId(QStringLiteral("acc-2")); break;
        }
        QVERIFY(follow.finish());
        QVERIFY(follow.out->error);
        QCOMPARE(follow.out->error->message(), kFollowFailed);
        // Status 0 sets this ending apart from a server's refusal such as 401.
        QCOMPARE(follow.out->error->status(), 0);
        QCOMPARE(f.server.count(QStringLiteral("POST"), QStringLiteral("/api/trading")), 0);
    }
};

DEZ_TEST_GUILESS_MAIN(OrderFollowingTest)
#include "order_following_test.moc"
