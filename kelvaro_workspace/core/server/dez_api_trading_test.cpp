/*
 * Drives the trading side of DezApi against a local server double, a scripted command channel and
 * an in-memory secure store. Most tests build a Fixture, script the replies, start a post or get
 * through run() or Running, and then compare the outcome with the requests sent, pendingTrading()
 * and the stored records. The central rule under test is that an order is written to the store
 * before it leaves, and that its record blocks the next order until a result is known. An order
 * takes the channel when that is enabled and ready, and HTTPS otherwise. The clock state is shared
 * between tests, so init() resets it before each one.
 */
#include "kelvaro_workspace/core/server/dez_api.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include "platform/secure_store.h"

#include "testing/routes/api_routes.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QCoroTimer>
#include <QTimer>
#include <QWebSocket>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kTrading = QStringLiteral("/api/trading");
// The account the Fixture selects. It is also the key of the order's record in the stored JSON and
// in pendingTrading().
const QString kAccount = QStringLiteral("acc-1");
// Lower case matters: the same id in upper case is refused in anOrderOverTheChannelIsCheckedToo.
const QString kFirstId = QStringLiteral("aaaaaaaa-1111-4111-8111-111111111111");
const QString kSecondId = QStringLiteral("bbbbbbbb-2222-4222-8222-222222222222");

// An order that passes the local checks. It carries no deadline, because the tests expect DezApi
// to add one before sending.
QJsonObject submit(const QString &id)
{
    return QJsonObject{{QStringLiteral("action"), QStringLiteral("submit")}, {QStringLiteral("id"), id},
                       {QStringLiteral("confirm"), true}, {QStringLiteral("symbol"), QStringLiteral("XAUUSD")}};
}

// A trading answer that turns the command channel on. The default generation has to match the "g1"
// in record() and enableChannel(), since records are compared by generation.
QJsonObject enabling(const QString &generation = QStringLiteral("g1"))
{
    return QJsonObject{
        {QStringLiteral("manual"), QJsonObject{{QStringLiteral("commandChannel"), true}, {QStringLiteral("enabled"), true}}},
        {QStringLiteral("generation"), generation},
        {QStringLiteral("login"), QStringLiteral("5001")},
        {QStringLiteral("server"), QStringLiteral("Exness-MT5Real")},
    };
}

// A final answer: the "order" object is what lets the record be cleared. An answer without it,
// such as {"queued": true}, leaves the record in place.
QJsonObject placed()
{
    return QJsonObject{{QStringLiteral("order"), QJsonObject{{QStringLiteral("ticket"), 77}}},
                       {QStringLiteral("_timing"), QJsonObject{{QStringLiteral("brokerMs"), 41}}}};
}

// How one call ended. A finished call sets one of the three fields; a call that timed out sets
// none. Since text() gives "<answered>" whenever both error fields are empty, success has to be
// checked through answer.
struct Outcome {
    std::optional<QJsonObject> answer;
    std::optional<DezApiError> error;
    QString other; // a failure that is not a DezApiError
    QString text() const { return error ? error->message() : other.isEmpty() ? QStringLiteral("<answered>") : other; }
    // Returns -1 when no DezApiError was caught, so a plain Failure also reads as -1.
    int status() const { return error ? error->status() : -1; }
};

// Takes its arguments by value because the coroutine outlives the call that starts it; references
// could dangle after the first suspension. The shared pointers keep the result valid even when the
// Running that started it is gone.
QCoro::Task<> collect(QCoro::Task<QJsonObject> task, std::shared_ptr<Outcome> out, std::shared_ptr<bool> done)
{
    // An exception of another type would skip the last line, leave done false and show up as a
    // timeout in finish().
    try {
        out->answer = co_await std::move(task);
    } catch (const DezApiError &e) {
        out->error = e;
    } catch (const Failure &e) {
        out->other = e.sentence();
    }
    *done = true;
}

// Starts a call without waiting for it, so that a test can act while it is in flight. A QCoro task
// begins at once and goes on after its handle is dropped, which is why the return value of
// collect() isn't kept.
struct Running {
    std::shared_ptr<Outcome> out = std::make_shared<Outcome>();
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    explicit Running(QCoro::Task<QJsonObject> task) { collect(std::move(task), out, done); }
    bool finish(int ms = 5000) const
    {
        // The lambda holds the shared flag itself and doesn't depend on this object.
        auto flag = done;
        return spinUntil([flag] { return *flag; }, ms);
    }
};

// Runs a call to its end, for tests that need nothing to happen meanwhile. The result of finish()
// is not passed on: after ten seconds the caller gets an Outcome with no field set.
Outcome run(QCoro::Task<QJsonObject> task)
{
    Running running(std::move(task));
    running.finish(10000);
    return *running.out;
}

// How a scripted command ends.
enum class Result { Placed, Refused422, Busy503, Uncertain };

// Plays the part of the broker's answer on the channel. The outcome is chosen when send() is
// called, but it arrives through the event loop.
QCoro::Task<QJsonObject> commandResult(Result result, int delayMs)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delayMs);
    // Even a delay of 0 waits for a turn of the event loop, so the result comes after send() has
    // returned.
    co_await timer;
    switch (result) {
    case Result::Placed: co_return placed();
    case Result::Refused422: throw CommandFailure(QStringLiteral("The lot is below the broker's minimum."), 422);
    case Result::Busy503: throw CommandFailure(QStringLiteral("The trading engine is busy."), 503);
    case Result::Uncertain: throw CommandUncertain();
    }
    // Reached only by a value outside the enum, as the four cases above return or throw.
    co_return QJsonObject();
}

// A command channel of our own interface, scripted by the test.
class FakeChannel : public TradingCommandChannel {
public:
    explicit FakeChannel(CommandChannelHooks hooks)
        : hooks(std::move(hooks))
    {
    }
    // Compares the warmed account with the selected one at each call, so an account change
    // disables the channel even before it is disposed. Before the first warm() the account is
    // empty and the answer is false.
    bool enabled() const override { return !disposed && !account.isEmpty() && hooks.currentAccount() == account; }
    QString generation() const override { return readyGeneration; }
    // Leaves ready and readyGeneration alone; enableChannel() sets those. The counter lets a test
    // tell a channel that was warmed again from one that was replaced.
    void warm(const QString &accountId, const QString &loginText, const QString &serverText) override
    {
        if (disposed)
            return;
        account = accountId;
        login = loginText;
        server = serverText;
        ++warms;
    }
    // An empty optional means the channel didn't take the request, and DezApi then posts it over
    // HTTPS. Once a task is returned, the request counts as sent.
    std::optional<QCoro::Task<QJsonObject>> send(const QJsonObject &request) override
    {
        if (!enabled() || !ready)
            return std::nullopt;
        // Logged before onSend runs, and onSend runs before any result exists. A test can
        // therefore look at the store at the very moment the order is handed over.
        sent.append(request);
        if (onSend)
            onSend();
        return commandResult(result, delayMs);
    }
    // The guard makes ended() fire at most once per channel. The flag is set before the signal, so
    // a slot already sees enabled() as false.
    void dispose() override
    {
        if (disposed)
            return;
        disposed = true;
        Q_EMIT ended();
    }

    // Public so that theChannelOpensItsSocketThroughTheApi can call the hooks directly, without a
    // real channel.
    CommandChannelHooks hooks;
    QString account, login, server, readyGeneration;
    // Separate from enabled(): a channel that is enabled but not ready sends the order over HTTPS.
    bool ready = false;
    bool disposed = false;
    int warms = 0;
    Result result = Result::Placed;
    int delayMs = 0;
    QList<QJsonObject> sent;
    std::function<void()> onSend;
};

// Remembers the channels DezApi asked for without owning them. A destroyed channel turns into a
// null entry but still counts in made.size(), so the size tells how many were created.
struct Channels {
    QList<QPointer<FakeChannel>> made;
    FakeChannel *latest() const { return made.isEmpty() ? nullptr : made.last().data(); }
};

// A secure store that lets a test act while a write is under way.
class WatchedStore : public MemorySecureStore {
public:
    // Not a coroutine itself, so the hook runs when write() is called and before the text reaches
    // the store.
    QCoro::Task<> write(QString key, QString text) override
    {
        // std::exchange empties onWrite before the call. The hook therefore runs once, even if it
        // causes another write.
        if (onWrite)
            std::exchange(onWrite, {})();
        return MemorySecureStore::write(std::move(key), std::move(text));
    }
    std::function<void()> onWrite;
};

class Fixture {
public:
    // Leaves a DezApi with a valid session and kAccount selected, but no channel yet; that takes a
    // trading answer such as the one in enableChannel(). The server starts first because its
    // origin goes into the options.
    Fixture()
    {
        started = server.start();
        DezApiOptions options;
        options.origin = server.origin();
        options.tradingVault = std::make_shared<SecureTradingVault>(store);
        // Read at each call, so a test can change allowed after DezApi is built. An empty optional
        // gives no verdict, which leaves the channel free to be enabled.
        options.actionAllowed = [this] { return allowed; };
        // A copy of the shared pointer, so the factory below keeps the list alive by itself.
        auto channels = this->channels;
        options.commandChannel = [channels](CommandChannelHooks hooks) {
            auto channel = std::make_unique<FakeChannel>(std::move(hooks));
            // Noted before the move, because afterwards the unique pointer handed to DezApi is the
            // owner.
            channels->made.append(channel.get());
            return std::unique_ptr<TradingCommandChannel>(std::move(channel));
        };
        api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(), std::move(options));
        api->setSession(validSession());
        api->setAccountId(kAccount);
    }

    // A trading read whose answer turns the command channel on.
    FakeChannel *enableChannel(bool ready)
    {
        // Answers one read, so the routes a test adds later serve the reads after it. The result
        // is null if the read fails or no channel was made, and callers check for that.
        server.routeOnce(kGet, kTrading, DoubleReply::json(enabling()));
        if (!run(api->get(kTrading)).answer || !channels->latest())
            return nullptr;
        // Set after DezApi has warmed the channel. With ready false the returned channel is still
        // enabled, but its orders go over HTTPS.
        channels->latest()->ready = ready;
        channels->latest()->readyGeneration = QStringLiteral("g1");
        return channels->latest();
    }

    // Empty until the first write. Once the last record is cleared the text is an empty JSON
    // object instead, and tests use this to tell "cleared" from "not written".
    QString stored() const { return store->entries().value(SecureTradingVault::kKey); }
    QJsonObject storedRecords() const { return QJsonDocument::fromJson(stored().toUtf8()).object(); }

    bool started = false;
    std::optional<bool> allowed;
    ApiServerDouble server;
    std::shared_ptr<WatchedStore> store = std::make_shared<WatchedStore>();
    std::shared_ptr<Channels> channels = std::make_shared<Channels>();
    // Declared last and so destroyed first, while the server, the store and the allowed flag read
    // by its callback still exist.
    std::unique_ptr<DezApi> api;
};

// The record expected in the store for kFirstId. The deadline is 12 seconds after the start:
// 1773014700000 gives 1773014712000.
QJsonObject record(qint64 startedAt, const QString &generation = QStringLiteral("g1"))
{
    return QJsonObject{{QStringLiteral("id"), kFirstId}, {QStringLiteral("deadline"), startedAt + 12000},
                       {QStringLiteral("startedAt"), startedAt}, {QStringLiteral("generation"), generation}};
}

// Reads share the path with orders, so the method has to be checked. Without a POST the result is
// a default LoggedRequest.
LoggedRequest lastPost(const ServerDouble &server)
{
    LoggedRequest last;
    for (const LoggedRequest &r : server.requests(kTrading)) {
        if (r.method == kPost)
            last = r;
    }
    return last;
}

// Opens the way the channel does: it listens as soon as the connection is given.
QCoro::Task<std::unique_ptr<CommandConnection>> openAndListen(CommandChannelHooks hooks, QString account,
                                                               std::shared_ptr<QStringList> frames)
{
    auto opening = hooks.openConnection(account);
    std::unique_ptr<CommandConnection> connection = co_await std::move(opening);
    // Connected straight after the await, with no suspension between, so a frame delivered by a
    // later turn of the event loop isn't missed. The connection is also the context object, which
    // ends the listener together with it.
    QObject::connect(connection.get(), &CommandConnection::textReceived, connection.get(),
                     [frames](const QString &text) { frames->append(text); });
    co_return connection;
}

QString recordsText(const QJsonObject &records)
{
    return QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact));
}
} // namespace

class DezApiTradingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. Without the reset, a clock
    // offset measured in one test would show up in the next, and tradingAnswersSetTheClocks
    // compares the whole list of measurements.
    void init()
    {
        setTimeSource({});
        DezTime::reset();
    }

    // No trading answer has enabled a channel here. The body must arrive exactly as given, with no
    // deadline added.
    void previewWithoutTheChannelIsAPlainPost()
    {
        Fixture f;
        QVERIFY(f.started);
        f.store->setFailing(true); // it would fail the preview if it were read
        f.server.route(kPost, kTrading, DoubleReply::json(QJsonObject{{QStringLiteral("plan"), 1}}));
        const QJsonObject preview{{QStringLiteral("action"), QStringLiteral("preview")}, {QStringLiteral("symbol"), QStringLiteral("XAUUSD")}};
        const Outcome out = run(f.api->post(kTrading, preview));
        QVERIFY2(out.answer, qPrintable(out.text()));
        QCOMPARE(f.server.requests().first().json(), preview);
    }

    void anOrderIsRecordedBeforeItLeaves()
    {
        // Created before the Fixture so that DezApi runs on it from the start. The exact deadline
        // checked below relies on the time standing still during the call.
        FakeClock clock;
        Fixture f;
        QVERIFY(f.started);
        QVERIFY(f.enableChannel(false)); // enabled, not ready: the order goes over HTTPS
        QString storedWhenSent;
        // Reads the store while the POST is being answered, so it shows what was saved before any
        // result could come back.
        f.server.route(kPost, kTrading, [&](const LoggedRequest &) {
            storedWhenSent = f.stored();
            return DoubleReply::json(placed());
        });

        const Outcome out = run(f.api->post(kTrading, submit(kFirstId)));
        QVERIFY2(out.answer, qPrintable(out.text()));

        const qint64 deadline = clock.nowMillis() + 12000;
        const QJsonObject recorded = QJsonDocument::fromJson(storedWhenSent.toUtf8()).object().value(kAccount).toObject();
        // Rebuilds the start from the deadline, which checks both fields and their distance of
        // 12000 ms. The next check makes sure the posted deadline is the recorded one.
        QCOMPARE(recorded, record(deadline - 12000));
        QCOMPARE(lastPost(f.server).json().value(QStringLiteral("deadline")).toInteger(), deadline);

        // DezApi adds its own measurement under order.timing.request. The "_timing" object of the
        // answer reappears there as "server".
        const QJsonObject request = out.answer->value(QStringLiteral("order")).toObject().value(QStringLiteral("timing")).toObject().value(QStringLiteral("request")).toObject();
        QCOMPARE(request.value(QStringLiteral("transport")).toString(), QStringLiteral("https"));
        QVERIFY(request.value(QStringLiteral("durationMs")).isDouble());
        QCOMPARE(request.value(QStringLiteral("server")).toObject(), placed().value(QStringLiteral("_timing")).toObject());
        QVERIFY(f.api->pendingTrading().isEmpty());
        // The record is gone from memory when the answer arrives, but the store may follow later,
        // hence the wait. The second condition rules out a store that was never written.
        QVERIFY(spinUntil([&] { return f.storedRecords().isEmpty() && !f.stored().isEmpty(); }));
    }

    void theNextOrderWaitsForTheBrokerResult()
    {
        Fixture f;
        QVERIFY(f.started);
        QVERIFY(f.enableChannel(false));
        // No order in the answer: the result is unknown and the record stays.
        f.server.route(kPost, kTrading, DoubleReply::json(QJsonObject{{QStringLiteral("queued"), true}}));
        QVERIFY(run(f.api->post(kTrading, submit(kFirstId))).answer);
        QVERIFY(f.api->pendingTrading().contains(kAccount));
        // The present time lies before the order's deadline, 12 seconds after its start. The
        // record can therefore be settled by the status in the history, not by expiry.
        const qint64 serverTime = QDateTime::currentMSecsSinceEpoch();
        const auto history = [&](const QString &phase, const QString &status) {
            return DoubleReply::json(QJsonObject{
                {QStringLiteral("serverTime"), serverTime},
                {QStringLiteral("generation"), QStringLiteral("g1")},
                {QStringLiteral("history"), QJsonArray{QJsonObject{{QStringLiteral("id"), kFirstId},
                                                                   {QStringLiteral("generation"), QStringLiteral("g1")},
                                                                   {QStringLiteral("phase"), phase},
                                                                   {QStringLiteral("status"), status}}}},
            });
        };
        const QUrlQuery execution(QStringLiteral("mode=execution"));
        // The first history still shows the order being sent, so the second order is refused and
        // the POST count stays at 1. Once the history says "filled", the same order goes through
        // and the count becomes 2.
        f.server.routeOnce(kGet, kTrading, history(QStringLiteral("send"), QStringLiteral("sending")), execution);
        const Outcome refused = run(f.api->post(kTrading, submit(kSecondId)));
        QCOMPARE(refused.text(), QStringLiteral("Check the existing broker result before another order. No automatic retry."));
        QCOMPARE(f.server.count(kPost, kTrading), 1);

        f.server.routeOnce(kGet, kTrading, history(QStringLiteral("done"), QStringLiteral("filled")), execution);
        QVERIFY(run(f.api->post(kTrading, submit(kSecondId))).answer);
        QCOMPARE(f.server.count(kPost, kTrading), 2);
        QCOMPARE(lastPost(f.server).json().value(QStringLiteral("id")).toString(), kSecondId);
    }

    void twoSendsStartedTogetherMakeOneOrder()
    {
        Fixture f;
        QVERIFY(f.started);
        QVERIFY(f.enableChannel(false));
        // The held reply keeps the first order open while the second is tried. The empty history
        // below settles nothing, so the second has to be refused.
        f.server.route(kPost, kTrading, DoubleReply::json(placed()).held());
        f.server.route(kGet, kTrading, DoubleReply::json(QJsonObject()), QUrlQuery(QStringLiteral("mode=execution")));
        Running first(f.api->post(kTrading, submit(kFirstId)));
        Running second(f.api->post(kTrading, submit(kSecondId)));
        QVERIFY(second.finish());
        QCOMPARE(second.out->text(), QStringLiteral("Check the existing broker result before another order. No automatic retry."));
        // Waits until the first order has reached the server, so that releaseAll() has a reply to
        // release.
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        f.server.releaseAll();
        QVERIFY(first.finish());
        QVERIFY(first.out->answer);
        QCOMPARE(f.server.count(kPost, kTrading), 1);
        QCOMPARE(lastPost(f.server).json().value(QStringLiteral("id")).toString(), kFirstId);
    }

    void anOrderOverTheChannelIsCheckedToo()
    {
        Fixture f;
        QVERIFY(f.started);
        FakeChannel *channel = f.enableChannel(true);
        QVERIFY(channel);
        // Two ways to fail the local check: no confirmation, and an id in upper case. Both must
        // stop before the store, the channel and HTTPS are touched.
        QJsonObject unconfirmed = submit(kFirstId);
        unconfirmed.remove(QStringLiteral("confirm"));
        QCOMPARE(run(f.api->post(kTrading, unconfirmed)).text(), QStringLiteral("Review and confirm a fresh order first."));
        QJsonObject badId = submit(kFirstId.toUpper());
        QCOMPARE(run(f.api->post(kTrading, badId)).text(), QStringLiteral("Review and confirm a fresh order first."));
        QVERIFY(channel->sent.isEmpty());
        QVERIFY(f.stored().isEmpty());
        QCOMPARE(f.server.count(kPost, kTrading), 0);
    }

    void resultsOfTheChannel_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message"); // empty: placed
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("recordKept");
        // An empty message marks the row that expects an answer; its status of 0 isn't compared.
        QTest::newRow("placed") << int(Result::Placed) << QString() << 0 << false;
        // A 422 is a definite refusal, so the record goes. After a 503 or an interruption the
        // order may still have reached the broker, so the record stays and holds back the next
        // order.
        QTest::newRow("refused") << int(Result::Refused422) << QStringLiteral("The lot is below the broker's minimum.") << 422 << false;
        QTest::newRow("busy") << int(Result::Busy503) << QStringLiteral("The trading engine is busy.") << 503 << true;
        QTest::newRow("uncertain") << int(Result::Uncertain)
                                   << QStringLiteral("The trading response was interrupted. Check this existing request before another order. No automatic retry.")
                                   << -1 << true;
    }
    void resultsOfTheChannel()
    {
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(bool, recordKept);
        Fixture f;
        QVERIFY(f.started);
        FakeChannel *channel = f.enableChannel(true);
        QVERIFY(channel);
        channel->result = Result(result);
        QString storedWhenSent;
        // Runs inside send(), so the check below shows that the record was already stored when the
        // channel took the order.
        channel->onSend = [&] { storedWhenSent = f.stored(); };
        const Outcome out = run(f.api->post(kTrading, submit(kFirstId)));
        QCOMPARE(channel->sent.size(), 1);
        QVERIFY(channel->sent.first().contains(QStringLiteral("deadline")));
        QVERIFY(QJsonDocument::fromJson(storedWhenSent.toUtf8()).object().contains(kAccount));
        // Once the channel has taken an order it must not be posted over HTTPS as well, whatever
        // the result; that could place it twice.
        QCOMPARE(f.server.count(kPost, kTrading), 0);
        if (message.isEmpty()) {
            QVERIFY(out.answer);
            QCOMPARE(out.answer->value(QStringLiteral("order"))[QStringLiteral("timing")][QStringLiteral("request")][QStringLiteral("transport")].toString(),
                     QStringLiteral("websocket"));
        } else {
            QCOMPARE(out.text(), message);
            QCOMPARE(out.status(), status);
        }
        QCOMPARE(f.api->pendingTrading().contains(kAccount), recordKept);
        // The store is written after the in-memory change, so a cleared record is waited for.
        QVERIFY(spinUntil([&] { return f.storedRecords().contains(kAccount) == recordKept; }));
    }

    // Each row is one execution history for the same saved record. An entry with its id and
    // generation settles it by a final status. If the id is absent, the server time must be past
    // the deadline and the history must reach back before the start, or be empty and of the same
    // generation.
    void theExecutionHistorySettlesARecord_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("settled");
        // Must equal the start used for the record in the test below; otherwise the offsets in the
        // rows lose their meaning.
        const qint64 started = 1773014700000; // 2026-03-09
        const qint64 deadline = started + 12000;
        const auto entry = [](const QString &id, const QString &generation, const QString &status, const QString &phase,
                              std::optional<qint64> createdAt = {}, std::optional<qint64> expiresAt = {}) {
            QJsonObject e{{QStringLiteral("id"), id}, {QStringLiteral("generation"), generation},
                          {QStringLiteral("status"), status}, {QStringLiteral("phase"), phase}};
            if (createdAt)
                e.insert(QStringLiteral("createdAt"), *createdAt);
            if (expiresAt)
                e.insert(QStringLiteral("expiresAt"), *expiresAt);
            return e;
        };
        const auto answer = [](qint64 serverTime, const QString &generation, const QJsonArray &history) {
            return QJsonObject{{QStringLiteral("serverTime"), serverTime}, {QStringLiteral("generation"), generation},
                               {QStringLiteral("history"), history}};
        };
        const QString g1 = QStringLiteral("g1");
        const QString other = QStringLiteral("33333333-3333-4333-8333-333333333333");
        QTest::newRow("filled before its deadline")
            << answer(started + 100, g1, {entry(kFirstId, g1, QStringLiteral("filled"), QStringLiteral("done"))}) << true;
        QTest::newRow("rejected") << answer(started + 100, g1, {entry(kFirstId, g1, QStringLiteral("rejected"), QStringLiteral("done"))}) << true;
        // The same id under another generation doesn't count as this order, even with a final
        // status.
        QTest::newRow("filled in another generation")
            << answer(started + 100, g1, {entry(kFirstId, QStringLiteral("g0"), QStringLiteral("filled"), QStringLiteral("done"))}) << false;
        QTest::newRow("still being sent after its deadline")
            << answer(deadline + 1, g1, {entry(kFirstId, g1, QStringLiteral("sending"), QStringLiteral("send"))}) << false;
        // The oldest entry dates from 1 ms before the start, so this order would be listed if it
        // had arrived. With an entry from 1 ms after the start, two rows down, older ones may have
        // dropped out and nothing is proved.
        QTest::newRow("absent from a history that reaches back")
            << answer(deadline + 1, g1, {entry(other, g1, QStringLiteral("filled"), QStringLiteral("done"), started - 1)}) << true;
        // The server time equals the deadline here, and that isn't late enough: it has to be past
        // it.
        QTest::newRow("absent, but before its deadline")
            << answer(deadline, g1, {entry(other, g1, QStringLiteral("filled"), QStringLiteral("done"), started - 1)}) << false;
        QTest::newRow("absent from a recent history")
            << answer(deadline + 1, g1, {entry(other, g1, QStringLiteral("filled"), QStringLiteral("done"), started + 1)}) << false;
        QTest::newRow("empty history of its generation") << answer(deadline + 1, g1, {}) << true;
        QTest::newRow("empty history of another generation") << answer(deadline + 1, QStringLiteral("g2"), {}) << false;
        // A preview is settled by its own expiry. At deadline + 5 an expiry of deadline + 1 has
        // passed, while deadline + 9 in the next row has not.
        QTest::newRow("unconfirmed preview expired")
            << answer(deadline + 5, g1, {entry(kFirstId, g1, QStringLiteral("preview"), QStringLiteral("review"), {}, deadline + 1)}) << true;
        QTest::newRow("unconfirmed preview still open")
            << answer(deadline + 5, g1, {entry(kFirstId, g1, QStringLiteral("preview"), QStringLiteral("review"), {}, deadline + 9)}) << false;
        // The same answer as the settled row with the empty history, less its server time. Without
        // that time the deadline can't be judged, so the record stays.
        QJsonObject noTime = answer(deadline + 1, g1, {});
        noTime.remove(QStringLiteral("serverTime"));
        QTest::newRow("no server time") << noTime << false;
    }
    void theExecutionHistorySettlesARecord()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, settled);
        Fixture f;
        QVERIFY(f.started);
        // A record left by an earlier run of the application.
        runTask(f.store->write(SecureTradingVault::kKey, recordsText(QJsonObject{{kAccount, record(1773014700000)}})));
        f.server.route(kGet, kTrading, DoubleReply::json(answer), QUrlQuery(QStringLiteral("mode=execution")));
        f.server.route(kPost, kTrading, DoubleReply::json(placed()));
        const Outcome out = run(f.api->post(kTrading, submit(kSecondId)));
        // One history read decides the matter; DezApi doesn't poll until the record is settled.
        QCOMPARE(f.server.count(kGet, kTrading), 1);
        if (settled) {
            QVERIFY2(out.answer, qPrintable(out.text()));
            QCOMPARE(f.server.count(kPost, kTrading), 1);
        } else {
            QCOMPARE(out.text(), QStringLiteral("Check the existing broker result before another order. No automatic retry."));
            QCOMPARE(f.server.count(kPost, kTrading), 0);
        }
    }

    void whatTheTradingVaultHolds()
    {
        Fixture f;
        QVERIFY(f.started);
        f.server.route(kPost, kTrading, DoubleReply::json(placed()));
        // Three entries that are no valid record: one without an id, one whose deadline is text,
        // and one that isn't an object. They are ignored, so the first entry doesn't block an
        // order on kAccount.
        const QJsonObject unusable{
            {kAccount, QJsonObject{{QStringLiteral("deadline"), 5}}},
            {QStringLiteral("acc-2"), QJsonObject{{QStringLiteral("id"), kFirstId}, {QStringLiteral("deadline"), QStringLiteral("5")}}},
            {QStringLiteral("acc-3"), QStringLiteral("not a record")},
        };
        runTask(f.store->write(SecureTradingVault::kKey, recordsText(unusable)));
        QVERIFY(run(f.api->post(kTrading, submit(kFirstId))).answer);
        QVERIFY(f.api->pendingTrading().isEmpty());

        // A second Fixture, because the first DezApi has already read its store.
        Fixture g;
        QVERIFY(g.started);
        g.server.route(kPost, kTrading, DoubleReply::json(placed()));
        // Text that isn't JSON is treated differently from a bad entry: a pending order could be
        // hidden in it, so orders are refused.
        runTask(g.store->write(SecureTradingVault::kKey, QStringLiteral("{not json")));
        const QString unreadable =
            QStringLiteral("Dez cannot read the saved broker request. Restore secure storage access before another order.");
        QCOMPARE(run(g.api->post(kTrading, submit(kFirstId))).text(), unreadable);
        // The second try shows that the failed read isn't remembered as an empty store. After the
        // repair below the same DezApi reads again and sends, which makes the one POST counted at
        // the end.
        QCOMPARE(run(g.api->post(kTrading, submit(kFirstId))).text(), unreadable);
        runTask(g.store->write(SecureTradingVault::kKey, QStringLiteral("{}")));
        QVERIFY(run(g.api->post(kTrading, submit(kFirstId))).answer);
        QCOMPARE(g.server.count(kPost, kTrading), 1);
    }

    void aRecordThatCannotBeStoredSendsNothing()
    {
        Fixture f;
        QVERIFY(f.started);
        FakeChannel *channel = f.enableChannel(true);
        QVERIFY(channel);
        // The store is read once, then locks before the record is written.
        QVERIFY(run(f.api->post(kTrading, QJsonObject{{QStringLiteral("action"), QStringLiteral("preview")}})).answer);
        f.store->setFailing(true);
        const Outcome out = run(f.api->post(kTrading, submit(kSecondId)));
        QVERIFY(!out.answer);
        QCOMPARE(channel->sent.size(), 1); // the preview only
        QCOMPARE(f.server.count(kPost, kTrading), 0);
        // The record stays in memory although the write failed, so the order still counts as
        // pending.
        QVERIFY(f.api->pendingTrading().contains(kAccount));
    }

    void anAccountChangeDuringASendKeepsTheRecord_data()
    {
        QTest::addColumn<bool>("overChannel");
        QTest::newRow("channel") << true;
        QTest::newRow("https") << false;
    }
    void anAccountChangeDuringASendKeepsTheRecord()
    {
        QFETCH(bool, overChannel);
        Fixture f;
        QVERIFY(f.started);
        FakeChannel *channel = f.enableChannel(overChannel);
        QVERIFY(channel);
        // Keeps the channel's answer away long enough for the account change. The HTTPS row uses
        // the held reply for the same purpose.
        channel->delayMs = 300;
        f.server.route(kPost, kTrading, DoubleReply::json(placed()).held());
        Running send(f.api->post(kTrading, submit(kFirstId)));
        // The order must have left before the account changes. An earlier change is the case
        // tested in anAccountChangeDuringTheRecordWriteSendsNothing.
        QVERIFY(spinUntil([&] { return overChannel ? !channel->sent.isEmpty() : f.server.heldCount() == 1; }));
        f.api->setAccountId(QStringLiteral("acc-2"));
        f.server.releaseAll();
        QVERIFY(send.finish());
        QCOMPARE(send.out->text(), overChannel ? QStringLiteral("Account changed. Follow the existing result on its original account.")
                                               : QStringLiteral("Account changed. Reopen the selected account to view its result."));
        // The record remains under the account that placed the order, not the one selected now.
        QVERIFY(f.api->pendingTrading().contains(kAccount));
    }

    void anAccountChangeDuringTheRecordWriteSendsNothing_data()
    {
        QTest::addColumn<bool>("overChannel");
        QTest::newRow("channel") << true;
        QTest::newRow("https") << false;
    }
    void anAccountChangeDuringTheRecordWriteSendsNothing()
    {
        QFETCH(bool, overChannel);
        Fixture f;
        QVERIFY(f.started);
        // A QPointer because the account change may destroy the channel during the call. The check
        // below accepts a null pointer as well as a channel with nothing sent.
        QPointer<FakeChannel> channel(f.enableChannel(overChannel));
        QVERIFY(channel);
        f.server.route(kPost, kTrading, DoubleReply::json(placed()));
        // Switches the account between the first checks and the sending, while the record is being
        // written. DezApi therefore has to look at the account again after the write.
        f.store->onWrite = [&f] { f.api->setAccountId(QStringLiteral("acc-2")); };
        const Outcome out = run(f.api->post(kTrading, submit(kFirstId)));
        QCOMPARE(out.text(), QStringLiteral("Account changed. Check the saved broker request before another order."));
        QVERIFY(channel.isNull() || channel->sent.isEmpty());
        QCOMPARE(f.server.count(kPost, kTrading), 0);
        // The record is kept although nothing was sent, and the message asks the user to check it.
        QVERIFY(f.api->pendingTrading().contains(kAccount));
    }

    void readsAfterARefusalOfTradingRights()
    {
        FakeClock clock;
        Fixture f;
        QVERIFY(f.started);
        f.server.route(kGet, kTrading, DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Trading needs a paid plan.")}}, 403));
        QCOMPARE(run(f.api->get(kTrading)).status(), 403);
        // A 403 is remembered for 60000 ms. After 59999 ms the same refusal is given without a
        // request, so the count stays at 1; the single millisecond added further down makes DezApi
        // ask again.
        clock.advance(59999);
        const Outcome again = run(f.api->get(kTrading));
        QCOMPARE(again.text(), QStringLiteral("Trading needs a paid plan."));
        QCOMPARE(again.status(), 403);
        QCOMPARE(f.server.count(kGet, kTrading), 1);
        // Another account is asked.
        f.server.route(kGet, kTrading, DoubleReply::json(QJsonObject()), QUrlQuery(QStringLiteral("accountId=acc-2")));
        // The count of 2 shows that the refusal of kAccount doesn't cover acc-2. The scripted
        // reply holds no error, so the 409 comes from DezApi itself, as acc-2 isn't the selected
        // account.
        QCOMPARE(run(f.api->get(kTrading, DezQuery{{QStringLiteral("accountId"), QStringLiteral("acc-2")}})).status(), 409);
        QCOMPARE(f.server.count(kGet, kTrading), 2);
        clock.advance(1);
        QCOMPARE(run(f.api->get(kTrading)).status(), 403);
        QCOMPARE(f.server.count(kGet, kTrading), 3);
        // A change of the account forgets the refusal.
        f.api->setAccountId(QStringLiteral("acc-9"));
        // Back on the first account with no time passed since its last refusal. The fourth request
        // shows that the change dropped the memory, not the clock.
        f.api->setAccountId(kAccount);
        QCOMPARE(run(f.api->get(kTrading)).status(), 403);
        QCOMPARE(f.server.count(kGet, kTrading), 4);
    }

    void tradingAnswersSetTheClocks()
    {
        FakeClock clock;
        Fixture f;
        QVERIFY(f.started);
        // The fake clock stands still during the request, so the offset is exactly 5000.
        f.server.route(kGet, kTrading, DoubleReply::json(QJsonObject{{QStringLiteral("serverTime"), clock.nowMillis() + 5000}}));
        QVERIFY(run(f.api->get(kTrading)).answer);
        QCOMPARE(f.api->clockOffsetMs(), 5000);
        QCOMPARE(DezTime::measured(), QList<qint64>{5000});
        QCOMPARE(DezTime::offsetMillis(), 5000);

        // An answer for an account that isn't selected must not move the clock: the offset stays
        // at 5000 and doesn't become 9000.
        f.api->observeTradingExecution(QJsonObject{{QStringLiteral("serverTime"), clock.nowMillis() + 9000}}, QStringLiteral("acc-2"));
        QCOMPARE(f.api->clockOffsetMs(), 5000);

        // A refusal of the same path still tells the server's time.
        f.server.route(kGet, kTrading, DoubleReply::json(QJsonObject{{QStringLiteral("serverTime"), clock.nowMillis() + 7000}}, 503));
        QCOMPARE(run(f.api->get(kTrading)).status(), 503);
        QCOMPARE(DezTime::measured(), (QList<qint64>{5000, 7000}));
    }

    void theCommandChannelFollowsTheAnswers()
    {
        Fixture f;
        QVERIFY(f.started);
        QVERIFY(!f.api->commandEvents());
        FakeChannel *first = f.enableChannel(true);
        QVERIFY(first);
        QCOMPARE(first->account, kAccount);
        QCOMPARE(first->login, QStringLiteral("5001"));
        QCOMPARE(first->server, QStringLiteral("Exness-MT5Real"));
        QCOMPARE(f.api->commandEvents(), first);

        // The same generation keeps the channel and warms it again. The first warm() came from
        // enableChannel(), hence 2.
        f.api->observeTradingExecution(enabling());
        QCOMPARE(f.channels->made.size(), 1);
        QCOMPARE(first->warms, 2);

        // A new grant generation replaces the channel.
        f.api->observeTradingExecution(enabling(QStringLiteral("g2")));
        QVERIFY(first->disposed);
        QCOMPARE(f.channels->made.size(), 2);
        QCOMPARE(f.api->commandEvents(), f.channels->latest());

        // Makes sure a channel is on, applies the change, and reports whether the channel ended
        // and DezApi let go of it. Each change must therefore leave a state in which the next call
        // can enable a channel again.
        const auto resets = [&](const std::function<void()> &change) {
            f.api->observeTradingExecution(enabling(QStringLiteral("g2")));
            bool ended = false;
            connect(f.channels->latest(), &TradingCommandChannel::ended, this, [&ended] { ended = true; });
            change();
            return ended && !f.api->commandEvents();
        };
        QVERIFY(resets([&] {
            f.api->observeTradingExecution(QJsonObject{{QStringLiteral("manual"), QJsonObject{{QStringLiteral("enabled"), false}}}});
        }));
        QVERIFY(resets([&] { f.api->setAccountId(QStringLiteral("acc-2")); }));
        f.api->setAccountId(kAccount);
        QVERIFY(resets([&] {
            f.allowed = false;
            f.api->observeTradingExecution(QJsonObject());
            // Cleared so that the next call of resets() can turn the channel on.
            f.allowed.reset();
        }));
        f.server.route(kPost, QStringLiteral("/api/auth/sign-out"), DoubleReply::json(QJsonObject()));
        QVERIFY(resets([&] { QVERIFY(run(f.api->post(QStringLiteral("/api/auth/sign-out"), QJsonObject())).answer); }));
        // An answer without the settings changes nothing.
        f.api->observeTradingExecution(enabling(QStringLiteral("g2")));
        // Only an answer with the "manual" settings decides about the channel. Their absence
        // doesn't mean that they are off.
        f.api->observeTradingExecution(QJsonObject{{QStringLiteral("serverTime"), 1}});
        QVERIFY(f.api->commandEvents());
    }

    void theChannelOpensItsSocketThroughTheApi()
    {
        Fixture f;
        QVERIFY(f.started);
        // The scripted server sends its first frame on connection, which is why openAndListen()
        // has to attach its listener without delay.
        f.server.socketRoute(QStringLiteral("/api/trading/commands"),
                             SocketScript{{QStringLiteral(R"({"type":"command-ready"})")}, {}, {}, false, {}});
        f.server.route(kGet, QStringLiteral("/api/trading/commands"), DoubleReply::json(QJsonObject{{QStringLiteral("grant"), QStringLiteral("grant-7")}}),
                       QUrlQuery(QStringLiteral("renew=1")));
        // Needed only for its hooks, so it doesn't have to be ready.
        FakeChannel *channel = f.enableChannel(false);
        QVERIFY(channel);

        auto frames = std::make_shared<QStringList>();
        std::unique_ptr<CommandConnection> connection = runTask(openAndListen(channel->hooks, kAccount, frames));
        QVERIFY(spinUntil([&] { return !frames->isEmpty(); }));
        QCOMPARE(frames->first(), QStringLiteral(R"({"type":"command-ready"})"));
        DoubleSocket *far = f.server.sockets(QStringLiteral("/api/trading/commands")).value(0);
        QVERIFY(far);
        // The handshake must carry the session cookie and the origin as an ordinary request does.
        // The account travels in the query here, while the grant renewal below sends it as a
        // header.
        QCOMPARE(far->handshake().header("cookie"), QByteArrayLiteral("better-auth.session_token=token-1"));
        QCOMPARE(far->handshake().header("origin"), f.server.origin().toUtf8());
        QCOMPARE(far->handshake().query.queryItemValue(QStringLiteral("accountId")), kAccount);
        QVERIFY(connection->send(QStringLiteral(R"({"type":"ping"})")));
        QVERIFY(spinUntil([&] { return far->received().size() == 1; }));
        bool ended = false;
        // Connected before close(), so the signal is seen whether it comes during the call or
        // later.
        connect(connection.get(), &CommandConnection::ended, this, [&ended] { ended = true; });
        runTask(connection->close());
        QVERIFY(spinUntil([&] { return ended; }));

        QCOMPARE(runTask(channel->hooks.renewGrant(kAccount)), QStringLiteral("grant-7"));
        QCOMPARE(f.server.requests(QStringLiteral("/api/trading/commands")).last().header("x-dez-account-id"), kAccount.toUtf8());

        try {
            // The session is valid but acc-2 isn't selected, so the hook must throw instead of
            // opening a socket for it.
            runTask(channel->hooks.openConnection(QStringLiteral("acc-2")));
            QFAIL("opened a socket for an account that is not selected");
        } catch (const DezApiError &e) {
            QCOMPARE(e.message(), QStringLiteral("Sign in to the selected account."));
            QCOMPARE(e.status(), 401);
        }
    }
};

DEZ_TEST_GUILESS_MAIN(DezApiTradingTest)
#include "dez_api_trading_test.moc"
