/*
 * Drives a page stack in a shown window and checks when a full page may be left and how wide its
 * parts lie. Each test makes a workspace whose root sits at depth 1, opens a page through
 * openFeedFull to reach depth 2, and reads the outcome from the stack's depth or from widget
 * sizes. Focus and sizes settle in the event loop, so the first check that depends on them retries
 * until it holds.
 */
#include "kelvaro_workspace/ui/feed/feed_full_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/feed/feed_glyph_button.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include "testing/test_main.h"

#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

using namespace dez;

namespace {

QCoro::Task<> opening(QWidget *context, FeedFullPage::Parts parts)
{
    // The lambda holds its own copy of the parts, but the widget pointers in them are shared, so
    // parts with a body or a bar can make one page.
    std::function<QWidget *()> builder = [parts] { return new FeedFullPage(parts); };
    co_await openFeedFull(context, builder);
}

struct Workspace {
    Workspace()
    {
        window.resize(1200, 800);
        stack = new DezPageStack(&window);
        stack->resize(window.size());
        stack->setRoot(new QWidget);
        window.show();
    }
    // Opens a page the builder makes; gives it once it is on top.
    FeedFullPage *open(FeedFullPage::Parts parts)
    {
        // The task runs at once up to its wait for the route's result, so the page is already on
        // top when the next line reads it.
        startDetached(opening(stack, parts));
        return qobject_cast<FeedFullPage *>(stack->topPage());
    }
    QWidget window;
    DezPageStack *stack;
};

} // namespace

class FeedFullPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aBusyPageStaysUntilItsWorkEnds()
    {
        Workspace w;
        FeedFullPage::Parts parts;
        parts.title = QStringLiteral("Discussion");
        parts.busy = true;
        FeedFullPage *page = w.open(parts);
        QVERIFY(page);
        QCOMPARE(w.stack->depth(), 2);
        QVERIFY(!page->closeButton()->isEnabled());
        QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(page->hasFocus());
        QTest::keyClick(page, Qt::Key_Escape);
        QCOMPARE(w.stack->depth(), 2);

        page->setBusy(false);
        QTest::keyClick(page, Qt::Key_Escape);
        QCOMPARE(w.stack->depth(), 1);

        // The parts still say busy, so this page too opens with Close disabled until
        // setBusy(false).
        FeedFullPage *again = w.open(parts);
        again->setBusy(false);
        QCOMPARE(again->closeButton()->toolTip(), QStringLiteral("Close"));
        QCOMPARE(again->closeButton()->objectName(), QStringLiteral("feed-full-close"));
        QTest::mouseClick(again->closeButton(), Qt::LeftButton);
        QCOMPARE(w.stack->depth(), 1);
    }

    void theBarTheBodyAndTheBottomBarShareOneCentredColumn()
    {
        Workspace w;
        FeedFullPage::Parts parts;
        parts.title = QStringLiteral("Post");
        parts.body = new QWidget;
        parts.body->setMinimumHeight(300);
        FeedFullPage *plain = w.open(parts);
        QCOMPARE(plain->findChildren<QWidget *>(QStringLiteral("feed-full-divider")).size(), 1);
        QVERIFY(plain->scroll());
        QCOMPARE(plain->scroll()->objectName(), QStringLiteral("feed-full-scroll"));
        QTRY_COMPARE(plain->body()->width(), FeedFullPage::kColumn);
        QVERIFY(plain->leave());

        // The first page took the earlier body into its own tree, so the second needs a new one.
        parts.body = new QWidget;
        parts.action = new QPushButton(QStringLiteral("Publish post"));
        parts.bottomBar = new QWidget;
        parts.bottomBar->setMinimumHeight(40);
        parts.scrolls = false;
        FeedFullPage *full = w.open(parts);
        QCOMPARE(full->findChildren<QWidget *>(QStringLiteral("feed-full-divider")).size(), 2);
        QVERIFY(!full->scroll());
        // A list body scrolls by itself across the whole width.
        QTRY_COMPARE(full->body()->width(), full->width());
        QCOMPARE(parts.bottomBar->width(), FeedFullPage::kColumn);
        QWidget *bar = full->findChild<QWidget *>(QStringLiteral("feed-full-bar"));
        QCOMPARE(bar->width(), FeedFullPage::kColumn);
        const int centre = full->width() / 2;
        // On a 1200 px page the column starts at 260, and QRect puts its centre at (260 + 939) / 2
        // = 599, one off 600; hence the tolerance.
        for (QWidget *part : {bar, parts.bottomBar}) {
            const QRect at(part->mapTo(full, QPoint(0, 0)), part->size());
            QVERIFY(std::abs(at.center().x() - centre) <= 1);
        }
    }
};

DEZ_TEST_MAIN(FeedFullPageTest)
#include "feed_full_page_test.moc"
