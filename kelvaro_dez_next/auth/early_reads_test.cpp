#include "kelvaro_dez_next/auth/early_reads.h"

#include "platform/dez_origin.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const SessionCredential kMember{QStringLiteral("__Secure-better-auth.session_token"), QStringLiteral("member.token")};
const SessionCredential kOther{QStringLiteral("__Secure-better-auth.session_token"), QStringLiteral("other.token")};

// The network client, counting the reads that have ended (answered or failed).
class CountingClient : public HttpClient {
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        struct Count {
            int *ended;
            ~Count() { ++*ended; }
        } count{&ended};
        auto sending = net.send(std::move(request));
        co_return co_await std::move(sending);
    }
    void close() override { net.close(); }

    NetworkHttpClient net;
    int ended = 0;
};

// A request as the request gate builds it.
HttpRequest gateRead(const QString &path, const SessionCredential &credential = kMember)
{
    HttpRequest r;
    r.url = QUrl(DezOrigin::current() + path);
    r.headers = {{"Accept", "application/json"},
                 {"Origin", DezOrigin::current().toUtf8()},
                 {"Cookie", credential.header().toUtf8()}};
    return r;
}

DoubleReply answer(const QByteArray &marker)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("from"), QString::fromLatin1(marker)}})
        .header("Date", "Mon, 09 Mar 2026 09:00:00 GMT");
}
} // namespace

class EarlyReadsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<CountingClient> inner;

    int count(const QString &path) const { return server->count(QStringLiteral("GET"), path); }
    bool waitEnded(int n) { return spinUntil([&] { return inner->ended >= n; }); }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<ServerDouble>();
        QVERIFY(server->start());
        DezOrigin::set(server->origin());
        for (const char *path : {"/api/account", "/api/accounts/summary", "/api/billing"})
            server->route(QStringLiteral("GET"), QString::fromLatin1(path), answer("network"));
        inner = std::make_unique<CountingClient>();
    }
    void cleanup()
    {
        if (server)
            server->releaseAll();
        inner.reset();
        server.reset();
    }

    void identicalReadIsServedOnce()
    {
        FakeClock clock;
        EarlyReads reads(*inner);
        reads.ask(kMember, {QStringLiteral("/api/billing"), QStringLiteral("/api/accounts/summary")});
        reads.ask(kMember, {QStringLiteral("/api/billing")}); // pending: no second read
        QVERIFY(waitEnded(2));
        reads.ask(kMember, {QStringLiteral("/api/billing")}); // kept: no second read either
        QCOMPARE(count(QStringLiteral("/api/billing")), 1);
        const LoggedRequest prefetch = server->requests(QStringLiteral("/api/billing")).first();
        QVERIFY(!prefetch.hasHeader("x-captcha-response") && !prefetch.hasHeader("content-type"));
        QCOMPARE(prefetch.header("cookie"), kMember.header().toUtf8());
        QCOMPARE(prefetch.header("origin"), server->origin().toUtf8());
        QCOMPARE(prefetch.header("accept"), QByteArrayLiteral("application/json"));

        clock.advance(12000); // still within the 12 seconds
        const HttpResponse kept = runTask(reads.send(gateRead(QStringLiteral("/api/billing"))));
        QCOMPARE(kept.status, 200);
        QCOMPARE(QJsonDocument::fromJson(kept.body).object().value(u"from").toString(), QStringLiteral("network"));
        QVERIFY(!hasHeader(kept.headers, "date")); // a kept answer never moves the server clock
        QCOMPARE(count(QStringLiteral("/api/billing")), 1);

        runTask(reads.send(gateRead(QStringLiteral("/api/billing"))));
        QCOMPARE(count(QStringLiteral("/api/billing")), 2);
    }

    void expiredAnswerIsNotServed()
    {
        FakeClock clock;
        EarlyReads reads(*inner);
        reads.ask(kMember, {QStringLiteral("/api/billing")});
        QVERIFY(waitEnded(1));
        clock.advance(12001);
        reads.ask(kMember, {QStringLiteral("/api/billing")}); // expired: read again
        QVERIFY(waitEnded(2));
        QCOMPARE(count(QStringLiteral("/api/billing")), 2);
        clock.advance(12001);
        runTask(reads.send(gateRead(QStringLiteral("/api/billing"))));
        QCOMPARE(count(QStringLiteral("/api/billing")), 3);
    }

    void onlyTheSameReadTakesTheAnswer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("extraHeader");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("otherCookie");
        QTest::addColumn<bool>("taken");
        const QString summary = QStringLiteral("/api/accounts/summary");
        QTest::newRow("same read") << summary << QByteArray("GET") << QByteArray() << QByteArray() << false << true;
        QTest::newRow("other cookie") << summary << QByteArray("GET") << QByteArray() << QByteArray() << true << false;
        QTest::newRow("challenge header") << summary << QByteArray("GET") << QByteArray("x-captcha-response")
                                          << QByteArray() << false << false;
        QTest::newRow("content type") << summary << QByteArray("GET") << QByteArray("Content-Type") << QByteArray()
                                      << false << false;
        QTest::newRow("a body") << summary << QByteArray("GET") << QByteArray() << QByteArray("{}") << false << false;
        QTest::newRow("POST") << summary << QByteArray("POST") << QByteArray() << QByteArray() << false << false;
        QTest::newRow("account header on the summary")
            << summary << QByteArray("GET") << QByteArray("x-dez-account-id") << QByteArray() << false << false;
        QTest::newRow("account header on the account")
            << QStringLiteral("/api/account") << QByteArray("GET") << QByteArray("X-Dez-Account-Id") << QByteArray()
            << false << true;
        QTest::newRow("account header on billing")
            << QStringLiteral("/api/billing") << QByteArray("GET") << QByteArray("x-dez-account-id") << QByteArray()
            << false << true;
    }
    void onlyTheSameReadTakesTheAnswer()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, extraHeader);
        QFETCH(QByteArray, body);
        QFETCH(bool, otherCookie);
        QFETCH(bool, taken);
        server->route(QStringLiteral("POST"), path, answer("network"));
        FakeClock clock;
        EarlyReads reads(*inner);
        reads.ask(kMember, {path});
        QVERIFY(waitEnded(1));

        HttpRequest request = gateRead(path, otherCookie ? kOther : kMember);
        request.method = method;
        request.body = body;
        if (!extraHeader.isEmpty())
            request.headers.append({extraHeader, "acc-1"});
        runTask(reads.send(request));
        QCOMPARE(server->requests(path).size(), taken ? 1 : 2);
        if (!taken) {
            // The odd request left the kept answer for the one it was made for.
            runTask(reads.send(gateRead(path)));
            QCOMPARE(server->requests(path).size(), 2);
        }
    }

    void keptFailureStatusIsHandedOutToo()
    {
        server->route(QStringLiteral("GET"), QStringLiteral("/api/account"),
                      DoubleReply::json(QJsonObject{{QStringLiteral("code"), QStringLiteral("UNAUTHORIZED")}}, 401));
        EarlyReads reads(*inner);
        reads.ask(kMember, {QStringLiteral("/api/account")});
        QVERIFY(waitEnded(1));
        QCOMPARE(runTask(reads.send(gateRead(QStringLiteral("/api/account")))).status, 401);
        QCOMPARE(count(QStringLiteral("/api/account")), 1);
    }

    void answerSizeLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("networkReads");
        QTest::newRow("1 MiB is kept") << 1048576 << 1;
        QTest::newRow("one byte more is not") << 1048577 << 2;
    }
    void answerSizeLimit()
    {
        QFETCH(int, size);
        QFETCH(int, networkReads);
        server->route(QStringLiteral("GET"), QStringLiteral("/api/account"), DoubleReply::text(QByteArray(size, 'x')));
        EarlyReads reads(*inner);
        reads.ask(kMember, {QStringLiteral("/api/account")});
        QVERIFY(waitEnded(1));
        QCOMPARE(runTask(reads.send(gateRead(QStringLiteral("/api/account")))).body.size(), size);
        QCOMPARE(count(QStringLiteral("/api/account")), networkReads);
    }

    void keptAnswerObeysTheCallersSizeLimit()
    {
        EarlyReads reads(*inner);
        reads.ask(kMember, {QStringLiteral("/api/account")});
        QVERIFY(waitEnded(1));
        HttpRequest request = gateRead(QStringLiteral("/api/account"));
        request.maxBodyBytes = 3;
        QVERIFY_THROWS_EXCEPTION(HttpError, runTask(reads.send(request)));
    }

    void forgetWhileARequestWaits()
    {
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/billing"), answer("prefetch").held());
        EarlyReads reads(*inner);
        reads.ask(kMember, {QStringLiteral("/api/billing")});
        QVERIFY(spinUntil([&] { return server->heldCount() == 1; }));
        auto waiting = reads.send(gateRead(QStringLiteral("/api/billing"))); // waits for the pending read
        reads.forget();
        server->releaseOne();
        const HttpResponse response = runTask(std::move(waiting));
        QCOMPARE(QJsonDocument::fromJson(response.body).object().value(u"from").toString(), QStringLiteral("network"));
        QCOMPARE(count(QStringLiteral("/api/billing")), 2);
    }

    void forgottenAnswersAreNeverServed()
    {
        EarlyReads reads(*inner);
        reads.ask(kMember, {QStringLiteral("/api/billing")});
        QVERIFY(waitEnded(1));
        reads.forget();
        runTask(reads.send(gateRead(QStringLiteral("/api/billing"))));
        QCOMPARE(count(QStringLiteral("/api/billing")), 2);
    }

    void keepTimeEndsTheEntry()
    {
        EarlyReads reads(*inner, EarlyReadsLimits{60, 20000});
        reads.ask(kMember, {QStringLiteral("/api/billing")});
        QVERIFY(waitEnded(1));
        QTest::qWait(150); // the device clock stands still; only the keep timer can drop it
        runTask(reads.send(gateRead(QStringLiteral("/api/billing"))));
        QCOMPARE(count(QStringLiteral("/api/billing")), 2);
    }

    void slowReadIsNotKept()
    {
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/billing"), answer("prefetch").held());
        EarlyReads reads(*inner, EarlyReadsLimits{12000, 100});
        reads.ask(kMember, {QStringLiteral("/api/billing")});
        QVERIFY(waitEnded(1));
        const HttpResponse response = runTask(reads.send(gateRead(QStringLiteral("/api/billing"))));
        QCOMPARE(QJsonDocument::fromJson(response.body).object().value(u"from").toString(), QStringLiteral("network"));
    }

    void readsNeedAUsableCredential()
    {
        EarlyReads reads(*inner);
        reads.ask(SessionCredential{QStringLiteral("sid"), QStringLiteral("x")}, {QStringLiteral("/api/billing")});
        // A read sent after it reaches the double after anything it had started.
        runTask(inner->send(gateRead(QStringLiteral("/api/account"))));
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(count(QStringLiteral("/api/account")), 1);
    }

    void loans()
    {
        int made = 0;
        auto factory = [&made]() -> std::unique_ptr<HttpClient> {
            ++made;
            return std::make_unique<NetworkHttpClient>();
        };
        EarlyReads reads(*inner, EarlyReadsLimits(), factory);
        reads.ask(kMember, {QStringLiteral("/api/billing"), QStringLiteral("/api/account")});
        QVERIFY(waitEnded(2));

        std::unique_ptr<HttpClient> loan = reads.lend();
        runTask(loan->send(gateRead(QStringLiteral("/api/billing"))));
        QCOMPARE(count(QStringLiteral("/api/billing")), 1);
        QCOMPARE(made, 0);
        runTask(loan->send(gateRead(QStringLiteral("/api/billing"))));
        runTask(loan->send(gateRead(QStringLiteral("/api/accounts/summary"))));
        QCOMPARE(count(QStringLiteral("/api/billing")), 2);
        QCOMPARE(made, 1); // one client of its own, made on first use
        QCOMPARE(inner->ended, 2);

        loan->close();
        try {
            runTask(loan->send(gateRead(QStringLiteral("/api/account"))));
            QFAIL("a closed loan sent a request");
        } catch (const ClientClosedError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Client is closed."));
            QCOMPARE(e.url(), QUrl(server->origin() + QStringLiteral("/api/account")));
        }
        // The prefetcher stays open, and the kept answer is still there for its request.
        runTask(reads.send(gateRead(QStringLiteral("/api/account"))));
        QCOMPARE(count(QStringLiteral("/api/account")), 1);
    }

    void closeStopsEverything()
    {
        EarlyReads reads(*inner);
        reads.ask(kMember, {QStringLiteral("/api/billing")});
        QVERIFY(waitEnded(1));
        reads.close();
        reads.ask(kMember, {QStringLiteral("/api/account")});
        QVERIFY(!runTask(reads.take(gateRead(QStringLiteral("/api/billing")))));
        QVERIFY_THROWS_EXCEPTION(HttpError, runTask(reads.send(gateRead(QStringLiteral("/api/billing")))));
        QCOMPARE(server->requests().size(), 1);
    }
};

DEZ_TEST_GUILESS_MAIN(EarlyReadsTest)
#include "early_reads_test.moc"
