/*
 * Runs a TradingCommandHub against a scripted double of the server's command socket and checks
 * when commands are sent, refused or left uncertain, and how the connection is renewed, lost and
 * reopened. A test fills in the CommandScript, calls start(), passes what the hub's send() returns
 * through started() and waits with finished(). The double's frame handler shares the script with
 * the test, so it records frames there and obeys most changes at once. The opening frames are the
 * exception: route() fixes them when it is called. Waits go through spinUntil() on a condition, so
 * the tests depend on events and not on exact times.
 */
#include "kelvaro_workspace/core/trading/trading_command_hub.h"

#include "kelvaro_workspace/core/server/dez_api.h"
#include "testing/run_task.h"
#include "testing/routes/trading_frames.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Every submit() carries this same id, so two commands in flight differ only in the requestId the
// hub gives them.
const QString kSubmitId = QStringLiteral("aaaaaaaa-1111-4111-8111-111111111111");

// What the server end of the command socket does.
struct CommandScript {
    // Read by route() when it builds the opening frames; changing it later has no effect until
    // route() is called again.
    bool readyOnOpen = true;
    // Equal to the hub's kLongestLifetimeMs, the longest lifetime it accepts. Like readyOnOpen it
    // is fixed at route().
    qint64 lifetimeMs = 300000;
    QString generation = QStringLiteral("g1");
    bool answer = false;       // every command gets an accepted result at once
    bool pong = false;         // every ping gets a pong
    bool closeOnCommand = false;
    // Whole frames as received: the order itself is under "request", next to the frame's "type"
    // and "requestId".
    QList<QJsonObject> commands;
    QList<QJsonObject> renewals;
    int pings = 0;
};

// How one command ended. At most one of value, failure, apiError and uncertain is set, and none of
// them means anything before done is true.
struct Result {
    bool done = false;
    std::optional<QJsonObject> value;
    std::optional<CommandFailure> failure;
    std::optional<DezApiError> apiError;
    bool uncertain = false;
};

// Turns the ways a command can end, a value or one of three exceptions, into fields a test can
// compare. Both parameters are taken by value because they must live in the coroutine's own frame:
// the caller returns while the command is still waiting.
QCoro::Task<> collect(QCoro::Task<QJsonObject> task, std::shared_ptr<Result> result)
{
    try {
        result->value = co_await std::move(task);
    } catch (const CommandFailure &e) {
        result->failure = e;
    } catch (const CommandUncertain &) {
        result->uncertain = true;
    } catch (const DezApiError &e) {
        result->apiError = e;
    }
    // Set last, so whoever sees done also sees the outcome. An exception of another type skips
    // this line, and finished() then times out instead of passing.
    result->done = true;
}

// Null when the hub took no command and left it to the caller. That keeps "not taken" apart from
// "taken and then failed", which gives a Result with a failure in it.
std::shared_ptr<Result> started(std::optional<QCoro::Task<QJsonObject>> task)
{
    if (!task)
        return nullptr;
    auto result = std::make_shared<Result>();
    // The returned task may be dropped: a QCoro task starts running at the call and goes on to its
    // end without its handle.
    collect(std::move(*task), result);
    return result;
}

// Also false, without waiting, for a null result, so a test that expected the hub to take the
// command fails here.
bool finished(const std::shared_ptr<Result> &result, int ms = 5000)
{
    // The lambda holds its own shared pointer, the same object collect() writes to.
    return result && spinUntil([result] { return result->done; }, ms);
}

// The smallest order the tests send. A key in extra replaces the one set here, since insert()
// overwrites; submit({{"lots", 1}}) just adds a field.
QJsonObject submit(QJsonObject extra = {})
{
    QJsonObject request{{QStringLiteral("action"), QStringLiteral("submit")},
                        {QStringLiteral("id"), kSubmitId},
                        {QStringLiteral("confirm"), true},
                        {QStringLiteral("symbol"), kTradingSymbol}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        request.insert(it.key(), it.value());
    return request;
}

// The server's answer to one command; it has to repeat the requestId of the received frame to
// reach the waiting caller. Keys in extra are put in last and win over ok and requestId.
QJsonObject resultFrame(const QString &requestId, bool ok, QJsonObject extra = {})
{
    QJsonObject frame{{QStringLiteral("type"), QStringLiteral("command-result")}, {QStringLiteral("requestId"), requestId},
                      {QStringLiteral("ok"), ok}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        frame.insert(it.key(), it.value());
    return frame;
}

// Timing for tests: short where something has to happen, long where nothing should. renewRetryMs
// and lifetimeScale keep their defaults, so tests of renewal shorten those waits through
// lifetimeScale.
CommandHubTiming quick()
{
    CommandHubTiming timing;
    // The limits that no test here waits out stay far above what a loaded machine takes to answer;
    // a test of a limit sets its own.
    timing.readyLimitMs = 60000;
    timing.pingMs = 40;
    timing.quietLimitMs = 60000;
    timing.commandLimitMs = 60000;
    timing.grantLimitMs = 60000;
    // A back-off of 1000 ms really takes 1 ms and one of 15000 ms takes 15 ms. reconnectScheduled
    // still reports the unscaled number, so tests can compare the chosen waits.
    timing.reconnectScale = 0.001;
    // Without a random part the waits are repeatable and can be compared exactly.
    timing.random = [](int) { return 0; };
    return timing;
}

// One server double, its script and the hub that the server client made. Set the script's opening
// fields before start(); reach the hub only after it, as the pointer is null until then.
class CommandFixture {
public:
    explicit CommandFixture(CommandHubTiming timing = quick())
        : f(std::move(timing))
    {
        // The lifecycle is one object for the whole process, so a state left by an earlier test,
        // such as hidden, would otherwise carry over to this one.
        AppLifecycle::instance().reset();
    }

    // Installs the script as the command socket's behaviour. Call it again after changing
    // readyOnOpen, lifetimeMs or generation, because the readiness frame is written here as text
    // and not at each open.
    void route()
    {
        QStringList onOpen;
        if (script->readyOnOpen)
            onOpen.append(frameText(commandReadyFrame(script->generation, script->lifetimeMs)));
        // The handler keeps its own share of the script. The fixture's members are destroyed in
        // reverse order, so the script member goes before the server that holds this handler.
        auto s = script;
        f.server.socketRoute(kTradingCommandsPath, SocketScript{onOpen, {}, {}, false, [s](DoubleSocket *socket, const QString &text) {
                                                                   const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                                                                   const QString type = frame.value(QStringLiteral("type")).toString();
                                                                   // The command is recorded before any reaction.
                                                                   // closeOnCommand wins over answer; with neither set
                                                                   // the command stays open until the test sends a
                                                                   // result frame itself.
                                                                   if (type == u"command") {
                                                                       s->commands.append(frame);
                                                                       if (s->closeOnCommand)
                                                                           socket->close(1011);
                                                                       else if (s->answer)
                                                                           socket->sendJson(resultFrame(
                                                                               frame.value(QStringLiteral("requestId")).toString(), true,
                                                                               {{QStringLiteral("value"), QJsonObject{{QStringLiteral("ticket"), 77}}},
                                                                                {QStringLiteral("_timing"), QJsonObject{{QStringLiteral("brokerMs"), 41}}}}));
                                                                   } else if (type == u"renew") {
                                                                       // Only recorded: the script never confirms a
                                                                       // renewal, so the hub keeps repeating it unless the
                                                                       // test sends a "command-renewed" frame.
                                                                       s->renewals.append(frame);
                                                                   } else if (type == u"ping") {
                                                                       ++s->pings;
                                                                       // Read at each ping, so a test can silence a socket
                                                                       // that is already open.
                                                                       if (s->pong)
                                                                           socket->sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("command-pong")},
                                                                                                        {QStringLiteral("generation"), s->generation}});
                                                                   }
                                                               }});
    }

    // Brings the channel up. With readyOnOpen it returns once the hub is ready; without it, as
    // soon as the hub exists, when the socket may not be connected yet. Such tests must wait for
    // socket() before they use it.
    bool start()
    {
        route();
        if (!f.enableCommandChannel())
            return false;
        hub = f.hub();
        return hub && (!script->readyOnOpen || spinUntil([this] { return hub && hub->isReady(); }));
    }

    // Closed sockets stay in this list, so its size counts the connections made so far: 2 means
    // one reconnect.
    QList<DoubleSocket *> sockets() const { return f.server.sockets(kTradingCommandsPath); }
    // The last socket in the list that is still open, or null when there is none, as during a
    // reconnect. Tests that expect a loss wait for a non-null result before using it.
    DoubleSocket *socket() const
    {
        const auto all = sockets();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if ((*it)->isOpen())
                return *it;
        }
        return nullptr;
    }

    // Declared first and so destroyed last, after the script and the hub pointer.
    TradingFixture f;
    std::shared_ptr<CommandScript> script = std::make_shared<CommandScript>();
    // Not owned; it turns null if the hub is destroyed, which is why start() checks it again
    // inside its wait.
    QPointer<TradingCommandHub> hub;
};

// A read asked now has its answer only once an open the hub had started would have reached the
// double too.
bool laterReadAnswered(CommandFixture &c)
{
    c.f.server.route(QStringLiteral("GET"), QStringLiteral("/api/journal"), DoubleReply::json(QJsonObject{}));
    runTask(c.f.api->get(QStringLiteral("/api/journal")));
    return c.f.server.count(QStringLiteral("GET"), QStringLiteral("/api/journal")) == 1;
}
} // namespace

// Each test builds its own CommandFixture, so the tests share no server, script or hub, just the
// process-wide lifecycle. A slot whose name ends in _data supplies the rows for the test of the
// same name.
class TradingCommandHubTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt runs this before each test function and each data row.
    void init() { AppLifecycle::instance().reset(); }

    // Follows one order from a channel that is open but not ready to its result, including the
    // exact text on the wire.
    void commandsGoOverTheChannelOnceItIsReady()
    {
        CommandFixture c;
        c.script->readyOnOpen = false;
        c.script->answer = true;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        QVERIFY(spinUntil([&] { return c.hub->isConnected() && c.socket(); }));
        QCOMPARE(c.socket()->handshake().query.queryItemValue(QStringLiteral("accountId")), kTradingAccount);
        QVERIFY(!c.hub->send(submit())); // not ready: the caller posts it
        QVERIFY(c.hub->enabled());

        c.socket()->sendJson(commandReadyFrame(QStringLiteral("g1"), 300000));
        QVERIFY(spinUntil([&] { return c.hub->isReady(); }));
        QCOMPARE(c.hub->generation(), QStringLiteral("g1"));
        // Being ready is not enough: a request with nothing but a close action is handed back to
        // the caller.
        QVERIFY(!c.hub->send(QJsonObject{{QStringLiteral("action"), QStringLiteral("close")}}));

        auto result = started(c.hub->send(submit()));
        QVERIFY(finished(result));
        QVERIFY(result->value);
        // The frame's "value" comes back under "order", with "_timing" beside it; type, requestId
        // and ok are dropped.
        QCOMPARE(*result->value, (QJsonObject{{QStringLiteral("order"), QJsonObject{{QStringLiteral("ticket"), 77}}},
                                              {QStringLiteral("_timing"), QJsonObject{{QStringLiteral("brokerMs"), 41}}}}));
        QCOMPARE(c.script->commands.size(), 1);
        // The raw text is checked because a parsed object no longer shows the order of its keys.
        // The quotes in the filter keep out types that merely begin with "command".
        const QString text = c.socket()->received().filter(QStringLiteral("\"command\"")).first();
        // Requires the keys in the order type, requestId, request, and a lower-case version 4
        // UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\{"type":"command","requestId":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}","request":\{)"))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        const QJsonObject sent = c.script->commands.first().value(QStringLiteral("request")).toObject();
        // The order named no account; the hub filled in the login and server it serves before
        // sending.
        QCOMPARE(sent, submit({{QStringLiteral("login"), kTradingLogin}, {QStringLiteral("server"), kTradingServer}}));
    }

    // A request may leave out login and server, give them as null, or give the login as a number.
    // Either name differing on its own is enough for a refusal, even when the other one matches.
    void aRequestForAnotherAccountIsNeverSent_data()
    {
        QTest::addColumn<QJsonObject>("names");
        QTest::addColumn<bool>("sent");
        QTest::newRow("nothing named") << QJsonObject() << true;
        QTest::newRow("the same login and server")
            << QJsonObject{{QStringLiteral("login"), kTradingLogin}, {QStringLiteral("server"), kTradingServer}} << true;
        QTest::newRow("the login as a number") << QJsonObject{{QStringLiteral("login"), 5001234}} << true;
        QTest::newRow("null login and server")
            << QJsonObject{{QStringLiteral("login"), QJsonValue::Null}, {QStringLiteral("server"), QJsonValue::Null}} << true;
        QTest::newRow("another login") << QJsonObject{{QStringLiteral("login"), QStringLiteral("7007007")}} << false;
        QTest::newRow("another server without a login") << QJsonObject{{QStringLiteral("server"), QStringLiteral("Other-Live")}} << false;
        QTest::newRow("the same login on another server")
            << QJsonObject{{QStringLiteral("login"), kTradingLogin}, {QStringLiteral("server"), QStringLiteral("Other-Live")}} << false;
    }
    // A foreign request still gets a task, one that fails. Returning nothing would tell the caller
    // to post the order itself, which is what must not happen.
    void aRequestForAnotherAccountIsNeverSent()
    {
        QFETCH(QJsonObject, names);
        QFETCH(bool, sent);
        CommandFixture c;
        c.script->answer = true;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        auto result = started(c.hub->send(submit(names)));
        QVERIFY(finished(result));
        QVERIFY(c.socket()->pingAnswered()); // a command sent before it reaches the double first
        QCOMPARE(c.script->commands.size(), sent ? 1 : 0);
        if (sent) {
            QVERIFY(result->value);
            return;
        }
        QVERIFY(result->failure);
        QCOMPARE(result->failure->message(), QStringLiteral("The trading command was rejected."));
        // The hub's own kForeignCommandStatus, not a status the double sent.
        QCOMPARE(result->failure->status(), 409);
    }

    // The account check comes before the readiness check: on the same unready channel a plain
    // request is handed back and a foreign one is refused.
    void aForeignRequestIsRefusedBeforeTheChannelIsReady()
    {
        CommandFixture c;
        c.script->readyOnOpen = false;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        QVERIFY(!c.hub->send(submit())); // goes over HTTPS
        // ...but one naming another account must not go over HTTPS for this one either.
        auto refused = started(c.hub->send(submit({{QStringLiteral("server"), QStringLiteral("Other-Live")}})));
        QVERIFY(finished(refused));
        QVERIFY(refused->failure);
    }

    void resultsAreMatchedByRequestId()
    {
        CommandFixture c;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        auto first = started(c.hub->send(submit({{QStringLiteral("lots"), 1}})));
        auto second = started(c.hub->send(submit({{QStringLiteral("lots"), 2}})));
        QVERIFY(spinUntil([&] { return c.script->commands.size() == 2; }));
        // Answers in reverse order and echoes each command's lots. If results were matched by
        // order of arrival, the first caller would get 2 and the second 1.
        for (int i = 1; i >= 0; --i) {
            const QJsonObject command = c.script->commands[i];
            c.socket()->sendJson(resultFrame(command.value(QStringLiteral("requestId")).toString(), true,
                                             {{QStringLiteral("value"), command.value(QStringLiteral("request")).toObject().value(QStringLiteral("lots"))}}));
        }
        QVERIFY(finished(first) && finished(second));
        QCOMPARE(first->value->value(QStringLiteral("order")).toInteger(), 1);
        QCOMPARE(second->value->value(QStringLiteral("order")).toInteger(), 2);
        // The answers had no "_timing", yet the key is there with null; a missing key would read
        // as undefined and not compare equal.
        QCOMPARE(first->value->value(QStringLiteral("_timing")), QJsonValue(QJsonValue::Null));
    }

    // Only a boolean true counts as accepted, so the text "true" is a refusal. A numeric status
    // loses its fraction, 422.9 becoming 422; a missing status or one given as text falls back to
    // 503, and a missing error to the general message.
    void refusedCommands_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("status");
        QTest::newRow("nothing said") << QJsonObject{{QStringLiteral("ok"), false}} << QStringLiteral("The trading command was rejected.") << 503LL;
        QTest::newRow("a broker refusal")
            << QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("Not enough margin.")}, {QStringLiteral("status"), 422.9}}
            << QStringLiteral("Not enough margin.") << 422LL;
        QTest::newRow("a status as text")
            << QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("status"), QStringLiteral("400")}}
            << QStringLiteral("The trading command was rejected.") << 503LL;
        QTest::newRow("ok as text") << QJsonObject{{QStringLiteral("ok"), QStringLiteral("true")}} << QStringLiteral("The trading command was rejected.") << 503LL;
    }
    void refusedCommands()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, message);
        QFETCH(qint64, status);
        CommandFixture c;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        auto result = started(c.hub->send(submit()));
        QVERIFY(spinUntil([&] { return c.script->commands.size() == 1; }));
        // Starts as a plain refusal; the row's fields are then laid over it, including its own
        // "ok".
        QJsonObject frame = resultFrame(c.script->commands.first().value(QStringLiteral("requestId")).toString(), false);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            frame.insert(it.key(), it.value());
        c.socket()->sendJson(frame);
        QVERIFY(finished(result));
        QVERIFY(result->failure);
        QCOMPARE(result->failure->message(), message);
        QCOMPARE(result->failure->status(), status);
    }

    // Uncertain means the broker may or may not have carried the order out, so sending it again
    // could place it twice.
    void aCommandWithoutResultBecomesUncertainAndIsNeverResent()
    {
        CommandHubTiming timing = quick();
        // The one limit this test waits out; finished() allows 5000 ms, far more than these 150.
        timing.commandLimitMs = 150;
        CommandFixture c(timing);
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        auto result = started(c.hub->send(submit()));
        QVERIFY(finished(result));
        QVERIFY(result->uncertain);
        // The entry is removed when the limit passes, which is why the late result below has
        // nothing to match.
        QCOMPARE(c.hub->pendingCount(), 0);
        // The late result finds nothing; the channel stays up and nothing goes again.
        c.socket()->sendJson(resultFrame(c.script->commands.first().value(QStringLiteral("requestId")).toString(), true));
        // The ping follows the late result on the same socket, so its answer shows that the result
        // has arrived before the checks below run.
        QVERIFY(c.socket()->pingAnswered());
        QCOMPARE(c.script->commands.size(), 1);
        QVERIFY(c.hub->isReady());
    }

    // Sends through the server client instead of the hub, to check that the client does not fall
    // back to HTTPS after an uncertain end.
    void aConnectionDroppedDuringAnOrderLeavesItUncertain()
    {
        CommandFixture c;
        c.script->closeOnCommand = true;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        // The route exists so that a wrongly posted order would be answered and counted below.
        c.f.server.route(QStringLiteral("POST"), QStringLiteral("/api/trading"), DoubleReply::json(QJsonObject{}));
        auto result = std::make_shared<Result>();
        collect(c.f.api->post(QStringLiteral("/api/trading"), submit()), result);
        QVERIFY(finished(result));
        QVERIFY(result->uncertain);
        // Never posted over HTTPS, and the saved request stays until the broker's result is read.
        QCOMPARE(c.f.server.count(QStringLiteral("POST"), QStringLiteral("/api/trading")), 0);
        QVERIFY(c.f.api->pendingTrading().contains(kTradingAccount));
        QCOMPARE(c.script->commands.size(), 1);
        // The hub reconnects by itself.
        QVERIFY(spinUntil([&] { return c.sockets().size() == 2 && c.hub->isReady(); }));
        // Counted again after the reconnect, because a new ready connection is where a resend
        // would show.
        QCOMPARE(c.script->commands.size(), 1);
    }

    void anOrderThroughTheServerClientCarriesItsTransport()
    {
        CommandFixture c;
        c.script->answer = true;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        auto result = std::make_shared<Result>();
        collect(c.f.api->post(QStringLiteral("/api/trading"), submit()), result);
        QVERIFY(finished(result));
        QVERIFY(result->value);
        // The client notes how the order travelled under order.timing.request of the answer.
        const QJsonObject request = result->value->value(QStringLiteral("order")).toObject().value(QStringLiteral("timing")).toObject().value(QStringLiteral("request")).toObject();
        QCOMPARE(request.value(QStringLiteral("transport")).toString(), QStringLiteral("websocket"));
        // The deadline is not in submit(); it was added on the way to the socket, and as a number.
        QVERIFY(c.script->commands.first().value(QStringLiteral("request")).toObject().value(QStringLiteral("deadline")).isDouble());
        // A definite result clears the saved request, unlike the uncertain end in the test before.
        QVERIFY(c.f.api->pendingTrading().isEmpty());
    }

    // The expected renewals fit the lifetime less 60000 ms, but at least 1000: 300000 gives
    // 240000, while 30000 would give a negative wait and gets 1000. A lifetime of zero or less, or
    // above 300000, is not accepted and costs the connection.
    void lifetimes_data()
    {
        QTest::addColumn<qint64>("lifetime");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<qint64>("renewal");
        QTest::newRow("the longest") << 300000LL << true << 240000LL;
        QTest::newRow("one ms too long") << 300001LL << false << 0LL;
        QTest::newRow("short: renewed after a second") << 30000LL << true << 1000LL;
        QTest::newRow("none") << 0LL << false << 0LL;
        QTest::newRow("already over") << -5LL << false << 0LL;
    }
    void lifetimes()
    {
        QFETCH(qint64, lifetime);
        QFETCH(bool, ready);
        QFETCH(qint64, renewal);
        CommandHubTiming timing = quick();
        timing.reconnectScale = 1.0; // the one scheduled reconnect is still waiting when it is checked
        CommandFixture c(timing);
        c.script->lifetimeMs = lifetime;
        QVERIFY(c.f.started);
        // The steps of start() without its wait, since a refused lifetime never makes the hub
        // ready and the signal has to be watched from the beginning.
        c.route();
        QVERIFY(c.f.enableCommandChannel());
        c.hub = c.f.hub();
        QSignalSpy reconnects(c.hub.data(), &TradingCommandHub::reconnectScheduled);
        if (ready) {
            QVERIFY(spinUntil([&] { return c.hub->isReady(); }));
            QCOMPARE(c.hub->renewalDelayMs(), std::optional<qint64>(renewal));
            QCOMPARE(c.hub->expiryDelayMs(), std::optional<qint64>(lifetime));
        } else {
            // Exactly one: the unscaled wait of about a second keeps the next attempt from adding
            // another while the state is checked.
            QVERIFY(spinUntil([&] { return reconnects.size() == 1; }));
            QVERIFY(!c.hub->isReady());
            QVERIFY(!c.hub->isConnected());
        }
    }

    // Lets a lifetime run out while the server stays silent about every renewal. The connection is
    // then closed and a new one opened.
    void anUnconfirmedRenewalIsRepeatedUntilTheLifetimeEnds()
    {
        CommandHubTiming timing = quick();
        timing.lifetimeScale = 0.05; // renewal after 50 ms, repeated every 500 ms, lifetime over after 3050 ms
        CommandFixture c(timing);
        c.script->lifetimeMs = 61000;
        QVERIFY(c.f.started);
        int grants = 0;
        // The HTTP side of the same path hands out grants. Numbering them shows whether a repeat
        // asked for a new one or reused the last.
        c.f.server.route(QStringLiteral("GET"), kTradingCommandsPath, [&grants](const LoggedRequest &) {
            return DoubleReply::json(QJsonObject{{QStringLiteral("grant"), QStringLiteral("grant-%1").arg(++grants)}});
        });
        QVERIFY(c.start());
        DoubleSocket *first = c.socket();
        QVERIFY(spinUntil([&] { return !first->isOpen(); }, 30000));
        // Renewals fall due at about 50, 550, 1050 ms and so on until 3050, roughly six; asking
        // for three leaves room for a slow machine.
        QVERIFY(c.script->renewals.size() >= 3);
        QSet<QString> distinct;
        for (const QJsonObject &renewal : std::as_const(c.script->renewals))
            distinct.insert(renewal.value(QStringLiteral("grant")).toString());
        // As many different grants as renewals: each repeat fetched its own.
        QCOMPARE(distinct.size(), c.script->renewals.size());
        // The reconnect after the lifetime asks a fresh grant, possibly before this line runs.
        int renewalAsks = 0;
        for (const auto &request : c.f.server.requests(kTradingCommandsPath)) {
            // Grants fetched to open a connection lack renew=1 and are left out, so the reconnect
            // cannot change the count.
            if (request.query.queryItemValue(QStringLiteral("renew")) != QStringLiteral("1"))
                continue;
            ++renewalAsks;
            QCOMPARE(request.query.queryItemValue(QStringLiteral("accountId")), kTradingAccount);
        }
        QVERIFY(renewalAsks >= 3);
        QVERIFY(spinUntil([&] { return c.sockets().size() == 2; }));
    }

    void aConfirmedRenewalEndsTheRepeats()
    {
        CommandHubTiming timing = quick();
        // Renewal after 100 ms, repeated every second: the confirmation has that long to arrive.
        timing.lifetimeScale = 0.1;
        CommandFixture c(timing);
        c.script->lifetimeMs = 61000;
        QVERIFY(c.f.started);
        c.f.server.route(QStringLiteral("GET"), kTradingCommandsPath, DoubleReply::json(QJsonObject{{QStringLiteral("grant"), QStringLiteral("grant-1")}}));
        QVERIFY(c.start());
        QVERIFY(spinUntil([&] { return c.script->renewals.size() == 1; }));
        // A confirmation has the fields of a readiness frame under another type, and its lifetime
        // replaces the old one.
        QJsonObject renewed = commandReadyFrame(QStringLiteral("g1"), 300000);
        renewed.insert(QStringLiteral("type"), QStringLiteral("command-renewed"));
        c.socket()->sendJson(renewed);
        QVERIFY(spinUntil([&] { return c.hub->expiryDelayMs() == std::optional<qint64>(300000); }));
        // The repeat is no longer armed: what waits now is the new lifetime's renewal.
        QCOMPARE(c.hub->renewalDelayMs(), std::optional<qint64>(240000));
        // The next renewal is 24 seconds away at this scale, so a second one here could come only
        // from a repeat that was not stopped.
        QCOMPARE(c.script->renewals.size(), 1);
        QVERIFY(c.hub->isReady());
    }

    void silenceLosesTheConnection()
    {
        CommandHubTiming timing = quick();
        timing.quietLimitMs = 200;
        CommandFixture c(timing);
        c.script->pong = true;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        // Five pings span more than the quiet limit; a loaded machine may space them out.
        QVERIFY(spinUntil([&] { return c.script->pings >= 5; }));
        QCOMPARE(c.sockets().size(), 1); // the pongs keep it
        // Takes effect on the open socket at its next ping; from then on nothing restarts the
        // quiet limit.
        c.script->pong = false;
        // Each new socket goes quiet too, so there may be more than one by the time we look.
        QVERIFY(spinUntil([&] { return c.sockets().size() >= 2; }));
    }

    // The socket opens and stays silent. The hub has to give it up at the ready limit and try
    // again, without ever counting as ready.
    void noReadinessLosesTheConnection()
    {
        CommandHubTiming timing = quick();
        timing.readyLimitMs = 100;
        CommandFixture c(timing);
        c.script->readyOnOpen = false;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        QVERIFY(spinUntil([&] { return c.sockets().size() >= 2; }));
        QVERIFY(!c.hub->isReady());
    }

    void readinessOfAnotherAccountLosesTheConnection()
    {
        CommandFixture c;
        c.script->readyOnOpen = false;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        QVERIFY(spinUntil([&] { return c.socket(); }));
        QSignalSpy reconnects(c.hub.data(), &TradingCommandHub::reconnectScheduled);
        // The third argument is the login the frame names. It differs from the hub's, so the frame
        // costs the connection instead of making it ready.
        c.socket()->sendJson(commandReadyFrame(QStringLiteral("g1"), 300000, QStringLiteral("7007007")));
        QVERIFY(spinUntil([&] { return reconnects.size() == 1; }));
        QVERIFY(!c.hub->isReady());
    }

    void reconnectsBackOffUntilReady()
    {
        CommandHubTiming timing = quick();
        timing.readyLimitMs = 60000;
        CommandFixture c(timing);
        c.script->readyOnOpen = false;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        QVERIFY(spinUntil([&] { return c.socket(); }));
        QList<int> waits;
        connect(c.hub.data(), &TradingCommandHub::reconnectScheduled, this, [&waits](int ms) { waits.append(ms); });
        // From here no open gets as far as readiness. The ready limit is a minute, so the waits
        // below come from failing opens and not from that limit.
        c.f.server.socketRoute(kTradingCommandsPath, SocketScript{{}, {}, {}, true, {}});
        c.socket()->close(4001);
        QVERIFY(spinUntil([&] { return waits.size() >= 6; }));
        // The wait doubles from one second and is held at 15: after 8000 would come 16000, which
        // becomes 15000 and stays there.
        QCOMPARE(waits.mid(0, 6), (QList<int>{1000, 2000, 4000, 8000, 15000, 15000}));
        c.script->readyOnOpen = true;
        c.route();
        QVERIFY(spinUntil([&] { return c.hub->isReady(); }));
        // Readiness, not the mere opening of a socket, clears the count, so the next loss begins
        // at 1000 again.
        QCOMPARE(c.hub->attempts(), 0);
        waits.clear();
        c.socket()->close(4001);
        QVERIFY(spinUntil([&] { return !waits.isEmpty(); }));
        QCOMPARE(waits.first(), 1000);
    }

    // Frames are taken only with a rising sequence, the current generation and a history that is
    // an array. The rest are neither delivered nor acknowledged.
    void executionFramesAreAcknowledgedOnce()
    {
        CommandFixture c;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        QList<qint64> delivered;
        connect(c.hub.data(), &TradingCommandChannel::execution, this,
                [&delivered](const QJsonObject &frame) { delivered.append(frame.value(QStringLiteral("sequence")).toInteger()); });
        const QJsonArray history{orderRecord(QStringLiteral("r-1"), QStringLiteral("filled"))};
        QJsonObject otherGeneration = commandExecutionFrame(4, QStringLiteral("g0"), history);
        QJsonObject historyMap = commandExecutionFrame(5, QStringLiteral("g1"), {});
        historyMap.insert(QStringLiteral("execution"), QJsonObject{{QStringLiteral("history"), QJsonObject()}});
        // In order: 3 is taken, the second 3 is a repeat, 4 is of generation g0, 5 has an object
        // for its history, and 6 is taken although 4 and 5 were not. Gaps are allowed.
        for (const QJsonObject &frame : {commandExecutionFrame(3, QStringLiteral("g1"), history), commandExecutionFrame(3, QStringLiteral("g1"), history),
                                         otherGeneration, historyMap, commandExecutionFrame(6, QStringLiteral("g1"), history)})
            c.socket()->sendJson(frame);
        QVERIFY(spinUntil([&] { return delivered.size() == 2; }));
        QCOMPARE(delivered, (QList<qint64>{3, 6}));
        QVERIFY(spinUntil([&] { return c.socket()->received().filter(QStringLiteral("ack")).size() == 2; }));
        // Compared as text, so the keys must stay in the order type, sequence.
        QCOMPARE(c.socket()->received().filter(QStringLiteral("ack")),
                 (QStringList{QStringLiteral(R"({"type":"ack","sequence":3})"), QStringLiteral(R"({"type":"ack","sequence":6})")}));
        QCOMPARE(c.hub->latestExecution()->value(QStringLiteral("sequence")).toInteger(), 6);

        // After a reconnect the count starts again.
        // The reconnect comes within a millisecond here, so the lost state itself may pass unseen.
        c.socket()->close(4001);
        QVERIFY(spinUntil([&] { return c.sockets().size() == 2 && c.hub->isReady(); }));
        QVERIFY(!c.hub->latestExecution());
        // Sequence 1 is below the 6 seen before and the generation is the same, so it is taken
        // only because the new connection starts its own count.
        c.socket()->sendJson(commandExecutionFrame(1, QStringLiteral("g1"), history));
        QVERIFY(spinUntil([&] { return delivered.size() == 3; }));
    }

    // All three states away from the front must act alike: commands in flight end as uncertain,
    // the socket closes and no reconnect is set until resumed.
    void leavingTheFrontEndsCommandsAsUncertain_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("inactive") << int(AppLifecycleState::inactive);
        QTest::newRow("hidden") << int(AppLifecycleState::hidden);
        QTest::newRow("detached") << int(AppLifecycleState::detached);
    }
    void leavingTheFrontEndsCommandsAsUncertain()
    {
        QFETCH(int, state);
        CommandFixture c;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        auto result = started(c.hub->send(submit()));
        QVERIFY(spinUntil([&] { return c.script->commands.size() == 1; }));
        AppLifecycle::instance().notify(AppLifecycleState(state));
        QVERIFY(finished(result));
        QVERIFY(result->uncertain);
        QVERIFY(c.hub->isPaused());
        QVERIFY(spinUntil([&] { return !c.socket(); }));
        // No reconnect is waiting, unlike after an ordinary loss; the read below also rules out
        // one already on its way.
        QVERIFY(!c.hub->reconnectDelayMs());
        QVERIFY(laterReadAnswered(c));
        QCOMPARE(c.sockets().size(), 1); // no reconnect while away
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(spinUntil([&] { return c.sockets().size() == 2 && c.hub->isReady(); }));
    }

    // Losing the focus on a desktop is not leaving the front: a trader who clicks another window
    // keeps the connection and the order.
    void clickingAnotherWindowKeepsTheOrderInFlight()
    {
        CommandFixture c;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        DesktopLifecycle desktop;
        // Made active first, so that the later change is a real loss of focus.
        desktop.setWindowStates(Qt::WindowActive);
        auto result = started(c.hub->send(submit()));
        QVERIFY(spinUntil([&] { return c.script->commands.size() == 1; }));
        desktop.setWindowStates(Qt::WindowNoState); // focus went to another program
        // Gives the hub a round trip in which it would have dropped the socket, before the order
        // is checked as still waiting.
        QVERIFY(c.socket()->pingAnswered());
        QVERIFY(!result->done);
        c.socket()->sendJson(resultFrame(c.script->commands.first().value(QStringLiteral("requestId")).toString(), true,
                                         {{QStringLiteral("value"), QJsonObject{{QStringLiteral("ticket"), 5}}}}));
        QVERIFY(finished(result));
        QVERIFY(result->value);
        QVERIFY(c.hub->isReady());
        QCOMPARE(c.sockets().size(), 1);
    }

    // warm() may be called repeatedly with the same account, login and server; a change in just
    // one of them starts a new connection.
    void warmingTheSameAccountChangesNothing()
    {
        CommandFixture c;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        DoubleSocket *open = c.socket();
        c.hub->warm(kTradingAccount, kTradingLogin, kTradingServer);
        QVERIFY(open->pingAnswered());
        QVERIFY(c.hub->isReady());
        QCOMPARE(c.sockets().size(), 1);

        // Another login on the same account starts over. The double's ready frame names the first
        // login, so the hub refuses it and opens again: by the time we look there may be several.
        c.hub->warm(kTradingAccount, QStringLiteral("7007007"), kTradingServer);
        // Checked before any event runs, so warm() itself must have dropped the readiness of the
        // old login.
        QVERIFY(!c.hub->isReady());
        QVERIFY(spinUntil([&] { return c.sockets().size() >= 2; }));
        QVERIFY(!c.hub->isReady());
    }

    // Disposal is final: it ends waiting commands as uncertain, announces the end once even when
    // called twice, and later lifecycle changes must not open anything.
    void disposingEndsEverything()
    {
        CommandFixture c;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        QSignalSpy ended(c.hub.data(), &TradingCommandChannel::ended);
        auto result = started(c.hub->send(submit()));
        QVERIFY(spinUntil([&] { return c.script->commands.size() == 1; }));
        c.hub->dispose();
        c.hub->dispose();
        QCOMPARE(ended.size(), 1);
        QVERIFY(finished(result));
        QVERIFY(result->uncertain);
        QVERIFY(!c.hub->enabled());
        // A disposed hub takes no command, so the caller gets nothing back rather than a failing
        // task.
        QVERIFY(!c.hub->send(submit()));
        QVERIFY(spinUntil([&] { return !c.socket(); }));
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(!c.hub->reconnectDelayMs());
        QVERIFY(laterReadAnswered(c));
        QCOMPARE(c.sockets().size(), 1);
    }

    void anotherSelectedAccountDisablesTheHub()
    {
        CommandFixture c;
        QVERIFY(c.f.started);
        QVERIFY(c.start());
        // Built directly, with a reader that reports acc-2 as selected while warm() is given
        // another account. Opener and grant reader just throw, as neither should be needed.
        TradingCommandHub hub(
            [](QString) -> QCoro::Task<std::unique_ptr<CommandConnection>> { throw DezApiError(QStringLiteral("no")); },
            [] { return QStringLiteral("acc-2"); }, [](QString) -> QCoro::Task<QString> { throw DezApiError(QStringLiteral("no")); });
        hub.warm(kTradingAccount, kTradingLogin, kTradingServer);
        QVERIFY(!hub.enabled());
        QVERIFY(!hub.send(submit()));
        // Delivers posted events first, so an open put off to the event loop would have shown in
        // attempts().
        QCoreApplication::sendPostedEvents();
        QCOMPARE(hub.attempts(), 0); // nothing opened for an account that is not selected
    }
};

// The test class is declared in a source file, so the output of moc has to be included at the end
// of that same file.
DEZ_TEST_GUILESS_MAIN(TradingCommandHubTest)
#include "trading_command_hub_test.moc"
