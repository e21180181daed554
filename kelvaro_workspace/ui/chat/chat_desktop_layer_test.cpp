/*
 * Drives the chat layer in a real window of 1000 by 700, over a button that fills the page and
 * counts its clicks. Each test builds its own fixture, opens conversations through the controller
 * or by clicks, and then reads the keys and the geometry of the layer's windows and bubbles.
 * Clicks go through the native window, so the layer's mask decides whether the layer or the button
 * gets them. Checks mostly follow an action directly, because the layer updates within the
 * controller's signals; only what loads or appears later is waited for.
 */
#include "kelvaro_workspace/ui/chat/chat_desktop_layer.h"

#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/ui/chat/chat_thread_view.h"
#include "kelvaro_workspace/ui/chat/chat_list_view.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"

#include "testing/chat_view_fixture.h"
#include "testing/test_main.h"

#include <QEnterEvent>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

using namespace dez;
using namespace dez::testing;

namespace {

// Records the sounds asked for instead of playing them. The task waits for nothing, so the list
// can be read right after the call.
class HeardSounds : public DezSoundPlayer {
public:
    QCoro::Task<> play(DezSound sound) override
    {
        heard.append(sound);
        co_return;
    }
    QList<DezSound::Value> heard;
};

// A page under the chat scope with a button over all of it, and the layer over the page.
struct LayerFixture : ChatViewFixture {
    using ChatViewFixture::ChatViewFixture;
    // The scope is installed before the layer is made, so the layer's constructor already finds
    // the controller. The button comes first and therefore lies below the layer.
    void build()
    {
        window.resize(1000, 700);
        ChatScope::install(&window, chat.get());
        below = new QPushButton(QStringLiteral("Below"), &window);
        below->setGeometry(0, 0, 1000, 700);
        // The count shows whether a click got past the layer.
        QObject::connect(below, &QPushButton::clicked, below, [this] { ++belowClicks; });
        layer = new ChatDesktopLayer(&window);
        layer->setGeometry(0, 0, 1000, 700);
        window.show();
        // Clicks are sent to the native window, which has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // A click as the window system gives it: to whatever takes input at that place.
    void clickAt(QPoint at) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at); }
    // Opens by key: "room:gold-desk" looks up the room "gold-desk", and another key is looked up
    // as an inbox row. An unknown key gives null.
    ChatThread *open(const QString &key)
    {
        if (key.startsWith(u"room:")) {
            const ChatRoom *room = chat->room(key.mid(5));
            return room ? chat->openRoom(*room) : nullptr;
        }
        const ChatInboxItem *row = chat->item(key);
        return row ? chat->openItem(*row) : nullptr;
    }
    // Oldest first, which is left to right on screen.
    QStringList windowKeys() const
    {
        QStringList out;
        for (ChatWindow *w : layer->windows())
            out.append(w->thread()->key());
        return out;
    }
    // Newest first, which is top to bottom on screen.
    QStringList bubbleKeys() const
    {
        QStringList out;
        for (ChatBubble *b : layer->bubbles())
            out.append(b->thread()->key());
        return out;
    }
    // Where a bubble's face lies in the layer.
    QRect faceRect(ChatBubble *bubble) const { return QRect(bubble->face()->mapTo(layer, QPoint(0, 0)), bubble->face()->size()); }

    QPushButton *below = nullptr;
    ChatDesktopLayer *layer = nullptr;
    int belowClicks = 0;
};

} // namespace

class ChatDesktopLayerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withChatOffNothingShows()
    {
        // The home route reports chat as not enabled, which has to outweigh even a panel opened
        // directly on the controller.
        LayerFixture x([](ChatRoutes &routes) { routes.home.insert(QStringLiteral("enabled"), false); });
        x.build();
        openChatList(x.below);
        QVERIFY(!x.chat->panelOpen());
        x.chat->setPanelOpen(true);
        QVERIFY(!x.layer->isVisible());
        QVERIFY(!x.layer->list());
    }

    void thePanelOpensAtTheTopRightAndAPressOutsideClosesIt()
    {
        LayerFixture x;
        x.build();
        openChatList(x.below);
        QVERIFY(x.chat->panelOpen());
        QVERIFY(x.layer->isVisible() && x.layer->list());
        QCOMPARE(x.layer->panel()->geometry(), QRect(1000 - 8 - 344, 6, 344, 540));

        // A press on the panel's list keeps it open and does not reach the page below.
        x.clickAt(x.layer->panel()->geometry().topLeft() + QPoint(40, 20));
        QVERIFY(x.chat->panelOpen());
        QCOMPARE(x.belowClicks, 0);

        // A press beside it closes it and still reaches the page.
        x.clickAt(QPoint(100, 600));
        QVERIFY(!x.chat->panelOpen());
        QCOMPARE(x.belowClicks, 1);
        // With the panel gone and no conversation open the covered region is empty, so the layer
        // hides.
        QVERIFY(!x.layer->isVisible());
    }

    void openingAConversationClosesThePanelAndHandsItOn()
    {
        LayerFixture x;
        x.build();
        QStringList handed;
        QObject::connect(x.layer, &ChatDesktopLayer::conversationOpened, x.layer,
                         [&handed](ChatThread *thread) { handed.append(thread->key()); });
        x.chat->setPanelOpen(true);
        auto *ana = x.layer->list()->findChild<ChatListItem *>(QStringLiteral("chat-item-peer:ana-lopez"));
        // The row is looked up once; the wait is for it to become visible, since a click needs it
        // on screen.
        QTRY_VERIFY(ana && ana->isVisible());
        x.clickAt(ana->mapTo(&x.window, QPoint(20, ana->height() / 2)));
        QCOMPARE(handed, QStringList{QStringLiteral("peer:ana-lopez")});
        QVERIFY(!x.chat->panelOpen());
        QVERIFY(x.chat->threadFor(QStringLiteral("peer:ana-lopez")));
        // The click landed on the list, so the button below must not have seen it.
        QCOMPARE(x.belowClicks, 0);
        QCOMPARE(x.windowKeys(), QStringList{QStringLiteral("peer:ana-lopez")}); // its window shows it

        // The list is made afresh each time: no search is kept.
        x.chat->setPanelOpen(true);
        x.layer->list()->searchField()->setText(QStringLiteral("draft"));
        x.chat->setPanelOpen(false);
        x.chat->setPanelOpen(true);
        // list() gives the new list at once, even if the old one still waits for its deferred
        // deletion.
        QVERIFY(x.layer->list()->searchField()->text().isEmpty());
    }

    void windowsStandAlongTheBottomAndTheRestAreBubbles()
    {
        LayerFixture x;
        x.build();
        // 1000 wide: room for two windows.
        QCOMPARE(ChatDesktopLayer::capacityFor(1000), 2);
        x.open(QStringLiteral("peer:ana-lopez"));
        // The layout has handed its capacity to the controller by the time the first conversation
        // is open.
        QCOMPARE(x.chat->maxOpen(), 2);
        x.open(QStringLiteral("peer:tom-chan"));
        ChatThread *gold = x.open(QStringLiteral("room:gold-desk"));
        QVERIFY(gold);
        QCOMPARE(x.windowKeys(), (QStringList{QStringLiteral("peer:tom-chan"), QStringLiteral("room:gold-desk")}));
        QCOMPARE(x.bubbleKeys(), QStringList{QStringLiteral("peer:ana-lopez")});
        // Opening a third conversation with room for two minimises the oldest in the controller,
        // unlike a layer that merely becomes narrower.
        QVERIFY(x.chat->threadFor(QStringLiteral("peer:ana-lopez"))->minimized());
        const QList<ChatWindow *> windows = x.layer->windows();
        // The newest 60 from the right edge, the other 336 further left; both on the bottom edge.
        QCOMPARE(windows.at(1)->geometry(), QRect(1000 - 60 - 328, 700 - 452, 328, 452));
        QCOMPARE(windows.at(0)->geometry(), QRect(1000 - 396 - 328, 700 - 452, 328, 452));
        QCOMPARE(windows.at(1)->objectName(), QStringLiteral("chat-window-room:gold-desk"));
        QVERIFY(windows.at(1)->view() && windows.at(1)->view()->thread() == gold);
        // The bubble column: 8 from the right, 10 from the bottom.
        QCOMPARE(x.faceRect(x.layer->bubbles().constFirst()), QRect(1000 - 8 - 42, 700 - 10 - 42, 42, 42));
        QCOMPARE(x.layer->bubbles().constFirst()->face()->objectName(), QStringLiteral("chat-bubble-peer:ana-lopez"));

        // A click beside the windows reaches the page; on a window it stays there.
        x.clickAt(QPoint(100, 600));
        QCOMPARE(x.belowClicks, 1);
        x.clickAt(windows.at(0)->geometry().center());
        QCOMPARE(x.belowClicks, 1);

        // A low layer keeps its windows 16 short of its height.
        x.layer->resize(1000, 300);
        QCOMPARE(x.layer->windows().at(0)->height(), 300 - 16);
    }

    void narrowingTurnsWindowsIntoBubblesUntilThereIsRoomAgain()
    {
        LayerFixture x;
        x.build();
        // 1200 has room for three windows and 700 for one: (1200 - 76) / 336 and (700 - 76) / 336,
        // rounded down.
        x.layer->resize(1200, 700);
        x.open(QStringLiteral("peer:ana-lopez"));
        x.open(QStringLiteral("peer:tom-chan"));
        x.open(QStringLiteral("room:gold-desk"));
        QCOMPARE(x.layer->windows().size(), 3);
        x.layer->resize(700, 700);
        QCOMPARE(x.chat->maxOpen(), 1);
        QCOMPARE(x.windowKeys(), QStringList{QStringLiteral("room:gold-desk")});
        // The two that gave way stand newest first, the reverse of the order they were opened in.
        QCOMPARE(x.bubbleKeys(), (QStringList{QStringLiteral("peer:tom-chan"), QStringLiteral("peer:ana-lopez")}));
        for (ChatThread *thread : x.chat->threads())
            QVERIFY(!thread->minimized()); // they only lack the room
        x.layer->resize(1200, 700);
        // None was minimised, so the wider layer shows all three again in their old order.
        QCOMPARE(x.windowKeys(), (QStringList{QStringLiteral("peer:ana-lopez"), QStringLiteral("peer:tom-chan"),
                                              QStringLiteral("room:gold-desk")}));
        QVERIFY(x.layer->bubbles().isEmpty());
    }

    void atMostSixBubblesTheNewestOnTop()
    {
        LayerFixture x;
        x.build();
        // Seven conversations, one more than the layer shows as bubbles.
        const QStringList keys{QStringLiteral("peer:ana-lopez"), QStringLiteral("peer:tom-chan"), QStringLiteral("room:gold-desk"),
                               QStringLiteral("room:chatroom-general"), QStringLiteral("room:chatroom-news"),
                               QStringLiteral("room:chatroom-bots"), QStringLiteral("room:crypto-corner")};
        for (const QString &key : keys) {
            ChatThread *thread = x.open(key);
            QVERIFY2(thread, qPrintable(key));
            // Minimised right after opening, so each is a bubble and no window is left at the end.
            x.chat->minimize(thread);
        }
        QVERIFY(x.layer->windows().isEmpty());
        // The first key is the oldest and the one without a bubble.
        QStringList newestFirst = keys.mid(1);
        std::reverse(newestFirst.begin(), newestFirst.end());
        QCOMPARE(x.bubbleKeys(), newestFirst);
        const QList<ChatBubble *> bubbles = x.layer->bubbles();
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: the lowest face
        // covers rows 648 to 689.
        QCOMPARE(x.faceRect(bubbles.constLast()).bottom(), 700 - 10 - 1);
        // The face above ends at row 639, which leaves the 8 free rows 640 to 647.
        QCOMPARE(x.faceRect(bubbles.at(4)).bottom(), x.faceRect(bubbles.at(5)).top() - 8 - 1);

        // Closing one through its badge lets the oldest in.
        ChatBubble *top = bubbles.constFirst();
        // The hover is sent as an event, so the check does not depend on where the real pointer
        // is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(top, &enter);
        QVERIFY(top->hovering() && top->closeBadge()->isVisible());
        QCOMPARE(top->face()->toolTip(), QStringLiteral("Crypto corner"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(top, &leave);
        QVERIFY(!top->closeBadge()->isVisible());
        // The badge has to be showing again, or the click would not reach it.
        QApplication::sendEvent(top, &enter);
        x.clickAt(top->closeBadge()->mapTo(&x.window, top->closeBadge()->rect().center()));
        QVERIFY(!x.chat->threadFor(keys.constLast()));
        // Six conversations remain, so the oldest now has a place at the bottom of the column.
        QCOMPARE(x.bubbleKeys().constLast(), keys.constFirst());

        // A tap on a face brings its conversation back as the newest window.
        ChatBubble *tom = x.layer->bubbles().at(4);
        QCOMPARE(tom->thread()->key(), QStringLiteral("peer:tom-chan"));
        x.clickAt(tom->face()->mapTo(&x.window, tom->face()->rect().center()));
        QCOMPARE(x.windowKeys(), QStringList{QStringLiteral("peer:tom-chan")});
        QVERIFY(!x.bubbleKeys().contains(QStringLiteral("peer:tom-chan")));
    }

    void aWindowIsMinimisedOrClosedFromItsHeader()
    {
        LayerFixture x;
        x.build();
        x.open(QStringLiteral("peer:tom-chan"));
        ChatWindow *window = x.layer->windows().constFirst();
        // The header's title may come later than the window, so it is waited for.
        QTRY_VERIFY(window->findChild<QWidget *>(QStringLiteral("chat-header-title")));
        window->findChild<QToolButton *>(QStringLiteral("chat-window-minimise"))->click();
        QVERIFY(x.layer->windows().isEmpty());
        QCOMPARE(x.bubbleKeys(), QStringList{QStringLiteral("peer:tom-chan")});
        // Passing false undoes the minimising, as a tap on the bubble would.
        x.chat->minimize(x.chat->threadFor(QStringLiteral("peer:tom-chan")), false);
        // The window is asked for again because minimising dropped the first one.
        x.layer->windows().constFirst()->findChild<QToolButton *>(QStringLiteral("chat-window-close"))->click();
        QVERIFY(x.chat->threads().isEmpty());
        QVERIFY(x.layer->windows().isEmpty() && x.layer->bubbles().isEmpty());
        // With neither windows nor bubbles the layer must leave the screen.
        QVERIFY(!x.layer->isVisible());
    }

    void aMessageForAConversationNotOnScreenPopsABubble()
    {
        auto heard = std::make_shared<HeardSounds>();
        setDezSoundPlayer(heard);
        resetDezSoundGaps();
        LayerFixture x;
        x.build();
        // The layer sets both callbacks when it finds its controller; the one for rooms is set
        // only where desktopPointer() holds.
        QVERIFY(x.chat->onDirectMessage && x.chat->onRoomActivity);
        // Called by hand in place of an arriving message. The message can be empty because the
        // layer's callback ignores it.
        x.chat->onDirectMessage(*x.chat->item(QStringLiteral("peer:tom-chan")), ChatMessage{});
        ChatThread *tom = x.chat->threadFor(QStringLiteral("peer:tom-chan"));
        QVERIFY(tom && tom->minimized());
        QTRY_VERIFY(tom->loaded()); // loaded and live at once
        QCOMPARE(x.bubbleKeys(), QStringList{QStringLiteral("peer:tom-chan")});
        QCOMPARE(heard->heard, QList<DezSound::Value>{DezSound::message});

        // A room's message adds its bubble without reading it.
        resetDezSoundGaps();
        // The number of requests before and after shows that announcing a room fetches nothing.
        const int before = x.f.server.requests(QStringLiteral("/api/chat")).size();
        x.chat->onRoomActivity(*x.chat->item(QStringLiteral("room:gold-desk")));
        ChatThread *gold = x.chat->threadFor(QStringLiteral("room:gold-desk"));
        QVERIFY(gold && gold->minimized() && !gold->loading() && !gold->loaded());
        QCOMPARE(x.f.server.requests(QStringLiteral("/api/chat")).size(), before);
        // The room joined last, so its bubble stands on top.
        QCOMPARE(x.bubbleKeys(), (QStringList{QStringLiteral("room:gold-desk"), QStringLiteral("peer:tom-chan")}));
        QCOMPARE(heard->heard.size(), 2);
        // Takes the recorder out again, so later sounds do not go to this test's list.
        setDezSoundPlayer({});
    }
};

DEZ_TEST_MAIN(ChatDesktopLayerTest)
#include "chat_desktop_layer_test.moc"
