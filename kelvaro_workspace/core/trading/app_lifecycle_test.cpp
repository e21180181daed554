#include "kelvaro_workspace/core/app_lifecycle.h"

#include <QtTest>

using namespace dez;

Q_DECLARE_METATYPE(dez::LifecycleState)

class AppLifecycleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { AppLifecycle::instance().reset(); }

    void theStateComesFromTheWindow_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("states");
        QTest::addColumn<bool>("quitting");
        QTest::addColumn<LifecycleState>("expected");
        QTest::newRow("shown with focus") << true << int(Qt::WindowActive) << false << LifecycleState::resumed;
        QTest::newRow("shown, another program has focus") << true << int(Qt::WindowNoState) << false << LifecycleState::resumed;
        QTest::newRow("maximised without focus") << true << int(Qt::WindowMaximized) << false << LifecycleState::resumed;
        QTest::newRow("minimised") << true << int(Qt::WindowMinimized) << false << LifecycleState::hidden;
        QTest::newRow("hidden in the tray") << false << int(Qt::WindowNoState) << false << LifecycleState::hidden;
        QTest::newRow("quitting") << true << int(Qt::WindowActive) << true << LifecycleState::detached;
    }
    void theStateComesFromTheWindow()
    {
        QFETCH(bool, shown);
        QFETCH(int, states);
        QFETCH(bool, quitting);
        QFETCH(LifecycleState, expected);
        QCOMPARE(desktopLifecycleState(shown, Qt::WindowStates(states), quitting), expected);
    }

    void focusChangesAreNoNotification()
    {
        AppLifecycle &lifecycle = AppLifecycle::instance();
        QList<LifecycleState> heard;
        connect(&lifecycle, &AppLifecycle::changed, this, [&heard](LifecycleState s) { heard.append(s); });
        const qint64 before = lifecycle.interruptions();
        DesktopLifecycle desktop(lifecycle);

        desktop.setWindowStates(Qt::WindowActive);
        desktop.setWindowStates(Qt::WindowNoState); // the member clicked another program
        desktop.setWindowStates(Qt::WindowActive);
        QVERIFY(heard.isEmpty());
        QCOMPARE(lifecycle.interruptions(), before);

        desktop.setWindowStates(Qt::WindowMinimized);
        desktop.setWindowStates(Qt::WindowNoState);
        desktop.setShown(false);
        desktop.setShown(true);
        desktop.setQuitting();
        QCOMPARE(heard, (QList<LifecycleState>{LifecycleState::hidden, LifecycleState::resumed, LifecycleState::hidden,
                                               LifecycleState::resumed, LifecycleState::detached}));
        QCOMPARE(lifecycle.interruptions(), before + 3);
        QCOMPARE(lifecycle.state(), LifecycleState::detached);
        disconnect(&lifecycle, nullptr, this, nullptr);
    }

    void workspaceReadsRunUntilTheApplicationQuits()
    {
        for (const LifecycleState s : {LifecycleState::resumed, LifecycleState::inactive, LifecycleState::hidden, LifecycleState::paused})
            QVERIFY(workspaceReadsAllowed(s));
        QVERIFY(!workspaceReadsAllowed(LifecycleState::detached));
    }
};

QTEST_GUILESS_MAIN(AppLifecycleTest)
#include "app_lifecycle_test.moc"
