/*
 * Drives the chatroom's topic list, its row in the conversation list and both mute menus against a
 * chat controller that reads a demo home held as JSON. A test edits that JSON, refreshes the
 * controller, finds child widgets by object name and checks their text, weight and presence. Menus
 * and requests finish in the event loop, so the tests wait for the popup, pick an entry and wait
 * again for the outcome. The widgets are children of the fixture's window, which owns them.
 */
#include "kelvaro_workspace/ui/chat/chat_topics_view.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include "testing/chat_view_fixture.h"
#include "testing/routes/chat_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The demo chat with a way to change the inbox rows of the chatroom's topics.
struct TopicsFixture : ChatViewFixture {
    // Changes the inbox rows of the chatroom's topics, by room id, and reads the home again.
    void rows(const std::function<void(QJsonObject &)> &change)
    {
        // toArray() and toObject() give copies, so a changed entry goes back into the array and
        // the array back into the home; without both steps the refresh would read the old rows.
        QJsonArray items = home->home.value(u"items").toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject entry = items.at(i).toObject();
            if (entry.value(u"room").toString().startsWith(u"chatroom-")) {
                change(entry);
                items.replace(i, entry);
            }
        }
        home->home.insert(QStringLiteral("items"), items);
        // The controller learns of the new rows only by reading the home again; a widget built
        // before that would show the old state.
        runTask(chat->refresh());
    }
};

// Sets nothing but the member count, the one value that the summary rows vary from topic to topic.
ChatOpenTopic openTopic(qint64 members)
{
    ChatOpenTopic topic;
    topic.room.members = members;
    return topic;
}

} // namespace

class ChatTopicsViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void summaryCountsTopicsAndTheLargestRoom_data()
    {
        QTest::addColumn<QList<qint64>>("members");
        QTest::addColumn<QString>("summary");
        // Without a topic the sentence is empty, not "0 topics".
        QTest::newRow("none") << QList<qint64>{} << QString();
        QTest::newRow("one of one") << QList<qint64>{1} << QStringLiteral("1 topic · 1 member");
        // Rooms of 40 and 75 members give 75 and not 115: the summary takes the largest room, it
        // does not add them up.
        QTest::newRow("two") << QList<qint64>{40, 75} << QStringLiteral("2 topics · 75 members");
    }
    void summaryCountsTopicsAndTheLargestRoom()
    {
        QFETCH(QList<qint64>, members);
        QList<ChatOpenTopic> topics;
        for (const qint64 m : members)
            topics.append(openTopic(m));
        QTEST(ChatTopicsView::summary(topics), "summary");
    }

    void topicRowsShowTheirState()
    {
        TopicsFixture x;
        // News is muted and unread at once, so the checks below can tell that muting wins over the
        // count. The bots topic gets the demo's own member as its last sender, which turns its
        // line into "You: ".
        x.rows([](QJsonObject &entry) {
            if (entry.value(u"room").toString() == u"chatroom-news") {
                entry.insert(QStringLiteral("muted"), true);
                entry.insert(QStringLiteral("unread"), 5);
            }
            if (entry.value(u"room").toString() == u"chatroom-bots")
                entry.insert(QStringLiteral("lastSender"), QStringLiteral("m1"));
        });
        QList<ChatThread *> opened;
        int backs = 0;
        auto *view = new ChatTopicsView(x.chat.get(), [&opened](ChatThread *t) { opened.append(t); }, [&backs] { ++backs; },
                                        &x.window);
        x.window.show();
        QCOMPARE(view->findChild<DezText *>(QStringLiteral("chatroom-topics-title"))->text(), QStringLiteral("Kelvaro Chatroom"));
        // 158 is the member count of the largest of the three demo rooms, by the same rule as in
        // the summary test.
        QCOMPARE(view->findChild<DezText *>(QStringLiteral("chatroom-topics-summary"))->text(), QStringLiteral("3 topics · 158 members"));

        auto *general = view->findChild<ChatTopicRow *>(QStringLiteral("chatroom-topic-general"));
        auto *news = view->findChild<ChatTopicRow *>(QStringLiteral("chatroom-topic-news"));
        auto *bots = view->findChild<ChatTopicRow *>(QStringLiteral("chatroom-topic-bots"));
        // Stops here when a row is missing, before the checks below follow a null pointer.
        QVERIFY(general && news && bots);
        // A muted topic with unread messages: the muted mark, no count, not bold.
        QVERIFY(!news->highlighted());
        QVERIFY(news->findChild<QWidget *>(QStringLiteral("chat-row-muted")));
        QVERIFY(!news->findChild<ChatCount *>());
        QVERIFY(news->findChild<DezText *>(QStringLiteral("chatroom-topic-title"))->resolvedStyle().weight < 700);
        QVERIFY(news->findChild<QWidget *>(QStringLiteral("chat-team-only")));
        // General is the opposite case: not muted, with 3 unread messages, so it is highlighted,
        // carries the count and has a title of weight 700.
        QVERIFY(general->highlighted());
        QCOMPARE(general->findChild<ChatCount *>()->count(), 3);
        QCOMPARE(general->findChild<DezText *>(QStringLiteral("chatroom-topic-title"))->resolvedStyle().weight, 700);
        QVERIFY(!general->findChild<QWidget *>(QStringLiteral("chat-team-only")));
        QCOMPARE(bots->findChild<DezText *>(QStringLiteral("chatroom-topic-line"))->text(),
                 QStringLiteral("You: Tressane paused for NFP."));
        // Somebody else wrote last here, so the sender's name stands before the preview.
        QCOMPARE(general->findChild<DezText *>(QStringLiteral("chatroom-topic-line"))->text(),
                 QStringLiteral("Kelvaro Team: Good morning, traders!"));

        QTest::mouseClick(general, Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.constFirst()->key(), QStringLiteral("room:chatroom-general"));
        // The callback got the very thread that the controller now keeps: both lists hold the same
        // single pointer.
        QCOMPARE(x.chat->threads(), opened);
        // The open rebuilt the view: the back button of the new one.
        QTRY_VERIFY(view->findChild<QToolButton *>(QStringLiteral("chatroom-back")));
        view->findChild<QToolButton *>(QStringLiteral("chatroom-back"))->click();
        QCOMPARE(backs, 1);
    }

    void withoutTopics()
    {
        TopicsFixture x;
        // With the key gone from the home, the refreshed controller has no topics, and both
        // widgets are built in that state.
        x.home->home.remove(QStringLiteral("chatroom"));
        runTask(x.chat->refresh());
        // The empty onBack is what leaves the back button out, as checked below; the topics test
        // passes one and finds the button.
        auto *view = new ChatTopicsView(x.chat.get(), {}, {}, &x.window);
        auto *row = new ChatGroupRow(x.chat.get(), {}, &x.window);
        QCOMPARE(view->findChild<DezText *>(QStringLiteral("chatroom-topics-title"))->text(), QStringLiteral("Kelvaro Chatroom"));
        QVERIFY(view->findChild<DezText *>(QStringLiteral("chatroom-topics-none")));
        QVERIFY(!view->findChild<DezText *>(QStringLiteral("chatroom-topics-summary")));
        QVERIFY(!view->findChild<QToolButton *>(QStringLiteral("chatroom-back")));
        QVERIFY(row->isHidden()); // no chatroom, no row
    }

    void theChatroomRow()
    {
        TopicsFixture x;
        int taps = 0;
        auto *row = new ChatGroupRow(x.chat.get(), [&taps] { ++taps; }, &x.window);
        row->resize(340, 60);
        x.window.show();
        QVERIFY(!row->isHidden());
        QCOMPARE(row->findChild<DezText *>(QStringLiteral("chatroom-title"))->resolvedStyle().weight, 700); // 3 unread
        // The subtitle names the topic first and then gives its last line, in the form that the
        // topic's own row uses.
        QCOMPARE(row->findChild<DezText *>(QStringLiteral("chatroom-subtitle"))->text(),
                 QStringLiteral("General · Kelvaro Team: Good morning, traders!"));
        QCOMPARE(row->findChild<ChatCount *>()->count(), 3);
        QCOMPARE(row->findChild<QToolButton *>(QStringLiteral("chatroom-more"))->toolTip(), QStringLiteral("Chatroom options"));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(taps, 1);

        // Nothing unread: the title is plain.
        x.rows([](QJsonObject &entry) { entry.insert(QStringLiteral("unread"), 0); });
        // Both lookups run anew at each try, so the check follows a title that the refresh
        // replaced, and the first one guards the second against a moment without a title.
        QTRY_VERIFY(row->findChild<DezText *>(QStringLiteral("chatroom-title"))
                    && row->findChild<DezText *>(QStringLiteral("chatroom-title"))->resolvedStyle().weight < 700);
    }

    // Holding a row opens its menu and taps nothing. A phone's chatroom row under 330 wide has no
    // options button, so the hold is its only way to the menu.
    void holdingARowOpensItsMenu_data()
    {
        QTest::addColumn<bool>("chatroom");
        QTest::addColumn<QStringList>("offered");
        // One of the three demo topics is muted and two are not, so muting and unmuting would both
        // change something and both are offered.
        QTest::newRow("the chatroom on a phone") << true << QStringList{QStringLiteral("Mute the whole Chatroom"),
                                                                        QStringLiteral("Unmute the whole Chatroom")};
        QTest::newRow("a topic") << false << QStringList{QStringLiteral("Unmute")}; // the demo's news topic is muted
    }
    void holdingARowOpensItsMenu()
    {
        QFETCH(bool, chatroom);
        QFETCH(QStringList, offered);
        setRunningPlatformForTesting(DezPlatform::android);
        // A failed check returns from the test at once; the guard still ends the pretended
        // platform then, so that later tests do not run as Android.
        const auto desktopAgain = qScopeGuard([] { setRunningPlatformForTesting(std::nullopt); });
        TopicsFixture x;
        int taps = 0;
        QWidget *row = nullptr;
        if (chatroom) {
            row = new ChatGroupRow(x.chat.get(), [&taps] { ++taps; }, &x.window);
            // 320 is below the 330 at which the options button appears on a phone, so the button
            // has to be invisible below.
            row->resize(320, 72);
        } else {
            const ChatOpenTopic news = *std::find_if(x.chat->topics().cbegin(), x.chat->topics().cend(),
                                                     [](const ChatOpenTopic &t) { return t.room.id == u"chatroom-news"; });
            // Both kinds of row count into the same variable, so one check at the end covers
            // either callback.
            row = new ChatTopicRow(x.chat.get(), news, [&taps](ChatThread *) { ++taps; }, &x.window);
            row->resize(340, 60);
        }
        x.window.show();
        if (chatroom)
            QVERIFY(!row->findChild<QToolButton *>(QStringLiteral("chatroom-more"))->isVisible());
        // Only the press is sent: the row must stay held for its timer to run.
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 20));
        auto *hold = row->findChild<QTimer *>(QStringLiteral("chat-hold"));
        QVERIFY(hold && hold->isActive());
        // Fires the running timer by hand, which spares the test the real holding time.
        QMetaObject::invokeMethod(hold, "timeout");
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(x.menuTexts(), offered);
        QApplication::activePopupWidget()->close();
        // The finger lifts after the menu has closed. A release normally counts as a tap, so this
        // one shows that the hold has used up the press.
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(taps, 0);
    }

    void theChatroomMenuOffersWhatCanChange_data()
    {
        QTest::addColumn<QStringList>("mutedRooms");
        QTest::addColumn<QStringList>("offered");
        const QString mute = QStringLiteral("Mute the whole Chatroom");
        const QString unmute = QStringLiteral("Unmute the whole Chatroom");
        QTest::newRow("none muted") << QStringList{} << QStringList{mute};
        // With one of three muted both entries appear, muting first; the test picks the first
        // entry, so this row mutes.
        QTest::newRow("some muted") << QStringList{QStringLiteral("chatroom-news")} << QStringList{mute, unmute};
        QTest::newRow("all muted") << QStringList{QStringLiteral("chatroom-general"), QStringLiteral("chatroom-news"),
                                                  QStringLiteral("chatroom-bots")}
                                   << QStringList{unmute};
    }
    void theChatroomMenuOffersWhatCanChange()
    {
        QFETCH(QStringList, mutedRooms);
        QFETCH(QStringList, offered);
        TopicsFixture x;
        // Writes the flag on every chatroom row, false included; otherwise the news topic, muted
        // in the demo, would spoil the "none muted" case.
        x.rows([&mutedRooms](QJsonObject &entry) {
            entry.insert(QStringLiteral("muted"), mutedRooms.contains(entry.value(u"room").toString()));
        });
        x.window.show();
        bool done = false;
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine's frame, while captures would die with the temporary lambda at the
        // end of this statement, with the menu still open.
        startDetached([](QWidget *context, ChatController *chat, bool *flag) -> QCoro::Task<> {
            co_await showChatroomMenu(context, chat, QPoint(10, 10));
            *flag = true;
        }(&x.window, x.chat.get(), &done));
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(x.menuTexts(), offered);
        TopicsFixture::pick(offered.constFirst());
        QTRY_VERIFY(done);
        // One request covers the whole chatroom, whatever the number of topics.
        QCOMPARE(x.posted("mute").size(), 1);
        // The three rows pick mute, mute and unmute, so the posted flag is true, true and false,
        // and the controller must agree with it afterwards.
        QCOMPARE(x.posted("mute").constFirst().value(u"muted").toBool(), offered.constFirst().startsWith(u"Mute"));
        QCOMPARE(x.chat->chatroomMuted(), offered.constFirst().startsWith(u"Mute"));
    }

    void aFailedMuteShowsItsSentence()
    {
        TopicsFixture x;
        x.window.show();
        // The refusal has to be in place before the entry is picked, because it answers one
        // request only.
        x.f.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/chat"),
                             DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Muting is paused.")}}, 503));
        const ChatInboxItem news = *x.chat->item(QStringLiteral("room:chatroom-news"));
        startDetached(showChatTopicMenu(&x.window, x.chat.get(), news, QPoint(10, 10)));
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(x.menuTexts(), QStringList{QStringLiteral("Unmute")}); // the demo's news topic is muted
        TopicsFixture::pick(QStringLiteral("Unmute"));
        // The notice appears once the refusal has come back, under the window that was given to
        // the menu as its context.
        QTRY_VERIFY(x.window.findChild<BriefNotice *>(QStringLiteral("chat-notice")));
        auto *notice = x.window.findChild<BriefNotice *>(QStringLiteral("chat-notice"));
        QTRY_COMPARE(notice->text(), QStringLiteral("Muting is paused."));
        // JSON objects compare by content, so the order of the keys in the literal does not
        // matter.
        QCOMPARE(x.posted("mute").constLast(),
                 QJsonDocument::fromJson(R"({"action": "mute", "room": "chatroom-news", "muted": false})").object());
        // The refused change leaves no trace: the topic is as muted as it was before.
        QVERIFY(x.chat->item(QStringLiteral("room:chatroom-news"))->muted);
    }
};

DEZ_TEST_MAIN(ChatTopicsViewTest)

#include "chat_topics_view_test.moc"
