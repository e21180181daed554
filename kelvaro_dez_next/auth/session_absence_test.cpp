#include "kelvaro_dez_next/auth/session_absence.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using State = SessionAbsence::State;

Q_DECLARE_METATYPE(dez::AppLifecycleState)

class SessionAbsenceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void longAbsence_data()
    {
        QTest::addColumn<State>("away");
        QTest::addColumn<qint64>("awayMs");
        QTest::addColumn<bool>("checkAgain");
        QTest::newRow("paused 301 s") << State::paused << 301000LL << true;
        QTest::newRow("paused exactly 300 s") << State::paused << 300000LL << false;
        QTest::newRow("hidden 301 s") << State::hidden << 301000LL << true;
        QTest::newRow("inactive an hour") << State::inactive << 3600000LL << false;
    }
    void longAbsence()
    {
        QFETCH(State, away);
        QFETCH(qint64, awayMs);
        QFETCH(bool, checkAgain);
        const QDateTime t0(QDate(2026, 3, 9), QTime(8, 0), Qt::UTC);
        SessionAbsence absence;
        QVERIFY(!absence.observe(away, t0));
        QCOMPARE(absence.observe(State::resumed, t0.addMSecs(awayMs)), checkAgain);
        // Back in front: the next return starts from nothing.
        QVERIFY(!absence.awaySince());
        QVERIFY(!absence.observe(State::resumed, t0.addMSecs(awayMs * 2)));
    }

    void absenceStartsAtTheFirstStepAway()
    {
        const QDateTime t0(QDate(2026, 3, 9), QTime(8, 0), Qt::UTC);
        SessionAbsence absence;
        absence.observe(State::inactive, t0);
        absence.observe(State::hidden, t0.addSecs(10));
        absence.observe(State::paused, t0.addSecs(200));
        QCOMPARE(*absence.awaySince(), t0.addSecs(10));
        QVERIFY(absence.observe(State::resumed, t0.addSecs(311)));
    }
};

DEZ_TEST_GUILESS_MAIN(SessionAbsenceTest)
#include "session_absence_test.moc"
