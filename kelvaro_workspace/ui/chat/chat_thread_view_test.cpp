/*
 * Drives the chat conversation screen through its widgets and public calls, against a server
 * double that answers the chat, media and fund routes. ViewFixture edits the double's JSON, signs
 * in and starts the controller; a test then adjusts a page, shows a conversation and waits for a
 * named widget such as chat-message-7. What the view sent is read back from the requests the
 * double logged, and live events are fed straight into the thread with hear(). Process-wide hooks
 * (recorder, choosers, launcher, players) are replaced for one test and must be put back, because
 * the tests share one process.
 */
#include "kelvaro_workspace/ui/chat/chat_thread_view.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/chat/chat_voice_player.h"
#include "kelvaro_workspace/ui/chat/chat_attachments.h"
#include "kelvaro_workspace/ui/chat/chat_shared_cards.h"
#include "kelvaro_workspace/ui/chat/chat_video_player.h"
#include "platform/video_player.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/routes/chat_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "platform/audio_player.h"
#include "platform/url_launcher.h"
#include "testing/test_main.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QRegularExpression>
#include <QDateTime>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// One key serves two lookups: open() finds the inbox item by it, and the chat routes keep the
// conversation's page under it. An edit of that page therefore reaches the thread a test shows
// with the same key.
const QString kAna = QStringLiteral("peer:ana-lopez");

// Builds one message as the chat page and the live "message" frame carry it. The sender "m1" makes
// it the signed-in member's own. A test that needs another kind inserts "kind", "media", "share"
// or the like over the result, since QJsonObject::insert replaces a value already there.
QJsonObject line(qint64 seq, qint64 at, const QString &sender, const QString &body)
{
    // The id is derived from seq, so line(7, ...) is "msg-7", and at is in milliseconds since the
    // epoch. Rows are later looked up by seq, so two lines of one page must not share it.
    return QJsonObject{{QStringLiteral("seq"), seq},       {QStringLiteral("at"), at},
                       {QStringLiteral("id"), QStringLiteral("msg-%1").arg(seq)},
                       {QStringLiteral("sender"), sender}, {QStringLiteral("kind"), QStringLiteral("text")},
                       {QStringLiteral("body"), body}};
}

// A microphone that answers at once; stop gives the note, or none to play a recording too short.
class FakeRecorder : public ChatVoiceRecorder {
public:
    explicit FakeRecorder(std::optional<ChatOutgoing> note) : m_note(std::move(note)) {}
    QCoro::Task<bool> allowed() override { co_return true; }
    QCoro::Task<> start() override { co_return; }
    // The count lets a test prove that a recording was ended once even when both the ticker and
    // the send button ask for it. An empty result is how a recording too short to send is
    // reported.
    QCoro::Task<std::optional<ChatOutgoing>> stop() override
    {
        ++stops;
        co_return m_note;
    }
    QCoro::Task<> cancel() override { co_return; }
    // Static because the view gets its recorder from the factory and the test never holds the
    // instance. The count outlives a test, so a test that checks it sets it to 0 first.
    static inline int stops = 0;

private:
    // Fixed when the recorder is made; stop() hands out a copy, so asking twice would give the
    // same note twice.
    std::optional<ChatOutgoing> m_note;
};

// The process's voice player replaced while it lives, so no test reaches the sound system.
struct PlayerInPlace {
    // The player is not owned. It must be declared before this object, so that it is still alive
    // when the destructor takes it out of place; locals are destroyed in reverse order.
    explicit PlayerInPlace(ChatVoicePlayer *player) { setChatVoicePlayer(player); }
    ~PlayerInPlace() { setChatVoicePlayer(nullptr); }
};

// Lets the layout passes that are already asked for run.
void settle()
{
    // One pass over the event queue can post further layout events, which only a later pass
    // handles. A fixed number of passes lets such chains run out without waiting on a condition
    // that might already hold too early.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Keeps what it was asked to open and opens nothing.
class RecordingLauncher : public UrlLauncher {
public:
    // Addresses and files are kept in separate lists, so a test can tell a downloaded copy handed
    // to the system from a web address handed to it.
    QCoro::Task<bool> open(QUrl url) override
    {
        addresses.append(url);
        co_return true;
    }
    // Answers true, as a system that opened the file would, so the view goes on along its success
    // path and shows no failure notice.
    QCoro::Task<bool> openFile(QString path) override
    {
        files.append(path);
        co_return true;
    }
    QList<QUrl> addresses;
    QStringList files;
};

// The demo chat of member "m1", changed before the controller reads it.
struct ViewFixture {
    // The order matters: the routes are set up, then changed, and only then does the controller
    // start reading. A change that must be in the first read, such as the media limits or the "me"
    // record, belongs in the hook; a conversation's page may still be edited later, as long as
    // that happens before show().
    explicit ViewFixture(const std::function<void(ChatRoutes &)> &change = {})
    {
        // The lifecycle object is shared by the whole process, so it is reset before the
        // controller starts and again at teardown. A state left by one test would otherwise reach
        // the next.
        AppLifecycle::instance().reset();
        // Points into the routes the double answers from, so edits made through it later still
        // show in later answers. The emoji panel test relies on this when it changes "me" and then
        // refreshes the controller.
        home = &addDemoChat(f.server, QStringLiteral("m1"));
        if (change)
            change(*home);
        f.signIn();
        chat = std::make_unique<ChatController>(f.store.get());
        runTask(chat->start());
        QTRY_VERIFY(chat->connected());
        // Being connected is not enough: the wait also asks for a second GET of the chat route and
        // for loading to end. A start-up read still under way could otherwise rebuild the view in
        // the middle of a test.
        QTRY_VERIFY(f.server.count(QStringLiteral("GET"), QStringLiteral("/api/chat")) >= 2 && !chat->loading());
        // The view takes its size from this window. Tests about wrapped bubbles, scrolling and the
        // place of a row depend on these dimensions, so another size can change what fits in view.
        window.resize(460, 640);
    }
    // The controller goes while the view still stands: the view is a child of window, which is
    // destroyed with the members after this body. The view holds its thread and controller by
    // QPointer, so they read as null by then.
    ~ViewFixture()
    {
        view = nullptr;
        chat.reset();
        AppLifecycle::instance().reset();
        // Tests set the recorder factory and the file chooser before they build the fixture and
        // leave the clearing to it. Some choosers capture test locals by reference; those locals
        // are declared before the fixture, so they are still alive here. The save chooser and the
        // launcher are not covered, and their tests restore them.
        setChatVoiceRecorderFactory({});
        setChatFileChooser({});
    }
    // Opens a conversation of the inbox ("peer:" or "room:" and the id), or a room outside it.
    ChatThread *open(const QString &key)
    {
        // The inbox is asked first by the whole key. Otherwise the five characters of "room:" are
        // cut off, so "room:crypto-corner" looks up "crypto-corner" among the rooms. A key found
        // in neither place leaves the result null.
        ChatThread *thread = nullptr;
        if (ChatInboxItem *item = chat->item(key))
            thread = chat->openItem(*item);
        else if (const ChatRoom *room = chat->room(key.mid(5)))
            thread = chat->openRoom(*room);
        return thread;
    }
    // The window owns the view, so the plain pointer is valid as long as the window. There is no
    // layout in the window, hence the explicit resize. The page must already be as the test wants
    // it, because opening the conversation is what has it read.
    ChatThreadView *show(const QString &key, bool compact = false)
    {
        ChatThread *thread = open(key);
        view = new ChatThreadView(thread, compact, false, &window);
        view->resize(window.size());
        window.show();
        return view;
    }
    // Searches below the view only and gives null when nothing matches. Notices, dialogs and the
    // video player hang below the window and are looked up there instead. Names such as chat-words
    // repeat in the rows, so tests find the row first and search inside it.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        return view->findChild<T *>(name);
    }
    // An absent bar and a hidden one both read as empty. Visibility is asked relative to the view,
    // so the answer does not depend on whether the window itself is on screen.
    QString closedText() const
    {
        auto *text = find<DezText>(QStringLiteral("chat-closed-text"));
        return text && text->isVisibleTo(view) ? text->text() : QString();
    }
    // False covers both a widget that does not exist and one that is hidden. A test that needs the
    // widget to exist has to use find().
    bool shown(const QString &name) const
    {
        QWidget *w = find(name);
        return w && w->isVisibleTo(view);
    }
    // The notice is a child of the window, not of the view. One that has already gone away reads
    // as empty, so a test expecting no notice compares with the empty string.
    QString notice() const
    {
        auto *n = window.findChild<BriefNotice *>(QStringLiteral("chat-notice"));
        return n && n->showing() ? n->text() : QString();
    }
    QList<QJsonObject> posted(const char *action) const { return postedChatActions(f.server, QString::fromLatin1(action)); }
    // Only the messages and the keys named in extra change; the rest of the demo page, such as its
    // media pass, stays. The page is a copy until it is inserted back, so edits without that last
    // step would be lost.
    void setPage(const QString &key, const QJsonArray &messages, const QJsonObject &extra = {})
    {
        QJsonObject page = home->pages.value(key);
        page.insert(QStringLiteral("messages"), messages);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            page.insert(it.key(), it.value());
        home->pages.insert(key, page);
    }
    // Ana's conversation of 30 lines, every third one the member's, seen by Ana up to the 29th.
    void showThirtyLines(const QString &body)
    {
        QJsonArray lines;
        for (qint64 seq = 1; seq <= 30; ++seq)
            lines.append(line(seq, 1000000 + seq, seq % 3 ? QStringLiteral("ana-lopez") : QStringLiteral("m1"), body.arg(seq)));
        setPage(kAna, lines, QJsonObject{{QStringLiteral("seenSeq"), 29}});
        show(kAna);
    }
    // Changes one field of the member's own record in the chat home. The controller learns of it
    // only at its next read, so a test that calls this after start-up has to refresh.
    void setMe(const char *key, const QJsonValue &value)
    {
        QJsonObject me = home->home.value(u"me").toObject();
        me.insert(QLatin1StringView(key), value);
        home->home.insert(QStringLiteral("me"), me);
    }
    // The entries of the open message menu, the reaction row as "reactions".
    static QStringList menuTexts()
    {
        // The menu is a popup window of its own and is found through the application, not below
        // the view. The row of reaction emoji is an action without text and is named here so that
        // its place in the order can be compared. With no menu open the list is empty.
        QStringList out;
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                out.append(action->text().isEmpty() ? QStringLiteral("reactions") : action->text());
        }
        return out;
    }
    // Triggering an action from code does not close its menu, so the menu is hidden by hand
    // afterwards. A text that matches no entry ends like a menu dismissed without a choice.
    static void pick(const QString &text)
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                action->trigger();
        }
        menu->hide();
    }

    // The declaration order is a teardown order: members are destroyed from last to first, so the
    // window with its view goes before the store and the server double that the controller was
    // built on.
    StoreFixture f;
    ChatRoutes *home = nullptr;
    std::unique_ptr<ChatController> chat;
    QWidget window;
    ChatThreadView *view = nullptr;
};

// Holds a pick until the test lets it go, as a member who keeps the file dialog open.
class HeldPick : public QObject {
    Q_OBJECT
public:
    // The signal is not remembered. It must be sent only once heldPick() is already waiting,
    // otherwise that wait would never end.
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

// The path is taken by value so that it lives in the coroutine's own frame, because the caller's
// string may be gone when the pick is let go. The HeldPick is only pointed at and must outlive the
// wait.
QCoro::Task<std::optional<QString>> heldPick(HeldPick *held, QString path)
{
    co_await qCoro(held, &HeldPick::released);
    co_return path;
}

// Lets a test learn that a detached task has run to its end. The flag is shared by value: should a
// failed check return from the test early, the coroutine still writes to living memory.
QCoro::Task<> noteEnded(QCoro::Task<> task, std::shared_ptr<bool> ended)
{
    co_await std::move(task);
    *ended = true;
}

} // namespace

// There is no init or cleanup slot, so a test builds the state it needs and undoes its
// process-wide changes by scope, through the fixture or at its end. A slot whose name ends in
// _data supplies the rows for the slot of the same name.
class ChatThreadViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void voiceLengthRoundsHalvesUp_data()
    {
        QTest::addColumn<std::optional<qint64>>("ms");
        QTest::addColumn<QString>("text");
        // A missing length reads like a length of zero, so a voice note without a duration still
        // gets a well-formed time.
        QTest::newRow("none") << std::optional<qint64>() << QStringLiteral("0:00");
        QTest::newRow("0") << std::optional<qint64>(0) << QStringLiteral("0:00");
        // This row and the next stand on both sides of a half second: 4,499 ms rounds down to 4
        // seconds and 4,500 ms rounds up to 5.
        QTest::newRow("4499") << std::optional<qint64>(4499) << QStringLiteral("0:04");
        QTest::newRow("4500") << std::optional<qint64>(4500) << QStringLiteral("0:05");
        // Rounding has to come before the split into minutes: 59,500 ms becomes 60 seconds and
        // then 1:00. Splitting first would give 0:60.
        QTest::newRow("59500") << std::optional<qint64>(59500) << QStringLiteral("1:00");
        QTest::newRow("600000") << std::optional<qint64>(600000) << QStringLiteral("10:00");
    }
    void voiceLengthRoundsHalvesUp()
    {
        QFETCH(std::optional<qint64>, ms);
        QTEST(chatVoiceLength(ms), "text");
    }

    // The times are built as local dates and converted to milliseconds in the test, so the
    // expected labels hold in whatever time zone it runs.
    void dayLabelCountsLocalDays_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("label");
        const QDate today(2026, 1, 8);
        QTest::newRow("this morning") << QDateTime(today, QTime(0, 5)) << QStringLiteral("Today");
        // 23:59 on January 7 is only nine and a half hours before the "now" of 9:30 on January 8,
        // yet it must read "Yesterday". A label worked out from elapsed 24-hour spans would call
        // it today.
        QTest::newRow("late yesterday") << QDateTime(today.addDays(-1), QTime(23, 59)) << QStringLiteral("Yesterday");
        QTest::newRow("three days back") << QDateTime(QDate(2026, 1, 5), QTime(12, 0)) << QStringLiteral("Mon, Jan 5");
    }
    void dayLabelCountsLocalDays()
    {
        QFETCH(QDateTime, at);
        const QDateTime now(QDate(2026, 1, 8), QTime(9, 30));
        QTEST(chatDayLabel(at.toMSecsSinceEpoch(), now.toMSecsSinceEpoch()), "label");
    }

    void wordSpansPreferTheLongerNameAndSkipLinksInMentions_data()
    {
        const QString link = QStringLiteral("https://kelvaro.example/feed/p/0b8f7a3e-6b7a-4c1d-9a2e-3f4b5c6d7e8f");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("links");
        QTest::addColumn<QStringList>("marked");
        // Both names match at this "@". The longer one must win, giving a single span from 3 to
        // 13; taking "Ana" first would leave " Lopez" outside the mark.
        QTest::newRow("longer name") << QStringLiteral("hi @Ana Lopez!") << false << QStringList{QStringLiteral("@Ana Lopez")};
        // The longer name must not be forced where only the shorter one stands: the first "@Ana"
        // covers 0 to 4, and the second mention runs from 9 to 19.
        QTest::newRow("shorter name alone") << QStringLiteral("@Ana and @Ana Lopez") << false
                                            << QStringList{QStringLiteral("@Ana"), QStringLiteral("@Ana Lopez")};
        // An "@" alone marks nothing; the text after it has to be one of the message's mentioned
        // names.
        QTest::newRow("no mention") << QStringLiteral("mail a@b") << false << QStringList{};
    }
    void wordSpansPreferTheLongerNameAndSkipLinksInMentions()
    {
        QFETCH(QString, body);
        QFETCH(bool, links);
        QFETCH(QStringList, marked);
        // The shorter name is listed first on purpose of the check: an implementation that simply
        // followed the order of the list would mark "@Ana" inside "@Ana Lopez" and fail.
        const QList<ChatMention> mentions{{QStringLiteral("a1"), QStringLiteral("Ana")}, {QStringLiteral("a2"), QStringLiteral("Ana Lopez")}};
        QStringList got;
        // The end of a span is exclusive, so its length is end minus start, and the marked text
        // includes the "@".
        for (const ChatWordSpan &span : chatWordSpans(body, mentions, links))
            got.append(body.mid(span.start, span.end - span.start));
        QCOMPARE(got, marked);
    }

    void wordsAreTappableOnlyWithTheirHooks_data()
    {
        QTest::addColumn<bool>("profiles");
        QTest::addColumn<bool>("posts");
        QTest::newRow("no hooks") << false << false;
        QTest::newRow("profiles") << true << false;
        QTest::newRow("posts") << false << true;
    }
    void wordsAreTappableOnlyWithTheirHooks()
    {
        QFETCH(bool, profiles);
        QFETCH(bool, posts);
        ViewFixture x;
        QStringList opened;
        // The hooks are set on the controller before the conversation is shown, so they are in
        // place when the rows are made. They stay empty in the first row of the table, where
        // neither piece may become a link.
        if (profiles)
            x.chat->openProfile = [&opened](QObject *, const QString &id) { opened.append(QStringLiteral("member ") + id); };
        if (posts)
            x.chat->openPost = [&opened](QObject *, const QString &id) { opened.append(QStringLiteral("post ") + id); };
        const QString id = QStringLiteral("0b8f7a3e-6b7a-4c1d-9a2e-3f4b5c6d7e8f");
        // The body holds both kinds of marked words at once, so one label shows that switching on
        // one hook leaves the other piece without a link.
        QJsonObject words = line(7, 1000000, QStringLiteral("ana-lopez"), QStringLiteral("@Tom Chan see ") + feedPostLink(id));
        words.insert(QStringLiteral("mentions"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("tom-chan")},
                                                                        {QStringLiteral("name"), QStringLiteral("Tom Chan")}}});
        x.setPage(kAna, QJsonArray{words});
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-7")));
        auto *label = x.find(QStringLiteral("chat-message-7"))->findChild<QLabel *>(QStringLiteral("chat-words"));
        // The mention is marked either way; only a hook makes a piece a link.
        QVERIFY(label->text().contains(QStringLiteral("@Tom Chan</")));
        // The link's target carries the kind and the id in one string, "member:" or "post:" and
        // then the id. That is what the click handler has to take apart again before it calls the
        // matching hook.
        QCOMPARE(label->text().contains(QStringLiteral("href=\"member:tom-chan\"")), profiles);
        QCOMPARE(label->text().contains(QStringLiteral("href=\"post:") + id), posts);
        // The signal is sent directly, since clicking the link would need the pixel position of
        // its words. Only the links that exist in this row of the table are activated.
        if (profiles)
            Q_EMIT label->linkActivated(QStringLiteral("member:tom-chan"));
        if (posts)
            Q_EMIT label->linkActivated(QStringLiteral("post:") + id);
        QStringList expected;
        if (profiles)
            expected.append(QStringLiteral("member tom-chan"));
        if (posts)
            expected.append(QStringLiteral("post ") + id);
        QCOMPARE(opened, expected);
    }

    void aQuoteBringsItsMessageIntoViewAndFlashesIt()
    {
        ViewFixture x;
        QJsonArray lines;
        // Even numbers are the member's own lines, so message 2, which is quoted below, must be
        // credited to "You". Forty lines also make the list longer than the window, and without
        // that nothing could scroll.
        for (qint64 seq = 1; seq <= 40; ++seq)
            lines.append(line(seq, 1000000 + seq, seq % 2 ? QStringLiteral("ana-lopez") : QStringLiteral("m1"), QStringLiteral("line %1").arg(seq)));
        QJsonObject answer = line(41, 2000000, QStringLiteral("ana-lopez"), QStringLiteral("about that"));
        // This quote carries only the number of a loaded message. The one on message 42 brings its
        // own name and preview, because message 99 is not on the page.
        answer.insert(QStringLiteral("replyTo"), 2);
        lines.append(answer);
        QJsonObject lost = line(42, 2000001, QStringLiteral("ana-lopez"), QStringLiteral("and this"));
        lost.insert(QStringLiteral("reply"), QJsonObject{{QStringLiteral("seq"), 99}, {QStringLiteral("name"), QStringLiteral("Ana")},
                                                         {QStringLiteral("preview"), QStringLiteral("long gone")}});
        lines.append(lost);
        x.setPage(kAna, lines);
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-42")));
        // The list has to rest at its newest end first; otherwise a distance above zero later on
        // would not prove that the tap moved it.
        QTRY_COMPARE(x.view->offsetFromNewest(), 0);
        // A quote of a message not loaded does nothing.
        x.view->showMessage(99);
        QVERIFY(!x.view->highlighted());
        auto *quote = x.find(QStringLiteral("chat-message-41"))->findChild<QWidget *>(QStringLiteral("chat-quote"));
        QVERIFY(quote);
        QCOMPARE(quote->findChild<DezText *>(QStringLiteral("chat-quote-name"))->text(), QStringLiteral("You"));
        QTest::mouseClick(quote, Qt::LeftButton);
        QTRY_COMPARE(x.view->highlighted(), std::optional<qint64>(2));
        QTRY_VERIFY(x.view->offsetFromNewest() > 0);
        // The flash ends by itself after kHighlightMs, 1.4 seconds, so the wait outlasts it
        // without any further action.
        QTRY_VERIFY(!x.view->highlighted());
    }

    void theReplyGoesWithItsMessageOrItsThread()
    {
        ViewFixture x;
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-7")));
        ChatThread *ana = x.view->thread();
        // openMenu() waits for the member's choice, so it runs detached. Waiting for it in place
        // would leave nobody to make the choice.
        startDetached(x.view->openMenu(6, x.window.mapToGlobal(QPoint(40, 40))));
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        ViewFixture::pick(QStringLiteral("Reply"));
        QTRY_VERIFY(x.view->replyTarget());
        // Feeds the thread a frame as the live connection would. The next line checks without
        // waiting, so the reply must be dropped before hear() returns; a reply to a removed
        // message could otherwise still be sent.
        ana->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("deleted")}, {QStringLiteral("seq"), 6}});
        QVERIFY(!x.view->replyTarget());

        startDetached(x.view->openMenu(7, x.window.mapToGlobal(QPoint(40, 40))));
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        ViewFixture::pick(QStringLiteral("Reply"));
        QTRY_VERIFY(x.view->replyTarget());
        x.view->composer()->setPlainText(QStringLiteral("half written"));
        // The reply belongs to the old conversation and has to go, while half-written text belongs
        // to the member and stays. The rows of the old thread must be gone as well, which the
        // check on message 7 shows.
        x.view->setThread(x.open(QStringLiteral("peer:tom-chan")));
        QVERIFY(!x.view->replyTarget());
        QCOMPARE(x.view->composer()->toPlainText(), QStringLiteral("half written"));
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-3")));
        QVERIFY(!x.find(QStringLiteral("chat-message-7")));
    }

    void aFailedSendOffersTryAgainAndDiscard()
    {
        ViewFixture x;
        x.show(kAna);
        QTRY_VERIFY(x.shown(QStringLiteral("chat-compose")));
        // The refusal is served for one request only. The retry then meets the ordinary route and
        // succeeds, so the two posts that are counted are the refused one and the repeated one.
        x.f.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/chat"),
                             DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Slow down a little.")}}, 429));
        x.view->composer()->setPlainText(QStringLiteral("hello"));
        x.view->send();
        QTRY_VERIFY(x.find<DezText>(QStringLiteral("chat-pending-error")));
        QCOMPARE(x.find<DezText>(QStringLiteral("chat-pending-error"))->text(), QStringLiteral("Slow down a little."));
        x.find<QPushButton>(QStringLiteral("chat-pending-retry"))->click();
        // A pending entry leaves the list once its send has gone through, so an empty list here
        // means the retry was accepted. The matching ids checked below let a server recognise a
        // repeat instead of storing a second message.
        QTRY_VERIFY(x.view->thread()->pending().isEmpty());
        QCOMPARE(x.posted("send").size(), 2);
        QCOMPARE(x.posted("send").at(0).value(u"id"), x.posted("send").at(1).value(u"id")); // sent once, as one message
        QTRY_VERIFY(!x.find(QStringLiteral("chat-pending-error")));
    }

    void theSharedCardShowsEveryLineWhole_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("panel") << true;
        QTest::newRow("page") << false;
    }
    // Checks geometry rather than text: a label can hold the right words and still be cut off by
    // its card or its row. It runs in both widths because wrapping differs between them.
    void theSharedCardShowsEveryLineWhole()
    {
        QFETCH(bool, compact);
        ViewFixture x;
        // The cards are added to the double after the controller has started but before the
        // conversation is opened, which is early enough because the page is read on opening.
        addDemoChatCards(x.f.server, *x.home, QStringLiteral("m1"), QStringLiteral("Me"), 1000000000);
        x.show(kAna, compact);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-6")));
        QWidget *row = x.find(QStringLiteral("chat-message-6"));
        auto *card = row->findChild<ChatShareCard *>();
        QVERIFY(card);
        QTRY_VERIFY(card->isVisible() && card->height() > 0);
        for (const char *key : {"chat-share-title", "chat-share-text", "chat-share-verified", "chat-share-kind",
                                "chat-share-timeframe"}) {
            auto *text = card->findChild<DezText *>(QString::fromLatin1(key));
            QVERIFY2(text, key);
            // Every line the text lays out at its width is inside it, and it is inside the card and the row.
            QVERIFY2(text->height() >= text->heightForWidth(text->width()), key);
            // The label may sit several layouts deep, so its corner is mapped into the card's
            // coordinates before the rectangles are compared. The card is then mapped into its row
            // in the same way.
            const QRect inCard(text->mapTo(card, QPoint(0, 0)), text->size());
            QVERIFY2(card->rect().contains(inCard), key);
            const QRect inRow(card->mapTo(row, QPoint(0, 0)), card->size());
            QVERIFY2(row->rect().contains(inRow), key);
        }
        // Short labels stay on one line.
        for (const char *key : {"chat-share-verified", "chat-share-kind", "chat-share-timeframe"}) {
            auto *text = card->findChild<DezText *>(QString::fromLatin1(key));
            // At 10,000 pixels these labels have no reason to wrap. If the height needed at the
            // real width is the same, the label takes one line there too.
            QVERIFY2(text->heightForWidth(text->width()) == text->heightForWidth(10000), key);
        }
        QVERIFY(card->width() <= (compact ? 250 : 320));
    }

    // Guards the demo data the other tests lean on: message 6 has a shared card, message 7 a quote
    // and a reaction, and the second conversation a fund application. A change of the demo that
    // drops one of these fails here with a plain cause.
    void theDemoConversationsCarryTheirCards()
    {
        ViewFixture x;
        addDemoChatCards(x.f.server, *x.home, QStringLiteral("m1"), QStringLiteral("Me"), 1000000000);
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-7")));
        auto *card = x.find(QStringLiteral("chat-message-6"))->findChild<ChatShareCard *>();
        QVERIFY(card);
        QCOMPARE(card->share().symbol, QStringLiteral("XAUUSD"));
        QVERIFY(!x.find(QStringLiteral("chat-message-6"))->findChild<QLabel *>(QStringLiteral("chat-words"))); // the filler is not shown
        QVERIFY(x.find(QStringLiteral("chat-message-7"))->findChild<QWidget *>(QStringLiteral("chat-quote")));
        QCOMPARE(x.find(QStringLiteral("chat-message-7"))->findChild<QToolButton *>(QStringLiteral("chat-reaction"))->text(),
                 QStringLiteral("🔥 2"));
        // The same view is given another thread, and the card's status appears only after the
        // application has been read, hence the wait before its contents are compared.
        x.view->setThread(x.open(QStringLiteral("peer:tom-chan")));
        QTRY_VERIFY(x.find(QStringLiteral("chat-fund-status")));
        QCOMPARE(x.find<ChatFundCard>(QStringLiteral("chat-fund-card"))->application()->name, QStringLiteral("Tom Chan"));
    }

    // The rows fix the order of the reasons. A paused account outranks a block in the sentence,
    // though the unblock button is still offered; the member's own block outranks the peer's; and
    // a paused member is not invited to join a room. The button column is empty when no action may
    // be shown.
    void closedBarSaysWhyAndOffersOneAction_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::newRow("paused") << "paused" << kAna << "Chat is paused for your account." << "";
        QTest::newRow("paused, blocked") << "paused blocked" << kAna << "Chat is paused for your account." << "chat-unblock";
        QTest::newRow("paused, not joined") << "paused" << "room:crypto-corner" << "Chat is paused for your account." << "";
        QTest::newRow("blocked both ways") << "blocked blockedMe" << kAna << "You blocked this member." << "chat-unblock";
        QTest::newRow("blocked by the peer") << "blockedMe" << kAna << "This member is not accepting messages from you." << "";
        QTest::newRow("announcement topic") << "" << "room:chatroom-news" << "Only the Kelvaro team writes in this topic." << "";
        QTest::newRow("announcement room") << "announce" << "room:gold-desk" << "Only the Kelvaro team posts in this room." << "";
        QTest::newRow("not joined") << "" << "room:crypto-corner" << "Join this room to write in it." << "chat-join";
    }
    void closedBarSaysWhyAndOffersOneAction()
    {
        QFETCH(QString, state);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, button);
        ViewFixture x([&state](ChatRoutes &routes) {
            QJsonObject me = routes.home.value(u"me").toObject();
            me.insert(QStringLiteral("canSend"), !state.contains(u"paused"));
            routes.home.insert(QStringLiteral("me"), me);
            QJsonObject page = routes.pages.value(kAna);
            // The trailing space matters: "blocked " occurs in "blocked blockedMe" but not in
            // "blockedMe" alone. It is also missing from "paused blocked", where the word comes
            // last, so that state is handled by its own branch below.
            page.insert(QStringLiteral("blockedByMe"), state.contains(u"blocked "));
            page.insert(QStringLiteral("blockedMe"), state.contains(u"blockedMe"));
            if (state == u"paused blocked")
                page.insert(QStringLiteral("blockedByMe"), true);
            routes.pages.insert(kAna, page);
            // The room's record appears both in the home's room list and in the room's own page.
            // Both copies get the new policy, so the view sees the same rule whichever of them it
            // reads.
            if (state.contains(u"announce")) {
                QJsonArray rooms = routes.home.value(u"rooms").toArray();
                for (qsizetype i = 0; i < rooms.size(); ++i) {
                    QJsonObject r = rooms.at(i).toObject();
                    if (r.value(u"id").toString() == u"gold-desk") {
                        r.insert(QStringLiteral("policy"), QStringLiteral("announce"));
                        // Array elements are copied out as values, so the changed room has to be
                        // put back into the array, and the array into the home.
                        rooms.replace(i, r);
                        QJsonObject gold = routes.pages.value(QStringLiteral("room:gold-desk"));
                        gold.insert(QStringLiteral("room"), r);
                        routes.pages.insert(QStringLiteral("room:gold-desk"), gold);
                    }
                }
                routes.home.insert(QStringLiteral("rooms"), rooms);
            }
        });
        x.show(key);
        ChatThread *thread = x.view->thread();
        // A conversation may settle either by loading or with an error, and the bar is wanted in
        // both cases. Waiting for loaded() alone could run into the time limit.
        QTRY_VERIFY(!thread->loading() && (thread->loaded() || !thread->error().isEmpty()));
        QTRY_COMPARE(x.closedText(), text);
        // Both buttons are checked in each row: the one named in the table must be visible and the
        // other hidden. With an empty name neither may show.
        for (const char *name : {"chat-unblock", "chat-join"})
            QCOMPARE(x.shown(QString::fromLatin1(name)), QString::fromLatin1(name) == button);
        QVERIFY(!x.shown(QStringLiteral("chat-compose")));
    }

    // The block is set in the page before the first read, so the view starts with the closed bar.
    // One click must post a single "unblock" and bring the composer back without the conversation
    // being opened again.
    void unblockGivesTheComposerBack()
    {
        ViewFixture x([](ChatRoutes &routes) {
            QJsonObject page = routes.pages.value(kAna);
            page.insert(QStringLiteral("blockedByMe"), true);
            routes.pages.insert(kAna, page);
        });
        x.show(kAna);
        QTRY_VERIFY(x.shown(QStringLiteral("chat-unblock")));
        x.find<QPushButton>(QStringLiteral("chat-unblock"))->click();
        QTRY_VERIFY(x.shown(QStringLiteral("chat-compose")));
        QCOMPARE(x.posted("unblock").size(), 1);
    }

    // Before the chat home is read nobody is known to be unable to write: the bar waits.
    void directThreadWaitsForTheMembersIdentity()
    {
        // The controller is built but never started, and no chat routes are set up, so the
        // member's chat identity stays unknown. The thread is made by hand because there is no
        // inbox to open it from.
        StoreFixture f;
        f.signIn();
        ChatController chat(f.store.get());
        ChatProfile ana;
        ana.id = QStringLiteral("ana-lopez");
        ana.name = QStringLiteral("Ana Lopez");
        ChatThread thread(&chat, ana);
        QWidget window;
        // The view lives on the stack although it has a parent. That works because it is declared
        // after the window: it is destroyed first and leaves the window's children before the
        // window deletes them.
        ChatThreadView view(&thread, false, false, &window);
        window.show();
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("chat-closed-loading")));
        QVERIFY(!view.findChild<DezText *>(QStringLiteral("chat-closed-text")));
        QVERIFY(ChatThreadView::closedText(&thread).isEmpty());
    }

    // Send and voice share one place. With media allowed, blank text shows the microphone and
    // anything else the send button. Without media the send button stays in place and is merely
    // disabled while there is nothing to send. Spaces count as blank.
    void composerButtonsFollowTextAndMedia_data()
    {
        QTest::addColumn<bool>("media");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sendShown");
        QTest::addColumn<bool>("sendEnabled");
        QTest::addColumn<bool>("voiceShown");
        QTest::newRow("media, empty") << true << "" << false << false << true;
        QTest::newRow("media, spaces") << true << "   " << false << false << true;
        QTest::newRow("media, words") << true << "hi" << true << true << false;
        QTest::newRow("no media, empty") << false << "" << true << false << false;
        QTest::newRow("no media, words") << false << "hi" << true << true << false;
    }
    void composerButtonsFollowTextAndMedia()
    {
        QFETCH(bool, media);
        QFETCH(QString, text);
        QFETCH(bool, sendShown);
        QFETCH(bool, sendEnabled);
        QFETCH(bool, voiceShown);
        ViewFixture x([media](ChatRoutes &routes) {
            QJsonObject limits = routes.home.value(u"media").toObject();
            // Only the "enabled" switch changes; the size and length limits beside it stay, so the
            // rows differ in nothing but whether media may be sent.
            limits.insert(QStringLiteral("enabled"), media);
            routes.home.insert(QStringLiteral("media"), limits);
        });
        x.show(kAna);
        QTRY_VERIFY(x.shown(QStringLiteral("chat-compose")));
        x.find<QPlainTextEdit>(QStringLiteral("chat-compose"))->setPlainText(text);
        QCOMPARE(x.shown(QStringLiteral("chat-attach")), media);
        QCOMPARE(x.shown(QStringLiteral("chat-send")), sendShown);
        QCOMPARE(x.find(QStringLiteral("chat-send"))->isEnabled(), sendEnabled);
        QCOMPARE(x.shown(QStringLiteral("chat-voice")), voiceShown);
    }

    void composerTakesAtMostTheBodyLimit()
    {
        // The limit comes from the chat home, not from the widget. A limit of 10 is small enough
        // to be passed by typing: of the fifteen letters only "abcdefghij" remain.
        ViewFixture x([](ChatRoutes &routes) { routes.home.insert(QStringLiteral("limits"), QJsonObject{{QStringLiteral("body"), 10}}); });
        x.show(kAna);
        QTRY_VERIFY(x.shown(QStringLiteral("chat-compose")));
        auto *compose = x.find<QPlainTextEdit>(QStringLiteral("chat-compose"));
        compose->setFocus();
        QTest::keyClicks(compose, QStringLiteral("abcdefghijklmno"));
        QCOMPARE(compose->toPlainText(), QStringLiteral("abcdefghij"));
        // Characters, not halves of one: an emoji at the limit stays whole.
        const QString face = QString::fromUcs4(U"\U0001F600");
        compose->clear();
        // The face takes two UTF-16 units, so the nine letters and the face are ten characters but
        // eleven units. Counting units would cut the face in half; counting characters keeps it
        // and drops only the "z".
        compose->insertPlainText(QStringLiteral("abcdefghi") + face + QStringLiteral("z"));
        QCOMPARE(compose->toPlainText(), QStringLiteral("abcdefghi") + face);
    }

    void emojiPanelFitsItsPlaceAndInsertsAtTheCaret_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("columns");
        // The column count follows the place. The 30 emoji make four rows of eight, the last one
        // with six, in the compact window, and three full rows of ten on the page.
        QTest::newRow("chat window") << true << 8;
        QTest::newRow("chat page") << false << 10;
    }
    void emojiPanelFitsItsPlaceAndInsertsAtTheCaret()
    {
        QFETCH(bool, compact);
        ViewFixture x;
        x.show(kAna, compact);
        QTRY_VERIFY(x.shown(QStringLiteral("chat-compose")));
        QVERIFY(!x.shown(QStringLiteral("chat-emoji-panel")));
        x.find<QToolButton>(QStringLiteral("chat-emoji-toggle"))->click();
        QVERIFY(x.shown(QStringLiteral("chat-emoji-panel")));
        QCOMPARE(x.find<QToolButton>(QStringLiteral("chat-emoji-toggle"))->toolTip(), QStringLiteral("Hide emoji"));
        auto *grid = x.find(QStringLiteral("chat-emoji-panel"))->findChild<QGridLayout *>();
        QTEST(grid->columnCount(), "columns");
        auto *compose = x.find<QPlainTextEdit>(QStringLiteral("chat-compose"));
        compose->setPlainText(QStringLiteral("ab"));
        // textCursor() returns a copy, so the moved caret counts only after setTextCursor().
        // Placing it between "a" and "b" tells insertion at the caret from adding at the end.
        QTextCursor caret = compose->textCursor();
        caret.setPosition(1);
        compose->setTextCursor(caret);
        const QList<QToolButton *> cells = x.find(QStringLiteral("chat-emoji-panel"))->findChildren<QToolButton *>(QStringLiteral("chat-emoji"));
        QCOMPARE(cells.size(), 30);
        // The index follows the panel's order, which is part of the expected behaviour; reordering
        // the emoji means changing this number. Afterwards the panel must still be open, so that
        // several can be picked in a row.
        cells.at(11)->click(); // 👍
        QCOMPARE(compose->toPlainText(), QString(u'a' + QString::fromUtf8("👍") + u'b'));
        QVERIFY(x.shown(QStringLiteral("chat-emoji-panel")));
        // A thread the member can no longer write hides the panel.
        x.setMe("canSend", false);
        runTask(x.chat->refresh());
        QTRY_VERIFY(!x.shown(QStringLiteral("chat-emoji-panel")));
    }

    void timesAndReceiptsFollowGroups_data()
    {
        QTest::addColumn<qint64>("seen");
        QTest::addColumn<QString>("receipt");
        // The member's message has seq 9. A seen mark of 9 covers it and one of 8 stops just
        // short, so the two rows stand on both sides of the comparison.
        QTest::newRow("seen") << qint64(9) << QStringLiteral("Seen · ");
        QTest::newRow("not yet") << qint64(8) << QStringLiteral("Sent · ");
    }
    void timesAndReceiptsFollowGroups()
    {
        QFETCH(qint64, seen);
        QFETCH(QString, receipt);
        // The times are anchored at ten in the morning, local time, and the earlier day lies
        // exactly 86,400,000 ms before. Both stay far from midnight, so the minute and hour
        // offsets below never cross into another day.
        const qint64 day2 = QDateTime(QDate(2026, 1, 6), QTime(10, 0)).toMSecsSinceEpoch();
        const qint64 day1 = day2 - 86400000;
        ViewFixture x;
        x.setPage(kAna,
                  QJsonArray{line(5, day1, QStringLiteral("ana-lopez"), QStringLiteral("yesterday")),
                             line(6, day2, QStringLiteral("ana-lopez"), QStringLiteral("one")),
                             line(7, day2 + 60000, QStringLiteral("ana-lopez"), QStringLiteral("two")),
                             line(8, day2 + 3600000, QStringLiteral("ana-lopez"), QStringLiteral("three")),
                             line(9, day2 + 7200000, QStringLiteral("m1"), QStringLiteral("mine"))},
                  QJsonObject{{QStringLiteral("seenSeq"), seen}});
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-9")));
        // Five messages fall on two dates, so exactly two day labels appear, one before message 5
        // and one before message 6.
        QCOMPARE(x.find(QStringLiteral("chat-messages"))->findChildren<DezText *>(QStringLiteral("chat-day")).size(), 2);
        // A row inside a group may have no time line at all or an empty one; both read as an empty
        // string here.
        const auto time = [&x](qint64 seq) {
            auto *t = x.find(QStringLiteral("chat-message-%1").arg(seq))->findChild<DezText *>(QStringLiteral("chat-time"));
            return t ? t->text() : QString();
        };
        QVERIFY(!time(5).isEmpty()); // the last of its day
        QVERIFY(time(6).isEmpty());
        // Message 8 follows a whole hour later, yet 7 still shows no time: it is the same sender
        // on the same day. The time waits for the last of the group, message 8, after which the
        // member's own line begins.
        QVERIFY(time(7).isEmpty());
        QCOMPARE(time(8), chatMessageTime(day2 + 3600000));
        QCOMPARE(time(9), receipt + chatMessageTime(day2 + 7200000));
        // A message still on its way: no receipt on the newest sent one.
        x.f.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/chat"), DoubleReply::json(QJsonObject{}).held());
        x.view->composer()->setPlainText(QStringLiteral("more"));
        x.view->send();
        QTRY_VERIFY(x.view->thread()->pending().size() == 1 && time(9) == chatMessageTime(day2 + 7200000));
        // Lets the held send finish before the fixture is torn down, so no request is still open
        // at that point.
        x.f.server.releaseAll();
    }

    // On a desktop the time of a message comes up beside it once the pointer has rested on the
    // message for 600 ms; leaving the message before then shows nothing, pressing it puts the
    // tip away.
    void aRestingPointerShowsTheMessageTime()
    {
        // The two lines come from one sender a minute apart, so message 5 shows no time of its own
        // in the list. The tip is the way to learn it.
        const qint64 at = QDateTime(QDate(2026, 1, 6), QTime(10, 0)).toMSecsSinceEpoch();
        ViewFixture x;
        x.setPage(kAna,
                  QJsonArray{line(5, at, QStringLiteral("ana-lopez"), QStringLiteral("one")),
                             line(6, at + 60000, QStringLiteral("ana-lopez"), QStringLiteral("two"))},
                  QJsonObject{});
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-6")));
        auto *body = x.find(QStringLiteral("chat-message-5"))->findChild<QWidget *>(QStringLiteral("chat-body"));
        QVERIFY(body);
        auto *tip = body->findChild<QTimer *>(QStringLiteral("chat-time-tip"));
        QVERIFY(tip);
        QCOMPARE(tip->interval(), 600);
        QVERIFY(tip->isSingleShot());
        const QPointF inside(4, 4);
        // The pointer events are made by hand and sent to the message body, so the result does not
        // depend on where the real pointer is.
        QEnterEvent enter(inside, inside, body->mapToGlobal(inside));
        QCoreApplication::sendEvent(body, &enter);
        QVERIFY(tip->isActive());
        QEvent leave(QEvent::Leave);
        // Leaving must stop the timer, not merely hide a tip. A timer still running would show the
        // time beside a message the pointer has already left.
        QCoreApplication::sendEvent(body, &leave);
        QVERIFY(!tip->isActive());
        QCoreApplication::sendEvent(body, &enter);
        // timeout is a private signal of QTimer and cannot be emitted from here. Calling it by
        // name runs what follows the rest without waiting the 600 ms.
        QVERIFY(QMetaObject::invokeMethod(tip, "timeout"));
        QTRY_COMPARE(QToolTip::text(), chatMessageTime(at));
        QVERIFY(QToolTip::isVisible());
        QTest::mousePress(body, Qt::LeftButton, {}, inside.toPoint());
        // Checked without waiting: the press itself has to put the tip away. The release that
        // follows keeps the widget from being left in a half-finished click.
        QVERIFY(!QToolTip::isVisible());
        QTest::mouseRelease(body, Qt::LeftButton, {}, inside.toPoint());
    }

    void roomsNameTheSenderOncePerGroup()
    {
        ViewFixture x;
        // Only the first sender has a profile on the page. Messages 20 and 21 form one group, and
        // 22 starts another from a sender the page says nothing about.
        x.setPage(QStringLiteral("room:gold-desk"),
                  QJsonArray{line(20, 1000000, QStringLiteral("ana-lopez"), QStringLiteral("a")),
                             line(21, 1060000, QStringLiteral("ana-lopez"), QStringLiteral("b")),
                             line(22, 1120000, QStringLiteral("tom-chan"), QStringLiteral("c"))},
                  QJsonObject{{QStringLiteral("profiles"),
                               QJsonObject{{QStringLiteral("ana-lopez"),
                                            QJsonObject{{QStringLiteral("id"), QStringLiteral("ana-lopez")}, {QStringLiteral("name"), QStringLiteral("Ana Lopez")}}}}}});
        x.show(QStringLiteral("room:gold-desk"));
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-22")));
        const auto sender = [&x](qint64 seq) {
            auto *s = x.find(QStringLiteral("chat-message-%1").arg(seq))->findChild<DezText *>(QStringLiteral("chat-sender-name"));
            return s ? s->text() : QString();
        };
        QCOMPARE(sender(20), QStringLiteral("Ana Lopez"));
        QCOMPARE(sender(21), QString());
        // A sender without a profile is shown under the neutral word "Member" rather than an id or
        // a blank, so the group still has a heading.
        QCOMPARE(sender(22), QStringLiteral("Member"));
    }

    // A change of the thread redraws only the rows it changed: a typing frame none, a read
    // receipt the row that carries it, a new message its own row and the one it follows.
    void threadChangesRedrawOnlyTheRowsTheyChange()
    {
        ViewFixture x;
        x.showThirtyLines(QStringLiteral("line %1"));
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-30")));
        // Takes a snapshot of the row widgets by seq. QPointer turns null when a row is deleted,
        // so a new row that happens to land at the same address cannot pass for the old one. Row
        // 31 does not exist at first and is stored as null.
        const auto rows = [&x] {
            QHash<qint64, QPointer<QWidget>> out;
            for (qint64 seq = 1; seq <= 31; ++seq)
                out.insert(seq, x.find(QStringLiteral("chat-message-%1").arg(seq)));
            return out;
        };
        // A row counts as kept when both snapshots hold the same living widget. Comparing texts
        // would miss a row that was thrown away and made again with the same words. Row 31 is left
        // out because it is meant to be new.
        const auto kept = [](const QHash<qint64, QPointer<QWidget>> &before, const QHash<qint64, QPointer<QWidget>> &after) {
            QList<qint64> same;
            for (qint64 seq = 1; seq <= 30; ++seq)
                if (before.value(seq) && before.value(seq) == after.value(seq) && !before.value(seq)->objectName().isEmpty())
                    same.append(seq);
            return same;
        };
        QList<qint64> all;
        for (qint64 seq = 1; seq <= 30; ++seq)
            all.append(seq);
        const auto before = rows();
        ChatThread *thread = x.view->thread();
        thread->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("typing")}});
        QTRY_VERIFY(x.shown(QStringLiteral("chat-typing")));
        // Lets work posted by the frame run before the rows are compared; a rebuild that came a
        // moment later would otherwise go unnoticed.
        QCoreApplication::processEvents();
        QCOMPARE(kept(before, rows()), all);

        // The peer's mark moves from 29 to 30 and so reaches the member's newest line, whose
        // receipt turns from "Sent" to "Seen".
        thread->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("seen")}, {QStringLiteral("seq"), 30},
                                 {QStringLiteral("member"), QStringLiteral("ana-lopez")}});
        const auto time = [&x](qint64 seq) {
            auto *t = x.find(QStringLiteral("chat-message-%1").arg(seq))->findChild<DezText *>(QStringLiteral("chat-time"));
            return t ? t->text() : QString();
        };
        QTRY_VERIFY(time(30).startsWith(QStringLiteral("Seen · ")));
        QCoreApplication::processEvents();
        // The member's newest row takes its receipt in place.
        QCOMPARE(kept(before, rows()), all);

        // A fresh snapshot is taken so that the next comparison judges the new message alone.
        const auto seenRows = rows();
        thread->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("message")},
                                 {QStringLiteral("message"), line(31, 2000000, QStringLiteral("ana-lopez"), QStringLiteral("new"))}});
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-31")));
        QCoreApplication::processEvents();
        // and gives it back in place once it is no longer the newest.
        QCOMPARE(kept(seenRows, rows()), all);
        // Row 30 ends its group, so it keeps a time when message 31 arrives from the peer. Only
        // the receipt in front of it goes.
        QVERIFY(!time(30).isEmpty());
        QVERIFY(!time(30).startsWith(QStringLiteral("Seen · ")));
        // The rows stand in the thread's order.
        QWidget *list = x.find(QStringLiteral("chat-message-list"));
        QVERIFY(x.find(QStringLiteral("chat-message-30"))->y() < x.find(QStringLiteral("chat-message-31"))->y());
        QVERIFY(x.find(QStringLiteral("chat-message-1"))->y() < x.find(QStringLiteral("chat-message-2"))->y());
        QVERIFY(list);
    }

    // A frame of the thread measures no row again but the ones it changes: the words of every
    // other row are not laid out anew, so the frame costs the same however long the thread is.
    void aFrameLaysOutNoRowItLeavesAsItWas_data()
    {
        QTest::addColumn<QJsonObject>("frame");
        // The three frames differ in how much they touch: no row, the receipt of row 30, and a new
        // row after it. The expectation is the same for all three: the words of the 30 existing
        // rows are not laid out again.
        QTest::newRow("typing") << QJsonObject{{QStringLiteral("t"), QStringLiteral("typing")}};
        QTest::newRow("read receipt") << QJsonObject{{QStringLiteral("t"), QStringLiteral("seen")}, {QStringLiteral("seq"), 30},
                                                     {QStringLiteral("member"), QStringLiteral("ana-lopez")}};
        QTest::newRow("new message") << QJsonObject{{QStringLiteral("t"), QStringLiteral("message")},
                                                    {QStringLiteral("message"), line(31, 2000000, QStringLiteral("ana-lopez"),
                                                                                     QStringLiteral("a new line"))}};
    }
    void aFrameLaysOutNoRowItLeavesAsItWas()
    {
        QFETCH(QJsonObject, frame);
        ViewFixture x;
        x.showThirtyLines(QStringLiteral("line %1 of the thread, long enough to wrap in a bubble of its own width"));
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-30")));
        settle();
        // Every row drawn once at its width, then the text layout of its words says when it is
        // laid out again.
        for (qint64 seq = 1; seq <= 30; ++seq)
            x.find(QStringLiteral("chat-message-%1").arg(seq))->grab();
        settle();
        // The spies are held by pointer because a QSignalSpy, being a QObject, can be neither
        // copied nor moved into a vector. Each one is paired with its seq so that a failure names
        // the row.
        std::vector<std::pair<qint64, std::unique_ptr<QSignalSpy>>> layouts;
        for (qint64 seq = 1; seq <= 30; ++seq) {
            auto *words = x.find(QStringLiteral("chat-message-%1").arg(seq))->findChild<QLabel *>(QStringLiteral("chat-words"));
            QVERIFY(words);
            // A label showing rich text keeps its document among its children, which is how the
            // test reaches the layout. A null result would mean there is nothing to watch, and the
            // test must stop rather than pass empty-handed.
            auto *text = words->findChild<QTextDocument *>();
            QVERIFY(text);
            layouts.emplace_back(seq, std::make_unique<QSignalSpy>(text->documentLayout(), &QAbstractTextDocumentLayout::update));
        }
        ChatThread *thread = x.view->thread();
        // Connected before the frame is fed in, so a rebuild that happens inside hear() is counted
        // too.
        QSignalSpy rebuilt(x.view, &ChatThreadView::rebuilt);
        thread->hear(frame);
        QTRY_VERIFY(!rebuilt.isEmpty());
        settle();
        QList<qint64> laidOut;
        for (const auto &[seq, spy] : layouts) {
            if (!spy->isEmpty())
                laidOut.append(seq);
        }
        // The list of numbers is compared instead of a count, so a failure prints which rows were
        // laid out. Row 30 must be absent even for the read receipt, where its time line changes
        // but its words do not.
        QCOMPARE(laidOut, QList<qint64>{});
    }

    // The words of a bubble are fitted once to their size: a row measured again, as a change of
    // any of its parts has it measured, reads that size whatever width its layouts ask at rather
    // than laying the words out anew.
    void aRowMeasuredAgainKeepsItsFittedWords()
    {
        ViewFixture x;
        x.showThirtyLines(QStringLiteral("line %1 of the thread, long enough to wrap in a bubble of its own width"));
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-30")));
        settle();
        for (qint64 seq = 1; seq <= 30; ++seq) {
            QWidget *row = x.find(QStringLiteral("chat-message-%1").arg(seq));
            auto *words = row->findChild<QLabel *>(QStringLiteral("chat-words"));
            QVERIFY(words);
            // Equal minimum and maximum sizes mean the label has a fixed size, which keeps later
            // layout passes from stretching or squeezing the bubble.
            QCOMPARE(words->minimumSize(), words->maximumSize());
            auto *text = words->findChild<QTextDocument *>();
            QVERIFY(text);
            QSignalSpy laidOut(text->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged);
            // Asks at half, the same and twice the width: a label 200 wide is asked at 100, 200
            // and 400. An unfitted text would answer with a greater height at 100; a fitted one
            // gives its own height each time, and the spy confirms that nothing was laid out for
            // it.
            for (int width : {words->width() / 2, words->width(), 2 * words->width()})
                QCOMPARE(words->heightForWidth(width), words->height());
            QCOMPARE(laidOut.count(), 0);
        }
    }

    // After a send the newest message stays in view; a member reading older messages keeps the
    // place when a new one arrives.
    void theThreadStaysAtTheNewestMessageOrTheReadingPlace()
    {
        ViewFixture x;
        addDemoChatCards(x.f.server, *x.home, QStringLiteral("m1"), QStringLiteral("Me"), QDateTime::currentMSecsSinceEpoch());
        addDemoChatMedia(*x.home, addMediaRoutes(x.f.server, MediaRoutes{}), QStringLiteral("m1"), QDateTime::currentMSecsSinceEpoch());
        QJsonObject page = x.home->pages.value(kAna);
        QJsonArray lines;
        // Four older lines go in front of the demo messages so that the conversation is taller
        // than the window. Without something to scroll, staying at the newest message would prove
        // nothing.
        for (qint64 seq = 1; seq <= 4; ++seq)
            lines.append(line(seq, QDateTime::currentMSecsSinceEpoch() - 3600000 + seq, QStringLiteral("ana-lopez"),
                              QStringLiteral("an older line %1").arg(seq)));
        for (const QJsonValue &m : page.value(u"messages").toArray())
            lines.append(m);
        x.setPage(kAna, lines);
        x.show(kAna);
        QScrollArea *list = x.find<QScrollArea>(QStringLiteral("chat-messages"));
        QVERIFY(list);
        // The row's lower edge must lie inside the viewport, with one pixel of tolerance. Its top
        // may be cut off, so a message taller than the window still counts as in view. A missing
        // row is not in view, which lets the waits go on.
        const auto inView = [list](QWidget *row) {
            if (!row)
                return false;
            const QRect at(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
            return at.bottom() >= 0 && at.top() < list->viewport()->height() && at.bottom() <= list->viewport()->height() + 1;
        };
        // Looks the newest message up in the thread on each call, because its seq changes with
        // every send.
        const auto newest = [&x]() -> QWidget * {
            const QList<ChatMessage> &messages = x.view->thread()->messages();
            return messages.isEmpty() ? nullptr : x.find(QStringLiteral("chat-message-%1").arg(messages.constLast().seq));
        };
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-10")));
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        QTRY_VERIFY(inView(newest()));
        // The second round starts from a list that has already grown once, so it also catches a
        // position that is right after the first send but drifts with the next.
        for (int i = 0; i < 2; ++i) {
            x.view->composer()->setPlainText(QStringLiteral("sent %1").arg(i));
            QTest::mouseClick(x.find(QStringLiteral("chat-send")), Qt::LeftButton);
            QTRY_VERIFY(x.view->thread()->pending().isEmpty()
                        && x.view->thread()->messages().constLast().body == QStringLiteral("sent %1").arg(i));
            QTRY_VERIFY(inView(newest()));
            settle(); // later layout passes must not move it either
            QVERIFY(inView(newest()));
            QCOMPARE(x.view->offsetFromNewest(), 0);
        }
        // Reading further up: a new message below keeps the rows where they are.
        QScrollBar *bar = list->verticalScrollBar();
        // Halfway up the list is away from both ends, so neither the rule for the newest end nor
        // the top limit hides a shift.
        bar->setValue(bar->maximum() / 2);
        QWidget *read = x.find(QStringLiteral("chat-message-3"));
        QVERIFY(read);
        QCoreApplication::processEvents();
        // The place is measured against the viewport, not the list, since that is what the reader
        // sees. The row is looked up again by name afterwards, because the earlier widget might
        // have been replaced.
        const int place = read->mapTo(list->viewport(), QPoint(0, 0)).y();
        // The seq 5000 lies far above those of the messages sent before, so the new line belongs
        // at the very end, below the part being read.
        x.view->thread()->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("message")},
                                           {QStringLiteral("message"), line(5000, QDateTime::currentMSecsSinceEpoch(),
                                                                            QStringLiteral("ana-lopez"), QStringLiteral("below"))}});
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-5000")));
        settle();
        QCOMPARE(x.find(QStringLiteral("chat-message-3"))->mapTo(list->viewport(), QPoint(0, 0)).y(), place);
        QVERIFY(x.view->offsetFromNewest() > 0);
    }

    // The far end of the list holds the spinner while older messages wait to be read.
    void theFarEndFitsItsSpinner_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("more");
        QTest::newRow("older messages to read") << QStringLiteral("room:gold-desk") << true;
        QTest::newRow("all read") << kAna << false;
    }
    void theFarEndFitsItsSpinner()
    {
        QFETCH(QString, key);
        QFETCH(bool, more);
        // Qt warns when a widget is given a negative size. The warning is turned into a failure
        // here, because a slot collapsed by a wrong sum might still look right in the checks
        // below.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Negative sizes")));
        ViewFixture x;
        x.show(key);
        QTRY_VERIFY(x.view->thread()->loaded());
        // States the precondition from the demo data: the room has older messages to read and the
        // direct conversation has none. If the demo changes, this line fails instead of the
        // geometry checks.
        QCOMPARE(x.view->thread()->more(), more);
        QWidget *spinner = x.find(QStringLiteral("chat-older-spinner"));
        QVERIFY(spinner);
        QTRY_COMPARE(spinner->isVisibleTo(x.view), more);
        // The slot is as tall as the spinner while older messages exist and shrinks to 4 pixels
        // once there are none, so the hidden spinner leaves no gap at the top.
        QCOMPARE(spinner->parentWidget()->height(), more ? spinner->height() : 4);
    }

    void typingLineNamesThePeerOrSomeone()
    {
        ViewFixture x;
        x.show(QStringLiteral("room:gold-desk"));
        QTRY_VERIFY(x.view->thread()->loaded());
        // The frame does not say who is typing. In a room, where it could be one of several
        // members, the line therefore has to stay general.
        x.view->thread()->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("typing")}});
        QTRY_VERIFY(x.shown(QStringLiteral("chat-typing")));
        QCOMPARE(x.find<DezText>(QStringLiteral("chat-typing"))->text(), QStringLiteral("Someone is typing…"));
    }

    void enterSendsTheTextWithItsReply()
    {
        ViewFixture x;
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-7")));
        startDetached(x.view->openMenu(7, x.window.mapToGlobal(QPoint(40, 40))));
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        ViewFixture::pick(QStringLiteral("Reply"));
        QTRY_VERIFY(x.view->replyTarget());
        QVERIFY(x.shown(QStringLiteral("chat-reply")));
        auto *compose = x.view->composer();
        compose->setFocus();
        QTest::keyClicks(compose, QStringLiteral("On it"));
        // Shift with Return adds a line break and the plain Return below sends. Typing both in one
        // message shows that the first did not send already: exactly one post arrives, with the
        // break inside its body.
        QTest::keyClick(compose, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(compose, QStringLiteral("now"));
        QTest::keyClick(compose, Qt::Key_Return);
        QTRY_COMPARE(x.posted("send").size(), 1);
        const QJsonObject body = x.posted("send").constFirst();
        QCOMPARE(body.value(u"body").toString(), QStringLiteral("On it\nnow"));
        // The reply target travels with the text as the seq of the quoted message. Sending uses it
        // up, so the banner has to be gone afterwards and the next message is no reply.
        QCOMPARE(body.value(u"replyTo").toInteger(), 7);
        QCOMPARE(body.value(u"peer").toString(), QStringLiteral("ana-lopez"));
        QVERIFY(compose->toPlainText().isEmpty());
        QVERIFY(!x.view->replyTarget());
        QVERIFY(!x.shown(QStringLiteral("chat-reply")));
    }

    void menuOffersWhatTheMemberMayDo_data()
    {
        QTest::addColumn<bool>("team");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QStringList>("entries");
        // Where the member cannot write, reactions and replying are missing too, but the member
        // may still remove a message of their own. Nobody can report their own message.
        QTest::newRow("own, in a room not writable") << false << "room:chatroom-news" << "m1"
                                                      << QStringList{"Copy text", "Remove message"};
        // The team may remove another member's message in a room. The row after this one shows
        // that the same right does not reach into a direct conversation, where "Remove message" is
        // missing.
        QTest::newRow("another's, team, in a room") << true << "room:gold-desk" << "ana-lopez"
                                                     << QStringList{"reactions", "Reply", "Copy text", "Remove message", "Report"};
        QTest::newRow("the peer's, team, direct") << true << kAna << "ana-lopez" << QStringList{"reactions", "Reply", "Copy text", "Report"};
    }
    void menuOffersWhatTheMemberMayDo()
    {
        QFETCH(bool, team);
        QFETCH(QString, key);
        QFETCH(QString, sender);
        QFETCH(QStringList, entries);
        ViewFixture x([team](ChatRoutes &routes) {
            QJsonObject me = routes.home.value(u"me").toObject();
            me.insert(QStringLiteral("team"), team);
            routes.home.insert(QStringLiteral("me"), me);
        });
        x.setPage(key, QJsonArray{line(40, 1000000, sender, QStringLiteral("words"))});
        x.show(key);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-40")));
        startDetached(x.view->openMenu(40, x.window.mapToGlobal(QPoint(40, 40))));
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        QCOMPARE(ViewFixture::menuTexts(), entries);
        // Closes the menu with no choice made, so that the waiting openMenu() can come to its end
        // before the fixture is destroyed.
        QApplication::activePopupWidget()->hide();
    }

    void reactionChipsCountAndTakeBack()
    {
        ViewFixture x;
        QJsonObject liked = line(7, 1000000, QStringLiteral("ana-lopez"), QStringLiteral("gold"));
        // The first reaction includes the member's own and the second does not say, which counts
        // as not theirs. The counts 3 and 1 also show the label's rule: a single reaction is drawn
        // without a number.
        liked.insert(QStringLiteral("reactions"),
                     QJsonArray{QJsonObject{{QStringLiteral("emoji"), QStringLiteral("👍")}, {QStringLiteral("count"), 3}, {QStringLiteral("mine"), true}},
                                QJsonObject{{QStringLiteral("emoji"), QStringLiteral("🔥")}, {QStringLiteral("count"), 1}}});
        x.setPage(kAna, QJsonArray{liked});
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-7")));
        const QList<QToolButton *> chips = x.find(QStringLiteral("chat-message-7"))->findChildren<QToolButton *>(QStringLiteral("chat-reaction"));
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips.at(0)->text(), QStringLiteral("👍 3"));
        QCOMPARE(chips.at(1)->text(), QStringLiteral("🔥"));
        chips.at(0)->click();
        QTRY_COMPARE(x.posted("react").size(), 1);
        // Clicking a chip the member has already joined takes the reaction back, so "on" must be
        // false. Sending true would leave the count as it was.
        QCOMPARE(x.posted("react").constFirst().value(u"on"), QJsonValue(false));
        QCOMPARE(x.posted("react").constFirst().value(u"seq").toInteger(), 7);
    }

    void reportSendsTheReasonAndTrimmedNote()
    {
        ViewFixture x([](ChatRoutes &routes) {
            // The reasons come from the server as codes. "odd" has no label in the program and has
            // to appear as it is, so a code added later on the server remains selectable.
            routes.home.insert(QStringLiteral("reportReasons"), QJsonArray{QStringLiteral("spam"), QStringLiteral("scam"), QStringLiteral("odd")});
        });
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-7")));
        // Takes a copy, since the report outlives this line. The wait above makes sure message 7
        // is loaded before the result is dereferenced.
        const ChatMessage message = *x.view->thread()->messageAt(7);
        // Looked up anew on each call because the dialog goes away when it closes and the second
        // report opens another one.
        const auto dialog = [&x] { return x.window.findChild<QDialog *>(QStringLiteral("chat-report-dialog")); };

        startDetached(x.view->report(message));
        QTRY_VERIFY(dialog());
        QCOMPARE(dialog()->findChild<QRadioButton *>(QStringLiteral("chat-report-reason-scam"))->text(), QStringLiteral("Scam or asking for money"));
        QCOMPARE(dialog()->findChild<QRadioButton *>(QStringLiteral("chat-report-reason-odd"))->text(), QStringLiteral("odd"));
        dialog()->findChild<QPushButton *>(QStringLiteral("chat-report-cancel"))->click();
        QTRY_VERIFY(!dialog());
        QVERIFY(x.f.laterReadAnswered()); // a report sent on cancel has reached the double by then
        QVERIFY(x.posted("report").isEmpty());

        startDetached(x.view->report(message));
        QTRY_VERIFY(dialog());
        // The first reason is already chosen, so the report can be sent without picking one, and
        // "spam" is what arrives.
        QVERIFY(dialog()->findChild<QRadioButton *>(QStringLiteral("chat-report-reason-spam"))->isChecked());
        dialog()->findChild<QPlainTextEdit *>(QStringLiteral("chat-report-note"))->setPlainText(QStringLiteral("   "));
        dialog()->findChild<QPushButton *>(QStringLiteral("chat-report-send"))->click();
        QTRY_COMPARE(x.posted("report").size(), 1);
        const QJsonObject body = x.posted("report").constFirst();
        QCOMPARE(body.value(u"reason").toString(), QStringLiteral("spam"));
        // A note of spaces is trimmed to nothing. A note left out of the request would also read
        // as an empty string, so both forms are accepted.
        QCOMPARE(body.value(u"note").toString(), QString());
        QCOMPARE(body.value(u"seq").toInteger(), 7);
        QTRY_COMPARE(x.notice(), QStringLiteral("Report sent to the Kelvaro team."));
    }

    void deletedCardsShowMessageRemoved()
    {
        ViewFixture x;
        QJsonObject shared = line(7, 1000000, QStringLiteral("ana-lopez"), QString());
        // The removed message still carries its share and its reply, as a server might send them.
        // The mark "deleted" has to win over both: no card and no quote, only the line that says
        // it was removed.
        shared.insert(QStringLiteral("kind"), QStringLiteral("post"));
        shared.insert(QStringLiteral("deleted"), true);
        shared.insert(QStringLiteral("share"), QJsonObject{{QStringLiteral("postId"), QStringLiteral("p1")}});
        shared.insert(QStringLiteral("replyTo"), 6);
        x.setPage(kAna, QJsonArray{line(6, 990000, QStringLiteral("m1"), QStringLiteral("hi")), shared});
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-7")));
        QWidget *row = x.find(QStringLiteral("chat-message-7"));
        QVERIFY(!row->findChild<ChatShareCard *>());
        QVERIFY(!row->findChild<QWidget *>(QStringLiteral("chat-quote")));
        QVERIFY(row->findChild<QLabel *>(QStringLiteral("chat-words"))->text().contains(QStringLiteral("Message removed")));
    }

    void fundApplicationsAreReadOncePerId()
    {
        ViewFixture x;
        x.f.server.route(QStringLiteral("GET"), QStringLiteral("/api/fund"),
                         DoubleReply::json(QJsonObject{{QStringLiteral("application"),
                                                        QJsonObject{{QStringLiteral("id"), QStringLiteral("app-1")},
                                                                    {QStringLiteral("amountCents"), 500000},
                                                                    {QStringLiteral("phone"), QStringLiteral("+855 12 345 678")},
                                                                    {QStringLiteral("telegram"), QStringLiteral("@ana")},
                                                                    {QStringLiteral("status"), QStringLiteral("pending")}}}}));
        QJsonArray lines;
        // Two messages point at the same application, so both need the same data at the same time.
        // Two cards must fill in while the server sees one request, which holds only if the second
        // card joins the first one's read.
        for (const qint64 seq : {6, 7}) {
            QJsonObject fund = line(seq, 1000000 + seq, QStringLiteral("ana-lopez"), QString());
            fund.insert(QStringLiteral("kind"), QStringLiteral("fund"));
            fund.insert(QStringLiteral("fund"), QJsonObject{{QStringLiteral("application"), QStringLiteral("app-1")}});
            lines.append(fund);
        }
        x.setPage(kAna, lines);
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-7")));
        QTRY_VERIFY(x.view->findChild<QWidget *>(QStringLiteral("chat-fund-status")));
        QTRY_COMPARE(x.view->findChildren<QWidget *>(QStringLiteral("chat-fund-status")).size(), 2);
        QCOMPARE(x.f.server.count(QStringLiteral("GET"), QStringLiteral("/api/fund")), 1);
        const LoggedRequest read = x.f.server.requests(QStringLiteral("/api/fund")).constFirst();
        // The query is checked because the route answers any GET of its path alike; a read with a
        // wrong id would still fill the cards.
        QCOMPARE(read.query.queryItemValue(QStringLiteral("view")), QStringLiteral("application"));
        QCOMPARE(read.query.queryItemValue(QStringLiteral("id")), QStringLiteral("app-1"));
    }

    void aPickedFileIsCheckedBeforeItIsSent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("notice");
        // Limits: pictures 1,000 bytes, files 2,000 bytes, videos 1,000 bytes.
        QTest::newRow("photo above 8 times the limit") << "photo" << 8001
                                                       << "This photo is too large to send. The limit is 1 KB.";
        QTest::newRow("file above the limit") << "file" << 2001 << "This file is too large to send. The limit is 2 KB.";
        QTest::newRow("video above 16 times the limit") << "video" << 16001 << "This video is too large to send.";
        // At 500 bytes this one passes the size check, so the refusal comes from the contents: a
        // run of the letter x cannot be read as a picture.
        QTest::newRow("photo that is no picture") << "photo" << 500
                                                  << "This picture could not be prepared. To send it as it is, attach it as a file.";
        QTest::newRow("file within the limit") << "file" << 2000 << "";
    }
    void aPickedFileIsCheckedBeforeItIsSent()
    {
        QFETCH(QString, kind);
        QFETCH(int, bytes);
        QFETCH(QString, notice);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("report.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
        file.close();
        QStringList asked;
        // The lambda notes the kind and then returns an inner coroutine that captures nothing and
        // gets the path as a parameter. A coroutine lambda with captures would reach them through
        // the lambda object, which may be gone by the time it resumes.
        setChatFileChooser([path, &asked](QWidget *, QString kind) -> QCoro::Task<std::optional<QString>> {
            asked.append(kind);
            return [](QString chosen) -> QCoro::Task<std::optional<QString>> { co_return chosen; }(path);
        });
        ViewFixture x([](ChatRoutes &routes) {
            QJsonObject media = routes.home.value(u"media").toObject();
            media.insert(QStringLiteral("imageBytes"), 1000);
            media.insert(QStringLiteral("fileBytes"), 2000);
            media.insert(QStringLiteral("videoBytes"), 1000);
            routes.home.insert(QStringLiteral("media"), media);
        });
        x.show(kAna);
        QTRY_VERIFY(x.shown(QStringLiteral("chat-compose")));
        x.view->composer()->setPlainText(QStringLiteral("the weekly report"));
        // Runs the pick to its end, so the notice and the attaching flag have their final values
        // when they are read.
        runTask(x.view->pick(kind));
        QCOMPARE(asked, QStringList{kind});
        QVERIFY(!x.view->attaching());
        QCOMPARE(x.notice(), notice);
        if (!notice.isEmpty()) {
            // A refused file must not reach the upload at all, and the caption stays in the
            // composer because nothing was sent with it.
            QCOMPARE(x.f.server.count(QStringLiteral("POST"), QStringLiteral("/api/chat/media")), 0);
            QCOMPARE(x.view->composer()->toPlainText(), QStringLiteral("the weekly report")); // kept for another try
            return;
        }
        QTRY_COMPARE(x.posted("send").size(), 1);
        // The accepted file goes out as one message with the composer's text as its body, and only
        // then is the composer emptied.
        QCOMPARE(x.posted("send").constFirst().value(u"kind").toString(), QStringLiteral("file"));
        QCOMPARE(x.posted("send").constFirst().value(u"body").toString(), QStringLiteral("the weekly report"));
        QCOMPARE(x.view->composer()->toPlainText(), QString());
    }

    // The conversation may close or change while the file dialog is open: the file goes nowhere.
    void aPickWhoseConversationLeftSendsNothing_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("closed") << true;
        QTest::newRow("another conversation") << false;
    }
    void aPickWhoseConversationLeftSendsNothing()
    {
        QFETCH(bool, closed);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("report.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'x'));
        file.close();
        // Declared before the fixture because the chooser points at it. The fixture clears the
        // chooser when it is destroyed, and this object goes after that.
        HeldPick held;
        setChatFileChooser([path, &held](QWidget *, QString) { return heldPick(&held, path); });
        ViewFixture x;
        x.show(kAna);
        QTRY_VERIFY(x.shown(QStringLiteral("chat-compose")));
        auto ended = std::make_shared<bool>(false);
        startDetached(noteEnded(x.view->pick(QStringLiteral("file")), ended));
        // Closing the conversation destroys the thread, so it is held by a pointer that turns
        // null. The pick is waiting in the file dialog at this moment and must not touch the old
        // thread when it resumes.
        QPointer<ChatThread> picked = x.view->thread();
        if (closed) {
            x.chat->close(picked);
            QTRY_VERIFY(!picked);
        } else {
            // The view lives on with another thread here. Sending the file now would put it into a
            // conversation it was not picked for, so it has to be refused just as if the thread
            // were gone.
            x.view->setThread(x.open(QStringLiteral("peer:tom-chan")));
        }
        held.release();
        // The flag is needed because the expected outcome is that nothing is sent. Without waiting
        // for the pick to end, the counts below would be zero simply because it had not got that
        // far.
        QTRY_VERIFY(*ended);
        QVERIFY(!x.view->attaching());
        QCOMPARE(x.notice(), QStringLiteral("That could not be attached. Try again."));
        QCOMPARE(x.posted("send").size(), 0);
        QCOMPARE(x.f.server.count(QStringLiteral("POST"), QStringLiteral("/api/chat/media")), 0);
    }

    void anAttachmentOpensAsTheDownloadedFile_data()
    {
        QTest::addColumn<bool>("pass");
        QTest::newRow("with the media pass") << true;
        QTest::newRow("without a media pass") << false;
    }
    void anAttachmentOpensAsTheDownloadedFile()
    {
        QFETCH(bool, pass);
        TempFolders folders;
        auto launcher = std::make_shared<RecordingLauncher>();
        setUrlLauncher(launcher);
        ViewFixture x;
        addDemoChatMedia(*x.home, addMediaRoutes(x.f.server, MediaRoutes{}), QStringLiteral("m1"), 1000000000);
        // Without the pass in the page the view cannot fetch the file, so the click has to end in
        // a notice and the launcher must stay untouched.
        if (!pass) {
            QJsonObject page = x.home->pages.value(kAna);
            page.remove(QStringLiteral("mediaPass"));
            x.home->pages.insert(kAna, page);
        }
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-9")));
        auto *file = x.find(QStringLiteral("chat-message-9"))->findChild<ChatFileRow *>(QStringLiteral("chat-file"));
        QVERIFY(file);
        QCOMPARE(file->title(), QStringLiteral("Weekly plan.txt"));
        QTest::mouseClick(file, Qt::LeftButton);
        if (!pass) {
            QTRY_COMPARE(x.notice(), QStringLiteral("This attachment could not be opened. Try again in a moment."));
            QVERIFY(launcher->files.isEmpty());
        } else {
            QTRY_COMPARE(launcher->files.size(), 1);
            // The system is handed the downloaded copy under its own name, never the address with the pass.
            const QString opened = launcher->files.constFirst();
            QCOMPARE(QFileInfo(opened).fileName(), QStringLiteral("Weekly plan.txt"));
            // The temporary folder may be reached through a symbolic link, so the path is accepted
            // in its resolved form as well as in the form the test was given.
            QVERIFY(opened.startsWith(QFileInfo(folders.temporary()).canonicalFilePath()) || opened.startsWith(folders.temporary()));
            QFile copy(opened);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QVERIFY(copy.readAll().startsWith("Weekly plan"));
        }
        QVERIFY(launcher->addresses.isEmpty());
        setUrlLauncher(nullptr);
    }

    void aReceivedFileOpensOnlyAsADocumentOrMedia_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("opensAs"); // empty: offered to be saved
        const QByteArray pdf("%PDF-1.4\n1 0 obj\n");
        // The length is given because the bytes contain zeros; a QByteArray made from the literal
        // alone would stop at the first one.
        const QByteArray program("MZ\x90\x00\x03\x00\x00\x00 program", 16);
        QTest::newRow("x.exe") << "x.exe" << program << "";
        // The last extension decides, so a name with ".pdf" in the middle is still a program.
        QTest::newRow("x.pdf.exe") << "x.pdf.exe" << program << "";
        // The extension is compared without regard to case, and the copy that is opened carries it
        // in lower case.
        QTest::newRow("x.PDF") << "x.PDF" << pdf << "x.pdf";
        QTest::newRow("x.desktop") << "x.desktop" << QByteArray("[Desktop Entry]\nExec=sh\n") << "";
        // The bytes are those of a PDF here, but the name does not say so. Both have to agree, and
        // the last row shows the opposite case: the right name with the wrong bytes.
        QTest::newRow("no extension") << "x" << pdf << "";
        QTest::newRow("a .pdf whose bytes are not a PDF") << "x.pdf" << program << "";
    }
    void aReceivedFileOpensOnlyAsADocumentOrMedia()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, opensAs);
        TempFolders folders;
        QTemporaryDir chosenFolder;
        auto launcher = std::make_shared<RecordingLauncher>();
        setUrlLauncher(launcher);
        QStringList offered;
        // Accepts the suggested name and puts the file in a folder of its own, so the saved copy
        // can be told from the downloaded one.
        setChatSaveChooser([&offered, &chosenFolder](QWidget *, QString suggested) -> QCoro::Task<QString> {
            offered.append(suggested);
            return [](QString chosen) -> QCoro::Task<QString> { co_return chosen; }(chosenFolder.filePath(suggested));
        });
        ViewFixture x;
        MediaRoutes &media = addMediaRoutes(x.f.server, MediaRoutes{});
        addDemoChatMedia(*x.home, media, QStringLiteral("m1"), 1000000000);
        media.chatFiles.insert(QStringLiteral("file-ana-2"), StoredMedia{bytes, "application/octet-stream"});
        QJsonObject page = x.home->pages.value(kAna);
        QJsonArray lines = page.value(u"messages").toArray();
        QJsonObject sent = line(11, 1000000000, QStringLiteral("ana-lopez"), QString());
        sent.insert(QStringLiteral("kind"), QStringLiteral("file"));
        sent.insert(QStringLiteral("media"), QJsonObject{{QStringLiteral("key"), QStringLiteral("file-ana-2")},
                                                         {QStringLiteral("name"), name},
                                                         {QStringLiteral("mime"), QStringLiteral("application/pdf")},
                                                         {QStringLiteral("bytes"), double(bytes.size())}});
        lines.append(sent);
        page.insert(QStringLiteral("messages"), lines);
        x.home->pages.insert(kAna, page);
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-11")));
        auto *file = x.find(QStringLiteral("chat-message-11"))->findChild<ChatFileRow *>(QStringLiteral("chat-file"));
        QVERIFY(file);
        QTest::mouseClick(file, Qt::LeftButton);
        if (!opensAs.isEmpty()) {
            QTRY_COMPARE(launcher->files.size(), 1);
            QCOMPARE(QFileInfo(launcher->files.constFirst()).fileName(), opensAs);
            QVERIFY(offered.isEmpty());
        } else {
            // Never handed to the system: the member is asked where to keep it, and it is kept there.
            QTRY_COMPARE(offered, QStringList{name});
            const QString saved = chosenFolder.filePath(name);
            QTRY_VERIFY(QFileInfo::exists(saved));
            QFile copy(saved);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), bytes);
            // The saved file must not be executable by its owner or the current user, so keeping a
            // received program does not make it ready to run.
            QVERIFY(!(copy.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeUser)));
            QTRY_COMPARE(x.notice(), QStringLiteral("The file was saved."));
            QVERIFY(launcher->files.isEmpty());
        }
        QVERIFY(launcher->addresses.isEmpty());
        setUrlLauncher(nullptr);
        setChatSaveChooser({});
    }

    // Where videos play in the application, a tapped video is downloaded and played over the
    // window from the downloaded copy, never handed to the system's player.
    void aVideoPlaysInTheApplicationWhereVideosPlayHere()
    {
        TempFolders folders;
        auto launcher = std::make_shared<RecordingLauncher>();
        setUrlLauncher(launcher);
        QStringList played;
        // Both hooks are needed: the first makes the view choose its own player over the system's,
        // and the second supplies a player that needs no real video. The maker also records which
        // file it was given.
        setChatVideoPlaysHere([] { return true; });
        setChatVideoPlayerMaker([&played](QString file) -> std::unique_ptr<VideoPlayer> {
            played.append(file);
            return std::make_unique<FakeVideoPlayer>(QUrl::fromLocalFile(file));
        });
        // Restores the hooks even when a check returns early. It is declared before the fixture
        // and after the list the maker writes to, so it runs once the window is gone and while
        // that list still exists.
        const auto restore = qScopeGuard([] {
            setChatVideoPlaysHere({});
            setChatVideoPlayerMaker({});
            setUrlLauncher(nullptr);
        });
        ViewFixture x;
        MediaRoutes &media = addMediaRoutes(x.f.server, MediaRoutes{});
        addDemoChatMedia(*x.home, media, QStringLiteral("m1"), 1000000000);
        media.chatFiles.insert(QStringLiteral("video-ana-1"), StoredMedia{QByteArray(2048, 'v'), "video/mp4"});
        QJsonObject page = x.home->pages.value(kAna);
        QJsonArray lines = page.value(u"messages").toArray();
        QJsonObject sent = line(11, 1000000000, QStringLiteral("ana-lopez"), QString());
        sent.insert(QStringLiteral("kind"), QStringLiteral("video"));
        sent.insert(QStringLiteral("media"), QJsonObject{{QStringLiteral("key"), QStringLiteral("video-ana-1")},
                                                         {QStringLiteral("name"), QStringLiteral("clip.mp4")},
                                                         {QStringLiteral("mime"), QStringLiteral("video/mp4")},
                                                         {QStringLiteral("bytes"), 2048},
                                                         {QStringLiteral("durationMs"), 4000}});
        lines.append(sent);
        page.insert(QStringLiteral("messages"), lines);
        x.home->pages.insert(kAna, page);
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-11")));
        auto *video = x.find(QStringLiteral("chat-message-11"))->findChild<ChatFileRow *>(QStringLiteral("chat-video"));
        QVERIFY(video);
        QTest::mouseClick(video, Qt::LeftButton);
        ChatVideoPlayer *player = nullptr;
        // The player is laid over the window, so it is searched there and not below the view. The
        // assignment inside the wait keeps the pointer of the attempt that succeeded.
        QTRY_VERIFY((player = x.window.findChild<ChatVideoPlayer *>()));
        QCOMPARE(played.size(), 1);
        QFile copy(played.constFirst());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // Comparing the whole contents shows that the player received the finished download and
        // not an empty or partly written file.
        QCOMPARE(copy.readAll(), QByteArray(2048, 'v'));
        QVERIFY(launcher->files.isEmpty() && launcher->addresses.isEmpty());
    }

    void aVoiceNoteIsFetchedOnceAndMediaAreDrawnByKind()
    {
        TempFolders folders;
        FakeAudioOutput output;
        // The real player logic runs here with fake tracks below it, so the test sees the commands
        // a track receives. The fake output is captured by reference and is declared first so that
        // it outlives the player.
        NativeChatVoicePlayer player([&output] { return output.trackPlayer(); });
        const PlayerInPlace inPlace(&player);
        ViewFixture x;
        addDemoChatMedia(*x.home, addMediaRoutes(x.f.server, MediaRoutes{}), QStringLiteral("m1"), 1000000000);
        x.show(kAna);
        QTRY_VERIFY(x.find(QStringLiteral("chat-message-10")));
        QVERIFY(x.find(QStringLiteral("chat-message-10"))->findChild<ChatPicture *>(QStringLiteral("chat-picture")));
        QCOMPARE(x.find(QStringLiteral("chat-message-10"))->findChild<ChatPicture *>()->size(), QSize(300, 200));
        auto *voice = x.find(QStringLiteral("chat-message-8"))->findChild<ChatVoiceRow *>();
        QVERIFY(voice);
        QCOMPARE(voice->timeText(), QStringLiteral("0:04"));
        auto *play = voice->findChild<QToolButton *>(QStringLiteral("chat-voice-play"));
        QCOMPARE(play->toolTip(), QStringLiteral("Play"));
        ChatAttachment note;
        for (const ChatMessage &m : x.view->thread()->messages()) {
            if (m.seq == 8)
                note = *m.media;
        }
        QCOMPARE(note.key, QStringLiteral("voice-ana-1"));
        // Both taps are started before the event loop runs again, so the second one finds the
        // note's key among those being fetched and must not ask for the file a second time.
        startDetached(x.view->playVoice(note));
        startDetached(x.view->playVoice(note)); // a second tap while it downloads
        QTRY_VERIFY(!x.view->fetchingVoice(QStringLiteral("voice-ana-1")));
        int fetches = 0;
        for (const LoggedRequest &r : x.f.server.requests(QStringLiteral("/api/chat/media")))
            fetches += r.method == u"GET" && r.query.queryItemValue(QStringLiteral("k")) == u"voice-ana-1";
        QCOMPARE(fetches, 1);
        // The note plays from the downloaded file, not from the address that carries the pass.
        QTRY_COMPARE(player.state().key, std::optional<QString>(QStringLiteral("voice-ana-1")));
        QCOMPARE(output.tracks.size(), 1);
        // The last command shows the source of the sound: a file, with the extension kept.
        QVERIFY(output.tracks.constFirst()->commands.constLast().startsWith(QStringLiteral("file ")));
        QVERIFY(output.tracks.constFirst()->commands.constLast().endsWith(QStringLiteral(".m4a")));
    }

    void anAtWordListsMembersToMention_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("listed");
        // The list needs at least two letters after the "@", and the "@" must not follow a letter,
        // so a mail address typed into the text opens nothing. A space directly after it ends the
        // word, and 33 characters are too many for a name being typed.
        QTest::newRow("two letters") << "hi @an" << true;
        QTest::newRow("one letter") << "hi @a" << false;
        QTest::newRow("after a letter") << "hi x@an" << false;
        QTest::newRow("a space first") << "hi @ an" << false;
        QTest::newRow("33 characters") << QString(QStringLiteral("@") + QString(33, u'a')) << false;
    }
    void anAtWordListsMembersToMention()
    {
        QFETCH(QString, typed);
        QFETCH(bool, listed);
        ViewFixture x;
        x.show(QStringLiteral("room:chatroom-general"));
        QTRY_VERIFY(x.shown(QStringLiteral("chat-compose")));
        x.view->composer()->setFocus();
        QTest::keyClicks(x.view->composer(), typed);
        if (!listed) {
            QTest::qWait(400); // longer than the list's delay: no search may start
            QVERIFY(x.view->mentionCandidates().isEmpty());
            return;
        }
        QTRY_VERIFY(!x.view->mentionCandidates().isEmpty());
        QCOMPARE(x.view->mentionCandidates().constFirst().name, QStringLiteral("Ana Lopez"));
        QTRY_VERIFY(x.shown(QStringLiteral("chat-mentions")));
        // Picking replaces the typed "@an" with the full name and adds a space, so writing can go
        // on at once. The list closes with the choice.
        QTest::mouseClick(x.find(QStringLiteral("chat-mention-ana-lopez")), Qt::LeftButton);
        QCOMPARE(x.view->composer()->toPlainText(), QStringLiteral("hi @Ana Lopez "));
        QVERIFY(x.view->mentionCandidates().isEmpty());
        x.view->send();
        QTRY_COMPARE(x.posted("send").size(), 1);
        const QJsonArray mentions = x.posted("send").constFirst().value(u"mentions").toArray();
        QCOMPARE(mentions.size(), 1);
        // The text carries the name for reading while the request lists the member's id, so the
        // mention does not depend on how the name is spelled.
        QCOMPARE(mentions.at(0).toString(), QStringLiteral("ana-lopez"));
    }

    void voiceNoteIsSentOnceAtTheLimit()
    {
        ChatOutgoing note;
        note.kind = QStringLiteral("voice");
        note.name = QStringLiteral("voice.m4a");
        note.mime = QStringLiteral("audio/mp4");
        note.bytes = QByteArray(2048, 'v');
        note.durationMs = 700;
        FakeRecorder::stops = 0;
        // The factory makes a new recorder for each recording and copies the note into it, so the
        // test's own note may be reused.
        setChatVoiceRecorderFactory([note] { return std::make_unique<FakeRecorder>(note); });
        ViewFixture x([](ChatRoutes &routes) {
            QJsonObject media = routes.home.value(u"media").toObject();
            // With a limit of 800 ms the ticker acts at about 500 ms, which keeps the test short
            // while still leaving time to see the recording bar first.
            media.insert(QStringLiteral("voiceMs"), 800);
            routes.home.insert(QStringLiteral("media"), media);
        });
        x.show(kAna);
        QTRY_VERIFY(x.shown(QStringLiteral("chat-voice")));
        x.find<QToolButton>(QStringLiteral("chat-voice"))->click();
        QTRY_VERIFY(x.view->recording());
        // The program's own sounds are silenced while the microphone is open and must come back
        // once the recording ends, whichever way it ends; here the ticker ends it.
        QVERIFY(dezSoundsSilenced());
        QCOMPARE(x.find<DezText>(QStringLiteral("chat-voice-timer"))->text(), QStringLiteral("Recording 0:00"));
        // 300 ms before the 800 ms limit the ticker sends it by itself.
        QTRY_VERIFY(!x.view->recording());
        QVERIFY(!dezSoundsSilenced());
        QTRY_COMPARE(x.posted("send").size(), 1);
        QCOMPARE(x.posted("send").constFirst().value(u"kind").toString(), QStringLiteral("voice"));
        // The send button finds the recording over.
        runTask(x.view->sendVoice());
        // The later call finds no recording and must return without stopping again or sending a
        // second note. The count was set to 0 at the start, so 1 is the ticker's stop alone.
        QCOMPARE(FakeRecorder::stops, 1);
        QVERIFY(x.shown(QStringLiteral("chat-compose")));
    }

    void tooShortAVoiceNoteIsRefused()
    {
        // A recorder that gives no note stands for a recording too short to use. The view then has
        // to close the recording bar and say so, and nothing may be posted.
        setChatVoiceRecorderFactory([] { return std::make_unique<FakeRecorder>(std::nullopt); });
        ViewFixture x;
        x.show(kAna);
        QTRY_VERIFY(x.shown(QStringLiteral("chat-voice")));
        runTask(x.view->startVoice());
        QVERIFY(x.shown(QStringLiteral("chat-recording")));
        x.find<QToolButton>(QStringLiteral("chat-voice-send"))->click();
        QTRY_COMPARE(x.notice(), QStringLiteral("That was too short to send. Record a little longer."));
        QVERIFY(!x.view->recording());
        QVERIFY(x.posted("send").isEmpty());
    }
};

// The .moc include has to follow, since HeldPick and the test class declare Q_OBJECT in a source
// file and not in a header.
DEZ_TEST_MAIN(ChatThreadViewTest)
#include "chat_thread_view_test.moc"
