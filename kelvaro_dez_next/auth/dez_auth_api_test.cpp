/*
 * Runs the sign-in client against a server double and checks both what it returns and what it
 * sends. init() builds the whole chain anew for each test, from the clock and the server up to the
 * client. A test then prepares the server's behaviour through auth->settings, extra members or
 * routeOnce(), runs a coroutine to its end with runTask() or failureOf(), and often reads the
 * request log to see which calls went out. Failures are compared as sentences, so their wording is
 * under test as well.
 */
#include "kelvaro_dez_next/auth/dez_auth_api.h"

#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/auth/early_reads.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/dez_session.h"
#include "platform/dez_origin.h"
#include "testing/routes/auth_routes.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Expiries are counted from this moment: the routes open sessions for 7 days, and the client
// accepts at most 8.
const QDateTime kNow(QDate(2026, 3, 9), QTime(0, 5), Qt::UTC);
const QString kNoSession = QStringLiteral("No secure session was returned. Verify your email, then sign in again.");
const QString kUnverified = QStringLiteral("Sign in again with a verified email address.");
const QString kIdentity = QStringLiteral("The session identity could not be verified. Sign in again.");

// The mixed-case address shows where the client ignores case and where it keeps the server's
// spelling. The last field lets the member sign in; serverRefusals() sets it to false and gets a
// 403.
AuthMember dara()
{
    return AuthMember{QStringLiteral("member-1"), QStringLiteral("Dara@Example.com"), QStringLiteral("pass word"),
                      QStringLiteral("Dara"), true};
}

// An empty result means that the task ended without failure; its value is dropped. A FormatError
// gets a prefix that tells it apart from an AuthFailure, and it leaves *status untouched. Other
// exceptions pass through to the test.
template<typename T>
QString failureOf(QCoro::Task<T> task, int *status = nullptr)
{
    try {
        runTask(std::move(task));
    } catch (const AuthFailure &e) {
        if (status)
            *status = e.status();
        return e.sentence();
    } catch (const FormatError &e) {
        return QStringLiteral("format: ") + e.sentence();
    }
    return {};
}

QJsonObject edit(QJsonObject answer, const QString &part, const QString &key, const QJsonValue &value)
{
    // toObject() hands out a copy, so the changed part has to be put back below. An undefined
    // value removes the key, which makes the rows for missing fields possible.
    QJsonObject inner = answer.value(part).toObject();
    if (value.isUndefined())
        inner.remove(key);
    else
        inner.insert(key, value);
    answer.insert(part, inner);
    return answer;
}
} // namespace

class DezAuthApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // The objects build on one another: auth on server, reads on net, transport on reads and api
    // on transport. A new member has to respect that order here, in init() and, reversed, in
    // cleanup().
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<AuthRoutes> auth;
    std::unique_ptr<NetworkHttpClient> net;
    std::unique_ptr<EarlyReads> reads;
    std::unique_ptr<DezTransport> transport;
    std::unique_ptr<DezAuthApi> api;

    // Builds a record without any sign-in, so nothing has told the routes of its token. verify()
    // uses its cookie, e-mail and id; the expiry given here is not looked at.
    AuthSession sessionOf(const QString &id, const QString &token = QStringLiteral("tok"))
    {
        return AuthSession{SessionCredential{auth->cookieName, token},
                           AuthIdentity{id, QStringLiteral("dara@example.com"), QString()}, kNow.addDays(1)};
    }

private Q_SLOTS:
    void init()
    {
        DezClock::reset();
        clock = std::make_unique<FakeClock>(kNow);
        server = std::make_unique<ServerDouble>();
        // If the server does not start, QVERIFY returns from init() here and Qt Test skips the
        // test function, so the pointers that are still null are not used.
        QVERIFY(server->start());
        // The client names paths without a host, so the origin must point at the double before the
        // first request.
        DezOrigin::set(server->origin());
        auth = std::make_unique<AuthRoutes>(*server);
        auth->addMember(dara());
        net = std::make_unique<NetworkHttpClient>();
        reads = std::make_unique<EarlyReads>(*net);
        transport = std::make_unique<DezTransport>(*reads);
        api = std::make_unique<DezAuthApi>(*transport);
    }
    void cleanup()
    {
        // Users go first: api keeps the address of transport, so it must not outlive it, and the
        // rest of the chain is taken down in the same direction.
        api.reset();
        transport.reset();
        reads.reset();
        net.reset();
        auth.reset();
        server.reset();
        clock.reset();
    }

    void settings()
    {
        QCOMPARE(runTask(api->settings()), (AuthSettings{false, true, true}));
        // The client checks this flag but does not keep it; taking it away shows that it is still
        // required.
        auth->settings.remove(QStringLiteral("emailVerificationRequired"));
        QCOMPARE(failureOf(api->settings()), QStringLiteral("format: Invalid authentication settings"));
        // Put back first, so that the next failure can come from the text "yes" alone.
        auth->settings.insert(QStringLiteral("emailVerificationRequired"), true);
        auth->settings.insert(QStringLiteral("recoveryAvailable"), QStringLiteral("yes"));
        QCOMPARE(failureOf(api->settings()), QStringLiteral("format: Invalid authentication settings"));
        QVERIFY(!server->requests().first().hasHeader("cookie"));
    }

    void signInOpensAVerifiedSession()
    {
        const auto session = runTask(api->authenticate(QString(), QStringLiteral("  dara@EXAMPLE.com "), std::nullopt,
                                                       QStringLiteral("pass word")));
        QVERIFY(session);
        QCOMPARE(session->credential.name, QStringLiteral("__Secure-better-auth.session_token"));
        QVERIFY(auth->sessionOpen(session->credential.value));
        QCOMPARE(session->identity.id, QStringLiteral("member-1"));
        QCOMPARE(session->identity.email, QStringLiteral("Dara@Example.com")); // as the server wrote it
        QCOMPARE(session->identity.name, QStringLiteral("Dara"));
        QCOMPARE(session->expires, kNow.addDays(7));
        QVERIFY(session->valid());

        const QList<LoggedRequest> log = server->requests();
        // One sign-in makes two calls: the password first, then the check of the cookie it
        // brought.
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].body, QByteArray(R"({"email":"dara@EXAMPLE.com","password":"pass word","rememberMe":true})"));
        // An empty captcha must leave the header out, not send it empty.
        QVERIFY(!log[0].hasHeader("x-captcha-response"));
        QCOMPARE(log[1].path, QStringLiteral("/api/auth/get-session"));
        QCOMPARE(log[1].header("cookie"), session->credential.header().toUtf8());
    }

    void signUpSendsTheTrimmedName()
    {
        // With verification required the routes refuse a sign-in without a challenge; here one is
        // given, and its header is checked at the end.
        auth->settings.insert(QStringLiteral("verificationRequired"), true);
        const auto session = runTask(api->authenticate(QStringLiteral("solved-challenge"), QStringLiteral("new@example.com"),
                                                       QStringLiteral("  New Member "), QStringLiteral("pw")));
        QVERIFY(session);
        QCOMPARE(session->identity.name, QStringLiteral("New Member"));
        const LoggedRequest signUp = server->requests().first();
        QCOMPARE(signUp.path, QStringLiteral("/api/auth/sign-up/email"));
        QCOMPARE(signUp.body,
                 QByteArray(R"({"email":"new@example.com","password":"pw","rememberMe":true,"name":"New Member"})"));
        QCOMPARE(signUp.header("x-captcha-response"), QByteArrayLiteral("solved-challenge"));
    }

    void signUpAwaitingTheEmailedLinkGivesNoSession()
    {
        // The answer carries a cookie on purpose: without the early return the client would go on
        // to check it. The count of 0 below shows that it does not.
        server->routeOnce(QStringLiteral("POST"), QStringLiteral("/api/auth/sign-up/email"),
                          DoubleReply::json(QJsonObject{{"verificationRequired", true}})
                              .header("Set-Cookie", AuthRoutes::setCookie(auth->cookieName, "early", auth->cookieAttributes)));
        QVERIFY(!runTask(api->authenticate(QString(), QStringLiteral("new@example.com"), QStringLiteral("New"),
                                           QStringLiteral("pw"))));
        QCOMPARE(server->count(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session")), 0);
    }

    void signInRefusals_data()
    {
        QTest::addColumn<QByteArray>("setCookie"); // empty: the answer sets none
        QTest::addColumn<QString>("failure");
        const QByteArray name = "__Secure-better-auth.session_token=abc";
        QTest::newRow("no cookie") << QByteArray() << kNoSession;
        QTest::newRow("only other cookies") << QByteArray("theme=dark; Path=/") << kNoSession;
        QTest::newRow("cookie without Secure") << name + "; Path=/; HttpOnly"
                                               << QStringLiteral("format: Invalid session cookie");
        // Both cookies stand in one header value, split by a comma, and the one without the
        // __Secure- prefix counts as a session cookie too.
        QTest::newRow("two session cookies")
            << name + "; Path=/; HttpOnly; Secure, better-auth.session_token=def; Path=/; HttpOnly; Secure"
            << QStringLiteral("format: Invalid session cookie");
    }
    void signInRefusals()
    {
        QFETCH(QByteArray, setCookie);
        QFETCH(QString, failure);
        DoubleReply reply = DoubleReply::json(QJsonObject{{"redirect", false}});
        if (!setCookie.isEmpty())
            reply.header("Set-Cookie", setCookie);
        server->routeOnce(QStringLiteral("POST"), QStringLiteral("/api/auth/sign-in/email"), reply);
        // The start value differs from the 0 expected here, so a 0 afterwards proves that an
        // AuthFailure set it. Format failures leave it at -1, hence the condition below.
        int status = -1;
        QCOMPARE(failureOf(api->authenticate(QString(), QStringLiteral("dara@example.com"), std::nullopt,
                                             QStringLiteral("pass word")),
                           &status),
                 failure);
        if (!failure.startsWith(u"format"))
            QCOMPARE(status, 0);
        QCOMPARE(server->count(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session")), 0);
    }

    void serverRefusals()
    {
        int status = 0;
        QCOMPARE(failureOf(api->authenticate(QString(), QStringLiteral("dara@example.com"), std::nullopt,
                                             QStringLiteral("wrong")),
                           &status),
                 QStringLiteral("The email or password was not accepted."));
        QCOMPARE(status, 401);
        auth->addMember(AuthMember{QStringLiteral("member-2"), QStringLiteral("late@example.com"), QStringLiteral("pw"),
                                   QString(), false});
        QCOMPARE(failureOf(api->authenticate(QString(), QStringLiteral("late@example.com"), std::nullopt,
                                             QStringLiteral("pw")),
                           &status),
                 QStringLiteral("Verify your email before signing in. Open the link in your inbox, then return here."));
        QCOMPARE(status, 403);
        // Dara's password is right this time; the empty captcha is what the server refuses.
        auth->settings.insert(QStringLiteral("verificationRequired"), true);
        QCOMPARE(failureOf(api->authenticate(QString(), QStringLiteral("dara@example.com"), std::nullopt,
                                             QStringLiteral("pass word"))),
                 QStringLiteral("Complete a fresh security verification and try again."));
    }

    void sessionCheck_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("memberId");
        // Empty when the check must pass; the name column is compared in those rows alone.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("name");
        const QString id = QStringLiteral("member-1");
        AuthMember member = dara();
        // sessionOf() uses this spelling, so the good answer matches it letter for letter and the
        // row on case tests that rule by itself.
        member.email = QStringLiteral("dara@example.com");
        const QJsonObject good = AuthRoutes::sessionAnswer(member, QStringLiteral("tok"), kNow.addDays(7));
        const QString u = QStringLiteral("user");
        const QString s = QStringLiteral("session");
        QTest::newRow("confirmed") << good << id << QString() << QStringLiteral("Dara");
        QTest::newRow("e-mail differs in case only")
            << edit(good, u, "email", "DARA@example.COM") << id << QString() << QStringLiteral("Dara");
        QTest::newRow("e-mail not verified") << edit(good, u, "emailVerified", false) << id << kUnverified << QString();
        QTest::newRow("e-mail verified missing") << edit(good, u, "emailVerified", QJsonValue::Undefined) << id
                                                 << kUnverified << QString();
        QTest::newRow("e-mail verified as text") << edit(good, u, "emailVerified", "true") << id << kUnverified << QString();
        QTest::newRow("no user") << QJsonObject{{s, good.value(s)}} << id << kUnverified << QString();
        // The wrong type fails the first stage of the check and gives kUnverified; "soon" further
        // down is text, passes that stage and fails as a date with kIdentity.
        QTest::newRow("expiry not text") << edit(good, s, "expiresAt", 1773000000) << id << kUnverified << QString();
        QTest::newRow("another e-mail") << edit(good, u, "email", "mara@example.com") << id << kIdentity << QString();
        // Both ids change together, so the answer agrees with itself and the id of the known
        // session is what refuses it.
        QTest::newRow("foreign member")
            << edit(edit(good, u, "id", "member-2"), s, "userId", "member-2") << id << kIdentity << QString();
        QTest::newRow("session of another member") << edit(good, s, "userId", "member-2") << id << kIdentity << QString();
        const QString long128(128, u'm');
        const QString long129(129, u'm');
        // The long id stands in the user, the session and the known record alike, which leaves the
        // length as the one thing that decides between 128 and 129.
        QTest::newRow("id of 128") << edit(edit(good, u, "id", long128), s, "userId", long128) << long128 << QString()
                                   << QStringLiteral("Dara");
        QTest::newRow("id of 129") << edit(edit(good, u, "id", long129), s, "userId", long129) << long129 << kIdentity
                                   << QString();
        QTest::newRow("expiry exactly 8 days ahead") << edit(good, s, "expiresAt", isoUtcMillis(kNow.addDays(8))) << id
                                                     << QString() << QStringLiteral("Dara");
        // 8 days are 691200 seconds, the last accepted moment; 691201 is one too far.
        QTest::newRow("expiry a second later") << edit(good, s, "expiresAt", isoUtcMillis(kNow.addSecs(691201))) << id
                                               << kIdentity << QString();
        QTest::newRow("expiry past") << edit(good, s, "expiresAt", isoUtcMillis(kNow.addSecs(-1))) << id << kIdentity
                                     << QString();
        QTest::newRow("expiry unreadable") << edit(good, s, "expiresAt", "soon") << id << kIdentity << QString();
        // A long or unusable name does not refuse the session: it is cut to 100 characters or left
        // empty.
        QTest::newRow("name of 150") << edit(good, u, "name", QString(150, u'n')) << id << QString() << QString(100, u'n');
        QTest::newRow("name a number") << edit(good, u, "name", 7) << id << QString() << QString();
    }
    void sessionCheck()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, memberId);
        QFETCH(QString, failure);
        QFETCH(QString, name);
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session"), DoubleReply::json(answer));
        const AuthSession known = sessionOf(memberId);
        int status = 0;
        QCOMPARE(failureOf(api->verify(known), &status), failure);
        if (!failure.isEmpty()) {
            QCOMPARE(status, 401);
            return;
        }
        // The first verify() used up its route and failureOf() dropped the record, so the same
        // answer is set once more to look at the fields.
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session"), DoubleReply::json(answer));
        const AuthSession checked = runTask(api->verify(known));
        QCOMPARE(checked.credential, known.credential);
        QCOMPARE(checked.identity.id, memberId);
        QCOMPARE(checked.identity.name, name);
        QCOMPARE(checked.expires, parseIsoDateTime(answer.value("session").toObject().value("expiresAt").toString()));
    }

    void expiryWindowFollowsTheServerClock()
    {
        // The device clock is a day behind the server: 8 days from the device is 7 from the server.
        DezClock::observe(QString::fromLatin1(ServerDouble::httpDate(kNow.addDays(1))), kNow);
        AuthMember member = dara();
        member.email = QStringLiteral("dara@example.com");
        // Nine days from the fake clock would be over the limit, but from the observed server time
        // it is exactly eight, the last accepted moment.
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session"),
                          DoubleReply::json(AuthRoutes::sessionAnswer(member, "tok", kNow.addDays(9))));
        QCOMPARE(runTask(api->verify(sessionOf(QStringLiteral("member-1")))).expires, kNow.addDays(9));
    }

    void verifyTakesARenewedCookie()
    {
        const auto first = runTask(api->authenticate(QString(), QStringLiteral("dara@example.com"), std::nullopt,
                                                     QStringLiteral("pass word")));
        QVERIFY(first);
        // Switched on after the sign-in, because authenticate() makes the same check and would
        // already have taken a renewed cookie.
        auth->renewOnCheck = true;
        const AuthSession renewed = runTask(api->verify(*first));
        QVERIFY(renewed.credential.value != first->credential.value);
        QVERIFY(auth->sessionOpen(renewed.credential.value));
        QVERIFY(!auth->sessionOpen(first->credential.value));
    }

    void verifyOfAnEndedSession()
    {
        int status = 0;
        QCOMPARE(failureOf(api->verify(sessionOf(QStringLiteral("member-1"), QStringLiteral("ended"))), &status),
                 QStringLiteral("Your session expired. Sign in again."));
        QCOMPARE(status, 401);
    }

    void mails()
    {
        auth->settings.insert(QStringLiteral("verificationRequired"), true);
        runTask(api->sendVerification(QStringLiteral("dara@example.com"), QStringLiteral("solved-challenge")));
        runTask(api->recover(QStringLiteral("dara@example.com"), QStringLiteral("solved-challenge")));
        QCOMPARE(auth->verificationMails, QStringList{QStringLiteral("dara@example.com")});
        QCOMPARE(auth->recoveryMails, QStringList{QStringLiteral("dara@example.com")});
        for (const LoggedRequest &r : server->requests()) {
            QCOMPARE(r.body, QByteArray(R"({"email":"dara@example.com"})"));
            QCOMPARE(r.header("x-captcha-response"), QByteArrayLiteral("solved-challenge"));
            QVERIFY(!r.hasHeader("cookie"));
        }
        auth->settings.insert(QStringLiteral("recoveryAvailable"), false);
        // recover() does not read the settings first: the request goes out and the refusal comes
        // back as its failure.
        QCOMPARE(failureOf(api->recover(QStringLiteral("dara@example.com"), QStringLiteral("solved-challenge"))),
                 QStringLiteral("Password recovery is temporarily unavailable."));
    }

    void revokeEndsTheServerSession()
    {
        const auto session = runTask(api->authenticate(QString(), QStringLiteral("dara@example.com"), std::nullopt,
                                                       QStringLiteral("pass word")));
        QVERIFY(session);
        runTask(api->revoke(*session)); // the cleared cookie of the answer is not read
        QVERIFY(!auth->sessionOpen(session->credential.value));
        const LoggedRequest signOut = server->requests().last();
        QCOMPARE(signOut.path, QStringLiteral("/api/auth/sign-out"));
        // An empty OrderedJson is sent as an empty object and not as no body.
        QCOMPARE(signOut.body, QByteArrayLiteral("{}"));
        QCOMPARE(signOut.header("cookie"), session->credential.header().toUtf8());
    }
};

DEZ_TEST_GUILESS_MAIN(DezAuthApiTest)
#include "dez_auth_api_test.moc"
