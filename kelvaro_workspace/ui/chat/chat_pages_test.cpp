/*
 * Plays a phone user's moves through chat and checks that three things stay in step: the page
 * stack, the controller's conversations and the column of bubbles. The fixture puts a page stack
 * inside the bubble widget and installs the chat scope on the window around them, so calls made
 * from the home page find the same controller the tests inspect. Opening a conversation pushes a
 * page and takes the column down; leaving it ends the conversation or turns it into a bubble. The
 * placing of the column is also checked as plain arithmetic, and one test runs without the phone
 * platform to see show requests dropped.
 */
#include "kelvaro_workspace/ui/chat/chat_pages.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/ui/chat/chat_desktop_layer.h"
#include "kelvaro_workspace/ui/chat/chat_list_view.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include "testing/chat_view_fixture.h"
#include "testing/test_main.h"

#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A phone: the workspace's page stack wrapped in the phone bubbles, under the chat scope.
struct PhoneFixture : ChatViewFixture {
    // The base fixture is built first, so adjust has already been handed over with the chat routes
    // by the time this body runs.
    explicit PhoneFixture(bool phone = true, const std::function<void(ChatRoutes &)> &adjust = {})
        : ChatViewFixture(adjust)
    {
        // The platform is switched before the widgets below are made, so they see a phone from
        // their first event. With phone false nothing is overridden here.
        if (phone)
            setRunningPlatformForTesting(DezPlatform::android);
        // The tests' positions are worked out from 400 by 800: the column's right edge of 391, for
        // one, and its starting top of 448.
        window.resize(400, 800);
        // The scope sits on the window because ChatScope::read() climbs from a widget through its
        // parents; both the bubbles and the pages inside the stack lie below it.
        ChatScope::install(&window, chat.get());
        stack = new DezPageStack;
        home = new QWidget;
        stack->setRoot(home);
        bubbles = new ChatPhoneBubbles(stack, &window);
        // The window has no layout here, so the bubbles are given the whole area by hand; the
        // column is placed within this size, not the window's.
        bubbles->setGeometry(0, 0, 400, 800);
        window.show();
    }
    // The override belongs to the process, not to the fixture, so a phone left set here would
    // carry over into the next test.
    ~PhoneFixture() { setRunningPlatformForTesting(std::nullopt); }
    // Null while home or another kind of page is on top, which lets the tests wait on it for a
    // push to land.
    ChatThreadPage *threadPage() const { return qobject_cast<ChatThreadPage *>(stack->topPage()); }
    // Reads the keys from the widgets really in the column, in child order, which the tests take
    // as newest first. A column that is down gives an empty list, the same as one without faces.
    QStringList faces() const
    {
        QStringList out;
        if (QWidget *column = bubbles->column()) {
            for (ChatBubbleFace *face : column->findChildren<ChatBubbleFace *>())
                out.append(face->thread()->key());
        }
        return out;
    }
    // Makes a conversation exist without opening a page: the tests count on it showing up as a
    // bubble. The key must be in the fixture's inbox, otherwise the result is null.
    ChatThread *peek(const QString &key)
    {
        const ChatInboxItem *row = chat->item(key);
        return row ? chat->peek(*row, false) : nullptr;
    }

    // The fixture deletes none of these; bubbles is a child of window and goes with it.
    DezPageStack *stack = nullptr;
    QWidget *home = nullptr;
    ChatPhoneBubbles *bubbles = nullptr;
};

} // namespace

// Pushes, pops and deletions settle in the event loop, so their results are awaited with the QTRY
// macros. A plain compare straight after a call therefore also states that the effect is
// immediate, as with the bubbles that follow a peek.
class ChatPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows one conversation through both ways of leaving its page: back ends it, the bubble
    // button keeps it minimised.
    void aConversationPageEndsItsConversationUnlessKeptAsABubble()
    {
        PhoneFixture x;
        // Started detached because the test has to go on while the page is open; it waits for the
        // page itself instead of the task.
        startDetached(openChatWithMember(x.home, x.chat.get(), QStringLiteral("tom-chan")));
        QTRY_VERIFY(x.threadPage());
        ChatThreadPage *page = x.threadPage();
        ChatThread *tom = page->thread();
        QCOMPARE(tom->key(), QStringLiteral("peer:tom-chan"));
        // The conversation knows the page showing it through route(), and this link is gone again
        // once it has become a bubble.
        QCOMPARE(tom->route(), static_cast<QObject *>(page));
        QCOMPARE(x.chat->openPages(), 1);
        // Asked again, the open page stays the one page.
        runTask(openChatWithMember(x.home, x.chat.get(), QStringLiteral("tom-chan")));
        // Two is home plus the one conversation page. This second request goes through runTask, so
        // it has to finish while the page is still open, without pushing anything.
        QCOMPARE(x.stack->depth(), 2);
        QCOMPARE(x.threadPage(), page);

        // Back: the page goes, and its conversation after it.
        page->findChild<QToolButton *>(QStringLiteral("chat-page-back"))->click();
        // The conversation ends only after its page has gone, so the empty list is awaited; the
        // page count must be back at zero by then.
        QTRY_VERIFY(x.chat->threads().isEmpty());
        QCOMPARE(x.chat->openPages(), 0);

        // "Keep as a bubble": the conversation stays, minimised, and its bubble shows.
        startDetached(openChatWithMember(x.home, x.chat.get(), QStringLiteral("tom-chan")));
        QTRY_VERIFY(x.threadPage());
        x.threadPage()->findChild<QToolButton *>(QStringLiteral("chat-to-bubble"))->click();
        QTRY_COMPARE(x.stack->depth(), 1);
        QCoreApplication::sendPostedEvents(); // the popped page's queued calls run now
        // A plain sendPostedEvents may leave deferred deletions waiting, so they are asked for by
        // type. The popped page's destructor has then run before the next lines check that the
        // conversation outlived it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(x.chat->threads().size(), 1);
        QVERIFY(x.chat->threads().constFirst()->minimized());
        QVERIFY(!x.chat->threads().constFirst()->route());
        QTRY_COMPARE(x.faces(), QStringList{QStringLiteral("peer:tom-chan")});
    }

    // Four conversations compete for three places, so the column has to choose, and then choose
    // again as places come free.
    void theBubblesShowTheNewestThreeWhileNoChatPageIsOpen()
    {
        PhoneFixture x;
        const QStringList keys{QStringLiteral("peer:ana-lopez"), QStringLiteral("peer:tom-chan"), QStringLiteral("room:gold-desk"),
                               QStringLiteral("room:chatroom-bots")};
        for (const QString &key : keys)
            QVERIFY2(x.peek(key), qPrintable(key));
        // The last one peeked comes first, and ana-lopez, the first of the four, is the one left
        // out.
        QCOMPARE(x.faces(), (QStringList{QStringLiteral("room:chatroom-bots"), QStringLiteral("room:gold-desk"),
                                         QStringLiteral("peer:tom-chan")}));
        QVERIFY(x.bubbles->onRight());
        QWidget *column = x.bubbles->column();
        // QRect::right() is the last pixel inside, so a margin of 8 on a width of 400 gives 391,
        // not 392.
        QCOMPARE(column->geometry().right(), 400 - 8 - 1);

        // A tap reopens the conversation and pushes its page; the bubbles hide meanwhile.
        auto *gold = column->findChild<ChatBubbleFace *>(QStringLiteral("chat-bubble-room:gold-desk"));
        // The face is not used after the click, since the column that holds it is taken down when
        // the page opens.
        QTest::mouseClick(gold, Qt::LeftButton, {}, gold->rect().center());
        QTRY_VERIFY(x.threadPage());
        QCOMPARE(x.threadPage()->thread()->key(), QStringLiteral("room:gold-desk"));
        QVERIFY(!x.chat->threadFor(QStringLiteral("room:gold-desk"))->minimized());
        QVERIFY(!x.bubbles->column());
        x.threadPage()->findChild<QToolButton *>(QStringLiteral("chat-page-back"))->click();
        QTRY_VERIFY(!x.chat->threadFor(QStringLiteral("room:gold-desk")));
        // Closing gold-desk frees a place and ana-lopez, left out before, moves up into it. The
        // column is a new one by now, so it has to be asked for again and the earlier pointer left
        // alone.
        QTRY_COMPARE(x.faces(), (QStringList{QStringLiteral("room:chatroom-bots"), QStringLiteral("peer:tom-chan"),
                                             QStringLiteral("peer:ana-lopez")}));

        // A long press closes one.
        auto *ana = x.bubbles->column()->findChild<ChatBubbleFace *>(QStringLiteral("chat-bubble-peer:ana-lopez"));
        // There is no release: the button stays down while QTRY_VERIFY runs the event loop, which
        // gives the hold time to count as a long press.
        QTest::mousePress(ana, Qt::LeftButton, {}, ana->rect().center());
        QTRY_VERIFY(!x.chat->threadFor(QStringLiteral("peer:ana-lopez")));
        QTRY_COMPARE(x.faces(), (QStringList{QStringLiteral("room:chatroom-bots"), QStringLiteral("peer:tom-chan")}));
    }

    // Drags far past both ends. The stored fraction has its own limits, 0.05 and 0.9, and the
    // column's top is then held within the screen as well.
    void theColumnIsDraggedBetweenItsBounds()
    {
        PhoneFixture x;
        x.peek(QStringLiteral("peer:ana-lopez"));
        QWidget *column = x.bubbles->column();
        QVERIFY(column);
        // With one bubble and no insets neither bound applies, so the top is 0.56 * 800 = 448.
        QCOMPARE(column->y(), chatPhoneBubbleTop(0.56, 800, 0, 0, 1));
        // Up past the top, over to the left half.
        x.bubbles->drag(-2000, 100);
        // The fraction stops at 0.05, and 0.05 * 800 gives the top of 40 checked below. The
        // pointer ends at x 100, left of the middle at 200, so the column changes sides.
        QCOMPARE(x.bubbles->fraction(), 0.05);
        QVERIFY(!x.bubbles->onRight());
        QCOMPARE(column->x(), 8);
        QCOMPARE(column->y(), 40);
        x.bubbles->drag(2000, 300);
        QCOMPARE(x.bubbles->fraction(), 0.9);
        QVERIFY(x.bubbles->onRight());
        // The fraction 0.9 alone would give 720, but one bubble needs its 56 above the lower 150,
        // so the column stops at 594. The same column pointer still serves here: a drag moves the
        // column without rebuilding it.
        QCOMPARE(column->y(), 800 - 150 - 56);
    }

    // In these rows the lower bound is height - bottomInset - 150 - 56 * shown and the upper one
    // is topInset + 8.
    void theColumnTopStaysOnScreen_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("topInset");
        QTest::addColumn<int>("bottomInset");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("top");
        QTest::newRow("where it was put") << 0.5 << 800 << 0 << 0 << 1 << 400;
        // 0.9 * 800 is 720, but three bubbles take 168, so the top may be no lower than 800 - 150
        // - 168 = 482.
        QTest::newRow("above the room three need") << 0.9 << 800 << 0 << 0 << 3 << 482;
        QTest::newRow("below the top inset") << 0.0 << 800 << 24 << 0 << 1 << 32;
        // 800 - 34 - 150 - 112 = 504, again below the 720 asked for.
        QTest::newRow("the bottom inset counts") << 0.9 << 800 << 0 << 34 << 2 << 504;
        // Too low for both bounds: the top wins rather than the column leaving the screen.
        QTest::newRow("a screen too low") << 0.9 << 300 << 24 << 0 << 3 << 32;
    }
    void theColumnTopStaysOnScreen()
    {
        QFETCH(double, fraction);
        QFETCH(int, height);
        QFETCH(int, topInset);
        QFETCH(int, bottomInset);
        QFETCH(int, shown);
        QFETCH(int, top);
        QCOMPARE(chatPhoneBubbleTop(fraction, height, topInset, bottomInset, shown), top);
    }

    // One request, two outcomes: both platforms clear it, but only the phone turns it into a page.
    void aShowRequestPushesAPageOnAPhoneAndIsDroppedOnTheDesktop_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::newRow("phone") << true;
        QTest::newRow("desktop") << false;
    }
    void aShowRequestPushesAPageOnAPhoneAndIsDroppedOnTheDesktop()
    {
        QFETCH(bool, phone);
        PhoneFixture x(phone);
        // item() is dereferenced unchecked, so this conversation has to be in the fixture's inbox.
        ChatThread *tom = x.chat->openItem(*x.chat->item(QStringLiteral("peer:tom-chan")));
        x.chat->setShownThread(tom);
        // The request is already cleared here, before any page is up; the push itself follows
        // later, hence the wait below.
        QVERIFY(!x.chat->shownThread());
        if (phone) {
            QTRY_VERIFY(x.threadPage());
            QCOMPARE(x.threadPage()->thread(), tom);
        } else {
            QCoreApplication::sendPostedEvents(); // a queued push would have run now
            QCOMPARE(x.stack->depth(), 1);
            x.chat->minimize(tom);
            QVERIFY(!x.bubbles->column()); // the desktop layer shows the bubbles there
        }
    }

    void theListOpensAsAPageAndItsChoicesPushPages()
    {
        PhoneFixture x;
        openChatList(x.home);
        // The panel belongs to the desktop path of openChatList(), so on a phone it has to stay
        // closed.
        QVERIFY(!x.chat->panelOpen());
        QTRY_VERIFY(qobject_cast<ChatListPage *>(x.stack->topPage()));
        QCOMPARE(x.chat->openPages(), 1); // the list page hides the phone bubbles too
        auto *list = x.stack->topPage()->findChild<ChatListView *>();
        ChatListItem *ana = nullptr;
        // The rows may arrive after the page does, so the lookup is repeated inside the wait and
        // the pointer is set by the try that succeeds.
        QTRY_VERIFY((ana = list->findChild<ChatListItem *>(QStringLiteral("chat-item-peer:ana-lopez"))));
        QTest::mouseClick(ana, Qt::LeftButton, {}, QPoint(20, ana->height() / 2));
        QTRY_VERIFY(x.threadPage());
        QCOMPARE(x.threadPage()->thread()->key(), QStringLiteral("peer:ana-lopez"));
        // Home, the list and the conversation. The list page stays underneath, so it still counts
        // as open and the count is two.
        QCOMPARE(x.stack->depth(), 3);
        QCOMPARE(x.chat->openPages(), 2);
        x.stack->pop();
        x.stack->pop();
        QTRY_COMPARE(x.stack->depth(), 1);
        // The count is awaited apart from the depth, as it need not fall at the moment the pages
        // leave the stack.
        QTRY_COMPARE(x.chat->openPages(), 0);
    }

    void withChatOffTheListDoesNotOpen()
    {
        // The flag is changed in the routes before the controller reads them, so chat is off from
        // the start and openChatList() returns before it builds a route.
        PhoneFixture x(true, [](ChatRoutes &routes) { routes.home.insert(QStringLiteral("enabled"), false); });
        openChatList(x.home);
        QCoreApplication::sendPostedEvents(); // a queued push would have run now
        QCOMPARE(x.stack->depth(), 1);
    }
};

DEZ_TEST_MAIN(ChatPagesTest)
#include "chat_pages_test.moc"
