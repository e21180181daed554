/*
 * Runs the timing check of an account's trading link against a local test server and reads back
 * its error, result and display lines. Each case builds its own fixture, which adds an account to
 * the trading routes and signs the store in to it. A case then bends the server's answer, or the
 * signed-in account, before the check ends. The probe count shows how many timing requests reached
 * the server, whatever the check itself reports.
 */
#include "kelvaro_workspace/core/terminal/execution_timing.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/ticket_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kAccount = QStringLiteral("acc-1");

struct TimingFixture {
    StoreFixture store;
    // The routes attach to the store's server, so the store has to be declared, and thus built,
    // before them.
    TicketRoutes routes{store.server};

    TimingFixture()
    {
        routes.addAccount(kAccount, kTradingLogin, kTradingServer);
        store.signIn(kAccount);
    }
    std::unique_ptr<ExecutionTimingCheck> panel()
    {
        return std::make_unique<ExecutionTimingCheck>(store.store->api(), kTradingLogin, kTradingServer);
    }
    // Other reads share the same path, so only requests with mode=timing in their query are
    // counted.
    int probes() const
    {
        int n = 0;
        for (const LoggedRequest &r : store.server.requests(QStringLiteral("/api/trading")))
            n += r.query.queryItemValue(QStringLiteral("mode")) == u"timing" ? 1 : 0;
        return n;
    }
};
} // namespace

class ExecutionTimingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkShowsTheFiguresOfTheAnswer()
    {
        TimingFixture f;
        auto check = f.panel();
        runTask(check->check());
        QCOMPARE(f.probes(), 1);
        QVERIFY(check->error().isEmpty());
        QVERIFY(!check->checking());
        const QStringList lines = check->resultLines();
        // One total line, one native round trip, two stages and one closing note make five;
        // without stages three remain.
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines.at(0).endsWith(QStringLiteral(" ms · this device → native connector → this device")));
        QCOMPARE(lines.at(1), QStringLiteral("Native round trip 42 ms"));
        QCOMPARE(lines.at(2), QStringLiteral("auth: 3 ms"));
        QCOMPARE(lines.at(3), QStringLiteral("native: 40 ms"));
        QVERIFY(lines.at(4).startsWith(QStringLiteral("Each duration uses one monotonic clock.")));
    }

    void answerWithoutStagesShowsNoStageLines()
    {
        TimingFixture f;
        f.routes.timingStages = QJsonArray();
        auto check = f.panel();
        runTask(check->check());
        QCOMPARE(check->resultLines().size(), 3);
    }

    void probeOfAnotherAccountIsRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // A row changes one field of the probe and leaves the rest valid, so the refusal can come
        // from that field alone.
        QTest::newRow("login sent as a number") << "login" << QJsonValue(5001234);
        QTest::newRow("another server") << "server" << QJsonValue(QStringLiteral("Other-Live"));
        QTest::newRow("not read-only") << "readOnly" << QJsonValue(false);
    }
    void probeOfAnotherAccountIsRefused()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        TimingFixture f;
        f.routes.editTiming = [key, value](QJsonObject &answer) {
            // Qt's JSON getters return copies, so the edited probe has to be inserted into the
            // answer again.
            QJsonObject probe = answer.value(u"probe").toObject();
            probe.insert(key, value);
            answer.insert(QStringLiteral("probe"), probe);
        };
        auto check = f.panel();
        runTask(check->check());
        QCOMPARE(check->error(), ExecutionTimingCheck::kAccountChanged);
        QVERIFY(check->result().isEmpty());
    }

    void failureKeepsTheEarlierFigures()
    {
        TimingFixture f;
        auto check = f.panel();
        runTask(check->check());
        QVERIFY(!check->result().isEmpty());
        // The route is replaced only after a first good check, so the 503 meets figures that are
        // already held.
        f.store.server.route(QStringLiteral("GET"), QStringLiteral("/api/trading"), [](const LoggedRequest &) {
            return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Trade engine offline")}}, 503);
        });
        runTask(check->check());
        QVERIFY(!check->error().isEmpty());
        QCOMPARE(check->resultLines().size(), 5);
    }

    void secondPressWhileCheckingDoesNothing()
    {
        TimingFixture f;
        auto check = f.panel();
        // A QCoro task runs at once up to its first suspension, so checking() is already true
        // before anything awaits it. The second call must end without a request of its own.
        QCoro::Task<> first = check->check();
        QVERIFY(check->checking());
        runTask(check->check());
        runTask(std::move(first));
        QCOMPARE(f.probes(), 1);
    }

    void accountSwitchWhileWaitingShowsNothing()
    {
        TimingFixture f;
        f.routes.addAccount(QStringLiteral("acc-2"), QStringLiteral("7001"), kTradingServer);
        auto check = f.panel();
        QCoro::Task<> running = check->check();
        // The account changes while the request is in flight; the late answer must leave neither
        // figures nor an error.
        f.store.store->setAccount(QStringLiteral("acc-2"));
        runTask(std::move(running));
        QVERIFY(!check->checking());
        QVERIFY(check->result().isEmpty());
        QVERIFY(check->error().isEmpty());
    }
};

DEZ_TEST_MAIN(ExecutionTimingTest)
#include "execution_timing_test.moc"
