/*
 * Pins down which lifecycle states let the workspace read, how a desktop window's condition
 * becomes such a state, and which routes are available. The two table-driven tests run once per
 * row of their _data slot. The desktop test also feeds mapped states back into the read gate, so
 * the mapping and the gate are checked as a pair.
 */
#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

// QtTest keeps table cells as QVariant values, so the enum has to be a known metatype before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(dez::AppLifecycleState)

class LifecycleGatesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAllowed_data()
    {
        QTest::addColumn<AppLifecycleState>("state");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("phone");
        QTest::newRow("resumed") << AppLifecycleState::resumed << true << true;
        QTest::newRow("inactive") << AppLifecycleState::inactive << true << true;
        // Hidden and paused are the rows where the platforms part: the desktop goes on reading,
        // the phone stops.
        QTest::newRow("hidden") << AppLifecycleState::hidden << true << false;
        QTest::newRow("paused") << AppLifecycleState::paused << true << false;
        QTest::newRow("detached") << AppLifecycleState::detached << false << false;
    }
    void readsAllowed()
    {
        QFETCH(AppLifecycleState, state);
        QFETCH(bool, desktop);
        QFETCH(bool, phone);
        QCOMPARE(workspaceReadsAllowed(state, true), desktop);
        QCOMPARE(workspaceReadsAllowed(state, false), phone);
        // The one-argument call below picks the platform itself, so comparing it with the desktop
        // column makes sense only where this holds.
        QVERIFY(desktopPlatform());
        QCOMPARE(workspaceReadsAllowed(state), desktop);
    }

    void desktopStatesComeFromTheWindow()
    {
        // Focus is no input: a shown window in the background is resumed.
        QCOMPARE(desktopLifecycleState(true, false, false), AppLifecycleState::resumed);
        // The second flag alone is enough to hide a window whose first flag says it is shown.
        QCOMPARE(desktopLifecycleState(true, true, false), AppLifecycleState::hidden);
        QCOMPARE(desktopLifecycleState(false, false, false), AppLifecycleState::hidden);
        // The third flag outweighs a shown window.
        QCOMPARE(desktopLifecycleState(true, false, true), AppLifecycleState::detached);
        // Reads go on in the tray and stop only when quitting.
        QVERIFY(workspaceReadsAllowed(desktopLifecycleState(false, false, false)));
        // Without that precedence this window would count as hidden, and a hidden desktop may
        // read.
        QVERIFY(!workspaceReadsAllowed(desktopLifecycleState(false, false, true)));
    }

    void routes_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("available");
        QTest::newRow("assistant") << QStringLiteral("/app/assistant") << false;
        // A query or a fragment is ignored in the match, so neither makes a blocked route
        // available.
        QTest::newRow("assistant with a query") << QStringLiteral("/app/assistant?tab=chat") << false;
        QTest::newRow("custom dez with a fragment") << QStringLiteral("/app/custom-dez#top") << false;
        // This row and the next two show that the rest of the path must match in full: a longer
        // word, a deeper path or a final slash is another route.
        QTest::newRow("assistants") << QStringLiteral("/app/assistants") << true;
        QTest::newRow("below assistant") << QStringLiteral("/app/assistant/more") << true;
        QTest::newRow("custom dez with a final slash") << QStringLiteral("/app/custom-dez/") << true;
        QTest::newRow("updates") << QStringLiteral("/app/updates") << true;
    }
    void routes()
    {
        QFETCH(QString, route);
        QFETCH(bool, available);
        QCOMPARE(dezRouteAvailable(route), available);
    }
};

DEZ_TEST_GUILESS_MAIN(LifecycleGatesTest)
#include "lifecycle_gates_test.moc"
