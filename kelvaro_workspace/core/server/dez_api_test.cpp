/*
 * Exercises the DezApi client through its public calls, with a server double or a throwing
 * HttpClient behind it, and checks what goes out, what comes back and which error text and status
 * a caller sees. A test builds a Fixture, registers replies on its server, starts a request and
 * compares the resulting Outcome and the server's log of requests. Requests that can be waited for
 * go through run(); those that must stay in flight while the test changes something are wrapped in
 * Running and are released from the server later. Session, selected account, generation counter
 * and vault are state shared by the requests of one client, so many tests depend on the exact
 * order of changes and requests. Replies must be registered before the request that uses them is
 * started.
 */
#include "kelvaro_workspace/core/server/dez_api.h"

#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include "testing/routes/api_routes.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
// Lower-case UUID of 36 characters. It contains letters, so toUpper() gives a really different
// text, and the guard rows below rely on that.
const QString kRequestId = QStringLiteral("0f6c2c1e-7a4b-4c47-9d53-1f0e6b2a9c10");

// After a task ended, either answer or error is set, not both. Both accessors also work on an
// answered request, so a test that expected an error fails in its comparison with readable values
// instead of reading an empty optional.
struct Outcome {
    std::optional<QJsonObject> answer;
    std::optional<DezApiError> error;
    QString text() const { return error ? error->message() : QStringLiteral("<answered>"); }
    // An answered request gives -1 because 0 is already a real value here: it is the status of
    // errors that came without an HTTP answer, such as a refusal before sending.
    int status() const { return error ? error->status() : -1; }
};

// Drives the task to its end and turns a DezApiError into data. Other exception types are not
// caught and leave through the test function, so an error that the client failed to translate
// cannot pass for an expected one.
Outcome run(QCoro::Task<QJsonObject> task, int ms = 10000)
{
    Outcome out;
    try {
        out.answer = runTask(std::move(task), ms);
    } catch (const DezApiError &e) {
        out.error = e;
    }
    return out;
}

// Collects the outcome of a task that is left running while the test goes on.
QCoro::Task<> collect(QCoro::Task<QJsonObject> task, std::shared_ptr<Outcome> out, std::shared_ptr<bool> done)
{
    // The parameters live in the coroutine's own frame, so the two shared pointers keep the
    // results alive even if the Running that started it is gone. The flag is set last, after
    // answer or error is stored, so whoever sees it true can read the outcome. An exception of
    // another type skips the flag, and finish() then waits out its time.
    try {
        out->answer = co_await std::move(task);
    } catch (const DezApiError &e) {
        out->error = e;
    }
    *done = true;
}

// Starts a request at construction and leaves it pending, which run() cannot do because it waits.
// Read out after finish() returned true; before that both of its fields may be empty.
struct Running {
    std::shared_ptr<Outcome> out = std::make_shared<Outcome>();
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    // A QCoro::Task starts running when it is created and goes on after its handle is dropped, so
    // the return value of collect() need not be kept. The two shared pointers are initialised by
    // then, since member initialisers run before the constructor body.
    explicit Running(QCoro::Task<QJsonObject> task) { collect(std::move(task), out, done); }
    bool finish(int ms = 5000) const
    {
        // The lambda takes its own copy of the pointer and so does not depend on this object.
        auto flag = done;
        return spinUntil([flag] { return *flag; }, ms);
    }
};

QJsonObject ok(const QString &key = QStringLiteral("ok"))
{
    return QJsonObject{{key, true}};
}

// A client of our own interface that fails every request the way a gate or transport would.
class FailingClient : public HttpClient {
public:
    explicit FailingClient(std::function<void()> thrower)
        : m_thrower(std::move(thrower))
    {
    }
    QCoro::Task<HttpResponse> send(HttpRequest) override
    {
        // The throw happens inside a coroutine, so the exception is stored in the returned task
        // and comes out where the caller awaits it, as a real network failure would. The co_return
        // below is what makes this function a coroutine; without it the exception would leave
        // send() directly.
        m_thrower();
        co_return HttpResponse();
    }

private:
    std::function<void()> m_thrower;
};

// A client signed in with a valid session and connected to its own server double, so tests share
// neither routes nor logs. No account is selected; tests that need one call setAccountId()
// themselves.
class Fixture {
public:
    explicit Fixture(DezApiLimits limits = {})
    {
        // The result is kept instead of checked here because QVERIFY just returns from the
        // function it stands in. Inside a constructor that would not stop the test, so each test
        // checks started itself.
        started = server.start();
        DezApiOptions options;
        options.origin = server.origin();
        options.tradingVault = tradingVault;
        options.limits = limits;
        // Asked again at each call, so a test can change allowed after the client was built. The
        // lambda holds this, so a Fixture must stay at the address where it was built.
        options.actionAllowed = [this] { return allowed; };
        api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), vault, std::move(options));
        api->setSession(validSession());
    }

    bool started = false;
    // Empty until a test sets it. A confirmed removal goes through with the empty value and is
    // refused with false, so the two must not be treated alike.
    std::optional<bool> allowed;
    ApiServerDouble server;
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    std::shared_ptr<MemoryVault> tradingVault = std::make_shared<MemoryVault>();
    // Declared last and therefore destroyed first, while the server, the vaults and the allowed
    // value it refers to still exist.
    std::unique_ptr<DezApi> api;
};
} // namespace

class DezApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before each test function and again before each data row, so a time source
    // set by one row does not carry over into the next.
    void init() { setTimeSource({}); }

    // Each row is a near miss of a permitted pair of method and path. Together they pin an exact,
    // case-sensitive match: a longer path, a trailing slash, a shortened path such as "/api/acc"
    // for "/api/account", or "get" for "GET" must all fail.
    void refusedRequestsSendNothing_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("below an allowed path") << kGet << QStringLiteral("/api/accounts/acc-1");
        QTest::newRow("trailing slash") << kGet << QStringLiteral("/api/account/");
        QTest::newRow("prefix only") << kGet << QStringLiteral("/api/acc");
        QTest::newRow("post-only path read") << kGet << QStringLiteral("/api/mobile/research");
        QTest::newRow("get-only path written") << kPost << QStringLiteral("/api/market");
        QTest::newRow("put elsewhere") << QStringLiteral("PUT") << QStringLiteral("/api/account");
        QTest::newRow("delete elsewhere") << QStringLiteral("DELETE") << QStringLiteral("/api/activity");
        QTest::newRow("other method") << QStringLiteral("HEAD") << QStringLiteral("/api/account");
        QTest::newRow("lower-case method") << QStringLiteral("get") << QStringLiteral("/api/account");
    }
    void refusedRequestsSendNothing()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        Fixture f;
        QVERIFY(f.started);
        // The Fixture is signed in, so a refusal here comes from the method and path and not from
        // a missing session, which would give 401 instead of 0.
        const Outcome out = run(f.api->request(method, path));
        QCOMPARE(out.text(), QStringLiteral("Unsupported mobile request."));
        QCOMPARE(out.status(), 0);
        QVERIFY(f.server.requests().isEmpty());
    }

    void sessionAndPublicRequests()
    {
        Fixture f;
        QVERIFY(f.started);
        f.server.route(kGet, QStringLiteral("/api/mobile/auth-settings"), DoubleReply::json(ok()));
        f.server.route(kGet, QStringLiteral("/api/account"), DoubleReply::json(ok()));

        // Without a session a private path is refused on the device with 401. The route for it
        // exists, so a request that slipped out would be answered and show up in the log check
        // below.
        f.api->setSession(nullptr);
        Outcome out = run(f.api->get(QStringLiteral("/api/account")));
        QCOMPARE(out.text(), QStringLiteral("Please sign in to Kelvaro Dez."));
        QCOMPARE(out.status(), 401);
        // The expiry lies one second in the past by the client's own clock. An expired session
        // must act like none at all: same 401, nothing sent.
        f.api->setSession(std::make_shared<const DezSession>(
            DezSession{DezSession::kCookieName, QStringLiteral("old"), deviceNow().addSecs(-1)}));
        QCOMPARE(run(f.api->get(QStringLiteral("/api/account"))).status(), 401);
        QVERIFY(f.server.requests().isEmpty());

        // The expired session is still set at this point. The public path is sent in spite of it,
        // and without a cookie. It is the first entry of the log because the two reads before it
        // sent nothing.
        QVERIFY(run(f.api->get(QStringLiteral("/api/mobile/auth-settings"))).answer);
        QVERIFY(!f.server.requests().first().hasHeader("cookie"));
    }

    void headersOfARequest()
    {
        Fixture f;
        QVERIFY(f.started);
        // Selecting an account makes the account header appear on the paths that carry it. The log
        // is later read by position: 0 is the plain read, 1 the read for acc-9, 2 the read with q,
        // 3 the password reset.
        f.api->setAccountId(QStringLiteral("acc-1"));
        f.server.route(kGet, QStringLiteral("/api/mt5"), DoubleReply::json(ok()));
        f.server.route(kGet, QStringLiteral("/api/account"), DoubleReply::json(ok()));
        f.server.route(kPost, QStringLiteral("/api/auth/request-password-reset"), DoubleReply::json(ok()));

        QVERIFY(run(f.api->get(QStringLiteral("/api/mt5"))).answer);
        // Another account's answer is not shown for the selected one.
        QCOMPARE(run(f.api->get(QStringLiteral("/api/mt5"), DezQuery{{QStringLiteral("accountId"), QStringLiteral("acc-9")}})).status(), 409);
        // The value contains the characters that structure a query. If they were sent unescaped,
        // "&" would end q after "a" and start a second item named b; log[2] must give back the
        // whole text.
        QVERIFY(run(f.api->get(QStringLiteral("/api/account"), DezQuery{{QStringLiteral("q"), QStringLiteral("a&b=c+d")}})).answer);
        QVERIFY(run(f.api->authenticate(QStringLiteral("/api/auth/request-password-reset"),
                                        QJsonObject{{QStringLiteral("email"), QStringLiteral("m@example.com")}},
                                        QStringLiteral("solved")))
                    .answer);

        const auto &log = f.server.requests();
        QCOMPARE(log.size(), 4);
        QCOMPARE(log[0].header("accept"), QByteArrayLiteral("application/json"));
        QCOMPARE(log[0].header("origin"), f.server.origin().toUtf8());
        QCOMPARE(log[0].header("cookie"), QByteArrayLiteral("better-auth.session_token=token-1"));
        QCOMPARE(log[0].header("x-dez-account-id"), QByteArrayLiteral("acc-1"));
        QVERIFY(!log[0].hasHeader("x-captcha-response"));
        QVERIFY(!log[0].hasHeader("content-type"));
        // The request that ended in 409 above did reach the server, with the account from its
        // query in place of the selected acc-1. The mismatch therefore stops the answer, not the
        // sending.
        QCOMPARE(log[1].header("x-dez-account-id"), QByteArrayLiteral("acc-9"));
        // acc-1 is still selected here, so the missing header is a matter of the path: "/api/mt5"
        // carries it, "/api/account" does not.
        QVERIFY(!log[2].hasHeader("x-dez-account-id"));
        QCOMPARE(log[2].query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("a&b=c+d"));
        QCOMPARE(log[3].header("x-captcha-response"), QByteArrayLiteral("solved"));
        QCOMPARE(log[3].header("content-type"), QByteArrayLiteral("application/json"));
        // The Fixture's session is valid, yet authenticate() leaves its cookie out. The captcha
        // text given as its third argument travels as a header, not in the JSON body.
        QVERIFY(!log[3].hasHeader("cookie"));
        QCOMPARE(log[3].json().value(QStringLiteral("email")).toString(), QStringLiteral("m@example.com"));
    }

    // Rows start from a body that passes and change one thing at a time, so a refusal can be
    // traced to a single field. When a guard gains a new required field, the passing base bodies
    // must gain it too, or the refused rows would fail for the wrong reason.
    void confirmationGuards_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("refusal"); // empty: the body is sent

        const QJsonObject removal{{QStringLiteral("confirm"), true}, {QStringLiteral("accountId"), QStringLiteral("acc-1")},
                                  {QStringLiteral("review"), QStringLiteral("r")}, {QStringLiteral("requestId"), kRequestId}};
        const QString removalRefusal = QStringLiteral("Review the exact account before removing it.");
        QTest::newRow("removal confirmed") << QStringLiteral("/api/accounts/removal") << removal << QString();
        QJsonObject textTrue = removal;
        // The text "true" is not the boolean true: the confirmation must not be satisfied by a
        // value that merely converts to it.
        textTrue.insert(QStringLiteral("confirm"), QStringLiteral("true"));
        QTest::newRow("removal confirm as text") << QStringLiteral("/api/accounts/removal") << textTrue << removalRefusal;
        QJsonObject capitals = removal;
        capitals.insert(QStringLiteral("requestId"), kRequestId.toUpper());
        QTest::newRow("removal id in capitals") << QStringLiteral("/api/accounts/removal") << capitals << removalRefusal;
        QJsonObject trailing = removal;
        // Keeps 35 of the 36 characters and adds a line feed, so the length is 36 again. A check
        // by length would accept it, and so could a pattern whose end anchor tolerates a final
        // line feed.
        trailing.insert(QStringLiteral("requestId"), QString(kRequestId.left(35) + u'\n'));
        QTest::newRow("removal id with line end") << QStringLiteral("/api/accounts/removal") << trailing << removalRefusal;

        // A retry passes without a confirm field, but it needs a revision above 0 and must not
        // carry a config, not even an empty one. The rows below break one of these at a time.
        const QJsonObject retry{{QStringLiteral("action"), QStringLiteral("retry-confirmation")},
                                {QStringLiteral("login"), QStringLiteral("5001")},
                                {QStringLiteral("server"), QStringLiteral("Exness-MT5Real")},
                                {QStringLiteral("revision"), 3}};
        QTest::newRow("tressane retry") << QStringLiteral("/api/tressane") << retry << QString();
        QJsonObject retryZero = retry;
        retryZero.insert(QStringLiteral("revision"), 0);
        const QString tressaneRefusal = QStringLiteral("Review this account\u2019s Tressane settings first.");
        QTest::newRow("tressane retry of revision 0") << QStringLiteral("/api/tressane") << retryZero << tressaneRefusal;
        QJsonObject retryConfig = retry;
        retryConfig.insert(QStringLiteral("config"), QJsonObject());
        QTest::newRow("tressane retry with config") << QStringLiteral("/api/tressane") << retryConfig << tressaneRefusal;
        QJsonObject start = retry;
        // The same body with another action is refused, because start needs the confirmation that
        // a retry does without. Which fields are required therefore depends on the action.
        start.insert(QStringLiteral("action"), QStringLiteral("start"));
        QTest::newRow("tressane start unconfirmed") << QStringLiteral("/api/tressane") << start << tressaneRefusal;

        const QJsonObject remote{{QStringLiteral("confirm"), true}, {QStringLiteral("id"), kRequestId},
                                 {QStringLiteral("action"), QStringLiteral("install")}, {QStringLiteral("revision"), 2},
                                 {QStringLiteral("requestId"), kRequestId}};
        QTest::newRow("remote bot") << QStringLiteral("/api/bots/remote") << remote << QString();
        QJsonObject remoteFraction = remote;
        // 2.5 is a valid JSON number but no revision. Converting it to an integer before the check
        // would hide the fraction and let the request through.
        remoteFraction.insert(QStringLiteral("revision"), 2.5);
        QTest::newRow("remote bot fractional revision")
            << QStringLiteral("/api/bots/remote") << remoteFraction << QStringLiteral("Review the account-bound bot request first.");

        QTest::newRow("bot without bot id") << QStringLiteral("/api/bots")
                                            << QJsonObject{{QStringLiteral("accountId"), QStringLiteral("acc-1")}}
                                            << QStringLiteral("Choose a bot and account first.");
        // Has the confirmation and the configuration but no revision, which draws the message
        // about the draft. The stop variant below has lost its configuration and gets a different
        // message, so the order of the checks is visible to the user.
        const QJsonObject botStart{{QStringLiteral("accountId"), QStringLiteral("acc-1")}, {QStringLiteral("botId"), QStringLiteral("b")},
                                   {QStringLiteral("action"), QStringLiteral("start")}, {QStringLiteral("confirm"), true},
                                   {QStringLiteral("configuration"), QStringLiteral("{}")}};
        QTest::newRow("bot start without revision") << QStringLiteral("/api/bots") << botStart
                                                    << QStringLiteral("Review the saved draft revision.");
        QJsonObject botStop = botStart;
        botStop.insert(QStringLiteral("action"), QStringLiteral("stop"));
        botStop.remove(QStringLiteral("configuration"));
        QTest::newRow("bot stop without configuration")
            << QStringLiteral("/api/bots") << botStop
            << QStringLiteral("Review the saved configuration and confirm the terminal action.");

        // The password is present but empty, which connect must refuse. The reconnect row sends
        // the same empty password and passes, so the password rule belongs to the action and not
        // to the path.
        const QJsonObject connect{{QStringLiteral("action"), QStringLiteral("connect")}, {QStringLiteral("consent"), true},
                                  {QStringLiteral("broker"), QStringLiteral("exness")}, {QStringLiteral("login"), QStringLiteral("5001")},
                                  {QStringLiteral("server"), QStringLiteral("s")}, {QStringLiteral("password"), QString()}};
        QTest::newRow("mt5 connect with empty password")
            << QStringLiteral("/api/mt5") << connect
            << QStringLiteral("Review your approved account and authorize its secure connection.");
        QJsonObject reconnect = connect;
        reconnect.insert(QStringLiteral("action"), QStringLiteral("reconnect"));
        QTest::newRow("mt5 reconnect needs no password") << QStringLiteral("/api/mt5") << reconnect << QString();

        QTest::newRow("trading submit unconfirmed")
            << QStringLiteral("/api/trading")
            << QJsonObject{{QStringLiteral("action"), QStringLiteral("submit")}, {QStringLiteral("id"), kRequestId}}
            << QStringLiteral("Review and confirm a fresh order first.");
    }
    void confirmationGuards()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, refusal);
        Fixture f;
        QVERIFY(f.started);
        // Matches the accountId in the bodies above.
        f.api->setAccountId(QStringLiteral("acc-1"));
        // The route is registered for the refused rows too. If a guard let such a body through,
        // the test would see "<answered>" and a logged request, not some unrelated error for an
        // unknown route.
        f.server.route(kPost, path, DoubleReply::json(ok()));
        const Outcome out = run(f.api->post(path, body));
        if (refusal.isEmpty()) {
            QVERIFY2(out.answer, qPrintable(out.text()));
            QCOMPARE(f.server.count(kPost, path), 1);
            // Compares the whole body, so a guard may check fields but not add, drop or rewrite
            // one for these paths. Checkout is different; the next test covers it.
            QVERIFY(sameJson(f.server.requests().first().json(), body));
        } else {
            QCOMPARE(out.text(), refusal);
            QCOMPARE(out.status(), 0);
            QVERIFY(f.server.requests().isEmpty());
        }
    }

    void removalNeedsActionsAllowedAndCheckoutReturnsToTheApp()
    {
        Fixture f;
        QVERIFY(f.started);
        f.server.route(kPost, QStringLiteral("/api/billing"), DoubleReply::json(ok()));
        // The removal body is the one that passes in the guard rows, so the refusal below is due
        // to this value alone. The message is the same as for an incomplete body.
        f.allowed = false;
        const QJsonObject removal{{QStringLiteral("confirm"), true}, {QStringLiteral("accountId"), QStringLiteral("acc-1")},
                                  {QStringLiteral("review"), QStringLiteral("r")}, {QStringLiteral("requestId"), kRequestId}};
        QCOMPARE(run(f.api->post(QStringLiteral("/api/accounts/removal"), removal)).text(),
                 QStringLiteral("Review the exact account before removing it."));
        // Goes out although actions are not allowed, so that switch does not block each write. The
        // caller's "web" is replaced by "app" in the body that is sent, whatever the caller asked
        // for here.
        QVERIFY(run(f.api->post(QStringLiteral("/api/billing"), QJsonObject{{QStringLiteral("action"), QStringLiteral("checkout")},
                                                                            {QStringLiteral("returnTo"), QStringLiteral("web")}}))
                    .answer);
        // The first logged request is the checkout, which also shows that the refused removal sent
        // nothing.
        QCOMPARE(f.server.requests().first().json().value(QStringLiteral("returnTo")).toString(), QStringLiteral("app"));
    }

    void identicalReadsInFlightAreSentOnce()
    {
        Fixture f;
        QVERIFY(f.started);
        // Three replies for three rounds: one answer and one failure that are held, then a
        // standing reply that comes at once. Holding the first two keeps a read in flight long
        // enough for a second caller to join it.
        f.server.routeOnce(kGet, QStringLiteral("/api/journal"), DoubleReply::json(ok(QStringLiteral("first"))).held());
        f.server.routeOnce(kGet, QStringLiteral("/api/journal"), DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Journal is down.")}}, 503).held());
        f.server.route(kGet, QStringLiteral("/api/journal"), DoubleReply::json(ok(QStringLiteral("third"))));

        Running a(f.api->get(QStringLiteral("/api/journal")));
        Running b(f.api->get(QStringLiteral("/api/journal")));
        // Waits until the server has the request, so the release cannot come too early. Had b been
        // sent as well, it would have taken the second held reply, and both finish() and the count
        // of 1 below would give it away.
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        f.server.releaseOne();
        QVERIFY(a.finish() && b.finish());
        QVERIFY(a.out->answer && b.out->answer);
        QCOMPARE(*a.out->answer, ok(QStringLiteral("first")));
        QCOMPARE(*b.out->answer, *a.out->answer);
        QCOMPARE(f.server.count(kGet, QStringLiteral("/api/journal")), 1);

        // The read is gone once it ended; a failing read fails every caller alike.
        Running c(f.api->get(QStringLiteral("/api/journal")));
        Running d(f.api->get(QStringLiteral("/api/journal")));
        // One held reply again means that c started a new request instead of getting the finished
        // one's answer. Two callers per round and one request each bring the count to 2.
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        f.server.releaseOne();
        QVERIFY(c.finish() && d.finish());
        QCOMPARE(c.out->text(), QStringLiteral("Journal is down."));
        QCOMPARE(d.out->text(), QStringLiteral("Journal is down."));
        QCOMPARE(d.out->status(), 503);
        QCOMPARE(f.server.count(kGet, QStringLiteral("/api/journal")), 2);

        QCOMPARE(*run(f.api->get(QStringLiteral("/api/journal"))).answer, ok(QStringLiteral("third")));
        QCOMPARE(f.server.count(kGet, QStringLiteral("/api/journal")), 3);
    }

    void aReadAfterAChangeNeverJoinsAnEarlierOne_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("refused write") << QStringLiteral("write");
        QTest::newRow("session") << QStringLiteral("session");
        QTest::newRow("account") << QStringLiteral("account");
    }
    // Reads are shared while in flight, but a read that starts after a change must not receive an
    // answer asked for before it. Each row makes one kind of change while the early read is still
    // held by the server.
    void aReadAfterAChangeNeverJoinsAnEarlierOne()
    {
        QFETCH(QString, change);
        Fixture f;
        QVERIFY(f.started);
        f.api->setAccountId(QStringLiteral("acc-1"));
        f.server.route(kGet, QStringLiteral("/api/account"), DoubleReply::json(ok()).held());
        Running early(f.api->get(QStringLiteral("/api/account")));
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        const qint64 before = f.api->generation();
        if (change == u"write") {
            // Refused before anything is sent, and still counted.
            const auto session = f.api->session();
            f.api->setSession(nullptr);
            QCOMPARE(run(f.api->post(QStringLiteral("/api/journal"), QJsonObject())).status(), 401);
            f.api->setSession(session);
            QCOMPARE(f.api->generation(), before + 1);
        } else if (change == u"session") {
            f.api->setSession(validSession(QStringLiteral("token-2")));
        } else {
            f.api->setAccountId(QStringLiteral("acc-2"));
        }
        Running late(f.api->get(QStringLiteral("/api/account")));
        // Two held replies prove that the late read was sent on its own. If it had joined the
        // early one, the number would stay at 1 and this wait would fail.
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 2; }));
        f.server.releaseAll();
        // Checks that both reads end, not how. What happens to an answer whose account was left
        // meanwhile is the subject of the next test.
        QVERIFY(early.finish() && late.finish());
        QCOMPARE(f.server.count(kGet, QStringLiteral("/api/account")), 2);
    }

    // The answer is a good one and arrives intact, but the selection moved from acc-1 to acc-2
    // while it was held. It must end as a 409 and not be delivered, or one account's figures could
    // appear under another.
    void anAnswerForAnAccountNoLongerSelectedIsDropped()
    {
        Fixture f;
        QVERIFY(f.started);
        f.api->setAccountId(QStringLiteral("acc-1"));
        f.server.route(kGet, QStringLiteral("/api/account-insights"), DoubleReply::json(ok()).held());
        Running read(f.api->get(QStringLiteral("/api/account-insights")));
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        f.api->setAccountId(QStringLiteral("acc-2"));
        f.server.releaseAll();
        QVERIFY(read.finish());
        QCOMPARE(read.out->text(), QStringLiteral("Account changed. Reopen the selected account to view its result."));
        QCOMPARE(read.out->status(), 409);
    }

    // Fixes how the sentence is chosen: message wins over error, a number is turned into text, and
    // an empty sentence falls back to a general one. A body that is no JSON object gets another
    // general sentence but keeps the HTTP status, so an error can carry status 200.
    void answersAndTheirErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // empty: answered
        QTest::addColumn<int>("errorStatus");
        QTest::addColumn<bool>("notAccepted");
        QTest::newRow("error text") << 500 << QByteArray(R"({"error":"Engine offline."})") << QStringLiteral("Engine offline.") << 500 << false;
        QTest::newRow("message before error") << 400 << QByteArray(R"({"message":"Bad lot.","error":"x"})") << QStringLiteral("Bad lot.") << 400 << false;
        QTest::newRow("message as number") << 500 << QByteArray(R"({"message":7})") << QStringLiteral("7") << 500 << false;
        QTest::newRow("no sentence") << 404 << QByteArray(R"({"message":""})") << QStringLiteral("This view is temporarily unavailable.") << 404 << false;
        QTest::newRow("html") << 502 << QByteArray("<html>Bad gateway</html>") << QStringLiteral("Dez could not load this view. Please try again.") << 502 << false;
        QTest::newRow("list") << 200 << QByteArray("[1]") << QStringLiteral("Dez could not load this view. Please try again.") << 200 << false;
        // The byte C3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and cannot continue
        // it. The body must be refused, not repaired with a replacement character.
        QTest::newRow("malformed utf-8") << 200 << QByteArray("{\"a\":\"\xC3\x28\"}") << QStringLiteral("Dez could not load this view. Please try again.") << 200 << false;
        QTest::newRow("set-up not accepted") << 409 << QByteArray(R"({"error":"Refused.","setupSubmission":"not_accepted"})") << QStringLiteral("Refused.") << 409 << true;
        // The same marker as in the row above, with 400. Both the marker and status 409 are needed
        // for setupNotAccepted() to be true.
        QTest::newRow("not accepted needs 409") << 400 << QByteArray(R"({"error":"Refused.","setupSubmission":"not_accepted"})") << QStringLiteral("Refused.") << 400 << false;
        // The error does not keep the 302 but reports 401, so callers handle it like an ended
        // sign-in.
        QTest::newRow("redirect") << 302 << QByteArray(R"({})") << QStringLiteral("Unexpected redirect. Please sign in again.") << 401 << false;
        QTest::newRow("answer") << 201 << QByteArray(R"({"saved":true})") << QString() << 0 << false;
    }
    void answersAndTheirErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(int, errorStatus);
        QFETCH(bool, notAccepted);
        Fixture f;
        QVERIFY(f.started);
        // Sent as raw bytes, because several rows are no valid JSON and could not be built from a
        // JSON object.
        f.server.route(kGet, QStringLiteral("/api/account"), DoubleReply::text(body, status, "application/json"));
        const Outcome out = run(f.api->get(QStringLiteral("/api/account")));
        if (message.isEmpty()) {
            QVERIFY(out.answer);
            QCOMPARE(out.answer->value(QStringLiteral("saved")), QJsonValue(true));
            return;
        }
        QCOMPARE(out.text(), message);
        QCOMPARE(out.status(), errorStatus);
        // Reading error is sound at this point: for an answered request the text comparison above
        // would already have failed and left the function.
        QCOMPARE(out.error->setupNotAccepted(), notAccepted);
    }

    void answersUpToTheSizeLimitAreDecoded()
    {
        Fixture f;
        QVERIFY(f.started);
        const QByteArray shell = R"({"pad":""})";
        QByteArray exact = shell;
        // The shell is 10 bytes and position 8 lies between the two quotes of the empty value.
        // Inserting 4000000 - 10 = 3999990 letters there gives a body of exactly 4000000 bytes
        // that is still valid JSON.
        exact.insert(8, QByteArray(4000000 - shell.size(), 'x'));
        QCOMPARE(exact.size(), 4000000);
        f.server.routeOnce(kGet, QStringLiteral("/api/journal"), DoubleReply::text(exact, 200, "application/json"));
        // A trailing space is allowed after a JSON value, so this body of 4000001 bytes could be
        // decoded. Its size is the one reason left to refuse it, which fixes the limit as
        // inclusive.
        f.server.routeOnce(kGet, QStringLiteral("/api/journal"), DoubleReply::text(exact + ' ', 200, "application/json"));
        const Outcome fits = run(f.api->get(QStringLiteral("/api/journal")));
        QVERIFY2(fits.answer, qPrintable(fits.text()));
        QCOMPARE(fits.answer->value(QStringLiteral("pad")).toString().size(), 4000000 - shell.size());
        QCOMPARE(run(f.api->get(QStringLiteral("/api/journal"))).text(),
                 QStringLiteral("This response is too large. Open the full workspace."));
    }

    // The body used below is 27 bytes long. With a threshold of 400000 it stays on the calling
    // thread, with 8 it goes to the worker, and both ways must report the same about the numbers.
    void howTheNumbersWereWrittenComesWithTheAnswer_data()
    {
        QTest::addColumn<qint64>("workerAbove");
        QTest::newRow("decoded on the calling thread") << qint64(400000);
        QTest::newRow("decoded in the worker") << qint64(8);
    }

    void howTheNumbersWereWrittenComesWithTheAnswer()
    {
        QFETCH(qint64, workerAbove);
        DezApiLimits limits;
        limits.workerDecodeAbove = workerAbove;
        Fixture f(limits);
        QVERIFY(f.started);
        f.server.routeOnce(kGet, QStringLiteral("/api/journal"),
                           DoubleReply::text(R"({"report":{"rr":2.0,"n":2}})", 200, "application/json"));
        DezRequestOptions options;
        // The caller hands in the object and reads it after the request ended. It is needed
        // because 2.0 and 2 are the same number once decoded; how each was written survives only
        // here, looked up by its path in the document.
        options.numberTokens = std::make_shared<JsonNumberTokens>();
        const Outcome out = run(f.api->request(kGet, QStringLiteral("/api/journal"), options));
        QVERIFY2(out.answer, qPrintable(out.text()));
        QCOMPARE(out.answer->value(QStringLiteral("report")).toObject().value(QStringLiteral("n")).toInt(), 2);
        QVERIFY(options.numberTokens->writtenAsReal(QStringLiteral("/report/rr")));
        QVERIFY(!options.numberTokens->writtenAsReal(QStringLiteral("/report/n")));
    }

    void transportFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // Shared by broken reads in general. The conversation row has the same failure but another
        // sentence, so the text depends on the path as well as on the failure.
        const QString interrupted =
            QStringLiteral("The connection was interrupted. Refresh this view to check the latest status before repeating any action.");
        QTest::newRow("head too slow") << QStringLiteral("held") << QStringLiteral("/api/account")
                                       << QStringLiteral("Dez is taking longer to respond. Pull down to retry.");
        QTest::newRow("slow view may take longer") << QStringLiteral("late") << QStringLiteral("/api/mt5") << QString();
        QTest::newRow("fast view may not") << QStringLiteral("late") << QStringLiteral("/api/account")
                                           << QStringLiteral("Dez is taking longer to respond. Pull down to retry.");
        QTest::newRow("body trickles past its limit") << QStringLiteral("trickle") << QStringLiteral("/api/account")
                                                      << QStringLiteral("Dez is taking longer to respond. Pull down to retry.");
        QTest::newRow("refused") << QStringLiteral("refused") << QStringLiteral("/api/account")
                                 << QStringLiteral("Connect to the internet to load your Dez account.");
        QTest::newRow("broken body") << QStringLiteral("broken") << QStringLiteral("/api/account") << interrupted;
        QTest::newRow("broken conversation") << QStringLiteral("broken") << QStringLiteral("/api/assistant")
                                             << QStringLiteral("The connection was interrupted. Check conversation history for a saved result before sending again.");
    }
    void transportFailures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, path);
        QFETCH(QString, message);
        DezApiLimits limits;
        // Short limits keep the test quick, and the delays below are chosen around them. A reply
        // after 500 ms is too late for the 150 ms of an ordinary path but well inside the 5000 ms
        // of a slow one, so "late" fails for "/api/account" and succeeds for "/api/mt5".
        limits.headersMs = 150;
        limits.slowHeadersMs = 5000;
        limits.bodyMs = 400;
        Fixture f(limits);
        QVERIFY(f.started);
        f.api->setAccountId(QStringLiteral("acc-1"));
        if (failure == u"held")
            f.server.route(kGet, path, DoubleReply::json(ok()).held());
        else if (failure == u"late")
            f.server.route(kGet, path, DoubleReply::json(ok()).delayed(500));
        else if (failure == u"broken")
            f.server.streamRoute(kGet, path, StreamReply{200, {{"Content-Length", "100"}}, {{0, R"({"partial":)"}}, StreamReply::End::BreakOff});
        else if (failure == u"trickle") {
            // Each piece comes well within the wait between pieces; the whole body does not.
            QList<StreamPiece> pieces{{0, "{\"pad\":\""}};
            // Eight pieces and the closing one, 150 ms apart, take about 1350 ms against a body
            // limit of 400. The limit must cover the body as a whole; restarting it at each piece
            // would let this reply through.
            for (int i = 0; i < 8; ++i)
                pieces.append({150, "xxxx"});
            pieces.append({150, "\"}"});
            f.server.streamRoute(kGet, path, StreamReply{200, {}, pieces});
        }
        // Declared outside the branch so that the second client outlives it; api is a plain
        // pointer and is used after the branch has ended.
        std::unique_ptr<DezApi> elsewhere;
        DezApi *api = f.api.get();
        if (failure == u"refused") {
            // Starting and closing a server gives an origin whose port was just free, so
            // connecting to it is refused at once instead of running into a timeout.
            SilentServer closed;
            QVERIFY(closed.start());
            const QString origin = closed.origin();
            closed.close();
            DezApiOptions options;
            options.origin = origin;
            options.tradingVault = f.tradingVault;
            elsewhere = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), f.vault, options);
            elsewhere->setSession(validSession());
            api = elsewhere.get();
        }
        const Outcome out = run(api->get(path));
        // Lets go of a reply that may still be held in the "held" row. It must come after run(),
        // since releasing it earlier would turn the expected timeout into an answer.
        f.server.releaseAll();
        if (message.isEmpty()) {
            QVERIFY2(out.answer, qPrintable(out.text()));
            return;
        }
        QCOMPARE(out.text(), message);
        QCOMPARE(out.status(), 0);
    }

    // Failures that a server double cannot easily produce, thrown straight from the HttpClient. A
    // DezApiError keeps its text and its 401, while the other kinds are translated to a sentence
    // with status 0; the "x" they carry must not reach the user.
    void failuresOfTheClientItself_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("tls") << 0 << QStringLiteral("A secure connection to Dez could not be established. Try again on a trusted network.");
        QTest::newRow("closed client") << 1 << QStringLiteral("The connection was interrupted. Refresh this view to check the latest status before repeating any action.");
        QTest::newRow("gate refusal passes unchanged") << 2 << QStringLiteral("This workspace is signed out.");
        QTest::newRow("anything else") << 3 << QStringLiteral("Dez could not complete this view. Refresh to check the latest status before repeating any action.");
    }
    void failuresOfTheClientItself()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        auto client = std::make_shared<FailingClient>([kind] {
            switch (kind) {
            case 0: throw HttpError(HttpError::Kind::Network, QStringLiteral("x"), HttpError::Cause::Tls);
            case 1: throw HttpError(HttpError::Kind::Closed, QStringLiteral("x"));
            case 2: throw DezApiError(QStringLiteral("This workspace is signed out."), 401);
            // Neither an HttpError nor a DezApiError, so it stands for any failure the client has
            // no special sentence for.
            default: throw FormatError(QStringLiteral("x"));
            }
        });
        DezApiOptions options;
        options.origin = QStringLiteral("https://dez.example");
        options.tradingVault = std::make_shared<MemoryVault>();
        DezApi api(client, std::make_shared<MemoryVault>(), options);
        // Without a session the path would be refused with 401 before the client is called, and
        // the thrower would not run.
        api.setSession(validSession());
        const Outcome out = run(api.get(QStringLiteral("/api/account")));
        QCOMPARE(out.text(), message);
        QCOMPARE(out.status(), kind == 2 ? 401 : 0);
    }

    void sessionCookieRefresh_data()
    {
        QTest::addColumn<QByteArray>("setCookie");
        QTest::addColumn<QString>("value");       // the session afterwards
        // The values are written with LL because QtTest compares the type of each cell with its
        // column, and a plain int does not match qint64.
        QTest::addColumn<qint64>("expiresInSecs"); // from the fake clock; -1: the old expiry
        QTest::newRow("max-age") << QByteArray("better-auth.session_token=new; Path=/; Max-Age=3600; HttpOnly")
                                 << QStringLiteral("new") << 3600LL;
        // A lifetime of 0 asks to delete the cookie. The session stays as it was, so such a reply
        // to an ordinary read does not sign the member out; an empty value is treated the same
        // way.
        QTest::newRow("max-age 0 is a deletion") << QByteArray("better-auth.session_token=gone; Max-Age=0")
                                                 << QStringLiteral("token-1") << -1LL;
        QTest::newRow("empty value") << QByteArray("better-auth.session_token=; Max-Age=60") << QStringLiteral("token-1") << -1LL;
        // The name with the __Secure- prefix is accepted as well. The value changes while the
        // expiry stays, so this row differs from the ignored ones although it also has -1.
        QTest::newRow("no lifetime keeps the old expiry") << QByteArray("__Secure-better-auth.session_token=next")
                                                          << QStringLiteral("next") << -1LL;
        // Two cookies joined in one header. The comma after "Tue" belongs to the date and must not
        // split it, while the one after GMT does separate them. The later cookie wins: b with 120
        // seconds.
        QTest::newRow("expires with its comma, then a second cookie")
            << QByteArray("better-auth.session_token=a; Expires=Tue, 10 Mar 2026 00:05:00 GMT, "
                          "better-auth.session_token=b; Max-Age=120")
            << QStringLiteral("b") << 120LL;
        // The expected 86400 seconds are one day, so this row depends on the fake clock standing
        // at 9 March 2026, 00:05:00 GMT. Moving the clock's start means changing this row.
        QTest::newRow("expires") << QByteArray("better-auth.session_token=a; Expires=Tue, 10 Mar 2026 00:05:00 GMT")
                                 << QStringLiteral("a") << 86400LL;
        QTest::newRow("other cookies are ignored") << QByteArray("theme=dark; Max-Age=60") << QStringLiteral("token-1") << -1LL;
    }
    void sessionCookieRefresh()
    {
        QFETCH(QByteArray, setCookie);
        QFETCH(QString, value);
        QFETCH(qint64, expiresInSecs);
        // Built before the Fixture so that the client runs on the fake clock from its first call.
        // Expiries can then be compared exactly, without allowing for time that passes during the
        // test.
        FakeClock clock;
        Fixture f;
        QVERIFY(f.started);
        const auto before = f.api->session();
        f.server.route(kGet, QStringLiteral("/api/account"), DoubleReply::json(ok()).header("Set-Cookie", setCookie));
        QVERIFY(run(f.api->get(QStringLiteral("/api/account"))).answer);
        const auto after = f.api->session();
        QCOMPARE(after->value, value);
        QCOMPARE(after->expires, expiresInSecs < 0 ? before->expires : clock.now().addSecs(expiresInSecs));
        // Compares pointers, not contents: an ignored cookie must leave the very same session
        // object in place and write nothing. A refreshed session is a new object and must also
        // have reached the vault, in its encoded form.
        if (after == before)
            QVERIFY(f.vault->written.isEmpty());
        else
            QCOMPARE(f.vault->written.last(), after->encode());
    }

    // The request left with the first session, and its reply brings a new cookie after that
    // session was replaced. Taking the cookie would overwrite token-2 with a value that belongs to
    // the old sign-in, so neither the session nor the vault may change.
    void cookieOfAReplacedSessionIsLeftAlone()
    {
        Fixture f;
        QVERIFY(f.started);
        f.server.route(kGet, QStringLiteral("/api/account"),
                       DoubleReply::json(ok()).header("Set-Cookie", "better-auth.session_token=late; Max-Age=60").held());
        Running read(f.api->get(QStringLiteral("/api/account")));
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        const auto replacement = validSession(QStringLiteral("token-2"));
        f.api->setSession(replacement);
        f.server.releaseAll();
        QVERIFY(read.finish());
        // Pointer comparison again: the replacement itself must still be set, not an equal copy.
        QCOMPARE(f.api->session(), replacement);
        QVERIFY(f.vault->written.isEmpty());
    }

    void signInKeepsItsSessionInMemory()
    {
        FakeClock clock;
        Fixture f;
        QVERIFY(f.started);
        // Gives the vault something to lose, so the check after the first sign-in shows that the
        // stored session was really removed.
        f.vault->text = QStringLiteral("stored");
        // The first reply is a success without a cookie. A sign-in that brings no session counts
        // as failed, with 401, although the server answered normally.
        f.server.routeOnce(kPost, QStringLiteral("/api/auth/sign-in/email"), DoubleReply::json(ok()));
        f.server.routeOnce(kPost, QStringLiteral("/api/auth/sign-in/email"),
                           DoubleReply::json(ok()).header("Set-Cookie", "better-auth.session_token=fresh; Path=/"));
        const QJsonObject body{{QStringLiteral("email"), QStringLiteral("m@example.com")}};

        const Outcome refused = run(f.api->authenticate(QStringLiteral("/api/auth/sign-in/email"), body, QString()));
        QCOMPARE(refused.text(), QStringLiteral("Sign-in did not return a verified session. Please try again."));
        QCOMPARE(refused.status(), 401);
        QCOMPARE(f.vault->clears, 1);
        QVERIFY(!f.vault->text);
        QVERIFY(!f.server.requests().first().hasHeader("cookie"));

        QVERIFY(run(f.api->authenticate(QStringLiteral("/api/auth/sign-in/email"), body, QString())).answer);
        QCOMPARE(f.api->session()->value, QStringLiteral("fresh"));
        // The cookie names no lifetime, so a fixed 604800 seconds, which is 7 days, are counted
        // from now. This differs from a refresh, where a cookie without a lifetime keeps the old
        // expiry.
        QCOMPARE(f.api->session()->expires, clock.now().addSecs(604800));
        // Unlike a refreshed cookie, a session from a sign-in is not written to the vault by the
        // client. Keeping it beyond this run is left to the caller.
        QVERIFY(f.vault->written.isEmpty());
    }

    // Two separate effects of a successful write: activity says whether the callback runs, counted
    // whether the generation moves. Neither follows from the method alone; "/api/fund" is counted
    // without the callback, and on the feed path the result depends on the action in the body.
    void memberActivityAfterWrites_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("activity");
        QTest::addColumn<bool>("counted");
        QTest::newRow("story like") << kPost << QStringLiteral("/api/kelvaro-feed") << QStringLiteral("story-like") << false << false;
        QTest::newRow("post") << kPost << QStringLiteral("/api/kelvaro-feed") << QStringLiteral("post") << true << true;
        QTest::newRow("shop check") << kPost << QStringLiteral("/api/kelvaro-feed/shop") << QStringLiteral("check") << false << false;
        QTest::newRow("chat") << kPost << QStringLiteral("/api/chat") << QStringLiteral("send") << false << false;
        QTest::newRow("activity patch") << QStringLiteral("PATCH") << QStringLiteral("/api/activity") << QString() << false << true;
        QTest::newRow("fund") << kPost << QStringLiteral("/api/fund") << QStringLiteral("apply") << false << true;
        QTest::newRow("journal") << kPost << QStringLiteral("/api/journal") << QStringLiteral("save") << true << true;
        QTest::newRow("read") << kGet << QStringLiteral("/api/journal") << QString() << false << false;
    }
    void memberActivityAfterWrites()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, action);
        QFETCH(bool, activity);
        QFETCH(bool, counted);
        Fixture f;
        QVERIFY(f.started);
        int runs = 0;
        f.api->setOnActivity([&runs] { ++runs; });
        f.server.route(method, path, DoubleReply::json(ok()));
        std::optional<QJsonObject> body;
        // A read carries no body. The patch row gets one with an empty action, since its path has
        // none that matters to the expectation.
        if (method != kGet)
            body = QJsonObject{{QStringLiteral("action"), action}};
        const qint64 before = f.api->generation();
        QVERIFY(run(f.api->request(method, path, DezRequestOptions{body, {}, {}})).answer);
        // Checked right after run(), so the callback must have run by the time the request is
        // answered, and once at most.
        QCOMPARE(runs, activity ? 1 : 0);
        QCOMPARE(f.api->generation(), before + (counted ? 1 : 0));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code has to be included here, after the class.
DEZ_TEST_GUILESS_MAIN(DezApiTest)
#include "dez_api_test.moc"
