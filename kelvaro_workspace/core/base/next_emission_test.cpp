#include "kelvaro_workspace/core/base/next_emission.h"

#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

class Teller : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void told();
};

QCoro::Task<int> countWaits(Teller *teller, int *ended)
{
    co_await nextEmission(teller, &Teller::told);
    ++*ended;
    co_return *ended;
}

QCoro::Task<> waitForTheEnd(QObject *object)
{
    co_await nextEmission(object, &QObject::destroyed);
}

} // namespace

class NextEmissionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A state that tells of two changes at once ends the wait once; the second change reaches
    // nothing of the ended wait (the sanitizers of the test build would stop the run).
    void twoEmissionsInARowEndTheWaitOnce()
    {
        Teller teller;
        int ended = 0;
        auto waiting = countWaits(&teller, &ended);
        Q_EMIT teller.told();
        Q_EMIT teller.told();
        QCOMPARE(runTask(std::move(waiting), 10000), 1);
        QCoreApplication::processEvents();
        QCOMPARE(ended, 1);
    }

    void theSendersEndEndsTheWait()
    {
        auto *object = new QObject;
        auto waiting = waitForTheEnd(object);
        delete object;
        runTask(std::move(waiting), 10000);
    }
};

DEZ_TEST_MAIN(NextEmissionTest)
#include "next_emission_test.moc"
