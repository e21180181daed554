#include "testing/run_task.h"

#include "testing/test_main.h"

#include <QThread>
#include <QtTest>

using namespace dez::testing;

class RunTaskTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The wait reads its condition once the work it woke for and what that work posted, and what
    // that posted in turn, have run, however slow each step is: a layout shows a new child by a
    // queued call, and a test reads the child's state right after the wait.
    void theConditionIsReadOnceThePostedWorkHasRun()
    {
        QObject context;
        bool answered = false;
        bool shown = false;
        const auto later = [&context](auto work) { QMetaObject::invokeMethod(&context, work, Qt::QueuedConnection); };
        later([&] {
            QThread::msleep(30); // an answer's work on a loaded machine
            later([&] {
                QThread::msleep(30);
                later([&] { shown = true; });
            });
            answered = true;
        });
        QVERIFY(spinUntil([&] { return answered; }));
        QVERIFY(shown);
    }
};

DEZ_TEST_GUILESS_MAIN(RunTaskTest)
#include "run_task_test.moc"
