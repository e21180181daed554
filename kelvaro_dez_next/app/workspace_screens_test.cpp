/*
 * Checks the installed builders from the outside, by opening router paths and looking at the page
 * that lands on the stack. Each case sets up temporary folders and a store with a test server,
 * signs in, installs the screens, shows a window and starts openWorkspace from the root page. The
 * root counts as depth 1, so a pushed screen is seen as depth 2. Work that waits for the server or
 * the event loop is polled, while the push itself is expected at once.
 */
#include "kelvaro_dez_next/app/workspace_screens.h"

#include "kelvaro_dez_next/setup/getting_started_page.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/pages/desktop_feature_directory.h"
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
    // The root page goes in first, so the stack stands at depth 1 before a test pushes anything.
    // No layout is set here, which is why the stack is given the window's size by hand.
    Window()
    {
        stack->setRoot(root);
        stack->resize(1000, 900);
        window.resize(1000, 900);
        window.show();
    }
    QWidget window;
    // Members are initialised in the order they are declared, so window has to stay above stack,
    // which takes it as its parent. The parent also deletes the stack when the fixture goes.
    DezPageStack *stack = new DezPageStack(&window);
    QWidget *root = new QWidget;
};
} // namespace

class WorkspaceScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows one path through three levels: the setup page at depth 2, a guide task at depth 3,
    // then back to depth 2 through the tool page's own button.
    void gettingStartedOpensWithItsCardAndGuide()
    {
        TempFolders folders;
        StoreFixture s;
        s.signIn(QStringLiteral("a1"));
        // The reply is registered before the page opens, because the page asks for the setup soon
        // after it is built.
        s.server.route(QStringLiteral("GET"), QStringLiteral("/api/accounts/setup"),
                       DoubleReply::json(QJsonObject{{QStringLiteral("title"), QStringLiteral("Connect MT5")}}));
        installWorkspaceScreens();
        Window w;
        DezPageStack *stack = w.stack;
        QWidget *root = w.root;
        startDetached(openWorkspace(root, s.store.get(), QStringLiteral("Setup"), QStringLiteral("/app/setup")));
        // The depth is read right after the start, without spinning the event loop, so
        // openWorkspace has to push the page before its task first waits.
        QCOMPARE(stack->depth(), 2);
        QWidget *top = stack->topPage();
        QVERIFY(top->findChild<GettingStartedPage *>());
        QCOMPARE(top->findChild<DezText *>(QStringLiteral("workspace-app-bar-title"))->text(), QStringLiteral("Getting started"));
        QVERIFY(spinUntil([&] { return s.sent(QStringLiteral("/api/accounts/setup")) == 1; }));

        // A guide task opens its page, titled for the guide: a path without a screen of its own
        // is the Tools page, whose app bar goes back.
        const QList<DesktopTaskCard *> tasks = top->findChildren<DesktopTaskCard *>();
        // last() must not be called on an empty list. QVERIFY leaves the test function on failure,
        // so the click below is not reached without a card.
        QVERIFY(!tasks.isEmpty());
        QTest::mouseClick(tasks.last()->button(), Qt::LeftButton);
        QCOMPARE(stack->depth(), 3);
        QCOMPARE(stack->topPage()->objectName(), QStringLiteral("native-tools"));
        // The back button may appear only after some turns of the event loop, so the test waits
        // for it; the click below uses the found pointer directly.
        QVERIFY(spinUntil([&] { return stack->topPage()->findChild<QToolButton *>(QStringLiteral("tools-back")); }));
        QTest::mouseClick(stack->topPage()->findChild<QToolButton *>(QStringLiteral("tools-back")), Qt::LeftButton);
        QTRY_COMPARE(stack->depth(), 2);
        // The guide's page is already gone, so this pops the setup page and leaves the root.
        // Handling the deferred deletes here destroys the page while the store it was given still
        // exists.
        stack->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the popped page goes now
    }

    // Outside the shell every path the router knows opens its own screen, never the page of a
    // part still to come.
    void everyRouteOpensItsScreenWhenPushed_data()
    {
        // A plain string literal in a row is stored as a QString, which fits the path column. The
        // class names are wrapped in QByteArray because inherits() takes a const char *. They
        // carry their full namespace, as in "dez::flow::OrderFlowStudioPage", since that is how
        // Qt's meta-object names a class.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("screen");
        QTest::newRow("fund") << "/app/fund" << QByteArray("dez::PrivateFundPage");
        QTest::newRow("affiliates") << "/app/affiliates" << QByteArray("dez::AffiliatesPage");
        QTest::newRow("scale up") << "/app/scale-up" << QByteArray("dez::ScaleUpPage");
        QTest::newRow("order flow") << "/app/order-flow" << QByteArray("dez::flow::OrderFlowStudioPage");
        QTest::newRow("smart calendar") << "/app/smart-calendar" << QByteArray("dez::SmartCalendarPage");
        QTest::newRow("updates") << "/app/updates" << QByteArray("dez::AppUpdatesPage");
        QTest::newRow("academy") << "/app/academy" << QByteArray("dez::AcademyPage");
        QTest::newRow("feed") << "/app/feed" << QByteArray("dez::KelvaroFeedPage");
        QTest::newRow("assistant") << "/app/assistant" << QByteArray("dez::DezAssistantPage");
        // This row and the next share the path and differ in the bot query alone: tressane has a
        // workspace class of its own, the other bot opens the general one.
        QTest::newRow("tressane") << "/app/bots?bot=tressane" << QByteArray("dez::TressaneWorkspace");
        QTest::newRow("bots") << "/app/bots?bot=tavio-semi-auto" << QByteArray("dez::BotWorkspace");
        QTest::newRow("terminal") << "/app/terminal" << QByteArray("dez::TerminalPage");
        QTest::newRow("strategy") << "/app/strategy" << QByteArray("dez::ResearchPage");
        QTest::newRow("native page") << "/app/history" << QByteArray("dez::NativePage");
        QTest::newRow("setup") << "/app/setup" << QByteArray("dez::GettingStartedPage");
        QTest::newRow("tools") << "/app/risk-calculator" << QByteArray("dez::NativeTools");
    }
    // Runs once for each row above, with a fresh store and window each time. A new route needs a
    // row there to be covered here.
    void everyRouteOpensItsScreenWhenPushed()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, screen);
        TempFolders folders;
        StoreFixture s;
        s.signIn(QStringLiteral("a1"));
        installWorkspaceScreens();
        Window w;
        startDetached(openWorkspace(w.root, s.store.get(), QStringLiteral("Title"), path));
        QCOMPARE(w.stack->depth(), 2);
        QWidget *top = w.stack->topPage();
        QList<QWidget *> shown = top->findChildren<QWidget *>();
        // findChildren leaves out the widget it is called on. Some screens are the stack page
        // itself, such as SmartCalendarPage, and others sit inside a page with an app bar, so top
        // is added to cover both.
        shown.prepend(top);
        QVERIFY(std::any_of(shown.cbegin(), shown.cend(), [&](const QWidget *widget) { return widget->inherits(screen.constData()); }));
        // The screen's class being there is not enough: a placeholder anywhere in the page fails
        // the row too.
        QVERIFY(std::none_of(shown.cbegin(), shown.cend(), [](const QWidget *widget) {
            return widget->objectName() == u"pending-workspace-page";
        }));
        w.stack->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the popped page goes now
    }

    void theSmartCalendarIsPushedWithItsOwnTitleBar()
    {
        TempFolders folders;
        StoreFixture s;
        SmartCalendarRoutes calendar(s.server);
        // The demo data is built around the current time, and it is set before the page opens so
        // that the first request finds it.
        calendar.setAnswer(demoSmartCalendar(QDateTime::currentMSecsSinceEpoch()));
        s.signIn(QStringLiteral("a1"));
        installWorkspaceScreens();
        Window w;
        DezPageStack *stack = w.stack;
        QWidget *root = w.root;
        startDetached(openWorkspace(root, s.store.get(), QStringLiteral("Smart Calendar"), QStringLiteral("/app/smart-calendar")));
        QCOMPARE(stack->depth(), 2);
        // Here the pushed page is the calendar itself, so a cast is enough; the academy below has
        // to be searched for inside its page.
        auto *page = qobject_cast<SmartCalendarPage *>(stack->topPage());
        QVERIFY(page);
        QCOMPARE(page->findChild<DezText *>(QStringLiteral("workspace-app-bar-title"))->text(), QStringLiteral("Smart Calendar"));
        QVERIFY(spinUntil([&] { return s.sent(SmartCalendarPage::kPath) == 1; }));
        // The page's own back button does the pop here, so no pop() follows. The depth is polled
        // because it may change only after the click has been handled.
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
        // books() is tested before its size is read, since it is empty until the answer arrives.
        // The demo data holds 3 books.
        QVERIFY(spinUntil([&] { return page->library()->books() && page->library()->books()->size() == 3; }));
        // Counted after the books have arrived, so a second request sent while loading would show
        // up as 2.
        QCOMPARE(s.sent(QStringLiteral("/api/academy")), 1);
        stack->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the popped page goes now
    }
};

// The test class has its Q_OBJECT in a .cpp file, so the generated moc code has to be included
// below it.
DEZ_TEST_MAIN(WorkspaceScreensTest)
#include "workspace_screens_test.moc"
