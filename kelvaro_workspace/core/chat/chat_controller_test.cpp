/*
 * Drives a real ChatController against a scripted server and checks which requests it sends, what
 * state it keeps and which signals it emits. Fixture signs a member in, builds the controller on
 * that store, and its read() queues one answer for the chat home and runs a refresh to the end, so
 * a typical test is a chain of reads followed by comparisons. A read that must overlap with
 * another event is held at the server and released later. Phone push goes to a recording double
 * whose calls come from queued tasks, so tests wait for them. The lifecycle and the push double
 * outlive a single test and have to be put back.
 */
#include "kelvaro_workspace/core/chat/chat_controller.h"

#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "platform/phone_push_client.h"

#include "testing/routes/chat_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A separate copy of the path: changing the controller's constant alone leaves the routes below
// unmatched, and these tests fail.
const QString kChat = QStringLiteral("/api/chat");

// Text that does not parse, or whose top level is not an object, gives an empty object instead of
// an error. A typo in a test's JSON therefore shows up later, as missing keys.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The home of a member with chat on, and the given extra keys.
QJsonObject home(const QJsonObject &extra = {})
{
    // A key in `extra` replaces the whole value of the same name and nothing is merged: home()
    // with "items" of one row loses the empty list and keeps "enabled", "me", "total" and "rooms".
    QJsonObject answer = json(R"({"enabled": true, "me": {"id": "m1", "name": "Me"}, "total": 0, "items": [], "rooms": []})");
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        answer.insert(it.key(), it.value());
    return answer;
}

// Push to a phone: records every topic call; a call for a topic in `failing` fails.
class RecordingPush : public FirebasePhonePush {
public:
    // The call is recorded before it can fail, so refused topics appear in `calls` too. The throw
    // happens inside a coroutine and reaches the caller when it awaits the task.
    QCoro::Task<> subscribe(QString topic) override
    {
        calls.append(QStringLiteral("+") + topic);
        // The hook is emptied before it runs, so a hook that leads to another subscribe cannot run
        // itself a second time.
        if (beforeCall)
            std::exchange(beforeCall, {})(); // once
        if (failing.contains(topic))
            throw StateError(QStringLiteral("refused"));
        co_return;
    }
    QCoro::Task<> unsubscribe(QString topic) override
    {
        calls.append(QStringLiteral("-") + topic);
        if (failing.contains(topic))
            throw StateError(QStringLiteral("refused"));
        co_return;
    }
    // Topics in call order, "+" for subscribe and "-" for unsubscribe, which lets one list
    // comparison check both the choice and the order.
    QStringList calls;
    QSet<QString> failing;
    // Runs inside the next subscribe, after it is recorded and before it succeeds or fails;
    // unsubscribe ignores it. This is how a test changes the controller in the middle of a sync.
    std::function<void()> beforeCall;
};

QJsonObject joinedRoom(const char *id, bool joined = true)
{
    return QJsonObject{{QStringLiteral("id"), QString::fromUtf8(id)}, {QStringLiteral("joined"), joined}};
}

// An inbox row for a room. The room itself must also stand in "rooms" when a test needs its title
// or membership, because the row carries only the id.
QJsonObject roomRow(const char *id, qint64 unread = 0, bool muted = false)
{
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("room")}, {QStringLiteral("room"), QString::fromUtf8(id)},
                       {QStringLiteral("unread"), unread}, {QStringLiteral("muted"), muted}};
}

// Member order matters here: the store is built first, then the sign-in runs as the initializer of
// `signedIn`, then the controller is made on a store that already has its member. Destruction goes
// the other way, so the controller is gone before the store it points to.
struct Fixture {
    // The lifecycle is one shared instance, so a test that ends in the detached state would
    // otherwise stop the reads of the next one. The destructor's reset runs while the controller
    // still exists.
    Fixture() { AppLifecycle::instance().reset(); }
    ~Fixture() { AppLifecycle::instance().reset(); }
    // The route serves a single request. A test that reads twice has to queue an answer for each
    // read.
    void answer(const QJsonObject &answer, int status = 200)
    {
        f.server.routeOnce(QStringLiteral("GET"), kChat, DoubleReply::json(answer, status));
    }
    // The explicit `this->` is needed because the parameter hides the method of the same name.
    void read(const QJsonObject &answer, int status = 200)
    {
        this->answer(answer, status);
        runTask(chat.refresh());
    }
    StoreFixture f;
    // Signed in before the controller is made, which remembers its member then.
    bool signedIn = (f.signIn(), true);
    // Borrows the store from `f` and does not own it.
    ChatController chat{f.store.get()};
};

} // namespace

class ChatControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two starts must give one request. The spies are made before the first start, so they see the
    // change from no link allowed to allowed, which has to be signalled exactly once.
    void startReadsTheChatHomeOnce()
    {
        Fixture x;
        addChatRoutes(x.f.server, demoChat(QStringLiteral("m1"), QStringLiteral("Me"), 1000000000));
        QSignalSpy links(&x.chat, &ChatController::mayConnectChanged);
        QSignalSpy changes(&x.chat, &ChatController::changed);
        QVERIFY(!x.chat.mayConnect());
        runTask(x.chat.start());
        runTask(x.chat.start());
        QCOMPARE(x.f.sent(kChat), 1);
        // The request itself is checked as well: it asks for the chatroom and carries the
        // signed-in member's session cookie.
        const LoggedRequest sent = x.f.server.requests(kChat).constFirst();
        QCOMPARE(sent.query.queryItemValue(QStringLiteral("chatroom")), QStringLiteral("1"));
        QVERIFY(sent.header("cookie").contains("token-1"));
        QVERIFY(x.chat.started());
        QVERIFY(x.chat.enabled());
        QVERIFY(x.chat.homeRead());
        QVERIFY(!x.chat.loading());
        QCOMPARE(x.chat.me()->profile.name, QStringLiteral("Me"));
        QCOMPARE(x.chat.reactions().size(), 5);
        QCOMPARE(x.chat.reportReasons().constFirst(), QStringLiteral("Spam"));
        QCOMPARE(x.chat.inbox().size(), 6);
        QCOMPARE(x.chat.inbox().constFirst().key(), QStringLiteral("room:chatroom-general")); // the server's order
        QCOMPARE(x.chat.rooms().size(), 5);
        QCOMPARE(x.chat.chatroom()->topics.size(), 3);
        QCOMPARE(x.chat.topics().size(), 3);
        QCOMPARE(x.chat.conversations().size(), 3);
        QCOMPARE(x.chat.otherRooms().size(), 1);
        QCOMPARE(x.chat.otherRooms().constFirst().id, QStringLiteral("crypto-corner"));
        QCOMPARE(x.chat.topicOf(QStringLiteral("chatroom-news"))->key, QStringLiteral("news"));
        QVERIFY(!x.chat.topicOf(QString()));
        // The chatroom once (its muted topic does not count), the desk room once, two direct messages.
        QCOMPARE(x.chat.chatroomUnread(), 3);
        QCOMPARE(x.chat.unread(), 4);
        QVERIFY(x.chat.mayConnect());
        QCOMPARE(links.size(), 1);
        QVERIFY(changes.size() >= 1);
    }

    // Each row brings the store into a state in which it does not belong to the member the
    // controller was made for.
    void nothingIsReadForAStoreThatIsNotTheMembers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("signed out") << QStringLiteral("signed out");
        QTest::newRow("the sample workspace") << QStringLiteral("sample");
        QTest::newRow("another member since") << QStringLiteral("other member");
    }
    // Uses StoreFixture directly, because Fixture would sign in first and the point here is when
    // the sign-in happens relative to the making of the controller.
    void nothingIsReadForAStoreThatIsNotTheMembers()
    {
        QFETCH(QString, how);
        StoreFixture f;
        if (how != u"signed out")
            f.signIn();
        ChatController chat(f.store.get());
        if (how == u"sample")
            f.store->startPreview();
        // This sign-in comes after the controller was made, so the store's member is now m2 while
        // the controller still remembers the earlier one.
        if (how == u"other member")
            f.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")}});
        // The route would answer with chat enabled, so the zero requests and the disabled chat
        // below come from the controller's own refusal and not from a failing server.
        f.server.route(QStringLiteral("GET"), kChat, DoubleReply::json(home()));
        runTask(chat.start());
        runTask(chat.refresh());
        QVERIFY(!chat.current());
        QCOMPARE(f.sent(kChat), 0);
        QVERIFY(!chat.enabled());
        QVERIFY(!chat.mayConnect());
    }

    // Each row is a second answer, read after a good one. Only the 404 switches chat off, and it
    // leaves no error text; the other two keep chat on and set one.
    void failedReadsKeepWhatWasThere_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("error");
        QTest::newRow("404 turns chat off quietly") << QJsonObject{{QStringLiteral("error"), QStringLiteral("Not found")}} << 404 << false << QString();
        QTest::newRow("500 keeps chat on and says why")
            << QJsonObject{{QStringLiteral("message"), QStringLiteral("Chat is resting.")}} << 500 << true << QStringLiteral("Chat is resting.");
        // The status is 200 and the row for room "z" is well formed, but the bad reaction list
        // spoils the whole answer. Finding room "a" afterwards shows that nothing of a broken
        // answer is taken over in part.
        QTest::newRow("a reaction list that is not a list")
            << home(QJsonObject{{QStringLiteral("reactions"), QStringLiteral("👍")}, {QStringLiteral("items"), QJsonArray{roomRow("z")}}})
            << 200 << true << ChatController::kLoadFailed;
    }
    void failedReadsKeepWhatWasThere()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(int, status);
        QFETCH(bool, enabled);
        QFETCH(QString, error);
        Fixture x;
        // The state to be kept: one inbox row and a body limit of 500, which differs from the
        // default of 4000, so a fall back to defaults would be noticed.
        x.read(home(QJsonObject{{QStringLiteral("items"), QJsonArray{roomRow("a", 2)}},
                                {QStringLiteral("limits"), QJsonObject{{QStringLiteral("body"), 500}}}}));
        QVERIFY(x.chat.enabled());
        x.read(answer, status);
        QCOMPARE(x.chat.enabled(), enabled);
        QCOMPARE(x.chat.error(), error);
        QVERIFY(!x.chat.loading());
        QCOMPARE(x.chat.inbox().size(), 1);
        QCOMPARE(x.chat.inbox().constFirst().key(), QStringLiteral("room:a"));
        QCOMPARE(x.chat.bodyLimit(), 500);
        // The next good read clears the sentence.
        x.read(home());
        QCOMPARE(x.chat.error(), QString());
    }

    // The body limit is cut to a whole number and held between 1 and 20000, so 50000 gives 20000,
    // 0 gives 1 and 12.7 gives 12. Media limits count only while attachments are on, and each
    // missing one keeps its present value.
    void limitsOfMessagesAndAttachments_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<qint64>("body");
        QTest::addColumn<qint64>("image");
        QTest::addColumn<qint64>("file");
        QTest::newRow("no limits keep the defaults") << home() << qint64(4000) << qint64(8388608) << qint64(26214400);
        QTest::newRow("limits without body keep the default")
            << home(json(R"({"limits": {}})")) << qint64(4000) << qint64(8388608) << qint64(26214400);
        QTest::newRow("body 50000 gives 20000") << home(json(R"({"limits": {"body": 50000}})")) << qint64(20000) << qint64(8388608) << qint64(26214400);
        QTest::newRow("body 0 gives 1") << home(json(R"({"limits": {"body": 0}})")) << qint64(1) << qint64(8388608) << qint64(26214400);
        QTest::newRow("body 12.7 gives 12") << home(json(R"({"limits": {"body": 12.7}})")) << qint64(12) << qint64(8388608) << qint64(26214400);
        QTest::newRow("attachments off keep the media limits")
            << home(json(R"({"media": {"enabled": false, "imageBytes": 5}})")) << qint64(4000) << qint64(8388608) << qint64(26214400);
        QTest::newRow("attachments on read them; a missing one stays")
            << home(json(R"({"media": {"enabled": true, "imageBytes": 1000.9}})")) << qint64(4000) << qint64(1000) << qint64(26214400);
    }
    void limitsOfMessagesAndAttachments()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(qint64, body);
        QFETCH(qint64, image);
        QFETCH(qint64, file);
        Fixture x;
        x.read(answer);
        QCOMPARE(x.chat.bodyLimit(), body);
        QCOMPARE(x.chat.imageBytes(), image);
        QCOMPARE(x.chat.fileBytes(), file);
        // No row sends a video or voice limit, so both must still be at their defaults in every
        // case.
        QCOMPARE(x.chat.videoBytes(), 67108864);
        QCOMPARE(x.chat.voiceMs(), 300000);
        // A later read with attachments off leaves what the server last said.
        x.read(home(json(R"({"media": {"enabled": false}})")));
        // For the last row this means that 1000 stays: switching attachments off does not bring
        // back 8388608.
        QVERIFY(!x.chat.mediaEnabled());
        QCOMPARE(x.chat.imageBytes(), image);
    }

    // A room adds one to the badge however many messages wait in it, the chatroom's topics
    // together add one, and direct messages add their full number.
    void badgeCountsRoomsOnceAndDirectMessagesEach()
    {
        Fixture x;
        x.read(home(json(R"({
            "total": 3,
            "chatroom": {"topics": [{"room": "t1"}, {"room": "t2"}, {"room": "t3"}, {"room": "t4"}]},
            "rooms": [{"id": "t1"}, {"id": "t2"}, {"id": "t4"}, {"id": "r5", "joined": true}, {"id": "r0"}, {"id": "r9"}],
            "items": [
                {"kind": "room", "room": "t1", "unread": 2}, {"kind": "room", "room": "t2", "unread": 1},
                {"kind": "room", "room": "t3", "unread": 50},
                {"kind": "room", "room": "r5", "unread": 5}, {"kind": "room", "room": "r0", "unread": 0},
                {"kind": "room", "room": "r9", "unread": 9, "muted": true},
                {"kind": "direct", "peer": {"id": "p"}, "unread": 4}
            ]})")));
        // t3 has no room and t4 no inbox row: neither is a topic, and t3's unread does not count.
        QCOMPARE(x.chat.topics().size(), 2);
        // Topics t1 and t2 give 2 + 1 = 3; the 50 of t3 are left out.
        QCOMPARE(x.chat.chatroomUnread(), 3);
        // One for the chatroom, one for r5, and 3 from "total". The direct row says 4, so the sum
        // shows that direct messages are taken from "total" and not from their rows. The read r0
        // and the muted r9 add nothing.
        QCOMPARE(x.chat.unread(), 1 + 1 + 3);
        QCOMPARE(x.chat.conversations().size(), 4); // r5, r0, r9 and the direct row; t3 is a chatroom room
        QVERIFY(x.chat.item(QStringLiteral("peer:p")));
        QVERIFY(!x.chat.item(QStringLiteral("peer:q")));
    }

    // Signs out while a read is in flight and checks that its late answer changes nothing, and
    // that the links are stopped at the sign-out without waiting for that answer.
    void anAnswerAfterSignOutIsDroppedAndTheLinksStop()
    {
        Fixture x;
        x.read(home());
        QVERIFY(x.chat.mayConnect());
        QSignalSpy links(&x.chat, &ChatController::mayConnectChanged);
        x.f.server.routeOnce(QStringLiteral("GET"), kChat,
                             DoubleReply::json(home(QJsonObject{{QStringLiteral("total"), 7}})).held());
        RunningTask reading(x.chat.refresh());
        // Signing out before the request has reached the server would test a different case, so
        // this waits until the answer is really being held.
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        QVERIFY(x.chat.loading());
        runTask(x.f.store->clearSession());
        // Signed out: the links may no longer connect, whatever the read in flight brings.
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.constFirst().constFirst().toBool(), false);
        x.f.server.releaseAll();
        QVERIFY(reading.finish());
        // The held answer carried 7; a total of 0 shows it was thrown away, while the loading flag
        // was still cleared.
        QCOMPARE(x.chat.total(), 0);
        QVERIFY(!x.chat.loading());
        QVERIFY(!x.chat.mayConnect());
        QVERIFY(!x.chat.homeLoad().isValid());
    }

    // Hidden keeps the links, detached stops them and resumed allows them again. That makes two
    // changes, so the hidden state must not have signalled anything.
    void linksFollowTheApplicationsLifecycle()
    {
        Fixture x;
        x.read(home());
        QSignalSpy links(&x.chat, &ChatController::mayConnectChanged);
        QSignalSpy changes(&x.chat, &ChatController::changed);
        AppLifecycle::instance().notify(AppLifecycleState::hidden); // in the tray: chat stays on
        QVERIFY(x.chat.mayConnect());
        AppLifecycle::instance().notify(AppLifecycleState::detached);
        QVERIFY(!x.chat.readsAllowed());
        QVERIFY(!x.chat.mayConnect());
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(x.chat.mayConnect());
        QCOMPARE(links.size(), 2);
        QCOMPARE(changes.size(), 2);
        // With chat off for the member, reads allowed again change nothing but the flag.
        x.read(QJsonObject(), 404);
        QVERIFY(!x.chat.mayConnect());
    }

    // The second read gives the same room id with another title. An open thread must show the new
    // title without being reopened, and a thread with a person must not gain a room.
    void homeReadRenewsTheRoomOfAnOpenThread()
    {
        Fixture x;
        x.read(home(json(R"({"rooms": [{"id": "r1", "title": "Old"}]})")));
        auto *roomThread = new ChatThread(&x.chat, *x.chat.room(QStringLiteral("r1")));
        auto *peerThread = new ChatThread(&x.chat, ChatProfile::from(json(R"({"id": "p1"})")));
        x.chat.open(roomThread);
        x.chat.open(peerThread);
        x.read(home(json(R"({"rooms": [{"id": "r1", "title": "New"}]})")));
        QCOMPARE(roomThread->room()->title, QStringLiteral("New"));
        QVERIFY(!peerThread->room());
    }

    // Three threads may be shown at once. Opening a, b, c and d minimises a, which stays in the
    // list, so the limit never closes a thread.
    void openingMoreThanMaxOpenMinimisesTheOldest()
    {
        Fixture x;
        QList<ChatThread *> threads;
        for (const char *id : {"a", "b", "c", "d"}) {
            threads.append(new ChatThread(&x.chat, ChatProfile::from(QJsonObject{{QStringLiteral("id"), QString::fromUtf8(id)}})));
            x.chat.open(threads.constLast());
        }
        QCOMPARE(x.chat.threads(), threads);
        QVERIFY(threads.at(0)->minimized());
        QVERIFY(!threads.at(1)->minimized() && !threads.at(2)->minimized() && !threads.at(3)->minimized());
        // Restoring the minimised one makes it the newest and minimises the oldest shown.
        x.chat.minimize(threads.at(0), false);
        QCOMPARE(x.chat.threads().constLast(), threads.at(0));
        QVERIFY(!threads.at(0)->minimized());
        QVERIFY(threads.at(1)->minimized());

        QSignalSpy changes(&x.chat, &ChatController::changed);
        // This thread was never opened in the controller and lives on the stack, so the calls
        // below must neither list it, signal a change nor take it over for deletion.
        ChatThread stranger(&x.chat, ChatProfile::from(json(R"({"id": "z"})")));
        x.chat.minimize(&stranger, false);
        x.chat.minimize(&stranger, true);
        x.chat.close(&stranger);
        QCOMPARE(changes.size(), 0);
        QVERIFY(x.chat.threads().size() == 4 && !x.chat.threads().contains(&stranger));

        // The pointer is still read right after close(), so a closed thread has to be ended at
        // once but deleted only later.
        QPointer<ChatThread> closed(threads.at(2));
        x.chat.close(threads.at(2));
        QCOMPARE(changes.size(), 1);
        QVERIFY(closed->disposed());
        QCOMPARE(x.chat.threads().size(), 3);
    }

    // Chat is readable and a thread is open when dispose() comes, so the links must be told once
    // that they may not connect. After that a refresh, a lifecycle change and the panel switch
    // must all be without effect.
    void disposeEndsTheThreadsAndTheNews()
    {
        Fixture x;
        auto *thread = new ChatThread(&x.chat, ChatProfile::from(json(R"({"id": "a"})")));
        x.chat.open(thread);
        x.read(home());
        QSignalSpy changes(&x.chat, &ChatController::changed);
        QSignalSpy links(&x.chat, &ChatController::mayConnectChanged);
        x.chat.dispose();
        QVERIFY(thread->disposed());
        QVERIFY(x.chat.threads().isEmpty());
        QCOMPARE(links.size(), 1);
        runTask(x.chat.refresh());
        AppLifecycle::instance().notify(AppLifecycleState::detached);
        x.chat.setPanelOpen(true);
        QCOMPARE(changes.size(), 0);
        QVERIFY(!x.chat.panelOpen());
        // The one request is the read made before dispose(); the later refresh sent none.
        QCOMPARE(x.f.sent(kChat), 1);
    }

    // Saved topics are filed under this mark, so a different result for the same token would
    // separate a device from the topics it already follows.
    void markIsTheFnvHashOfTheToken()
    {
        QCOMPARE(ChatController::markOf(QString()), QStringLiteral("811c9dc5"));
        QCOMPARE(ChatController::markOf(QStringLiteral("a")), QStringLiteral("e40c292c"));
        QCOMPARE(ChatController::markOf(QStringLiteral("foobar")), QStringLiteral("bf9cf968"));
    }

    // The saved topic aa is no longer among the rooms and must go. Of the five rooms, ee is not
    // joined and ff is muted, which leaves bb, cc and dd to be added; dd comes from the
    // conversation of room "x" and not from its id.
    void phoneTopicsFollowTheJoinedUnmutedRooms()
    {
        Fixture x;
        auto push = std::make_shared<RecordingPush>();
        setPhonePush(push);
        const QString mark = ChatController::markOf(QStringLiteral("token-a"));
        runTask(x.f.store->saveChatPushTopics({QStringLiteral("chat-room-00000000000000aa")}, mark));
        x.chat.setPhoneToken(QStringLiteral("token-a"));
        x.chat.setPhoneNotifications(true);
        QVERIFY(push->calls.isEmpty()); // nothing before the first home read
        push->failing = {QStringLiteral("chat-room-00000000000000cc")};
        x.read(home(json(R"({
            "rooms": [{"id": "00000000000000bb", "joined": true}, {"id": "00000000000000cc", "joined": true},
                      {"id": "x", "conversation": "r_00000000000000dd", "joined": true},
                      {"id": "00000000000000ee", "joined": false}, {"id": "00000000000000ff", "joined": true}],
            "items": [{"kind": "room", "room": "00000000000000bb"}, {"kind": "room", "room": "00000000000000cc"},
                      {"kind": "room", "room": "x"}, {"kind": "room", "room": "00000000000000ee"},
                      {"kind": "room", "room": "00000000000000ff", "muted": true}]})")));
        // Waits for the number first and compares the order after it: additions in sorted order,
        // then removals, with the refused cc in its place.
        QTRY_COMPARE(push->calls.size(), 4);
        QCOMPARE(push->calls, (QStringList{QStringLiteral("+chat-room-00000000000000bb"), QStringLiteral("+chat-room-00000000000000cc"),
                                           QStringLiteral("+chat-room-00000000000000dd"), QStringLiteral("-chat-room-00000000000000aa")}));
        // The refused topic is not recorded, so the next sync tries it again.
        QTRY_COMPARE(x.f.store->chatPushTopics(mark),
                     (QSet<QString>{QStringLiteral("chat-room-00000000000000bb"), QStringLiteral("chat-room-00000000000000dd")}));

        // The same token again changes nothing; another token syncs under its own mark.
        push->calls.clear();
        push->failing.clear();
        x.chat.setPhoneToken(QStringLiteral("token-a"));
        x.chat.setPhoneToken(QString());
        x.chat.setPhoneNotifications(true);
        QCoreApplication::sendPostedEvents(); // a queued topic call would have run now
        QVERIFY(push->calls.isEmpty());
        x.chat.setPhoneToken(QStringLiteral("token-b"));
        // Nothing is saved under the new mark, so bb, cc and dd are all subscribed again, which
        // makes three calls.
        QTRY_COMPARE(push->calls.size(), 3);
        QCOMPARE(x.chat.phoneMark(), ChatController::markOf(QStringLiteral("token-b")));
        // Takes the double away again, so later tests do not record into it.
        setPhonePush({});
    }

    // The switch goes off inside the first subscribe. That call still completes and is saved, b2
    // is never tried, and the drop queued behind the sync then finds b1 saved and unsubscribes it.
    void switchingOffMidSyncStopsItAndDropsWhatWasSaved()
    {
        Fixture x;
        auto push = std::make_shared<RecordingPush>();
        setPhonePush(push);
        x.chat.setPhoneToken(QStringLiteral("token-a"));
        x.read(home(json(R"({
            "rooms": [{"id": "00000000000000b1", "joined": true}, {"id": "00000000000000b2", "joined": true}],
            "items": [{"kind": "room", "room": "00000000000000b1"}, {"kind": "room", "room": "00000000000000b2"}]})")));
        ChatController *chat = &x.chat;
        // The hook calls back into the controller while its sync is waiting for this very
        // subscribe.
        push->beforeCall = [chat] { chat->setPhoneNotifications(false); };
        x.chat.setPhoneNotifications(true);
        QTRY_COMPARE(push->calls.size(), 2);
        QCoreApplication::sendPostedEvents(); // a queued topic call would have run now
        QCOMPARE(push->calls, (QStringList{QStringLiteral("+chat-room-00000000000000b1"), QStringLiteral("-chat-room-00000000000000b1")}));
        QTRY_VERIFY(x.f.store->chatPushTopics(x.chat.phoneMark()).isEmpty());
        setPhonePush({});
    }
};

DEZ_TEST_GUILESS_MAIN(ChatControllerTest)

#include "chat_controller_test.moc"
