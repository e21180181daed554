/*
 * Starts a server double, installs the whole demo route set on it and reads it back over real HTTP
 * and WebSocket connections. A test signs in first, and the session cookie from that answer goes
 * with its later requests, so the answers can be checked against the member who asked. HTTP goes
 * through the coroutine call, which runTask turns into a plain Answer; the live feed is observed
 * through Lobby, which collects frame kinds while the event loop runs. Each test resets DezClock
 * through a static call and builds its own double, because all of them share one process.
 */
#include "testing/routes/demo_routes.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "testing/routes/front_door_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// The defaults matter on failure: without an HTTP response the status stays 0, and a body that is
// not a JSON object reads as an empty one, so comparisons fail instead of crashing.
struct Answer {
    int status = 0;
    QJsonObject body;
    QByteArray cookie; // the session cookie a sign-in set, as "name=value"
};

// A post value, even an empty object, makes this a JSON POST, and no value makes it a GET. The
// strings and the body are taken by value because the coroutine outlives the caller's temporaries
// once it suspends; net is a plain pointer and must live until the task ends.
QCoro::Task<Answer> call(QNetworkAccessManager *net, QString url, QByteArray cookie, std::optional<QJsonObject> post = {})
{
    QNetworkRequest request{QUrl(url)};
    // Without a cookie the header is left out altogether, as for the sign-in requests.
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    QNetworkReply *sent = nullptr;
    if (post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        sent = net->post(request, QJsonDocument(*post).toJson(QJsonDocument::Compact));
    } else {
        sent = net->get(request);
    }
    // The coroutine can resume from inside the reply's own finished signal, where Qt forbids a
    // direct delete. The deleter therefore only schedules the deletion, and it runs on every way
    // out of the coroutine.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(sent, [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = QJsonDocument::fromJson(reply->readAll()).object();
    // Cuts the cookie's attributes off: "a=1; Path=/" becomes "a=1", the form a Cookie header
    // needs. With no Set-Cookie header, split still returns one empty element, so constFirst has
    // something to read and the cookie is empty.
    answer.cookie = reply->rawHeader("Set-Cookie").split(';').constFirst();
    co_return answer;
}

// Hands back the cookie and drops the status and body, so a caller that must know whether the
// sign-in worked has to check the cookie or use call itself.
QByteArray signIn(QNetworkAccessManager *net, const QString &origin, const char *email, const char *password)
{
    return runTask(call(net, origin + QStringLiteral("/api/auth/sign-in/email"), {},
                        QJsonObject{{QStringLiteral("email"), QLatin1String(email)},
                                    {QStringLiteral("password"), QLatin1String(password)}}))
        .cookie;
}

// A member's lobby channel and the kinds ("t") of the frames it has received.
struct Lobby {
    // The handler is connected before the socket opens, so that no early frame is missed. It
    // captures this, which means a Lobby must stay at its address while its socket is in use.
    Lobby(const QString &origin, const QByteArray &cookie)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            kinds.append(QJsonDocument::fromJson(text.toUtf8()).object().value(u"t").toString());
        });
        // The scheme is changed by text: "http" becomes "ws", and "https" would become "wss". The
        // copy is needed because replace edits the string in place.
        QNetworkRequest request{QUrl(QString(origin).replace(QStringLiteral("http"), QStringLiteral("ws"))
                                     + QStringLiteral("/api/chat/channel?name=lobby"))};
        // The cookie travels with the opening request, which is what the demo's live feed looks at
        // when it decides whether a connection belongs to the newcomer.
        request.setRawHeader("Cookie", cookie);
        socket.open(request);
    }
    QWebSocket socket;
    QStringList kinds;
};
} // namespace

// The demo run's members each read answers of their own from the one double.
class DemoRoutesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row per member. The suiteRuns column is the system selected in the account's Bot suite,
    // and fewPosts means fewer than six posts on the first feed read.
    void eachMemberReadsOwnAnswers_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("suiteRuns");
        QTest::addColumn<bool>("stories");
        QTest::addColumn<bool>("fewPosts");
        QTest::newRow("the demo member")
            << QString::fromLatin1(FrontDoorRoutes::kMemberEmail) << QString::fromLatin1(FrontDoorRoutes::kMemberPassword)
            << QStringLiteral("demo-member") << QStringLiteral("acc-ready") << QStringLiteral("tavio-quick-scalp") << true
            << false;
        QTest::newRow("the newcomer")
            << QString::fromLatin1(FrontDoorRoutes::kNewcomerEmail) << QString::fromLatin1(FrontDoorRoutes::kNewcomerPassword)
            << QString::fromLatin1(FrontDoorRoutes::kNewcomerId) << QStringLiteral("acc-newcomer") << QStringLiteral("tressane")
            << false << true;
    }
    // Runs once per row on a fresh double. Both members' routes are installed each time, so an
    // answer meant for the other member shows up as a wrong id.
    void eachMemberReadsOwnAnswers()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, member);
        QFETCH(QString, account);
        QFETCH(QString, suiteRuns);
        QFETCH(bool, stories);
        QFETCH(bool, fewPosts);
        DezClock::reset();
        ServerDouble server;
        // The double has to be started before the routes are added, because addDemoRoutes builds
        // picture addresses from server.origin().
        QVERIFY(server.start());
        addDemoRoutes(server);
        QNetworkAccessManager net;
        const QString origin = server.origin();
        // Uses call instead of signIn, since the status and the user id of the answer are checked
        // too.
        const Answer signedIn = runTask(call(&net, origin + QStringLiteral("/api/auth/sign-in/email"), {},
                                             QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}));
        QCOMPARE(signedIn.status, 200);
        QCOMPARE(signedIn.body.value(u"user").toObject().value(u"id").toString(), member);
        const QByteArray cookie = signedIn.cookie;

        // The registration and the account list are the member's, as the home checks.
        const Answer registration = runTask(call(&net, origin + QStringLiteral("/api/account"), cookie));
        QCOMPARE(registration.body.value(u"member").toObject().value(u"id").toString(), member);
        QCOMPARE(registration.body.value(u"member").toObject().value(u"status").toString(), QStringLiteral("approved"));
        const Answer summary = runTask(call(&net, origin + QStringLiteral("/api/accounts/summary"), cookie));
        QCOMPARE(summary.body.value(u"ownerId").toString(), member);
        const QJsonArray listed = summary.body.value(u"accounts").toArray();
        // Guards the first() calls below, which need a non-empty array; a failed QVERIFY leaves
        // the test at once.
        QVERIFY(!listed.isEmpty());
        QCOMPARE(listed.first().toObject().value(u"id").toString(), account);
        QCOMPARE(listed.first().toObject().value(u"status").toString(), QStringLiteral("approved"));
        // Comparing QJsonValues demands a real boolean, so a missing field, a number or a string
        // fails here.
        QCOMPARE(summary.body.value(u"active"), QJsonValue(true));

        // The first account's Bot suite and the workspace's billing view of it.
        const Answer bots = runTask(call(&net, origin + QStringLiteral("/api/bots"), cookie));
        QString selected;
        // Picks the suite by account id, not by position. If no suite names the account, selected
        // stays empty and the comparison fails, as both rows expect a name.
        for (const QJsonValue &suite : bots.body.value(u"suites").toArray()) {
            if (suite.toObject().value(u"accountId").toString() == account)
                selected = suite.toObject().value(u"selected").toString();
        }
        QCOMPARE(selected, suiteRuns);
        QVERIFY(!bots.body.value(u"bots").toArray().isEmpty()); // the catalogue of systems on offer
        const Answer billing = runTask(call(&net, origin + QStringLiteral("/api/billing"), cookie));
        QCOMPARE(billing.status, 200);
        // Searches the serialized answer, so the check holds wherever the billing view puts the
        // account id. On failure it prints the top-level keys.
        QVERIFY2(QJsonDocument(billing.body).toJson().contains(account.toUtf8()), billing.body.keys().join(u',').toUtf8());

        // The trade ticket's desk holds the account.
        const Answer desk = runTask(call(&net, origin + QStringLiteral("/api/trading?symbol=XAUUSD&accountId=") + account, cookie));
        QCOMPARE(desk.status, 200);

        // The feed speaks to the member by name, with stories on or off and a page full or not.
        const Answer feed = runTask(call(&net, origin + QStringLiteral("/api/kelvaro-feed?before="), cookie));
        QCOMPARE(feed.body.value(u"authorId").toString(), member);
        // A missing flag reads as false, so the newcomer's row passes whether stories is absent or
        // switched off.
        QCOMPARE(feed.body.value(u"features").toObject().value(u"stories").toBool(), stories);
        const qsizetype posts = feed.body.value(u"items").toArray().size();
        // Works in both directions: the demo member needs six posts or more, the newcomer five or
        // fewer. An empty feed would pass for the newcomer, since 0 < 6, which is why the next
        // check asks for at least one post.
        QVERIFY2((posts < 6) == fewPosts, QByteArray::number(posts));
        QVERIFY(posts > 0);
    }

    // The member with a membership and no trading account reads an empty list of its own and
    // the workspace's billing view.
    void theMemberWithoutAnAccountReadsAnEmptyList()
    {
        DezClock::reset();
        ServerDouble server;
        QVERIFY(server.start());
        addDemoRoutes(server);
        QNetworkAccessManager net;
        const QString origin = server.origin();
        const QByteArray cookie = signIn(&net, origin, FrontDoorRoutes::kAccountlessEmail, FrontDoorRoutes::kAccountlessPassword);
        // Stops here if the sign-in failed; call would otherwise send the following requests
        // without a Cookie header.
        QVERIFY(!cookie.isEmpty());
        const QString member = QLatin1String(FrontDoorRoutes::kAccountlessId);
        const Answer registration = runTask(call(&net, origin + QStringLiteral("/api/account"), cookie));
        QCOMPARE(registration.body.value(u"member").toObject().value(u"id").toString(), member);
        QCOMPARE(registration.body.value(u"member").toObject().value(u"status").toString(), QStringLiteral("approved"));
        const Answer summary = runTask(call(&net, origin + QStringLiteral("/api/accounts/summary"), cookie));
        QCOMPARE(summary.body.value(u"ownerId").toString(), member);
        // A missing list also has size 0, so the owner and active checks around this one are what
        // prove that a summary was answered.
        QCOMPARE(summary.body.value(u"accounts").toArray().size(), 0);
        QCOMPARE(summary.body.value(u"active"), QJsonValue(true));
        const Answer billing = runTask(call(&net, origin + QStringLiteral("/api/billing"), cookie));
        QCOMPARE(billing.status, 200);
        // This is the demo member's account id, as in the first data row; finding it would mean
        // that member's billing view had answered.
        QVERIFY(!QJsonDocument(billing.body).toJson().contains("acc-ready"));
        QCOMPARE(billing.body.value(u"access").toObject().value(u"active"), QJsonValue(true));
        // Its set-up path starts with adding an account.
        const Answer setup = runTask(call(&net, origin + QStringLiteral("/api/accounts/setup"), cookie));
        QCOMPARE(setup.status, 200);
        QCOMPARE(setup.body.value(u"journey").toObject().value(u"action").toObject().value(u"href").toString(),
                 QStringLiteral("/app/accounts"));
    }

    // The demo member's feed moves live; the newcomer reads a feed of its own, which those events
    // are not about.
    void theFeedsLiveEventsReachOnlyItsReaders()
    {
        DezClock::reset();
        ServerDouble server;
        QVERIFY(server.start());
        addDemoRoutes(server);
        QNetworkAccessManager net;
        Lobby member(server.origin(), signIn(&net, server.origin(), FrontDoorRoutes::kMemberEmail, FrontDoorRoutes::kMemberPassword));
        Lobby newcomer(server.origin(),
                       signIn(&net, server.origin(), FrontDoorRoutes::kNewcomerEmail, FrontDoorRoutes::kNewcomerPassword));
        // Waits until a feed event has really gone out. Without this, the newcomer's check at the
        // end could pass merely because nothing had been sent yet.
        QTRY_VERIFY(member.kinds.contains(QStringLiteral("feed")));
        // Anything sent to the newcomer before its pong has arrived by then.
        QTRY_COMPARE(newcomer.socket.state(), QAbstractSocket::ConnectedState);
        // Sending needs an open connection, hence the wait for the connected state just above.
        newcomer.socket.sendTextMessage(QStringLiteral("{\"t\":\"ping\"}"));
        QTRY_VERIFY(newcomer.kinds.contains(QStringLiteral("pong")));
        QVERIFY2(!newcomer.kinds.contains(QStringLiteral("feed")), qPrintable(newcomer.kinds.join(u',')));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so moc's output must be included after it; without
// that include its meta-object code would be missing at link time.
DEZ_TEST_MAIN(DemoRoutesTest)
#include "demo_routes_test.moc"
