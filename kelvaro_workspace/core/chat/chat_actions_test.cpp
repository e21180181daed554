/*
 * Runs the chat controller against a server double with a demo chat and checks two sides: the
 * bodies that were posted and the state the controller shows afterwards. Each test builds an
 * ActionsFixture, which signs in, starts the chat and, when chat is enabled, waits for the
 * connection and the reads of the start, so that later counts belong to the test. Tasks run to
 * their end in runTask; effects that arrive on their own, such as a thread's first load, are
 * awaited with the QTRY macros. A reply set with routeOnce answers one matching request, and then
 * the demo routes answer again.
 */
#include "kelvaro_workspace/core/chat/chat_controller.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_link.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include "testing/fake_clock.h"
#include "testing/routes/chat_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kActionsPath = QStringLiteral("/api/chat");

QJsonObject parsed(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The demo member "m1" with the demo chat, its live routes and links that wait a thousandth of
// the real back-off; the first home read is over when a test starts.
struct ActionsFixture {
    explicit ActionsFixture(bool enabled = true)
    {
        // The lifecycle is one object for the whole process, so it is reset here and in the
        // destructor to keep tests from passing state to each other.
        AppLifecycle::instance().reset();
        // The routes answer from this object, so a test that edits it changes what later requests
        // get.
        home = &addDemoChat(f.server, QStringLiteral("m1"));
        // Set before the start, which is when the controller first reads it.
        home->home.insert(QStringLiteral("enabled"), enabled);
        f.signIn();
        ChatLinkTiming timing;
        timing.waitScale = 0.001;
        chat = std::make_unique<ChatController>(f.store.get(), timing);
        runTask(chat->start());
        if (enabled) {
            QTRY_VERIFY(chat->connected());
            // A read still on its way would spoil the counts that tests compare, so the fixture
            // waits for two home reads and for loading to stop.
            QTRY_VERIFY(homeReads() >= 2 && !chat->loading());
        }
    }
    ~ActionsFixture()
    {
        // The controller holds a pointer to the store inside f, so it goes first.
        chat.reset();
        AppLifecycle::instance().reset();
    }
    // A home read is recognised by its "chatroom" query key; page and member reads carry "view"
    // instead.
    int homeReads() const { return count(u"chatroom"); }
    // GETs of the chat path that carry the query key.
    int count(QStringView key) const
    {
        int n = 0;
        for (const LoggedRequest &r : f.server.requests(kActionsPath))
            n += r.method == u"GET" && r.query.hasQueryItem(key.toString());
        return n;
    }
    QList<QJsonObject> posted(const char *action) const { return postedChatActions(f.server, QString::fromLatin1(action)); }
    // The room must exist, as the result is dereferenced without a check; the same holds for
    // item().
    const ChatRoom &room(const char *id) const { return *chat->room(QString::fromUtf8(id)); }
    // Returned by value, so a test can keep a row as it was and compare it after the inbox has
    // changed.
    ChatInboxItem item(const QString &key) const { return *chat->item(key); }

    // Declared before the controller, and so destroyed after it.
    StoreFixture f;
    ChatRoutes *home = nullptr;
    std::unique_ptr<ChatController> chat;
};

} // namespace

class ChatActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openMemberAnswersNothingWithoutARequest_data()
    {
        QTest::addColumn<QString>("member");
        QTest::newRow("empty id") << QString();
        QTest::newRow("own id") << QStringLiteral("m1");
    }
    void openMemberAnswersNothingWithoutARequest()
    {
        QFETCH(QString, member);
        ActionsFixture x;
        const int before = x.f.server.requests(kActionsPath).size();
        const ChatOpened opened = runTask(x.chat->openMember(member));
        // Neither a sentence nor a thread: the caller has nothing to show and nothing to open.
        QVERIFY(!opened.refused && !opened.thread);
        QCOMPARE(x.f.server.requests(kActionsPath).size(), before);
        QVERIFY(x.chat->threads().isEmpty());
    }

    void openMemberWhileChatIsOff()
    {
        // With chat off the fixture does not wait for a connection, and the refusal is the
        // controller's own constant.
        ActionsFixture x(false);
        const ChatOpened opened = runTask(x.chat->openMember(QStringLiteral("ana-lopez")));
        QCOMPARE(opened.refused, ChatController::kChatOff);
        QVERIFY(!opened.thread);
    }

    void openMemberOfTheInboxOpensAtOnce()
    {
        ActionsFixture x;
        // The start may have read pages too, so the test compares against a count taken here.
        const int pages = x.count(u"view");
        const ChatOpened opened = runTask(x.chat->openMember(QStringLiteral("tom-chan")));
        QVERIFY(!opened.refused);
        QVERIFY(opened.thread);
        // The inbox's profile, not a stand-in: the thread opened before any page came.
        QCOMPARE(opened.thread->peer()->name, QStringLiteral("Tom Chan"));
        QTRY_COMPARE(x.count(u"view"), pages + 1); // only the open thread's own first load
        QTRY_VERIFY(opened.thread->loaded());
        // Counted again once the thread has loaded, which catches a second page read sent along
        // with the first.
        QCOMPARE(x.count(u"view"), pages + 1);
        QCOMPARE(x.chat->threads(), (QList<ChatThread *>{opened.thread.data()}));
        // A second open finds the same thread.
        QCOMPARE(runTask(x.chat->openMember(QStringLiteral("tom-chan"))).thread, opened.thread);
    }

    void openMemberOfSomeoneNew()
    {
        ActionsFixture x;
        // Nobody known: the server's own sentence comes back and no thread stays.
        ChatOpened opened = runTask(x.chat->openMember(QStringLiteral("ghost")));
        QCOMPARE(opened.refused, QStringLiteral("Conversation not found."));
        QVERIFY(x.chat->threads().isEmpty());
        // A failure without a sentence.
        x.f.server.routeOnce(QStringLiteral("GET"), kActionsPath, DoubleReply::text("<html>", 200, "text/html"));
        opened = runTask(x.chat->openMember(QStringLiteral("ghost")));
        QVERIFY(opened.refused && !opened.refused->isEmpty());
        QVERIFY(x.chat->threads().isEmpty());

        // Adding a page makes this member known to the server, although the inbox still has no row
        // for her.
        x.home->pages.insert(QStringLiteral("peer:mia-park"),
                             parsed(R"({"messages": [], "more": false, "peer": {"id": "mia-park", "name": "Mia Park"}})"));
        opened = runTask(x.chat->openMember(QStringLiteral("mia-park")));
        QVERIFY(!opened.refused && opened.thread);
        QCOMPARE(opened.thread->peer()->name, QStringLiteral("Mia Park")); // the server's profile
        QCOMPARE(x.chat->threads().size(), 1);
    }

    void atMostThreeThreadsAreShown()
    {
        ActionsFixture x;
        ChatThread *ana = x.chat->openItem(x.item(QStringLiteral("peer:ana-lopez")));
        ChatThread *tom = x.chat->openItem(x.item(QStringLiteral("peer:tom-chan")));
        ChatThread *gold = x.chat->openRoom(x.room("gold-desk"));
        QVERIFY(ana && tom && gold);
        QVERIFY(!ana->minimized() && !tom->minimized() && !gold->minimized());
        // This is the fourth thread with three already shown, so the one opened first, ana, is
        // minimised.
        ChatThread *general = x.chat->openItem(x.item(QStringLiteral("room:chatroom-general")));
        QVERIFY(ana->minimized());
        QVERIFY(!tom->minimized() && !general->minimized());
        // Opening the minimised one again minimises the oldest shown.
        QCOMPARE(x.chat->openPeer(*ana->peer()), ana);
        QVERIFY(!ana->minimized() && tom->minimized());
        QCOMPARE(x.chat->threads().constLast(), ana);
        // Minimising keeps a thread in the list; four are open and three of them shown.
        QCOMPARE(x.chat->threads().size(), 4);
        // A room the member has not joined is opened and not followed.
        ChatThread *crypto = x.chat->openRoom(x.room("crypto-corner"));
        // A thread without a link gets no live events; the joined gold-desk has one.
        QVERIFY(!crypto->link());
        QVERIFY(gold->link());
        // An inbox row of a room nobody knows gives none.
        ChatInboxItem stray;
        stray.kind = QStringLiteral("room");
        stray.room = QStringLiteral("nowhere");
        QVERIFY(!x.chat->openItem(stray));
    }

    void openingReadsTheThread()
    {
        ActionsFixture x;
        // A null thread is accepted and counts as nothing unread.
        QCOMPARE(x.chat->unreadOf(nullptr), 0);
        ChatThread *ana = x.chat->openItem(x.item(QStringLiteral("peer:ana-lopez")));
        // Opening alone leaves the two messages unread; the count falls to 0 after the page has
        // loaded.
        QCOMPARE(x.chat->itemOf(ana)->unread, 2);
        QTRY_VERIFY(ana->loaded());
        QTRY_COMPARE(x.chat->unreadOf(ana), 0);
        QCOMPARE(ana->readSeq(), 7);
    }

    void leavingARoomClosesItsThread()
    {
        ActionsFixture x;
        // A QPointer, because closing may delete the thread. It would then be null, and the list
        // does not contain a null pointer either.
        QPointer<ChatThread> gold = x.chat->openRoom(x.room("gold-desk"));
        // A refused leave must change nothing: its sentence comes back and the thread stays open.
        x.f.server.routeOnce(QStringLiteral("POST"), kActionsPath,
                             DoubleReply::json(parsed(R"({"error": "You cannot leave right now."})"), 409));
        QCOMPARE(runTask(x.chat->joinRoom(x.room("gold-desk"), false)), QStringLiteral("You cannot leave right now."));
        QVERIFY(x.chat->threads().contains(gold.data()));

        const int reads = x.homeReads();
        // The one-time refusal is used up, so the same call now reaches the demo route and
        // succeeds.
        QCOMPARE(runTask(x.chat->joinRoom(x.room("gold-desk"), false)), std::nullopt);
        QCOMPARE(x.posted("leave").constLast(), parsed(R"({"action": "leave", "room": "gold-desk"})"));
        QVERIFY(!x.chat->threads().contains(gold.data()));
        QVERIFY(x.homeReads() > reads); // the home is read again
        QVERIFY(!x.chat->room(QStringLiteral("gold-desk"))->joined);

        // Without the second argument the call joins; the room then also gets its row in the
        // inbox.
        QCOMPARE(runTask(x.chat->joinRoom(x.room("crypto-corner"))), std::nullopt);
        QVERIFY(x.chat->room(QStringLiteral("crypto-corner"))->joined);
        QVERIFY(x.chat->item(QStringLiteral("room:crypto-corner")));
    }

    void serverActionsSendTheirBodies()
    {
        ActionsFixture x;
        // This copy serves the mute and the hide below, though the inbox row changes in between
        // and then goes.
        const ChatInboxItem tom = x.item(QStringLiteral("peer:tom-chan"));
        QCOMPARE(runTask(x.chat->mute(tom, true)), std::nullopt);
        // Bodies are compared as whole objects, so an extra or absent key fails as well as a wrong
        // value.
        QCOMPARE(x.posted("mute").constLast(), parsed(R"({"action": "mute", "peer": "tom-chan", "muted": true})"));
        QVERIFY(x.chat->item(QStringLiteral("peer:tom-chan"))->muted);
        QCOMPARE(runTask(x.chat->mute(x.item(QStringLiteral("room:gold-desk")), false)), std::nullopt);
        QCOMPARE(x.posted("mute").constLast(), parsed(R"({"action": "mute", "room": "gold-desk", "muted": false})"));

        QCOMPARE(runTask(x.chat->hide(tom)), std::nullopt);
        QCOMPARE(x.posted("hide").constLast(), parsed(R"({"action": "hide", "peer": "tom-chan"})"));
        QVERIFY(!x.chat->item(QStringLiteral("peer:tom-chan")));

        ChatProfile blockedOne;
        // The id is enough, as it is the one thing the posted body takes from the profile.
        blockedOne.id = QStringLiteral("spam-bot-77");
        QCOMPARE(runTask(x.chat->blocked()).size(), 1);
        QCOMPARE(runTask(x.chat->unblock(blockedOne)), std::nullopt);
        QCOMPARE(x.posted("unblock").constLast(), parsed(R"({"action": "unblock", "peer": "spam-bot-77"})"));
        QVERIFY(runTask(x.chat->blocked()).isEmpty());

        QCOMPARE(runTask(x.chat->createRoom(QStringLiteral("Swing desk"), QStringLiteral("Daily swings"), true)), std::nullopt);
        // The last argument of createRoom is sent as the policy "announce", not as a boolean.
        QCOMPARE(x.posted("room-create").constLast(),
                 parsed(R"({"action": "room-create", "title": "Swing desk", "description": "Daily swings", "policy": "announce"})"));
        QVERIFY(std::any_of(x.chat->rooms().cbegin(), x.chat->rooms().cend(),
                            [](const ChatRoom &r) { return r.title == u"Swing desk" && r.announce(); }));

        QCOMPARE(runTask(x.chat->muteChatroom(true)), std::nullopt);
        // Muting the whole chatroom goes out as the same action, with "chatroom" in the place of a
        // peer or a room.
        QCOMPARE(x.posted("mute").constLast(), parsed(R"({"action": "mute", "chatroom": true, "muted": true})"));
        QVERIFY(x.chat->chatroomMuted());

        // Given without a number of days, the body has no "days" key; the suspension below passes
        // 7 and has one.
        QCOMPARE(runTask(x.chat->moderate(QStringLiteral("rep-2"), QStringLiteral("dismissed"))), std::nullopt);
        QCOMPARE(x.posted("moderate").constLast(), parsed(R"({"action": "moderate", "report": "rep-2", "resolution": "dismissed"})"));
        QCOMPARE(runTask(x.chat->moderate(QStringLiteral("rep-1"), QStringLiteral("suspended"), 7)), std::nullopt);
        QCOMPARE(x.posted("moderate").constLast(),
                 parsed(R"({"action": "moderate", "report": "rep-1", "resolution": "suspended", "days": 7})"));
        // The demo's reports were rep-1 and rep-2, and each has been resolved by now.
        QVERIFY(runTask(x.chat->reports()).isEmpty());
    }

    void aFailedActionGivesItsSentenceAndNoRead()
    {
        ActionsFixture x;
        const int reads = x.homeReads();
        x.f.server.routeOnce(QStringLiteral("POST"), kActionsPath, DoubleReply::text("<html>", 200, "text/html"));
        const std::optional<QString> outcome = runTask(x.chat->muteChatroom(true));
        QVERIFY(outcome && !outcome->isEmpty());
        // An action that succeeds reads the home again; one that fails must not, as nothing has
        // changed on the server.
        QCOMPARE(x.homeReads(), reads);
        x.f.server.routeOnce(QStringLiteral("POST"), kActionsPath, DoubleReply::json(parsed(R"({"error": "Moderators only."})"), 403));
        QCOMPARE(runTask(x.chat->moderate(QStringLiteral("rep-1"), QStringLiteral("removed"))), QStringLiteral("Moderators only."));
    }

    void searchSendsTheTrimmedText()
    {
        ActionsFixture x;
        // Three blanks trim to an empty text, so "q" is left out altogether and the answer is the
        // full list of five members.
        QCOMPARE(runTask(x.chat->search(QStringLiteral("   "))).size(), 5);
        QUrlQuery asked = x.f.server.requests(kActionsPath).constLast().query;
        QCOMPARE(asked.queryItems().size(), 1);
        QCOMPARE(asked.queryItemValue(QStringLiteral("view")), QStringLiteral("members"));
        const QList<ChatProfile> found = runTask(x.chat->search(QStringLiteral("  ana ")));
        QCOMPARE(x.f.server.requests(kActionsPath).constLast().query.queryItemValue(QStringLiteral("q")), QStringLiteral("ana"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.constFirst().name, QStringLiteral("Ana Lopez"));
        // A failure reaches the caller.
        x.f.server.routeOnce(QStringLiteral("GET"), kActionsPath, DoubleReply::json(parsed(R"({"error": "Slow down."})"), 429));
        // Unlike the actions, which give a sentence back, a search has a list as its result and
        // reports a failure by throwing.
        QVERIFY_THROWS_EXCEPTION(DezApiError, runTask(x.chat->search(QStringLiteral("a"))));
    }

    void reportsKeepOnlyObjects()
    {
        ActionsFixture x;
        // One object between a number and a text: the last two are dropped and do not fail the
        // whole list.
        x.home->reports = QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("r9")}}, 5, QStringLiteral("x")};
        const QList<QJsonObject> listed = runTask(x.chat->reports());
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.constFirst().value(u"id").toString(), QStringLiteral("r9"));
    }

    void sharingAPost()
    {
        ActionsFixture x;
        // The conversation is open and loaded, so the shared post should show up in it as well as
        // in the inbox row.
        ChatThread *tom = x.chat->openItem(x.item(QStringLiteral("peer:tom-chan")));
        QTRY_VERIFY(tom->loaded());
        const std::optional<ChatProfile> peer = tom->peer();
        QCOMPARE(runTask(x.chat->sharePost(QStringLiteral("share-1"), peer, QStringLiteral("post-9"), std::nullopt,
                                           QStringLiteral("  Look at this  "))),
                 std::nullopt);
        // The blanks around the text are trimmed before it is sent, and the id given by the caller
        // goes out unchanged.
        QCOMPARE(x.posted("send").constLast(),
                 parsed(R"({"action": "send", "peer": "tom-chan", "id": "share-1", "kind": "post", "postId": "post-9", "body": "Look at this"})"));
        QCOMPARE(tom->messages().constLast().id, QStringLiteral("share-1"));
        // The row takes over the new message's seq and a preview, with no need to read the home
        // again.
        QCOMPARE(x.item(QStringLiteral("peer:tom-chan")).lastSeq, tom->messages().constLast().seq);
        QCOMPARE(x.item(QStringLiteral("peer:tom-chan")).lastPreview, QStringLiteral("Shared a post"));

        // An answer without a place in the conversation: the home is read again instead.
        const int reads = x.homeReads();
        const int held = tom->messages().size();
        // A seq of 0 gives the message no place in the order, so it is not added to the thread.
        x.f.server.routeOnce(QStringLiteral("POST"), kActionsPath,
                             DoubleReply::json(parsed(R"({"message": {"seq": 0, "id": "share-2", "kind": "post"}})")));
        QCOMPARE(runTask(x.chat->sharePost(QStringLiteral("share-2"), peer, QStringLiteral("post-9"), std::nullopt, QString())),
                 std::nullopt);
        QCOMPARE(tom->messages().size(), held);
        QTRY_VERIFY(x.homeReads() > reads);

        x.f.server.routeOnce(QStringLiteral("POST"), kActionsPath, DoubleReply::json(parsed(R"({"error": "Sharing is off."})"), 403));
        // Shared to a room this time: the peer is empty and the body names the room.
        QCOMPARE(runTask(x.chat->sharePost(QStringLiteral("share-3"), std::nullopt, QStringLiteral("post-9"),
                                           x.room("gold-desk"), QString())),
                 QStringLiteral("Sharing is off."));
        QCOMPARE(x.posted("send").constLast().value(u"room").toString(), QStringLiteral("gold-desk"));
    }

    void anOlderSentMessageChangesNothing()
    {
        ActionsFixture x;
        ChatThread *ana = x.chat->openItem(x.item(QStringLiteral("peer:ana-lopez")));
        const ChatInboxItem before = x.item(QStringLiteral("peer:ana-lopez"));
        ChatMessage old;
        // One below the row's last seq, as when an answer comes in after a newer message has been
        // heard.
        old.seq = before.lastSeq - 1;
        old.body = QStringLiteral("late");
        QSignalSpy changes(x.chat.get(), &ChatController::changed);
        x.chat->sent(ana, old);
        QCOMPARE(x.item(QStringLiteral("peer:ana-lopez")), before);
        // The row is equal to the one before, and no signal tells the screens to redraw.
        QCOMPARE(changes.size(), 0);
    }

    void notificationsOpenWhatTheyName()
    {
        ActionsFixture x;
        // The demo has this room, but a notification opens a joined room only.
        runTask(x.chat->openRoomFromNotification(QStringLiteral("crypto-corner"))); // not joined
        QVERIFY(!x.chat->shownThread());
        runTask(x.chat->openFromNotification(QStringLiteral("mia-park"))); // not in the inbox
        QVERIFY(!x.chat->shownThread());
        QVERIFY(x.chat->threads().isEmpty());

        runTask(x.chat->openRoomFromNotification(QStringLiteral("gold-desk")));
        QVERIFY(x.chat->shownThread());
        QCOMPARE(x.chat->shownThread()->key(), QStringLiteral("room:gold-desk"));
        runTask(x.chat->openFromNotification(QStringLiteral("ana-lopez")));
        // The thread opened last becomes the shown one, although gold-desk stays open too.
        QCOMPARE(x.chat->shownThread()->key(), QStringLiteral("peer:ana-lopez"));
    }

    void notificationsWaitForTheRunningHomeRead()
    {
        ActionsFixture x;
        const int reads = x.homeReads();
        // Detached, so the read is still running when the notification arrives; a valid homeLoad()
        // confirms it.
        startDetached(x.chat->refresh());
        QVERIFY(x.chat->homeLoad().isValid());
        runTask(x.chat->openFromNotification(QStringLiteral("ana-lopez")));
        // One read for both: the notification waits for the running read and then finds its row in
        // the result.
        QCOMPARE(x.homeReads(), reads + 1); // no second read of its own
        QCOMPARE(x.chat->shownThread()->key(), QStringLiteral("peer:ana-lopez"));
    }

    void peekingOpensMinimisedAndReadsNothing()
    {
        ActionsFixture x;
        const ChatInboxItem ana = x.item(QStringLiteral("peer:ana-lopez"));
        ChatThread *peeked = x.chat->peek(ana, true);
        QVERIFY(peeked && peeked->minimized() && peeked->peeked());
        QTRY_VERIFY(peeked->loaded());
        // The call ends normally, but for a peeked thread nothing is posted and both messages stay
        // unread.
        runTask(peeked->markRead());
        QCOMPARE(x.posted("read").size(), 0);
        QCOMPARE(x.chat->unreadOf(peeked), 2);

        // Its thread is open: the same thread, and no load.
        const int pages = x.count(u"view");
        QCOMPARE(x.chat->peek(ana, true), peeked);
        QCOMPARE(x.count(u"view"), pages);

        // Opening it by the member reads it.
        x.chat->minimize(peeked, false);
        // Restoring the thread also ends the peek, and from then on it is read like one the member
        // opened.
        QVERIFY(!peeked->peeked() && !peeked->minimized());
        QTRY_COMPARE(x.chat->unreadOf(peeked), 0);

        ChatInboxItem nowhere;
        nowhere.kind = QStringLiteral("room");
        nowhere.room = QStringLiteral("nowhere");
        QVERIFY(!x.chat->peek(nowhere, false));
    }

    void chatroomSummaries_data()
    {
        QTest::addColumn<QList<bool>>("muted");
        QTest::addColumn<QList<qint64>>("lastAt");
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("some");
        QTest::addColumn<QString>("latest");
        // The lists hold the values for general, news and bots in this order; news has the latest
        // time, 9.
        QTest::newRow("none muted, newest wins") << QList<bool>{false, false, false} << QList<qint64>{5, 9, 7} << false << false
                                                << QStringLiteral("news");
        // General and news share time 9 and the first wins, though it is muted: muting does not
        // keep a room from being the latest.
        QTest::newRow("some muted, equal times take the first")
            << QList<bool>{true, false, false} << QList<qint64>{9, 9, 2} << false << true << QStringLiteral("general");
        // A time of 0 means no message yet, so there is no latest room. With all three muted,
        // "partly" is true as well.
        QTest::newRow("all muted, no times") << QList<bool>{true, true, true} << QList<qint64>{0, 0, 0} << true << true << QString();
    }
    void chatroomSummaries()
    {
        QFETCH(QList<bool>, muted);
        QFETCH(QList<qint64>, lastAt);
        QFETCH(bool, all);
        QFETCH(bool, some);
        QFETCH(QString, latest);
        ActionsFixture x;
        const QStringList rooms{QStringLiteral("chatroom-general"), QStringLiteral("chatroom-news"), QStringLiteral("chatroom-bots")};
        QJsonArray items = x.home->home.value(u"items").toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject entry = items.at(i).toObject();
            // Rows of members and of other rooms are not in the list, give -1 and keep their
            // values.
            const qsizetype at = rooms.indexOf(entry.value(u"room").toString());
            if (at < 0)
                continue;
            entry.insert(QStringLiteral("muted"), muted.at(at));
            entry.insert(QStringLiteral("lastAt"), lastAt.at(at));
            items.replace(i, entry);
        }
        // items is a copy, as JSON arrays are values in Qt, so it has to be put back before the
        // refresh reads it.
        x.home->home.insert(QStringLiteral("items"), items);
        runTask(x.chat->refresh());
        QCOMPARE(x.chat->chatroomMuted(), all);
        QCOMPARE(x.chat->chatroomPartlyMuted(), some);
        const std::optional<ChatOpenTopic> newest = x.chat->chatroomLatest();
        QCOMPARE(newest ? newest->topic.key : QString(), latest);
    }

    void threadActionsSendTheirBodies()
    {
        ActionsFixture x;
        ChatThread *gold = x.chat->openRoom(x.room("gold-desk"));
        QTRY_VERIFY(gold->loaded());
        // Kept as a copy, so the actions below go on naming the same message.
        const ChatMessage last = gold->messages().constLast();
        QCOMPARE(runTask(gold->react(last, QStringLiteral("🔥"), true)), std::nullopt);
        QCOMPARE(x.posted("react").constLast(),
                 QJsonObject({{QStringLiteral("room"), QStringLiteral("gold-desk")}, {QStringLiteral("action"), QStringLiteral("react")},
                              {QStringLiteral("seq"), last.seq}, {QStringLiteral("emoji"), QStringLiteral("🔥")},
                              {QStringLiteral("on"), true}}));
        QCOMPARE(runTask(gold->report(last, QStringLiteral("spam"), QStringLiteral("  spam links "))), std::nullopt);
        QCOMPARE(x.posted("report").constLast().value(u"note").toString(), QStringLiteral("spam links"));
        QCOMPARE(x.posted("report").constLast().value(u"reason").toString(), QStringLiteral("spam"));
        QCOMPARE(runTask(gold->remove(last)), std::nullopt);
        QCOMPARE(x.posted("delete").constLast(),
                 QJsonObject({{QStringLiteral("room"), QStringLiteral("gold-desk")}, {QStringLiteral("action"), QStringLiteral("delete")},
                              {QStringLiteral("seq"), last.seq}}));
        // Nothing changes here until the server tells.
        QVERIFY(!gold->messages().constLast().deleted);
        x.f.server.routeOnce(QStringLiteral("POST"), kActionsPath, DoubleReply::json(parsed(R"({"error": "Too late to remove."})"), 409));
        QCOMPARE(runTask(gold->remove(last)), QStringLiteral("Too late to remove."));
    }

    void typingIsToldAtMostEveryThreeSeconds()
    {
        // Made before the fixture, so the chat runs on this clock from its start and the test
        // alone moves it.
        FakeClock clock;
        ActionsFixture x;
        ChatThread *ana = x.chat->openItem(x.item(QStringLiteral("peer:ana-lopez")));
        QTRY_VERIFY(ana->loaded());
        const auto typed = [&x] {
            int n = 0;
            // Counted over all sockets, so a reconnect in the middle would not hide frames that
            // went out earlier.
            for (DoubleSocket *socket : x.f.server.sockets(QStringLiteral("/api/chat/socket"))) {
                for (const QJsonObject &frame : socket->receivedJson())
                    n += frame == parsed(R"({"t": "typing", "peer": "ana-lopez"})");
            }
            return n;
        };
        // Sent at 0 ms, held back at 2999 and sent again at 3000: the limit runs from the last
        // frame sent, so the attempt held back does not push it further.
        ana->typing();
        QTRY_COMPARE(typed(), 1);
        clock.advance(2999);
        ana->typing();
        clock.advance(1);
        ana->typing();
        QTRY_COMPARE(typed(), 2);
        // The answer to a ping comes after any frame sent before it, so a third typing frame would
        // have been counted by now.
        QVERIFY(x.f.server.sockets(QStringLiteral("/api/chat/socket")).constLast()->pingAnswered());
        QCOMPARE(typed(), 2);
        // Rooms never tell.
        clock.advance(5000);
        x.chat->openRoom(x.room("gold-desk"))->typing();
        QVERIFY(x.f.server.sockets(QStringLiteral("/api/chat/socket")).constLast()->pingAnswered());
        QCOMPARE(typed(), 2);
    }

    void mediaAddresses()
    {
        ActionsFixture x;
        // The pass comes with the page, so it is set before the thread opens and loads.
        x.home->pages[QStringLiteral("peer:ana-lopez")].insert(QStringLiteral("mediaPass"), QStringLiteral("pass+1/="));
        ChatThread *ana = x.chat->openItem(x.item(QStringLiteral("peer:ana-lopez")));
        ChatAttachment plain;
        plain.key = QStringLiteral("chat/d_ana/a.jpg");
        QVERIFY(!ana->mediaUri(plain)); // nothing read yet
        QTRY_VERIFY(ana->loaded());
        const QUrl full = *ana->mediaUri(plain, true); // no thumbnail: the full file
        QCOMPARE(full.path(), QStringLiteral("/api/chat/media"));
        QCOMPARE(full.toString(QUrl::RemoveQuery | QUrl::RemovePath), x.f.server.origin());
        const QUrlQuery query(full);
        // The "c" value is the middle part of the key: "chat/d_ana/a.jpg" gives "d_ana".
        QCOMPARE(query.queryItemValue(QStringLiteral("c")), QStringLiteral("d_ana"));
        QCOMPARE(query.queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded), plain.key);
        QCOMPARE(query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded), QStringLiteral("pass+1/="));
        QVERIFY(full.toString(QUrl::FullyEncoded).contains(QStringLiteral("t=pass%2B1%2F%3D"))); // a "+" is no space
        QVERIFY(!query.hasQueryItem(QStringLiteral("thumb")));
        ChatAttachment withThumb = plain;
        withThumb.thumb = true;
        QCOMPARE(QUrlQuery(*ana->mediaUri(withThumb, true)).queryItemValue(QStringLiteral("thumb")), QStringLiteral("1"));
        // Without the second argument the address is of the full file, even when a thumbnail
        // exists.
        QVERIFY(!QUrlQuery(*ana->mediaUri(withThumb)).hasQueryItem(QStringLiteral("thumb")));
    }

    void quotesOfReplies()
    {
        ActionsFixture x;
        ChatThread *ana = x.chat->openItem(x.item(QStringLiteral("peer:ana-lopez")));
        QTRY_VERIFY(ana->loaded());
        ChatMessage reply;
        QVERIFY(!ana->quoteOf(reply)); // quotes nothing
        reply.replyTo = 6;
        // The reply names only seq 6; name and preview are taken from that message among the
        // loaded ones.
        QCOMPARE(ana->quoteOf(reply)->preview, QStringLiteral("Waiting for London to open first."));
        QCOMPARE(ana->quoteOf(reply)->name, QStringLiteral("Ana Lopez"));
        ChatReply sent;
        sent.seq = 5;
        sent.name = QStringLiteral("Old name");
        reply.reply = sent;
        // The quote sent by the server comes before the lookup by replyTo, so this is about
        // message 5 and no longer 6.
        QCOMPARE(ana->quoteOf(reply)->name, QStringLiteral("Old name")); // the server's quote while it stands
        // Plays the frame as if the socket had brought it. Message 5 is loaded and now deleted, so
        // the quote is built from it again: the removal line, and its author's name instead of the
        // old one.
        ana->hear(parsed(R"({"t": "deleted", "seq": 5})"));
        QCOMPARE(ana->quoteOf(reply)->line(), QStringLiteral("Message removed"));
        QCOMPARE(ana->quoteOf(reply)->name, QStringLiteral("Me"));
        sent.seq = 99; // not loaded
        reply.reply = sent;
        // Seq 99 is not among the loaded messages, so there is nothing to check the server's quote
        // against and it comes back unchanged.
        QCOMPARE(ana->quoteOf(reply), sent);
    }
};

DEZ_TEST_GUILESS_MAIN(ChatActionsTest)

#include "chat_actions_test.moc"
