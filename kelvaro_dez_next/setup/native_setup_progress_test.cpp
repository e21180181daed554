/*
 * Runs NativeSetupProgress::read() on answers from the route double, then checks which phases are
 * followed, how a ready record ages, and the count line of BotSetupProgressCard. answer() builds
 * the body for a phase, a row's Edit changes it, and the test compares whether read() threw with
 * what the row expects. The clock, the routes and the account are shared by all tests of the
 * object, so a test that moves the clock has to move it back.
 */
#include "kelvaro_dez_next/setup/bot_setup_progress_card.h"
#include "kelvaro_dez_next/setup/native_setup_progress.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "testing/fake_clock.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/setup_routes.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

#include <functional>

using namespace dez;
using namespace dez::testing;

namespace {
using Edit = std::function<void(QJsonObject &, qint64 now)>;

QJsonObject operationOf(const QJsonObject &answer)
{
    return answer.value(u"operation").toObject();
}

// Sets one key of the operation, or removes it when the value is undefined. If the answer has no
// operation, this creates one holding just that key.
void setOperation(QJsonObject &answer, const char *key, const QJsonValue &value)
{
    QJsonObject operation = operationOf(answer);
    if (value.isUndefined())
        operation.remove(QLatin1String(key));
    else
        operation.insert(QLatin1String(key), value);
    // operationOf() returned a copy, so the changed object has to be put back into the answer.
    answer.insert(QStringLiteral("operation"), operation);
}
} // namespace
// Lets an Edit be stored in a column of test data and fetched again with QFETCH.
Q_DECLARE_METATYPE(Edit)

class NativeSetupProgressTest : public QObject {
    Q_OBJECT

    FakeClock clock;
    // Declared before accounts and routes, which are built with references to it; members are
    // initialised in the order of declaration.
    ServerDouble server;
    AccountRoutes accounts{server, QStringLiteral("member-1")};
    SetupRoutes routes{server, accounts};
    DezAccountRef account;

    // Replaces the state stored for acc-1 on each call, so what an earlier row did to its answer
    // does not carry over. Only the phase "idle" asks for a password, which matters to the
    // admission rows below.
    QJsonObject answer(const QString &phase)
    {
        SetupRoutes::State state;
        state.phase = phase;
        state.operationId = SetupRoutes::uuid(1);
        state.needsPassword = phase == u"idle";
        routes.states.insert(QStringLiteral("acc-1"), state);
        return routes.statusAnswer(QStringLiteral("acc-1"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        DezClock::reset();
        accounts.addAccount(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("Kel-Live"));
        // Needs addAccount() first, as it reads the entry made there. The id acc-1 is the one
        // under which answer() stores its state.
        account = std::make_shared<const DezAccount>(DezAccount::fromJson(accounts.accounts.first()));
    }

    // Each row names a phase, a change to its answer, and whether read() must accept the result.
    // The change also gets the current time, so rows about limits can set times relative to it.
    void readsAnswers_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("accepted");
        const Edit none = [](QJsonObject &, qint64) {};
        QTest::newRow("idle without operation") << "idle" << none << true;
        QTest::newRow("ready and paused") << "ready" << none << true;
        // The phase is "idle", and a set ready flag is accepted with the phase "ready" only.
        QTest::newRow("no operation but ready")
            << "idle" << Edit([](QJsonObject &a, qint64) { a.insert(QStringLiteral("ready"), true); }) << false;
        QTest::newRow("not ready but paused")
            << "idle" << Edit([](QJsonObject &a, qint64) { a.insert(QStringLiteral("paused"), true); }) << false;
        // The unedited ready answer is already paused, so adding active sets both flags.
        QTest::newRow("ready, paused and active")
            << "ready" << Edit([](QJsonObject &a, qint64) { a.insert(QStringLiteral("active"), true); }) << false;
        QTest::newRow("ready, neither paused nor active")
            << "ready" << Edit([](QJsonObject &a, qint64) { a.insert(QStringLiteral("paused"), false); }) << false;
        // Swapping paused for active is fine by itself; the foreign completed generation is what
        // breaks the answer.
        QTest::newRow("active with another completed generation") << "ready" << Edit([](QJsonObject &a, qint64) {
            a.insert(QStringLiteral("paused"), false);
            a.insert(QStringLiteral("active"), true);
            setOperation(a, "completedGeneration", SetupRoutes::uuid(77));
        }) << false;
        // The same foreign generation as above, but a paused set-up is not held to it.
        QTest::newRow("paused with another completed generation") << "ready" << Edit([](QJsonObject &a, qint64) {
            setOperation(a, "completedGeneration", SetupRoutes::uuid(77));
        }) << true;
        // This row and the next stand on either side of the limit: validUntil may lie up to and
        // including 30000 ms ahead.
        QTest::newRow("validUntil 30000 ms ahead")
            << "ready" << Edit([](QJsonObject &a, qint64 now) { setOperation(a, "validUntil", now + 30000); }) << true;
        QTest::newRow("validUntil 30001 ms ahead")
            << "ready" << Edit([](QJsonObject &a, qint64 now) { setOperation(a, "validUntil", now + 30001); }) << false;
        // This limit excludes its end: an age of 29999 ms passes and 30000 ms does not.
        QTest::newRow("verified 29999 ms ago")
            << "ready" << Edit([](QJsonObject &a, qint64 now) { setOperation(a, "verifiedAt", now - 29999); }) << true;
        QTest::newRow("verified 30000 ms ago")
            << "ready" << Edit([](QJsonObject &a, qint64 now) { setOperation(a, "verifiedAt", now - 30000); }) << false;
        // The age would be -1 ms, and an acknowledgement from the future is refused.
        QTest::newRow("verified in the future")
            << "ready" << Edit([](QJsonObject &a, qint64 now) { setOperation(a, "verifiedAt", now + 1); }) << false;
        // Works only while uuid(1) contains an "e"; otherwise the id would stay as it was and be
        // accepted.
        QTest::newRow("upper-case operation id") << "checking" << Edit([](QJsonObject &a, qint64) {
            setOperation(a, "id", SetupRoutes::uuid(1).replace(u'e', u'E'));
        }) << false;
        QTest::newRow("code SETUP_CHECK_WINDOW_ENDED") << "attention" << Edit([](QJsonObject &a, qint64) {
            setOperation(a, "code", QStringLiteral("SETUP_CHECK_WINDOW_ENDED"));
        }) << true;
        // The pattern asks for at least one character.
        QTest::newRow("empty code") << "checking" << Edit([](QJsonObject &a, qint64) { setOperation(a, "code", QString()); })
                                    << false;
        QTest::newRow("code with a digit")
            << "checking" << Edit([](QJsonObject &a, qint64) { setOperation(a, "code", QStringLiteral("STEP_2")); }) << false;
        // One more than the 80 characters the pattern allows.
        QTest::newRow("code of 81 characters")
            << "checking" << Edit([](QJsonObject &a, qint64) { setOperation(a, "code", QString(81, u'A')); }) << false;
        QTest::newRow("unknown phase")
            << "checking" << Edit([](QJsonObject &a, qint64) { setOperation(a, "phase", QStringLiteral("done")); }) << false;
        // needsPassword is switched off so that the rule about passwords cannot be what refuses
        // the answer. What is left is "full" contradicting ready.
        QTest::newRow("full host that says ready") << "idle" << Edit([](QJsonObject &a, qint64) {
            a.insert(QStringLiteral("needsPassword"), false);
            a.insert(QStringLiteral("admission"), QJsonObject{{QStringLiteral("availability"), QStringLiteral("full")},
                                                              {QStringLiteral("ready"), true},
                                                              {QStringLiteral("message"), QString()}});
        }) << false;
        // A host that is full is a valid answer. The message has 600 characters, the longest that
        // read() lets through.
        QTest::newRow("full host") << "idle" << Edit([](QJsonObject &a, qint64) {
            a.insert(QStringLiteral("needsPassword"), false);
            a.insert(QStringLiteral("admission"), QJsonObject{{QStringLiteral("availability"), QStringLiteral("full")},
                                                              {QStringLiteral("ready"), false},
                                                              {QStringLiteral("message"), QString(600, u'm')}});
        }) << true;
        // needsPassword stays true from the idle answer, and a host that is not available may not
        // ask for one.
        QTest::newRow("full host asking for a password") << "idle" << Edit([](QJsonObject &a, qint64) {
            a.insert(QStringLiteral("admission"), QJsonObject{{QStringLiteral("availability"), QStringLiteral("full")},
                                                              {QStringLiteral("ready"), false},
                                                              {QStringLiteral("message"), QString()}});
        }) << false;
        QTest::newRow("admission message of 601") << "idle" << Edit([](QJsonObject &a, qint64) {
            a.insert(QStringLiteral("admission"), QJsonObject{{QStringLiteral("availability"), QStringLiteral("ready")},
                                                              {QStringLiteral("ready"), true},
                                                              {QStringLiteral("message"), QString(601, u'm')}});
        }) << false;
        // Wraps a change to the module list into an Edit: the array is copied out, changed and
        // inserted again, because toArray() does not give access to the original.
        const auto modules = [](std::function<void(QJsonArray &)> change) {
            return Edit([change](QJsonObject &a, qint64) {
                QJsonArray list = a.value(u"modules").toArray();
                change(list);
                a.insert(QStringLiteral("modules"), list);
            });
        };
        QTest::newRow("five modules") << "idle" << modules([](QJsonArray &l) { l.append(l.first()); }) << false;
        // The list needs exactly four entries, so one fewer is refused as well.
        QTest::newRow("three modules") << "idle" << modules([](QJsonArray &l) { l.removeLast(); }) << false;
        // The count stays at four, so it is the check for repeated ids that has to catch this.
        QTest::newRow("a module twice") << "idle" << modules([](QJsonArray &l) { l.replace(3, l.first()); }) << false;
        // Four different ids, so both the count and the repeat check pass; the known module that
        // was replaced is then found missing.
        QTest::newRow("an unknown module") << "idle" << modules([](QJsonArray &l) {
            l.replace(3, QJsonObject{{QStringLiteral("id"), QStringLiteral("other")}, {QStringLiteral("installed"), false}});
        }) << false;
        // The account under test has the login 5001.
        QTest::newRow("another account")
            << "idle" << Edit([](QJsonObject &a, qint64) { a.insert(QStringLiteral("login"), QStringLiteral("5002")); })
            << false;
        QTest::newRow("server time 30001 ms away") << "idle" << Edit([](QJsonObject &a, qint64 now) {
            a.insert(QStringLiteral("serverTime"), now + 30001);
        }) << false;
    }
    void readsAnswers()
    {
        QFETCH(QString, phase);
        QFETCH(Edit, edit);
        QFETCH(bool, accepted);
        QJsonObject body = answer(phase);
        // read() must see the same moment as this call, or the rows that sit one millisecond from
        // a limit would tip over.
        edit(body, clock.nowMillis());
        // Only a FormatError counts as a refusal; an exception of another type leaves the test
        // function and fails it.
        bool read = true;
        try {
            NativeSetupProgress::read(account, body);
        } catch (const FormatError &) {
            read = false;
        }
        QCOMPARE(read, accepted);
    }

    void idleAnswerFollowsNothing()
    {
        QJsonObject body = answer(QStringLiteral("idle"));
        // Both keys are optional. Without them active stays false and available stays true.
        body.remove(QStringLiteral("active"));
        body.remove(QStringLiteral("admission"));
        const NativeSetupProgress progress = NativeSetupProgress::read(account, body);
        QCOMPARE(progress.phase, QStringLiteral("idle"));
        QCOMPARE(progress.code, QString());
        QVERIFY(!progress.following());
        QVERIFY(progress.available);
        QVERIFY(progress.needsPassword);
    }

    void followingPhases_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("following");
        for (const char *phase : {"checking", "terminal", "bots", "verifying"})
            QTest::newRow(phase) << phase << true;
        // These two do have an operation, yet following() is false, as the server is not the one
        // being waited for.
        for (const char *phase : {"credentials", "attention"})
            QTest::newRow(phase) << phase << false;
    }
    void followingPhases()
    {
        QFETCH(QString, phase);
        QFETCH(bool, following);
        QCOMPARE(NativeSetupProgress::read(account, answer(phase)).following(), following);
    }

    void readyRecordAges()
    {
        QJsonObject body = answer(QStringLiteral("ready"));
        setOperation(body, "verifiedAt", clock.nowMillis());
        // The farthest end that read() accepts, so that validUntil is not what ends the record in
        // this test.
        setOperation(body, "validUntil", clock.nowMillis() + 30000);
        const NativeSetupProgress progress = NativeSetupProgress::read(account, body);
        // 24900 ms is cut to 24 whole seconds, below the limit of 25.
        clock.advance(24900);
        QVERIFY(progress.fresh());
        // Now 25 whole seconds have passed. validUntil is still 5000 ms away and the verification
        // is younger than 30000 ms, so the age of the answer alone makes the record stale.
        clock.advance(100);
        QVERIFY(!progress.fresh());
        // Undoes both advances, as the other tests use the same clock.
        clock.advance(-25000);
    }

    // The completed count comes in as a loose QVariant. The rows expect it to be held between 0
    // and the number of steps, and a text to count as 0 even when it reads "2".
    void cardCounts_data()
    {
        QTest::addColumn<QVariant>("completed");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("line");
        QTest::newRow("7.9 of 4") << QVariant(7.9) << 4 << "4 of 4 steps confirmed";
        QTest::newRow("-1 of 4") << QVariant(-1) << 4 << "0 of 4 steps confirmed";
        QTest::newRow("no steps") << QVariant(2) << 0 << "0 of 0 steps confirmed";
        QTest::newRow("a text") << QVariant(QStringLiteral("2")) << 4 << "0 of 4 steps confirmed";
    }
    void cardCounts()
    {
        QFETCH(QVariant, completed);
        QFETCH(int, steps);
        QFETCH(QString, line);
        QVariantList list;
        for (int i = 0; i < steps; ++i)
            list << QStringLiteral("Step %1").arg(i);
        QVariantMap progress{{QStringLiteral("completed"), completed}};
        // With no steps the key is left out altogether, so that row covers a missing list, not an
        // empty one.
        if (steps)
            progress.insert(QStringLiteral("steps"), list);
        const BotSetupProgressCard card(progress);
        QCOMPARE(card.countLine(), line);
    }
};

DEZ_TEST_MAIN(NativeSetupProgressTest)
#include "native_setup_progress_test.moc"
