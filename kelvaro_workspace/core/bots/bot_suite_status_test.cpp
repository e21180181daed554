/*
 * Checks how a suite's JSON record becomes what the user reads: suiteDisplay gives the connection
 * verdict, headline and attention text, and suiteModuleStatus gives the line for one product. The
 * tests are data-driven: a _data slot fills a table and the slot of the same name runs once for
 * each row. FakeClock and the static state in DezTime supply the time, so the age limits can be
 * tested to the second.
 */
#include "kelvaro_workspace/core/bots/bot_suite_status.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

// addColumn and QFETCH go through Qt's metatype system, so the optional used as a column in
// moduleStatus has to be declared to it.
Q_DECLARE_METATYPE(std::optional<QJsonObject>)

class BotSuiteStatusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each data row, not just after each function, so an offset of a
    // minute observed in one row can't shift the next.
    void cleanup() { DezTime::reset(); }

    // The connector's report is on the server's clock: a device clock a minute behind must not
    // make a fresh report look like one from the future.
    void connectionIsJudgedByTheCorrectedClock_data()
    {
        QTest::addColumn<qint64>("serverAheadMs");
        QTest::addColumn<qint64>("reportAgeMs");
        QTest::addColumn<bool>("connected");
        // By the raw device clock this report, 10 s old on the server, lies 50 s in the future;
        // the row passes only if the offset is applied.
        QTest::newRow("fresh on a slow device") << 60000LL << 10000LL << true;
        QTest::newRow("30 s old") << 60000LL << 30000LL << true;
        QTest::newRow("31 s old") << 60000LL << 31000LL << false;
        // Here the device runs a minute ahead, so a report 5 s in the server's future looks 55 s
        // old to it. This row and the next pin the tolerance for early reports: 5000 ms passes and
        // 6000 ms does not.
        QTest::newRow("5 s ahead") << -60000LL << -5000LL << true;
        QTest::newRow("6 s ahead") << -60000LL << -6000LL << false;
    }
    void connectionIsJudgedByTheCorrectedClock()
    {
        QFETCH(qint64, serverAheadMs);
        QFETCH(qint64, reportAgeMs);
        QFETCH(bool, connected);
        FakeClock clock;
        DezTime::observe(QJsonValue(double(clock.nowMillis() + serverAheadMs)), clock.now());
        const qint64 serverNow = clock.nowMillis() + serverAheadMs;
        // The record carries no connected flag, so the verdict has to come from lastSeen. A
        // negative age puts lastSeen after the server's present.
        const QJsonObject suite{{u"installed"_s, true}, {u"lastSeen"_s, double(serverNow - reportAgeMs)}};
        const SuiteDisplay display = suiteDisplay(suite);
        QCOMPARE(display.connected, connected);
        QCOMPARE(display.headline, connected ? u"Your Bots are installed"_s : u"Connecting your Bot suite"_s);
    }

    void displayHeadlines_data()
    {
        QTest::addColumn<QJsonObject>("suite");
        QTest::addColumn<bool>("attention");
        QTest::addColumn<QString>("headline");
        QTest::newRow("connected flag wins") << QJsonObject{{u"connected"_s, false}, {u"ready"_s, true}} << false
                                             << u"Connecting your Bot suite"_s;
        QTest::newRow("ready") << QJsonObject{{u"ready"_s, true}} << false << u"Your Bots are installed"_s;
        QTest::newRow("unhealthy") << QJsonObject{{u"ready"_s, true}, {u"healthy"_s, false}} << true
                                   << u"Entries paused · needs attention"_s;
        QTest::newRow("protect") << QJsonObject{{u"mode"_s, u"protect"_s}} << true
                                 << u"Entries paused · needs attention"_s;
    }
    void displayHeadlines()
    {
        QFETCH(QJsonObject, suite);
        QFETCH(bool, attention);
        QFETCH(QString, headline);
        const SuiteDisplay display = suiteDisplay(suite);
        QCOMPARE(display.attention, attention);
        QCOMPARE(display.headline, headline);
        // The sentence must be there exactly when attention is raised, so a warning can't lack its
        // text and a text can't appear without a warning.
        QCOMPARE(display.attentionSentence.isEmpty(), !attention);
    }

    void moduleStatus_data()
    {
        QTest::addColumn<QJsonObject>("suite");
        QTest::addColumn<QString>("product");
        QTest::addColumn<std::optional<QJsonObject>>("tressane");
        QTest::addColumn<QString>("status");
        const QJsonObject online{{u"ready"_s, true}, {u"healthy"_s, true}, {u"mode"_s, u"active"_s}};
        // Takes the suite by value, so the shared online record stays unchanged between rows. An
        // inserted key replaces one already there: mode stopping overwrites the active of online.
        // Without a key it just sets the selected product.
        auto with = [](QJsonObject suite, const QString &selected, const QString &key = {}, const QJsonValue &value = {}) {
            suite.insert(u"selected"_s, selected);
            if (!key.isEmpty())
                suite.insert(key, value);
            return suite;
        };
        // An empty optional stands for a tressane status that has not been read, which must give
        // another text than one that was read but holds no settings.
        const std::optional<QJsonObject> none;
        QTest::newRow("another selected") << with(online, u"tressane"_s) << u"tavio-quick-scalp"_s << none
                                          << u"Installed · inactive"_s;
        QTest::newRow("stop attention") << with(online, u"tavio-quick-scalp"_s, u"stop"_s,
                                                QJsonObject{{u"status"_s, u"needs_attention"_s}})
                                        << u"tavio-quick-scalp"_s << none << u"Stop needs attention"_s;
        QTest::newRow("stopping") << with(online, u"tavio-quick-scalp"_s, u"mode"_s, u"stopping"_s)
                                  << u"tavio-quick-scalp"_s << none << u"Stopping…"_s;
        QTest::newRow("pending") << with(online, u"tavio-quick-scalp"_s, u"pending"_s, true) << u"tavio-quick-scalp"_s
                                 << none << u"Confirming…"_s;
        QTest::newRow("offline") << with(QJsonObject{{u"connected"_s, false}}, u"tavio-semi-auto"_s)
                                 << u"tavio-semi-auto"_s << none << u"Reconnecting connector"_s;
        QTest::newRow("protect") << with(online, u"tavio-semi-auto"_s, u"mode"_s, u"protect"_s) << u"tavio-semi-auto"_s
                                 << none << u"Selected · needs attention"_s;
        QTest::newRow("engine") << with(online, u"dar-udada-ziredo"_s) << u"dar-udada-ziredo"_s << none
                                << u"Engine online"_s;
        QTest::newRow("engine checking")
            << with(QJsonObject{{u"connected"_s, true}}, u"dar-udada-ziredo"_s) << u"dar-udada-ziredo"_s << none
            << u"Checking engine…"_s;
        QTest::newRow("tavio") << with(online, u"tavio-quick-scalp"_s) << u"tavio-quick-scalp"_s << none
                               << u"Selected · Running"_s;
        QTest::newRow("tressane unread") << with(online, u"tressane"_s) << u"tressane"_s << none
                                         << u"Checking strategy status…"_s;
        // Both revisions are 2 and both switches are off, so the settings and the reported status
        // agree that entries are paused.
        QTest::newRow("tressane paused")
            << with(online, u"tressane"_s) << u"tressane"_s
            << std::optional<QJsonObject>(QJsonObject{{u"ready"_s, true},
                                                      {u"configuration"_s, QJsonObject{{u"a"_s, 1}}},
                                                      {u"revision"_s, 2},
                                                      {u"enabled"_s, false},
                                                      {u"status"_s, QJsonObject{{u"revision"_s, 2},
                                                                                {u"entriesEnabled"_s, false}}}})
            << u"Selected · paused"_s;
        QTest::newRow("tressane without settings")
            << with(online, u"tressane"_s) << u"tressane"_s
            << std::optional<QJsonObject>(QJsonObject{{u"ready"_s, true}}) << u"Review strategy setup"_s;
    }
    void moduleStatus()
    {
        QFETCH(QJsonObject, suite);
        QFETCH(QString, product);
        QFETCH(std::optional<QJsonObject>, tressane);
        QFETCH(QString, status);
        QCOMPARE(suiteModuleStatus(suite, product, tressane), status);
    }
};

// The moc include below has to stay: the Q_OBJECT class is declared in this .cpp, so its
// meta-object code is compiled in from there.
DEZ_TEST_GUILESS_MAIN(BotSuiteStatusTest)
#include "bot_suite_status_test.moc"
