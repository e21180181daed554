/*
 * Runs a RaduvideSessionClient against a local server double and checks which requests reach the
 * server, which are refused with what sentence and status, and what becomes of answers that arrive
 * late. The fixture builds a request that meets the gate's binding rules, a test spoils one thing,
 * and the double's log shows whether anything was sent. The hooks given to the gate read flags in
 * the fixture at call time, so a test can end the session while a request is in flight. Later
 * tests put a DezApi on top of the gate and look at the same log from one layer higher.
 */
#include "kelvaro_dez_next/raduvide/raduvide_session_client.h"

#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/base/dez_clock.h"

#include "platform/dez_origin.h"
#include "testing/routes/api_routes.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// The tables write $U and $V for these two ids and expand() puts them in. Neither equals the id of
// the selected account, so a request naming $V names another account.
const QString kUuid = QStringLiteral("0f6c2c1e-7a4b-4c47-9d53-1f0e6b2a9c10");
const QString kOther = QStringLiteral("7d1e0b52-3c1a-4f7e-8a2b-6c5d4e3f2a1b");
// Refusals are compared word for word, so a changed sentence in the client has to be changed here
// too. The same sentence can come with different statuses: kSessionChanged goes with 409 for a
// read and 0 for a write.
const QString kReopen = QStringLiteral("Reopen the current signed-in account.");
const QString kNotAllowed = QStringLiteral("Use the new account setup and Bot controls for this action.");
const QString kAccountChanged = QStringLiteral("The selected trading account changed.");
const QString kSetup = QStringLiteral("Dez could not confirm that setup is ready. Refresh saved progress before trying again.");
const QString kSessionChanged = QStringLiteral("Your secure session changed. Check any submitted broker request.");
// Not a text of the server. Outcome::text() yields it for any response, so one expected column can
// hold either a refusal or success.
const QString kSent = QStringLiteral("<sent>");

// The account the gate is bound to. Its id acc-1 is what the tables match or miss in queries,
// headers and bodies, and readyProbe() and connectBody() copy its login, server and broker so that
// both agree until a row changes one.
DezAccount selected()
{
    DezAccount a;
    a.id = QStringLiteral("acc-1");
    a.login = QStringLiteral("5100123");
    a.server = QStringLiteral("Exness-MT5Real8");
    a.broker = QStringLiteral("Exness");
    a.approved = true;
    a.slotActive = true;
    return a;
}

// Takes the text by value because QString::replace changes it in place. A text without
// placeholders comes back as it was.
QString expand(QString text)
{
    return text.replace(QStringLiteral("$U"), kUuid).replace(QStringLiteral("$V"), kOther);
}

// What became of one request: either response is set, or sentence holds the error. collect() fills
// it and the tests read it after the request has ended.
struct Outcome {
    std::optional<HttpResponse> response;
    QString sentence;
    // Stays at -1 unless a DezApiError brings its own. The row with a body that is not JSON
    // expects this value, which tells it from a refusal with 403 or 409.
    int status = -1;
    bool setupFlag = false;

    // Looks only at whether a response exists, so an answer with an error status counts as sent
    // too. A test that cares compares the status as well.
    QString text() const { return response ? kSent : sentence; }
};

// Turns the end of a request, by answer or by exception, into data the test can compare. The
// pointers are taken by value, so the coroutine frame shares ownership and can still write after
// its caller is gone. done is set last, so whoever sees it true finds the outcome filled; an
// exception of another type would leave it false and the waiter would time out.
QCoro::Task<> collect(QCoro::Task<HttpResponse> task, std::shared_ptr<Outcome> out, std::shared_ptr<bool> done)
{
    try {
        out->response = co_await std::move(task);
    } catch (const DezApiError &e) {
        out->sentence = e.message();
        out->status = e.status();
        out->setupFlag = e.setupNotAccepted();
    } catch (const Failure &e) {
        // This path has no status to copy, so status and setupFlag keep their initial values.
        out->sentence = e.sentence();
    }
    *done = true;
}

// A request left running while the test goes on.
struct Running {
    std::shared_ptr<Outcome> out = std::make_shared<Outcome>();
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    // QCoro starts a coroutine at once and lets it go on when its Task is dropped, so the result
    // of collect() need not be kept. The shared outcome and flag are the link back to it.
    explicit Running(QCoro::Task<HttpResponse> task) { collect(std::move(task), out, done); }
    // Lets events run until the request has ended, and returns false when it has not done so
    // within the time given. The caller has to check the result before reading out.
    bool finish(int ms = 5000) const
    {
        auto flag = done;
        return spinUntil([flag] { return *flag; }, ms);
    }
};

// Sends and waits in one step. A request that hangs ends the whole test program, because QVERIFY
// contains a plain return and cannot be used in a function that returns a value.
Outcome run(QCoro::Task<HttpResponse> task)
{
    Running running(std::move(task));
    if (!running.finish())
        qFatal("request did not end");
    return *running.out;
}

// An answer to the set-up probe that lets a connect through. It names neither setupState nor
// connection, so their absence counts as ready; rows add them. serverTime is read from DezClock at
// the call, so build the answer after the fixture has set up the clock and before the clock is
// moved.
QJsonObject readyProbe(const DezAccount &account)
{
    return QJsonObject{
        {QStringLiteral("serverTime"), DezClock::nowMillis()},
        {QStringLiteral("login"), account.login},
        {QStringLiteral("server"), account.server},
        {QStringLiteral("broker"), account.broker},
        {QStringLiteral("approved"), true},
        {QStringLiteral("accessAllowed"), true},
        {QStringLiteral("serviceReady"), true},
        {QStringLiteral("setupAvailability"), QStringLiteral("ready")},
        {QStringLiteral("setupCanSubmit"), true},
    };
}

// A complete connect request for /api/mt5. All fields matter: the requests table posts the action
// alone and gets 403, before any probe is made.
QJsonObject connectBody(const DezAccount &account)
{
    return QJsonObject{
        {QStringLiteral("action"), QStringLiteral("connect")},  {QStringLiteral("broker"), account.broker},
        {QStringLiteral("login"), account.login},               {QStringLiteral("server"), account.server},
        {QStringLiteral("password"), QStringLiteral("secret")}, {QStringLiteral("requestId"), kUuid},
        {QStringLiteral("instrument"), QStringLiteral("XAUUSD")}, {QStringLiteral("consent"), true},
    };
}

// The server double, a signed-in session on a fake clock and the gate's hooks.
class Fixture {
public:
    // The server has to start first, since its origin is known only then and both DezOrigin and
    // the requests use it. The result of the start is kept for each test to verify, because a
    // QVERIFY in here would leave the constructor and not the test.
    Fixture()
    {
        DezClock::reset();
        started = server.start();
        DezOrigin::set(server.origin());
        session.credential = SessionCredential{SessionCredential::kPlainName, QStringLiteral("token-1")};
        session.identity = AuthIdentity{QStringLiteral("member_01"), QStringLiteral("dara@example.com"), QStringLiteral("Dara")};
        // One day after the fake clock's time, so a session is valid until a test moves the clock
        // beyond that.
        session.expires = clock.now().addDays(1);
    }
    // The origin is shared by the whole process. Without this reset the next user of DezOrigin
    // would point at a server that is gone.
    ~Fixture() { DezOrigin::set(DezOrigin::kDefault); }

    // Builds the gate over a real network client, so a passed request travels to the double. Both
    // hooks capture this and read the flags on each call: a test may flip them while a request
    // runs, but the fixture has to outlive the gate and its requests. The session is handed over
    // by value, so changing it later does not reach a gate already built.
    std::shared_ptr<RaduvideSessionClient> gate(std::optional<DezAccount> account = selected(), bool enrollmentOnly = false)
    {
        RaduvideSessionOptions options;
        options.enrollmentOnly = enrollmentOnly;
        if (useSessionCurrent)
            options.isSessionCurrent = [this] { return sessionCurrent; };
        return std::make_shared<RaduvideSessionClient>(std::move(account), std::make_shared<NetworkHttpClient>(),
                                                       [this] { return allowed; }, session, options);
    }

    // Builds a request the gate accepts as bound to the session: the double's origin and exactly
    // the session's cookie. An empty body means no body and no Content-Type, while "{}" is sent as
    // a real one. Tests that want a refusal alter the result afterwards.
    HttpRequest request(const QString &method, const QString &target, const QString &body = {}) const
    {
        HttpRequest r;
        r.method = method.toLatin1();
        r.url = QUrl(server.origin() + expand(target));
        r.setHeader("Accept", "application/json");
        r.setHeader("Origin", server.origin().toUtf8());
        r.setHeader("Cookie", session.credential.header().toUtf8());
        if (!body.isEmpty()) {
            r.setHeader("Content-Type", "application/json");
            r.body = expand(body).toUtf8();
        }
        return r;
    }

    FakeClock clock;
    ApiServerDouble server;
    bool started = false;
    AuthSession session;
    // The answer of the action hook, which is read at each check. Setting it to false in the
    // middle of a request plays a sign-out or a change of account.
    bool allowed = true;
    // Read once, in gate(), so it has to be set before the gate is built. When false, the gate
    // gets no isSessionCurrent and sessionCurrent has no effect.
    bool useSessionCurrent = false;
    bool sessionCurrent = true;
};
} // namespace

// Qt Test calls the private slots itself. A slot whose name ends in _data fills the table for the
// slot without that ending, which then runs once for each row. Every run builds its own Fixture,
// so rows share no server log, session or flags.
class RaduvideSessionClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requests_data();
    void requests();
    void currentness_data();
    void currentness();
    void answerAfterTheSessionEndedIsDropped_data();
    void answerAfterTheSessionEndedIsDropped();
    void setCookieNeverReachesTheServerClient();
    void connectAsksReadinessFirst_data();
    void connectAsksReadinessFirst();
    void sessionEndingDuringTheProbeStopsTheConnect();
    void dezApiReadsAndWritesThroughTheGate();
    void dezApiPassesRefusalsOnUnchanged_data();
    void dezApiPassesRefusalsOnUnchanged();
    void researchAndUploadsPassTheGate_data();
    void researchAndUploadsPassTheGate();
};

// The rows also fix the order of the checks: first the binding to session and account (409), then
// method and path (403), then the account named in the body (409). Another session's cookie on
// /api/assistant therefore gives kReopen, and acc-2 in a body for /api/accounts/provision gives
// kNotAllowed. Swapping two checks changes which sentence the member sees.
void RaduvideSessionClientTest::requests_data()
{
    QTest::addColumn<QString>("setting"); // "" for the selected account, "none" for no account, "enrol"
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("twist"); // how the request is spoilt on its way to the gate
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("status");

    const QString G = QStringLiteral("GET");
    const QString P = QStringLiteral("POST");
    QTest::newRow("read") << "" << G << "/api/account" << "" << "" << kSent << 200;
    QTest::newRow("read with another session's cookie") << "" << G << "/api/account" << "" << "cookie" << kReopen << 409;
    // The header still holds the right cookie, followed by another. The gate wants the session's
    // cookie alone, not merely among others.
    QTest::newRow("read with a second cookie") << "" << G << "/api/account" << "" << "second cookie" << kReopen << 409;
    QTest::newRow("read with two cookie headers") << "" << G << "/api/account" << "" << "two cookies" << kReopen << 409;
    QTest::newRow("read without cookie") << "" << G << "/api/account" << "" << "no cookie" << kReopen << 409;
    QTest::newRow("read of another origin") << "" << G << "/api/account" << "" << "origin" << kReopen << 409;
    QTest::newRow("read addressed to another host") << "" << G << "/api/account" << "" << "host" << kReopen << 409;
    QTest::newRow("read addressed to its own host") << "" << G << "/api/account" << "" << "own host" << kSent << 200;
    QTest::newRow("read with a fragment") << "" << G << "/api/account#top" << "" << "" << kReopen << 409;
    QTest::newRow("read with user information") << "" << G << "/api/account" << "" << "user" << kReopen << 409;
    QTest::newRow("read of another account") << "" << G << "/api/account?accountId=acc-2" << "" << "" << kReopen << 409;
    QTest::newRow("read of the selected account") << "" << G << "/api/account?accountId=acc-1" << "" << "" << kSent << 200;
    // This path may name an account other than the selected one in its query, where /api/account
    // may not. The request still travels under the selected account's header, as the test body
    // checks.
    QTest::newRow("read of a replacement for another account")
        << "" << G << "/api/accounts/replacement?accountId=$V" << "" << "" << kSent << 200;
    QTest::newRow("read with another account's header") << "" << G << "/api/account" << "" << "header" << kReopen << 409;
    QTest::newRow("read with the account's own header") << "" << G << "/api/account" << "" << "own header" << kSent << 200;
    // Written to the wire as it stands, a value with a line break would become a further header
    // line, here one naming acc-2. Comparing header names alone would not notice it.
    QTest::newRow("read with a header value carrying an account header")
        << "" << G << "/api/account" << "" << "smuggled header" << kReopen << 409;
    // The same with the line break in the name: the part after it would act as a second Cookie
    // header.
    QTest::newRow("read with a header name carrying a cookie")
        << "" << G << "/api/account" << "" << "smuggled cookie" << kReopen << 409;
    QTest::newRow("read of the assistant") << "" << G << "/api/assistant" << "" << "" << kNotAllowed << 403;
    QTest::newRow("binding is told before the path")
        << "" << G << "/api/assistant" << "" << "cookie" << kReopen << 409;
    QTest::newRow("read of the sign-in settings") << "" << G << "/api/mobile/auth-settings" << "" << "" << kNotAllowed << 403;
    // Paths are matched whole. An allowed path does not open what lies below it.
    QTest::newRow("read below an allowed path") << "" << G << "/api/account/x" << "" << "" << kNotAllowed << 403;
    QTest::newRow("read with a failed query rule") << "" << G << "/api/academy?pass=2" << "" << "" << kNotAllowed << 403;
    QTest::newRow("provisioning") << "" << P << "/api/accounts/provision" << "{}" << "" << kNotAllowed << 403;
    QTest::newRow("server sign-out") << "" << P << "/api/auth/sign-out" << "{}" << "" << kNotAllowed << 403;
    QTest::newRow("remote bot command")
        << "" << P << "/api/bots/remote" << R"({"action":"start","id":"$U","confirm":true})" << "" << kNotAllowed << 403;
    QTest::newRow("post naming another account") << "" << P << "/api/billing" << R"({"accountId":"acc-2"})" << ""
                                                 << kAccountChanged << 409;
    QTest::newRow("post naming the account") << "" << P << "/api/billing" << R"({"accountId":"acc-1"})" << "" << kSent
                                             << 200;
    // JSON null counts as naming no account, so nothing has to match.
    QTest::newRow("post naming no account") << "" << P << "/api/billing" << R"({"accountId":null})" << "" << kSent << 200;
    QTest::newRow("path is told before the body's account")
        << "" << P << "/api/accounts/provision" << R"({"accountId":"acc-2"})" << "" << kNotAllowed << 403;
    // The exception for bodies that matches the replacement read: a removal names the account to
    // be removed, which need not be the selected one.
    QTest::newRow("removal of another account")
        << "" << P << "/api/accounts/removal"
        << R"({"ownerId":"member_01","accountId":"$V","requestId":"$U","confirm":true,"review":"ok"})" << "" << kSent
        << 200;
    QTest::newRow("trading post") << "" << P << "/api/trading" << R"({"action":"preview"})" << "" << kSent << 200;
    QTest::newRow("MT5 post outside its rules") << "" << P << "/api/mt5" << R"({"action":"connect"})" << "" << kNotAllowed
                                                << 403;
    // The part of the key after the colon is checked as well: XAU_USD passes and BTC_USD does not,
    // although both ask for chart drawings.
    QTest::newRow("document of a market") << "" << "PUT" << "/api/workspace?key=chart-drawings:XAU_USD"
                                          << R"({"revision":1,"value":{}})" << "" << kSent << 200;
    QTest::newRow("document of another market") << "" << "PUT" << "/api/workspace?key=chart-drawings:BTC_USD"
                                                << R"({"revision":1,"value":{}})" << "" << kNotAllowed << 403;
    // The first key would pass by itself. With two values, the gate and the server might each go
    // by a different one, so a repeated key is refused.
    QTest::newRow("document key given twice") << "" << "PUT" << "/api/workspace?key=preferences&key=secrets"
                                              << R"({"revision":1,"value":{}})" << "" << kNotAllowed << 403;
    QTest::newRow("patch of the account") << "" << "PATCH" << "/api/account" << R"({"name":"Dara"})" << "" << kSent << 200;
    QTest::newRow("patch of billing") << "" << "PATCH" << "/api/billing" << R"({"plan":"x"})" << "" << kNotAllowed << 403;
    QTest::newRow("push removal") << "" << "DELETE" << "/api/activity/push" << R"({"id":"$U"})" << "" << kSent << 200;
    // The body may hold the id and nothing more; one extra field turns the accepted request above
    // into a refusal.
    QTest::newRow("push removal with more") << "" << "DELETE" << "/api/activity/push" << R"({"id":"$U","all":true})" << ""
                                            << kNotAllowed << 403;
    QTest::newRow("other method") << "" << "HEAD" << "/api/account" << "" << "" << kNotAllowed << 403;
    // Method names are case-sensitive in HTTP, so "get" is a different method from GET and is not
    // on the list.
    QTest::newRow("lower-case method") << "" << "get" << "/api/account" << "" << "" << kNotAllowed << 403;
    // The path is allowed, but the account in the body cannot be checked without parsing it. The
    // request ends with a sentence and no HTTP status, and nothing is sent.
    QTest::newRow("body that is not JSON") << "" << P << "/api/billing" << "{oops" << "" << "The request body is not JSON."
                                           << -1;

    // Without a selected account the gate sends no account header, and any account a request names
    // is foreign. Even acc-1, which passes in the rows above, is refused here.
    QTest::newRow("no account: read") << "none" << G << "/api/account" << "" << "" << kSent << 200;
    QTest::newRow("no account: any account header") << "none" << G << "/api/account" << "" << "own header" << kReopen << 409;
    QTest::newRow("no account: any account in the query") << "none" << G << "/api/account?accountId=acc-1" << "" << ""
                                                           << kReopen << 409;
    QTest::newRow("no account: any account in the body") << "none" << P << "/api/billing" << R"({"accountId":"acc-1"})"
                                                         << "" << kAccountChanged << 409;
    QTest::newRow("no account: trading") << "none" << P << "/api/trading" << "{}" << "" << kNotAllowed << 403;

    // With enrollmentOnly set, the list shrinks: reading billing is refused although the path is
    // known, and PATCH on /api/account is refused although a full gate passes it.
    QTest::newRow("enrolment: account") << "enrol" << G << "/api/account" << "" << "" << kSent << 200;
    QTest::newRow("enrolment: billing") << "enrol" << G << "/api/billing" << "" << "" << kNotAllowed << 403;
    QTest::newRow("enrolment: account post") << "enrol" << P << "/api/account" << R"({"name":"Dara"})" << "" << kSent
                                             << 200;
    QTest::newRow("enrolment: account patch") << "enrol" << "PATCH" << "/api/account" << R"({"name":"Dara"})" << ""
                                              << kNotAllowed << 403;
}

// Sends one request per row and compares both the result and the server's log. A refused row must
// leave the log empty, which shows that the refusal came before anything was sent; a passed row
// must leave exactly one entry with the session's cookie.
void RaduvideSessionClientTest::requests()
{
    QFETCH(QString, setting);
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    QFETCH(QString, twist);
    QFETCH(QString, expected);
    QFETCH(int, status);

    Fixture f;
    QVERIFY(f.started);
    // The route is set up for refused rows too. Should the gate let one through, the double
    // answers 200 and the row fails on its text. Query and fragment are cut off, since routes go
    // by path.
    f.server.route(method, QUrl(expand(target)).path(), DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
    // Any setting other than "none" uses the selected account, and "enrol" adds the enrolment
    // limit to it.
    auto gate = setting == u"none" ? f.gate(std::nullopt) : f.gate(selected(), setting == u"enrol");

    HttpRequest r = f.request(method, target, body);
    const QByteArray cookie = f.session.credential.header().toUtf8();
    // Each twist changes one thing in a request that would otherwise be bound correctly, and an
    // empty twist leaves it alone. The "two cookies" case appends a header under a lower-case
    // name, so the gate has to count Cookie headers without regard to case. The "origin" case
    // changes the host and keeps the port.
    if (twist == u"cookie")
        r.setHeader("Cookie", "better-auth.session_token=token-2");
    else if (twist == u"second cookie")
        r.setHeader("Cookie", cookie + "; theme=dark");
    else if (twist == u"two cookies")
        r.headers.append(qMakePair(QByteArray("cookie"), QByteArray("theme=dark")));
    else if (twist == u"no cookie")
        r.headers.removeIf([](const auto &h) { return h.first == "Cookie"; });
    else if (twist == u"origin")
        r.url.setHost(QStringLiteral("localhost"));
    else if (twist == u"host")
        r.setHeader("Host", "localhost");
    else if (twist == u"own host")
        r.setHeader("Host", QUrl(f.server.origin()).authority().toUtf8());
    else if (twist == u"user")
        r.url.setUserName(QStringLiteral("dara"));
    else if (twist == u"header")
        r.setHeader("X-Dez-Account-Id", "acc-2");
    else if (twist == u"own header")
        r.setHeader("X-Dez-Account-Id", "acc-1");
    else if (twist == u"smuggled header")
        r.setHeader("Accept", "application/json\r\nx-dez-account-id: acc-2");
    else if (twist == u"smuggled cookie")
        r.headers.append(qMakePair(QByteArray("X-Trace: 1\r\nCookie"), QByteArray("better-auth.session_token=token-2")));

    const Outcome out = run(gate->send(std::move(r)));
    QCOMPARE(out.text(), expected);
    if (!out.response) {
        QCOMPARE(out.status, status);
        QVERIFY(!out.setupFlag);
        // An error by itself could also come from an answer of the server; the empty log rules
        // that out.
        QVERIFY(f.server.requests().isEmpty());
        return;
    }
    QCOMPARE(out.response->status, status);
    QCOMPARE(f.server.requests().size(), 1);
    const LoggedRequest &sent = f.server.requests().first();
    QCOMPARE(sent.header("Cookie"), cookie);
    // The selected account travels on every request, whatever its path.
    QCOMPARE(sent.header("x-dez-account-id"), setting == u"none" ? QByteArray() : QByteArray("acc-1"));
}

// Shows which hook decides what. A read follows isSessionCurrent if it was given and the action
// hook otherwise, while a write follows the action hook. With the action hook at false and
// sessionCurrent at 1, the GET is therefore sent and the POST is refused.
void RaduvideSessionClientTest::currentness_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("actionHook");
    QTest::addColumn<int>("sessionCurrent"); // -1 when the hook is not given
    QTest::addColumn<QString>("state");      // "", "closed" or "expired"
    QTest::addColumn<bool>("sent");

    QTest::newRow("read") << "GET" << true << -1 << "" << true;
    QTest::newRow("read without the action hook's consent") << "GET" << false << -1 << "" << false;
    QTest::newRow("read of a current session that may not act") << "GET" << false << 1 << "" << true;
    QTest::newRow("write of a current session that may not act") << "POST" << false << 1 << "" << false;
    QTest::newRow("read of a session no longer current") << "GET" << true << 0 << "" << false;
    QTest::newRow("read after close") << "GET" << true << 1 << "closed" << false;
    QTest::newRow("read of an expired session") << "GET" << true << 1 << "expired" << false;
    QTest::newRow("write of an expired session") << "POST" << true << -1 << "expired" << false;
}

// No route is set up, because any answer counts as sent here, whatever its status. The log size
// then confirms that the request did or did not leave.
void RaduvideSessionClientTest::currentness()
{
    QFETCH(QString, method);
    QFETCH(bool, actionHook);
    QFETCH(int, sessionCurrent);
    QFETCH(QString, state);
    QFETCH(bool, sent);

    Fixture f;
    QVERIFY(f.started);
    f.allowed = actionHook;
    f.useSessionCurrent = sessionCurrent >= 0;
    // A value of -1 gives false as well, but in that case the gate has no such hook and the flag
    // is not read.
    f.sessionCurrent = sessionCurrent == 1;
    auto gate = f.gate();
    if (state == u"closed")
        gate->close();
    // Two days, one more than the session lasts. The gate is already built, so this checks that
    // expiry is judged at the time of sending and not at construction.
    if (state == u"expired")
        f.clock.advance(2LL * 86400 * 1000);

    const Outcome out = run(gate->send(f.request(method, QStringLiteral("/api/account"),
                                                 method == u"POST" ? QStringLiteral("{}") : QString())));
    QCOMPARE(out.text(), sent ? kSent : kReopen);
    QCOMPARE(f.server.requests().size(), sent ? 1 : 0);
    // current() asks the action hook and not isSessionCurrent, so it can differ from what a read
    // does: with the action hook at false and sessionCurrent at 1, the read is sent while
    // current() is false.
    QCOMPARE(gate->current(), actionHook && state.isEmpty());
}

// The change comes after the request has reached the server. A read then ends with 409. A write
// ends with status 0, which sets it apart from a refusal: the server may have carried it out, and
// the sentence asks the member to check.
void RaduvideSessionClientTest::answerAfterTheSessionEndedIsDropped_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("readsStayCurrent"); // the host still deems the session current
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("status");

    QTest::newRow("read") << "GET" << false << kSessionChanged << 409;
    QTest::newRow("write") << "POST" << false << kSessionChanged << 0;
    QTest::newRow("read of a session still current") << "GET" << true << kSent << 200;
    // A session that is still current does not save the answer to a write, because writes go by
    // the action hook after sending just as they do before it.
    QTest::newRow("write of a session still current") << "POST" << true << kSessionChanged << 0;
}

// Holds the answer back in the double, ends the session, then releases it. This exercises the
// check the gate makes after the answer arrives, apart from the one before sending.
void RaduvideSessionClientTest::answerAfterTheSessionEndedIsDropped()
{
    QFETCH(QString, method);
    QFETCH(bool, readsStayCurrent);
    QFETCH(QString, expected);
    QFETCH(int, status);

    Fixture f;
    QVERIFY(f.started);
    f.useSessionCurrent = true;
    f.server.route(method, QStringLiteral("/api/account"),
                   DoubleReply::json(QJsonObject{{QStringLiteral("balance"), 1200}}).held());
    auto gate = f.gate();
    Running running(gate->send(f.request(method, QStringLiteral("/api/account"),
                                         method == u"POST" ? QStringLiteral(R"({"name":"Dara"})") : QString())));
    // Wait until the double holds the request before changing the flags. If they changed earlier,
    // the check before sending would refuse with kReopen and the later check would not be reached.
    QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
    // Signed out, or another account selected, while the answer was on its way.
    f.allowed = false;
    f.sessionCurrent = readsStayCurrent;
    QVERIFY(f.server.releaseOne());
    QVERIFY(running.finish());
    QCOMPARE(running.out->text(), expected);
    if (running.out->response)
        QCOMPARE(running.out->response->status, status);
    else
        QCOMPARE(running.out->status, status);
}

// The gate removes Set-Cookie and leaves other headers alone; X-Request-Id is there to show that
// the headers are not dropped as a whole.
void RaduvideSessionClientTest::setCookieNeverReachesTheServerClient()
{
    Fixture f;
    QVERIFY(f.started);
    f.server.route(QStringLiteral("GET"), QStringLiteral("/api/account"),
                   DoubleReply::json(QJsonObject{})
                       .header("Set-Cookie", "better-auth.session_token=token-2; Path=/; HttpOnly; Secure")
                       .header("X-Request-Id", "r-1"));
    auto gate = f.gate();
    const Outcome out = run(gate->send(f.request(QStringLiteral("GET"), QStringLiteral("/api/account"))));
    QVERIFY(out.response);
    QVERIFY(out.response->values("set-cookie").isEmpty());
    QCOMPARE(out.response->header("x-request-id"), QByteArray("r-1"));
}

// Each row starts from readyProbe(). The changes column holds either a JSON object, whose fields
// replace or extend that answer, or a bare number, which moves serverTime by so many milliseconds.
void RaduvideSessionClientTest::connectAsksReadinessFirst_data()
{
    QTest::addColumn<QString>("changes"); // JSON merged into a ready answer
    QTest::addColumn<int>("probeStatus");
    QTest::addColumn<QByteArray>("raw"); // a body of its own instead of the answer
    QTest::addColumn<bool>("sent");

    QTest::newRow("ready") << "{}" << 200 << QByteArray() << true;
    QTest::newRow("a set-up under way") << R"({"setupState":"pending"})" << 200 << QByteArray() << false;
    // A cancelled set-up needs setupCanRetry to be true. When the field is missing, as two rows
    // further down, it counts as false.
    QTest::newRow("a cancelled set-up that may retry") << R"({"setupState":"cancelled","setupCanRetry":true})" << 200
                                                       << QByteArray() << true;
    QTest::newRow("a cancelled set-up that may not retry") << R"({"setupState":"cancelled"})" << 200 << QByteArray()
                                                           << false;
    // Null means no connection, the same as a missing field. An empty object already counts as a
    // connection, so the next row is refused.
    QTest::newRow("no connection yet") << R"({"connection":null,"setupState":null})" << 200 << QByteArray() << true;
    QTest::newRow("already connected") << R"({"connection":{}})" << 200 << QByteArray() << false;
    QTest::newRow("another login") << R"({"login":"5100124"})" << 200 << QByteArray() << false;
    QTest::newRow("another broker") << R"({"broker":"Other"})" << 200 << QByteArray() << false;
    QTest::newRow("service not ready") << R"({"serviceReady":false})" << 200 << QByteArray() << false;
    QTest::newRow("set-up not open") << R"({"setupAvailability":"paused"})" << 200 << QByteArray() << false;
    // The window of 30000 ms excludes its edge: a difference of 29999 passes and 30000 is refused,
    // and it applies to a server clock that is behind as well as ahead.
    QTest::newRow("server time 29999 ms ahead") << "29999" << 200 << QByteArray() << true;
    QTest::newRow("server time 30000 ms ahead") << "30000" << 200 << QByteArray() << false;
    QTest::newRow("server time 30000 ms behind") << "-30000" << 200 << QByteArray() << false;
    QTest::newRow("server time as text") << R"({"serverTime":"now"})" << 200 << QByteArray() << false;
    // The lowest 64-bit integer. Subtracting it from the current time, or taking its absolute
    // value, overflows a qint64, so a difference worked out without care could seem to lie inside
    // the window.
    QTest::newRow("server time at the integer limit") << R"({"serverTime":-9223372036854775808})" << 200 << QByteArray()
                                                      << false;
    // The body is a ready answer, so the status alone has to stop the connect.
    QTest::newRow("refused probe") << "{}" << 503 << QByteArray() << false;
    QTest::newRow("probe not JSON") << "{}" << 200 << QByteArray("<html>") << false;
    // The padding makes a body of 70010 bytes, above kSetupProbeMaxBytes (65536).
    QTest::newRow("probe too large") << "{}" << 200 << QByteArray("{\"pad\":\"" + QByteArray(70000, 'x') + "\"}") << false;
}

// One connect given to the gate becomes up to two requests: a GET of /api/mt5 made by the gate
// itself, and the POST only if that answer says ready. The log has to show them in this order.
void RaduvideSessionClientTest::connectAsksReadinessFirst()
{
    QFETCH(QString, changes);
    QFETCH(int, probeStatus);
    QFETCH(QByteArray, raw);
    QFETCH(bool, sent);

    Fixture f;
    QVERIFY(f.started);
    const DezAccount account = selected();
    QJsonObject probe = readyProbe(account);
    bool shift = false;
    // The conversion succeeds only if the whole text is a number, so "29999" takes the branch for
    // the clock and "{}" the one for JSON fields.
    const qint64 skew = changes.toLongLong(&shift);
    if (shift) {
        probe.insert(QStringLiteral("serverTime"), DezClock::nowMillis() + skew);
    } else {
        const QJsonObject extra = QJsonDocument::fromJson(changes.toUtf8()).object();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            probe.insert(it.key(), it.value());
    }
    f.server.route(QStringLiteral("GET"), QStringLiteral("/api/mt5"),
                   raw.isEmpty() ? DoubleReply::json(probe, probeStatus)
                                 : DoubleReply::text(raw, probeStatus, "application/json"));
    f.server.route(QStringLiteral("POST"), QStringLiteral("/api/mt5"), DoubleReply::json(QJsonObject{{"queued", true}}));
    auto gate = f.gate(account);
    const QString body = QString::fromUtf8(QJsonDocument(connectBody(account)).toJson(QJsonDocument::Compact));
    const Outcome out = run(gate->send(f.request(QStringLiteral("POST"), QStringLiteral("/api/mt5"), body)));

    const QList<LoggedRequest> log = f.server.requests();
    QVERIFY(!log.isEmpty());
    // The gate builds this request itself, so it has to add the cookie, origin and account header
    // on its own; none of them come from the test's request for the GET.
    const LoggedRequest &asked = log.first();
    QCOMPARE(asked.method, QStringLiteral("GET"));
    QCOMPARE(asked.header("Accept"), QByteArray("application/json"));
    QCOMPARE(asked.header("Cookie"), f.session.credential.header().toUtf8());
    QCOMPARE(asked.header("Origin"), f.server.origin().toUtf8());
    QCOMPARE(asked.header("x-dez-account-id"), QByteArray("acc-1"));
    if (sent) {
        QCOMPARE(out.text(), kSent);
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[1].method, QStringLiteral("POST"));
    } else {
        // Whatever is wrong with the probe, be it a field, the status, the size or the format, the
        // caller gets the same sentence, 409 and the setup flag. The single log entry is the
        // probe, so the password in the connect body was not sent.
        QCOMPARE(out.text(), kSetup);
        QCOMPARE(out.status, 409);
        QVERIFY(out.setupFlag);
        QCOMPARE(log.size(), 1);
    }
}

// The session ends between the check before the probe and the sending of the POST. A ready answer
// is not enough by then: the connect is stopped and reported as set-up not confirmed, not as
// kReopen or kSessionChanged.
void RaduvideSessionClientTest::sessionEndingDuringTheProbeStopsTheConnect()
{
    Fixture f;
    QVERIFY(f.started);
    const DezAccount account = selected();
    const QJsonObject probe = readyProbe(account);
    f.server.route(QStringLiteral("GET"), QStringLiteral("/api/mt5"), [&f, probe](const LoggedRequest &) {
        f.allowed = false; // the member signs out while the server is asked
        return DoubleReply::json(probe);
    });
    auto gate = f.gate(account);
    const QString body = QString::fromUtf8(QJsonDocument(connectBody(account)).toJson(QJsonDocument::Compact));
    const Outcome out = run(gate->send(f.request(QStringLiteral("POST"), QStringLiteral("/api/mt5"), body)));
    QCOMPARE(out.text(), kSetup);
    QVERIFY(out.setupFlag);
    QCOMPARE(f.server.count(QStringLiteral("POST"), QStringLiteral("/api/mt5")), 0);
}

namespace {
// Puts a DezApi on top of the gate with the same origin, cookie, expiry and account id as the
// gate. They have to agree, because the gate compares what the DezApi sends with its own session.
// The action hook refers to the fixture, so the fixture has to outlive the returned object.
std::unique_ptr<DezApi> workspaceApi(Fixture &f, std::shared_ptr<RaduvideSessionClient> gate)
{
    DezApiOptions options;
    options.origin = f.server.origin();
    options.tradingVault = std::make_shared<MemoryVault>();
    options.actionAllowed = [&f]() -> std::optional<bool> { return f.allowed; };
    auto api = std::make_unique<DezApi>(std::move(gate), std::make_shared<MemoryVault>(), std::move(options));
    api->setSession(std::make_shared<const DezSession>(
        DezSession{f.session.credential.name, f.session.credential.value, f.session.expires}));
    // Has to be the id of selected(). With another id the gate refuses reads with kReopen, which
    // the "switch" case uses on purpose.
    api->setAccountId(QStringLiteral("acc-1"));
    return api;
}

// Holds one of the two after a call: answer if the task returned, error if it threw a DezApiError.
struct ApiOutcome {
    std::optional<QJsonObject> answer;
    std::optional<DezApiError> error;
};

// Runs the task to its end, for at most 5000 ms. Exceptions other than DezApiError are not caught
// and go on to the test.
ApiOutcome runApi(QCoro::Task<QJsonObject> task)
{
    ApiOutcome out;
    try {
        out.answer = runTask(std::move(task), 5000);
    } catch (const DezApiError &e) {
        out.error = e;
    }
    return out;
}
} // namespace

// Sends a read and then a write through both layers. The read's reply offers token-2, so the write
// that follows shows whether the new cookie was picked up on the way.
void RaduvideSessionClientTest::dezApiReadsAndWritesThroughTheGate()
{
    Fixture f;
    QVERIFY(f.started);
    f.server.route(QStringLiteral("GET"), QStringLiteral("/api/accounts/setup"),
                   DoubleReply::json(QJsonObject{{QStringLiteral("step"), QStringLiteral("connect")}})
                       .header("Set-Cookie", "better-auth.session_token=token-2; Path=/; HttpOnly; Secure; Max-Age=3600"));
    f.server.route(QStringLiteral("PATCH"), QStringLiteral("/api/account"),
                   DoubleReply::json(QJsonObject{{QStringLiteral("saved"), true}}));
    auto api = workspaceApi(f, f.gate());
    // Taken before the read, so that the comparison after it would reveal a session replaced by
    // the Set-Cookie header.
    const auto sessionBefore = api->session();

    const ApiOutcome read = runApi(api->get(QStringLiteral("/api/accounts/setup")));
    QVERIFY(!read.error);
    QCOMPARE(read.answer->value(QStringLiteral("step")).toString(), QStringLiteral("connect"));
    // The gate kept the server's new cookie from the server client.
    QCOMPARE(api->session(), sessionBefore);

    const ApiOutcome write = runApi(api->patch(QStringLiteral("/api/account"), QJsonObject{{"name", "Dara"}}));
    QVERIFY(!write.error);
    QVERIFY(write.answer->value(QStringLiteral("saved")).toBool());

    QCOMPARE(f.server.requests().size(), 2);
    // The write was sent after the reply that offered token-2, and it still has to carry token-1.
    // If either layer had taken the new cookie, this loop would fail on the second request.
    for (const LoggedRequest &sent : f.server.requests()) {
        QCOMPARE(sent.header("Cookie"), QByteArray("better-auth.session_token=token-1"));
        QCOMPARE(sent.header("x-dez-account-id"), QByteArray("acc-1"));
    }
    QCOMPARE(f.server.requests().last().json().value(QStringLiteral("name")).toString(), QStringLiteral("Dara"));
}

// A refusal raised by the gate has to come out of the DezApi with its sentence and status intact,
// without being reworded as a network or server error.
void RaduvideSessionClientTest::dezApiPassesRefusalsOnUnchanged_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("status");

    QTest::newRow("read of another account") << "switch" << kReopen << 409;
    QTest::newRow("provisioning") << "provision" << kNotAllowed << 403;
    QTest::newRow("assistant") << "assistant" << kNotAllowed << 403;
}

void RaduvideSessionClientTest::dezApiPassesRefusalsOnUnchanged()
{
    QFETCH(QString, request);
    QFETCH(QString, expected);
    QFETCH(int, status);

    Fixture f;
    QVERIFY(f.started);
    auto api = workspaceApi(f, f.gate());
    ApiOutcome out;
    if (request == u"switch") {
        // The server client moved on to another account; the gate still serves the first one.
        api->setAccountId(QStringLiteral("acc-2"));
        out = runApi(api->get(QStringLiteral("/api/accounts/setup")));
    } else if (request == u"provision") {
        out = runApi(api->post(QStringLiteral("/api/accounts/provision"), QJsonObject{{"broker", "Exness"}}));
    } else {
        out = runApi(api->get(QStringLiteral("/api/assistant")));
    }
    // Checked before the error is read, since the two lines below reach into the optional.
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), expected);
    QCOMPARE(out.error->status(), status);
    QVERIFY(f.server.requests().isEmpty());
}

// An empty expected text means success. The sent column counts what reached the server even if the
// call failed: research stopped mid-stream counts 1, while a call refused beforehand counts 0.
void RaduvideSessionClientTest::researchAndUploadsPassTheGate_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("when"); // when the member signed out or chose another account
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("sent");

    QTest::newRow("research, still current") << "research" << "never" << QString() << 1;
    QTest::newRow("upload, still current") << "upload" << "never" << QString() << 1;
    QTest::newRow("research after the change") << "research" << "before" << kReopen << 0;
    QTest::newRow("upload after the change") << "upload" << "before" << kReopen << 0;
    QTest::newRow("research changed mid-stream") << "research" << "during" << kSessionChanged << 1;
}

// Covers the two calls that are not plain JSON exchanges, a streamed answer and an upload of
// bytes, and checks that the gate's rules hold for them too.
void RaduvideSessionClientTest::researchAndUploadsPassTheGate()
{
    QFETCH(QString, request);
    QFETCH(QString, when);
    QFETCH(QString, expected);
    QFETCH(int, sent);

    Fixture f;
    QVERIFY(f.started);
    // Inside a raw string \n would be two characters, so the line end comes from an ordinary
    // literal joined to it. In NDJSON it marks where one object ends.
    const QByteArray progress = R"({"type":"progress","step":"one"})" "\n";
    const QByteArray result = R"({"type":"result","result":{"score":3}})" "\n";
    // Progress and result come as two pieces. The progress callback can clear allowed after the
    // first one, and the result then arrives for a session that is no longer current.
    f.server.streamRoute(QStringLiteral("POST"), QStringLiteral("/api/mobile/research"),
                         StreamReply::ndjson({{0, progress}, {300, result}}));
    f.server.route(QStringLiteral("PUT"), QStringLiteral("/api/chat/media"),
                   DoubleReply::json(QJsonObject{{QStringLiteral("etag"), QStringLiteral("e-1")}}));
    auto api = workspaceApi(f, f.gate());
    // Set after the gate has been built, which works because its hook reads the flag on each call.
    // In the "before" rows the first check already finds it false.
    f.allowed = when != u"before";

    ApiOutcome out;
    if (request == u"research") {
        // In the "during" row the callback itself ends the session, so the change is certain to
        // fall after the stream has begun and before the result has been taken.
        out = runApi(api->research(QJsonObject{{QStringLiteral("strategy"), QStringLiteral("breakout")}},
                                   [&f, when](const QJsonObject &) {
                                       if (when == u"during")
                                           f.allowed = false;
                                   }));
    } else {
        out = runApi(api->uploadChatPart(QStringLiteral("u1"), QStringLiteral("1"), "bytes"));
    }
    if (expected.isEmpty()) {
        QVERIFY2(!out.error, qPrintable(out.error ? out.error->message() : QString()));
        QVERIFY(out.answer);
    } else {
        QVERIFY(out.error);
        QCOMPARE(out.error->message(), expected);
    }
    // The double logs streamed routes apart from ordinary ones, so the log to look at depends on
    // the call.
    const auto &logged = request == u"research" ? f.server.streamed() : f.server.requests();
    QCOMPARE(logged.size(), sent);
    for (const LoggedRequest &one : logged)
        QCOMPARE(one.header("x-dez-account-id"), QByteArray("acc-1"));
}

// The class with Q_OBJECT is declared in a .cpp file, so the code moc generates for it has to be
// included here, after the class. Without it the slots could not be found and the program would
// not link.
DEZ_TEST_GUILESS_MAIN(RaduvideSessionClientTest)
#include "raduvide_session_client_test.moc"
