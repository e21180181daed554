/*
 * Runs a ChatThread against a scripted server and checks both what the thread holds and what it
 * sent. A test builds a ThreadFixture, which signs in, starts the controller, waits for its first
 * reads to settle and opens the conversation with Ana. From there the test queues one-off replies
 * with routeOnce, runs the thread's coroutines to their end with runTask, or hands frames straight
 * to hear(). The checks then read the thread's state and the server's request log, so a leftover
 * request from the setup would upset them. Table-driven cases take their rows from the slot with
 * the same name plus "_data".
 */
#include "kelvaro_workspace/core/chat/chat_thread.h"

#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_link.h"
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

// One path serves several purposes: the home and the message pages are read from it, and "read"
// and "send" are posted to it. Tests therefore filter by query or by action before they count.
const QString kChat = QStringLiteral("/api/chat");
// Takes the "begin" and "complete" posts as well as the PUT of each part.
const QString kMedia = QStringLiteral("/api/chat/media");
const QString kHub = QStringLiteral("/api/chat/socket");

// Text that does not parse gives an empty object rather than an error, so a slip in a literal
// shows up only as a failed comparison later on.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Time and id both follow from seq: 7 gives "at" 7000 and the id "id-7", the same id the literal
// frames in these tests use for that message.
QJsonObject message(qint64 seq, const char *body, const char *sender = "ana-lopez")
{
    return QJsonObject{{QStringLiteral("seq"), seq},
                       {QStringLiteral("at"), 1000 * seq},
                       {QStringLiteral("id"), QStringLiteral("id-%1").arg(seq)},
                       {QStringLiteral("sender"), QString::fromUtf8(sender)},
                       {QStringLiteral("body"), QString::fromUtf8(body)}};
}

// The "more" flag decides whether load(true) will ask for an older page at all.
QJsonObject page(const QJsonArray &messages, bool more)
{
    return QJsonObject{{QStringLiteral("messages"), messages}, {QStringLiteral("more"), more}};
}

// The content is filler; the length is what matters, because it decides how an upload plan cuts
// the photo into parts.
ChatOutgoing photo(qsizetype bytes)
{
    ChatOutgoing out;
    out.kind = QStringLiteral("image");
    out.name = QStringLiteral("photo.jpg");
    out.mime = QStringLiteral("image/jpeg");
    out.bytes = QByteArray(bytes, 'p');
    out.width = 640;
    out.height = 480;
    return out;
}

// The demo member "m1" with chat on and the live routes; the hub's links wait a thousandth of
// the real back-off. The thread is the direct conversation with Ana.
struct ThreadFixture {
    // The order matters: the routes must stand before sign-in and before the controller starts,
    // since its first reads and the hub connection go to them.
    ThreadFixture()
    {
        // The lifecycle is a single shared instance, so state left by an earlier test would
        // otherwise reach this one.
        AppLifecycle::instance().reset();
        home = &addChatRoutes(f.server, demoChat(QStringLiteral("m1"), QStringLiteral("Me"), 1000000000));
        ChatLiveRoutes routes;
        routes.sender = QStringLiteral("m1");
        routes.home = home;
        live = &addChatLiveRoutes(f.server, routes);
        f.signIn();
        ChatLinkTiming timing;
        // A back-off of one second shrinks to one millisecond, which lets reconnects finish well
        // within the QTRY waits.
        timing.waitScale = 0.001;
        chat = std::make_unique<ChatController>(f.store.get(), timing);
        runTask(chat->start());
        // The hub's first connect reads the home again; the tests start once that is over.
        QTRY_VERIFY(chat->connected());
        // Two requests mean that both the read by start() and the one after the hub's connect have
        // gone out. Without this wait a late home read could take a reply that a test queued with
        // routeOnce, or shift a request count.
        QTRY_VERIFY(f.sent(kChat) >= 2 && !chat->loading());
        // The fixture keeps only a QPointer and never deletes the thread itself; the pointer turns
        // null if the thread goes away first.
        thread = new ChatThread(chat.get(), ChatProfile::from(json(R"({"id": "ana-lopez", "name": "Ana Lopez"})")));
        chat->open(thread);
    }
    // The controller is destroyed by hand so that it is gone before the lifecycle is reset; left
    // to the member order, it would go only after this body.
    ~ThreadFixture()
    {
        chat.reset();
        AppLifecycle::instance().reset();
    }
    // Gives the matching posts in the order of the server's log, so constFirst and constLast mean
    // the earliest and the latest.
    QList<LoggedRequest> posts(const QString &path, const char *action) const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest &r : f.server.requests(path)) {
            if (r.method == u"POST" && r.json().value(u"action").toString() == QLatin1String(action))
                out.append(r);
        }
        return out;
    }
    // Selecting by PUT leaves out "begin" and "complete", which use the same path. Tries that were
    // cut off are in the log too, and the retry test counts on that.
    QList<LoggedRequest> parts() const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest &r : f.server.requests(kMedia)) {
            if (r.method == u"PUT")
                out.append(r);
        }
        return out;
    }

    // Declared first, so it is in place before the store is built and is the last member to be
    // destroyed.
    FakeClock clock{QDateTime::currentDateTimeUtc()};
    StoreFixture f;
    ChatRoutes *home = nullptr;
    // Points at the installed routes, so a test can still change the upload plan after the fixture
    // is built.
    ChatLiveRoutes *live = nullptr;
    std::unique_ptr<ChatController> chat;
    QPointer<ChatThread> thread;
};

} // namespace

class ChatThreadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The demo conversation holds seqs 5, 6 and 7 with no older page. The test first checks that
    // state, then scripts pages that overlap it to see how they merge.
    void theNewestPageAndOlderPagesMerge()
    {
        ThreadFixture x;
        QSignalSpy changes(x.thread.data(), &ChatThread::changed);
        runTask(x.thread->load());
        // The controller's home reads share this path but have no "view", so the loop keeps the
        // last request that does have one.
        LoggedRequest newest;
        for (const LoggedRequest &r : x.f.server.requests(kChat)) {
            if (r.query.hasQueryItem(QStringLiteral("view")))
                newest = r;
        }
        QCOMPARE(newest.query.queryItemValue(QStringLiteral("view")), QStringLiteral("messages"));
        QCOMPARE(newest.query.queryItemValue(QStringLiteral("peer")), QStringLiteral("ana-lopez"));
        // A "before" here would ask for an older page instead of the newest.
        QVERIFY(!newest.query.hasQueryItem(QStringLiteral("before")));
        QVERIFY(x.thread->loaded() && !x.thread->loading());
        QCOMPARE(x.thread->messages().size(), 3);
        QCOMPARE(x.thread->conversation(), QStringLiteral("d_ana"));
        QVERIFY(x.thread->online());
        QCOMPARE(x.thread->readSeq(), 5);
        QVERIFY(changes.size() >= 2); // loading, then loaded

        // No older page is asked for while the server says there is none.
        const int asked = x.f.sent(kChat);
        // The request count must stay the same: with "more" off, load(true) ends without asking
        // the server.
        runTask(x.thread->load(true));
        QCOMPARE(x.f.sent(kChat), asked);

        // An older page that repeats a held seq replaces that message.
        QJsonObject answer = page(QJsonArray{message(4, "four"), message(5, "five, edited")}, true);
        // This reload is there to switch "more" on, as the next load(true) would otherwise send
        // nothing. It brings only seq 7, yet 5 and 6 stay held, which is why the older page is
        // then asked for with before=5.
        x.f.server.routeOnce(QStringLiteral("GET"), kChat, DoubleReply::json(page(QJsonArray{message(7, "newest")}, true)));
        runTask(x.thread->load());
        x.f.server.routeOnce(QStringLiteral("GET"), kChat, DoubleReply::json(answer));
        runTask(x.thread->load(true));
        QCOMPARE(x.f.server.requests(kChat).constLast().query.queryItemValue(QStringLiteral("before")), QStringLiteral("5"));
        QCOMPARE(x.f.server.requests(kChat).constLast().query.queryItemValue(QStringLiteral("view")), QStringLiteral("messages"));
        QList<qint64> seqs;
        // Held 5, 6, 7 merged with the page 4, 5 gives 4, 5, 6, 7: seq 5 appears once, with the
        // later body, and the order is by seq.
        for (const ChatMessage &m : x.thread->messages())
            seqs.append(m.seq);
        QCOMPARE(seqs, (QList<qint64>{4, 5, 6, 7}));
        QCOMPARE(x.thread->messages().at(1).body, QStringLiteral("five, edited"));
        QCOMPARE(x.thread->messages().constLast().body, QStringLiteral("newest"));
    }

    // A 503 puts the server's sentence in error() and ends the loading state, while the three
    // messages from the earlier load stay as they were.
    void aFailedLoadKeepsTheMessages()
    {
        ThreadFixture x;
        runTask(x.thread->load());
        x.f.server.routeOnce(QStringLiteral("GET"), kChat, DoubleReply::json(json(R"({"error": "Chat is resting."})"), 503));
        runTask(x.thread->load());
        QCOMPARE(x.thread->error(), QStringLiteral("Chat is resting."));
        QCOMPARE(x.thread->messages().size(), 3);
        QVERIFY(!x.thread->loading());
    }

    // Frames are passed to hear() directly, without the hub, so each effect can be checked on the
    // very next line.
    void framesOfTheConversation()
    {
        ThreadFixture x;
        runTask(x.thread->load());
        // Short enough that the typing mark runs out by itself within the QTRY wait further down.
        x.thread->setTypingClearMs(150);
        QSignalSpy changes(x.thread.data(), &ChatThread::changed);

        // A "seen" frame from m1, the signed-in member, must not move seenSeq, which tells how far
        // the other side has read.
        x.thread->hear(json(R"({"t": "seen", "member": "m1", "seq": 7})"));
        QCOMPARE(x.thread->seenSeq(), 5); // the member's own mark
        x.thread->hear(json(R"({"t": "seen", "member": "ana-lopez", "seq": 7})"));
        QCOMPARE(x.thread->seenSeq(), 7);

        x.thread->hear(json(R"({"t": "typing"})"));
        QVERIFY(x.thread->peerTyping());
        // Seq 7 is already held, so the frame replaces that message and the count stays at 3. The
        // same frame also refreshes the sender's profile and ends the typing mark without waiting
        // for its timer.
        x.thread->hear(json(R"({"t": "message", "message": {"seq": 7, "id": "id-7", "sender": "ana-lopez", "body": "Edited"},
                               "sender": {"id": "ana-lopez", "name": "Ana L."}})"));
        QVERIFY(!x.thread->peerTyping()); // cleared at once
        QCOMPARE(x.thread->messages().size(), 3);
        QCOMPARE(x.thread->messages().constLast().body, QStringLiteral("Edited"));
        QCOMPARE(x.thread->profiles().value(QStringLiteral("ana-lopez")).name, QStringLiteral("Ana L."));

        // No message follows this time, so only the timer can end the mark.
        x.thread->hear(json(R"({"t": "typing"})"));
        QTRY_VERIFY(!x.thread->peerTyping()); // the timer clears it

        // The reaction counts as the member's own because the frame names m1.
        x.thread->hear(json(R"({"t": "reaction", "seq": 7, "emoji": "🔥", "on": true, "member": "m1"})"));
        QCOMPARE(x.thread->messages().constLast().reactions.size(), 1);
        QVERIFY(x.thread->messages().constLast().reactions.constFirst().mine);
        // A deleted message keeps its place in the list and is only marked; index 1 is seq 6 among
        // 5, 6, 7.
        x.thread->hear(json(R"({"t": "deleted", "seq": 6})"));
        QVERIFY(x.thread->messages().at(1).deleted);

        const QList<ChatMessage> before = x.thread->messages();
        changes.clear();
        // Seq 99 is not held. Neither frame may alter the list, but each still emits changed once,
        // hence the count of 2.
        x.thread->hear(json(R"({"t": "reaction", "seq": 99, "emoji": "🔥", "on": true})"));
        x.thread->hear(json(R"({"t": "deleted", "seq": 99})"));
        QCOMPARE(x.thread->messages(), before);
        QCOMPARE(changes.size(), 2); // told all the same
        // A frame of an unknown type emits nothing, so the count stays where it was.
        x.thread->hear(json(R"({"t": "unknown"})"));
        QCOMPARE(changes.size(), 2);
    }

    // A conversation left open for a day of live messages holds no more than its cap: the oldest
    // go, and the thread says older ones can be read again.
    void anOpenThreadKeepsItsNewestMessages()
    {
        ThreadFixture x;
        runTask(x.thread->load());
        const qsizetype start = x.thread->messages().size();
        const qint64 first = x.thread->messages().constFirst().seq;
        // Hands the thread one live message from Ana with the given seq, in the shape of a hub
        // frame.
        const auto arrive = [&x](qint64 seq) {
            x.thread->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("message")},
                                       {QStringLiteral("message"), QJsonObject{{QStringLiteral("seq"), seq},
                                                                               {QStringLiteral("id"), QStringLiteral("id-%1").arg(seq)},
                                                                               {QStringLiteral("sender"), QStringLiteral("ana-lopez")},
                                                                               {QStringLiteral("body"), QStringLiteral("live")}}}});
        };
        qint64 seq = 100;
        // Seqs from 100 up lie above the demo ones, so each frame adds exactly one message. A
        // repeated seq would replace a held message and the loop would not end.
        while (x.thread->messages().size() < ChatThread::kMostHeld)
            arrive(seq++);
        QCOMPARE(x.thread->messages().size(), ChatThread::kMostHeld); // at the cap: all kept
        QCOMPARE(x.thread->messages().constFirst().seq, first);
        // The number of arrivals equals the free room at the start, which shows that none was
        // dropped on the way to the cap.
        QCOMPARE(seq - 100, ChatThread::kMostHeld - start);
        // One message over the cap: the size stays put, the oldest goes and the new one is last.
        arrive(seq);
        QCOMPARE(x.thread->messages().size(), ChatThread::kMostHeld);
        QVERIFY(x.thread->messages().constFirst().seq > first);
        QCOMPARE(x.thread->messages().constLast().seq, seq);
        // The demo page had said there was nothing older; dropping messages turns "more" on, so
        // that they can be loaded again.
        QVERIFY(x.thread->more());
    }

    // The member who read back keeps every page read while live messages go on arriving: the cap
    // counts from the oldest page loaded, not from the newest message.
    void liveMessagesKeepThePagesReadBackWithinTheCap()
    {
        ThreadFixture x;
        // The scripted page takes the place of the demo messages, so the thread starts with seq 50
        // alone and with "more" on.
        x.f.server.routeOnce(QStringLiteral("GET"), kChat, DoubleReply::json(page(QJsonArray{message(50, "newest")}, true)));
        runTask(x.thread->load());
        x.f.server.routeOnce(QStringLiteral("GET"), kChat,
                             DoubleReply::json(page(QJsonArray{message(40, "read back"), message(41, "read back")}, true)));
        // The thread now holds 40, 41 and 50: two messages read back and one from the newest page.
        runTask(x.thread->load(true));
        QCOMPARE(x.thread->messages().constFirst().seq, 40);
        // Feeds a run of consecutive seqs, so the seqs that must remain can be worked out by
        // counting back from the last one.
        const auto hearLive = [&x](qint64 from, qint64 count) {
            for (qint64 seq = from; seq < from + count; ++seq) {
                x.thread->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("message")},
                                           {QStringLiteral("message"), QJsonObject{{QStringLiteral("seq"), seq},
                                                                                   {QStringLiteral("id"), QStringLiteral("id-%1").arg(seq)},
                                                                                   {QStringLiteral("sender"), QStringLiteral("ana-lopez")},
                                                                                   {QStringLiteral("body"), QStringLiteral("live")}}}});
            }
        };
        // Live messages up to the cap leave the pages read back whole.
        hearLive(100, ChatThread::kMostHeld - 1);
        QCOMPARE(x.thread->messages().constFirst().seq, 40);
        QCOMPARE(x.thread->messages().at(1).seq, 41);
        QCOMPARE(x.thread->messages().at(2).seq, 50);
        // Two read back, seq 50 and kMostHeld - 1 live ones make 2 + kMostHeld. The two older
        // messages come on top of the cap instead of using it up.
        QCOMPARE(x.thread->messages().size(), 2 + ChatThread::kMostHeld);

        // Far more than the cap: what is held stays bounded, newest last and in one run.
        hearLive(100 + ChatThread::kMostHeld - 1, 3 * ChatThread::kMostHeld);
        // The second run starts at 100 + kMostHeld - 1 and has 3 * kMostHeld messages. With a cap
        // of 10, say, it covers 109 to 138, and 100 + 40 - 2 is 138.
        const qint64 newest = 100 + 4 * ChatThread::kMostHeld - 2;
        QCOMPARE(x.thread->messages().size(), 2 + ChatThread::kMostHeld);
        QCOMPARE(x.thread->messages().constLast().seq, newest);
        // Holding 2 + kMostHeld seqs without a gap puts the first one at newest - kMostHeld - 1.
        // With the same cap of 10 that is 127 to 138, twelve messages.
        QCOMPARE(x.thread->messages().constFirst().seq, newest - ChatThread::kMostHeld - 1);
        QVERIFY(x.thread->more());
    }

    // Follows one read mark along both ways out: as a frame while the hub is connected, and as a
    // post once it has been released.
    void readMarksGoOnTheHubOrElseArePosted()
    {
        ThreadFixture x;
        QTRY_VERIFY(x.chat->connected());
        QTRY_VERIFY(!x.f.server.sockets(kHub).isEmpty());
        QTRY_VERIFY(!x.chat->loading());
        runTask(x.thread->load());
        // The server's end of the latest hub connection, where frames sent by the client can be
        // read.
        DoubleSocket *hub = x.f.server.sockets(kHub).constLast();

        // Messages 6 and 7 are unread, but a minimised thread must not count them as read.
        x.chat->minimize(x.thread);
        runTask(x.thread->markRead());
        QCOMPARE(x.thread->readSeq(), 5); // minimised: nothing

        // Opening it again reads it.
        const qint64 total = x.chat->total();
        x.chat->minimize(x.thread, false);
        runTask(x.thread->markRead());
        QCOMPARE(x.thread->readSeq(), 7);
        QCOMPARE(x.chat->item(QStringLiteral("peer:ana-lopez"))->unread, 0);
        // The mark moves from 5 to 7, so the controller's total falls by the two messages of this
        // conversation.
        QCOMPARE(x.chat->total(), total - 2);
        // The frame crosses a socket, so it may arrive a little later. The keys are in
        // alphabetical order because QJsonObject writes them that way.
        QTRY_VERIFY(hub->received().contains(QStringLiteral("{\"peer\":\"ana-lopez\",\"seq\":7,\"t\":\"read\"}")));
        // Nothing new has come in since, so this call must not send the same mark again.
        runTask(x.thread->markRead());
        QCOMPARE(hub->received().count(QStringLiteral("{\"peer\":\"ana-lopez\",\"seq\":7,\"t\":\"read\"}")), 1);

        // Without the hub the mark is posted.
        x.chat->hub()->release();
        // A new message is needed here: with seq 7 already marked there would be nothing to post.
        x.thread->hear(json(R"({"t": "message", "message": {"seq": 8, "id": "id-8", "sender": "ana-lopez", "body": "More"}})"));
        runTask(x.thread->markRead());
        const QList<LoggedRequest> posted = x.posts(kChat, "read");
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.constFirst().json(), json(R"({"action": "read", "peer": "ana-lopez", "seq": 8})"));
    }

    // The rows are plans for a photo of 10 bytes. Parts of 4 bytes give 4, 4 and 2, so three parts
    // fit exactly; two cover only 8 bytes, and a fourth would start at byte 12, past the end. An
    // empty error means the upload should succeed.
    void attachmentsGoUpInTheServersParts_data()
    {
        QTest::addColumn<QJsonObject>("plan");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QString>("error");
        QTest::newRow("one part") << json(R"({"upload": "u1", "parts": 1, "partBytes": 1048576})") << QList<int>{10} << QString();
        QTest::newRow("three parts") << json(R"({"upload": "u1", "parts": 3, "partBytes": 4})") << QList<int>{4, 4, 2} << QString();
        QTest::newRow("no parts") << json(R"({"upload": "u1", "parts": 0, "partBytes": 4})") << QList<int>{}
                                  << QStringLiteral("Attach the file again.");
        QTest::newRow("a plan too short") << json(R"({"upload": "u1", "parts": 2, "partBytes": 4})") << QList<int>{}
                                          << QStringLiteral("Attach the file again.");
        QTest::newRow("a part past the end") << json(R"({"upload": "u1", "parts": 4, "partBytes": 4})") << QList<int>{}
                                             << QStringLiteral("Attach the file again.");
    }
    void attachmentsGoUpInTheServersParts()
    {
        QFETCH(QJsonObject, plan);
        QFETCH(QList<int>, sizes);
        QFETCH(QString, error);
        ThreadFixture x;
        // The routes read the plan when "begin" arrives, so it has to be set before the attachment
        // is sent.
        x.live->plan = plan;
        const ChatOutgoing outgoing = photo(10);
        runTask(x.thread->sendAttachment(outgoing, std::nullopt, QStringLiteral("  Look  ")));

        const QList<LoggedRequest> begun = x.posts(kMedia, "begin");
        QCOMPARE(begun.size(), 1);
        QCOMPARE(begun.constFirst().json(), json(R"({"action": "begin", "peer": "ana-lopez", "kind": "image", "name": "photo.jpg",
                                                     "mime": "image/jpeg", "bytes": 10, "width": 640, "height": 480})"));
        QList<int> sent;
        // Part numbers start at 1 and follow the order of the requests; sent.size() + 1 is the
        // number expected next.
        for (const LoggedRequest &part : x.parts()) {
            QCOMPARE(part.query.queryItemValue(QStringLiteral("part")), QString::number(sent.size() + 1));
            sent.append(int(part.body.size()));
        }
        QCOMPARE(sent, sizes);
        const QList<LoggedRequest> completed = x.posts(kMedia, "complete");
        // A plan that does not fit the file is refused before the first PUT. Nothing is completed
        // or sent, and the attachment stays pending with its error.
        if (!error.isEmpty()) {
            QVERIFY(completed.isEmpty());
            QCOMPARE(x.posts(kChat, "send").size(), 0);
            QCOMPARE(x.thread->pending().size(), 1);
            QVERIFY(x.thread->pending().constFirst().failed);
            QCOMPARE(x.thread->pending().constFirst().error, error);
            return;
        }
        QCOMPARE(completed.size(), 1);
        QJsonObject expected{{QStringLiteral("action"), QStringLiteral("complete")}, {QStringLiteral("upload"), QStringLiteral("u1")}};
        // Only an upload of several parts lists them with their etags; a single part is completed
        // by the upload id alone.
        if (sizes.size() > 1)
            expected.insert(QStringLiteral("parts"),
                            QJsonArray{json(R"({"part": 1, "etag": "etag-1"})"), json(R"({"part": 2, "etag": "etag-2"})"),
                                       json(R"({"part": 3, "etag": "etag-3"})")});
        QCOMPARE(completed.constFirst().json(), expected);
        const QJsonObject send = x.posts(kChat, "send").constFirst().json();
        // The caption was given with spaces on both sides and goes out trimmed.
        QCOMPARE(send.value(u"body").toString(), QStringLiteral("Look"));
        QCOMPARE(send.value(u"kind").toString(), QStringLiteral("image"));
        QCOMPARE(send.value(u"media").toString(), QStringLiteral("media-u1"));
        QVERIFY(x.thread->pending().isEmpty()); // the accepted message took its place
        // The accepted message has the id that was sent with it, which ties it to the pending
        // entry it replaces.
        QCOMPARE(x.thread->messages().constLast().id, send.value(u"id").toString());
        QCOMPARE(x.chat->item(QStringLiteral("peer:ana-lopez"))->lastPreview, QStringLiteral("Photo"));
    }

    // Status 0 stands for a cut connection. One cut needs a second try, whichever layer makes it;
    // permanent cuts give 3 to 6 requests, which allows for three tries each doubled. A 500 is an
    // answer, so that part goes out once only.
    void onlyPartsWithoutAnAnswerAreTriedAgain_data()
    {
        // The network layer may itself send a cut request once more, so cut parts count loosely.
        QTest::addColumn<bool>("always");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("fewestTries");
        QTest::addColumn<int>("mostTries");
        QTest::addColumn<bool>("sent");
        QTest::newRow("cut once") << false << 0 << 2 << 2 << true;
        QTest::newRow("always cut") << true << 0 << 3 << 6 << false;
        QTest::newRow("refused") << false << 500 << 1 << 1 << false;
    }
    void onlyPartsWithoutAnAnswerAreTriedAgain()
    {
        QFETCH(bool, always);
        QFETCH(int, status);
        QFETCH(int, fewestTries);
        QFETCH(int, mostTries);
        QFETCH(bool, sent);
        ThreadFixture x;
        DoubleReply reply = DoubleReply::json(json(R"({"error": "Upload refused."})"), status);
        if (status == 0)
            reply.cutOff();
        // route() answers every PUT this way, while routeOnce spoils just the first and leaves the
        // rest to the live routes.
        if (always)
            x.f.server.route(QStringLiteral("PUT"), kMedia, reply);
        else
            x.f.server.routeOnce(QStringLiteral("PUT"), kMedia, reply);
        runTask(x.thread->sendAttachment(photo(10)));
        QVERIFY2(x.parts().size() >= fewestTries && x.parts().size() <= mostTries, qPrintable(QString::number(x.parts().size())));
        QCOMPARE(x.posts(kChat, "send").size(), sent ? 1 : 0);
        QCOMPARE(x.posts(kMedia, "complete").size(), sent ? 1 : 0);
        if (!sent) {
            QVERIFY(x.thread->pending().constFirst().failed);
            QVERIFY(!x.thread->pending().constFirst().error.isEmpty());
        }
    }

    // Counts the "begin" posts over both tries. One means the finished upload was used again, two
    // that it was too old; the limit lies somewhere between 2 and 9 minutes.
    void aRetryReusesRecentMedia_data()
    {
        QTest::addColumn<qint64>("laterMs");
        QTest::addColumn<int>("uploads");
        QTest::newRow("2 minutes later") << qint64(120000) << 1;
        QTest::newRow("9 minutes later") << qint64(540000) << 2;
    }
    void aRetryReusesRecentMedia()
    {
        QFETCH(qint64, laterMs);
        QFETCH(int, uploads);
        ThreadFixture x;
        // Only the post to the chat path fails. The upload before it succeeds, so there is
        // finished media for the retry to use.
        x.f.server.routeOnce(QStringLiteral("POST"), kChat, DoubleReply::json(json(R"({"error": "Chat is busy."})"), 503));
        runTask(x.thread->sendAttachment(photo(10)));
        QCOMPARE(x.thread->pending().size(), 1);
        // A copy, because the successful retry empties the pending list while the id is still
        // needed.
        const ChatPending failed = x.thread->pending().constFirst();
        QVERIFY(failed.failed);
        QCOMPARE(failed.error, QStringLiteral("Chat is busy."));
        // Moves the fake clock, so the media ages without the test having to wait.
        x.clock.advance(laterMs);
        runTask(x.thread->retry(failed.id));
        QCOMPARE(x.posts(kMedia, "begin").size(), uploads);
        QVERIFY(x.thread->pending().isEmpty());
        const QList<LoggedRequest> sends = x.posts(kChat, "send");
        QCOMPARE(sends.size(), 2);
        QCOMPARE(sends.constLast().json().value(u"id"), sends.constFirst().json().value(u"id")); // the same message
    }

    // In the "empty" row the server answers with success but returns no message. That counts as a
    // failure too, and with no sentence from the server the thread gives its own.
    void aSendThatFailsStaysPendingWithItsSentence_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        QTest::newRow("the server's sentence") << QStringLiteral("refused") << QStringLiteral("Slow down a little.");
        QTest::newRow("no accepted message") << QStringLiteral("empty") << QStringLiteral("Not sent. Check your connection and try again.");
    }
    void aSendThatFailsStaysPendingWithItsSentence()
    {
        QFETCH(QString, how);
        QFETCH(QString, error);
        ThreadFixture x;
        if (how == u"refused")
            x.f.server.routeOnce(QStringLiteral("POST"), kChat, DoubleReply::json(json(R"({"error": "Slow down a little."})"), 429));
        else
            x.f.server.routeOnce(QStringLiteral("POST"), kChat, DoubleReply::json(json(R"({"ok": true})")));
        // Both mentions are offered, but the text names only Ana, so Tom is left out of the
        // request.
        runTask(x.thread->send(QStringLiteral("  Hello @Ana Lopez  "),
                               QList<ChatMention>{{QStringLiteral("ana-lopez"), QStringLiteral("Ana Lopez")},
                                                  {QStringLiteral("tom"), QStringLiteral("Tom")}}));
        QCOMPARE(x.posts(kChat, "send").constFirst().json().value(u"mentions").toArray(), QJsonArray{QStringLiteral("ana-lopez")});
        QCOMPARE(x.thread->pending().size(), 1);
        QVERIFY(x.thread->pending().constFirst().failed);
        QCOMPARE(x.thread->pending().constFirst().body, QStringLiteral("Hello @Ana Lopez"));
        QCOMPARE(x.thread->pending().constFirst().error, error);
        // A failed message stays until it is retried or, as here, discarded by its id.
        x.thread->discard(x.thread->pending().constFirst().id);
        QVERIFY(x.thread->pending().isEmpty());
    }

    // A room gets its live messages over a channel link of its own, which starts with follow() and
    // must end when the room is closed.
    void aJoinedRoomFollowsItsChannel()
    {
        ThreadFixture x;
        QPointer<ChatThread> room = new ChatThread(x.chat.get(), *x.chat->room(QStringLiteral("gold-desk")));
        x.chat->open(room);
        runTask(room->load());
        room->follow();
        QTRY_VERIFY(room->link() && room->link()->isConnected());
        QCOMPARE(room->link()->path(), QStringLiteral("/api/chat/channel?name=room%3Ar_0a1b2c3d4e5f6071"));
        // Compares the query as it went over the wire; a decoded query would show a plain colon
        // and hide a missing escape.
        bool encoded = false;
        for (DoubleSocket *socket : x.f.server.sockets(QStringLiteral("/api/chat/channel")))
            encoded |= socket->handshake().query.query(QUrl::FullyEncoded) == u"name=room%3Ar_0a1b2c3d4e5f6071";
        QVERIFY(encoded); // the colon goes as %3A
        runTask(room->send(QStringLiteral("Long from here")));
        QCOMPARE(room->messages().constLast().body, QStringLiteral("Long from here"));
        // The QPointer turns null when the link is destroyed. The check waits, since that may
        // happen only after the event loop has run.
        QPointer<ChatLink> link = room->link();
        x.chat->close(room);
        QTRY_VERIFY(!link);
    }
};

DEZ_TEST_MAIN(ChatThreadTest)

#include "chat_thread_test.moc"
