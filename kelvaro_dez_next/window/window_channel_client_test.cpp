/*
 * Drives the window client against a fake runner over a real in-process messenger, so calls and
 * answers cross the event loop as they do in the client's own code. The client's state is static,
 * so each test begins and ends with a reset. Most tests script the runner's answers, run start()
 * to its end, then compare the flags and the list of calls the runner saw. The last test leaves
 * the client out and checks the messenger alone.
 */
#include "kelvaro_dez_next/window/window_channel_client.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "testing/fake_window_runner.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using dez::testing::FakeWindowRunner;
using dez::testing::runTask;
using dez::testing::spinUntil;

// Lets the data table store a MethodResult in a QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(dez::MethodResult)

class WindowChannelClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The reset comes before the old objects are replaced, and the new messenger is set after
        // it, since the reset clears that pointer and the started flag.
        DezWindow::resetForTests();
        m_messenger = std::make_unique<LocalMessenger>();
        m_runner = std::make_unique<FakeWindowRunner>(m_messenger->runnerSide());
        DezWindow::setMessenger(m_messenger->applicationSide());
    }
    void cleanup()
    {
        // Reverse order of use: the client drops its raw messenger pointer, then the runner built
        // on the messenger goes, and the messenger goes last.
        DezWindow::resetForTests();
        m_runner.reset();
        m_messenger.reset();
    }

    void frameAnswer_data()
    {
        QTest::addColumn<MethodResult>("frame");
        QTest::addColumn<bool>("custom");
        QTest::newRow("true") << MethodResult::success(true) << true;
        QTest::newRow("false") << MethodResult::success(false) << false;
        // QVariant would convert this row and the next to true, so they show that only a real bool
        // switches the caption on.
        QTest::newRow("the number 1") << MethodResult::success(1) << false;
        QTest::newRow("the text true") << MethodResult::success(QStringLiteral("true")) << false;
        QTest::newRow("no value") << MethodResult::success() << false;
        QTest::newRow("platform error") << MethodResult::error(QStringLiteral("unavailable"), QStringLiteral("The window is closing.")) << false;
        QTest::newRow("not implemented") << MethodResult::notImplemented() << false;
    }
    void frameAnswer()
    {
        QFETCH(MethodResult, frame);
        QFETCH(bool, custom);
        m_runner->answer(QStringLiteral("frame"), frame);
        // Answers true in every row, so maximized() can stay false only if the question was never
        // asked.
        m_runner->answer(QStringLiteral("isMaximized"), MethodResult::success(true));
        runTask(DezWindow::start());
        QCOMPARE(DezWindow::custom(), custom);
        QCOMPARE(DezWindow::maximized(), custom);
        const QStringList asked = custom ? QStringList{"frame", "isMaximized"} : QStringList{"frame"};
        QCOMPARE(m_runner->calls(), asked);
    }

    void withoutRunnerTheCaptionStaysOff()
    {
        DezWindow::setMessenger(nullptr);
        runTask(DezWindow::start());
        QVERIFY(!DezWindow::custom());
        DezWindow::minimize(); // nothing to send to, nothing happens
    }

    void runnerWithoutChannelHandler()
    {
        m_runner.reset();
        // With no handler on the channel the messenger itself answers "not implemented", so
        // start() still ends and runTask returns.
        m_messenger->runnerSide()->setMethodCallHandler(DezWindow::kChannel, {});
        runTask(DezWindow::start());
        QVERIFY(!DezWindow::custom());
    }

    void startRunsOncePerProcess()
    {
        m_runner->answer(QStringLiteral("frame"), MethodResult::success(true));
        runTask(DezWindow::start());
        runTask(DezWindow::start());
        QCOMPARE(m_runner->calls().count(QStringLiteral("frame")), 1);
    }

    void lateAnswerStillSwitchesTheCaptionOn()
    {
        m_runner->answer(QStringLiteral("frame"), MethodResult::success(true));
        m_runner->hold(QStringLiteral("frame"));
        QSignalSpy changes(DezWindow::notifier(), &DezWindowNotifier::customChanged);
        bool ended = false;
        // The pointer is a parameter, not a capture: parameters are copied into the coroutine's
        // frame, while captures would live in the temporary lambda, which is gone before the held
        // answer is released.
        startDetached([](bool *ended) -> QCoro::Task<> {
            co_await DezWindow::start();
            *ended = true;
        }(&ended));
        QVERIFY(spinUntil([&] { return m_runner->calls().size() == 1; }));
        // This wait is meant to run out: it shows that start() is still suspended on the held
        // answer.
        QVERIFY(!spinUntil([&] { return ended; }, 100));
        QVERIFY(!DezWindow::custom());
        m_runner->release(QStringLiteral("frame"));
        QVERIFY(spinUntil([&] { return ended; }));
        QVERIFY(DezWindow::custom());
        QCOMPARE(changes.count(), 1);
    }

    void commandsOnlyWhileTheCaptionIsOn()
    {
        m_runner->answer(QStringLiteral("frame"), MethodResult::success(false));
        runTask(DezWindow::start());
        DezWindow::drag();
        DezWindow::minimize();
        DezWindow::toggleMaximize();
        DezWindow::close();
        // Delivery takes a turn of the event loop, so comparing the list straight away would pass
        // even with a command still queued.
        QVERIFY(m_runner->laterCallAnswered(m_messenger->applicationSide())); // a command sent would be here
        QCOMPARE(m_runner->calls(), QStringList{"frame"});
    }

    void commandsAreSentWithoutWaiting()
    {
        m_runner->answer(QStringLiteral("frame"), MethodResult::success(true));
        m_runner->answer(QStringLiteral("isMaximized"), MethodResult::success(false));
        runTask(DezWindow::start());
        // Forgets "frame" and "isMaximized", so the count of 4 below covers the commands alone.
        m_runner->clearCalls();
        m_runner->hold(QStringLiteral("drag")); // never answered: the next commands still go
        DezWindow::drag();
        DezWindow::minimize();
        DezWindow::toggleMaximize();
        DezWindow::close();
        QVERIFY(spinUntil([&] { return m_runner->calls().size() == 4; }));
        QCOMPARE(m_runner->calls(), (QStringList{"drag", "minimize", "toggleMaximize", "close"}));
    }

    void maximizedReports_data()
    {
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("the number 1") << QVariant(1) << false;
        QTest::newRow("nothing") << QVariant() << false;
    }
    void maximizedReports()
    {
        QFETCH(QVariant, argument);
        QFETCH(bool, maximized);
        m_runner->answer(QStringLiteral("frame"), MethodResult::success(true));
        // Starts from true, so the rows that expect false pass only once the report has arrived
        // and been applied.
        m_runner->answer(QStringLiteral("isMaximized"), MethodResult::success(true));
        runTask(DezWindow::start());
        QVERIFY(DezWindow::maximized());
        m_runner->tell(QStringLiteral("maximized"), argument);
        QVERIFY(spinUntil([&] { return DezWindow::maximized() == maximized; }));
        QCOMPARE(DezWindow::maximized(), maximized);
    }

    void answersArriveOnceAndFromTheEventLoop()
    {
        LocalMessenger messenger;
        int answers = 0;
        // Answers twice on purpose; the messenger must let the 1 through and drop the 2.
        messenger.runnerSide()->setMethodCallHandler(
            QStringLiteral("c"), [](const QString &, const QVariant &, MethodResultSink result) {
                result(MethodResult::success(1));
                result(MethodResult::success(2));
            });
        messenger.applicationSide()->invokeMethod(QStringLiteral("c"), QStringLiteral("m"), {},
                                                  [&](const MethodResult &r) {
                                                      QCOMPARE(r.value.toInt(), 1);
                                                      ++answers;
                                                  });
        // Still 0 although a handler was there: nothing is delivered inside the sender's own call.
        QCOMPARE(answers, 0);
        QVERIFY(spinUntil([&] { return answers == 1; }));
        // An answer asked for now arrives after a second delivery of the first.
        bool later = false;
        messenger.runnerSide()->setMethodCallHandler(
            QStringLiteral("d"), [](const QString &, const QVariant &, MethodResultSink result) { result(MethodResult::success()); });
        messenger.applicationSide()->invokeMethod(QStringLiteral("d"), QStringLiteral("m"), {},
                                                  [&](const MethodResult &) { later = true; });
        QVERIFY(spinUntil([&] { return later; }));
        QCOMPARE(answers, 1);
    }

private:
    std::unique_ptr<LocalMessenger> m_messenger;
    std::unique_ptr<FakeWindowRunner> m_runner;
};

DEZ_TEST_GUILESS_MAIN(WindowChannelClientTest)
#include "window_channel_client_test.moc"
