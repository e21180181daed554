#include "kelvaro_workspace/ui/chat/chat_desktop_layer.h"

#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/ui/chat/chat_list_view.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"

#include "testing/chat_view_fixture.h"
#include "testing/test_main.h"

#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A page under the chat scope with a button over all of it, and the layer over the page.
struct LayerFixture : ChatViewFixture {
    using ChatViewFixture::ChatViewFixture;
    void build()
    {
        window.resize(1000, 700);
        ChatScope::install(&window, chat.get());
        below = new QPushButton(QStringLiteral("Below"), &window);
        below->setGeometry(0, 0, 1000, 700);
        QObject::connect(below, &QPushButton::clicked, below, [this] { ++belowClicks; });
        layer = new ChatDesktopLayer(&window);
        layer->setGeometry(0, 0, 1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // A click as the window system gives it: to whatever takes input at that place.
    void clickAt(QPoint at) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at); }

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
        QTRY_VERIFY(ana && ana->isVisible());
        x.clickAt(ana->mapTo(&x.window, QPoint(20, ana->height() / 2)));
        QCOMPARE(handed, QStringList{QStringLiteral("peer:ana-lopez")});
        QVERIFY(!x.chat->panelOpen());
        QVERIFY(x.chat->threadFor(QStringLiteral("peer:ana-lopez")));
        QCOMPARE(x.belowClicks, 0);

        // The list is made afresh each time: no search is kept.
        x.chat->setPanelOpen(true);
        x.layer->list()->searchField()->setText(QStringLiteral("draft"));
        x.chat->setPanelOpen(false);
        x.chat->setPanelOpen(true);
        QVERIFY(x.layer->list()->searchField()->text().isEmpty());
    }
};

DEZ_TEST_MAIN(ChatDesktopLayerTest)
#include "chat_desktop_layer_test.moc"
