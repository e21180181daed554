/*
 * Follows the whole round trip: open a historical setup from a widget inside a page stack, see its
 * chart, click the return button and land on the live terminal. The live screen is replaced by a
 * stub that records the requested title, so the test checks the navigation and not the live
 * terminal's content.
 */
#include "kelvaro_workspace/ui/bots/setup_terminal_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/bots/historical_setup_canvas.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

class SetupTerminalPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void returnToLiveClosesThePageAndOpensTheLiveTerminal()
    {
        StoreFixture f;
        f.signIn(u"acc-1"_s);
        QWidget window;
        auto *stack = new DezPageStack(&window);
        auto *root = new QWidget;
        // The caller sits inside the root page, so the stack can be found from it and it is still
        // there after the historical page is popped.
        auto *caller = new QWidget(root);
        stack->setRoot(root);
        window.resize(1000, 700);
        stack->resize(1000, 700);
        window.show();
        QList<QString> opened;
        // The stub captures the local list by reference, which is why the builder is reset at the
        // end of the test.
        setWorkspaceScreenBuilder(WorkspaceScreen::terminal, [&opened](const WorkspaceScreenRequest &request) {
            opened << request.title;
            return new QWidget;
        });
        QJsonArray candles;
        // Thirty candles 300 seconds apart, matching the M5 timeframe; the last opens 29 * 300 =
        // 8700 seconds after the first.
        for (int i = 0; i < 30; ++i)
            candles.append(QJsonObject{{u"time"_s, 1767225600 + i * 300}, {u"open"_s, 10}, {u"high"_s, 11},
                                       {u"low"_s, 9}, {u"close"_s, 10.5}, {u"volume"_s, 1}});
        const QJsonObject setup{{u"candles"_s, candles}, {u"timeframe"_s, u"M5"_s}, {u"instrument"_s, u"GBP_USD"_s}};

        // Started detached because the task lasts until the page closes; the test has to go on and
        // click the button meanwhile.
        startDetached(openSetupTerminal(caller, f.store.get(), setup));
        QTRY_COMPARE(stack->depth(), 2);
        auto *page = qobject_cast<SetupTerminalPage *>(stack->topPage());
        QVERIFY(page);
        // The terminal shows the setup's still chart in place of the live one.
        QTRY_VERIFY(page->findChild<HistoricalSetupCanvas *>());
        QVERIFY(page->findChild<HistoricalSetupCanvas *>()->isVisible());

        page->findChild<QPushButton *>(u"setup-terminal-return"_s)->click();
        QTRY_COMPARE(opened, QList<QString>{u"Terminal"_s});
        QTRY_VERIFY(!qobject_cast<SetupTerminalPage *>(stack->topPage()));
        // Root plus live terminal. A depth of 3 would mean the historical page was left
        // underneath.
        QCOMPARE(stack->depth(), 2);
        setWorkspaceScreenBuilder(WorkspaceScreen::terminal, {});
    }
};

DEZ_TEST_MAIN(SetupTerminalPageTest)
#include "setup_terminal_page_test.moc"
