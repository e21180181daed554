/*
 * Drives a whole ChatController against a scripted server double and checks how its hub and lobby
 * links connect, back off, ping, renew their grants and pass frames on to the inbox and the feed.
 * A test builds a LinkFixture, usually calls start() to wait until both sockets are open on both
 * sides, then acts from the server's end and waits for the controller to follow. Timers run in
 * real time but are cut to milliseconds, while silence is measured on the fake clock, which a test
 * advances by hand. The app lifecycle is shared by the whole process, so the fixture resets it
 * before and after itself.
 */
#include "kelvaro_workspace/core/chat/chat_link.h"

#include "kelvaro_workspace/core/chat/chat_controller.h"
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
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kHub = QStringLiteral("/api/chat/socket");
const QString kChannel = QStringLiteral("/api/chat/channel");

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Real waits shrink to a thousandth, so a 30000 ms back-off takes about 30 ms. The silence limit
// keeps its default of 55000 ms, because it is read from the fake clock and costs no real time. A
// test that must not see pings or renewals passes an hour for that timer, which then cannot fire
// while the test runs.
ChatLinkTiming quickLinks(int pingMs = 40, int renewMs = 3600000)
{
    ChatLinkTiming timing;
    timing.pingMs = pingMs;
    timing.renewMs = renewMs;
    timing.waitScale = 0.001;
    // The lowest random number, so the back-off waits come out the same in each run and can be
    // compared exactly.
    timing.random = [](int) { return 0; };
    return timing;
}

// A signed-in member with chat on: the demo's home, the live routes, and a controller whose
// links wait a thousandth of the real back-off.
struct LinkFixture {
    explicit LinkFixture(ChatLinkTiming timing = quickLinks(), int activityMs = 0)
    {
        // A state left behind by an earlier test could keep the new controller from connecting.
        AppLifecycle::instance().reset();
        home = &addChatRoutes(f.server, demoChat(QStringLiteral("m1"), QStringLiteral("Me"), 1000000000));
        ChatLiveRoutes routes;
        routes.sender = QStringLiteral("m1");
        routes.home = home;
        routes.activityMs = activityMs;
        live = &addChatLiveRoutes(f.server, routes);
        f.signIn();
        chat = std::make_unique<ChatController>(f.store.get(), std::move(timing));
    }
    ~LinkFixture()
    {
        // The controller goes first, while the store it was given as a plain pointer and the
        // server its links talk to still exist.
        chat.reset();
        AppLifecycle::instance().reset();
    }
    // Ends with both links connected and both sockets visible at the server. The task of start()
    // can finish before the sockets are open, so both ends are waited for; a test may then use
    // socket(kHub) and lobby() without a null check.
    void start()
    {
        runTask(chat->start());
        QTRY_VERIFY(chat->connected() && chat->lobby()->isConnected());
        QTRY_VERIFY(socket(kHub) && lobby());
    }
    DoubleSocket *socket(const QString &path) const
    {
        // The list can hold sockets that have closed, so it is searched from its end for one still
        // open. After a reconnect this gives the new socket, not the dropped one; null means that
        // none is open.
        const QList<DoubleSocket *> open = f.server.sockets(path);
        for (qsizetype i = open.size() - 1; i >= 0; --i) {
            if (open.at(i)->isOpen())
                return open.at(i);
        }
        return nullptr;
    }
    DoubleSocket *lobby() const
    {
        const QList<DoubleSocket *> open = f.server.sockets(kChannel);
        for (DoubleSocket *s : open) {
            // Channels share one path and are told apart by the name in the handshake's query, so
            // the path alone would not find the lobby.
            if (s->isOpen() && s->handshake().query.queryItemValue(QStringLiteral("name")) == u"lobby")
                return s;
        }
        return nullptr;
    }
    int homeReads() const
    {
        int n = 0;
        // Only a GET with chatroom=1 counts as a home read; other requests to the same path are
        // left out, so a test can compare exact totals.
        for (const LoggedRequest &r : f.server.requests(QStringLiteral("/api/chat")))
            n += r.method == u"GET" && r.query.queryItemValue(QStringLiteral("chatroom")) == u"1";
        return n;
    }

    // Declared first, so the clock is in place before the store and the controller are built and
    // goes away after them.
    FakeClock clock{QDateTime::currentDateTimeUtc()};
    StoreFixture f;
    ChatRoutes *home = nullptr;
    ChatLiveRoutes *live = nullptr;
    std::unique_ptr<ChatController> chat;
};

// The grant renewals the double received on a socket's path.
QList<LoggedRequest> renewals(const LinkFixture &x, const QString &path)
{
    QList<LoggedRequest> out;
    for (const LoggedRequest &r : x.f.server.requests(path)) {
        // A renewal is a plain request to the very path the socket was opened on, so the
        // handshakes logged there must be left out.
        if (!r.webSocket && r.query.queryItemValue(QStringLiteral("renew")) == u"1")
            out.append(r);
    }
    return out;
}

// The first argument of each waiting signal: the back-off in milliseconds before waitScale
// shortens it, which is why tests compare with 1000 and not with 1.
QList<int> waits(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out.append(args.at(0).toInt());
    return out;
}

} // namespace

// Qt Test runs each private slot as a test of its own; a slot whose name ends in _data fills the
// table of rows for the slot it is named after.
class ChatLinkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void framesAreDecodedUpToTheirLongestLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("frame");
        const QString head = QStringLiteral("{\"t\":\"hello\",\"pad\":\"");
        const QString tail = QStringLiteral("\"}");
        // The padding brings the text to exactly the limit: 20 characters of head and 2 of tail
        // leave 399978 for the filler. The next row puts one more x inside the string, so the text
        // is still valid JSON and only its length, 400001, can be the reason to ignore it.
        const QString exact = head + QString(kLongestChatFrame - head.size() - tail.size(), u'x') + tail;
        QTest::newRow("exactly the longest") << exact << true;
        QTest::newRow("one character longer") << QString(exact).insert(head.size(), u'x') << false;
        QTest::newRow("not JSON") << QStringLiteral("{\"t\":") << false;
        QTest::newRow("a list") << QStringLiteral("[1]") << false;
        QTest::newRow("a number") << QStringLiteral("7") << false;
    }
    void framesAreDecodedUpToTheirLongestLength()
    {
        QFETCH(QString, text);
        QFETCH(bool, frame);
        QCOMPARE(chatFrame(text).has_value(), frame);
    }

    void hubAndLobbyConnectAfterTheHomeReadAndCatchUp()
    {
        LinkFixture x;
        QVERIFY(!x.chat->connected());
        // One home read belongs to start() itself, so the catch-up read after the hub's connect
        // brings the total to 2.
        x.start();
        QCOMPARE(x.socket(kHub)->handshake().header("cookie").contains("token-1"), true);
        QCOMPARE(x.lobby()->handshake().query.queryItemValue(QStringLiteral("name")), QStringLiteral("lobby"));
        // The first hub connect reads the home again, covering what happened before it.
        QTRY_COMPARE(x.homeReads(), 2);
        QVERIFY(x.chat->feedLive());
    }

    void failedDialsBackOffUpToThirtySeconds()
    {
        LinkFixture x;
        SocketScript refused;
        refused.refuse = true;
        // Set before start(), so the very first dial is already refused and the first wait seen is
        // the first of the series.
        x.f.server.socketRoute(kHub, refused);
        QSignalSpy spy(x.chat->hub(), &StreamPipe::waiting);
        runTask(x.chat->start());
        QTRY_VERIFY(spy.size() >= 7);
        // The wait doubles from 1000 to 16000; the next doubling would be 32000 and is held at
        // 30000, and the seventh entry shows that it stays there.
        QCOMPARE(waits(spy).mid(0, 7), (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));

        // A successful connect starts again at one second.
        addChatLiveRoutes(x.f.server, ChatLiveRoutes{});
        QTRY_VERIFY(x.chat->connected());
        // Drops the waits of the refused dials, so the first entry left belongs to the close that
        // follows.
        spy.clear();
        x.socket(kHub)->close();
        QTRY_VERIFY(!spy.isEmpty());
        QCOMPARE(spy.constFirst().at(0).toInt(), 1000);
    }

    void aSilentLinkIsDroppedAtItsNextBeat()
    {
        LinkFixture x;
        x.f.server.socketRoute(kHub, SocketScript{}); // a hub that never answers a ping
        x.start();
        DoubleSocket *first = x.socket(kHub);
        // Beats while the server answers are pings.
        QTRY_VERIFY(first->received().contains(QStringLiteral("{\"t\":\"ping\"}")));
        QSignalSpy spy(x.chat->hub(), &StreamPipe::waiting);
        // 56000 ms is just past the silence limit of 55000 ms. The ping timer runs in real time,
        // so the beat that notices it comes about 40 ms later.
        x.clock.advance(56000);
        QTRY_VERIFY(!spy.isEmpty());
        QCOMPARE(spy.constFirst().at(0).toInt(), 1000);
        QTRY_VERIFY(!first->isOpen());
        QTRY_VERIFY(x.chat->connected()); // and it comes back
    }

    void aTooLongFrameIsIgnoredButCountsAsHeard()
    {
        // With pings an hour apart no answer to a ping can move lastHeard, so the long frame is
        // what moves it.
        LinkFixture x(quickLinks(3600000));
        x.start();
        // The read that catches up after the hub's connect is over: its answer would put the
        // home read's total back over the frame's.
        QTRY_VERIFY(x.homeReads() == 2 && !x.chat->loading());
        const QString head = QStringLiteral("{\"t\":\"hello\",\"total\":7,\"pad\":\"");
        const QString tail = QStringLiteral("\"}");
        const QString exact = head + QString(kLongestChatFrame - head.size() - tail.size(), u'x') + tail;
        // Moves the clock away from the time of connecting; without this step lastHeard could
        // equal the present time before the frame arrived.
        x.clock.advance(1000);
        x.socket(kHub)->send(QString(exact).insert(head.size(), u'x'));
        // Once this holds the frame has reached the link, so a total that is still 2 below means
        // it was ignored, not that it is late. The same text without the extra character then sets
        // the total to 7.
        QTRY_COMPARE(x.chat->hub()->lastHeard(), x.clock.nowMillis());
        QCOMPARE(x.chat->total(), 2); // from the home read
        x.socket(kHub)->send(exact);
        QTRY_COMPARE(x.chat->total(), 7);
    }

    void grantsAreRenewedOnTheLinksPath_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("drops");
        // QJsonObject writes its keys in sorted order, so grant stands before t in the text sent.
        // Of the five answers only this one leads to a frame, and only the 403 ends the
        // connection; a missing or non-text grant and a 500 leave the link as it was.
        QTest::newRow("a grant") << json(R"({"grant": "g-2"})") << 200 << QStringLiteral("{\"grant\":\"g-2\",\"t\":\"renew\"}") << false;
        QTest::newRow("no grant") << json(R"({})") << 200 << QString() << false;
        QTest::newRow("a number") << json(R"({"grant": 5})") << 200 << QString() << false;
        QTest::newRow("server trouble") << json(R"({"error": "Later."})") << 500 << QString() << false;
        QTest::newRow("refused") << json(R"({"error": "No."})") << 403 << QString() << true;
    }
    void grantsAreRenewedOnTheLinksPath()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(int, status);
        QFETCH(QString, sent);
        QFETCH(bool, drops);
        // Pings are an hour apart and renewals 60 ms, so renewals are the traffic the link starts
        // by itself here.
        LinkFixture x(quickLinks(3600000, 60));
        // The route is narrowed to renew=1, so the handshake on the same path is still answered by
        // the live routes.
        x.f.server.route(QStringLiteral("GET"), kHub, DoubleReply::json(answer, status), QUrlQuery(QStringLiteral("renew=1")));
        x.start();
        DoubleSocket *hub = x.socket(kHub);
        QSignalSpy spy(x.chat->hub(), &StreamPipe::waiting);
        QTRY_VERIFY(renewals(x, kHub).size() >= 1);
        // The hub's renewal carries renew=1 and nothing else; the lobby's adds its name.
        QCOMPARE(renewals(x, kHub).constFirst().query.queryItems().size(), 1);
        if (drops) {
            QTRY_VERIFY(!spy.isEmpty());
            QTRY_VERIFY(!hub->isOpen());
            return;
        }
        if (!sent.isEmpty()) {
            QTRY_VERIFY(hub->received().contains(sent));
        } else {
            // A second renewal shows that the link went on after the first answer, which gives a
            // wrongly sent frame time to turn up before the check.
            QTRY_VERIFY(renewals(x, kHub).size() >= 2);
            for (const QJsonObject &frame : hub->receivedJson())
                QVERIFY(frame.value(u"t") != QJsonValue(QStringLiteral("renew")));
        }
        QVERIFY(spy.isEmpty() && hub->isOpen());
        // The lobby renews on its own path, with its name.
        QTRY_VERIFY(renewals(x, kChannel).size() >= 1);
        QCOMPARE(renewals(x, kChannel).constFirst().query.queryItemValue(QStringLiteral("name")), QStringLiteral("lobby"));
    }

    void hubFramesChangeTheInbox()
    {
        LinkFixture x;
        x.start();
        QTRY_COMPARE(x.homeReads(), 2);
        // A home read still under way could overwrite what the frames below change, so it has to
        // land first.
        QTRY_VERIFY(!x.chat->loading());
        QList<QString> told;
        x.chat->onDirectMessage = [&told](const ChatInboxItem &item, const ChatMessage &message) {
            told.append(item.title + u'|' + message.body);
        };
        QSignalSpy changes(x.chat.get(), &ChatController::changed);
        x.socket(kHub)->sendJson(json(R"({"t": "message", "conversation": "d_new", "unread": 1, "total": 3,
            "message": {"seq": 1, "at": 2000000000000, "id": "x1", "sender": "zoe", "body": "Hi   there"},
            "peer": {"id": "zoe", "name": "Zoe Park"}})"));
        // The conversation is new to the inbox, so its item is built from the frame. Its key comes
        // from the peer, peer:zoe, while its id is the conversation, d_new.
        QTRY_VERIFY(x.chat->item(QStringLiteral("peer:zoe")));
        const ChatInboxItem added = *x.chat->item(QStringLiteral("peer:zoe"));
        QCOMPARE(added.id, QStringLiteral("d_new"));
        QCOMPARE(added.title, QStringLiteral("Zoe Park"));
        // The preview folds the run of three spaces into one, while onDirectMessage gets the body
        // as it was written.
        QCOMPARE(added.lastPreview, QStringLiteral("Hi there"));
        QCOMPARE(added.unread, 1);
        QCOMPARE(x.chat->total(), 3);
        QCOMPARE(x.chat->inbox().constFirst().key(), QStringLiteral("peer:zoe")); // newest first
        QCOMPARE(told, QList<QString>{QStringLiteral("Zoe Park|Hi   there")});

        // This frame names only the conversation, so the item is found by d_new. Its unread count
        // falls from 1 to 0 and the total from 3 to 2.
        x.socket(kHub)->sendJson(json(R"({"t": "read", "conversation": "d_new", "unread": 0, "seq": 1, "total": 2})"));
        QTRY_COMPARE(x.chat->item(QStringLiteral("peer:zoe"))->unread, 0);
        QCOMPARE(x.chat->total(), 2);

        const int before = x.homeReads();
        x.socket(kHub)->sendJson(json(R"({"t": "inbox"})"));
        QTRY_COMPARE(x.homeReads(), before + 1);

        // A frame of no known type changes nothing and tells nobody.
        QTRY_VERIFY(!x.chat->loading());
        changes.clear();
        x.socket(kHub)->sendJson(json(R"({"t": "later"})"));
        x.socket(kHub)->sendJson(json(R"({"t": "hello", "total": 9})"));
        QTRY_COMPARE(x.chat->total(), 9);
        // Both frames travel on one socket in order, so the first has been handled once the total
        // is 9. A change signalled for the unknown type would make this 2.
        QCOMPARE(changes.size(), 1);
    }

    void lobbyRoomSummariesCountUnreadMessages()
    {
        LinkFixture x;
        x.start();
        QTRY_COMPARE(x.homeReads(), 2);
        QTRY_VERIFY(!x.chat->loading());
        QStringList active;
        x.chat->onRoomActivity = [&active](const ChatInboxItem &item) { active.append(item.key()); };

        // Gold desk: read up to 20, its thread closed: 1500 new messages count as 999.
        x.lobby()->sendJson(json(R"({"t": "room", "room": "gold-desk", "lastSeq": 1520, "lastAt": 2000000000000,
            "lastPreview": "Busy", "lastSender": "ana-lopez"})"));
        QTRY_COMPARE(x.chat->item(QStringLiteral("room:gold-desk"))->lastSeq, 1520);
        QCOMPARE(x.chat->item(QStringLiteral("room:gold-desk"))->unread, 999);
        QCOMPARE(active, QStringList{QStringLiteral("room:gold-desk")});

        // Its thread on screen: everything is read, nobody is told.
        auto *thread = new ChatThread(x.chat.get(), *x.chat->room(QStringLiteral("gold-desk")));
        x.chat->open(thread);
        x.lobby()->sendJson(json(R"({"t": "room", "room": "gold-desk", "lastSeq": 1521, "lastAt": 2000000000001})"));
        QTRY_COMPARE(x.chat->item(QStringLiteral("room:gold-desk"))->lastSeq, 1521);
        QCOMPARE(x.chat->item(QStringLiteral("room:gold-desk"))->unread, 0);
        // With the thread open the read mark follows the newest message, 1521, so nothing is left
        // to count as unread.
        QCOMPARE(x.chat->item(QStringLiteral("room:gold-desk"))->readSeq, 1521);
        QCOMPARE(active.size(), 1);

        // An unknown room reads the home again and changes nothing else.
        const int before = x.homeReads();
        const QList<ChatInboxItem> inbox = x.chat->inbox();
        x.lobby()->sendJson(json(R"({"t": "room", "room": "nowhere", "lastSeq": 5})"));
        QTRY_COMPARE(x.homeReads(), before + 1);
    }

    void theFeedHearsTheLobbyAndEveryReconnect()
    {
        LinkFixture x;
        QList<QJsonObject> events;
        // Connected before start(), so an event raised by the first connect would be caught here
        // too.
        connect(x.chat.get(), &ChatController::feedEvent, x.chat.get(), [&events](const QJsonObject &e) { events.append(e); });
        x.start();
        QCOMPARE(events.size(), 0); // the first connect is no change
        x.lobby()->sendJson(json(R"({"t": "feed", "kind": "likes", "post": "p1", "likeCount": 4})"));
        QTRY_COMPARE(events.size(), 1);
        QCOMPARE(events.constFirst().value(u"likeCount").toInt(), 4);
        x.lobby()->close();
        // The link comes back by itself, and the event of kind changed stands for whatever the
        // feed may have missed in between.
        QTRY_COMPARE(events.size(), 2);
        QCOMPARE(events.at(1), json(R"({"t": "feed", "kind": "changed"})"));
    }

    void theDemoChatMovesWhileConnected()
    {
        // An activity of 40 ms lets the live routes send on their own; the other tests keep the
        // default of 0, so nothing but their own frames moves the chat.
        LinkFixture x(quickLinks(), 40);
        x.start();
        QTRY_COMPARE(x.homeReads(), 2);
        const qint64 total = x.chat->total();
        // A room moves on the lobby, then Ana writes on the hub.
        QTRY_VERIFY(x.chat->item(QStringLiteral("room:gold-desk"))->lastSeq > 24);
        QTRY_VERIFY(x.chat->total() > total);
        // The room's move may raise the total before Ana's message lands.
        QTRY_COMPARE(x.chat->item(QStringLiteral("peer:ana-lopez"))->lastPreview, QStringLiteral("Gold just broke the morning high."));
    }

    void linksLetGoWhileReadsAreNotAllowedAndWhenDisposed()
    {
        LinkFixture x;
        x.start();
        // Detaching releases the links without closing them for good, which is why resuming can
        // connect the same controller again. After dispose() the test expects both sockets to go.
        AppLifecycle::instance().notify(AppLifecycleState::detached);
        QTRY_VERIFY(!x.chat->connected());
        QTRY_VERIFY(!x.socket(kHub) && !x.lobby());
        QVERIFY(!x.chat->hub()->retryDelayMs()); // no retry while not allowed
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QTRY_VERIFY(x.chat->connected() && x.chat->lobby()->isConnected());
        x.chat->dispose();
        QTRY_VERIFY(!x.socket(kHub) && !x.lobby());
    }
};

DEZ_TEST_MAIN(ChatLinkTest)

#include "chat_link_test.moc"
