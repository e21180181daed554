#include "kelvaro_dez_next/auth/session_absence.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using State = SessionAbsence::State;

Q_DECLARE_METATYPE(SessionAbsence::State)

class SessionAbsenceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void longAbsence_data()
    {
        QTest::addColumn<State>("away");
        QTest::addColumn<qint64>("awayMs");
        QTest::addColumn<bool>("checkAgain");
        QTest::newRow("paused 301 s") << State::Paused << 301000LL << true;
        QTest::newRow("paused exactly 300 s") << State::Paused << 300000LL << false;
        QTest::newRow("hidden 301 s") << State::Hidden << 301000LL << true;
        QTest::newRow("inactive an hour") << State::Inactive << 3600000LL << false;
    }
    void longAbsence()
    {
        QFETCH(State, away);
        QFETCH(qint64, awayMs);
        QFETCH(bool, checkAgain);
        const QDateTime t0(QDate(2026, 3, 9), QTime(8, 0), Qt::UTC);
        SessionAbsence absence;
        QVERIFY(!absence.observe(away, t0));
        QCOMPARE(absence.observe(State::Resumed, t0.addMSecs(awayMs)), checkAgain);
        // Back in front: the next return starts from nothing.
        QVERIFY(!absence.awaySince());
        QVERIFY(!absence.observe(State::Resumed, t0.addMSecs(awayMs * 2)));
    }

    void absenceStartsAtTheFirstStepAway()
    {
        const QDateTime t0(QDate(2026, 3, 9), QTime(8, 0), Qt::UTC);
        SessionAbsence absence;
        absence.observe(State::Inactive, t0);
        absence.observe(State::Hidden, t0.addSecs(10));
        absence.observe(State::Paused, t0.addSecs(200));
        QCOMPARE(*absence.awaySince(), t0.addSecs(10));
        QVERIFY(absence.observe(State::Resumed, t0.addSecs(311)));
    }
};

DEZ_TEST_GUILESS_MAIN(SessionAbsenceTest)
#include "session_absence_test.moc"
