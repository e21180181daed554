#include "kelvaro_dez_next/app/workspace_screens.h"

#include "kelvaro_dez_next/setup/getting_started_page.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/shell/desktop_feature_directory.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include "kelvaro_workspace/ui/academy/academy_page.h"
#include "kelvaro_workspace/ui/calendar/smart_calendar_page.h"
#include "testing/routes/academy_routes.h"
#include "testing/routes/smart_calendar_routes.h"

#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// A shown window whose page stack has an empty root page.
struct Window {
    Window()
    {
        stack->setRoot(root);
        stack->resize(1000, 900);
        window.resize(1000, 900);
        window.show();
    }
    QWidget window;
    DezPageStack *stack = new DezPageStack(&window);
    QWidget *root = new QWidget;
};
} // namespace

class WorkspaceScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gettingStartedOpensWithItsCardAndGuide()
    {
        TempFolders folders;
        StoreFixture s;
        s.signIn(QStringLiteral("a1"));
        s.server.route(QStringLiteral("GET"), QStringLiteral("/api/accounts/setup"),
                       DoubleReply::json(QJsonObject{{QStringLiteral("title"), QStringLiteral("Connect MT5")}}));
        installWorkspaceScreens();
        Window w;
        DezPageStack *stack = w.stack;
        QWidget *root = w.root;
        startDetached(openWorkspace(root, s.store.get(), QStringLiteral("Setup"), QStringLiteral("/app/setup")));
        QCOMPARE(stack->depth(), 2);
        QWidget *top = stack->topPage();
        QVERIFY(top->findChild<GettingStartedPage *>());
        QCOMPARE(top->findChild<DezText *>(QStringLiteral("workspace-app-bar-title"))->text(), QStringLiteral("Getting started"));
        QVERIFY(spinUntil([&] { return s.sent(QStringLiteral("/api/accounts/setup")) == 1; }));

        // A guide task opens its page, titled for the guide: a path without a screen of its own
        // is the Tools page, whose app bar goes back.
        const QList<DesktopTaskCard *> tasks = top->findChildren<DesktopTaskCard *>();
        QVERIFY(!tasks.isEmpty());
        QTest::mouseClick(tasks.last()->button(), Qt::LeftButton);
        QCOMPARE(stack->depth(), 3);
        QCOMPARE(stack->topPage()->objectName(), QStringLiteral("native-tools"));
        QVERIFY(spinUntil([&] { return stack->topPage()->findChild<QToolButton *>(QStringLiteral("tools-back")); }));
        QTest::mouseClick(stack->topPage()->findChild<QToolButton *>(QStringLiteral("tools-back")), Qt::LeftButton);
        QTRY_COMPARE(stack->depth(), 2);
        stack->pop();
        QTest::qWait(1);
    }

    void theSmartCalendarIsPushedWithItsOwnTitleBar()
    {
        TempFolders folders;
        StoreFixture s;
        SmartCalendarRoutes calendar(s.server);
        calendar.setAnswer(demoSmartCalendar(QDateTime::currentMSecsSinceEpoch()));
        s.signIn(QStringLiteral("a1"));
        installWorkspaceScreens();
        Window w;
        DezPageStack *stack = w.stack;
        QWidget *root = w.root;
        startDetached(openWorkspace(root, s.store.get(), QStringLiteral("Smart Calendar"), QStringLiteral("/app/smart-calendar")));
        QCOMPARE(stack->depth(), 2);
        auto *page = qobject_cast<SmartCalendarPage *>(stack->topPage());
        QVERIFY(page);
        QCOMPARE(page->findChild<DezText *>(QStringLiteral("workspace-app-bar-title"))->text(), QStringLiteral("Smart Calendar"));
        QVERIFY(spinUntil([&] { return s.sent(SmartCalendarPage::kPath) == 1; }));
        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("workspace-app-bar-back")), Qt::LeftButton);
        QTRY_COMPARE(stack->depth(), 1);
    }

    void theAcademyIsPushedUnderAnAppBar()
    {
        TempFolders folders;
        StoreFixture s;
        AcademyRoutes academy(s.server);
        academy.setBooks(demoAcademyBooks(QDateTime::currentMSecsSinceEpoch()));
        s.signIn(QStringLiteral("a1"));
        installWorkspaceScreens();
        Window w;
        DezPageStack *stack = w.stack;
        QWidget *root = w.root;
        startDetached(openWorkspace(root, s.store.get(), QStringLiteral("Academy"), QStringLiteral("/app/academy")));
        QCOMPARE(stack->depth(), 2);
        QWidget *top = stack->topPage();
        QCOMPARE(top->findChild<DezText *>(QStringLiteral("workspace-app-bar-title"))->text(), QStringLiteral("Academy"));
        auto *page = top->findChild<AcademyPage *>();
        QVERIFY(page);
        QVERIFY(spinUntil([&] { return page->library()->books() && page->library()->books()->size() == 3; }));
        QCOMPARE(s.sent(QStringLiteral("/api/academy")), 1);
        stack->pop();
        QTest::qWait(1);
    }
};

DEZ_TEST_MAIN(WorkspaceScreensTest)
#include "workspace_screens_test.moc"
