/*
 * Checks the way from window facts to lifecycle notifications. A DesktopLifecycle is fed shown,
 * window states and quitting by hand, and the tests compare its derived state and what the shared
 * AppLifecycle emits and counts. The last test ties those states to the permission for workspace
 * reads.
 */
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

// Lets QTest carry the enum in a data column.
Q_DECLARE_METATYPE(dez::AppLifecycleState)

class AppLifecycleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Keeps a detached state left by an earlier test out of the next one.
    void init() { AppLifecycle::instance().reset(); }

    void theStateComesFromTheWindow_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("states");
        QTest::addColumn<bool>("quitting");
        QTest::addColumn<AppLifecycleState>("expected");
        QTest::newRow("shown with focus") << true << int(Qt::WindowActive) << false << AppLifecycleState::resumed;
        QTest::newRow("shown, another program has focus") << true << int(Qt::WindowNoState) << false << AppLifecycleState::resumed;
        QTest::newRow("maximised without focus") << true << int(Qt::WindowMaximized) << false << AppLifecycleState::resumed;
        QTest::newRow("minimised") << true << int(Qt::WindowMinimized) << false << AppLifecycleState::hidden;
        QTest::newRow("hidden in the tray") << false << int(Qt::WindowNoState) << false << AppLifecycleState::hidden;
        // Quitting outranks a window that is shown and active.
        QTest::newRow("quitting") << true << int(Qt::WindowActive) << true << AppLifecycleState::detached;
    }
    void theStateComesFromTheWindow()
    {
        QFETCH(bool, shown);
        QFETCH(int, states);
        QFETCH(bool, quitting);
        QFETCH(AppLifecycleState, expected);
        DesktopLifecycle desktop(AppLifecycle::instance());
        desktop.setShown(shown);
        desktop.setWindowStates(Qt::WindowStates(states));
        if (quitting)
            desktop.setQuitting();
        // Only the final state is compared, as the setters may pass through others on the way.
        QCOMPARE(desktop.state(), expected);
    }

    void focusChangesAreNoNotification()
    {
        AppLifecycle &lifecycle = AppLifecycle::instance();
        QList<AppLifecycleState> heard;
        connect(&lifecycle, &AppLifecycle::changed, this, [&heard](AppLifecycleState s) { heard.append(s); });
        // The count survives reset, so the test works with differences and not with absolute
        // numbers.
        const qint64 before = lifecycle.interruptions();
        DesktopLifecycle desktop(lifecycle);

        desktop.setWindowStates(Qt::WindowActive);
        desktop.setWindowStates(Qt::WindowNoState); // the member clicked another program
        desktop.setWindowStates(Qt::WindowActive);
        QVERIFY(heard.isEmpty());
        QCOMPARE(lifecycle.interruptions(), before);

        // Each of the following five calls changes the derived state, hence five notifications in
        // this order.
        desktop.setWindowStates(Qt::WindowMinimized);
        desktop.setWindowStates(Qt::WindowNoState);
        desktop.setShown(false);
        desktop.setShown(true);
        desktop.setQuitting();
        QCOMPARE(heard, (QList<AppLifecycleState>{AppLifecycleState::hidden, AppLifecycleState::resumed, AppLifecycleState::hidden,
                                               AppLifecycleState::resumed, AppLifecycleState::detached}));
        // Two times hidden and once detached make 3; the two returns to resumed do not count.
        QCOMPARE(lifecycle.interruptions(), before + 3);
        QCOMPARE(lifecycle.state(), AppLifecycleState::detached);
        // heard is a local captured by reference, while the test object that the connection hangs
        // on lives on. Left connected, a later notification would write to a dead list.
        disconnect(&lifecycle, nullptr, this, nullptr);
    }

    void workspaceReadsRunUntilTheApplicationQuits()
    {
        // Being hidden or paused does not stop the reads; detached is the one state that does.
        for (const AppLifecycleState s : {AppLifecycleState::resumed, AppLifecycleState::inactive, AppLifecycleState::hidden, AppLifecycleState::paused})
            QVERIFY(workspaceReadsAllowed(s));
        QVERIFY(!workspaceReadsAllowed(AppLifecycleState::detached));
    }
};

DEZ_TEST_GUILESS_MAIN(AppLifecycleTest)
#include "app_lifecycle_test.moc"
