#include "app/app_engine.h"

#include "kelvaro_dez_next/accounts/account_controller.h"
#include "kelvaro_dez_next/home/account_workspace.h"
#include "kelvaro_dez_next/signin/session_gate.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/shell/desktop_workspace.h"
#include "kelvaro_workspace/ui/shell/dez_shell.h"
#include "kelvaro_workspace/ui/shell/workspace_host.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/paint_probe.h"
#include "testing/routes/demo_routes.h"
#include "testing/routes/front_door_routes.h"
#include "testing/run_task.h"
#include "testing/screen_place.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QProgressBar>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// A wait for an event ends with it; this limit only ends one that would never come.
constexpr int kLimit = 120000;

bool busy(const QWidget *widget)
{
    const auto *bar = qobject_cast<const QProgressBar *>(widget);
    return QByteArray(widget->metaObject()->className()).contains("Spinner") || (bar && bar->maximum() == 0);
}

QString widgetsSignature(QWidget *root)
{
    QStringList names;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (widget->isVisibleTo(root->window()))
            names << QString::number(quintptr(widget), 16) + QString::number(widget->height());
    }
    return names.join(u'\n');
}
} // namespace

// A member who opens a screen sees it whole from its first paint with its data: no card of a
// column shorter than it asks to be (laid out before the scroll area grew), no widget its layout
// holds but Qt has not shown yet, no frame where the page that showed something shows nothing
// (the old content hidden, the new not yet shown). Every screen the shell opens, opened as the
// member opens it, in the demo's workspace, with a frame at every turn of the event loop.
class FirstPaintTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyFramePaintsTheScreenWhole_data();
    void everyFramePaintsTheScreenWhole();

private:
    QWidget *pageOf() const;
    // Until nothing waits for an answer and the screen holds still for two looks in a row.
    void settle();

    TempFolders m_folders;
    std::unique_ptr<ServerDouble> m_server;
    std::unique_ptr<AppEngine> m_engine;
    QPointer<AccountWorkspace> m_home;
    QPointer<RaduvideWorkspace> m_hosted;
};

void FirstPaintTest::initTestCase()
{
    DezClock::reset();
    m_server = std::make_unique<ServerDouble>();
    QVERIFY(m_server->start());
    DezOrigin::set(m_server->origin());
    addDemoRoutes(*m_server);
    DezRunOptions options;
    options.secureStore = std::make_shared<MemorySecureStore>();
    m_engine = std::make_unique<AppEngine>(EngineProject{QString(), {}}, 0, std::move(options));
    m_engine->view()->resize(1440, 900);
    m_engine->view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_engine->view()));
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->built(), kLimit);
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->run()->controller().settings(), kLimit);
    runTask(m_engine->run()->controller().submit(QString(), QLatin1String(FrontDoorRoutes::kMemberEmail), std::nullopt,
                                                  QLatin1String(FrontDoorRoutes::kMemberPassword)),
            kLimit);
    auto *gate = m_engine->root()->findChild<SessionGate *>();
    QVERIFY(gate);
    QTRY_VERIFY_WITH_TIMEOUT((m_home = gate->findChild<AccountWorkspace *>()), kLimit);
    QTRY_VERIFY_WITH_TIMEOUT(m_home->accounts()->catalog() && !m_home->accounts()->loading(), kLimit);
    QTRY_VERIFY_WITH_TIMEOUT((m_hosted = m_home->findChild<RaduvideWorkspace *>()), kLimit);
    QTRY_COMPARE_WITH_TIMEOUT(m_hosted->shown(), RaduvideWorkspace::Shown::shell, kLimit);
    settle();
}

void FirstPaintTest::cleanupTestCase()
{
    m_engine.reset();
    m_server.reset();
}

void FirstPaintTest::everyFramePaintsTheScreenWhole_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("tab");
    QVERIFY(m_hosted && m_hosted->store());
    for (const DesktopDestination &page : desktopDestinations(m_hosted->store().get()))
        QTest::newRow(qPrintable(page.title)) << page.title << page.route.value_or(QString()) << page.page.value_or(-1);
    // A card of "All features" whose page the sidebar does not list.
    QTest::newRow("Affiliates") << QStringLiteral("Affiliates") << QStringLiteral("/app/affiliates") << -1;
    // Opened again, the page builds from what the store kept, then from the answer read again.
    QTest::newRow("My Account again") << QStringLiteral("My Account") << QStringLiteral("/app/account") << -1;
    QTest::newRow("Smart Calendar again") << QStringLiteral("Smart Calendar") << QStringLiteral("/app/smart-calendar") << -1;
}

QWidget *FirstPaintTest::pageOf() const
{
    // A screen the account's workspace shows in place of the hosted one (the set-up path).
    if (m_home && m_home->shown() != AccountWorkspace::Shown::accountPage)
        return m_home->current();
    OriginalDezShell *shell = m_hosted ? m_hosted->shell() : nullptr;
    if (!shell)
        return nullptr;
    if (shell->extraPath())
        return shell->extraView();
    HeldPage *held = shell->heldPage(shell->tab());
    return held ? held->view() : nullptr;
}

void FirstPaintTest::settle()
{
    QWidget *screen = m_engine->view();
    QString last;
    const auto quiet = [screen, &last] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QString now = widgetsSignature(screen);
        const QList<QWidget *> shown = screen->findChildren<QWidget *>();
        const bool waiting = std::any_of(shown.cbegin(), shown.cend(), [screen](const QWidget *widget) {
            return busy(widget) && widget->isVisibleTo(screen);
        });
        const bool same = now == last;
        last = now;
        return same && !waiting;
    };
    QTRY_VERIFY_WITH_TIMEOUT(quiet(), kLimit);
}

void FirstPaintTest::everyFramePaintsTheScreenWhole()
{
    QFETCH(QString, title);
    QFETCH(QString, route);
    QFETCH(int, tab);
    // From the shell, as the sidebar leaves it.
    if (m_home->shown() != AccountWorkspace::Shown::accountPage)
        m_home->openSection(m_home->workspaceSection());
    QTRY_COMPARE_WITH_TIMEOUT(m_home->shown(), AccountWorkspace::Shown::accountPage, kLimit);
    QTRY_VERIFY_WITH_TIMEOUT((m_hosted = m_home->findChild<RaduvideWorkspace *>()) && m_hosted->shell(), kLimit);
    OriginalDezShell *shell = m_hosted->shell();
    shell->select(0);
    settle();

    PaintProbe probe(m_engine->view(), [this] { return pageOf(); });
    probe.paintEveryTurn();
    if (tab >= 0)
        shell->select(tab);
    else
        shell->openDesktop(title, route);
    settle();
    // A frame comes at every turn: the last ones show the screen at rest.
    QTRY_VERIFY_WITH_TIMEOUT(probe.frames() > 0, kLimit);
    QVERIFY2(pageOf() && pageOf()->isVisible(), qPrintable(title));
    QVERIFY2(probe.clean(), qPrintable(probe.faults().mid(0, 8).join(QStringLiteral("\n"))));
}

DEZ_TEST_MAIN(FirstPaintTest)
#include "first_paint_test.moc"
